/*
 * Edits one user role: its name, description, active flag and the permissions it grants per
 * program function. FRole holds the role as loaded or last saved, while FPermissions is the
 * working copy that the grid shows and the buttons change. EditPermission changes one function
 * through PermissionEditor, and ApplyToAll overwrites all of them. Save joins the fields and the
 * working copy in EditedRole, validates the result and passes it to the repository, if there is
 * one. Execute reports success by WasSaved and only then writes to the caller's role.
 */
#include "uUserRoleForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uUserForm.h"
#include "uUserPermissionForm.h"
#include "uUserRepository.h"

#include <QKeyEvent>

namespace {

// The order must match the grid columns from colView on. The constructor adds the columns in this
// order and FillRow writes entry i to colView + i, so upEdit at index 2 belongs to colView + 2.
constexpr TUserPermission RoleGridPermissionOrder[UserPermissionCount] = {upView,  upAdd,  upEdit,   upDelete,
                                                                          upPrint, upSend, upReceive};

const QString& ReadOnlyText() {
  static const QString text = QStringLiteral("Tylko podgląd - role zmienia administrator.");
  return text;
}

// An Id of 0 marks a role that is not stored yet.
QString RoleTitle(const TUserRole& role) {
  return role.Id == 0 ? QStringLiteral("Nowa rola") : QStringLiteral("Rola ") + role.Name;
}

} // namespace

