/*
 * Hashes and checks passwords, and works out which rights a user has on a program function. New
 * passwords go through salted PBKDF2; stored MD5 digests still verify but are reported as due for
 * rehashing. For rights, ApplyRolePermissions first fills the user's derived role rights for one
 * company, then UserFunctionPermissions joins them with the own grants and cuts the result to what
 * the catalogue offers. The catalogue and the iteration count are process-wide, so functions
 * should be registered before rights are asked for. ValidateUser and ValidateRole check a
 * normalised copy of the record.
 */
#include "uUser.h"

#include "uAppText.h"
#include "uCrypto.h"
#include "uFileEncryption.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

// Affects new hashes and the rehash test only. Verification takes the count from the stored text,
// so changing this value never makes an existing hash unusable.
std::atomic<std::uint32_t> gPasswordIterations{DefaultPasswordIterations};

const QString& EmptyPasswordMessage() {
  static const QString text = QStringLiteral("Hasło nie może być puste.");
  return text;
}

// Writes out only on success. Empty text is refused here because Base64 itself would decode it to
// zero bytes without an error.
bool DecodeBase64Strict(const QString& text, QByteArray& out) {
  const auto result = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!result || text.isEmpty())
    return false;
  // Only the characters of standard Base64 are allowed.
  for (QChar c : text)
    if (c.unicode() > 0x7f)
      return false;
  out = *result;
  return true;
}

} // namespace

std::uint32_t PasswordIterations() { return gPasswordIterations.load(); }

void SetPasswordIterations(std::uint32_t iterations) {
  // A count outside the limits is moved to the nearer one without an error, for example 10 becomes
  // 1000. HashPassword therefore never passes FormatPasswordHash a count it refuses.
  gPasswordIterations.store(std::clamp(iterations, PasswordMinIterations, PasswordMaxIterations));
}

QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, std::uint32_t iterations) {
  QByteArray bytes = password.toUtf8();
  // An empty password is replaced by the single byte 0xFF. That byte cannot occur in UTF-8, so no
  // real password derives from the same input.
  if (bytes.isEmpty())
    bytes = QByteArray(1, char(0xFF));
  // The key length of 32 bytes is also what ParsePasswordHash demands; the two must change
  // together.
  QByteArray key = TFileEncryption::Pbkdf2Sha256(bytes, salt, iterations, 32);
  // Must come after the derivation, which reads these bytes. Only this local UTF-8 copy is
  // concerned, not the caller's string.
  ZeroByteArray(bytes);
  return key;
}

QString LegacyPasswordHash(const QString& password) {
  return QString::fromLatin1(Crypto::Md5(password.toUtf8()).toHex());
}

bool SameBytes(const QByteArray& a, const QByteArray& b) { return Crypto::ConstantTimeEqual(a, b); }

