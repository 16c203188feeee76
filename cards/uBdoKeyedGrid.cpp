/*
 * Ties grid rows to array elements through a key one above the element's index, and brings the
 * grid's focus signals together in one handler. Fill mutes both signals through FFilling while it
 * rebuilds and refocuses, then reports once through FocusChanged.
 */
#include "uBdoKeyedGrid.h"

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppWindowServices.h"

#include <QItemSelectionModel>

TBdoKeyedGrid::TBdoKeyedGrid(TAppGridView* AView, int AKeyColumn) : FView(AView), FKeyColumn(AKeyColumn) {
  FConnection =
      QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, FView, Guarded([this] {
                         if (!FFilling)
                           FocusChanged();
                       }));
  // A rebuild that drops the focused row clears the focus without a change signal.
  FResetConnection = QObject::connect(FView->Rows(), &QAbstractItemModel::modelReset, FView, Guarded([this] {
                                        if (!FFilling && FocusedIndex() != FReported)
                                          FocusChanged();
                                      }));
}

TBdoKeyedGrid::~TBdoKeyedGrid() {
  // Both lambdas capture this but live as long as the view, so they must be cut before the object
  // goes.
  QObject::disconnect(FConnection);
  QObject::disconnect(FResetConnection);
}

void TBdoKeyedGrid::Fill(int ACount, const TFillRow& AFillRow, int AKeepIndex, bool AFocusFirst) {
  FFilling = true;
  try {
    {
      const TAppGridUpdate update(FView);
      TAppCodeForm::SetGridRowCount(FView, ACount);
      for (int i = 0; i < ACount; ++i) {
        TAppCodeForm::SetGridValue(FView, i, FKeyColumn, i + 1);
        if (AFillRow)
          AFillRow(i);
      }
    }
    // FFilling is still set here, so resets raised by this step do not reach the handler.
    FView->Rows()->ApplyPending();
    if (AKeepIndex >= 0 && AKeepIndex < ACount)
      TAppCodeForm::SelectGridRowById(FView, AKeepIndex + 1, FKeyColumn);
    else if (AFocusFirst && ACount > 0)
      TAppCodeForm::SelectGridRowById(FView, 1, FKeyColumn);
    else
      FView->setCurrentIndex(QModelIndex());
  } catch (...) {
    // Without this a throwing AFillRow would leave the focus signals muted for good.
    FFilling = false;
    throw;
  }
  FFilling = false;
  FocusChanged();
}

int TBdoKeyedGrid::FocusedIndex() const {
  const int key = TAppCodeForm::FocusedGridId(FView, FKeyColumn);
  // With 3 rows, key 3 gives index 2, while keys 0 and 4 give -1.
  if (key < 1 || key > TAppCodeForm::GridRowCount(FView))
    return -1;
  return key - 1;
}

bool TBdoKeyedGrid::FocusIndex(int AIndex) {
  if (AIndex < 0 || AIndex >= TAppCodeForm::GridRowCount(FView))
    return false;
  if (FocusedIndex() == AIndex)
    return true;
  return TAppCodeForm::SelectGridRowById(FView, AIndex + 1, FKeyColumn);
}

void TBdoKeyedGrid::FocusChanged() {
  // Noted before the handler runs, so a reset it causes is compared with the current element.
  FReported = FocusedIndex();
  if (OnFocusChanged)
    OnFocusChanged();
}
