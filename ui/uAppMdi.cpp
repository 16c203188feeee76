/*
 * Keeps a registry of open windows by key and shows each as a tab of the main window or, undocked,
 * as a window of its own. Open brings a registered window to the front, or builds one, links it to
 * its key and adds its tab; without a tab host it runs the window modally instead. The link object
 * is a child of its form, so destroying the form also clears the registry entry. Undock and Dock
 * move a live form between the two places and switch its header, dock button and context menu
 * along the way. Initialize must run before windows can open as tabs.
 */
#include "uAppMdi.h"

#include "uAppCodeForm.h"
#include "uAppError.h"
#include "uAppFormHeader.h"
#include "uAppIcons.h"
#include "uAppLayout.h"
#include "uAppRibbon.h"
#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uAppWindowState.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

namespace {

const QString UndockHint =
    QStringLiteral("Odepnij okno - pokaż je poza oknem głównym, np. na innym ekranie (powrót: przycisk "
                   "„Przypnij do okna głównego” w stopce okna lub menu podręczne okna)");
const QString DockCaption = QStringLiteral("Przypnij do okna głównego");
const QString DockHint = QStringLiteral("Przypnij okno z powrotem jako zakładkę okna głównego");
const QString LinkName = QStringLiteral("AppMdiLink");

struct TMdiState {
  QPointer<QWidget> MainForm;
  QPointer<TAppTabHost> Host;
  // Raw pointers are kept beside the guards: a window unregisters itself
  // while it is destroyed, when its guard may already read null.
  struct TEntry {
    QPointer<QWidget> Guard;
    QWidget* Form = nullptr;
  };
  // Sorted by key, so WindowKeys, CloseAll and FreeAll go through the windows in key order, not in
  // the order they were opened.
  QMap<QString, TEntry> Windows;
};

TMdiState& State() {
  static TMdiState state;
  return state;
}

// Ends a local event loop when the window it watches is hidden.
class THideWatcher : public QObject {
public:
  // As a child of the form the watcher needs no owner of its own; it goes when the form is
  // deleted.
  THideWatcher(QWidget* form, QEventLoop* loop) : QObject(form), FLoop(loop) {
    form->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
      FLoop->quit();
    return false;
  }

private:
  QEventLoop* FLoop;
};

// Blocks until the window is done. A QDialog runs its own loop in exec(); for another widget a
// local loop does the same and ends when the watcher sees the window hide or close.
void ShowModal(QWidget* form) {
  if (auto* dialog = qobject_cast<QDialog*>(form)) {
    dialog->exec();
    return;
  }
  QEventLoop loop;
  new THideWatcher(form, &loop);
  // Must be set before show(): changing modality on a visible window has no effect until it is
  // shown again.
  form->setAttribute(Qt::WA_ShowModal, true);
  form->show();
  loop.exec(QEventLoop::DialogExec);
}

// For a docked form the tab is selected and the main window raised, since the form has no window
// of its own; otherwise the form itself is raised.
void BringToFront(QWidget* form) {
  TAppTabHost* host = State().Host;
  if (form->isMinimized())
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  if (host && host->indexOf(form) >= 0) {
    host->setCurrentWidget(form);
    QWidget* main = host->window();
    main->raise();
    main->activateWindow();
    return;
  }
  form->show();
  form->raise();
  form->activateWindow();
}

void AddAsTab(TAppTabHost* host, QWidget* form) {
  const int index = host->addTab(form, form->windowTitle());
  host->setCurrentIndex(index);
  form->show();
}

// A button that only closes its window with Cancel or Close.
bool IsClosingButton(const QAbstractButton* button) {
  // A button without the property gives an invalid value, which reads as 0. One with its own click
  // handler does not count, because it does more than close.
  const int result = button->property(CodeFormModalResultProperty).toInt();
  return (result == mrCancel || result == mrClose) && !button->property(CodeFormHasClickProperty).toBool();
}

// Shown or hidden together with its layout item when it has one; true when
// anything changed.
bool SetShown(QWidget* widget, bool visible) {
  if (!widget)
    return false;
  if (auto* group = qobject_cast<TAppLayoutGroup*>(widget)) {
    if (group->Visible() == visible)
      return false;
    group->SetVisible(visible);
    return true;
  }
  // With a layout item two flags must agree, the item's and the widget's own, so nothing counts as
  // unchanged until both match. isHidden() is used rather than isVisible() because Open prepares
  // forms before they are shown, when isVisible() would still be false for every control.
  if (TAppLayoutItem* item = FindLayoutItem(widget)) {
    if (item->Visible() == visible && widget->isHidden() != visible)
      return false;
    item->SetVisible(visible);
    widget->setVisible(visible);
    return true;
  }
  if (widget->isHidden() != visible)
    return false;
  widget->setVisible(visible);
  return true;
}

bool IsShown(QWidget* widget) {
  if (auto* group = qobject_cast<TAppLayoutGroup*>(widget))
    return group->Visible();
  if (TAppLayoutItem* item = FindLayoutItem(widget))
    return item->Visible() && !widget->isHidden();
  return !widget->isHidden();
}

bool IsRejectButton(QAbstractButton* button) {
  // A button box knows the roles of its buttons, so its Cancel and Close are found even without a
  // modal result property.
  auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget());
  return box && box->buttonRole(button) == QDialogButtonBox::RejectRole;
}

} // namespace

