#include "uBdoKeoListForm.h"

#include "uAppDateText.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoWindowClient.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"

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
      FCore(this, AContext, AToday, TCore::TSpec{
          &TBdoKeo::KeoId, true, QStringLiteral("Kart ewidencji odpadów w %1 r.: %2."), PageCaptions,
          [](TBdoWindowClient& AClient) -> TBdoApi& { return AClient.Api(); },
          [](TBdoApi& AApi, int AYear) { return AApi.SearchKeo(AYear); },
          [](TBdoApi& AApi, const TBdoKeo& AListed) {
            TBdoKeo fresh = AApi.GetKeo(AListed.KeoId);
            fresh.WasteCode = AListed.WasteCode;
            fresh.WasteCodeDescription = AListed.WasteCodeDescription;
            return fresh;
          },
          [](TBdoApi& AApi, const QString& AId) { return AApi.GetKeo(AId).Year; },
          [](TBdoKeo& AListed, const TBdoKeo& ARead) {
            AListed.Activities = ARead.Activities;
            AListed.WasteMass = ARead.WasteMass;
            if (AListed.WasteCodeId == 0)
              AListed.WasteCodeId = ARead.WasteCodeId;
            if (AListed.WasteCode.isEmpty())
              AListed.WasteCode = ARead.WasteCode;
            // No read carries the name: only a card saved here knows it.
            if (!ARead.InstallationName.isEmpty())
              AListed.InstallationName = ARead.InstallationName;
          },
          [this](int AIndex) { FillCardRow(AIndex); }, [this] { FillEntries(); }, [this] { UpdateButtons(); }}),
      FContext(FCore.Context()) {
  setObjectName(QStringLiteral("frmBdoKeoList"));

  // Each editor takes the client inside a guarded call: settings changed
  // elsewhere end on the status line.
  FCardEditor = [this](TBdoKeo& AKeo) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoCard::Execute(FContext, api, AKeo);
  };
  FGeneratedEditor = [this](const TBdoKeo& AKeo, TBdoKeoGenerated& AEntry) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoEntry::ExecuteGenerated(FContext, api, AKeo, AEntry);
  };
  FExcavatedEditor = [this](const TBdoKeo& AKeo, TBdoKeoExcavated& AEntry) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoEntry::ExecuteExcavated(FContext, api, AKeo, AEntry);
  };
  FForwardedEditor = [this](const TBdoKeo& AKeo, TBdoKeoForwarded& AEntry) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoEntry::ExecuteForwarded(FContext, api, AKeo, AEntry);
  };
  FCollectedEditor = [this](const TBdoKeo& AKeo, TBdoKeoCollected& AEntry) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoReceive::ExecuteCollected(FContext, api, AKeo, AEntry);
  };
  FTreatedEditor = [this](const TBdoKeo& AKeo, TBdoKeoTreated& AEntry) {
    TBdoApi* api = GuardedApi();
    return api && TfrmBdoKeoReceive::ExecuteTreated(FContext, api, AKeo, AEntry);
  };
  FConfirm = BdoAskConfirm();
  FOpenMunicipal = &TfrmBdoKeokList::Open;

  FCore.SetEntryLoads({
      [this](TBdoApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeoGenerated(AId, ARead);
        FGenerated = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeoExcavated(AId, ARead);
        FExcavated = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeoForwarded(AId, ARead);
        FForwarded = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeoCollected(AId, ARead);
        FCollected = list.Items;
        return BdoEntryTabStateOf(list);
      },
      [this](TBdoApi& AApi, const QString& AId, TCore::TRead* ARead) {
        const auto list = AApi.KeoTreated(AId, ARead);
        FTreated = list.Items;
        return BdoEntryTabStateOf(list);
      },
  }, [this] {
    FGenerated.clear();
    FExcavated.clear();
    FForwarded.clear();
    FCollected.clear();
    FTreated.clear();
  });

  resize(BdoKeoListClientWidth, BdoKeoListClientHeight);
  BuildLayout();
  UpdateButtons();
  if (ALoad && FCore.CheckReady())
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
  FYear = FCore.AddYearCombo(bar);
  FGridSearch = new TAppGridSearch(this, bar, {}, 200);

  TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
  FCardGrid = AddBdoCardGrid(this, row, FCardView, 330);
  AddGridColumn(FCardView, QStringLiteral("Działalność"), TAppValueType::String, 100, false);
  AddBdoMassColumn(FCardView, QStringLiteral("Masa [Mg]"), 100);
  AddGridColumn(FCardView, QStringLiteral("Kod „ex”"), TAppValueType::String, 200, false);
  FGridSearch->AddView(FCardView);
  FCore.SetCardKeyed(MakeBdoCardKeyedGrid(this, FCardView, colNr));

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
  auto keyed = std::make_unique<TBdoKeyedGrid>(view, colNr);
  keyed->OnFocusChanged = [this] { UpdateButtons(); };
  FCore.SetEntryKeyed(APage, std::move(keyed));
}

