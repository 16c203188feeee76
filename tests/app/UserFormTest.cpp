/*
 * Checks the user editor over a migrated SQLite database: what it shows for new and stored users,
 * which input it refuses, what Save writes and when closing asks about changes. Open prepares a
 * window, a test then works its controls or methods, and the result is compared with the row read
 * back through Repo. Hooks for the password hash and the permission editor let a test count or
 * replace those steps, and a TModalScript deals with windows opened on the way. Registered program
 * functions are shared by the whole process, so the test that adds one has a fixture of its own.
 */
#include "../ui/UiTestKit.h"

#include "uAppCheckList.h"
#include "uBdoUi.h"
#include "uDbTestKit.h"
#include "uDrainKit.h"
#include "uModalKit.h"
#include "uTestKit.h"
#include "uUserForm.h"
#include "uUserPermissionForm.h"
#include "uUserRepository.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

const QString LastAdminMessage = QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani "
                                                "odebrać mu uprawnień administratora.");
const QString CompaniesMessage =
    QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo „Dostęp do "
                   "wszystkich firm” (zakładka „Firmy”).");
const QString Bdo = QStringLiteral("BDO");
const QString BdoSettings = QStringLiteral("BDO_SETTINGS");

class UserForm : public TUiTest {
protected:
  void SetUp() override {
    TUiTest::SetUp();
    // The permission grid has a row for each registered function, so they must be known before a
    // window is built. This call brings in the two the tests count on, BDO and BDO_SETTINGS.
    RegisterBdoFunctions(Bdo);
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
    TDbMigrator migrator;
    RegisterUserMigrations(migrator);
    QString error;
    // The tables must exist before the repository stores its first user.
    ASSERT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Repo = std::make_unique<TUserRepository>(Db.get());
    // Stored first and alone, so Admin is the only administrator unless a test adds another one.
    Admin = NewUser(QStringLiteral("Admin"), true);
  }

  TUser NewUser(const QString& login, bool admin) {
    TUser user;
    InitUser(user);
    user.Login = login;
    user.IsAdmin = admin;
    SetUserPassword(user, QStringLiteral("haslo-") + login);
    // Saved before it is returned, because the tests use the id to find the row and to open the
    // window for it.
    Repo->Save(user);
    return user;
  }

  TUserRole NewRole(const QString& name, bool active, const TFunctionPermissions& rights) {
    TUserRole role;
    InitRole(role);
    role.Name = name;
    role.IsActive = active;
    role.Permissions = rights;
    Repo->SaveRole(role);
    return role;
  }

  // Only built, not stored: its Id stays 0 until the window saves it.
  static TUser Fresh() {
    TUser user;
    InitUser(user);
    user.MustChangePassword = true;
    return user;
  }

  // The window as the user list opens it: the acting administrator, the
  // companies, then the user.
  std::unique_ptr<TfrmUser> Open(const TUser& user, const TUserCompanyInfos& companies = {}) {
    auto form = std::make_unique<TfrmUser>();
    form->SetRepository(Repo.get());
    // The two settings do different work: the current user's id locks the flags of his own
    // account, and the check decides whether anything may be stored.
    form->SetCurrentUserId(Admin.Id);
    form->SetAdministratorCheck(TAdministratorCheck::StoredUser(Repo.get(), Admin.Id));
    form->SetCompanies(companies);
    form->LoadUser(user);
    return form;
  }

  static void TypePassword(TfrmUser& form, const QString& password, const QString& repetition) {
    form.edPassword->setText(password);
    form.edPasswordConfirm->setText(repetition);
  }

  static QVariant Cell(TfrmUser& form, int row, int column) {
    return TAppCodeForm::GetGridValue(form.tvPermissions, row, column);
  }

  int UserCount() { return Repo->UserCount(); }

  // The order matters, as members are destroyed in reverse: Repo goes before the connection it
  // points to, and the connection before the folder with its file.
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TUserRepository> Repo;
  TUser Admin;
};

const TUserCompanyInfos TwoCompanies = {{1, QStringLiteral("Alfa"), QStringLiteral("NIP 1234563218")},
                                        {2, QStringLiteral("Beta"), QStringLiteral("beta@example.pl")}};

} // namespace

