/*
 * Keeps a table of typed values in memory and turns it into the flat list of rows a grid shows.
 * TAppGridData stores values by column and record, formats them and signals changes; TAppGridRows
 * sits on top as a proxy, filters, sorts and groups the record numbers and lays them out as data,
 * group and footer rows. A cell edit reaches the proxy through dataChanged and queues a rebuild,
 * while a model reset rebuilds at once. Bulk edits belong between BeginUpdate and EndUpdate, which
 * fold them into one reset. Row numbers hold only until the next rebuild, record numbers do not
 * depend on it.
 */
#include "uAppGridModel.h"

#include "uAppDateText.h"
#include "uAppError.h"
#include "uAppFormat.h"
#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

// False only for a String column that is not Identifying and whose editor is none of the four
// listed; a plain memo text is such a case.
bool KeepsItsValuesWhole(const TAppGridColumn& column) {
  return column.Identifying || column.ValueType != TAppValueType::String ||
         column.Editor == TAppColumnEditor::Check || column.Editor == TAppColumnEditor::Currency ||
         column.Editor == TAppColumnEditor::Date || column.Editor == TAppColumnEditor::DateTime;
}

bool IsFloatValueType(TAppValueType type) {
  return type == TAppValueType::Float || type == TAppValueType::Currency;
}

bool IsIntegerValueType(TAppValueType type) { return type == TAppValueType::Integer; }

namespace {

// An empty string counts as empty just like an invalid or null variant, so formatting, sorting and
// group keys treat the three alike.
bool IsEmptyValue(const QVariant& value) {
  return !value.isValid() || value.isNull() ||
         (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// Text that cannot be read as a number counts as 0, as an empty value does, so one odd cell adds
// nothing to a sum instead of stopping it.
double NumberOf(const QVariant& value) {
  if (IsEmptyValue(value))
    return 0;
  bool ok = false;
  const double number = value.toDouble(&ok);
  return ok ? number : 0;
}

// A bare date becomes the start of that day, so dates and date-times can be compared with each
// other. The result may be invalid; callers that care test isValid().
QDateTime DateTimeOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate)
    return value.toDate().startOfDay();
  return value.toDateTime();
}

// A date column keeps the date alone: a time of day would part the records
// of one day in sorting and grouping while every one shows the same date.
QVariant DateOnly(const QVariant& value) {
  if (IsEmptyValue(value))
    return value;
  const QDateTime when = DateTimeOf(value);
  // A value that cannot be read as a date is stored unchanged rather than lost. Otherwise 5 March
  // 14:30 becomes the start of 5 March.
  return when.isValid() ? QVariant(when.date().startOfDay()) : value;
}

bool IsDateOnly(const TAppGridColumn& column) {
  return column.ValueType == TAppValueType::DateTime && column.Editor == TAppColumnEditor::Date;
}

bool IsCheckColumn(const TAppGridColumn& column) {
  return column.ValueType == TAppValueType::Boolean || column.Editor == TAppColumnEditor::Check;
}

// A value's identity as the comparison of records sees it: records of one
// group give one key, neighbouring groups different ones, whatever the
// column's format shows of them.
QString ValueKey(TAppValueType type, const QVariant& value) {
  // The bare "-" cannot clash with a real value, since those begin with n, d or s: the text "-"
  // gives "s-".
  if (IsEmptyValue(value))
    return QStringLiteral("-");
  switch (type) {
  case TAppValueType::Integer:
  case TAppValueType::Float:
  case TAppValueType::Currency:
  case TAppValueType::Boolean: return QLatin1Char('n') + MachineNumber(NumberOf(value) + 0.0); // -0 is 0
  case TAppValueType::DateTime: {
    const QDateTime when = DateTimeOf(value);
    // Dates that cannot be read share the single key "d", which no valid date can give because
    // digits follow its letter.
    return when.isValid() ? QLatin1Char('d') + QString::number(when.toMSecsSinceEpoch())
                          : QStringLiteral("d");
  }
  case TAppValueType::String: break;
  }
  return QLatin1Char('s') + PolishLower(value.toString());
}

} // namespace

