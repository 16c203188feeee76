/*
 * Lets the user choose one company from a list and, when allowed, add or edit companies through
 * the editor window. LoadCompanies reads the repository through the filter into FCompanies and
 * copies that list to the grid; the focused row's hidden id leads back to the record. UpdateInfo
 * derives the buttons and the side text from this selection, and runs again when the focus, the
 * list, the right to manage or the theme changes. Adding and editing pass through MayManage, which
 * asks the administrator check each time.
 */
#include "uCompanySelectForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uCompanyRepository.h"

#include <QItemSelectionModel>

namespace {

// The hidden key column and the others in their order.
enum : int { companyColId, companyColShortName, companyColIdentity, companyColKind };

const QString ChooseFromListText = QStringLiteral("Wybierz firmę z listy.");

} // namespace

TfrmCompanySelect::TfrmCompanySelect(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Wybór firmy"), QString()) {
  setObjectName(QStringLiteral("frmCompanySelect"));
  // A dialog border with the system menu only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(CompanySelectClientWidth, CompanySelectClientHeight);

  TAppLayoutGroup* companies = AddGroup(Body(), QStringLiteral("Firmy"), ldHorizontal);
  companies->setObjectName(QStringLiteral("grpCompanies"));
  grdCompanies = AddGrid(companies, tvCompanies, 200);
  grdCompanies->setObjectName(QStringLiteral("grdCompanies"));
  tvCompanies->setObjectName(QStringLiteral("tvCompanies"));
  // The columns must be added in the order of the companyCol values, which LoadCompanies uses as
  // column numbers. The hidden Id column is what SelectedCompany reads.
  AddGridColumn(tvCompanies, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridColumn(tvCompanies, QStringLiteral("Firma"), TAppValueType::String, 160, false);
  AddGridColumn(tvCompanies, QStringLiteral("NIP / e-mail"), TAppValueType::String, 140, false);
  AddGridColumn(tvCompanies, QStringLiteral("Rodzaj"), TAppValueType::String, 130, false);

  TAppLayoutGroup* buttons = AddPanel(companies, ldVertical);
  buttons->setObjectName(QStringLiteral("grpButtons"));
  buttons->SetAlignHorz(ahRight);
  buttons->SetAlignVert(avClient);
  btnNew = AddButton(
      buttons, QStringLiteral("Nowa firma"), aiAdd, [this] { AddCompany(); }, CompanySelectSideButtonWidth);
  btnNew->setObjectName(QStringLiteral("btnNew"));
  btnEdit = AddButton(
      buttons, QStringLiteral("Dane firmy"), aiSettings, [this] { EditSelected(); },
      CompanySelectSideButtonWidth);
  btnEdit->setObjectName(QStringLiteral("btnEdit"));
  // Not an info label of the base: its colour depends on what it says.
  lblInfo = AddLabel(buttons, QString(), false);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setWordWrap(true);
  lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblInfo->setFixedWidth(CompanySelectSideButtonWidth);
  FindLayoutItem(lblInfo)->SetAlignVert(avClient);

  btnSelect = AddFooterButton(
      QStringLiteral("Wybierz"), aiOk, [this] { btnSelectClick(); }, mrNone);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  btnSelect->setFixedWidth(CompanySelectFooterButtonWidth);
  btnSelect->setDefault(true);
  btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setFixedWidth(CompanySelectFooterButtonWidth);

  connect(tvCompanies->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdateInfo(); }));
  // A double click goes the same way as the button, through ConfirmSelection, and has to be
  // guarded here by hand.
  tvCompanies->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { btnSelectClick(); });
    return true;
  };

  // Reads the members when it is called, not now, so the repository, lookup and check that are set
  // after construction take effect.
  FEditCompany = [this](TCompany& company) {
    return TfrmCompany::Execute(company, FRepository, FRegistryLookup, FAdministratorCheck);
  };
  // Management is off until Execute grants it.
  SetCanManage(false);
  SetStatus(QString(), false);
  UpdateInfo();
  AfterConstruction();
}

TfrmCompanySelect::~TfrmCompanySelect() = default;

