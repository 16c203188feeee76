#pragma once
// The list of the program's windows: TAppGrid holds the group-by box, the
// table view and the footer sum bar; TAppGridView is the table over the
// model chain of uAppGridModel (unbound records, quick search, sorting, group
// rows and group footers with sums). Columns are addressed by their logical
// number, the order in which they were added, whatever order the user has
// dragged them into since.

#include "uAppGridModel.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

class QLabel;
class QHBoxLayout;
class TAppGrid;
class TAppGridFooter;
class TAppGridGroupBox;

// The tag of automatic sum items (hexadecimal 53554D).
inline constexpr int AutoSummaryTag = 5461325;

enum class TAppGroupFooters { Invisible, VisibleWhenExpanded, AlwaysVisible };

class TAppGridView : public QTableView {
  Q_OBJECT
public:
  explicit TAppGridView(TAppGrid* grid);
  ~TAppGridView() override;

  TAppGrid* Grid() const;
  TAppGridData* Data() const { return FData; }
  TAppGridRows* Rows() const { return FRows; }

  // Update bracket of the data: one reset when it closes.
  void BeginUpdate() { FData->BeginUpdate(); }
  void EndUpdate() { FData->EndUpdate(); }

  // Columns: the number is the logical column.
  int ColumnCount() const { return FData->ColumnCount(); }
  bool IsColumnVisible(int column) const;
  void SetColumnVisible(int column, bool visible);
  int VisibleOfferedCount() const;
  // The columns in their current (visual) order.
  std::vector<int> ColumnOrder() const;
  void MoveColumn(int column, int visualIndex);
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  // Every column's width (hidden ones too) from one window scale to another.
  void ScaleColumnWidths(int fromPercent, int toPercent);
  void RemoveAllColumns();

  // Options.
  QString EmptyText() const { return FEmptyText; }
  void SetEmptyText(const QString& text);
  void SetColumnAutoWidth(bool on);
  bool AutoRowHeight() const { return FAutoRowHeight; }
  void SetAutoRowHeight(bool on);
  bool GroupingAllowed() const { return FGroupingAllowed; }
  void SetGroupingAllowed(bool on); // also shows the group-by box
  bool ColumnMovingAllowed() const;
  void SetColumnMovingAllowed(bool on);
  // A view that loads its rows page by page; gets neither grouping, sums nor
  // stored layouts (none of the program's lists is one).
  bool GridMode = false;
  bool SummariesOff = false;

  // Summaries: the footer items and the default group items.
  std::vector<TAppGridSummaryItem> FooterItems;
  std::vector<TAppGridSummaryItem> GroupItems;
  TAppGroupFooters GroupFooters = TAppGroupFooters::Invisible;
  bool FooterVisible() const;
  void SetFooterVisible(bool visible);
  // Hands the summary items and footer options to the rows and the footer.
  void ApplySummaries();

  // Grouping by logical columns, outermost first.
  void GroupBy(std::vector<int> columns);
  const std::vector<int>& Grouping() const { return FRows->Grouping(); }

  // The record of the focused row, -1 for none or a group row.
  int FocusedRecord() const;
  bool FocusRecord(int record);
  // The columns the quick search looks in follow the visible columns.
  void UpdateSearchColumns();

  // Events the companions take over; each returns true when it handled the
  // event. `row` is the view row, `column` the logical column.
  std::function<bool(int row, int column)> OnCellClick;
  std::function<bool(int row, int column)> OnCellDblClick;
  std::function<bool(QKeyEvent* event)> OnKeyDown;

  // Fits the column widths to their content.
  void BestFitColumns();
  // Shares the width among the columns in proportion (with auto width).
  void FitColumns();
  // The width that shows every visible column at its design width at the
  // window's scale, with the row header, the frame and a vertical scroll bar.
  int DesignWidth() const;

Q_SIGNALS:
  void ColumnsLayoutChanged();
  // The user picked a record: moved the focus to it and selected it, with
  // the mouse or a key; -1 for a group row. A focus set in code, kept across
  // a refill of the rows, or given by going into the view, is never told.
  void RecordPicked(int record);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  friend class TAppGridGroupBox;
  void ColumnAdded();
  void SectionResized(int logical, int oldSize, int newSize);
  void StartGroupDrag(int column);
  void SaveFocus();
  void RestoreFocus();
  bool ToggleGroupRow(int row);

  TAppGridData* FData;
  TAppGridRows* FRows;
  QString FEmptyText;
  bool FAutoWidth = false;
  bool FAutoRowHeight = false;
  bool FGroupingAllowed = false;
  bool FFitting = false;
  int FPressedSection = -1;
  int FSavedRecord = -1;
  int FSavedColumn = -1;
  int FSavedGroupRow = -1;
  // Above 0 while the view handles the user's own input.
  int FUserMoves = 0;
  std::vector<bool> FWidthGiven;
  std::vector<int> FHiddenWidths;
};

// Holds a view's update bracket for its scope and closes it however the scope
// ends.
class TAppGridUpdate {
public:
  explicit TAppGridUpdate(TAppGridView* view) : FView(view) { FView->BeginUpdate(); }
  ~TAppGridUpdate() { FView->EndUpdate(); }
  TAppGridUpdate(const TAppGridUpdate&) = delete;
  TAppGridUpdate& operator=(const TAppGridUpdate&) = delete;

private:
  TAppGridView* FView;
};

class TAppGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TAppGridDelegate(TAppGridView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A value cut to its cell is shown whole in the hint.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  TAppGridView* FView;
};

// The sums under the columns, in step with the header.
class TAppGridFooter : public QWidget {
  Q_OBJECT
public:
  explicit TAppGridFooter(TAppGridView* view, QWidget* parent);
  QSize sizeHint() const override;
  QString Text(int column) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TAppGridView* FView;
};

// The box above the columns that takes dragged headers.
class TAppGridGroupBox : public QFrame {
  Q_OBJECT
public:
  explicit TAppGridGroupBox(TAppGridView* view, QWidget* parent);
  void Refresh();
  QString HintText() const;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TAppGridView* FView;
  QLabel* FHint;
  QHBoxLayout* FChips;
};

class TAppGrid : public QFrame {
  Q_OBJECT
public:
  explicit TAppGrid(QWidget* parent = nullptr);
  TAppGridView* View() const { return FView; }
  TAppGridGroupBox* GroupBox() const { return FGroupBox; }
  TAppGridFooter* Footer() const { return FFooter; }
  // The height the window's design gives the list, at 100 %: what it asks
  // for, not its least, so a short window keeps the lines below it in view.
  // Its width shows the columns at their design widths: a window fitted to
  // its content does not scroll them sideways.
  void SetDesignHeight(int pixels);
  QSize sizeHint() const override;

private:
  int FDesignHeight = 0;
  TAppGridGroupBox* FGroupBox;
  TAppGridView* FView;
  TAppGridFooter* FFooter;
};

// The mime type of a column dragged from a header or the group-by box.
inline constexpr const char* GridColumnMimeType = "application/x-wastrix-grid-column";

// The empty texts of lists.
QString GridEmptyText();    // "<Brak danych>"
QString RemarksEmptyText(); // "<Brak uwag>"
