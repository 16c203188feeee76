/*
 * Checks the rules for user accounts on plain user and role values; no test here opens a database.
 * A right passes through three stages: the catalogue says which rights a function code offers,
 * ApplyRolePermissions adds the rights of the user's roles for one company, and
 * UserFunctionPermissions gives the result cut to the offer. The catalogue is shared by the whole
 * process, so the tests that depend on it register their own codes first, and the one that changes
 * an entry puts it back. The remaining tests cover list clean-up, display names, passwords and
 * validation.
 */
#include "uDbTestKit.h"
#include "uUser.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// The seven rights fill the seven low bits without a gap, which the first test pins as 0x7f. A new
// right changes that number and the union of the standard and exchange sets, so both expectations
// have to follow.
const TUserPermissions All{upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive};

// Functions of these tests, registered once in the process-wide catalogue.
void RegisterTestFunctions() {
  RegisterAppFunction(QStringLiteral("T_ALL"), QStringLiteral("Wszystko"), QStringLiteral("Test"),
                      StandardPermissions | ExchangePermissions);
  // An empty offer is not the same as an unknown code: here even an administrator gets nothing,
  // while a code that is not in the catalogue falls back to StandardPermissions.
  RegisterAppFunction(QStringLiteral("T_NONE"), QStringLiteral("Nic"), QStringLiteral("Test"), {});
  // Only printing is passed, but the catalogue adds viewing to it, so the stored offer is view and
  // print.
  RegisterAppFunction(QStringLiteral("T_PRINT"), QStringLiteral("Wydruk"), QStringLiteral("Test"), {upPrint});
}

// Builds a role with a grant on a single code. The code is kept as the caller wrote it, so a role
// with "t_all" also tests that the matching of codes ignores case.
TUserRole Role(qint32 id, bool active, const QString& code, TUserPermissions set) {
  TUserRole role;
  InitRole(role);
  role.Id = id;
  role.Name = QStringLiteral("Rola %1").arg(id);
  role.IsActive = active;
  role.Permissions = {{code, set}};
  return role;
}

// The smallest user that ValidateUser accepts: a login and a readable password hash. Validation
// cases spoil one field of it, so the reported error can only come from that field.
TUser ValidUser() {
  TUser user;
  InitUser(user);
  user.Login = QStringLiteral("jan");
  user.PasswordHash = LegacyPasswordHash(QStringLiteral("x"));
  return user;
}

} // namespace

TEST(User, PermissionNamesAndTexts) {
  const struct {
    TUserPermission Permission;
    const char16_t* Caption;
    const char16_t* Column;
  } names[] = {{upView, u"Podgląd", u"podglad"},         {upAdd, u"Dodawanie", u"dodawanie"},
               {upEdit, u"Edycja", u"edycja"},           {upDelete, u"Kasowanie", u"kasowanie"},
               {upPrint, u"Wydruk", u"wydruk"},          {upSend, u"Wysyłka", u"wysylanie"},
               {upReceive, u"Pobieranie", u"pobieranie"}};
  for (const auto& n : names) {
    EXPECT_EQ(PermissionCaption(n.Permission), QString::fromUtf16(n.Caption));
    EXPECT_EQ(PermissionColumnName(n.Permission), QString::fromUtf16(n.Column));
  }
  // Values just outside the range, one past the last right and one before the first, give an empty
  // text instead of an exception.
  EXPECT_EQ(PermissionCaption(TUserPermission(7)), QString());
  EXPECT_EQ(PermissionColumnName(TUserPermission(-1)), QString());
  EXPECT_EQ(PermissionsText({}), u"brak");
  // The text follows the fixed order of the rights, not the order in which they were listed: send,
  // view, print comes out as view, print, send, with the captions in lower case.
  EXPECT_EQ(PermissionsText({upSend, upView, upPrint}), u"podgląd, wydruk, wysyłka");
  EXPECT_EQ(MissingPermissionMessage(upSend),
            u"Brak uprawnienia „Wysyłka” do tej funkcji - nadaje je administrator w oknie "
            u"użytkownika (zakładka „Uprawnienia”) albo w roli.");

  // Adding without viewing makes no sense to the rules, so a set with some right gains upView. The
  // empty set must stay empty, or having no rights would turn into a right to view.
  EXPECT_EQ(NormalizePermissions({upAdd}), (TUserPermissions{upView, upAdd}));
  EXPECT_EQ(NormalizePermissions({}), TUserPermissions());
  EXPECT_EQ(StandardPermissions | ExchangePermissions, All);
  EXPECT_EQ(All.Bits(), 0x7f);
}