bool TfrmCompanySelect::Execute(TCompanyRepository* ARepository, TCompany& ACompany,
                                TCompanyRegistryLookupFunc ALookup, TCompanyFilterFunc AFilter,
                                bool ACanManage, TAdministratorCheck ACheck) {
  InitializeAppearance();
  TfrmCompanySelect form(nullptr);
  form.SetAdministratorCheck(std::move(ACheck));
  form.SetRegistryLookup(std::move(ALookup));
  // The filter has to be in place before Initialize, which loads the list through it.
  form.SetFilter(std::move(AFilter));
  form.SetCanManage(ACanManage);
  form.Initialize(ARepository, ACompany.Id);
  if (form.exec() != mrOk)
    return false;
  // A separate variable, because SelectedCompany clears its argument when nothing is selected, and
  // the caller's company must survive that.
  TCompany chosen;
  if (!form.SelectedCompany(chosen))
    return false;
  ACompany = chosen;
  return true;
}

void TfrmCompanySelect::Initialize(TCompanyRepository* ARepository, int ASelectedId) {
  FRepository = ARepository;
  LoadCompanies(ASelectedId);
}

void TfrmCompanySelect::SetCanManage(bool ACanManage) {
  FCanManage = ACanManage;
  SetControlVisible(btnNew, ACanManage);
  SetControlVisible(btnEdit, ACanManage);
  // The text for an empty list depends on the right to manage, so it is renewed along with the
  // buttons.
  UpdateInfo();
}

void TfrmCompanySelect::LoadCompanies(int ASelectedId) {
  FCompanies.clear();
  FHiddenCount = 0;
  const TCompanies stored = FRepository ? FRepository->GetCompanies() : TCompanies();
  for (const TCompany& company : stored) {
    // A company added in this window is listed even if the filter refuses it; otherwise it would
    // vanish right after being created. With five stored companies of which the filter accepts
    // three, and none added here, three are listed and FHiddenCount is 2.
    if (!FFilter || FAddedIds.contains(company.Id) || FFilter(company))
      AppendCompany(FCompanies, company);
    else
      ++FHiddenCount;
  }
  {
    // Lives only in this block, so the update object is gone before the focus is set below.
    const TAppGridUpdate update(tvCompanies);
    SetGridRowCount(tvCompanies, CountCompanies(FCompanies));
    for (int row = 0; row < CountCompanies(FCompanies); ++row) {
      const TCompany& company = FCompanies[row];
      SetGridValue(tvCompanies, row, companyColId, company.Id);
      SetGridValue(tvCompanies, row, companyColShortName, company.ShortName);
      SetGridValue(tvCompanies, row, companyColIdentity, IdentityText(company));
      SetGridValue(tvCompanies, row, companyColKind, CompanyKindCaption(company.Kind));
    }
  }
  // When the wanted id is not in the list, the first row gets the focus; SelectById then leaves
  // the focus alone and just renews the info.
  if (!FCompanies.isEmpty() && IndexOfCompany(FCompanies, ASelectedId) < 0)
    tvCompanies->FocusRecord(0);
  SelectById(ASelectedId);
}

void TfrmCompanySelect::SelectById(int AId) {
  if (IndexOfCompany(FCompanies, AId) >= 0)
    SelectGridRowById(tvCompanies, AId, companyColId);
  UpdateInfo();
}

bool TfrmCompanySelect::SelectedCompany(TCompany& ACompany) {
  const int id = FocusedGridId(tvCompanies, companyColId);
  // Stored ids start at 1; a smaller value means that no company row is focused. The id is looked
  // up in FCompanies instead of using the row number, so the result does not depend on the order
  // of the grid rows.
  const int index = id >= 1 ? IndexOfCompany(FCompanies, id) : -1;
  if (index < 0) {
    ACompany = TCompany();
    return false;
  }
  ACompany = FCompanies[index];
  return true;
}