// ---------------------------------------------------------------------------
// TAppGridData

TAppGridData::TAppGridData(QObject* parent) : QAbstractTableModel(parent) {}

// Brackets nest by counting. Only the outermost one clears the pending flag, so an inner bracket
// cannot forget a change made before it.
void TAppGridData::BeginUpdate() {
  if (FUpdateCount++ == 0)
    FPending = false;
}

void TAppGridData::EndUpdate() {
  // A call without an open bracket is ignored and leaves the count at 0. With two brackets open,
  // the first call goes from 2 to 1 and returns; the second reaches 0 and sends the reset.
  if (FUpdateCount == 0 || --FUpdateCount > 0)
    return;
  if (FPending) {
    FPending = false;
    beginResetModel();
    endResetModel();
  }
}

void TAppGridData::ColumnsReset() {
  // The columns change at once, bracket or not: the view's header follows them.
  beginResetModel();
  endResetModel();
  // Comes after the reset, when TAppGridRows has already dropped sort and grouping columns that no
  // longer exist, so a listener finds the rows in step with the new columns.
  Q_EMIT ColumnsChanged();
}

// Inside a bracket a change is only noted, and which cell it was is forgotten, as EndUpdate resets
// the whole model. Outside, a negative record means that everything changed; otherwise just the
// one cell is signalled.
void TAppGridData::Changed(int record, int column) {
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  if (record < 0) {
    beginResetModel();
    endResetModel();
    return;
  }
  const QModelIndex cell = index(record, column);
  Q_EMIT dataChanged(cell, cell);
}

// A column's Id is its position, and the same position indexes FColumns, FCells and both search
// caches, so the four must grow together. The new column gets an empty cell for each existing
// record; its caches start at size zero and are filled by SearchText.
int TAppGridData::AddColumn(TAppGridColumn column) {
  column.Id = ColumnCount();
  FColumns.push_back(std::move(column));
  FCells.emplace_back(static_cast<std::size_t>(FRecordCount));
  FSearchCache.emplace_back();
  FSearchCached.emplace_back();
  ColumnsReset();
  return FColumns.back().Id;
}

// The record count stays, so a column added afterwards starts with that many empty cells.
void TAppGridData::ClearColumns() {
  FColumns.clear();
  FCells.clear();
  FSearchCache.clear();
  FSearchCached.clear();
  ColumnsReset();
}

void TAppGridData::ChangeColumn(int column, const TAppGridColumn& definition) {
  if (column < 0 || column >= ColumnCount())
    return;
  TAppGridColumn& target = FColumns[static_cast<std::size_t>(column)];
  // The Id in the given definition is ignored: it has to stay equal to the column's position.
  const int id = target.Id;
  target = definition;
  target.Id = id;
  // Turning a column into a date-only one cuts the values already stored, as SetValue does for new
  // ones. The times of day are gone for good, even if the column is changed back.
  if (IsDateOnly(target))
    for (QVariant& cell : FCells[static_cast<std::size_t>(column)])
      cell = DateOnly(cell);
  // The cached texts were formatted by the old definition. Dropping the flags is enough, because
  // SearchText rewrites any text whose flag is not set.
  FSearchCached[static_cast<std::size_t>(column)].clear();
  ColumnsReset();
}

// A negative count is taken as 0. Growing adds empty cells to each column, shrinking discards the
// values past the end.
void TAppGridData::SetRecordCount(int count) {
  count = std::max(0, count);
  if (count == FRecordCount)
    return;
  for (auto& cells : FCells)
    cells.resize(static_cast<std::size_t>(count));
  // The flags may only shrink here. Going from 10 records to 3 and back to 10 leaves at most 3
  // flags, so the seven returning records, now empty, cannot show their former texts to a search.
  for (auto& cached : FSearchCached)
    cached.resize(std::min(cached.size(), static_cast<std::size_t>(count)));
  FRecordCount = count;
  Changed(-1, -1);
}

bool TAppGridData::ValidCell(int record, int column) const {
  return record >= 0 && record < FRecordCount && column >= 0 && column < ColumnCount();
}

