/*
 * Builds the program's main window and runs the session behind it: a ribbon of commands, a status
 * bar, and a middle area that shows either a welcome page or the open tabs. FormCreate() builds
 * everything with nobody logged in, and Initialize() then brings in the session and starts the
 * messages and the session timer. The session copy in FSession is the shared state: commands read
 * it, while login, company change and lost rights write it, and UpdateUserInfo() carries the
 * change to the texts and the permitted buttons. Dialogs and windows are reached through function
 * members, which the ribbon conditions test too. Logging out, changing the company and restoring
 * the database need the tabs gone first, because a tab keeps the context it was opened with.
 */
#include "uWastrixProgramMainForm.h"

#include "uAppDialog.h"
#include "uAppFormHeader.h"
#include "uAppKeyTips.h"
#include "uAppLogo.h"
#include "uAppMdi.h"
#include "uAppMessagesForm.h"
#include "uAppRibbon.h"
#include "uAppRibbonSettings.h"
#include "uAppScale.h"
#include "uAppStartup.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoPackagingForm.h"
#include "uBdoReportForm.h"
#include "uBdoSettingsForm.h"
#include "uCompanyRepository.h"
#include "uLogger.h"
#include "uProgramSettingsForm.h"
#include "uUserForm.h"
#include "uUserSessionLock.h"
#include "uUserSessionsForm.h"
#include "uUsersForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

QString ProgramTitle() { return ProgramText(TWastrixProgramApp::ProgramTitle); }

// An account switched off is no administrator, whatever its flag says.
QString RoleWord(const TUser& AUser) {
  return AUser.IsAdmin && AUser.IsActive ? QStringLiteral("administrator") : QStringLiteral("użytkownik");
}

// Gives a dash when the version is empty, so the status bar and the about text never end in a bare
// label.
QString VersionOrDash() {
  const QString version = TWastrixProgramApp::ProgramVersion();
  return version.isEmpty() ? QStringLiteral("-") : version;
}

// The window opens maximized, so 1100 x 680 is the size it goes back to when restored, and 800 x
// 480 is the smallest it can be dragged to. ApplyWindowScale() runs on the window after these are
// set.
constexpr int ClientWidth = 1100;
constexpr int ClientHeight = 680;
constexpr int MinimumWidth = 800;
constexpr int MinimumHeight = 480;
constexpr int LogoSize = 96;
constexpr int WelcomePointSize = 20;

} // namespace

TfrmWastrixProgramMain::TfrmWastrixProgramMain(QWidget* AParent) : QMainWindow(AParent) {
  setObjectName(QStringLiteral("frmWastrixProgramMain"));
  // The window is complete after this but has no session yet; Initialize() must follow before the
  // register commands can do anything but refuse.
  FormCreate();
}

// The cleanup is done in the destructor's body because the members and the child widgets still
// exist there; Qt deletes the children only later, in the base class.
TfrmWastrixProgramMain::~TfrmWastrixProgramMain() { FormDestroy(); }

// ---------------------------------------------------------------------------
// Creation

void TfrmWastrixProgramMain::FormCreate() {
  FSession = TWastrixProgramSessionView();
  InitializeAppearance();
  // Must exist before BindPermissions() and the first UpdateUserInfo() below, which call it
  // without a check.
  FMenuPermissions = new TMenuPermissions(this);

  // The lambda captures the window, not the values, so each login uses the session as it is at
  // that moment and the notice that LogOutAndLogIn() has put in FLoginNotice.
  FExecuteLogin = [this](TUser& AUser) {
    return TAppStartup::LoginDialog(FSession.Users, FSession.Database, ProgramTitle(),
                                    ProgramText(TWastrixProgramApp::ProgramKey), FSession.UserLock, false,
                                    AUser, FLoginNotice);
  };
  FExecuteChangePassword = [this](const TUser& AUser) {
    return TfrmLogin::ExecuteChangePassword(FSession.Users, AUser, ProgramTitle());
  };
  // Takes the session by a writable reference: the chosen company is put into it, and
  // ChangeCompany() compares the company's Id before and after the call.
  FExecuteSelectCompany = [this](TWastrixProgramSessionView& ASession) {
    return TWastrixProgramApp::SelectCompany(ASession, true, AdministratorCheck());
  };
  FExecuteBdoSettings = [](const TBdoContext& AContext) { return TfrmBdoSettings::Execute(AContext); };
  FCreateReport = [](const TBdoContext& AContext) -> QWidget* {
    return new TfrmBdoReport(nullptr, AContext);
  };
  FExecuteBackup = &TfrmDbBackup::Execute;
  FExecuteProgramSettings = [this](const TWastrixProgramSessionView& ASession) {
    TProgramSettingsOptions options;
    options.Parameters = ASession.Parameters;
    options.ConnectionParams = ASession.ConnectionParams;
    // This flag is taken once, when the settings open. The check passed on the next line asks
    // about the rights again each time it is called.
    options.CanEditBackup = ASession.User.IsAdmin;
    options.AdministratorCheck = AdministratorCheck();
    TfrmProgramSettings::Execute(options);
  };
  FCreateTransferCards = [](const TBdoContext& AContext) -> QWidget* {
    return new TfrmBdoKpoList(nullptr, AContext);
  };
  FCreateUsers = [this](const TWastrixProgramSessionView& ASession) -> QWidget* {
    // The unique_ptr holds the form while it is set up, so an exception in one of these calls
    // deletes it. Ownership passes to the caller only with release() at the end.
    auto form = std::make_unique<TfrmUsers>();
    form->Initialize(ASession.Users, ASession.User);
    form->SetAdministratorCheck(AdministratorCheck());
    form->SetSessionLock(ASession.UserLock);
    form->SetCompanies(TWastrixProgramApp::UserCompanies(ASession));
    // Also without a lock: the window then says the list may be incomplete.
    // The lock and the user are taken as they are when it opens; a logout
    // is late after two looks of the other program's watcher.
    form->SetSessionsEditor([this](const TAdministratorCheck& ACheck) {
      // The limit assumes the other program looks as often as this one. With an interval of 5000
      // ms, for example, the two looks give 10000 ms, and a quarter of UserSessionsLogoutWaitMs is
      // added on top.
      TfrmUserSessions::Execute(FSession.UserLock, FSession.User, ACheck,
                                2 * SessionWatchInterval() + UserSessionsLogoutWaitMs / 4);
    });
    return form.release();
  };
  FCreateRecordCards = [](const TBdoContext& AContext) -> QWidget* {
    return new TfrmBdoKeoList(nullptr, AContext, QDate(), true);
  };
  FCreatePackaging = [](const TBdoContext& AContext) -> QWidget* {
    return new TfrmBdoPackaging(nullptr, AContext);
  };
  FOpenMunicipalTransferCards = &TfrmBdoKpokList::Open;
  FOpenMunicipalRecordCards = &TfrmBdoKeokList::Open;
  // exit() only makes the event loop return. It sends no close event, so closeEvent() does not
  // run: no tab is asked and no automatic backup is made on this way out.
  FTerminateProgram = [] { QCoreApplication::exit(0); };
  // Unlike FTerminateProgram this goes through closeEvent(), so the tabs are asked and can keep
  // the window open.
  FRestartProgram = [this] {
    TWastrixProgramApp::RequestRestart();
    close();
  };

  setWindowTitle(ProgramTitle());
  resize(ClientWidth, ClientHeight);
  setMinimumSize(MinimumWidth, MinimumHeight);
  // The order matters: BindPermissions() needs the buttons and groups made by BuildRibbon(), and
  // UpdateUserInfo() needs the panes, the welcome labels and the bound permissions.
  BuildRibbon();
  BuildStatusBar();
  BuildWelcome();
  BindPermissions();
  // The version is written only here, because it does not change during a run; UpdateUserInfo()
  // fills panes 0, 1 and 3 and leaves this one alone.
  FStatusBar->Pane(2)->setText(QStringLiteral("Wersja ") + VersionOrDash());
  UpdateUserInfo();

  // What is registered from here on points at this window, and FormDestroy() takes it back. A new
  // registration needs its counterpart there.
  SetAppMainWindow(this);
  TAppMdi::Initialize(this);
  TAppMdi::OnChanged = [this] { TabsChanged(); };
  // Called once by hand to choose the first page, since no tab has changed yet.
  TabsChanged();

  // Only prepared here. Initialize() starts the timer once there is a session whose lock can be
  // asked.
  FSessionWatch = new QTimer(this);
  FSessionWatch->setInterval(DefaultSessionWatchMs);
  connect(FSessionWatch, &QTimer::timeout, this, Guarded([this] { CheckSessionRequest(); }));

  // Adding the flag with OR keeps the other window states, and the size set by resize() stays as
  // the restored size.
  setWindowState(windowState() | Qt::WindowMaximized);
  ApplyWindowScale(this);
}

