/*
 * Computes whole-day ranges from presets and keeps a preset combo and two date boxes in agreement
 * with each other. The boxes hold the actual range; the combo only says how it came about. Setters
 * change the controls while FUpdating is raised, so that handlers set off by those changes stay
 * quiet, and then call Changed once to notify the owner. An edit of a single box goes through
 * Correct, which turns the preset to the custom one and keeps the ends in order.
 */
#include "uAppDateRange.h"

#include "uAppClock.h"
#include "uAppDateText.h"
#include "uAppEditors.h"
#include "uAppError.h"
#include "uAppLayout.h"
#include "uAppWindowServices.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Raises the counter for the length of a scope, also when an exception leaves it. A counter rather
// than a flag lets scopes nest, as when the constructor calls SetPreset.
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
  // The captions follow the enum's order because the filter uses the combo index directly as the
  // preset value.
  for (int p = drpAll; p <= drpCustom; ++p)
    captions << DateRangePresetCaption(static_cast<TAppDateRangePreset>(p));
  return captions;
}

// ---------------------------------------------------------------------------
// TAppDateRange

TAppDateRange TAppDateRange::Make(const QDateTime& from, const QDateTime& to) {
  // The time of day is dropped, and an invalid end becomes an open one.
  return {from.isValid() ? from.date() : QDate(), to.isValid() ? to.date() : QDate()};
}