void TAppGridData::SetValue(int record, int column, const QVariant& value) {
  // The error carries the record when the column is in range, and the column otherwise, also when
  // both are wrong.
  if (!ValidCell(record, column))
    RaiseListIndexError(column >= 0 && column < ColumnCount() ? record : column);
  FCells[static_cast<std::size_t>(column)][static_cast<std::size_t>(record)] =
      IsDateOnly(FColumns[static_cast<std::size_t>(column)]) ? DateOnly(value) : value;
  auto& cached = FSearchCached[static_cast<std::size_t>(column)];
  // A shorter flag list means that this record's text was never cached, so there is nothing to
  // drop. The flag must go before Changed, whose listeners may search again.
  if (static_cast<std::size_t>(record) < cached.size())
    cached[static_cast<std::size_t>(record)] = 0;
  Changed(record, column);
}

QVariant TAppGridData::Value(int record, int column) const {
  if (!ValidCell(record, column))
    RaiseListIndexError(column >= 0 && column < ColumnCount() ? record : column);
  return FCells[static_cast<std::size_t>(column)][static_cast<std::size_t>(record)];
}

// The choice runs from the most specific to the general: the caller's number pattern, then the
// pattern of a currency column, then the value type. Empty values leave first and show as blank,
// so a missing amount differs from a stored 0.
QString TAppGridData::FormatValue(int column, const QVariant& value, const QString& format) const {
  if (IsEmptyValue(value) || column < 0 || column >= ColumnCount())
    return QString();
  const TAppGridColumn& c = FColumns[static_cast<std::size_t>(column)];
  if (!format.isEmpty())
    return FormatFloatPattern(NumberOf(value), format);
  if (c.Editor == TAppColumnEditor::Currency && !c.DisplayFormat.isEmpty())
    return FormatFloatPattern(NumberOf(value), c.DisplayFormat);
  switch (c.ValueType) {
  // A fraction in an integer column is rounded for display only, halves away from zero: 2.5 shows
  // as 3 while the stored value stays 2.5.
  case TAppValueType::Integer: return MachineNumber(static_cast<long long>(std::llround(NumberOf(value))));
  case TAppValueType::Currency: return FormatFloatPattern(NumberOf(value), u",0.00");
  case TAppValueType::Float: return FormatFloatPattern(NumberOf(value), u"0.##########");
  case TAppValueType::DateTime: {
    const QDateTime when = DateTimeOf(value);
    if (c.Editor == TAppColumnEditor::Date)
      return DateText(when);
    // Without a date or date-time editor the time decides: midnight shows the date alone, 14:30
    // shows both. A date-time editor shows midnight too.
    if (c.Editor == TAppColumnEditor::DateTime || when.time() != QTime(0, 0))
      return DateTimeText(when);
    return DateText(when);
  }
  // The state of a Boolean travels through CheckStateRole in data(), and GroupText puts it into
  // words.
  case TAppValueType::Boolean: return QString();
  case TAppValueType::String: break;
  }
  return value.toString();
}

QString TAppGridData::DisplayText(int record, int column) const {
  return FormatValue(column, Value(record, column));
}

QString TAppGridData::GroupText(int record, int column) const {
  // A check column shows no text; its groups are told apart in words.
  if (ValidCell(record, column) && IsCheckColumn(FColumns[static_cast<std::size_t>(column)])) {
    const QVariant value = Value(record, column);
    // An empty value is not "Nie": CompareRecords keeps the two apart, so a Boolean column can
    // form three groups, the empty one with no text after its caption.
    if (IsEmptyValue(value))
      return QString();
    return value.toBool() ? QStringLiteral("Tak") : QStringLiteral("Nie");
  }
  return DisplayText(record, column);
}

// The column number in front keeps equal values of different columns apart: the text "Abc" in
// column 2 gives "2:sabc". The column must be in range, as it is not checked here.
QString TAppGridData::GroupKey(int record, int column) const {
  return QString::number(column) + QLatin1Char(':') +
         ValueKey(FColumns[static_cast<std::size_t>(column)].ValueType, Value(record, column));
}