// Creates the tabs, groups and buttons and keeps pointers to them for BindPermissions(). Each
// button's lambda calls a method of this window, so the checks for rights, company and connection
// live in those methods and also apply when a command is triggered in another way.
void TfrmWastrixProgramMain::BuildRibbon() {
  FRibbon = new TAppRibbon(this);
  // The ribbon does not take the keyboard focus itself, so using it leaves the focus in the open
  // tab.
  FRibbon->setFocusPolicy(Qt::NoFocus);
  setMenuWidget(FRibbon);

  FHomeTab = AddRibbonTab(QStringLiteral("Start"));
  FWasteBar = AddRibbonGroup(FHomeTab, QStringLiteral("Odpady"));
  FKpoButton = AddRibbonButton(
      FWasteBar, QStringLiteral("Karty przekazania (KPO)"),
      QStringLiteral("Karty przekazania odpadów w BDO: nowe karty, zatwierdzanie, potwierdzenia, "
                     "przejęcie i transport, wydruki"),
      aiWaste, [this] { ShowTransferCards(); });
  FKeoButton = AddRibbonButton(
      FWasteBar, QStringLiteral("Ewidencja odpadów (KEO)"),
      QStringLiteral("Karty ewidencji odpadów w BDO: wytworzone i przekazane odpady (na podstawie "
                     "kart przekazania)"),
      aiFolder, [this] { ShowRecordCards(); });
  FKpokButton =
      AddRibbonButton(FWasteBar, QStringLiteral("Karty komunalne (KPOK)"),
                      QStringLiteral("Karty przekazania odpadów komunalnych w BDO: odbiór i przekazanie, "
                                     "zatwierdzanie, potwierdzenia, przejęcie, wydruki"),
                      aiWaste, [this] { ShowMunicipalTransferCards(); });
  FKeokButton = AddRibbonButton(
      FWasteBar, QStringLiteral("Ewidencja komunalna (KEOK)"),
      QStringLiteral("Karty ewidencji odpadów komunalnych w BDO: odebrane, przyjęte, przekazane i "
                     "przetwarzane odpady"),
      aiFolder, [this] { ShowMunicipalRecordCards(); });
  FReportsBar = AddRibbonGroup(FHomeTab, QStringLiteral("Sprawozdania i opłaty"));
  FReportButton = AddRibbonButton(
      FReportsBar, QStringLiteral("Sprawozdanie roczne"),
      QStringLiteral("Sprawozdanie o wytwarzanych odpadach (działy I i XI) z kart ewidencji roku: "
                     "wypełnienie w BDO, złożenie, UPO"),
      aiPrint, [this] { ShowReport(); });
  FPackagingButton =
      AddRibbonButton(FReportsBar, QStringLiteral("Opakowania i torby"),
                      QStringLiteral("Opakowania i opłata produktowa, torby na zakupy i opłata recyklingowa: "
                                     "ewidencja, recykling (DPR), rozliczenie roku i kwartałów, sprawozdanie "
                                     "produktowe w BDO, stawki"),
                      aiProduct, [this] { ShowPackaging(); });
  FBdoBar = AddRibbonGroup(FHomeTab, QStringLiteral("BDO"));
  FBdoSettingsButton =
      AddRibbonButton(FBdoBar, QStringLiteral("Ustawienia BDO"),
                      QStringLiteral("Połączenie z BDO: klucze API z konta BDO firmy, miejsce prowadzenia "
                                     "działalności, katalog odpadów"),
                      aiSettings, [this] { ShowBdoSettings(); });
  FSessionBar = AddRibbonGroup(FHomeTab, QStringLiteral("Sesja"));
  FCompanyButton = AddRibbonButton(FSessionBar, QStringLiteral("Firma"),
                                   QStringLiteral("Zmiana firmy (zamyka otwarte okna)"), aiFolder,
                                   [this] { ChangeCompany(); });
  FPasswordButton = AddRibbonButton(FSessionBar, QStringLiteral("Zmień hasło"),
                                    QStringLiteral("Zmiana hasła zalogowanego użytkownika"), aiPassword,
                                    [this] { ChangePassword(); });
  FLogoutButton = AddRibbonButton(FSessionBar, QStringLiteral("Wyloguj"),
                                  QStringLiteral("Wylogowanie i logowanie innego użytkownika"), aiLogout,
                                  [this] { SwitchUser(); });
  FExitButton = AddRibbonButton(FSessionBar, QStringLiteral("Zakończ"), QStringLiteral("Zamknięcie programu"),
                                aiExit, [this] { close(); });

  FAdminTab = AddRibbonTab(QStringLiteral("Administracja"));
  FAdminBar = AddRibbonGroup(FAdminTab, QStringLiteral("Administracja"));
  FUsersButton = AddRibbonButton(FAdminBar, QStringLiteral("Użytkownicy"),
                                 QStringLiteral("Użytkownicy, role i uprawnienia; zalogowani użytkownicy"),
                                 aiUsers, [this] { ShowUsers(); });
  FConnectionsButton =
      AddRibbonButton(FAdminBar, QStringLiteral("Połączenia z bazą"),
                      QStringLiteral("Ustawienia połączenia z bazą danych (od następnego uruchomienia)"),
                      aiDatabase, [this] { ShowConnections(); });
  FBackupButton =
      AddRibbonButton(FAdminBar, QStringLiteral("Kopia bazy"),
                      QStringLiteral("Kopia bazy danych i odtworzenie bazy z kopii (po odtworzeniu program "
                                     "uruchamia się ponownie)"),
                      aiSave, [this] { ShowBackup(); });
  FSettingsButton = AddRibbonButton(FAdminBar, QStringLiteral("Ustawienia"),
                                    QStringLiteral("Ustawienia programu: kopie bazy danych"), aiSettings,
                                    [this] { ShowProgramSettings(); });

  FHelpTab = AddRibbonTab(QStringLiteral("Pomoc"));
  FHelpBar = AddRibbonGroup(FHelpTab, QStringLiteral("Pomoc"));
  FAboutButton = AddRibbonButton(FHelpBar, QStringLiteral("O programie"),
                                 QStringLiteral("Wersja programu, zalogowany użytkownik i baza danych"),
                                 aiInfo, [this] { ShowAbout(); });
  FMessages = TAppMessagesNotifier::Attach(FRibbon, FHelpBar);
  // Asked by the messages to learn whether a ribbon command is still running; AddRibbonButton()
  // keeps the count.
  FMessages->FCommandRunning = [this] { return FCommandsRunning > 0; };
  TAppRibbonSettings* settings = TAppRibbonSettings::Attach(FRibbon, FHelpTab);
  settings->OnChanged = [this](const QString& AText) { LogAppearanceChange(AText); };
  FRibbon->SetActiveTab(FHomeTab);

  // The letters of the key tips (Alt or F10, then the tab's, then the
  // command's); the municipal cards' begin with K.
  const std::pair<QObject*, const char*> keys[] = {
      {FHomeTab, "S"},         {FAdminTab, "A"},          {FHelpTab, "P"},       {FKpoButton, "P"},
      {FKeoButton, "E"},       {FKpokButton, "KP"},       {FKeokButton, "KE"},   {FReportButton, "S"},
      {FPackagingButton, "O"}, {FBdoSettingsButton, "U"}, {FCompanyButton, "F"}, {FPasswordButton, "H"},
      {FLogoutButton, "W"},    {FExitButton, "Z"},        {FUsersButton, "U"},   {FConnectionsButton, "P"},
      {FBackupButton, "K"},    {FSettingsButton, "S"},    {FAboutButton, "O"}};
  // A key has to be unique only within its own step: S stands for the Start tab, and then for the
  // yearly report on that tab. Alt, S, K, P reaches the municipal transfer cards. No command on
  // the Start tab may have K alone as its key, because KP and KE begin with it.
  for (const auto& [target, key] : keys)
    SetKeyTip(target, QString::fromLatin1(key));
  TAppKeyTips::Attach(FRibbon);
}

