/*
 * Shows the locally stored waste catalogue in a modal dialog and narrows it as the user types. The
 * constructor loads FAll, downloads it first if allowed and needed, and ends with Filter, which
 * rebuilds FVisible and the grid together. That pairing is the rule to keep: an index from
 * SelectedIndex is an index into FVisible. Choose copies the focused entry to FSelected and closes
 * with mrOk, and Execute reads it once exec has returned.
 */
#include "uBdoWasteCodePickForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoKeys.h"
#include "uPolishPlural.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The values follow the order of the AddGridColumn calls in the constructor, so a column added or
// moved there needs the same change here.
enum : int { codeColNr, codeColCode, codeColDescription, codeColDangerous, codeColParent };

} // namespace

TfrmBdoWasteCodePick::TfrmBdoWasteCodePick(QWidget* AOwner, const TBdoContext& AContext,
                                           const QString& ASearch, bool AAutoDownload)
    : TAppCodeForm(AOwner, QStringLiteral("Katalog odpadów"), QStringLiteral("Wybór kodu odpadu")),
      FContext(AContext) {
  setObjectName(QStringLiteral("frmBdoWasteCodePick"));
  resize(BdoWasteCodePickClientWidth, BdoWasteCodePickClientHeight);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FSearch = AddText(row, QStringLiteral("Szukaj:"), 100, 320);
  FSearch->setToolTip(QStringLiteral("Początek kodu (np. 15 01) albo fragment opisu odpadu"));
  FDownloadButton = AddButton(
      row, QStringLiteral("Pobierz katalog z BDO"), aiDownload,
      [this] {
        if (DownloadCatalog())
          Filter();
      },
      0);
  FGrid = AddGrid(Body(), FView, 320);
  AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridIdentifyingColumn(FView, QStringLiteral("Kod"), 90);
  AddGridColumn(FView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String, 420, false);
  AddGridColumn(FView, QStringLiteral("Niebezpieczny"), TAppValueType::String, 90, false);
  AddGridColumn(FView, QStringLiteral("Podgrupa"), TAppValueType::String, 260, false);
  // The callback reaches FChooseButton, which is created further down. This works because the grid
  // is first filled by the Filter call at the end.
  FKeyed = std::make_unique<TBdoKeyedGrid>(FView, codeColNr);
  FKeyed->OnFocusChanged = [this] { UpdateChoose(); };
  FInfo = AddLabel(Body(), QString(), true);
  FInfo->setWordWrap(true);

  // The button has mrNone because Choose closes the window itself, and only when a row is focused.
  FChooseButton = AddFooterButton(
      QStringLiteral("Wybierz"), aiOk, [this] { Choose(); }, mrNone);
  FChooseButton->setDefault(true);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);

  FView->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { Choose(); });
    return true;
  };
  FView->OnKeyDown = [this](QKeyEvent* AEvent) {
    if (!IsPlainEnter(AEvent))
      return false;
    RunGuarded([this] { Choose(); });
    return true;
  };
  // A handled key stops at this filter. Enter would otherwise travel on from the line edit to the
  // dialog's default button and run Choose a second time.
  HookBdoKeys(FSearch, [this](QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Down && AEvent->modifiers() == Qt::NoModifier) {
      if (GridRowCount(FView) > 0)
        FView->setFocus();
      return true;
    }
    if (IsPlainEnter(AEvent)) {
      Choose();
      return true;
    }
    return false;
  });

  // A failed or refused download does not stop the window from opening: the list stays empty and
  // FInfo tells the user to download the catalogue.
  FAll = FContext.Repository->WasteCodes();
  if (AAutoDownload && FAll.isEmpty() && IsBdoSettingsComplete(NormalizeBdoSettings(FContext.Settings())))
    DownloadCatalog();
  {
    const QSignalBlocker blocker(FSearch);
    FSearch->setText(ASearch);
  }
  // Connected after the initial text is set, so the single Filter call below covers both the
  // loaded catalogue and that text.
  connect(FSearch, &QLineEdit::textChanged, this, Guarded([this] { Filter(); }));
  Filter();
  AfterConstruction();
}

TfrmBdoWasteCodePick::~TfrmBdoWasteCodePick() = default;

