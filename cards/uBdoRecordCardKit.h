#pragma once
// What the two record card lists (waste and municipal waste) share: masses
// summed exactly, the loading, sums and incomplete-list warnings of the entry
// tabs, the waste code of a listed card completed from the local dictionary,
// the button states, and the list core that loads the cards and entries and
// runs the card and entry commands with their reloads.

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppIcons.h"
#include "uBdoKeyedGrid.h"
#include "uBdoPrintouts.h"
#include "uBdoQuestions.h"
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

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>

class QComboBox;
class QPushButton;
class TAppLabel;

// ---------------------------------------------------------------------------
// Masses and sums

// A sum of masses in whole ten-thousandths of a megagram: each mass is
// rounded to 0.0001 Mg (ties to even) before it is added, so no binary
// fraction ever gathers in the total.
qint64 BdoMassTicks(double AMass);
// "0,0000 Mg" of a tick count, exactly.
QString FormatBdoMassTicks(qint64 ATicks);
template <typename T, typename TMass> qint64 BdoMassTicksOf(const QList<T>& AEntries, TMass AMass) {
  qint64 total = 0;
  for (const T& entry : AEntries)
    total += BdoMassTicks(AMass(entry));
  return total;
}
// The sum line of an entry page: ASumText with the count (%1) and the exact
// total (%2). A list that did not arrive says so instead; a list cut short
// by the page cap is marked incomplete.
QString BdoEntrySumText(const QString& ASumText, int ACount, qint64 ATicks, bool AFailed, bool ACapped);
// The warning that the entries of the pages named were cut short; empty
// when none was.
QString BdoCappedEntriesWarning(const QStringList& APages);

// A mass column of a list, "0.0000"; its logical number.
int AddBdoMassColumn(TAppGridView* AView, const QString& ACaption, int AWidth);

// ---------------------------------------------------------------------------
// The window's parts

// The card commands at the head of ABar: "Nowa karta", "Zmień kartę", "Usuń
// kartę", "Drukuj kartę" and "Odśwież", each running the form's command.
template <typename TForm> void AddBdoCardCommands(TForm* AForm, TAppLayoutGroup* ABar) {
  AForm->FNewCardButton =
      AForm->AddButton(ABar, QStringLiteral("Nowa karta"), aiAdd, [AForm] { AForm->NewCard(); }, 0);
  AForm->FEditCardButton =
      AForm->AddButton(ABar, QStringLiteral("Zmień kartę"), aiEdit, [AForm] { AForm->EditCard(); }, 0);
  AForm->FDeleteCardButton =
      AForm->AddButton(ABar, QStringLiteral("Usuń kartę"), aiDelete, [AForm] { AForm->DeleteCard(); }, 0);
  AForm->FPrintButton =
      AForm->AddButton(ABar, QStringLiteral("Drukuj kartę"), aiPrint, [AForm] { AForm->PrintCard(); }, 0);
  AForm->FRefreshButton =
      AForm->AddButton(ABar, QStringLiteral("Odśwież"), aiRefresh, [AForm] { AForm->Refresh(); }, 0);
}

// The card grid on ARow, 200 high, with its hidden key column "Nr" and the
// columns "Numer karty", "Kod odpadu" and "Rodzaj odpadu" (ADescriptionWidth
// wide); the grid's view goes to AView.
TAppGrid* AddBdoCardGrid(TAppCodeForm* AForm, TAppLayoutGroup* ARow, TAppGridView*& AView, int ADescriptionWidth);
// The tabbed group of the entry tabs, filling the rest of ARow.
TAppLayoutGroup* AddBdoEntryTabs(TAppCodeForm* AForm, TAppLayoutGroup* ARow);

// The card grid's key: a focus the user moves loads the focused card's
// entries and updates the buttons, a double click changes the card.
template <typename TForm>
std::unique_ptr<TBdoKeyedGrid> MakeBdoCardKeyedGrid(TForm* AForm, TAppGridView* AView, int AKeyColumn) {
  auto keyed = std::make_unique<TBdoKeyedGrid>(AView, AKeyColumn);
  keyed->OnFocusChanged = [AForm] {
    AForm->LoadEntries();
    AForm->UpdateButtons();
  };
  AView->OnCellDblClick = [AForm](int, int) {
    AForm->EditCard();
    return true;
  };
  return keyed;
}

