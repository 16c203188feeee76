#pragma once
// The program's main window: the ribbon whose commands open the working
// windows as tabs, the session commands (company, password, log out), the
// status bar and the welcome panel shown while no tab is open. It works on a
// copy of the program session that shares the session's objects; the
// ribbon follows the rights of the logged-in user in the chosen company.
//
// While the window holds the user's session lock it looks every few seconds
// whether another program asked the session to end (a takeover at login, or
// an administrator's logout request) and then logs the user out.

#include "uAdministratorCheck.h"
#include "uDbBackupForm.h"
#include "uDbConnectionForm.h"
#include "uLoginForm.h"
#include "uMenuPermissions.h"
#include "uWastrixProgramApp.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class TAppRibbon;
class TAppRibbonGroup;
class TAppRibbonTab;
class TAppStatusBar;
class TAppTabHost;
class TAppMessagesNotifier;

// The login of "Wyloguj".
using TWastrixProgramLoginFunc = std::function<TLoginOutcome(TUser& AUser)>;
// The password change of the logged-in user.
using TWastrixProgramPasswordFunc = std::function<TLoginOutcome(const TUser& AUser)>;
// The company choice on the session; true when a company was chosen.
using TWastrixProgramCompanyFunc = std::function<bool(TWastrixProgramSessionView& ASession)>;
// The register settings of the context's company; true when saved.
using TWastrixProgramSettingsFunc = std::function<bool(const TBdoContext& AContext)>;
// The backup window run for the program: logs and reports a restore and
// restarts; true when the database was released.
using TDbBackupForProgramFunc =
    std::function<bool(const TDbConnectionParams& AParams, const QString& ALogin,
                       const TDbBackupReleaseFunc& ARelease, const std::function<void()>& ARestart,
                       const TDbBackupExecuteFunc& AWindow, const TAdministratorCheck& ACheck)>;
// A register window of the context's company, opened as a tab by its key.
using TBdoWindowFactory = std::function<QWidget*(const TBdoContext& AContext)>;
// Opens a register list window that registers its own tab.
using TBdoWindowOpenProc = std::function<void(const TBdoContext& AContext)>;
// A window over the session (the user list); the session lives as long as
// the main window.
using TSessionWindowFactory = std::function<QWidget*(const TWastrixProgramSessionView& ASession)>;
using TSessionProc = std::function<void(const TWastrixProgramSessionView& ASession)>;

class TfrmWastrixProgramMain : public QMainWindow {
  Q_OBJECT
public:
  static constexpr int DefaultSessionWatchMs = 3000;

  explicit TfrmWastrixProgramMain(QWidget* AParent = nullptr);
  ~TfrmWastrixProgramMain() override;

  void Initialize(const TWastrixProgramSessionView& ASession);
  void UpdateUserInfo();
  QString CompanyText() const;
  QString AboutText() const;

  // Register commands.
  void ShowTransferCards();
  void ShowRecordCards();
  void ShowMunicipalTransferCards();
  void ShowMunicipalRecordCards();
  void ShowReport();
  void ShowPackaging();
  void ShowBdoSettings();
  // Administration commands.
  void ShowUsers();
  void ShowConnections();
  void ShowBackup();
  void ShowProgramSettings();
  void ShowAbout();

  // The logged-in user, as stored now, still an active administrator; when
  // not, his flags in the session follow the database at once (the
  // administration commands hide) and AReason says why.
  bool StillAdministrator(QString& AReason);
  // The same for the administration windows.
  TAdministratorCheck AdministratorCheck();

  // Session commands and closing.
  bool CloseTabs(const QString& ATitle);
  bool ChangeCompany();
  void ChangePassword();
  void SwitchUser();
  bool ReleaseDatabase();

  // The session watcher: one look at the session table now; true when the
  // user was logged out on a request.
  bool CheckSessionRequest();
  int SessionWatchInterval() const;
  void SetSessionWatchInterval(int AMilliseconds);
  const QTimer* SessionWatch() const { return FSessionWatch; }

  // Why the login of "Wyloguj" is asked, while it is (the session taken over
  // or ended by an administrator); empty otherwise.
  const QString& LoginNotice() const { return FLoginNotice; }
  const TWastrixProgramSessionView& Session() const { return FSession; }
  TWastrixProgramSessionView& Session() { return FSession; }
  TMenuPermissions* MenuPermissions() const { return FMenuPermissions; }
  TAppRibbon* Ribbon() const { return FRibbon; }
  TAppStatusBar* StatusBar() const { return FStatusBar; }
  QWidget* Welcome() const { return FWelcome; }
  bool WelcomeShown() const;
  bool AutoBackupDone() const { return FAutoBackupDone; }
  TAppMessagesNotifier* Messages() const { return FMessages; }

