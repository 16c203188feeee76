#include "uBdoKeokListForm.h"

#include "uAppMdi.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoWindowClient.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"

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
      FCore(this, AContext, AToday, TCore::TSpec{
          &TBdoKeok::KeokId, false, QStringLiteral("Kart ewidencji odpadów komunalnych w %1 r.: %2."), TabCaptions,
          [](TBdoWindowClient& AClient) -> TBdoMunicipalApi& { return AClient.Municipal(); },
          [](TBdoMunicipalApi& AApi, int AYear) { return AApi.SearchKeok(AYear); },
          [](TBdoMunicipalApi& AApi, const TBdoKeok& AListed) {
            TBdoKeok card = AApi.GetKeok(AListed.KeokId);
            if (card.KeokId.isEmpty())
              card.KeokId = AListed.KeokId;
            if (card.WasteCode.isEmpty())
              card.WasteCode = AListed.WasteCode;
            if (card.WasteCodeDescription.isEmpty())
              card.WasteCodeDescription = AListed.WasteCodeDescription;
            if (card.CommuneName.isEmpty())
              card.CommuneName = AListed.CommuneName;
            if (card.WasteCodeId == 0)
              card.WasteCodeId = AListed.WasteCodeId;
            card.CanBeDeleted = AListed.CanBeDeleted;
            return card;
          },
          [](TBdoMunicipalApi& AApi, const QString& AId) { return AApi.GetKeok(AId).Year; },
          [](TBdoKeok& AListed, const TBdoKeok& ARead) {
            AListed.Activities = ARead.Activities;
            AListed.InitialWasteMass = ARead.InitialWasteMass;
            if (AListed.WasteCodeId == 0)
              AListed.WasteCodeId = ARead.WasteCodeId;
            if (AListed.WasteCode.isEmpty())
              AListed.WasteCode = ARead.WasteCode;
          },
          [this](int AIndex) { FillCardRow(AIndex); }, [this] { FillEntries(); }, [this] { UpdateButtons(); }}),
      FContext(FCore.Context()) {
  setObjectName(QStringLiteral("frmBdoKeokList"));

  // Each editor takes the client inside a guarded call: settings changed
  // elsewhere end on the status line.
  FCardEditor = [this](TBdoKeok& AKeok) {
    TBdoMunicipalApi* api = GuardedApi();
    return api && TfrmBdoKeokCard::Execute(FContext, api, AKeok);
  };
  FCollectedEditor = [this](const TBdoKeok& AKeok, TBdoKeokCollected& AEntry) {
    TBdoMunicipalApi* api = GuardedApi();
    return api && TfrmBdoKeokEntry::ExecuteCollected(FContext, api, AKeok, AEntry);
  };
  FReceivedEditor = [this](const TBdoKeok& AKeok, TBdoKeokReceived& AEntry) {
    TBdoMunicipalApi* api = GuardedApi();
    return api && TfrmBdoKeokEntry::ExecuteReceived(FContext, api, AKeok, AEntry);
  };
  FTransferredEditor = [this](const TBdoKeok& AKeok, TBdoKeokTransferred& AEntry) {
    TBdoMunicipalApi* api = GuardedApi();
    return api && TfrmBdoKeokEntry::ExecuteTransferred(FContext, api, AKeok, AEntry);
  };
  FProcessedEditor = [this](const TBdoKeok& AKeok, TBdoKeokProcessed& AEntry) {
    TBdoMunicipalApi* api = GuardedApi();
    return api && TfrmBdoKeokEntry::ExecuteProcessed(FContext, api, AKeok, AEntry);
  };
  FConfirm = BdoAskConfirm();
  FOpenTransferCards = &TfrmBdoKpokList::Open;

  FCore.SetEntryLoads({
      [this](TBdoMunicipalApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeokCollected(AId, ARead);
        FCollected = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoMunicipalApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeokReceived(AId, ARead);
        FReceived = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoMunicipalApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeokTransferred(AId, ARead);
        FTransferred = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoMunicipalApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeokProcessed(AId, ARead);
        FProcessed = list.Items;
        return BdoEntryTabStateOf(list);
      },
  }, [this] {
    FCollected.clear();
    FReceived.clear();
    FTransferred.clear();
    FProcessed.clear();
  });

  resize(BdoKeokListClientWidth, BdoKeokListClientHeight);
  BuildLayout();
  UpdateButtons();
  if (ALoad && FCore.CheckReady())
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
  FYear = FCore.AddYearCombo(bar);
  FGridSearch = new TAppGridSearch(this, bar, {}, 200);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FCardGrid = AddBdoCardGrid(this, row, FCardView, 260);
  AddGridColumn(FCardView, QStringLiteral("Gmina pochodzenia"), TAppValueType::String, 200, false);
  AddGridColumn(FCardView, QStringLiteral("Działalność"), TAppValueType::String, 160, false);
  AddBdoMassColumn(FCardView, QStringLiteral("Masa na początek roku [Mg]"), 120);
  FGridSearch->AddView(FCardView);
  FCore.SetCardKeyed(MakeBdoCardKeyedGrid(this, FCardView, colNr));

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
  auto keyed = std::make_unique<TBdoKeyedGrid>(view, colNr);
  keyed->OnFocusChanged = [this] { UpdateButtons(); };
  FCore.SetEntryKeyed(ATab, std::move(keyed));
}