TEST_F(UserForm, NewUserOpensWithItsTexts) {
  auto form = Open(Fresh(), TwoCompanies);
  EXPECT_EQ(form->windowTitle(), u"Użytkownik programu");
  EXPECT_EQ(form->TitleText()->text(), u"(nowy użytkownik)");
  EXPECT_EQ(form->lblCreated->text(), u"Utworzono: -");
  EXPECT_EQ(form->lblModified->text(), u"Zmieniono: -");
  EXPECT_EQ(form->lblLastLogin->text(), u"Ostatnie logowanie: nigdy");
  EXPECT_TRUE(form->lblPasswordHint->text().startsWith(u"Hasło nowego użytkownika."));
  EXPECT_TRUE(form->chkActive->isChecked());
  EXPECT_TRUE(form->chkMustChangePassword->isChecked());
  EXPECT_TRUE(form->AllCompaniesCheck()->isChecked());
  EXPECT_EQ(form->grpTabs->SelectedPage(), 0);
  QTabWidget* tabs = form->grpTabs->Tabs();
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(1), u"Uprawnienia");
  EXPECT_EQ(tabs->tabText(2), u"Role");
  EXPECT_EQ(tabs->tabText(3), u"Firmy");
  // Visible because companies were passed to Open; without them this page is hidden.
  EXPECT_TRUE(tabs->isTabVisible(3));

  form->edLogin->setText(QStringLiteral(" jan "));
  // The login has outer blanks and the name a double one; the captions show "jan" and "Jan Nowak",
  // so they are built from the tidied text.
  form->edFullName->setText(QStringLiteral("Jan  Nowak"));
  form->chkActive->setChecked(false);
  EXPECT_EQ(form->TitleText()->text(), u"jan");
  EXPECT_EQ(form->SubtitleText()->text(), u"Jan Nowak · konto nieaktywne");

  // One row per program function, both of them offering all seven permissions.
  ASSERT_EQ(TAppCodeForm::GridRowCount(form->tvPermissions), 2);
  EXPECT_EQ(Cell(*form, 0, TfrmUser::colFunction).toString(),
            u"BDO - karty przekazania i ewidencji odpadów, sprawozdania");
  EXPECT_TRUE(form->tvPermissions->IsColumnVisible(TfrmUser::colSend));
  // Nothing was selected by the test, so the window itself has to focus the first function.
  EXPECT_EQ(form->FocusedFunctionCode(), Bdo);
}

TEST_F(UserForm, NewUserIsStoredWithRightsRolesAndCompanies) {
  const TUserRole keeper = NewRole(QStringLiteral("Magazyn"), true, {{Bdo, {upView, upAdd}}});
  // Gives deleting on top of viewing but is inactive, so upDelete must not appear in the rights
  // worked out below.
  const TUserRole old = NewRole(QStringLiteral("Stara"), false, {{Bdo, {upView, upDelete}}});
  auto form = Open(Fresh(), TwoCompanies);
  form->show();
  ASSERT_EQ(CountRoles(form->Roles()), 2);
  form->edLogin->setText(QStringLiteral(" jan "));
  TypePassword(*form, QStringLiteral("tajne-1"), QStringLiteral("tajne-1"));
  form->edFullName->setText(QStringLiteral("Jan Nowak"));
  form->edEmail->setText(QStringLiteral("jan@example.pl"));
  form->mmNotes->setPlainText(QStringLiteral("Magazyn w Gdyni"));

  // Only upEdit is set, yet the set becomes {upView, upEdit}: any other right brings viewing with
  // it.
  form->SetPermission(BdoSettings, upEdit, true);
  EXPECT_EQ(form->GridPermissions(BdoSettings), (TUserPermissions{upView, upEdit}));
  // A role ticked by the user gives its rights in the column "Z ról".
  ASSERT_TRUE(TAppCheckList::Toggle(form->RolesView(), IndexOfRole(form->Roles(), keeper.Id)));
  EXPECT_EQ(Cell(*form, 0, TfrmUser::colRolePermissions).toString(), u"podgląd, dodawanie");
  // An inactive role stays given but adds nothing.
  form->SetRoleAssigned(old.Id, true);
  EXPECT_EQ(Cell(*form, 0, TfrmUser::colRolePermissions).toString(), u"podgląd, dodawanie");

  // The access button works only with this flag off, so it has to come before the choice of
  // companies.
  form->SetAllCompanies(false);
  EXPECT_TRUE(form->CompanyAccessButton()->isEnabled());
  form->FocusCompany(2);
  EXPECT_TRUE(form->ToggleFocusedCompany());
  EXPECT_EQ(form->CompanyRolesLabel()->text(), u"Role w firmie Beta (oprócz ról z zakładki „Role”):");
  EXPECT_TRUE(TAppCheckList::IsEnabled(form->CompanyRolesView()));
  // The role list belongs to the focused company, so this tick gives the role in Beta only and
  // shows in row 1 of the company grid.
  ASSERT_TRUE(TAppCheckList::Toggle(form->CompanyRolesView(), IndexOfRole(form->Roles(), keeper.Id)));
  EXPECT_EQ(TAppCodeForm::GetGridValue(form->CompaniesView(), 1, TfrmUser::colCompanyRoles).toString(),
            u"Magazyn");
  // A company without access keeps its list disabled.
  form->FocusCompany(1);
  EXPECT_FALSE(TAppCheckList::IsEnabled(form->CompanyRolesView()));
  EXPECT_EQ(form->CompanyRolesLabel()->text(), u"Role w firmie Alfa (oprócz ról z zakładki „Role”):");

  ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
  EXPECT_EQ(form->StatusText(), u"Zapisano użytkownika.");
  EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), SuccessTextColor());
  // Emptied after a save, so that saving again does not take the old text for a new password.
  EXPECT_TRUE(form->edPassword->text().isEmpty());
  const TUser saved = form->LoadedUser();
  ASSERT_GT(saved.Id, 0);

  // Read through the repository, so that the checks below cover the stored row and not the state
  // of the window.
  TUser stored;
  ASSERT_TRUE(Repo->FindById(saved.Id, stored));
  EXPECT_EQ(stored.Login, u"jan");
  EXPECT_EQ(stored.FullName, u"Jan Nowak");
  EXPECT_EQ(stored.Email, u"jan@example.pl");
  EXPECT_EQ(stored.Notes, u"Magazyn w Gdyni");
  EXPECT_TRUE(stored.MustChangePassword);
  EXPECT_FALSE(stored.IsAdmin);
  EXPECT_TRUE(CheckUserPassword(stored, QStringLiteral("tajne-1")));
  // Only the user's own rights are stored here; what the roles give is kept through the role ids.
  EXPECT_EQ(stored.Permissions, (TFunctionPermissions{{BdoSettings, {upView, upEdit}}}));
  EXPECT_EQ(stored.RoleIds, NormalizeIds({keeper.Id, old.Id}));
  EXPECT_EQ(stored.CompanyIds, TUserRoleIds{2});
  // Each entry pairs a company id with a role id, so {2, keeper.Id} is "Magazyn" in Beta.
  EXPECT_EQ(stored.CompanyRoles, (TUserCompanyRoles{{2, keeper.Id}}));
  // The user has no right of his own in BDO. "Magazyn" gives viewing and adding, and the inactive
  // "Stara" would add deleting but does not count, so two rights remain.
  EXPECT_EQ(UserFunctionPermissions(stored, Bdo), (TUserPermissions{upView, upAdd}));
}

