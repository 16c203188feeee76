/*
 * Shows records as a table between a group-by box above and a footer of totals below. Column
 * definitions live in one data object, a row model turns them into data rows, group rows and group
 * footers, and the view follows both through signals: changed columns lead to new widths, a model
 * reset saves and restores the focus, rebuilt rows refresh the footer and the chips. Width changes
 * pass a shared flag, FFitting, that keeps the header's own signals from starting another fitting.
 * Grouping is changed by dragging headers and chips, whose payload names view and column, and ends
 * in GroupBy. Focus moves are announced as picks only while a mouse or key handler runs.
 */
#include "uAppGrid.h"

#include "uAppEditors.h"
#include "uAppGridGrouping.h"
#include "uAppScale.h"
#include "uAppStyle.h"
#include "uAppWindowServices.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The window cannot grow wider: it spans its screen's work area.
bool IsWindowAtScreenWidth(const QWidget* window) {
  // A null pointer or a widget that is not a window counts as able to grow, so FitColumns then
  // keeps the design widths as its lower limit.
  if (!window || !window->isWindow())
    return false;
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    return true;
  const QScreen* screen = window->screen();
  // A frame wider than the work area counts as well: 1920 or 2000 pixels on a work area of 1920
  // both give true.
  return screen && WindowFrameGeometry(window).width() >= screen->availableGeometry().width();
}

// GroupIndent goes through ScaledPixels wherever it is used.
constexpr int GroupIndent = 16;
// Used as it stands, without scaling, both as the header's own minimum and in the width
// calculations below.
constexpr int MinColumnWidth = 20;

// The payload is text in three parts: the view's address in decimal, the column and a flag. "94210
// 3 0" is column 3 dragged from the header of the view at 94210; a last part of 1 means it came
// from a chip. MimeColumn reads the same format, so the two must change together.
QByteArray ColumnMime(const TAppGridView* view, int column, bool fromBox) {
  return QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(view))) + ' ' +
         QByteArray::number(column) + ' ' + (fromBox ? '1' : '0');
}

// The column a mime payload names for `view`; -1 when it is another view's.
int MimeColumn(const QMimeData* mime, const TAppGridView* view, bool* fromBox = nullptr) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(GridColumnMimeType)))
    return -1;
  const QList<QByteArray> parts = mime->data(QString::fromLatin1(GridColumnMimeType)).split(' ');
  // The address must be that of the asking view, so a header dragged from another grid is refused.
  if (parts.size() != 3 ||
      parts[0].toULongLong() != static_cast<qulonglong>(reinterpret_cast<quintptr>(view)))
    return -1;
  // Written only when the payload is accepted; on -1 the caller's variable keeps its value.
  if (fromBox)
    *fromBox = parts[2] == "1";
  // The column is not compared with the column count here; dropEvent does that before using it.
  return parts[1].toInt();
}

// A companion's callback runs inside the guard; one that fails counts as
// having handled the event, so the view does not act on it as well.
template <class F, class... A> bool RunCallback(const F& callback, A... args) {
  // An unset callback reports the event as not handled, so the view's own reaction goes on.
  if (!callback)
    return false;
  // Must be true beforehand: a callback that throws never reaches the assignment below.
  bool handled = true;
  RunGuarded([&] { handled = callback(args...); });
  return handled;
}

// A grouped column in the group-by box: dragging it out ungroups it.
class TAppGridGroupChip : public QLabel {
public:
  TAppGridGroupChip(TAppGridView* view, int column, QWidget* parent)
      : QLabel(view->Data()->Column(column).Caption, parent), FView(view), FColumn(column) {
    setObjectName(QStringLiteral("chipGroup"));
    setFrameShape(QFrame::StyledPanel);
    setMargin(3);
    setCursor(Qt::OpenHandCursor);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Kept in the chip's own coordinates as the point from which the drag distance is measured.
    if (event->button() == Qt::LeftButton)
      FPress = event->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The distance is the sum of both directions: with a start distance of 10, moving 6 right and
    // 3 down is 9 and starts nothing yet.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - FPress).manhattanLength() < QApplication::startDragDistance())
      return;
    RunGuarded([&] {
      // The drag runs its own event loop, in which the view may be destroyed. After it only this
      // guarded pointer and the copied column are used, not the chip's fields.
      QPointer<TAppGridView> view(FView);
      const int column = FColumn;
      auto* drag = new QDrag(this);
      // The drag takes ownership of the payload in setMimeData, so it is not deleted here.
      auto* mime = new QMimeData;
      mime->setData(QString::fromLatin1(GridColumnMimeType), ColumnMime(FView, FColumn, true));
      drag->setMimeData(mime);
      drag->setPixmap(grab());
      // Dropped anywhere but on the box: no longer grouped by it.
      if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction && view) {
        std::vector<int> grouping = view->Grouping();
        std::erase(grouping, column);
        // This ends in the box's Refresh, which removes this very chip while its handler is still
        // running. That is why Refresh uses deleteLater.
        view->GroupBy(grouping);
      }
    });
  }

public:
  int Column() const { return FColumn; }

private:
  TAppGridView* FView;
  int FColumn;
  QPoint FPress;
};

} // namespace

QString GridEmptyText() { return QStringLiteral("<Brak danych>"); }
QString RemarksEmptyText() { return QStringLiteral("<Brak uwag>"); }

// ---------------------------------------------------------------------------
// TAppGridView