TEST(User, CatalogueRegistration) {
  RegisterTestFunctions();
  // Three ways for a code to be refused: blank after trimming, 51 characters where 50 is the
  // limit, and a space inside.
  for (const auto& [code, message] :
       {std::pair{u"  ", "Kod funkcji programu nie może być pusty."},
        std::pair{u"A23456789012345678901234567890123456789012345678901",
                  "Kod funkcji programu \"A23456789012345678901234567890123456789012345678901\" "
                  "jest dłuższy niż 50 znaków."},
        std::pair{u"AB CD", "Kod funkcji programu \"AB CD\" nie może zawierać spacji."}}) {
    EXPECT_EQ(TestKit::RaisedMessage([&] { RegisterAppFunction(QString::fromUtf16(code), {}, {}, {}); }),
              message);
    // RaisedMessage gives only the text, so the call is repeated to check the type of the
    // exception.
    EXPECT_THROW(RegisterAppFunction(QString::fromUtf16(code), {}, {}, {}), EArgumentException);
  }

  // A code written otherwise replaces its entry in place; a blank caption becomes the code.
  const int position = IndexOfAppFunction(GetAppFunctions(), QStringLiteral("T_ALL"));
  // Position and count are noted before the second registration; if both are unchanged afterwards,
  // the entry was overwritten and not appended.
  const int count = CountAppFunctions(GetAppFunctions());
  // Code and group are trimmed and the code is put in upper case, so " t_all " hits T_ALL. The
  // offer {upAdd} is stored as view and add.
  RegisterAppFunction(QStringLiteral(" t_all "), QStringLiteral("  "), QStringLiteral(" G "), {upAdd});
  TAppFunction entry;
  ASSERT_TRUE(FindAppFunction(QStringLiteral("T_all"), entry));
  EXPECT_EQ(entry.Code, u"T_ALL");
  EXPECT_EQ(entry.Caption, u"T_ALL");
  EXPECT_EQ(entry.Group, u"G");
  EXPECT_EQ(entry.Available, (TUserPermissions{upView, upAdd}));
  EXPECT_EQ(IndexOfAppFunction(GetAppFunctions(), QStringLiteral("t_all")), position);
  EXPECT_EQ(CountAppFunctions(GetAppFunctions()), count);
  // Puts the full offer of T_ALL back, because the next check and other tests in the same process
  // rely on it.
  RegisterTestFunctions();
  EXPECT_EQ(AvailablePermissions(QStringLiteral("T_ALL")), All);

  EXPECT_TRUE(IsAppFunctionRegistered(QStringLiteral("t_none")));
  EXPECT_FALSE(IsAppFunctionRegistered(QStringLiteral("T_MISSING")));
  EXPECT_FALSE(FindAppFunction(QStringLiteral("T_MISSING"), entry));
  // The variable still held T_ALL from the earlier lookup, so this shows that a failed search
  // resets its output and leaves no stale entry behind.
  EXPECT_EQ(entry, TAppFunction());
  EXPECT_EQ(AvailablePermissions(QStringLiteral("T_MISSING")), StandardPermissions);
  EXPECT_EQ(AvailablePermissions(QStringLiteral("T_PRINT")), (TUserPermissions{upView, upPrint}));
}

