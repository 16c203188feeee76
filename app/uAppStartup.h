#pragma once
// The start and stop services of a program: the unhandled-exception handler,
// the connect loop over the connection list, the per-user window scale, the
// choice of a company, the release of the connections and objects of a run
// and the restart of the program file. Program-neutral: the program's driver
// passes its title, key and product code. No state of its own beyond what it
// hands to the process-wide services (exception handler, window-scale hook,
// the log's connection). Everything runs on the UI thread.

#include "uAppError.h"
#include "uCompany.h"
#include "uCompanyForm.h"
#include "uDbConnectionConfig.h"
#include "uLoginForm.h"
#include "uUser.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TdmDatabase;
class TCompanyRepository;
class TUserRepository;
class TUserSessionLock;

WASTRIX_DECLARE_ERROR(EAppStartup, EAppError);

// The connection editor of database administration on a connection list
// file; true when the user saved the list. Empty while that window is not part
// of the program: the start then offers no way to the connection settings.
extern std::function<bool(const QString& AFileName)> DbConnectionEditorHook;

// Starts a program file without arguments in a working folder; true when it
// started. Tests replace it so that nothing is started.
extern std::function<bool(const QString& AProgram, const QString& AFolder)> ProgramStartHook;

// The session lock and the second connection it runs on (SQL Server only);
// the lock goes before its connection.
struct TAppUserLock {
  std::unique_ptr<TdmDatabase> StationDatabase;
  std::unique_ptr<TUserSessionLock> Lock;
};

class TAppStartup {
public:
  // Appearance and window scale, the exception handler, the title that
  // database administration names new databases after; nothing is logged.
  static void Initialize(const QString& ATitle);
  // The log line of a start of the program: "Uruchomiono program <title>.".
  static void LogStart(const QString& ATitle);
  // The application's handler of unhandled exceptions.
  static void HandleException(const std::exception_ptr& AError);
  // Logs and shows the exception; nothing for none and for the silent abort.
  static void ShowException(const std::exception_ptr& AError);

  // "major.minor.release.build" of the program file (empty name: the running
  // program); empty for a file without a version.
  static QString ProgramVersion(const QString& AFileName = QString());
  // "<provider>: <server> / <database>", parts left out when empty.
  static QString ConnectionDescription(const TDbConnectionParams& AParams);

  // A data module connected to the default connection of the list file
  // (empty: the list beside the program); null with the reason. Never raises
  // for a missing, unreadable or empty list or a failed connect.
  static std::unique_ptr<TdmDatabase> ConnectDefault(QString& AFileName, TDbConnectionParams& AConnection,
                                                     QString& AError);
  // True when the default connection of the list is a SQL Server database
  // that the server said does not exist; AConnection is that connection.
  static bool IsDatabaseMissing(const QString& AFileName, TDbConnectionParams& AConnection);
  // ConnectDefault until it succeeds or the user ends the program; a missing
  // SQL Server database is offered for creation.
  // Null when the user ended the program.
  static std::unique_ptr<TdmDatabase> ConnectInteractive(QString& AFileName,
                                                         TDbConnectionParams& AConnection);

  // The session lock's check of a user at login (the cursor back to normal
  // afterwards); none without a lock.
  static TCheckUserFunc UserCheck(TUserSessionLock* ALock);
  // Remember-me of this program and database on the login window, the
  // station being this computer; none without a repository or a data module.
  static TLoginConfigureProc RememberedLoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                                  const QString& AProgramKey);
  // The user check, then at the first run "Admin" with the hint where the
  // initial password is kept, otherwise the remembered login; a notice (why
  // the user was logged out) is the status the window opens with.
  static TLoginConfigureProc LoginSetup(TUserRepository* AUsers, TdmDatabase* ADatabase,
                                        const QString& AProgramKey, TUserSessionLock* ALock,
                                        bool AAdminCreated, const QString& ANotice = QString());
  static TLoginOutcome LoginDialog(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& ATitle,
                                   const QString& AProgramKey, TUserSessionLock* ALock, bool AAdminCreated,
                                   TUser& AUser, const QString& ANotice = QString());
  // LoginDialog; false (and logged) for a lock-out or a cancel.
  static bool Login(TUserRepository* AUsers, TdmDatabase* ADatabase, const QString& ATitle,
                    const QString& AProgramKey, TUserSessionLock* ALock, bool AAdminCreated, TUser& AUser);

  // The one-session-per-user lock under the product code: on SQL Server (not
  // a Compact file) on a second connection with the same parameters, else on
  // the program's connection; none while the data module is not connected.
  // Never raises: a lock that cannot be prepared is logged and none is
  // returned, so the program works without it.
  static TAppUserLock OpenUserLock(TdmDatabase* ADatabase, const TDbConnectionParams& AConnection,
                                   const QString& AProduct);
  // The hourglass for the whole application, set once however often asked.
  static void SetScreenWaitCursor();
  // Drops every override cursor, not only its own, so that no failure of the
  // start leaves the hourglass behind.
  static void ResetScreenCursor();

  // With a repository and a stored user, a window scale saved from now on is
  // also stored for that user; otherwise nothing is stored per user.
  static void BindWindowScale(TUserRepository* AUsers, const TUser& AUser);

  // The companies the filter accepts; one of them without asking when
  // AAlwaysAsk is false and it is the only one, otherwise the company choice
  // window, where only with ACanManage companies may be added and changed
  // (each time ACheck allows it). True when a company was chosen (it is then
  // in ACompany and logged).
  static bool SelectCompany(TCompanyRepository* ACompanies, TCompany& ACompany, bool AAlwaysAsk,
                            const TCompanyRegistryLookupFunc& ALookup, const TCompanyFilterFunc& AFilter,
                            bool ACanManage, const TAdministratorCheck& ACheck);

  // Drops the per-user scale hook and takes the data module's connection away
  // from the log when the log writes through it.
  static void Detach(TdmDatabase* ADatabase);
  // Before a restore: releases the lock (a failure is logged), detaches the
  // log, disconnects the second connection and then the program's. The
  // objects stay.
  static void ReleaseConnections(TdmDatabase* ADatabase, TdmDatabase* AStationDatabase,
                                 TUserSessionLock* ALock);
  // Starts the running program file again; false (and logged) when it did not
  // start. The caller ends its own process either way.
  static bool Restart(const QString& ATitle);
};
