/*
 * Edits one company in a modal window that keeps two states: the record FCompany and the entries
 * in the controls. Initialize copies the caller's record and shows it, EditedCompany builds a
 * normalised company from the entries, and Save validates that, stores it and only then makes it
 * the new FCompany. A registry lookup fills the controls alone, so its result is still subject to
 * Save. Execute runs the whole sequence and hands FCompany back after OK.
 */
#include "uCompanyForm.h"

#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uCompanyRepository.h"

namespace {

// The counterpart of ShowDate: an empty editor gives an invalid QDateTime, which ShowDate turns
// back into an empty editor. A filled one gives the start of the day, so a time of day in the
// record does not survive a pass through the window.
QDateTime DateOf(const TAppDateEdit* edit) {
  return edit->IsEmpty() ? QDateTime() : edit->Date().startOfDay();
}

void ShowDate(TAppDateEdit* edit, const QDateTime& value) {
  if (value.isValid())
    edit->SetDate(value.date());
  else
    edit->Clear();
}

} // namespace

TfrmCompany::TfrmCompany(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Firma"), QString()) {
  setObjectName(QStringLiteral("frmCompany"));
  resize(CompanyFormClientWidth, CompanyFormClientHeight);
  setMinimumSize(CompanyFormMinWidth, CompanyFormMinHeight);

  TAppLayoutGroup* columns = AddPanel(Body(), ldHorizontal);
  TAppLayoutGroup* left = AddGroup(columns, QStringLiteral("Firma"), ldVertical);
  QStringList kinds;
  // The captions are added in the order of the TCompanyKind values, because ShowCompany and
  // EditedCompany use the combo index as the kind.
  for (int kind = 0; kind < CompanyKindCount; ++kind)
    kinds << CompanyKindCaption(static_cast<TCompanyKind>(kind));
  cbKind = AddCombo(left, QStringLiteral("Rodzaj:"), kinds, 300);
  edtShortName = AddText(left, QStringLiteral("Nazwa skrócona:"), CompanyShortNameMaxLength, 300);
  SetControlHint(edtShortName, QStringLiteral("Nazwa pokazywana na liście firm i w pasku stanu"));
  edtName = AddText(left, QStringLiteral("Pełna nazwa:"), CompanyNameMaxLength, 0);
  edtNip = AddText(left, QStringLiteral("NIP:"), 0, 160);
  // A REGON of 14 digits leaves room for three separators within the limit of 17.
  edtRegon = AddText(left, QStringLiteral("REGON:"), CompanyFormRegonMaxLength, 160);
  SetControlHint(edtRegon, QStringLiteral("REGON firmy - 9 lub 14 cyfr, opcjonalny (np. deklaracje ZUS)"));
  edtBdo = AddText(left, QStringLiteral("Numer BDO:"), CompanyFormBdoMaxLength, 160);
  SetControlHint(edtBdo,
                 QStringLiteral("Numer rejestrowy BDO - 9 cyfr, opcjonalny; firma wpisana do rejestru "
                                "BDO podaje go na fakturach"));
  edtStartDate = AddDate(left, QStringLiteral("Rozpoczęcie działalności:"));
  edtStartDate->setFixedWidth(130);
  SetControlHint(edtStartDate, QStringLiteral("Data rozpoczęcia działalności (CEIDG) - np. nowa działalność "
                                              "w rozliczeniach PIT"));
  edtEmail = AddText(left, QStringLiteral("E-mail:"), CompanyEmailMaxLength, 300);
  btnFetchRegistry = AddButton(
      left, QStringLiteral("Pobierz z rejestrów"), aiDownload, [this] { FetchFromRegistry(); }, 0);
  btnFetchRegistry->setObjectName(QStringLiteral("btnFetchRegistry"));

  TAppLayoutGroup* right = AddPanel(columns, ldVertical);
  TAppLayoutGroup* owner_ = AddGroup(right, QStringLiteral("Właściciel"), ldVertical);
  edtFirstName = AddText(owner_, QStringLiteral("Imię:"), CompanyPersonNameMaxLength, 250);
  edtLastName = AddText(owner_, QStringLiteral("Nazwisko:"), CompanyPersonNameMaxLength, 250);
  edtBirthDate = AddDate(owner_, QStringLiteral("Data urodzenia:"));
  edtBirthDate->setFixedWidth(130);
  SetControlHint(edtBirthDate,
                 QStringLiteral("Data urodzenia właściciela - dane autoryzujące przy wysyłce JPK"));
  edtPhone = AddText(owner_, QStringLiteral("Telefon:"), 0, 160);
  TAppLayoutGroup* address = AddGroup(right, QStringLiteral("Adres"), ldVertical);
  edtAddressLine1 = AddText(address, QStringLiteral("Adres:"), CompanyAddressLineMaxLength, 0);
  SetControlHint(edtAddressLine1, QStringLiteral("Ulica i numer"));
  edtAddressLine2 = AddText(address, QStringLiteral("Kod i miejscowość:"), CompanyAddressLineMaxLength, 0);
  SetControlHint(edtAddressLine2, QStringLiteral("Kod pocztowy i miejscowość"));
  TAppLayoutGroup* corr = AddGroup(right, QStringLiteral("Adres do korespondencji (jeśli inny)"), ldVertical);
  edtCorrAddressLine1 = AddText(corr, QStringLiteral("Adres:"), CompanyAddressLineMaxLength, 0);
  SetControlHint(edtCorrAddressLine1,
                 QStringLiteral("Adres do korespondencji, jeśli inny niż adres firmy - ulica "
                                "i numer (FA(3): AdresKoresp)"));
  edtCorrAddressLine2 = AddText(corr, QStringLiteral("Kod i miejscowość:"), CompanyAddressLineMaxLength, 0);
  SetControlHint(edtCorrAddressLine2, QStringLiteral("Adres do korespondencji - kod pocztowy i miejscowość"));

  // No modal result of its own: btnSaveClick closes the window, and only after a successful Save,
  // so that refused entries stay on the screen.
  btnSave = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave, [this] { btnSaveClick(); }, mrNone);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  connect(cbKind, &QComboBox::currentIndexChanged, this, Guarded([this] { UpdateKindControls(); }));

  // A new business company as the starting record, so that Save and EditedCompany have a defined
  // base even before Initialize.
  InitCompany(FCompany, ckBusiness);
  SetControlVisible(btnFetchRegistry, false);
  SetStatus(QString(), false);
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmCompany::~TfrmCompany() = default;

