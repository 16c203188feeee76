#include "uBdoKeokListForm.h"

#include "uAppMdi.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKpokListForm.h"

#include <QComboBox>
#include <QPushButton>

namespace {

enum : int { colNr = 0 };
enum : int { cardNumber = 1, cardCode, cardDescription, cardCommune, cardActivities, cardMass };

const char16_t* const TabCaptions[BdoKeokTabCount] = {u"Odebrane", u"Przyjęte", u"Przekazane", u"Przetwarzane"};
const char16_t* const EntryNames[BdoKeokTabCount] = {u"Odebrane odpady", u"Przyjęte odpady", u"Przekazane odpady",
                                                    u"Przetwarzane odpady"};
const char16_t* const SumTexts[BdoKeokTabCount] = {
    u"Wpisów: %1, odebrano razem %2.", u"Wpisów: %1, przyjęto razem %2.", u"Wpisów: %1, przekazano razem %2.",
    u"Wpisów: %1, przetworzono razem %2."};

template <typename T> qint64 TicksOf(const QList<T>& AEntries) {
  return BdoMassTicksOf(AEntries, [](const T& AEntry) { return AEntry.WasteMass; });
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TfrmBdoKeokList::TfrmBdoKeokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty ewidencji odpadów komunalnych"), AContext.Subtitle()),
      FContext(AContext), FClient(AContext), FToday(AToday.isValid() ? AToday : QDate::currentDate()) {
  setObjectName(QStringLiteral("frmBdoKeokList"));
  FWasteCodes = FContext.Repository->WasteCodes();

  FCardEditor = [this](TBdoKeok& AKeok) { return TfrmBdoKeokCard::Execute(FContext, &MunicipalApi(), AKeok); };
  FCollectedEditor = [this](const TBdoKeok& AKeok, TBdoKeokCollected& AEntry) {
    return TfrmBdoKeokEntry::ExecuteCollected(FContext, &MunicipalApi(), AKeok, AEntry);
  };
  FReceivedEditor = [this](const TBdoKeok& AKeok, TBdoKeokReceived& AEntry) {
    return TfrmBdoKeokEntry::ExecuteReceived(FContext, &MunicipalApi(), AKeok, AEntry);
  };
  FTransferredEditor = [this](const TBdoKeok& AKeok, TBdoKeokTransferred& AEntry) {
    return TfrmBdoKeokEntry::ExecuteTransferred(FContext, &MunicipalApi(), AKeok, AEntry);
  };
  FProcessedEditor = [this](const TBdoKeok& AKeok, TBdoKeokProcessed& AEntry) {
    return TfrmBdoKeokEntry::ExecuteProcessed(FContext, &MunicipalApi(), AKeok, AEntry);
  };
  FConfirm = BdoAskConfirm();
  FOpenTransferCards = &TfrmBdoKpokList::Open;

  resize(BdoKeokListClientWidth, BdoKeokListClientHeight);
  BuildLayout();
  UpdateButtons();
  if (ALoad && CheckReady())
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKeokList::~TfrmBdoKeokList() {
  // The search filters its box's events; it goes before the box is torn down.
  delete FGridSearch;
}

void TfrmBdoKeokList::Open(const TBdoContext& AContext) {
  const TBdoContext context = AContext;
  TAppMdi::Open(QStringLiteral("BDO_KEOK"),
                [context]() -> QWidget* { return new TfrmBdoKeokList(nullptr, context, QDate(), true); });
}

void TfrmBdoKeokList::BuildLayout() {
  TAppLayoutGroup* bar = AddPanel(Body(), ldHorizontal);
  bar->SetWrapMode(wmImmediateChildren);
  AddBdoCardCommands(this, bar);
  FTransferCardsButton =
      AddButton(bar, QStringLiteral("Karty przekazania (KPOK)..."), aiWaste, [this] { OpenTransferCards(); }, 0);
  FYear = AddBdoListYearCombo(this, bar, FToday.year(), [this] { LoadCards(QString()); });
  FGridSearch = new TAppGridSearch(this, bar, {}, 200);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FCardGrid = AddBdoCardGrid(this, row, FCardView, 260);
  AddGridColumn(FCardView, QStringLiteral("Gmina pochodzenia"), TAppValueType::String, 200, false);
  AddGridColumn(FCardView, QStringLiteral("Działalność"), TAppValueType::String, 160, false);
  AddBdoMassColumn(FCardView, QStringLiteral("Masa na początek roku [Mg]"), 120);
  FGridSearch->AddView(FCardView);
  FCardKeyed = MakeBdoCardKeyedGrid(this, FCardView, colNr);

  FTabs = AddBdoEntryTabs(this, row);
  for (int tab = 0; tab < BdoKeokTabCount; ++tab)
    AddEntryTab(TBdoKeokTab(tab));

  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
}

void TfrmBdoKeokList::AddEntryTab(TBdoKeokTab ATab) {
  TAppLayoutGroup* page = AddGroup(FTabs, QString::fromUtf16(TabCaptions[ATab]), ldVertical);
  TAppLayoutGroup* buttons = AddPanel(page, ldHorizontal);
  FAddButtons[ATab] = AddButton(buttons, QStringLiteral("Dodaj"), aiAdd, [this, ATab] {
    switch (ATab) {
    case ktCollected: AddCollected(); break;
    case ktReceived: AddReceived(); break;
    case ktTransferred: AddTransferred(); break;
    case ktProcessed: AddProcessed(); break;
    }
  }, 0);
  FDeleteButtons[ATab] = AddButton(buttons, QStringLiteral("Usuń"), aiDelete, [this, ATab] {
    switch (ATab) {
    case ktCollected: DeleteCollected(); break;
    case ktReceived: DeleteReceived(); break;
    case ktTransferred: DeleteTransferred(); break;
    case ktProcessed: DeleteProcessed(); break;
    }
  }, 0);
  FSums[ATab] = AddBdoEntryTabGrid(this, page, buttons, FEntryViews[ATab]);

  TAppGridView* view = FEntryViews[ATab];
  switch (ATab) {
  case ktCollected:
    AddGridColumn(view, QStringLiteral("Karta KPOK"), TAppValueType::String, 160, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateColumn(view, QStringLiteral("Data odbioru"), 110);
    break;
  case ktReceived:
    AddGridColumn(view, QStringLiteral("Sposób przyjęcia"), TAppValueType::String, 260, false);
    AddGridColumn(view, QStringLiteral("Karta"), TAppValueType::String, 150, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateColumn(view, QStringLiteral("Data przyjęcia"), 110);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 200, false);
    break;
  case ktTransferred:
    AddGridColumn(view, QStringLiteral("Sposób przekazania"), TAppValueType::String, 260, false);
    AddGridColumn(view, QStringLiteral("Karta"), TAppValueType::String, 150, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateColumn(view, QStringLiteral("Data przekazania"), 110);
    AddGridDateColumn(view, QStringLiteral("Data transportu"), 110);
    break;
  case ktProcessed:
    AddGridColumn(view, QStringLiteral("Rodzaj przetwarzania"), TAppValueType::String, 230, false);
    AddGridColumn(view, QStringLiteral("Proces"), TAppValueType::String, 220, false);
    AddBdoMassColumn(view, QStringLiteral("Masa [Mg]"), 100);
    AddGridDateColumn(view, QStringLiteral("Data przetworzenia"), 110);
    AddGridColumn(view, QStringLiteral("Instalacja"), TAppValueType::String, 200, false);
    break;
  }
  FEntryKeyed[ATab] = std::make_unique<TBdoKeyedGrid>(view, colNr);
  FEntryKeyed[ATab]->OnFocusChanged = [this] { UpdateButtons(); };
}

// ---------------------------------------------------------------------------
// Checks, client, selection

TBdoMunicipalApi& TfrmBdoKeokList::MunicipalApi() { return FClient.Municipal(); }

bool TfrmBdoKeokList::CheckReady() { return CheckBdoRead(this, FContext); }

bool TfrmBdoKeokList::CanChange() const { return BdoChangeRefusal(FContext).isEmpty(); }

int TfrmBdoKeokList::SelectedYear() const { return BdoListYear(FYear, FToday.year()); }

int TfrmBdoKeokList::SelectedCardIndex() const { return BdoFocusedIndexIn(*FCardKeyed, FCards.size()); }

int TfrmBdoKeokList::SelectedEntryIndex(TBdoKeokTab ATab) const {
  qsizetype count = 0;
  switch (ATab) {
  case ktCollected: count = FCollected.size(); break;
  case ktReceived: count = FReceived.size(); break;
  case ktTransferred: count = FTransferred.size(); break;
  case ktProcessed: count = FProcessed.size(); break;
  }
  return BdoFocusedIndexIn(*FEntryKeyed[ATab], count);
}

int TfrmBdoKeokList::SelectedCollectedIndex() const { return SelectedEntryIndex(ktCollected); }
int TfrmBdoKeokList::SelectedReceivedIndex() const { return SelectedEntryIndex(ktReceived); }
int TfrmBdoKeokList::SelectedTransferredIndex() const { return SelectedEntryIndex(ktTransferred); }
int TfrmBdoKeokList::SelectedProcessedIndex() const { return SelectedEntryIndex(ktProcessed); }

const TBdoKeok* TfrmBdoKeokList::FocusedCard() const {
  const int index = SelectedCardIndex();
  return index >= 0 ? &FCards[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Loading

bool TfrmBdoKeokList::LoadCards(const QString& ASelectId) {
  if (!CheckReady())
    return false;
  const int year = SelectedYear();
  TBdoList<TBdoKeok> cards;
  if (!RunBdoCall(this, [&] { cards = MunicipalApi().SearchKeok(year); }, QString()))
    return false;
  CompleteBdoCardWasteCodes(cards.Items, FWasteCodes, false);
  FCards = cards.Items;
  FCardsCapped = cards.Capped;
  FLoadedEntriesFor.clear();
  FillCards(ASelectId);
  const QString count =
      QStringLiteral("Kart ewidencji odpadów komunalnych w %1 r.: %2.").arg(year).arg(FCards.size());
  ShowBdoCardCount(this, count, static_cast<int>(FCards.size()), FCardsCapped,
                   BdoCappedTabsWarning(FTabStates, TabCaptions));
  return true;
}

void TfrmBdoKeokList::FillCards(const QString& ASelectId) {
  const QString select = NormalizeBdoId(ASelectId);
  const int keep = select.isEmpty() ? -1 : IndexOfBdoRecord(FCards, &TBdoKeok::KeokId, select);
  FCardKeyed->Fill(static_cast<int>(FCards.size()), [this](int i) {
    const TBdoKeok& card = FCards[i];
    SetGridValue(FCardView, i, cardNumber, card.CardNumber);
    SetGridValue(FCardView, i, cardCode, card.WasteCode);
    SetGridValue(FCardView, i, cardDescription, card.WasteCodeDescription);
    SetGridValue(FCardView, i, cardCommune, card.CommuneName);
    SetGridValue(FCardView, i, cardActivities, KeokActivitiesText(card));
    SetGridValue(FCardView, i, cardMass, card.InitialWasteMass);
  }, keep);
}

bool TfrmBdoKeokList::SelectCard(const QString& AKeokId) {
  return FocusBdoRecord(*FCardKeyed, FCards, &TBdoKeok::KeokId, AKeokId, [this] {
    LoadEntries();
    UpdateButtons();
  });
}

void TfrmBdoKeokList::SetYear(int AYear) {
  SetBdoListYear(FYear, AYear);
  LoadCards(QString());
}

bool TfrmBdoKeokList::LoadEntries() {
  const TBdoKeok* card = FocusedCard();
  if (!card) {
    FCollected.clear();
    FReceived.clear();
    FTransferred.clear();
    FProcessed.clear();
    FTabStates.fill({});
    FLoadedEntriesFor.clear();
    FillEntries();
    return false;
  }
  const QString id = card->KeokId;
  if (!id.isEmpty() && id == FLoadedEntriesFor)
    return true;
  TBdoList<TBdoKeokCollected> collected;
  TBdoList<TBdoKeokReceived> received;
  TBdoList<TBdoKeokTransferred> transferred;
  TBdoList<TBdoKeokProcessed> processed;
  const bool ok = LoadBdoEntryTabs<TBdoMunicipalApi, BdoKeokTabCount>(
      this, [this]() -> TBdoMunicipalApi& { return MunicipalApi(); }, {
    [&](TBdoMunicipalApi& AApi) { return (collected = AApi.KeokCollected(id)).Capped; },
    [&](TBdoMunicipalApi& AApi) { return (received = AApi.KeokReceived(id)).Capped; },
    [&](TBdoMunicipalApi& AApi) { return (transferred = AApi.KeokTransferred(id)).Capped; },
    [&](TBdoMunicipalApi& AApi) { return (processed = AApi.KeokProcessed(id)).Capped; },
  }, FTabStates);
  FCollected = collected.Items;
  FReceived = received.Items;
  FTransferred = transferred.Items;
  FProcessed = processed.Items;
  FLoadedEntriesFor = ok ? id : QString();
  FillEntries();
  if (ok)
    if (const QString warning = BdoCappedTabsWarning(FTabStates, TabCaptions); !warning.isEmpty())
      SetBdoWarning(this, warning);
  return ok;
}

void TfrmBdoKeokList::ShowSum(TBdoKeokTab ATab, int ACount, qint64 ATicks) {
  ShowBdoEntrySum(FSums[ATab], SumTexts[ATab], ACount, ATicks, FTabStates[ATab]);
}

void TfrmBdoKeokList::FillEntries() {
  TAppGridView* view = FEntryViews[ktCollected];
  FEntryKeyed[ktCollected]->Fill(static_cast<int>(FCollected.size()), [&](int i) {
    const TBdoKeokCollected& e = FCollected[i];
    SetGridValue(view, i, 1, e.KpokCardNumber);
    SetGridValue(view, i, 2, e.WasteMass);
    SetGridDate(view, i, 3, e.ReceiveDate);
  });
  ShowSum(ktCollected, static_cast<int>(FCollected.size()), TicksOf(FCollected));

  view = FEntryViews[ktReceived];
  FEntryKeyed[ktReceived]->Fill(static_cast<int>(FReceived.size()), [&](int i) {
    const TBdoKeokReceived& e = FReceived[i];
    SetGridValue(view, i, 1, KeokReceiveWayName(e.Way));
    SetGridValue(view, i, 2, e.CardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.ReceiveDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(ktReceived, static_cast<int>(FReceived.size()), TicksOf(FReceived));

  view = FEntryViews[ktTransferred];
  FEntryKeyed[ktTransferred]->Fill(static_cast<int>(FTransferred.size()), [&](int i) {
    const TBdoKeokTransferred& e = FTransferred[i];
    SetGridValue(view, i, 1, KeokTransferWayName(e.Way));
    SetGridValue(view, i, 2, e.CardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.TransferDate);
    SetGridDate(view, i, 5, e.TransportDate);
  });
  ShowSum(ktTransferred, static_cast<int>(FTransferred.size()), TicksOf(FTransferred));

  view = FEntryViews[ktProcessed];
  FEntryKeyed[ktProcessed]->Fill(static_cast<int>(FProcessed.size()), [&](int i) {
    const TBdoKeokProcessed& e = FProcessed[i];
    SetGridValue(view, i, 1, TreatmentKindName(e.Kind));
    SetGridValue(view, i, 2, e.WasteProcessText);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.ProcessedDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(ktProcessed, static_cast<int>(FProcessed.size()), TicksOf(FProcessed));
  UpdateButtons();
}

void TfrmBdoKeokList::UpdateButtons() {
  const bool change = CanChange();
  const TBdoKeok* card = FocusedCard();
  UpdateBdoCardButtons(this, FContext, change, card != nullptr, card && card->CanBeDeleted, FNewCardButton,
                       FEditCardButton, FDeleteCardButton, FPrintButton);
  UpdateBdoEntryTabButtons(this, change, card != nullptr, change && FContext.Access.CanDelete(), FTabStates,
                           FAddButtons, FDeleteButtons,
                           [this](int ATab) { return SelectedEntryIndex(TBdoKeokTab(ATab)) >= 0; });
  SetControlVisible(FTransferCardsButton, static_cast<bool>(FOpenTransferCards));
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKeokList::NewCard() {
  if (!CheckBdoNewCard(this, FContext))
    return false;
  TBdoKeok card = NewKeok(SelectedYear());
  if (!FCardEditor || !FCardEditor(card))
    return false;
  LoadCards(card.KeokId);
  return true;
}

bool TfrmBdoKeokList::EditCard() {
  const TBdoKeok* focused = FocusedCard();
  if (!focused || !CanChange())
    return false;
  const TBdoKeok listed = *focused;
  TBdoKeok card;
  if (!RunBdoCall(this, [&] { card = MunicipalApi().GetKeok(listed.KeokId); }, QString()))
    return false;
  if (card.KeokId.isEmpty())
    card.KeokId = listed.KeokId;
  if (card.WasteCode.isEmpty())
    card.WasteCode = listed.WasteCode;
  if (card.WasteCodeDescription.isEmpty())
    card.WasteCodeDescription = listed.WasteCodeDescription;
  if (card.CommuneName.isEmpty())
    card.CommuneName = listed.CommuneName;
  if (card.WasteCodeId == 0)
    card.WasteCodeId = listed.WasteCodeId;
  card.CanBeDeleted = listed.CanBeDeleted;
  if (!FCardEditor || !FCardEditor(card))
    return false;
  LoadCards(card.KeokId);
  return true;
}

bool TfrmBdoKeokList::DeleteCard() {
  const TBdoKeok* focused = FocusedCard();
  if (!focused || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const TBdoKeok card = *focused;
  const QString question = QStringLiteral("Usunąć kartę ewidencji odpadów komunalnych %1 (%2) z BDO?")
                               .arg(card.CardNumber, card.WasteCode);
  if (!DeleteBdoCard(this, FConfirm, card.CanBeDeleted, question, [&] { MunicipalApi().DeleteKeok(card.KeokId); }))
    return false;
  LoadCards(QString());
  return true;
}

bool TfrmBdoKeokList::PrintCard() {
  const TBdoKeok* focused = FocusedCard();
  if (!focused)
    return false;
  const TBdoKeok card = *focused;
  return PrintBdoCard(this, FContext.Access, BdoPrintoutName(QStringLiteral("KEOK"), card.CardNumber),
                      [&] { return MunicipalApi().PrintKeok(card.KeokId); });
}

bool TfrmBdoKeokList::AddEntry(TBdoKeokTab ATab, const std::function<bool(const TBdoKeok&)>& AEditor) {
  const TBdoKeok* focused = FocusedCard();
  if (!focused || !CanChange() || FTabStates[ATab].Failed)
    return false;
  const TBdoKeok card = *focused;
  if (!AEditor(card))
    return false;
  LoadCards(card.KeokId);
  return true;
}

bool TfrmBdoKeokList::AddCollected() {
  return AddEntry(ktCollected, [this](const TBdoKeok& ACard) {
    TBdoKeokCollected entry;
    return FCollectedEditor && FCollectedEditor(ACard, entry);
  });
}

bool TfrmBdoKeokList::AddReceived() {
  return AddEntry(ktReceived, [this](const TBdoKeok& ACard) {
    TBdoKeokReceived entry;
    return FReceivedEditor && FReceivedEditor(ACard, entry);
  });
}

bool TfrmBdoKeokList::AddTransferred() {
  return AddEntry(ktTransferred, [this](const TBdoKeok& ACard) {
    TBdoKeokTransferred entry;
    return FTransferredEditor && FTransferredEditor(ACard, entry);
  });
}

bool TfrmBdoKeokList::AddProcessed() {
  return AddEntry(ktProcessed, [this](const TBdoKeok& ACard) {
    TBdoKeokProcessed entry;
    return FProcessedEditor && FProcessedEditor(ACard, entry);
  });
}

bool TfrmBdoKeokList::DeleteEntry(TBdoKeokTab ATab, int AIndex, const QString& AFirstValue, double AMass,
                                  const QString& AId,
                                  const std::function<void(TBdoMunicipalApi&, const QString&)>& ADelete) {
  const QString question = QStringLiteral("Usunąć wpis „%1” (%2, %3)?")
                               .arg(QString::fromUtf16(EntryNames[ATab]), AFirstValue, FormatBdoMass(AMass, true));
  const TBdoKeok* card = FocusedCard();
  if (!card || AIndex < 0 || !CanChange() || !CheckBdoDelete(this, FContext.Access))
    return false;
  const QString keokId = card->KeokId;
  if (!DeleteBdoEntry(this, FConfirm, question, [&] { ADelete(MunicipalApi(), AId); }))
    return false;
  LoadCards(keokId);
  return true;
}

bool TfrmBdoKeokList::DeleteCollected() {
  const int index = SelectedCollectedIndex();
  const TBdoKeokCollected e = index >= 0 ? FCollected[index] : TBdoKeokCollected();
  return DeleteEntry(ktCollected, index, e.KpokCardNumber, e.WasteMass, e.Id,
                     [](TBdoMunicipalApi& AApi, const QString& AId) { AApi.DeleteKeokCollected(AId); });
}

bool TfrmBdoKeokList::DeleteReceived() {
  const int index = SelectedReceivedIndex();
  const TBdoKeokReceived e = index >= 0 ? FReceived[index] : TBdoKeokReceived();
  return DeleteEntry(ktReceived, index, e.CardNumber, e.WasteMass, e.Id,
                     [](TBdoMunicipalApi& AApi, const QString& AId) { AApi.DeleteKeokReceived(AId); });
}

bool TfrmBdoKeokList::DeleteTransferred() {
  const int index = SelectedTransferredIndex();
  const TBdoKeokTransferred e = index >= 0 ? FTransferred[index] : TBdoKeokTransferred();
  return DeleteEntry(ktTransferred, index, KeokTransferWayName(e.Way), e.WasteMass, e.Id,
                     [](TBdoMunicipalApi& AApi, const QString& AId) { AApi.DeleteKeokTransferred(AId); });
}

bool TfrmBdoKeokList::DeleteProcessed() {
  const int index = SelectedProcessedIndex();
  const TBdoKeokProcessed e = index >= 0 ? FProcessed[index] : TBdoKeokProcessed();
  return DeleteEntry(ktProcessed, index, TreatmentKindName(e.Kind), e.WasteMass, e.Id,
                     [](TBdoMunicipalApi& AApi, const QString& AId) { AApi.DeleteKeokProcessed(AId); });
}

bool TfrmBdoKeokList::Refresh() {
  const TBdoKeok* card = FocusedCard();
  return LoadCards(card ? card->KeokId : QString());
}

void TfrmBdoKeokList::OpenTransferCards() {
  if (FOpenTransferCards)
    FOpenTransferCards(FContext);
}