TAppDateRange TAppDateRange::ForPreset(TAppDateRangePreset preset, const QDate& today) {
  const QDate d = today;
  if (!d.isValid())
    return All();
  const QDate month(d.year(), d.month(), 1);
  // Integer division finds the quarter's first month: for August, (8 - 1) / 3 * 3 + 1 = 7, so
  // July.
  const QDate quarter(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
  switch (preset) {
  // The last day is found as the day before the next month's first, which handles month lengths,
  // leap years and December.
  case drpThisMonth: return {month, month.addMonths(1).addDays(-1)};
  case drpLastMonth: {
    // addMonths shortens the day where needed, so 31 March goes to the end of February and not
    // past it.
    const QDate last = d.addMonths(-1);
    const QDate first(last.year(), last.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
  }
  case drpThisQuarter: return {quarter, quarter.addMonths(3).addDays(-1)};
  // In the first quarter this reaches into the year before: from 1 January it gives 1 October to
  // 31 December.
  case drpLastQuarter: return {quarter.addMonths(-3), quarter.addDays(-1)};
  case drpThisYear: return {QDate(d.year(), 1, 1), QDate(d.year(), 12, 31)};
  case drpLastYear: {
    const int year = d.addMonths(-12).year();
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
  }
  case drpAll:
  // A custom range has no dates of its own to compute, so it gives all dates here; SetPreset
  // therefore does not ask for it.
  case drpCustom: break;
  }
  return All();
}

bool TAppDateRange::Contains(const QDate& date) const {
  // A record without a date belongs only to the range of all dates; once either end is set it is
  // left out.
  if (IsAll())
    return true;
  if (!date.isValid())
    return false;
  // Both ends are inclusive.
  if (DateFrom.isValid() && date < DateFrom)
    return false;
  if (DateTo.isValid() && date > DateTo)
    return false;
  return true;
}

bool TAppDateRange::Contains(const QDateTime& date) const {
  // Only the day is compared, so a time late on the last day is still inside the range.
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
// TAppDateRangeFilter

TAppDateRangeFilter::TAppDateRangeFilter(QObject* owner, TAppLayoutGroup* group, const QString& caption,
                                         TAppDateRangePreset preset, const QStringList& dateKinds,
                                         const QDate& today)
    : QObject(owner), FToday(today) {
  if (!group)
    throw EArgumentNilException(QStringLiteral("Filtr dat wymaga grupy układu okna."));
  // Held until the constructor returns, so the SetPreset at its end fills the boxes without
  // notifying anyone.
  TUpdating updating(FUpdating);
  // With fewer than two kinds there is nothing to choose, so FKind stays null and DateKind answers
  // 0.
  if (dateKinds.size() > 1) {
    FKind = new QComboBox(group);
    FKind->addItems(dateKinds);
    FKind->setFixedWidth(110);
    FKind->setCurrentIndex(0);
    group->AddItem(FKind, QStringLiteral("Data:"), ahLeft);
    connect(FKind, &QComboBox::activated, this, Guarded([this] { Changed(); }));
  }
  FPreset = new QComboBox(group);
  FPreset->addItems(DateRangePresetCaptions());
  FPreset->setMaxVisibleItems(10);
  FPreset->setFixedWidth(140);
  group->AddItem(FPreset, caption, ahLeft);
  // activated is emitted only for a choice by the user, so setCurrentIndex in the setters does not
  // come back here. Choosing the custom entry keeps the dates and sends no notice.
  connect(FPreset, &QComboBox::activated, this, Guarded([this](int index) {
            if (index != drpCustom)
              SetPreset(static_cast<TAppDateRangePreset>(index));
          }));
  FFrom = new TAppDateEdit(group);
  FFrom->setFixedWidth(110);
  group->AddItem(FFrom, QStringLiteral("Od:"), ahLeft);
  FTo = new TAppDateEdit(group);
  FTo->setFixedWidth(110);
  group->AddItem(FTo, QStringLiteral("Do:"), ahLeft);
  connect(FFrom, &TAppDateEdit::ValueChanged, this, Guarded([this] {
            if (FUpdating == 0)
              Correct(true);
          }));
  connect(FTo, &TAppDateEdit::ValueChanged, this, Guarded([this] {
            if (FUpdating == 0)
              Correct(false);
          }));
  SetPreset(preset);
}

TAppLayoutGroup* TAppDateRangeFilter::AddPanel(TAppLayoutGroup* parent, int index) {
  TAppLayoutGroup* panel = parent->AddGroup(QString(), ldHorizontal);
  panel->SetShowCaption(false);
  panel->SetShowBorder(false);
  // The caller has to unhide the panel once it has something to show.
  panel->SetHidden(true);
  panel->SetAlignHorz(ahClient);
  panel->SetAlignVert(avTop);
  if (index >= 0)
    parent->MoveElement(panel, index);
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

// The range is read from the boxes, so a preset applied yesterday keeps its dates until it is
// applied again.
TAppDateRange TAppDateRangeFilter::Range() const { return TAppDateRange::Make(FFrom->Date(), FTo->Date()); }

void TAppDateRangeFilter::ShowRange(const TAppDateRange& range) {
  FFrom->SetDate(range.DateFrom);
  FTo->SetDate(range.DateTo);
}

void TAppDateRangeFilter::SetRange(const TAppDateRange& range) {
  {
    TUpdating updating(FUpdating);
    // A given range is shown as custom even when it equals a preset such as this month.
    FPreset->setCurrentIndex(range.IsAll() ? drpAll : drpCustom);
    ShowRange(range);
  }
  // The scope above must end first: while the counter is raised, Changed would swallow this
  // notice.
  Changed();
}

TAppDateRangePreset TAppDateRangeFilter::Preset() const {
  const int index = FPreset->currentIndex();
  // A combo without a selection counts as custom, which makes no claim about the dates in the
  // boxes.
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
  // Choosing the kind already in force changes nothing and sends no notice.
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
    // While the counter is raised the box's own handler does not call Correct; the call below does
    // it once.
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
    // The end just edited wins and the other moves to it: if From becomes 20 May while To is 10
    // May, To becomes 20 May as well. An open end is left alone.
    if (from.isValid() && to.isValid() && from > to) {
      if (fromChanged)
        FTo->SetDate(from);
      else
        FFrom->SetDate(to);
    }
  }
  Changed();
}