// Formats and lower-cases a cell at its first search and reuses the text until SetValue,
// ChangeColumn or SetRecordCount drops its flag. Record and column must be valid. The reference
// points into the cache, so use it before the data change.
const QString& TAppGridData::SearchText(int record, int column) const {
  auto& cached = FSearchCached[static_cast<std::size_t>(column)];
  auto& texts = FSearchCache[static_cast<std::size_t>(column)];
  if (cached.size() < static_cast<std::size_t>(FRecordCount))
    cached.resize(static_cast<std::size_t>(FRecordCount), 0);
  if (texts.size() < static_cast<std::size_t>(FRecordCount))
    texts.resize(static_cast<std::size_t>(FRecordCount));
  const auto r = static_cast<std::size_t>(record);
  if (!cached[r]) {
    // Must use the same lower-casing as TAppGridRows::SetSearchText, or the plain contains() in
    // Matches would miss texts that differ only in case.
    texts[r] = DisplayText(record, column).toLower();
    cached[r] = 1;
  }
  return texts[r];
}

// The table is flat: a valid parent has no children, which keeps views from looking for a tree.
int TAppGridData::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRecordCount; }

int TAppGridData::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount();
}

QVariant TAppGridData::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ValidCell(index.row(), index.column()))
    return QVariant();
  const TAppGridColumn& c = FColumns[static_cast<std::size_t>(index.column())];
  switch (role) {
  case Qt::DisplayRole: return DisplayText(index.row(), index.column());
  case Qt::EditRole: return Value(index.row(), index.column());
  case Qt::CheckStateRole:
    // Other columns return an invalid variant, which tells a view to draw no check box. An empty
    // value in a check column shows as unchecked.
    if (IsCheckColumn(c))
      return Value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    return QVariant();
  case Qt::TextAlignmentRole:
    return QVariant::fromValue<Qt::Alignment>(
        (c.RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
        (c.Editor == TAppColumnEditor::Memo ? Qt::AlignTop : Qt::AlignVCenter));
  default: return QVariant();
  }
}

QVariant TAppGridData::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
    return QVariant();
  const TAppGridColumn& c = FColumns[static_cast<std::size_t>(section)];
  switch (role) {
  case Qt::DisplayRole: return c.Caption;
  case Qt::ToolTipRole: return c.HeaderHint.isEmpty() ? QVariant() : QVariant(c.HeaderHint);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue<Qt::Alignment>((c.RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                                              Qt::AlignVCenter);
  default: return QVariant();
  }
}

// ---------------------------------------------------------------------------
// TAppGridRows

TAppGridRows::TAppGridRows(TAppGridData* data, QObject* parent) : QAbstractProxyModel(parent), FData(data) {
  setSourceModel(data);
  connect(data, &QAbstractItemModel::modelReset, this, Guarded([this] {
            // The test goes by position only. ClearColumns resets with no columns at all, so it
            // drops sort and grouping even when the same columns are added again right after. This
            // has to precede Rebuild, which compares records by these columns.
            if (FSortColumn >= FData->ColumnCount())
              FSortColumn = -1;
            std::erase_if(FGrouping, [this](int c) { return c >= FData->ColumnCount(); });
            Rebuild();
          }));
  connect(data, &QAbstractItemModel::dataChanged, this,
          Guarded([this](const QModelIndex& from, const QModelIndex& to, const QList<int>&) {
            // Looking at the first row is enough because TAppGridData::Changed signals one cell at
            // a time. A record that is filtered out or inside a collapsed group has no row to
            // repaint, but its edit still invalidates, since it may now match the search or alter
            // a sum.
            const int row = RecordRow(from.row());
            if (row >= 0) {
              Q_EMIT dataChanged(index(row, from.column()), index(row, to.column()));
            }
            // Sort order, groups, sums and the search may all follow the cell.
            Invalidate();
          }));
  Rebuild();
}

// FDirty says the rows are out of date, FQueued that a call is already waiting. A hundred edits
// before that call runs therefore cost one rebuild.
void TAppGridRows::Invalidate() {
  FDirty = true;
  if (FQueued)
    return;
  FQueued = true;
  QueueCall(this, [this] {
    // Cleared before the rebuild, so that an edit made by a listener during it can queue another
    // call.
    FQueued = false;
    ApplyPending();
  });
}

