/*
 * Drives the role editor, the role list and the user list over a real database and compares what
 * the windows show with what the repository holds afterwards. Windows that a test builds itself
 * are called directly; those that a command opens modally are worked by a TModalScript, whose
 * steps and answers must be queued before the blocking call. The right to change data comes from a
 * TAdministratorCheck, mostly one tied to a stored account, so saving that account differently
 * changes what an already open window may do.
 */
#include "UserAdminTestKit.h"

#include "uModalKit.h"
#include "uUserForm.h"
#include "uUserRoleForm.h"
#include "uUserRolesForm.h"
#include "uUsersForm.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

// The step that fills the role editor and saves it.
TModalScript::TStep RoleStep(const QString& AName, bool AViewOnly = false) {
  // The step runs later, inside the modal window, when RoleStep has already returned, so it keeps
  // copies of its arguments.
  return [AName, AViewOnly](QWidget* AModal) {
    auto* form = qobject_cast<TfrmUserRole*>(AModal);
    // A fatal assertion leaves only this lambda, not the test that queued it.
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText(AName);
    if (AViewOnly)
      form->ViewOnlyButton()->click();
    form->SaveButton()->click();
  };
}

// The close box as the window system presses it (Alt+F4).
void PressCloseBox(QWidget* AWindow) {
  // Synchronous delivery handles the close event before this call returns, so the next line of a
  // test can already check its effect. The window must have been shown before, because
  // windowHandle() is null until the native window exists.
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
      AWindow->windowHandle());
}

class UserRoles : public TUserAdminTest {
protected:
  // The check is given an id and the repository, not the Admin object, so it is the stored row
  // that decides.
  TAdministratorCheck AdminCheck() { return TAdministratorCheck::StoredUser(&Users(), Admin.Id); }
  // The check belongs to AUser, so the same helper opens the list for an administrator and for a
  // user who must be refused.
  std::unique_ptr<TfrmUserRoles> OpenRoles(const TUser& AUser) {
    auto form = std::make_unique<TfrmUserRoles>(nullptr, &Users(), AUser);
    form->SetAdministratorCheck(TAdministratorCheck::StoredUser(&Users(), AUser.Id));
    return form;
  }
  static QVariant Cell(TfrmUserRoles& AForm, int ARow, int AColumn) {
    return TAppCodeForm::GetGridValue(AForm.View(), ARow, AColumn);
  }
};

class UserList : public TUserAdminTest {
protected:
  // Without companies the list hides its company column, so a test that looks at that column has
  // to pass them.
  std::unique_ptr<TfrmUsers> OpenUsers(const TUser& AUser, const TUserCompanyInfos& ACompanies = {}) {
    auto form = std::make_unique<TfrmUsers>();
    form->Initialize(&Users(), AUser);
    form->SetAdministratorCheck(TAdministratorCheck::StoredUser(&Users(), AUser.Id));
    form->SetCompanies(ACompanies);
    return form;
  }
  static QString Cell(TfrmUsers& AForm, qint32 AUserId, int AColumn) {
    // Finding the row by user id keeps the tests free of the sort order. It relies on the grid
    // rows standing in the same order as Users().
    const int record = IndexOfUser(AForm.Users(), AUserId);
    return TAppCodeForm::GetGridValue(AForm.View(), record, AColumn).toString();
  }
};

} // namespace

// ---------------------------------------------------------------------------
// Role editor

TEST_F(UserRoles, ANewRoleOpensEmptyAndActiveWithItsTexts) {
  TfrmUserRole form(
      nullptr, &Users(),
      [] {
        // InitRole fills a role in place; the lambda, called at once, makes an expression of it
        // that the constructor can take.
        TUserRole role;
        InitRole(role);
        return role;
      }(),
      true);
  // Given so that the refusal below is due to the name and not to a missing right.
  form.MayEdit = AdminCheck();
  EXPECT_EQ(form.TitleText()->text(), u"Nowa rola");
  EXPECT_TRUE(form.ActiveCheck()->isChecked());
  EXPECT_EQ(form.UsersText(), u"Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”).");
  EXPECT_EQ(form.InitialFocusControl(), form.NameEdit());
  EXPECT_EQ(CountFunctionPermissions(form.EditedRole().Permissions), 0);
  // An empty name is refused with the focus on the name box.
  form.show();
  // Blanks only, not an empty text: the check has to treat them as no name.
  form.NameEdit()->setText(QStringLiteral("   "));
  EXPECT_FALSE(form.Save());
  EXPECT_TRUE(form.StatusIsError());
  // The expected text comes from ValidateRole itself, so the wording may change without breaking
  // this test.
  EXPECT_EQ(form.StatusText(), ValidateRole(form.EditedRole()));
  // QWidget::focusWidget() gives the child that last received the focus within the window, so the
  // check holds even if the window is not the active one.
  EXPECT_EQ(form.focusWidget(), form.NameEdit());
  EXPECT_FALSE(form.WasSaved());
}