TEST_F(UserForm, ExecuteGivesTheStoredUserOnlyAfterASave) {
  TestKit::TModalScript script;
  // The two steps serve the two Execute calls in order: the first cancels, the second saves.
  script.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmUser*>(modal);
    ASSERT_NE(form, nullptr);
    form->edLogin->setText(QStringLiteral("ewa"));
    form->btnCancel->click();
  });
  script.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmUser*>(modal);
    ASSERT_NE(form, nullptr);
    form->edLogin->setText(QStringLiteral("ewa"));
    TypePassword(*form, QStringLiteral("tajne-2"), QStringLiteral("tajne-2"));
    form->btnSave->click();
  });
  // Execute builds its window itself, so the acting user and his check can be set only through
  // this callback.
  const auto configure = [this](TfrmUser& form) {
    form.SetCurrentUserId(Admin.Id);
    form.SetAdministratorCheck(TAdministratorCheck::StoredUser(Repo.get(), Admin.Id));
  };
  TUser user = Fresh();
  // "ewa" was typed before the cancel, but the caller's user must stay as it was, with Id 0 and no
  // login.
  EXPECT_FALSE(TfrmUser::Execute(user, Repo.get(), configure));
  EXPECT_EQ(user.Id, 0);
  EXPECT_TRUE(user.Login.isEmpty());
  EXPECT_TRUE(TfrmUser::Execute(user, Repo.get(), configure));
  EXPECT_GT(user.Id, 0);
  EXPECT_EQ(user.Login, u"ewa");
  // Set only if the caller gets back the user as stored, not merely the typed fields.
  EXPECT_TRUE(user.CreatedAt.isValid());
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(UserForm, FailingCheckFocusesItsFieldAndStoresNothing) {
  const TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  struct TCase {
    const char* Name;
    bool Existing;
    QString Login;
    QString Password;
    QString Repetition;
    QString Email;
    QString Message;
    // A pointer to member, because each case opens its own window and the box to check exists only
    // then.
    QLineEdit* TfrmUser::*Focused;
  };
  // The first case types " ewa " while "Ewa" is stored: the blanks are cut and the case is
  // ignored, so the login counts as taken.
  const TCase cases[] = {
      // A taken login is found before any password check.
      {"login taken", false, QStringLiteral(" ewa "), QString(), QString(), QString(),
       QStringLiteral("Login \"ewa\" ma już inny użytkownik."), &TfrmUser::edLogin},
      {"login with a space", false, QStringLiteral("jan nowak"), QString(), QString(), QString(),
       QStringLiteral("Login nie może zawierać spacji."), &TfrmUser::edLogin},
      // A new user needs a password.
      {"new user without a password", false, QStringLiteral("jan"), QString(), QString(), QString(),
       QStringLiteral("Podaj hasło nowego użytkownika."), &TfrmUser::edPassword},
      {"new user with the repetition only", false, QStringLiteral("jan"), QString(), QStringLiteral("x"),
       QString(), QStringLiteral("Podaj hasło nowego użytkownika."), &TfrmUser::edPassword},
      {"passwords differ", false, QStringLiteral("jan"), QStringLiteral("abc"), QStringLiteral("abd"),
       QString(), QStringLiteral("Powtórzone hasło różni się od hasła."), &TfrmUser::edPasswordConfirm},
      {"stored user with the repetition only", true, QStringLiteral("Ewa"), QString(), QStringLiteral("x"),
       QString(), QStringLiteral("Powtórzone hasło różni się od hasła."), &TfrmUser::edPasswordConfirm},
      {"bad e-mail", true, QStringLiteral("Ewa"), QString(), QString(), QStringLiteral("ewa@"),
       QStringLiteral("Nieprawidłowy adres e-mail."), &TfrmUser::edEmail},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = Open(c.Existing ? ewa : Fresh());
    form->show();
    // Starts on another page, so the check below shows that the failure itself brought back page
    // 0, where the faulty box is.
    form->grpTabs->SelectPage(1);
    form->edLogin->setText(c.Login);
    TypePassword(*form, c.Password, c.Repetition);
    form->edEmail->setText(c.Email);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), c.Message);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->grpTabs->SelectedPage(), 0);
    // Follows the pointer from the case to the box in this window, for example edEmail for "ewa@".
    EXPECT_EQ(form->focusWidget(), (*form).*c.Focused);
    // The next edit clears the error.
    form->edFullName->setText(QStringLiteral("x"));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().isEmpty());
  }
  // Admin and Ewa; none of the seven attempts may have added a user.
  EXPECT_EQ(UserCount(), 2);
  TUser stored;
  ASSERT_TRUE(Repo->FindById(ewa.Id, stored));
  // Compares the whole record, since some of the cases tried to save changes to Ewa herself.
  EXPECT_EQ(stored, ewa);
}