// ---------------------------------------------------------------------------
// Checks, selection

bool TfrmBdoKeoList::CanChange() const { return FCore.CanChange(); }

int TfrmBdoKeoList::SelectedYear() const { return FCore.SelectedYear(); }

int TfrmBdoKeoList::SelectedCardIndex() const { return FCore.SelectedCardIndex(); }

int TfrmBdoKeoList::SelectedEntryIndex(TBdoKeoPage APage) const {
  qsizetype count = 0;
  switch (APage) {
  case kpGenerated: count = FGenerated.size(); break;
  case kpExcavated: count = FExcavated.size(); break;
  case kpForwarded: count = FForwarded.size(); break;
  case kpCollected: count = FCollected.size(); break;
  case kpTreated: count = FTreated.size(); break;
  }
  return FCore.FocusedEntryIndex(APage, count);
}

int TfrmBdoKeoList::SelectedGeneratedIndex() const { return SelectedEntryIndex(kpGenerated); }
int TfrmBdoKeoList::SelectedExcavatedIndex() const { return SelectedEntryIndex(kpExcavated); }
int TfrmBdoKeoList::SelectedForwardedIndex() const { return SelectedEntryIndex(kpForwarded); }
int TfrmBdoKeoList::SelectedCollectedIndex() const { return SelectedEntryIndex(kpCollected); }
int TfrmBdoKeoList::SelectedTreatedIndex() const { return SelectedEntryIndex(kpTreated); }

// ---------------------------------------------------------------------------
// Loading

bool TfrmBdoKeoList::LoadCards(const QString& ASelectId) { return FCore.LoadCards(ASelectId); }

void TfrmBdoKeoList::FillCardRow(int AIndex) {
  const TBdoKeo& card = FCore.Cards()[AIndex];
  // The list items carry neither activities nor mass: both wait for a read of the card.
  const TCore::TRead* read = FCore.ReadOf(AIndex);
  SetGridValue(FCardView, AIndex, cardNumber, card.CardNumber);
  SetGridValue(FCardView, AIndex, cardCode, card.WasteCode);
  SetGridValue(FCardView, AIndex, cardDescription, card.WasteCodeDescription);
  SetGridValue(FCardView, AIndex, cardActivities, read ? KeoActivitiesText(card) : QString());
  SetGridValue(FCardView, AIndex, cardMass, read && card.WasteMass ? QVariant(*card.WasteMass) : QVariant());
  SetGridValue(FCardView, AIndex, cardExtended, card.WasteCodeExtended ? card.WasteCodeExtendedDescription : QString());
}

bool TfrmBdoKeoList::SelectCard(const QString& AKeoId) { return FCore.SelectCard(AKeoId); }

void TfrmBdoKeoList::SetYear(int AYear) { FCore.SetYear(AYear); }

bool TfrmBdoKeoList::LoadEntries() { return FCore.LoadEntries(); }

void TfrmBdoKeoList::ShowSum(TBdoKeoPage APage, int ACount, qint64 ATicks) {
  ShowBdoEntrySum(FSums[APage], SumTexts[APage], ACount, ATicks, FCore.TabState(APage));
}

