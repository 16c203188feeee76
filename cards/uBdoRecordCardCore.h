#pragma once
// The core of the two record card lists (waste and municipal waste): it
// loads the cards and entries and runs the card and entry commands with
// their reloads.

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppGridSearch.h"
#include "uAppIcons.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoPrintouts.h"
#include "uBdoQuestions.h"
#include "uBdoRecordCardColumns.h"
#include "uBdoRecordCardMasses.h"
#include "uBdoRecordCardParts.h"
#include "uBdoRecordCardTabs.h"
#include "uBdoUi.h"
#include "uBdoWindowChecks.h"
#include "uBdoWindowClient.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QScopedValueRollback>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class TAppLabel;

// ---------------------------------------------------------------------------
// The list core

// What the core of a record card list shares whatever its cards: the window,
// its context and client, the year box and the year the list shows, the
// count line and the texts after a save.
class TBdoRecordCardListBase {
public:
  TBdoRecordCardListBase(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday);
  virtual ~TBdoRecordCardListBase();

  const TBdoContext& Context() const { return FContext; }
  const QDate& Today() const { return FToday; }
  TBdoWindowClient& Client() { return FClient; }
  const QList<TBdoWasteCode>& WasteCodes() const { return FWasteCodes; }

  // The read checks: the view and receive rights, then complete settings
  // ("Uzupełnij ustawienia BDO: "); the refusal on the status line.
  bool CheckReady();
  // The change rights and complete settings, without a message.
  bool CanChange() const;

  // The year box on ABar: a choice the user makes loads the cards of the year.
  QComboBox* AddYearCombo(TAppLayoutGroup* ABar);
  QComboBox* YearCombo() const { return FYear; }
  int SelectedYear() const;
  // The year of the cards the list shows: the window's year until a load.
  int ShownYear() const { return FShownYear; }
  // Chooses AYear without the box's change signal and loads its cards; a load
  // that fails puts the box back on the year shown.
  bool SetYear(int AYear);

  // Loads the cards of the chosen year, focusing ASelectId; false with the
  // error on the status line.
  virtual bool LoadCards(const QString& ASelectId) = 0;

protected:
  // After a load: the count of the year's cards, in the warning colour when
  // the cards or the focused card's entries came incomplete.
  void ShowCount(const QString& ACountText, int ACount, bool ACapped, const QString& AMalformed,
                 const QString& AEntriesWarning);
  // After a change saved in the register (ADone): the list read again focusing
  // AKeepId; a read that fails says that the change was saved all the same.
  bool ReloadAfter(const QString& ADone, const QString& AKeepId);
  // After a new card saved: the list of the card's year (AYear) when the year
  // box lists it, focusing the card; the status says under which year the
  // register keeps the card when it is not the year that was shown.
  bool ReloadAfterNewCard(int AYear, const QString& AId);
  void YearShown(int AYear) { FShownYear = AYear; }
  // Whether the list holds the card of AId; the year the register keeps it
  // under, read from the register (0 when not known).
  virtual bool HasCard(const QString& AId) const = 0;
  virtual int CardYear(const QString& AId) = 0;
  // A record the register listed without its id cannot be read, changed or
  // deleted: the refusal on the status line.
  bool CheckListedId(const QString& AId, bool ACard);

  TAppCodeForm* FForm;
  TBdoContext FContext;
  TBdoWindowClient FClient;
  QDate FToday;
  QList<TBdoWasteCode> FWasteCodes;
  QComboBox* FYear = nullptr;
  int FShownYear = 0;
  // Said before the next count, once.
  QString FCountLead;
};