TEST_F(UserForm, PasswordIsDerivedOncePerTypedText) {
  int derivations = 0;
  auto form = Open(Fresh());
  // Counts the calls but still derives a real hash, because the stored password is checked at the
  // end.
  form->PasswordHasher = [&](const QString& APassword) {
    ++derivations;
    return HashPassword(APassword);
  };
  form->edLogin->setText(QStringLiteral("jan"));
  TypePassword(*form, QStringLiteral("pierwsze"), QStringLiteral("pierwsze"));
  // Validation and store build the user twice; one derivation serves both.
  ASSERT_TRUE(form->Validate());
  ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
  EXPECT_EQ(derivations, 1);
  const TUser first = form->LoadedUser();

  // Saved again with empty boxes: the stored hash stays.
  ASSERT_TRUE(form->Save());
  EXPECT_EQ(derivations, 1);
  TUser stored;
  ASSERT_TRUE(Repo->FindById(first.Id, stored));
  EXPECT_EQ(stored.PasswordHash, first.PasswordHash);

  // A new text is derived once, a changed one again.
  TypePassword(*form, QStringLiteral("drugie"), QStringLiteral("drugie"));
  ASSERT_TRUE(form->Validate());
  TypePassword(*form, QStringLiteral("trzecie"), QStringLiteral("trzecie"));
  ASSERT_TRUE(form->Save());
  // One for "pierwsze", one for "drugie" when it was validated and one for "trzecie" when it was
  // saved. The save with empty boxes added none.
  EXPECT_EQ(derivations, 3);
  ASSERT_TRUE(Repo->FindById(first.Id, stored));
  EXPECT_TRUE(CheckUserPassword(stored, QStringLiteral("trzecie")));
}

TEST_F(UserForm, OwnAccountFlagsAreLockedAndTheLastAdministratorKept) {
  const TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  // Admin acts on another person's account here, so both flags are free.
  auto form = Open(ewa);
  EXPECT_TRUE(form->chkActive->isEnabled());
  EXPECT_TRUE(form->chkAdmin->isEnabled());

  // The same window gets another user, and the locks must follow: this is now the account of the
  // acting administrator.
  form->LoadUser(Admin);
  EXPECT_FALSE(form->chkActive->isEnabled());
  EXPECT_FALSE(form->chkAdmin->isEnabled());
  EXPECT_EQ(form->chkAdmin->toolTip(),
            u"Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora.");
  EXPECT_TRUE(form->lblPasswordHint->text().startsWith(u"Pozostaw puste"));
  // With no current user this is nobody's own account, so the lock goes at once, without loading
  // the user again.
  form->SetCurrentUserId(0);
  EXPECT_TRUE(form->chkAdmin->isEnabled());
  form->SetCurrentUserId(Admin.Id);

  // Taken away in code, the flag is still refused by the store.
  form->chkAdmin->setChecked(false);
  // Ewa is not an administrator, so without Admin none would be left and the store has to refuse.
  EXPECT_FALSE(form->Save());
  EXPECT_EQ(form->StatusText(), LastAdminMessage);
  EXPECT_TRUE(form->StatusIsError());
  TUser stored;
  ASSERT_TRUE(Repo->FindById(Admin.Id, stored));
  EXPECT_TRUE(stored.IsAdmin);
}

TEST_F(UserForm, OnlyAnActiveAdministratorStores) {
  const TUser clerk = NewUser(QStringLiteral("Ewa"), false);
  TUser retired = NewUser(QStringLiteral("Stary"), true);
  retired.IsActive = false;
  // Saved again to store the inactive state, which the check reads from the repository.
  Repo->Save(retired);
  struct TCase {
    const char* Name;
    qint32 Acting;
    QString Reason;
  };
  const QString unavailable = QStringLiteral(" - funkcje administracji programu są niedostępne.");
  // Each case is one state the acting account can be in, and each has its own reason. No user has
  // the id 99, so that account counts as deleted.
  const TCase cases[] = {
      {"nobody given", 0, AdministratorOnlyMessage()},
      {"a user", clerk.Id, QStringLiteral("Odebrano Ci uprawnienia administratora") + unavailable},
      {"an inactive administrator", retired.Id, QStringLiteral("Twoje konto wyłączono") + unavailable},
      {"a user that is gone", 99, QStringLiteral("Twoje konto usunięto") + unavailable}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = Open(Fresh());
    // Open has set Admin as the acting user; both settings are replaced by those of the case.
    form->SetCurrentUserId(c.Acting);
    form->SetAdministratorCheck(TAdministratorCheck::StoredUser(Repo.get(), c.Acting));
    form->edLogin->setText(QStringLiteral("jan"));
    TypePassword(*form, QStringLiteral("tajne"), QStringLiteral("tajne"));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), c.Reason);
    EXPECT_TRUE(form->StatusIsError());

    // The same refusal must hold for a stored user, here for an attempt to make the clerk an
    // administrator.
    form->LoadUser(clerk);
    form->chkAdmin->setChecked(true);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), c.Reason);
  }
  // Admin, Ewa and "Stary"; "jan" was not stored in any of the cases.
  EXPECT_EQ(UserCount(), 3);
  TUser stored;
  ASSERT_TRUE(Repo->FindById(clerk.Id, stored));
  EXPECT_FALSE(stored.IsAdmin);
}