// Walks through the order of the decisions: an inactive user has nothing, an administrator has the
// whole offer of the code, and others have their own grants plus those of their active roles, cut
// to the offer.
TEST(User, EffectiveRights) {
  RegisterTestFunctions();
  // Each role has its purpose: 1 matches by a lower-case code, 2 is inactive and must never
  // contribute its delete right, 3 brings edit and send, and 4 grants adding on T_PRINT, which
  // does not offer it.
  const TUserRoles roles = {Role(1, true, QStringLiteral("t_all"), {upAdd}),
                            Role(2, false, QStringLiteral("T_ALL"), {upDelete}),
                            Role(3, true, QStringLiteral("T_ALL"), {upEdit, upSend}),
                            Role(4, true, QStringLiteral("T_PRINT"), {upAdd, upPrint})};
  struct TCase {
    const char* Name;
    bool Active;
    bool Admin;
    TFunctionPermissions Own;
    TUserRoleIds RoleIds;
    // Pairs of company and role, in that order: {5, 3} gives role 3 only while company 5 is
    // chosen. RoleIds, in contrast, apply whatever the company.
    TUserCompanyRoles CompanyRoles;
    qint32 Company;
    const char16_t* Code;
    TUserPermissions Expected;
  };
  // Two cases traced: own view, add from role 1 and edit with send from role 3 give view, add,
  // edit, send. Role 4 gives add and print on T_PRINT, whose offer is view and print, so add is
  // dropped and view comes with print.
  const TCase cases[] = {
      {"inactive administrator", false, true, {}, {}, {}, 0, u"T_ALL", {}},
      {"inactive with grants", false, false, {{"T_ALL", All}}, {1}, {}, 0, u"T_ALL", {}},
      {"administrator", true, true, {}, {}, {}, 0, u"T_ALL", All},
      {"administrator, unknown code", true, true, {}, {}, {}, 0, u"T_MISSING", StandardPermissions},
      {"administrator, empty offer", true, true, {}, {}, {}, 0, u"T_NONE", {}},
      {"own print only", true, false, {{"T_ALL", {upPrint}}}, {}, {}, 0, u"T_ALL", {upView, upPrint}},
      {"own on unknown code",
       true,
       false,
       {{"T_MISSING", All}},
       {},
       {},
       0,
       u"T_MISSING",
       StandardPermissions},
      {"own grants on empty offer", true, false, {{"T_NONE", All}}, {}, {}, 0, u"T_NONE", {}},
      {"role for every company", true, false, {}, {1}, {}, 0, u"T_ALL", {upView, upAdd}},
      {"inactive role", true, false, {}, {2}, {}, 0, u"T_ALL", {}},
      {"own and roles add up",
       true,
       false,
       {{"T_ALL", {upView}}},
       {1, 3},
       {},
       0,
       u"T_ALL",
       {upView, upAdd, upEdit, upSend}},
      {"role in the chosen company", true, false, {}, {}, {{5, 3}}, 5, u"T_ALL", {upView, upEdit, upSend}},
      {"role of another company", true, false, {}, {}, {{5, 3}}, 6, u"T_ALL", {}},
      {"company role without a company", true, false, {}, {}, {{5, 3}}, 0, u"T_ALL", {}},
      {"cut to the offer", true, false, {}, {4}, {}, 0, u"T_PRINT", {upView, upPrint}},
      {"no grant on the code", true, false, {{"T_PRINT", All}}, {}, {}, 0, u"T_ALL", {}},
  };
  for (const TCase& c : cases) {
    TUser user;
    InitUser(user);
    user.IsActive = c.Active;
    user.IsAdmin = c.Admin;
    user.Permissions = c.Own;
    user.RoleIds = c.RoleIds;
    user.CompanyRoles = c.CompanyRoles;
    // Has to run before the rights are read: UserFunctionPermissions gets no list of roles and can
    // only use what was stored in the user here. The company is remembered too, since the result
    // holds for that company alone.
    ApplyRolePermissions(user, c.Company, roles);
    EXPECT_EQ(user.PermissionsCompanyId, c.Company) << c.Name;
    const QString code = QString::fromUtf16(c.Code);
    EXPECT_EQ(UserFunctionPermissions(user, code).Bits(), c.Expected.Bits()) << c.Name;
    // The single-right question must agree with the full set, also where the set is empty.
    EXPECT_EQ(UserHasPermission(user, code, upView), c.Expected.Contains(upView)) << c.Name;
  }

  TUser user;
  InitUser(user);
  // Zero is dropped and the repeated 3 counted once. For company 5 role 4 joins, giving {3, 4},
  // while role 1 belongs to company 6 and stays out; without a company only 3 is left.
  user.RoleIds = {3, 0, 3};
  user.CompanyRoles = {{5, 4}, {6, 1}};
  EXPECT_EQ(UserRoleIdsForCompany(user, 5), (TUserRoleIds{3, 4}));
  EXPECT_EQ(UserRoleIdsForCompany(user, 0), (TUserRoleIds{3}));
}

