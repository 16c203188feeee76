#include "uAppWindowServices.h"

#include "uAppError.h"
#include "uAppFormHeader.h"
#include "uAppScale.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

Q_LOGGING_CATEGORY(lcWindows, "wastrix.ui.windows")

TUnhandledExceptionHandler gHandler;
QPointer<QWidget> gMainWindow;
QString gApplicationTitle;
bool gBusy = false;

// The steps that already logged a failure, per window (one bit per step).
const char* const WarnedStepsProperty = "wastrixWarnedShowSteps";
// Where the program put a window's frame before the window system showed it.
const char* const PlacedFrameProperty = "wastrixPlacedFrame";

void KeepPlacedWindow(QWidget* window);

void DefaultHandler(const std::exception_ptr& error) {
  const TExceptionInfo info = DescribeException(error);
  qCritical("Nieobsłużony wyjątek %s: %s", qUtf8Printable(info.ClassName), qUtf8Printable(info.Message));
}

QString StepName(TWindowStep step) {
  switch (step) {
  case TWindowStep::PrepareGrids: return QStringLiteral("przygotowanie list");
  case TWindowStep::Scale: return QStringLiteral("skalowanie");
  case TWindowStep::CompactHeader: return QStringLiteral("nagłówek");
  case TWindowStep::Fit: return QStringLiteral("dopasowanie do zawartości");
  case TWindowStep::RestorePlacement: return QStringLiteral("położenie");
  case TWindowStep::Hold: return QStringLiteral("stały rozmiar");
  case TWindowStep::Centre: return QStringLiteral("wyśrodkowanie");
  }
  return QString();
}

void WarnStepFailure(QWidget* window, TWindowStep step, const std::exception_ptr& error) {
  const int bit = 1 << static_cast<int>(step);
  const int warned = window->property(WarnedStepsProperty).toInt();
  if (warned & bit)
    return;
  window->setProperty(WarnedStepsProperty, warned | bit);
  const TExceptionInfo info = DescribeException(error);
  QString name = QString::fromLatin1(window->metaObject()->className());
  if (!window->objectName().isEmpty())
    name += QLatin1Char(' ') + window->objectName();
  qCWarning(lcWindows, "Okno %s: krok \"%s\" nie powiódł się: %s (%s)", qUtf8Printable(name),
            qUtf8Printable(StepName(step)), qUtf8Printable(info.Message), qUtf8Printable(info.ClassName));
}

// A failing step never stops the window from being shown.
template <class F> void RunStep(QWidget* window, TWindowStep step, F&& body) noexcept {
  try {
    body();
  } catch (const EAbort&) {
  } catch (...) {
    try {
      WarnStepFailure(window, step, std::current_exception());
    } catch (...) {
    }
  }
}

void HandleWindowHidden(QWidget* window) {
  if (!IsScalableForm(window))
    return;
  TAppScaleMarker* marker = FindScaleMarker(window);
  if (!marker)
    return;
  const bool wasShown = marker->Shown;
  marker->Shown = false;
  if (!wasShown)
    return;
  if (WindowHiddenHook)
    RunGuarded([&] { WindowHiddenHook(window); });
}

class TAppWindowEvents : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::Paint:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        KeepPlacedWindow(static_cast<QWidget*>(watched));
      break;
    case QEvent::Show:
    case QEvent::Hide:
      // Spontaneous shows and hides come from the window system (minimising
      // and restoring), not from the program.
      if (!event->spontaneous() && watched->isWidgetType()) {
        QWidget* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show)
          HandleWindowShowing(widget);
        else
          HandleWindowHidden(widget);
      }
      break;
    default: break;
    }
    return false;
  }
};

QPointer<TAppWindowEvents> gWindowEvents;

} // namespace

QString DemangledName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString result = QString::fromLatin1(status == 0 && name ? name : type.name());
  std::free(name);
  return result;
}

std::function<void(QWidget*)> WindowShowingHook;
std::function<void(QWidget*)> WindowFitHook;
std::function<void(QWidget*)> WindowPlacementHook;
std::function<void(QWidget*)> WindowHoldHook;
std::function<void(QWidget*)> WindowHiddenHook;

TExceptionInfo DescribeException(const std::exception_ptr& error) {
  if (!error)
    return {};
  try {
    std::rethrow_exception(error);
  } catch (const EAppError& e) {
    return {QString::fromLatin1(e.ClassName()), e.Message()};
  } catch (const std::exception& e) {
    return {DemangledName(typeid(e)), QString::fromUtf8(e.what())};
  } catch (...) {
    return {QStringLiteral("(nieznany wyjątek)"), QString()};
  }
}

void SetUnhandledExceptionHandler(TUnhandledExceptionHandler handler) { gHandler = std::move(handler); }

TUnhandledExceptionHandler UnhandledExceptionHandler() { return gHandler; }