// ---------------------------------------------------------------------------
// The tab host

TAppTabHost::TAppTabHost(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("AppTabHost"));
  setTabsClosable(true);
  setMovable(true);
  setDocumentMode(true);
  // The tab bar is a separate widget, so its middle clicks and tooltip requests reach this class
  // only through the filter.
  tabBar()->installEventFilter(this);
  FUndockButton = new QToolButton(this);
  FUndockButton->setAutoRaise(true);
  FUndockButton->setIcon(CreateIconImage(aiUndock));
  FUndockButton->setIconSize(QSize(16, 16));
  FUndockButton->setToolTip(UndockHint);
  setCornerWidget(FUndockButton, Qt::TopRightCorner);
  // Undocking works on the registered host, so a host that is not that one ignores its button.
  connect(FUndockButton, &QToolButton::clicked, this, Guarded([this] {
            if (TAppMdi::TabHost() == this)
              TAppMdi::UndockActive();
          }));
  // Only asks the form to close, and the form may refuse. The tab goes when the form is destroyed,
  // which follows an accepted close because Attach sets WA_DeleteOnClose.
  connect(this, &QTabWidget::tabCloseRequested, this, Guarded([this](int index) {
            if (QWidget* form = widget(index))
              form->close();
          }));
  connect(this, &QTabWidget::currentChanged, this, Guarded([this] { ShowActiveStatus(); }));
  // The keys of the open windows, wherever the focus is in the main window:
  // the next and the previous window (Ctrl+Tab, Ctrl+Shift+Tab) and closing
  // one as its tab's close button does (Ctrl+F4, Ctrl+W), its own question
  // asked.
  const auto addKeys = [this](const QList<QKeySequence>& AKeys, std::function<void()> ACommand) {
    auto* shortcut = new QShortcut(this);
    shortcut->setKeys(AKeys);
    // Limits the keys to the window that holds the host; an undocked form is a top-level window of
    // its own and does not react to them.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, Guarded(std::move(ACommand)));
  };
  addKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] { StepWindow(1); });
  // Shift+Tab comes as Backtab from the keyboard.
  addKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
          [this] { StepWindow(-1); });
  addKeys({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] {
    if (count() > 0)
      Q_EMIT tabCloseRequested(currentIndex());
  });
}

void TAppTabHost::StepWindow(int AStep) {
  if (count() < 2)
    return;
  // count() is added because the C++ remainder of a negative number is negative: from tab 0 of 3
  // with step -1, (0 - 1 + 3) % 3 gives 2, the last tab.
  setCurrentIndex((currentIndex() + AStep + count()) % count());
  // The window shown takes the focus where it had it last, else on its
  // first field.
  QWidget* form = currentWidget();
  QWidget* last = form ? form->focusWidget() : nullptr;
  if (last && last->isVisible() && last->isEnabled())
    last->setFocus(Qt::OtherFocusReason);
  else if (auto* code = qobject_cast<TAppCodeForm*>(form))
    code->FocusFirstControl();
}

TAppTabHost::~TAppTabHost() = default;

