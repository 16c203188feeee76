/*
 * Tests the main window of the program on a session over a temporary SQLite database: which
 * commands the user's rights show, key tips, tabs, log out and login, restore, a taken session,
 * and the refusal of administration once the right is gone. The base fixture prepares the session;
 * Open gives the window functions that record or count instead of opening real windows, while
 * LoggedIn keeps the real login. Modal windows are answered by steps queued in TModalScript before
 * the trigger, because a trigger returns only after its modal window has closed. The derived
 * fixtures take the administration away, first through the session's own repository and then
 * through a second connection. The window has to end before the session it works on, and the
 * session lock before its connection.
 */
#include "AppTestKit.h"
#include "CompanyTestKit.h"
#include "LoginTestKit.h"
#include "OffscreenScreens.h"
#include "uScopedHook.h"

#include "uAppFormHeader.h"
#include "uAppKeyTips.h"
#include "uAppMdi.h"
#include "uAppMessagesForm.h"
#include "uAppPaths.h"
#include "uAppRibbon.h"
#include "uAppRibbonSettings.h"
#include "uAppScale.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoPackagingForm.h"
#include "uBdoReportForm.h"
#include "uBdoSettingsForm.h"
#include "uCompanyForm.h"
#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbAutoBackup.h"
#include "uDbQuery.h"
#include "uDrainKit.h"
#include "uInstallationSettings.h"
#include "uModalKit.h"
#include "uProgramSettingsForm.h"
#include "uUserForm.h"
#include "uUserPermissionForm.h"
#include "uUserRepository.h"
#include "uUserRoleForm.h"
#include "uUserRolesForm.h"
#include "uUserSessionLock.h"
#include "uUserSessionsForm.h"
#include "uUsersForm.h"
#include "uWastrixProgramMainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

// A working window that may refuse to close.
class TTabWindow : public QDialog {
public:
  explicit TTabWindow(const QString& ATitle) { setWindowTitle(ATitle); }
  // While this is true a close is refused, as by a window with unsaved work; a test clears it to
  // let the same window close. The default lets the window go at the first request.
  bool Refuse = false;

protected:
  // An ignored close event makes close() return false and leaves the window where it is, which is
  // what the tab handling has to respect. Otherwise QDialog's own handling runs, so the window
  // closes like a real one.
  void closeEvent(QCloseEvent* AEvent) override {
    if (Refuse)
      AEvent->ignore();
    else
      QDialog::closeEvent(AEvent);
  }
};

// Builds a user in memory and saves nothing. The full name is the same for every user made here,
// so the texts of the main window read "Jan Nowak (jan)" whatever the case. Tests that store the
// user pass 0 as the Id and go on with the Id that Save leaves in the record.
TUser MakeUser(qint32 AId, const QString& ALogin, bool AAdmin, bool AActive, TUserPermissions ABdo = {},
               TUserPermissions ASettings = {}) {
  TUser user;
  // Runs before the fields are set, because defaults written after them would overwrite them.
  InitUser(user);
  user.Id = AId;
  user.Login = ALogin;
  user.FullName = QStringLiteral("Jan Nowak");
  user.IsAdmin = AAdmin;
  user.IsActive = AActive;
  // An empty set adds no entry at all, so a user made without rights has an empty permission list.
  // "BDO" and "BDO_SETTINGS" are two functions: a right given on the first does not give the
  // second.
  if (!ABdo.IsEmpty())
    user.Permissions.append({QStringLiteral("BDO"), ABdo});
  if (!ASettings.IsEmpty())
    user.Permissions.append({QStringLiteral("BDO_SETTINGS"), ASettings});
  return user;
}

// Builds a company in memory. The full name is derived from the short one: "Alfa" gives "Alfa sp.
// z o.o.". Tests in which the program reads the company again from the database have to save one
// instead.
TCompany MakeCompany(int AId, const QString& AShortName, const QString& ANip,
                     const QString& AEmail = QString(), const QString& ABdo = QString()) {
  TCompany company;
  company.Id = AId;
  company.ShortName = AShortName;
  company.Name = AShortName + QStringLiteral(" sp. z o.o.");
  company.Nip = ANip;
  company.Email = AEmail;
  company.Bdo = ABdo;
  // A company with an e-mail but no NIP becomes one of the revenue records kind, like "Beta" in
  // the tests below. With neither, like "Gamma", it keeps the default kind, and so does one that
  // has a NIP.
  if (ANip.isEmpty() && !AEmail.isEmpty())
    company.Kind = ckRevenueRecords;
  return company;
}

// The program's session on a prepared SQLite database in a temporary folder.
class WastrixProgramMain : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    // The connection parameters come first, because Connect below reads them from the session. The
    // database file lies in the folder of the base fixture, so each test starts on an empty
    // database.
    TWastrixProgramApp::SetConnection(
        Session, SqliteConnection(QStringLiteral("Testowa"), Dir.File(QStringLiteral("baza.db"))));
    Session.Database = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(Session.Database->Connect(Session.ConnectionParams))
        << Session.Database->LastError().toStdString();
    bool adminCreated = false;
    QString error;
    // Creates what an empty database needs before anything is read or saved. A failure here stops
    // the set-up with the error text, since nothing after it could work.
    ASSERT_TRUE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    // The company is only put into the session, not saved. That is enough while nothing reads it
    // again; a test that goes through a new login calls StoreTheCompany first, or the login would
    // not find the company.
    Session.Company = MakeCompany(1, QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    Session.User = MakeUser(1, QStringLiteral("Admin"), true, true);
  }
  void TearDown() override {
    // The window goes first: its end still uses the session, for instance to log the name of the
    // user who worked in it.
    Main.reset();
    // The lock goes before its connection.
    Session.UserLock = nullptr;
    // The connection is given up before the base fixture ends, because the database file lies in
    // that fixture's folder.
    TWastrixProgramApp::ReleaseSession(Session);
    TAppTest::TearDown();
  }

  // The window with every later window stood in for by a tab of its own.
  TfrmWastrixProgramMain& Open(const TUser& AUser) {
    // The user is set before the window is made, as Initialize takes user, company and connection
    // from the session. Later changes by a test go to main.Session(), the window's own view.
    Session.User = AUser;
    // The new window is built before the assignment destroys the old one, so in a loop both exist
    // for a moment. A reference returned by an earlier Open must not be used after this line.
    Main = std::make_unique<TfrmWastrixProgramMain>();
    // Counts the requests to end the program instead of ending the test process. Tests compare the
    // count, so one that runs several cases either resets it or expects the sum.
    Main->FTerminateProgram = [this] { ++Terminated; };
    // The defaults are refusals: the login is cancelled and no company is chosen. A test that
    // needs a success puts its own function in after Open.
    Main->FExecuteLogin = [](TUser&) { return loCancelled; };
    Main->FExecuteSelectCompany = [](TWastrixProgramSessionView&) { return false; };
    // Makes a function that records the context it was given and returns an empty window. The
    // title is captured by value, since the function runs long after this call has returned.
    const auto tab = [this](const QString& ATitle) {
      return [this, ATitle](const TBdoContext& AContext) -> QWidget* {
        Contexts.append(AContext);
        return new TTabWindow(ATitle);
      };
    };
    Main->FCreateTransferCards = tab(QStringLiteral("KPO"));
    Main->FCreateRecordCards = tab(QStringLiteral("KEO"));
    Main->FCreateReport = tab(QStringLiteral("Sprawozdanie"));
    Main->FCreatePackaging = tab(QStringLiteral("Opakowania"));
    // The two municipal lists are opened by a function that returns nothing, not by one that
    // creates a tab. Triggering them here adds a context and no window.
    Main->FOpenMunicipalTransferCards = [this](const TBdoContext& AContext) { Contexts.append(AContext); };
    Main->FOpenMunicipalRecordCards = Main->FOpenMunicipalTransferCards;
    // True stands for settings that were saved, which the main window then logs as a change.
    Main->FExecuteBdoSettings = [](const TBdoContext&) { return true; };
    Main->FCreateUsers = [](const TWastrixProgramSessionView&) -> QWidget* {
      return new TTabWindow(QStringLiteral("Użytkownicy"));
    };
    Main->FExecuteBackupForProgram = [](const TDbConnectionParams&, const QString&,
                                        const TDbBackupReleaseFunc&, const std::function<void()>&,
                                        const TDbBackupExecuteFunc&,
                                        const TAdministratorCheck&) { return false; };
    Main->FExecuteProgramSettings = [](const TWastrixProgramSessionView&) {};
    Main->FExecuteConnections = [](const QString&, const TAdministratorCheck&,
                                   const TfrmDbConnection::TConfigureProc&) { return false; };
    // The functions are set before this call, because Initialize decides by them which commands to
    // show: one without its function stays hidden. A function set or cleared later counts after
    // the next UpdateUserInfo.
    Main->Initialize(Session);
    Main->show();
    return *Main;
  }

  // Opens an empty tab and returns its window, so that a test can make it refuse. The key should
  // not be open yet: for an open key the existing tab is activated and the function that hands
  // over this window is not run.
  TTabWindow* OpenTab(const QString& AKey) {
    auto* window = new TTabWindow(AKey);
    TAppMdi::Open(AKey, [window] { return window; });
    return window;
  }

  // Asks the action and not a widget, so it also gives the right answer in tests that never show
  // the window. Both flags are needed, as a visible but disabled command cannot be run either.
  static bool Shown(const QAction* AAction) { return AAction->isVisible() && AAction->isEnabled(); }

  // The session lock held for the user, saved with a password first.
  // The window of the user's session, with the real login behind "Wyloguj".
  TfrmWastrixProgramMain& LoggedIn(const TUser& AUser) {
    // Only the end of the program is replaced here. Login and company choice open as real modal
    // windows, so a test has to queue their steps before it triggers "Wyloguj", or the trigger
    // would wait for an answer.
    Session.User = AUser;
    Main = std::make_unique<TfrmWastrixProgramMain>();
    Main->FTerminateProgram = [this] { ++Terminated; };
    Main->Initialize(Session);
    Main->show();
    return *Main;
  }

  // The session's company stored, as a new login reads it again.
  void StoreTheCompany() {
    // Has to run before any other company is saved, because the tests compare the company in use
    // with Id 1. The assertion on the Id catches a wrong order at once.
    Session.Company =
        SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    ASSERT_EQ(Session.Company.Id, 1);
  }

  // Saves an active user with the view right and a password, then takes the session lock for him
  // as computer "TU". The password is the one the login steps type later. Open or LoggedIn must
  // follow, since the window takes its lock from the session at Initialize.
  TUser LockedUser(const QString& ALogin) {
    TUser user = MakeUser(0, ALogin, false, true, {upView});
    user.PasswordHash = HashPassword(QStringLiteral("tajne"));
    Session.Users->Save(user);
    // The lock uses the session's connection and has to go before it, as TearDown does. A second
    // call in the same test replaces the earlier lock.
    Session.UserLock = std::make_unique<TUserSessionLock>(
        &Session.Database->Connection(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("TU"));
    Lock = Session.UserLock.get();
    TUserSessionInfo held;
    // An EXPECT and not an ASSERT, because an ASSERT of GoogleTest can only be used in a function
    // that returns nothing.
    EXPECT_TRUE(Lock->Acquire(user.Id, held));
    return user;
  }

  // Declared before Session, so by the language's rules it would be destroyed after it. TearDown
  // therefore resets it by hand, and a test that releases the session earlier has to do the same.
  std::unique_ptr<TfrmWastrixProgramMain> Main;
  // Borrowed from Session.UserLock, which owns the lock. Null until a test creates one, and no
  // longer usable once the session has dropped it.
  TUserSessionLock* Lock = nullptr;
  TWastrixProgramSession Session;
  // One entry for each call of a register function set by Open, in the order of the calls. Its
  // size tells whether a window was really asked for or an open tab was only activated.
  QList<TBdoContext> Contexts;
  int Terminated = 0;
};

} // namespace

TEST_F(WastrixProgramMain, TheRibbonFollowsTheRightsOfTheUser) {
  struct TCase {
    const char* Name;
    TUser User;
    bool Bdo;
    bool Settings;
    bool Admin;
  };
  // The last row shows that the administrator flag counts only together with the active one: a
  // switched off administrator sees as little as a user without rights. The second row shows that
  // the BDO right alone does not bring the register settings.
  const TCase cases[] = {
      {"administrator", MakeUser(1, QStringLiteral("Admin"), true, true), true, true, true},
      {"view right on BDO only", MakeUser(2, QStringLiteral("jan"), false, true, {upView}), true, false,
       false},
      {"no rights", MakeUser(3, QStringLiteral("ewa"), false, true), false, false, false},
      {"inactive administrator", MakeUser(4, QStringLiteral("stary"), true, false), false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmWastrixProgramMain& main = Open(c.User);
    for (QAction* button : {main.FKpoButton, main.FKeoButton, main.FKpokButton, main.FKeokButton,
                            main.FReportButton, main.FPackagingButton})
      EXPECT_EQ(Shown(button), c.Bdo) << button->text().toStdString();
    // The groups follow their commands, so a user without the right sees no empty group with only
    // a caption.
    EXPECT_EQ(!main.FWasteBar->isHidden(), c.Bdo);
    EXPECT_EQ(!main.FReportsBar->isHidden(), c.Bdo);
    EXPECT_EQ(Shown(main.FBdoSettingsButton), c.Settings);
    EXPECT_EQ(!main.FBdoBar->isHidden(), c.Settings);
    for (QAction* button :
         {main.FUsersButton, main.FConnectionsButton, main.FBackupButton, main.FSettingsButton})
      EXPECT_EQ(Shown(button), c.Admin) << button->text().toStdString();
    // The administration tab goes as a whole with its commands; a tab left without any of them
    // would still take a place in the ribbon and a key tip.
    EXPECT_EQ(main.Ribbon()->IsTabVisible(main.FAdminTab), c.Admin);
    // Never hidden.
    EXPECT_TRUE(main.Ribbon()->IsTabVisible(main.FHomeTab));
    EXPECT_TRUE(main.Ribbon()->IsTabVisible(main.FHelpTab));
    EXPECT_FALSE(main.FSessionBar->isHidden());
    for (QAction* button :
         {main.FCompanyButton, main.FPasswordButton, main.FLogoutButton, main.FExitButton, main.FAboutButton})
      EXPECT_TRUE(Shown(button)) << button->text().toStdString();
  }
}

// ---------------------------------------------------------------------------
// The ribbon and the open windows by the keyboard.

namespace {

// The ribbon's commands as the user finds them: the tab, the command.
struct TRibbonCommand {
  // Both pointers are borrowed from the ribbon and stay valid only as long as its window.
  TAppRibbonTab* Tab;
  QAction* Action;
};

// Collects the commands in the order of tabs, groups and places in the group, the hidden ones
// included. Callers filter by visibility themselves, which lets a test also watch commands that
// must not run.
QList<TRibbonCommand> RibbonCommands(TAppRibbon* ARibbon) {
  QList<TRibbonCommand> commands;
  for (TAppRibbonTab* tab : ARibbon->Tabs())
    for (TAppRibbonGroup* group : tab->Groups())
      for (QAction* action : group->Actions())
        commands.append({tab, action});
  return commands;
}

// Searches only the groups of the command's own tab and returns null when none of them has a
// button for it, so a caller checks the result before clicking.
TAppRibbonButton* ButtonOf(const TRibbonCommand& ACommand) {
  for (TAppRibbonGroup* group : ACommand.Tab->Groups())
    if (TAppRibbonButton* button = group->ButtonOf(ACommand.Action))
      return button;
  return nullptr;
}

// The letters of the tips shown now.
QStringList ShownKeys(TAppKeyTips* ATips) {
  QStringList keys;
  for (const TAppKeyTips::TShownTip& tip : ATips->Shown())
    keys << tip.Keys;
  return keys;
}

// Casts each letter to a Qt key. That works because Qt numbers the keys of capital letters and
// digits like their characters: "K" is Key_K. Lower case letters would give other numbers, so the
// tips are typed as they are shown.
void TypeKeys(QWidget* AWindow, const QString& AKeys) {
  for (const QChar c : AKeys)
    QTest::keyClick(AWindow, static_cast<Qt::Key>(c.unicode()));
}

// One lookup for both levels: a tip belongs to a tab on the first level and to a command on the
// second. An empty result means that nothing shown leads to the target.
QString TipOf(TAppKeyTips* ATips, const QObject* ATarget) {
  for (const TAppKeyTips::TShownTip& tip : ATips->Shown())
    if (tip.Tab == ATarget || tip.Action == ATarget)
      return tip.Keys;
  return QString();
}

} // namespace

// Every command of the ribbon, reached by its key tips (F10 or Alt, the
// tab's letter, the command's letters), runs what its click runs, and no
// other command; the tips of one level never begin alike.
TEST_F(WastrixProgramMain, EveryRibbonCommandRunsByItsKeyTipsAsByItsClick) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  // The key tips answer the keyboard, so the window has to be the active one before keys are sent
  // to it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TAppKeyTips* tips = TAppKeyTips::Of(main.Ribbon());
  ASSERT_NE(tips, nullptr);
  QStringList fired;
  QList<TRibbonCommand> shown;
  for (const TRibbonCommand& command : RibbonCommands(main.Ribbon())) {
    const QString name = command.Action->text();
    // Cuts off what the command really does, so no window opens during the test, and puts a
    // recorder in its place. The way from click or key to the triggered signal stays as it is, and
    // that way is what is tested.
    QObject::disconnect(command.Action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(command.Action, &QAction::triggered, &main, [&fired, name] { fired << name; });
    if (command.Action->isVisible() && command.Action->isEnabled())
      shown << command;
  }
  // All but the messages, hidden without their service.
  EXPECT_EQ(shown.size(), RibbonCommands(main.Ribbon()).size() - 1);
  // True when no tip begins another and none is empty. {"KP", "KE"} passes, {"K", "KP"} does not,
  // since typing K would already run the first. Elements are compared by address, so the same tip
  // given twice also counts as a clash.
  const auto prefixFree = [](const QStringList& AKeys) {
    for (const QString& a : AKeys)
      for (const QString& b : AKeys)
        if (&a != &b && b.startsWith(a))
          return false;
    return !AKeys.contains(QString());
  };
  for (const TRibbonCommand& command : shown) {
    const QString name = command.Action->text();
    SCOPED_TRACE(name.toStdString());
    // The button can only be clicked while its tab is the shown one, so the tab is changed before
    // the click.
    main.Ribbon()->SetActiveTab(command.Tab);
    TAppRibbonButton* button = ButtonOf(command);
    ASSERT_NE(button, nullptr);
    fired.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    // Compared with a list of exactly one name: this fails both when another command runs and when
    // the right one runs twice.
    ASSERT_EQ(fired, QStringList{name});

    fired.clear();
    // Back to the home tab, so that for a command of another tab the typed letter has to change
    // the tab itself, which is checked after the typing.
    main.Ribbon()->SetActiveTab(main.FHomeTab);
    QTest::keyClick(&main, Qt::Key_F10);
    ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
    EXPECT_TRUE(prefixFree(ShownKeys(tips))) << ShownKeys(tips).join(QLatin1Char(' ')).toStdString();
    const QString tabKeys = TipOf(tips, command.Tab);
    ASSERT_FALSE(tabKeys.isEmpty());
    TypeKeys(&main, tabKeys);
    ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Commands);
    EXPECT_EQ(main.Ribbon()->ActiveTab(), command.Tab);
    // The tips of the tab are its shown commands.
    int onTab = 0;
    for (const TRibbonCommand& other : shown)
      onTab += other.Tab == command.Tab ? 1 : 0;
    // As many tips as the tab has shown commands: a hidden command that got a tip would make one
    // more, a forgotten one would make one less.
    EXPECT_EQ(tips->Shown().size(), onTab);
    EXPECT_TRUE(prefixFree(ShownKeys(tips))) << ShownKeys(tips).join(QLatin1Char(' ')).toStdString();
    const QString keys = TipOf(tips, command.Action);
    ASSERT_FALSE(keys.isEmpty());
    // The shown letters have to be those the action itself declares, not ones handed out by
    // position.
    EXPECT_EQ(keys, KeyTipOf(command.Action));
    TypeKeys(&main, keys);
    EXPECT_EQ(fired, QStringList{name});
    // After the last letter the tips are gone, so the next key goes to the window again and not to
    // the tips.
    EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Off);
    EXPECT_TRUE(tips->Shown().isEmpty());
  }
}