TAppGridView::TAppGridView(TAppGrid* grid)
    : QTableView(grid), FData(new TAppGridData(this)), FRows(new TAppGridRows(FData, this)) {
  // Must come before the selection model is used below: setting a model gives the view a new
  // selection model, and connections made to an earlier one would hear nothing.
  setModel(FRows);
  setItemDelegate(new TAppGridDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTabKeyNavigation(false);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  QHeaderView* header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  // Section -1 means that no column is sorted. It is set before the signal is connected, so it
  // does not call sort.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  header->setMinimumSectionSize(MinColumnWidth);
  // Lets eventFilter see the header's mouse and hint events, which go to its viewport and not to
  // this view.
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sortIndicatorChanged, this,
          Guarded([this](int section, Qt::SortOrder order) { FRows->sort(section, order); }));
  connect(header, &QHeaderView::sectionResized, this, Guarded([this](int logical, int oldSize, int newSize) {
            SectionResized(logical, oldSize, newSize);
          }));
  connect(header, &QHeaderView::sectionMoved, this, Guarded([this] {
            FitColumns();
            Q_EMIT ColumnsLayoutChanged();
          }));
  // A key may select the focused row without moving it (Space).
  const auto picked = [this] {
    // FUserMoves is above zero only inside the mouse and key handlers, so a focus set by code
    // outside them, as in RestoreFocus after a reload, picks nothing. Current row and selection
    // change one after the other, hence the two connections; the selection test lets through only
    // a moment when the focused row is also the selected one.
    if (FUserMoves > 0 && selectionModel()->isRowSelected(currentIndex().row(), QModelIndex()))
      Q_EMIT RecordPicked(FocusedRecord());
  };
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, Guarded(picked));
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, Guarded(picked));
  // A reset makes the current index invalid, so the focus is noted before it and put back after
  // it.
  connect(FRows, &QAbstractItemModel::modelAboutToBeReset, this, Guarded([this] { SaveFocus(); }));
  connect(FRows, &QAbstractItemModel::modelReset, this, Guarded([this] { RestoreFocus(); }));
  connect(FRows, &TAppGridRows::RowsRebuilt, this, Guarded([this] {
            if (TAppGrid* g = Grid()) {
              g->Footer()->update();
              g->GroupBox()->Refresh();
            }
            if (FAutoRowHeight)
              resizeRowsToContents();
            viewport()->update();
          }));
  connect(FData, &TAppGridData::ColumnsChanged, this, Guarded([this] { ColumnAdded(); }));
}

TAppGridView::~TAppGridView() {
  // Nothing may reach this half-destroyed view while its parts go.
  horizontalHeader()->disconnect();
  FRows->disconnect();
  FData->disconnect();
}

// Null when the parent is not a TAppGrid; callers test the result before they reach for the footer
// or the group box.
TAppGrid* TAppGridView::Grid() const { return qobject_cast<TAppGrid*>(parentWidget()); }

bool TAppGridView::IsColumnVisible(int column) const {
  return column >= 0 && column < ColumnCount() && !horizontalHeader()->isSectionHidden(column);
}

void TAppGridView::SetColumnVisible(int column, bool visible) {
  // Asking for the state a column already has ends here, so the layout signal is sent only for a
  // real change.
  if (column < 0 || column >= ColumnCount() || IsColumnVisible(column) == visible)
    return;
  // A hidden section reports no width: its last one is kept here.
  if (static_cast<std::size_t>(column) >= FHiddenWidths.size())
    FHiddenWidths.resize(static_cast<std::size_t>(column) + 1, 0);
  // Has to be read before the section is hidden. A stored 0 means that no width is known, which is
  // how ColumnWidth reads it.
  if (!visible)
    FHiddenWidths[static_cast<std::size_t>(column)] = horizontalHeader()->sectionSize(column);
  // Qt sizes a section to 0 before it marks it hidden: fitting the columns
  // in between would give the hidden one its width back.
  FFitting = true;
  horizontalHeader()->setSectionHidden(column, !visible);
  FFitting = false;
  // The search covers visible columns only, so its list changes with the visibility.
  UpdateSearchColumns();
  // Comes after FFitting is cleared, since FitColumns returns at once while the flag is set.
  FitColumns();
  if (TAppGrid* g = Grid())
    g->Footer()->update();
  Q_EMIT ColumnsLayoutChanged();
}

int TAppGridView::VisibleOfferedCount() const {
  int count = 0;
  for (int c = 0; c < ColumnCount(); ++c)
    if (FData->Column(c).Offered && IsColumnVisible(c))
      ++count;
  return count;
}

// Logical column numbers from left to right as shown; hidden columns are included at their places.
std::vector<int> TAppGridView::ColumnOrder() const {
  std::vector<int> order;
  const QHeaderView* header = horizontalHeader();
  for (int v = 0; v < header->count(); ++v)
    order.push_back(header->logicalIndex(v));
  return order;
}

// `column` is a logical number and `visualIndex` a place on the screen; either one out of range is
// ignored. The header's sectionMoved signal then refits the columns and announces the new layout,
// so nothing more is needed here.
void TAppGridView::MoveColumn(int column, int visualIndex) {
  QHeaderView* header = horizontalHeader();
  if (column < 0 || column >= header->count() || visualIndex < 0 || visualIndex >= header->count())
    return;
  header->moveSection(header->visualIndex(column), visualIndex);
}

