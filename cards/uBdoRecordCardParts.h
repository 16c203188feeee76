#pragma once
// The parts of a record card list's window and its card commands: the card
// and entry grids, the tabs, the waste code of a listed card completed from
// the local dictionary, the card buttons, and the deletes and printouts run
// inside a register call.

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppIcons.h"
#include "uBdo.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class TAppLabel;

// ---------------------------------------------------------------------------
// The window's parts

// The card commands at the head of ABar: "Nowa karta", "Zmień kartę", "Usuń
// kartę", "Drukuj kartę" and "Odśwież", each running the form's command.
template <typename TForm> void AddBdoCardCommands(TForm* AForm, TAppLayoutGroup* ABar) {
  AForm->FNewCardButton = AForm->AddButton(
      ABar, QStringLiteral("Nowa karta"), aiAdd, [AForm] { AForm->NewCard(); }, 0);
  AForm->FEditCardButton = AForm->AddButton(
      ABar, QStringLiteral("Zmień kartę"), aiEdit, [AForm] { AForm->EditCard(); }, 0);
  AForm->FDeleteCardButton = AForm->AddButton(
      ABar, QStringLiteral("Usuń kartę"), aiDelete, [AForm] { AForm->DeleteCard(); }, 0);
  AForm->FPrintButton = AForm->AddButton(
      ABar, QStringLiteral("Drukuj kartę"), aiPrint, [AForm] { AForm->PrintCard(); }, 0);
  AForm->FRefreshButton = AForm->AddButton(
      ABar, QStringLiteral("Odśwież"), aiRefresh, [AForm] { AForm->Refresh(); }, 0);
}

// The columns every card grid starts with; a list's own columns follow.
enum TBdoCardGridColumn : int { bcgKey, bcgNumber, bcgCode, bcgDescription, bcgOwn };

// The card grid on ARow, 200 high, with its hidden key column "Nr" and the
// columns "Numer karty", "Kod odpadu" and "Rodzaj odpadu" (ADescriptionWidth
// wide); the grid's view goes to AView.
TAppGrid* AddBdoCardGrid(TAppCodeForm* AForm, TAppLayoutGroup* ARow, TAppGridView*& AView,
                         int ADescriptionWidth);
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
// Cards

// A listed card's waste code completed from the local dictionary, where the
// code is found by its id, else by its text: an empty code and a zero id are
// filled in, and so is an empty description; with AReplaceDescription the
// dictionary's description replaces the card's own.
template <typename TCard> void CompleteBdoCardWasteCodes(QList<TCard>& ACards,
                                                         const QList<TBdoWasteCode>& ACodes,
                                                         bool AReplaceDescription) {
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
template <typename T> bool FocusBdoRecord(TBdoKeyedGrid& AKeyed, const QList<T>& AItems, QString T::*AIdField,
                                          const QString& AId, const std::function<void()>& AAfter) {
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