// Alt pressed and released alone shows the tabs' tips as F10 does; Alt with
// a tab's letter goes to its commands; Esc steps back a level at a time; a
// key no tip begins with changes nothing; a click ends the tips.
TEST_F(WastrixProgramMain, AltShowsTheKeyTipsAndEscStepsBack) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TAppKeyTips* tips = TAppKeyTips::Of(main.Ribbon());
  // Press and release with no key between them; only this sequence counts as Alt alone. With a
  // letter between them, as further down, the letter chooses the tab.
  QTest::keyPress(&main, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(&main, Qt::Key_Alt);
  ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
  EXPECT_EQ(ShownKeys(tips), (QStringList{QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("P")}));
  // No tab's tip begins with Q, so the key is swallowed without ending the tips or changing the
  // level.
  QTest::keyClick(&main, Qt::Key_Q);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Off);
  // Alt held with the letter of "Administracja".
  QTest::keyPress(&main, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(&main, Qt::Key_A, Qt::AltModifier);
  QTest::keyRelease(&main, Qt::Key_Alt);
  ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Commands);
  EXPECT_EQ(main.Ribbon()->ActiveTab(), main.FAdminTab);
  // "Kopia bazy", "Połączenia z bazą", "Użytkownicy", "Ustawienia".
  QStringList admin = ShownKeys(tips);
  // Sorted, because the check is about which letters there are and not about their order on the
  // tab.
  admin.sort();
  EXPECT_EQ(admin, (QStringList{QStringLiteral("K"), QStringLiteral("P"), QStringLiteral("S"),
                                QStringLiteral("U")}));
  // The municipal cards' tips begin with K: K shows them alone.
  QTest::keyClick(&main, Qt::Key_Escape);
  // Alt with the letter jumped over the first level, yet Esc goes back to it and does not end the
  // tips.
  ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
  // S chooses the tab and K is the first letter of two tips. K alone therefore runs nothing but
  // narrows the shown tips to KP and KE.
  TypeKeys(&main, QStringLiteral("SK"));
  EXPECT_EQ(tips->Typed(), QStringLiteral("K"));
  EXPECT_EQ(ShownKeys(tips), (QStringList{QStringLiteral("KP"), QStringLiteral("KE")}));
  // The first Esc only takes the typed K back: the level stays and all eleven tips of the tab show
  // again. The two further ones lead to the tabs and then out.
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Commands);
  EXPECT_EQ(ShownKeys(tips).size(), 11);
  QTest::keyClick(&main, Qt::Key_Escape);
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Off);
  QTest::keyClick(&main, Qt::Key_F10);
  ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
  // A click anywhere on the tab bar is taken as leaving the keyboard, so a tip left over cannot
  // catch later keys.
  QTest::mouseClick(main.Ribbon()->tabBar(), Qt::LeftButton);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Off);
}

// A command hidden by the user's rights, and a tab hidden with its commands,
// have no tip; their letters run nothing.
TEST_F(WastrixProgramMain, AHiddenCommandOrTabHasNoKeyTip) {
  TfrmWastrixProgramMain& main = Open(MakeUser(2, QStringLiteral("jan"), false, true, {upView}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TAppKeyTips* tips = TAppKeyTips::Of(main.Ribbon());
  QStringList fired;
  for (const TRibbonCommand& command : RibbonCommands(main.Ribbon())) {
    const QString name = command.Action->text();
    QObject::disconnect(command.Action, &QAction::triggered, nullptr, nullptr);
    // The recorder is put on the hidden commands too, so a letter that still ran one of them would
    // show up in the list.
    QObject::connect(command.Action, &QAction::triggered, &main, [&fired, name] { fired << name; });
  }
  QTest::keyClick(&main, Qt::Key_F10);
  // A is missing: the administration tab is hidden for this user, and with it its tip. The same
  // ribbon gives S, A and P to an administrator.
  EXPECT_EQ(ShownKeys(tips), (QStringList{QStringLiteral("S"), QStringLiteral("P")}));
  QTest::keyClick(&main, Qt::Key_A);
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Tabs);
  QTest::keyClick(&main, Qt::Key_S);
  ASSERT_EQ(tips->Level(), TAppKeyTips::TLevel::Commands);
  EXPECT_TRUE(TipOf(tips, main.FBdoSettingsButton).isEmpty());
  EXPECT_FALSE(TipOf(tips, main.FKpoButton).isEmpty());
  // A letter that no shown tip begins with runs nothing and keeps the level, even if a hidden
  // command would have answered to it.
  QTest::keyClick(&main, Qt::Key_U);
  EXPECT_TRUE(fired.isEmpty());
  EXPECT_EQ(tips->Level(), TAppKeyTips::TLevel::Commands);
  QTest::keyClick(&main, Qt::Key_Escape);
  QTest::keyClick(&main, Qt::Key_P);
  // "Wiadomości" waits for its service.
  const QList<TAppKeyTips::TShownTip> help = tips->Shown();
  // Checked first, because the search below would also succeed on an empty list and then prove
  // nothing.
  EXPECT_FALSE(help.isEmpty());
  EXPECT_TRUE(std::none_of(help.cbegin(), help.cend(), [](const TAppKeyTips::TShownTip& t) {
    return t.Action && t.Action->text().startsWith(u"Wiadomości");
  }));
  QTest::keyClick(&main, Qt::Key_W);
  EXPECT_TRUE(fired.isEmpty());
}

// Ctrl+Tab and Ctrl+Shift+Tab go round the open windows from wherever the
// focus is in the main window; Ctrl+F4 (and Ctrl+W) closes the shown one as
// its tab's close button does, after its own question: a window that
// refuses stays.
TEST_F(WastrixProgramMain, CtrlTabGoesRoundTheOpenWindowsAndCtrlF4ClosesTheShownOne) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TTabWindow* first = OpenTab(QStringLiteral("PIERWSZE"));
  TTabWindow* second = OpenTab(QStringLiteral("DRUGIE"));
  TTabWindow* third = OpenTab(QStringLiteral("TRZECIE"));
  // A child of the second window that can take the focus. It shows that the shortcuts also work
  // when an input field gets the key first.
  auto* field = new QLineEdit(second);
  field->move(10, 10);
  field->show();
  const auto active = [] { return TAppMdi::ActiveWindow(); };
  ASSERT_EQ(active(), third);
  // Sends the key where a real keyboard would: to the focused widget if it lies in the main
  // window, else to the window itself. Sending it to the main window each time would miss a field
  // that keeps Ctrl+Tab for itself.
  const auto press = [&main](Qt::Key AKey, Qt::KeyboardModifiers AModifiers) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && main.isAncestorOf(focused) ? focused : static_cast<QWidget*>(&main), AKey,
                    AModifiers);
  };
  // From the third and last tab the round goes on with the first.
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(active(), first);
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(active(), second);
  // The focus in a field of the window: the keys still go round.
  field->setFocus();
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(active(), third);
  // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier. Both forms are sent,
  // here and a few lines below, and both have to go back by one.
  press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(active(), second);
  // The tab that is shown again gives the focus back to the field that had it when the tab was
  // left.
  EXPECT_EQ(QApplication::focusWidget(), field);
  press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(active(), first);
  first->Refuse = true;
  press(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(TAppMdi::TabCount(), 3);
  EXPECT_EQ(active(), first);
  first->Refuse = false;
  press(Qt::Key_F4, Qt::ControlModifier);
  // Lets what the close has posted to the event queue run before the tabs are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(TAppMdi::TabCount(), 2);
  EXPECT_EQ(TAppMdi::FindWindow(QStringLiteral("PIERWSZE")), nullptr);
  press(Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(TAppMdi::TabCount(), 1);
}

TEST_F(WastrixProgramMain, CommandsWhoseWindowIsNotPartOfTheProgramStayHidden) {
  Session.User = MakeUser(1, QStringLiteral("Admin"), true, true);
  // Built without Open, so the window has the functions it sets itself. The connection editor and
  // the backup are not among them and stay hidden until someone assigns them; the card list is
  // emptied by hand for the same effect.
  TfrmWastrixProgramMain main;
  main.FCreateTransferCards = {};
  main.Initialize(Session);
  for (QAction* button : {main.FKpoButton, main.FConnectionsButton, main.FBackupButton})
    EXPECT_FALSE(Shown(button)) << button->text().toStdString();
  // The register settings window, the record card lists, the municipal
  // transfer card list, the packaging window, the annual report and the
  // program settings are part of the program.
  EXPECT_TRUE(Shown(main.FKpokButton));
  EXPECT_TRUE(Shown(main.FBdoSettingsButton));
  EXPECT_TRUE(Shown(main.FKeoButton));
  EXPECT_TRUE(Shown(main.FPackagingButton));
  EXPECT_TRUE(Shown(main.FReportButton));
  EXPECT_TRUE(Shown(main.FSettingsButton));
  EXPECT_TRUE(Shown(main.FKeokButton));
  // The user list is part of the program; without it and the settings the tab goes too.
  EXPECT_TRUE(Shown(main.FUsersButton));
  EXPECT_TRUE(main.Ribbon()->IsTabVisible(main.FAdminTab));
  // With these two gone, no command of the administration tab has a window, and after the refresh
  // the tab goes as well although the user is an administrator.
  main.FCreateUsers = {};
  main.FExecuteProgramSettings = {};
  main.UpdateUserInfo();
  EXPECT_FALSE(Shown(main.FUsersButton));
  EXPECT_FALSE(Shown(main.FSettingsButton));
  EXPECT_FALSE(main.Ribbon()->IsTabVisible(main.FAdminTab));
  // Once the window is there, the command shows after the next refresh.
  main.FCreateTransferCards = [](const TBdoContext&) -> QWidget* { return nullptr; };
  // That the function exists is enough to show the command; what it would return is not asked
  // until the command runs. The assignment alone changes nothing on the ribbon before this
  // refresh.
  main.UpdateUserInfo();
  EXPECT_TRUE(Shown(main.FKpoButton));
  EXPECT_FALSE(main.FWasteBar->isHidden());
}

TEST_F(WastrixProgramMain, TheRecordCardCommandOpensTheRecordCardListOfTheCompanyAsItsTab) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  // The window keeps its own functions here, so the command opens the real list and not a tab made
  // by the test.
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  main.show();
  ASSERT_TRUE(Shown(main.FKeoButton));
  EXPECT_FALSE(main.FWasteBar->isHidden());
  main.FKeoButton->trigger();
  auto* list = qobject_cast<TfrmBdoKeoList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KEO")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TAppMdi::ActiveWindow(), list);
  // The view right alone reads nothing from the register.
  EXPECT_EQ(list->StatusText(), MissingPermissionMessage(upReceive));
  ASSERT_NE(TAppMdi::TabHost(), nullptr);
  // The bar of the tab host repeats the status of the shown window, so the reason can be read
  // without looking into the tab.
  EXPECT_EQ(TAppMdi::TabHost()->StatusPanel()->text(), MissingPermissionMessage(upReceive));
  // A second trigger finds the tab by its key and activates it; the count of windows stays at one.
  main.FKeoButton->trigger();
  EXPECT_EQ(TAppMdi::WindowCount(), 1);
  // Frees the real list while the main window and its session still exist, since the list works on
  // both.
  TAppMdi::FreeAll();
}

TEST_F(WastrixProgramMain, TheMunicipalRecordCardListOpensFromTheRibbonAndFromTheRecordCardList) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  main.show();
  ASSERT_TRUE(Shown(main.FKeokButton));
  main.FKeokButton->trigger();
  auto* list = qobject_cast<TfrmBdoKeokList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KEOK")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TAppMdi::ActiveWindow(), list);
  EXPECT_EQ(list->StatusText(), MissingPermissionMessage(upReceive));
  main.FKeokButton->trigger();
  EXPECT_EQ(TAppMdi::WindowCount(), 1);
  TAppMdi::FreeAll();

  main.FKeoButton->trigger();
  auto* records = qobject_cast<TfrmBdoKeoList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KEO")));
  ASSERT_NE(records, nullptr);
  // The button in the record card list leads to the same key as the ribbon command, so both ways
  // end in one tab.
  records->FMunicipalButton->click();
  EXPECT_NE(qobject_cast<TfrmBdoKeokList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KEOK"))), nullptr);
  // The record card list stays open beside it.
  EXPECT_EQ(TAppMdi::WindowCount(), 2);
  TAppMdi::FreeAll();
}

TEST_F(WastrixProgramMain, TheMunicipalTransferCardListOpensFromTheRibbonAndTheOtherCardLists) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  main.show();
  ASSERT_TRUE(Shown(main.FKpokButton));
  main.FKpokButton->trigger();
  auto* list = qobject_cast<TfrmBdoKpokList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KPOK")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TAppMdi::ActiveWindow(), list);
  EXPECT_EQ(list->StatusText(), MissingPermissionMessage(upReceive));
  main.FKpokButton->trigger();
  EXPECT_EQ(TAppMdi::WindowCount(), 1);
  // From it the municipal record cards, and back.
  list->Core().Buttons().Other->click();
  auto* records = qobject_cast<TfrmBdoKeokList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KEOK")));
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(TAppMdi::ActiveWindow(), records);
  records->FTransferCardsButton->click();
  // The way back activates the list that is already open, the same object as before, and makes no
  // third window.
  EXPECT_EQ(TAppMdi::ActiveWindow(), list);
  EXPECT_EQ(TAppMdi::WindowCount(), 2);
  TAppMdi::FreeAll();

  main.FKpoButton->trigger();
  auto* cards = qobject_cast<TfrmBdoKpoList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")));
  ASSERT_NE(cards, nullptr);
  cards->Core().Buttons().Other->click();
  EXPECT_NE(qobject_cast<TfrmBdoKpokList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KPOK"))), nullptr);
  EXPECT_EQ(TAppMdi::WindowCount(), 2);
  TAppMdi::FreeAll();
}

TEST_F(WastrixProgramMain, TheRegisterSettingsCommandOpensTheSettingsWindowOfTheCompany) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView}, {upView});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  ASSERT_TRUE(Shown(main.FBdoSettingsButton));
  // The step is queued before the trigger, because the trigger runs the modal window and returns
  // only once it is closed.
  TModalScript script;
  script.Then([](QWidget* AModal) {
    // The cast fails when another window opened in its place. The assertion then leaves only this
    // step, not the whole test.
    auto* settings = qobject_cast<TfrmBdoSettings*>(AModal);
    ASSERT_NE(settings, nullptr);
    // Only the view right: nothing can be changed.
    EXPECT_TRUE(settings->ReadOnly());
    EXPECT_EQ(settings->Settings().CompanyId, 1);
    // Closes the window; without it the trigger below would not come back.
    settings->reject();
  });
  main.FBdoSettingsButton->trigger();
  // Nothing pending means that the step did run; without this check the test would also pass when
  // no window opened. Nothing unexpected means that no further modal window came up.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(WastrixProgramMain, ThePackagingCommandOpensThePackagingTabOfTheCompany) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  main.show();
  ASSERT_TRUE(Shown(main.FPackagingButton));
  main.FPackagingButton->trigger();
  auto* window = qobject_cast<TfrmBdoPackaging*>(TAppMdi::FindWindow(QStringLiteral("BDO_PACKAGING")));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->YearSettings().CompanyId, 1);
  // Viewing only: nothing can be added.
  EXPECT_FALSE(window->FEntryList->AddButton->isEnabled());
  // Having only the view right is no error in this window, unlike in the report and the card
  // lists, which say at once that they cannot read.
  EXPECT_FALSE(window->StatusIsError());
}

TEST_F(WastrixProgramMain, TheAnnualReportCommandOpensTheReportWindowOfTheCompanyAsATab) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  ASSERT_TRUE(Shown(main.FReportButton));
  main.FReportButton->trigger();
  auto* report = qobject_cast<TfrmBdoReport*>(TAppMdi::FindWindow(QStringLiteral("BDO_REPORT")));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(TAppMdi::ActiveWindow(), report);
  // The report covers the year that has ended, so the window proposes last year: opened in 2025 it
  // starts with 2024.
  EXPECT_EQ(report->SelectedYear(), QDate::currentDate().year() - 1);
  // Only the view right: the window says so before anything is read.
  EXPECT_TRUE(report->StatusIsError());
  EXPECT_TRUE(TAppMdi::CloseAll());
}

TEST_F(WastrixProgramMain, TheSettingsCommandOpensTheProgramSettingsOfTheSession) {
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  ASSERT_TRUE(Shown(main.FSettingsButton));
  TModalScript script;
  script.Then([this](QWidget* AModal) {
    auto* settings = qobject_cast<TfrmProgramSettings*>(AModal);
    ASSERT_NE(settings, nullptr);
    // Compared by address: the window has to work on the session's own parameters, or the rest of
    // the program would not see what it saves.
    EXPECT_EQ(settings->Options().Parameters, Session.Parameters.get());
    EXPECT_EQ(settings->Options().ConnectionParams.Database, Session.ConnectionParams.Database);
    EXPECT_TRUE(settings->Options().CanEditBackup);
    // The white list and CEIDG have no place in this program.
    EXPECT_TRUE(settings->BackupTabShown());
    EXPECT_FALSE(settings->WhiteListTabShown());
    EXPECT_FALSE(settings->CeidgTabShown());
    EXPECT_TRUE(settings->edtBackupDirectory->isEnabled());
    settings->edtBackupDirectory->setText(QStringLiteral("/srv/kopie"));
    // Saving also closes the window, which ends the trigger below; the stored folder is read again
    // after it.
    QTest::mouseClick(settings->btnSave, Qt::LeftButton);
  });
  main.FSettingsButton->trigger();
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(TDbAutoBackup::LoadSettings(*Session.Parameters.get()).Directory, u"/srv/kopie");
}

