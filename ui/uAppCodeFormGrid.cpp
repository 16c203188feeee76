// The grid routines of the windows built in code: lists over TAppGridView,
// columns by their logical number, records found through their key column.

#include "uAppCodeForm.h"

#include "uAppFormat.h"
#include "uAppGridGrouping.h"
#include "uAppGridSearch.h"

#include <QHeaderView>

#include <cmath>

// The view comes back through the reference because columns and records are addressed on it, while
// the returned grid is the widget that sits in the layout.
TAppGrid* TAppCodeForm::AddGrid(TAppLayoutGroup* parent, TAppGridView*& view, int height) {
  auto* grid = new TAppGrid(this);
  // The design's height is what the grid asks for; it grows with the window
  // and gives way down to a few rows (TAppFormFit) when the window is short.
  grid->SetDesignHeight(height);
  view = grid->View();
  PrepareGridView(view);
  AddItem(parent, grid, QString(), ahClient);
  StretchGridItem(grid);
  return grid;
}

// Applies the common setup of a read-only list with single whole-row selection. A null view is
// ignored.
void TAppCodeForm::PrepareGridView(TAppGridView* view) {
  if (!view)
    return;
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->SetColumnAutoWidth(true);
  view->verticalHeader()->setVisible(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->SetEmptyText(GridEmptyText());
  view->setSortingEnabled(false); // the header drives the sort itself
  EnableGridGrouping(view);
}

int TAppCodeForm::AddGridColumn(TAppGridView* view, const QString& caption, TAppValueType type, int width,
                                bool hidden) {
  TAppGridColumn column;
  column.Caption = caption;
  column.ValueType = type;
  // A column created hidden is both marked as not offered and switched off in the view below; the
  // two settings are separate.
  column.Offered = !hidden;
  // Zero or a negative width is stored as 0, which is how AddRemarksColumns adds its second column
  // without a width of its own.
  column.Width = width > 0 ? width : 0;
  column.RightAligned = type == TAppValueType::Integer || IsFloatValueType(type);
  if (type == TAppValueType::Boolean)
    column.Editor = TAppColumnEditor::Check;
  // The data assigns the logical number. It is the number the other routines here expect, so
  // callers should keep it rather than count columns themselves.
  const int number = view->Data()->AddColumn(column);
  if (hidden)
    view->SetColumnVisible(number, false);
  // The summaries are rebuilt after the column is in place; SetGridColumnFormat does the same
  // after it changes a definition.
  RebuildGridSummaries(view);
  return number;
}

int TAppCodeForm::AddGridIdentifyingColumn(TAppGridView* view, const QString& caption, int width) {
  const int number = AddGridColumn(view, caption, TAppValueType::String, width, false);
  // The definition is a local copy, so the change takes effect only once ChangeColumn writes it
  // back.
  TAppGridColumn definition = view->Data()->Column(number);
  definition.Identifying = true;
  view->Data()->ChangeColumn(number, definition);
  return number;
}

void TAppCodeForm::SetGridColumnFormat(TAppGridView* view, int column, const QString& displayFormat) {
  // An unknown column number is ignored without an error, unlike in the value routines below,
  // which pass row and column on unchecked.
  if (!view || column < 0 || column >= view->ColumnCount())
    return;
  TAppGridColumn definition = view->Data()->Column(column);
  definition.Editor = TAppColumnEditor::Currency;
  definition.DisplayFormat = displayFormat;
  definition.RightAligned = true;
  view->Data()->ChangeColumn(column, definition);
  RebuildGridSummaries(view);
}

namespace {
// Both kinds of date column hold DateTime values and differ only in the editor, so SetGridDate can
// fill either.
int AddDateColumn(TAppGridView* view, const QString& caption, int width, TAppColumnEditor editor) {
  const int number = TAppCodeForm::AddGridColumn(view, caption, TAppValueType::DateTime, width, false);
  TAppGridColumn definition = view->Data()->Column(number);
  definition.Editor = editor;
  view->Data()->ChangeColumn(number, definition);
  return number;
}
} // namespace

int TAppCodeForm::AddGridWrappedColumn(TAppGridView* view, const QString& caption, int width) {
  const int number = AddGridColumn(view, caption, TAppValueType::String, width, false);
  TAppGridColumn definition = view->Data()->Column(number);
  definition.Editor = TAppColumnEditor::Memo;
  view->Data()->ChangeColumn(number, definition);
  // Row height is a setting of the view, so one wrapped column switches the whole list to
  // automatic heights.
  view->SetAutoRowHeight(true);
  return number;
}

int TAppCodeForm::AddGridDateColumn(TAppGridView* view, const QString& caption, int width) {
  return AddDateColumn(view, caption, width, TAppColumnEditor::Date);
}

int TAppCodeForm::AddGridDateTimeColumn(TAppGridView* view, const QString& caption, int width) {
  return AddDateColumn(view, caption, width, TAppColumnEditor::DateTime);
}

void TAppCodeForm::SetGridRowCount(TAppGridView* view, int count) { view->Data()->SetRecordCount(count); }

int TAppCodeForm::GridRowCount(const TAppGridView* view) { return view->Data()->RecordCount(); }

void TAppCodeForm::SetGridValue(TAppGridView* view, int row, int column, const QVariant& value) {
  view->Data()->SetValue(row, column, value);
}

QVariant TAppCodeForm::GetGridValue(const TAppGridView* view, int row, int column) {
  return view->Data()->Value(row, column);
}

void TAppCodeForm::SetGridDate(TAppGridView* view, int row, int column, const QDate& date) {
  // A plain date is stored as the first moment of its day, to match the DateTime type of the date
  // columns. An invalid date writes an empty value, so it clears whatever the cell held.
  SetGridValue(view, row, column, date.isValid() ? QVariant(date.startOfDay()) : QVariant());
}

void TAppCodeForm::SetGridDate(TAppGridView* view, int row, int column, const QDateTime& date) {
  SetGridValue(view, row, column, date.isValid() ? QVariant(date) : QVariant());
}

// A missing view gives -1, which FocusedGridId treats like a list without a focused record.
int TAppCodeForm::FocusedGridRow(TAppGridView* view) { return view ? view->FocusedRecord() : -1; }

int TAppCodeForm::FocusedGridId(TAppGridView* view, int column) {
  const int record = FocusedGridRow(view);
  // The record is tested first: it is negative for a null view, so the column count is read only
  // when there is a view.
  if (record < 0 || column < 0 || column >= view->ColumnCount())
    return 0;
  // 0 stands for "no id" in every early return, so a stored 0 cannot be told apart from an empty
  // cell. The number 2.5 gives 2 and 3.5 gives 4, while the text " 12 " gives 12.
  const QVariant value = view->Data()->Value(record, column);
  if (!value.isValid() || value.isNull())
    return 0;
  // Numbers convert as the usual integer conversion (half to even); a text
  // must be a whole number, anything else is no id rather than an error.
  double number = 0;
  if (value.typeId() == QMetaType::QString) {
    const auto whole = ParseMachineInteger(value.toString().trimmed());
    if (!whole)
      return 0;
    number = static_cast<double>(*whole);
  } else {
    bool ok = false;
    number = RoundHalfEven(value.toDouble(&ok), 0);
    if (!ok)
      return 0;
  }
  // The range is tested before the cast because converting a double outside the int range is
  // undefined. The test is symmetrical, so -2147483648 also counts as no id.
  if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
    return 0;
  return static_cast<int>(number);
}

bool TAppCodeForm::SelectGridRowById(TAppGridView* view, long long id, int column) {
  if (!view || column < 0 || column >= view->ColumnCount())
    return false;
  view->Rows()->ApplyPending();
  const TAppGridData* data = view->Data();
  for (int record = 0; record < data->RecordCount(); ++record) {
    const QVariant value = data->Value(record, column);
    bool ok = false;
    // Comparing as doubles lets an id match whether the cell holds an integer, a float or numeric
    // text. Doubles are exact for whole numbers up to 2^53; larger neighbouring ids could compare
    // equal.
    const double number = value.toDouble(&ok);
    // The null test keeps an empty cell from matching id 0.
    if (!ok || value.isNull() || number != static_cast<double>(id))
      continue;
    // The first matching record decides the result; later records with the same id are not tried.
    if (view->FocusRecord(record))
      return true;
    // The quick search hides the row: the user expects to see it, so the
    // search is cleared (in its box, for every list the box filters).
    if (view->Rows()->SearchText().isEmpty())
      return false;
    // Where a search box serves this view, it is cleared through the box, so that its text and the
    // filter stay in step.
    if (TAppGridSearch* search = TAppGridSearch::ForView(view))
      search->SetText(QString());
    else
      view->Rows()->SetSearchText(QString());
    // This can still fail when something other than the search keeps the row out, and the search
    // stays cleared then.
    return view->FocusRecord(record);
  }
  return false;
}

void TAppCodeForm::AddRemarksColumns(TAppGridView* view, int kindWidth) {
  // FillRemarksGrid writes to columns 0 and 1, so these two must be the first columns of the view,
  // in this order.
  AddGridColumn(view, QStringLiteral("Rodzaj"), TAppValueType::String, kindWidth, false);
  AddGridWrappedColumn(view, QStringLiteral("Opis"), 0);
  view->SetEmptyText(RemarksEmptyText());
}

void TAppCodeForm::FillRemarksGrid(TAppGridView* view, const QStringList& kinds, const QStringList& texts) {
  // The update object lives until the function returns, so it spans the new row count and all the
  // values.
  const TAppGridUpdate update(view);
  SetGridRowCount(view, static_cast<int>(texts.size()));
  for (qsizetype i = 0; i < texts.size(); ++i) {
    // The texts set the number of rows. A shorter list of kinds leaves the remaining cells with an
    // empty string, and surplus kinds are ignored.
    SetGridValue(view, static_cast<int>(i), 0, kinds.value(i));
    SetGridValue(view, static_cast<int>(i), 1, texts[i]);
  }
}
