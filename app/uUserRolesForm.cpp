/*
 * Shows the stored roles in a grid and runs adding, editing and deleting through the replaceable
 * callbacks Editor and Confirm. Every such command first passes StillManages, then makes its
 * change, then calls LoadRoles, which rereads FRoles and refills the grid, the summary and the
 * buttons; the success message comes last. Grid rows are tied to FRoles by the role id in the
 * hidden first column. A refused right clears IsAdmin in the window's own copy of the user, and
 * nothing here sets it again, so the list stays empty until the window is closed.
 */
#include "uUserRolesForm.h"

#include "uAppDialog.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uUserForm.h"
#include "uUserRepository.h"
#include "uUserRoleForm.h"

namespace {

const QString& RolesAdminOnlyText() {
  static const QString text = QStringLiteral("Role są dostępne tylko dla administratora.");
  return text;
}

} // namespace

TfrmUserRoles::TfrmUserRoles(QWidget* AOwner, TUserRepository* ARepository, const TUser& ACurrentUser)
    : TAppCodeForm(AOwner, QStringLiteral("Role użytkowników"), QString()), FRepository(ARepository),
      FCurrentUser(ACurrentUser) {
  setObjectName(QStringLiteral("frmUserRoles"));
  resize(UserRolesFormClientWidth, height());
  // The right to edit is passed as it stands on opening, while the check calls back into Allows,
  // so a refusal met inside the role editor empties this list too. The lambdas hold a bare this
  // and must not be called after the window is gone.
  Editor = [this](TUserRole& ARole) {
    return TfrmUserRole::Execute(FRepository, ARole, CanManage(),
                                 TAdministratorCheck([this](QString& AReason) { return Allows(AReason); }));
  };
  Confirm = [](const QString& AQuestion) {
    return ShowConfirmDialog(AQuestion, QStringLiteral("Role użytkowników"), false, QStringLiteral("Usuń"));
  };

  TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
  FAddButton = AddButton(
      buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddRole(); }, 0);
  FAddButton->setObjectName(QStringLiteral("btnAdd"));
  FEditButton = AddButton(
      buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditRole(); }, 0);
  FEditButton->setObjectName(QStringLiteral("btnEdit"));
  FDeleteButton = AddButton(
      buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteRole(); }, 0);
  FDeleteButton->setObjectName(QStringLiteral("btnDelete"));

  FGrid = AddGrid(Body(), FView, 320);
  FView->setObjectName(QStringLiteral("tvRoles"));
  FView->SetGroupingAllowed(false);
  AddGridColumn(FView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Nazwa"), TAppValueType::String, 180, false);
  AddGridColumn(FView, QStringLiteral("Opis"), TAppValueType::String, 240, false);
  AddGridColumn(FView, QStringLiteral("Aktywna"), TAppValueType::Boolean, 70, false);
  AddGridColumn(FView, QStringLiteral("Funkcje"), TAppValueType::Integer, 70, false);
  AddGridColumn(FView, QStringLiteral("Użytkownicy"), TAppValueType::String, 260, false);
  SetGridCommand(FView, [this] { EditRole(); }, {Qt::Key_Return, Qt::Key_Enter});
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdateButtons(); }));
  FSummary = AddLabel(Body(), QString(), true);
  FSummary->setObjectName(QStringLiteral("lblSummary"));
  FSummary->setWordWrap(true);

  QPushButton* close = AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  close->setObjectName(QStringLiteral("btnClose"));

  // Comes after all controls exist, because it writes to the grid, the summary and the buttons. It
  // looks only at the user's own flags, so it works although the session's check is not given
  // until after the constructor.
  LoadRoles(0);
  AfterConstruction();
}

TfrmUserRoles::~TfrmUserRoles() = default;

void TfrmUserRoles::Execute(TUserRepository* ARepository, const TUser& ACurrentUser,
                            const TAdministratorCheck& ACheck) {
  InitializeAppearance();
  TfrmUserRoles form(nullptr, ARepository, ACurrentUser);
  form.SetAdministratorCheck(ACheck);
  form.exec();
}