// A hidden column answers with the width kept for it. Without one, the header's size is used,
// raised to at least 20.
int TAppGridView::ColumnWidth(int column) const {
  if (!IsColumnVisible(column) && static_cast<std::size_t>(column) < FHiddenWidths.size() &&
      FHiddenWidths[static_cast<std::size_t>(column)] > 0)
    return FHiddenWidths[static_cast<std::size_t>(column)];
  return std::max(MinColumnWidth, horizontalHeader()->sectionSize(column));
}

void TAppGridView::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount())
    return;
  width = std::max(MinColumnWidth, width);
  // The header reports 0 for a hidden column, so its width is also noted where ColumnWidth looks
  // for it.
  if (!IsColumnVisible(column)) {
    if (static_cast<std::size_t>(column) >= FHiddenWidths.size())
      FHiddenWidths.resize(static_cast<std::size_t>(column) + 1, 0);
    FHiddenWidths[static_cast<std::size_t>(column)] = width;
  }
  // With the flag set SectionResized neither takes the difference from the next column nor sends
  // the layout signal; a width set by code stays as given until the next fitting.
  FFitting = true;
  horizontalHeader()->resizeSection(column, width);
  FFitting = false;
}

// Percentages below 1 are ignored, which also keeps a zero from becoming the divisor. From 100 to
// 150 a column of 120 pixels becomes 180. Hidden columns are scaled too, through their kept
// widths, so they come back at the right size.
void TAppGridView::ScaleColumnWidths(int fromPercent, int toPercent) {
  if (fromPercent < 1 || toPercent < 1 || fromPercent == toPercent)
    return;
  for (int c = 0; c < ColumnCount(); ++c)
    if (c < horizontalHeader()->count())
      SetColumnWidth(c, MulDiv(ColumnWidth(c), toPercent, fromPercent));
  FitColumns();
  // The grid's size hint contains the column widths, so the layout has to ask for it again.
  if (TAppGrid* grid = Grid())
    grid->updateGeometry();
}

void TAppGridView::RemoveAllColumns() {
  // Both lists go by column number. Left filled, they would give a new column the old one's kept
  // width, or deny it its own given width because that number was already served.
  FWidthGiven.clear();
  FHiddenWidths.clear();
  FData->ClearColumns();
  FooterItems.clear();
  GroupItems.clear();
  // Hands the emptied lists to the rows, so no summary refers to a column that is gone.
  ApplySummaries();
}

void TAppGridView::SetEmptyText(const QString& text) {
  FEmptyText = text;
  viewport()->update();
}

void TAppGridView::SetColumnAutoWidth(bool on) {
  FAutoWidth = on;
  // Auto width fills the view but squeezes no column below its design width,
  // so a view narrower than those still scrolls sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Acts only when auto width was switched on; switched off, the columns keep the widths they
  // have.
  FitColumns();
}

// Wrapping, the resize mode and the row heights belong together. Later the heights are renewed
// when the rows are rebuilt, when the font changes and when a memo column gets another width.
void TAppGridView::SetAutoRowHeight(bool on) {
  FAutoRowHeight = on;
  setWordWrap(on);
  verticalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
  if (on)
    resizeRowsToContents();
}

// Also decides whether eventFilter starts a drag from the header. A grouping already in force is
// not removed.
void TAppGridView::SetGroupingAllowed(bool on) {
  FGroupingAllowed = on;
  if (TAppGrid* g = Grid())
    g->GroupBox()->setVisible(on);
}

bool TAppGridView::ColumnMovingAllowed() const { return horizontalHeader()->sectionsMovable(); }

void TAppGridView::SetColumnMovingAllowed(bool on) { horizontalHeader()->setSectionsMovable(on); }

bool TAppGridView::FooterVisible() const {
  const TAppGrid* g = Grid();
  // Asks isHidden and not isVisible: a footer switched on in a window not yet shown counts as
  // visible.
  return g && !g->Footer()->isHidden();
}

void TAppGridView::SetFooterVisible(bool visible) {
  if (TAppGrid* g = Grid())
    g->Footer()->setVisible(visible);
}

// The summary lists and GroupFooters are plain fields: a change to them reaches the rows only
// through this call.
void TAppGridView::ApplySummaries() {
  FRows->SetSummaries(GroupItems, FooterItems, GroupFooters != TAppGroupFooters::Invisible);
}

// Takes the complete new grouping, not a column to add; callers pass an edited copy of the current
// one, and an empty list ends the grouping.
void TAppGridView::GroupBy(std::vector<int> columns) {
  FRows->SetGrouping(std::move(columns));
  if (TAppGrid* g = Grid())
    g->GroupBox()->Refresh();
  Q_EMIT ColumnsLayoutChanged();
}

int TAppGridView::FocusedRecord() const {
  // Pending changes are applied before the current index is read, because they may rebuild the
  // rows and leave an earlier index pointing at another record.
  FRows->ApplyPending();
  const QModelIndex current = currentIndex();
  // No current row gives -1. A group row has no record either, and its answer is negative as well.
  if (!current.isValid())
    return -1;
  return FRows->RowRecord(current.row());
}

// Returns false and leaves the focus alone when the record has no row at present.
bool TAppGridView::FocusRecord(int record) {
  FRows->ApplyPending();
  const int row = FRows->RecordRow(record);
  if (row < 0)
    return false;
  int column = currentIndex().isValid() ? currentIndex().column() : -1;
  // The focus stays in its column if that can be seen. Otherwise the leftmost visible column on
  // the screen is taken, and column 0 when all are hidden.
  if (column < 0 || isColumnHidden(column)) {
    const std::vector<int> order = ColumnOrder();
    column = 0;
    for (int c : order)
      if (!isColumnHidden(c)) {
        column = c;
        break;
      }
  }
  const QModelIndex target = FRows->index(row, column);
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(target);
  return true;
}