bool TAppTabHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tabBar())
    return QTabWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::MiddleButton) {
      const int index = tabBar()->tabAt(mouse->position().toPoint());
      if (index >= 0) {
        // Goes through the same signal as the close button, so the form can still refuse.
        // Returning true keeps the click from the tab bar.
        Q_EMIT tabCloseRequested(index);
        return true;
      }
    }
  } else if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = tabBar()->tabAt(help->pos());
    // Shows the full title and subtitle from the form's labels, not the tab's text. Off the tabs
    // the index is -1 and any tooltip still showing is hidden.
    const QString hint = index >= 0 ? TAppMdi::WindowTitle(widget(index)) : QString();
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), hint, tabBar());
    return true;
  }
  return false;
}

// Makes the panel on first use and keeps it. A null result is not remembered, so a status bar
// added to the main window later is still found.
QLabel* TAppTabHost::StatusPanel() {
  if (FStatusPanel)
    return FStatusPanel;
  QWidget* main = TAppMdi::MainForm();
  if (!main || TAppMdi::TabHost() != this)
    return nullptr;
  auto* bar = main->findChild<QStatusBar*>();
  if (!bar)
    return nullptr;
  if (auto* own = qobject_cast<TAppStatusBar*>(bar)) {
    FStatusPanel = own->AddPane(0);
  } else {
    FStatusPanel = new QLabel(bar);
    bar->addWidget(FStatusPanel, 1);
  }
  return FStatusPanel;
}

// Mirrors the status of the selected code-built form in the main window's status bar; for any
// other form, or with no tab, the text is cleared.
void TAppTabHost::ShowActiveStatus() {
  if (TAppMdi::TabHost() != this)
    return;
  QLabel* panel = StatusPanel();
  if (!panel)
    return;
  auto* form = qobject_cast<TAppCodeForm*>(currentWidget());
  const bool shown = form && !form->isWindow();
  // Starts from the parent's palette each time, so the colour of an earlier error or warning does
  // not stay behind. An error takes precedence over a warning.
  QPalette palette = panel->parentWidget() ? panel->parentWidget()->palette() : QPalette();
  if (shown && form->StatusIsError())
    palette.setColor(QPalette::WindowText, ErrorTextColor());
  else if (shown && form->StatusIsWarning())
    palette.setColor(QPalette::WindowText, WarningTextColor());
  panel->setPalette(palette);
  panel->setText(shown ? form->StatusText() : QString());
}

// A change in a background tab is ignored here; its status is read when currentChanged selects
// that tab.
void TAppTabHost::StatusChanged(TAppCodeForm* form) {
  if (form && form == currentWidget())
    ShowActiveStatus();
}

// ---------------------------------------------------------------------------
// The registry and the tabs

std::function<void()> TAppMdi::OnChanged;

// The host must already be in the main form's tree, as it is looked up once here. Without one no
// status hook is set and Open falls back to modal windows.
void TAppMdi::Initialize(QWidget* mainForm) {
  TMdiState& state = State();
  state.MainForm = mainForm;
  state.Host = mainForm ? mainForm->findChild<TAppTabHost*>() : nullptr;
  if (state.Host)
    CodeFormStatusHook = [](TAppCodeForm* form) {
      // The host is looked up on each call instead of captured, because it may be gone by the time
      // a form reports its status.
      if (TAppTabHost* host = TAppMdi::TabHost())
        host->StatusChanged(form);
    };
}

// The window entries stay in the registry; forms still alive take themselves out when they are
// destroyed.
void TAppMdi::Finalize() {
  CodeFormStatusHook = {};
  TMdiState& state = State();
  state.MainForm = nullptr;
  state.Host = nullptr;
}

// Besides a living form and host, the registered form must still be the application's main window;
// otherwise windows open modally.
bool TAppMdi::IsTabbed() {
  const TMdiState& state = State();
  return state.MainForm && state.Host && state.MainForm.data() == AppMainWindow();
}

QWidget* TAppMdi::MainForm() { return State().MainForm; }

TAppTabHost* TAppMdi::TabHost() { return State().Host; }

