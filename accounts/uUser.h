#pragma once
// Users, roles and rights, and the password hashes of unit uUser.
//
// Stored hash text: "pbkdf2-sha256$<count>$<Base64 salt>$<Base64 key>"; an
// older unsalted MD5 digest (32 hexadecimal digits) is still accepted.

#include "uAppError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

// The exception of the account units.
WASTRIX_DECLARE_ERROR(EUserError, EAppError);

// The iteration count of new hashes, 600,000; read at every use. Tests lower
// it before they start (each derivation is slow under the sanitizers).
std::uint32_t PasswordIterations();
void SetPasswordIterations(std::uint32_t iterations);
inline constexpr std::uint32_t DefaultPasswordIterations = 600000;
inline constexpr std::uint32_t PasswordMinIterations = 1000;
inline constexpr std::uint32_t PasswordMaxIterations = 10000000;
inline constexpr const char* PasswordHashScheme = "pbkdf2-sha256";

struct TPasswordHashParts {
  std::uint32_t Iterations = 0;
  QByteArray Salt;
  QByteArray Key;
};

// A new hash with 16 fresh random bytes of salt. Refuses an empty password:
// every new password goes through the password rule.
QString HashPassword(const QString& password);
QString FormatPasswordHash(const QString& password, const QByteArray& salt, std::uint32_t iterations);
bool ParsePasswordHash(const QString& hash, TPasswordHashParts& parts);
bool VerifyPassword(const QString& password, const QString& storedHash);
bool IsValidPasswordHash(const QString& storedHash);
bool IsLegacyPasswordHash(const QString& storedHash);
bool PasswordNeedsRehash(const QString& storedHash);
// The rule for new passwords: not empty.
bool ValidatePassword(const QString& password, QString& message);
QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, std::uint32_t iterations);
QString LegacyPasswordHash(const QString& password);
bool SameBytes(const QByteArray& a, const QByteArray& b);

// ---------------------------------------------------------------------------
// Permissions

// In this order; the stored rights have one 0/1 column each.
enum TUserPermission { upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive };
inline constexpr int UserPermissionCount = 7;

