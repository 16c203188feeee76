#pragma once
// The program's run: the session of one run, the start that fills it step by
// step (connection list, first-run database choice, connection, schema,
// repositories), the operations the main window calls on its view of the
// session, and the release at the end with the restart after a restore.
// Everything runs on the UI thread.

#include "uAdministratorCheck.h"
#include "uAppMessageDownload.h"
#include "uBdoUi.h"
#include "uCompany.h"
#include "uDbConnectionConfig.h"
#include "uUser.h"

#include <QString>

#include <functional>
#include <memory>

class TdmDatabase;
class TBdoRepository;
class TCompanyRepository;
class TProgramParameters;
class TUserRepository;
class TUserSessionLock;

// What the windows are handed: the run's objects, borrowed from the session
// that owns them, and the run's values as they were when it was taken.
struct TWastrixProgramSessionView {
  TdmDatabase* Database = nullptr;
  TUserRepository* Users = nullptr;
  TProgramParameters* Parameters = nullptr;
  TDbConnectionParams ConnectionParams;
  TBdoRepository* Bdo = nullptr;
  // The second connection of the session lock, on SQL Server only.
  TdmDatabase* StationDatabase = nullptr;
  // Null when the lock could not be prepared.
  TUserSessionLock* UserLock = nullptr;
  TCompanyRepository* Companies = nullptr;
  TCompany Company;
  // Id 0: nobody is logged in.
  TUser User;
  QString ConfigFileName;
  QString ConnectionName;
  QString ConnectionInfo;
  // What the start did that the main window's status tells (the backup the
  // reminder made); empty when nothing.
  QString StartNotice;
};

// One per run, the owner of what the run opens. Members go in the reverse
// order of their declaration: the repositories, the lock, its second
// connection and last the data module on whose connection they all run.
class TWastrixProgramSession {
public:
  TWastrixProgramSession();
  ~TWastrixProgramSession();
  TWastrixProgramSession(const TWastrixProgramSession&) = delete;
  TWastrixProgramSession& operator=(const TWastrixProgramSession&) = delete;

  TWastrixProgramSessionView View() const;
  // The operations of the windows take a view.
  operator TWastrixProgramSessionView() const { return View(); }

  std::unique_ptr<TdmDatabase> Database;
  // The second connection of the session lock, on SQL Server only.
  std::unique_ptr<TdmDatabase> StationDatabase;
  // Null when the lock could not be prepared.
  std::unique_ptr<TUserSessionLock> UserLock;
  std::unique_ptr<TUserRepository> Users;
  std::unique_ptr<TProgramParameters> Parameters;
  std::unique_ptr<TCompanyRepository> Companies;
  std::unique_ptr<TBdoRepository> Bdo;
  TDbConnectionParams ConnectionParams;
  TCompany Company;
  // Id 0: nobody is logged in.
  TUser User;
  QString ConfigFileName;
  QString ConnectionName;
  QString ConnectionInfo;
  QString StartNotice;
};

// A constant text of the program (its names below, function codes) as a string.
QString ProgramText(const char16_t* AText);

// The backup reminder of the start (database administration's); its backup
// asks the check first. Tests of the whole start put it aside.
extern std::function<bool(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                          const TAdministratorCheck& ACheck, QString* ANotice)>
    BackupReminderHook;

class TWastrixProgramApp {
public:
  static constexpr const char16_t* ProgramTitle = u"Wastrix - ewidencja odpadów";
  static constexpr const char16_t* ProgramKey = u"Wastrix";
  static constexpr const char16_t* ProductCode = u"VYX_WASTRIX";

  static constexpr const char16_t* LocalConnectionName = u"Wastrix - baza lokalna";
  static constexpr const char16_t* LocalDatabaseFileName = u"Wastrix.db";
  static constexpr const char16_t* SiblingProgramFileName = u"Tabulon.exe";
  static constexpr const char16_t* SiblingConnectionName = u"Tabulon";

  // The start; true lets the main window open. False: the start ended (the
  // reason is logged and, where the user must know, shown).
  static bool Run(TWastrixProgramSession& ASession);
  // The start as far as the settings: the start-up services, the connection
  // list beside the program read with the installation settings it is sealed
  // with; then, in AReport, where the installation settings, the list and the
  // log lie and the default connection. False (the reason in AReport) when
  // the list cannot be read. The installation's check starts the program so.
  static bool CheckSettings(TWastrixProgramSession& ASession, QString& AReport);
  // Takes the log and the window scale off the session's connection, frees
  // what the session owns and clears it.
  static void ReleaseSession(TWastrixProgramSession& ASession);
  // Set by the main window after a restore from a backup.
  static void RequestRestart();
  static bool RestartRequested();
  // Starts the program again when asked to (once).
  static void RestartIfRequested();

