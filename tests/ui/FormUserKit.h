#pragma once
// What a user does to a window's lists that changes only how they are shown:
// sorts each shown list by a header click, types into the search box, groups
// a list by dragging a header into its group-by box.

#include "GridUserKit.h"
#include "uAppGridSearch.h"

#include <QApplication>
#include <QTest>

namespace FormUser {

// The first column of the list the user sees.
inline int FirstShownColumn(TAppGridView* view) {
  for (int column = 0; column < view->ColumnCount(); ++column)
    if (view->IsColumnVisible(column))
      return column;
  return -1;
}

// Lists of the window that are on the screen now.
inline QList<TAppGrid*> ShownGrids(QWidget* window) {
  QList<TAppGrid*> shown;
  for (TAppGrid* grid : window->findChildren<TAppGrid*>())
    if (grid->isVisible() && FirstShownColumn(grid->View()) >= 0)
      shown.append(grid);
  return shown;
}

// Sorts every shown list by its first column, twice (both ways).
inline int SortLists(QWidget* window) {
  int done = 0;
  for (TAppGrid* grid : ShownGrids(window)) {
    const int column = FirstShownColumn(grid->View());
    GridUser::ClickHeader(grid->View(), column);
    GridUser::ClickHeader(grid->View(), column);
    ++done;
  }
  return done;
}

// Types a text into every search box of the window and applies it.
inline int SearchLists(QWidget* window, const QString& text) {
  int done = 0;
  for (TAppGridSearch* search : window->findChildren<TAppGridSearch*>()) {
    QLineEdit* edit = search->Edit();
    if (!edit || !edit->isVisible() || !edit->isEnabled())
      continue;
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    ++done;
  }
  return done;
}

// Groups every shown list that allows it by its first column.
inline int GroupLists(QWidget* window) {
  int done = 0;
  for (TAppGrid* grid : ShownGrids(window)) {
    if (!grid->View()->GroupingAllowed() || !grid->GroupBox()->isVisible())
      continue;
    GridUser::DragHeaderToGroupBox(grid, FirstShownColumn(grid->View()));
    done += grid->View()->Grouping().empty() ? 0 : 1;
  }
  return done;
}

} // namespace FormUser
