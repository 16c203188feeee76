#include "uAppDateRange.h"

#include "uAppClock.h"
#include "uAppDateText.h"
#include "uAppError.h"
#include "uAppGrid.h"
#include "uAppWindowServices.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The empty state of a date box: its lowest date, shown as nothing.
const QDate EmptyBoxDate(1752, 9, 14);

struct TUpdating {
  explicit TUpdating(int& count) : Count(count) { ++Count; }
  ~TUpdating() { --Count; }
  int& Count;
};

} // namespace

QString DateRangePresetCaption(TAppDateRangePreset preset) {
  switch (preset) {
  case drpAll: return QStringLiteral("Wszystkie daty");
  case drpThisMonth: return QStringLiteral("Bieżący miesiąc");
  case drpLastMonth: return QStringLiteral("Poprzedni miesiąc");
  case drpThisQuarter: return QStringLiteral("Bieżący kwartał");
  case drpLastQuarter: return QStringLiteral("Poprzedni kwartał");
  case drpThisYear: return QStringLiteral("Bieżący rok");
  case drpLastYear: return QStringLiteral("Poprzedni rok");
  case drpCustom: return QStringLiteral("Inny zakres");
  }
  return QString();
}

QStringList DateRangePresetCaptions() {
  QStringList captions;
  for (int p = drpAll; p <= drpCustom; ++p)
    captions << DateRangePresetCaption(static_cast<TAppDateRangePreset>(p));
  return captions;
}

// ---------------------------------------------------------------------------
// TAppDateRange

TAppDateRange TAppDateRange::Make(const QDateTime& from, const QDateTime& to) {
  return {from.isValid() ? from.date() : QDate(), to.isValid() ? to.date() : QDate()};
}