// The limits on count and salt repeat those of ParsePasswordHash, so whatever is written here can
// be read back. The password rule is not applied at this level; HashPassword does that first.
QString FormatPasswordHash(const QString& password, const QByteArray& salt, std::uint32_t iterations) {
  if (iterations < PasswordMinIterations || iterations > PasswordMaxIterations)
    throw EArgumentOutOfRangeException(QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie %1..%2.")
                                           .arg(PasswordMinIterations)
                                           .arg(PasswordMaxIterations));
  if (salt.size() < 8)
    throw EArgumentException(QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
  const QByteArray key = DerivePasswordKey(password, salt, iterations);
  // Neither the scheme name, the decimal count nor Base64 contains a dollar sign, so splitting on
  // it gives back exactly four parts.
  return QStringLiteral("%1$%2$%3$%4")
      .arg(QString::fromLatin1(PasswordHashScheme))
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

QString HashPassword(const QString& password) {
  QString message;
  if (!ValidatePassword(password, message))
    throw EUserError(message);
  return FormatPasswordHash(password, TFileEncryption::RandomBytes(16), PasswordIterations());
}

// Fills parts only after every check has passed; on false the caller's record is unchanged.
bool ParsePasswordHash(const QString& hash, TPasswordHashParts& parts) {
  const QStringList items = TrimText(hash).split(QLatin1Char('$'));
  if (items.size() != 4)
    return false;
  if (items[0] != QLatin1String(PasswordHashScheme))
    return false;
  const QString& count = items[1];
  // Nine digits give at most 999999999, which fits in 32 bits, so the conversion below cannot
  // overflow before the range check.
  if (count.isEmpty() || count.size() > 9)
    return false;
  // Plain ASCII digits are required because toUInt alone would also take a sign or surrounding
  // spaces.
  for (QChar c : count)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  const std::uint32_t iterations = count.toUInt();
  if (iterations < PasswordMinIterations || iterations > PasswordMaxIterations)
    return false;
  QByteArray salt, key;
  if (!DecodeBase64Strict(items[2], salt) || !DecodeBase64Strict(items[3], key))
    return false;
  if (salt.size() < 8 || key.size() != 32)
    return false;
  parts.Iterations = iterations;
  parts.Salt = salt;
  parts.Key = key;
  return true;
}

// Decides by shape alone: 32 hexadecimal digits of either case after trimming. A PBKDF2 text
// contains dollar signs and so can never be mistaken for a digest.
bool IsLegacyPasswordHash(const QString& storedHash) {
  const QString t = TrimText(storedHash);
  if (t.size() != 32)
    return false;
  for (QChar c : t) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
      return false;
  }
  return true;
}

bool IsValidPasswordHash(const QString& storedHash) {
  TPasswordHashParts parts;
  return IsLegacyPasswordHash(storedHash) || ParsePasswordHash(storedHash, parts);
}

// The stored text decides the method. Text that fits neither form gives false rather than an
// exception.
bool VerifyPassword(const QString& password, const QString& storedHash) {
  if (IsLegacyPasswordHash(storedHash)) {
    // toHex produces lower-case digits, so a digest stored in upper case must be lowered before
    // the byte comparison.
    const QByteArray expected = TrimText(storedHash).toLower().toLatin1();
    return SameBytes(LegacyPasswordHash(password).toLatin1(), expected);
  }
  TPasswordHashParts parts;
  if (!ParsePasswordHash(storedHash, parts))
    return false;
  // Salt and count come from the stored hash, so one made with 1000 iterations still verifies when
  // the current setting is 600000.
  return SameBytes(DerivePasswordKey(password, parts.Salt, parts.Iterations), parts.Key);
}

// Unreadable text counts as needing a new hash. A count equal to or above the current setting does
// not, so lowering the setting causes no rehashing.
bool PasswordNeedsRehash(const QString& storedHash) {
  if (IsLegacyPasswordHash(storedHash))
    return true;
  TPasswordHashParts parts;
  if (!ParsePasswordHash(storedHash, parts))
    return true;
  return parts.Iterations < PasswordIterations();
}

// The password is not trimmed, so one made of spaces passes. Success clears message, which keeps
// an earlier error from being shown again.
bool ValidatePassword(const QString& password, QString& message) {
  if (password.isEmpty()) {
    message = EmptyPasswordMessage();
    return false;
  }
  message.clear();
  return true;
}

// ---------------------------------------------------------------------------
// Users, roles and rights

namespace {

QString UserNum(qsizetype value) { return QString::number(value); }

struct TPermissionName {
  const char16_t* Caption;
  const char16_t* Column;
};

// Indexed by the value of TUserPermission, so the rows must stay in enumeration order: upSend is 5
// and must find the sixth row.
constexpr TPermissionName PermissionNames[UserPermissionCount] = {
    {u"Podgląd", u"podglad"},      {u"Dodawanie", u"dodawanie"}, {u"Edycja", u"edycja"},
    {u"Kasowanie", u"kasowanie"},  {u"Wydruk", u"wydruk"},       {u"Wysyłka", u"wysylanie"},
    {u"Pobieranie", u"pobieranie"}};

// Guards the lookups in PermissionNames against a value cast from outside the enumeration.
bool IsPermission(TUserPermission permission) {
  return int(permission) >= 0 && int(permission) < UserPermissionCount;
}

bool IsSpaceOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

// The catalogue: filled at start-up on the UI thread, read afterwards.
TAppFunctions& Catalogue() {
  // Built on the first call, so a registration made during static initialisation still finds a
  // constructed list.
  static TAppFunctions catalogue;
  return catalogue;
}

// Both sides are normalised at each comparison, so callers may pass codes as typed: " abc" matches
// "ABC".
bool SameCode(const QString& a, const QString& b) {
  return SameText(NormalizeFunctionCode(a), NormalizeFunctionCode(b));
}

// Returns the first match only. If a list holds a code twice, reading and setting rights ignore
// the later entry until NormalizePermissionList merges them.
int IndexOfPermission(const TFunctionPermissions& list, const QString& code) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (SameCode(list[i].FunctionCode, code))
      return int(i);
  return -1;
}

// Works for any record with an Id field. Records not stored yet all carry 0, so searching for 0
// finds merely the first of them.
template <typename TList> int IndexById(const TList& list, qint32 id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].Id == id)
      return int(i);
  return -1;
}