// Can also be called directly when up-to-date rows are needed at once. Rebuild clears FDirty, so
// the queued call then finds nothing to do.
void TAppGridRows::ApplyPending() {
  if (FDirty)
    Rebuild();
}

void TAppGridRows::SetSearchText(const QString& text) {
  const QString lower = text.toLower();
  // Compared after lower-casing, so a change of case alone does not rebuild the rows.
  if (lower == FSearch)
    return;
  FSearch = lower;
  Rebuild();
}

void TAppGridRows::SetSearchColumns(std::vector<int> columns) {
  if (columns == FSearchColumns)
    return;
  FSearchColumns = std::move(columns);
  // Without a search text the columns affect no row; they are kept for the next search.
  if (!FSearch.isEmpty())
    Rebuild();
}

// The order of the columns is the order of the levels, the first being the outermost. Columns out
// of range are dropped before the comparison, so a list differing only in those changes nothing.
void TAppGridRows::SetGrouping(std::vector<int> columns) {
  std::erase_if(columns, [this](int c) { return c < 0 || c >= FData->ColumnCount(); });
  if (columns == FGrouping)
    return;
  FGrouping = std::move(columns);
  Rebuild();
}

void TAppGridRows::SetSummaries(std::vector<TAppGridSummaryItem> groupItems,
                                std::vector<TAppGridSummaryItem> footerItems, bool groupFooters) {
  // The same sums again (every showing of a window hands them over) change
  // no row: the rows are kept, sorted as they are.
  if (groupItems == FGroupItems && footerItems == FFooterItems && groupFooters == FGroupFooters)
    return;
  // The sums are stored by position in these lists, in FFooterSums and in each group's Sums. New
  // items therefore need a rebuild before any text is read, or sums and items would no longer
  // match.
  FGroupItems = std::move(groupItems);
  FFooterItems = std::move(footerItems);
  FGroupFooters = groupFooters;
  Rebuild();
}

void TAppGridRows::sort(int column, Qt::SortOrder order) {
  RunGuarded([&] {
    // A column past the end means no sorting, the same as -1. With no sort column the direction is
    // irrelevant, so a change of it alone is skipped.
    if (column >= FData->ColumnCount())
      column = -1;
    if (column == FSortColumn && (column < 0 || order == FSortOrder))
      return;
    FSortColumn = column;
    FSortOrder = order;
    Rebuild();
  });
}

bool TAppGridRows::Matches(int record) const {
  // Search columns are not trimmed when the columns change, hence the range test here.
  for (int column : FSearchColumns)
    if (column < FData->ColumnCount() && FData->SearchText(record, column).contains(FSearch))
      return true;
  return false;
}

