#pragma once
// The order in which the screen reads a window: of two parts side by side
// the left one first, of two parts one above the other the upper one first,
// a part read whole before the next (a group's fields before the group
// beside it), the pages of a tab host in their order. Tab and Shift+Tab go
// through a window's stops in that order, whatever order the controls were
// made in, and a control that loses the focus by being disabled or hidden
// hands it to the next stop.

#include <QList>

class QKeyEvent;
class QWidget;

// A control that edits a value: a text or number field, a date, a memo, a
// list to pick from, a box to tick.
bool IsEditingControl(const QWidget* AWidget);

// The window's stops now: its own controls that are shown, enabled and take
// the focus by Tab, in reading order. The scroll buttons of a tab bar are no
// stops (the arrows move between the tabs).
QList<QWidget*> ReadingOrderStops(QWidget* AWindow);

// The stop after (ANext) or before AFrom in reading order, around the end;
// AFrom need not be a stop (a control just disabled). The first (or the
// last) stop without AFrom; null when the window has none.
QWidget* NextReadingStop(QWidget* AWindow, const QWidget* AFrom, bool ANext);

// The first field of the window in reading order, else its first stop;
// null when it has none.
QWidget* FirstReadingStop(QWidget* AWindow);

// Gives AStop the focus as Tab does and scrolls the boxes it lies in to it.
void FocusStop(QWidget* AStop, bool AForward = true);

// Enter (or the keypad's) on the window's focused push or tool button runs
// that button, not the window's default one: true when it did. The window's
// own focus counts, not the program's.
bool ClickFocusedButtonOnEnter(QWidget* AWindow, QKeyEvent* AEvent);