void TAppGridView::UpdateSearchColumns() {
  std::vector<int> columns;
  for (int c = 0; c < ColumnCount(); ++c) {
    const TAppGridColumn& column = FData->Column(c);
    // Boolean and check columns are left out, since they show a mark and not a text the user could
    // search for.
    if (IsColumnVisible(c) && !column.SearchExcluded && column.ValueType != TAppValueType::Boolean &&
        column.Editor != TAppColumnEditor::Check)
      columns.push_back(c);
  }
  FRows->SetSearchColumns(std::move(columns));
}

// Runs on every change of the columns and goes through all of them, not just a new one. The loop
// stops at the smaller count, so it never addresses a section the header does not have.
void TAppGridView::ColumnAdded() {
  QHeaderView* header = horizontalHeader();
  for (int c = 0; c < std::min(ColumnCount(), header->count()); ++c) {
    const TAppGridColumn& column = FData->Column(c);
    // A column's given width is put in place once, when it first shows.
    if (static_cast<std::size_t>(c) >= FWidthGiven.size())
      FWidthGiven.resize(static_cast<std::size_t>(c) + 1, false);
    // A width of 0 means none was given. The column is not marked as served then, so a width set
    // later is still applied, while one the user has since changed is not overwritten.
    if (column.Width > 0 && !FWidthGiven[static_cast<std::size_t>(c)]) {
      FWidthGiven[static_cast<std::size_t>(c)] = true;
      SetColumnWidth(c, ScaledPixels(this, column.Width));
    }
    header->setSectionResizeMode(c, column.FixedWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
  }
  UpdateSearchColumns();
  FitColumns();
  // The list asks for the width of its columns.
  if (TAppGrid* grid = Grid())
    grid->updateGeometry();
}

void TAppGridView::SectionResized(int logical, int oldSize, int newSize) {
  // Wrapped texts take the lines the column's new width gives them.
  if (FAutoRowHeight && logical < FData->ColumnCount() &&
      FData->Column(logical).Editor == TAppColumnEditor::Memo)
    resizeRowsToContents();
  // An old size of 0 comes from a section being shown again, not from the user dragging its edge,
  // so no neighbour pays for it.
  if (FFitting || !FAutoWidth || oldSize == 0)
    return;
  // With auto width the next column gives or takes what this one changed.
  QHeaderView* header = horizontalHeader();
  // Looks to the right for the first visible column without a fixed width. If this column grows
  // from 100 to 130, a neighbour of 80 shrinks to 50; one of 40 stops at 20, and FitColumns
  // settles the rest. Without such a neighbour FitColumns does it all.
  for (int v = header->visualIndex(logical) + 1; v < header->count(); ++v) {
    const int next = header->logicalIndex(v);
    if (header->isSectionHidden(next) || FData->Column(next).FixedWidth)
      continue;
    // resizeSection sends sectionResized again; without the flag the change would pass on from
    // column to column.
    FFitting = true;
    header->resizeSection(next, std::max(MinColumnWidth, header->sectionSize(next) - (newSize - oldSize)));
    FFitting = false;
    break;
  }
  FitColumns();
  Q_EMIT ColumnsLayoutChanged();
}

void TAppGridView::FitColumns() {
  // Done before the early returns, so the footer follows the columns even when nothing is fitted.
  if (TAppGrid* g = Grid())
    g->Footer()->update();
  // Before the grid shows, its width is not yet its own: fitting columns
  // into it one by one would squeeze the design widths out of proportion.
  if (!FAutoWidth || FFitting || ColumnCount() == 0 || !isVisible())
    return;
  QHeaderView* header = horizontalHeader();
  const int available = viewport()->width();
  if (available <= 0)
    return;
  // `fixed` and `flexible` are present widths, `designed` the least the flexible columns should
  // share. With a viewport of 600, fixed 100 and designed 700, the room is 700 and the view
  // scrolls; in a window as wide as the screen it is 500.
  int fixed = 0, flexible = 0, designed = 0;
  std::vector<int> shares;
  for (int c = 0; c < ColumnCount(); ++c) {
    if (header->isSectionHidden(c))
      continue;
    if (FData->Column(c).FixedWidth)
      fixed += header->sectionSize(c);
    else {
      // At least 1 for each column, so the sum used as a divisor below cannot be zero.
      flexible += std::max(1, header->sectionSize(c));
      designed += std::max(MinColumnWidth, ScaledPixels(this, FData->Column(c).Width));
      shares.push_back(c);
    }
  }
  if (shares.empty() || flexible <= 0)
    return;
  // The design widths at the window's scale are the least the columns share:
  // at 150 % the texts are wider, and squeezing them back to the view's
  // width would cut them as if the scale had not changed. A window as wide
  // as the screen cannot give them more: there they share the view, their
  // texts cut with an ellipsis, instead of scrolling sideways.
  const int room = IsWindowAtScreenWidth(window()) ? std::max(1, available - fixed)
                                                   : std::max(designed, available - fixed);
  // Already the right total: the proportions the user chose stay untouched.
  if (room == flexible)
    return;
  // Keeps the signals of the resizing below from calling this method again halfway through.
  FFitting = true;
  int given = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const int c = shares[i];
    // Each column keeps its share of the old total, and the last takes what rounding leaves. With
    // a room of 500, columns of 150 and 250 become 188 (187.5 rounded) and 500 - 188 = 312.
    const int width = i + 1 == shares.size()
                          ? room - given
                          : static_cast<int>(std::lround(double(header->sectionSize(c)) * room / flexible));
    header->resizeSection(c, std::max(MinColumnWidth, width));
    // Adds the width the column really got, since the minimum may have raised it above its share.
    given += header->sectionSize(c);
  }
  FFitting = false;
}

