#include "uBdoKeoListForm.h"

#include "uAppDateText.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokListForm.h"

#include <QComboBox>
#include <QPushButton>

namespace {

enum : int { colNr = 0 };
enum : int { cardNumber = 1, cardCode, cardDescription, cardActivities, cardMass, cardExtended };

const char16_t* const PageCaptions[BdoKeoPageCount] = {u"Wytworzone", u"Wydobyte", u"Przekazane", u"Przyjęte",
                                                       u"Przetwarzane"};
const char16_t* const SumTexts[BdoKeoPageCount] = {
    u"Wpisów: %1, wytworzono razem %2.", u"Wpisów: %1, wydobyto ze składowiska razem %2.",
    u"Wpisów: %1, przekazano razem %2.", u"Wpisów: %1, przyjęto razem %2.", u"Wpisów: %1, przetworzono razem %2."};

QString MassText(double AMass) { return FormatBdoMass(AMass, true); }

template <typename T> qint64 TicksOf(const QList<T>& AEntries, double (*AMass)(const T&)) {
  return BdoMassTicksOf(AEntries, AMass);
}

double GeneratedMass(const TBdoKeoGenerated& AEntry) { return KeoGeneratedTotalMass(AEntry); }
template <typename T> double WasteMassOf(const T& AEntry) { return AEntry.WasteMass; }

} // namespace

// ---------------------------------------------------------------------------
// Construction

