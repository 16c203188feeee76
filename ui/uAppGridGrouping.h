#pragma once
// Grouping and automatic sums of every list: headers dragged into the group-by
// box group the rows, columns can be moved, and numeric columns get footer and
// group-footer sums chosen from their captions and value types. The logical
// column numbers of the grid routines map to the columns here.

#include "uAppGrid.h"

class QWidget;

namespace TAppGridGrouping {
// Puts the showing handler (grouping, sums, stored layouts, type-to-search)
// in the window hook, replacing whatever handler was there.
void Initialize();
// The showing handler itself.
void PrepareWindow(QWidget* window);
} // namespace TAppGridGrouping

void EnableGridGrouping(TAppGridView* view);
// Groups and sums every list inside the widget; the number of lists handled.
int GroupGrids(QWidget* control);
// Lets the control and every group above it take the height left over;
// true when a stretch changed.
bool StretchGridItem(QWidget* control);

void RebuildGridSummaries(TAppGridView* view);
// The view gets no automatic sums from now on.
void DisableGridSummaries(TAppGridView* view);
bool GridSummariesDisabled(const TAppGridView* view);
// The column is never summed; the sums of its view are rebuilt.
void ExcludeColumnFromSummaries(TAppGridView* view, int column);
bool HasPositionColumn(const TAppGridView* view);
bool IsSummableColumn(const TAppGridView* view, int column);
// The rule on its own: a caption, a value type, whether the column is offered.
bool IsSummableCaption(const QString& caption, TAppValueType type);
QString AutoSummaryFormat(const TAppGridView* view, int column);

// The logical column `order` (the order of adding); -1 when there is none.
int GridColumnByOrder(const TAppGridView* view, int order);
// The column's place in the current (visual) order; `order` when there is no such column.
int GridColumnIndexByOrder(const TAppGridView* view, int order);
// The record of the focused data row; -1 for none, a group row or no view.
int FocusedRecordIndex(TAppGridView* view);
