/*
 * Turns vertical wheel movement over a table view into steps of its current row. The event filter
 * finds the grid with WheelRowGrid, adds the wheel's delta to a remainder kept for the last grid
 * used, and hands whole notches to MoveGridRows. Events without a vertical delta or a suitable
 * grid pass on unhandled.
 */
#include "uAppMouseWheel.h"

#include "uAppWindowServices.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWheelEvent>

namespace {

constexpr int WheelDelta = 120;

QPointer<TAppMouseWheelEvents> gWheelEvents;
// The grid that last took wheel input and the wheel units not yet turned
// into rows (always between -119 and 119).
QPointer<QTableView> gLastGrid;
int gRemainder = 0;

// The view's state, which Qt keeps protected, read through a member pointer.
class TViewState : public QAbstractItemView {
public:
  static bool IsEditing(const QAbstractItemView* view) {
    const auto state = &TViewState::state;
    return (view->*state)() == QAbstractItemView::EditingState;
  }
};

int FirstVisibleColumn(const QTableView* grid) {
  const QHeaderView* header = grid->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical))
      return logical;
  }
  return 0;
}

} // namespace

bool TAppMouseWheelEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !watched->isWidgetType())
    return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (wheel->angleDelta().y() == 0)
    return false;
  QTableView* grid = WheelRowGrid(static_cast<QWidget*>(watched));
  if (!grid)
    return false;
  // Part of a notch left from one grid must not move a row in the next.
  if (grid != gLastGrid) {
    gLastGrid = grid;
    gRemainder = 0;
  }
  // Division truncates towards zero, so the remainder keeps its direction: 90 left plus 40 gives
  // one row and 10 left, -50 plus -100 gives -1 and -30.
  const int sum = gRemainder + wheel->angleDelta().y();
  const int rows = sum / WheelDelta;
  gRemainder = sum % WheelDelta;
  if (rows != 0)
    RunGuarded([&] { MoveGridRows(grid, rows); });
  // Consumed even when no whole notch is reached, otherwise the grid would also scroll by itself.
  wheel->accept();
  return true;
}

void StartMouseWheelRouting() { StartApplicationFilter(gWheelEvents); }

void StopMouseWheelRouting() { delete gWheelEvents.data(); }

QTableView* WheelRowGrid(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      // The nearest item view decides: a list inside a grid's cell ends the search instead of
      // moving the outer grid.
      auto* grid = qobject_cast<QTableView*>(view);
      if (!grid || !grid->isEnabled() || !grid->model() || TViewState::IsEditing(grid))
        return nullptr;
      return grid;
    }
    if (w->isWindow())
      break;
  }
  return nullptr;
}

void MoveGridRows(QTableView* grid, int rows) {
  if (!grid || !grid->model() || rows == 0)
    return;
  QAbstractItemModel* model = grid->model();
  const QModelIndex root = grid->rootIndex();
  const int count = model->rowCount(root);
  if (count == 0)
    return;
  const QModelIndex current = grid->currentIndex();
  const int step = rows > 0 ? -1 : 1;
  // Without a current row the start lies just outside the model: with 10 rows, -2 goes from -1 to
  // row 1.
  int row = current.isValid() ? current.row() : (step > 0 ? -1 : count);
  for (int moved = 0; moved < std::abs(rows); ++moved) {
    int next = row + step;
    while (next >= 0 && next < count && grid->isRowHidden(next))
      next += step;
    // The row changes only once a visible one is found, so a long turn stops at the last visible
    // row.
    if (next < 0 || next >= count)
      break;
    row = next;
  }
  if (row < 0 || row >= count || (current.isValid() && row == current.row()))
    return;
  const int column = current.isValid() ? current.column() : FirstVisibleColumn(grid);
  const QModelIndex target = model->index(row, column, root);
  QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
  if (grid->selectionBehavior() == QAbstractItemView::SelectRows)
    flags |= QItemSelectionModel::Rows;
  grid->selectionModel()->setCurrentIndex(target, flags);
  grid->scrollTo(target);
}