// ---------------------------------------------------------------------------
// Checks, selection

bool TfrmBdoKeokList::CanChange() const { return FCore.CanChange(); }

int TfrmBdoKeokList::SelectedYear() const { return FCore.SelectedYear(); }

int TfrmBdoKeokList::SelectedCardIndex() const { return FCore.SelectedCardIndex(); }

int TfrmBdoKeokList::SelectedEntryIndex(TBdoKeokTab ATab) const {
  qsizetype count = 0;
  switch (ATab) {
  case ktCollected: count = FCollected.size(); break;
  case ktReceived: count = FReceived.size(); break;
  case ktTransferred: count = FTransferred.size(); break;
  case ktProcessed: count = FProcessed.size(); break;
  }
  return FCore.FocusedEntryIndex(ATab, count);
}

int TfrmBdoKeokList::SelectedCollectedIndex() const { return SelectedEntryIndex(ktCollected); }
int TfrmBdoKeokList::SelectedReceivedIndex() const { return SelectedEntryIndex(ktReceived); }
int TfrmBdoKeokList::SelectedTransferredIndex() const { return SelectedEntryIndex(ktTransferred); }
int TfrmBdoKeokList::SelectedProcessedIndex() const { return SelectedEntryIndex(ktProcessed); }

// ---------------------------------------------------------------------------
// Loading

bool TfrmBdoKeokList::LoadCards(const QString& ASelectId) { return FCore.LoadCards(ASelectId); }

void TfrmBdoKeokList::FillCardRow(int AIndex) {
  const TBdoKeok& card = FCore.Cards()[AIndex];
  // The list items carry neither activities nor mass: both wait for a read of the card.
  const TCore::TRead* read = FCore.ReadOf(AIndex);
  SetGridValue(FCardView, AIndex, cardNumber, card.CardNumber);
  SetGridValue(FCardView, AIndex, cardCode, card.WasteCode);
  SetGridValue(FCardView, AIndex, cardDescription, card.WasteCodeDescription);
  SetGridValue(FCardView, AIndex, cardCommune, card.CommuneName);
  SetGridValue(FCardView, AIndex, cardActivities, read ? KeokActivitiesText(card) : QString());
  SetGridValue(FCardView, AIndex, cardMass, read && card.InitialWasteMass ? QVariant(*card.InitialWasteMass) : QVariant());
}

bool TfrmBdoKeokList::SelectCard(const QString& AKeokId) { return FCore.SelectCard(AKeokId); }

void TfrmBdoKeokList::SetYear(int AYear) { FCore.SetYear(AYear); }

bool TfrmBdoKeokList::LoadEntries() { return FCore.LoadEntries(); }