TAppDateRange TAppDateRange::ForPreset(TAppDateRangePreset preset, const QDate& today) {
  const QDate d = today;
  if (!d.isValid())
    return All();
  const QDate month(d.year(), d.month(), 1);
  const QDate quarter(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
  switch (preset) {
  case drpThisMonth:
    return {month, month.addMonths(1).addDays(-1)};
  case drpLastMonth: {
    const QDate last = d.addMonths(-1);
    const QDate first(last.year(), last.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
  }
  case drpThisQuarter:
    return {quarter, quarter.addMonths(3).addDays(-1)};
  case drpLastQuarter:
    return {quarter.addMonths(-3), quarter.addDays(-1)};
  case drpThisYear:
    return {QDate(d.year(), 1, 1), QDate(d.year(), 12, 31)};
  case drpLastYear: {
    const int year = d.addMonths(-12).year();
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
  }
  case drpAll:
  case drpCustom:
    break;
  }
  return All();
}

bool TAppDateRange::Contains(const QDate& date) const {
  if (IsAll())
    return true;
  if (!date.isValid())
    return false;
  if (DateFrom.isValid() && date < DateFrom)
    return false;
  if (DateTo.isValid() && date > DateTo)
    return false;
  return true;
}

bool TAppDateRange::Contains(const QDateTime& date) const {
  return Contains(date.isValid() ? date.date() : QDate());
}

QString TAppDateRange::Text() const {
  if (IsAll())
    return QStringLiteral("wszystkie daty");
  if (DateFrom.isValid() && DateTo.isValid())
    return DateText(DateFrom) + QStringLiteral(" - ") + DateText(DateTo);
  if (DateTo.isValid())
    return QStringLiteral("do ") + DateText(DateTo);
  return QStringLiteral("od ") + DateText(DateFrom);
}

// ---------------------------------------------------------------------------
// TAppDateBox

TAppDateBox::TAppDateBox(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  setCalendarPopup(true);
  setMinimumDate(EmptyBoxDate);
  setSpecialValueText(QStringLiteral(" "));
  setDate(EmptyBoxDate);
}

QDate TAppDateBox::Date() const {
  const QDate value = date();
  return value == EmptyBoxDate ? QDate() : value;
}

void TAppDateBox::SetDate(const QDate& value) { setDate(value.isValid() ? value : EmptyBoxDate); }

// ---------------------------------------------------------------------------
// TAppDateRangeFilter

TAppDateRangeFilter::TAppDateRangeFilter(QObject* owner, QWidget* group, const QString& caption,
                                         TAppDateRangePreset preset, const QStringList& dateKinds,
                                         const QDate& today)
    : QObject(owner), FToday(today) {
  if (!group)
    throw EArgumentNilException(QStringLiteral("Filtr dat wymaga grupy układu okna."));
  TUpdating updating(FUpdating);
  if (dateKinds.size() > 1) {
    FKind = new QComboBox(group);
    FKind->addItems(dateKinds);
    FKind->setFixedWidth(110);
    FKind->setCurrentIndex(0);
    AddGroupItem(group, QStringLiteral("Data:"), FKind);
    connect(FKind, &QComboBox::activated, this, Guarded([this] { Changed(); }));
  }
  FPreset = new QComboBox(group);
  FPreset->addItems(DateRangePresetCaptions());
  FPreset->setMaxVisibleItems(10);
  FPreset->setFixedWidth(140);
  AddGroupItem(group, caption, FPreset);
  connect(FPreset, &QComboBox::activated, this, Guarded([this](int index) {
            if (index != drpCustom)
              SetPreset(static_cast<TAppDateRangePreset>(index));
          }));
  FFrom = new TAppDateBox(group);
  FFrom->setFixedWidth(110);
  AddGroupItem(group, QStringLiteral("Od:"), FFrom);
  FTo = new TAppDateBox(group);
  FTo->setFixedWidth(110);
  AddGroupItem(group, QStringLiteral("Do:"), FTo);
  connect(FFrom, &QDateEdit::dateChanged, this, Guarded([this] {
            if (FUpdating == 0)
              Correct(true);
          }));
  connect(FTo, &QDateEdit::dateChanged, this, Guarded([this] {
            if (FUpdating == 0)
              Correct(false);
          }));
  SetPreset(preset);
}

QWidget* TAppDateRangeFilter::AddPanel(QWidget* parent, int index) {
  auto* panel = new QWidget(parent);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  if (auto* box = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr)
    box->insertWidget(index >= 0 ? index : -1, panel, 0, Qt::AlignTop);
  else if (parent && parent->layout())
    parent->layout()->addWidget(panel);
  return panel;
}

QDate TAppDateRangeFilter::Today() const {
  // Without a day of its own the filter follows the clock past midnight.
  return FToday.isValid() ? FToday : AppClock::Today();
}

void TAppDateRangeFilter::Changed() {
  if (FUpdating == 0 && OnChange)
    OnChange(this);
}

TAppDateRange TAppDateRangeFilter::Range() const { return TAppDateRange::Make(FFrom->Date(), FTo->Date()); }

void TAppDateRangeFilter::ShowRange(const TAppDateRange& range) {
  FFrom->SetDate(range.DateFrom);
  FTo->SetDate(range.DateTo);
}

void TAppDateRangeFilter::SetRange(const TAppDateRange& range) {
  {
    TUpdating updating(FUpdating);
    FPreset->setCurrentIndex(range.IsAll() ? drpAll : drpCustom);
    ShowRange(range);
  }
  Changed();
}

TAppDateRangePreset TAppDateRangeFilter::Preset() const {
  const int index = FPreset->currentIndex();
  return index < 0 ? drpCustom : static_cast<TAppDateRangePreset>(index);
}

void TAppDateRangeFilter::SetPreset(TAppDateRangePreset preset) {
  {
    TUpdating updating(FUpdating);
    FPreset->setCurrentIndex(preset);
    if (preset != drpCustom)
      ShowRange(TAppDateRange::ForPreset(preset, Today()));
  }
  Changed();
}

int TAppDateRangeFilter::DateKind() const {
  if (!FKind || FKind->currentIndex() < 1)
    return 0;
  return FKind->currentIndex();
}

void TAppDateRangeFilter::SetDateKind(int kind) {
  if (!FKind || kind == DateKind() || kind < 0 || kind >= FKind->count())
    return;
  {
    TUpdating updating(FUpdating);
    FKind->setCurrentIndex(kind);
  }
  Changed();
}

void TAppDateRangeFilter::SetDateFrom(const QDate& date) {
  {
    TUpdating updating(FUpdating);
    FFrom->SetDate(date);
  }
  Correct(true);
}

void TAppDateRangeFilter::SetDateTo(const QDate& date) {
  {
    TUpdating updating(FUpdating);
    FTo->SetDate(date);
  }
  Correct(false);
}

void TAppDateRangeFilter::Correct(bool fromChanged) {
  {
    TUpdating updating(FUpdating);
    FPreset->setCurrentIndex(drpCustom);
    const QDate from = FFrom->Date(), to = FTo->Date();
    if (from.isValid() && to.isValid() && from > to) {
      if (fromChanged)
        FTo->SetDate(from);
      else
        FFrom->SetDate(to);
    }
  }
  Changed();
}