TfrmBdoKeoList::TfrmBdoKeoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty ewidencji odpadów"), AContext.Subtitle()),
      FContext(AContext), FClient(AContext), FToday(AToday.isValid() ? AToday : QDate::currentDate()) {
  setObjectName(QStringLiteral("frmBdoKeoList"));
  FWasteCodes = FContext.Repository->WasteCodes();

  FCardEditor = [this](TBdoKeo& AKeo) { return TfrmBdoKeoCard::Execute(FContext, &Api(), AKeo); };
  FGeneratedEditor = [this](const TBdoKeo& AKeo, TBdoKeoGenerated& AEntry) {
    return TfrmBdoKeoEntry::ExecuteGenerated(FContext, &Api(), AKeo, AEntry);
  };
  FExcavatedEditor = [this](const TBdoKeo& AKeo, TBdoKeoExcavated& AEntry) {
    return TfrmBdoKeoEntry::ExecuteExcavated(FContext, &Api(), AKeo, AEntry);
  };
  FForwardedEditor = [this](const TBdoKeo& AKeo, TBdoKeoForwarded& AEntry) {
    return TfrmBdoKeoEntry::ExecuteForwarded(FContext, &Api(), AKeo, AEntry);
  };
  FCollectedEditor = [this](const TBdoKeo& AKeo, TBdoKeoCollected& AEntry) {
    return TfrmBdoKeoReceive::ExecuteCollected(FContext, &Api(), AKeo, AEntry);
  };
  FTreatedEditor = [this](const TBdoKeo& AKeo, TBdoKeoTreated& AEntry) {
    return TfrmBdoKeoReceive::ExecuteTreated(FContext, &Api(), AKeo, AEntry);
  };
  FConfirm = BdoAskConfirm();
  FOpenMunicipal = &TfrmBdoKeokList::Open;

  resize(BdoKeoListClientWidth, BdoKeoListClientHeight);
  BuildLayout();
  UpdateButtons();
  if (ALoad && CheckReady())
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKeoList::~TfrmBdoKeoList() {
  // The search filters its box's events; it goes before the box is torn down.
  delete FGridSearch;
}

void TfrmBdoKeoList::BuildLayout() {
  TAppLayoutGroup* bar = AddPanel(Body(), ldHorizontal);
  bar->SetWrapMode(wmImmediateChildren);
  AddBdoCardCommands(this, bar);
  FMunicipalButton =
      AddButton(bar, QStringLiteral("Odpady komunalne (KEOK)..."), aiWaste, [this] { OpenMunicipal(); }, 0);
  FYear = AddBdoListYearCombo(this, bar, FToday.year(), [this] { LoadCards(QString()); });
  FGridSearch = new TAppGridSearch(this, bar, {}, 200);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FCardGrid = AddBdoCardGrid(this, row, FCardView, 330);
  AddGridColumn(FCardView, QStringLiteral("Działalność"), TAppValueType::String, 100, false);
  AddBdoMassColumn(FCardView, QStringLiteral("Masa [Mg]"), 100);
  AddGridColumn(FCardView, QStringLiteral("Kod „ex”"), TAppValueType::String, 200, false);
  FGridSearch->AddView(FCardView);
  FCardKeyed = MakeBdoCardKeyedGrid(this, FCardView, colNr);

  FTabs = AddBdoEntryTabs(this, row);
  for (int page = 0; page < BdoKeoPageCount; ++page)
    BuildPage(TBdoKeoPage(page), QString::fromUtf16(PageCaptions[page]));

  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
}

void TfrmBdoKeoList::BuildPage(TBdoKeoPage APage, const QString& ACaption) {
  TAppLayoutGroup* page = AddGroup(FTabs, ACaption, ldVertical);
  TAppLayoutGroup* buttons = AddPanel(page, ldHorizontal);
  FAddButtons[APage] = AddButton(buttons, QStringLiteral("Dodaj"), aiAdd, [this, APage] {
    switch (APage) {
    case kpGenerated: AddGenerated(); break;
    case kpExcavated: AddExcavated(); break;
    case kpForwarded: AddForwarded(); break;
    case kpCollected: AddCollected(); break;
    case kpTreated: AddTreated(); break;
    }
  }, 0);
  if (APage == kpGenerated)
    FEditGeneratedButton = AddButton(buttons, QStringLiteral("Zmień"), aiEdit, [this] { EditGenerated(); }, 0);
  if (APage == kpExcavated)
    FEditExcavatedButton = AddButton(buttons, QStringLiteral("Zmień"), aiEdit, [this] { EditExcavated(); }, 0);
  FDeleteButtons[APage] = AddButton(buttons, QStringLiteral("Usuń"), aiDelete, [this, APage] {
    switch (APage) {
    case kpGenerated: DeleteGenerated(); break;
    case kpExcavated: DeleteExcavated(); break;
    case kpForwarded: DeleteForwarded(); break;
    case kpCollected: DeleteCollected(); break;
    case kpTreated: DeleteTreated(); break;
    }
  }, 0);
  FSums[APage] = AddBdoEntryTabGrid(this, page, buttons, FEntryViews[APage]);

  TAppGridView* view = FEntryViews[APage];
  switch (APage) {
  case kpGenerated:
    AddGridDateTimeColumn(view, QStringLiteral("Data wytworzenia"), 110);
    AddBdoMassColumn(view, QStringLiteral("Instalacja [Mg]"), 110);
    AddBdoMassColumn(view, QStringLiteral("Poza instalacją [Mg]"), 120);
    AddBdoMassColumn(view, QStringLiteral("Razem [Mg]"), 100);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 220, false);
    AddGridColumn(view, QStringLiteral("Z usług"), TAppValueType::String, 70, false);
    view->OnCellDblClick = [this](int, int) {
      EditGenerated();
      return true;
    };
    break;
  case kpExcavated:
    AddGridDateColumn(view, QStringLiteral("Data wydobycia"), 110);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 300, false);
    view->OnCellDblClick = [this](int, int) {
      EditExcavated();
      return true;
    };
    break;
  case kpForwarded:
    AddGridColumn(view, QStringLiteral("Sposób przekazania"), TAppValueType::String, 280, false);
    AddGridColumn(view, QStringLiteral("Karta KPO"), TAppValueType::String, 150, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateTimeColumn(view, QStringLiteral("Data transportu"), 110);
    break;
  case kpCollected:
    AddGridColumn(view, QStringLiteral("Sposób przejęcia"), TAppValueType::String, 280, false);
    AddGridColumn(view, QStringLiteral("Karta KPO"), TAppValueType::String, 150, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateTimeColumn(view, QStringLiteral("Data przejęcia"), 110);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 200, false);
    break;
  case kpTreated:
    AddGridColumn(view, QStringLiteral("Rodzaj przetwarzania"), TAppValueType::String, 230, false);
    AddGridColumn(view, QStringLiteral("Proces"), TAppValueType::String, 220, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateTimeColumn(view, QStringLiteral("Data przetworzenia"), 110);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 200, false);
    break;
  }
  FEntryKeyed[APage] = std::make_unique<TBdoKeyedGrid>(view, colNr);
  FEntryKeyed[APage]->OnFocusChanged = [this] { UpdateButtons(); };
}