// While a command of the ribbon runs the program is not idle, so the
// important message does not open by itself in the middle of it.
TEST_F(WastrixProgramMain, WhileARibbonCommandRunsTheImportantMessageWaits) {
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  ASSERT_TRUE(Shown(main.FSettingsButton));
  int runs = 0;
  bool idleInside = true;
  // Replaced after Initialize on purpose: the command looks its function up when it runs. The
  // function asks for the idle state from inside the running command, where it has to be false.
  main.FExecuteProgramSettings = [&](const TWastrixProgramSessionView&) {
    ++runs;
    idleInside = main.Messages()->IsIdle();
  };
  EXPECT_TRUE(main.Messages()->IsIdle());
  main.FSettingsButton->trigger();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(idleInside);
  // Idle again after the command has returned, so the message that waited may open now.
  EXPECT_TRUE(main.Messages()->IsIdle());
}

TEST_F(WastrixProgramMain, TheKpoCommandOpensTheTransferCardListOfTheCompany) {
  Session.User = MakeUser(2, QStringLiteral("jan"), false, true, {upView}, {});
  TfrmWastrixProgramMain main;
  main.Initialize(Session);
  ASSERT_TRUE(Shown(main.FKpoButton));
  main.FKpoButton->trigger();
  auto* list = qobject_cast<TfrmBdoKpoList*>(TAppMdi::FindWindow(QStringLiteral("BDO_KPO")));
  ASSERT_NE(list, nullptr);
  // The list got the company of the session in its context, although nothing can be read for it
  // yet.
  EXPECT_EQ(list->Core().Context().Company.Id, 1);
  // Nothing can be read yet (no receive right, no register settings): the window says why.
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_FALSE(list->StatusText().isEmpty());
  EXPECT_TRUE(list->Core().Items().isEmpty());
  // Closes the tab while the window and the session it was opened from still exist.
  TAppMdi::CloseTab(list);
}

TEST_F(WastrixProgramMain, BeforeInitializeNobodyIsLoggedInAndEveryBoundButtonIsHidden) {
  TfrmWastrixProgramMain main;
  EXPECT_EQ(main.StatusBar()->Pane(0)->text(), u"Nie zalogowano");
  EXPECT_EQ(main.StatusBar()->Pane(1)->text(), u"Brak połączenia z bazą danych");
  EXPECT_EQ(main.StatusBar()->Pane(3)->text(), u"Nie wybrano firmy");
  const QString version = TWastrixProgramApp::ProgramVersion();
  EXPECT_EQ(main.StatusBar()->Pane(2)->text(),
            QStringLiteral("Wersja ") + (version.isEmpty() ? QStringLiteral("-") : version));
  // The bindings exist before Initialize, but with nobody logged in none of their items may show.
  EXPECT_TRUE(main.MenuPermissions()->VisibleItems(main.Session().User).isEmpty());
  EXPECT_EQ(main.windowTitle(), u"Wastrix - ewidencja odpadów");
  EXPECT_EQ(main.FWelcomeLabel->text(), u"Witaj");
  EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
}

TEST_F(WastrixProgramMain, TheTextsNameTheUserTheDatabaseAndTheCompany) {
  TfrmWastrixProgramMain& main = Open(MakeUser(2, QStringLiteral("jan"), false, true, {upView}));
  EXPECT_EQ(main.StatusBar()->Pane(0)->text(), u"Użytkownik: Jan Nowak (jan) (użytkownik)");
  // The status bar shows the connection text alone, while the label of the welcome page also puts
  // the name of the connection, "Testowa", before it.
  EXPECT_EQ(main.StatusBar()->Pane(1)->text(), QStringLiteral("Baza danych: ") + Session.ConnectionInfo);
  EXPECT_EQ(main.FWelcomeLabel->text(), u"Witaj, Jan Nowak (jan)");
  EXPECT_EQ(main.FUserLabel->text(), u"Zalogowano jako jan (użytkownik).");
  EXPECT_EQ(main.FDatabaseLabel->text(), QStringLiteral("Baza danych: Testowa - ") + Session.ConnectionInfo);
  EXPECT_EQ(main.FHintLabel->text(), u"Wybierz funkcję programu na wstążce u góry okna.");
  EXPECT_EQ(main.windowTitle(), u"Wastrix - ewidencja odpadów - Alfa - Jan Nowak (jan)");

  // One row for each form of the company text: the status bar pane, and the shorter text for the
  // headers of other windows.
  struct TCase {
    TCompany Company;
    const char16_t* Pane;
    const char16_t* Header;
  };
  // A NIP is grouped 3-3-2-2, so 5260250274 becomes 526-025-02-74. Without one the e-mail stands
  // in the brackets, and without both only the name is left. The header text is filled only for a
  // company with a NIP, and the BDO number is shown in the pane alone.
  const TCase cases[] = {
      {MakeCompany(1, QStringLiteral("Alfa"), QStringLiteral("5260250274")),
       u"Firma: Alfa (NIP 526-025-02-74)", u"Alfa (NIP 526-025-02-74)"},
      {MakeCompany(2, QStringLiteral("Beta"), QString(), QStringLiteral("beta@example.pl")),
       u"Firma: Beta (beta@example.pl)", u""},
      {MakeCompany(3, QStringLiteral("Gamma"), QString()), u"Firma: Gamma", u""},
      {MakeCompany(4, QStringLiteral("Delta"), QStringLiteral("5260250274"), QString(),
                   QStringLiteral("000012345")),
       u"Firma: Delta (NIP 526-025-02-74), BDO 000012345", u"Delta (NIP 526-025-02-74)"},
      {TCompany(), u"Nie wybrano firmy", u""},
  };
  for (const TCase& c : cases) {
    // Changes the window's own view of the session; the texts follow only after UpdateUserInfo.
    main.Session().Company = c.Company;
    main.UpdateUserInfo();
    EXPECT_EQ(main.CompanyText(), QString::fromUtf16(c.Pane));
    EXPECT_EQ(main.StatusBar()->Pane(3)->text(), QString::fromUtf16(c.Pane));
    EXPECT_EQ(HeaderCompanyText(), QString::fromUtf16(c.Header));
  }
  // The last row left no company chosen, so the title goes from the program's name straight to the
  // user, without an empty part between two dashes.
  EXPECT_EQ(main.windowTitle(), u"Wastrix - ewidencja odpadów - Jan Nowak (jan)");
  const QStringList about = main.AboutText().split(QStringLiteral("\r\n"));
  // The text always has six lines, the blank one included, so that each check below finds its line
  // by index.
  ASSERT_EQ(about.size(), 6);
  EXPECT_TRUE(about[1].startsWith(u"Wersja: "));
  EXPECT_EQ(about[2], u"");
  EXPECT_EQ(about[3], u"Użytkownik: Jan Nowak (jan)");
  EXPECT_EQ(about[4], u"Firma: -");
  EXPECT_EQ(about[5], QStringLiteral("Baza danych: ") + Session.ConnectionInfo);
}

TEST_F(WastrixProgramMain, OpeningAKeyTwiceActivatesTheFirstTab) {
  TfrmWastrixProgramMain& main = Open(MakeUser(2, QStringLiteral("jan"), false, true, {upView}));
  // The welcome page shows as long as no tab is open, and comes back at the end when the last one
  // is closed.
  EXPECT_TRUE(main.WelcomeShown());
  main.FKpoButton->trigger();
  // The tab of this key is open already, so the second trigger activates it without calling the
  // function again: one tab and one recorded context.
  main.FKpoButton->trigger();
  EXPECT_EQ(TAppMdi::TabCount(), 1);
  EXPECT_FALSE(main.WelcomeShown());
  // A context for each opening, the second dropped.
  ASSERT_EQ(Contexts.size(), 1);
  EXPECT_EQ(Contexts[0].Company.Id, 1);
  EXPECT_EQ(Contexts[0].UserName, u"jan");
  // The tab works on the session's own repository, compared by address. There is no transport
  // before the register has been set up for the company.
  EXPECT_EQ(Contexts[0].Repository, Session.Bdo.get());
  EXPECT_EQ(Contexts[0].Transport, nullptr);
  main.FReportButton->trigger();
  EXPECT_EQ(TAppMdi::TabCount(), 2);
  EXPECT_EQ(TAppMdi::ActiveWindow(), TAppMdi::FindWindow(QStringLiteral("BDO_REPORT")));
  // With two tabs open the command brings its own one to the front, whichever was shown before.
  main.FKpoButton->trigger();
  EXPECT_EQ(TAppMdi::ActiveWindow(), TAppMdi::FindWindow(QStringLiteral("BDO_KPO")));
  EXPECT_TRUE(TAppMdi::CloseAll());
  EXPECT_TRUE(main.WelcomeShown());
}

TEST_F(WastrixProgramMain, ARegisterCommandWithoutACompanyOpensNothing) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  // Takes the company from the window's view without refreshing it, as the methods have to look at
  // the session and not at the state of the buttons.
  main.Session().Company = TCompany();
  TModalScript script;
  script.Answer(dbOk);
  // The method is called directly; it reports the missing company in a dialog, which the answer
  // queued before it closes. The title names the command that was asked for.
  main.ShowTransferCards();
  script.Answer(dbOk);
  main.ShowBdoSettings();
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Wybierz firmę - BDO dotyczy wybranej firmy.");
  EXPECT_EQ(script.Dialogs()[0].Title, u"BDO - karty przekazania odpadów");
  EXPECT_EQ(script.Dialogs()[1].Title, u"Ustawienia BDO");
  // Nothing was asked to open: the check comes before the function that creates the tab.
  EXPECT_TRUE(Contexts.isEmpty());
  EXPECT_EQ(TAppMdi::TabCount(), 0);
}

TEST_F(WastrixProgramMain, ATabThatRefusesToCloseStopsFirmaAndWyloguj) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  int choices = 0;
  int logins = 0;
  // The comma counts the call and then returns true. A success is offered on purpose, so a choice
  // that was reached in spite of the open tab would change the company and be noticed.
  main.FExecuteSelectCompany = [&](TWastrixProgramSessionView&) { return ++choices, true; };
  main.FExecuteLogin = [&](TUser&) { return ++logins, loCancelled; };
  // A single tab that refuses is enough to stop both commands.
  OpenTab(QStringLiteral("BDO_KPO"))->Refuse = true;
  TModalScript script;
  script.Answer(dbOk);
  EXPECT_FALSE(main.ChangeCompany());
  script.Answer(dbOk);
  main.SwitchUser();
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Zamknij otwarte okna programu (zakładki) i spróbuj ponownie.");
  EXPECT_EQ(script.Dialogs()[0].Title, u"Zmiana firmy");
  EXPECT_EQ(script.Dialogs()[1].Title, u"Zmiana użytkownika");
  // The tabs are closed before anything else is asked, so after a refusal neither the choice nor
  // the login has opened and the session is as it was.
  EXPECT_EQ(choices, 0);
  EXPECT_EQ(logins, 0);
  EXPECT_EQ(main.Session().User.Login, u"Admin");
  EXPECT_EQ(main.Session().Company.Id, 1);
  EXPECT_FALSE(NewLog().contains(u"Wylogowano"));
}

TEST_F(WastrixProgramMain, ChoosingTheSameCompanyAgainLogsNothing) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  // Captured by reference below, so assigning another company to it later changes what the next
  // choice returns.
  TCompany next = Session.Company;
  main.FExecuteSelectCompany = [&](TWastrixProgramSessionView& ASession) {
    ASession.Company = next;
    return true;
  };
  OpenTab(QStringLiteral("BDO_KPO"));
  // False although a company was chosen: the result tells whether the company changed. The tabs
  // are closed before the choice is made, so they are gone here as well.
  EXPECT_FALSE(main.ChangeCompany());
  EXPECT_EQ(TAppMdi::TabCount(), 0);
  EXPECT_FALSE(NewLog().contains(u"zmienił firmę"));

  next = MakeCompany(2, QStringLiteral("Beta"), QString(), QStringLiteral("beta@example.pl"));
  // Another company this time: the result is true, the change is logged with the user's login, and
  // the pane shows the new text.
  EXPECT_TRUE(main.ChangeCompany());
  EXPECT_TRUE(NewLog().contains(u"Użytkownik Admin zmienił firmę na Beta."));
  EXPECT_EQ(main.StatusBar()->Pane(3)->text(), u"Firma: Beta (beta@example.pl)");
}

TEST_F(WastrixProgramMain, LoggingOutAndInAgainKeepsTheCompanyAndRefreshesTheRibbon) {
  // The new login reads the company in use again by its Id, so it has to be in the database; the
  // record that SetUp only put into the session would not be found.
  StoreTheCompany();
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  const TUser viewer = MakeUser(2, QStringLiteral("jan"), false, true, {upView});
  bool hiddenDuringLogin = false;
  main.FExecuteLogin = [&](TUser& AUser) {
    // Looked at from inside the login: the window has to be hidden and the old user gone before
    // anybody can log in.
    hiddenDuringLogin = !main.isVisible() && main.Session().User.Id == 0;
    AUser = viewer;
    return loSuccess;
  };
  main.SwitchUser();
  EXPECT_TRUE(hiddenDuringLogin);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.Session().User.Login, u"jan");
  // The company stays over the change of user as long as the new one has access to it; the next
  // test shows the other case.
  EXPECT_EQ(main.Session().Company.Id, 1);
  EXPECT_FALSE(main.Ribbon()->IsTabVisible(main.FAdminTab));
  EXPECT_TRUE(Shown(main.FKpoButton));
  EXPECT_TRUE(NewLog().contains(u"Wylogowano użytkownika Admin."));
  EXPECT_EQ(Terminated, 0);

  // A cancelled login ends the program.
  main.FExecuteLogin = [](TUser&) { return loLocked; };
  // Too many wrong attempts end the program like a cancelled login, but with a log line of their
  // own.
  main.SwitchUser();
  EXPECT_EQ(Terminated, 1);
  EXPECT_EQ(main.Session().User.Id, 0);
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(NewLog().contains(u"Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania."));
}

TEST_F(WastrixProgramMain, ANewUserWithoutAccessToTheCompanyChoosesAnotherOrTheProgramEnds) {
  StoreTheCompany();
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  TUser limited = MakeUser(3, QStringLiteral("ewa"), false, true, {upView});
  // Limited to company 7 while company 1 is in use, so the new login cannot keep it and has to ask
  // for another. The choice set by Open refuses.
  limited.CompanyIds = {7};
  main.FExecuteLogin = [&](TUser& AUser) {
    AUser = limited;
    return loSuccess;
  };
  main.SwitchUser();
  EXPECT_EQ(Terminated, 1);
  EXPECT_EQ(main.Session().User.Id, 0);
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"Użytkownik ewa nie ma dostępu do firmy Alfa - wybór innej firmy."));
  // Two lines are expected in this order: first the reason, that no company was chosen, then the
  // general line about the login. An indexOf of -1 means a missing line, so the first position is
  // checked on its own before the two are compared.
  const qsizetype company =
      log.indexOf(u"Program zamknięty - użytkownik ewa nie wybrał firmy, do której ma dostęp.");
  const qsizetype cancelled = log.indexOf(u"Program zamknięty - logowanie anulowane.");
  EXPECT_GE(company, 0);
  EXPECT_GT(cancelled, company);
}

TEST_F(WastrixProgramMain, APasswordChangeLockedOutEndsTheProgram) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  TLoginOutcome outcome = loCancelled;
  // The outcome is captured by reference, which lets one function play both cases. A cancelled
  // change of the password leaves the program running; only the lock-out ends it.
  main.FExecuteChangePassword = [&](const TUser& AUser) {
    EXPECT_EQ(AUser.Login, u"Admin");
    return outcome;
  };
  main.FPasswordButton->trigger();
  EXPECT_EQ(Terminated, 0);
  outcome = loLocked;
  main.FPasswordButton->trigger();
  EXPECT_EQ(Terminated, 1);
  EXPECT_TRUE(NewLog().contains(u"Program zamknięty - przekroczono liczbę prób podania hasła przy "
                                u"zmianie hasła (Admin)."));
}

TEST_F(WastrixProgramMain, TheAutomaticBackupRunsOnlyOnTheCloseThatSucceeds) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  int backups = 0;
  main.FAutoBackupAtClose = [&](const TWastrixProgramSessionView& ASession) {
    // The backup gets the parameters of this session, by address, so it works with the settings
    // the program uses.
    EXPECT_EQ(ASession.Parameters, Session.Parameters.get());
    ++backups;
  };
  TTabWindow* tab = OpenTab(QStringLiteral("BDO_KPO"));
  tab->Refuse = true;
  // The tabs are asked before the backup starts. After a refusal the window stays and the backup
  // still counts as not done, so the next close may run it.
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(backups, 0);
  EXPECT_FALSE(main.AutoBackupDone());
  tab->Refuse = false;
  EXPECT_TRUE(main.close());
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  main.show();
  // Shown and closed once more: the backup was marked as done at the first successful close and is
  // not repeated.
  EXPECT_TRUE(main.close());
  EXPECT_EQ(backups, 1);
}

TEST_F(WastrixProgramMain, TheRestoreReleasesTheDatabaseRestartsAndSkipsTheBackup) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  int backups = 0;
  main.FAutoBackupAtClose = [&](const TWastrixProgramSessionView&) { ++backups; };
  bool released = false;
  main.FExecuteBackupForProgram =
      [&](const TDbConnectionParams& AParams, const QString& ALogin, const TDbBackupReleaseFunc& ARelease,
          const std::function<void()>& ARestart, const TDbBackupExecuteFunc&, const TAdministratorCheck&) {
        EXPECT_EQ(AParams.Name, u"Testowa");
        EXPECT_EQ(ALogin, u"Admin");
        // The function plays the backup window: it asks for the database to be released and
        // requests the restart only if that worked, which is the order a restore has to keep.
        released = ARelease();
        if (released)
          ARestart();
        return released;
      };
  // A tab that refuses stops the restore.
  TTabWindow* tab = OpenTab(QStringLiteral("BDO_KPO"));
  tab->Refuse = true;
  TModalScript script;
  // Answers the message that the release shows when a tab refuses to close.
  script.Answer(dbOk);
  main.FBackupButton->trigger();
  EXPECT_FALSE(released);
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Odtworzenie bazy danych");
  // A refused release leaves the connection open, so the user can go on working.
  EXPECT_TRUE(TWastrixProgramApp::IsConnected(main.Session()));
  EXPECT_FALSE(TWastrixProgramApp::RestartRequested());

  tab->Refuse = false;
  // Now the tab closes, the connection is released, and the restart is requested.
  main.FBackupButton->trigger();
  EXPECT_TRUE(released);
  EXPECT_FALSE(TWastrixProgramApp::IsConnected(main.Session()));
  // Marked as done without a backup having run: the database is about to be replaced, so the close
  // that follows must not copy it.
  EXPECT_TRUE(main.AutoBackupDone());
  EXPECT_TRUE(TWastrixProgramApp::RestartRequested());
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(backups, 0);
  // The restart is only noted by the window; the new program starts here, after everything has
  // been released. The base fixture records it instead of starting a process.
  TWastrixProgramApp::RestartIfRequested();
  EXPECT_EQ(Started.size(), 1);
}