// Returns the open window, or null when the factory gives none or the window ran modally, since by
// then it is already deleted. A caller must therefore not treat null as a failure.
QWidget* TAppMdi::Open(const QString& key, const TAppWindowFactory& factory) {
  if (QWidget* open = FindWindow(key)) {
    BringToFront(open);
    return open;
  }
  QWidget* form = factory ? factory() : nullptr;
  if (!form)
    return nullptr;
  if (!IsTabbed()) {
    // The form may delete itself while its loop runs; the guard then reads null and the delete
    // does nothing.
    QPointer<QWidget> guard(form);
    ShowModal(form);
    delete guard.data();
    return nullptr;
  }
  try {
    HideDialogButtons(form);
    TAppMdiLink::Find(form)->Attach(key);
    HideLogo(form);
    ShowHeader(form, false);
    // A form that already carries a scale marker is not scaled a second time.
    if (!FindScaleMarker(form))
      ApplyWindowScale(form);
    AddAsTab(TabHost(), form);
    NotifyChanged();
  } catch (...) {
    // Deleting the form also deletes its link, which takes a completed registration back out, so
    // the key is free for another try.
    delete form;
    throw;
  }
  return form;
}

// An entry whose form has been destroyed reads as null, so its key counts as free.
QWidget* TAppMdi::FindWindow(const QString& key) {
  const auto it = State().Windows.constFind(key);
  return it != State().Windows.constEnd() ? it->Guard.data() : nullptr;
}

// One key stands for one open window. Registering the same form again just replaces its entry,
// while a different living form under the key raises an error.
void TAppMdi::RegisterWindow(const QString& key, QWidget* form) {
  if (!form)
    throw EArgumentNilException(QStringLiteral("Rejestracja okna wymaga okna."));
  QWidget* current = FindWindow(key);
  if (current && current != form)
    throw EProgrammingError(
        QStringLiteral("Pod kluczem „%1” jest już zarejestrowane inne otwarte okno.").arg(key));
  State().Windows.insert(key, {QPointer<QWidget>(form), form});
  NotifyChanged();
}

void TAppMdi::UnregisterWindow(const QString& key, QWidget* form) {
  auto& windows = State().Windows;
  const auto it = windows.find(key);
  // The form is compared as well as the key, so a late call from an old window cannot remove a
  // newer one registered under the same key.
  if (it == windows.end() || it->Form != form)
    return;
  windows.erase(it);
  NotifyChanged();
}

int TAppMdi::WindowCount() {
  int count = 0;
  for (const auto& entry : State().Windows)
    count += entry.Guard ? 1 : 0;
  return count;
}

// Returns a copy of the keys, which lets CloseAll and FreeAll destroy windows, and so change the
// map, while they loop.
QStringList TAppMdi::WindowKeys() {
  QStringList keys;
  for (auto it = State().Windows.cbegin(); it != State().Windows.cend(); ++it)
    if (it->Guard)
      keys.append(it.key());
  return keys;
}

// Counts docked windows only: with three open and one of them undocked the result is 2. When the
// program is not tabbed, it counts all open windows.
int TAppMdi::TabCount() {
  if (!IsTabbed())
    return WindowCount();
  int count = 0;
  for (const auto& entry : State().Windows)
    if (entry.Guard && TabHost()->indexOf(entry.Guard) >= 0)
      ++count;
  return count;
}

// Being a top-level window is not enough: the form must also have a link that is registered, and
// the registry must hold this very form under the link's key.
bool TAppMdi::IsUndocked(const QWidget* form) {
  if (!form || !IsTabbed())
    return false;
  const TAppMdiLink* link = TAppMdiLink::Existing(form);
  return link && link->Registered() && FindWindow(link->Key()) == form && form->isWindow();
}

QWidget* TAppMdi::ActiveWindow() {
  TAppTabHost* host = TabHost();
  return host ? host->currentWidget() : nullptr;
}

// Moves a docked form into a window of its own without recreating it, so its contents and edits
// stay. Returns false for a form that is not a tab.
bool TAppMdi::Undock(QWidget* form) {
  TAppTabHost* host = TabHost();
  if (!form || !IsTabbed() || host->indexOf(form) < 0)
    return false;
  // The focus goes with the window: Qt leaves the main window's focus on a
  // field that moves into a window of its own, and reads it once the field
  // is freed.
  QWidget* main = host->window();
  const QPointer<QWidget> focused =
      main->focusWidget() && form->isAncestorOf(main->focusWidget()) ? main->focusWidget() : nullptr;
  if (focused)
    focused->clearFocus();
  // removeTab only takes the page out and does not delete the form, which then gets no parent and
  // becomes a top-level window.
  host->removeTab(host->indexOf(form));
  form->setParent(nullptr, Qt::Window);
  form->setWindowState(Qt::WindowNoState);
  // The window keeps the size it had as a tab and no saved placement.
  TAppWindowStateMarker::Ensure(form)->Restored = true;
  CenterOnOtherMonitor(form, MainForm());
  form->show();
  form->raise();
  form->activateWindow();
  // Comes after show(), because a field in a window not yet shown is not visible and would be
  // passed over.
  if (focused && focused->isVisible() && focused->isEnabled())
    focused->setFocus(Qt::OtherFocusReason);
  TAppMdiLink* link = TAppMdiLink::Find(form);
  link->Undocked();
  ShowHeader(form, true);
  link->ShowDockButton(true);
  NotifyChanged();
  return true;
}