TEST(User, CompanyAccess) {
  TUser user;
  InitUser(user);
  // An empty list of companies means no restriction, so a new user gets into any company.
  for (qint32 company : {0, 1, 99})
    EXPECT_TRUE(UserHasCompanyAccess(user, company)) << company;
  // Once the list has entries it restricts: 3 is let in and 4 is not. Company 0 still passes, and
  // an administrator passes whatever the list says.
  user.CompanyIds = {2, 3};
  EXPECT_TRUE(UserHasCompanyAccess(user, 0));
  EXPECT_TRUE(UserHasCompanyAccess(user, 3));
  EXPECT_FALSE(UserHasCompanyAccess(user, 4));
  user.IsAdmin = true;
  EXPECT_TRUE(UserHasCompanyAccess(user, 4));
}

TEST(User, PermissionLists) {
  // " bdo " and "BDO" are one code and merge into add and print, with view implied. The blank code
  // and X, which has no rights, disappear.
  TFunctionPermissions list = {
      {" bdo ", {upAdd}}, {"", {upView}}, {"BDO", {upPrint}}, {"X", {}}, {"Y", {upSend}}};
  EXPECT_EQ(NormalizePermissionList(list),
            (TFunctionPermissions{{"BDO", {upView, upAdd, upPrint}}, {"Y", {upView, upSend}}}));
  // Reads the list as it stands: the first matching entry is returned without merging the later
  // "BDO" and without the implied view. Callers who need the merged rights must normalise first.
  EXPECT_EQ(GetFunctionPermissions(list, QStringLiteral("bdo")), TUserPermissions{upAdd});
  EXPECT_EQ(GetFunctionPermissions(list, QStringLiteral("Z")), TUserPermissions());

  TFunctionPermissions edited;
  SetFunctionPermissions(edited, QStringLiteral(" a "), {upEdit});
  SetFunctionPermissions(edited, QStringLiteral("b"), {upPrint});
  // Setting replaces and does not add: A had edit and ends with view and delete only, keeping its
  // place before B.
  SetFunctionPermissions(edited, QStringLiteral("A"), {upDelete});
  EXPECT_EQ(edited, (TFunctionPermissions{{"A", {upView, upDelete}}, {"B", {upView, upPrint}}}));
  // An empty set removes the entry, so no code remains in the list without rights.
  SetFunctionPermissions(edited, QStringLiteral("a"), {});
  EXPECT_EQ(edited, (TFunctionPermissions{{"B", {upView, upPrint}}}));
  EXPECT_EQ(CountFunctionPermissions(edited), 1);
}