// A rough test: text on both sides of the first @ and no spaces. "a@b" passes, while "@b"
// (position 0) and "a@" (position 1 of size 2) fail.
bool IsEmailShape(const QString& email) {
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  return at > 0 && at < email.size() - 1 && !HasSpaceOrControl(email);
}

// Reports the first code over the limit; an empty result means that none is too long.
QString LongCodeMessage(const TFunctionPermissions& list) {
  for (const TFunctionPermission& entry : list)
    if (entry.FunctionCode.size() > FunctionCodeMaxLength)
      return QStringLiteral("Kod funkcji \"%1\" jest dłuższy niż %2 znaków.")
          .arg(entry.FunctionCode, UserNum(FunctionCodeMaxLength));
  return {};
}

} // namespace

QString PermissionCaption(TUserPermission permission) {
  return IsPermission(permission) ? QString::fromUtf16(PermissionNames[permission].Caption) : QString();
}

QString PermissionColumnName(TUserPermission permission) {
  return IsPermission(permission) ? QString::fromUtf16(PermissionNames[permission].Column) : QString();
}

// Lists the rights in enumeration order, whatever order they were added in: upEdit with upView
// gives "podgląd, edycja".
QString PermissionsText(TUserPermissions permissions) {
  QStringList parts;
  for (int i = 0; i < UserPermissionCount; ++i)
    if (permissions.Contains(TUserPermission(i)))
      parts.append(PolishLower(PermissionCaption(TUserPermission(i))));
  return parts.isEmpty() ? QStringLiteral("brak") : parts.join(QStringLiteral(", "));
}

QString MissingPermissionMessage(TUserPermission permission) {
  return QStringLiteral("Brak uprawnienia „%1” do tej funkcji - nadaje je administrator w oknie "
                        "użytkownika (zakładka „Uprawnienia”) albo w roli.")
      .arg(PermissionCaption(permission));
}

// The upper bound shown is count - 1, so an empty list is reported as 0..-1.
void RaiseUserRangeError(qsizetype index, const QString& listName, qsizetype count) {
  throw EListError(QStringLiteral("Indeks %1 poza zakresem tablicy %2 (0..%3).")
                       .arg(UserNum(index), listName, UserNum(count - 1)));
}

QString CollapseSpaces(QStringView text) {
  QString result;
  result.reserve(text.size());
  bool pending = false;
  for (QChar c : text) {
    if (IsSpaceOrControl(c)) {
      // The space is only noted here and written before the next visible character. Leading spaces
      // find an empty result and trailing ones no following character, so both vanish: "  a \t b "
      // becomes "a b".
      pending = !result.isEmpty();
      continue;
    }
    if (pending)
      result.append(QLatin1Char(' '));
    pending = false;
    result.append(c);
  }
  return result;
}

bool HasSpaceOrControl(QStringView text) { return std::any_of(text.begin(), text.end(), IsSpaceOrControl); }

// A set of upEdit alone becomes upView and upEdit. The empty set stays empty, so having no rights
// never turns into viewing.
TUserPermissions NormalizePermissions(TUserPermissions permissions) {
  if (!permissions.IsEmpty())
    permissions.Include(upView);
  return permissions;
}

QString NormalizeFunctionCode(QStringView code) { return UpperAZ(TrimText(code)); }