// True means only that closing was requested; the form may still refuse. False tells the caller
// that the form has no tab, so it must close the form itself.
bool TAppMdi::CloseTab(QWidget* form) {
  TAppTabHost* host = TabHost();
  const int index = host && form ? host->indexOf(form) : -1;
  if (index < 0)
    return false;
  Q_EMIT host->tabCloseRequested(index);
  return true;
}

bool TAppMdi::UndockActive() { return Undock(ActiveWindow()); }

// Undoes Undock: the dock button and the menu action go first, then the header, and adding the tab
// makes the form a child of the host again.
bool TAppMdi::Dock(QWidget* form) {
  if (!IsUndocked(form))
    return false;
  TAppMdiLink* link = TAppMdiLink::Find(form);
  link->ShowDockButton(false);
  link->Docked();
  ShowHeader(form, false);
  // The minimum its fitting gave the window of its own would hold the main
  // window at that size: the tab's layout decides again.
  form->setMinimumSize(0, 0);
  AddAsTab(TabHost(), form);
  BringToFront(form);
  NotifyChanged();
  return true;
}

// Asks each window in turn and goes on after a refusal, so the others still close; the result is
// false if at least one stayed open.
bool TAppMdi::CloseAll() {
  bool all = true;
  for (const QString& key : WindowKeys()) {
    // Looked up again for each key, because closing one window may have destroyed another from the
    // list.
    QPointer<QWidget> form = FindWindow(key);
    if (!form)
      continue;
    if (form->close()) {
      // With WA_DeleteOnClose Qt frees the form only later, from the event loop. Deleting it here
      // unregisters it before the next window is asked.
      delete form.data();
    } else {
      all = false;
    }
  }
  return all;
}

// Destroys the windows without calling close(), so none of them can ask a question or refuse.
void TAppMdi::FreeAll() {
  for (const QString& key : WindowKeys())
    delete FindWindow(key);
}

void TAppMdi::NotifyChanged() {
  if (OnChanged)
    OnChanged();
}

// ---------------------------------------------------------------------------
// Helpers on a window

QWidget* TAppMdi::FormHeader(QWidget* form) {
  if (auto* code = qobject_cast<TAppCodeForm*>(form))
    return code->Header();
  return form ? form->findChild<QWidget*>(QStringLiteral("grpHeader")) : nullptr;
}

// The result tells whether the header changed; a code-built window's footer is adjusted even when
// it did not.
bool TAppMdi::ShowHeader(QWidget* form, bool visible) {
  QWidget* header = FormHeader(form);
  if (!header)
    return false;
  const bool changed = SetShown(header, visible);
  // Without its header a code-built window shows only the footer it needs;
  // its status goes to the main window.
  if (auto* code = qobject_cast<TAppCodeForm*>(form))
    code->CompactFooter(!visible);
  return changed;
}

bool TAppMdi::HideLogo(QWidget* form) {
  if (auto* code = qobject_cast<TAppCodeForm*>(form)) {
    bool changed = false;
    for (TAppLayoutItem* item : code->Header()->AllItems()) {
      auto* image = qobject_cast<QLabel*>(item->PlacedWidget());
      if (image && !image->pixmap().isNull())
        changed = SetShown(image, false) || changed;
    }
    return changed;
  }
  return form && SetShown(FindLogoItem(form), false);
}

// A layout group is preferred over a plain widget of the same name, since ShowDockButton can then
// place its button as a layout item.
QWidget* TAppMdi::FindFooter(QWidget* form) {
  if (!form)
    return nullptr;
  if (auto* footer = form->findChild<TAppLayoutGroup*>(QStringLiteral("grpFooter")))
    return footer;
  if (auto* code = qobject_cast<TAppCodeForm*>(form))
    return code->Footer();
  return form->findChild<QWidget*>(QStringLiteral("grpFooter"));
}