TEST_F(WastrixProgramMain, TheEndOfTheWindowIsLoggedWithTheUser) {
  Open(MakeUser(2, QStringLiteral("jan"), false, true, {upView}));
  OpenTab(QStringLiteral("BDO_KPO"));
  // Set by hand, so that the check below really finds a text that was removed, and not one that
  // was empty from the start.
  SetHeaderCompanyText(QStringLiteral("Alfa"));
  // Destroys the window without closing it first. The log line, the closing of the tabs and the
  // removal from the application all have to come from the end of the window itself.
  Main.reset();
  EXPECT_TRUE(NewLog().contains(u"Zamknięto program (użytkownik jan)."));
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  EXPECT_TRUE(HeaderCompanyText().isEmpty());
  EXPECT_EQ(AppMainWindow(), nullptr);
}

TEST_F(WastrixProgramMain, AppearanceChangesAreLoggedAndWindowSizesAreNot) {
  Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  TAppRibbonSettings* settings = Main->Ribbon()->findChild<TAppRibbonSettings*>();
  ASSERT_NE(settings, nullptr);
  settings->SelectTheme(tmDark);
  // Changes the scale as well, so that the log had an occasion to mention it and the check for its
  // absence means something.
  settings->SelectScale(125);
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"Zmieniono wygląd programu (Wygląd: "));
  EXPECT_FALSE(log.contains(u"Wielkość okien"));
}

// "Wielkość okien" changed on the ribbon, up and down and back: the
// maximised window stays maximised over the whole work area.
TEST_F(WastrixProgramMain, AMaximisedWindowStaysMaximisedThroughAChangeOfScale) {
  // A screen of known size, so that the geometry does not depend on the machine running the tests.
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  // Showing a maximised window posts layout and resize events, some of which post further ones; a
  // few rounds let the geometry settle before it is remembered.
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  ASSERT_TRUE(main.isMaximized());
  const QRect full = main.geometry();
  ASSERT_GE(full.width(), 1300);
  TAppRibbonSettings* settings = main.Ribbon()->findChild<TAppRibbonSettings*>();
  ASSERT_NE(settings, nullptr);
  // Goes up and down, in steps and in one jump, and ends at 100 where it began. The geometry is
  // compared after each change, so the trace names the step that went wrong.
  for (const int percent : {150, 100, 125, 150, 125, 100}) {
    SCOPED_TRACE(percent);
    QAction* button = settings->ScaleButton(WindowScaleIndex(percent));
    ASSERT_NE(button, nullptr);
    button->trigger();
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
    EXPECT_EQ(WindowScale(), percent);
    EXPECT_TRUE(main.isMaximized());
    EXPECT_EQ(main.geometry(), full);
  }
}

// At 150 % on a 1400 x 900 screen, started so or changed to it on the
// ribbon: each ribbon tab shows all its groups, or scrolls them with its
// scroll bar in a row of its own below the group captions.
TEST_F(WastrixProgramMain, AtTheLargestScaleEveryRibbonGroupShowsOrTheScrollBarSaysMoreLieBeyond) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "changed to 150 %" : "started at 150 %");
    // The start value has to be set before the window is built: 100 when the test changes to 150
    // on the ribbon, and 150 when the window starts with it.
    SetWindowScale(live ? 100 : 150, false);
    TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
    if (live) {
      TAppRibbonSettings* settings = main.Ribbon()->findChild<TAppRibbonSettings*>();
      ASSERT_NE(settings, nullptr);
      settings->ScaleButton(WindowScaleIndex(150))->trigger();
      for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(WindowScale(), 150);
    for (TAppRibbonTab* tab : main.Ribbon()->Tabs()) {
      SCOPED_TRACE(tab->Caption().toStdString());
      // Only the page of the active tab is laid out, so each tab is shown before it is measured.
      main.Ribbon()->SetActiveTab(tab);
      for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
      auto* page = qobject_cast<QScrollArea*>(main.Ribbon()->currentWidget());
      ASSERT_NE(page, nullptr);
      const QRect view = page->viewport()->rect();
      const bool scrolls = page->horizontalScrollBar()->isVisible();
      // A visible scroll bar must have somewhere to scroll; with a maximum of 0 it would only take
      // space.
      if (scrolls) {
        EXPECT_GT(page->horizontalScrollBar()->maximum(), 0);
      }
      for (TAppRibbonGroup* group : tab->Groups()) {
        if (group->isHidden())
          continue;
        // The place of the group as the user sees it, measured in the visible part of the page, so
        // scrolling and the space the scroll bar takes are already counted in.
        const QRect shown(group->mapTo(page->viewport(), QPoint(0, 0)), group->size());
        // Has to hold with and without the scroll bar: the bar gets its own row and may not lie
        // over the group captions.
        EXPECT_LE(shown.bottom(), view.bottom()) << group->Caption().toStdString() << " under the scroll bar";
        // Groups may reach beyond the right edge only while a scroll bar shows that there is more.
        if (!scrolls) {
          EXPECT_LE(shown.right(), view.right())
              << group->Caption().toStdString() << " cut without a scroll bar";
        }
      }
    }
    Main.reset();
  }
  // The scale belongs to the whole process and not to the window, so it is put back for the tests
  // that run after this one.
  SetWindowScale(100, false);
}

// On a 1400 x 900 screen at 100 % and at 150 %, started so or changed to it:
// every tab of the ribbon shows its groups whole without a scroll bar, and
// every command's and group's caption whole.
TEST_F(WastrixProgramMain, EveryRibbonTabShowsItsGroupsAndCaptionsWholeAt100And150Percent) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  for (const int percent : {100, 150})
    for (const bool live : {false, true}) {
      SCOPED_TRACE(testing::Message() << percent << (live ? " % changed to" : " % started at"));
      // When the change is made on the ribbon, the window starts at the other scale: 250 - 100 =
      // 150 and 250 - 150 = 100. The change below then really is one in both directions.
      SetWindowScale(live ? 250 - percent : percent, false);
      TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
      ASSERT_TRUE(TestKit::DrainEvents());
      if (live) {
        TAppRibbonSettings* settings = main.Ribbon()->findChild<TAppRibbonSettings*>();
        ASSERT_NE(settings, nullptr);
        settings->ScaleButton(WindowScaleIndex(percent))->trigger();
        ASSERT_TRUE(TestKit::DrainEvents());
      }
      ASSERT_EQ(WindowScale(), percent);
      for (TAppRibbonTab* tab : main.Ribbon()->Tabs()) {
        SCOPED_TRACE(tab->Caption().toStdString());
        main.Ribbon()->SetActiveTab(tab);
        ASSERT_TRUE(TestKit::DrainEvents());
        auto* page = qobject_cast<QScrollArea*>(main.Ribbon()->currentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
        const QRect view = page->viewport()->rect();
        // Collects everything that does not fit, so a failure lists all cut captions of the tab
        // together and not just the first.
        QStringList cut;
        for (TAppRibbonGroup* group : tab->Groups()) {
          if (group->isHidden())
            continue;
          const QRect shown(group->mapTo(page->viewport(), QPoint(0, 0)), group->size());
          // The whole rectangle has to lie in the visible part, since this test allows no scroll
          // bar that could reach the rest.
          if (!view.contains(shown))
            cut << QStringLiteral("group %1 at %2..%3 of %4")
                       .arg(group->Caption())
                       .arg(shown.left())
                       .arg(shown.right())
                       .arg(view.right());
          // Compares the width the text needs in its own font with the width the label has for it.
          // A label cuts longer text silently, so only measuring shows it.
          for (QLabel* caption : group->findChildren<QLabel*>())
            if (caption->isVisible() &&
                caption->fontMetrics().horizontalAdvance(caption->text()) > caption->contentsRect().width())
              cut << QStringLiteral("group caption ") + caption->text();
          for (TAppRibbonButton* button : group->findChildren<TAppRibbonButton*>()) {
            if (!button->isVisible())
              continue;
            // Each line of the caption within the button's frame.
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            // A caption of two lines needs the width of its longer line, so each line is measured
            // alone against the button's width less the frame on both sides.
            for (const QString& line : button->text().split(QLatin1Char('\n')))
              if (button->fontMetrics().horizontalAdvance(line) > button->width() - 2 * frame)
                cut << QStringLiteral("caption line %1 wider than %2 px").arg(line).arg(button->width());
            // Below the size hint the icon or the text no longer has the room the button itself
            // asks for.
            if (button->width() < button->sizeHint().width() ||
                button->height() < button->sizeHint().height())
              cut << QStringLiteral("command %1: %2x%3 of %4x%5")
                         .arg(button->text())
                         .arg(button->width())
                         .arg(button->height())
                         .arg(button->sizeHint().width())
                         .arg(button->sizeHint().height());
          }
        }
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
      }
      // The window ends before the next scale is set, so that each case really starts at its
      // scale.
      Main.reset();
    }
  SetWindowScale(100, false);
}

// The session watcher: another program asks this session to end.
TEST_F(WastrixProgramMain, ATakeoverRequestLogsTheUserOutWithinTheWatchInterval) {
  // Has to come before Open: the window takes over the lock held for this user when it is
  // initialised and watches that lock for requests.
  const TUser user = LockedUser(QStringLiteral("jan"));

  TfrmWastrixProgramMain& main = Open(user);
  // Short enough for several looks within the test; a request can wait for at most about one
  // interval before it is seen.
  main.SetSessionWatchInterval(50);
  int logins = 0;
  main.FExecuteLogin = [&](TUser&) {
    ++logins;
    return loCancelled;
  };
  // A forced log out does not ask the tabs: this one refuses, and the check below still finds no
  // window left.
  OpenTab(QStringLiteral("BDO_KPO"))->Refuse = true;

  // The other program on its own connection to the same database.
  TdmDatabase other;
  // A connection of its own, because a second program can only be told apart from this one that
  // way. The lock of the same name is then asked for from computer "TAM".
  ASSERT_TRUE(other.Connect(Session.ConnectionParams));
  TUserSessionLock second(&other.Connection(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("TAM"));
  TUserSessionInfo info;
  // The attempt has to fail and name the holder, "TU". It only looks; without the request further
  // down the session goes on.
  ASSERT_FALSE(second.Acquire(user.Id, info));
  EXPECT_EQ(info.ComputerName, u"TU");
  // Nothing asked yet: nothing happens, however often the watch looks.
  QSignalSpy looks(main.SessionWatch(), &QTimer::timeout);
  // Waits for three looks of the timer instead of a fixed time, so the check that nothing happened
  // has really been given the chance to fail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return looks.count() >= 3; }, 10000));
  EXPECT_EQ(logins, 0);

  ASSERT_TRUE(second.RequestTakeover(user.Id));
  QElapsedTimer clock;
  clock.start();
  // Runs the event loop until the login opens, at most two seconds. The stricter limit of one
  // second is checked after it, so a slow answer is reported as slow and not as missing.
  while (logins == 0 && clock.elapsed() < 2000)
    QTest::qWait(10);
  EXPECT_EQ(logins, 1);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(TAppMdi::WindowCount(), 0);
  EXPECT_EQ(Terminated, 1);
  // The session was given up at the log out, so the other program gets the lock now.
  EXPECT_TRUE(second.Acquire(user.Id, info));
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"Sesję użytkownika jan przejmuje program na komputerze TAM - wylogowanie."));
  EXPECT_TRUE(log.contains(u"Wylogowano użytkownika jan."));
  second.Release();
}

TEST_F(WastrixProgramMain, AnAdministratorsLogoutRequestWaitsForAnOpenModalWindow) {
  const TUser user = LockedUser(QStringLiteral("jan"));
  TfrmWastrixProgramMain& main = Open(user);
  main.SetSessionWatchInterval(30);
  int logins = 0;
  main.FExecuteLogin = [&](TUser&) { return ++logins, loCancelled; };
  // Only the request is sent through this object; it never holds the user's lock. The computer
  // name is the one the log line names later.
  TUserSessionLock admin(&Session.Database->Connection(), QStringLiteral("VYX_WASTRIX"),
                         QStringLiteral("SERWIS"));
  ASSERT_TRUE(admin.RequestLogout(user.Id, QStringLiteral("Administrator (Admin)")));

  // While a question is open the request waits.
  TModalScript script;
  script.Then([&](QWidget* AModal) {
    // Inside the open question the timer goes on ticking, and three looks pass without a log out:
    // it would otherwise pull the window from under a question the user has not answered.
    QSignalSpy looks(main.SessionWatch(), &QTimer::timeout);
    EXPECT_TRUE(QTest::qWaitFor([&] { return looks.count() >= 3; }, 10000));
    EXPECT_EQ(logins, 0);
    AModal->close();
  });
  // Blocks until the step above has closed the question. The request is still stored, so the first
  // look after this sees it.
  ShowConfirmDialog(QStringLiteral("Zapisać?"));
  QElapsedTimer clock;
  clock.start();
  // Nothing is requested again here; the waiting request alone has to lead to the login.
  while (logins == 0 && clock.elapsed() < 2000)
    QTest::qWait(10);
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(NewLog().contains(u"Administrator Administrator (Admin) zażądał wylogowania "
                                u"użytkownika jan (komputer SERWIS) - wylogowanie."));
}

TEST_F(WastrixProgramMain, ALoginThatFailsWithAnErrorEndsTheProgramInsteadOfLeavingItHidden) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  QStringList errors;
  // Takes the errors that would otherwise go to the program's handler and its dialog, for the
  // length of this test, and keeps their texts.
  const TScopedHook handler(
      UnhandledExceptionHandler, SetUnhandledExceptionHandler,
      [&](const std::exception_ptr& AError) { errors.append(DescribeException(AError).Message); });
  main.FExecuteLogin = [](TUser&) -> TLoginOutcome {
    // Thrown at the worst moment: the old user is logged out and the window is hidden, so without
    // handling the program would go on running with nothing to see.
    throw EInvalidOperation(QStringLiteral("Baza danych nie odpowiada."));
  };
  main.SwitchUser();
  // The error is reported once, and the program then ends like after a cancelled login instead of
  // waiting behind a hidden window.
  EXPECT_EQ(errors, QStringList{QStringLiteral("Baza danych nie odpowiada.")});
  EXPECT_EQ(Terminated, 1);
  EXPECT_EQ(main.Session().User.Id, 0);
  EXPECT_TRUE(NewLog().contains(u"Program zamknięty - logowanie anulowane."));
}

