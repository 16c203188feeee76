/*
 * Drives live widgets with double clicks and wheel events, then reads the clipboard, the hint
 * window or the current table row. Wheel events are built by hand and sent synchronously, so their
 * effect can be checked on the next line. The clipboard and the hint window outlast a single step,
 * so tests reset or reuse them deliberately, and the wheel checks build on the rows reached by
 * earlier turns.
 */
#include "UiTestKit.h"

#include "uAppLabelCopy.h"
#include "uAppMouseWheel.h"

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppLabelCopy : public TUiTest {};
class AppMouseWheel : public TUiTest {};

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// The wheel turned over a widget, as the window system delivers it.
void Wheel(QWidget* over, int delta) {
  const QPointF at(over->width() / 2.0, over->height() / 2.0);
  // The delta goes in as the angle delta, where 120 is one notch and a negative value moves down
  // the list; the pixel delta stays empty.
  QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(over, &event);
}

// The struct owns the model, while the view belongs to its parent widget. The tests declare the
// window first, so the model is destroyed before the view, which Qt's views allow for.
struct TGrid {
  QStandardItemModel Model{20, 2};
  QTableView* View = nullptr;
};

// The text of column 0 is the row number; column 1 stays without items. The model must be set
// before a current index can be chosen from it.
void FillGrid(TGrid& grid, QWidget* parent, int current) {
  grid.View = new QTableView(parent);
  grid.View->setModel(&grid.Model);
  grid.View->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int r = 0; r < 20; ++r)
    grid.Model.setItem(r, 0, new QStandardItem(QString::number(r)));
  grid.View->setCurrentIndex(grid.Model.index(current, 0));
}

} // namespace

TEST_F(AppLabelCopy, DoubleClickCopiesTheLabelText) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("  KPO/2024/00123  "), &window);
  auto* blank = new QLabel(QStringLiteral("   "), &window);
  auto* own = new QLabel(QStringLiteral("Własna obsługa"), &window);
  auto* disabled = new QLabel(QStringLiteral("Wyłączona"), &window);
  auto* rich = new QLabel(QStringLiteral("<b>Masa:</b> 1,5 Mg"), &window);
  SetOwnDoubleClick(own);
  disabled->setEnabled(false);
  for (QLabel* l : {label, blank, own, disabled, rich})
    layout->addWidget(l);
  window.show();

  // Surrounding spaces are trimmed, a blank label or one with its own double click leaves the
  // clipboard alone, a disabled label still copies, and rich text arrives without its tags.
  const struct {
    QLabel* Label;
    QString Expected;
  } cases[] = {
      {label, QStringLiteral("KPO/2024/00123")},
      {blank, QStringLiteral("przed")},
      {own, QStringLiteral("przed")},
      {disabled, QStringLiteral("Wyłączona")},
      {rich, QStringLiteral("Masa: 1,5 Mg")},
  };
  for (const auto& c : cases) {
    // Put back before each click, so an untouched clipboard can be told from a copy and no case
    // sees the previous one's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("przed"));
    QTest::mouseDClick(c.Label, Qt::LeftButton);
    EXPECT_EQ(Clipboard(), c.Expected) << c.Label->text().toStdString();
  }
}

TEST_F(AppLabelCopy, HintShowsBesideTheCursorForAMoment) {
  TAppLabelCopyEvents* events = LabelCopyEvents();
  ASSERT_NE(events, nullptr);
  events->ShowHint(QPoint(100, 200), QStringLiteral("Skopiowano do schowka"));
  QLabel* hint = events->HintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  // The hint sits 12 right of and 16 below the given point, clear of the cursor: (100, 200)
  // becomes (112, 216).
  EXPECT_EQ(hint->pos(), QPoint(112, 216));
  EXPECT_EQ(hint->text(), QStringLiteral("Skopiowano do schowka"));
  EXPECT_EQ(events->HintTimer().interval(), 1500);

  QElapsedTimer elapsed;
  elapsed.start();
  // Waiting runs the event loop, without which the timer could not fire. The lower bound is 1400,
  // not 1500, because Qt's coarse timers may fire slightly early and the clock starts after the
  // hint is shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !hint->isVisible(); }, 5000));
  EXPECT_GE(elapsed.elapsed(), 1400);

  // Copying shows the hint at the cursor.
  QLabel label(QStringLiteral("Numer"));
  EXPECT_TRUE(CopyLabelText(&label));
  ShowCopiedHint(QPoint(10, 10));
  // This is the pointer taken before the hint was hidden, so the same window has to be shown
  // again, not a new one.
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->pos(), QPoint(22, 26));
}

TEST_F(AppMouseWheel, TouchpadStepsAddUpPerGridUnderTheCursor) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  TGrid first;
  TGrid second;
  FillGrid(first, &window, 10);
  FillGrid(second, &window, 5);
  layout->addWidget(first.View);
  layout->addWidget(second.View);
  window.show();
  second.View->setFocus();

  // Deltas of 40 move one row every third message, on the grid under the
  // cursor even though the other one has the focus.
  Wheel(first.View->viewport(), -40);
  Wheel(first.View->viewport(), -40);
  EXPECT_EQ(first.View->currentIndex().row(), 10);
  Wheel(first.View->viewport(), -40);
  EXPECT_EQ(first.View->currentIndex().row(), 11);
  // The selection must follow the current row, not stay behind on row 10.
  EXPECT_TRUE(first.View->selectionModel()->isRowSelected(11, QModelIndex()));
  EXPECT_EQ(second.View->currentIndex().row(), 5);

  // Another grid in between starts its count from 0.
  Wheel(first.View->viewport(), -40);
  Wheel(first.View->viewport(), -40);
  Wheel(second.View->viewport(), -40);
  // The first grid had reached -80 before the turn over the second. Had that been kept, this step
  // would make -120 and move to row 12.
  Wheel(first.View->viewport(), -40);
  EXPECT_EQ(first.View->currentIndex().row(), 11);
  EXPECT_EQ(second.View->currentIndex().row(), 5);

  // A full notch up moves up; a long turn stops at the first row.
  Wheel(second.View->viewport(), 120 * 2);
  EXPECT_EQ(second.View->currentIndex().row(), 3);
  // Ten notches from row 3 use only three. The single notch down that follows must move at once,
  // so the other seven are not carried over.
  Wheel(second.View->viewport(), 120 * 10);
  EXPECT_EQ(second.View->currentIndex().row(), 0);
  second.View->setRowHidden(1, true);
  // Row 1 is hidden, so one notch from row 0 lands on row 2.
  Wheel(second.View->viewport(), -120);
  EXPECT_EQ(second.View->currentIndex().row(), 2);
}

TEST_F(AppMouseWheel, WheelWhileACellIsEditedGoesItsNormalWay) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  TGrid grid;
  FillGrid(grid, &window, 4);
  layout->addWidget(grid.View);
  window.show();
  grid.View->edit(grid.Model.index(4, 0));
  // With an editor open the lookup yields no grid even over the table's own viewport, so the turn
  // below leaves row 4 current. A widget outside any table gives null as well.
  EXPECT_EQ(WheelRowGrid(grid.View->viewport()), nullptr);
  Wheel(grid.View->viewport(), -120);
  EXPECT_EQ(grid.View->currentIndex().row(), 4);

  QLabel outside(QStringLiteral("Poza listą"));
  EXPECT_EQ(WheelRowGrid(&outside), nullptr);
}

} // namespace WASTRIX_TEST_UNIT