  // Session operations of the main window.
  static bool IsConnected(const TWastrixProgramSessionView& ASession);
  static bool HasUser(const TWastrixProgramSessionView& ASession);
  static bool HasCompany(const TWastrixProgramSessionView& ASession);
  static TBdoAccess BdoAccess(const TWastrixProgramSessionView& ASession);
  // A fresh context for a register window (HTTPS transport); raises without
  // the register repository.
  static TBdoContext BdoContext(const TWastrixProgramSessionView& ASession);
  // A company the session user may work in; without a choice window when
  // AAlwaysAsk is false and exactly one is allowed. The user's flags and
  // companies are read again first; adding and editing companies is offered
  // to an administrator whom ACheck allows, and asked again before each
  // editor. True when chosen; however it ends, the session then holds the
  // company as stored (none when the user lost access to it) and the user's
  // rights for it.
  static bool SelectCompany(TWastrixProgramSessionView& ASession, bool AAlwaysAsk,
                            const TAdministratorCheck& ACheck);
  // The session user's flags, companies and roles as stored now.
  static void RefreshUser(TWastrixProgramSessionView& ASession);
  // The user's role rights for the session's company (0 when none).
  static void ApplyCompany(TWastrixProgramSessionView& ASession);
  // The same on the session itself (the start's choice).
  static bool SelectCompany(TWastrixProgramSession& ASession, bool AAlwaysAsk,
                            const TAdministratorCheck& ACheck);
  // The check of the start's windows after the login: the logged-in user as
  // stored, every time it is asked.
  static TAdministratorCheck StartCheck(const TWastrixProgramSessionView& ASession);
  static void ApplyCompany(TWastrixProgramSession& ASession);
  // Every company, as the user windows list them.
  static TUserCompanyInfos UserCompanies(const TWastrixProgramSessionView& ASession);
  static void BindWindowScale(const TWastrixProgramSessionView& ASession);
  // Before a restore; the objects stay for ReleaseSession.
  static void ReleaseConnections(const TWastrixProgramSessionView& ASession);
  // The automatic backup at the main window's close, while connected.
  static void AutoBackupAtClose(const TWastrixProgramSessionView& ASession);
  // After the company choice: an administrator is reminded of an overdue
  // backup, which ACheck allows. What the backup made on the reminder came
  // to; empty when none was made.
  static QString RemindBackup(const TWastrixProgramSessionView& ASession, const TAdministratorCheck& ACheck);
  static QString ProgramVersion();
  // The message feed of the session: the service, token and key of the
  // installation settings, the program's connection and the logged-in user.
  static TAppMessageSettings MessageSettings(const TWastrixProgramSessionView& ASession);

  // Steps of the start.
  static void RegisterPermissionModules();
  // The first steps of every start: the start-up services, the name of the
  // connection list, what writes cut short left beside the kept files.
  static void BeginRun(TWastrixProgramSession& ASession);
  static void SetConnection(TWastrixProgramSession& ASession, const TDbConnectionParams& AConnection);
  // Checks the provider, migrates every registered module, puts the log's
  // table on the connection and creates the repositories (the administrator
  // "Admin" in an empty user table). False with the reason.
  static bool PrepareDatabase(TWastrixProgramSession& ASession, bool& AAdminCreated, QString& AError);
  // The session lock; the program works on without one.
  static void OpenUserLock(TWastrixProgramSession& ASession);

  // The first-run choice of the program's database.
  // True also for a list that exists but cannot be read: the connect step
  // reports that.
  static bool HasDefaultConnection(const QString& AFileName);
  // False ends the start.
  static bool ChooseFirstDatabase(TWastrixProgramSession& ASession);
  // "<shared data folder>/Vid Arividur/Wastrix", or "Dane" in the program's
  // folder when there is no shared data folder.
  static QString DataFolder();
  static QString DefaultDatabaseFile();
  static TDbConnectionParams LocalConnectionParams(const QString& AFileName);
  // The default connection of Tabulon's list in the folder (empty: the
  // program's folder); false without one.
  static bool SiblingConnection(TDbConnectionParams& AConnection, const QString& AFolder = QString());
  // Adds or replaces the connection, makes it the default and saves the list.
  static bool SaveDefaultConnection(const QString& AFileName, const TDbConnectionParams& AConnection,
                                    QString& AError);
};