// The width at which no flexible column falls below its design width. Those count with that width,
// not the present one, so a user's resizing does not change the result; fixed columns count as
// they are. Without visible columns it is 0.
int TAppGridView::DesignWidth() const {
  const QHeaderView* header = horizontalHeader();
  int width = 0;
  for (int c = 0; c < std::min(ColumnCount(), header->count()); ++c) {
    if (header->isSectionHidden(c))
      continue;
    const TAppGridColumn& column = FData->Column(c);
    width += column.FixedWidth ? header->sectionSize(c)
                               : std::max(MinColumnWidth, ScaledPixels(this, column.Width));
  }
  if (width == 0)
    return 0;
  if (!verticalHeader()->isHidden())
    width += verticalHeader()->sizeHint().width();
  // The scroll bar is counted whether it shows or not: columns of 300, a frame of 1 on each side
  // and a bar of 16 give 318.
  return width + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TAppGridView::BestFitColumns() {
  // Without the flag each column fitted to its contents would take the difference from its
  // neighbour, which may have been fitted just before. The layout signal is sent once at the end.
  FFitting = true;
  for (int c = 0; c < ColumnCount(); ++c)
    if (!isColumnHidden(c))
      resizeColumnToContents(c);
  FFitting = false;
  FitColumns();
  Q_EMIT ColumnsLayoutChanged();
}

// The record number is kept because rows may be numbered differently after the reset. The row
// number itself is kept only for a row without a record, such as a group row.
void TAppGridView::SaveFocus() {
  const QModelIndex current = currentIndex();
  FSavedRecord = current.isValid() ? FRows->RowRecord(current.row()) : -1;
  FSavedColumn = current.isValid() ? current.column() : -1;
  FSavedGroupRow = current.isValid() && FSavedRecord < 0 ? current.row() : -1;
}

void TAppGridView::RestoreFocus() {
  if (FSavedRecord >= 0) {
    const int row = FRows->RecordRow(FSavedRecord);
    // A record that has no row after the reset leaves the view without a restored focus.
    if (row >= 0) {
      const QModelIndex target = FRows->index(row, std::max(0, FSavedColumn));
      selectionModel()->setCurrentIndex(target,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  } else if (FSavedGroupRow >= 0 && FSavedGroupRow < FRows->RowCount()) {
    // A group row opened or closed keeps the focus at its place.
    const QModelIndex target = FRows->index(FSavedGroupRow, std::max(0, FSavedColumn));
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // What was saved serves one reset only.
  FSavedRecord = FSavedGroupRow = -1;
}

// False for any row that is not a group row, so callers can go on with their usual handling.
bool TAppGridView::ToggleGroupRow(int row) {
  if (row < 0 || row >= FRows->RowCount() || FRows->RowKind(row) != TAppGridRowKind::Group)
    return false;
  FRows->SetExpanded(row, !FRows->IsExpanded(row));
  return true;
}

void TAppGridView::paintEvent(QPaintEvent* event) {
  // The cells are painted first; the group rows are then painted over them across all columns.
  QTableView::paintEvent(event);
  QPainter painter(viewport());
  // Ends here without rows, as the code below counts on at least one.
  if (FRows->RowCount() == 0) {
    if (!FEmptyText.isEmpty()) {
      painter.setPen(palette().color(QPalette::PlaceholderText));
      painter.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop, FEmptyText);
    }
    return;
  }
  // Group rows span the whole width.
  const int first = std::max(0, rowAt(0));
  int last = rowAt(viewport()->height());
  // rowAt gives -1 where the rows end above the bottom of the viewport; painting then goes to the
  // last row.
  if (last < 0)
    last = FRows->RowCount() - 1;
  const QModelIndex current = currentIndex();
  for (int row = first; row <= last; ++row) {
    if (FRows->RowKind(row) != TAppGridRowKind::Group)
      continue;
    const QRect rect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    const bool focused = current.isValid() && current.row() == row;
    const QPalette& pal = palette();
    // The bar covers the selection the table has drawn, so the focus colours are chosen again
    // here.
    painter.fillRect(rect, focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::AlternateBase));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.setPen(focused ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // Without scaling, level 0 starts at 4 and level 2 at 36. mousePressEvent works out the
    // clickable area from the same numbers.
    const int indent = ScaledPixels(this, GroupIndent) * FRows->RowLevel(row) + 4;
    const QString mark = FRows->IsExpanded(row) ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ");
    painter.drawText(rect.adjusted(indent, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     mark + FRows->GroupRowText(row));
  }
}

void TAppGridView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // Rows sized to their text follow a new font (the window scale).
  if (event->type() == QEvent::FontChange && FAutoRowHeight)
    RunGuarded([this] { resizeRowsToContents(); });
}

void TAppGridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // A vertical scroll bar that comes or goes changes the viewport's width and leads here too.
  FitColumns();
}

void TAppGridView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // A list on a tab page not yet shown keeps its size when the page comes
  // up: the widths it could not fit while hidden are fitted now.
  FitColumns();
}

void TAppGridView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The footer draws its texts at the header's positions, so only sideways scrolling concerns it.
  if (dx != 0)
    if (TAppGrid* g = Grid())
      g->Footer()->update();
}