void RegisterAppFunction(const QString& code, const QString& caption, const QString& group,
                         TUserPermissions available) {
  TAppFunction entry;
  // The checks below see the normalised code, so outer spaces are accepted and do not count
  // towards the length. They all run before the catalogue is touched, and a refused call leaves it
  // unchanged.
  entry.Code = NormalizeFunctionCode(code);
  if (entry.Code.isEmpty())
    throw EArgumentException(QStringLiteral("Kod funkcji programu nie może być pusty."));
  if (entry.Code.size() > FunctionCodeMaxLength)
    throw EArgumentException(QStringLiteral("Kod funkcji programu \"%1\" jest dłuższy niż %2 znaków.")
                                 .arg(entry.Code, UserNum(FunctionCodeMaxLength)));
  if (HasSpaceOrControl(entry.Code))
    throw EArgumentException(
        QStringLiteral("Kod funkcji programu \"%1\" nie może zawierać spacji.").arg(entry.Code));
  entry.Caption = TrimText(caption);
  if (entry.Caption.isEmpty())
    entry.Caption = entry.Code;
  entry.Group = TrimText(group);
  // Adds upView to a non-empty set. Without it, registering ExchangePermissions alone would make
  // UserFunctionPermissions return nothing to ordinary users, since its result must contain
  // upView.
  entry.Available = NormalizePermissions(available);
  TAppFunctions& catalogue = Catalogue();
  const int index = IndexOfAppFunction(catalogue, entry.Code);
  if (index >= 0)
    catalogue[index] = entry;
  else
    catalogue.append(entry);
}

bool IsAppFunctionRegistered(const QString& code) { return IndexOfAppFunction(Catalogue(), code) >= 0; }

// On a miss, entry is reset to an empty record, so no data from an earlier lookup remains in it.
bool FindAppFunction(const QString& code, TAppFunction& entry) {
  const int index = IndexOfAppFunction(Catalogue(), code);
  entry = index >= 0 ? Catalogue()[index] : TAppFunction();
  return index >= 0;
}

// Returns a copy; changing it does not alter the catalogue, and later registrations do not appear
// in it.
TAppFunctions GetAppFunctions() { return Catalogue(); }

// Sending and receiving are not in StandardPermissions, so these rights take effect only for
// functions registered with them.
TUserPermissions AvailablePermissions(const QString& code) {
  TAppFunction entry;
  return FindAppFunction(code, entry) ? entry.Available : StandardPermissions;
}

int CountAppFunctions(const TAppFunctions& list) { return int(list.size()); }

int IndexOfAppFunction(const TAppFunctions& list, const QString& code) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (SameCode(list[i].Code, code))
      return int(i);
  return -1;
}

int CountFunctionPermissions(const TFunctionPermissions& list) { return int(list.size()); }

TUserPermissions GetFunctionPermissions(const TFunctionPermissions& list, const QString& code) {
  const int index = IndexOfPermission(list, code);
  return index >= 0 ? list[index].Permissions : TUserPermissions();
}

// Replaces the code's rights rather than adding to them. An existing entry keeps its position, and
// upView is added to a non-empty set.
void SetFunctionPermissions(TFunctionPermissions& list, const QString& code, TUserPermissions permissions) {
  const QString normalised = NormalizeFunctionCode(code);
  const TUserPermissions set = NormalizePermissions(permissions);
  const int index = IndexOfPermission(list, normalised);
  if (set.IsEmpty()) {
    if (index >= 0)
      list.removeAt(index);
  } else if (index >= 0) {
    list[index] = {normalised, set};
  } else {
    list.append({normalised, set});
  }
}

// Empty sets are dropped only after merging, so a code keeps the place where it first appeared.
// For A with nothing, B with upView, A with upEdit, the result is A with upView and upEdit, then
// B.
TFunctionPermissions NormalizePermissionList(const TFunctionPermissions& list) {
  TFunctionPermissions merged;
  for (const TFunctionPermission& entry : list) {
    const QString code = NormalizeFunctionCode(entry.FunctionCode);
    if (code.isEmpty())
      continue;
    const int index = IndexOfPermission(merged, code);
    if (index >= 0)
      merged[index].Permissions = merged[index].Permissions | entry.Permissions;
    else
      merged.append({code, entry.Permissions});
  }
  TFunctionPermissions result;
  for (TFunctionPermission& entry : merged) {
    entry.Permissions = NormalizePermissions(entry.Permissions);
    if (!entry.Permissions.IsEmpty())
      result.append(entry);
  }
  return result;
}

int CountIds(const TUserRoleIds& list) { return int(list.size()); }

void AppendId(TUserRoleIds& list, qint32 id) { list.append(id); }

// Raises EListError for a bad index, because QList::removeAt requires a valid one.
void DeleteIdAt(TUserRoleIds& list, int index) {
  if (index < 0 || index >= list.size())
    RaiseUserRangeError(index, QStringLiteral("ról"), list.size());
  list.removeAt(index);
}

bool ContainsId(const TUserRoleIds& list, qint32 id) { return list.contains(id); }

