// The rights tabs of the user window: the own rights per program function
// beside the rights from roles, the roles given in every company, and the
// companies with the roles given in each.

#include "uUserForm.h"

#include "uAppCheckList.h"
#include "uAppFormFit.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uUserPermissionForm.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyle>

#include <algorithm>

namespace {

// The order must match colView to colReceive in the form's column enum, because FillPermissionRow
// writes entry i into column colView + i. For example upEdit is entry 2, so it lands in column 2 +
// 2 = 4, which is colEdit. CreatePermissionsTab also takes the captions from this order.
constexpr TUserPermission GridPermissionOrder[UserPermissionCount] = {upView,  upAdd,  upEdit,   upDelete,
                                                                      upPrint, upSend, upReceive};

// What ApplyToAll grants. akNone has no branch of its own there: the set simply stays empty.
enum { akAll, akViewOnly, akNone };

// The window's frame and margins beside the rights grid (100 % design).
constexpr int UserFormGridMargins = 48;

// The width a header section needs to show its caption whole.
int CaptionWidth(const TAppGridView* AView, int AColumn) {
  const QHeaderView* header = AView->horizontalHeader();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int text = header->fontMetrics().horizontalAdvance(AView->Data()->Column(AColumn).Caption);
  // The larger of two measures: the caption with four header margins, and the header's own hint. A
  // 50 px caption with a 4 px margin asks for 66 px even where the hint is 60. Qt gives a hint of
  // 0 for a hidden section, so the caption decides there.
  return std::max(text + 4 * margin, header->sectionSizeHint(AColumn));
}

// A permission the function does not offer shows an inactive check box.
class TPermissionCellDelegate : public TAppGridDelegate {
public:
  TPermissionCellDelegate(TAppGridView* AView, int AFirst, int ALast)
      : TAppGridDelegate(AView), FFirst(AFirst), FLast(ALast) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base class fills the option first; the changes below would be lost if it ran after them.
    TAppGridDelegate::initStyleOption(option, index);
    // Only a null value counts as not offered. A stored false is a permission that is offered but
    // not granted, and keeps its normal look.
    if (index.column() >= FFirst && index.column() <= FLast && index.data(Qt::EditRole).isNull()) {
      option->state &= ~QStyle::State_Enabled;
      option->palette.setCurrentColorGroup(QPalette::Disabled);
    }
  }

private:
  int FFirst;
  int FLast;
};

// Shared by the role list and the company role list, so an inactive role is marked alike in both.
QString InactiveRoleSuffix() { return QStringLiteral(" (nieaktywna - nie daje uprawnień)"); }

} // namespace

void FillGridRecords(TAppGridView* AView, int ACount, const std::function<void(int ARecord)>& AFill) {
  // The update lasts until this object goes out of scope, so it spans both the new row count and
  // every AFill call. The rows must exist before AFill writes to them; with a count of 0 AFill is
  // not called.
  const TAppGridUpdate update(AView);
  TAppCodeForm::SetGridRowCount(AView, ACount);
  for (int record = 0; record < ACount; ++record)
    AFill(record);
}

// Each handler keeps its own copy of ACommand, so the caller's object need not outlive this call.
// The handlers replace whatever the grid had in OnCellDblClick and OnKeyDown.
void SetGridCommand(TAppGridView* AView, std::function<void()> ACommand, std::initializer_list<int> AKeys) {
  AView->OnCellDblClick = [ACommand](int, int) {
    RunGuarded(ACommand);
    return true;
  };
  AView->OnKeyDown = [ACommand, keys = QList<int>(AKeys)](QKeyEvent* event) {
    // Shift, Ctrl, Alt or Meta make the key pass by unhandled. The keypad modifier is left out of
    // the mask on purpose of the key lists: Enter on the numeric keypad arrives with it and must
    // still run the command.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !keys.contains(event->key()))
      return false;
    RunGuarded(ACommand);
    return true;
  };
}

TAppGridDelegate* NewOfferedPermissionDelegate(TAppGridView* AView, int AFirstColumn, int ALastColumn) {
  return new TPermissionCellDelegate(AView, AFirstColumn, ALastColumn);
}