TEST_F(UserForm, CompaniesCheckFocusesItsTabAndIsSkippedWithoutCompanies) {
  auto form = Open(Fresh(), TwoCompanies);
  form->show();
  form->edLogin->setText(QStringLiteral("jan"));
  TypePassword(*form, QStringLiteral("tajne"), QStringLiteral("tajne"));
  // The flag is off and no company is chosen, which would leave the user without access to any, so
  // Save refuses and moves to the company page.
  form->SetAllCompanies(false);
  EXPECT_FALSE(form->Save());
  EXPECT_EQ(form->StatusText(), CompaniesMessage);
  EXPECT_EQ(form->grpTabs->SelectedPage(), 3);
  EXPECT_EQ(form->focusWidget(), form->CompaniesView());
  EXPECT_EQ(UserCount(), 1);

  // With no company in the database the tab is hidden and the check left out.
  auto alone = Open(Fresh());
  alone->show();
  EXPECT_FALSE(alone->grpTabs->Tabs()->isTabVisible(3));
  alone->edLogin->setText(QStringLiteral("jan"));
  TypePassword(*alone, QStringLiteral("tajne"), QStringLiteral("tajne"));
  // The same choice as above, but now there are no companies to choose from, so it must not block
  // the save.
  alone->SetAllCompanies(false);
  ASSERT_TRUE(alone->Save()) << alone->StatusText().toStdString();
  EXPECT_EQ(UserCount(), 2);
}

TEST_F(UserForm, AllCompaniesLockTheAccessButton) {
  auto form = Open(Fresh(), TwoCompanies);
  EXPECT_FALSE(form->CompanyAccessButton()->isEnabled());
  EXPECT_TRUE(form->HasCompanyAccess(1));
  EXPECT_TRUE(TAppCodeForm::GetGridValue(form->CompaniesView(), 1, TfrmUser::colCompanyAccess).toBool());
  // Refused with an explanation, but not marked as an error.
  EXPECT_FALSE(form->ToggleFocusedCompany());
  EXPECT_EQ(form->StatusText(), u"Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika.");
  EXPECT_FALSE(form->StatusIsError());
  // Chosen companies come back when the flag is taken off.
  form->SetAllCompanies(false);
  form->SetCompanyAccess(1, true);
  form->SetAllCompanies(true);
  // Has no effect while the flag is on, so company 2 is still missing after the flag is taken off.
  form->SetCompanyAccess(2, true);
  EXPECT_EQ(form->CompanyIds(), TUserRoleIds{1});
  // While all companies are allowed the window remembers the choice {1}, but the user it builds
  // has an empty list, which stands for all.
  EXPECT_TRUE(form->User().CompanyIds.isEmpty());
  form->SetAllCompanies(false);
  EXPECT_EQ(form->User().CompanyIds, TUserRoleIds{1});
  EXPECT_FALSE(form->HasCompanyAccess(2));
}