// For example 5, 0, 3, 5 becomes 3, 5. The fixed order matters because comparing two TUser records
// compares these lists element by element.
TUserRoleIds NormalizeIds(const TUserRoleIds& list) {
  TUserRoleIds result;
  for (qint32 id : list)
    if (id > 0 && !result.contains(id))
      result.append(id);
  std::sort(result.begin(), result.end());
  return result;
}

bool HasCompanyRole(const TUserCompanyRoles& list, qint32 companyId, qint32 roleId) {
  return list.contains(TUserCompanyRole{companyId, roleId});
}

// Removing clears every copy of the pair. Adding silently ignores ids below 1 and a pair already
// present, so repeated calls do not create duplicates.
void SetCompanyRole(TUserCompanyRoles& list, qint32 companyId, qint32 roleId, bool assigned) {
  if (!assigned) {
    list.removeAll(TUserCompanyRole{companyId, roleId});
    return;
  }
  if (companyId < 1 || roleId < 1 || HasCompanyRole(list, companyId, roleId))
    return;
  list.append({companyId, roleId});
}

TUserRoleIds CompanyRoleIds(const TUserCompanyRoles& list, qint32 companyId) {
  TUserRoleIds ids;
  for (const TUserCompanyRole& pair : list)
    if (pair.CompanyId == companyId)
      ids.append(pair.RoleId);
  return NormalizeIds(ids);
}

TUserCompanyRoles NormalizeCompanyRoles(const TUserCompanyRoles& list) {
  TUserCompanyRoles result;
  for (const TUserCompanyRole& pair : list)
    if (pair.CompanyId > 0 && pair.RoleId > 0 && !result.contains(pair))
      result.append(pair);
  // Sorts by company, then by role: (2,1), (1,7), (1,3) becomes (1,3), (1,7), (2,1). Equal lists
  // of pairs then compare equal whatever order they were entered in.
  std::sort(result.begin(), result.end(), [](const TUserCompanyRole& a, const TUserCompanyRole& b) {
    return a.CompanyId != b.CompanyId ? a.CompanyId < b.CompanyId : a.RoleId < b.RoleId;
  });
  return result;
}

int CountCompanyInfos(const TUserCompanyInfos& list) { return int(list.size()); }

void AppendCompanyInfo(TUserCompanyInfos& list, const TUserCompanyInfo& info) { list.append(info); }

int IndexOfCompanyInfo(const TUserCompanyInfos& list, qint32 id) { return IndexById(list, id); }

// An empty id list means access to every company. Ids missing from the list are skipped, so the
// text can be empty when none is known; names follow the order of the list, not of ids.
QString CompanyNamesText(const TUserCompanyInfos& list, const TUserRoleIds& ids) {
  if (ids.isEmpty())
    return QStringLiteral("wszystkie");
  QStringList names;
  for (const TUserCompanyInfo& info : list)
    if (ids.contains(info.Id))
      names.append(info.Name);
  return names.join(QStringLiteral(", "));
}

int CountUsers(const TUsers& list) { return int(list.size()); }

void AppendUser(TUsers& list, const TUser& user) { list.append(user); }

int IndexOfUser(const TUsers& list, qint32 id) { return IndexById(list, id); }

int CountRoles(const TUserRoles& list) { return int(list.size()); }

void AppendRole(TUserRoles& list, const TUserRole& role) { list.append(role); }

int IndexOfRole(const TUserRoles& list, qint32 id) { return IndexById(list, id); }

int IndexOfRoleName(const TUserRoles& list, const QString& name) {
  const QString wanted = CollapseSpaces(name);
  for (qsizetype i = 0; i < list.size(); ++i)
    if (SameText(CollapseSpaces(list[i].Name), wanted))
      return int(i);
  return -1;
}

// Collects the entries of all matching roles and lets NormalizePermissionList unite those for the
// same code. Ids with no role in the list add nothing.
TFunctionPermissions RolesPermissions(const TUserRoles& list, const TUserRoleIds& ids) {
  TFunctionPermissions all;
  for (const TUserRole& role : list)
    if (role.IsActive && ids.contains(role.Id))
      all.append(role.Permissions);
  return NormalizePermissionList(all);
}