// Esc from any field of a half-edited role leaves the editor open with the
// role as typed; "Anuluj" still closes it.
TEST_F(UserRoles, EscDoesNotCloseTheEditorOrDiscardTheRole) {
  TUserRole role;
  InitRole(role);
  bool saved = true;
  TModalScript script;
  // Queued before Execute, which blocks until the editor is closed.
  script.Then([](QWidget* AModal) {
    auto* form = qobject_cast<TfrmUserRole*>(AModal);
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->NameEdit(), QStringLiteral("Magazyn"));
    form->ViewOnlyButton()->click();
    // A key goes first to the focused widget, and text boxes and a grid may each treat Esc in
    // their own way, so it is tried in all three.
    for (QWidget* field :
         std::initializer_list<QWidget*>{form->NameEdit(), form->DescriptionEdit(), form->View()}) {
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Escape);
      EXPECT_TRUE(form->isVisible()) << field->objectName().toStdString();
    }
    EXPECT_EQ(form->EditedRole().Name, u"Magazyn");
    EXPECT_GT(CountFunctionPermissions(form->EditedRole().Permissions), 0);
    // This click ends the modal loop; without it Execute below would not return.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
  });
  saved = TfrmUserRole::Execute(&Users(), role, true, AdminCheck());
  EXPECT_FALSE(saved);
  // Without these two checks a step that never ran, or a window nobody planned, would go
  // unnoticed.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
}

// The close box asks before a typed role is dropped, as the other editors do;
// "Anuluj" closes without a question, and so does the close box of a role
// nothing was typed into.
TEST_F(UserRoles, TheCloseBoxAsksBeforeATypedRoleIsDropped) {
  struct TCase {
    const char* Name;
    bool Type;
    bool Cancel;
    QList<TAppDialogButton> Answers; // to the discard question, one per press of the close box
  };
  // In the first case the close box is pressed twice: dbNo keeps the window with "Magazyn" still
  // in it, then dbYes drops the role, which makes two questions. The other two cases expect none.
  const TCase cases[] = {
      {"typed, kept, then dropped", true, false, {dbNo, dbYes}},
      {"typed, Anuluj", true, true, {}},
      {"untouched", false, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUserRole role;
    InitRole(role);
    TModalScript script;
    // Capturing by reference holds here because Execute blocks inside the same pass of the loop,
    // so c and script outlive the step.
    script.Then([&](QWidget* AModal) {
      auto* form = qobject_cast<TfrmUserRole*>(AModal);
      ASSERT_NE(form, nullptr);
      // Events still waiting from the showing of the window are handled before anything is typed.
      QCoreApplication::processEvents();
      if (c.Type)
        QTest::keyClicks(form->NameEdit(), QStringLiteral("Magazyn"));
      if (c.Cancel) {
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        // The button has closed the editor, so the close box must not be pressed as well.
        return;
      }
      // Pressed after this step, so that the script answers the question.
      QTimer::singleShot(0, form, [&, form] {
        // The step has returned by now: form is captured by value because the step's own variable
        // is gone, while c and script still live in the loop body.
        if (c.Answers.isEmpty())
          PressCloseBox(form);
        for (TAppDialogButton answer : c.Answers) {
          // The answer has to be queued first, since the question opens and is answered inside
          // PressCloseBox.
          script.Answer(answer);
          PressCloseBox(form);
          if (answer == dbNo) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->NameEdit()->text(), u"Magazyn") << "nothing typed is lost";
          }
        }
      });
    });
    EXPECT_FALSE(TfrmUserRole::Execute(&Users(), role, true, AdminCheck()));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
    // One question for each answer, that is 2, 0 and 0 for the three cases. Asserted fatally, as
    // the messages below are only worth reading when the number is right.
    ASSERT_EQ(script.Dialogs().size(), c.Answers.size());
    for (const TestKit::TShownDialog& dialog : script.Dialogs())
      EXPECT_EQ(dialog.Message, DiscardChangesQuestion());
  }
  // Checked once after the loop: none of the three ways of closing may have stored a role.
  EXPECT_EQ(CountRoles(Users().GetRoles(false)), 0);
}