TfrmUserRole::TfrmUserRole(QWidget* AOwner, TUserRepository* ARepository, const TUserRole& ARole,
                           bool ACanEdit)
    : TAppCodeForm(AOwner, RoleTitle(ARole), QString()), FRepository(ARepository), FCanEdit(ACanEdit) {
  setObjectName(QStringLiteral("frmUserRole"));
  resize(UserRoleFormClientWidth, height());
  // The editor is a replaceable callable. The lambda reaches MayEdit through this at call time, so
  // it uses the check that Execute assigns after construction. The literal true tells the
  // permission dialog that it works for a role.
  PermissionEditor = [this](const TAppFunction& AFunction, TUserPermissions& APermissions,
                            const QString& AName) {
    return TfrmUserPermission::Execute(AFunction, APermissions, AName, true, MayEdit);
  };

  TAppLayoutGroup* roleGroup = AddGroup(Body(), QStringLiteral("Rola"), ldVertical);
  FName = AddText(roleGroup, QStringLiteral("Nazwa:"), RoleNameMaxLength, 0);
  FName->setObjectName(QStringLiteral("edName"));
  FDescription = AddMemo(roleGroup, QStringLiteral("Opis:"), 48);
  FDescription->setObjectName(QStringLiteral("mmDescription"));
  LimitMemoLength(this, FDescription, RoleDescriptionMaxLength, {});
  FActive = AddCheck(roleGroup, QStringLiteral("Rola aktywna (nieaktywna nie daje uprawnień użytkownikom)"));
  FActive->setObjectName(QStringLiteral("chkActive"));

  TAppLayoutGroup* rights = AddGroup(Body(), QStringLiteral("Uprawnienia roli"), ldVertical);
  TAppLayoutGroup* buttons = AddPanel(rights, ldHorizontal);
  // An empty code makes EditPermission take the focused row.
  FEditButton = AddButton(
      buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditPermission(QString()); }, 0);
  FEditButton->setObjectName(QStringLiteral("btnEdit"));
  FAllButton = AddButton(
      buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); }, 0);
  FAllButton->setObjectName(QStringLiteral("btnAll"));
  FViewOnlyButton = AddButton(
      buttons, QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); }, 0);
  FViewOnlyButton->setObjectName(QStringLiteral("btnViewOnly"));
  FClearButton = AddButton(
      buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); }, 0);
  FClearButton->setObjectName(QStringLiteral("btnClear"));

  FGrid = AddGrid(rights, FView, 260);
  TrackEdited(FGrid);
  FView->setObjectName(QStringLiteral("tvPermissions"));
  FView->SetGroupingAllowed(false);
  // AddGridColumn takes no index, so the columns have to be added in the order of the col
  // constants by which FillRow writes.
  AddGridColumn(FView, QStringLiteral("Klucz"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Grupa"), TAppValueType::String, 120, false);
  AddGridWrappedColumn(FView, QStringLiteral("Funkcja"), 220);
  for (TUserPermission permission : RoleGridPermissionOrder)
    AddGridColumn(FView, PermissionCaption(permission), TAppValueType::Boolean, 75, false);
  FView->setItemDelegate(NewOfferedPermissionDelegate(FView, colView, colReceive));
  SetGridCommand(FView, [this] { EditPermission(QString()); }, {Qt::Key_Return, Qt::Key_Enter});
  // The edit button depends on the focused row, so the buttons are updated whenever the current
  // row changes.
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdateButtons(); }));
  TAppLabel* hint = AddLabel(rights,
                             QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia roli "
                                            "sumują się z uprawnieniami nadanymi użytkownikowi i z "
                                            "innymi jego rolami."),
                             true);
  hint->setWordWrap(true);
  FUsers = AddLabel(Body(), QString(), true);
  FUsers->setObjectName(QStringLiteral("lblUsers"));
  FUsers->setWordWrap(true);

  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave,
      [this] {
        // The dialog closes only when Save succeeds. After a failure it stays open with the
        // message on the status line.
        if (Save())
          done(mrOk);
      },
      mrNone);
  FSaveButton->setObjectName(QStringLiteral("btnSave"));
  QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  cancel->setObjectName(QStringLiteral("btnCancel"));

  // Filling.
  FRole = NormalizeRole(ARole);
  // A separate copy, so edits in the grid leave FRole as it was until Save succeeds.
  FPermissions = FRole.Permissions;
  FFunctions = GetAppFunctions();
  FName->setText(FRole.Name);
  FDescription->setPlainText(FRole.Description);
  FActive->setChecked(FRole.IsActive);
  // Holders can be looked up only for a stored role and only with a repository. A new role gets a
  // hint where to assign it instead.
  if (FRole.Id == 0) {
    FUsers->setText(QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
  } else if (FRepository) {
    const QString holders = FRepository->RoleUserNames(FRole.Id);
    FUsers->setText(holders.isEmpty() ? QStringLiteral("Rola nie jest przypisana żadnemu użytkownikowi.")
                                      : QStringLiteral("Rolę mają: ") + holders + u'.');
  }
  // The permission buttons are not in this list because UpdateButtons sets them, also by the state
  // of the grid.
  for (QWidget* control : std::initializer_list<QWidget*>{FName, FDescription, FActive, FSaveButton})
    SetControlEnabled(control, FCanEdit);
  if (!FCanEdit)
    SetStatus(ReadOnlyText(), false);

  // Collects the exchange permissions offered by any function. One function that offers send is
  // enough to show the send column for the whole grid, and with none the column is hidden.
  TUserPermissions exchange;
  for (const TAppFunction& function : FFunctions)
    exchange = exchange | (function.Available & ExchangePermissions);
  FView->SetColumnVisible(colSend, exchange.Contains(upSend));
  FView->SetColumnVisible(colReceive, exchange.Contains(upReceive));
  // Needs FFunctions and FPermissions to be filled already, since the rows are built from both.
  FillGrid();
  // The close box asks before a typed role is dropped, as in every editor.
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmUserRole::~TfrmUserRole() = default;

bool TfrmUserRole::Execute(TUserRepository* ARepository, TUserRole& ARole, bool ACanEdit,
                           const TAdministratorCheck& AMayEdit) {
  InitializeAppearance();
  TfrmUserRole form(nullptr, ARepository, ARole, ACanEdit);
  // The check is set after construction but before exec, so it is in place for the first click on
  // edit or save.
  form.MayEdit = AMayEdit;
  form.exec();
  if (!form.WasSaved())
    return false;
  ARole = form.Role();
  return true;
}

QWidget* TfrmUserRole::InitialFocusControl() { return FName; }

void TfrmUserRole::keyPressEvent(QKeyEvent* AEvent) {
  // "Anuluj" and the close box are the ways out.
  if (AEvent->key() == Qt::Key_Escape) {
    // Accepting the event and returning keeps Escape from the base class, since QDialog would
    // treat the key as a reject.
    AEvent->accept();
    return;
  }
  TAppCodeForm::keyPressEvent(AEvent);
}

QString TfrmUserRole::UsersText() const { return FUsers->text(); }

TUserRole TfrmUserRole::EditedRole() const {
  // Starts from FRole so that the Id and whatever else the form does not edit are carried over.
  TUserRole role = FRole;
  role.Name = FName->text();
  role.Description = FDescription->toPlainText();
  role.IsActive = FActive->isChecked();
  role.Permissions = FPermissions;
  return NormalizeRole(role);
}

TUserPermissions TfrmUserRole::GridPermissions(const QString& AFunctionCode) const {
  const int index = IndexOfAppFunction(FFunctions, AFunctionCode);
  if (index < 0)
    return {};
  // A granted permission that the function does not offer is neither shown in the grid nor passed
  // to the editor. An unknown function code gives the empty set.
  return GetFunctionPermissions(FPermissions, AFunctionCode) & FFunctions[index].Available;
}

QString TfrmUserRole::FocusedFunctionCode() const {
  // Grid keys start at 1, so key 5 is FFunctions[4]. An id of 0 gives row -1 and therefore an
  // empty code.
  const int row = FocusedGridId(FView, colKey) - 1;
  return row >= 0 && row < CountAppFunctions(FFunctions) ? FFunctions[row].Code : QString();
}

void TfrmUserRole::FillGrid() {
  // The focus is remembered by function code before the rows are rewritten.
  const QString focused = FocusedFunctionCode();
  const int count = CountAppFunctions(FFunctions);
  FillGridRecords(FView, count, [&](int row) { FillRow(row); });
  const int index = IndexOfAppFunction(FFunctions, focused);
  // Returns to the remembered function, whose key is its index plus 1. If it cannot be selected
  // the first row is taken, and an empty grid selects nothing.
  if ((index < 0 || !SelectGridRowById(FView, index + 1, colKey)) && count > 0)
    SelectGridRowById(FView, 1, colKey);
  UpdateButtons();
}

void TfrmUserRole::FillRow(int ARow) {
  const TAppFunction& function = FFunctions[ARow];
  const TUserPermissions granted = GridPermissions(function.Code);
  SetGridValue(FView, ARow, colKey, ARow + 1);
  SetGridValue(FView, ARow, colGroup, function.Group);
  SetGridValue(FView, ARow, colFunction, function.Caption);
  for (int i = 0; i < UserPermissionCount; ++i) {
    const TUserPermission permission = RoleGridPermissionOrder[i];
    // A permission the function does not offer gets an invalid QVariant, which keeps the cell
    // distinct from false, meaning offered but not granted.
    SetGridValue(FView, ARow, colView + i,
                 function.Available.Contains(permission) ? QVariant(granted.Contains(permission))
                                                         : QVariant());
  }
}

void TfrmUserRole::UpdateButtons() {
  SetControlEnabled(FEditButton, FCanEdit && !FocusedFunctionCode().isEmpty());
  const bool any = CountAppFunctions(FFunctions) > 0;
  for (QPushButton* button : {FAllButton, FViewOnlyButton, FClearButton})
    SetControlEnabled(button, FCanEdit && any);
}

// Returns true only when the editor accepted a set, which then replaces the function's entry in
// FPermissions. Nothing reaches the repository before Save.
bool TfrmUserRole::EditPermission(const QString& AFunctionCode) {
  if (!FCanEdit)
    return false;
  const int row =
      IndexOfAppFunction(FFunctions, AFunctionCode.isEmpty() ? FocusedFunctionCode() : AFunctionCode);
  if (row < 0)
    return false;
  // A copy and not a reference into FFunctions, so it stays valid for as long as the editor runs.
  const TAppFunction function = FFunctions[row];
  TUserPermissions permissions = GridPermissions(function.Code);
  // The editor gets the name as typed now, not the one last saved. When it is unset or returns
  // false, FPermissions stays untouched.
  if (!PermissionEditor || !PermissionEditor(function, permissions, TrimText(FName->text())))
    return false;
  // The result is normalized and masked here again because PermissionEditor can be any callable,
  // not only the dialog that does so itself.
  SetFunctionPermissions(FPermissions, function.Code, NormalizePermissions(permissions) & function.Available);
  FillRow(row);
  SelectGridRowById(FView, row + 1, colKey);
  UpdateButtons();
  return true;
}

// Replaces the grants of every function, whatever they held before. With AAvailable true AWanted
// is ignored and each function gets all it offers; otherwise it gets the part of AWanted it
// offers. For {view} a function offering view and edit ends with {view}, and one without view ends
// empty.
void TfrmUserRole::ApplyToAll(TUserPermissions AWanted, bool AAvailable) {
  if (!FCanEdit)
    return;
  for (const TAppFunction& function : FFunctions)
    SetFunctionPermissions(FPermissions, function.Code,
                           (AAvailable ? function.Available : AWanted) & function.Available);
  FillGrid();
}

void TfrmUserRole::GrantAll() { ApplyToAll({}, true); }

void TfrmUserRole::GrantViewOnly() { ApplyToAll(TUserPermissions{upView}, false); }

// The empty wanted set leaves every function without permissions.
void TfrmUserRole::ClearPermissions() { ApplyToAll({}, false); }

bool TfrmUserRole::Save() {
  // The right is asked again when the role is stored, not only at opening.
  QString reason;
  // A form opened read-only stops before Allows is asked, so the reason is still empty and the
  // read-only text is shown instead.
  if (!FCanEdit || !MayEdit.Allows(reason)) {
    SetStatus(reason.isEmpty() ? ReadOnlyText() : reason, true);
    return false;
  }
  // Validation sees the normalized role, the same object that is then passed to the repository.
  TUserRole role = EditedRole();
  if (const QString message = ValidateRole(role); !message.isEmpty()) {
    SetStatus(message, true);
    FocusControl(FName);
    return false;
  }
  // Without a repository the role is only taken over in memory and still counts as saved.
  if (FRepository) {
    // Only EUserError becomes a status message; other exceptions leave Save. In both cases FRole
    // and FWasSaved are unchanged, so the user can correct the role and save again.
    try {
      FRepository->SaveRole(role);
    } catch (const EUserError& error) {
      SetStatus(error.Message(), true);
      return false;
    }
  }
  // Reached only after the repository has accepted the role. The title is rebuilt because the name
  // may have changed or the role may have been new.
  FRole = role;
  FWasSaved = true;
  SetTitle(QStringLiteral("Rola ") + FRole.Name, QString());
  ShowColouredStatus(this, QStringLiteral("Zapisano rolę."), false);
  return true;
}