// ---------------------------------------------------------------------------
// Creation

void TfrmUser::CreatePermissionsTab() {
  tabPermissions = AddGroup(grpTabs, QStringLiteral("Uprawnienia"), ldVertical);
  tabPermissions->setObjectName(QStringLiteral("tabPermissions"));
  TAppLayoutGroup* buttons = AddPanel(tabPermissions, ldHorizontal);
  // The empty code makes EditPermission work on the focused row, the same call as the double click
  // and the Enter keys below.
  btnPermissionEdit = AddButton(
      buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditPermission(QString()); },
      UserFormPermissionButtonWidth);
  btnPermissionEdit->setObjectName(QStringLiteral("btnPermissionEdit"));
  btnGrantAll = AddButton(
      buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); }, UserFormPermissionButtonWidth);
  btnGrantAll->setObjectName(QStringLiteral("btnGrantAll"));
  btnGrantView = AddButton(
      buttons, QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); },
      UserFormPermissionButtonWidth);
  btnGrantView->setObjectName(QStringLiteral("btnGrantView"));
  btnClearPermissions = AddButton(
      buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); },
      UserFormPermissionButtonWidth);
  btnClearPermissions->setObjectName(QStringLiteral("btnClearPermissions"));

  // The lists count before Esc by what they hold: the rights, the roles, the
  // companies and the roles in each company (the companies' list names them;
  // the list of the focused company's roles follows the focus).
  TrackEdited(AddGrid(tabPermissions, tvPermissions, 160));
  tvPermissions->setObjectName(QStringLiteral("tvPermissions"));
  tvPermissions->SetGroupingAllowed(false);
  tvPermissions->SetEmptyText(QStringLiteral("Brak funkcji programu do nadania uprawnień."));
  // The columns must be added in the order of the form's column enum, since all later access is by
  // those numbers: group, function, one check column per permission, then the rights from roles.
  AddGridColumn(tvPermissions, QStringLiteral("Grupa"), TAppValueType::String, 140, false);
  AddGridWrappedColumn(tvPermissions, QStringLiteral("Funkcja programu"), 180);
  for (TUserPermission permission : GridPermissionOrder)
    AddGridColumn(tvPermissions, PermissionCaption(permission), TAppValueType::Boolean, 80, false);
  AddGridColumn(tvPermissions, QStringLiteral("Z ról"), TAppValueType::String, 200, false);
  // The function column takes the free width; the others are sized to their
  // captions and content (SizePermissionColumns).
  for (int column = 0; column < tvPermissions->ColumnCount(); ++column)
    if (column != colFunction) {
      // The definition is a changed copy, so it has to be handed back with ChangeColumn to take
      // effect.
      TAppGridColumn definition = tvPermissions->Data()->Column(column);
      definition.FixedWidth = true;
      tvPermissions->Data()->ChangeColumn(column, definition);
    }
  // The range covers just the check columns. An empty cell in the last column means no rights from
  // roles and must not be drawn as an inactive check box.
  tvPermissions->setItemDelegate(NewOfferedPermissionDelegate(tvPermissions, colView, colReceive));
  SetGridCommand(tvPermissions, [this] { EditPermission(QString()); }, {Qt::Key_Return, Qt::Key_Enter});
  // The edit button depends on a focused row, so it is recomputed whenever the current row
  // changes.
  connect(tvPermissions->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdatePermissionButtons(); }));

  lblPermissionsHint = AddLabel(tabPermissions, QString(), false);
  lblPermissionsHint->setObjectName(QStringLiteral("lblPermissionsHint"));
  lblPermissionsHint->setWordWrap(true);
}