TEST(User, IdAndPairLists) {
  // Sorts, removes duplicates and drops zero and negative numbers, leaving {1, 3, 5}.
  EXPECT_EQ(NormalizeIds({5, 0, 3, -1, 5, 1}), (TUserRoleIds{1, 3, 5}));
  TUserRoleIds ids = {4, 7};
  AppendId(ids, 9);
  // Takes a position, not an id: index 0 removes the 4.
  DeleteIdAt(ids, 0);
  EXPECT_EQ(ids, (TUserRoleIds{7, 9}));
  EXPECT_TRUE(ContainsId(ids, 9));
  EXPECT_EQ(CountIds(ids), 2);
  // The message quotes the last valid index, so two elements give the range 0..1.
  EXPECT_EQ(TestKit::RaisedMessage([&] { DeleteIdAt(ids, 2); }),
            "Indeks 2 poza zakresem tablicy ról (0..1).");
  EXPECT_THROW(DeleteIdAt(ids, -1), EListError);

  TUserCompanyRoles pairs;
  // Arguments are company, role and whether it is granted. New pairs go to the end, the repeated
  // {2, 5} is ignored and so is company 0, which leaves three pairs out of five calls.
  SetCompanyRole(pairs, 2, 5, true);
  SetCompanyRole(pairs, 1, 7, true);
  SetCompanyRole(pairs, 2, 5, true);
  SetCompanyRole(pairs, 0, 5, true);
  SetCompanyRole(pairs, 1, 3, true);
  EXPECT_EQ(pairs, (TUserCompanyRoles{{2, 5}, {1, 7}, {1, 3}}));
  EXPECT_TRUE(HasCompanyRole(pairs, 1, 7));
  // Role ids come out sorted although 7 was added before 3.
  EXPECT_EQ(CompanyRoleIds(pairs, 1), (TUserRoleIds{3, 7}));
  EXPECT_EQ(NormalizeCompanyRoles({{2, 5}, {1, 7}, {0, 1}, {1, 3}, {2, 5}}),
            (TUserCompanyRoles{{1, 3}, {1, 7}, {2, 5}}));
  SetCompanyRole(pairs, 1, 7, false);
  EXPECT_FALSE(HasCompanyRole(pairs, 1, 7));

  const TUserCompanyInfos companies = {{1, "Alfa", "1234563218"}, {2, "Beta", "b@x.pl"}, {3, "Gamma", ""}};
  // No ids reads as "all companies", matching the meaning of an empty list in the access check.
  EXPECT_EQ(CompanyNamesText(companies, {}), u"wszystkie");
  EXPECT_EQ(CompanyNamesText(companies, {3, 1}), u"Alfa, Gamma");
  EXPECT_EQ(IndexOfCompanyInfo(companies, 2), 1);
  EXPECT_EQ(IndexOfCompanyInfo(companies, 4), -1);

  TUserRoles roles = {Role(1, true, "A", {upView}), Role(2, false, "A", {upView})};
  roles[0].Name = QStringLiteral("Księgowa  główna");
  roles[1].Name = QStringLiteral("Kierowca");
  // Inactive roles are marked. Names appear as stored, double space included, and not in the order
  // of the requested ids.
  EXPECT_EQ(RoleNamesText(roles, {2, 1}), u"Księgowa  główna, Kierowca (nieaktywna)");
  // Names are compared without regard to case, Polish letters included, and a tab equals a run of
  // spaces. Part of a name is not enough, as the next check shows.
  EXPECT_EQ(IndexOfRoleName(roles, QStringLiteral(" KSIĘGOWA\tGŁÓWNA ")), 0);
  EXPECT_EQ(IndexOfRoleName(roles, QStringLiteral("Księgowa")), -1);
  EXPECT_EQ(IndexOfRole(roles, 2), 1);
}