// A failure after the old user is logged out leaves nothing of him: the
// ribbon, the rights and the status texts go, and the program ends.
TEST_F(WastrixProgramMain, AFailureAfterTheLogOutLeavesNothingOfTheOldUser) {
  struct TCase {
    const char* Name;
    std::vector<int> Companies;
  };
  // The empty list lets the new user into every company, so the failure comes from reading his
  // rights; with {7} he has no access to company 1, and the choice of another one fails.
  const TCase cases[] = {{"rights of the new user", {}}, {"choice of a company", {7}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The counter lives in the fixture and goes on over the cases, so it is reset to expect one in
    // each.
    Terminated = 0;
    TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
    ASSERT_TRUE(main.Ribbon()->IsTabVisible(main.FAdminTab));
    QStringList errors;
    const TScopedHook handler(
        UnhandledExceptionHandler, SetUnhandledExceptionHandler,
        [&](const std::exception_ptr& AError) { errors.append(DescribeException(AError).Message); });
    TUser nobody = MakeUser(5, QStringLiteral("ewa"), false, true);
    for (int id : c.Companies)
      nobody.CompanyIds.append(id);
    main.FExecuteLogin = [&](TUser& AUser) {
      AUser = nobody;
      return loSuccess;
    };
    // Makes the company choice fail with the same error, for the case that gets as far as asking
    // for one.
    main.FExecuteSelectCompany = [](TWastrixProgramSessionView&) -> bool {
      throw EInvalidOperation(QStringLiteral("Baza danych nie odpowiada."));
    };
    // The rights of any user can no longer be read.
    TestKit::ExecSql(Session.Database->Connection(), QStringLiteral("ALTER TABLE rola RENAME TO rola_stara"));
    main.FLogoutButton->trigger();
    // Renamed back right after the trigger and before the checks, so the next case starts with a
    // complete database.
    TestKit::ExecSql(Session.Database->Connection(), QStringLiteral("ALTER TABLE rola_stara RENAME TO rola"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(main.Session().User.Id, 0);
    EXPECT_FALSE(main.isVisible());
    // Goes over all bound commands and not a chosen few, so a command added later is covered
    // without a change here.
    for (const TMenuPermissionBinding& binding : main.MenuPermissions()->Bindings()) {
      if (auto* action = qobject_cast<QAction*>(binding.Item)) {
        EXPECT_FALSE(Shown(action)) << action->text().toStdString();
      }
    }
    EXPECT_FALSE(main.Ribbon()->IsTabVisible(main.FAdminTab));
    // Every pane has to be empty: not the texts of the old user, but also not those of a program
    // in which nobody is logged in.
    for (int i = 0; i < main.StatusBar()->PaneCount(); ++i)
      EXPECT_EQ(main.StatusBar()->Pane(i)->text(), QString()) << i;
    EXPECT_TRUE(NewLog().contains(u"Program zamknięty - logowanie anulowane."));
  }
}

// A hidden administration command that is triggered anyway refuses.
TEST_F(WastrixProgramMain, AdministrationCommandsAskForAnActiveAdministratorWhenTheyRun) {
  // One user who is active but no administrator, and one who is an administrator but switched off;
  // either half of the condition missing has to be enough for a refusal.
  const TUser users[] = {MakeUser(2, QStringLiteral("jan"), false, true, {upView}),
                         MakeUser(4, QStringLiteral("stary"), true, false)};
  for (const TUser& user : users) {
    SCOPED_TRACE(user.Login.toStdString());
    TfrmWastrixProgramMain& main = Open(user);
    int opened = 0;
    // The functions are replaced to count, so a command that got past the check shows up as opened
    // even if it opens nothing to see.
    main.FCreateUsers = [&](const TWastrixProgramSessionView&) -> QWidget* {
      ++opened;
      return new TTabWindow(QStringLiteral("Użytkownicy"));
    };
    main.FExecuteConnections = [&](const QString&, const TAdministratorCheck&,
                                   const TfrmDbConnection::TConfigureProc&) { return ++opened, false; };
    main.FExecuteBackupForProgram = [&](const TDbConnectionParams&, const QString&,
                                        const TDbBackupReleaseFunc&, const std::function<void()>&,
                                        const TDbBackupExecuteFunc&,
                                        const TAdministratorCheck&) { return ++opened, false; };
    main.FExecuteProgramSettings = [&](const TWastrixProgramSessionView&) { ++opened; };
    TModalScript script;
    // The methods are called directly, since the buttons are hidden for these users. Each refusal
    // has to carry the title of its own command, and the dialogs are compared in the same order.
    const struct {
      std::function<void()> Run;
      const char16_t* Title;
    } commands[] = {{[&] { main.ShowUsers(); }, u"Użytkownicy"},
                    {[&] { main.ShowConnections(); }, u"Połączenia z bazą"},
                    {[&] { main.ShowBackup(); }, u"Kopia bazy danych"},
                    {[&] { main.ShowProgramSettings(); }, u"Ustawienia"}};
    for (const auto& command : commands) {
      script.Answer(dbOk);
      command.Run();
    }
    EXPECT_EQ(opened, 0);
    // No key is registered either, so no tab was begun and left behind.
    EXPECT_TRUE(TAppMdi::WindowKeys().isEmpty());
    ASSERT_EQ(script.Dialogs().size(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(script.Dialogs()[i].Kind, dkError);
      EXPECT_EQ(script.Dialogs()[i].Title, QString::fromUtf16(commands[i].Title));
      EXPECT_EQ(script.Dialogs()[i].Message, AdministratorOnlyMessage());
    }
  }
}

namespace {

// How another administrator takes the administration away from a user.
struct TRevocation {
  const char* Name;
  // The two flags as the other administrator stores them. Both false means in a later table that
  // the account is deleted.
  bool Admin;
  bool Active;
  // The full text the user has to see, so that each way of losing the right is told apart in the
  // message.
  const char16_t* Reason;
};

// In the first row the user stays active but is no administrator; in the second the administrator
// flag stays and only the account is switched off. Each row thus changes a single flag.
const TRevocation Revocations[] = {
    {"demoted", false, true,
     u"Odebrano Ci uprawnienia administratora - funkcje administracji programu są niedostępne."},
    {"switched off", true, false, u"Twoje konto wyłączono - funkcje administracji programu są niedostępne."},
};

} // namespace

// A second administrator logs in; the first one, "Admin", changes him in the
// database meanwhile.
class WastrixProgramMainRevoked : public WastrixProgramMain {
protected:
  // Saved, unlike the users of most tests above, because the commands look the flags up in the
  // database by his Id.
  TUser StoredAdministrator() {
    TUser user = MakeUser(0, QStringLiteral("ewa"), true, true);
    user.PasswordHash = HashPassword(QStringLiteral("tajne"));
    Session.Users->Save(user);
    return user;
  }
  // Reads the stored record and changes only the two flags, so the password and everything else
  // stay as they were. The user object of the test is not touched and can be saved again to
  // restore the right.
  void Revoke(const TUser& AUser, const TRevocation& ARevocation) {
    TUser stored;
    ASSERT_TRUE(Session.Users->FindById(AUser.Id, stored));
    stored.IsAdmin = ARevocation.Admin;
    stored.IsActive = ARevocation.Active;
    Session.Users->Save(stored);
  }
  // A user stored with a password.
  TUser SavedUser(const QString& ALogin, bool AAdmin) {
    // An administrator gets no separate permissions; anyone else gets the view right, which is
    // enough for the register commands and not for the administration.
    TUser user = MakeUser(0, ALogin, AAdmin, true, AAdmin ? TUserPermissions() : TUserPermissions{upView});
    user.PasswordHash = HashPassword(QStringLiteral("tajne"));
    Session.Users->Save(user);
    return user;
  }
  // The window of the session, with the user list open in its tab.
  TfrmUsers* OpenUserList(TfrmWastrixProgramMain& AMain) {
    // The window must still be without Initialize, since this does it. The tab opens only while
    // the stored user is an administrator; the result is null when the list did not open, so
    // callers check it.
    AMain.FTerminateProgram = [] {};
    AMain.Initialize(Session);
    AMain.show();
    AMain.FUsersButton->trigger();
    return qobject_cast<TfrmUsers*>(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")));
  }
  // Tab and commands are checked apart: a hidden tab with commands still enabled could be run by
  // other means.
  void ExpectAdministrationHidden(TfrmWastrixProgramMain& AMain) {
    EXPECT_FALSE(AMain.Ribbon()->IsTabVisible(AMain.FAdminTab));
    for (QAction* button :
         {AMain.FUsersButton, AMain.FConnectionsButton, AMain.FBackupButton, AMain.FSettingsButton})
      EXPECT_FALSE(Shown(button)) << button->text().toStdString();
  }
};

TEST_F(WastrixProgramMainRevoked, EachAdministrationCommandReadsTheFlagsFromTheDatabase) {
  const TUser user = StoredAdministrator();
  for (const TRevocation& revocation : Revocations) {
    for (int command = 0; command < 4; ++command) {
      SCOPED_TRACE(std::string(revocation.Name) + " " + std::to_string(command));
      // A copy, because Save takes a record it may change and the original is constant. It also
      // gives back the right that the round before took away.
      TUser restored = user;
      Session.Users->Save(restored);
      TfrmWastrixProgramMain& main = Open(user);
      int opened = 0;
      main.FCreateUsers = [&](const TWastrixProgramSessionView&) -> QWidget* {
        ++opened;
        return new TTabWindow(QStringLiteral("Użytkownicy"));
      };
      main.FExecuteConnections = [&](const QString&, const TAdministratorCheck&,
                                     const TfrmDbConnection::TConfigureProc&) { return ++opened, false; };
      main.FExecuteBackupForProgram = [&](const TDbConnectionParams&, const QString&,
                                          const TDbBackupReleaseFunc&, const std::function<void()>&,
                                          const TDbBackupExecuteFunc&,
                                          const TAdministratorCheck&) { return ++opened, false; };
      main.FExecuteProgramSettings = [&](const TWastrixProgramSessionView&) { ++opened; };
      // In the order of the numbers 0 to 3 that the loop and its trace use.
      QAction* buttons[] = {main.FUsersButton, main.FConnectionsButton, main.FBackupButton,
                            main.FSettingsButton};
      // The command still shows: the window learned of the right when it opened and nothing has
      // told it otherwise. The refusal must therefore come from reading the database when the
      // command runs.
      ASSERT_TRUE(Shown(buttons[command]));
      Revoke(user, revocation);
      TModalScript script;
      script.Answer(dbOk);
      buttons[command]->trigger();
      EXPECT_EQ(opened, 0);
      ASSERT_EQ(script.Dialogs().size(), 1);
      EXPECT_EQ(script.Dialogs()[0].Kind, dkError);
      EXPECT_EQ(script.Dialogs()[0].Message, QString::fromUtf16(revocation.Reason));
      // The check is case sensitive, so the word "uprawnienia" inside the demoted text does not
      // match.
      EXPECT_FALSE(script.Dialogs()[0].Message.contains(u"Uprawnienia"));
      ExpectAdministrationHidden(main);
      // The session takes over the flags as stored, both of them, so the later checks and texts
      // rest on the same facts.
      EXPECT_EQ(main.Session().User.IsAdmin, revocation.Admin);
      EXPECT_EQ(main.Session().User.IsActive, revocation.Active);
    }
  }
}

TEST_F(WastrixProgramMainRevoked, EachSaveOfTheAdministrationWindowsReadsTheFlagsFromTheDatabase) {
  const TUser user = StoredAdministrator();
  const TRevocation& revocation = Revocations[0];
  const QString reason = QString::fromUtf16(revocation.Reason);
  // Never created here: the file has to be missing at the end, which proves that the refused
  // editor wrote nothing.
  const QString list = Dir.File(QStringLiteral("polaczenia.dat"));
  enum { wsSettings, wsBackupNow, wsConnections, wsBackup, wsUsers };
  for (int window : {wsSettings, wsBackupNow, wsConnections, wsBackup, wsUsers}) {
    SCOPED_TRACE(window);
    TUser restored = user;
    Session.Users->Save(restored);
    // Put back in each round, because the refusal of the round before left its mark on the user
    // the window worked with.
    Session.User = user;
    TfrmWastrixProgramMain main;
    main.FTerminateProgram = [] {};
    // The real backup window, since its own buttons are what is pressed here; without it the
    // backup command would stay hidden.
    main.FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
    main.Initialize(Session);
    main.show();
    main.Session().ConfigFileName = list;
    TModalScript script;
    bool refused = false;
    int backups = 0;
    if (window == wsSettings || window == wsBackupNow) {
      script.Then([&](QWidget* AModal) {
        auto* settings = qobject_cast<TfrmProgramSettings*>(AModal);
        ASSERT_NE(settings, nullptr);
        // Counts instead of copying. "Back up now" must be refused before it gets this far.
        settings->FExecuteAutoBackup = [&](const TDbConnectionParams&, const TDbAutoBackupSettings&) {
          ++backups;
          return TDbAutoBackupResult();
        };
        settings->edtBackupDirectory->clear();
        // Typed as by a user, so the window has a changed value to save and a refusal can be told
        // from having nothing to do.
        QTest::keyClicks(settings->edtBackupDirectory, QStringLiteral("/srv/obcy"));
        Revoke(user, revocation);
        QTest::mouseClick(window == wsSettings ? settings->btnSave : settings->btnBackupNow, Qt::LeftButton);
        // Refused means that the window stays open with the reason in its status, so what was
        // typed is not lost.
        refused = settings->isVisible() && settings->StatusText() == reason;
        ExpectAdministrationHidden(main);
        settings->reject();
      });
      main.FSettingsButton->trigger();
    } else if (window == wsConnections) {
      // The editor is built and used without being shown. It gets the check and the configuration
      // that the main window passes on, so its Save asks the same session as the other windows.
      main.FExecuteConnections = [&](const QString& AFileName, const TAdministratorCheck& ACheck,
                                     const TfrmDbConnection::TConfigureProc& AConfigure) {
        TfrmDbConnection form;
        form.SetAdministratorCheck(ACheck);
        form.LoadFromFile(AFileName);
        form.AddSuggestedConnection();
        AConfigure(form);
        Revoke(user, revocation);
        EXPECT_FALSE(form.Save());
        EXPECT_EQ(form.StatusText(), reason);
        refused = form.StatusText() == reason;
        ExpectAdministrationHidden(main);
        return false;
      };
      // The editor is set after the window bound its commands.
      main.ShowConnections();
    } else if (window == wsBackup) {
      script.Then([&](QWidget* AModal) {
        auto* backup = qobject_cast<TfrmDbBackup*>(AModal);
        ASSERT_NE(backup, nullptr);
        // The backup window may still be at work right after opening, and its buttons count only
        // once that is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backup->IsBusy(); }, 10000));
        backup->edBackupDirectory->clear();
        QTest::keyClicks(backup->edBackupDirectory, Dir.File(QStringLiteral("kopie")));
        Revoke(user, revocation);
        QTest::mouseClick(backup->btnBackup, Qt::LeftButton);
        // Not busy as well as the right text: a backup that had started would already be running
        // behind the message.
        refused = !backup->IsBusy() && backup->StatusText() == reason;
        ExpectAdministrationHidden(main);
        backup->reject();
      });
      main.FBackupButton->trigger();
    } else {
      main.FUsersButton->trigger();
      auto* users = qobject_cast<TfrmUsers*>(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")));
      ASSERT_NE(users, nullptr);
      ASSERT_FALSE(users->Users().isEmpty());
      Revoke(user, revocation);
      QTest::mouseClick(users->btnAdd, Qt::LeftButton);
      // The list is emptied on refusal, so the accounts are no longer readable for someone who
      // lost the right.
      refused = users->StatusText() == reason && users->Users().isEmpty();
      ExpectAdministrationHidden(main);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(backups, 0);
    // Checked after every window and not only after the settings, which also catches a value
    // written by a detour.
    EXPECT_NE(TDbAutoBackup::LoadSettings(*Session.Parameters.get()).Directory, u"/srv/obcy");
    EXPECT_FALSE(QFileInfo::exists(list));
    // Also true when the folder was never made, which is the expected case here.
    EXPECT_TRUE(QDir(Dir.File(QStringLiteral("kopie"))).isEmpty());
  }
}

// The windows opened from the user list, each saving or confirming after the
// right was taken away while it was open.
TEST_F(WastrixProgramMainRevoked, TheWindowsOpenedFromTheUserListAskTheSessionAndHideTheTab) {
  const TUser user = StoredAdministrator();
  // An ordinary user who serves as the selected row; without a selection the edit button would
  // have nobody to open.
  const TUser clerk = SavedUser(QStringLiteral("zenon"), false);
  // The logged-in users window needs the session lock.
  Session.UserLock = std::make_unique<TUserSessionLock>(&Session.Database->Connection(),
                                                        QStringLiteral("VYX_WASTRIX"), QStringLiteral("TU"));
  Lock = Session.UserLock.get();
  enum { wsUser, wsRoles, wsRole, wsSessions };
  for (const TRevocation& revocation : Revocations) {
    const QString reason = QString::fromUtf16(revocation.Reason);
    for (int window : {wsUser, wsRoles, wsRole, wsSessions}) {
      SCOPED_TRACE(std::string(revocation.Name) + " " + std::to_string(window));
      TUser restored = user;
      Session.Users->Save(restored);
      Session.User = user;
      TfrmWastrixProgramMain main;
      TfrmUsers* users = OpenUserList(main);
      ASSERT_NE(users, nullptr);
      ASSERT_TRUE(users->SelectUser(clerk.Id));
      TModalScript script;
      QString shown;
      bool stayedOpen = false;
      // What the open window shows once the click after the revocation ran.
      const auto refuse = [&](TAppCodeForm* AForm, QWidget* AButton) {
        // The right goes while the window is open, and only then its button is pressed. The status
        // is read before the step closes the window, as afterwards there would be nothing to read.
        Revoke(user, revocation);
        QTest::mouseClick(AButton, Qt::LeftButton);
        shown = AForm->StatusText();
        stayedOpen = AForm->isVisible();
        ExpectAdministrationHidden(main);
        EXPECT_TRUE(users->Users().isEmpty()) << "the list behind is emptied too";
      };
      if (window == wsUser) {
        script.Then([&](QWidget* AModal) {
          auto* form = qobject_cast<TfrmUser*>(AModal);
          ASSERT_NE(form, nullptr);
          form->edFullName->setFocus();
          // Selected first, so the typing replaces the old name; the stored name is compared with
          // it at the end.
          form->edFullName->selectAll();
          QTest::keyClicks(form->edFullName, QStringLiteral("Zenon Nowy"));
          refuse(form, form->btnSave);
          form->reject();
        });
        QTest::mouseClick(users->btnEdit, Qt::LeftButton);
      } else if (window == wsSessions) {
        script.Then([&](QWidget* AModal) {
          auto* sessions = qobject_cast<TfrmUserSessions*>(AModal);
          ASSERT_NE(sessions, nullptr);
          refuse(sessions, sessions->RefreshButton());
          EXPECT_TRUE(sessions->Sessions().isEmpty());
          sessions->reject();
        });
        QTest::mouseClick(users->FSessionsButton, Qt::LeftButton);
      } else {
        script.Then([&](QWidget* AModal) {
          auto* roles = qobject_cast<TfrmUserRoles*>(AModal);
          ASSERT_NE(roles, nullptr);
          if (window == wsRoles) {
            refuse(roles, roles->AddRoleButton());
            EXPECT_TRUE(roles->Roles().isEmpty());
          } else {
            // Queued from inside the step of the role list, because the editor is the next modal
            // window and takes the next step.
            script.Then([&](QWidget* ARole) {
              auto* editor = qobject_cast<TfrmUserRole*>(ARole);
              ASSERT_NE(editor, nullptr);
              QTest::keyClicks(editor->NameEdit(), QStringLiteral("Biuro"));
              refuse(editor, editor->SaveButton());
              editor->reject();
            });
            // Runs after this step has returned. Clicking here directly would open the editor
            // while the step of its parent is still running. When the editor is closed, the
            // timer's function goes on and closes the role list.
            QTimer::singleShot(0, roles, [roles] {
              QTest::mouseClick(roles->AddRoleButton(), Qt::LeftButton);
              roles->reject();
            });
            // Leaves the closing of the role list to the timer; closing it here would take the
            // window away before the click.
            return;
          }
          roles->reject();
        });
        QTest::mouseClick(users->FRolesButton, Qt::LeftButton);
      }
      EXPECT_EQ(script.Pending(), 0);
      EXPECT_EQ(script.Unexpected(), 0);
      EXPECT_EQ(shown, reason);
      EXPECT_TRUE(stayedOpen) << "nothing typed is lost";
      // The list behind shows the same reason as the window opened from it, and so do the texts of
      // the main window below.
      EXPECT_EQ(users->StatusText(), reason);
      EXPECT_EQ(main.StatusBar()->Pane(0)->text(),
                QStringLiteral("Użytkownik: %1 (użytkownik)").arg(UserDisplayName(user)));
      EXPECT_EQ(main.FUserLabel->text(), QStringLiteral("Zalogowano jako ewa (użytkownik)."));
      TUser stored;
      ASSERT_TRUE(Session.Users->FindById(clerk.Id, stored));
      // Neither the changed name nor a new role has reached the database.
      EXPECT_NE(stored.FullName, u"Zenon Nowy");
      EXPECT_TRUE(CountRoles(Session.Users->GetRoles(false)) == 0);
      TAppMdi::CloseAll();
    }
  }
}

// The delete question says so when the user works in the program at that
// moment, and on which computer.
TEST_F(WastrixProgramMainRevoked, TheDeleteQuestionNamesAnOpenSessionAndItsComputer) {
  Session.User = StoredAdministrator();
  // Holds the session lock as computer "TU" and is therefore a user at work, while the next one is
  // stored but not logged in.
  const TUser zenon = LockedUser(QStringLiteral("zenon"));
  const TUser ola = SavedUser(QStringLiteral("ola"), false);
  QString computer;
  // Takes the computer's name as the lock reports it, so the expected question rests on the same
  // source as the window.
  for (const TUserSessionEntry& entry : Lock->Sessions())
    if (entry.UserId == zenon.Id)
      computer = entry.ComputerName;
  ASSERT_FALSE(computer.isEmpty());
  TfrmWastrixProgramMain main;
  TfrmUsers* users = OpenUserList(main);
  ASSERT_NE(users, nullptr);
  const struct {
    TUser User;
    QString Question;
  } cases[] = {
      {zenon,
       QStringLiteral("Użytkownik %1 jest teraz zalogowany na komputerze %2. Usunąć użytkownika %1 wraz z "
                      "jego uprawnieniami?")
           .arg(UserDisplayName(zenon), computer)},
      {ola, QStringLiteral("Usunąć użytkownika %1 wraz z jego uprawnieniami?").arg(UserDisplayName(ola))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User.Login.toStdString());
    ASSERT_TRUE(users->SelectUser(c.User.Id));
    TModalScript script;
    // Answered with no, so the user has to be there afterwards. Only the text of the question is
    // tested.
    script.Answer(dbNo);
    QTest::mouseClick(users->btnDelete, Qt::LeftButton);
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Message, c.Question);
    TUser stored;
    EXPECT_TRUE(Session.Users->FindById(c.User.Id, stored));
  }
}

// An account switched off or deleted by another administrator: once a check
// finds it, the texts of the main window no longer call the user an
// administrator.
TEST_F(WastrixProgramMainRevoked, AfterARefusalTheStatusBarAndTheWelcomeFollowTheSession) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "switched off");
    // A login of its own for each case, as the account of one case is switched off and that of the
    // other deleted.
    TUser user = SavedUser(deleted ? QStringLiteral("ola") : QStringLiteral("ewa"), true);
    TfrmWastrixProgramMain& main = Open(user);
    // Fills only %1; the role stays open as %2 and is put in by the checks below, once as
    // administrator and once as user.
    const QString pane = QStringLiteral("Użytkownik: %1 (%2)").arg(UserDisplayName(user));
    const QString label = QStringLiteral("Zalogowano jako %1 (%2).").arg(user.Login);
    ASSERT_EQ(main.StatusBar()->Pane(0)->text(), pane.arg(u"administrator"));
    ASSERT_EQ(main.FUserLabel->text(), label.arg(u"administrator"));
    if (deleted) {
      Session.Users->Delete(user.Id);
    } else {
      user.IsActive = false;
      Session.Users->Save(user);
    }
    TModalScript script;
    script.Answer(dbOk);
    // The trigger is what notices the change. Until then the window goes on naming him an
    // administrator, since nothing reads the account in between.
    main.FUsersButton->trigger();
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Message,
              deleted ? u"Twoje konto usunięto - funkcje administracji programu są niedostępne."
                      : u"Twoje konto wyłączono - funkcje administracji programu są niedostępne.");
    ExpectAdministrationHidden(main);
    EXPECT_EQ(main.StatusBar()->Pane(0)->text(), pane.arg(u"użytkownik"));
    EXPECT_EQ(main.FUserLabel->text(), label.arg(u"użytkownik"));
  }
}

namespace {

// Every way another administrator takes the administration away.
const TRevocation EveryRevocation[] = {
    Revocations[0],
    Revocations[1],
    {"deleted", false, false, u"Twoje konto usunięto - funkcje administracji programu są niedostępne."},
};

// Every table of the database but the log, row by row, as text: what a
// refused command must leave as it was.
QString DatabaseState(TDbConnection& AConnection) {
  QStringList tables;
  {
    // In a block of its own, so the query over the table names has ended before the tables are
    // read. Sorted by name, which makes two states comparable line by line.
    TDbQuery query(AConnection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                               "name <> 'dziennik' ORDER BY name"));
    for (query.Open(); !query.Eof(); query.Next())
      tables.append(query.Field(0).AsText());
  }
  QStringList lines;
  for (const QString& table : tables) {
    // A heading for each table, so a table that appears or goes is a difference even when it has
    // no rows.
    lines.append(QStringLiteral("[%1]").arg(table));
    // The log's own counter moves with every line the log writes.
    TDbQuery query(AConnection, table == u"sqlite_sequence"
                                    ? QStringLiteral("SELECT * FROM sqlite_sequence WHERE name <> 'dziennik' "
                                                     "ORDER BY rowid")
                                    : QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    for (query.Open(); !query.Eof(); query.Next()) {
      QStringList values;
      // Written as name=value, so a reported line can be read without knowing the order of the
      // columns.
      for (int i = 0; i < query.FieldCount(); ++i)
        values.append(query.FieldName(i) + QLatin1Char('=') + query.Field(i).AsText());
      lines.append(values.join(QStringLiteral(", ")));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// The lines of two states that differ, "-" before and "+" after; empty
// when they are the same.
std::string StateDifference(const QString& ABefore, const QString& AAfter) {
  // Compares by whether a line occurs at all, not by its place or how often it stands there. A
  // changed row therefore gives two lines: the old values with "-" and the new ones with "+".
  const QStringList before = ABefore.split(QLatin1Char('\n'));
  const QStringList after = AAfter.split(QLatin1Char('\n'));
  QStringList lines;
  for (const QString& line : before)
    if (!after.contains(line))
      lines.append(QStringLiteral("- ") + line);
  for (const QString& line : after)
    if (!before.contains(line))
      lines.append(QStringLiteral("+ ") + line);
  return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Takes the administration away as the revocation says, deletion included,
// from another program on the same database.
class WastrixProgramMainAdministration : public WastrixProgramMainRevoked {
protected:
  // The window goes first, since it may work on the started session. The repository goes before
  // the database whose connection it uses, and the session of the fixture follows last.
  void TearDown() override {
    Main.reset();
    if (FStarted)
      TWastrixProgramApp::ReleaseSession(*FStarted);
    FOtherUsers.reset();
    FOtherDatabase.reset();
    WastrixProgramMainRevoked::TearDown();
  }
  void Take(const TUser& AUser, const TRevocation& ARevocation) {
    TUserRepository& other = OtherProgram();
    // The row with both flags false stands for a deleted account. There is no record to change
    // then, so the user is deleted and the rest is skipped.
    if (!ARevocation.Admin && !ARevocation.Active) {
      other.Delete(AUser.Id);
      return;
    }
    TUser stored;
    // Read through the other connection, as a second program would, so nothing the session keeps
    // in memory learns of the change.
    ASSERT_TRUE(other.FindById(AUser.Id, stored));
    stored.IsAdmin = ARevocation.Admin;
    stored.IsActive = ARevocation.Active;
    other.Save(stored);
  }
  // The users as the other program, on a connection of its own, keeps them.
  TUserRepository& OtherProgram() {
    // Opened at the first use and kept for the rest of the test, so repeated calls work on the
    // same connection. TCommand steps rely on this when they need the other database itself.
    if (!FOtherUsers) {
      FOtherDatabase = std::make_unique<TdmDatabase>();
      EXPECT_TRUE(FOtherDatabase->Connect(Session.ConnectionParams));
      FOtherUsers = std::make_unique<TUserRepository>(&FOtherDatabase->Connection());
    }
    return *FOtherUsers;
  }
  // A fresh administrator of the session, so that a deleted one is not missed.
  TUser NextAdministrator() {
    // Counts up to adm1, adm2 and so on. A deleted administrator cannot be saved again as before,
    // so each round gets a new one instead of restoring the old.
    Session.User = SavedUser(QStringLiteral("adm%1").arg(++FAdministrators), true);
    return Session.User;
  }
  int FAdministrators = 0;
  // A start of the program of its own, on the list of this database.
  std::unique_ptr<TWastrixProgramSession> FStarted;
  // Declared before the repository that uses its connection, so it also outlives it when the
  // members are destroyed.
  std::unique_ptr<TdmDatabase> FOtherDatabase;
  std::unique_ptr<TUserRepository> FOtherUsers;
};

// The second and every later refusal says the session's reason too, in the
// window where the first one came and in the ribbon's commands after it.
TEST_F(WastrixProgramMainAdministration, EveryLaterRefusalKeepsTheSessionsReason) {
  for (const TRevocation& revocation : EveryRevocation) {
    SCOPED_TRACE(revocation.Name);
    const QString reason = QString::fromUtf16(revocation.Reason);
    const TUser user = NextAdministrator();
    TfrmWastrixProgramMain main;
    main.FTerminateProgram = [] {};
    main.Initialize(Session);
    main.show();
    TModalScript script;
    QStringList shown;
    script.Then([&](QWidget* AModal) {
      auto* settings = qobject_cast<TfrmProgramSettings*>(AModal);
      ASSERT_NE(settings, nullptr);
      settings->edtBackupDirectory->clear();
      QTest::keyClicks(settings->edtBackupDirectory, QStringLiteral("/srv/obcy"));
      Take(user, revocation);
      // Two presses: the second finds the right already gone from the session, and must still give
      // the session's reason and not a general text.
      for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(settings->btnSave, Qt::LeftButton);
        // A window that had closed leaves this marker in the list, and the comparison below fails
        // instead of reading the status of a closed window.
        shown.append(settings->isVisible() ? settings->StatusText() : QStringLiteral("(zamknięte)"));
      }
      settings->reject();
    });
    main.FSettingsButton->trigger();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(shown, QStringList({reason, reason}));
    script.Answer(dbOk);
    // By the method, because the button is hidden after the refusals. This is a third refusal, now
    // from the main window.
    main.ShowUsers();
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Message, reason);
    EXPECT_EQ(script.Unexpected(), 0);
    ExpectAdministrationHidden(main);
    EXPECT_NE(TDbAutoBackup::LoadSettings(*Session.Parameters.get()).Directory, u"/srv/obcy");
  }
}

// The company choice asks the session's check: an administrator demoted or
// switched off before "Firma" is offered neither "Nowa firma" nor "Dane
// firmy", and the choice follows the user's flags and companies as stored.
TEST_F(WastrixProgramMainAdministration, FirmaReadsTheUserAgainBeforeItFiltersAndOffersTheEditor) {
  const TCompany alfa =
      SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Alfa"), QStringLiteral("5260250274"));
  const TCompany beta =
      SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Beta"), QStringLiteral("7740001454"));
  // Chosen and cancelled have to end alike as far as the lost company is concerned: nobody goes on
  // working in Alfa.
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "Beta chosen" : "cancelled");
    const TUser user = NextAdministrator();
    Session.Company = alfa;
    TfrmWastrixProgramMain main;
    main.FTerminateProgram = [] {};
    main.Initialize(Session);
    main.show();
    // Demoted to a user limited to Beta.
    TUser stored;
    ASSERT_TRUE(Session.Users->FindById(user.Id, stored));
    stored.IsAdmin = false;
    // Both changes at once, the lost administration and the limit to Beta, so one read of the user
    // has to bring both.
    stored.CompanyIds = {beta.Id};
    Session.Users->Save(stored);
    TModalScript script;
    QStringList listed;
    script.Then([&](QWidget* AModal) {
      auto* choice = qobject_cast<TfrmCompanySelect*>(AModal);
      ASSERT_NE(choice, nullptr);
      for (const TCompany& company : choice->Companies())
        listed.append(company.ShortName);
      // Asked three ways: by the rule of the window and by the two buttons in its layout, since a
      // hidden layout item is what the user really sees.
      EXPECT_FALSE(choice->CanManage());
      EXPECT_FALSE(FindLayoutItem(choice->btnNew)->Visible());
      EXPECT_FALSE(FindLayoutItem(choice->btnEdit)->Visible());
      QTest::mouseClick(choose ? choice->btnSelect : choice->btnCancel, Qt::LeftButton);
    });
    main.FCompanyButton->trigger();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    // Alfa is missing although it is still the company in use when the window opens: the list
    // follows the rights just read.
    EXPECT_EQ(listed, QStringList{QStringLiteral("Beta")});
    ExpectAdministrationHidden(main);
    EXPECT_FALSE(main.Session().User.IsAdmin);
    EXPECT_EQ(main.Session().User.CompanyIds, TUserRoleIds{beta.Id});
    // Alfa was taken away: it is no longer worked in, chosen or not.
    EXPECT_EQ(main.Session().Company.Id, choose ? beta.Id : 0);
    // The rights in the session belong to one company, whose Id is kept with them. After a
    // cancelled choice it is 0, like the company, so no rights of Alfa are left over.
    EXPECT_EQ(main.Session().User.PermissionsCompanyId, choose ? beta.Id : 0);
    EXPECT_EQ(main.StatusBar()->Pane(0)->text(),
              QStringLiteral("Użytkownik: %1 (użytkownik)").arg(UserDisplayName(stored)));
  }
}

// "Dane firmy" of the company in use saved, then "Anuluj": the session takes
// the stored record, and so do the caption, the status bar and the register
// windows opened after it.
TEST_F(WastrixProgramMainAdministration, TheCompanyInUseEditedThenTheChoiceCancelledIsTakenAsStored) {
  const TCompany alfa =
      SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Alfa"), QStringLiteral("5260250274"));
  SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Beta"), QStringLiteral("7740001454"));
  NextAdministrator();
  Session.Company = alfa;
  TfrmWastrixProgramMain main;
  main.FTerminateProgram = [] {};
  main.FCreateTransferCards = [this](const TBdoContext& AContext) -> QWidget* {
    Contexts.append(AContext);
    return new TTabWindow(QStringLiteral("KPO"));
  };
  main.Initialize(Session);
  main.show();
  TModalScript script;
  script.Then([&](QWidget* AModal) {
    auto* choice = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(choice, nullptr);
    TCompany focused;
    // The choice opens on the company in use, so the edit button below works on it without a
    // selection by the test.
    ASSERT_TRUE(choice->SelectedCompany(focused));
    EXPECT_EQ(focused.Id, alfa.Id);
    // Waits for the editor that the timer's click opens; it is queued first, because the click
    // does not return until the editor has closed.
    script.Then([](QWidget* AEditor) {
      auto* editor = qobject_cast<TfrmCompany*>(AEditor);
      ASSERT_NE(editor, nullptr);
      editor->edtShortName->setFocus();
      // To the end of the field first, so the typing adds to the name: "Alfa" becomes "Alfa Nowa".
      QTest::keyClick(editor->edtShortName, Qt::Key_End);
      QTest::keyClicks(editor->edtShortName, QStringLiteral(" Nowa"));
      QTest::mouseClick(editor->btnSave, Qt::LeftButton);
    });
    QTimer::singleShot(0, choice, [choice] {
      QTest::mouseClick(choice->btnEdit, Qt::LeftButton);
      EXPECT_EQ(choice->StatusText(), u"Zapisano firmę Alfa Nowa.");
      // Cancelled after the save: the choice reports no new company, yet the record of the company
      // in use has changed.
      QTest::mouseClick(choice->btnCancel, Qt::LeftButton);
    });
  });
  main.FCompanyButton->trigger();
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
  TCompany stored;
  ASSERT_TRUE(Session.Companies->FindById(alfa.Id, stored));
  ASSERT_EQ(stored.ShortName, u"Alfa Nowa");
  // The whole record is compared, not only the name, so no field of the older copy may stay in the
  // session.
  EXPECT_EQ(main.Session().Company, stored);
  EXPECT_TRUE(main.windowTitle().contains(u" - Alfa Nowa - ")) << main.windowTitle().toStdString();
  EXPECT_TRUE(main.StatusBar()->Pane(3)->text().contains(u"Alfa Nowa"));
  EXPECT_EQ(main.StatusBar()->Pane(3)->text(), main.CompanyText());
  main.FKpoButton->trigger();
  ASSERT_EQ(Contexts.size(), 1);
  // The register window opened afterwards works with the new record, which shows that the context
  // is built when the command runs.
  EXPECT_EQ(Contexts[0].Company, stored);
}

// After a takeover, or an administrator's logout request, the login window
// opens saying why, and from which computer the session was taken.
TEST_F(WastrixProgramMain, TheLoginWindowAfterATakenSessionSaysWhyFirst) {
  for (const bool takeover : {true, false}) {
    SCOPED_TRACE(takeover ? "takeover" : "administrator");
    // Another login in each case, since both are saved in the same database.
    const TUser user = LockedUser(takeover ? QStringLiteral("jan") : QStringLiteral("ola"));
    Session.User = user;
    TfrmWastrixProgramMain main;
    main.FTerminateProgram = [this] { ++Terminated; };
    main.Initialize(Session);
    main.show();
    TdmDatabase other;
    ASSERT_TRUE(other.Connect(Session.ConnectionParams));
    TUserSessionLock second(&other.Connection(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("TAM"));
    if (takeover) {
      TUserSessionInfo info;
      // Tried first, as a program does that finds the user logged in elsewhere; only then does it
      // ask to take the session over.
      ASSERT_FALSE(second.Acquire(user.Id, info));
      ASSERT_TRUE(second.RequestTakeover(user.Id));
    } else {
      ASSERT_TRUE(second.RequestLogout(user.Id, QStringLiteral("Administrator (Admin)")));
    }
    TModalScript script;
    QString shown;
    bool isError = false;
    script.Then([&](QWidget* AModal) {
      auto* form = qobject_cast<TfrmLogin*>(AModal);
      ASSERT_NE(form, nullptr);
      // Read as soon as the login window is there, before anything is typed, since the reason has
      // to be its first text.
      shown = form->StatusText();
      isError = form->StatusIsError();
      QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
    // Called directly instead of waiting for the timer. It returns only after the login has been
    // cancelled, and true tells that a request was found.
    EXPECT_TRUE(main.CheckSessionRequest());
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(shown, takeover ? u"Twoja sesja została przejęta przez program na komputerze TAM, w którym "
                                u"zalogowano się na Twoje konto."
                              : u"Administrator Administrator (Admin) zakończył Twoją sesję w programie.");
    EXPECT_TRUE(isError);
    // The reason is used once; a later ordinary log out must not show it again.
    EXPECT_TRUE(main.LoginNotice().isEmpty());
    second.Release();
  }
  // One for each case: the login was cancelled twice and the counter is not reset in between.
  EXPECT_EQ(Terminated, 2);
}

// What a window says at each press of a button: twice, while the window
// stays and the button can still be pressed.
QStringList PressTwice(TAppCodeForm* AForm, QAbstractButton* AButton) {
  QStringList shown;
  // A button that was hidden or disabled by the refusal cannot be pressed again, so the list may
  // hold one entry or, if it was never pressable, none. Callers take an empty list as a failure.
  for (int press = 0; press < 2 && AForm->isVisible() && AButton->isVisible() && AButton->isEnabled();
       ++press) {
    QTest::mouseClick(AButton, Qt::LeftButton);
    shown.append(AForm->isVisible() ? AForm->StatusText() : QStringLiteral("(zamknięte)"));
  }
  return shown;
}

// The right taken away while the window is open, then its button pressed
// twice: what the window said. The window is closed after.
QStringList TakenThenPressedTwice(TAppCodeForm* AForm, QAbstractButton* AButton,
                                  const std::function<void()>& ATake) {
  // The right is taken away only now, with the window open and filled in, so the refusal has to
  // come from the press.
  ATake();
  const QStringList shown = PressTwice(AForm, AButton);
  AForm->reject();
  return shown;
}

// The rights of one function, opened from the user window or the role
// editor: "OK" once the right is gone.
TestKit::TModalScript::TStep RightsConfirmed(QStringList& AShown, const std::function<void()>& ATake) {
  // The list is captured by reference and has to live until the modal window has closed, while the
  // function is copied. Callers keep the list as a local of the command that opens the window.
  return [&AShown, ATake](QWidget* AModal) {
    auto* editor = qobject_cast<TfrmUserPermission*>(AModal);
    ASSERT_NE(editor, nullptr);
    AShown = TakenThenPressedTwice(editor, editor->btnOk, ATake);
  };
}

// A click on the tab of a window's tab group, by its caption.
void ClickTab(QWidget* AForm, const QString& ACaption) {
  for (QTabBar* bar : AForm->findChildren<QTabBar*>())
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == ACaption) {
        // Clicks the middle of the tab like a user instead of setting the page by code. A window
        // can have several tab bars, so all of them are searched.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        return;
      }
  // A missing caption is reported as a failure; otherwise the clicks that follow would quietly go
  // to the wrong page.
  ADD_FAILURE() << "no tab " << ACaption.toStdString();
}

// A click on the first row of a list.
void ClickFirstRow(QAbstractItemView* AView) {
  // A page just shown lays its list out first.
  const auto place = [AView] { return AView->visualRect(AView->model()->index(0, 1)); };
  // The position is worked out again at each try and once more for the click, as it is valid only
  // after the list has been laid out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return AView->isVisible() && place().isValid(); }, 5000));
  QTest::mouseClick(AView->viewport(), Qt::LeftButton, {}, place().center());
}

// One table over every path into every administration window and every
// command in them: the ribbon's, taken from the administration tab of the
// menu permissions; the buttons of every administration window and of the
// windows that open others (the user list, the role list and editor, the
// user window, the connection editor, the company choice of "Firma"); and
// the start's: the company choice after the login and the backup reminder.
// Another program on the same database takes the administration away; each
// command refuses with the session's reason, at every press, writes
// nothing and hides the administration tab.
TEST_F(WastrixProgramMainAdministration, EveryAdministrationCommandRefusesOnceTheRightIsGone) {
  // The functions the user window lists, registered as a start does.
  TWastrixProgramApp::RegisterPermissionModules();
  const TUser clerk = SavedUser(QStringLiteral("zenon"), false);
  TUserRole role;
  InitRole(role);
  role.Name = QStringLiteral("Biuro");
  Session.Users->SaveRole(role);
  Session.Company =
      SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Alfa"), QStringLiteral("5260250274"));
  // Two companies: the start asks which one.
  SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Beta"), QStringLiteral("7740001454"));
  // The logged-in users window needs the session lock.
  Session.UserLock = std::make_unique<TUserSessionLock>(&Session.Database->Connection(),
                                                        QStringLiteral("VYX_WASTRIX"), QStringLiteral("TU"));
  Lock = Session.UserLock.get();
  // The list a start of the program reads: this database.
  const QString startList = Dir.File(QStringLiteral("start.dat"));
  // The start reads its connections from a file, so the list with the one database of this test is
  // written there. The started program then meets the same data as the other commands.
  WriteList(startList, {Session.ConnectionParams});
  // The folder is not created. Any file in it at the end means that a backup was made in spite of
  // the refusal.
  const QString kept = Dir.File(QStringLiteral("kopie"));

  // What a command shows, at each press: the status of its window or the
  // dialog it raised.
  using TRun = std::function<QStringList(TfrmWastrixProgramMain & AMain, TModalScript & AScript,
                                         const std::function<void()>& ATake)>;
  struct TCommand {
    QString Name;
    TRun Run;
  };
  QList<TCommand> commands;
  // The message of the last dialog, or an empty list when none was raised, which the table's check
  // turns into a failure.
  const auto lastDialog = [](TModalScript& AScript) {
    return AScript.Dialogs().isEmpty() ? QStringList() : QStringList{AScript.Dialogs().last().Message};
  };

  // The ribbon: every bound command of the administration tab.
  {
    // Built only to read which commands the tab has; it is never initialised or shown and ends
    // with this block.
    TfrmWastrixProgramMain probe;
    probe.FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
    const QList<QAction*> tab = probe.FAdminBar->Actions();
    for (const TMenuPermissionBinding& binding : probe.MenuPermissions()->Bindings()) {
      auto* action = qobject_cast<QAction*>(binding.Item);
      if (!action || !tab.contains(action))
        continue;
      // The place of the action is kept and not its pointer, because the command runs later in
      // another window, after this one is gone.
      const int index = int(tab.indexOf(action));
      commands.append({QStringLiteral("wstążka: ") + action->text(),
                       [index, lastDialog](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                           const std::function<void()>& ATake) {
                         ATake();
                         AScript.Answer(dbOk);
                         AMain.FAdminBar->Actions()[index]->trigger();
                         return lastDialog(AScript);
                       }});
    }
  }
  // Guards the loop above: if the bindings were not found, the table would silently lose its
  // ribbon rows.
  EXPECT_EQ(commands.size(), 4);

  // The user list and the windows it opens; the list's own status (the
  // main window's status bar shows it) comes last.
  const auto userList = [clerk](TfrmWastrixProgramMain& AMain) {
    // Opened while the user still has the right, so the tab exists and is filled when it is taken
    // away.
    AMain.FUsersButton->trigger();
    auto* users = qobject_cast<TfrmUsers*>(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")));
    EXPECT_NE(users, nullptr);
    if (users) {
      EXPECT_TRUE(users->SelectUser(clerk.Id));
    }
    return users;
  };
  // Adds the status of the list itself to what the opened window said, so the row fails as well
  // when only the window on top refuses.
  const auto withList = [](TfrmUsers* AUsers, QStringList AShown) {
    if (AUsers)
      AShown.append(AUsers->StatusText());
    return AShown;
  };
  // A window the list opens with one of its buttons, AStep run in it: what
  // the step found the windows saying, then the list's own status.
  const auto throughList = [userList, withList](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                                QPushButton* TfrmUsers::*AOpener, QStringList& AShown,
                                                const TModalScript::TStep& AStep) {
    // The step is queued before the click that opens the window. The click returns when that
    // window has closed, so the collected texts are complete when they are handed on.
    TfrmUsers* users = userList(AMain);
    AScript.Then(AStep);
    if (users)
      QTest::mouseClick(users->*AOpener, Qt::LeftButton);
    return withList(users, AShown);
  };
  const struct {
    const char* Name;
    QPushButton* TfrmUsers::*Button;
  } listButtons[] = {{"Dodaj", &TfrmUsers::btnAdd},
                     {"Popraw", &TfrmUsers::btnEdit},
                     {"Usuń", &TfrmUsers::btnDelete},
                     {"Role", &TfrmUsers::FRolesButton},
                     {"Zalogowani", &TfrmUsers::FSessionsButton}};
  for (const auto& button : listButtons)
    commands.append({QStringLiteral("użytkownicy: ") + QString::fromUtf8(button.Name),
                     [userList, member = button.Button](TfrmWastrixProgramMain& AMain, TModalScript&,
                                                        const std::function<void()>& ATake) {
                       // No step is queued here: a refused button opens nothing, and a window that
                       // came up anyway would be counted as unexpected.
                       TfrmUsers* users = userList(AMain);
                       if (!users)
                         return QStringList();
                       ATake();
                       return PressTwice(users, users->*member);
                     }});
  // The user window, and the rights of one function opened from it.
  for (const bool rights : {false, true})
    commands.append({rights ? QStringLiteral("użytkownik: uprawnienia funkcji: OK")
                            : QStringLiteral("użytkownik: Zapisz"),
                     [throughList, rights](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                           const std::function<void()>& ATake) {
                       QStringList shown;
                       return throughList(AMain, AScript, &TfrmUsers::btnEdit, shown, [&](QWidget* AModal) {
                         auto* form = qobject_cast<TfrmUser*>(AModal);
                         ASSERT_NE(form, nullptr);
                         if (!rights) {
                           QTest::keyClicks(form->edFullName, QStringLiteral(" Nowy"));
                           shown = TakenThenPressedTwice(form, form->btnSave, ATake);
                           return;
                         }
                         // Two modal windows follow one another. The step for the second is queued
                         // here, and the clicks that lead to it run from the timer once this step
                         // has returned.
                         AScript.Then(RightsConfirmed(shown, ATake));
                         QTimer::singleShot(0, form, [form] {
                           ClickTab(form, QStringLiteral("Uprawnienia"));
                           ClickFirstRow(form->tvPermissions);
                           QTest::mouseClick(form->btnPermissionEdit, Qt::LeftButton);
                           // Reached only after the window of the rights has closed, because the
                           // click before it waits for that.
                           form->reject();
                         });
                       });
                     }});
  const struct {
    const char* Name;
    QPushButton* (TfrmUserRoles::*Button)() const;
  } roleButtons[] = {{"Dodaj", &TfrmUserRoles::AddRoleButton},
                     {"Popraw", &TfrmUserRoles::EditButton},
                     {"Usuń", &TfrmUserRoles::DeleteButton}};
  for (const auto& button : roleButtons)
    commands.append(
        {QStringLiteral("role: ") + QString::fromUtf8(button.Name),
         [throughList, member = button.Button](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                               const std::function<void()>& ATake) {
           QStringList shown;
           return throughList(AMain, AScript, &TfrmUsers::FRolesButton, shown, [&](QWidget* AModal) {
             auto* roles = qobject_cast<TfrmUserRoles*>(AModal);
             ASSERT_NE(roles, nullptr);
             // Pressed after this step: a window it opened would get a step.
             QTimer::singleShot(
                 0, roles, [&, roles] { shown = TakenThenPressedTwice(roles, (roles->*member)(), ATake); });
           });
         }});
  // The role editor, and the rights of one function opened from it.
  for (const bool rights : {false, true})
    commands.append(
        {rights ? QStringLiteral("rola: uprawnienia funkcji: OK") : QStringLiteral("rola: Zapisz"),
         [throughList, rights](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                               const std::function<void()>& ATake) {
           QStringList shown;
           return throughList(AMain, AScript, &TfrmUsers::FRolesButton, shown, [&](QWidget* AModal) {
             auto* roles = qobject_cast<TfrmUserRoles*>(AModal);
             ASSERT_NE(roles, nullptr);
             AScript.Then([&](QWidget* ARole) {
               auto* editor = qobject_cast<TfrmUserRole*>(ARole);
               ASSERT_NE(editor, nullptr);
               QTest::keyClicks(editor->NameEdit(), QStringLiteral("Magazyn"));
               if (!rights) {
                 shown = TakenThenPressedTwice(editor, editor->SaveButton(), ATake);
                 return;
               }
               // The right goes only in the innermost window. The role editor and the list under
               // it were opened while it was still there.
               AScript.Then(RightsConfirmed(shown, ATake));
               QTimer::singleShot(0, editor, [editor] {
                 ClickFirstRow(editor->View());
                 QTest::mouseClick(editor->EditButton(), Qt::LeftButton);
                 editor->reject();
               });
             });
             QTimer::singleShot(0, roles, [roles] {
               QTest::mouseClick(roles->AddRoleButton(), Qt::LeftButton);
               roles->reject();
             });
           });
         }});
  commands.append({QStringLiteral("zalogowani: Odśwież"),
                   [throughList](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                 const std::function<void()>& ATake) {
                     QStringList shown;
                     return throughList(
                         AMain, AScript, &TfrmUsers::FSessionsButton, shown, [&](QWidget* AModal) {
                           auto* sessions = qobject_cast<TfrmUserSessions*>(AModal);
                           ASSERT_NE(sessions, nullptr);
                           shown = TakenThenPressedTwice(sessions, sessions->RefreshButton(), ATake);
                         });
                   }});

  // The program settings.
  for (const bool now : {false, true})
    commands.append(
        {now ? QStringLiteral("ustawienia: Wykonaj kopię teraz") : QStringLiteral("ustawienia: Zapisz"),
         [now](TfrmWastrixProgramMain& AMain, TModalScript& AScript, const std::function<void()>& ATake) {
           QStringList shown;
           AScript.Then([&](QWidget* AModal) {
             auto* settings = qobject_cast<TfrmProgramSettings*>(AModal);
             ASSERT_NE(settings, nullptr);
             // Must not be reached: the refusal has to come before the backup, so a call is itself
             // a failure.
             settings->FExecuteAutoBackup = [](const TDbConnectionParams&, const TDbAutoBackupSettings&) {
               ADD_FAILURE() << "no backup is made";
               return TDbAutoBackupResult();
             };
             ClickTab(settings, QStringLiteral("Kopie bazy danych"));
             settings->edtBackupDirectory->clear();
             QTest::keyClicks(settings->edtBackupDirectory, QStringLiteral("/srv/obcy"));
             ATake();
             shown = PressTwice(settings, now ? settings->btnBackupNow : settings->btnSave);
             settings->reject();
           });
           AMain.FSettingsButton->trigger();
           return shown;
         }});

  // The connection editor: its save and its server tools, on a SQL Server
  // connection of another database.
  enum { ctSave, ctCreate, ctBackup, ctInstall };
  const struct {
    const char* Name;
    int Tool;
  } connectionButtons[] = {
      {"Zapisz", ctSave}, {"Utwórz bazę", ctCreate}, {"Kopia...", ctBackup}, {"Zainstaluj...", ctInstall}};
  for (const auto& button : connectionButtons)
    commands.append({QStringLiteral("połączenia: ") + QString::fromUtf8(button.Name),
                     [this, tool = button.Tool](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                                const std::function<void()>& ATake) {
                       QStringList shown;
                       // A file that does not exist. The check after each row looks for it again,
                       // which shows that no command saved a list.
                       AMain.Session().ConfigFileName = Dir.File(QStringLiteral("polaczenia.dat"));
                       AScript.Then([&](QWidget* AModal) {
                         auto* form = qobject_cast<TfrmDbConnection*>(AModal);
                         ASSERT_NE(form, nullptr);
                         form->AddConnection();
                         // The tools need a database to work on; with an empty field they could
                         // stop for that reason and not for the lost right.
                         QTest::keyClicks(form->DatabaseCombo(), QStringLiteral("Magazyn"));
                         ATake();
                         QPushButton* const pressed[] = {form->SaveButton(), form->CreateDatabaseButton(),
                                                         form->BackupButton(), form->InstallButton()};
                         shown = PressTwice(form, pressed[tool]);
                         form->reject();
                       });
                       AMain.FConnectionsButton->trigger();
                       return shown;
                     }});

  // The backup window.
  for (const bool restore : {false, true})
    commands.append(
        {restore ? QStringLiteral("kopia bazy: Odtwórz bazę") : QStringLiteral("kopia bazy: Wykonaj kopię"),
         [kept, restore](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                         const std::function<void()>& ATake) {
           QStringList shown;
           AScript.Then([&](QWidget* AModal) {
             auto* backup = qobject_cast<TfrmDbBackup*>(AModal);
             ASSERT_NE(backup, nullptr);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !backup->IsBusy(); }, 10000));
             QLineEdit* field = restore ? backup->edRestoreFile : backup->edBackupDirectory;
             field->clear();
             QTest::keyClicks(field, restore ? kept + QStringLiteral("/baza_20250101_080000.zip") : kept);
             // The restore asks for a tick before it runs. It is set here, so only the missing
             // right can stop it.
             if (restore)
               QTest::mouseClick(backup->chkConfirmRestore, Qt::LeftButton);
             ATake();
             shown = PressTwice(backup, restore ? backup->btnRestore : backup->btnBackup);
             // An operation that has started adds a line of its own, which makes the comparison
             // with the reason fail.
             if (backup->IsBusy())
               shown.append(QStringLiteral("(w toku)"));
             backup->reject();
           });
           AMain.FBackupButton->trigger();
           return shown;
         }});

  // The company choice of "Firma": its two buttons, and the editor's save.
  const struct {
    const char* Name;
    QPushButton* TfrmCompanySelect::*Button;
  } choiceButtons[] = {{"Nowa firma", &TfrmCompanySelect::btnNew},
                       {"Dane firmy", &TfrmCompanySelect::btnEdit}};
  // The choice's step: the command, then "Wybierz" once it is done.
  const auto choiceStep = [](TModalScript& AScript, QStringList& AShown, const std::function<void()>& ATake,
                             QPushButton* TfrmCompanySelect::*AButton, bool ASave) {
    return [&AScript, &AShown, ATake, AButton, ASave](QWidget* AModal) {
      auto* choice = qobject_cast<TfrmCompanySelect*>(AModal);
      ASSERT_NE(choice, nullptr);
      // The button has to be there at first, as the user is still an administrator when the choice
      // opens; it is the refusal that removes it.
      ASSERT_TRUE(FindLayoutItem(choice->*AButton)->Visible());
      // Only the row that saves in the editor lets it open. The right is then taken away inside
      // the editor, and otherwise just before the button is pressed.
      if (ASave)
        AScript.Then([&AShown, ATake](QWidget* AEditor) {
          auto* editor = qobject_cast<TfrmCompany*>(AEditor);
          ASSERT_NE(editor, nullptr);
          QTest::keyClicks(editor->edtShortName, QStringLiteral(" Nowa"));
          AShown = TakenThenPressedTwice(editor, editor->btnSave, ATake);
        });
      // From a timer, so that this step is over before a click opens the editor as the next modal
      // window.
      QTimer::singleShot(0, choice, [&AShown, ATake, AButton, ASave, choice] {
        if (ASave) {
          QTest::mouseClick(choice->*AButton, Qt::LeftButton);
        } else {
          ATake();
          AShown = PressTwice(choice, choice->*AButton);
        }
        // After the refusal the window offers neither button, but choosing a company still works:
        // the user has lost the administration and not the program.
        EXPECT_FALSE(FindLayoutItem(choice->btnNew)->Visible());
        EXPECT_FALSE(FindLayoutItem(choice->btnEdit)->Visible());
        QTest::mouseClick(choice->btnSelect, Qt::LeftButton);
      });
    };
  };
  for (const auto& button : choiceButtons)
    commands.append(
        {QStringLiteral("wybór firmy: ") + QString::fromUtf8(button.Name),
         [choiceStep, member = button.Button](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                              const std::function<void()>& ATake) {
           QStringList shown;
           AScript.Then(choiceStep(AScript, shown, ATake, member, false));
           AMain.FCompanyButton->trigger();
           return shown;
         }});
  commands.append(
      {QStringLiteral("firma: Zapisz"), [choiceStep](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                                     const std::function<void()>& ATake) {
         QStringList shown;
         AScript.Then(choiceStep(AScript, shown, ATake, &TfrmCompanySelect::btnEdit, true));
         AMain.FCompanyButton->trigger();
         return shown;
       }});

  // A new login after "Wyloguj": the other program deleted the company in
  // use meanwhile, so the login asks for another.
  for (const auto& button : choiceButtons)
    commands.append(
        {QStringLiteral("ponowne logowanie: wybór firmy: ") + QString::fromUtf8(button.Name),
         [this, choiceStep, member = button.Button](TfrmWastrixProgramMain& AMain, TModalScript& AScript,
                                                    const std::function<void()>& ATake) {
           QStringList shown;
           const TCompany gone = SaveCompany(*Session.Companies, ckRevenueRecords, QStringLiteral("Delta"),
                                             QStringLiteral("delta@example.com"));
           // The company is put into the window's session first, so the new login looks for it and
           // finds it deleted.
           AMain.Session().Company = gone;
           AScript.Then([this, gone, login = AMain.Session().User.Login](QWidget* AModal) {
             // Called for its effect: it opens the second connection that the next line uses.
             OtherProgram();
             TCompanyRepository(&FOtherDatabase->Connection()).Delete(gone.Id);
             LoginStep(login, QStringLiteral("tajne"))(AModal);
           });
           // The company choice that follows the login. It is queued after the login step, because
           // the steps are used in the order in which the windows open.
           AScript.Then(choiceStep(AScript, shown, ATake, member, false));
           AMain.FLogoutButton->trigger();
           return shown;
         }});

  // The start: the program started on this database logs the administrator
  // in; what the start offers him then, run once the right is gone.
  using TStartScript =
      std::function<void(TModalScript & AScript, QStringList & AShown, const std::function<void()>& ATake)>;
  struct TStartCommand {
    QString Name;
    TStartScript Script;
    // True only for the row about the backup reminder. That row alone switches the real reminder
    // on and takes its text from the dialog instead of from a window.
    bool Reminder = false;
  };
  QList<TStartCommand> starts;
  for (const auto& button : choiceButtons)
    starts.append({QStringLiteral("start: wybór firmy: ") + QString::fromUtf8(button.Name),
                   [choiceStep, member = button.Button](TModalScript& AScript, QStringList& AShown,
                                                        const std::function<void()>& ATake) {
                     AScript.Then(choiceStep(AScript, AShown, ATake, member, false));
                   }});
  starts.append(
      {QStringLiteral("start: firma: Zapisz"),
       [choiceStep](TModalScript& AScript, QStringList& AShown, const std::function<void()>& ATake) {
         AScript.Then(choiceStep(AScript, AShown, ATake, &TfrmCompanySelect::btnEdit, true));
       }});
  starts.append({QStringLiteral("start: przypomnienie o kopii: Wykonaj kopię teraz"),
                 [](TModalScript& AScript, QStringList&, const std::function<void()>& ATake) {
                   // Three windows follow the login here: the company choice, the question of the
                   // reminder, and the refusal. The right is taken away while the question is
                   // open, just before it is answered with yes.
                   AScript.Then([](QWidget* AModal) {
                     auto* choice = qobject_cast<TfrmCompanySelect*>(AModal);
                     ASSERT_NE(choice, nullptr);
                     QTest::mouseClick(choice->btnSelect, Qt::LeftButton);
                   });
                   AScript.Then([ATake](QWidget* AModal) {
                     auto* question = qobject_cast<TfrmAppDialog*>(AModal);
                     ASSERT_NE(question, nullptr);
                     ASSERT_TRUE(question->IsButtonVisible(dbYes));
                     ATake();
                     question->ButtonControl(dbYes)->click();
                   });
                   // Closes the dialog with the reason, whose message is then read as the last
                   // dialog of the script.
                   AScript.Answer(dbOk);
                 },
                 true});
  // The reminder is due: no backup was ever made into its folder.
  TDbAutoBackupSettings backups = TDbAutoBackup::LoadSettings(*Session.Parameters);
  backups.Directory = kept;
  backups.ReminderDays = 7;
  TDbAutoBackup::SaveSettings(*Session.Parameters, backups, QStringLiteral("SQLite"));

  for (const TRevocation& revocation : EveryRevocation) {
    const QString reason = QString::fromUtf16(revocation.Reason);
    const int rows = int(commands.size() + starts.size());
    for (int row = 0; row < rows; ++row) {
      // The rows of both tables are counted through: with 30 commands, row 30 would be the first
      // of the start. The difference is the index in the second table.
      const bool atStart = row >= commands.size();
      const QString name = atStart ? starts[row - commands.size()].Name : commands[row].Name;
      SCOPED_TRACE(std::string(revocation.Name) + " / " + name.toStdString());
      const TUser user = NextAdministrator();
      TModalScript script;
      QString before;
      bool taken = false;
      const auto take = [&] {
        Take(user, revocation);
        // Remembered after the right has been taken away, so this change itself is not counted as
        // something the refused command wrote.
        before = DatabaseState(Session.Database->Connection());
        taken = true;
      };
      QStringList shown;
      if (!atStart) {
        Main = std::make_unique<TfrmWastrixProgramMain>();
        Main->FTerminateProgram = [] {};
        Main->FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
        Main->FExecuteConnections = &TfrmDbConnection::Execute;
        Main->Initialize(Session);
        Main->show();
        ASSERT_TRUE(Main->Ribbon()->IsTabVisible(Main->FAdminTab));
        shown = commands[row].Run(*Main, script, take);
      } else {
        const TStartCommand& start = starts[row - commands.size()];
        // Optional, so that the hook is set for the row with the reminder alone and is gone again
        // at the end of the round.
        std::optional<TScopedHook> reminder;
        if (start.Reminder)
          reminder.emplace(BackupReminderHook, &TDbAutoBackup::RemindAtStart);
        FStarted = std::make_unique<TWastrixProgramSession>();
        FStarted->ConfigFileName = startList;
        script.Then(LoginStep(user.Login, QStringLiteral("tajne")));
        start.Script(script, shown, take);
        // Returns when login, company choice and reminder are through. It has to succeed even
        // though a command in it was refused.
        ASSERT_TRUE(TWastrixProgramApp::Run(*FStarted));
        if (start.Reminder)
          shown = lastDialog(script);
        // The start has no main window of its own. One is opened on the started session
        // afterwards, to see that it shows no administration for what the start has learned.
        Main = std::make_unique<TfrmWastrixProgramMain>();
        Main->FTerminateProgram = [] {};
        Main->FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
        Main->FExecuteConnections = &TfrmDbConnection::Execute;
        Main->Initialize(*FStarted);
        Main->show();
      }
      EXPECT_TRUE(taken);
      EXPECT_EQ(script.Pending(), 0);
      EXPECT_EQ(script.Unexpected(), 0);
      EXPECT_FALSE(shown.isEmpty());
      // Each collected text has to be the reason, however many there are. Compared as joined
      // lines, so a failure shows the whole conversation.
      EXPECT_EQ(shown.join(u'\n').toStdString(), QStringList(shown.size(), reason).join(u'\n').toStdString());
      // Without the take there is no earlier state to compare with, and the check above has
      // already failed.
      if (taken) {
        EXPECT_EQ(StateDifference(before, DatabaseState(Session.Database->Connection())), "");
      }
      ExpectAdministrationHidden(*Main);
      EXPECT_TRUE(QDir(kept).isEmpty());
      EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("polaczenia.dat"))));
      TAppMdi::CloseAll();
      // What a command that did run made is not met by the next one.
      QDir(kept).removeRecursively();
      // The window ends before the session it may work on; the release comes after that and before
      // the object goes.
      Main.reset();
      if (FStarted)
        TWastrixProgramApp::ReleaseSession(*FStarted);
      FStarted.reset();
    }
  }
}