TEST_F(UserForm, AdministratorRightsAreShownGrantedAndLocked) {
  const TUserRole keeper = NewRole(QStringLiteral("Magazyn"), true, {{Bdo, {upView, upPrint}}});
  TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  ewa.Permissions = {{Bdo, {upView, upEdit}}};
  ewa.RoleIds = {keeper.Id};
  Repo->Save(ewa);
  auto form = Open(ewa);
  int asked = 0;
  // Replaces the permission window. It checks that it gets the user's own rights, without upPrint
  // from the role, and hands back upDelete alone.
  form->PermissionEditor = [&](const TAppFunction& AFunction, TUserPermissions& APermissions,
                               const QString& AName) {
    ++asked;
    EXPECT_EQ(AFunction.Code, Bdo);
    EXPECT_EQ(AName, u"Ewa");
    EXPECT_EQ(APermissions, (TUserPermissions{upView, upEdit}));
    APermissions = {upDelete};
    return true;
  };
  EXPECT_TRUE(form->btnPermissionEdit->isEnabled());
  EXPECT_TRUE(Cell(*form, 0, TfrmUser::colEdit).toBool());
  EXPECT_FALSE(Cell(*form, 0, TfrmUser::colAdd).toBool());

  // An administrator has each right whatever is stored for him, so all the cells of the row are
  // ticked without touching his own rights.
  form->chkAdmin->setChecked(true);
  for (int column = TfrmUser::colView; column <= TfrmUser::colReceive; ++column)
    EXPECT_TRUE(Cell(*form, 0, column).toBool()) << column;
  for (QPushButton* button :
       {form->btnPermissionEdit, form->btnGrantAll, form->btnGrantView, form->btnClearPermissions})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  EXPECT_FALSE(form->EditPermission(Bdo));
  // Called past the disabled button. Had it changed anything, the old rights would not show again
  // once the box is unticked.
  form->GrantAll();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(form->lblPermissionsHint->text().startsWith(u"Administrator ma wszystkie"));

  // Unticked again, the own rights show as they were.
  form->chkAdmin->setChecked(false);
  EXPECT_FALSE(Cell(*form, 0, TfrmUser::colAdd).toBool());
  EXPECT_TRUE(Cell(*form, 0, TfrmUser::colEdit).toBool());
  EXPECT_TRUE(form->EditPermission(QString()));
  EXPECT_EQ(asked, 1);
  // The hook returned only upDelete; viewing is added to it, and the former upEdit is gone because
  // the result replaces the old set.
  EXPECT_EQ(form->GridPermissions(Bdo), (TUserPermissions{upView, upDelete}));

  form->GrantViewOnly();
  EXPECT_EQ(form->GridPermissions(Bdo), TUserPermissions{upView});
  EXPECT_EQ(form->GridPermissions(BdoSettings), TUserPermissions{upView});
  form->ClearPermissions();
  // A function without rights leaves no entry behind, so the whole collection is empty.
  EXPECT_TRUE(form->User().Permissions.isEmpty());
  EXPECT_EQ(Cell(*form, 0, TfrmUser::colRolePermissions).toString(), u"podgląd, wydruk");
  // Clearing touches the user's own rights only; the role still gives viewing and printing.
  EXPECT_EQ(form->RolePermissions(Bdo), (TUserPermissions{upView, upPrint}));

  // A user without own rights but with a role's rights saves without the warning.
  ASSERT_TRUE(form->Validate());
  EXPECT_TRUE(form->StatusText().isEmpty());
  // With the role gone the user has no rights from either source, which is what brings up the
  // warning.
  form->SetRoleAssigned(keeper.Id, false);
  EXPECT_FALSE(TAppCheckList::IsChecked(form->RolesView(), 0));
  // The text is a warning only: Validate still returns true and the save goes through.
  ASSERT_TRUE(form->Validate());
  EXPECT_EQ(form->StatusText(),
            u"Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu.");
  EXPECT_FALSE(form->StatusIsError());
  EXPECT_TRUE(form->Save());
}

// Every tab of a user with rights, roles and companies, and the permission
// editor, drawn to files of the test root.
TEST_F(UserForm, ItsPagesShownOneByOneAreNoChange) {
  auto form = Open(TUser());
  form->show();
  // Handling events may post new ones, for example for the layout, so a second pass follows before
  // the state is read.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_FALSE(form->HasUnsavedChanges());
  // Starts away from page 0, which is already open, and ends by going back to it, so each step is
  // a real change of page.
  for (int page : {1, 2, 3, 0}) {
    form->grpTabs->SelectPage(page);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->HasUnsavedChanges()) << page;
  }
  // The counter-check: an edit does count, so the results above do not come from a test that could
  // not fail.
  QTest::keyClicks(form->edLogin, QStringLiteral("ewa"));
  EXPECT_TRUE(form->HasUnsavedChanges());
}

TEST_F(UserForm, RightsColumnsShowTheirCaptionsWhole) {
  const TUserRole keeper = NewRole(QStringLiteral("Magazyn"), true, {{Bdo, {upView, upPrint}}});
  TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  ewa.RoleIds = {keeper.Id};
  Repo->Save(ewa);
  // Both scales are tried, since fonts and margins round differently and a caption that fits at
  // 100 may be cut at 150.
  for (const int scale : {100, 150}) {
    SetWindowScale(scale, false);
    auto form = Open(ewa);
    form->show();
    form->resize(ScaledPixels(form.get(), UserFormClientWidth),
                 ScaledPixels(form.get(), UserFormClientHeight));
    // The grid gets its final width only when its page is shown, so the page is opened and events
    // are handled before measuring.
    form->grpTabs->SelectPage(1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    TAppGridView* view = form->tvPermissions;
    QHeaderView* header = view->horizontalHeader();
    // The header leaves this margin on both sides of the text. A caption 60 pixels wide with a
    // margin of 4 needs a section of at least 68.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < view->ColumnCount(); ++column) {
      // A hidden section has the size 0 and would fail the check for no reason.
      if (header->isSectionHidden(column))
        continue;
      const QString caption = view->Data()->Column(column).Caption;
      EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption) + 2 * margin)
          << caption.toStdString() << " at " << scale;
    }
    // The function column takes what the others leave.
    EXPECT_GT(header->sectionSize(TfrmUser::colFunction), header->sectionSize(TfrmUser::colRolePermissions));
    EXPECT_GT(header->sectionSize(TfrmUser::colFunction), header->sectionSize(TfrmUser::colView));
    EXPECT_LE(header->length(), view->viewport()->width()) << scale;
    // The columns fill the list once its page is shown.
    EXPECT_EQ(header->length(), view->viewport()->width()) << scale;
  }
}

