#pragma once
// The services every window of the program runs on: the guard that keeps
// exceptions out of Qt's frames, queued calls onto the UI thread, listener
// lists, and the one application event filter that runs the show steps of
// top-level windows and of windows docked as tab pages.

#include <QApplication>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Modal results of the program's windows.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;

// ---------------------------------------------------------------------------
// The guard

struct TExceptionInfo {
  QString ClassName;
  QString Message;
};

// The readable name of a C++ type.
QString DemangledName(const std::type_info& type);

// The class name and message of a caught exception (EAppError and its
// descendants name their own class; others say what they are).
TExceptionInfo DescribeException(const std::exception_ptr& error);

using TUnhandledExceptionHandler = std::function<void(const std::exception_ptr&)>;

// The handler of exceptions that reach a Qt frame. The shell sets the real
// one; an empty handler puts back the default, which writes the class and the
// message to the standard error stream.
void SetUnhandledExceptionHandler(TUnhandledExceptionHandler handler);
TUnhandledExceptionHandler UnhandledExceptionHandler();

// What the guard does with a caught exception: the silent abort ends the
// operation quietly, everything else goes to the unhandled-exception handler.
// Never throws.
void HandleException(const std::exception_ptr& error) noexcept;

// Runs a slot or event-handler body; true when it ran to its end.
template <class F> bool RunGuarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

// Wraps a functor for QObject::connect so that it runs inside the guard. The
// functor may take the signal's arguments or none.
namespace GuardedDetail {
// A template of its own, so that the call without arguments depends on the
// functor's type: clang checks a call that does not at once, taken or not.
template <class F, class... A> void Call(F& body, A&&... args) {
  if constexpr (std::is_invocable_v<F&, A...>)
    body(std::forward<A>(args)...);
  else
    body();
}
} // namespace GuardedDetail

template <class F> auto Guarded(F body) {
  return [body = std::move(body)](auto&&... args) mutable {
    RunGuarded([&] { GuardedDetail::Call(body, std::forward<decltype(args)>(args)...); });
  };
}