// Buttons already hidden are skipped and not counted, so the result is the number hidden by this
// call.
int TAppMdi::HideDialogButtons(QWidget* form) {
  if (!form)
    return 0;
  auto* code = qobject_cast<TAppCodeForm*>(form);
  int hidden = 0;
  for (QAbstractButton* button : WindowWidgets<QAbstractButton>(form)) {
    if ((!IsClosingButton(button) && !IsRejectButton(button)) || !IsShown(button))
      continue;
    if (code)
      code->SetControlVisible(button, false);
    else
      SetShown(button, false);
    ++hidden;
  }
  return hidden;
}

// Title "Orders" with subtitle "May" gives "Orders - May"; if one of them is empty the other
// stands alone, without the dash.
QString TAppMdi::WindowTitle(QWidget* form) {
  if (!form)
    return QString();
  auto* titleLabel = form->findChild<QLabel*>(QStringLiteral("lblTitle"));
  auto* subtitleLabel = form->findChild<QLabel*>(QStringLiteral("lblSubtitle"));
  const QString title = titleLabel ? titleLabel->text() : QString();
  const QString subtitle = subtitleLabel ? subtitleLabel->text() : QString();
  if (subtitle.isEmpty())
    return title;
  return title.isEmpty() ? subtitle : title + QStringLiteral(" - ") + subtitle;
}

void TAppMdi::CenterOnOtherMonitor(QWidget* form, QWidget* mainForm) {
  if (!form)
    return;
  QScreen* reference = mainForm ? mainForm->screen() : QGuiApplication::primaryScreen();
  if (!reference)
    reference = QGuiApplication::primaryScreen();
  QScreen* target = reference;
  // Takes the first screen in Qt's list that is not the main window's; with a single screen the
  // target stays the reference.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != reference) {
      target = screen;
      break;
    }
  if (!target)
    return;
  const QRect work = target->availableGeometry();
  // A window larger than the free area of the target screen is shrunk to it, which also keeps the
  // offsets below from going negative.
  const QSize size = form->size().boundedTo(work.size());
  if (size != form->size())
    form->resize(size);
  // For an 800 x 600 form on a 1920 x 1080 area starting at (1920, 0) this gives (1920 + 560, 0 +
  // 240), that is (2480, 240).
  QPoint topLeft(work.x() + (work.width() - size.width()) / 2,
                 work.y() + (work.height() - size.height()) / 2);
  // On the main window's own screen the form is moved 40 pixels right and down from the centre.
  if (target == reference)
    topLeft += QPoint(40, 40);
  MoveWindowFrame(form, topLeft);
}

// ---------------------------------------------------------------------------
// The link of a window

TAppMdiLink::TAppMdiLink(QWidget* form) : QObject(form), FForm(form) { setObjectName(LinkName); }