// The sum label stretched over the rest of an entry tab's button row, and
// below the row the tab's grid with its hidden key column "Nr".
TAppLabel* AddBdoEntryTabGrid(TAppCodeForm* AForm, TAppLayoutGroup* APage, TAppLayoutGroup* AButtons,
                              TAppGridView*& AView);

// ---------------------------------------------------------------------------
// Entry tabs

// One entry tab after the last load of the focused card's entries.
struct TBdoEntryTabState {
  bool Failed = false; // the list did not arrive
  bool Capped = false; // the register offered more than was read
  QString Malformed;   // the error of an answer that was no page; empty when none
  bool Incomplete() const { return Capped || !Malformed.isEmpty(); }
};

// The state of a tab whose list arrived.
template <typename T> TBdoEntryTabState BdoEntryTabStateOf(const TBdoList<T>& AList) {
  TBdoEntryTabState state;
  state.Capped = AList.Capped;
  state.Malformed = AList.MalformedMessage();
  return state;
}

// The warning that the tabs whose lists arrived incomplete were cut short,
// each named by its caption; empty when none was.
template <std::size_t N>
QString BdoIncompleteTabsWarning(const std::array<TBdoEntryTabState, N>& AStates,
                                 const char16_t* const* ACaptions) {
  QStringList capped;
  QStringList texts;
  for (std::size_t tab = 0; tab < N; ++tab) {
    if (AStates[tab].Failed)
      continue;
    if (AStates[tab].Capped)
      capped << QString::fromUtf16(ACaptions[tab]);
    if (!AStates[tab].Malformed.isEmpty())
      texts << AStates[tab].Malformed + QStringLiteral(" Lista wpisów „%1” jest niepełna.")
                                            .arg(QString::fromUtf16(ACaptions[tab]));
  }
  if (const QString warning = BdoCappedEntriesWarning(capped); !warning.isEmpty())
    texts.prepend(warning);
  return texts.join(u' ');
}

// The sum line of a tab as the label's text and tool tip.
void ShowBdoEntrySum(TAppLabel* ALabel, const char16_t* ASumText, int ACount, qint64 ATicks,
                     const TBdoEntryTabState& AState);

// The focused index of a keyed list when it lies within ACount elements; -1
// otherwise.
int BdoFocusedIndexIn(const TBdoKeyedGrid& AKeyed, qsizetype ACount);

// The add buttons of the tabs enabled with a change allowed on a focused card
// whose tab's list arrived; the delete buttons besides with the delete right
// (AMayDelete) and an entry focused (AHasEntry of the tab).
template <std::size_t N>
void UpdateBdoEntryTabButtons(TAppCodeForm* AForm, bool AChange, bool ACard, bool AMayDelete,
                              const std::array<TBdoEntryTabState, N>& AStates,
                              const std::array<QPushButton*, N>& AAddButtons,
                              const std::array<QPushButton*, N>& ADeleteButtons,
                              const std::function<bool(int ATab)>& AHasEntry) {
  for (std::size_t tab = 0; tab < N; ++tab) {
    const bool arrived = !AStates[tab].Failed;
    const bool entry = AHasEntry(static_cast<int>(tab));
    AForm->SetControlEnabled(AAddButtons[tab], AChange && ACard && arrived);
    AForm->SetControlEnabled(ADeleteButtons[tab], AMayDelete && ACard && arrived && entry);
  }
}

// ---------------------------------------------------------------------------
// Cards

// A listed card's waste code completed from the local dictionary, where the
// code is found by its id, else by its text: an empty code and a zero id are
// filled in, and so is an empty description; with AReplaceDescription the
// dictionary's description replaces the card's own.
template <typename TCard>
void CompleteBdoCardWasteCodes(QList<TCard>& ACards, const QList<TBdoWasteCode>& ACodes, bool AReplaceDescription) {
  for (TCard& card : ACards) {
    int found = IndexOfWasteCodeId(ACodes, card.WasteCodeId);
    if (found < 0)
      found = IndexOfWasteCode(ACodes, card.WasteCode);
    if (found < 0)
      continue;
    const TBdoWasteCode& code = ACodes[found];
    if (card.WasteCode.isEmpty())
      card.WasteCode = code.Code;
    if (AReplaceDescription || card.WasteCodeDescription.isEmpty())
      card.WasteCodeDescription = code.Description;
    if (card.WasteCodeId == 0)
      card.WasteCodeId = code.Id;
  }
}

