#pragma once
// A list filled from an array of records: the rows hold the elements' indexes
// in a hidden key column, and the focused element is found through it.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TAppGridView;

// The index of the first record whose id (the member AIdField) is AId; -1
// when there is none.
template <typename T> int IndexOfBdoRecord(const QList<T>& AItems, QString T::*AIdField, const QString& AId) {
  for (int i = 0; i < AItems.size(); ++i)
    if (AItems[i].*AIdField == AId)
      return i;
  return -1;
}

// Row i of a fill shows element i of the window's array and holds i + 1 in
// the hidden integer key column; the focused element is found through that
// key only. The focus handler runs once at the end of every fill, after
// every focus change the user makes, and when the rows are built again (the
// quick search, a grouping) with another focused element than it last saw,
// the focused row hidden say; never for the resets of a fill itself, so a
// handler that reads from the register is not fired by a reload.
class TBdoKeyedGrid {
public:
  using TFillRow = std::function<void(int AIndex)>;

  TBdoKeyedGrid(TAppGridView* AView, int AKeyColumn = 0);
  ~TBdoKeyedGrid();
  TBdoKeyedGrid(const TBdoKeyedGrid&) = delete;
  TBdoKeyedGrid& operator=(const TBdoKeyedGrid&) = delete;

  TAppGridView* View() const { return FView; }

  // Fills ACount rows; AFillRow sets the other cells of row AIndex. The row
  // whose element AKeepIndex is (-1: none) is focused again, else the first
  // row when AFocusFirst.
  void Fill(int ACount, const TFillRow& AFillRow, int AKeepIndex = -1, bool AFocusFirst = true);
  // Fills and keeps the focused element by an id: AIdOf(i) gives the id of
  // element i of the new array; the old focused id is AFocusedId.
  template <typename T, typename TId> void FillKeeping(const QList<T>& AItems, const TFillRow& AFillRow,
                                                       const TId& AFocusedId,
                                                       const std::function<TId(const T&)>& AIdOf) {
    int keep = -1;
    for (int i = 0; i < AItems.size(); ++i)
      if (AIdOf(AItems[i]) == AFocusedId) {
        keep = i;
        break;
      }
    Fill(static_cast<int>(AItems.size()), AFillRow, keep);
  }

  // The index of the focused element; -1 without a focused row or with a key
  // outside 1 to the row count.
  int FocusedIndex() const;
  // Focuses the row of an index in range; true when a row was focused. The
  // focus handler runs when the focus changed.
  bool FocusIndex(int AIndex);

  std::function<void()> OnFocusChanged;

private:
  void FocusChanged();

  TAppGridView* FView;
  int FKeyColumn;
  bool FFilling = false;
  // The focused element the handler last ran for.
  int FReported = -1;
  QMetaObject::Connection FConnection;
  QMetaObject::Connection FResetConnection;
};