void TAppGridView::mousePressEvent(QMouseEvent* event) {
  {
    // The count is raised only around the table's own handling. It is back before OnCellClick
    // runs, so a focus that callback moves is not reported as the user's pick.
    const QScopedValueRollback<int> user(FUserMoves, FUserMoves + 1);
    QTableView::mousePressEvent(event);
  }
  const QModelIndex hit = indexAt(event->position().toPoint());
  if (!hit.isValid() || event->button() != Qt::LeftButton)
    return;
  // A callback that returns true has dealt with the click, and the group row is not toggled.
  if (RunCallback(OnCellClick, hit.row(), hit.column()))
    return;
  // Only a click on the mark or left of it toggles: without scaling that is x below 20 on level 0
  // and below 36 on level 1. Further right a click just focuses the row.
  if (FRows->RowKind(hit.row()) == TAppGridRowKind::Group &&
      event->position().toPoint().x() <
          ScaledPixels(this, GroupIndent) * (FRows->RowLevel(hit.row()) + 1) + 4)
    ToggleGroupRow(hit.row());
}

void TAppGridView::mouseMoveEvent(QMouseEvent* event) {
  // Moving with the button held can change the focused row, which is the user's doing as well.
  const QScopedValueRollback<int> user(FUserMoves, FUserMoves + 1);
  QTableView::mouseMoveEvent(event);
}

void TAppGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex hit = indexAt(event->position().toPoint());
  if (hit.isValid() && event->button() == Qt::LeftButton) {
    if (RunCallback(OnCellDblClick, hit.row(), hit.column()))
      return;
    if (ToggleGroupRow(hit.row()))
      return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void TAppGridView::keyPressEvent(QKeyEvent* event) {
  const QScopedValueRollback<int> user(FUserMoves, FUserMoves + 1);
  // Unlike in mousePressEvent the count is already raised, so a focus moved by OnKeyDown is
  // reported as a pick.
  if (RunCallback(OnKeyDown, event))
    return;
  const QModelIndex current = currentIndex();
  if (current.isValid() && FRows->RowKind(current.row()) == TAppGridRowKind::Group) {
    const int key = event->key();
    const bool open = key == Qt::Key_Right || key == Qt::Key_Plus;
    const bool close = key == Qt::Key_Left || key == Qt::Key_Minus;
    // A key acts only when it changes something. Right on a group already open goes on to the
    // table as an ordinary move.
    if ((open && !FRows->IsExpanded(current.row())) || (close && FRows->IsExpanded(current.row()))) {
      FRows->SetExpanded(current.row(), open);
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

bool TAppGridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != horizontalHeader()->viewport())
    return QTableView::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Remembers the column for a drag that may follow; -1 for another button or beside the
    // sections, and then no drag starts.
    FPressedSection = mouse->button() == Qt::LeftButton
                          ? horizontalHeader()->logicalIndexAt(mouse->position().toPoint())
                          : -1;
  } else if (event->type() == QEvent::MouseButtonRelease) {
    FPressedSection = -1;
  } else if (event->type() == QEvent::ToolTip) {
    // A caption cut to its section is shown whole in the hint, before the
    // column's own hint.
    auto* help = static_cast<QHelpEvent*>(event);
    const int column = horizontalHeader()->logicalIndexAt(help->pos());
    // Captions that fit fall through to the header's usual hint.
    if (column >= 0 && column < ColumnCount() && TAppStyle::IsHeaderCaptionCut(horizontalHeader(), column)) {
      QString hint = FData->Column(column).Caption;
      if (const QString own = FData->Column(column).HeaderHint; !own.isEmpty())
        hint += QLatin1Char('\n') + own;
      QToolTip::showText(help->globalPos(), hint, horizontalHeader()->viewport());
      return true;
    }
  } else if (event->type() == QEvent::MouseMove && FPressedSection >= 0 && FGroupingAllowed && !GridMode) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int y = mouse->position().toPoint().y();
    // Dragged up out of the header: towards the group-by box.
    if ((mouse->buttons() & Qt::LeftButton) && y < -ScaledPixels(this, 6) &&
        FPressedSection < ColumnCount() && FData->Column(FPressedSection).AllowGrouping) {
      // Copied and cleared before the drag, so that further moves cannot start a second one.
      const int column = FPressedSection;
      FPressedSection = -1;
      // End the header's own move where it started.
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      // The header thinks a section is being moved or resized and would go on following the mouse
      // after the drag, which takes the real release for itself.
      QCoreApplication::sendEvent(horizontalHeader()->viewport(), &release);
      RunGuarded([&] { StartGroupDrag(column); });
      return true;
    }
  }
  return QTableView::eventFilter(watched, event);
}

// The result of the drag is not needed: a drop on the group-by box does its work in dropEvent, and
// a drop elsewhere changes nothing.
void TAppGridView::StartGroupDrag(int column) {
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(GridColumnMimeType), ColumnMime(this, column, false));
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

// ---------------------------------------------------------------------------
// TAppGridDelegate

TAppGridDelegate::TAppGridDelegate(TAppGridView* view) : QStyledItemDelegate(view), FView(view) {}