// Focuses the row of the record whose id is AId (normalized), then runs
// AAfter; false when no record has that id (AAfter does not run) or the row
// could not be focused.
template <typename T>
bool FocusBdoRecord(TBdoKeyedGrid& AKeyed, const QList<T>& AItems, QString T::*AIdField, const QString& AId,
                    const std::function<void()>& AAfter) {
  const int index = IndexOfBdoRecord(AItems, AIdField, NormalizeBdoId(AId));
  if (index < 0)
    return false;
  const bool focused = AKeyed.FocusIndex(index);
  AAfter();
  return focused;
}

// The card buttons: a new card with a change allowed, a change and a print of
// the focused card with the change and the print right, its delete with the
// delete right too when the register allows it.
void UpdateBdoCardButtons(TAppCodeForm* AForm, const TBdoContext& AContext, bool AChange, bool ACard,
                          bool ACanBeDeleted, QPushButton* ANew, QPushButton* AEdit, QPushButton* ADelete,
                          QPushButton* APrint);
// Before a new card: with the change refused, the missing settings or the
// read-only reason go to the status line as an error; true when allowed.
bool CheckBdoNewCard(TAppCodeForm* AForm, const TBdoContext& AContext);
// The delete of a card the register allows to delete (else the refusal on
// the status line): after the question (yes button "Usuń"), ADelete inside a
// register call; true when the card was deleted.
bool DeleteBdoCard(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, bool ACanBeDeleted,
                   const QString& AQuestion, const std::function<void()>& ADelete);
// The delete of an entry: after the question, ADelete inside a register call;
// true when the entry was deleted.
bool DeleteBdoEntry(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, const QString& AQuestion,
                    const std::function<void()>& ADelete);
// The printout of a card with the print right: APrint inside a register call,
// the document opened as AName.
bool PrintBdoCard(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AName,
                  const std::function<QByteArray()>& APrint);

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

// The core of a record card list of cards TCard read through the client TApi,
// with N entry tabs: the cards of the year, the focused card's entries loaded
// once per card, the card's activities and mass as a read of the card brought
// them (never a value the list items do not carry), and the flows of the card
// and entry commands, each client taken inside the guarded register call.
template <typename TCard, typename TApi, std::size_t N>
class TBdoRecordCardListCore : public TBdoRecordCardListBase {
public:
  using TRead = TBdoCardRead<TCard>;
  // What differs between the lists.
  struct TSpec {
    QString TCard::*Id = nullptr;
    // The dictionary's description replaces the card's own.
    bool ReplaceDescription = false;
    // "... w %1 r.: %2." with the year and the count.
    QString CountText;
    const char16_t* const* TabCaptions = nullptr;
    std::function<TApi&(TBdoWindowClient&)> Api;
    std::function<TBdoList<TCard>(TApi&, int AYear)> Search;
    // A card read from the register completed from its list item.
    std::function<TCard(TApi&, const TCard& AListed)> Read;
    // The year of the card of an id as the register keeps it.
    std::function<int(TApi&, const QString& AId)> YearOf;
    // What a read tells beyond the list item taken into the listed card: the
    // activities and mass, and what the item left empty.
    std::function<void(TCard& AListed, const TCard& ARead)> TakeRead;
    // The window: one row of the card grid, the entry tabs shown again.
    std::function<void(int AIndex)> FillCardRow;
    std::function<void()> FillEntries;
    std::function<void()> UpdateButtons;
  };
  // Reads the list of one tab (the card's read beside it to ARead, when
  // given) into the window and gives the tab's state.
  using TEntryLoad = std::function<TBdoEntryTabState(TApi&, const QString& AId, TRead* ARead)>;

  TBdoRecordCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday, TSpec ASpec)
      : TBdoRecordCardListBase(AForm, AContext, AToday), FSpec(std::move(ASpec)) {}

  // The window's client inside a guarded call: null with the error on the
  // status line (settings changed elsewhere and now incomplete, say).
  TApi* GuardedApi() {
    TApi* api = nullptr;
    RunBdoCall(FForm, [&] { api = &FSpec.Api(FClient); }, QString());
    return api;
  }
  // AProc on the client inside one register call.
  bool Call(const std::function<void(TApi&)>& AProc, const QString& ASuccessText = {}) {
    return RunBdoCall(FForm, [&] { AProc(FSpec.Api(FClient)); }, ASuccessText);
  }

  // The card grid's key column and the keys of the entry tabs.
  void SetCardKeyed(std::unique_ptr<TBdoKeyedGrid> AKeyed) { FCardKeyed = std::move(AKeyed); }
  TBdoKeyedGrid& CardKeyed() { return *FCardKeyed; }
  void SetEntryKeyed(std::size_t ATab, std::unique_ptr<TBdoKeyedGrid> AKeyed) { FEntryKeyed[ATab] = std::move(AKeyed); }
  TBdoKeyedGrid& EntryKeyed(std::size_t ATab) { return *FEntryKeyed[ATab]; }
  int FocusedEntryIndex(std::size_t ATab, qsizetype ACount) const {
    return BdoFocusedIndexIn(*FEntryKeyed[ATab], ACount);
  }
  // The lists of the tabs, and what empties the window's entry arrays.
  void SetEntryLoads(std::array<TEntryLoad, N> ALoads, std::function<void()> AClear) {
    FLoads = std::move(ALoads);
    FClearEntries = std::move(AClear);
  }

  const QList<TCard>& Cards() const { return FCards; }
  const QString& LoadedEntriesFor() const { return FLoadedEntriesFor; }
  const std::array<TBdoEntryTabState, N>& TabStates() const { return FTabStates; }
  const TBdoEntryTabState& TabState(std::size_t ATab) const { return FTabStates[ATab]; }
  int SelectedCardIndex() const { return BdoFocusedIndexIn(*FCardKeyed, FCards.size()); }
  const TCard* FocusedCard() const {
    const int index = SelectedCardIndex();
    return index >= 0 ? &FCards[index] : nullptr;
  }
  // The register's read of card AIndex when one arrived; null until then.
  const TRead* ReadOf(int AIndex) const {
    const auto found = FReads.constFind(FCards[AIndex].*FSpec.Id);
    return found == FReads.constEnd() ? nullptr : &*found;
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
    FCardKeyed->Fill(static_cast<int>(FCards.size()), FSpec.FillCardRow, keep);
    ShowCount(FSpec.CountText.arg(year).arg(FCards.size()), static_cast<int>(FCards.size()), cards.Capped,
              cards.MalformedMessage(), BdoIncompleteTabsWarning<N>(FTabStates, FSpec.TabCaptions));
    return true;
  }

  bool SelectCard(const QString& AId) {
    return FocusBdoRecord(*FCardKeyed, FCards, FSpec.Id, AId, [this] {
      LoadEntries();
      FSpec.UpdateButtons();
    });
  }

  // The entry lists of the focused card in tab order inside one register
  // call; the tabs from the first list that did not arrive on are marked
  // failed. The card's read beside the first list fills its row.
  bool LoadEntries() {
    const int index = SelectedCardIndex();
    if (index < 0) {
      FClearEntries();
      FTabStates.fill({});
      FLoadedEntriesFor.clear();
      FSpec.FillEntries();
      return false;
    }
    const QString id = FCards[index].*FSpec.Id;
    if ((!id.isEmpty() && id == FLoadedEntriesFor) || FLoadingEntries)
      return id == FLoadedEntriesFor;
    const QScopedValueRollback loading(FLoadingEntries, true);
    FClearEntries();
    std::array<TBdoEntryTabState, N> states{};
    std::size_t arrived = 0;
    TRead read;
    const bool ok = Call([&](TApi& AApi) {
      for (; arrived < N; ++arrived)
        states[arrived] = FLoads[arrived](AApi, id, arrived == 0 ? &read : nullptr);
    });
    for (std::size_t tab = arrived; tab < N; ++tab)
      states[tab].Failed = true;
    FTabStates = states;
    FLoadedEntriesFor = ok ? id : QString();
    if (read.Sent)
      TakeRead(index, read);
    FSpec.FillEntries();
    if (ok)
      if (const QString warning = BdoIncompleteTabsWarning<N>(FTabStates, FSpec.TabCaptions); !warning.isEmpty())
        SetBdoWarning(FForm, warning);
    return ok;
  }

  // Commands.

  // A new card (AMake of the chosen year) through the editor, then the list of
  // its year focusing it.
  bool NewCard(const std::function<TCard(int AYear)>& AMake, const std::function<bool(TCard&)>& AEditor,
               int TCard::*AYear) {
    if (!CheckBdoNewCard(FForm, FContext))
      return false;
    TCard card = AMake(SelectedYear());
    if (!AEditor || !AEditor(card))
      return false;
    KeepSaved(card);
    ReloadAfterNewCard(card.*AYear, card.*FSpec.Id);
    return true;
  }

  // The focused card read afresh, through the editor, then the list again.
  bool EditCard(const std::function<bool(TCard&)>& AEditor) {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange())
      return false;
    const TCard listed = *focused;
    TCard card;
    if (!Call([&](TApi& AApi) { card = FSpec.Read(AApi, listed); }))
      return false;
    if (!AEditor || !AEditor(card))
      return false;
    KeepSaved(card);
    ReloadAfter(QStringLiteral("Zapisano kartę w BDO."), card.*FSpec.Id);
    return true;
  }

  bool DeleteCard(const TBdoConfirmFunc& AConfirm, bool ACanBeDeleted, const QString& AQuestion,
                  const std::function<void(TApi&, const QString&)>& ADelete) {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange() || !CheckBdoDelete(FForm, FContext.Access))
      return false;
    const QString id = focused->*FSpec.Id;
    if (!DeleteBdoCard(FForm, AConfirm, ACanBeDeleted, AQuestion, [&] { ADelete(FSpec.Api(FClient), id); }))
      return false;
    ReloadAfter(QStringLiteral("Usunięto kartę z BDO."), QString());
    return true;
  }

  bool PrintCard(const QString& AKind, const QString TCard::*ANumber,
                 const std::function<QByteArray(TApi&, const QString&)>& APrint) {
    const TCard* focused = FocusedCard();
    if (!focused)
      return false;
    const QString id = focused->*FSpec.Id;
    return PrintBdoCard(FForm, FContext.Access, BdoPrintoutName(AKind, focused->*ANumber),
                        [&] { return APrint(FSpec.Api(FClient), id); });
  }

  // A card focused, the change allowed and, for an addition, the tab's list
  // arrived: AEditor on a copy of the card, then the list again.
  bool RunEntryEditor(std::size_t ATab, bool AAdding, const std::function<bool(const TCard&)>& AEditor) {
    const TCard* focused = FocusedCard();
    if (!focused || !CanChange() || (AAdding && FTabStates[ATab].Failed))
      return false;
    const TCard card = *focused;
    if (!AEditor(card))
      return false;
    ReloadAfter(QStringLiteral("Zapisano wpis w BDO."), card.*FSpec.Id);
    return true;
  }

  // An entry of the focused card deleted after the question, then the list again.
  bool DeleteEntry(bool AFocusedEntry, const TBdoConfirmFunc& AConfirm, const QString& AQuestion,
                   const std::function<void(TApi&)>& ADelete) {
    const TCard* focused = FocusedCard();
    if (!focused || !AFocusedEntry || !CanChange() || !CheckBdoDelete(FForm, FContext.Access))
      return false;
    const QString id = focused->*FSpec.Id;
    if (!DeleteBdoEntry(FForm, AConfirm, AQuestion, [&] { ADelete(FSpec.Api(FClient)); }))
      return false;
    ReloadAfter(QStringLiteral("Usunięto wpis z BDO."), id);
    return true;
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
    FSpec.FillCardRow(AIndex);
  }
  // A card the editor saved: the program knows what it sent.
  void KeepSaved(const TCard& ACard) {
    const QString id = NormalizeBdoId(ACard.*FSpec.Id);
    if (!id.isEmpty())
      FReads.insert(id, TRead{true, ACard});
  }

  TSpec FSpec;
  std::array<TEntryLoad, N> FLoads;
  std::function<void()> FClearEntries;
  QList<TCard> FCards;
  QHash<QString, TRead> FReads;
  std::array<TBdoEntryTabState, N> FTabStates{};
  QString FLoadedEntriesFor;
  bool FLoadingEntries = false;
  std::unique_ptr<TBdoKeyedGrid> FCardKeyed;
  std::array<std::unique_ptr<TBdoKeyedGrid>, N> FEntryKeyed;
};