void HandleException(const std::exception_ptr& error) noexcept {
  if (!error)
    return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  try {
    if (gHandler)
      gHandler(error);
    else
      DefaultHandler(error);
  } catch (...) {
    // The handler itself failed: the default still tells what happened.
    try {
      DefaultHandler(error);
    } catch (...) {
    }
  }
}

TAppApplication::TAppApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAppApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  RunGuarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}

void QueueCall(QObject* context, std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!context || !call || !app)
    return;
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      app,
      [guard, call = std::move(call)] {
        if (guard)
          RunGuarded(call);
      },
      Qt::QueuedConnection);
}

void TAppListeners::Purge() {
  std::erase_if(FEntries, [](const TEntry& e) { return e.Owner.isNull(); });
}

void TAppListeners::Add(QObject* owner, std::function<void()> call) {
  if (!owner || !call)
    return;
  Purge();
  if (Contains(owner))
    return;
  FEntries.push_back({QPointer<QObject>(owner), std::move(call)});
}

void TAppListeners::Remove(QObject* owner) {
  std::erase_if(FEntries, [owner](const TEntry& e) { return e.Owner.isNull() || e.Owner.data() == owner; });
}

bool TAppListeners::Contains(QObject* owner) const {
  for (const TEntry& e : FEntries)
    if (owner && e.Owner.data() == owner)
      return true;
  return false;
}

void TAppListeners::Notify() {
  Purge();
  const std::vector<TEntry> copy = FEntries;
  for (const TEntry& e : copy)
    if (e.Owner && Contains(e.Owner.data()))
      RunGuarded(e.Call);
}

void SetAppMainWindow(QWidget* window) { gMainWindow = window; }

QWidget* AppMainWindow() { return gMainWindow.data(); }

QString ApplicationTitle() {
  return gApplicationTitle.isEmpty() ? QGuiApplication::applicationDisplayName() : gApplicationTitle;
}

void SetApplicationTitle(const QString& title) { gApplicationTitle = title; }

bool IsOwnWindow(const QWidget* widget) {
  return widget && (widget->isWindow() || FindScaleMarker(widget) != nullptr);
}

QWidget* OwningWindow(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (IsOwnWindow(w))
      return const_cast<QWidget*>(w);
  return nullptr;
}

bool BelongsToWindow(const QWidget* widget, const QWidget* window) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == window)
      return true;
    if (IsOwnWindow(w))
      return false;
  }
  return false;
}

void InstallWindowHook() { StartApplicationFilter(gWindowEvents); }

bool IsWindowHookInstalled() { return !gWindowEvents.isNull(); }

bool IsScalableForm(const QWidget* widget) {
  if (!widget)
    return false;
  if (widget->isWindow()) {
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
  }
  return FindScaleMarker(widget) != nullptr;
}

bool RunWindowShownSteps(QWidget* window) {
  if (!window)
    return false;
  QPointer<QWidget> alive(window);
  RunStep(window, TWindowStep::CompactHeader, [&] { CompactHeader(window); });
  if (alive && WindowFitHook)
    RunStep(window, TWindowStep::Fit, [&] { WindowFitHook(window); });
  bool placed = false;
  if (alive && WindowPlacementHook)
    RunStep(window, TWindowStep::RestorePlacement, [&] {
      const QRect before = window->geometry();
      WindowPlacementHook(window);
      placed = alive && window->geometry() != before;
    });
  if (alive && WindowHoldHook)
    RunStep(window, TWindowStep::Hold, [&] { WindowHoldHook(window); });
  return placed;
}

namespace {

QMargins KnownFrame(const QWidget* window) {
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  // Under X11 Qt may keep a frame it read while the window manager was still
  // building it (1 x 1 px, smaller than the window): no frame is known then.
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
    return QMargins();
  return frame;
}

bool IsFramedWindow(const QWidget* window) {
  if (!window || !window->isWindow() || (window->windowFlags() & Qt::FramelessWindowHint) ||
      (window->windowState() & Qt::WindowFullScreen))
    return false;
  const Qt::WindowType type = window->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// The last frame the window system reported for a window of the program.
QMargins gSeenFrame;

} // namespace

QMargins WindowFrameMargins(const QWidget* window) {
  if (!IsFramedWindow(window))
    return window && window->isWindow() ? KnownFrame(window) : QMargins();
  // A maximised window's frame lacks the borders a window manager may draw
  // around a normal one: only normal windows stand in for others.
  const auto normal = [](const QWidget* w) { return !(w->windowState() & Qt::WindowMaximized); };
  const QMargins known = KnownFrame(window);
  if (!known.isNull()) {
    if (normal(window))
      gSeenFrame = known;
    return known;
  }
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible() && IsFramedWindow(top) && normal(top))
      if (const QMargins shown = KnownFrame(top); !shown.isNull()) {
        gSeenFrame = shown;
        break;
      }
  return gSeenFrame;
}