  // The ribbon's parts, by the names of the table of buttons.
  TAppRibbonTab *FHomeTab = nullptr, *FAdminTab = nullptr, *FHelpTab = nullptr;
  TAppRibbonGroup *FWasteBar = nullptr, *FReportsBar = nullptr, *FBdoBar = nullptr, *FSessionBar = nullptr,
                  *FAdminBar = nullptr, *FHelpBar = nullptr;
  QAction *FKpoButton = nullptr, *FKeoButton = nullptr, *FKpokButton = nullptr, *FKeokButton = nullptr,
          *FReportButton = nullptr, *FPackagingButton = nullptr, *FBdoSettingsButton = nullptr,
          *FCompanyButton = nullptr, *FPasswordButton = nullptr, *FLogoutButton = nullptr,
          *FExitButton = nullptr, *FUsersButton = nullptr, *FConnectionsButton = nullptr,
          *FBackupButton = nullptr, *FSettingsButton = nullptr, *FAboutButton = nullptr;
  QLabel *FWelcomeLabel = nullptr, *FUserLabel = nullptr, *FDatabaseLabel = nullptr, *FHintLabel = nullptr;

  // Hooks, filled with their defaults at creation.
  TWastrixProgramLoginFunc FExecuteLogin;
  TWastrixProgramPasswordFunc FExecuteChangePassword;
  TWastrixProgramCompanyFunc FExecuteSelectCompany;
  TDbBackupExecuteFunc FExecuteBackup;
  // The connection editor of "Połączenia z bazą", which may offer "Kopia..."
  // of other databases; filled by the program's main block. The editor of
  // the start asks no administrator and never serves here.
  std::function<bool(const QString& AFileName, const TAdministratorCheck& ACheck,
                     const TfrmDbConnection::TConfigureProc& AConfigure)>
      FExecuteConnections;
  TWastrixProgramSettingsFunc FExecuteBdoSettings;
  std::function<void()> FTerminateProgram;
  std::function<void()> FRestartProgram;

  // Windows built in folders above this one (the register windows, database
  // administration) or not written yet; filled by the program's main block
  // once they exist. An empty one keeps its command hidden.
  TBdoWindowFactory FCreateTransferCards;         // "BDO_KPO"
  TBdoWindowFactory FCreateRecordCards;           // "BDO_KEO"
  TBdoWindowOpenProc FOpenMunicipalTransferCards; // "BDO_KPOK"
  TBdoWindowOpenProc FOpenMunicipalRecordCards;   // "BDO_KEOK"
  TBdoWindowFactory FCreateReport;                // "BDO_REPORT"
  TBdoWindowFactory FCreatePackaging;             // "BDO_PACKAGING"
  TSessionWindowFactory FCreateUsers;             // "Uzytkownicy"; the user list by default
  TDbBackupForProgramFunc FExecuteBackupForProgram;
  TSessionProc FExecuteProgramSettings;
  // The automatic backup at close (database administration); runs on the
  // first close that may happen, while connected.
  TSessionProc FAutoBackupAtClose;

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void FormCreate();
  void FormCloseQuery(bool& ACanClose);
  void FormClose();
  void FormDestroy();
  void BuildRibbon();
  TAppRibbonTab* AddRibbonTab(const QString& ACaption);
  TAppRibbonGroup* AddRibbonGroup(TAppRibbonTab* ATab, const QString& ACaption);
  QAction* AddRibbonButton(TAppRibbonGroup* ABar, const QString& ACaption, const QString& AHint,
                           TAppIcon AIcon, std::function<void()> AOnClick);
  void BuildStatusBar();
  void BuildWelcome();
  QLabel* AddWelcomeLabel(QWidget* AParent);
  void ColourHint();
  void BindPermissions();
  void TabsChanged();
  void LogAppearanceChange(const QString& AText);
  bool CanOpenRegisterWindow(const QString& ATitle);
  // An administration command asks the database before it runs.
  bool AdministratorMayRun(const QString& ATitle);
  void OpenRegisterTab(const QString& ATitle, const QString& AKey, const TBdoWindowFactory& AFactory);
  void OpenRegisterList(const QString& ATitle, const TBdoWindowOpenProc& AOpen);
  // "Wyloguj" after the tabs are closed: log out, release the lock, log in;
  // the login window opens with ANotice when there is one.
  void LogOutAndLogIn(const QString& ANotice = QString());

  TWastrixProgramSessionView FSession;
  TMenuPermissions* FMenuPermissions = nullptr;
  TAppRibbon* FRibbon = nullptr;
  TAppStatusBar* FStatusBar = nullptr;
  QStackedWidget* FMiddle = nullptr;
  QWidget* FWelcome = nullptr;
  TAppTabHost* FTabHost = nullptr;
  QLabel* FLogo = nullptr;
  bool FAutoBackupDone = false;
  TAppMessagesNotifier* FMessages = nullptr;
  QTimer* FSessionWatch = nullptr;
  // A session command under way: the watcher keeps out of it.
  bool FInSessionCommand = false;
  // Ribbon commands running now (one inside another through a nested loop).
  int FCommandsRunning = 0;
  bool FSessionWatchFailed = false;
  // Why the administration was taken from the user of that id in this
  // session (his account switched off, deleted or his right removed).
  qint32 FRefusedUserId = 0;
  QString FRefusal;
  QString FLoginNotice;
};