void TfrmUser::CreateRolesTab() {
  FRolesTab = AddGroup(grpTabs, QStringLiteral("Role"), ldVertical);
  FRolesTab->setObjectName(QStringLiteral("tabRoles"));
  TrackEdited(AddGrid(FRolesTab, FRolesView, 220));
  FRolesView->setObjectName(QStringLiteral("tvRoles"));
  TAppCheckList::Configure(FRolesView, QStringLiteral("Rola"));
  // The index of a list item is the index of the role in FRoles, as FillRoles adds one item per
  // role in that order. The range test covers an index outside the list, and FUpdating keeps ticks
  // set by a refill from being taken as the user's.
  TAppCheckList::SetOnChange(FRolesView, [this](int index, bool checked) {
    RunGuarded([&] {
      if (!FUpdating && index >= 0 && index < CountRoles(FRoles))
        SetRoleAssigned(FRoles[index].Id, checked);
    });
  });
  FRolesHint = AddLabel(FRolesTab, QString(), false);
  FRolesHint->setObjectName(QStringLiteral("lblRolesHint"));
  FRolesHint->setWordWrap(true);
}

void TfrmUser::CreateCompaniesTab() {
  FCompaniesTab = AddGroup(grpTabs, QStringLiteral("Firmy"), ldVertical);
  FCompaniesTab->setObjectName(QStringLiteral("tabCompanies"));
  FAllCompaniesCheck =
      AddCheck(FCompaniesTab, QStringLiteral("Dostęp do wszystkich firm (także dodanych później)"));
  FAllCompaniesCheck->setObjectName(QStringLiteral("chkAllCompanies"));
  // QCheckBox emits toggled for setChecked from code too. Without the FUpdating test,
  // FillCompanies setting the box would call SetAllCompanies, which fills the companies again.
  connect(FAllCompaniesCheck, &QCheckBox::toggled, this, Guarded([this](bool checked) {
            if (!FUpdating)
              SetAllCompanies(checked);
          }));

  TrackEdited(AddGrid(FCompaniesTab, FCompaniesView, 100));
  FCompaniesView->setObjectName(QStringLiteral("tvCompanies"));
  // This column holds the key of the row: FocusedCompanyId reads it and SelectGridRowById searches
  // it. Its design width of 0 makes ApplyColumnWidths pass over it.
  AddGridColumn(FCompaniesView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridColumn(FCompaniesView, QStringLiteral("Dostęp"), TAppValueType::Boolean, 60, false);
  AddGridColumn(FCompaniesView, QStringLiteral("Firma"), TAppValueType::String, 180, false);
  AddGridColumn(FCompaniesView, QStringLiteral("NIP / e-mail"), TAppValueType::String, 140, false);
  AddGridColumn(FCompaniesView, QStringLiteral("Role w firmie"), TAppValueType::String, 220, false);
  SetGridCommand(FCompaniesView, [this] { ToggleFocusedCompany(); },
                 {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space});
  // While FillCompanies rebuilds the rows the current row can change several times. Those changes
  // are ignored, and FillCompanies fills the roles itself once the focus is settled.
  connect(FCompaniesView->selectionModel(), &QItemSelectionModel::currentChanged, this, Guarded([this] {
            if (!FUpdating)
              FillCompanyRoles();
          }));

  FCompanyAccessButton = AddButton(
      FCompaniesTab, QStringLiteral("Dostęp tak / nie"), aiEdit, [this] { ToggleFocusedCompany(); },
      UserFormPermissionButtonWidth);
  FCompanyAccessButton->setObjectName(QStringLiteral("btnCompanyAccess"));
  FCompanyRolesLabel = AddLabel(FCompaniesTab, QStringLiteral("Role w firmie:"), false);
  FCompanyRolesLabel->setObjectName(QStringLiteral("lblCompanyRoles"));
  AddGrid(FCompaniesTab, FCompanyRolesView, 90);
  FCompanyRolesView->setObjectName(QStringLiteral("tvCompanyRoles"));
  TAppCheckList::Configure(FCompanyRolesView, QStringLiteral("Rola w firmie"));
  // The items follow FRoles here as well. The tick goes to the company focused at that moment;
  // SetCompanyRole ignores an id that is not among the companies.
  TAppCheckList::SetOnChange(FCompanyRolesView, [this](int index, bool checked) {
    RunGuarded([&] {
      if (!FUpdating && index >= 0 && index < CountRoles(FRoles))
        SetCompanyRole(FocusedCompanyId(), FRoles[index].Id, checked);
    });
  });
  FCompaniesHint = AddLabel(FCompaniesTab, QString(), false);
  FCompaniesHint->setObjectName(QStringLiteral("lblCompaniesHint"));
  FCompaniesHint->setWordWrap(true);
}

void TfrmUser::showEvent(QShowEvent* event) {
  TAppCodeForm::showEvent(event);
  // Only the first show sizes the columns, so showing the window again leaves the widths as they
  // are.
  if (!FColumnsSized) {
    FColumnsSized = true;
    ApplyColumnWidths();
  }
}

void TfrmUser::ApplyColumnWidths() {
  // Columns fitted before the window had its size all come out alike: the
  // design widths give the proportions back.
  for (TAppGridView* view : {tvPermissions, FCompaniesView}) {
    // Columns with a design width of 0 are skipped. The design widths must be set back before
    // FitColumns, which then starts from their proportions.
    for (int column = 0; column < view->ColumnCount(); ++column)
      if (const int width = view->Data()->Column(column).Width; width > 0)
        view->SetColumnWidth(column, ScaledPixels(view, width));
    view->FitColumns();
  }
  // Runs last because it replaces the fitted widths of the rights grid with measured ones.
  SizePermissionColumns();
}

void TfrmUser::SizePermissionColumns() {
  // The check columns as wide as their captions; the group and the rights
  // from roles as wide as their texts, within their design widths.
  const QAbstractItemView* view = tvPermissions;
  // Sums the visible columns other than the function column; it is the base of the grid's minimum
  // width below.
  int fixed = 0;
  for (int column = 0; column < tvPermissions->ColumnCount(); ++column) {
    if (column == colFunction)
      continue;
    int width = CaptionWidth(tvPermissions, column);
    if (column == colGroup || column == colRolePermissions) {
      const int design = ScaledPixels(tvPermissions, tvPermissions->Data()->Column(column).Width);
      // The content may widen the column up to the design width, but never below the caption. With
      // a caption of 60 and a design width of 200, content of 300 gives 200, content of 90 gives
      // 90 and content of 40 gives 60. The hint is asked through the QAbstractItemView pointer
      // because QTableView declares its override protected.
      width = std::max(width, std::min(view->sizeHintForColumn(column), design));
    }
    tvPermissions->SetColumnWidth(column, width);
    // A hidden column, such as sending or receiving, still gets its width but takes no room in the
    // window.
    if (tvPermissions->IsColumnVisible(column))
      fixed += width;
  }
  // The function column keeps room for the function names: the window grows
  // for them rather than cutting them.
  const int function =
      std::max({CaptionWidth(tvPermissions, colFunction), view->sizeHintForColumn(colFunction),
                ScaledPixels(tvPermissions, tvPermissions->Data()->Column(colFunction).Width)});
  // Besides the columns the grid needs both sides of its frame and a vertical scroll bar, or the
  // last column would be cut once the rows overflow.
  const int wanted = fixed + function + 2 * tvPermissions->frameWidth() +
                     tvPermissions->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvPermissions);
  // Never wider than the screen leaves beside the window's margins: the grid
  // scrolls instead of the whole tab.
  const int room = TAppFormFit::WorkArea(this).width() - ScaledPixels(tvPermissions, UserFormGridMargins);
  // With 1100 wanted and room for 1300 the minimum is 1100; with room for 900 it is 900. The outer
  // max keeps a negative room from reaching setMinimumWidth.
  tvPermissions->setMinimumWidth(std::max(0, std::min(wanted, room)));
  tvPermissions->FitColumns();
}