void TfrmBdoKeoList::FillEntries() {
  TAppGridView* view = FEntryViews[kpGenerated];
  FCore.EntryKeyed(kpGenerated).Fill(static_cast<int>(FGenerated.size()), [&](int i) {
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
  FCore.EntryKeyed(kpExcavated).Fill(static_cast<int>(FExcavated.size()), [&](int i) {
    const TBdoKeoExcavated& e = FExcavated[i];
    SetGridDate(view, i, 1, e.ExcavatedDate.isValid() ? e.ExcavatedDate.date() : QDate());
    SetGridValue(view, i, 2, e.WasteMass);
    SetGridValue(view, i, 3, e.InstallationName);
  });
  ShowSum(kpExcavated, static_cast<int>(FExcavated.size()), TicksOf(FExcavated, &WasteMassOf<TBdoKeoExcavated>));

  view = FEntryViews[kpForwarded];
  FCore.EntryKeyed(kpForwarded).Fill(static_cast<int>(FForwarded.size()), [&](int i) {
    const TBdoKeoForwarded& e = FForwarded[i];
    SetGridValue(view, i, 1, TransferWayName(e.TransferWay));
    SetGridValue(view, i, 2, e.KpoCardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.TransportDate);
  });
  ShowSum(kpForwarded, static_cast<int>(FForwarded.size()), TicksOf(FForwarded, &WasteMassOf<TBdoKeoForwarded>));

  view = FEntryViews[kpCollected];
  FCore.EntryKeyed(kpCollected).Fill(static_cast<int>(FCollected.size()), [&](int i) {
    const TBdoKeoCollected& e = FCollected[i];
    SetGridValue(view, i, 1, CollectionWayName(e.CollectionWay));
    SetGridValue(view, i, 2, e.KpoCardNumber);
    SetGridValue(view, i, 3, e.WasteMass);
    SetGridDate(view, i, 4, e.CollectedDate);
    SetGridValue(view, i, 5, e.InstallationName);
  });
  ShowSum(kpCollected, static_cast<int>(FCollected.size()), TicksOf(FCollected, &WasteMassOf<TBdoKeoCollected>));

  view = FEntryViews[kpTreated];
  FCore.EntryKeyed(kpTreated).Fill(static_cast<int>(FTreated.size()), [&](int i) {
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
  UpdateBdoEntryTabButtons(this, change, card != nullptr, change && FContext.Access.CanDelete(), FCore.TabStates(),
                           FAddButtons, FDeleteButtons,
                           [this](int APage) { return SelectedEntryIndex(TBdoKeoPage(APage)) >= 0; });
  SetControlEnabled(FEditGeneratedButton, change && card && SelectedGeneratedIndex() >= 0);
  SetControlEnabled(FEditExcavatedButton, change && card && SelectedExcavatedIndex() >= 0);
  SetControlVisible(FMunicipalButton, static_cast<bool>(FOpenMunicipal));
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKeoList::NewCard() {
  return FCore.NewCard([](int AYear) {
    TBdoKeo card;
    NewKeo(card, AYear);
    return card;
  }, FCardEditor, &TBdoKeo::Year);
}

bool TfrmBdoKeoList::EditCard() { return FCore.EditCard(FCardEditor); }

bool TfrmBdoKeoList::DeleteCard() {
  const TBdoKeo* focused = FocusedCard();
  if (!focused)
    return false;
  const TBdoKeo card = *focused;
  const QString question =
      QStringLiteral("Usunąć kartę ewidencji odpadów %1 (%2) z BDO?").arg(card.CardNumber, card.WasteCode);
  return FCore.DeleteCard(FConfirm, card.CanBeDeleted, question,
                          [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeo(AId); });
}

bool TfrmBdoKeoList::PrintCard() {
  return FCore.PrintCard(QStringLiteral("KEO"), &TBdoKeo::CardNumber,
                         [](TBdoApi& AApi, const QString& AId) { return AApi.PrintKeo(AId); });
}

bool TfrmBdoKeoList::AddGenerated() {
  return FCore.RunEntryEditor(kpGenerated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoGenerated entry;
    entry.KeoId = ACard.KeoId;
    return FGeneratedEditor && FGeneratedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddExcavated() {
  return FCore.RunEntryEditor(kpExcavated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoExcavated entry;
    entry.KeoId = ACard.KeoId;
    const int year = SelectedYear();
    const QDate today = FCore.Today();
    entry.ExcavatedDate = QDateTime(year == today.year() ? today : QDate(year, 12, 31), QTime(0, 0));
    return FExcavatedEditor && FExcavatedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddForwarded() {
  return FCore.RunEntryEditor(kpForwarded, true, [this](const TBdoKeo& ACard) {
    TBdoKeoForwarded entry;
    return FForwardedEditor && FForwardedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddCollected() {
  return FCore.RunEntryEditor(kpCollected, true, [this](const TBdoKeo& ACard) {
    TBdoKeoCollected entry;
    return FCollectedEditor && FCollectedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::AddTreated() {
  return FCore.RunEntryEditor(kpTreated, true, [this](const TBdoKeo& ACard) {
    TBdoKeoTreated entry;
    return FTreatedEditor && FTreatedEditor(ACard, entry);
  });
}

bool TfrmBdoKeoList::EditGenerated() {
  const int index = SelectedGeneratedIndex();
  return index >= 0 && FCore.RunEntryEditor(kpGenerated, false, [this, index](const TBdoKeo& ACard) {
           TBdoKeoGenerated entry = FGenerated[index];
           return FGeneratedEditor && FGeneratedEditor(ACard, entry);
         });
}

bool TfrmBdoKeoList::EditExcavated() {
  const int index = SelectedExcavatedIndex();
  return index >= 0 && FCore.RunEntryEditor(kpExcavated, false, [this, index](const TBdoKeo& ACard) {
           TBdoKeoExcavated entry = FExcavated[index];
           return FExcavatedEditor && FExcavatedEditor(ACard, entry);
         });
}

bool TfrmBdoKeoList::DeleteEntry(TBdoKeoPage APage, const QString& AQuestion, const QString& AId,
                                 const std::function<void(TBdoApi&, const QString&)>& ADelete) {
  return FCore.DeleteEntry(SelectedEntryIndex(APage) >= 0, FConfirm, AQuestion,
                           [&](TBdoApi& AApi) { ADelete(AApi, AId); });
}

bool TfrmBdoKeoList::DeleteGenerated() {
  const int index = SelectedGeneratedIndex();
  if (index < 0)
    return false;
  const TBdoKeoGenerated e = FGenerated[index];
  return DeleteEntry(kpGenerated,
                     QStringLiteral("Usunąć wpis „Wytworzone odpady” z %1 (%2)?")
                         .arg(DateText(e.ManufactureDate), MassText(KeoGeneratedTotalMass(e))),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoGenerated(AId); });
}

bool TfrmBdoKeoList::DeleteExcavated() {
  const int index = SelectedExcavatedIndex();
  if (index < 0)
    return false;
  const TBdoKeoExcavated e = FExcavated[index];
  return DeleteEntry(kpExcavated,
                     QStringLiteral("Usunąć wpis „Wydobyte odpady” z %1 (%2)?")
                         .arg(DateText(e.ExcavatedDate), MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoExcavated(AId); });
}

bool TfrmBdoKeoList::DeleteForwarded() {
  const int index = SelectedForwardedIndex();
  if (index < 0)
    return false;
  const TBdoKeoForwarded e = FForwarded[index];
  return DeleteEntry(kpForwarded,
                     QStringLiteral("Usunąć wpis „Przekazane odpady” (%1, %2)?").arg(e.KpoCardNumber, MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoForwarded(AId); });
}

bool TfrmBdoKeoList::DeleteCollected() {
  const int index = SelectedCollectedIndex();
  if (index < 0)
    return false;
  const TBdoKeoCollected e = FCollected[index];
  return DeleteEntry(kpCollected,
                     QStringLiteral("Usunąć wpis „Przyjęte odpady” (%1, %2)?").arg(e.KpoCardNumber, MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoCollected(AId); });
}

bool TfrmBdoKeoList::DeleteTreated() {
  const int index = SelectedTreatedIndex();
  if (index < 0)
    return false;
  const TBdoKeoTreated e = FTreated[index];
  return DeleteEntry(kpTreated,
                     QStringLiteral("Usunąć wpis „Przetwarzane odpady” (%1, %2)?")
                         .arg(TreatmentKindName(e.Kind), MassText(e.WasteMass)),
                     e.Id, [](TBdoApi& AApi, const QString& AId) { AApi.DeleteKeoTreated(AId); });
}

bool TfrmBdoKeoList::Refresh() { return FCore.Refresh(); }

void TfrmBdoKeoList::OpenMunicipal() {
  if (FOpenMunicipal)
    FOpenMunicipal(FContext);
}