// The application object of the program: its notify() is the last line of
// defence, so an exception that escaped a handler still ends in the guard.
class TAppApplication : public QApplication {
public:
  TAppApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Creates an application-wide event filter object once, owned by the
// application object; true when it was created by this call.
template <class T> bool StartApplicationFilter(QPointer<T>& instance) {
  QCoreApplication* app = QCoreApplication::instance();
  if (instance || !app)
    return false;
  instance = new T(app);
  app->installEventFilter(instance.data());
  return true;
}

// Runs `call` later on the UI thread, inside the guard. The call is dropped
// when `context` is destroyed before it runs. Safe from any thread while the
// context object is alive.
void QueueCall(QObject* context, std::function<void()> call);

// ---------------------------------------------------------------------------
// Listener lists: one listener per owner object; an owner that is destroyed
// drops out by itself.

class TAppListeners {
public:
  // Ignored when the owner is null or already listed.
  void Add(QObject* owner, std::function<void()> call);
  void Remove(QObject* owner);
  bool Contains(QObject* owner) const;
  // Calls every listener, each inside the guard, over a copy of the list: a
  // listener removed or destroyed meanwhile is skipped.
  void Notify();

private:
  struct TEntry {
    QPointer<QObject> Owner;
    std::function<void()> Call;
  };
  void Purge();
  std::vector<TEntry> FEntries;
};

// ---------------------------------------------------------------------------
// The program's main window and title

// The shell registers its main window; it is never compacted and dialogs
// centre on it. Null until set.
void SetAppMainWindow(QWidget* window);
QWidget* AppMainWindow();

// The application title. Kept apart from Qt's application display name:
// the X11 platform appends that name to every window title, so the program
// never sets it and each title names the program once, as the window gives it.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// ---------------------------------------------------------------------------
// The widgets of a window

// A widget the framework's services treat as a window of its own: a
// top-level window or dialog, or a window docked into a tab (it carries a
// scale marker).
bool IsOwnWindow(const QWidget* widget);
// The window the widget belongs to: the nearest of itself and its parents
// that is a window of its own; null for null.
QWidget* OwningWindow(const QWidget* widget);
// The widget belongs to the window itself: neither to a window among its
// children (a child dialog) nor to a window docked into it. The one answer
// fitting, grid layouts, grouping and type-to-search share.
bool BelongsToWindow(const QWidget* widget, const QWidget* window);
// The window's own widgets of class T, in the order of findChildren.
template <class T> QList<T*> WindowWidgets(const QWidget* window) {
  QList<T*> result;
  if (!window)
    return result;
  const QList<T*> all = window->template findChildren<T*>();
  for (T* w : all)
    if (BelongsToWindow(w, window))
      result.push_back(w);
  return result;
}

// ---------------------------------------------------------------------------
// The show steps

// The steps run for a window just before it is shown, in this order; each is
// run inside its own guard, so a failing step is logged as a warning (once
// per window and step) and the window is shown all the same.
enum class TWindowStep { PrepareGrids, Scale, CompactHeader, Fit, RestorePlacement, Hold, Centre };

// Hooks filled by the services that own the steps; each is empty until set.
// Grid preparation: layouts restored, type-to-search attached.
extern std::function<void(QWidget*)> WindowShowingHook;
// Fitting the window to its content.
extern std::function<void(QWidget*)> WindowFitHook;
// Restoring the saved placement (the service restores once per window).
extern std::function<void(QWidget*)> WindowPlacementHook;
// Holding a window whose content cannot use more room at the size it got
// (after the placement, which restores only a window that can be sized).
extern std::function<void(QWidget*)> WindowHoldHook;
// Called when a window is hidden (not minimised): placement saving. A window
// hidden by its own destruction is no longer of its class when the hook runs;
// only what every widget has may be used then.
extern std::function<void(QWidget*)> WindowHiddenHook;

// Installs the application event filter once; later calls do nothing.
void InstallWindowHook();
bool IsWindowHookInstalled();

// Whether the show steps handle this widget: a top-level window or dialog, or
// a widget carrying a scale marker (a window docked into a tab), not being
// destroyed.
bool IsScalableForm(const QWidget* widget);

// What runs at every showing after the first scaling, and again for every
// visible window after the window scale changed: header compaction, fitting,
// placement, holding. True when a saved placement moved the window.
bool RunWindowShownSteps(QWidget* window);

// The frame the window system draws around a top-level window (title bar
// and borders). Under X11 a window manager frames a window only after it is
// shown, and until then Qt reports no frame: the frame of a window shown
// before (the same window manager frames them alike) stands in for it.
// Nothing for a frameless or full-screen window or a widget in a window.
QMargins WindowFrameMargins(const QWidget* window);
// The window's rectangle with its frame.
QRect WindowFrameGeometry(const QWidget* window);
// Moves a window so that its frame's top left corner comes to `topLeft`
// (also where it is already: the window counts as placed).
void MoveWindowFrame(QWidget* window, const QPoint& topLeft);
// Notes where the program put the frame of a window not shown yet
// (MoveWindowFrame does so itself): until the window is shown its frame
// stands there, whatever position the window system reports meanwhile, and
// a window the window manager then puts far from there goes back there.
void NoteWindowPlaced(QWidget* window, const QPoint& frameTopLeft);

// Centres a window over its owner (the window of its parent widget, or for a
// window without a parent the active window it was opened from) when that is
// shown, else over the work area of its screen, kept inside the work area. The show steps do this at the
// first showing of a window nobody placed, before it is fitted (which keeps the centre) and before a stored
// placement is restored.
void CentreOnOwner(QWidget* window);
// The same over `owner`'s window (null, hidden or minimised: over the work
// area).
void CentreOver(QWidget* window, const QWidget* owner);

// The showing sequence for one window, as the event filter runs it (public so
// that a window shown by other means can run it too).
void HandleWindowShowing(QWidget* window);