// One entry tab of a record card list of cards TCard read through TApi, its
// entries TEntry: what it shows and how its commands reach the register.
template <typename TCard, typename TApi, typename TEntry> struct TBdoEntryTabSpec {
  // The tab's caption ("Wytworzone") and its sum line, with the count (%1)
  // and the total (%2).
  const char16_t* Caption = nullptr;
  const char16_t* SumText = nullptr;
  // The grid's columns after its key.
  std::vector<TBdoListColumn<TEntry>> Columns{};
  // The window's list of the tab's entries, filled by the core.
  QList<TEntry>* Entries = nullptr;
  // The card's entries, the card's read beside them to ARead when given.
  std::function<TBdoList<TEntry>(TApi&, const QString& ACardId, TBdoCardRead<TCard>* ARead)> Load{};
  // The mass an entry adds to the tab's sum; none when not known.
  std::function<std::optional<double>(const TEntry&)> Mass{};
  // A new entry of the card for the editor; empty: a default entry.
  std::function<TEntry(const TCard&)> MakeNew{};
  // The window's editor hook, run on a new entry or a copy of the focused one.
  const std::function<bool(const TCard&, TEntry&)>* Editor = nullptr;
  // An entry may be changed: the tab's "Zmień" and a double click.
  bool Editable = false;
  std::function<QString(const TEntry&)> DeleteQuestion{};
  std::function<void(TApi&, const QString& AEntryId)> Delete{};
};