bool TfrmBdoWasteCodePick::Execute(const TBdoContext& AContext, TBdoWasteCode& ACode,
                                   const QString& ASearch) {
  ACode = TBdoWasteCode();
  InitializeAppearance();
  TfrmBdoWasteCodePick form(nullptr, AContext, ASearch, true);
  // An entry with Id 0 counts as no choice even when the dialog was accepted.
  if (form.exec() != mrOk || form.Selected().Id == 0)
    return false;
  ACode = form.Selected();
  return true;
}

TBdoWasteCodePickFunc TfrmBdoWasteCodePick::DefaultPick(const TBdoContext& AContext) {
  // The context is captured by value, so the hook may outlive the caller's object.
  return [AContext](TBdoWasteCode& ACode) { return Execute(AContext, ACode, QString()); };
}

QWidget* TfrmBdoWasteCodePick::InitialFocusControl() { return FSearch; }

QString TfrmBdoWasteCodePick::InfoText() const { return FInfo->text(); }

bool TfrmBdoWasteCodePick::DownloadCatalog() {
  if (!FContext.Access.CanReceive()) {
    SetStatus(FContext.Access.ReceiveDeniedReason(), true);
    return false;
  }
  // FAll is replaced only after a successful refresh, so a failure keeps the old list. FVisible is
  // not rebuilt here, which leaves the Filter call to the caller.
  if (!RunBdoCall(
          this,
          [this] {
            const std::unique_ptr<TBdoApi> api = FContext.CreateApi();
            FContext.Repository->RefreshDictionaries(*api, true);
          },
          QString()))
    return false;
  FAll = FContext.Repository->WasteCodes();
  SetStatus(QStringLiteral("Pobrano katalog odpadów z BDO (%1).")
                .arg(PolishCount(FAll.size(), u"pozycję", u"pozycje", u"pozycji")),
            false);
  return true;
}

void TfrmBdoWasteCodePick::SetSearchText(const QString& AText) {
  // Setting an equal text emits no textChanged, so the filter has to be run directly.
  if (FSearch->text() == AText)
    Filter();
  else
    FSearch->setText(AText);
}

int TfrmBdoWasteCodePick::SelectedIndex() const { return FKeyed->FocusedIndex(); }

void TfrmBdoWasteCodePick::Filter() {
  // The focused id must be read before FVisible is replaced, because the index belongs to the old
  // list. Id 0 stands for no focus.
  const int index = SelectedIndex();
  const int focusedId = index >= 0 ? FVisible[index].Id : 0;
  FVisible = FilterWasteCodes(FAll, FSearch->text());
  FKeyed->FillKeeping<TBdoWasteCode, int>(
      FVisible,
      [this](int i) {
        const TBdoWasteCode& code = FVisible[i];
        SetGridValue(FView, i, codeColCode, code.Code);
        SetGridValue(FView, i, codeColDescription, code.Description);
        SetGridValue(FView, i, codeColDangerous, code.IsDangerous ? QStringLiteral("tak") : QString());
        // The parent is sought in FAll, since the search text may have removed it from FVisible.
        const int parent = IndexOfWasteCodeId(FAll, code.ParentId);
        SetGridValue(FView, i, codeColParent, parent >= 0 ? WasteCodeText(FAll[parent]) : QString());
      },
      focusedId, [](const TBdoWasteCode& code) { return code.Id; });
  if (FAll.isEmpty())
    FInfo->setText(QStringLiteral("Brak katalogu odpadów - pobierz go z BDO (ustawienia BDO firmy muszą być "
                                  "kompletne)."));
  else
    FInfo->setText(QStringLiteral("Kodów: %1 z %2. Enter albo dwuklik - wybór.")
                       .arg(FVisible.size())
                       .arg(FilterWasteCodes(FAll, QString()).size()));
  UpdateChoose();
}

void TfrmBdoWasteCodePick::UpdateChoose() { SetControlEnabled(FChooseButton, SelectedIndex() >= 0); }

bool TfrmBdoWasteCodePick::Choose() {
  // Enter and a double click get here without the button, so its disabled state does not replace
  // this test.
  const int index = SelectedIndex();
  if (index < 0) {
    SetStatus(QStringLiteral("Zaznacz kod odpadu na liście."), true);
    return false;
  }
  FSelected = FVisible[index];
  done(mrOk);
  return true;
}