TEST(User, NormalisingAndNames) {
  // A no-break space, tabs and line breaks count as spaces, runs shrink to one and the control
  // character vanishes.
  EXPECT_EQ(CollapseSpaces(u"\u00a0 Jan\t\n Kowalski \u0001x  "), u"Jan Kowalski x");
  EXPECT_TRUE(HasSpaceOrControl(u"a\u00a0b"));
  EXPECT_FALSE(HasSpaceOrControl(u"ab"));

  TUser user;
  InitUser(user);
  EXPECT_TRUE(user.IsActive);
  EXPECT_EQ(user.WindowScale, 0);
  user.Login = QStringLiteral("  jan ");
  user.FullName = QStringLiteral(" Jan   Kowalski ");
  // 110 is not one of the offered scales, so normalising turns it into 0, the value a new user
  // starts with.
  user.WindowScale = 110;
  user.RoleIds = {3, 1, 3};
  const TUser normal = NormalizeUser(user);
  EXPECT_EQ(normal.Login, u"jan");
  EXPECT_EQ(normal.FullName, u"Jan Kowalski");
  EXPECT_EQ(normal.WindowScale, 0);
  EXPECT_EQ(normal.RoleIds, (TUserRoleIds{1, 3}));
  // Uses the user that was not normalised, so the display name has to tidy the spaces itself.
  EXPECT_EQ(UserDisplayName(user), u"Jan Kowalski (jan)");
  user.FullName.clear();
  EXPECT_EQ(UserDisplayName(user), u"jan");
  user.Login.clear();
  user.FullName = QStringLiteral("Jan");
  EXPECT_EQ(UserDisplayName(user), u"Jan");
  for (int scale : {100, 125, 150})
    EXPECT_TRUE(IsValidWindowScale(scale));
  // 0 is a legal stored value but not a scale, so code that applies a scale must handle it
  // separately.
  for (int scale : {0, 99, 120, 175})
    EXPECT_FALSE(IsValidWindowScale(scale));

  TUserRole role;
  InitRole(role);
  EXPECT_TRUE(role.IsActive);
}

TEST(User, Passwords) {
  TUser user;
  InitUser(user);
  EXPECT_FALSE(UserHasPassword(user));
  EXPECT_EQ(TestKit::RaisedMessage([&] { SetUserPassword(user, {}); }), "Hasło nie może być puste.");
  // The refused empty password is tried again for the type of the exception.
  EXPECT_THROW(SetUserPassword(user, {}), EArgumentException);
  SetUserPassword(user, QStringLiteral("tajne"));
  EXPECT_TRUE(UserHasPassword(user));
  EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("tajne")));
  EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Tajne")));
}