TEST_F(WastrixProgramMain, WylogujShowsTheLoginWindowAndTheSameUserLogsInAgain) {
  StoreTheCompany();
  const TUser user = LockedUser(QStringLiteral("jan"));
  TfrmWastrixProgramMain& main = LoggedIn(user);
  TModalScript script;
  // The login window is real here and types the password that LockedUser stored; the trigger
  // returns once the user is in.
  script.Then(LoginStep(QStringLiteral("jan"), QStringLiteral("tajne")));
  main.FLogoutButton->trigger();
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(Terminated, 0);
  EXPECT_EQ(main.Session().User.Id, user.Id);
  EXPECT_EQ(main.Session().Company.Id, 1);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(Shown(main.FLogoutButton));
  // The lock was given up at log out and taken again at the login.
  EXPECT_EQ(Lock->UserId(), user.Id);
  TdmDatabase other;
  ASSERT_TRUE(other.Connect(Session.ConnectionParams));
  TUserSessionLock second(&other.Connection(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("TAM"));
  TUserSessionInfo info;
  // Seen from another program the user is logged in again. Without the lock taken at the new login
  // this attempt would succeed.
  EXPECT_FALSE(second.Acquire(user.Id, info));
  EXPECT_TRUE(NewLog().contains(u"Wylogowano użytkownika jan."));
}

// A new login reads the company in use again: another program renamed it
// while this one waited at the login, and later deleted it.
TEST_F(WastrixProgramMain, ANewLoginReadsTheCompanyInUseAgainOrChoosesAnotherWhenItIsGone) {
  StoreTheCompany();
  const TCompany alfa = Session.Company;
  const TCompany beta =
      SaveCompany(*Session.Companies, ckBusiness, QStringLiteral("Beta"), QStringLiteral("7740001454"));
  TfrmWastrixProgramMain& main = LoggedIn(LockedUser(QStringLiteral("jan")));
  TdmDatabase other;
  ASSERT_TRUE(other.Connect(Session.ConnectionParams));
  TCompanyRepository otherCompanies(&other.Connection());

  TModalScript script;
  // The rename happens while the login window is open, so it can only be seen if the company is
  // read after the login.
  script.Then([&](QWidget* AModal) {
    TCompany renamed = alfa;
    renamed.ShortName = QStringLiteral("Alfa Nowa");
    otherCompanies.Save(renamed);
    LoginStep(QStringLiteral("jan"), QStringLiteral("tajne"))(AModal);
  });
  main.FLogoutButton->trigger();
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(main.Session().Company.Id, alfa.Id);
  EXPECT_EQ(main.Session().Company.ShortName, u"Alfa Nowa");
  EXPECT_TRUE(main.windowTitle().contains(u" - Alfa Nowa - ")) << main.windowTitle().toStdString();
  EXPECT_EQ(main.StatusBar()->Pane(3)->text(), main.CompanyText());
  EXPECT_TRUE(main.CompanyText().contains(u"Alfa Nowa")) << main.CompanyText().toStdString();

  // The same moment again, now with the company deleted. The login then has to bring up the
  // choice, for which the next step waits.
  script.Then([&](QWidget* AModal) {
    otherCompanies.Delete(alfa.Id);
    LoginStep(QStringLiteral("jan"), QStringLiteral("tajne"))(AModal);
  });
  script.Then([&](QWidget* AModal) {
    auto* choice = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(choice, nullptr);
    // The deleted company is not offered, which leaves Beta as the only one to choose.
    ASSERT_EQ(choice->Companies().size(), 1);
    EXPECT_EQ(choice->Companies()[0].Id, beta.Id);
    QTest::mouseClick(choice->btnSelect, Qt::LeftButton);
  });
  main.FLogoutButton->trigger();
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(Terminated, 0);
  EXPECT_EQ(main.Session().Company.Id, beta.Id);
  EXPECT_TRUE(main.windowTitle().contains(u" - Beta - ")) << main.windowTitle().toStdString();
  // The log names the company as it was last known, under its new name, and not as it was when the
  // test began.
  EXPECT_TRUE(NewLog().contains(u"Firma Alfa Nowa została usunięta - wybór innej firmy."));
}

TEST_F(WastrixProgramMain, TheAdministrationAndHelpCommandsOpenTheirWindowsWithTheirTexts) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  // The user list is a tab by its key.
  main.FUsersButton->trigger();
  // Two triggers and one key: the list is found by its key and only activated.
  main.FUsersButton->trigger();
  EXPECT_EQ(TAppMdi::WindowKeys(), QStringList{QStringLiteral("Uzytkownicy")});
  // The register settings log a saved change.
  main.FBdoSettingsButton->trigger();
  // The function set by Open reported a save, so the change is logged with the user and the
  // company it belongs to.
  EXPECT_TRUE(NewLog().contains(u"Użytkownik Admin zmienił ustawienia BDO firmy Alfa."));

  QString editedList;
  main.FExecuteConnections = [&](const QString& AFileName, const TAdministratorCheck&,
                                 const TfrmDbConnection::TConfigureProc&) {
    editedList = AFileName;
    // A saved list is confirmed by a dialog, because it counts only from the next start; a false
    // would have raised none.
    return true;
  };
  main.Session().ConfigFileName = QStringLiteral("lista.dat");
  TModalScript script;
  script.Answer(dbOk);
  main.FConnectionsButton->trigger();
  script.Answer(dbOk);
  main.FAboutButton->trigger();
  // Without a connection the backup window does not open.
  bool backupOpened = false;
  main.FExecuteBackupForProgram = [&](const TDbConnectionParams&, const QString&, const TDbBackupReleaseFunc&,
                                      const std::function<void()>&, const TDbBackupExecuteFunc&,
                                      const TAdministratorCheck&) { return backupOpened = true; };
  // Only the connections go; the user stays logged in and is an administrator. The refusal is
  // therefore about the missing connection and not about the rights.
  TWastrixProgramApp::ReleaseConnections(main.Session());
  script.Answer(dbOk);
  main.FBackupButton->trigger();
  EXPECT_FALSE(backupOpened);
  EXPECT_EQ(editedList, u"lista.dat");
  // One script collects the dialogs of all three commands, so each is found by the order in which
  // it was raised.
  ASSERT_EQ(script.Dialogs().size(), 3);
  EXPECT_EQ(script.Dialogs()[0].Kind, dkSuccess);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Zapisano ustawienia połączenia");
  EXPECT_EQ(script.Dialogs()[0].Message,
            u"Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie działać po ponownym "
            u"uruchomieniu programu.");
  EXPECT_EQ(script.Dialogs()[1].Title, u"O programie");
  EXPECT_EQ(script.Dialogs()[1].Message, main.AboutText());
  EXPECT_EQ(script.Dialogs()[2].Kind, dkError);
  EXPECT_EQ(script.Dialogs()[2].Title, u"Kopia bazy danych");
  EXPECT_EQ(script.Dialogs()[2].Message, u"Brak połączenia z bazą danych.");
}

