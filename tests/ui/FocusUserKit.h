#pragma once
// What a keyboard user meets in a window: where the focus stands, the stops
// Tab walks through, whether a stop shows that it has the focus (it looks
// different with the focus than without), and whether the walk follows the
// order in which the screen reads.

#include "uAppCheckList.h"
#include "uAppEditors.h"
#include "uAppFocusOrder.h"
#include "uAppWindowServices.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <cstdlib>

namespace FocusUser {

// The window's own focus, as a user sees it: none while the window is not
// the active one.
inline QWidget* Focus(QWidget* window) {
  QWidget* focused = QApplication::focusWidget();
  return focused && window->isAncestorOf(focused) ? focused : nullptr;
}

inline QString Describe(const QWidget* widget) {
  if (!widget)
    return QStringLiteral("(none)");
  QString text;
  if (auto* button = qobject_cast<const QAbstractButton*>(widget))
    text = button->text();
  else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
    text = edit->placeholderText();
  QString name = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty())
    name += QLatin1Char(' ') + widget->objectName();
  if (!text.isEmpty())
    name += QStringLiteral(" \"") + text + QLatin1Char('"');
  return name;
}

// A control that edits a value, shown and reached by Tab: a field, a list
// to choose in, a box to tick.
inline bool IsEditable(const QWidget* widget) {
  return widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
         IsEditingControl(widget);
}

// The stops Tab walks through from the focus, until it comes back to the
// first stop (or leaves the window).
inline QList<QWidget*> TabStops(QWidget* window) {
  QList<QWidget*> stops;
  QWidget* first = Focus(window);
  for (QWidget* at = first; at && stops.size() < 200; at = Focus(window)) {
    if (!stops.isEmpty() && at == first)
      break;
    stops << at;
    QTest::keyClick(at, Qt::Key_Tab);
  }
  return stops;
}

// The look of a stop with the focus, given as Tab gives it, differs from
// its look without it.
inline bool ShowsFocus(QWidget* stop) {
  stop->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  const QImage focused = stop->grab().toImage();
  stop->clearFocus();
  QCoreApplication::processEvents();
  const QImage unfocused = stop->grab().toImage();
  stop->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  return focused != unfocused;
}

// A button's look with the focus given as Tab gives it stands apart from
// its look as the window's default button: somewhere the two differ by more
// than the tint of the default's face (Fusion marks both with one outline).
inline bool FocusLooksApartFromDefault(QPushButton* button) {
  button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  button->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  const QImage focused = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  button->clearFocus();
  const bool wasDefault = button->isDefault();
  button->setDefault(true);
  QCoreApplication::processEvents();
  const QImage asDefault = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  button->setDefault(wasDefault);
  if (focused.size() != asDefault.size())
    return true;
  constexpr int Tint = 60;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x) {
      const QRgb a = focused.pixel(x, y);
      const QRgb b = asDefault.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > Tint || std::abs(qGreen(a) - qGreen(b)) > Tint ||
          std::abs(qBlue(a) - qBlue(b)) > Tint)
        return true;
    }
  return false;
}

// Whether `a` comes before `b` as the screen reads: of the two parts of
// their nearest common parent that hold them, the one above comes first,
// and of two beside each other the one on the left.
inline bool ReadsBefore(const QWidget* a, const QWidget* b) {
  const QWidget* common = a->parentWidget();
  while (common && !common->isAncestorOf(b))
    common = common->parentWidget();
  if (!common)
    return true;
  const QWidget* partA = a;
  while (partA && partA->parentWidget() != common)
    partA = partA->parentWidget();
  const QWidget* partB = b;
  while (partB && partB->parentWidget() != common)
    partB = partB->parentWidget();
  if (!partA || !partB || partA == partB)
    return true;
  const QRect ra = partA->geometry();
  const QRect rb = partB->geometry();
  // Two pixels of overlap are the layouts' own.
  constexpr int Slack = 2;
  if (rb.top() >= ra.bottom() - Slack)
    return true;
  if (ra.top() >= rb.bottom() - Slack)
    return false;
  return rb.left() >= ra.right() - Slack;
}