// Painting, hint and row height all take their options from here, so what is measured matches what
// is drawn. The inherited part runs first because it fills the option that is then adjusted.
void TAppGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const TAppGridRows* rows = FView->Rows();
  if (index.column() < rows->Data()->ColumnCount()) {
    const TAppGridColumn& column = rows->Data()->Column(index.column());
    if (column.Editor == TAppColumnEditor::Memo)
      option->features |= QStyleOptionViewItem::WrapText;
    option->textElideMode = column.Elide;
    if (column.ValueType == TAppValueType::Boolean || column.Editor == TAppColumnEditor::Check) {
      // The check mark stands in the middle of its cell.
      option->displayAlignment = Qt::AlignCenter;
      option->decorationAlignment = Qt::AlignCenter;
    }
  }
  if (index.row() < rows->RowCount() && rows->RowKind(index.row()) == TAppGridRowKind::GroupFooter) {
    option->font.setBold(true);
    option->backgroundBrush = option->palette.brush(QPalette::AlternateBase);
  }
}

void TAppGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const TAppGridRows* rows = FView->Rows();
  const QString needle = rows->SearchText();
  // Only data rows are highlighted, since the search looks for records and not for groups or
  // totals.
  if (needle.isEmpty() || index.row() >= rows->RowCount() ||
      rows->RowKind(index.row()) != TAppGridRowKind::Data) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The cell text is put in lower case and the search text is not, so SearchText has to deliver it
  // in lower case.
  const qsizetype at = opt.text.toLower().indexOf(needle);
  // The inherited paint gets the untouched `option`, as it fills its own copy. Wrapped texts go
  // this way because the drawing below knows a single line only.
  if (at < 0 || (opt.features & QStyleOptionViewItem::WrapText)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The match is highlighted: the cell is drawn without its text, then the
  // text in three parts.
  const QString text = opt.text;
  // Without text the style still draws background, selection and check mark.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  // Put back before the text area is asked for, since the style works that out from the text.
  opt.text = text;
  const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
  painter->save();
  // A text too long for its cell is cut at this edge and gets no ellipsis here.
  painter->setClipRect(rect);
  painter->setFont(opt.font);
  const QFontMetrics metrics(opt.font);
  const int width = metrics.horizontalAdvance(text);
  int x = rect.left();
  if (opt.displayAlignment & Qt::AlignRight)
    x = rect.right() - width;
  // Cut from the original text, so its capitals stay: "ko" found in "Jan Kowalski" at 4 gives "Jan
  // ", "Ko" and "walski".
  const QString before = text.left(at), match = text.mid(at, needle.size());
  const int matchX = x + metrics.horizontalAdvance(before);
  const QRect matchRect(matchX, rect.top() + (rect.height() - metrics.height()) / 2,
                        metrics.horizontalAdvance(match), metrics.height());
  painter->fillRect(matchRect, QColor(0xFF, 0xD8, 0x4A));
  const bool selected = opt.state & QStyle::State_Selected;
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  // drawText takes the baseline, not the top. In a cell 24 high, a font 16 high with an ascent of
  // 12 has its baseline 4 + 12 = 16 below the top.
  const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  painter->drawText(x, baseline, before);
  // Dark in selected rows too, because the highlight behind it has a fixed light colour.
  painter->setPen(QColor(0x20, 0x20, 0x20));
  painter->drawText(matchX, baseline, match);
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(matchX + matchRect.width(), baseline, text.mid(at + needle.size()));
  painter->restore();
}

bool TAppGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Shows the whole text of a cut cell, but only if the model has no hint of its own for it.
  if (event && event->type() == QEvent::ToolTip && index.isValid() &&
      !index.data(Qt::ToolTipRole).isValid()) {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!opt.text.isEmpty() && !(opt.features & QStyleOptionViewItem::WrapText)) {
      const QWidget* widget = opt.widget;
      const QStyle* style = widget ? widget->style() : QApplication::style();
      const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
      // The style keeps a margin on each side of the text.
      const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
      // The text counts as cut when it is wider than the area without its margins: with an area of
      // 100 and a margin of 3, from 95 pixels on.
      if (QFontMetrics(opt.font).horizontalAdvance(opt.text) > text.width() - 2 * margin) {
        QToolTip::showText(event->globalPos(), opt.text, view);
        return true;
      }
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize TAppGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (FView->AutoRowHeight() && index.column() < FView->Data()->ColumnCount() &&
      FView->Data()->Column(index.column()).Editor == TAppColumnEditor::Memo) {
    // Wrapped text takes the height it needs at the column's width.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Takes the column's present width, which is why SectionResized measures the rows again when a
    // memo column changes. The 10 keeps a very narrow column from giving a width of zero or less.
    const int width = std::max(10, FView->columnWidth(index.column()) - 8);
    const QRect bound = opt.fontMetrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, opt.text);
    // Never lower than the usual height: three lines of 16 need 48 + 6 = 54, while an empty memo
    // keeps the inherited height.
    size.setHeight(std::max(size.height(), bound.height() + 6));
  }
  return size;
}

// ---------------------------------------------------------------------------
// TAppGridFooter

TAppGridFooter::TAppGridFooter(TAppGridView* view, QWidget* parent) : QWidget(parent), FView(view) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
}

// The height follows the same rule as the view's default rows; the width matters little, as the
// layout stretches the footer across the grid.
QSize TAppGridFooter::sizeHint() const { return QSize(100, fontMetrics().height() + 8); }

// Fetched at each painting and not stored, so a plain update() is enough after any change of the
// totals.
QString TAppGridFooter::Text(int column) const { return FView->Rows()->FooterText(column); }

void TAppGridFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(rect().topLeft(), rect().topRight());
  painter.setPen(palette().color(QPalette::Text));
  const QHeaderView* header = FView->horizontalHeader();
  // The view is a sibling: both are placed through the screen.
  const int offset = mapFromGlobal(FView->viewport()->mapToGlobal(QPoint(0, 0))).x();
  for (int c = 0; c < FView->ColumnCount(); ++c) {
    if (header->isSectionHidden(c))
      continue;
    const QString text = Text(c);
    if (text.isEmpty())
      continue;
    // The header's position already contains the sideways scrolling, so the totals stay under
    // their columns.
    const QRect cell(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
    const Qt::Alignment align =
        (FView->Data()->Column(c).RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(cell.adjusted(4, 0, -4, 0), align,
                     fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 8));
  }
}

// ---------------------------------------------------------------------------
// TAppGridGroupBox

TAppGridGroupBox::TAppGridGroupBox(TAppGridView* view, QWidget* parent)
    : QFrame(parent), FView(view), FHint(new TAppLabel(this)), FChips(new QHBoxLayout) {
  setAcceptDrops(true);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->addLayout(FChips);
  layout->addWidget(FHint, 1);
  FHint->setText(HintText());
  FHint->setForegroundRole(QPalette::PlaceholderText);
  // A narrow list cuts the hint with an ellipsis.
  static_cast<TAppLabel*>(FHint)->SetEndEllipsis(true);
  static_cast<TAppLabel*>(FHint)->SetWholeTextWidth(true);
  setMinimumHeight(fontMetrics().height() + 14);
}

QString TAppGridGroupBox::HintText() const {
  return QStringLiteral("Przeciągnij tutaj nagłówek kolumny, aby pogrupować według niej");
}

void TAppGridGroupBox::Refresh() {
  // The chips of columns still grouped are kept and put in the new order;
  // the others go at once from the screen (and later from memory: one of
  // them may be running its drag).
  std::vector<TAppGridGroupChip*> chips;
  // takeAt removes only the layout's entry. The chip remains a child of the box, so deleting the
  // entry does not delete the chip.
  while (QLayoutItem* item = FChips->takeAt(0)) {
    if (auto* chip = dynamic_cast<TAppGridGroupChip*>(item->widget()))
      chips.push_back(chip);
    delete item;
  }
  const std::vector<int>& grouping = FView->Grouping();
  // With chips for 2 and 5 and a new grouping of 5 and 3, chip 5 is reused, one for 3 is made and
  // chip 2 goes. A reused chip is replaced by null in the list, which spares it from the clean-up
  // below.
  for (int column : grouping) {
    const auto found = std::find_if(chips.begin(), chips.end(),
                                    [column](TAppGridGroupChip* c) { return c && c->Column() == column; });
    TAppGridGroupChip* chip = nullptr;
    if (found != chips.end()) {
      chip = *found;
      *found = nullptr;
      // The caption may have changed since the chip was made.
      chip->setText(FView->Data()->Column(column).Caption);
    } else {
      chip = new TAppGridGroupChip(FView, column, this);
    }
    FChips->addWidget(chip);
    chip->show();
  }
  for (TAppGridGroupChip* chip : chips)
    if (chip) {
      chip->hide();
      chip->deleteLater();
    }
  FHint->setVisible(grouping.empty());
}

void TAppGridGroupBox::dragEnterEvent(QDragEnterEvent* event) {
  // Not accepting the drag refuses the drop, so columns of other grids cannot land here.
  if (MimeColumn(event->mimeData(), FView) >= 0)
    event->acceptProposedAction();
}

void TAppGridGroupBox::dropEvent(QDropEvent* event) {
  RunGuarded([&] {
    const int column = MimeColumn(event->mimeData(), FView);
    if (column < 0 || column >= FView->ColumnCount())
      return;
    // Accepting also tells a chip's own drag that it was not ignored, so the chip does not ungroup
    // its column afterwards.
    event->acceptProposedAction();
    std::vector<int> grouping = FView->Grouping();
    // A column already grouped moves to the end instead of appearing twice: dropping 2 on {2, 5}
    // gives {5, 2}, dropping 3 gives {2, 5, 3}.
    std::erase(grouping, column);
    grouping.push_back(column);
    FView->GroupBy(grouping);
  });
}

// ---------------------------------------------------------------------------
// TAppGrid

TAppGrid::TAppGrid(QWidget* parent) : QFrame(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The view is made first because the box and the footer take it in their constructors.
  FView = new TAppGridView(this);
  FGroupBox = new TAppGridGroupBox(FView, this);
  FFooter = new TAppGridFooter(FView, this);
  layout->addWidget(FGroupBox);
  layout->addWidget(FView, 1);
  layout->addWidget(FFooter);
  // Box and footer stay hidden until SetGroupingAllowed and SetFooterVisible show them.
  FGroupBox->hide();
  FFooter->hide();
}

// Given without scaling, as sizeHint scales it each time it is asked. A negative height becomes 0,
// which asks for nothing.
void TAppGrid::SetDesignHeight(int pixels) {
  FDesignHeight = std::max(0, pixels);
  updateGeometry();
}

QSize TAppGrid::sizeHint() const {
  QSize hint = QFrame::sizeHint();
  hint.setHeight(std::max(hint.height(), ScaledPixels(this, FDesignHeight)));
  const QMargins margins = contentsMargins() + layout()->contentsMargins();
  // Adds the margins around the view, so that the columns get their full design width inside them.
  hint.setWidth(std::max(hint.width(), FView->DesignWidth() + margins.left() + margins.right()));
  return hint;
}