TEST_F(UserRoles, ViewOnlyThenSaveStoresViewForEveryFunctionAndAStoredRoleNamesItsHolders) {
  TUserRole role;
  InitRole(role);
  TfrmUserRole form(nullptr, &Users(), role, true);
  form.MayEdit = AdminCheck();
  // Two blanks in front, three in the middle and one at the end; the title after saving shows
  // "Księgowa główna", so outer blanks are cut and inner ones reduced to one.
  form.NameEdit()->setText(QStringLiteral("  Księgowa   główna "));
  form.ViewOnlyButton()->click();
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(form.TitleText()->text(), u"Rola Księgowa główna");
  EXPECT_EQ(form.StatusText(), u"Zapisano rolę.");
  TUserRole stored;
  // Read back from the repository, so the loop below checks the stored rights and not those in the
  // grid.
  ASSERT_TRUE(Users().FindRole(form.Role().Id, stored));
  for (const TAppFunction& function : GetAppFunctions())
    EXPECT_EQ(GetFunctionPermissions(stored.Permissions, function.Code), TUserPermissions{upView})
        << function.Code.toStdString();

  // A new editor is built for each state of the holders: first nobody, then two users.
  TfrmUserRole unused(nullptr, &Users(), stored, true);
  EXPECT_EQ(unused.UsersText(), u"Rola nie jest przypisana żadnemu użytkownikowi.");
  NewUser(QStringLiteral("ola"), QStringLiteral("Ola Kos"), false, {stored.Id});
  // Without a full name the holder is listed by the login alone, "ewa", while the other one
  // appears as "Ola Kos (ola)".
  NewUser(QStringLiteral("ewa"), QString(), false, {stored.Id});
  TfrmUserRole held(nullptr, &Users(), stored, true);
  EXPECT_EQ(held.UsersText(), u"Rolę mają: ewa, Ola Kos (ola).");
}

TEST_F(UserRoles, TheEditorOfOneFunctionChangesOnlyWhatItOffersAndReadOnlyChangesNothing) {
  TUserRole role = NewRole(QStringLiteral("Kierownik"));
  TfrmUserRole form(nullptr, &Users(), role, true);
  const QString code = form.FocusedFunctionCode();
  ASSERT_FALSE(code.isEmpty());
  QString shownName;
  // Takes the place of the modal permission window; returning true means that the rights were
  // accepted.
  form.PermissionEditor = [&](const TAppFunction&, TUserPermissions& APermissions, const QString& AName) {
    shownName = AName;
    APermissions = TUserPermissions{upView, upAdd, upSend, upReceive};
    return true;
  };
  // An empty code means the focused function, which is why the result is looked up under the code
  // read above.
  ASSERT_TRUE(form.EditPermission(QString()));
  EXPECT_EQ(shownName, u"Kierownik");
  // The hook hands back four rights, but only those the function offers may be kept: where sending
  // is not offered, upSend is missing from the expected set.
  EXPECT_EQ(form.GridPermissions(code),
            TUserPermissions({upView, upAdd, upSend, upReceive}) & AvailablePermissions(code));
  EXPECT_EQ(form.FocusedFunctionCode(), code);

  // The last argument false opens the editor for viewing only. The stored role has no rights yet,
  // so an empty set below means that nothing was changed.
  TfrmUserRole readOnly(nullptr, &Users(), role, false);
  EXPECT_EQ(readOnly.StatusText(), u"Tylko podgląd - role zmienia administrator.");
  EXPECT_FALSE(readOnly.StatusIsError());
  for (QWidget* control : std::initializer_list<QWidget*>{
           readOnly.NameEdit(), readOnly.DescriptionEdit(), readOnly.ActiveCheck(), readOnly.SaveButton(),
           readOnly.EditButton(), readOnly.AllButton(), readOnly.ViewOnlyButton(), readOnly.ClearButton()})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  int asked = 0;
  // Would count the call and accept it, so a count of 0 shows that the Enter key did not get as
  // far as the editor.
  readOnly.PermissionEditor = [&](const TAppFunction&, TUserPermissions&, const QString&) {
    return ++asked, true;
  };
  readOnly.View()->setFocus();
  QTest::keyClick(readOnly.View(), Qt::Key_Return);
  EXPECT_EQ(asked, 0);
  // Called past the disabled button: the method has to refuse by itself.
  readOnly.GrantAll();
  EXPECT_TRUE(readOnly.GridPermissions(code).IsEmpty());
  EXPECT_FALSE(readOnly.Save());
  EXPECT_TRUE(readOnly.StatusIsError());
}

