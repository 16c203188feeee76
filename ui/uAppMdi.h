#pragma once
// Tab windows: the main window's working windows open as tabs of its tab
// host and are registered by key, so opening a key that is open brings its
// window forward. A tab can be undocked into a window of its own (for a
// second monitor) and docked back from its footer button or its context
// menu. Without a tab host the windows are shown modally.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabWidget>

#include <functional>

class QAction;
class QPushButton;
class QToolButton;
class TAppCodeForm;

// The tab host of the main window: a close button on every tab, tabs that
// can be dragged, a middle click closes a tab, a tab's hint is its window's
// title, and a header button undocks the active tab. A main window holding a
// tab host is a frame for tabs.
class TAppTabHost : public QTabWidget {
  Q_OBJECT
public:
  explicit TAppTabHost(QWidget* parent = nullptr);
  ~TAppTabHost() override;

  QToolButton* UndockButton() const { return FUndockButton; }

  // The pane of the main window's status bar that shows the status of the
  // active tab; added on first use, none without a status bar.
  QLabel* StatusPanel();
  void ShowActiveStatus();
  // Told of every window's new status; only the active tab's reaches the pane.
  void StatusChanged(TAppCodeForm* form);
  // Shows the window that many tabs on (the last after the first and back).
  void StepWindow(int AStep);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QToolButton* FUndockButton;
  QPointer<QLabel> FStatusPanel;
};

using TAppWindowFactory = std::function<QWidget*()>;

class TAppMdi {
public:
  // Remembers the main window; when it holds a tab host, windows opened by
  // key become its tabs.
  static void Initialize(QWidget* mainForm);
  static void Finalize();
  // A main window with a tab host that is the program's main window.
  static bool IsTabbed();
  static QWidget* MainForm();
  static TAppTabHost* TabHost();

  // The window registered under the key, brought forward; otherwise a new
  // one from the factory opened as a tab (null when the factory gives none).
  // Without tabs the new window is shown modally, freed, and null returned.
  // A window that fails to become a tab is freed and the error passed on.
  static QWidget* Open(const QString& key, const TAppWindowFactory& factory);
  static QWidget* FindWindow(const QString& key);
  // Raises EProgrammingError when another live window has the key.
  static void RegisterWindow(const QString& key, QWidget* form);
  // Removes the entry only while it maps to `form`.
  static void UnregisterWindow(const QString& key, QWidget* form);
  static int WindowCount();
  static QStringList WindowKeys();
  // Registered windows open as tabs (undocked ones do not count); without
  // tabs every registered window.
  static int TabCount();
  static bool IsUndocked(const QWidget* form);
  // The window of the active tab.
  static QWidget* ActiveWindow();

  // Closes the window's tab as the tab's close button does; false when the
  // window is not a tab of the host.
  static bool CloseTab(QWidget* form);

  static bool Undock(QWidget* form);
  static bool UndockActive();
  static bool Dock(QWidget* form);

  // Asks every registered window to close and frees those that agree; false
  // when any refused (every window is asked).
  static bool CloseAll();
  // Frees every registered window without asking.
  static void FreeAll();

  // Called after a window opened as a tab, was registered, unregistered,
  // docked or undocked.
  static std::function<void()> OnChanged;
  static void NotifyChanged();

  // Helpers on a window.
  static QWidget* FormHeader(QWidget* form);
  static bool ShowHeader(QWidget* form, bool visible);
  static bool HideLogo(QWidget* form);
  static QWidget* FindFooter(QWidget* form);
  // Hides the cancel and close buttons that have no handler of their own
  // (and the rejecting buttons of a button box); returns how many.
  static int HideDialogButtons(QWidget* form);
  // Title and subtitle of the window's header, "title - subtitle".
  static QString WindowTitle(QWidget* form);
  // Centres the window on the first monitor other than the main window's,
  // limited to its work area; with one monitor 40 px right and down of the
  // centre.
  static void CenterOnOtherMonitor(QWidget* form, QWidget* mainForm);
};

// The companion of a registered working window (at most one per window).
class TAppMdiLink : public QObject {
  Q_OBJECT
public:
  // The window's link, created when it has none.
  static TAppMdiLink* Find(QWidget* form);
  static TAppMdiLink* Existing(const QWidget* form);
  ~TAppMdiLink() override;

  QString Key() const { return FKey; }
  bool Registered() const { return FRegistered; }

  // Registers the window under the key; a closed window is freed.
  void Attach(const QString& key);
  // The window now stands alone: its context menu offers docking back.
  void Undocked();
  void Docked();
  // Shows or hides the footer's dock button, made at the first need; false
  // without a footer, or when a button never made is to be hidden.
  bool ShowDockButton(bool visible);
  QPushButton* DockButton() const { return FDockButton; }
  QAction* DockAction() const { return FDockAction; }
  // Keeps an object freed with the link (once; null ignored).
  void Add(QObject* object);
  // Docks the window once the current event has been handled.
  void QueueDock();

private:
  explicit TAppMdiLink(QWidget* form);

  QWidget* FForm;
  QString FKey;
  bool FRegistered = false;
  QList<QPointer<QObject>> FObjects;
  QPointer<QPushButton> FDockButton;
  QPointer<QAction> FDockAction;
  Qt::ContextMenuPolicy FPreviousPolicy = Qt::DefaultContextMenu;
};