// Returns a negative, zero or positive result in ascending order. It also decides where a group
// ends, so whatever compares as 0 here lands in one group and should give one ValueKey.
int TAppGridRows::CompareRecords(int column, int a, int b) const {
  const QVariant va = FData->Value(a, column);
  const QVariant vb = FData->Value(b, column);
  const bool ea = IsEmptyValue(va), eb = IsEmptyValue(vb);
  // Empty values come before all others, so a missing number stands ahead of -5 and does not mix
  // with 0. Two empty ones are equal. In a descending sort they go last.
  if (ea || eb)
    return ea == eb ? 0 : (ea ? -1 : 1);
  switch (FData->Column(column).ValueType) {
  case TAppValueType::Integer:
  case TAppValueType::Float:
  case TAppValueType::Currency:
  case TAppValueType::Boolean: {
    const double x = NumberOf(va), y = NumberOf(vb);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case TAppValueType::DateTime: {
    const QDateTime x = DateTimeOf(va), y = DateTimeOf(vb);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case TAppValueType::String: break;
  }
  return ComparePolish(va.toString(), vb.toString(), true, false);
}

// The range counts positions in FRecords, not record numbers, so FRecords must already be filtered
// and sorted. Records in collapsed groups are included: folding a group changes no sum.
double TAppGridRows::SumOf(const TAppGridSummaryItem& item, int first, int count) const {
  if (item.Kind == TAppSummaryKind::Count)
    return count;
  double sum = 0;
  if (item.Column < 0 || item.Column >= FData->ColumnCount())
    return 0;
  for (int i = first; i < first + count; ++i)
    sum += NumberOf(FData->Value(FRecords[static_cast<std::size_t>(i)], item.Column));
  return sum;
}

// Counts are plain whole numbers whatever the item's format. A sum without its own format is shown
// like a value of its column.
QString TAppGridRows::SummaryText(const TAppGridSummaryItem& item, double value) const {
  if (item.Kind == TAppSummaryKind::Count)
    return MachineNumber(static_cast<long long>(value));
  return FData->FormatValue(item.Column, value, item.Format.isEmpty() ? QString() : item.Format);
}

// Builds everything anew in a fixed order: the matching records, their sorting, the footer sums,
// then the rows. The later steps read FRecords, so none can move ahead of the filter and the sort.
void TAppGridRows::Rebuild() {
  // Cleared at the start, not at the end, so that an Invalidate arriving during the rebuild is not
  // lost.
  FDirty = false;
  beginResetModel();
  const int count = FData->RecordCount();
  FRecords.clear();
  FRecords.reserve(static_cast<std::size_t>(count));
  // With a search text and no column to search in, no row matches.
  for (int r = 0; r < count; ++r)
    if (FSearch.isEmpty() || Matches(r))
      FRecords.push_back(r);
  if (!FGrouping.empty() || FSortColumn >= 0) {
    // Grouping columns are compared first because the grouping below needs equal values side by
    // side. The sort column only orders records within the innermost group, and its direction does
    // not touch the groups, which stay ascending. The stable sort leaves ties in record order.
    std::stable_sort(FRecords.begin(), FRecords.end(), [this](int a, int b) {
      for (int column : FGrouping) {
        const int c = CompareRecords(column, a, b);
        if (c != 0)
          return c < 0;
      }
      if (FSortColumn >= 0) {
        const int c = CompareRecords(FSortColumn, a, b);
        if (c != 0)
          return FSortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
      }
      return false;
    });
  }
  FFooterSums.clear();
  for (const TAppGridSummaryItem& item : FFooterItems)
    FFooterSums.push_back(SumOf(item, 0, static_cast<int>(FRecords.size())));

  FGroups.clear();
  FRows.clear();
  // Covers all records, not just the matching ones; -1 stays for those that get no row.
  FRowOfRecord.assign(static_cast<std::size_t>(count), -1);
  const int levels = static_cast<int>(FGrouping.size());
  if (levels == 0) {
    FRows.reserve(FRecords.size());
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
      FRowOfRecord[static_cast<std::size_t>(FRecords[i])] = static_cast<int>(i);
      FRows.push_back({TAppGridRowKind::Data, 0, FRecords[i], -1});
    }
  } else {
    // Groups by level: a group ends where its column or one above changes.
    const int n = static_cast<int>(FRecords.size());
    // Walks one level and calls itself for the next inside each group. Sorted records A/x, A/x,
    // A/y, B/x on two levels give 5 groups and, without footers, 9 rows: A, x, two records, y, one
    // record, B, x, one record. With A collapsed 4 rows remain: A, B, x and one record.
    auto emitGroups = [&](auto&& self, int level, int first, int end, const QString& parentKey,
                          bool visible) -> void {
      const int column = FGrouping[static_cast<std::size_t>(level)];
      int start = first;
      while (start < end) {
        int stop = start + 1;
        while (stop < end && CompareRecords(column, FRecords[static_cast<std::size_t>(start)],
                                            FRecords[static_cast<std::size_t>(stop)]) == 0)
          ++stop;
        TGroup group;
        group.Level = level;
        group.Column = column;
        group.First = start;
        group.Count = stop - start;
        // The parent's key is part of the key, so x under A and x under B fold separately. It is
        // made of values, not row numbers, which lets a collapsed group stay collapsed through
        // sorting and searching.
        group.Key =
            parentKey + QChar(0x1F) + FData->GroupKey(FRecords[static_cast<std::size_t>(start)], column);
        for (const TAppGridSummaryItem& item : FGroupItems)
          group.Sums.push_back(SumOf(item, start, stop - start));
        // Only collapsed groups are remembered, so a group that appears for the first time is
        // open.
        const bool expanded = !FCollapsed.contains(group.Key);
        const int g = static_cast<int>(FGroups.size());
        // The inner levels get their own copy of the key: FGroups grows
        // while they run, and a reference into it would dangle.
        const QString key = group.Key;
        FGroups.push_back(std::move(group));
        if (visible)
          FRows.push_back({TAppGridRowKind::Group, level, -1, g});
        const bool inner = visible && expanded;
        // The inner levels are walked even when hidden, so FGroups holds all groups with their
        // sums; only the rows are left out.
        if (level + 1 < levels) {
          self(self, level + 1, start, stop, key, inner);
        } else if (inner) {
          for (int i = start; i < stop; ++i) {
            const int record = FRecords[static_cast<std::size_t>(i)];
            FRowOfRecord[static_cast<std::size_t>(record)] = static_cast<int>(FRows.size());
            FRows.push_back({TAppGridRowKind::Data, levels, record, -1});
          }
        }
        // Added after the group's content, so an inner footer stands above the outer one. A
        // collapsed group has no footer.
        if (inner && FGroupFooters)
          FRows.push_back({TAppGridRowKind::GroupFooter, level, -1, g});
        start = stop;
      }
    };
    emitGroups(emitGroups, 0, 0, n, QString(), true);
  }
  endResetModel();
  // Sent after the reset has ended, so listeners can already ask for the new rows.
  Q_EMIT RowsRebuilt();
}

int TAppGridRows::RowCount() const { return static_cast<int>(FRows.size()); }

// Throws for a row out of range, whereas RowRecord and RowLevel answer with -1 and 0.
TAppGridRowKind TAppGridRows::RowKind(int row) const { return FRows.at(static_cast<std::size_t>(row)).Kind; }

// Gives -1 for group and footer rows as well, which is how the callers tell that there is no
// record behind a row.
int TAppGridRows::RowRecord(int row) const {
  if (row < 0 || row >= RowCount())
    return -1;
  return FRows[static_cast<std::size_t>(row)].Record;
}

int TAppGridRows::RowLevel(int row) const {
  if (row < 0 || row >= RowCount())
    return 0;
  return FRows[static_cast<std::size_t>(row)].Level;
}

// A record that the search left out or that lies in a collapsed group gives -1.
int TAppGridRows::RecordRow(int record) const {
  if (record < 0 || static_cast<std::size_t>(record) >= FRowOfRecord.size())
    return -1;
  return FRowOfRecord[static_cast<std::size_t>(record)];
}

// Answers for a group's footer row too, with the text of the same group. The value comes from the
// group's first record, which stands for all, as they compare equal. The text has the form
// "caption: value (caption: sum, caption: sum)".
QString TAppGridRows::GroupRowText(int row) const {
  if (row < 0 || row >= RowCount() || FRows[static_cast<std::size_t>(row)].Kind == TAppGridRowKind::Data)
    return QString();
  const TGroup& g = FGroups[static_cast<std::size_t>(FRows[static_cast<std::size_t>(row)].Group)];
  const int first = FRecords[static_cast<std::size_t>(g.First)];
  QString text = FData->Column(g.Column).Caption + QStringLiteral(": ") + FData->GroupText(first, g.Column);
  QStringList sums;
  for (std::size_t i = 0; i < FGroupItems.size(); ++i)
    if (!FGroupItems[i].InGroupFooter)
      sums << FData->Column(FGroupItems[i].Column).Caption + QStringLiteral(": ") +
                  SummaryText(FGroupItems[i], g.Sums[i]);
  if (!sums.isEmpty())
    text += QStringLiteral(" (") + sums.join(QStringLiteral(", ")) + QLatin1Char(')');
  return text;
}

// False also for rows that are not groups, so SetExpanded has to test the kind separately.
bool TAppGridRows::IsExpanded(int row) const {
  if (row < 0 || row >= RowCount() || FRows[static_cast<std::size_t>(row)].Kind != TAppGridRowKind::Group)
    return false;
  return !FCollapsed.contains(
      FGroups[static_cast<std::size_t>(FRows[static_cast<std::size_t>(row)].Group)].Key);
}

void TAppGridRows::SetExpanded(int row, bool expanded) {
  if (row < 0 || row >= RowCount() || FRows[static_cast<std::size_t>(row)].Kind != TAppGridRowKind::Group ||
      IsExpanded(row) == expanded)
    return;
  // The key refers into FGroups, which Rebuild clears, so FCollapsed must be updated first.
  // Afterwards the rows below have moved, and row numbers held by a caller are out of date.
  const QString& key = FGroups[static_cast<std::size_t>(FRows[static_cast<std::size_t>(row)].Group)].Key;
  if (expanded)
    FCollapsed.remove(key);
  else
    FCollapsed.insert(key);
  Rebuild();
}

// Reads the sums computed by the last rebuild. Several items on one column are joined with "; ",
// and a column without items gives an empty text.
QString TAppGridRows::FooterText(int column) const {
  QStringList texts;
  for (std::size_t i = 0; i < FFooterItems.size(); ++i)
    if (FFooterItems[i].Column == column)
      texts << SummaryText(FFooterItems[i], FFooterSums[i]);
  return texts.join(QStringLiteral("; "));
}

// Group and footer rows have no source cell and map to an invalid index. Columns are the same on
// both sides, only rows are translated.
QModelIndex TAppGridRows::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid())
    return QModelIndex();
  const int record = RowRecord(proxy.row());
  return record < 0 ? QModelIndex() : FData->index(record, proxy.column());
}