TAppRibbonTab* TfrmWastrixProgramMain::AddRibbonTab(const QString& ACaption) {
  return FRibbon->AddTab(ACaption);
}

TAppRibbonGroup* TfrmWastrixProgramMain::AddRibbonGroup(TAppRibbonTab* ATab, const QString& ACaption) {
  return ATab->AddGroup(ACaption);
}

QAction* TfrmWastrixProgramMain::AddRibbonButton(TAppRibbonGroup* ABar, const QString& ACaption,
                                                 const QString& AHint, TAppIcon AIcon,
                                                 std::function<void()> AOnClick) {
  // The important message that opens by itself waits while a command runs.
  return ABar->AddButton(
      ACaption, AHint, AIcon,
      [this, command = std::move(AOnClick)] {
        // A count and not a flag, because a command's dialog runs its own event loop, in which a
        // second command may start. The count then goes 0, 1, 2, 1, 0 and reaches zero only when
        // the outer command ends. The rollback also lowers it when the command throws.
        const QScopedValueRollback<int> running(FCommandsRunning, FCommandsRunning + 1);
        command();
      },
      TAppRibbonButtonSize::Large);
}

// The panes are found by their index elsewhere: 0 user, 1 database, 2 version, 3 company. Adding
// one in between moves the texts written by UpdateUserInfo() and FormCreate().
void TfrmWastrixProgramMain::BuildStatusBar() {
  FStatusBar = new TAppStatusBar(this);
  setStatusBar(FStatusBar);
  // Each pane as wide as its text while the bar has room; the tab host adds
  // the last one, which takes the rest.
  for (int width : {280, 280, 140, 320})
    FStatusBar->AddPane(width);
}