// A set of permissions, one bit per value in enumeration order. A set is
// normalised when it is empty or holds upView: every right implies viewing.
class TUserPermissions {
public:
  constexpr TUserPermissions() = default;
  constexpr TUserPermissions(std::initializer_list<TUserPermission> items) {
    for (TUserPermission p : items)
      FBits = std::uint8_t(FBits | Bit(p));
  }
  static constexpr TUserPermissions FromBits(std::uint8_t bits) {
    TUserPermissions s;
    s.FBits = std::uint8_t(bits & 0x7f);
    return s;
  }
  constexpr std::uint8_t Bits() const { return FBits; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr bool Contains(TUserPermission p) const { return (FBits & Bit(p)) != 0; }
  constexpr void Include(TUserPermission p) { FBits = std::uint8_t(FBits | Bit(p)); }
  constexpr void Exclude(TUserPermission p) { FBits = std::uint8_t(FBits & ~Bit(p)); }
  friend constexpr TUserPermissions operator|(TUserPermissions a, TUserPermissions b) {
    return FromBits(std::uint8_t(a.FBits | b.FBits));
  }
  friend constexpr TUserPermissions operator&(TUserPermissions a, TUserPermissions b) {
    return FromBits(std::uint8_t(a.FBits & b.FBits));
  }
  friend constexpr bool operator==(TUserPermissions, TUserPermissions) = default;

private:
  static constexpr std::uint8_t Bit(TUserPermission p) { return std::uint8_t(1u << int(p)); }
  std::uint8_t FBits = 0;
};

// What a program function offers when the catalogue does not say otherwise.
inline constexpr TUserPermissions StandardPermissions{upView, upAdd, upEdit, upDelete, upPrint};
// Sending to and fetching from the register.
inline constexpr TUserPermissions ExchangePermissions{upSend, upReceive};

// ---------------------------------------------------------------------------
// Records

struct TFunctionPermission {
  QString FunctionCode;
  TUserPermissions Permissions;
  friend bool operator==(const TFunctionPermission&, const TFunctionPermission&) = default;
};
using TFunctionPermissions = QList<TFunctionPermission>;

// One program function on which rights are given.
struct TAppFunction {
  QString Code; // normalised, 1 to 50 characters, no whitespace
  QString Caption;
  QString Group;
  TUserPermissions Available; // normalised
  friend bool operator==(const TAppFunction&, const TAppFunction&) = default;
};
using TAppFunctions = QList<TAppFunction>;

// Role ids and company ids.
using TUserRoleIds = QList<qint32>;

// A role given to a user in one company.
struct TUserCompanyRole {
  qint32 CompanyId = 0;
  qint32 RoleId = 0;
  friend bool operator==(const TUserCompanyRole&, const TUserCompanyRole&) = default;
};
using TUserCompanyRoles = QList<TUserCompanyRole>;

// A company as the user windows list it.
struct TUserCompanyInfo {
  qint32 Id = 0;
  QString Name;
  QString Identity; // NIP, or the e-mail of a company identified by it
};
using TUserCompanyInfos = QList<TUserCompanyInfo>;

// A null QDateTime stands for "not set".
struct TUserRole {
  qint32 Id = 0; // 0: not stored yet
  QString Name;
  QString Description;
  bool IsActive = false; // an inactive role gives no rights (InitRole sets true)
  TFunctionPermissions Permissions;
  QDateTime CreatedAt;
  QDateTime ModifiedAt;
  friend bool operator==(const TUserRole&, const TUserRole&) = default;
};
using TUserRoles = QList<TUserRole>;

struct TUser {
  qint32 Id = 0; // 0: not stored yet
  QString Login;
  QString FullName;
  QString Email;
  QString PasswordHash;
  bool IsAdmin = false;
  bool IsActive = false; // InitUser sets true
  bool MustChangePassword = false;
  QString Notes;
  QDateTime CreatedAt;
  QDateTime ModifiedAt;
  QDateTime LastLoginAt;
  qint32 WindowScale = 0;           // 100, 125 or 150; 0 = not set
  TFunctionPermissions Permissions; // own grants
  TUserRoleIds RoleIds;             // roles for every company
  // Derived, never stored: the rights of the active roles for PermissionsCompanyId.
  TFunctionPermissions RolePermissions;
  TUserRoleIds CompanyIds; // empty: every company
  TUserCompanyRoles CompanyRoles;
  qint32 PermissionsCompanyId = 0;
  friend bool operator==(const TUser&, const TUser&) = default;
};
using TUsers = QList<TUser>;

// The field a validation message belongs to (the editor focuses it).
enum TUserField {
  ufNone,
  ufLogin,
  ufPassword,
  ufPasswordConfirm,
  ufFullName,
  ufEmail,
  ufNotes,
  ufPermissions,
  ufCompanies
};

struct TUserValidationResult {
  TUserField Field = ufNone;
  QString Message; // empty: valid
};

inline constexpr int UserLoginMaxLength = 50;
inline constexpr int UserFullNameMaxLength = 100;
inline constexpr int UserEmailMaxLength = 100;
inline constexpr int UserNotesMaxLength = 1000;
inline constexpr int RoleNameMaxLength = 100;
inline constexpr int RoleDescriptionMaxLength = 500;
inline constexpr int FunctionCodeMaxLength = 50;

// ---------------------------------------------------------------------------
// Texts

// "" for a value outside the enumeration.
QString PermissionCaption(TUserPermission permission);
QString PermissionColumnName(TUserPermission permission);
// Lower-cased captions joined by ", "; "brak" for the empty set.
QString PermissionsText(TUserPermissions permissions);
QString MissingPermissionMessage(TUserPermission permission);

// "Indeks %d poza zakresem tablicy %s (0..%d)." raised as EListError.
[[noreturn]] void RaiseUserRangeError(qsizetype index, const QString& listName, qsizetype count);

// Words separated by whitespace or control characters, joined by one space.
QString CollapseSpaces(QStringView text);
bool HasSpaceOrControl(QStringView text);

// ---------------------------------------------------------------------------
// Sets and codes

TUserPermissions NormalizePermissions(TUserPermissions permissions);
// Trimmed, a to z upper-cased.
QString NormalizeFunctionCode(QStringView code);

// ---------------------------------------------------------------------------
// The process-wide catalogue of program functions, filled by explicit calls.

// Adds the entry, or replaces the one of the same code in its place. Bad codes
// raise EArgumentException.
void RegisterAppFunction(const QString& code, const QString& caption, const QString& group,
                         TUserPermissions available);
bool IsAppFunctionRegistered(const QString& code);
bool FindAppFunction(const QString& code, TAppFunction& entry);
TAppFunctions GetAppFunctions();
// The entry's Available, StandardPermissions for a code not in the catalogue.
TUserPermissions AvailablePermissions(const QString& code);

// ---------------------------------------------------------------------------
// Lists (positions: -1 when absent)

int CountAppFunctions(const TAppFunctions& list);
int IndexOfAppFunction(const TAppFunctions& list, const QString& code);

int CountFunctionPermissions(const TFunctionPermissions& list);
TUserPermissions GetFunctionPermissions(const TFunctionPermissions& list, const QString& code);
// An empty set removes the code's entry.
void SetFunctionPermissions(TFunctionPermissions& list, const QString& code, TUserPermissions permissions);
// One entry per normalised code (merged by union), in the order of first
// occurrence, no empty code, no empty set, sets normalised.
TFunctionPermissions NormalizePermissionList(const TFunctionPermissions& list);

int CountIds(const TUserRoleIds& list);
void AppendId(TUserRoleIds& list, qint32 id);
void DeleteIdAt(TUserRoleIds& list, int index);
bool ContainsId(const TUserRoleIds& list, qint32 id);
// Values above 0, first occurrences, ascending.
TUserRoleIds NormalizeIds(const TUserRoleIds& list);

bool HasCompanyRole(const TUserCompanyRoles& list, qint32 companyId, qint32 roleId);
void SetCompanyRole(TUserCompanyRoles& list, qint32 companyId, qint32 roleId, bool assigned);
TUserRoleIds CompanyRoleIds(const TUserCompanyRoles& list, qint32 companyId);
TUserCompanyRoles NormalizeCompanyRoles(const TUserCompanyRoles& list);

int CountCompanyInfos(const TUserCompanyInfos& list);
void AppendCompanyInfo(TUserCompanyInfos& list, const TUserCompanyInfo& info);
int IndexOfCompanyInfo(const TUserCompanyInfos& list, qint32 id);
// "wszystkie" for an empty id list.
QString CompanyNamesText(const TUserCompanyInfos& list, const TUserRoleIds& ids);

int CountUsers(const TUsers& list);
void AppendUser(TUsers& list, const TUser& user);
int IndexOfUser(const TUsers& list, qint32 id);

int CountRoles(const TUserRoles& list);
void AppendRole(TUserRoles& list, const TUserRole& role);
int IndexOfRole(const TUserRoles& list, qint32 id);
// Names compared whitespace-collapsed, without regard to case.
int IndexOfRoleName(const TUserRoles& list, const QString& name);
// The union of the rights of the active roles of the list whose id is in `ids`.
TFunctionPermissions RolesPermissions(const TUserRoles& list, const TUserRoleIds& ids);
QString RoleNamesText(const TUserRoles& list, const TUserRoleIds& ids);

// ---------------------------------------------------------------------------
// Users and roles

void InitUser(TUser& user);
void InitRole(TUserRole& role);
TUser NormalizeUser(const TUser& user);
TUserRole NormalizeRole(const TUserRole& role);
// "Full Name (login)", or whichever of the two is there.
QString UserDisplayName(const TUser& user);
bool IsValidWindowScale(int scale);

// ---------------------------------------------------------------------------
// Rights

// Inactive: none. Administrator: all the function offers. Otherwise the own
// and role rights, counted only with upView, cut to what the function offers.
TUserPermissions UserFunctionPermissions(const TUser& user, const QString& functionCode);
bool UserHasPermission(const TUser& user, const QString& functionCode, TUserPermission permission);
bool UserHasCompanyAccess(const TUser& user, qint32 companyId);
// RoleIds, and for a company other than 0 the roles given in it.
TUserRoleIds UserRoleIdsForCompany(const TUser& user, qint32 companyId);
// Recomputes RolePermissions for the company from `roles`.
void ApplyRolePermissions(TUser& user, qint32 companyId, const TUserRoles& roles);

// ---------------------------------------------------------------------------
// Passwords of a user

bool CheckUserPassword(const TUser& user, const QString& password);
bool UserHasPassword(const TUser& user);
// Raises EArgumentException with the password rule's message.
void SetUserPassword(TUser& user, const QString& password);

// ---------------------------------------------------------------------------
// Validation (never raises; the first failure)

TUserValidationResult MakeValidationResult(TUserField field, const QString& message);
bool UserValidationFailed(const TUserValidationResult& result);
TUserValidationResult ValidateLogin(const QString& login);
TUserValidationResult ValidatePasswordConfirmation(const QString& password, const QString& repetition);
TUserValidationResult ValidateUser(const TUser& user);
QString ValidateRole(const TUserRole& role);
