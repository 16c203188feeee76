#pragma once
// What the two record card lists (waste and municipal waste) share: masses
// summed exactly, the loading, sums and capped-list warnings of the entry
// tabs, the waste code of a listed card completed from the local dictionary,
// the year combo, the button states and the flows of the card and entry
// commands.

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppIcons.h"
#include "uBdoUi.h"
#include "uBdoWindowKit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <functional>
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
};

// The entry lists of one card read in tab order inside one register call on
// AForm: AApi gives the client once, ALoads[i] reads the list of tab i and
// answers whether it was capped. The tabs from the first list that did not
// arrive on are marked failed; true when all arrived.
template <typename TApi, std::size_t N>
bool LoadBdoEntryTabs(TAppCodeForm* AForm, const std::function<TApi&()>& AApi,
                      const std::array<std::function<bool(TApi&)>, N>& ALoads,
                      std::array<TBdoEntryTabState, N>& AStates) {
  std::array<bool, N> capped{};
  std::size_t arrived = 0;
  const bool ok = RunBdoCall(AForm, [&] {
    TApi& api = AApi();
    for (; arrived < N; ++arrived)
      capped[arrived] = ALoads[arrived](api);
  }, QString());
  for (std::size_t tab = 0; tab < N; ++tab)
    AStates[tab] = {tab >= arrived, capped[tab]};
  return ok;
}

// The warning that the tabs whose lists arrived capped were cut short, each
// named by its caption; empty when none was.
template <std::size_t N>
QString BdoCappedTabsWarning(const std::array<TBdoEntryTabState, N>& AStates,
                             const char16_t* const (&ACaptions)[N]) {
  QStringList tabs;
  for (std::size_t tab = 0; tab < N; ++tab)
    if (AStates[tab].Capped && !AStates[tab].Failed)
      tabs << QString::fromUtf16(ACaptions[tab]);
  return BdoCappedEntriesWarning(tabs);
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
// The year

// The combo "Rok:" on ABar: ATodayYear down to 2020, the first chosen; a
// choice the user makes runs AOnChange.
QComboBox* AddBdoListYearCombo(TAppCodeForm* AForm, TAppLayoutGroup* ABar, int ATodayYear,
                               std::function<void()> AOnChange);
// The chosen year; AFallback when the text is no number.
int BdoListYear(const QComboBox* ACombo, int AFallback);
// Chooses AYear (no item when it is not listed) without the change signal.
void SetBdoListYear(QComboBox* ACombo, int AYear);