// ---------------------------------------------------------------------------
// Own rights

bool TfrmUser::IsAdminTicked() const { return chkAdmin->isChecked(); }

// The rights as shown, not as stored. An unknown code gives an empty set, and stored rights the
// function does not offer are masked out.
TUserPermissions TfrmUser::GridPermissions(const QString& AFunctionCode) const {
  const int index = IndexOfAppFunction(FFunctions, AFunctionCode);
  if (index < 0)
    return {};
  const TUserPermissions available = FFunctions[index].Available;
  // The administrator tick only covers the stored rights. FPermissions is not changed, so clearing
  // the tick brings the user's own rights back.
  if (IsAdminTicked())
    return available;
  return GetFunctionPermissions(FPermissions, AFunctionCode) & available;
}

TUserPermissions TfrmUser::RolePermissions(const QString& AFunctionCode) const {
  // Counts only the roles given in every company (FRoleIds). Roles given in a single company do
  // not appear in this column.
  return GetFunctionPermissions(RolesPermissions(FRoles, FRoleIds), AFunctionCode) &
         AvailablePermissions(AFunctionCode);
}

QString TfrmUser::FocusedFunctionCode() const {
  const int row = FocusedGridRow(tvPermissions);
  // Row n of the grid is FFunctions[n]; FillPermissions writes the rows in that order. An empty
  // result means no usable focus.
  return row >= 0 && row < CountAppFunctions(FFunctions) ? FFunctions[row].Code : QString();
}