// ---------------------------------------------------------------------------
// Checks, client, selection

TBdoApi& TfrmBdoKeoList::Api() { return FClient.Api(); }

bool TfrmBdoKeoList::CheckReady() { return CheckBdoRead(this, FContext); }

bool TfrmBdoKeoList::CanChange() const { return BdoChangeRefusal(FContext).isEmpty(); }

int TfrmBdoKeoList::SelectedYear() const { return BdoListYear(FYear, FToday.year()); }

int TfrmBdoKeoList::SelectedCardIndex() const { return BdoFocusedIndexIn(*FCardKeyed, FCards.size()); }

int TfrmBdoKeoList::SelectedEntryIndex(TBdoKeoPage APage) const {
  qsizetype count = 0;
  switch (APage) {
  case kpGenerated: count = FGenerated.size(); break;
  case kpExcavated: count = FExcavated.size(); break;
  case kpForwarded: count = FForwarded.size(); break;
  case kpCollected: count = FCollected.size(); break;
  case kpTreated: count = FTreated.size(); break;
  }
  return BdoFocusedIndexIn(*FEntryKeyed[APage], count);
}

int TfrmBdoKeoList::SelectedGeneratedIndex() const { return SelectedEntryIndex(kpGenerated); }
int TfrmBdoKeoList::SelectedExcavatedIndex() const { return SelectedEntryIndex(kpExcavated); }
int TfrmBdoKeoList::SelectedForwardedIndex() const { return SelectedEntryIndex(kpForwarded); }
int TfrmBdoKeoList::SelectedCollectedIndex() const { return SelectedEntryIndex(kpCollected); }
int TfrmBdoKeoList::SelectedTreatedIndex() const { return SelectedEntryIndex(kpTreated); }

