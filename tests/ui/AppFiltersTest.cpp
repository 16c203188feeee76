/*
 * Exercises three filter controls: a drop-down of ticks, a tick list laid over a grid view, and a
 * date range row with presets. The tests drive them both through their methods and through
 * simulated clicks, keys and combo signals, then compare state, Polish captions and notifications.
 * Counters and logs run on through a whole test, so each expected number includes the steps before
 * it and a step can't be moved alone. Dates are passed in or come from a replaced clock, which
 * keeps the preset results independent of the real day.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "uAppCheckList.h"
#include "uAppClock.h"
#include "uAppCodeForm.h"
#include "uAppDateRange.h"
#include "uAppError.h"
#include "uAppLayout.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppFilters : public TUiTest {
protected:
  TAppLayoutControl Window;
  // Must stay below Window: members are initialised in declaration order, and this initialiser
  // calls Window.Root(). Filters that the tests create as locals are destroyed before both
  // members.
  TAppLayoutGroup* Row = TAppDateRangeFilter::AddPanel(Window.Root(), -1);
};

// Short only to keep the date tables readable.
QDate D(int y, int m, int d) { return QDate(y, m, d); }

} // namespace

TEST_F(AppFilters, CheckFilterTicksAndChanges) {
  // The null group is what is refused here. An empty item list is accepted, as the last filter of
  // this test shows.
  EXPECT_THROW(TAppCheckFilter(&Window, nullptr, QStringLiteral("Rodzaj:"), {}, 200), EArgumentNilException);
  int changes = 0;
  TAppCheckFilter filter(&Window, Row, QStringLiteral("Rodzaj:"),
                         {QStringLiteral("Opakowania"), QStringLiteral("Torby")}, 200);
  // Attached after construction, so the count covers only what the test does from here on.
  filter.OnChange = [&](TAppCheckFilter*) { ++changes; };
  EXPECT_EQ(filter.Count(), 2);
  EXPECT_TRUE(filter.AllChecked());
  EXPECT_EQ(filter.Combo()->Text(), QStringLiteral("Opakowania, Torby"));
  // The valid indexes are 0 and 1. One below and one above answer false instead of throwing.
  EXPECT_FALSE(filter.Checked(-1));
  EXPECT_FALSE(filter.Checked(2));

  // Both items start ticked, so this changes nothing and must not notify.
  filter.SetAll(true);
  EXPECT_EQ(changes, 0);
  filter.SetChecked(1, false);
  EXPECT_EQ(changes, 1);
  // Neither call may notify: item 1 is already clear, and index 5 is outside the two items. The
  // count stays at 1.
  filter.SetChecked(1, false);
  filter.SetChecked(5, true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(filter.CheckedCount(), 1);
  // Item 0 is still ticked at this point, so clearing all is a real change and takes the count
  // from 1 to 2.
  filter.SetAll(false);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(filter.Combo()->Text(), QStringLiteral("brak - pusta lista"));

  // A tick by the user in the drop-down: one change.
  Window.show();
  filter.Combo()->showPopup();
  QAbstractItemView* list = filter.Combo()->view();
  // Item 0 was cleared by SetAll(false), so this click ticks it and brings the count to 3.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(filter.Checked(0));

  // With no items, "all checked" holds because nothing is unticked, yet the text is the one used
  // when nothing is ticked.
  TAppCheckFilter empty(&Window, Row, QStringLiteral("Pusty:"), {}, 100);
  EXPECT_TRUE(empty.AllChecked());
  EXPECT_EQ(empty.Combo()->Text(), QStringLiteral("brak - pusta lista"));
}

TEST_F(AppFilters, CheckListToggles) {
  TAppGrid grid(&Window);
  TAppGridView* view = grid.View();
  // The view has to go through Configure first; attaching a handler to a plain grid view throws.
  EXPECT_THROW(TAppCheckList::SetOnChange(view, {}), EInvalidOperation);
  TAppCheckList::Configure(view, QStringLiteral("Rola"));
  // A second Configure must leave the first one standing: still two columns, and the caption stays
  // "Rola", not "Inna".
  TAppCheckList::Configure(view, QStringLiteral("Inna"));
  ASSERT_EQ(view->ColumnCount(), 2);
  EXPECT_EQ(view->Data()->Column(1).Caption, QStringLiteral("Rola"));
  EXPECT_EQ(view->EmptyText(), QStringLiteral("<Brak pozycji>"));
  EXPECT_EQ(view->Data()->Column(0).HeaderHint,
            QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)"));
  std::vector<std::pair<int, bool>> seen;
  TAppCheckList::SetOnChange(view, [&](int index, bool checked) { seen.emplace_back(index, checked); });
  TAppCheckList::SetItems(view, {QStringLiteral("Administrator"), QStringLiteral("Kierowca")});
  EXPECT_EQ(TAppCheckList::Count(view), 2);
  EXPECT_FALSE(TAppCheckList::IsChecked(view, 0));

  TAppCheckList::SetChecked(view, 1, true);
  EXPECT_TRUE(TAppCheckList::IsChecked(view, 1));
  // SetChecked on the list is silent, unlike TAppCheckFilter, where a changed tick notifies even
  // when code sets it.
  EXPECT_TRUE(seen.empty());
  // Writes an empty value into the tick cell, row 1 and column 0. It must read as unticked rather
  // than keep the earlier true.
  TAppCodeForm::SetGridValue(view, 1, 0, QVariant());
  EXPECT_FALSE(TAppCheckList::IsChecked(view, 1));

  grid.resize(300, 200);
  Window.show();
  // Done before the rectangles are taken, because the clicks below need the positions of rows that
  // are already in the view.
  view->Rows()->ApplyPending();
  const QRect check = view->visualRect(view->model()->index(0, 0));
  const QRect text = view->visualRect(view->model()->index(0, 1));
  // One click on the text must not toggle; it takes a click in the tick column or a double click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, text.center());
  EXPECT_TRUE(seen.empty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check.center());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(0, true));
  // The double click lands on the text of row 0, which the previous click ticked, so the logged
  // value is false.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, text.center());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(0, false));
  view->setFocus();
  // The space key carries no row of its own. It acts on row 0, where the mouse was last used, and
  // ticks it again.
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], std::make_pair(0, true));

  TAppCheckList::SetEnabled(view, false);
  EXPECT_FALSE(TAppCheckList::IsEnabled(view));
  // While the list is disabled Toggle returns false and logs nothing, so the log keeps its three
  // entries.
  EXPECT_FALSE(TAppCheckList::Toggle(view, 0));
  EXPECT_FALSE(TAppCheckList::Toggle(view, 5));
  EXPECT_EQ(seen.size(), 3u);
  TAppCheckList::SetEnabled(view, true);
  EXPECT_TRUE(TAppCheckList::Toggle(view, 1));
}

TEST_F(AppFilters, DateRangePresets) {
  struct Case {
    QDate Today;
    TAppDateRangePreset Preset;
    QDate From, To;
  };
  // Both ends are inclusive days. From 31 March 2024 the last month is 1 to 29 February, which
  // covers a shorter month and a leap year. From 10 January 2024 the last quarter is October to
  // December 2023, which crosses the year. The "all" and "custom" presets give two null dates.
  const Case cases[] = {
      {D(2024, 5, 15), drpThisMonth, D(2024, 5, 1), D(2024, 5, 31)},
      {D(2024, 5, 15), drpLastMonth, D(2024, 4, 1), D(2024, 4, 30)},
      {D(2024, 5, 15), drpThisQuarter, D(2024, 4, 1), D(2024, 6, 30)},
      {D(2024, 5, 15), drpLastQuarter, D(2024, 1, 1), D(2024, 3, 31)},
      {D(2024, 5, 15), drpThisYear, D(2024, 1, 1), D(2024, 12, 31)},
      {D(2024, 5, 15), drpLastYear, D(2023, 1, 1), D(2023, 12, 31)},
      {D(2024, 3, 31), drpLastMonth, D(2024, 2, 1), D(2024, 2, 29)},
      {D(2024, 1, 10), drpLastQuarter, D(2023, 10, 1), D(2023, 12, 31)},
      {D(2024, 5, 15), drpAll, QDate(), QDate()},
      {D(2024, 5, 15), drpCustom, QDate(), QDate()},
  };
  for (const Case& c : cases) {
    const TAppDateRange range = TAppDateRange::ForPreset(c.Preset, c.Today);
    EXPECT_EQ(range.DateFrom, c.From) << DateRangePresetCaption(c.Preset).toStdString();
    EXPECT_EQ(range.DateTo, c.To) << DateRangePresetCaption(c.Preset).toStdString();
  }
  // The order matters as much as the words: the filter row test uses preset values as combo
  // indexes, so a caption must sit at the position of its preset.
  EXPECT_EQ(DateRangePresetCaptions(),
            (QStringList{QStringLiteral("Wszystkie daty"), QStringLiteral("Bieżący miesiąc"),
                         QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
                         QStringLiteral("Poprzedni kwartał"), QStringLiteral("Bieżący rok"),
                         QStringLiteral("Poprzedni rok"), QStringLiteral("Inny zakres")}));
}

TEST_F(AppFilters, DateRangeTextAndContains) {
  EXPECT_EQ(TAppDateRange::All().Text(), QStringLiteral("wszystkie daty"));
  // A null date leaves that side open, and the text then names only the other side.
  EXPECT_EQ(TAppDateRange::Make(QDate(), D(2024, 5, 31)).Text(), QStringLiteral("do 31.05.2024"));
  EXPECT_EQ(TAppDateRange::Make(D(2024, 5, 1), QDate()).Text(), QStringLiteral("od 01.05.2024"));
  EXPECT_EQ(TAppDateRange::Make(D(2024, 5, 1), D(2024, 5, 31)).Text(),
            QStringLiteral("01.05.2024 - 31.05.2024"));
  // Times are dropped from both ends. The end is given as 9:00 on 31 May, yet 23:59 that day is
  // still inside and 1 June is not.
  const TAppDateRange may =
      TAppDateRange::Make(QDateTime(D(2024, 5, 1), QTime(10, 0)), QDateTime(D(2024, 5, 31), QTime(9, 0)));
  EXPECT_EQ(may.DateFrom, D(2024, 5, 1));
  EXPECT_TRUE(may.Contains(QDateTime(D(2024, 5, 31), QTime(23, 59))));
  EXPECT_FALSE(may.Contains(D(2024, 6, 1)));
  // A null date is outside a bounded range, but the unbounded range below accepts it.
  EXPECT_FALSE(may.Contains(QDate()));
  EXPECT_TRUE(TAppDateRange::All().Contains(QDate()));
}

TEST_F(AppFilters, DateRangeFilterRow) {
  EXPECT_THROW(TAppDateRangeFilter(&Window, nullptr, QStringLiteral("Okres:"), drpAll, {}),
               EArgumentNilException);
  int changes = 0;
  TAppDateRangeFilter filter(&Window, Row, QStringLiteral("Okres:"), drpThisMonth,
                             {QStringLiteral("Wystawienia"), QStringLiteral("Przyjęcia")}, D(2024, 5, 15));
  filter.OnChange = [&](TAppDateRangeFilter*) { ++changes; };
  ASSERT_NE(filter.KindCombo(), nullptr);
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2024, 5, 1), D(2024, 5, 31)));
  EXPECT_EQ(filter.Preset(), drpThisMonth);
  EXPECT_EQ(filter.DateKind(), 0);

  // A from date after the to date moves the to date; the preset shows "Inny zakres".
  filter.SetDateFrom(D(2024, 6, 10));
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2024, 6, 10), D(2024, 6, 10)));
  EXPECT_EQ(filter.Preset(), drpCustom);
  EXPECT_EQ(changes, 1);
  // The mirror case: 1 June lies before the from date of 10 June, so the from date is pulled back
  // to 1 June.
  filter.SetDateTo(D(2024, 6, 1));
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2024, 6, 1), D(2024, 6, 1)));
  // The user typing into the to box.
  filter.ToEdit()->setText(QStringLiteral("20.06.2024"));
  filter.ToEdit()->Commit();
  EXPECT_EQ(filter.Range().DateTo, D(2024, 6, 20));
  // Three edits give three changes. Moving the opposite box along with the edited one doesn't add
  // a notification.
  EXPECT_EQ(changes, 3);

  filter.SetRange(TAppDateRange::All());
  EXPECT_EQ(filter.Preset(), drpAll);
  EXPECT_TRUE(filter.Range().IsAll());
  EXPECT_EQ(changes, 4);

  // Two kinds were given, so 0 and 1 are valid. Only this first call counts, from 4 to 5; the
  // repeat and the indexes 2 and -1 are ignored.
  filter.SetDateKind(1);
  EXPECT_EQ(filter.DateKind(), 1);
  filter.SetDateKind(1);
  filter.SetDateKind(2);
  filter.SetDateKind(-1);
  EXPECT_EQ(changes, 5);

  // The user choosing "Inny zakres" changes nothing; another preset fills the boxes.
  filter.PresetCombo()->setCurrentIndex(drpCustom);
  // Emitted by hand because QComboBox sends activated only for a user's choice, not for
  // setCurrentIndex.
  Q_EMIT filter.PresetCombo()->activated(drpCustom);
  EXPECT_EQ(changes, 5);
  filter.PresetCombo()->setCurrentIndex(drpLastYear);
  Q_EMIT filter.PresetCombo()->activated(drpLastYear);
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2023, 1, 1), D(2023, 12, 31)));
  EXPECT_EQ(changes, 6);

  // With a single date kind there is nothing to choose, so no kind combo is made and callers must
  // expect null.
  TAppDateRangeFilter single(&Window, Row, QStringLiteral("Okres:"), drpAll, {QStringLiteral("Daty")});
  EXPECT_EQ(single.KindCombo(), nullptr);
  EXPECT_EQ(single.DateKind(), 0);

  // A filter row put at the top of its parent.
  TAppLayoutGroup* top = TAppDateRangeFilter::AddPanel(Window.Root(), 0);
  EXPECT_EQ(Window.Root()->IndexOf(top), 0);
  EXPECT_TRUE(top->Hidden());
  EXPECT_EQ(top->Direction(), ldHorizontal);
  EXPECT_EQ(FindLayoutItem(filter.PresetCombo())->Caption(), QStringLiteral("Okres:"));
}

TEST_F(AppFilters, PresetsWithoutAGivenDayFollowTheClock) {
  // Captured by reference, so assigning to it later moves the clock. It is declared before the
  // hook and therefore outlives it.
  QDateTime now(D(2024, 5, 31), QTime(23, 59));
  const TScopedHook clock(AppClock::Source, AppClock::SetSource, [&] { return now; });
  TAppDateRangeFilter filter(&Window, Row, QStringLiteral("Okres:"), drpThisMonth, {});
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2024, 5, 1), D(2024, 5, 31)));
  now = QDateTime(D(2024, 6, 1), QTime(0, 1));
  // Two minutes after the first reading the month has changed. Setting the same preset again must
  // work the range out anew, giving June instead of May.
  filter.SetPreset(drpThisMonth);
  EXPECT_EQ(filter.Range(), TAppDateRange::Make(D(2024, 6, 1), D(2024, 6, 30)));
  // A day given at construction stays.
  TAppDateRangeFilter fixed(&Window, Row, QStringLiteral("Okres:"), drpThisMonth, {}, D(2024, 5, 15));
  // The clock now says 1 June, but the given 15 May still decides, so the range remains May.
  fixed.SetPreset(drpThisMonth);
  EXPECT_EQ(fixed.Range(), TAppDateRange::Make(D(2024, 5, 1), D(2024, 5, 31)));
}

} // namespace WASTRIX_TEST_UNIT