// Rebuilds the whole tab from FFunctions, FPermissions, the roles and the administrator tick.
// Column visibility comes first because SizePermissionColumns adds up only visible columns; the
// focus comes before the buttons because the edit button needs a focused row.
void TfrmUser::FillPermissions() {
  TUserPermissions exchange;
  for (const TAppFunction& function : FFunctions)
    exchange = exchange | (function.Available & ExchangePermissions);
  // The sending and receiving columns are shown only when at least one function offers them. One
  // function offering upSend is enough to show that column for all rows.
  tvPermissions->SetColumnVisible(colSend, exchange.Contains(upSend));
  tvPermissions->SetColumnVisible(colReceive, exchange.Contains(upReceive));

  const int count = CountAppFunctions(FFunctions);
  FillGridRecords(tvPermissions, count, [&](int row) { FillPermissionRow(row); });
  if (count > 0 && FocusedGridRow(tvPermissions) < 0)
    tvPermissions->FocusRecord(0);
  SizePermissionColumns();
  UpdatePermissionButtons();

  if (count == 0)
    lblPermissionsHint->setText(
        QStringLiteral("Program nie zarejestrował funkcji, do których można nadawać uprawnienia."));
  else if (IsAdminTicked())
    lblPermissionsHint->setText(QStringLiteral("Administrator ma wszystkie uprawnienia do wszystkich funkcji "
                                               "programu i zarządza użytkownikami."));
  else
    lblPermissionsHint->setText(QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia funkcji "
                                               "zmienisz przyciskiem „Edytuj”, dwuklikiem lub klawiszem "
                                               "Enter na wierszu."));
}

void TfrmUser::FillPermissionRow(int ARow) {
  const TAppFunction& function = FFunctions[ARow];
  const TUserPermissions granted = GridPermissions(function.Code);
  SetGridValue(tvPermissions, ARow, colGroup, function.Group);
  SetGridValue(tvPermissions, ARow, colFunction, function.Caption);
  // Each cell has three states. For a function that offers view and edit, with only view granted,
  // colView gets true, colEdit gets false and colAdd gets a null value, which the delegate draws
  // as inactive.
  for (int i = 0; i < UserPermissionCount; ++i) {
    const TUserPermission permission = GridPermissionOrder[i];
    SetGridValue(tvPermissions, ARow, colView + i,
                 function.Available.Contains(permission) ? QVariant(granted.Contains(permission))
                                                         : QVariant());
  }
  const TUserPermissions fromRoles = RolePermissions(function.Code);
  SetGridValue(tvPermissions, ARow, colRolePermissions,
               fromRoles.IsEmpty() ? QVariant() : QVariant(PermissionsText(fromRoles)));
}

void TfrmUser::UpdatePermissionButtons() {
  // An administrator's rights are not edited one by one, so the tick disables all four buttons.
  // Otherwise editing needs a focused row, and the buttons for all functions need at least one
  // function.
  const bool editable = !IsAdminTicked();
  SetControlEnabled(btnPermissionEdit, editable && FocusedGridRow(tvPermissions) >= 0);
  const bool any = CountAppFunctions(FFunctions) > 0;
  for (QPushButton* button : {btnGrantAll, btnGrantView, btnClearPermissions})
    SetControlEnabled(button, editable && any);
}

