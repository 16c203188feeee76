#pragma once
// What a user does to a list with the mouse: drags a header into the
// group-by box or a chip out of it, clicks a header to sort, drags a header
// sideways, opens a group row. The offscreen platform ends a drag at once
// without a drop; a drag that ends over the group-by box gets its drop here,
// with the data the list's own drag carries.

#include "uAppGrid.h"
#include "uAppScale.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace GridUser {

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                      Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Scrolls the list sideways until the column's header is in sight, as the
// user would.
inline void RevealSection(TAppGridView* view, int column) {
  const QHeaderView* header = view->horizontalHeader();
  QScrollBar* bar = view->horizontalScrollBar();
  for (int i = 0;
       i <= bar->maximum() && header->sectionViewportPosition(column) < 0 && bar->value() > bar->minimum();
       ++i)
    bar->setValue(bar->value() - 1);
  for (int i = 0;
       i <= bar->maximum() &&
       header->sectionViewportPosition(column) + header->sectionSize(column) > header->viewport()->width() &&
       header->sectionViewportPosition(column) > 0 && bar->value() < bar->maximum();
       ++i)
    bar->setValue(bar->value() + 1);
}

inline QPoint SectionCentre(TAppGridView* view, int column) {
  RevealSection(view, column);
  const QHeaderView* header = view->horizontalHeader();
  return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->viewport()->height() / 2);
}

// The drag the list started last, still alive until its deferred deletion.
inline QDrag* LastDrag(QObject* owner) {
  const QList<QDrag*> drags = owner->findChildren<QDrag*>();
  return drags.isEmpty() ? nullptr : drags.last();
}

// Lets go of a drag over the group-by box.
inline void DropOnGroupBox(TAppGrid* grid, QDrag* drag) {
  if (!drag || !drag->mimeData())
    return;
  TAppGridGroupBox* box = grid->GroupBox();
  const QPoint at = box->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  if (!enter.isAccepted())
    return;
  QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &drop);
}

inline void ForgetDrags() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Presses on the column's header, drags it up out of the header and lets go
// over the group-by box.
inline void DragHeaderToGroupBox(TAppGrid* grid, int column) {
  TAppGridView* view = grid->View();
  QWidget* port = view->horizontalHeader()->viewport();
  const QPoint start = SectionCentre(view, column);
  ForgetDrags();
  SendMouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton);
  SendMouse(port, QEvent::MouseMove, start - QPoint(0, 8), Qt::LeftButton, Qt::NoButton);
  SendMouse(port, QEvent::MouseMove, start - QPoint(0, port->height() + 30), Qt::LeftButton, Qt::NoButton);
  DropOnGroupBox(grid, LastDrag(view));
  ForgetDrags();
}

// The chip of a grouped column in the group-by box.
inline QLabel* GroupChip(TAppGrid* grid, int column) {
  const QString caption = grid->View()->Data()->Column(column).Caption;
  for (QLabel* chip : grid->GroupBox()->findChildren<QLabel*>(QStringLiteral("chipGroup")))
    if (chip->isVisibleTo(grid->GroupBox()) && chip->text() == caption)
      return chip;
  return nullptr;
}

// Drags a chip out of the group-by box and lets go elsewhere: no longer grouped by it.
inline bool DragChipOut(TAppGrid* grid, int column) {
  QLabel* chip = GroupChip(grid, column);
  if (!chip)
    return false;
  const QPoint start = chip->rect().center();
  SendMouse(chip, QEvent::MouseButtonPress, start, Qt::LeftButton);
  SendMouse(chip, QEvent::MouseMove, start + QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
  ForgetDrags();
  return true;
}

// A click on a column's header: sorts by it, the second click the other way.
inline void ClickHeader(TAppGridView* view, int column) {
  QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {}, SectionCentre(view, column));
}

// Drags a column's header sideways onto the place of another column.
inline void DragHeaderOnto(TAppGridView* view, int column, int target) {
  QWidget* port = view->horizontalHeader()->viewport();
  const QPoint start = SectionCentre(view, column);
  // Past the middle of the target: there the header takes its place.
  const int beyond = view->horizontalHeader()->sectionSize(target) / 4 *
                     (start.x() < SectionCentre(view, target).x() ? 1 : -1);
  const QPoint end = SectionCentre(view, target) + QPoint(beyond, 0);
  SendMouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton);
  const int steps = 4;
  for (int i = 1; i <= steps; ++i)
    SendMouse(port, QEvent::MouseMove, start + (end - start) * i / steps, Qt::LeftButton, Qt::NoButton);
  SendMouse(port, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// Types a text key by key, letters beyond Latin-1 too (QTest::keyClicks
// sends those as nothing).
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    const QChar upper = ch.toUpper();
    const Qt::Key key = upper.unicode() < 0x80 ? static_cast<Qt::Key>(upper.unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(ch), Qt::NoModifier);
  }
}

// A click on the open-or-close mark at the start of a group row.
inline void ClickGroupMark(TAppGridView* view, int row) {
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  const int y = view->rowViewportPosition(row) + view->rowHeight(row) / 2;
  const int x = ScaledPixels(view, 16) * view->Rows()->RowLevel(row) + 6;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, y));
}

} // namespace GridUser