// The core of a record card list of cards TCard read through the client TApi,
// with N entry tabs: the window's parts, the cards of the year, the focused
// card's entries loaded once per card, the card's activities and mass as a
// read of the card brought them (never a value the list items do not carry),
// and the flows of the card and entry commands, each client taken inside the
// guarded register call.
template <typename TCard, typename TApi, std::size_t N> class TBdoRecordCardListCore
    : public TBdoRecordCardListBase {
public:
  using TRead = TBdoCardRead<TCard>;
  template <typename TEntry> using TEntryTab = TBdoEntryTabSpec<TCard, TApi, TEntry>;
  // What differs between the lists beside their tabs.
  struct TSpec {
    QString TCard::*Id = nullptr;
    // The dictionary's description replaces the card's own.
    bool ReplaceDescription = false;
    // "... w %1 r.: %2." with the year and the count.
    QString CountText{};
    // "Usunąć kartę ... %1 (%2) z BDO?" with the card's number and code.
    QString DeleteQuestion{};
    // The kind's short name in the printouts' names ("KEO").
    QString PrintKind{};
    std::function<TApi&(TBdoWindowClient&)> Api{};
    std::function<TBdoList<TCard>(TApi&, int AYear)> Search{};
    // A card read from the register completed from its list item.
    std::function<TCard(TApi&, const TCard& AListed)> Read{};
    // The year of the card of an id as the register keeps it.
    std::function<int(TApi&, const QString& AId)> YearOf{};
    // What a read tells beyond the list item taken into the listed card: the
    // activities and mass, and what the item left empty.
    std::function<void(TCard& AListed, const TCard& ARead)> TakeRead{};
    // A new card of the year.
    std::function<TCard(int AYear)> MakeNew{};
    std::function<void(TApi&, const QString& AId)> Delete{};
    std::function<QByteArray(TApi&, const QString& AId)> Print{};
    // The window's hooks: the card editor and the question before a delete.
    const std::function<bool(TCard&)>* Editor = nullptr;
    const TBdoConfirmFunc* Confirm = nullptr;
    // The card grid: the width of "Rodzaj odpadu" and the columns after it,
    // their values told whether a read of the card arrived.
    int DescriptionWidth = 200;
    std::vector<TBdoListColumn<TCard, bool>> Columns{};
    // The button of the other list, shown while the window's hook is set.
    QString OtherCaption{};
    const std::function<void(const TBdoContext&)>* OtherList = nullptr;
  };

  TBdoRecordCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday, TSpec ASpec)
      : TBdoRecordCardListBase(AForm, AContext, AToday), FSpec(std::move(ASpec)) {}

  // The next entry tab in tab order.
  template <typename TEntry> void AddTab(TEntryTab<TEntry> ASpec) {
    FCaptions[FTabCount] = ASpec.Caption;
    FTabs[FTabCount++] = std::make_unique<TTabOf<TEntry>>(std::move(ASpec));
  }

  // The window's parts, each set in AForm under the name it gives it: the
  // command row (the card commands, the other list's button, the year, the
  // search), the card grid, the entry tabs with their commands, sums and
  // grids, and "Zamknij". Gives the other list's button.
  template <typename TForm> QPushButton* Build(TForm* AForm) {
    TAppLayoutGroup* bar = FForm->AddPanel(FForm->Body(), ldHorizontal);
    bar->SetWrapMode(wmImmediateChildren);
    AddBdoCardCommands(AForm, bar);
    FCardButtons = {AForm->FNewCardButton, AForm->FEditCardButton, AForm->FDeleteCardButton,
                    AForm->FPrintButton};
    FOtherButton = FForm->AddButton(
        bar, FSpec.OtherCaption, aiWaste,
        [this] {
          if (FSpec.OtherList && *FSpec.OtherList)
            (*FSpec.OtherList)(FContext);
        },
        0);
    AForm->FYear = AddYearCombo(bar);
    FGridSearch = new TAppGridSearch(FForm, bar, {}, 200);

    TAppLayoutGroup* row = FForm->AddPanel(FForm->Body(), ldHorizontal);
    AForm->FCardGrid = AddBdoCardGrid(FForm, row, FCardView, FSpec.DescriptionWidth);
    for (const auto& column : FSpec.Columns)
      AddBdoListColumn(FCardView, column.Caption, column.Kind, column.Width);
    FGridSearch->AddView(FCardView);
    FCardKeyed = MakeBdoCardKeyedGrid(this, FCardView, bcgKey);
    AForm->FCardView = FCardView;

    AForm->FTabs = AddBdoEntryTabs(FForm, row);
    for (std::size_t tab = 0; tab < N; ++tab) {
      BuildTab(AForm->FTabs, tab);
      AForm->FEntryViews[tab] = FTabs[tab]->View;
      AForm->FSums[tab] = FTabs[tab]->Sum;
      AForm->FAddButtons[tab] = FAddButtons[tab];
      AForm->FDeleteButtons[tab] = FDeleteButtons[tab];
    }
    FForm->AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
    return FOtherButton;
  }
  // The "Zmień" of a tab whose entries may be changed; null otherwise.
  QPushButton* EditButton(std::size_t ATab) const { return FTabs[ATab]->EditButton; }

  // The window's client inside a guarded call: null with the error on the
  // status line (settings changed elsewhere and now incomplete, say).
  TApi* GuardedApi() {
    TApi* api = nullptr;
    RunBdoCall(
        FForm, [&] { api = &FSpec.Api(FClient); }, QString());
    return api;
  }
  // The hook of an editor AExecute (context, client, what it edits), its
  // client taken inside the guarded call.
  template <typename... TArgs>
  std::function<bool(TArgs&...)> GuardedEditor(bool (*AExecute)(const TBdoContext&, TApi*, TArgs&...)) {
    return [this, AExecute](TArgs&... AArgs) {
      TApi* api = GuardedApi();
      return api && AExecute(FContext, api, AArgs...);
    };
  }
  // AProc on the client inside one register call.
  bool Call(const std::function<void(TApi&)>& AProc, const QString& ASuccessText = {}) {
    return RunBdoCall(
        FForm, [&] { AProc(FSpec.Api(FClient)); }, ASuccessText);
  }

  const QList<TCard>& Cards() const { return FCards; }
  const QString& LoadedEntriesFor() const { return FLoadedEntriesFor; }
  const std::array<TBdoEntryTabState, N>& TabStates() const { return FTabStates; }
  int SelectedCardIndex() const { return BdoFocusedIndexIn(*FCardKeyed, FCards.size()); }
  const TCard* FocusedCard() const {
    const int index = SelectedCardIndex();
    return index >= 0 ? &FCards[index] : nullptr;
  }
  int FocusedEntryIndex(std::size_t ATab) const {
    return BdoFocusedIndexIn(*FTabs[ATab]->Keyed, FTabs[ATab]->Count());
  }

  bool LoadCards(const QString& ASelectId) override {
    if (!CheckReady())
      return false;
    const int year = SelectedYear();
    TBdoList<TCard> cards;
    if (!Call([&](TApi& AApi) { cards = FSpec.Search(AApi, year); }))
      return false;
    for (TCard& card : cards.Items)
      if (const auto found = FReads.constFind(card.*FSpec.Id); found != FReads.constEnd())
        FSpec.TakeRead(card, found->Card);
    CompleteBdoCardWasteCodes(cards.Items, FWasteCodes, FSpec.ReplaceDescription);
    FCards = cards.Items;
    YearShown(year);
    FLoadedEntriesFor.clear();
    const QString select = NormalizeBdoId(ASelectId);
    const int keep = select.isEmpty() ? -1 : IndexOfBdoRecord(FCards, FSpec.Id, select);
    FCardKeyed->Fill(
        static_cast<int>(FCards.size()), [this](int AIndex) { FillCardRow(AIndex); }, keep);
    ShowCount(FSpec.CountText.arg(year).arg(FCards.size()), static_cast<int>(FCards.size()), cards.Capped,
              cards.StoppedMessage(), BdoIncompleteTabsWarning<N>(FTabStates, FCaptions.data()));
    return true;
  }

  bool SelectCard(const QString& AId) {
    return FocusBdoRecord(*FCardKeyed, FCards, FSpec.Id, AId, [this] {
      LoadEntries();
      UpdateButtons();
    });
  }

  // The entry lists of the focused card in tab order inside one register
  // call; the tabs from the first list that did not arrive on are marked
  // failed. The card's read beside the first list fills its row.
  bool LoadEntries() {
    const int index = SelectedCardIndex();
    if (index < 0) {
      ClearEntries();
      FTabStates.fill({});
      FLoadedEntriesFor.clear();
      FillEntries();
      return false;
    }
    const QString id = FCards[index].*FSpec.Id;
    if (id.isEmpty()) {
      // A card listed without its id has no entries to ask for.
      ClearEntries();
      FTabStates.fill({.Failed = true});
      FLoadedEntriesFor.clear();
      FillEntries();
      return false;
    }
    if (id == FLoadedEntriesFor || FLoadingEntries)
      return id == FLoadedEntriesFor;
    const QScopedValueRollback loading(FLoadingEntries, true);
    ClearEntries();
    std::array<TBdoEntryTabState, N> states{};
    std::size_t arrived = 0;
    TRead read;
    const bool ok = Call([&](TApi& AApi) {
      for (; arrived < N; ++arrived)
        states[arrived] = FTabs[arrived]->Load(AApi, id, arrived == 0 ? &read : nullptr);
    });
    for (std::size_t tab = arrived; tab < N; ++tab)
      states[tab].Failed = true;
    FTabStates = states;
    FLoadedEntriesFor = ok ? id : QString();
    if (read.Sent)
      TakeRead(index, read);
    FillEntries();
    if (ok)
      if (const QString warning = BdoIncompleteTabsWarning<N>(FTabStates, FCaptions.data());
          !warning.isEmpty())
        SetBdoWarning(FForm, warning);
    return ok;
  }

  // The card buttons, the tabs' buttons and the other list's button.
  void UpdateButtons() {
    const bool change = CanChange();
    const TCard* card = FocusedCard();
    UpdateBdoCardButtons(FForm, FContext, change, card != nullptr, card && card->CanBeDeleted,
                         FCardButtons[0], FCardButtons[1], FCardButtons[2], FCardButtons[3]);
    UpdateBdoEntryTabButtons(FForm, change, card != nullptr, change && FContext.Access.CanDelete(),
                             FTabStates, FAddButtons, FDeleteButtons,
                             [this](int ATab) { return FocusedEntryIndex(ATab) >= 0; });
    for (std::size_t tab = 0; tab < N; ++tab)
      FForm->SetControlEnabled(FTabs[tab]->EditButton, change && card && FocusedEntryIndex(tab) >= 0);
    FForm->SetControlVisible(FOtherButton, FSpec.OtherList && *FSpec.OtherList);
  }

  // Commands.

  // A new card of the chosen year through the editor, then the list of its
  // year focusing it.
  bool NewCard() {
    if (!CheckBdoNewCard(FForm, FContext))
      return false;
    TCard card = FSpec.MakeNew(SelectedYear());
    if (!RunCardEditor(card))
      return false;
    KeepSaved(card);
    ReloadAfterNewCard(card.Year, card.*FSpec.Id);
    return true;
  }

  // The focused card read afresh, through the editor, then the list again.
  bool EditCard() {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange() || !CheckListedId(focused->*FSpec.Id, true))
      return false;
    const TCard listed = *focused;
    TCard card;
    if (!Call([&](TApi& AApi) { card = FSpec.Read(AApi, listed); }))
      return false;
    if (!RunCardEditor(card))
      return false;
    KeepSaved(card);
    ReloadAfter(QStringLiteral("Zapisano kartę w BDO."), card.*FSpec.Id);
    return true;
  }

  bool DeleteCard() {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange() || !CheckBdoDelete(FForm, FContext.Access) ||
        !CheckListedId(focused->*FSpec.Id, true))
      return false;
    const TCard card = *focused;
    const QString id = card.*FSpec.Id;
    if (!DeleteBdoCard(FForm, *FSpec.Confirm, card.CanBeDeleted,
                       FSpec.DeleteQuestion.arg(card.CardNumber, card.WasteCode),
                       [&] { FSpec.Delete(FSpec.Api(FClient), id); }))
      return false;
    ReloadAfter(QStringLiteral("Usunięto kartę z BDO."), QString());
    return true;
  }

  bool PrintCard() {
    const TCard* focused = FocusedCard();
    if (!focused || !CheckListedId(focused->*FSpec.Id, true))
      return false;
    const QString id = focused->*FSpec.Id;
    return PrintBdoCard(FForm, FContext.Access, BdoPrintoutName(FSpec.PrintKind, focused->CardNumber),
                        [&] { return FSpec.Print(FSpec.Api(FClient), id); });
  }

  // A new entry of the tab, when its list arrived, through its editor.
  bool AddEntry(std::size_t ATab) { return RunEntryEditor(ATab, -1); }
  // The focused entry of a tab whose entries may be changed through its editor.
  bool EditEntry(std::size_t ATab) {
    const int index = FocusedEntryIndex(ATab);
    // An entry listed without its id would be created again.
    return FTabs[ATab]->Editable() && index >= 0 && CheckListedId(FTabs[ATab]->EntryId(index), false) &&
           RunEntryEditor(ATab, index);
  }
  // The focused entry of the tab deleted after the question, then the list again.
  bool DeleteEntry(std::size_t ATab) {
    const int index = FocusedEntryIndex(ATab);
    const TCard* focused = FocusedCard();
    if (!focused || index < 0 || !CanChange() || !CheckBdoDelete(FForm, FContext.Access))
      return false;
    const TTab& tab = *FTabs[ATab];
    const QString id = focused->*FSpec.Id;
    const QString entryId = tab.EntryId(index);
    if (!CheckListedId(entryId, false))
      return false;
    if (!DeleteBdoEntry(FForm, *FSpec.Confirm, tab.DeleteQuestion(index),
                        [&] { tab.Delete(FSpec.Api(FClient), entryId); }))
      return false;
    ReloadAfter(QStringLiteral("Usunięto wpis z BDO."), id);
    return true;
  }

  void OpenOtherList() {
    if (FSpec.OtherList && *FSpec.OtherList)
      (*FSpec.OtherList)(FContext);
  }

  // The cards read again. Another user may have changed any of them: the
  // other cards' reads are dropped (their cells empty until read again), the
  // focused card is read again with its entries.
  bool Refresh() {
    const TCard* card = FocusedCard();
    const QString keep = card ? card->*FSpec.Id : QString();
    for (auto it = FReads.begin(); it != FReads.end();)
      it = it.key() == keep ? std::next(it) : FReads.erase(it);
    return LoadCards(keep);
  }