bool TfrmUser::EditPermission(const QString& AFunctionCode) {
  const int row =
      AFunctionCode.isEmpty() ? FocusedGridRow(tvPermissions) : IndexOfAppFunction(FFunctions, AFunctionCode);
  // Covers no focus, an unknown code and a ticked administrator in one test; nothing is opened and
  // nothing changes.
  if (row < 0 || row >= CountAppFunctions(FFunctions) || IsAdminTicked())
    return false;
  // A copy, so the function stays valid while the editor is open even if FFunctions changes.
  const TAppFunction function = FFunctions[row];
  TUserPermissions permissions = GridPermissions(function.Code);
  const QString name = TrimText(edLogin->text());
  // A PermissionEditor that was set replaces the dialog. The administrator check is passed only to
  // the dialog.
  const bool confirmed =
      PermissionEditor ? PermissionEditor(function, permissions, name)
                       : TfrmUserPermission::Execute(function, permissions, name, false, FAdministratorCheck);
  if (!confirmed)
    return false;
  // The mask comes after normalizing, so a permission the function does not offer cannot be stored
  // even if normalizing or the editor adds it.
  SetFunctionPermissions(FPermissions, function.Code, NormalizePermissions(permissions) & function.Available);
  FillPermissionRow(row);
  // The row may have been named by code, so the focus is moved to the one that was edited.
  tvPermissions->FocusRecord(row);
  ClearStatusError();
  return true;
}

void TfrmUser::SetPermission(const QString& AFunctionCode, TUserPermission APermission, bool AChecked) {
  const int row = IndexOfAppFunction(FFunctions, AFunctionCode);
  if (row < 0 || IsAdminTicked())
    return;
  const TAppFunction& function = FFunctions[row];
  if (!function.Available.Contains(APermission))
    return;
  // Masking first means rights stored earlier but no longer offered are dropped with the next
  // change to this function.
  const TUserPermissions current = GetFunctionPermissions(FPermissions, function.Code) & function.Available;
  SetFunctionPermissions(FPermissions, function.Code,
                         ApplyPermissionTick(current, function.Available, APermission, AChecked));
  FillPermissionRow(row);
  ClearStatusError();
}

void TfrmUser::ApplyToAll(int AKind) {
  if (IsAdminTicked())
    return;
  // For a function offering view, edit and print, akAll stores all three, akViewOnly stores view
  // and akNone an empty set. A function without view gets an empty set from akViewOnly. Stored
  // rights of functions outside FFunctions are not touched.
  for (const TAppFunction& function : FFunctions) {
    TUserPermissions permissions;
    if (AKind == akAll)
      permissions = function.Available;
    else if (AKind == akViewOnly)
      permissions = TUserPermissions{upView} & function.Available;
    SetFunctionPermissions(FPermissions, function.Code, permissions);
  }
  FillPermissions();
  ClearStatusError();
}

void TfrmUser::GrantAll() { ApplyToAll(akAll); }

void TfrmUser::GrantViewOnly() { ApplyToAll(akViewOnly); }

void TfrmUser::ClearPermissions() { ApplyToAll(akNone); }

// ---------------------------------------------------------------------------
// Roles for every company

void TfrmUser::SetRoles(const TUserRoles& ARoles) {
  // All three tabs depend on the roles: the role list itself, the column of rights from roles, and
  // the role names shown for each company. FRoleIds is left alone, so a given role missing from
  // the new list keeps its id.
  FRoles = ARoles;
  FillRoles();
  FillPermissions();
  FillCompanies();
}

void TfrmUser::FillRoles() {
  // Keeps the ticks set below from being handled as changes by the user. The old value returns on
  // every way out, exceptions included.
  const QScopedValueRollback<bool> filling(FUpdating, true);
  QStringList items;
  for (const TUserRole& role : FRoles) {
    QString text = role.Name;
    if (!role.IsActive)
      text += InactiveRoleSuffix();
    if (!role.Description.isEmpty())
      text += QStringLiteral(" - ") + role.Description;
    items << text;
  }
  TAppCheckList::SetItems(FRolesView, items);
  for (int i = 0; i < CountRoles(FRoles); ++i)
    TAppCheckList::SetChecked(FRolesView, i, ContainsId(FRoleIds, FRoles[i].Id));
  FRolesHint->setText(
      FRoles.isEmpty()
          ? QStringLiteral("Brak ról. Role (nazwane zestawy uprawnień) utworzy administrator przyciskiem "
                           "„Role...” na liście użytkowników.")
          : QStringLiteral(
                "Uprawnienia z zaznaczonych ról sumują się z uprawnieniami z zakładki „Uprawnienia” "
                "(kolumna „Z ról”). Role tworzy i zmienia administrator przyciskiem „Role...” na "
                "liście użytkowników."));
}