QModelIndex TAppGridRows::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid())
    return QModelIndex();
  const int row = RecordRow(source.row());
  return row < 0 ? QModelIndex() : index(row, source.column());
}

QModelIndex TAppGridRows::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= RowCount() || column < 0 || column >= FData->ColumnCount())
    return QModelIndex();
  return createIndex(row, column);
}

QModelIndex TAppGridRows::parent(const QModelIndex&) const { return QModelIndex(); }

int TAppGridRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int TAppGridRows::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FData->ColumnCount();
}

QVariant TAppGridRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= RowCount())
    return QVariant();
  const TRow& row = FRows[static_cast<std::size_t>(index.row())];
  switch (row.Kind) {
  // All roles pass through, so a record looks the same here as in the source.
  case TAppGridRowKind::Data: return FData->data(FData->index(row.Record, index.column()), role);
  case TAppGridRowKind::Group:
    // The whole group text sits in column 0; the other cells of the row stay empty.
    if (role == Qt::DisplayRole && index.column() == 0)
      return GroupRowText(index.row());
    return QVariant();
  case TAppGridRowKind::GroupFooter: {
    // Aligned like the column's header, so that a sum stands under the right-aligned numbers it
    // adds up.
    if (role == Qt::TextAlignmentRole)
      return FData->headerData(index.column(), Qt::Horizontal, role);
    if (role != Qt::DisplayRole)
      return QVariant();
    const TGroup& g = FGroups[static_cast<std::size_t>(row.Group)];
    QStringList texts;
    for (std::size_t i = 0; i < FGroupItems.size(); ++i)
      if (FGroupItems[i].InGroupFooter && FGroupItems[i].Column == index.column())
        texts << SummaryText(FGroupItems[i], g.Sums[i]);
    return texts.join(QStringLiteral("; "));
  }
  }
  return QVariant();
}

// Sections match the source's columns one to one and need no row, so the captions stay even when a
// search leaves the list empty.
QVariant TAppGridRows::headerData(int section, Qt::Orientation orientation, int role) const {
  return FData->headerData(section, orientation, role);
}

Qt::ItemFlags TAppGridRows::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A footer stays enabled but cannot be selected. No row is offered as editable or user-checkable
  // through these flags.
  if (RowKind(index.row()) == TAppGridRowKind::GroupFooter)
    flags &= ~Qt::ItemIsSelectable;
  return flags;
}