TEST_F(UserRoles, SavingIsAskedAgainAndTheNameOfAnotherRoleIsRefused) {
  NewRole(QStringLiteral("Magazyn"));
  TUserRole role;
  InitRole(role);
  TfrmUserRole form(nullptr, &Users(), role, true);
  form.MayEdit = AdminCheck();
  // Differs from the stored "Magazyn" in case only and is still taken, and the message quotes the
  // name as typed.
  form.NameEdit()->setText(QStringLiteral("magazyn"));
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Rola \"magazyn\" już istnieje.");
  // Captured by reference, so changing this variable later changes the answer of the same check.
  // Save must therefore ask on each call and not remember the first answer.
  bool mayEdit = false;
  form.MayEdit = TAdministratorCheck([&](QString& AReason) {
    if (!mayEdit)
      AReason = QStringLiteral("Odebrano Ci uprawnienia administratora.");
    return mayEdit;
  });
  form.NameEdit()->setText(QStringLiteral("Biuro"));
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Odebrano Ci uprawnienia administratora.");
  // Still only "Magazyn": neither the taken name nor the lost right let "Biuro" in.
  EXPECT_EQ(CountRoles(Users().GetRoles(false)), 1);
  mayEdit = true;
  EXPECT_TRUE(form.Save());
}

// ---------------------------------------------------------------------------
// Role list