// Searches direct children only, so the link of a form nested inside this one is not taken for its
// own.
TAppMdiLink* TAppMdiLink::Existing(const QWidget* form) {
  return form ? form->findChild<TAppMdiLink*>(LinkName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAppMdiLink* TAppMdiLink::Find(QWidget* form) {
  if (!form)
    return nullptr;
  TAppMdiLink* link = Existing(form);
  return link ? link : new TAppMdiLink(form);
}

TAppMdiLink::~TAppMdiLink() {
  // This normally runs while the form is being destroyed, so the pointer serves only as an address
  // for UnregisterWindow to compare.
  if (FRegistered)
    RunGuarded([&] { TAppMdi::UnregisterWindow(FKey, FForm); });
  // Kept objects are deleted in the reverse of the order they were added; one destroyed earlier
  // reads null and is passed over.
  for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it)
    delete it->data();
}

void TAppMdiLink::Attach(const QString& key) {
  FKey = key;
  // This ties the chain together: an accepted close destroys the form, the form destroys this
  // link, and the link frees the key.
  FForm->setAttribute(Qt::WA_DeleteOnClose, true);
  TAppMdi::RegisterWindow(key, FForm);
  FRegistered = true;
  // A button with a modal result and no handler of its own closes the
  // window, in a tab its tab (a code-built window's buttons do so already).
  if (!qobject_cast<TAppCodeForm*>(FForm))
    for (QAbstractButton* button : WindowWidgets<QAbstractButton>(FForm)) {
      if (button->property(CodeFormModalResultProperty).toInt() == mrNone ||
          button->property(CodeFormHasClickProperty).toBool())
        continue;
      QWidget* owner = FForm;
      // A docked form closes through its tab; for an undocked one CloseTab returns false and the
      // form is closed directly.
      connect(button, &QAbstractButton::clicked, this, Guarded([owner] {
                if (!TAppMdi::CloseTab(owner))
                  owner->close();
              }));
    }
  // The tab follows the window's title.
  QWidget* form = FForm;
  // An undocked form has no index, so nothing happens then; Dock reads the current title when it
  // adds the tab again.
  connect(form, &QWidget::windowTitleChanged, this, Guarded([form](const QString& title) {
            TAppTabHost* host = TAppMdi::TabHost();
            const int at = host ? host->indexOf(form) : -1;
            if (at >= 0)
              host->setTabText(at, title);
          }));
}

void TAppMdiLink::Undocked() {
  if (!FDockAction) {
    FDockAction = new QAction(DockCaption, this);
    FDockAction->setToolTip(DockHint);
    FDockAction->setIcon(CreateIconImage(aiDock));
    connect(FDockAction, &QAction::triggered, this, Guarded([this] { QueueDock(); }));
  }
  // The old menu policy is saved only when the action is not yet on the form. Saving it on a
  // repeated call would record ActionsContextMenu as the policy to restore.
  if (!FForm->actions().contains(FDockAction.data())) {
    FPreviousPolicy = FForm->contextMenuPolicy();
    FForm->addAction(FDockAction);
    FForm->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
}

// Does nothing unless Undocked added the action, so a policy that was never saved is not restored.
// The action itself is kept for the next undocking.
void TAppMdiLink::Docked() {
  if (FDockAction && FForm->actions().contains(FDockAction.data())) {
    FForm->removeAction(FDockAction);
    FForm->setContextMenuPolicy(FPreviousPolicy);
  }
}

// The button is made the first time it has to be shown and reused afterwards. Returns false
// without a footer, or when asked to hide a button that was never made.
bool TAppMdiLink::ShowDockButton(bool visible) {
  QWidget* footer = TAppMdi::FindFooter(FForm);
  if (!footer)
    return false;
  if (!FDockButton) {
    if (!visible)
      return false;
    const int percent = FormWindowScale(FForm);
    FDockButton = new QPushButton(DockCaption, footer);
    FDockButton->setObjectName(QStringLiteral("btnDock"));
    FDockButton->setToolTip(DockHint);
    // Enter in a field of the window does not dock it.
    FDockButton->setAutoDefault(false);
    LoadIconGlyph(FDockButton, aiDock, 16);
    // The caption is measured in the button's font and only the margin and height are scaled: at
    // 150 % the margin is 84 instead of 56 and the height 48 instead of 32.
    const int width = FDockButton->fontMetrics().horizontalAdvance(DockCaption) + MulDiv(56, percent, 100);
    FDockButton->setFixedSize(width, MulDiv(32, percent, 100));
    if (auto* group = qobject_cast<TAppLayoutGroup*>(footer))
      group->AddItem(FDockButton, QString(), ahRight)->SetAlignVert(avCenter);
    else if (auto* box = qobject_cast<QBoxLayout*>(footer->layout()))
      box->addWidget(FDockButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    else if (footer->layout())
      footer->layout()->addWidget(FDockButton);
    connect(FDockButton, &QPushButton::clicked, this, Guarded([this] { QueueDock(); }));
  }
  if (auto* code = qobject_cast<TAppCodeForm*>(FForm))
    code->SetControlVisible(FDockButton, visible);
  else
    SetShown(FDockButton, visible);
  return true;
}

// Hands the object over to the link, whose destructor deletes it. Null and objects already kept
// are ignored.
void TAppMdiLink::Add(QObject* object) {
  if (!object)
    return;
  for (const QPointer<QObject>& kept : FObjects)
    if (kept.data() == object)
      return;
  FObjects.append(object);
}

void TAppMdiLink::QueueDock() {
  QWidget* form = FForm;
  // Dock hides the button whose click is still being handled and moves its window, so the call is
  // queued instead of made inside the handler.
  QueueCall(this, [form] { TAppMdi::Dock(form); });
}
