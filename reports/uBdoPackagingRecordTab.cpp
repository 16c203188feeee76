/*
 * Builds and runs one list of records: a row of add, edit and delete buttons, an optional sum
 * label, and a grid whose rows are tracked by key. Build must come first, since it creates the
 * widgets and the keyed grid that the other methods use. Focus changes go to the host's
 * UpdateActions.
 */
#include "uBdoPackagingRecordTab.h"

#include "uAppWindowServices.h"

TBdoPackagingRecordTab::TBdoPackagingRecordTab(TBdoPackagingTabHost AHost, TBdoPackagingRight ARight)
    : FHost(std::move(AHost)), FRight(ARight) {}

TBdoPackagingRecordTab::~TBdoPackagingRecordTab() = default;

void TBdoPackagingRecordTab::Build(TAppLayoutGroup* AParent, const TLayout& ALayout) {
  TAppCodeForm* form = FHost.Form;
  TAppLayoutGroup* parent = AParent;
  // Without a caption no page is made: Tab is not set here, and the row and grid go straight into
  // AParent.
  if (!ALayout.Caption.isEmpty())
    parent = Tab = form->AddGroup(AParent, ALayout.Caption, ldVertical);
  TAppLayoutGroup* row = form->AddPanel(parent, ldHorizontal);
  AddButton = form->AddButton(
      row, QStringLiteral("Dodaj"), aiAdd, [this] { Add(); }, 0);
  EditButton = form->AddButton(
      row, QStringLiteral("Zmień"), aiEdit, [this] { Edit(); }, 0);
  DeleteButton = form->AddButton(
      row, QStringLiteral("Usuń"), aiDelete, [this] { Delete(); }, 0);
  if (ALayout.HasSum)
    Sum = form->AddSummaryLabel(row);
  if (Tab) {
    // A page's list takes the page's free height.
    parent = form->AddPanel(Tab, ldVertical);
    parent->SetAlignVert(avClient);
  }
  TAppGrid* grid = form->AddGrid(parent, View, ALayout.Height);
  if (!ALayout.Hint.isEmpty())
    grid->setToolTip(ALayout.Hint);
  if (ALayout.GridWidth > 0)
    grid->setFixedWidth(ALayout.GridWidth);
  // The key column is added first because the keyed grid below is given column 0.
  TAppCodeForm::AddGridColumn(View, ALayout.KeyCaption, TAppValueType::Integer, 0, true);
  View->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { Edit(); });
    return true;
  };
  FKeys = std::make_unique<TBdoKeyedGrid>(View, 0);
  FKeys->OnFocusChanged = [this] { FHost.UpdateActions(); };
}

void TBdoPackagingRecordTab::Fill(int ACount, const TBdoKeyedGrid::TFillRow& AFillRow) {
  FKeys->Fill(ACount, AFillRow);
}

int TBdoPackagingRecordTab::SelectedIndex() const { return FKeys->FocusedIndex(); }

bool TBdoPackagingRecordTab::Select(int AIndex) {
  // The range check runs first, so with three records index 3 or -1 never reaches the grid.
  const bool found = AIndex >= 0 && AIndex < Count() && FKeys->FocusIndex(AIndex);
  FHost.UpdateActions();
  return found;
}

// Adding needs no focused row; editing and deleting do.
void TBdoPackagingRecordTab::UpdateButtons(bool AMayChange, bool AMayDelete) {
  const bool focused = SelectedIndex() >= 0;
  FHost.Form->SetControlEnabled(AddButton, AMayChange);
  FHost.Form->SetControlEnabled(EditButton, AMayChange && focused);
  FHost.Form->SetControlEnabled(DeleteButton, AMayDelete && focused);
}

// Needs a layout built with HasSum, which creates the label.
void TBdoPackagingRecordTab::ShowSum(const QString& AText) {
  Sum->setText(AText);
  Sum->setToolTip(AText);
}