QRect WindowFrameGeometry(const QWidget* window) {
  if (!window)
    return {};
  const QRect framed = window->geometry() + WindowFrameMargins(window);
  // Until the window is shown, the position Qt reads back may be one the
  // window system reported for an earlier request: the window stands where
  // the program put it.
  if (window->isWindow() && !window->testAttribute(Qt::WA_Mapped))
    if (const QVariant placed = window->property(PlacedFrameProperty); placed.isValid())
      return QRect(placed.toPoint(), framed.size());
  return framed;
}

void NoteWindowPlaced(QWidget* window, const QPoint& frameTopLeft) {
  if (window && window->isWindow() && !window->testAttribute(Qt::WA_Mapped))
    window->setProperty(PlacedFrameProperty, frameTopLeft);
}

namespace {

// At its first painting the window manager has placed the window: one it put
// far from where the program placed it (taking a stale position reported
// before, or placing it by its own rule) goes back there. Less than its
// frame's size off is the frame guessed before it was known.
void KeepPlacedWindow(QWidget* window) {
  const QVariant placed = window->property(PlacedFrameProperty);
  if (!placed.isValid() || !window->testAttribute(Qt::WA_Mapped))
    return;
  window->setProperty(PlacedFrameProperty, QVariant());
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    return;
  const QMargins frame = WindowFrameMargins(window);
  const int slack = std::max(32, frame.left() + frame.top() + frame.right() + frame.bottom() + 8);
  const QPoint at = placed.toPoint();
  if ((WindowFrameGeometry(window).topLeft() - at).manhattanLength() > slack)
    RunGuarded([&] { MoveWindowFrame(window, at); });
}

} // namespace

void MoveWindowFrame(QWidget* window, const QPoint& topLeft) {
  if (!window)
    return;
  NoteWindowPlaced(window, topLeft);
  // A window not framed yet is placed by its client area, which the frame
  // will surround; one not created yet Qt places by its frame itself.
  QPoint target = topLeft;
  if (window->testAttribute(Qt::WA_WState_Created) && IsFramedWindow(window) && KnownFrame(window).isNull()) {
    const QMargins frame = WindowFrameMargins(window);
    target += QPoint(frame.left(), frame.top());
  }
  window->move(target);
}

void CentreOnOwner(QWidget* window) {
  if (!window)
    return;
  // A window made without an owner opens over the window it was opened
  // from: the one active when it shows.
  const QWidget* owner = window->parentWidget();
  if (!owner)
    if (const QWidget* active = QApplication::activeWindow(); active && active != window->window())
      owner = active;
  CentreOver(window, owner);
}

void CentreOver(QWidget* window, const QWidget* owner) {
  if (!window || !window->isWindow())
    return;
  if (owner)
    owner = owner->window();
  const bool overOwner = owner && owner->isVisible() && !owner->isMinimized();
  QScreen* screen = overOwner ? QGuiApplication::screenAt(WindowFrameGeometry(owner).center()) : nullptr;
  if (!screen)
    screen = overOwner ? owner->screen() : window->screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect work = screen->availableGeometry();
  const QPoint centre = overOwner ? WindowFrameGeometry(owner).center() : work.center();
  const QSize size = WindowFrameGeometry(window).size().boundedTo(work.size());
  const int left = std::max(
      work.left(), std::min(centre.x() - size.width() / 2, work.left() + work.width() - size.width()));
  const int top = std::max(
      work.top(), std::min(centre.y() - size.height() / 2, work.top() + work.height() - size.height()));
  MoveWindowFrame(window, QPoint(left, top));
}

void HandleWindowShowing(QWidget* window) {
  // Windows shown while the steps of another one run (a message box, the
  // scaling itself) do not start a nested sequence.
  if (gBusy || !IsScalableForm(window))
    return;
  TAppScaleMarker* marker = FindScaleMarker(window);
  if (marker && marker->Shown)
    return;
  const bool firstShowing = marker == nullptr;
  QPointer<QWidget> alive(window);
  gBusy = true;
  if (WindowShowingHook)
    RunStep(window, TWindowStep::PrepareGrids, [&] { WindowShowingHook(window); });
  // Qt's own placement of a dialog comes after this filter and only for a
  // window never moved, which fitting does: the window is centred here.
  const bool placed = window->testAttribute(Qt::WA_Moved);
  if (alive && firstShowing)
    RunStep(window, TWindowStep::Scale, [&] { ApplyWindowScale(window); });
  const bool centre = alive && (!marker || !marker->EverShown) && !placed && window->isWindow();
  QSize centred;
  if (centre) {
    RunStep(window, TWindowStep::Centre, [&] { CentreOnOwner(window); });
    centred = window->size();
  }
  const bool restored = alive && RunWindowShownSteps(window);
  // Fitting may have changed the size of a window centred before it: it is
  // centred again, unless a saved placement put it where it was.
  if (centre && alive && !restored && window->size() != centred)
    RunStep(window, TWindowStep::Centre, [&] { CentreOnOwner(window); });
  gBusy = false;
  if (!alive)
    return;
  marker = EnsureScaleMarker(window);
  marker->Shown = true;
  marker->EverShown = true;
}
