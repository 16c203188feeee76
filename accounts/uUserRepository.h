#pragma once
// The only reader and writer of the user, role and right tables, the logins
// and the remembered logins. Runs its SQL on a borrowed connection of the
// program database; the tables come from the migration module "Uzytkownicy".
//
// Every multi-table write runs in one transaction, joined to the caller's when
// one is open. Refusals are raised as EUserError before anything is written.

#include "uDbMigrations.h"
#include "uUser.h"

#include <functional>

class TDbConnection;
class TDbQuery;

inline constexpr const char16_t* UserMigrationModule = u"Uzytkownicy";
inline constexpr int UserSchemaVersion = 6;

// The statements of one step of the module "Uzytkownicy" (1 to 6) in a
// dialect; step 1 creates each of its tables only when it is missing.
TSqlStatements UserSchemaSql(const TSqlDialect& dialect, int version);
// Registers the module "Uzytkownicy", steps 1 to 6.
void RegisterUserMigrations(TDbMigrator& migrator);

enum TLoginResult { lrSuccess, lrUnknownUser, lrWrongPassword, lrInactive, lrRememberExpired };

// "" for a value outside the enumeration; an unknown login and a wrong
// password read the same.
QString LoginResultMessage(TLoginResult result);

// Where a user is still referred to (empty: nowhere); blocks the user's deletion.
using TUserUsageCheck = std::function<QString(TDbConnection& connection, qint32 userId)>;

struct TUserUsageCheckItem {
  QString Name;
  TUserUsageCheck Check;
};

inline constexpr int RememberTokenDays = 30;
inline constexpr int RememberStationMaxLength = 100;

// The stored form of a remembered login's secret: SHA-256 of its text, 64
// lower-case hexadecimal digits.
QString RememberSecretHash(const QString& secret);

class TUserRepository {
public:
  // Raises EArgumentNilException without a connection.
  explicit TUserRepository(TDbConnection* AConnection);

  TDbConnection& Connection() const { return *FConnection; }

  // Process-wide; names without regard to case.
  static void RegisterUsageCheck(const QString& AName, TUserUsageCheck ACheck);
  static void UnregisterUsageCheck(const QString& AName);
  // The answers of every check that names a use, joined by "; ".
  QString UsageDescription(qint32 AUserId);

  bool SchemaExists();
  // Migrates the module "Uzytkownicy" alone; EUserError with the migrator's message.
  void CreateSchema();

  // Creates "Admin" with the installation's initial password when there is no user.
  bool EnsureDefaultAdmin();

  // Each with its lists and the role rights for every company; by login.
  TUsers GetUsers(bool AActiveOnly);
  // False and an empty record when absent.
  bool FindById(qint32 AId, TUser& AUser);
  // Trimmed, without regard to case.
  bool FindByLogin(const QString& ALogin, TUser& AUser);
  bool LoginExists(const QString& ALogin, qint32 AExceptId);
  int UserCount();

  // Checks, stores and returns the stored user (new id and dates).
  void Save(TUser& AUser);
  // Nothing happens for an id that does not exist.
  void Delete(qint32 AId);
  void SetWindowScale(qint32 AId, int AScale);
  // The role rights of the user for the company; writes nothing.
  void ApplyCompany(TUser& AUser, qint32 ACompanyId);

  // Each with its rights; by name.
  TUserRoles GetRoles(bool AActiveOnly);
  bool FindRole(qint32 AId, TUserRole& ARole);
  void SaveRole(TUserRole& ARole);
  void DeleteRole(qint32 AId);
  // Display names of the holders (for every company or in one), by login.
  QString RoleUserNames(qint32 ARoleId);

  // AUser is the full record on success and an empty one otherwise. Without
  // AStampLogin the last login stays: a login window stamps only a login that
  // also passed its own checks (StampLogin).
  TLoginResult Authenticate(const QString& ALogin, const QString& APassword, TUser& AUser,
                            bool AStampLogin = true);
  // The user's last login becomes now; the time stored.
  QDateTime StampLogin(qint32 AUserId);
  // Revokes the user's remembered logins.
  void ChangePassword(qint32 AId, const QString& ANewPassword);
  void CreateRememberToken(qint32 AUserId, const QString& AStation, QString& ASelector, QString& ASecret);
  TLoginResult AuthenticateToken(const QString& ASelector, const QString& ASecret, const QString& AStation,
                                 TUser& AUser, bool AStampLogin = true);
  void DeleteRememberToken(const QString& ASelector);
  void DeleteRememberTokens(qint32 AUserId);
  int RememberTokenCount(qint32 AUserId);

  // The password test of a login; a login nobody has is tested against a
  // fixed hash of the same cost, so that its answer takes as long.
  std::function<bool(const TUser& AUser, const QString& APassword)> PasswordCheck;

private:
  // Runs the writing steps in one transaction (the caller's when open) that
  // holds the write lock from its start; `AAdminLock` also serialises the
  // changes that the last-administrator guard decides on.
  void RunWrite(bool AAdminLock, const std::function<void()>& ASteps);
  void LockAdministrators();
  int OtherActiveAdmins(qint32 AId);
  void RequireActiveAdminRemains(const QString& AMessage);
  qint32 IdByLogin(const QString& ALogin, qint32 AExceptId);
  qint32 NextId(const QString& ATable);
  void LoadLists(TUser& AUser);
  TFunctionPermissions LoadPermissions(const QString& ATable, const QString& AKey, qint32 AId);
  void WritePermissions(const QString& ATable, const QString& AKey, qint32 AId,
                        const TFunctionPermissions& AList);
  void WriteUserLists(const TUser& AUser);

  TDbConnection* FConnection;
};