TEST(User, Validation) {
  // The limit counts after trimming: 50 letters between two spaces pass, 51 letters do not.
  const QString login50(50, QLatin1Char('a'));
  const struct {
    QString Login;
    // An empty message marks a valid login; the expected field is derived from it below.
    const char* Message;
  } logins[] = {{"  ", "Podaj login użytkownika."},
                {login50, ""},
                {" " + login50 + " ", ""},
                {login50 + "a", "Login może mieć najwyżej 50 znaków."},
                {"jan kowalski", "Login nie może zawierać spacji."},
                {"jan\u00a0k", "Login nie może zawierać spacji."}};
  for (const auto& c : logins) {
    const TUserValidationResult r = ValidateLogin(c.Login);
    EXPECT_EQ(r.Message.toStdString(), c.Message) << c.Login.toStdString();
    EXPECT_EQ(r.Field, *c.Message ? ufLogin : ufNone);
  }

  // Two empty passwords agree with each other, yet the result points at the password field:
  // emptiness is judged before the comparison.
  EXPECT_EQ(ValidatePasswordConfirmation({}, {}).Field, ufPassword);
  EXPECT_EQ(ValidatePasswordConfirmation("a", "A").Message, u"Powtórzone hasło różni się od hasła.");
  EXPECT_EQ(ValidatePasswordConfirmation("a", "A").Field, ufPasswordConfirm);
  EXPECT_FALSE(UserValidationFailed(ValidatePasswordConfirmation("a", "a")));

  // The rule is loose: after trimming there must be an @ that is neither first nor last, and no
  // space. A second @ is accepted, and so is an empty address.
  const struct {
    const char* Email;
    bool Valid;
  } emails[] = {{"", true},     {"a@b", true},    {"a@b@c", true}, {"@ab", false},
                {"ab@", false}, {"a b@c", false}, {"ab", false},   {" a@b ", true}};
  for (const auto& c : emails) {
    TUser user = ValidUser();
    user.Email = QString::fromUtf8(c.Email);
    const TUserValidationResult r = ValidateUser(user);
    EXPECT_EQ(UserValidationFailed(r), !c.Valid) << c.Email;
    if (!c.Valid) {
      EXPECT_EQ(r.Field, ufEmail);
      EXPECT_EQ(r.Message, u"Nieprawidłowy adres e-mail.");
    }
  }

  const QString code51(51, QLatin1Char('K'));
  // Lengths sit one above their limits, such as 99 letters plus "@x" for 101 characters in the
  // address; the last row sits exactly on the limit of the notes and must pass.
  const struct {
    std::function<void(TUser&)> Change;
    TUserField Field;
    QString Message;
  } users[] = {
      {[](TUser& u) { u.Login.clear(); }, ufLogin, "Podaj login użytkownika."},
      {[](TUser& u) { u.PasswordHash = "xyz"; }, ufPassword, "Ustaw hasło użytkownika."},
      {[](TUser& u) { u.FullName = QString(101, 'n'); }, ufFullName,
       "Imię i nazwisko może mieć najwyżej 100 znaków."},
      {[](TUser& u) { u.Email = QString(99, 'e') + "@x"; }, ufEmail,
       "Adres e-mail może mieć najwyżej 100 znaków."},
      {[](TUser& u) { u.Notes = QString(1001, 'u'); }, ufNotes, "Uwagi mogą mieć najwyżej 1000 znaków."},
      {[&](TUser& u) {
         // The first code is fine and the second too long, so the check must go through the whole
         // list.
         u.Permissions = {{"OK", {upView}}, {code51, {upView}}};
       },
       ufPermissions, "Kod funkcji \"" + code51 + "\" jest dłuższy niż 50 znaków."},
      {[](TUser& u) { u.Notes = QString(1000, 'u'); }, ufNone, ""},
  };
  for (const auto& c : users) {
    TUser user = ValidUser();
    c.Change(user);
    const TUserValidationResult r = ValidateUser(user);
    EXPECT_EQ(r.Field, c.Field) << c.Message.toStdString();
    EXPECT_EQ(r.Message, c.Message);
  }

  // ValidateRole returns only a text, with no field; an empty text means the role is valid.
  const struct {
    std::function<void(TUserRole&)> Change;
    QString Message;
  } roles[] = {
      {[](TUserRole& r) { r.Name = " \t "; }, "Podaj nazwę roli."},
      {[](TUserRole& r) { r.Name = QString(101, 'r'); }, "Nazwa roli może mieć najwyżej 100 znaków."},
      {[](TUserRole& r) { r.Description = QString(501, 'o'); }, "Opis roli może mieć najwyżej 500 znaków."},
      {[&](TUserRole& r) {
         r.Permissions = {{code51, {upAdd}}};
       },
       "Kod funkcji \"" + code51 + "\" jest dłuższy niż 50 znaków."},
      {[](TUserRole& r) { r.Name = QString(100, 'r'); }, ""},
  };
  for (const auto& c : roles) {
    TUserRole role;
    InitRole(role);
    // A valid name is set before the change, so rows about the description or the rights do not
    // fail for a missing name.
    role.Name = QStringLiteral("Rola");
    c.Change(role);
    EXPECT_EQ(ValidateRole(role), c.Message);
  }
  EXPECT_EQ(MakeValidationResult(ufCompanies, "x").Field, ufCompanies);
}

} // namespace WASTRIX_TEST_UNIT