TEST_F(WastrixProgramMain, TheConnectionEditorOffersBackupsOfOtherDatabasesOnly) {
  TfrmWastrixProgramMain& main = Open(MakeUser(1, QStringLiteral("Admin"), true, true));
  QList<TDbConnectionParams> backedUp;
  // Another function than the one for the program's own database: it gets no way to restart the
  // program, only the parameters, the release and the check.
  main.FExecuteBackup = [&](const TDbConnectionParams& AParams, const TDbBackupReleaseFunc&,
                            const TAdministratorCheck&) {
    backedUp.append(AParams);
    return false;
  };
  bool opened = false;
  main.FExecuteConnections = [&](const QString&, const TAdministratorCheck& ACheck,
                                 const TfrmDbConnection::TConfigureProc& AConfigure) {
    opened = true;
    TfrmDbConnection form;
    form.SetAdministratorCheck(ACheck);
    // Lets the main window wire the editor. The backup button is checked after it, as it is this
    // wiring that brings it.
    AConfigure(form);
    form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
    form.AddConnection();
    EXPECT_TRUE(form.IsControlShown(form.BackupButton()));
    // Another database name than that of the session, so the parameters that reach the backup show
    // which connection was passed on.
    form.DatabaseCombo()->setEditText(QStringLiteral("Inna"));
    form.OpenBackup();
    return false;
  };
  main.FConnectionsButton->trigger();
  EXPECT_TRUE(opened);
  ASSERT_EQ(backedUp.size(), 1);
  EXPECT_EQ(backedUp[0].Database, u"Inna");
}

