/*
 * A modal dialog that finds a commune in the register by name and hands the chosen one back.
 * Execute runs it; Search fills FCommunes and the grid from one answer, and Choose copies the
 * focused entry for Execute to return. A grid row and its entry in FCommunes share one index, so
 * the two must change together.
 */
#include "uBdoCommunePickForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoKeys.h"
#include "uBdoMunicipalApi.h"
#include "uBdoWindowChecks.h"
#include "uBdoWindowClient.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// These numbers are the positions of the columns added in the constructor; a new column needs the
// same place in both.
enum : int { colNr, colName, colKind, colDistrict, colProvince, colId };

} // namespace

TfrmBdoCommunePick::TfrmBdoCommunePick(QWidget* AOwner, const TBdoContext& AContext, const QString& ACaption)
    : TAppCodeForm(AOwner, ACaption.isEmpty() ? QStringLiteral("Gmina z rejestru TERYT") : ACaption,
                   QStringLiteral("Wyszukiwanie w BDO")),
      FContext(AContext), FApi(std::make_unique<TBdoWindowClient>(AContext)) {
  setObjectName(QStringLiteral("frmBdoCommunePick"));
  resize(BdoCommunePickClientWidth, BdoCommunePickClientHeight);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FSearch = AddText(row, QStringLiteral("Nazwa gminy:"), 100, 300);
  FSearchButton = AddButton(
      row, QStringLiteral("Szukaj w BDO"), aiSearch, [this] { Search(FSearch->text()); }, 0);
  TAppLayoutGroup* communes = AddGroup(Body(), QStringLiteral("Gminy"), ldVertical);
  communes->SetAlignVert(avClient);
  FGrid = AddGrid(communes, FView, 300);
  AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Gmina"), TAppValueType::String, 200, false);
  AddGridColumn(FView, QStringLiteral("Rodzaj gminy"), TAppValueType::String, 140, false);
  AddGridColumn(FView, QStringLiteral("Powiat"), TAppValueType::String, 160, false);
  AddGridColumn(FView, QStringLiteral("Województwo"), TAppValueType::String, 150, false);
  AddGridIdentifyingColumn(FView, QStringLiteral("TERYT"), 90);
  FKeyed = std::make_unique<TBdoKeyedGrid>(FView, colNr);
  // The handler uses FChooseButton, which is created further down, so the grid must not be filled
  // before that.
  FKeyed->OnFocusChanged = [this] { UpdateChoose(); };
  FView->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { Choose(); });
    return true;
  };

  // mrNone leaves closing to Choose, which ends the dialog only when a commune is focused.
  FChooseButton = AddFooterButton(
      QStringLiteral("Wybierz"), aiOk, [this] { Choose(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  HookBdoEnter(FSearch, [this] { Search(FSearch->text()); });
  UpdateChoose();
  AfterConstruction();
}

// Defaulted here, where the client and the keyed grid are complete types, as unique_ptr needs to
// delete them.
TfrmBdoCommunePick::~TfrmBdoCommunePick() = default;

bool TfrmBdoCommunePick::Execute(const TBdoContext& AContext, TBdoCommune& ACommune,
                                 const QString& ACaption) {
  // Cleared before the dialog opens, so after a cancel the caller holds an empty commune and not
  // an earlier choice.
  ACommune = TBdoCommune();
  InitializeAppearance();
  TfrmBdoCommunePick form(nullptr, AContext, ACaption);
  if (form.exec() != mrOk)
    return false;
  ACommune = form.Selected();
  return true;
}

TBdoCommunePickFunc TfrmBdoCommunePick::DefaultPick(const TBdoContext& AContext, const QString& ACaption) {
  // Captures copies, so the returned function may outlive both arguments.
  return [AContext, ACaption](TBdoCommune& ACommune) { return Execute(AContext, ACommune, ACaption); };
}

QWidget* TfrmBdoCommunePick::InitialFocusControl() { return FSearch; }

bool TfrmBdoCommunePick::Search(const QString& AText) {
  // Puts the text into the field as well, so a search started from code shows what was searched.
  FSearch->setText(AText);
  QString text;
  if (!CheckBdoSearch(this, FContext.Access, AText, QStringLiteral("Wpisz co najmniej 3 znaki nazwy gminy."),
                      text))
    return false;
  // Collected apart from FCommunes: a failed call leaves the former list and its rows matching
  // each other.
  QList<TBdoCommune> found;
  if (!RunBdoCall(
          this,
          [&] {
            // The client is fetched inside the guarded call because incomplete settings raise an
            // error there.
            TBdoMunicipalApi municipal(&FApi->Api());
            found = municipal.SearchCommunes(text);
          },
          QString()))
    return false;
  FCommunes = found;
  FKeyed->Fill(static_cast<int>(FCommunes.size()), [this](int i) {
    const TBdoCommune& commune = FCommunes[i];
    SetGridValue(FView, i, colName, commune.Name);
    SetGridValue(FView, i, colKind, commune.Kind);
    SetGridValue(FView, i, colDistrict, commune.District);
    SetGridValue(FView, i, colProvince, commune.Province);
    SetGridValue(FView, i, colId, commune.Id);
  });
  // An empty answer shows as an error, yet the method returns true, since the search itself
  // succeeded.
  if (FCommunes.isEmpty())
    SetStatus(QStringLiteral("Nie znaleziono gminy w rejestrze TERYT."), true);
  else
    SetStatus(QStringLiteral("Znaleziono gmin: %1.").arg(FCommunes.size()), false);
  return true;
}

bool TfrmBdoCommunePick::SelectCommune(int AIndex) {
  const bool focused = FKeyed->FocusIndex(AIndex);
  // Called directly too, so the button is right even if the focus did not move.
  UpdateChoose();
  return focused;
}

int TfrmBdoCommunePick::SelectedIndex() const { return FKeyed->FocusedIndex(); }

void TfrmBdoCommunePick::UpdateChoose() { SetControlEnabled(FChooseButton, SelectedIndex() >= 0); }

bool TfrmBdoCommunePick::Choose() {
  const int index = SelectedIndex();
  // A double click gets here without passing the button, so its disabled state is not enough.
  if (index < 0) {
    SetStatus(QStringLiteral("Wyszukaj i zaznacz gminę."), true);
    return false;
  }
  // Copied before the dialog closes, because Execute reads the selection once exec has returned.
  FSelected = FCommunes[index];
  done(mrOk);
  return true;
}
