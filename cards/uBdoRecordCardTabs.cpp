/*
 * Shows a tab's sum line and limits a focused index to the list at hand.
 */
#include "uBdoRecordCardTabs.h"

#include "uAppEditors.h"

// ---------------------------------------------------------------------------
// Entry tabs

void ShowBdoEntrySum(TAppLabel* ALabel, const char16_t* ASumText, int ACount, qint64 ATicks, int AUnknown,
                     const TBdoEntryTabState& AState) {
  const QString text = BdoEntrySumText(QString::fromUtf16(ASumText), ACount, ATicks, AState.Failed,
                                       AState.Incomplete(), AUnknown);
  ALabel->setText(text);
  ALabel->setToolTip(text);
}

int BdoFocusedIndexIn(const TBdoKeyedGrid& AKeyed, qsizetype ACount) {
  const int index = AKeyed.FocusedIndex();
  // Both sides are signed, so -1 stays -1; index 5 with 3 elements also gives -1.
  return index < ACount ? index : -1;
}