// What a control holds as the user sees it.
inline QString Held(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control))
    return edit->text();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->toPlainText();
  if (auto* combo = qobject_cast<const QComboBox*>(control))
    return QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText();
  if (auto* check = qobject_cast<const QCheckBox*>(control))
    return QString::number(check->checkState());
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
    return spin->text();
  if (auto* view = qobject_cast<const QAbstractItemView*>(control)) {
    QStringList cells;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        cells << index.data().toString() << index.data(Qt::CheckStateRole).toString();
      }
    return cells.join(QLatin1Char('|'));
  }
  return QString();
}

// A list whose rows the user ticks.
inline bool IsCheckList(const QWidget* control) {
  auto* view = qobject_cast<const TAppGridView*>(control);
  return view && TAppCheckListHandler::Find(view) && view->model() && view->model()->rowCount() > 0;
}

// The window's controls on its shown page that edit a value.
inline QList<QWidget*> EditingControls(QWidget* window) {
  QList<QWidget*> found;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !BelongsToWindow(w, window))
      continue;
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
      continue;
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->count() < 2)
      continue;
    if ((IsEditable(w) || IsCheckList(w)) && w->isEnabled())
      found << w;
  }
  return found;
}

// The key that changes a choice: the next item or step, the previous one at
// the end.
inline Qt::Key ChangingKey(const QWidget* control) {
  if (auto* combo = qobject_cast<const QComboBox*>(control))
    return combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up;
  if (auto* spin = qobject_cast<const QSpinBox*>(control))
    return spin->value() < spin->maximum() ? Qt::Key_Up : Qt::Key_Down;
  return Qt::Key_Space;
}

// Changes the control as a user does, by the keyboard: types a digit at the
// end of a field (in front of a number), takes the next choice, ticks a box or a list's row.
inline void ChangeAsUser(QWidget* control, Qt::Key& used) {
  control->setFocus(Qt::TabFocusReason);
  used = ChangingKey(control);
  // A number takes the digit in front: one more decimal than it keeps is
  // rounded away, no change of its value.
  if (qobject_cast<TAppNumberEdit*>(control)) {
    QTest::keyClick(control, Qt::Key_Home);
    QTest::keyClicks(control, QStringLiteral("1"));
    used = Qt::Key_Delete;
    return;
  }
  if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
    QTest::keyClick(control, Qt::Key_End,
                    qobject_cast<QPlainTextEdit*>(control) ? Qt::ControlModifier : Qt::NoModifier);
    QTest::keyClicks(control, QStringLiteral("1"));
    used = Qt::Key_Backspace;
    return;
  }
  if (auto* view = qobject_cast<QAbstractItemView*>(control); view && !view->currentIndex().isValid())
    QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(control, used);
}

// Changes it back: the typed digit erased, the other choice taken again, the
// box or the row ticked until it holds what it held (a partly checked box
// comes back round).
inline bool ChangeBack(QWidget* control, Qt::Key used, const QString& held) {
  control->setFocus(Qt::TabFocusReason);
  if (used == Qt::Key_Delete) {
    QTest::keyClick(control, Qt::Key_Home);
    QTest::keyClick(control, Qt::Key_Delete);
  } else if (used == Qt::Key_Backspace || used == Qt::Key_Space) {
    // The focus given by Tab selects a field's text: the erasing starts at
    // its end.
    if (used == Qt::Key_Backspace)
      QTest::keyClick(control, Qt::Key_End,
                      qobject_cast<QPlainTextEdit*>(control) ? Qt::ControlModifier : Qt::NoModifier);
    for (int i = 0; i < 3 && Held(control) != held; ++i)
      QTest::keyClick(control, used);
  } else {
    QTest::keyClick(control, used == Qt::Key_Down ? Qt::Key_Up : used == Qt::Key_Up ? Qt::Key_Down : used);
  }
  return Held(control) == held;
}

} // namespace FocusUser