void TfrmUser::SetRoleAssigned(qint32 ARoleId, bool AAssigned) {
  const int index = IndexOfRole(FRoles, ARoleId);
  if (index < 0)
    return;
  // Adding checks for the id first, so a role is held once however often it is given.
  if (AAssigned) {
    if (!ContainsId(FRoleIds, ARoleId))
      AppendId(FRoleIds, ARoleId);
  } else {
    FRoleIds.removeAll(ARoleId);
  }
  // After a click the list already shows the new state; the tick is set only when the change came
  // from code.
  if (TAppCheckList::IsChecked(FRolesView, index) != AAssigned)
    TAppCheckList::SetChecked(FRolesView, index, AAssigned);
  FillPermissions();
  ClearStatusError();
}

// ---------------------------------------------------------------------------
// Companies and the roles given in one company

void TfrmUser::SetCompanies(const TUserCompanyInfos& ACompanies) {
  FCompanies = ACompanies;
  FillCompanies();
}

// Access to all companies wins over the list without changing it. Clearing the box therefore shows
// the companies chosen before.
bool TfrmUser::HasCompanyAccess(qint32 ACompanyId) const {
  return FAllCompanies || ContainsId(FCompanyIds, ACompanyId);
}

qint32 TfrmUser::FocusedCompanyId() const {
  const qint32 id = FocusedGridId(FCompaniesView, colCompanyId);
  // 0 stands for no company. The id read from the grid is checked against FCompanies, because
  // during a refill the grid can still hold rows of the previous list.
  return id > 0 && IndexOfCompanyInfo(FCompanies, id) >= 0 ? id : 0;
}

void TfrmUser::FocusCompany(qint32 ACompanyId) {
  SelectGridRowById(FCompaniesView, ACompanyId, colCompanyId);
  // Called directly, since selecting the row that is already current gives no change signal.
  FillCompanyRoles();
}

void TfrmUser::FillCompanies() {
  SetControlVisible(FCompaniesTab, !FCompanies.isEmpty());
  {
    const QScopedValueRollback<bool> filling(FUpdating, true);
    // Read before the rows are rewritten, so the focus can follow the company by its id and not by
    // its row number.
    const qint32 focused = FocusedCompanyId();
    FAllCompaniesCheck->setChecked(FAllCompanies);
    const int count = CountCompanyInfos(FCompanies);
    FillGridRecords(FCompaniesView, count, [&](int row) {
      const TUserCompanyInfo& company = FCompanies[row];
      SetGridValue(FCompaniesView, row, colCompanyId, company.Id);
      SetGridValue(FCompaniesView, row, colCompanyAccess, HasCompanyAccess(company.Id));
      SetGridValue(FCompaniesView, row, colCompanyName, company.Name);
      SetGridValue(FCompaniesView, row, colCompanyIdentity, company.Identity);
      SetGridValue(FCompaniesView, row, colCompanyRoles,
                   RoleNamesText(FRoles, CompanyRoleIds(FCompanyRoles, company.Id)));
    });
    // If company 7 was focused and is still in the list, its row is focused again wherever it now
    // stands. If it is gone, or nothing was focused, the first row is taken; an empty list has no
    // focus.
    if ((focused == 0 || !SelectGridRowById(FCompaniesView, focused, colCompanyId)) && count > 0)
      FCompaniesView->FocusRecord(0);
    // The handler of the row change is silenced by FUpdating here, so the roles of the focused
    // company are filled by this call.
    FillCompanyRoles();
  }
  // The administrator text comes first because that tick outweighs both company settings.
  if (IsAdminTicked())
    FCompaniesHint->setText(
        QStringLiteral("Administrator ma dostęp do wszystkich firm i wszystkie uprawnienia - "
                       "firmy i role w firmach mają znaczenie po odebraniu mu uprawnień "
                       "administratora."));
  else if (FAllCompanies)
    FCompaniesHint->setText(
        QStringLiteral("Użytkownik wybiera dowolną firmę. Role w firmie z fokusem sumują się "
                       "w niej z rolami z zakładki „Role”."));
  else
    FCompaniesHint->setText(
        QStringLiteral("Użytkownik wybiera tylko firmy z dostępem (przycisk „Dostęp tak / "
                       "nie”, dwuklik, Enter). Role w firmie z fokusem sumują się w niej z "
                       "rolami z zakładki „Role”."));
}