void TfrmBdoKeokList::ShowSum(TBdoKeokTab ATab, int ACount, qint64 ATicks) {
  ShowBdoEntrySum(FSums[ATab], SumTexts[ATab], ACount, ATicks, FCore.TabState(ATab));
}

void TfrmBdoKeokList::FillEntries() {
  TAppGridView* view = FEntryViews[ktCollected];
  FCore.EntryKeyed(ktCollected).Fill(static_cast<int>(FCollected.size()), [&](int i) {
    const TBdoKeokCollected& e = FCollected[i];
    SetGridValue(view, i, 1, e.KpokCardNumber);
    SetGridValue(view, i, 2, e.WasteMass);
    SetGridDate(view, i, 3, e.ReceiveDate);
  });
  ShowSum(ktCollected, static_cast<int>(FCollected.size()), TicksOf(FCollected));

  view = FEntryViews[ktReceived];
  FCore.EntryKeyed(ktReceived).Fill(static_cast<int>(FReceived.size()), [&](int i) {
    const TBdoKeokReceived& e = FReceived[i];
    SetGridValue(view, i, 1, KeokReceiveWayName(e.Way));
    SetGridValue(view, i, 2, e.CardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.ReceiveDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(ktReceived, static_cast<int>(FReceived.size()), TicksOf(FReceived));

  view = FEntryViews[ktTransferred];
  FCore.EntryKeyed(ktTransferred).Fill(static_cast<int>(FTransferred.size()), [&](int i) {
    const TBdoKeokTransferred& e = FTransferred[i];
    SetGridValue(view, i, 1, KeokTransferWayName(e.Way));
    SetGridValue(view, i, 2, e.CardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.TransferDate);
    SetGridDate(view, i, 5, e.TransportDate);
  });
  ShowSum(ktTransferred, static_cast<int>(FTransferred.size()), TicksOf(FTransferred));

  view = FEntryViews[ktProcessed];
  FCore.EntryKeyed(ktProcessed).Fill(static_cast<int>(FProcessed.size()), [&](int i) {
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
  UpdateBdoEntryTabButtons(this, change, card != nullptr, change && FContext.Access.CanDelete(), FCore.TabStates(),
                           FAddButtons, FDeleteButtons,
                           [this](int ATab) { return SelectedEntryIndex(TBdoKeokTab(ATab)) >= 0; });
  SetControlVisible(FTransferCardsButton, static_cast<bool>(FOpenTransferCards));
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKeokList::NewCard() { return FCore.NewCard(&NewKeok, FCardEditor, &TBdoKeok::Year); }

bool TfrmBdoKeokList::EditCard() { return FCore.EditCard(FCardEditor); }

bool TfrmBdoKeokList::DeleteCard() {
  const TBdoKeok* focused = FocusedCard();
  if (!focused)
    return false;
  const TBdoKeok card = *focused;
  const QString question = QStringLiteral("Usunąć kartę ewidencji odpadów komunalnych %1 (%2) z BDO?")
                               .arg(card.CardNumber, card.WasteCode);
  return FCore.DeleteCard(FConfirm, card.CanBeDeleted, question,
                          [](TBdoMunicipalApi& AApi, const QString& AId) { AApi.DeleteKeok(AId); });
}

bool TfrmBdoKeokList::PrintCard() {
  return FCore.PrintCard(QStringLiteral("KEOK"), &TBdoKeok::CardNumber,
                         [](TBdoMunicipalApi& AApi, const QString& AId) { return AApi.PrintKeok(AId); });
}

bool TfrmBdoKeokList::AddEntry(TBdoKeokTab ATab, const std::function<bool(const TBdoKeok&)>& AEditor) {
  return FCore.RunEntryEditor(ATab, true, AEditor);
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
  return FCore.DeleteEntry(AIndex >= 0, FConfirm, question, [&](TBdoMunicipalApi& AApi) { ADelete(AApi, AId); });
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

bool TfrmBdoKeokList::Refresh() { return FCore.Refresh(); }

void TfrmBdoKeokList::OpenTransferCards() {
  if (FOpenTransferCards)
    FOpenTransferCards(FContext);
}