bool TfrmCompany::Execute(TCompany& ACompany, TCompanyRepository* ARepository,
                          TCompanyRegistryLookupFunc ALookup, TAdministratorCheck ACheck) {
  InitializeAppearance();
  TfrmCompany form(nullptr);
  // The form works on its own copy. ACompany is assigned only after mrOk, so a cancel leaves the
  // caller's record as it was.
  form.Initialize(ACompany, ARepository);
  form.SetRegistryLookup(std::move(ALookup));
  form.SetAdministratorCheck(std::move(ACheck));
  if (form.exec() != mrOk)
    return false;
  ACompany = form.FCompany;
  return true;
}

void TfrmCompany::Initialize(const TCompany& ACompany, TCompanyRepository* ARepository) {
  FCompany = ACompany;
  FRepository = ARepository;
  ShowCompany(FCompany);
  // The repository refuses a change of kind as well.
  SetControlEnabled(cbKind, !CompanyHasId(FCompany));
  TitleText()->setText(CompanyHasId(FCompany) ? QStringLiteral("Firma ") + FCompany.ShortName
                                              : QStringLiteral("Nowa firma"));
  SetStatus(QString(), false);
  // Called explicitly because the combo signals only a change of index: when the company has the
  // kind already shown, the connected handler does not run.
  UpdateKindControls();
}

void TfrmCompany::SetRegistryLookup(TCompanyRegistryLookupFunc ALookup) {
  FRegistryLookup = std::move(ALookup);
  // Tests the member, not the parameter, which has been moved from by now.
  SetControlVisible(btnFetchRegistry, static_cast<bool>(FRegistryLookup));
}

// Fills the controls only and leaves FCompany alone, so it serves both the stored record and a
// lookup result that is not saved yet.
void TfrmCompany::ShowCompany(const TCompany& ACompany) {
  cbKind->setCurrentIndex(static_cast<int>(ACompany.Kind));
  edtShortName->setText(ACompany.ShortName);
  edtName->setText(ACompany.Name);
  edtNip->setText(CompanyNipText(ACompany));
  edtRegon->setText(ACompany.Regon);
  edtBdo->setText(ACompany.Bdo);
  edtEmail->setText(ACompany.Email);
  edtFirstName->setText(ACompany.FirstName);
  edtLastName->setText(ACompany.LastName);
  ShowDate(edtBirthDate, ACompany.BirthDate);
  edtPhone->setText(ACompany.Phone);
  edtAddressLine1->setText(ACompany.AddressLine1);
  edtAddressLine2->setText(ACompany.AddressLine2);
  edtCorrAddressLine1->setText(ACompany.CorrAddressLine1);
  edtCorrAddressLine2->setText(ACompany.CorrAddressLine2);
  ShowDate(edtStartDate, ACompany.StartDate);
}