TEST_F(UserForm, Screenshots) {
  const QString folder = TestKit::Root() + QStringLiteral("/screenshots");
  // Creates missing parent folders as well, and does not fail when the folder is already there.
  QDir().mkpath(folder);
  const TUserRole keeper = NewRole(QStringLiteral("Magazyn"), true, {{Bdo, {upView, upPrint}}});
  NewRole(QStringLiteral("Stara"), false, {});
  TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  ewa.FullName = QStringLiteral("Ewa Kowalska");
  // Own rights, a role, a company and a role in it are all filled in, so that each page has
  // something to draw.
  ewa.Permissions = {{Bdo, {upView, upEdit, upSend}}};
  ewa.RoleIds = {keeper.Id};
  ewa.CompanyIds = {2};
  ewa.CompanyRoles = {{2, keeper.Id}};
  Repo->Save(ewa);
  auto form = Open(ewa, TwoCompanies);
  form->show();
  // Wider than the offscreen screen of the tests, as the fitting makes it on a desktop.
  form->resize(UserFormClientWidth, UserFormClientHeight + 100);
  // Puts the focus on Beta, the one company with access, so that the last picture shows its role
  // list in use.
  form->FocusCompany(2);
  // The order follows the page numbers, as the page is the index: page 2 is saved as
  // "uzytkownik-role.png".
  const char* names[] = {"uzytkownik-dane.png", "uzytkownik-uprawnienia.png", "uzytkownik-role.png",
                         "uzytkownik-firmy.png"};
  for (int page = 0; page < 4; ++page) {
    form->grpTabs->SelectPage(page);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->grab().save(folder + QLatin1Char('/') + QLatin1String(names[page])));
  }
  EXPECT_GE(form->width(), UserFormMinWidth);
  EXPECT_GE(form->height(), UserFormMinHeight);

  // The permission window is shown without its modal call, so nothing has to answer it.
  TfrmUserPermission editor;
  TAppFunction function;
  ASSERT_TRUE(FindAppFunction(Bdo, function));
  editor.LoadPermissions(function, {upView, upEdit}, QStringLiteral("Ewa"), false);
  editor.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(editor.grab().save(folder + QStringLiteral("/uprawnienia-funkcji.png")));
}

namespace {

// Runs last in the file: the function it registers stays in the process's catalogue.
class UserFormCatalogue : public TUiTest {};

// Paints one cell through the view's own delegate into an image of fixed size. Size, state and
// palette are the same for each call, so two images differ only if the cells themselves are drawn
// differently.
QImage CellImage(TAppGridView* view, int row, int column) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = image.rect();
  // Neither selected nor focused, so that the current row of the grid leaves no mark in the
  // picture.
  option.state = QStyle::State_Enabled;
  option.widget = view;
  option.palette = view->palette();
  view->itemDelegate()->paint(&painter, option, view->model()->index(row, column));
  // The painter has to let go of the image before it is returned.
  painter.end();
  return image;
}

} // namespace

TEST_F(UserFormCatalogue, PermissionNotOfferedShowsAnInactiveCell) {
  // Registered before the window is built, so that the grid has a row for it. The standard set
  // does not offer sending.
  RegisterAppFunction(QStringLiteral("RAPORT_ROCZNY"), QStringLiteral("Raport roczny"),
                      QStringLiteral("Raporty"), StandardPermissions);
  TfrmUser form;
  form.show();
  TAppGridView* view = form.tvPermissions;
  const int row = IndexOfAppFunction(GetAppFunctions(), QStringLiteral("RAPORT_ROCZNY"));
  ASSERT_GE(row, 0);
  EXPECT_FALSE(TAppCodeForm::GetGridValue(view, row, TfrmUser::colAdd).toBool());
  // A right that is not offered has no value at all, whereas one that is offered but not given
  // reads false.
  EXPECT_TRUE(TAppCodeForm::GetGridValue(view, row, TfrmUser::colSend).isNull());
  // Two offered, unticked cells must look alike; only then does the difference from the sending
  // cell prove that it is drawn as inactive.
  EXPECT_EQ(CellImage(view, row, TfrmUser::colAdd), CellImage(view, row, TfrmUser::colDelete));
  EXPECT_NE(CellImage(view, row, TfrmUser::colAdd), CellImage(view, row, TfrmUser::colSend));
  // The editor keeps that permission unticked.
  form.SetPermission(QStringLiteral("RAPORT_ROCZNY"), upSend, true);
  // The refused right does not bring viewing with it either, so the set stays empty.
  EXPECT_TRUE(form.GridPermissions(QStringLiteral("RAPORT_ROCZNY")).IsEmpty());
  form.SetPermission(QStringLiteral("RAPORT_ROCZNY"), upPrint, true);
  EXPECT_EQ(form.GridPermissions(QStringLiteral("RAPORT_ROCZNY")), (TUserPermissions{upView, upPrint}));
}