void TfrmUser::FillCompanyRoles() {
  // Inside FillCompanies the flag is already true, and the rollback returns it to true, not to
  // false, so the outer fill stays protected.
  const QScopedValueRollback<bool> filling(FUpdating, true);
  const qint32 company = FocusedCompanyId();
  QStringList items;
  for (const TUserRole& role : FRoles)
    items << (role.IsActive ? role.Name : role.Name + InactiveRoleSuffix());
  TAppCheckList::SetItems(FCompanyRolesView, items);
  for (int i = 0; i < CountRoles(FRoles); ++i)
    TAppCheckList::SetChecked(FCompanyRolesView, i,
                              company > 0 && HasCompanyRole(FCompanyRoles, company, FRoles[i].Id));
  // Without access the ticks stay visible but cannot be changed. SetCompanyAccess does not remove
  // the roles of a company, so they are there again when access returns.
  TAppCheckList::SetEnabled(FCompanyRolesView, company > 0 && HasCompanyAccess(company));
  const int index = IndexOfCompanyInfo(FCompanies, company);
  FCompanyRolesLabel->setText(
      index < 0
          ? QStringLiteral("Role w firmie:")
          : QStringLiteral("Role w firmie %1 (oprócz ról z zakładki „Role”):").arg(FCompanies[index].Name));
  // Access per company can be switched only while access to all companies is off, the same
  // condition SetCompanyAccess tests.
  SetControlEnabled(FCompanyAccessButton, company > 0 && !FAllCompanies);
}

void TfrmUser::SetAllCompanies(bool AValue) {
  FAllCompanies = AValue;
  FillCompanies();
  ClearStatusError();
}

void TfrmUser::SetCompanyAccess(qint32 ACompanyId, bool AAccess) {
  // While all companies are open the list is not changed, nor is it for a company that is not
  // among FCompanies.
  if (FAllCompanies || IndexOfCompanyInfo(FCompanies, ACompanyId) < 0)
    return;
  if (AAccess) {
    if (!ContainsId(FCompanyIds, ACompanyId))
      AppendId(FCompanyIds, ACompanyId);
  } else {
    FCompanyIds.removeAll(ACompanyId);
  }
  FillCompanies();
  ClearStatusError();
}

// The scope operator in the call below is needed: inside this method the plain name would find the
// method itself and not the global function that changes FCompanyRoles. The refill then updates
// the role names in the company's row, and FocusCompany moves to that row.
void TfrmUser::SetCompanyRole(qint32 ACompanyId, qint32 ARoleId, bool AAssigned) {
  if (IndexOfCompanyInfo(FCompanies, ACompanyId) < 0 || IndexOfRole(FRoles, ARoleId) < 0)
    return;
  ::SetCompanyRole(FCompanyRoles, ACompanyId, ARoleId, AAssigned);
  FillCompanies();
  FocusCompany(ACompanyId);
  ClearStatusError();
}

bool TfrmUser::ToggleFocusedCompany() {
  // Switching one company has no meaning while all are open, so the user is told which box to
  // clear. False means nothing was switched; without a focused company it is returned with no
  // message.
  if (FAllCompanies) {
    ShowStatus(QStringLiteral("Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika."), false);
    return false;
  }
  const qint32 company = FocusedCompanyId();
  if (company == 0)
    return false;
  SetCompanyAccess(company, !HasCompanyAccess(company));
  return true;
}
