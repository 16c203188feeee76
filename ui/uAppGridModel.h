#pragma once
// The model chain under every list: TAppGridData holds the unbound records
// (typed columns, one value per cell), TAppGridRows shows them filtered by the
// quick search, sorted, and grouped into group rows and group footers with
// their sums. Rows of the view map to records through the chain, never by
// their position.

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QVariant>

#include <vector>

enum class TAppValueType { String, Integer, Float, Currency, DateTime, Boolean };
// How a column shows its values.
enum class TAppColumnEditor { Text, Currency, Date, DateTime, Memo, Check };

bool IsFloatValueType(TAppValueType type);
bool IsIntegerValueType(TAppValueType type);

struct TAppGridColumn {
  int Id = 0; // creation order: the logical column number
  QString Caption;
  TAppValueType ValueType = TAppValueType::String;
  TAppColumnEditor Editor = TAppColumnEditor::Text;
  QString DisplayFormat; // with the currency editor
  bool Offered = true;   // shown in the column customisation (key columns are not)
  bool RightAligned = false;
  bool SummaryExcluded = false; // never summed
  bool SearchExcluded = false;  // never matched by the quick search
  bool AllowGrouping = true;
  bool AllowMoving = true;
  bool FixedWidth = false; // no sizing, no share in the automatic widths
  int Width = 0;           // at 100 %; 0: none given
  QString HeaderHint;
  // Where a value too long for its cell is cut (file names keep their ends).
  Qt::TextElideMode Elide = Qt::ElideRight;
  // Its values tell the rows apart (a card number, a code): where the list
  // is short of room they stay whole, as dates, numbers and check marks do,
  // and the list scrolls sideways before it cuts them.
  bool Identifying = false;
};
// Whether a column's values stay whole where its list is short of room.
bool KeepsItsValuesWhole(const TAppGridColumn& column);

enum class TAppSummaryKind { Sum, Count };

// A footer or group summary item; automatic items carry AutoSummaryTag.
struct TAppGridSummaryItem {
  int Column = -1;
  TAppSummaryKind Kind = TAppSummaryKind::Sum;
  QString Format;
  bool InGroupFooter = false; // a group item shown in the group footer, not the group row
  int Tag = 0;
  bool operator==(const TAppGridSummaryItem&) const = default;
};

class TAppGridData : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TAppGridData(QObject* parent = nullptr);

  // Update bracket: changes inside it send one reset when it closes.
  void BeginUpdate();
  void EndUpdate();

  int AddColumn(TAppGridColumn column); // the new column's number
  void ClearColumns();
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const TAppGridColumn& Column(int column) const { return FColumns.at(static_cast<std::size_t>(column)); }
  // Changes a column's definition (texts and formats shown again).
  void ChangeColumn(int column, const TAppGridColumn& definition);

  void SetRecordCount(int count);
  int RecordCount() const { return FRecordCount; }
  void SetValue(int record, int column, const QVariant& value);
  QVariant Value(int record, int column) const;
  bool ValidCell(int record, int column) const;

  // The text shown for a cell, and the same lower-cased for the search.
  QString DisplayText(int record, int column) const;
  // The value's text in a group row, and the group's key: records of equal
  // values (as sorting compares them) share it.
  QString GroupText(int record, int column) const;
  QString GroupKey(int record, int column) const;
  const QString& SearchText(int record, int column) const;
  // A value written by a column's format (a sum in the column's footer).
  QString FormatValue(int column, const QVariant& value, const QString& format = QString()) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
  void ColumnsChanged();

private:
  void Changed(int record, int column);
  void ColumnsReset();

  std::vector<TAppGridColumn> FColumns;
  std::vector<std::vector<QVariant>> FCells;              // [column][record]
  mutable std::vector<std::vector<QString>> FSearchCache; // [column][record]
  mutable std::vector<std::vector<char>> FSearchCached;
  int FRecordCount = 0;
  int FUpdateCount = 0;
  bool FPending = false;
};

enum class TAppGridRowKind { Data, Group, GroupFooter };

class TAppGridRows : public QAbstractProxyModel {
  Q_OBJECT
public:
  explicit TAppGridRows(TAppGridData* data, QObject* parent = nullptr);

  TAppGridData* Data() const { return FData; }

  // The quick search: rows holding the text (case ignored) in a searched column.
  void SetSearchText(const QString& text);
  QString SearchText() const { return FSearch; }
  void SetSearchColumns(std::vector<int> columns);

  void SetGrouping(std::vector<int> columns);
  const std::vector<int>& Grouping() const { return FGrouping; }
  // The group items, the footer items and whether expanded groups show a footer.
  void SetSummaries(std::vector<TAppGridSummaryItem> groupItems, std::vector<TAppGridSummaryItem> footerItems,
                    bool groupFooters);
  bool GroupFooters() const { return FGroupFooters; }
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

  // Brings the rows up to date with changes not yet applied.
  void ApplyPending();

  int RowCount() const;
  TAppGridRowKind RowKind(int row) const;
  int RowRecord(int row) const; // -1 for a group row or footer
  int RowLevel(int row) const;
  // The row of a record, -1 when it is filtered out or inside a closed group.
  int RecordRow(int record) const;
  QString GroupRowText(int row) const;
  bool IsExpanded(int row) const;
  void SetExpanded(int row, bool expanded);

  // The footer sums of the filtered records, per summary item.
  QString FooterText(int column) const;

  // QAbstractProxyModel
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;

  // Compares two records by the typed values of a column.
  int CompareRecords(int column, int a, int b) const;

Q_SIGNALS:
  // After every rebuild of the rows.
  void RowsRebuilt();

private:
  struct TRow {
    TAppGridRowKind Kind;
    int Level;
    int Record; // data rows
    int Group;  // group rows and footers
  };
  struct TGroup {
    int Level;
    int Column;
    int First; // position in FRecords
    int Count;
    QString Key;
    std::vector<double> Sums; // per group summary item
  };

  void Rebuild();
  void Invalidate();
  bool Matches(int record) const;
  double SumOf(const TAppGridSummaryItem& item, int first, int count) const;
  QString SummaryText(const TAppGridSummaryItem& item, double value) const;

  TAppGridData* FData;
  QString FSearch;
  std::vector<int> FSearchColumns;
  std::vector<int> FGrouping;
  std::vector<TAppGridSummaryItem> FGroupItems;
  std::vector<TAppGridSummaryItem> FFooterItems;
  std::vector<double> FFooterSums;
  bool FGroupFooters = false;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  std::vector<int> FRecords;
  std::vector<TGroup> FGroups;
  std::vector<TRow> FRows;
  std::vector<int> FRowOfRecord;
  QSet<QString> FCollapsed; // keys of closed groups: their columns and values from the outermost
  bool FDirty = false;
  bool FQueued = false;
};