// A change in any of the window's four lists counts before Esc: the rights
// given with "Wszystkie", a role ticked, a company's access, a role ticked
// in a company; each undone the same way, Esc closes without a question.
TEST_F(UserForm, EscAsksAfterAChangeInAnyOfItsListsAndNotOnceItWasUndone) {
  const TUserRole keeper = NewRole(QStringLiteral("Magazyn"), true, {{Bdo, {upView}}});
  TUser ewa = NewUser(QStringLiteral("Ewa"), false);
  // Access to Alfa only, so that Beta can be added by one case and a role can be given in Alfa by
  // another.
  ewa.CompanyIds = {1};
  Repo->Save(ewa);
  // On the page that holds the control, as the user goes to it.
  const auto press = [](QWidget* AControl, Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    auto* form = qobject_cast<TfrmUser*>(AControl->window());
    // Turns the pages until the control can be seen: for the role list it passes 0 and 1 and stops
    // at 2. It does not turn the page when the control is already visible.
    for (int page = 0; page < 4 && !AControl->isVisible(); ++page) {
      form->grpTabs->SelectPage(page);
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(AControl->isVisible());
    AControl->setFocus(Qt::TabFocusReason);
    QTest::keyClick(AControl, AKey, AModifiers);
  };
  struct TChange {
    const char* Name;
    std::function<void(TfrmUser&)> Make;
    std::function<void(TfrmUser&)> Undo;
  };
  const std::vector<TChange> changes = {
      {"rights", [&](TfrmUser& f) { press(f.btnGrantAll, Qt::Key_Space); },
       [&](TfrmUser& f) { press(f.btnClearPermissions, Qt::Key_Space); }},
      {"roles",
       [&](TfrmUser& f) {
         // Goes to the first row, so that Space has a row to tick; the undo presses Space on the
         // same row.
         press(f.RolesView(), Qt::Key_Home, Qt::ControlModifier);
         press(f.RolesView(), Qt::Key_Space);
       },
       [&](TfrmUser& f) { press(f.RolesView(), Qt::Key_Space); }},
      {"companies",
       [&](TfrmUser& f) {
         // The last row is Beta, which the user may not enter yet, so Space gives access.
         press(f.CompaniesView(), Qt::Key_End, Qt::ControlModifier);
         press(f.CompaniesView(), Qt::Key_Space);
       },
       [&](TfrmUser& f) { press(f.CompaniesView(), Qt::Key_Space); }},
      {"roles in a company",
       [&](TfrmUser& f) {
         // Goes to Alfa first: the role list can be used only for a company the user has access
         // to.
         press(f.CompaniesView(), Qt::Key_Home, Qt::ControlModifier);
         press(f.CompanyRolesView(), Qt::Key_Home, Qt::ControlModifier);
         press(f.CompanyRolesView(), Qt::Key_Space);
       },
       [&](TfrmUser& f) { press(f.CompanyRolesView(), Qt::Key_Space); }},
  };
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.Name);
    std::unique_ptr<TfrmUser> form = Open(ewa, TwoCompanies);
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    ASSERT_FALSE(form->AllCompanies());
    // All pages are shown before the change, so that a difference caused by their first showing
    // cannot be taken for the change itself.
    for (int page : {1, 2, 3}) {
      form->grpTabs->SelectPage(page);
      QCoreApplication::processEvents();
    }
    {
      // Ready in case the command asks for confirmation; it is not checked whether it does. The
      // block ends this script before the next one is set up.
      TestKit::TModalScript answers;
      answers.Answer(dbYes);
      change.Make(*form);
    }
    {
      TestKit::TModalScript script;
      // dbNo keeps the window open, which the undo below needs.
      script.Answer(dbNo);
      // Esc is sent to the widget that really has the focus, as from the keyboard, and there must
      // be one.
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      ASSERT_EQ(script.Dialogs().size(), 1) << "Esc asked nothing";
      EXPECT_EQ(script.Dialogs().first().Message, DiscardChangesQuestion());
      ASSERT_TRUE(form->isVisible());
    }
    // The window manager gives the window back its activation.
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    {
      TestKit::TModalScript answers;
      answers.Answer(dbYes);
      change.Undo(*form);
    }
    // No answer is queued, since after the undo Esc must close the window without any question.
    TestKit::TModalScript script;
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(script.Dialogs().isEmpty()) << "Esc asked after the change was undone";
    EXPECT_FALSE(form->isVisible());
  }
}

// Enter on a focused "Anuluj" cancels: the changed login is not stored, as
// when the button is clicked; Enter in a field still saves.
TEST_F(UserForm, EnterOnAFocusedCancelStoresNothing) {
  const TUser jan = NewUser(QStringLiteral("jan"), false);
  // The window shown with the login retyped.
  const auto retyped = [&] {
    std::unique_ptr<TfrmUser> form = Open(jan);
    form->show();
    form->activateWindow();
    // The keyboard focus needs an active window, so the typing waits for it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edLogin->setFocus();
    // With the old login selected, the typed text replaces it instead of being added to it.
    form->edLogin->selectAll();
    QTest::keyClicks(form->edLogin, QStringLiteral("janek"));
    return form;
  };
  std::unique_ptr<TfrmUser> form = retyped();
  TestKit::TModalScript script;
  // Cancelling an edited window asks whether to discard the changes; dbYes lets it close.
  script.Answer(dbYes);
  form->btnCancel->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->btnCancel, Qt::Key_Return);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrCancel);
  TUser stored;
  ASSERT_TRUE(Repo->FindByLogin(QStringLiteral("jan"), stored));
  // The old login is still found and the new one is not, so the stored row was left alone.
  EXPECT_FALSE(Repo->FindByLogin(QStringLiteral("janek"), stored));
  EXPECT_NE(form->StatusText(), u"Zapisano użytkownika.");

  // The cancel stored nothing, so the second window starts from the same user; this time Enter is
  // pressed in the box and the new login must be stored.
  std::unique_ptr<TfrmUser> again = retyped();
  QTest::keyClick(again->edLogin, Qt::Key_Return);
  EXPECT_TRUE(Repo->FindByLogin(QStringLiteral("janek"), stored));
}

} // namespace WASTRIX_TEST_UNIT