// Judges by the copy of the user held here, without asking the session, so it can be called on
// every change of focus.
bool TfrmUserRoles::CanManage() const { return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

// The flags come first: once a refusal has cleared IsAdmin, the session is not asked again and the
// reason stays in the status line. The local reason can be dropped because Allows has already
// shown it.
bool TfrmUserRoles::StillManages() {
  QString reason;
  return CanManage() && Allows(reason);
}

// Refuses in two cases: the session's check says no and gives its reason, or it agrees but the
// user held here is no active administrator, and then the reason is replaced. Both end with an
// emptied list.
bool TfrmUserRoles::Allows(QString& AReason) {
  // The session is asked every time: after a refusal its reason still holds.
  if (FAdministratorCheck.Allows(AReason)) {
    if (CanManage())
      return true;
    AReason = RolesAdminOnlyText();
  }
  // The roles are no longer his to see.
  FCurrentUser.IsAdmin = false;
  // IsAdmin must be cleared by now: only then does the load take an empty list instead of reading
  // the roles again.
  LoadRoles(0);
  SetStatus(AReason, true);
  return false;
}

QString TfrmUserRoles::SummaryText() const { return FSummary->text(); }

void TfrmUserRoles::LoadRoles(qint32 ASelectId) {
  // The focused id has to be read before the grid is refilled.
  if (ASelectId == 0)
    ASelectId = FocusedGridId(FView, colId);
  // Without the right no row is filled, so the repository is used below only when CanManage has
  // found it present.
  FRoles = CanManage() ? FRepository->GetRoles(false) : TUserRoles();
  const int count = CountRoles(FRoles);
  FillGridRecords(FView, count, [&](int row) {
    const TUserRole& role = FRoles[row];
    SetGridValue(FView, row, colId, role.Id);
    SetGridValue(FView, row, colName, role.Name);
    SetGridValue(FView, row, colDescription, role.Description);
    SetGridValue(FView, row, colActive, role.IsActive);
    SetGridValue(FView, row, colFunctions, CountFunctionPermissions(role.Permissions));
    SetGridValue(FView, row, colUsers, FRepository->RoleUserNames(role.Id));
  });
  // Falls back to the first row when the wanted role is gone. After role 7 is deleted, the grid
  // still had 7 focused, the refilled grid has no such id, and row 0 takes the focus; an empty
  // list focuses nothing.
  if ((ASelectId == 0 || !SelectGridRowById(FView, ASelectId, colId)) && count > 0)
    FView->FocusRecord(0);
  if (!CanManage())
    FSummary->setText(RolesAdminOnlyText());
  else if (count > 0)
    FSummary->setText(QStringLiteral("Ról: %1. Uprawnienia z ról sumują się z uprawnieniami nadanymi "
                                     "użytkownikowi; nieaktywna rola nie daje uprawnień.")
                          .arg(count));
  else
    FSummary->setText(QStringLiteral("Brak ról - dodaj rolę (np. Księgowa, Kierownik projektu) i przypisz ją "
                                     "użytkownikom w oknie użytkownika (zakładka „Role”)."));
  UpdateButtons();
}

// Looks the role up by id, not by row number, so the result is an index into FRoles whatever order
// the grid shows; -1 when no role is focused.
int TfrmUserRoles::SelectedIndex() const {
  const qint32 id = FocusedGridId(FView, colId);
  return id == 0 ? -1 : IndexOfRole(FRoles, id);
}

bool TfrmUserRoles::SelectRole(qint32 AId) {
  const bool found = IndexOfRole(FRoles, AId) >= 0 && SelectGridRowById(FView, AId, colId);
  UpdateButtons();
  return found;
}

void TfrmUserRoles::UpdateButtons() {
  const bool manage = CanManage();
  SetControlEnabled(FAddButton, manage);
  SetControlEnabled(FEditButton, manage && SelectedIndex() >= 0);
  SetControlEnabled(FDeleteButton, manage && SelectedIndex() >= 0);
}

bool TfrmUserRoles::AddRole() {
  if (!StillManages() || !Editor)
    return false;
  TUserRole role;
  InitRole(role);
  if (!Editor(role))
    return false;
  // The editor hands back the stored role, so its id leads the reloaded list to the new row.
  LoadRoles(role.Id);
  ShowColouredStatus(this, QStringLiteral("Dodano rolę %1.").arg(role.Name), false);
  return true;
}

bool TfrmUserRoles::EditRole() {
  const int index = SelectedIndex();
  if (index < 0 || !StillManages() || !Editor)
    return false;
  // A copy, because a refusal while the editor is open runs LoadRoles, which replaces FRoles and
  // would leave a reference dangling.
  TUserRole role = FRoles[index];
  if (!Editor(role))
    return false;
  LoadRoles(role.Id);
  ShowColouredStatus(this, QStringLiteral("Zapisano rolę %1.").arg(role.Name), false);
  return true;
}

bool TfrmUserRoles::DeleteRole() {
  const int index = SelectedIndex();
  if (index < 0 || !StillManages())
    return false;
  const TUserRole role = FRoles[index];
  if (!Confirm || !Confirm(QStringLiteral("Usunąć rolę %1 wraz z jej uprawnieniami?").arg(role.Name)))
    return false;
  // The answer may have taken a while: the right is asked once more.
  if (!StillManages())
    return false;
  // Only EUserError, such as the refusal to delete a role that users still hold, becomes a status
  // message; the list and the focus then stay as they were. Other exceptions go on to the caller.
  try {
    FRepository->DeleteRole(role.Id);
  } catch (const EUserError& error) {
    SetStatus(error.Message(), true);
    return false;
  }
  // The deleted role is gone: the first one takes the focus.
  LoadRoles(0);
  ShowColouredStatus(this, QStringLiteral("Usunięto rolę %1.").arg(role.Name), false);
  return true;
}
