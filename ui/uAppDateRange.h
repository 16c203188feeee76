#pragma once
// A range of whole days and the filter row that chooses one: a preset combo
// (all dates, this or last month, quarter or year, a range of one's own), the
// boxes "Od:" and "Do:", and a combo for the kind of date when a list can be
// filtered by more than one.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class TAppDateEdit;
class TAppLayoutGroup;

enum TAppDateRangePreset {
  drpAll,
  drpThisMonth,
  drpLastMonth,
  drpThisQuarter,
  drpLastQuarter,
  drpThisYear,
  drpLastYear,
  drpCustom
};

QString DateRangePresetCaption(TAppDateRangePreset preset);
QStringList DateRangePresetCaptions();

// A null end is an open end; both null is the range of all dates.
struct TAppDateRange {
  QDate DateFrom;
  QDate DateTo;

  static TAppDateRange All() { return {}; }
  static TAppDateRange Make(const QDate& from, const QDate& to) { return {from, to}; }
  static TAppDateRange Make(const QDateTime& from, const QDateTime& to);
  static TAppDateRange ForPreset(TAppDateRangePreset preset, const QDate& today);
  bool IsAll() const { return DateFrom.isNull() && DateTo.isNull(); }
  bool Contains(const QDate& date) const;
  bool Contains(const QDateTime& date) const;
  QString Text() const;
  bool operator==(const TAppDateRange&) const = default;
};

class TAppDateRangeFilter : public QObject {
  Q_OBJECT
public:
  // Raises EArgumentNilException without a group. A null `today` makes every
  // preset read the clock when it is applied.
  TAppDateRangeFilter(QObject* owner, TAppLayoutGroup* group, const QString& caption,
                      TAppDateRangePreset preset, const QStringList& dateKinds, const QDate& today = QDate());

  // A filter row: a hidden horizontal group stretched across `parent`, at
  // `index` among its elements (at the end when below 0).
  static TAppLayoutGroup* AddPanel(TAppLayoutGroup* parent, int index);

  TAppDateRange Range() const;
  void SetRange(const TAppDateRange& range);
  TAppDateRangePreset Preset() const;
  void SetPreset(TAppDateRangePreset preset);
  int DateKind() const;
  void SetDateKind(int kind);
  void SetDateFrom(const QDate& date);
  void SetDateTo(const QDate& date);
  // The day the presets are computed from.
  QDate Today() const;

  QComboBox* KindCombo() const { return FKind; }
  QComboBox* PresetCombo() const { return FPreset; }
  TAppDateEdit* FromEdit() const { return FFrom; }
  TAppDateEdit* ToEdit() const { return FTo; }
  std::function<void(TAppDateRangeFilter*)> OnChange;

private:
  void Changed();
  void Correct(bool fromChanged);
  void ShowRange(const TAppDateRange& range);

  QComboBox* FKind = nullptr;
  QComboBox* FPreset = nullptr;
  TAppDateEdit* FFrom = nullptr;
  TAppDateEdit* FTo = nullptr;
  QDate FToday;
  int FUpdating = 0;
};
