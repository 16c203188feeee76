#pragma once
// Mouse-wheel routing. Qt already gives the wheel to the widget under the
// cursor rather than to the one with the focus; on top of that, over a grid
// table that is not editing a cell each notch moves the current row by one
// (a touchpad's small steps add up to whole notches, per grid).

#include <QObject>

class QTableView;
class QWidget;

class TAppMouseWheelEvents : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

void StartMouseWheelRouting();
void StopMouseWheelRouting();

// The grid whose rows the wheel moves when it turns over `widget`: the first
// table view at or above it that is enabled and not editing; null otherwise.
QTableView* WheelRowGrid(QWidget* widget);

// Moves the grid's current row by `rows` (positive: up), skipping hidden
// rows, selecting the new row and scrolling it into view.
void MoveGridRows(QTableView* grid, int rows);