void TfrmCompanySelect::UpdateInfo() {
  TCompany company;
  const bool selected = SelectedCompany(company);
  SetControlEnabled(btnEdit, selected);
  SetControlEnabled(btnSelect, selected);
  QString text;
  bool warning = false;
  // Four cases: a selected company shows its data, a filled list without a selection asks for one,
  // an empty list with nothing hidden says that there are no companies, and an empty list with
  // FHiddenCount above 0 warns that the user has access to none of them.
  if (selected) {
    text = CompanyKindCaption(company.Kind);
    if (!company.Nip.isEmpty())
      text += QStringLiteral("\nNIP: ") + CompanyNipText(company);
    if (!company.Email.isEmpty())
      text += QStringLiteral("\nE-mail: ") + company.Email;
  } else if (!FCompanies.isEmpty()) {
    text = ChooseFromListText;
  } else if (FHiddenCount == 0) {
    text = FCanManage ? QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem "
                                       "„Nowa firma”.")
                      : QStringLiteral("Brak firm w bazie danych - firmy dodaje administrator.");
  } else {
    text = QStringLiteral("Nie masz dostępu do żadnej firmy z bazy danych - firmy przydziela "
                          "administrator w oknie użytkownika (zakładka „Firmy”).");
    warning = true;
  }
  lblInfo->setText(text);
  SetTextColour(lblInfo, warning ? WarningTextColor() : InfoTextColor());
}

// A refusal by the check withdraws the right for the window: both buttons disappear, the reason
// goes to the status line, and later calls return false at the first test without asking again.
bool TfrmCompanySelect::MayManage() {
  if (!FCanManage)
    return false;
  QString reason;
  if (FAdministratorCheck.Allows(reason))
    return true;
  SetCanManage(false);
  SetStatus(reason, true);
  return false;
}

bool TfrmCompanySelect::AddCompany() {
  if (!MayManage() || !FEditCompany)
    return false;
  TCompany company;
  InitCompany(company, ckBusiness);
  if (!FEditCompany(company)) {
    // A save the editor refused leaves the buttons that could not save.
    MayManage();
    return false;
  }
  // Recorded before the reload, which would otherwise put the new company through the filter.
  FAddedIds.append(company.Id);
  LoadCompanies(company.Id);
  SetStatus(Sentence(QStringLiteral("Dodano firmę ") + company.ShortName), false);
  return true;
}

bool TfrmCompanySelect::EditSelected() {
  TCompany company;
  if (!SelectedCompany(company)) {
    SetStatus(ChooseFromListText, true);
    return false;
  }
  if (!MayManage() || !FEditCompany)
    return false;
  // Edits a copy; the list itself changes only through the reload below. That reload applies the
  // filter again, so an edited company the filter no longer accepts leaves the list unless it was
  // added here.
  if (!FEditCompany(company)) {
    // Asks again after an unsaved edit, so that a right lost in the meantime also removes the
    // buttons here.
    MayManage();
    return false;
  }
  LoadCompanies(company.Id);
  SetStatus(Sentence(QStringLiteral("Zapisano firmę ") + company.ShortName), false);
  return true;
}

// Needed although btnSelect is disabled without a selection, because a double click arrives here
// without passing the button.
bool TfrmCompanySelect::ConfirmSelection() {
  TCompany company;
  if (SelectedCompany(company))
    return true;
  if (!FCompanies.isEmpty())
    SetStatus(ChooseFromListText, true);
  else
    SetStatus(FCanManage ? QStringLiteral("Dodaj firmę, aby rozpocząć pracę.")
                         : QStringLiteral("Brak firmy do wybrania - firmy dodaje administrator."),
              true);
  return false;
}

QString TfrmCompanySelect::IdentityText(const TCompany& ACompany) {
  // The NIP is optional for revenue records, so the e-mail identifies such a company in the list.
  if (ACompany.Kind == ckRevenueRecords)
    return ACompany.Email;
  return QStringLiteral("NIP ") + CompanyNipText(ACompany);
}

void TfrmCompanySelect::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  // The label's colour is set from the theme's colours at the time of the call, so it has to be
  // set again.
  UpdateInfo();
}

QWidget* TfrmCompanySelect::InitialFocusControl() { return tvCompanies; }

void TfrmCompanySelect::btnSelectClick() {
  if (ConfirmSelection())
    done(mrOk);
}
