#pragma once
// One login session per program user and product code. The lock itself lives
// outside the tables: on SQL Server an application lock owned by the database
// session of the connection given (the start-up driver opens a second one for
// it), on file databases an exclusive lock on a lock file in the system
// temporary folder, which the kernel drops when the holding process dies.
// Beside the lock, the table "uzytkownik_sesja" (module "UzytkownicySesje")
// tells others which computer holds a session and since when, and carries
// takeover and logout requests.
//
// Every call runs on the caller's thread; the class has no lock of its own.

#include "uAppError.h"
#include "uDbMigrations.h"
#include "uUser.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDbConnection;

WASTRIX_DECLARE_ERROR(EUserSessionLock, EAppError);

inline constexpr const char16_t* UserSessionMigrationModule = u"UzytkownicySesje";
inline constexpr int UserSessionSchemaVersion = 3;

// The statements of one step of the module "UzytkownicySesje" (1 to 3) in a dialect.
TSqlStatements UserSessionSchemaSql(const TSqlDialect& dialect, int version);
// Registers the module "UzytkownicySesje", steps 1 to 3.
void RegisterUserSessionMigrations(TDbMigrator& migrator);

// The session that holds a lock (computer and start), or a pending request
// (requesting computer, its time and the requesting administrator). Times are
// UTC date-times; a null one means none.
struct TUserSessionInfo {
  QString ComputerName;
  QDateTime StartedAt;
  QString RequestedBy;
};

// One line of the administrators' list of sessions.
struct TUserSessionEntry {
  qint32 UserId = 0;
  QString Login;
  QString UserName;
  QString ComputerName;
  QDateTime StartedAt; // UTC
  bool LogoutRequested = false;
  bool IsCurrent = false;
};

using TUserSessionEntries = QList<TUserSessionEntry>;

class TUserSessionLock {
public:
  using TConfirmTakeoverFunc = std::function<bool(const QString& AQuestion)>;
  using TWaitProc = std::function<void()>;

  static constexpr int DefaultTakeoverWaitMs = 15000;
  static constexpr int TakeoverRoundMs = 250;

  // Raises EUserSessionLock without a connection or with a product code that
  // is empty after trimming. An empty computer name means this computer's.
  // No statement runs.
  TUserSessionLock(TDbConnection* AConnection, const QString& AProduct,
                   const QString& AComputerName = QString());
  // Releases, swallowing any error.
  ~TUserSessionLock();
  TUserSessionLock(const TUserSessionLock&) = delete;
  TUserSessionLock& operator=(const TUserSessionLock&) = delete;

  // Asked whether to take over a session held elsewhere (optional).
  TConfirmTakeoverFunc ConfirmTakeoverFunc;
  // Called once per round while a takeover is awaited (optional).
  TWaitProc WaitProc;
  // How long CheckLogin waits for a takeover.
  int TakeoverWaitMs = DefaultTakeoverWaitMs;

  // The user whose lock this instance holds, 0 for none.
  qint32 UserId() const { return FUserId; }
  const QString& Product() const { return FProduct; }
  const QString& ComputerName() const { return FComputerName; }
  bool SqlServer() const { return FSqlServer; }
  // 16 hexadecimal characters naming the database file; empty on SQL Server.
  const QString& Scope() const { return FScope; }
  // "VYX_<product>[_<scope>]_Uzytkownik_<id>".
  QString LockName(qint32 AUserId) const;

  // Takes the user's lock for this instance and writes the session row; false
  // with the holder's computer and start in AInfo when someone else holds it.
  bool Acquire(qint32 AUserId, TUserSessionInfo& AInfo);
  // Deletes the row and frees the lock held; nothing when none is held.
  void Release();
  // The computer and start of the user's row, an empty record without one.
  TUserSessionInfo SessionInfo(qint32 AUserId);
  // The login-time check with the optional takeover; never raises (a failure
  // of the lock lets the user in and is logged). False with the message to show.
  bool CheckLogin(const TUser& AUser, QString& AMessage);
  // Asks the user's session to end; true when the user has a session row.
  bool RequestTakeover(qint32 AUserId);
  bool RequestLogout(qint32 AUserId, const QString& AAdministrator);
  // Whether someone asked the held session to end; false when none is held.
  bool TakeoverRequested(TUserSessionInfo& AInfo);
  // Whether anybody holds the user's lock.
  bool IsActive(qint32 AUserId);
  // The live sessions of the product, by user name.
  TUserSessionEntries Sessions();

  static QString BusyMessage(const QString& AUserName, const TUserSessionInfo& AInfo);
  static QString TakeoverQuestion(const QString& AUserName, const TUserSessionInfo& AInfo);

private:
  void PrepareSchema();
  // Takes the named lock: true and the held descriptor (file databases) when taken.
  bool TakeLock(const QString& AName, int& AHandle);
  void FreeLock(const QString& AName, int AHandle);
  bool CheckLoginSteps(const TUser& AUser, QString& AMessage);

  TDbConnection* FConnection;
  QString FProduct;
  QString FComputerName;
  bool FSqlServer = false;
  QString FScope;
  qint32 FUserId = 0;
  int FHandle = -1;
  bool FSchemaReady = false;
  bool FInCheckLogin = false;
};