// Inactive roles are marked rather than left out: they remain assigned but give no rights in
// RolesPermissions.
QString RoleNamesText(const TUserRoles& list, const TUserRoleIds& ids) {
  QStringList names;
  for (const TUserRole& role : list)
    if (ids.contains(role.Id))
      names.append(role.IsActive ? role.Name : role.Name + QStringLiteral(" (nieaktywna)"));
  return names.join(QStringLiteral(", "));
}

// Discards everything the record held, including its Id. A plain TUser is inactive and so has no
// rights until IsActive is set.
void InitUser(TUser& user) {
  user = TUser();
  user.IsActive = true;
  user.WindowScale = 0;
}

void InitRole(TUserRole& role) {
  role = TUserRole();
  role.IsActive = true;
}

// Returns a cleaned copy; the fields not assigned here, such as Id, the flags and the dates, pass
// through unchanged. Only the full name has its inner spaces collapsed, the other texts are just
// trimmed.
TUser NormalizeUser(const TUser& user) {
  TUser u = user;
  u.Login = TrimText(user.Login);
  u.Email = TrimText(user.Email);
  u.PasswordHash = TrimText(user.PasswordHash);
  u.Notes = TrimText(user.Notes);
  u.FullName = CollapseSpaces(user.FullName);
  if (!IsValidWindowScale(u.WindowScale))
    u.WindowScale = 0;
  u.Permissions = NormalizePermissionList(user.Permissions);
  u.RolePermissions = NormalizePermissionList(user.RolePermissions);
  u.RoleIds = NormalizeIds(user.RoleIds);
  u.CompanyIds = NormalizeIds(user.CompanyIds);
  u.CompanyRoles = NormalizeCompanyRoles(user.CompanyRoles);
  return u;
}

TUserRole NormalizeRole(const TUserRole& role) {
  TUserRole r = role;
  r.Name = CollapseSpaces(role.Name);
  r.Description = TrimText(role.Description);
  r.Permissions = NormalizePermissionList(role.Permissions);
  return r;
}

QString UserDisplayName(const TUser& user) {
  const QString name = CollapseSpaces(user.FullName);
  const QString login = TrimText(user.Login);
  if (!name.isEmpty() && !login.isEmpty())
    return QStringLiteral("%1 (%2)").arg(name, login);
  return name.isEmpty() ? login : name;
}

bool IsValidWindowScale(int scale) { return scale == 100 || scale == 125 || scale == 150; }

TUserPermissions UserFunctionPermissions(const TUser& user, const QString& functionCode) {
  // Tested before IsAdmin, so deactivating an administrator removes the rights too.
  if (!user.IsActive)
    return {};
  const TUserPermissions available = AvailablePermissions(functionCode);
  if (user.IsAdmin)
    return available;
  // RolePermissions must already be filled for the current company by ApplyRolePermissions. Own
  // upEdit with upSend from a role gives upView, upEdit and upSend; for an unregistered function
  // the cut below then removes upSend.
  const TUserPermissions granted =
      NormalizePermissions(GetFunctionPermissions(user.Permissions, functionCode) |
                           GetFunctionPermissions(user.RolePermissions, functionCode));
  const TUserPermissions result = granted & available;
  return result.Contains(upView) ? result : TUserPermissions();
}

bool UserHasPermission(const TUser& user, const QString& functionCode, TUserPermission permission) {
  return UserFunctionPermissions(user, functionCode).Contains(permission);
}

// Company 0 is open to every user, and an empty CompanyIds means no restriction. This answers the
// company question alone; IsActive is handled in UserFunctionPermissions.
bool UserHasCompanyAccess(const TUser& user, qint32 companyId) {
  return user.IsAdmin || companyId == 0 || user.CompanyIds.isEmpty() || user.CompanyIds.contains(companyId);
}

// With RoleIds 4 and role 7 given in company 2, company 2 yields 4 and 7, while company 3 or 0
// yields just 4.
TUserRoleIds UserRoleIdsForCompany(const TUser& user, qint32 companyId) {
  TUserRoleIds ids = user.RoleIds;
  if (companyId != 0)
    ids.append(CompanyRoleIds(user.CompanyRoles, companyId));
  return NormalizeIds(ids);
}

// The result is a snapshot: call this again after a change of company, of the user's roles or of
// the roles themselves. PermissionsCompanyId records which company it was computed for.
void ApplyRolePermissions(TUser& user, qint32 companyId, const TUserRoles& roles) {
  user.RolePermissions = RolesPermissions(roles, UserRoleIdsForCompany(user, companyId));
  user.PermissionsCompanyId = companyId;
}