protected:
  bool HasCard(const QString& AId) const override {
    return IndexOfBdoRecord(FCards, FSpec.Id, NormalizeBdoId(AId)) >= 0;
  }
  int CardYear(const QString& AId) override {
    int year = 0;
    Call([&](TApi& AApi) { year = FSpec.YearOf(AApi, AId); });
    return year;
  }

private:
  // One entry tab, whatever the type of its entries.
  class TTab {
  public:
    virtual ~TTab() = default;
    virtual void AddColumns() const = 0;
    virtual bool Editable() const = 0;
    virtual const char16_t* SumText() const = 0;
    virtual TBdoEntryTabState Load(TApi& AApi, const QString& AId, TRead* ARead) = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual void FillRow(int ARow) const = 0;
    // The sum of the masses known, the count of those not known to AUnknown.
    virtual qint64 Ticks(int& AUnknown) const = 0;
    // The editor on a new entry (AIndex -1) or a copy of entry AIndex.
    virtual bool RunEditor(const TCard& ACard, int AIndex) const = 0;
    virtual QString EntryId(int AIndex) const = 0;
    virtual QString DeleteQuestion(int AIndex) const = 0;
    virtual void Delete(TApi& AApi, const QString& AEntryId) const = 0;

    TAppGridView* View = nullptr;
    TAppLabel* Sum = nullptr;
    QPushButton* EditButton = nullptr;
    std::unique_ptr<TBdoKeyedGrid> Keyed;
  };
  template <typename TEntry> class TTabOf : public TTab {
  public:
    explicit TTabOf(TEntryTab<TEntry> ASpec) : S(std::move(ASpec)) {}
    void AddColumns() const override {
      for (const auto& column : S.Columns)
        AddBdoListColumn(this->View, column.Caption, column.Kind, column.Width);
    }
    bool Editable() const override { return S.Editable; }
    const char16_t* SumText() const override { return S.SumText; }
    TBdoEntryTabState Load(TApi& AApi, const QString& AId, TRead* ARead) override {
      const TBdoList<TEntry> list = S.Load(AApi, AId, ARead);
      *S.Entries = list.Items;
      return BdoEntryTabStateOf(list);
    }
    void Clear() override { S.Entries->clear(); }
    int Count() const override { return static_cast<int>(S.Entries->size()); }
    void FillRow(int ARow) const override {
      const TEntry& entry = (*S.Entries)[ARow];
      for (std::size_t column = 0; column < S.Columns.size(); ++column)
        SetBdoListCell(this->View, ARow, static_cast<int>(column) + 1, S.Columns[column].Value(entry));
    }
    qint64 Ticks(int& AUnknown) const override { return BdoMassTicksOf(*S.Entries, S.Mass, AUnknown); }
    bool RunEditor(const TCard& ACard, int AIndex) const override {
      TEntry entry = AIndex >= 0 ? (*S.Entries)[AIndex] : S.MakeNew ? S.MakeNew(ACard) : TEntry();
      return S.Editor && *S.Editor && (*S.Editor)(ACard, entry);
    }
    QString EntryId(int AIndex) const override { return (*S.Entries)[AIndex].Id; }
    QString DeleteQuestion(int AIndex) const override { return S.DeleteQuestion((*S.Entries)[AIndex]); }
    void Delete(TApi& AApi, const QString& AEntryId) const override { S.Delete(AApi, AEntryId); }

    const TEntryTab<TEntry> S;
  };

  void BuildTab(TAppLayoutGroup* ATabs, std::size_t ATab) {
    TTab& tab = *FTabs[ATab];
    TAppLayoutGroup* page = FForm->AddGroup(ATabs, QString::fromUtf16(FCaptions[ATab]), ldVertical);
    TAppLayoutGroup* buttons = FForm->AddPanel(page, ldHorizontal);
    FAddButtons[ATab] = FForm->AddButton(
        buttons, QStringLiteral("Dodaj"), aiAdd, [this, ATab] { AddEntry(ATab); }, 0);
    if (tab.Editable())
      tab.EditButton = FForm->AddButton(
          buttons, QStringLiteral("Zmień"), aiEdit, [this, ATab] { EditEntry(ATab); }, 0);
    FDeleteButtons[ATab] = FForm->AddButton(
        buttons, QStringLiteral("Usuń"), aiDelete, [this, ATab] { DeleteEntry(ATab); }, 0);
    tab.Sum = AddBdoEntryTabGrid(FForm, page, buttons, tab.View);
    tab.AddColumns();
    if (tab.Editable())
      tab.View->OnCellDblClick = [this, ATab](int, int) {
        EditEntry(ATab);
        return true;
      };
    tab.Keyed = std::make_unique<TBdoKeyedGrid>(tab.View, bcgKey);
    tab.Keyed->OnFocusChanged = [this] { UpdateButtons(); };
  }

  void FillCardRow(int AIndex) {
    const TCard& card = FCards[AIndex];
    // The list items carry neither activities nor mass: both wait for a read of the card.
    const bool read = ReadOf(AIndex) != nullptr;
    TAppCodeForm::SetGridValue(FCardView, AIndex, bcgNumber, card.CardNumber);
    TAppCodeForm::SetGridValue(FCardView, AIndex, bcgCode, card.WasteCode);
    TAppCodeForm::SetGridValue(FCardView, AIndex, bcgDescription, card.WasteCodeDescription);
    for (std::size_t column = 0; column < FSpec.Columns.size(); ++column)
      SetBdoListCell(FCardView, AIndex, bcgOwn + static_cast<int>(column),
                     FSpec.Columns[column].Value(card, read));
  }
  // The register's read of card AIndex when one arrived; null until then.
  const TRead* ReadOf(int AIndex) const {
    const auto found = FReads.constFind(FCards[AIndex].*FSpec.Id);
    return found == FReads.constEnd() ? nullptr : &*found;
  }
  void ClearEntries() {
    for (const auto& tab : FTabs)
      tab->Clear();
  }
  void FillEntries() {
    for (std::size_t index = 0; index < N; ++index) {
      TTab& tab = *FTabs[index];
      tab.Keyed->Fill(tab.Count(), [&tab](int ARow) { tab.FillRow(ARow); });
      int unknown = 0;
      const qint64 ticks = tab.Ticks(unknown);
      ShowBdoEntrySum(tab.Sum, tab.SumText(), tab.Count(), ticks, unknown, FTabStates[index]);
    }
    UpdateButtons();
  }
  bool RunCardEditor(TCard& ACard) const { return FSpec.Editor && *FSpec.Editor && (*FSpec.Editor)(ACard); }
  // A card focused, the change allowed and, for an addition (AIndex -1), the
  // tab's list arrived: the editor on a copy of the card, then the list again.
  bool RunEntryEditor(std::size_t ATab, int AIndex) {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange() || (AIndex < 0 && FTabStates[ATab].Failed))
      return false;
    const TCard card = *focused;
    if (!FTabs[ATab]->RunEditor(card, AIndex))
      return false;
    ReloadAfter(QStringLiteral("Zapisano wpis w BDO."), card.*FSpec.Id);
    return true;
  }
  void TakeRead(int AIndex, const TRead& ARead) {
    // A read adds to what was known: a card saved here keeps what only this
    // program sent.
    TRead& kept = FReads[FCards[AIndex].*FSpec.Id];
    if (kept.Sent)
      FSpec.TakeRead(kept.Card, ARead.Card);
    else
      kept.Card = ARead.Card;
    kept.Sent = true;
    QList<TCard> card{FCards[AIndex]};
    FSpec.TakeRead(card[0], kept.Card);
    CompleteBdoCardWasteCodes(card, FWasteCodes, FSpec.ReplaceDescription);
    FCards[AIndex] = card[0];
    FillCardRow(AIndex);
  }
  // A card the editor saved: the program knows what it sent.
  void KeepSaved(const TCard& ACard) {
    const QString id = NormalizeBdoId(ACard.*FSpec.Id);
    if (!id.isEmpty())
      FReads.insert(id, TRead{true, ACard});
  }

  TSpec FSpec;
  std::array<std::unique_ptr<TTab>, N> FTabs;
  std::array<const char16_t*, N> FCaptions{};
  std::size_t FTabCount = 0;
  QList<TCard> FCards;
  QHash<QString, TRead> FReads;
  std::array<TBdoEntryTabState, N> FTabStates{};
  QString FLoadedEntriesFor;
  bool FLoadingEntries = false;
  TAppGridView* FCardView = nullptr;
  std::unique_ptr<TBdoKeyedGrid> FCardKeyed;
  std::array<QPushButton*, 4> FCardButtons{};
  std::array<QPushButton*, N> FAddButtons{};
  std::array<QPushButton*, N> FDeleteButtons{};
  QPushButton* FOtherButton = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
};