// The whole road: the first start, the login, the first company, then the
// main window of the administrator until it closes.
class WastrixProgramRun : public TProgramRunTest {};

TEST_F(WastrixProgramRun, AfterTheStartTheMainWindowShowsTheAdministratorsRibbon) {
  TModalScript script;
  // The steps stand in the order of the windows at a first start: a question, the login that also
  // sets a new password, and the first company.
  script.Answer(dbYes);
  // The first password comes from the installation settings rather than being repeated here, so
  // the test keeps following them.
  script.Then(LoginStep(QStringLiteral("Admin"), InstallationSettings::InitialAdminPassword(),
                        QStringLiteral("Nowe-haslo-admina")));
  script.Then(CompanyTestKit::FirstCompanyStep(QStringLiteral("Pierwsza"), QStringLiteral("5260250274")));
  // Comes back after the login and the company, leaving the session ready for the main window; a
  // failure makes everything after it pointless.
  ASSERT_TRUE(TWastrixProgramApp::Run(Session));
  ASSERT_EQ(script.Pending(), 0);
  {
    // In a block of its own, because the log line about the end of the program is written when the
    // window is destroyed and is looked for after the block.
    TfrmWastrixProgramMain main;
    main.Initialize(Session);
    main.show();
    EXPECT_EQ(main.StatusBar()->Pane(0)->text(), u"Użytkownik: Administrator (Admin) (administrator)");
    EXPECT_EQ(main.CompanyText(), u"Firma: Pierwsza (NIP 526-025-02-74)");
    EXPECT_EQ(main.windowTitle(), u"Wastrix - ewidencja odpadów - Pierwsza - Administrator (Admin)");
    for (QAction* button :
         {main.FCompanyButton, main.FPasswordButton, main.FLogoutButton, main.FExitButton, main.FAboutButton})
      EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    // The register windows the administrator may open.
    for (QAction* button : {main.FKpoButton, main.FKeoButton, main.FKpokButton, main.FKeokButton,
                            main.FReportButton, main.FPackagingButton, main.FBdoSettingsButton})
      EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    EXPECT_TRUE(main.Ribbon()->IsTabVisible(main.FAdminTab));
    EXPECT_TRUE(main.FUsersButton->isVisible());
    EXPECT_TRUE(main.WelcomeShown());
    ASSERT_NE(Session.UserLock, nullptr);
    // The start has taken the session lock for the administrator who logged in, so the main window
    // finds it ready to be watched.
    EXPECT_EQ(Session.UserLock->UserId(), Session.User.Id);
    EXPECT_TRUE(main.close());
  }
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_TRUE(NewLog().contains(u"Zamknięto program (użytkownik Admin)."));
}

} // namespace WASTRIX_TEST_UNIT