bool CheckUserPassword(const TUser& user, const QString& password) {
  return VerifyPassword(password, user.PasswordHash);
}

// Tells whether the stored text is a readable hash of either kind; it does not test any password.
bool UserHasPassword(const TUser& user) { return IsValidPasswordHash(user.PasswordHash); }

void SetUserPassword(TUser& user, const QString& password) {
  QString message;
  // Checked here as well as in HashPassword so that a refusal raises EArgumentException instead of
  // EUserError, and before the old hash is replaced.
  if (!ValidatePassword(password, message))
    throw EArgumentException(message);
  user.PasswordHash = HashPassword(password);
}

TUserValidationResult MakeValidationResult(TUserField field, const QString& message) {
  return {field, message};
}

// The message alone decides; Field is not consulted, so a failure built with an empty message
// would count as valid.
bool UserValidationFailed(const TUserValidationResult& result) { return !result.Message.isEmpty(); }

// Outer spaces are ignored, so only spaces inside the login are refused. The length is that of the
// trimmed text.
TUserValidationResult ValidateLogin(const QString& login) {
  const QString t = TrimText(login);
  if (t.isEmpty())
    return {ufLogin, QStringLiteral("Podaj login użytkownika.")};
  if (t.size() > UserLoginMaxLength)
    return {ufLogin, QStringLiteral("Login może mieć najwyżej %1 znaków.").arg(UserNum(UserLoginMaxLength))};
  if (HasSpaceOrControl(t))
    return {ufLogin, QStringLiteral("Login nie może zawierać spacji.")};
  return {};
}

// Compares the texts exactly, with case and spaces; the password rule comes first, so two empty
// entries report the empty password.
TUserValidationResult ValidatePasswordConfirmation(const QString& password, const QString& repetition) {
  QString message;
  if (!ValidatePassword(password, message))
    return {ufPassword, message};
  if (password != repetition)
    return {ufPasswordConfirm, QStringLiteral("Powtórzone hasło różni się od hasła.")};
  return {};
}

TUserValidationResult ValidateUser(const TUser& user) {
  // Limits apply to the normalised copy, so surplus spaces cannot cause a length error. The
  // caller's record stays as it was and has to be normalised separately before use.
  const TUser u = NormalizeUser(user);
  if (const TUserValidationResult login = ValidateLogin(u.Login); UserValidationFailed(login))
    return login;
  if (!UserHasPassword(u))
    return {ufPassword, QStringLiteral("Ustaw hasło użytkownika.")};
  if (u.FullName.size() > UserFullNameMaxLength)
    return {
        ufFullName,
        QStringLiteral("Imię i nazwisko może mieć najwyżej %1 znaków.").arg(UserNum(UserFullNameMaxLength))};
  if (u.Email.size() > UserEmailMaxLength)
    return {ufEmail,
            QStringLiteral("Adres e-mail może mieć najwyżej %1 znaków.").arg(UserNum(UserEmailMaxLength))};
  // The address is optional; its shape matters only when there is one.
  if (!u.Email.isEmpty() && !IsEmailShape(u.Email))
    return {ufEmail, QStringLiteral("Nieprawidłowy adres e-mail.")};
  if (u.Notes.size() > UserNotesMaxLength)
    return {ufNotes, QStringLiteral("Uwagi mogą mieć najwyżej %1 znaków.").arg(UserNum(UserNotesMaxLength))};
  // Covers the own grants only. RolePermissions is derived from roles, whose codes ValidateRole
  // checks.
  if (const QString code = LongCodeMessage(u.Permissions); !code.isEmpty())
    return {ufPermissions, code};
  return {};
}

// An empty result means the role is valid. The final call relies on this too, since
// LongCodeMessage returns empty text when every code fits.
QString ValidateRole(const TUserRole& role) {
  const TUserRole r = NormalizeRole(role);
  if (r.Name.isEmpty())
    return QStringLiteral("Podaj nazwę roli.");
  if (r.Name.size() > RoleNameMaxLength)
    return QStringLiteral("Nazwa roli może mieć najwyżej %1 znaków.").arg(UserNum(RoleNameMaxLength));
  if (r.Description.size() > RoleDescriptionMaxLength)
    return QStringLiteral("Opis roli może mieć najwyżej %1 znaków.").arg(UserNum(RoleDescriptionMaxLength));
  return LongCodeMessage(r.Permissions);
}
