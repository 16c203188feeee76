/*
 * Finds companies in the register and lets the user pick one, with one of its places of business
 * when the caller asks for it. Focus drives the flow: Search replaces the list and fills the
 * company grid, the focus change leads to CompanyFocused, and that loads the places through
 * LoadEups. FLoadedEupsFor remembers whose places are shown, so the same company is not read
 * twice. Row indexes of the keyed grids are used directly as indexes into FCompanies and FEups, so
 * a list has to be assigned before its grid is filled. Choose copies the focused entries and
 * closes the window, and Execute then reads the copies.
 */
#include "uBdoCompanyPickForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoKeys.h"
#include "uBdoWindowChecks.h"
#include "uBdoWindowClient.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The values follow the order in which the constructor adds the columns. A column added there
// needs its value at the same position here, or the fills write into the wrong column.
enum : int { companyColNr, companyColName, companyColNip, companyColNumber, companyColAddress };
enum : int { eupNr, eupName, eupNumber, eupAddress };

} // namespace

TfrmBdoCompanyPick::TfrmBdoCompanyPick(QWidget* AOwner, const TBdoContext& AContext, bool AWithEup,
                                       const QString& ACaption)
    : TAppCodeForm(AOwner, ACaption.isEmpty() ? QStringLiteral("Podmiot z rejestru BDO") : ACaption,
                   QStringLiteral("Wyszukiwanie w rejestrze BDO")),
      FContext(AContext), FApi(std::make_unique<TBdoWindowClient>(AContext)), FWithEup(AWithEup) {
  setObjectName(QStringLiteral("frmBdoCompanyPick"));
  resize(BdoCompanyPickClientWidth, AWithEup ? BdoCompanyPickClientHeight : BdoCompanyPickCompactHeight);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FSearch = AddText(row, QStringLiteral("Nazwa, NIP lub numer BDO:"), 200, 340);
  FSearchButton = AddButton(
      row, QStringLiteral("Szukaj w BDO"), aiSearch, [this] { Search(FSearch->text()); }, 0);

  TAppLayoutGroup* companies = AddGroup(Body(), QStringLiteral("Podmioty"), ldVertical);
  companies->SetAlignVert(avClient);
  FCompanyGrid = AddGrid(companies, FCompanyView, AWithEup ? 200 : 300);
  AddGridColumn(FCompanyView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FCompanyView, QStringLiteral("Nazwa"), TAppValueType::String, 300, false);
  AddGridIdentifyingColumn(FCompanyView, QStringLiteral("NIP"), 100);
  AddGridIdentifyingColumn(FCompanyView, QStringLiteral("Numer BDO"), 100);
  AddGridColumn(FCompanyView, QStringLiteral("Adres"), TAppValueType::String, 260, false);
  FCompanyKeyed = std::make_unique<TBdoKeyedGrid>(FCompanyView, companyColNr);

  // Without places FEupGrid, FEupView and FEupKeyed stay null for the life of the window, so each
  // use of them has to be behind FWithEup.
  if (AWithEup) {
    TAppLayoutGroup* eups =
        AddGroup(Body(), QStringLiteral("Miejsca prowadzenia działalności podmiotu"), ldVertical);
    FEupGrid = AddGrid(eups, FEupView, 150);
    AddGridColumn(FEupView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
    AddGridColumn(FEupView, QStringLiteral("Nazwa"), TAppValueType::String, 260, false);
    AddGridIdentifyingColumn(FEupView, QStringLiteral("Numer miejsca"), 130);
    AddGridColumn(FEupView, QStringLiteral("Adres"), TAppValueType::String, 320, false);
    FEupKeyed = std::make_unique<TBdoKeyedGrid>(FEupView, eupNr);
    FEupKeyed->OnFocusChanged = [this] { UpdateChoose(); };
    FEupView->OnCellDblClick = [this](int, int) {
      RunGuarded([this] { Choose(); });
      return true;
    };
    // Only a place is chosen by a double click when one is wanted.
    FCompanyView->OnCellDblClick = [](int, int) { return true; };
  } else {
    FCompanyView->OnCellDblClick = [this](int, int) {
      RunGuarded([this] { Choose(); });
      return true;
    };
  }
  FCompanyKeyed->OnFocusChanged = [this] { CompanyFocused(); };

  // The button itself carries mrNone, since Choose may refuse and then the window has to stay
  // open. Choose calls done(mrOk) when the selection is complete.
  FChooseButton = AddFooterButton(
      QStringLiteral("Wybierz"), aiOk, [this] { Choose(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  HookBdoEnter(FSearch, [this] { Search(FSearch->text()); });
  UpdateChoose();
  AfterConstruction();
}

TfrmBdoCompanyPick::~TfrmBdoCompanyPick() = default;

bool TfrmBdoCompanyPick::Execute(const TBdoContext& AContext, bool AWithEup, TBdoCompany& ACompany,
                                 TBdoEup& AEup, const QString& ACaption) {
  // Both results are emptied first, so after a cancel the caller holds empty records and not those
  // of an earlier pick.
  ACompany = TBdoCompany();
  AEup = TBdoEup();
  InitializeAppearance();
  TfrmBdoCompanyPick form(nullptr, AContext, AWithEup, ACaption);
  if (form.exec() != mrOk)
    return false;
  ACompany = form.SelectedCompany();
  AEup = form.SelectedEup();
  return true;
}

TBdoCompanyPickFunc TfrmBdoCompanyPick::DefaultPick(const TBdoContext& AContext, const QString& ACaption) {
  // The context and the caption are captured by value, so the hook can be kept after the arguments
  // are gone.
  return [AContext, ACaption](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
    return Execute(AContext, AWithEup, ACompany, AEup, ACaption);
  };
}

QWidget* TfrmBdoCompanyPick::InitialFocusControl() { return FSearch; }

// True means that the register answered, even with no company found. A refused text or a failed
// call returns false and leaves both lists and grids as they were.
bool TfrmBdoCompanyPick::Search(const QString& AText) {
  FSearch->setText(AText);
  QString text;
  if (!CheckBdoSearch(this, FContext.Access, AText,
                      QStringLiteral("Wpisz co najmniej 3 znaki nazwy, NIP albo numer BDO."), text))
    return false;
  QList<TBdoCompany> found;
  if (!RunBdoCall(
          this, [&] { found = FApi->Api().SearchCompanies(text); }, QString()))
    return false;
  FCompanies = found;
  // The places belong to the old result. Forgetting their owner matters when the new search finds
  // the same company: its id would still match, CompanyFocused would skip the load, and the places
  // grid would stay empty.
  FEups.clear();
  FLoadedEupsFor.clear();
  if (FWithEup)
    FillEups();
  if (FCompanies.isEmpty()) {
    FillCompanies();
    SetStatus(QStringLiteral("Nie znaleziono podmiotu w rejestrze BDO."), true);
    return true;
  }
  // This comes before the fill because loading the places may set a message of its own, such as a
  // company without places, and the count must not overwrite it.
  SetStatus(QStringLiteral("Znaleziono podmiotów: %1.").arg(FCompanies.size()), false);
  // The first company is focused by the fill, and its places follow.
  FillCompanies();
  return true;
}

void TfrmBdoCompanyPick::FillCompanies() {
  FCompanyKeyed->Fill(static_cast<int>(FCompanies.size()), [this](int i) {
    const TBdoCompany& company = FCompanies[i];
    SetGridValue(FCompanyView, i, companyColName, company.Name);
    SetGridValue(FCompanyView, i, companyColNip, company.Nip);
    SetGridValue(FCompanyView, i, companyColNumber, company.RegistrationNumber);
    // The trim removes the space left over when the address or the postal code is empty.
    SetGridValue(FCompanyView, i, companyColAddress, TrimText(company.Address + u' ' + company.PostalCode));
  });
}

void TfrmBdoCompanyPick::FillEups() {
  FEupKeyed->Fill(static_cast<int>(FEups.size()), [this](int i) {
    const TBdoEup& eup = FEups[i];
    SetGridValue(FEupView, i, eupName, eup.Name);
    SetGridValue(FEupView, i, eupNumber, eup.IdentificationNumber);
    SetGridValue(FEupView, i, eupAddress, eup.Address);
  });
}

void TfrmBdoCompanyPick::CompanyFocused() {
  const int index = SelectedCompanyIndex();
  // A failed load leaves FLoadedEupsFor empty, so the next focus event for that company tries
  // again.
  if (FWithEup && index >= 0 && FLoadedEupsFor != FCompanies[index].CompanyId)
    LoadEups();
  UpdateChoose();
}

bool TfrmBdoCompanyPick::SelectCompany(int AIndex) {
  // A change of focus runs the focus handler itself.
  const bool moves = SelectedCompanyIndex() != AIndex;
  if (!FCompanyKeyed->FocusIndex(AIndex))
    return false;
  // Selecting the row that already has the focus raises no change, so the handler is called by
  // hand. With row 0 focused, SelectCompany(0) thus still loads places that failed to load before.
  if (!moves)
    CompanyFocused();
  return true;
}

bool TfrmBdoCompanyPick::LoadEups() {
  const int index = SelectedCompanyIndex();
  if (!FWithEup || index < 0)
    return false;
  const QString companyId = FCompanies[index].CompanyId;
  QList<TBdoEup> eups;
  const bool ok = RunBdoCall(
      this, [&] { eups = FApi->Api().SearchEups(companyId, QString()); }, QString());
  if (ok) {
    FEups = eups;
    FLoadedEupsFor = companyId;
  } else {
    // The places of the previously focused company must not stay on offer beside the new one.
    FEups.clear();
    FLoadedEupsFor.clear();
  }
  FillEups();
  // The message is limited to a successful call, so a failure is not reported as a company without
  // places.
  if (ok && FEups.isEmpty())
    SetStatus(QStringLiteral("Podmiot nie ma w BDO miejsc prowadzenia działalności."), true);
  UpdateChoose();
  return ok;
}

bool TfrmBdoCompanyPick::SelectEup(int AIndex) {
  if (!FWithEup || !FEupKeyed->FocusIndex(AIndex))
    return false;
  UpdateChoose();
  return true;
}

int TfrmBdoCompanyPick::SelectedCompanyIndex() const { return FCompanyKeyed->FocusedIndex(); }

int TfrmBdoCompanyPick::SelectedEupIndex() const { return FWithEup ? FEupKeyed->FocusedIndex() : -1; }

void TfrmBdoCompanyPick::UpdateChoose() {
  // These are the conditions Choose tests again, because a double click reaches it without the
  // button.
  SetControlEnabled(FChooseButton, SelectedCompanyIndex() >= 0 && (!FWithEup || SelectedEupIndex() >= 0));
}

bool TfrmBdoCompanyPick::Choose() {
  const int company = SelectedCompanyIndex();
  if (company < 0) {
    SetStatus(QStringLiteral("Wyszukaj i zaznacz podmiot."), true);
    return false;
  }
  const int eup = SelectedEupIndex();
  if (FWithEup && eup < 0) {
    SetStatus(QStringLiteral("Zaznacz miejsce prowadzenia działalności przejmującego."), true);
    return false;
  }
  FSelectedCompany = FCompanies[company];
  // The selection is stored before done, since Execute reads it as soon as exec returns.
  FSelectedEup = FWithEup ? FEups[eup] : TBdoEup();
  done(mrOk);
  return true;
}
