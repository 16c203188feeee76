/*
 * Checks TAppMdi, which keeps one live window per string key and shows it as a tab of the main
 * window, as an undocked window of its own, or modally when there is no main window to hold tabs.
 * Most tests open a fake or code-built window through a factory, act on the tab host, the window
 * or its link, and then compare the registry, the tabs and the status pane. The registry, the main
 * window and the OnChanged hook are shared by the whole process, so each test has to free its
 * windows and finalize before its main window goes. Closed tabs are deleted later through posted
 * events, which several tests deliver by hand before they count destroyed windows.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "OffscreenScreens.h"
#include "uAppCodeForm.h"
#include "uAppError.h"
#include "uAppFormFit.h"
#include "uAppGridGrouping.h"
#include "uAppGridLayout.h"
#include "uAppGridSearch.h"
#include "uAppMdi.h"
#include "uAppRibbon.h"
#include "uAppRibbonSettings.h"
#include "uAppWindowState.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace WASTRIX_TEST_UNIT {

namespace {

// A working window with a header, a footer and closing buttons, that agrees
// to close unless told to refuse.
class TFakeWindow : public QDialog {
public:
  // A plain QDialog offers no accessors for its header, logo, title and subtitle, so the object
  // names given here are what tells these parts apart from outside. Renaming one would break the
  // tests of hidden headers and joined titles.
  explicit TFakeWindow(const QString& title, const QString& subtitle = QString()) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("grpHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setFixedSize(52, 52);
    headerLayout->addWidget(logo);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("lblTitle"));
    headerLayout->addWidget(titleLabel);
    auto* subtitleLabel = new QLabel(subtitle, header);
    subtitleLabel->setObjectName(QStringLiteral("lblSubtitle"));
    headerLayout->addWidget(subtitleLabel);
    layout->addWidget(header);
    layout->addWidget(new QLabel(QStringLiteral("Treść"), this), 1);
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("grpFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    Ok = AddButton(footer, footerLayout, QStringLiteral("Zapisz"), mrOk);
    Cancel = AddButton(footer, footerLayout, QStringLiteral("Anuluj"), mrCancel);
    Close = AddButton(footer, footerLayout, QStringLiteral("Zamknij"), mrClose);
    layout->addWidget(footer);
    resize(500, 400);
  }
  // Counts over all instances, so a test can tell that a window was freed without touching a
  // pointer that may no longer be valid.
  ~TFakeWindow() override { ++Destroyed; }

  // Stores the result as a property and connects nothing to the click. Whatever closes the window
  // on a click has to read that property.
  static QPushButton* AddButton(QWidget* footer, QHBoxLayout* layout, const QString& caption, int result) {
    auto* button = new QPushButton(caption, footer);
    button->setProperty(CodeFormModalResultProperty, result);
    layout->addWidget(button);
    return button;
  }

  bool Refuse = false;
  // The buttons belong to the footer; these pointers are valid only as long as the window lives.
  QPushButton* Ok;
  QPushButton* Cancel;
  QPushButton* Close;
  static int Destroyed;

protected:
  // Ignoring the event makes close() return false and leaves the window open, which is how a
  // caller learns of the refusal.
  void closeEvent(QCloseEvent* event) override {
    if (Refuse)
      event->ignore();
    else
      QDialog::closeEvent(event);
  }
};

int TFakeWindow::Destroyed = 0;

// Gives each test a shown main window with a tab host and a status bar, registered with TAppMdi,
// and a count of its change notifications. Host and Status become children of Main through its
// layout and are freed with it.
class AppMdi : public TUiTest {
protected:
  void SetUp() override {
    TUiTest::SetUp();
    TFakeWindow::Destroyed = 0;
    auto* layout = new QVBoxLayout(&Main);
    Host = new TAppTabHost;
    layout->addWidget(Host, 1);
    Status = new TAppStatusBar;
    // This pane takes index 0, so the one the tab host adds for itself comes at index 1.
    Status->AddPane(280);
    layout->addWidget(Status);
    Main.resize(1000, 700);
    SetAppMainWindow(&Main);
    // Initialize() is given only the main window, so the tab host and the status bar are placed in
    // it beforehand.
    TAppMdi::Initialize(&Main);
    FChanged.emplace(TAppMdi::OnChanged, [this] { ++Changes; });
    Main.show();
  }
  void TearDown() override {
    // The hook goes first, so that freeing the windows no longer counts changes. FreeAll() follows
    // because it doesn't ask: a window still set to refuse cannot survive into the next test. Main
    // is a member and still exists during all of this.
    FChanged.reset();
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    TUiTest::TearDown();
  }

  // A factory that counts its calls.
  TAppWindowFactory Factory(const QString& title, int* calls = nullptr, TFakeWindow** made = nullptr) {
    // Captures by value, so the factory may outlive this call, but calls and made still point at
    // the test's variables, which must exist whenever the factory runs. made is written only when
    // a window is really created.
    return [=]() -> QWidget* {
      if (calls)
        ++*calls;
      auto* window = new TFakeWindow(title);
      if (made)
        *made = window;
      return window;
    };
  }

  QWidget Main;
  TAppTabHost* Host = nullptr;
  TAppStatusBar* Status = nullptr;
  int Changes = 0;
  // Optional, so that the hook can be set after Initialize() and taken off in TearDown(), before
  // the other members are destroyed.
  std::optional<TScopedHook> FChanged;
};

TEST_F(AppMdi, OpeningAKeyTwiceCallsTheFactoryOnceAndBringsTheTabForward) {
  ASSERT_TRUE(TAppMdi::IsTabbed());
  int calls = 0;
  QWidget* kpo = TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), &calls));
  QWidget* keo = TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO")));
  ASSERT_TRUE(kpo && keo);
  EXPECT_EQ(Host->currentWidget(), keo);
  EXPECT_EQ(Host->tabText(0), QStringLiteral("Karty KPO"));

  // The factory shares the counter of the first call, so a count of 1 afterwards shows that the
  // open window was returned and no second one was made.
  EXPECT_EQ(TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), &calls)), kpo);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Host->currentWidget(), kpo);
  EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")), kpo);
  // The keys come sorted, not in the order of opening: KPO was opened first but is listed second.
  EXPECT_EQ(TAppMdi::WindowKeys(), (QStringList{"BDO_KEO", "BDO_KPO"}));
  EXPECT_EQ(TAppMdi::TabCount(), 2);
  // At least one notification for each window opened; the exact number is left free.
  EXPECT_GE(Changes, 2);
}

TEST_F(AppMdi, AWindowOpenedAsATabLosesItsClosingButtonsLogoAndHeader) {
  TFakeWindow* made = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &made));
  ASSERT_TRUE(made);
  // Of the three footer buttons only those with the cancel and close results go; "Zapisz" with
  // mrOk stays. isHidden() reports a widget that was itself hidden, while isVisible() would also
  // be false because of a hidden parent.
  EXPECT_FALSE(made->Ok->isHidden());
  EXPECT_TRUE(made->Cancel->isHidden());
  EXPECT_TRUE(made->Close->isHidden());
  EXPECT_TRUE(made->findChild<QWidget*>(QStringLiteral("imgLogo"))->isHidden());
  EXPECT_TRUE(TAppMdi::FormHeader(made)->isHidden());
  EXPECT_FALSE(made->isWindow());
  // Without this attribute a closed tab would only be hidden, and its window would stay in memory.
  EXPECT_TRUE(made->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_NE(FindScaleMarker(made), nullptr);
}

TEST_F(AppMdi, AFactoryGivingNothingRegistersNothing) {
  const int before = Changes;
  EXPECT_EQ(TAppMdi::Open(QStringLiteral("BDO_KPO"), [] { return nullptr; }), nullptr);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  EXPECT_EQ(Host->count(), 0);
  // Compared with the count taken before the call, so notifications during the set-up would not
  // matter.
  EXPECT_EQ(Changes, before);
}

TEST_F(AppMdi, AWindowThatFailsToBecomeATabIsFreedAndTheErrorPassedOn) {
  TFakeWindow* made = nullptr;
  {
    // Stands in for the fixture's counting hook inside this block only. It throws when the change
    // is announced, at which point the window already exists, so Open() has to take back the tab
    // and the entry and free the window before the exception leaves it.
    const TScopedHook failing(TAppMdi::OnChanged, [] { throw std::runtime_error("zmiana"); });
    EXPECT_THROW(
        TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &made)),
        std::runtime_error);
  }
  // The window is freed by the time the exception arrives, with no posted deletion left to
  // deliver. made is dangling from here on.
  EXPECT_EQ(TFakeWindow::Destroyed, 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  EXPECT_EQ(Host->count(), 0);
}

TEST_F(AppMdi, ASecondLiveWindowUnderAKeyIsRefused) {
  auto first = std::make_unique<QWidget>();
  auto second = std::make_unique<QWidget>();
  TAppMdi::RegisterWindow(QStringLiteral("Uzytkownicy"), first.get());
  // Registering the same window again under its key is accepted and changes nothing; only a
  // different live window is refused.
  TAppMdi::RegisterWindow(QStringLiteral("Uzytkownicy"), first.get());
  try {
    TAppMdi::RegisterWindow(QStringLiteral("Uzytkownicy"), second.get());
    // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW because
    // the message is compared too.
    ADD_FAILURE() << "no exception";
  } catch (const EProgrammingError& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Pod kluczem „Uzytkownicy” jest już zarejestrowane inne otwarte okno."));
  }
  EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")), first.get());
  // Only the entry of the window itself is removed.
  TAppMdi::UnregisterWindow(QStringLiteral("Uzytkownicy"), second.get());
  EXPECT_EQ(TAppMdi::WindowCount(), 1);
  // Destroying the window is enough to give up its key: the second window can take it without an
  // UnregisterWindow() call for the first.
  first.reset();
  TAppMdi::RegisterWindow(QStringLiteral("Uzytkownicy"), second.get());
  EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")), second.get());
  TAppMdi::UnregisterWindow(QStringLiteral("Uzytkownicy"), second.get());
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
}

TEST_F(AppMdi, ClosingATabFreesItUnlessTheWindowRefuses) {
  TFakeWindow* made = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &made));
  made->Refuse = true;
  // Stands for a click on the tab's close button. The window ignores its close event, so it must
  // still be registered after pending deletions are delivered.
  Q_EMIT Host->tabCloseRequested(0);
  // No event loop is running in the test, so deletions requested with deleteLater() are delivered
  // explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TAppMdi::WindowCount(), 1);
  made->Refuse = false;

  // A middle click on the tab closes it.
  const QPoint middle = Host->tabBar()->tabRect(0).center();
  // tabRect() is in the tab bar's coordinates, so the click goes to the bar and not to the tab
  // host.
  QTest::mouseClick(Host->tabBar(), Qt::MiddleButton, Qt::NoModifier, middle);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TFakeWindow::Destroyed, 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  EXPECT_EQ(Host->count(), 0);
}

TEST_F(AppMdi, AnUndockedWindowDoesNotCountAsATabAndDocksBack) {
  TFakeWindow* kpo = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &kpo));
  TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO")));
  // The undock button works on the current tab. KEO was opened last and is in front, so KPO is
  // brought forward first.
  Host->setCurrentWidget(kpo);
  const int before = Changes;

  Host->UndockButton()->click();
  EXPECT_TRUE(kpo->isWindow());
  EXPECT_TRUE(kpo->isVisible());
  EXPECT_TRUE(TAppMdi::IsUndocked(kpo));
  // Undocking takes the window out of the tabs but not out of the registry: one tab is left, while
  // two windows are still known under their keys.
  EXPECT_EQ(TAppMdi::TabCount(), 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 2);
  EXPECT_GT(Changes, before);
  EXPECT_FALSE(TAppMdi::FormHeader(kpo)->isHidden());
  // The link belongs to the window and stays the same through docking and undocking; the test uses
  // this pointer to the end.
  TAppMdiLink* link = TAppMdiLink::Find(kpo);
  ASSERT_TRUE(link->DockButton());
  EXPECT_EQ(link->DockButton()->text(), QStringLiteral("Przypnij do okna głównego"));
  EXPECT_FALSE(link->DockButton()->isHidden());
  EXPECT_EQ(kpo->contextMenuPolicy(), Qt::ActionsContextMenu);
  // With the ActionsContextMenu policy Qt builds the context menu from the window's own actions,
  // so adding the action is what puts the command there, and removing it after docking takes it
  // away.
  EXPECT_TRUE(kpo->actions().contains(link->DockAction()));
  // Undocking a window that is already undocked changes nothing and returns false; Dock() answers
  // the same way for a docked one.
  EXPECT_FALSE(TAppMdi::Undock(kpo));

  // Docking waits until the click has been handled.
  link->DockButton()->click();
  // Docking gives the window a new parent and hides the very button whose click is being handled,
  // so it only runs with the next round of events. Right after click() the window is still
  // separate.
  EXPECT_TRUE(kpo->isWindow());
  QCoreApplication::processEvents();
  EXPECT_FALSE(kpo->isWindow());
  EXPECT_EQ(Host->currentWidget(), kpo);
  EXPECT_EQ(TAppMdi::TabCount(), 2);
  EXPECT_TRUE(link->DockButton()->isHidden());
  EXPECT_TRUE(TAppMdi::FormHeader(kpo)->isHidden());
  EXPECT_FALSE(kpo->actions().contains(link->DockAction()));
  EXPECT_FALSE(TAppMdi::Dock(kpo));

  // The context menu's command docks as well.
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  link->DockAction()->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(kpo->isWindow());
}

// A window undocked while a field of it has the focus takes its focus
// along: the main window keeps no focus inside it, so once the window is
// closed another tab opens as ever (the main window read its freed field).
// Undocked again, its dock button is no default button of it.
TEST_F(AppMdi, AWindowUndockedWithTheFocusInItTakesItsFocusAlong) {
  // The focus checks mean something only if the windows really become active, so the test stops
  // here when activation doesn't happen.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  TFakeWindow* kpo = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &kpo));
  auto* field = new QLineEdit(kpo);
  kpo->layout()->addWidget(field);
  // The main window is already on screen, and a child added to a visible parent stays hidden until
  // it is shown.
  field->show();
  // Given while another window is the active one (a window opening its
  // field while a question stands over the main window).
  QDialog question;
  question.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
  // Main is not the active window now, so the field gets no real keyboard focus; Main only
  // remembers it as its focus widget. That remembered pointer is what undocking has to clear.
  field->setFocus();
  ASSERT_EQ(Main.focusWidget(), field);
  question.hide();
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  EXPECT_FALSE(Main.isAncestorOf(Main.focusWidget()) && kpo->isAncestorOf(Main.focusWidget()));
  EXPECT_NE(Main.focusWidget(), field);
  // The undocked window remembers the field itself, so the user can go on typing where they were.
  EXPECT_EQ(kpo->focusWidget(), field);
  // A second round, because the dock button exists since the first undocking and is now shown
  // again in a window that becomes active.
  ASSERT_TRUE(TAppMdi::Dock(kpo));
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  ASSERT_TRUE(QTest::qWaitForWindowActive(kpo));
  // In a QDialog an auto-default button can become the default one, which Enter presses. Enter in
  // a field would then dock the window.
  EXPECT_FALSE(TAppMdiLink::Find(kpo)->DockButton()->isDefault());
  EXPECT_FALSE(TAppMdiLink::Find(kpo)->DockButton()->autoDefault());
  kpo->close();
  QCoreApplication::processEvents();
  ASSERT_EQ(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")), nullptr);
  TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO")));
  EXPECT_EQ(TAppMdi::TabCount(), 1);
}

TEST_F(AppMdi, CloseAllAsksEveryWindowAndKeepsTheOnesThatRefuse) {
  TFakeWindow* refusing = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO")));
  TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO"), nullptr, &refusing));
  TAppMdi::Open(QStringLiteral("BDO_REPORT"), Factory(QStringLiteral("Sprawozdanie")));
  // Leaves one plain tab, one refusing tab and one undocked window, so CloseAll() meets all three
  // cases in one call.
  TAppMdi::Undock(TAppMdi::FindWindow(QStringLiteral("BDO_REPORT")));
  refusing->Refuse = true;

  EXPECT_FALSE(TAppMdi::CloseAll());
  EXPECT_EQ(TAppMdi::WindowKeys(), QStringList{"BDO_KEO"});
  // A refusal doesn't end the round: the other two windows are gone, the undocked one included.
  // They are already destroyed when CloseAll() returns, without deletions being delivered here.
  EXPECT_EQ(TFakeWindow::Destroyed, 2);

  refusing->Refuse = false;
  EXPECT_TRUE(TAppMdi::CloseAll());
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  // With nothing open there is nobody to refuse, so the answer is true.
  EXPECT_TRUE(TAppMdi::CloseAll());
}

TEST_F(AppMdi, FreeAllFreesWithoutAsking) {
  TFakeWindow* refusing = nullptr;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), nullptr, &refusing));
  TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO")));
  refusing->Refuse = true;
  TAppMdi::FreeAll();
  // Refusing works only through closeEvent(), so a count of 2 shows that FreeAll() doesn't depend
  // on the window's consent.
  EXPECT_EQ(TFakeWindow::Destroyed, 2);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
}

TEST_F(AppMdi, WithoutTabsTheWindowIsShownModallyAndFreed) {
  // Takes away only the registration; the widget Main itself still exists. Without a registered
  // main window there is no place for tabs.
  SetAppMainWindow(nullptr);
  ASSERT_FALSE(TAppMdi::IsTabbed());
  bool wasModal = false;
  // Queued before Open() because Open() blocks in the modal loop. The timer fires inside that
  // loop, notes the modal window and accepts it; without accept() the call would never return.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    wasModal = modal != nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->accept();
  });
  // Null even though the window was shown: by the time Open() returns, the dialog has been
  // answered and freed, so there is nothing to hand out.
  EXPECT_EQ(TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"))), nullptr);
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(TFakeWindow::Destroyed, 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
}

TEST_F(AppMdi, HideDialogButtonsHidesCancelAndCloseButtonsWithoutHandlers) {
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, &window);
  layout->addWidget(box);
  auto* plain = new QPushButton(QStringLiteral("Odśwież"), &window);
  layout->addWidget(plain);
  // Returns how many buttons it has hidden in this call, so a second call on the same window gives
  // 0. "Odśwież" has neither a closing role nor a modal result and stays.
  EXPECT_EQ(TAppMdi::HideDialogButtons(&window), 1);
  EXPECT_TRUE(box->button(QDialogButtonBox::Close)->isHidden());
  EXPECT_FALSE(box->button(QDialogButtonBox::Save)->isHidden());
  EXPECT_FALSE(plain->isHidden());
  EXPECT_EQ(TAppMdi::HideDialogButtons(&window), 0);
}

TEST_F(AppMdi, WindowTitleJoinsTitleAndSubtitle) {
  struct TCase {
    const char* Title;
    const char* Subtitle;
    const char* Expected;
  };
  // The separator appears only between two non-empty parts: an empty title leaves "Firma ABC"
  // alone, not " - Firma ABC".
  for (const TCase c : {TCase{"Karty KPO", "Firma ABC", "Karty KPO - Firma ABC"},
                        TCase{"", "Firma ABC", "Firma ABC"}, TCase{"Karty KPO", "", "Karty KPO"}}) {
    TFakeWindow window(QString::fromUtf8(c.Title), QString::fromUtf8(c.Subtitle));
    EXPECT_EQ(TAppMdi::WindowTitle(&window), QString::fromUtf8(c.Expected));
  }
  // A widget without title labels and without a window title gives an empty string.
  QWidget bare;
  EXPECT_EQ(TAppMdi::WindowTitle(&bare), QString());
}

TEST_F(AppMdi, CenterOnOtherMonitorWithOneAndWithTwoScreens) {
  TOffscreenScreens one({QRect(0, 0, 1280, 1024)});
  QWidget window;
  window.resize(600, 400);
  TAppMdi::CenterOnOtherMonitor(&window, &Main);
  // With a single screen the window is centred on it and then moved by 40 pixels both ways: (1280
  // - 600) / 2 = 340 and (1024 - 400) / 2 = 312, giving 380 and 352.
  EXPECT_EQ(window.pos(), QPoint(340 + 40, 312 + 40));

  TOffscreenScreens two({QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)});
  // Puts Main on the first screen, which makes the second one the other monitor. The assertion
  // below confirms it, as the positions that follow depend on it.
  Main.move(100, 100);
  QCoreApplication::processEvents();
  ASSERT_EQ(Main.screen(), QGuiApplication::screens().at(0));
  TAppMdi::CenterOnOtherMonitor(&window, &Main);
  // The second screen starts at x = 1280, and (1920 - 600) / 2 = 660 is added to that; vertically
  // (1080 - 400) / 2 = 340. There is no shift by 40 here.
  EXPECT_EQ(window.pos(), QPoint(1280 + 660, 340));

  // A window larger than the other monitor is cut to its work area.
  window.resize(2500, 1200);
  TAppMdi::CenterOnOtherMonitor(&window, &Main);
  // 2500 x 1200 exceeds 1920 x 1080 in both directions, so the window fills the screen exactly and
  // starts at its corner.
  EXPECT_EQ(window.geometry(), QRect(1280, 0, 1920, 1080));

  // Without a main window the primary monitor is the reference.
  window.resize(600, 400);
  TAppMdi::CenterOnOtherMonitor(&window, nullptr);
  EXPECT_EQ(window.pos(), QPoint(1280 + 660, 340));
}

TEST_F(AppMdi, TabHostAddsAStatusPaneAndGivesTabsTheirWindowTitleAsHint) {
  QLabel* panel = Host->StatusPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(Status->PaneCount(), 2);
  EXPECT_EQ(Status->Pane(1), panel);
  // Asking again returns the same label instead of adding another pane.
  EXPECT_EQ(Host->StatusPanel(), panel);
  EXPECT_TRUE(Host->tabsClosable());
  EXPECT_TRUE(Host->isMovable());
  EXPECT_EQ(Host->UndockButton()->toolTip(),
            QStringLiteral("Odepnij okno - pokaż je poza oknem głównym, np. na innym ekranie "
                           "(powrót: przycisk „Przypnij do okna głównego” w stopce okna lub menu "
                           "podręczne okna)"));
  QWidget* kpo = TAppMdi::Open(QStringLiteral("BDO_KPO"), [] {
    return new TFakeWindow(QStringLiteral("Karty KPO"), QStringLiteral("Firma ABC"));
  });
  // The tab's text follows the window title, but the hint checked below is still joined from the
  // title and subtitle labels, which this call doesn't touch.
  kpo->setWindowTitle(QStringLiteral("Karty przekazania"));
  EXPECT_EQ(Host->tabText(0), QStringLiteral("Karty przekazania"));

  const QPoint at = Host->tabBar()->tabRect(0).center();
  // Sent by hand in place of a resting mouse. The event carries the point twice, in the tab bar's
  // coordinates and on the screen.
  QHelpEvent help(QEvent::ToolTip, at, Host->tabBar()->mapToGlobal(at));
  QCoreApplication::sendEvent(Host->tabBar(), &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Karty KPO - Firma ABC"));
  // The tooltip is shared by the application, so it is taken down before the next test.
  QToolTip::hideText();
}

TEST_F(AppMdi, OpeningTheKeyOfAMinimisedUndockedWindowRestoresIt) {
  QWidget* kpo = TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO")));
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  kpo->setWindowState(Qt::WindowMinimized);
  int calls = 0;
  EXPECT_EQ(TAppMdi::Open(QStringLiteral("BDO_KPO"), Factory(QStringLiteral("Karty KPO"), &calls)), kpo);
  // The window is found by its key even while minimised and outside the tabs, so the factory isn't
  // called; it is restored where it is and not docked.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(kpo->isMinimized());
  EXPECT_TRUE(kpo->isVisible());
}

// Has no main window of its own, unlike the AppMdi fixture, because the test below registers a
// QMainWindow it builds itself.
class AppMainWindow : public TUiTest {};

// The main window: the ribbon above, the welcome panel or the tabs in the
// middle, the status bar below.
TEST_F(AppMainWindow, AssembledFromTheRibbonTheTabHostAndTheStatusBar) {
  QMainWindow main;
  auto* ribbon = new TAppRibbon;
  main.setMenuWidget(ribbon);
  auto* middle = new QStackedWidget;
  auto* welcome = new QLabel(QStringLiteral("Witaj"));
  auto* host = new TAppTabHost;
  middle->addWidget(welcome);
  middle->addWidget(host);
  main.setCentralWidget(middle);
  auto* status = new TAppStatusBar;
  // Four panes of the window's own; the tab host adds its status pane as the fifth, which is the
  // count checked further down.
  for (int width : {280, 0, 140, 320})
    status->AddPane(width);
  main.setStatusBar(status);
  TAppRibbonTab* start = ribbon->AddTab(QStringLiteral("Start"));
  TAppRibbonTab* help = ribbon->AddTab(QStringLiteral("Pomoc"));
  TAppRibbonGroup* waste = start->AddGroup(QStringLiteral("Odpady"));
  const auto openKpo = [] {
    return TAppMdi::Open(QStringLiteral("BDO_KPO"),
                         [] { return new TFakeWindow(QStringLiteral("Karty KPO")); });
  };
  QAction* kpo =
      waste->AddButton(QStringLiteral("Karty przekazania (KPO)"), QString(), aiWaste, [&] { openKpo(); });
  TAppRibbonSettings::Attach(ribbon, help);

  SetAppMainWindow(&main);
  // Called once the tab host and the status bar are in the window, since Initialize() receives
  // nothing but the window.
  TAppMdi::Initialize(&main);
  // Page 0 is the welcome panel, page 1 the tab host. The choice rests on TabCount() and not on
  // WindowCount(), so an undocked window doesn't leave an empty tab host on view.
  const TScopedHook changed(TAppMdi::OnChanged,
                            [&] { middle->setCurrentIndex(TAppMdi::TabCount() == 0 ? 0 : 1); });
  main.resize(1100, 680);
  main.show();
  EXPECT_EQ(middle->currentWidget(), welcome);

  kpo->trigger();
  // The second click on the ribbon button finds the key in use and only brings the tab forward, so
  // one tab is expected.
  kpo->trigger();
  EXPECT_EQ(host->count(), 1);
  EXPECT_EQ(middle->currentWidget(), host);
  EXPECT_EQ(status->PaneCount(), 5);

  // The only window undocked: the welcome panel shows again.
  ASSERT_TRUE(TAppMdi::UndockActive());
  EXPECT_EQ(middle->currentWidget(), welcome);
  ASSERT_TRUE(TAppMdi::Dock(TAppMdi::FindWindow(QStringLiteral("BDO_KPO"))));
  EXPECT_EQ(middle->currentWidget(), host);

  EXPECT_TRUE(TAppMdi::CloseAll());
  EXPECT_EQ(middle->currentWidget(), welcome);
  // The main window is a local variable, so the registration is ended before it goes out of scope.
  TAppMdi::Finalize();
}

// A code-built working window with a closing button, a cancelling button
// that has a handler of its own, and an action button.
class TCodeWindow : public TAppCodeForm {
public:
  TCodeWindow() : TAppCodeForm(nullptr, QStringLiteral("Karty KPO"), QStringLiteral("Firma ABC")) {
    Save = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave, [] {}, mrNone);
    Undo = AddFooterButton(
        QStringLiteral("Cofnij"), aiCancel, [] {}, mrCancel);
    // The empty handler marks this as a button that does nothing but close, so it disappears in a
    // tab. "Cofnij" also has a closing result, but its handler does work and it stays.
    Close = AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
    // Called last, when all buttons are in the footer.
    AfterConstruction();
  }
  QPushButton* Save;
  QPushButton* Undo;
  QPushButton* Close;
};

// In code-built windows a button is shown or hidden through its layout item, so the item is asked
// and not the widget. A widget that belongs to no item counts as not placed.
bool IsPlaced(QWidget* widget) {
  TAppLayoutItem* item = FindLayoutItem(widget);
  return item && item->Visible();
}

TEST_F(AppMdi, ACodeBuiltTabShowsItsStatusInTheMainWindowAndClosesThroughItsTab) {
  auto* kpo =
      static_cast<TCodeWindow*>(TAppMdi::Open(QStringLiteral("BDO_KPO"), [] { return new TCodeWindow; }));
  // Checked before the casted pointer is used; the cast itself relies on the factory above having
  // made a TCodeWindow.
  ASSERT_TRUE(kpo);
  EXPECT_FALSE(kpo->Header()->Visible());
  EXPECT_FALSE(IsPlaced(kpo->Logo()));
  EXPECT_TRUE(kpo->IsFooterCompact());
  EXPECT_FALSE(IsPlaced(kpo->Close));
  EXPECT_TRUE(IsPlaced(kpo->Undo));
  EXPECT_TRUE(IsPlaced(kpo->Save));
  EXPECT_EQ(TAppMdi::WindowTitle(kpo), QStringLiteral("Karty KPO - Firma ABC"));

  QLabel* panel = Host->StatusPanel();
  ASSERT_TRUE(panel);
  kpo->SetStatus(QStringLiteral("Wykonano w BDO: zatwierdzenie."), false);
  EXPECT_EQ(panel->text(), QStringLiteral("Wykonano w BDO: zatwierdzenie."));
  kpo->SetStatus(QStringLiteral("Zaznacz kartę na liście."), true);
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), ErrorTextColor());

  // Another tab shows its own status; the first one's comes back with it.
  QWidget* keo = TAppMdi::Open(QStringLiteral("BDO_KEO"), [] { return new TCodeWindow; });
  // The new tab is in front and has no status yet, so the pane is emptied and doesn't keep the
  // first tab's text.
  EXPECT_EQ(panel->text(), QString());
  // The text is kept with its own window. While another tab is in front the pane doesn't change;
  // it shows the text once this tab is current again.
  kpo->SetStatus(QStringLiteral("W tle."), false);
  EXPECT_EQ(panel->text(), QString());
  Host->setCurrentWidget(kpo);
  EXPECT_EQ(panel->text(), QStringLiteral("W tle."));

  // Esc does not close a tab; its tab's close button does.
  QTest::keyClick(kpo, Qt::Key_Escape);
  // Pending deletions are delivered before the check, so a tab that Esc had closed could not pass
  // as still open.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")), kpo);

  // Undocked it has its header, a full footer with the dock button, and its
  // status line again.
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  EXPECT_TRUE(kpo->Header()->Visible());
  EXPECT_FALSE(kpo->IsFooterCompact());
  EXPECT_TRUE(IsPlaced(TAppMdiLink::Find(kpo)->DockButton()));
  ASSERT_TRUE(TAppMdi::Dock(kpo));
  EXPECT_FALSE(IsPlaced(TAppMdiLink::Find(kpo)->DockButton()));
  EXPECT_TRUE(kpo->IsFooterCompact());

  // The index is looked up because the tab was taken out and put back, and may no longer be the
  // first.
  Q_EMIT Host->tabCloseRequested(Host->indexOf(kpo));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TAppMdi::WindowKeys(), QStringList{"BDO_KEO"});
  EXPECT_TRUE(TAppMdi::CloseAll());
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  Q_UNUSED(keo);
}

} // namespace

namespace {

// A list window: a grid of 200 records and a filtering combo on a tab page,
// an OK without a handler and an undo with one.
class TListWindow : public TAppCodeForm {
public:
  // undone may be null, for tests that don't care about the handler. Otherwise it must point at a
  // counter that outlives the window, since the button's handler writes to it.
  explicit TListWindow(int* undone = nullptr) : TAppCodeForm(nullptr, QStringLiteral("Karty"), QString()) {
    TAppLayoutGroup* pages = AddGroup(Body(), QString(), ldTabbed);
    TAppLayoutGroup* list = AddGroup(pages, QStringLiteral("Lista"), ldVertical);
    TAppLayoutGroup* filters = AddGroup(pages, QStringLiteral("Filtry"), ldVertical);
    AddGrid(list, View, 150);
    AddGridColumn(View, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
    AddGridColumn(View, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 80, false);
    // Brackets the 400 cell writes, 200 rows in two columns, as one update of the view.
    View->BeginUpdate();
    SetGridRowCount(View, 200);
    for (int i = 0; i < 200; ++i) {
      SetGridValue(View, i, 0, i + 1);
      // Scatters the values between 0 and 25 so that sorting by this column really moves rows: the
      // first four are 0, 9.25, 18.5 and 2.5.
      SetGridValue(View, i, 1, (i * 37) % 101 / 4.0);
    }
    View->EndUpdate();
    Combo = new TAppFilterCombo(this);
    Combo->addItems({QStringLiteral("Kraków"), QStringLiteral("Gdańsk")});
    AddItem(filters, Combo, QStringLiteral("Gmina:"), ahLeft);
    // Has a modal result but no handler, while "Cofnij" below has both; the two ways of closing a
    // tab are compared with them.
    Ok = AddFooterButton(QStringLiteral("OK"), aiSave, {}, mrOk);
    Undo = AddFooterButton(
        QStringLiteral("Cofnij"), aiCancel,
        [undone] {
          if (undone)
            ++*undone;
        },
        mrCancel);
    AfterConstruction();
  }
  TAppGridView* View = nullptr;
  TAppFilterCombo* Combo = nullptr;
  QPushButton* Ok = nullptr;
  QPushButton* Undo = nullptr;
};

} // namespace

// A warning (an incomplete list) keeps its colour in the main window's
// pane as on the window's own status line, in both appearances, and a
// later plain result takes the bar's own colour again.
TEST_F(AppMdi, TheTabsStatusKindGivesTheMainWindowsPaneItsColour) {
  auto* kpo =
      static_cast<TCodeWindow*>(TAppMdi::Open(QStringLiteral("BDO_KPO"), [] { return new TCodeWindow; }));
  ASSERT_TRUE(kpo);
  QLabel* panel = Host->StatusPanel();
  ASSERT_TRUE(panel);
  enum TKind { Plain, Warning, Error };
  // The expected colour in the main window's pane. It is worked out at each call, so it follows
  // the appearance set at that moment.
  const auto expected = [&](TKind AKind) {
    return AKind == Error     ? ErrorTextColor()
           : AKind == Warning ? WarningTextColor()
                              : Status->palette().color(QPalette::WindowText);
  };
  const auto show = [&](TKind AKind, const QString& AText) {
    if (AKind == Warning)
      kpo->SetWarning(AText);
    else
      kpo->SetStatus(AText, AKind == Error);
  };
  for (const TAppThemeMode mode : {tmLight, tmDark}) {
    SetThemeMode(mode, false);
    // Each kind follows each kind, itself included: nine pairs in each appearance. A colour left
    // over from the status before would show, for instance, in Error then Plain.
    for (const TKind before : {Plain, Warning, Error})
      for (const TKind after : {Plain, Warning, Error}) {
        SCOPED_TRACE(testing::Message() << mode << ' ' << before << " then " << after);
        // The first text differs from the second, so the comparison of the text also proves that
        // the second status reached the pane.
        show(before, QStringLiteral("Wyświetlono pierwsze 200 kart - zawęź filtr. Kart: 200."));
        show(after, QStringLiteral("Kart: 3."));
        EXPECT_EQ(kpo->StatusIsWarning(), after == Warning);
        EXPECT_EQ(kpo->StatusIsError(), after == Error);
        EXPECT_EQ(panel->text(), u"Kart: 3.");
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), expected(after));
        // A plain status is coloured differently in the two places: the window's own line uses the
        // information colour, the pane the status bar's text colour.
        EXPECT_EQ(kpo->StatusLabel()->palette().color(QPalette::WindowText),
                  after == Plain ? InfoTextColor() : expected(after));
      }
  }
  // A change of appearance while a warning shows gives both its new colour.
  SetThemeMode(tmLight, false);
  kpo->SetWarning(QStringLiteral("Lista kart jest niepełna. Kart: 0."));
  const QColor light = WarningTextColor();
  SetThemeMode(tmDark, false);
  // If both appearances had the same warning colour, the checks below would pass without any
  // recolouring, so the test stops here in that case. No status is set after the switch; the new
  // colour has to come from the change of appearance.
  ASSERT_NE(WarningTextColor(), light);
  EXPECT_TRUE(kpo->StatusIsWarning());
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), WarningTextColor());
  EXPECT_EQ(kpo->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

TEST_F(AppMdi, ButtonsWithAModalResultCloseTheirTabAfterTheirHandler) {
  int undone = 0;
  // Both rounds use the same key, so the second one gets a new window only if the first has left
  // the registry.
  for (bool ok : {true, false}) {
    auto* window = static_cast<TListWindow*>(
        TAppMdi::Open(QStringLiteral("BDO_KPO"), [&] { return new TListWindow(&undone); }));
    ASSERT_TRUE(window);
    // Turns null when the window is destroyed, so it can be tested safely after the click.
    QPointer<QWidget> alive(window);
    (ok ? window->Ok : window->Undo)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << ok;
    EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")), nullptr) << ok;
  }
  // Only the second round clicks "Cofnij", so its handler must have run exactly once although the
  // button also closes the tab.
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(Host->count(), 0);
  EXPECT_FALSE(TAppMdi::CloseTab(nullptr));

  // A designed window's OK without a handler closes its tab as well.
  TFakeWindow* designed = nullptr;
  ASSERT_TRUE(
      TAppMdi::Open(QStringLiteral("BDO_KEO"), Factory(QStringLiteral("Karty KEO"), nullptr, &designed)));
  // This button only carries its result as a property, so the tab closes without any handler of
  // the window's own.
  designed->Ok->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TFakeWindow::Destroyed, 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
}

TEST_F(AppMdi, SwitchingTabsRebuildsNoListAndTabPagesHaveTheirOwnServices) {
  // The grid services' show step, for this test only.
  const TScopedHook showing(WindowShowingHook, {});
  TAppGridGrouping::Initialize();
  auto* kpo =
      static_cast<TListWindow*>(TAppMdi::Open(QStringLiteral("BDO_KPO"), [] { return new TListWindow; }));
  auto* keo =
      static_cast<TListWindow*>(TAppMdi::Open(QStringLiteral("BDO_KEO"), [] { return new TListWindow; }));
  ASSERT_TRUE(kpo && keo);
  // The spies start after both windows are open and filled, so only resets caused by the switching
  // are counted.
  QSignalSpy kpoResets(kpo->View->Rows(), &QAbstractItemModel::modelReset);
  QSignalSpy keoResets(keo->View->Rows(), &QAbstractItemModel::modelReset);
  // KEO was opened last and is in front, so each of the three steps is a real switch and KPO is
  // shown again twice.
  for (QWidget* current :
       {static_cast<QWidget*>(kpo), static_cast<QWidget*>(keo), static_cast<QWidget*>(kpo)})
    Host->setCurrentWidget(current);
  EXPECT_EQ(kpoResets.count(), 0);
  EXPECT_EQ(keoResets.count(), 0);
  // A changed sort still rebuilds the rows.
  kpo->View->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  // Exactly one rebuild for one change of the sort. It also shows that the spies work, so the
  // zeros above are not due to a spy that hears nothing.
  EXPECT_EQ(kpoResets.count(), 1);

  // The tab window's own services: its combos on tab pages search as the
  // user types, its list layouts are kept under its own class.
  EXPECT_NE(TAppSearchCombo::Find(kpo->Combo), nullptr);
  EXPECT_NE(TAppGridLayoutSaver::Find(kpo), nullptr);
  // The layouts are saved by the tab's own window and not by the main window around it, even
  // though the grid lies inside both.
  EXPECT_EQ(TAppGridLayoutSaver::Find(&Main), nullptr);
  EXPECT_EQ(OwningWindow(kpo->View), kpo);
  // The windows go first, so that a list layout saved on their way out cannot bring the settings
  // key back after it has been deleted.
  TAppMdi::FreeAll();
  AppSettings::DeleteKey(QString::fromLatin1(AppSettings::ProgramRoot) + QStringLiteral("\\Listy"));
}

TEST_F(AppMdi, AWindowDockedBackLeavesTheTabsMinimumToItsLayout) {
  // Sizes a window when it is shown on its own. Undocking therefore leaves a minimum height on it,
  // which the next check confirms before the window is docked.
  const TScopedHook fit(WindowFitHook, [](QWidget* form) { TAppFormFit::Fit(form); });
  auto* kpo =
      static_cast<TListWindow*>(TAppMdi::Open(QStringLiteral("BDO_KPO"), [] { return new TListWindow; }));
  ASSERT_TRUE(kpo);
  ASSERT_TRUE(TAppMdi::Undock(kpo));
  EXPECT_GT(kpo->minimumHeight(), 0);
  ASSERT_TRUE(TAppMdi::Dock(kpo));
  // A minimum left from the undocked state would force the tab host, and the main window with it,
  // to at least that size. Zero leaves the limit to the layout.
  EXPECT_EQ(kpo->minimumSize(), QSize(0, 0));
}

} // namespace WASTRIX_TEST_UNIT