// The BDO field is hidden but keeps its text, so switching to revenue records and back shows the
// number again. EditedCompany is what leaves it out for that kind.
void TfrmCompany::UpdateKindControls() {
  const bool revenue = cbKind->currentIndex() == ckRevenueRecords;
  if (TAppLayoutItem* item = FindLayoutItem(edtNip))
    item->SetCaption(revenue ? QStringLiteral("NIP (opcjonalnie):") : QStringLiteral("NIP:"));
  SetControlVisible(edtBdo, !revenue);
}

TCompany TfrmCompany::EditedCompany() const {
  // Starts from the edited record so that values without a control here, such as the id, are
  // carried over into the result.
  TCompany company = FCompany;
  const int kind = cbKind->currentIndex();
  // An index other than that of revenue records, including -1 for no selection, counts as a
  // business.
  company.Kind = kind == ckRevenueRecords ? ckRevenueRecords : ckBusiness;
  company.ShortName = edtShortName->text();
  company.Name = edtName->text();
  company.Nip = edtNip->text();
  company.Regon = edtRegon->text();
  // A number typed before switching to revenue records is dropped.
  company.Bdo = company.Kind == ckRevenueRecords ? QString() : edtBdo->text();
  company.Email = edtEmail->text();
  company.FirstName = edtFirstName->text();
  company.LastName = edtLastName->text();
  company.BirthDate = DateOf(edtBirthDate);
  company.Phone = edtPhone->text();
  company.AddressLine1 = edtAddressLine1->text();
  company.AddressLine2 = edtAddressLine2->text();
  company.CorrAddressLine1 = edtCorrAddressLine1->text();
  company.CorrAddressLine2 = edtCorrAddressLine2->text();
  company.StartDate = DateOf(edtStartDate);
  return NormalizeCompany(company);
}

// The order matters: entries are validated first, then the administrator's right is asked, and the
// repository comes last. A failure at one of these steps puts its message in the status line,
// returns false and leaves both the entries and FCompany as they were.
bool TfrmCompany::Save() {
  TCompany company = EditedCompany();
  const TCompanyValidationResult check = ValidateCompany(company);
  if (CompanyValidationFailed(check)) {
    SetStatus(check.Message, true);
    FocusField(check.Field);
    return false;
  }
  // Without a repository nothing is written; the checked entries become the record that Execute
  // returns.
  if (!FRepository) {
    FCompany = company;
    return true;
  }
  // The right may have been taken away while the window was open.
  if (QString reason; !FAdministratorCheck.Allows(reason)) {
    SetStatus(reason, true);
    return false;
  }
  try {
    // Saves the local copy. Only ECompanyError becomes a status message; other exceptions leave
    // this method, and in both cases FCompany still holds the previous record.
    FRepository->Save(company);
  } catch (const ECompanyError& error) {
    SetStatus(error.Message(), true);
    return false;
  }
  FCompany = company;
  SetStatus(QStringLiteral("Zapisano firmę."), false);
  return true;
}

bool TfrmCompany::FetchFromRegistry() {
  if (!FRegistryLookup) {
    SetStatus(QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie."), true);
    return false;
  }
  // The lookup gets the current entries, not the stored record, so what the user has typed but not
  // saved takes part. When it returns false the controls are not touched.
  TCompany company = EditedCompany();
  if (!FRegistryLookup(company))
    return false;
  // Id and times stay those of the edited record; a stored kind stays too.
  if (CompanyHasId(FCompany))
    company.Kind = FCompany.Kind;
  ShowCompany(company);
  UpdateKindControls();
  return true;
}

QWidget* TfrmCompany::FieldControl(TCompanyField AField) const {
  // No default case, so that a compiler can warn when a new TCompanyField has no control assigned;
  // the return after the switch covers values outside the enumeration.
  switch (AField) {
  case cpfNone: return nullptr;
  case cpfKind: return cbKind;
  case cpfShortName: return edtShortName;
  case cpfName: return edtName;
  case cpfNip: return edtNip;
  case cpfEmail: return edtEmail;
  case cpfFirstName: return edtFirstName;
  case cpfLastName: return edtLastName;
  case cpfBirthDate: return edtBirthDate;
  case cpfPhone: return edtPhone;
  case cpfAddressLine1: return edtAddressLine1;
  case cpfAddressLine2: return edtAddressLine2;
  case cpfRegon: return edtRegon;
  case cpfStartDate: return edtStartDate;
  case cpfBdo: return edtBdo;
  case cpfCorrAddressLine1: return edtCorrAddressLine1;
  case cpfCorrAddressLine2: return edtCorrAddressLine2;
  }
  return nullptr;
}

void TfrmCompany::FocusField(TCompanyField AField) { FocusControl(FieldControl(AField)); }

void TfrmCompany::btnSaveClick() {
  // done(mrOk) ends the exec in Execute, which takes that result as the sign to copy the record
  // back.
  if (Save())
    done(mrOk);
}
