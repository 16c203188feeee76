#pragma once
// The entry tabs of the record card lists: the state after a load, the
// incomplete-list warnings, the sum lines and the button states.

#include "uAppCodeForm.h"
#include "uBdo.h"
#include "uBdoKeyedGrid.h"
#include "uBdoRecordCardMasses.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <functional>

class QPushButton;
class TAppLabel;

// ---------------------------------------------------------------------------
// Entry tabs

// One entry tab after the last load of the focused card's entries.
struct TBdoEntryTabState {
  bool Failed = false; // the list did not arrive
  bool Capped = false; // the register offered more than was read
  QString Malformed{}; // why the list stopped short otherwise (no page, cut short); empty when none
  bool Incomplete() const { return Capped || !Malformed.isEmpty(); }
};

// The state of a tab whose list arrived.
template <typename T> TBdoEntryTabState BdoEntryTabStateOf(const TBdoList<T>& AList) {
  TBdoEntryTabState state;
  state.Capped = AList.Capped;
  state.Malformed = AList.StoppedMessage();
  return state;
}

// The warning that the tabs whose lists arrived incomplete were cut short,
// each named by its caption; empty when none was.
template <std::size_t N> QString BdoIncompleteTabsWarning(const std::array<TBdoEntryTabState, N>& AStates,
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
void ShowBdoEntrySum(TAppLabel* ALabel, const char16_t* ASumText, int ACount, qint64 ATicks, int AUnknown,
                     const TBdoEntryTabState& AState);

// The focused index of a keyed list when it lies within ACount elements; -1
// otherwise.
int BdoFocusedIndexIn(const TBdoKeyedGrid& AKeyed, qsizetype ACount);

// The add buttons of the tabs enabled with a change allowed on a focused card
// whose tab's list arrived; the delete buttons besides with the delete right
// (AMayDelete) and an entry focused (AHasEntry of the tab).
template <std::size_t N> void UpdateBdoEntryTabButtons(TAppCodeForm* AForm, bool AChange, bool ACard,
                                                       bool AMayDelete,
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