const TBdoKeo* TfrmBdoKeoList::FocusedCard() const {
  const int index = SelectedCardIndex();
  return index >= 0 ? &FCards[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Loading

bool TfrmBdoKeoList::LoadCards(const QString& ASelectId) {
  if (!CheckReady())
    return false;
  const int year = SelectedYear();
  TBdoList<TBdoKeo> cards;
  if (!RunBdoCall(this, [&] { cards = Api().SearchKeo(year); }, QString()))
    return false;
  CompleteBdoCardWasteCodes(cards.Items, FWasteCodes, true);
  FCards = cards.Items;
  FCardsCapped = cards.Capped;
  FLoadedEntriesFor.clear();
  FillCards(ASelectId);
  const QString count = QStringLiteral("Kart ewidencji odpadów w %1 r.: %2.").arg(year).arg(FCards.size());
  ShowBdoCardCount(this, count, static_cast<int>(FCards.size()), FCardsCapped,
                   BdoCappedTabsWarning(FPages, PageCaptions));
  return true;
}

void TfrmBdoKeoList::FillCards(const QString& ASelectId) {
  const QString select = NormalizeBdoId(ASelectId);
  const int keep = select.isEmpty() ? -1 : IndexOfBdoRecord(FCards, &TBdoKeo::KeoId, select);
  FCardKeyed->Fill(static_cast<int>(FCards.size()), [this](int i) {
    const TBdoKeo& card = FCards[i];
    SetGridValue(FCardView, i, cardNumber, card.CardNumber);
    SetGridValue(FCardView, i, cardCode, card.WasteCode);
    SetGridValue(FCardView, i, cardDescription, card.WasteCodeDescription);
    SetGridValue(FCardView, i, cardActivities, KeoActivitiesText(card));
    SetGridValue(FCardView, i, cardMass, card.WasteMass);
    SetGridValue(FCardView, i, cardExtended,
                 card.WasteCodeExtended ? card.WasteCodeExtendedDescription : QString());
  }, keep);
}

bool TfrmBdoKeoList::SelectCard(const QString& AKeoId) {
  return FocusBdoRecord(*FCardKeyed, FCards, &TBdoKeo::KeoId, AKeoId, [this] {
    LoadEntries();
    UpdateButtons();
  });
}

void TfrmBdoKeoList::SetYear(int AYear) {
  SetBdoListYear(FYear, AYear);
  LoadCards(QString());
}

bool TfrmBdoKeoList::LoadEntries() {
  const TBdoKeo* card = FocusedCard();
  if (!card) {
    FGenerated.clear();
    FExcavated.clear();
    FForwarded.clear();
    FCollected.clear();
    FTreated.clear();
    FPages.fill({});
    FLoadedEntriesFor.clear();
    FillEntries();
    return false;
  }
  const QString id = card->KeoId;
  if (!id.isEmpty() && id == FLoadedEntriesFor)
    return true;
  TBdoList<TBdoKeoGenerated> generated;
  TBdoList<TBdoKeoExcavated> excavated;
  TBdoList<TBdoKeoForwarded> forwarded;
  TBdoList<TBdoKeoCollected> collected;
  TBdoList<TBdoKeoTreated> treated;
  const bool ok = LoadBdoEntryTabs<TBdoApi, BdoKeoPageCount>(this, [this]() -> TBdoApi& { return Api(); }, {
    [&](TBdoApi& AApi) { return (generated = AApi.KeoGenerated(id)).Capped; },
    [&](TBdoApi& AApi) { return (excavated = AApi.KeoExcavated(id)).Capped; },
    [&](TBdoApi& AApi) { return (forwarded = AApi.KeoForwarded(id)).Capped; },
    [&](TBdoApi& AApi) { return (collected = AApi.KeoCollected(id)).Capped; },
    [&](TBdoApi& AApi) { return (treated = AApi.KeoTreated(id)).Capped; },
  }, FPages);
  FGenerated = generated.Items;
  FExcavated = excavated.Items;
  FForwarded = forwarded.Items;
  FCollected = collected.Items;
  FTreated = treated.Items;
  FLoadedEntriesFor = ok ? id : QString();
  FillEntries();
  if (ok)
    if (const QString warning = BdoCappedTabsWarning(FPages, PageCaptions); !warning.isEmpty())
      SetBdoWarning(this, warning);
  return ok;
}

void TfrmBdoKeoList::ShowSum(TBdoKeoPage APage, int ACount, qint64 ATicks) {
  ShowBdoEntrySum(FSums[APage], SumTexts[APage], ACount, ATicks, FPages[APage]);
}

void TfrmBdoKeoList::FillEntries() {
  TAppGridView* view = FEntryViews[kpGenerated];
  FEntryKeyed[kpGenerated]->Fill(static_cast<int>(FGenerated.size()), [&](int i) {
    const TBdoKeoGenerated& e = FGenerated[i];
    SetGridDate(view, i, 1, e.ManufactureDate);
    SetGridValue(view, i, 2, e.MassInstallation);
    SetGridValue(view, i, 3, e.MassExcludingInstallation);
    SetGridValue(view, i, 4, KeoGeneratedTotalMass(e));
    SetGridValue(view, i, 5, e.InstallationName);
    SetGridValue(view, i, 6, e.WasteFromServices ? QStringLiteral("tak") : QString());
  });
  ShowSum(kpGenerated, static_cast<int>(FGenerated.size()), TicksOf(FGenerated, &GeneratedMass));

  view = FEntryViews[kpExcavated];
  FEntryKeyed[kpExcavated]->Fill(static_cast<int>(FExcavated.size()), [&](int i) {
    const TBdoKeoExcavated& e = FExcavated[i];
    SetGridDate(view, i, 1, e.ExcavatedDate.isValid() ? e.ExcavatedDate.date() : QDate());
    SetGridValue(view, i, 2, e.WasteMass);
    SetGridValue(view, i, 3, e.InstallationName);
  });
  ShowSum(kpExcavated, static_cast<int>(FExcavated.size()), TicksOf(FExcavated, &WasteMassOf<TBdoKeoExcavated>));

  view = FEntryViews[kpForwarded];
  FEntryKeyed[kpForwarded]->Fill(static_cast<int>(FForwarded.size()), [&](int i) {
    const TBdoKeoForwarded& e = FForwarded[i];
    SetGridValue(view, i, 1, TransferWayName(e.TransferWay));
    SetGridValue(view, i, 2, e.KpoCardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.TransportDate);
  });
  ShowSum(kpForwarded, static_cast<int>(FForwarded.size()), TicksOf(FForwarded, &WasteMassOf<TBdoKeoForwarded>));

  view = FEntryViews[kpCollected];
  FEntryKeyed[kpCollected]->Fill(static_cast<int>(FCollected.size()), [&](int i) {
    const TBdoKeoCollected& e = FCollected[i];
    SetGridValue(view, i, 1, CollectionWayName(e.CollectionWay));
    SetGridValue(view, i, 2, e.KpoCardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.CollectedDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(kpCollected, static_cast<int>(FCollected.size()), TicksOf(FCollected, &WasteMassOf<TBdoKeoCollected>));

  view = FEntryViews[kpTreated];
  FEntryKeyed[kpTreated]->Fill(static_cast<int>(FTreated.size()), [&](int i) {
    const TBdoKeoTreated& e = FTreated[i];
    SetGridValue(view, i, 1, TreatmentKindName(e.Kind));
    SetGridValue(view, i, 2, e.WasteProcessText);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.TreatedDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(kpTreated, static_cast<int>(FTreated.size()), TicksOf(FTreated, &WasteMassOf<TBdoKeoTreated>));
  UpdateButtons();
}

void TfrmBdoKeoList::UpdateButtons() {
  const bool change = CanChange();
  const TBdoKeo* card = FocusedCard();
  UpdateBdoCardButtons(this, FContext, change, card != nullptr, card && card->CanBeDeleted, FNewCardButton,
                       FEditCardButton, FDeleteCardButton, FPrintButton);
  UpdateBdoEntryTabButtons(this, change, card != nullptr, change && FContext.Access.CanDelete(), FPages,
                           FAddButtons, FDeleteButtons,
                           [this](int APage) { return SelectedEntryIndex(TBdoKeoPage(APage)) >= 0; });
  SetControlEnabled(FEditGeneratedButton, change && card && SelectedGeneratedIndex() >= 0);
  SetControlEnabled(FEditExcavatedButton, change && card && SelectedExcavatedIndex() >= 0);
  SetControlVisible(FMunicipalButton, static_cast<bool>(FOpenMunicipal));
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKeoList::ReloadFocusing(const QString& AKeoId) { return LoadCards(AKeoId); }

bool TfrmBdoKeoList::NewCard() {
  if (!CheckBdoNewCard(this, FContext))
    return false;
  TBdoKeo card;
  NewKeo(card, SelectedYear());
  if (!FCardEditor || !FCardEditor(card))
    return false;
  ReloadFocusing(card.KeoId);
  return true;
}

bool TfrmBdoKeoList::EditCard() {
  const TBdoKeo* focused = FocusedCard();
  if (!focused || !CanChange())
    return false;
  TBdoKeo card = *focused;
  if (!RunBdoCall(this, [&] {
        TBdoKeo fresh = Api().GetKeo(card.KeoId);
        fresh.WasteCode = card.WasteCode;
        fresh.WasteCodeDescription = card.WasteCodeDescription;
        card = fresh;
      }, QString()))
    return false;
  if (!FCardEditor || !FCardEditor(card))
    return false;
  ReloadFocusing(card.KeoId);
  return true;
}

bool TfrmBdoKeoList::DeleteCard() {
  const TBdoKeo* focused = FocusedCard();
  if (!focused || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeo card = *focused;
  const QString question =
      QStringLiteral("Usunąć kartę ewidencji odpadów %1 (%2) z BDO?").arg(card.CardNumber, card.WasteCode);
  if (!DeleteBdoCard(this, FConfirm, card.CanBeDeleted, question, [&] { Api().DeleteKeo(card.KeoId); }))
    return false;
  ReloadFocusing(QString());
  return true;
}

bool TfrmBdoKeoList::PrintCard() {
  const TBdoKeo* focused = FocusedCard();
  if (!focused)
    return false;
  const TBdoKeo card = *focused;
  return PrintBdoCard(this, FContext.Access, BdoPrintoutName(QStringLiteral("KEO"), card.CardNumber),
                      [&] { return Api().PrintKeo(card.KeoId); });
}

bool TfrmBdoKeoList::RunEntryEditor(TBdoKeoPage APage, bool AAdding,
                                    const std::function<bool(const TBdoKeo&)>& AEditor) {
  const TBdoKeo* focused = FocusedCard();
  if (!focused || !CanChange() || (AAdding && FPages[APage].Failed))
    return false;
  const TBdoKeo card = *focused;
  if (!AEditor(card))
    return false;
  ReloadFocusing(card.KeoId);
  return true;
}

bool TfrmBdoKeoList::AddGenerated() {
  return RunEntryEditor(kpGenerated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoGenerated entry;
    entry.KeoId = ACard.KeoId;
    return FGeneratedEditor && FGeneratedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddExcavated() {
  return RunEntryEditor(kpExcavated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoExcavated entry;
    entry.KeoId = ACard.KeoId;
    const int year = SelectedYear();
    entry.ExcavatedDate = QDateTime(year == FToday.year() ? FToday : QDate(year, 12, 31), QTime(0, 0));
    return FExcavatedEditor && FExcavatedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddForwarded() {
  return RunEntryEditor(kpForwarded, true, [this](const TBdoKeo& ACard) {
    TBdoKeoForwarded entry;
    return FForwardedEditor && FForwardedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddCollected() {
  return RunEntryEditor(kpCollected, true, [this](const TBdoKeo& ACard) {
    TBdoKeoCollected entry;
    return FCollectedEditor && FCollectedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddTreated() {
  return RunEntryEditor(kpTreated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoTreated entry;
    return FTreatedEditor && FTreatedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::EditGenerated() {
  const int index = SelectedGeneratedIndex();
  return index >= 0 && RunEntryEditor(kpGenerated, false, [this, index](const TBdoKeo& ACard) {
           TBdoKeoGenerated entry = FGenerated[index];
           return FGeneratedEditor && FGeneratedEditor(ACard, entry);
         });
}

bool TfrmBdoKeoList::EditExcavated() {
  const int index = SelectedExcavatedIndex();
  return index >= 0 && RunEntryEditor(kpExcavated, false, [this, index](const TBdoKeo& ACard) {
           TBdoKeoExcavated entry = FExcavated[index];
           return FExcavatedEditor && FExcavatedEditor(ACard, entry);
         });
}

bool TfrmBdoKeoList::DeleteEntry(const QString& AQuestion, const QString& AId,
                                 const std::function<void(TBdoApi&, const QString&)>& ADelete) {
  const QString keoId = FocusedCard()->KeoId;
  if (!DeleteBdoEntry(this, FConfirm, AQuestion, [&] { ADelete(Api(), AId); }))
    return false;
  ReloadFocusing(keoId);
  return true;
}

bool TfrmBdoKeoList::DeleteGenerated() {
  const int index = SelectedGeneratedIndex();
  if (!FocusedCard() || index < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeoGenerated e = FGenerated[index];
  return DeleteEntry(QStringLiteral("Usunąć wpis „Wytworzone odpady” z %1 (%2)?")
                         .arg(DateText(e.ManufactureDate),
                              MassText(KeoGeneratedTotalMass(e))),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoGenerated(AId); });
}

bool TfrmBdoKeoList::DeleteExcavated() {
  const int index = SelectedExcavatedIndex();
  if (!FocusedCard() || index < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeoExcavated e = FExcavated[index];
  return DeleteEntry(QStringLiteral("Usunąć wpis „Wydobyte odpady” z %1 (%2)?")
                         .arg(DateText(e.ExcavatedDate),
                              MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoExcavated(AId); });
}

bool TfrmBdoKeoList::DeleteForwarded() {
  const int index = SelectedForwardedIndex();
  if (!FocusedCard() || index < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeoForwarded e = FForwarded[index];
  return DeleteEntry(QStringLiteral("Usunąć wpis „Przekazane odpady” (%1, %2)?").arg(e.KpoCardNumber, MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoForwarded(AId); });
}

bool TfrmBdoKeoList::DeleteCollected() {
  const int index = SelectedCollectedIndex();
  if (!FocusedCard() || index < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeoCollected e = FCollected[index];
  return DeleteEntry(QStringLiteral("Usunąć wpis „Przyjęte odpady” (%1, %2)?").arg(e.KpoCardNumber, MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoCollected(AId); });
}

bool TfrmBdoKeoList::DeleteTreated() {
  const int index = SelectedTreatedIndex();
  if (!FocusedCard() || index < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeoTreated e = FTreated[index];
  return DeleteEntry(QStringLiteral("Usunąć wpis „Przetwarzane odpady” (%1, %2)?")
                         .arg(TreatmentKindName(e.Kind), MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoTreated(AId); });
}

bool TfrmBdoKeoList::Refresh() {
  const TBdoKeo* card = FocusedCard();
  return LoadCards(card ? card->KeoId : QString());
}

void TfrmBdoKeoList::OpenMunicipal() {
  if (FOpenMunicipal)
    FOpenMunicipal(FContext);
}