void TfrmWastrixProgramMain::BuildWelcome() {
  // Holds two pages, the welcome page and the tab host; TabsChanged() decides which one is in
  // front.
  FMiddle = new QStackedWidget(this);
  FWelcome = new QWidget(FMiddle);
  FWelcome->setObjectName(QStringLiteral("Welcome"));
  // The stretches at both ends keep the logo and the texts together in the middle of the page,
  // whatever the window's width.
  auto* outer = new QHBoxLayout(FWelcome);
  outer->addStretch(1);
  FLogo = new QLabel(FWelcome);
  FLogo->setFixedSize(LogoSize, LogoSize);
  FLogo->setPixmap(
      CreateLogoImage().scaled(LogoSize, LogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  FLogo->setAlignment(Qt::AlignCenter);
  outer->addWidget(FLogo, 0, Qt::AlignVCenter);
  outer->addSpacing(16);
  auto* texts = new QWidget(FWelcome);
  // Giving the layout its widget here installs it at once, which AddWelcomeLabel() relies on.
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  FWelcomeLabel = AddWelcomeLabel(texts);
  QFont big = FWelcomeLabel->font();
  big.setBold(true);
  big.setPointSize(WelcomePointSize);
  FWelcomeLabel->setFont(big);
  FUserLabel = AddWelcomeLabel(texts);
  FDatabaseLabel = AddWelcomeLabel(texts);
  FHintLabel = AddWelcomeLabel(texts);
  outer->addWidget(texts, 0, Qt::AlignVCenter);
  outer->addStretch(1);
  FMiddle->addWidget(FWelcome);

  FTabHost = new TAppTabHost(FMiddle);
  FMiddle->addWidget(FTabHost);
  setCentralWidget(FMiddle);
  // The hint's colour follows the appearance.
  AddThemeListener(this, [this] { ColourHint(); });
}

// The parent must already have a layout: the label is added to it without a check. Labels appear
// in the order of the calls.
QLabel* TfrmWastrixProgramMain::AddWelcomeLabel(QWidget* AParent) {
  auto* label = new QLabel(AParent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setAttribute(Qt::WA_TranslucentBackground);
  AParent->layout()->addWidget(label);
  return label;
}

void TfrmWastrixProgramMain::BindPermissions() {
  // The conditions hold pointers to the function members, not copies, so they see what a member
  // holds when they are evaluated, not when they were bound. Each button passes one pointer and
  // null for the other. Each half tests the pointer first and then whether the function behind it
  // is set.
  const auto bdo = [this](QAction* AButton, const TBdoWindowFactory* AFactory,
                          const TBdoWindowOpenProc* AOpen) {
    FMenuPermissions->Bind(AButton, ProgramText(BdoFunctionCode), upView,
                           [AFactory, AOpen] { return (AFactory && *AFactory) || (AOpen && *AOpen); });
  };
  bdo(FKpoButton, &FCreateTransferCards, nullptr);
  bdo(FKeoButton, &FCreateRecordCards, nullptr);
  bdo(FKpokButton, nullptr, &FOpenMunicipalTransferCards);
  bdo(FKeokButton, nullptr, &FOpenMunicipalRecordCards);
  bdo(FReportButton, &FCreateReport, nullptr);
  bdo(FPackagingButton, &FCreatePackaging, nullptr);
  FMenuPermissions->Bind(FBdoSettingsButton, ProgramText(BdoSettingsFunctionCode), upView,
                         [this] { return static_cast<bool>(FExecuteBdoSettings); });
  // The administration windows: active administrators, once the window is
  // part of the program.
  const auto admin = [this](QAction* AButton, std::function<bool()> AAvailable) {
    // Reads the session on each evaluation, so the same binding serves whoever is logged in at the
    // time. Applying the permissions again after a change of user is enough.
    FMenuPermissions->BindCondition(AButton, [this, AAvailable = std::move(AAvailable)] {
      return FSession.User.IsAdmin && AAvailable();
    });
  };
  admin(FUsersButton, [this] { return static_cast<bool>(FCreateUsers); });
  admin(FConnectionsButton, [this] { return static_cast<bool>(FExecuteConnections); });
  admin(FBackupButton, [this] { return static_cast<bool>(FExecuteBackupForProgram); });
  admin(FSettingsButton, [this] { return static_cast<bool>(FExecuteProgramSettings); });
  // Only groups with bound commands are registered. The session and help groups are left out
  // because their commands have no binding: logging out, exiting and the about text do not depend
  // on rights.
  for (TAppRibbonGroup* bar : {FWasteBar, FReportsBar, FBdoBar, FAdminBar})
    FMenuPermissions->AddContainer(bar);
  FMenuPermissions->AddContainer(FAdminTab);
}

// Call it after the login. The session is copied, so a later change of user or company here does
// not alter the caller's object, though what its pointers lead to stays shared.
void TfrmWastrixProgramMain::Initialize(const TWastrixProgramSessionView& ASession) {
  FSession = ASession;
  UpdateUserInfo();
  // The backup made at the start's question: its file, or why it failed.
  constexpr int StartNoticeMs = 30000;
  if (!FSession.StartNotice.isEmpty())
    FStatusBar->showMessage(FSession.StartNotice, StartNoticeMs);
  // Started after the session is stored, because the settings are made from it; LogOutAndLogIn()
  // does the same again for the next user.
  FMessages->Start(TWastrixProgramApp::MessageSettings(FSession));
  FSessionWatch->start();
}

// ---------------------------------------------------------------------------
// Texts

void TfrmWastrixProgramMain::UpdateUserInfo() {
  const TUser& user = FSession.User;
  const bool loggedIn = user.Id != 0;
  const bool hasCompany = FSession.Company.Id != 0;
  const QString name = UserDisplayName(user);
  FStatusBar->Pane(0)->setText(loggedIn ? QStringLiteral("Użytkownik: %1 (%2)").arg(name, RoleWord(user))
                                        : QStringLiteral("Nie zalogowano"));
  FStatusBar->Pane(1)->setText(!FSession.ConnectionInfo.isEmpty()
                                   ? QStringLiteral("Baza danych: %1").arg(FSession.ConnectionInfo)
                                   : QStringLiteral("Brak połączenia z bazą danych"));
  FStatusBar->Pane(3)->setText(CompanyText());
  // Without a company, or with one that has no NIP, the empty text removes the previous company
  // from the header.
  SetHeaderCompanyText(hasCompany && !FSession.Company.Nip.isEmpty()
                           ? FSession.Company.ShortName + QStringLiteral(" (NIP ") +
                                 CompanyNipText(FSession.Company) + QStringLiteral(")")
                           : QString());
  FWelcomeLabel->setText(loggedIn ? QStringLiteral("Witaj, %1").arg(name) : QStringLiteral("Witaj"));
  FUserLabel->setText(loggedIn ? QStringLiteral("Zalogowano jako %1 (%2).").arg(user.Login, RoleWord(user))
                               : QString());
  FDatabaseLabel->setText(
      !FSession.ConnectionName.isEmpty()
          ? QStringLiteral("Baza danych: %1 - %2").arg(FSession.ConnectionName, FSession.ConnectionInfo)
          : QString());
  // Grows from left to right, up to "title - company - user"; a part that is missing leaves no
  // separator behind.
  QString caption = ProgramTitle();
  if (hasCompany)
    caption += QStringLiteral(" - ") + FSession.Company.ShortName;
  if (loggedIn)
    caption = QStringLiteral("%1 - %2").arg(caption, name);
  // Both values above are put in by one arg() call, which replaces the places in a single pass, so
  // a "%2" inside a company's name stays as it is typed.
  setWindowTitle(caption);
  FHintLabel->setText(QStringLiteral("Wybierz funkcję programu na wstążce u góry okna."));
  ColourHint();
  FMenuPermissions->Apply(user);
}

// Run by the theme listener and by UpdateUserInfo(). It changes a copy of the label's palette and
// only its text colour, so the other colours stay.
void TfrmWastrixProgramMain::ColourHint() {
  QPalette palette = FHintLabel->palette();
  palette.setColor(QPalette::WindowText, InfoTextColor());
  FHintLabel->setPalette(palette);
}

// The NIP comes first and the e-mail is shown only when there is no NIP; the BDO number is added
// in either case. A company with a NIP, an e-mail and a BDO number reads "Firma: name (NIP ...),
// BDO ...", without the e-mail.
QString TfrmWastrixProgramMain::CompanyText() const {
  const TCompany& company = FSession.Company;
  if (company.Id == 0)
    return QStringLiteral("Nie wybrano firmy");
  QString text = QStringLiteral("Firma: ") + company.ShortName;
  if (!company.Nip.isEmpty())
    text += QStringLiteral(" (NIP ") + CompanyNipText(company) + QStringLiteral(")");
  else if (!company.Email.isEmpty())
    text += QStringLiteral(" (") + company.Email + QStringLiteral(")");
  if (!company.Bdo.isEmpty())
    text += QStringLiteral(", BDO ") + company.Bdo;
  return text;
}

QString TfrmWastrixProgramMain::AboutText() const {
  const QString database = FSession.ConnectionInfo.isEmpty() ? QStringLiteral("-") : FSession.ConnectionInfo;
  const QString company = FSession.Company.Id != 0 ? FSession.Company.Name : QStringLiteral("-");
  // The empty string in the list becomes the blank line between the program and the session. Here
  // the company's full name is used, while the status bar has the short one.
  return QStringList{QStringLiteral("Wastrix - ewidencja odpadów - karty przekazania i ewidencji "
                                    "odpadów, sprawozdania, opakowania"),
                     QStringLiteral("Wersja: ") + VersionOrDash(),
                     QString(),
                     QStringLiteral("Użytkownik: ") + UserDisplayName(FSession.User),
                     QStringLiteral("Firma: ") + company,
                     QStringLiteral("Baza danych: ") + database}
      .join(QStringLiteral("\r\n"));
}

void TfrmWastrixProgramMain::LogAppearanceChange(const QString& AText) {
  // Picks the entries by the first word of the text it is given and ignores the others. If that
  // wording changes where the text is made, the appearance changes stop reaching the log.
  if (AText.startsWith(QStringLiteral("Wygląd")))
    LogInfo(QStringLiteral("Zmieniono wygląd programu (%1).").arg(AText));
}

// Run on each change TAppMdi reports. The welcome page shows only while no tab is open.
void TfrmWastrixProgramMain::TabsChanged() {
  FMiddle->setCurrentWidget(TAppMdi::TabCount() == 0 ? FWelcome : static_cast<QWidget*>(FTabHost));
}

bool TfrmWastrixProgramMain::WelcomeShown() const { return FMiddle->currentWidget() == FWelcome; }

// ---------------------------------------------------------------------------
// Register commands

bool TfrmWastrixProgramMain::CanOpenRegisterWindow(const QString& ATitle) {
  // The three conditions are needed together. When more than one fails, the missing company is
  // named first; a session without its Bdo part gives the message about the connection.
  if (TWastrixProgramApp::IsConnected(FSession) && TWastrixProgramApp::HasCompany(FSession) && FSession.Bdo)
    return true;
  ShowErrorDialog(!TWastrixProgramApp::HasCompany(FSession)
                      ? QStringLiteral("Wybierz firmę - BDO dotyczy wybranej firmy.")
                      : QStringLiteral("Brak połączenia z bazą danych programu."),
                  ATitle);
  return false;
}

void TfrmWastrixProgramMain::OpenRegisterTab(const QString& ATitle, const QString& AKey,
                                             const TBdoWindowFactory& AFactory) {
  if (!AFactory || !CanOpenRegisterWindow(ATitle))
    return;
  // The context is made once and copied into the lambda, so the window works for the company
  // chosen at this moment. This is why ChangeCompany() closes the tabs before it lets another one
  // be chosen.
  const TBdoContext context = TWastrixProgramApp::BdoContext(FSession);
  TAppMdi::Open(AKey, [AFactory, context] { return AFactory(context); });
}

// For the lists that open themselves: they get the context directly, with no tab key and no
// factory, but after the same checks as the tabs.
void TfrmWastrixProgramMain::OpenRegisterList(const QString& ATitle, const TBdoWindowOpenProc& AOpen) {
  if (!AOpen || !CanOpenRegisterWindow(ATitle))
    return;
  AOpen(TWastrixProgramApp::BdoContext(FSession));
}

void TfrmWastrixProgramMain::ShowTransferCards() {
  OpenRegisterTab(QStringLiteral("BDO - karty przekazania odpadów"), QStringLiteral("BDO_KPO"),
                  FCreateTransferCards);
}

void TfrmWastrixProgramMain::ShowRecordCards() {
  OpenRegisterTab(QStringLiteral("BDO - karty ewidencji odpadów"), QStringLiteral("BDO_KEO"),
                  FCreateRecordCards);
}

void TfrmWastrixProgramMain::ShowMunicipalTransferCards() {
  OpenRegisterList(QStringLiteral("BDO - karty przekazania odpadów komunalnych"),
                   FOpenMunicipalTransferCards);
}

void TfrmWastrixProgramMain::ShowMunicipalRecordCards() {
  OpenRegisterList(QStringLiteral("BDO - karty ewidencji odpadów komunalnych"), FOpenMunicipalRecordCards);
}

void TfrmWastrixProgramMain::ShowReport() {
  OpenRegisterTab(QStringLiteral("BDO - sprawozdanie o wytwarzanych odpadach"), QStringLiteral("BDO_REPORT"),
                  FCreateReport);
}

void TfrmWastrixProgramMain::ShowPackaging() {
  OpenRegisterTab(QStringLiteral("BDO - opakowania i torby na zakupy"), QStringLiteral("BDO_PACKAGING"),
                  FCreatePackaging);
}

void TfrmWastrixProgramMain::ShowBdoSettings() {
  if (!FExecuteBdoSettings || !CanOpenRegisterWindow(QStringLiteral("Ustawienia BDO")))
    return;
  // Only a true result is logged; closing the dialog without a change leaves no entry.
  if (FExecuteBdoSettings(TWastrixProgramApp::BdoContext(FSession)))
    LogInfo(QStringLiteral("Użytkownik %1 zmienił ustawienia BDO firmy %2.")
                .arg(FSession.User.Login, FSession.Company.ShortName));
}

// ---------------------------------------------------------------------------
// Administration and help

bool TfrmWastrixProgramMain::StillAdministrator(QString& AReason) {
  AReason.clear();
  const TUser& user = FSession.User;
  // A hidden command can still be triggered (a shortcut, a stale action). A
  // right taken away in this session keeps saying so on every later refusal.
  if (user.Id == 0 || !user.IsAdmin || !user.IsActive || !FSession.Users) {
    // After the first refusal the flags in memory are already down, so later calls end here
    // without reading the database. The remembered Id makes them repeat the real reason instead of
    // the general message, and only for the same user.
    AReason = user.Id != 0 && user.Id == FRefusedUserId ? FRefusal : AdministratorOnlyMessage();
    return false;
  }
  TUser stored;
  try {
    if (CheckActiveAdministrator(FSession.Users, user.Id, stored, AReason))
      return true;
  } catch (const std::exception& e) {
    // A failed read refuses this one command but leaves the flags as they are, so the next command
    // asks the database again.
    AReason = AdministratorReadFailure(e);
    return false;
  }
  LogInfo(QStringLiteral("Użytkownik %1 nie jest już aktywnym administratorem - ukryto funkcje "
                         "administracji.")
              .arg(user.Login));
  // An Id of 0 means the account was not found, and then both flags go down. The reference user
  // looks at this same object and sees the new flags; its Id does not change, so it can still be
  // remembered below.
  FSession.User.IsAdmin = stored.Id != 0 && stored.IsAdmin;
  FSession.User.IsActive = stored.Id != 0 && stored.IsActive;
  FRefusedUserId = user.Id;
  FRefusal = AReason;
  // Applies the permissions again with the lowered flags, which takes the administration commands
  // away while the session itself goes on.
  UpdateUserInfo();
  return false;
}

// The QPointer becomes null when this window is destroyed. A check still held by another window
// then refuses, without filling in a reason.
TAdministratorCheck TfrmWastrixProgramMain::AdministratorCheck() {
  // The windows may outlive a log out: they ask the session as it is then.
  return TAdministratorCheck([form = QPointer<TfrmWastrixProgramMain>(this)](QString& AReason) {
    return form && form->StillAdministrator(AReason);
  });
}

// The gate at the start of the administration commands. The account is read again for each
// command, and a refusal is shown under the command's own title.
bool TfrmWastrixProgramMain::AdministratorMayRun(const QString& ATitle) {
  QString reason;
  if (StillAdministrator(reason))
    return true;
  ShowErrorDialog(reason, ATitle);
  return false;
}

void TfrmWastrixProgramMain::ShowUsers() {
  if (!AdministratorMayRun(QStringLiteral("Użytkownicy")))
    return;
  if (!FCreateUsers)
    return;
  // The factory reads the session when the tab is made; the window keeps an administrator check,
  // so rights lost later still count in it.
  TAppMdi::Open(QStringLiteral("Uzytkownicy"), [this] { return FCreateUsers(FSession); });
}

void TfrmWastrixProgramMain::ShowConnections() {
  if (!AdministratorMayRun(QStringLiteral("Połączenia z bazą")))
    return;
  if (!FExecuteConnections)
    return;
  // The last argument prepares the form before it is used. The new settings do not touch the
  // running connection, as the message below tells the user.
  const bool saved =
      FExecuteConnections(FSession.ConfigFileName, AdministratorCheck(), [this](TfrmDbConnection& AForm) {
        // The program's own database is backed up and restored only through
        // "Kopia bazy", which lets go of it first.
        if (TWastrixProgramApp::IsConnected(FSession))
          AForm.SetProgramConnection(FSession.ConnectionParams);
        // Offers the backup only to an active administrator. The check handed over inside is asked
        // again at the time of the backup, since the rights may change while the form is open.
        if (FExecuteBackup && FSession.User.Id != 0 && FSession.User.IsAdmin && FSession.User.IsActive)
          AForm.SetBackupFunc([this](const TDbConnectionParams& AParams) {
            return FExecuteBackup(AParams, {}, AdministratorCheck());
          });
      });
  if (saved)
    ShowSuccessDialog(QStringLiteral("Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie "
                                     "działać po ponownym uruchomieniu programu."),
                      QStringLiteral("Zapisano ustawienia połączenia"));
}

void TfrmWastrixProgramMain::ShowBackup() {
  if (!FExecuteBackupForProgram)
    return;
  // Without the connection the flags cannot be read either.
  if (!TWastrixProgramApp::IsConnected(FSession)) {
    ShowErrorDialog(QStringLiteral("Brak połączenia z bazą danych."), QStringLiteral("Kopia bazy danych"));
    return;
  }
  if (!AdministratorMayRun(QStringLiteral("Kopia bazy danych")))
    return;
  // The restore needs two steps from this window: ReleaseDatabase() closes the tabs and the
  // connections and can answer no, and the second function restarts the program afterwards.
  FExecuteBackupForProgram(
      FSession.ConnectionParams, FSession.User.Login, [this] { return ReleaseDatabase(); },
      [this] {
        // The restart closes the window through closeEvent(). With this mark FormCloseQuery()
        // makes no automatic backup on the way.
        FAutoBackupDone = true;
        FRestartProgram();
      },
      FExecuteBackup, AdministratorCheck());
}

void TfrmWastrixProgramMain::ShowProgramSettings() {
  if (!AdministratorMayRun(QStringLiteral("Ustawienia")))
    return;
  if (FExecuteProgramSettings)
    FExecuteProgramSettings(FSession);
}

void TfrmWastrixProgramMain::ShowAbout() { ShowInfoDialog(AboutText(), QStringLiteral("O programie")); }

// ---------------------------------------------------------------------------
// Session commands

bool TfrmWastrixProgramMain::CloseTabs(const QString& ATitle) {
  const bool closed = TAppMdi::CloseAll();
  if (!closed)
    ShowInfoDialog(QStringLiteral("Zamknij otwarte okna programu (zakładki) i spróbuj ponownie."), ATitle);
  return closed;
}

bool TfrmWastrixProgramMain::ChangeCompany() {
  // While this is set, the timer's CheckSessionRequest() does nothing, so no forced logout cuts
  // into the dialog. The rollback restores the earlier value, not plain false: when
  // LogOutAndLogIn() calls this method the mark stays set until the outermost command ends.
  const QScopedValueRollback<bool> command(FInSessionCommand, true);
  if (!CloseTabs(QStringLiteral("Zmiana firmy")))
    return false;
  const int previous = FSession.Company.Id;
  // Choosing the same company again counts as no change: with 5 before, 5 gives false and 7 gives
  // true. LogOutAndLogIn() relies on this, since it calls here either when the user may not use
  // the current company or with the Id already at 0, when another choice is required.
  const bool changed = FExecuteSelectCompany(FSession) && FSession.Company.Id != previous;
  if (changed)
    LogInfo(QStringLiteral("Użytkownik %1 zmienił firmę na %2.")
                .arg(FSession.User.Login, FSession.Company.ShortName));
  UpdateUserInfo();
  return changed;
}

void TfrmWastrixProgramMain::ChangePassword() {
  const QScopedValueRollback<bool> command(FInSessionCommand, true);
  // Only too many wrong passwords end the program; the other outcomes leave the session as it is.
  if (FExecuteChangePassword(FSession.User) == loLocked) {
    LogError(QStringLiteral("Program zamknięty - przekroczono liczbę prób podania hasła przy "
                            "zmianie hasła (%1).")
                 .arg(FSession.User.Login));
    FTerminateProgram();
  }
}

void TfrmWastrixProgramMain::SwitchUser() {
  const QScopedValueRollback<bool> command(FInSessionCommand, true);
  // The tabs are asked while the old user is still logged in, so refusing to close one leaves that
  // session intact.
  if (!CloseTabs(QStringLiteral("Zmiana użytkownika")))
    return;
  LogOutAndLogIn();
}

// Ends the current session and runs the next login; the callers have already removed the tabs. The
// outcome is either a new user with a company they may use, or nobody logged in and the end of the
// program. There is no way back to the old user, even when the login is cancelled.
void TfrmWastrixProgramMain::LogOutAndLogIn(const QString& ANotice) {
  const QScopedValueRollback<bool> command(FInSessionCommand, true);
  // Read by FExecuteLogin when the login window opens. The rollback takes the text away at the
  // end, so the next ordinary login does not repeat it.
  const QScopedValueRollback<QString> notice(FLoginNotice, ANotice);
  const bool wasVisible = isVisible();
  if (wasVisible)
    hide();
  // A copy, because the session's user is emptied next while the log entries still need the login.
  const TUser old = FSession.User;
  LogInfo(QStringLiteral("Wylogowano użytkownika %1.").arg(old.Login));
  FSession.User = TUser();
  // A new login starts from the flags as stored.
  FRefusedUserId = 0;
  FRefusal.clear();
  if (FSession.UserLock) {
    try {
      // A failure is only logged: the user is already logged out here and must still get to the
      // login window.
      FSession.UserLock->Release();
    } catch (const std::exception& e) {
      LogError(QStringLiteral("Nie udało się zwolnić blokady użytkownika %1: %2")
                   .arg(old.Login, ExceptionMessage(e)));
    }
  }
  TWastrixProgramApp::BindWindowScale(FSession);

  // Starts as cancelled, so a login that throws before giving a result also ends the program.
  TLoginOutcome outcome = loCancelled;
  {
    // Shown again when somebody is logged in, however the steps below end;
    // meanwhile closing the login window with this one hidden is no reason
    // to end the message loop.
    struct TShowAgain {
      TfrmWastrixProgramMain* Form;
      bool WasVisible;
      bool QuitOnLastClosed;
      // Runs at the end of the block, after UpdateUserInfo(), so the window comes back with the
      // new user's texts. It stays hidden when nobody is logged in or when it was hidden before.
      // The setting to restore is read when the object is made, before the next line turns it off.
      ~TShowAgain() {
        if (WasVisible && Form->FSession.User.Id != 0)
          Form->show();
        QGuiApplication::setQuitOnLastWindowClosed(QuitOnLastClosed);
      }
    } showAgain{this, wasVisible, QGuiApplication::quitOnLastWindowClosed()};
    QGuiApplication::setQuitOnLastWindowClosed(false);

    TUser user;
    try {
      // The login fills a local user, and the session gets it only on success.
      outcome = FExecuteLogin(user);
      if (outcome == loSuccess) {
        FSession.User = user;
        TWastrixProgramApp::BindWindowScale(FSession);
        // The company as stored now: another program may have changed or
        // deleted it while nobody was logged in here.
        bool companyGone = false;
        if (FSession.Company.Id != 0 && FSession.Companies) {
          TCompany stored;
          // When the company is still there, the session takes the fresh record, so a changed name
          // or number shows at once. When it is gone, the flag is needed because the emptied
          // company looks the same as one never chosen.
          companyGone = !FSession.Companies->FindById(FSession.Company.Id, stored);
          if (companyGone) {
            LogInfo(QStringLiteral("Firma %1 została usunięta - wybór innej firmy.")
                        .arg(FSession.Company.ShortName));
            FSession.Company = TCompany();
          } else {
            FSession.Company = stored;
          }
        }
        // Four cases: company 5 found and allowed is applied; 5 found but not allowed leads to a
        // choice; 5 deleted leads to a choice as well, with the Id now 0; a session that had no
        // company goes to the last branch, and nothing is asked.
        if (FSession.Company.Id != 0 || companyGone) {
          if (!companyGone && UserHasCompanyAccess(user, FSession.Company.Id)) {
            TWastrixProgramApp::ApplyCompany(FSession);
          } else {
            if (!companyGone)
              LogInfo(QStringLiteral("Użytkownik %1 nie ma dostępu do firmy %2 - wybór innej firmy.")
                          .arg(user.Login, FSession.Company.ShortName));
            // A refused choice undoes the login that has just succeeded, because this user must
            // not go on with a company they have no access to.
            if (!ChangeCompany()) {
              LogInfo(QStringLiteral("Program zamknięty - użytkownik %1 nie wybrał firmy, do której "
                                     "ma dostęp.")
                          .arg(user.Login));
              FSession.User = TUser();
              outcome = loCancelled;
            }
          }
        } else {
          TWastrixProgramApp::ApplyCompany(FSession);
        }
      }
    } catch (...) {
      // The old user is gone and the new one has no rights (or no company):
      // the program cannot go on, so the failure ends it like a cancelled
      // login, with nobody logged in.
      FSession.User = TUser();
      HandleException(std::current_exception());
      outcome = loCancelled;
    }
    if (outcome != loSuccess)
      FSession.User = TUser();
    UpdateUserInfo();
    // Empties the texts that UpdateUserInfo() has just written, the version included, as the
    // program is about to end.
    if (outcome != loSuccess)
      for (int i = 0; i < FStatusBar->PaneCount(); ++i)
        FStatusBar->Pane(i)->setText(QString());
  }
  if (outcome == loSuccess) {
    // The messages start again with the settings of the new session. The session timer needs no
    // restart: it kept running, held back by FInSessionCommand.
    FMessages->Start(TWastrixProgramApp::MessageSettings(FSession));
    return;
  }
  LogInfo(outcome == loLocked ? QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób "
                                               "logowania.")
                              : QStringLiteral("Program zamknięty - logowanie anulowane."));
  FTerminateProgram();
}

// The tabs go before the connections because their windows work through them. On false nothing has
// been released and the restore must not go on. Once the connections are gone, the mark keeps the
// closing from trying a backup.
bool TfrmWastrixProgramMain::ReleaseDatabase() {
  if (!CloseTabs(QStringLiteral("Odtworzenie bazy danych")))
    return false;
  TWastrixProgramApp::ReleaseConnections(FSession);
  FAutoBackupDone = true;
  return true;
}

// ---------------------------------------------------------------------------
// The session watcher

int TfrmWastrixProgramMain::SessionWatchInterval() const { return FSessionWatch->interval(); }

void TfrmWastrixProgramMain::SetSessionWatchInterval(int AMilliseconds) {
  // On a running timer Qt begins the count again with the new interval. The value is also part of
  // the waiting limit that the users window gives to the sessions window.
  FSessionWatch->setInterval(AMilliseconds);
}

// True means that a request was found and the user was logged out, whether or not anybody logged
// in afterwards. When something else is in progress it returns false, and the request is looked
// for again at the next tick.
bool TfrmWastrixProgramMain::CheckSessionRequest() {
  // A modal window (a login, a question, an editor) finishes first.
  if (FInSessionCommand || QApplication::activeModalWidget() || !FSession.UserLock || FSession.User.Id == 0)
    return false;
  TUserSessionInfo request;
  try {
    if (!FSession.UserLock->TakeoverRequested(request)) {
      FSessionWatchFailed = false;
      return false;
    }
  } catch (const std::exception& e) {
    // Said once until the table answers again.
    if (!FSessionWatchFailed)
      LogWarning(QStringLiteral("Nie udało się sprawdzić żądań wylogowania użytkownika %1: %2")
                     .arg(FSession.User.Login, ExceptionMessage(e)));
    // Three failures in a row give one warning: the first logs and sets this, the next two stay
    // silent. A later answer without a request clears it, and a new failure is logged again.
    FSessionWatchFailed = true;
    return false;
  }
  const QString computer = request.ComputerName.isEmpty() ? QStringLiteral("-") : request.ComputerName;
  // An empty name means that the same account logged in elsewhere and takes the session over;
  // otherwise it names the administrator who asked for the logout. The log entry and the login
  // notice both follow this.
  const bool takeover = request.RequestedBy.isEmpty();
  LogInfo(takeover ? QStringLiteral("Sesję użytkownika %1 przejmuje program na komputerze %2 - "
                                    "wylogowanie.")
                         .arg(FSession.User.Login, computer)
                   : QStringLiteral("Administrator %1 zażądał wylogowania użytkownika %2 (komputer %3) - "
                                    "wylogowanie.")
                         .arg(request.RequestedBy, FSession.User.Login, computer));
  // Set already here, not only in LogOutAndLogIn(), so that it also covers the freeing of the
  // tabs.
  const QScopedValueRollback<bool> command(FInSessionCommand, true);
  // The other program waits for the lock: nothing is asked, the tabs go.
  TAppMdi::FreeAll();
  // The login window says first why the user is there.
  LogOutAndLogIn(
      takeover
          ? QStringLiteral("Twoja sesja została przejęta przez program na komputerze %1, w "
                           "którym zalogowano się na Twoje konto.")
                .arg(computer)
          : QStringLiteral("Administrator %1 zakończył Twoją sesję w programie.").arg(request.RequestedBy));
  return true;
}

// ---------------------------------------------------------------------------
// Closing

void TfrmWastrixProgramMain::closeEvent(QCloseEvent* AEvent) {
  bool canClose = false;
  // A failure on the way keeps the window open.
  const bool ran = RunGuarded([&] {
    // The tab windows are asked first; those that agree are closed.
    canClose = TAppMdi::CloseAll();
    // Gets the answer of the tabs: if one refused, no backup is made and the window stays.
    FormCloseQuery(canClose);
    if (canClose)
      FormClose();
  });
  // Both are needed. When the backup throws, canClose is already true, and only ran tells that the
  // closing did not go through.
  if (ran && canClose)
    AEvent->accept();
  else
    AEvent->ignore();
}

void TfrmWastrixProgramMain::FormCloseQuery(bool& ACanClose) {
  if (!ACanClose || FAutoBackupDone)
    return;
  // Marked before the backup starts, so it is tried once at most. If it fails, the window stays
  // open, and the next attempt closes it without trying again.
  FAutoBackupDone = true;
  if (FAutoBackupAtClose && TWastrixProgramApp::IsConnected(FSession))
    FAutoBackupAtClose(FSession);
}

void TfrmWastrixProgramMain::FormClose() { TAppMdi::FreeAll(); }

void TfrmWastrixProgramMain::FormDestroy() {
  // Stopped first, so no check for a logout request starts while the window is being taken apart.
  if (FSessionWatch)
    FSessionWatch->stop();
  // Only the window that TAppMdi still holds as its main form may shut it down. The callback is
  // cleared before the tabs are freed, so their removal cannot call TabsChanged() on a window that
  // is being destroyed.
  if (TAppMdi::MainForm() == this) {
    TAppMdi::OnChanged = {};
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
  }
  // The listener calls ColourHint() on this window and must not outlive it.
  RemoveThemeListener(this);
  SetHeaderCompanyText(QString());
  if (AppMainWindow() == this)
    SetAppMainWindow(nullptr);
  // After a failed login the user is empty and LogOutAndLogIn() has already logged the end, so
  // this entry belongs to an ordinary close.
  if (FSession.User.Id != 0)
    LogInfo(QStringLiteral("Zamknięto program (użytkownik %1).").arg(FSession.User.Login));
}