TEST_F(UserRoles, AnAdministratorAddsRenamesKeepingTheFocusAndCannotDeleteAHeldRole) {
  auto list = OpenRoles(Admin);
  EXPECT_TRUE(list->AddRoleButton()->isEnabled());
  EXPECT_FALSE(list->EditButton()->isEnabled());
  EXPECT_FALSE(list->DeleteButton()->isEnabled());
  EXPECT_TRUE(list->SummaryText().startsWith(u"Brak ról - dodaj rolę"));

  // One script serves the whole test; each step or answer is queued just before the command that
  // uses it up.
  TModalScript script;
  script.Then(RoleStep(QStringLiteral("Biuro")));
  ASSERT_TRUE(list->AddRole());
  script.Then(RoleStep(QStringLiteral("Księgowa"), true));
  ASSERT_TRUE(list->AddRole());
  EXPECT_EQ(list->StatusText(), u"Dodano rolę Księgowa.");
  ASSERT_EQ(list->Roles().size(), 2);
  // The list is sorted by name, so "Biuro" is at 0 and "Księgowa" at 1, and the role just added
  // takes the focus.
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(list->SummaryText(), u"Ról: 2. Uprawnienia z ról sumują się z uprawnieniami nadanymi "
                                 u"użytkownikowi; nieaktywna rola nie daje uprawnień.");
  // The second role was filled with "view only", which gives one right in each function, so the
  // count equals that of all functions.
  EXPECT_EQ(Cell(*list, 1, TfrmUserRoles::colFunctions).toInt(), CountAppFunctions(GetAppFunctions()));

  // Renamed: it sorts first now and keeps the focus.
  const qint32 id = list->Roles()[1].Id;
  script.Then(RoleStep(QStringLiteral("Administracja biura")));
  ASSERT_TRUE(list->EditRole());
  EXPECT_EQ(list->StatusText(), u"Zapisano rolę Administracja biura.");
  EXPECT_EQ(list->SelectedIndex(), 0);
  EXPECT_EQ(list->Roles()[0].Id, id);

  // Held in one company only: refused with the holder's name, nothing reloaded.
  TUser ola = NewUser(QStringLiteral("ola"), QStringLiteral("Ola Kos"), false);
  ola.CompanyRoles = {{1, id}};
  Users().Save(ola);
  // The user was saved straight through the repository and not by a command of this window, so the
  // list has to be loaded again.
  list->LoadRoles(0);
  EXPECT_EQ(Cell(*list, 0, TfrmUserRoles::colUsers).toString(), u"Ola Kos (ola)");
  // The question is answered with yes, so the refusal comes from the deletion itself.
  script.Answer(dbYes);
  EXPECT_FALSE(list->DeleteRole());
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_EQ(list->StatusText(), u"Rolę \"Administracja biura\" mają użytkownicy: Ola Kos (ola). Odbierz ją "
                                u"użytkownikom albo oznacz rolę jako nieaktywną.");
  EXPECT_EQ(list->Roles().size(), 2);

  // Unheld: "Nie" keeps it, "Usuń" removes it and the first role is focused.
  list->SelectRole(list->Roles()[1].Id);
  script.Answer(dbNo);
  EXPECT_FALSE(list->DeleteRole());
  script.Answer(dbYes);
  EXPECT_TRUE(list->DeleteRole());
  EXPECT_EQ(list->StatusText(), u"Usunięto rolę Biuro.");
  EXPECT_EQ(list->Roles().size(), 1);
  EXPECT_EQ(list->SelectedIndex(), 0);
  // One question for the held role and two for "Biuro"; index 1 is the one answered with dbNo.
  ASSERT_EQ(script.Dialogs().size(), 3);
  EXPECT_EQ(script.Dialogs()[1].Title, u"Role użytkowników");
  EXPECT_EQ(script.Dialogs()[1].Message, u"Usunąć rolę Biuro wraz z jej uprawnieniami?");
  EXPECT_EQ(script.Dialogs()[1].Buttons, (QStringList{QStringLiteral("Usuń"), QStringLiteral("Nie")}));
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(UserRoles, OnlyAnActiveAdministratorSeesRolesAndEveryCommandAsksAgain) {
  NewRole(QStringLiteral("Biuro"));
  TUser plain = NewUser(QStringLiteral("jan"), QString(), false);
  auto refused = OpenRoles(plain);
  EXPECT_TRUE(refused->Roles().isEmpty());
  EXPECT_EQ(refused->SummaryText(), u"Role są dostępne tylko dla administratora.");
  EXPECT_FALSE(refused->AddRoleButton()->isEnabled());
  // No step is queued for an editor, so the command must be refused before one opens.
  EXPECT_FALSE(refused->AddRole());

  // An administrator who lost the right while the list is open changes nothing.
  TUser second = NewUser(QStringLiteral("szef"), QString(), true);
  auto list = OpenRoles(second);
  ASSERT_EQ(list->Roles().size(), 1);
  int edited = 0;
  // Counts the calls; the refusals below must come before the editor, so the count stays 0.
  list->Editor = [&](TUserRole&) { return ++edited, true; };
  second.IsActive = false;
  // Only the stored row changes; the open window is told nothing and has to find out when a
  // command asks.
  Users().Save(second);
  // Every refusal gives the session's reason, the later ones too.
  for (const auto& command :
       {&TfrmUserRoles::AddRole, &TfrmUserRoles::EditRole, &TfrmUserRoles::DeleteRole}) {
    // Pointers to members let one loop run the three commands on the same window, one after
    // another.
    EXPECT_FALSE(((*list).*command)());
    EXPECT_EQ(list->StatusText(), u"Twoje konto wyłączono - funkcje administracji programu są niedostępne.");
  }
  EXPECT_EQ(edited, 0);
  EXPECT_EQ(list->SummaryText(), u"Role są dostępne tylko dla administratora.");
  EXPECT_EQ(Users().GetRoles(false).size(), 1);
}

// ---------------------------------------------------------------------------
// User list

TEST_F(UserList, TheListShowsEveryUserWithRolesCompaniesAndLastLogin) {
  TUserRole role = NewRole(QStringLiteral("Biuro"));
  TUserRole old = NewRole(QStringLiteral("Stara"));
  old.IsActive = false;
  // Saved a second time under the id it got from NewRole, so the same role is updated to inactive.
  Users().SaveRole(old);
  TUser ola = NewUser(QStringLiteral("ola"), QStringLiteral("Ola Kos"), false, {role.Id, old.Id});
  ola.CompanyIds = {2};
  Users().Save(ola);
  const TUserCompanyInfos companies = {{1, QStringLiteral("Alfa"), QString()},
                                       {2, QStringLiteral("Beta"), QString()}};

  auto hidden = OpenUsers(Admin);
  EXPECT_FALSE(hidden->View()->IsColumnVisible(TfrmUsers::colCompanies));
  EXPECT_FALSE(hidden->FSessionsButton->isVisible());
  auto form = OpenUsers(Admin, companies);
  EXPECT_EQ(form->SubtitleText()->text(), u"Zalogowany: Administrator (Admin)");
  EXPECT_TRUE(form->View()->IsColumnVisible(TfrmUsers::colCompanies));
  ASSERT_EQ(form->Users().size(), 2);
  EXPECT_EQ(form->SelectedUserId(), form->Users()[0].Id);
  EXPECT_TRUE(form->btnEdit->isEnabled());
  EXPECT_EQ(Cell(*form, ola.Id, TfrmUsers::colRoles), u"Biuro, Stara (nieaktywna)");
  EXPECT_EQ(Cell(*form, ola.Id, TfrmUsers::colCompanies), u"Beta");
  EXPECT_EQ(Cell(*form, Admin.Id, TfrmUsers::colCompanies), u"wszystkie (administrator)");
  EXPECT_EQ(form->LastLoginText(IndexOfUser(form->Users(), ola.Id)), u"nigdy");
  // An empty company list stands for access to all of them, so the cell turns from "Beta" into
  // "wszystkie".
  ola.CompanyIds.clear();
  Users().Save(ola);
  form->LoadUsers(0);
  EXPECT_EQ(Cell(*form, ola.Id, TfrmUsers::colCompanies), u"wszystkie");
  form->SetSessionsEditor([](const TAdministratorCheck&) {});
  // The window is not shown in this test, so the button's own hidden flag tells that setting an
  // editor has brought it back.
  EXPECT_FALSE(form->FSessionsButton->isHidden());
}

TEST_F(UserList, AnAdministratorAddsEditsAndDeletesUsers) {
  auto form = OpenUsers(Admin);
  // A new user comes to the editor with the password change at next login set.
  TModalScript script;
  script.Then([](QWidget* AModal) {
    auto* editor = qobject_cast<TfrmUser*>(AModal);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->chkMustChangePassword->isChecked());
    // Admin was the first user stored, so his id is 1, and the list has to pass it on to the
    // editor.
    EXPECT_EQ(editor->CurrentUserId(), 1);
    editor->edLogin->setText(QStringLiteral("ola"));
    editor->edPassword->setText(QStringLiteral("Tajne-Haslo-1"));
    editor->edPasswordConfirm->setText(QStringLiteral("Tajne-Haslo-1"));
    editor->btnSave->click();
  });
  ASSERT_TRUE(form->AddUser());
  EXPECT_EQ(form->StatusText(), u"Dodano użytkownika ola.");
  TUser ola;
  ASSERT_TRUE(Users().FindByLogin(QStringLiteral("ola"), ola));
  EXPECT_TRUE(ola.MustChangePassword);
  EXPECT_EQ(form->SelectedUserId(), ola.Id);

  script.Then([](QWidget* AModal) {
    auto* editor = qobject_cast<TfrmUser*>(AModal);
    ASSERT_NE(editor, nullptr);
    editor->edFullName->setText(QStringLiteral("Ola Kos"));
    editor->btnSave->click();
  });
  ASSERT_TRUE(form->EditUser());
  EXPECT_EQ(form->StatusText(), u"Zapisano użytkownika ola.");
  EXPECT_EQ(Cell(*form, ola.Id, TfrmUsers::colFullName), u"Ola Kos");
  EXPECT_EQ(form->SelectedUserId(), ola.Id);

  // After dbNo both Admin and "ola" must remain; the second attempt, answered with dbYes, leaves
  // one.
  script.Answer(dbNo);
  EXPECT_FALSE(form->DeleteUser());
  EXPECT_EQ(Users().UserCount(), 2);
  script.Answer(dbYes);
  ASSERT_TRUE(form->DeleteUser());
  EXPECT_EQ(form->StatusText(), u"Usunięto użytkownika ola.");
  EXPECT_EQ(Users().UserCount(), 1);
  EXPECT_EQ(form->Users().size(), 1);
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Usunąć użytkownika Ola Kos (ola) wraz z jego uprawnieniami?");
  EXPECT_EQ(script.Dialogs()[0].Buttons.last(), u"Nie");
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(UserList, TheOwnRowTheLastOtherAdministratorAndAStoreRefusalAreNotDeleted) {
  TUser other = NewUser(QStringLiteral("szef"), QString(), true);
  auto form = OpenUsers(Admin);
  int asked = 0;
  // Replaces the question with one that always agrees and counts how often it was asked.
  form->FConfirm = [&](const QString&) { return ++asked, true; };

  ASSERT_TRUE(form->SelectUser(Admin.Id));
  EXPECT_FALSE(form->btnDelete->isEnabled());
  EXPECT_FALSE(form->DeleteUser());
  EXPECT_EQ(form->StatusText(), u"Nie możesz usunąć własnego konta.");
  EXPECT_TRUE(form->StatusIsError());

  // A refusal of the store goes to the status line and the row stays.
  TUser jan = NewUser(QStringLiteral("jan"), QString(), false);
  TUserRepository::RegisterUsageCheck(QStringLiteral("Karty"), [&](TDbConnection&, qint32 AId) {
    // A text means the user is in use and becomes part of the refusal; an empty one lets the
    // deletion go on.
    return AId == jan.Id ? QStringLiteral("wystawił karty") : QString();
  });
  form->LoadUsers(jan.Id);
  EXPECT_FALSE(form->DeleteUser());
  // The check is registered for the class, not for one repository, and refers to jan by reference,
  // so it must be gone before this test ends.
  TUserRepository::UnregisterUsageCheck(QStringLiteral("Karty"));
  EXPECT_EQ(form->StatusText(),
            u"Nie można usunąć użytkownika jan: wystawił karty. Oznacz konto jako nieaktywne.");
  EXPECT_EQ(form->Users().size(), 3);

  // The acting administrator has lost his right meanwhile: "szef", now the
  // only active administrator, stays, and so does everything else.
  Admin.IsActive = false;
  // The store accepts this because "szef" is still an active administrator.
  Users().Save(Admin);
  ASSERT_TRUE(form->SelectUser(other.Id));
  // The button follows the selected row; the lost right comes to light only when a command is run.
  EXPECT_TRUE(form->btnDelete->isEnabled());
  // Every refusal gives the session's reason, the later ones too.
  for (const auto& command :
       {&TfrmUsers::DeleteUser, &TfrmUsers::AddUser, &TfrmUsers::EditUser, &TfrmUsers::EditRoles}) {
    EXPECT_FALSE(((*form).*command)());
    EXPECT_EQ(form->StatusText(), u"Twoje konto wyłączono - funkcje administracji programu są niedostępne.");
  }
  EXPECT_EQ(Users().UserCount(), 3);
  // Only the deletion of "jan" got as far as the question. The own account and the commands after
  // the lost right were refused before it.
  EXPECT_EQ(asked, 1);
}

TEST_F(UserList, AUserWhoIsNotAnActiveAdministratorSeesNothingAndTheRolesReloadTheList) {
  TUser jan = NewUser(QStringLiteral("jan"), QString(), false);
  auto refused = OpenUsers(jan);
  EXPECT_TRUE(refused->Users().isEmpty());
  EXPECT_EQ(refused->StatusText(), u"Zarządzanie użytkownikami jest dostępne tylko dla administratora.");
  for (QPushButton* button : {refused->btnAdd, refused->btnEdit, refused->btnDelete, refused->FRolesButton})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

  TUserRole role = NewRole(QStringLiteral("Biuro"));
  jan.RoleIds = {role.Id};
  Users().Save(jan);
  auto form = OpenUsers(Admin);
  ASSERT_TRUE(form->SelectUser(jan.Id));
  // Stands in for the role window and renames the role in the store. The test does not reload the
  // list, so the new name can appear only if EditRoles does.
  form->FRolesEditor = [&](const TAdministratorCheck&) {
    role.Name = QStringLiteral("Sekretariat");
    Users().SaveRole(role);
  };
  ASSERT_TRUE(form->EditRoles());
  EXPECT_EQ(Cell(*form, jan.Id, TfrmUsers::colRoles), u"Sekretariat");
  EXPECT_EQ(form->SelectedUserId(), jan.Id);
}

} // namespace WASTRIX_TEST_UNIT
