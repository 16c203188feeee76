/*
 * Exercises the list control as the windows use it: cells are written through the static helpers
 * of TAppCodeForm, and sorting, searching, grouping and sums then act on what the view shows. Two
 * numberings must be kept apart: records and logical columns stay as they were made, while view
 * rows and column places change with each of these operations. The fixture gives every test a new
 * grid whose hidden column 0 holds the ids by which records are found again. Later tests put grids
 * into whole windows and check the search box, searchable combo boxes, window scale and the
 * borders between parent and child windows.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "GridUserKit.h"

#include "uAppCodeForm.h"
#include "uAppError.h"
#include "uAppGrid.h"
#include "uAppGridGrouping.h"
#include "uAppGridLayout.h"
#include "uAppGridSearch.h"
#include "uAppLayout.h"
#include "uAppScale.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace WASTRIX_TEST_UNIT {

namespace {

// The tests name columns by number: 0 "Nr" (hidden key), 1 "Kod", 2 "Gmina", 3 "Masa [Mg]", 4
// "Liczba kart". A column that a test adds to this grid starts at 5.
class AppGrid : public TUiTest {
protected:
  // A small register list: key "Nr", a name, a mass and a count.
  void Fill(const std::vector<std::tuple<QString, QString, double, int>>& rows) {
    // Inside the bracket the view holds its updates back, so the whole fill reaches it as one
    // change.
    View()->BeginUpdate();
    TAppCodeForm::SetGridRowCount(View(), static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      // Ids start at 1, since 0 is what FocusedGridId gives when there is no id. Record i
      // therefore has the id i + 1.
      TAppCodeForm::SetGridValue(View(), i, 0, i + 1);
      TAppCodeForm::SetGridValue(View(), i, 1, std::get<0>(rows[static_cast<std::size_t>(i)]));
      TAppCodeForm::SetGridValue(View(), i, 2, std::get<1>(rows[static_cast<std::size_t>(i)]));
      TAppCodeForm::SetGridValue(View(), i, 3, std::get<2>(rows[static_cast<std::size_t>(i)]));
      TAppCodeForm::SetGridValue(View(), i, 4, std::get<3>(rows[static_cast<std::size_t>(i)]));
    }
    View()->EndUpdate();
  }
  void SetUp() override {
    TUiTest::SetUp();
    // The grid has no parent and stays hidden. A test that clicks, scrolls or looks at pixels has
    // to show it first.
    Grid = std::make_unique<TAppGrid>();
    Grid->resize(600, 300);
    TAppCodeForm::PrepareGridView(View());
    TAppCodeForm::AddGridColumn(View(), QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
    TAppCodeForm::AddGridColumn(View(), QStringLiteral("Kod"), TAppValueType::String, 80, false);
    TAppCodeForm::AddGridColumn(View(), QStringLiteral("Gmina"), TAppValueType::String, 120, false);
    const int mass =
        TAppCodeForm::AddGridColumn(View(), QStringLiteral("Masa [Mg]"), TAppValueType::Float, 80, false);
    TAppCodeForm::SetGridColumnFormat(View(), mass, QStringLiteral("0.0000"));
    TAppCodeForm::AddGridColumn(View(), QStringLiteral("Liczba kart"), TAppValueType::Integer, 60, false);
  }
  TAppGridView* View() const { return Grid->View(); }
  std::unique_ptr<TAppGrid> Grid;
};

} // namespace

TEST_F(AppGrid, PreparedViewAndDateCells) {
  EXPECT_EQ(View()->EmptyText(), QStringLiteral("<Brak danych>"));
  EXPECT_EQ(View()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(View()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(View()->GroupingAllowed());
  EXPECT_TRUE(View()->ColumnMovingAllowed());
  EXPECT_FALSE(View()->IsColumnVisible(0)); // the hidden key column
  // It takes no room, also while the later columns are fitted.
  EXPECT_EQ(View()->horizontalHeader()->sectionPosition(1), 0);

  const int date = TAppCodeForm::AddGridDateColumn(View(), QStringLiteral("Data"), 90);
  const int stamp = TAppCodeForm::AddGridDateTimeColumn(View(), QStringLiteral("Utworzono"), 120);
  TAppCodeForm::SetGridRowCount(View(), 2);
  // An invalid QDate is stored as a null value and shown as an empty cell, not as some default
  // date.
  TAppCodeForm::SetGridDate(View(), 0, date, QDate());
  TAppCodeForm::SetGridDate(View(), 1, date, QDate(2024, 5, 15));
  TAppCodeForm::SetGridDate(View(), 1, stamp, QDateTime(QDate(2024, 5, 15), QTime(8, 30)));
  EXPECT_TRUE(TAppCodeForm::GetGridValue(View(), 0, date).isNull());
  EXPECT_EQ(View()->Data()->DisplayText(0, date), QString());
  EXPECT_EQ(View()->Data()->DisplayText(1, date), QStringLiteral("15.05.2024"));
  EXPECT_EQ(View()->Data()->DisplayText(1, stamp), QStringLiteral("15.05.2024 08:30"));
  EXPECT_EQ(TAppCodeForm::GridRowCount(View()), 2);
}

TEST_F(AppGrid, FocusedIdAndSelectById) {
  Fill({{"A", "Kraków", 1.5, 1}, {"B", "Gdańsk", 2.25, 2}, {"C", "Łódź", 3, 3}});
  // Filling focuses nothing. "No row" is -1 and "no id" is 0, and callers have to tell the two
  // apart.
  EXPECT_EQ(TAppCodeForm::FocusedGridRow(View()), -1);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 0);

  // The arguments are the view, the id and the column that holds the ids. Id 2 is record 1.
  EXPECT_TRUE(TAppCodeForm::SelectGridRowById(View(), 2, 0));
  EXPECT_EQ(TAppCodeForm::FocusedGridRow(View()), 1);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 2);
  EXPECT_EQ(View()->selectionModel()->selectedRows().size(), 1);

  // An unknown id gives false and leaves the focus where it was.
  EXPECT_FALSE(TAppCodeForm::SelectGridRowById(View(), 99, 0));
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 2);

  // A cell that is no whole number is no id.
  const std::pair<QVariant, int> cells[] = {
      {QStringLiteral("abc"), 0},   {QString(), 0}, {QVariant(), 0}, {QStringLiteral("2,5"), 0},
      {QStringLiteral(" 17 "), 17}, {2.5, 2},       {3.5, 4},        {qlonglong(42), 42}};
  for (const auto& [cell, id] : cells) {
    // Record 1 is focused, so its key cell is what FocusedGridId reads. Numbers with a fraction
    // round half to even, 2.5 to 2 and 3.5 to 4, while the text "2,5" is no number here and gives
    // 0.
    TAppCodeForm::SetGridValue(View(), 1, 0, cell);
    EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), id) << cell.toString().toStdString();
  }
}

TEST_F(AppGrid, FillInBracketSendsOneReset) {
  // Both spies have to exist before the bracket opens, or they would miss signals sent while
  // filling.
  QSignalSpy resets(View()->model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(View()->model(), &QAbstractItemModel::dataChanged);
  View()->BeginUpdate();
  TAppCodeForm::SetGridRowCount(View(), 10000);
  for (int i = 0; i < 10000; ++i) {
    TAppCodeForm::SetGridValue(View(), i, 0, i + 1);
    TAppCodeForm::SetGridValue(View(), i, 1, QStringLiteral("K%1").arg(i));
  }
  View()->EndUpdate();
  // 20000 cell writes end in a single reset and no dataChanged, so the cost of telling the view
  // does not grow with the number of cells.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(View()->model()->rowCount(), 10000);
}

TEST_F(AppGrid, QueriesApplyPendingChanges) {
  Fill({{"A", "x", 1, 1}, {"B", "y", 2, 2}, {"C", "z", 3, 3}});
  View()->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder); // C, B, A
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(View(), 1, 0));
  // A single write outside a bracket: the row order follows at the next query.
  TAppCodeForm::SetGridValue(View(), 0, 1, QStringLiteral("D"));
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(View(), 1, 0));
  // With "D" the record moves from the last row to the first. Looking it up in the order from
  // before the write would have focused row 2, which by then holds another record.
  EXPECT_EQ(View()->currentIndex().row(), 0);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 1);
}

TEST_F(AppGrid, FocusFollowsItsRecordThroughSortSearchAndGrouping) {
  Fill({{"B", "Kraków", 1, 1}, {"A", "Gdańsk", 2, 1}, {"C", "Kraków", 3, 2}, {"D", "Gdańsk", 4, 2}});
  Grid->show();
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(View(), 3, 0)); // "C"
  // The user clicks the header of "Kod" twice: descending.
  const QHeaderView* header = View()->horizontalHeader();
  // A point 5 pixels inside the section of "Kod", in the coordinates of the header's viewport,
  // which is the widget that takes the clicks.
  const QPoint kod(header->sectionViewportPosition(1) + 5, 5);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kod);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kod);
  EXPECT_EQ(View()->Rows()->SortOrder(), Qt::DescendingOrder);
  // The focused record was on row 2 while the rows stood unsorted and is now on row 1: the focus
  // went with the record and not with the row number.
  EXPECT_EQ(View()->currentIndex().row(), 1); // D, C, B, A
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 3);

  View()->Rows()->SetSearchText(QStringLiteral("kra"));
  // "kra" finds the two records from Kraków, whatever the case of the letters. The focused one is
  // among them and stays focused.
  EXPECT_EQ(View()->model()->rowCount(), 2);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 3);

  View()->GroupBy({4});
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 3);
  // Group rows shift the data rows down, so keeping the old row number could have put the focus on
  // a group row.
  EXPECT_EQ(View()->Rows()->RowKind(View()->currentIndex().row()), TAppGridRowKind::Data);

  // A focused group row is no record.
  View()->setCurrentIndex(View()->model()->index(0, 1));
  EXPECT_EQ(View()->Rows()->RowKind(0), TAppGridRowKind::Group);
  EXPECT_EQ(TAppCodeForm::FocusedGridRow(View()), -1);
  // A group row stands for several records, so both queries give -1 and the id falls back to 0.
  EXPECT_EQ(FocusedRecordIndex(View()), -1);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 0);
}

TEST_F(AppGrid, FooterAndGroupSums) {
  const int own =
      TAppCodeForm::AddGridColumn(View(), QStringLiteral("Kwota"), TAppValueType::Currency, 80, false);
  Fill({{"A", "Kraków", 1.5, 1}, {"B", "Gdańsk", 2.25, 2}, {"C", "Kraków", 0.125, 3}});
  for (int i = 0; i < 3; ++i)
    TAppCodeForm::SetGridValue(View(), i, own, 1000.5 * (i + 1));
  // The amounts were written after Fill had closed its bracket, so they are still pending. The
  // footer is read directly below and needs them applied first.
  View()->Rows()->ApplyPending();
  const TAppGridFooter* footer = Grid->Footer();
  EXPECT_TRUE(View()->FooterVisible());
  // 1.5 + 2.25 + 0.125 = 3.875, written in the column's own format with four decimals.
  EXPECT_EQ(footer->Text(3), QStringLiteral("3,8750"));
  EXPECT_EQ(footer->Text(4), QStringLiteral("6"));
  // 1000.5 * (1 + 2 + 3) = 6003. The thousands are set off by a no-break space, not by a plain
  // one.
  EXPECT_EQ(footer->Text(own), QStringLiteral("6\u00A0003,00"));
  EXPECT_EQ(footer->Text(1), QString());
  EXPECT_EQ(View()->GroupFooters, TAppGroupFooters::VisibleWhenExpanded);
  Grid->show();
  // The sums are painted under their columns, in step with the header.
  const auto paintedIn = [&](int column) {
    const QImage image = Grid->Footer()->grab().toImage();
    // The footer and the view's viewport have different origins. Mapping one into the other gives
    // the offset that turns a column's place in the view into a place in the footer's picture.
    const QPoint at = Grid->Footer()->mapFromGlobal(View()->viewport()->mapToGlobal(QPoint(0, 0)));
    const int left = at.x() + View()->horizontalHeader()->sectionViewportPosition(column);
    // One pixel near the cell's left edge serves as the background, and each pixel that differs
    // from it counts as painted. The margins of 2 pixels keep the edges of the cell out of the
    // count.
    const QRgb background = image.pixel(left + 2, image.height() / 2 + 3);
    int inked = 0;
    for (int x = left + 2; x < left + View()->columnWidth(column) - 2; ++x)
      for (int y = 2; y < image.height() - 1; ++y)
        inked += image.pixel(x, y) != background ? 1 : 0;
    return inked;
  };
  EXPECT_GT(paintedIn(3), 0);
  EXPECT_EQ(paintedIn(1), 0);

  View()->GroupBy({2});
  // Gdańsk: group row, one record, footer; then Kraków with two.
  const TAppGridRows* rows = View()->Rows();
  // Gdańsk takes 3 rows (group, one record, footer) and Kraków 4 (group, two records, footer), 7
  // in all.
  ASSERT_EQ(rows->RowCount(), 7);
  EXPECT_EQ(rows->RowKind(0), TAppGridRowKind::Group);
  EXPECT_EQ(rows->GroupRowText(0), QStringLiteral("Gmina: Gdańsk"));
  EXPECT_EQ(rows->RowKind(2), TAppGridRowKind::GroupFooter);
  // Row 6 is the footer of Kraków and sums its own records only: 1.5 + 0.125 = 1.625 here, and 1 +
  // 3 = 4 in the next column.
  EXPECT_EQ(rows->index(6, 3).data().toString(), QStringLiteral("1,6250"));
  EXPECT_EQ(rows->index(6, 4).data().toString(), QStringLiteral("4"));
  EXPECT_EQ(footer->Text(3), QStringLiteral("3,8750"));

  // A closed group hides its rows and its footer.
  View()->Rows()->SetExpanded(3, false);
  // Row 3 is the group row of Kraków. Closing it takes away its two records and its footer, 7 - 3
  // = 4.
  EXPECT_EQ(rows->RowCount(), 4);

  // A sum item of the window's own replaces the automatic one; a position
  // column switches the automatic sums off.
  View()->FooterItems.push_back({own, TAppSummaryKind::Count, QString(), false, 7});
  // The item was put straight into the list, so the footer has to be rebuilt by hand to take it
  // in. It counts the records, hence 3 in place of the sum.
  RebuildGridSummaries(View());
  EXPECT_EQ(footer->Text(own), QStringLiteral("3"));
  TAppCodeForm::AddGridColumn(View(), QStringLiteral("Pozycja"), TAppValueType::String, 0, false);
  EXPECT_EQ(footer->Text(3), QString());
  // Only the automatic sums are gone; the window's own item is still in the list.
  EXPECT_EQ(View()->FooterItems.size(), 1u);
  DisableGridSummaries(View());
  EXPECT_TRUE(GridSummariesDisabled(View()));
}

TEST_F(AppGrid, SummableColumnsByCaptionAndType) {
  struct Case {
    const char* Caption;
    TAppValueType Type;
    bool Summed;
  };
  // The type decides first: "Liczba" as text is not summed although "Liczba kart" as a number is.
  // Then the caption counts: prices, rates, balances, shares and thresholds would make no sense as
  // a sum. Small differences matter, as "Dni" is summed and "Dni robocze" is not, and "VAT 23%" is
  // summed while "Udział %" is not.
  const Case cases[] = {
      {"Kwota", TAppValueType::Currency, true},       {"Masa [Mg]", TAppValueType::Float, true},
      {"Liczba kart", TAppValueType::Integer, true},  {"Rok", TAppValueType::Integer, false},
      {"Dni", TAppValueType::Integer, true},          {"Dni robocze", TAppValueType::Integer, false},
      {"Cena netto", TAppValueType::Currency, false}, {"Stawka VAT", TAppValueType::Float, false},
      {"Saldo", TAppValueType::Currency, false},      {"Udział %", TAppValueType::Float, false},
      {"Próg", TAppValueType::Float, false},          {"VAT 23%", TAppValueType::Float, true},
      {"% odzysku", TAppValueType::Float, false},     {"ILOŚĆ SZTUK", TAppValueType::Integer, true},
      {"Nazwa", TAppValueType::String, false},        {"Liczba", TAppValueType::String, false},
      {"Data", TAppValueType::DateTime, false},       {"Stan min.", TAppValueType::Float, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSummableCaption(QString::fromUtf8(c.Caption), c.Type), c.Summed) << c.Caption;
  EXPECT_FALSE(IsSummableColumn(View(), 0)); // hidden key column
  EXPECT_TRUE(IsSummableColumn(View(), 4));
  // Column 4 was just found summable, so the exclusion alone turns the answer round.
  ExcludeColumnFromSummaries(View(), 4);
  EXPECT_FALSE(IsSummableColumn(View(), 4));
  EXPECT_EQ(AutoSummaryFormat(View(), 3), QStringLiteral("0.0000"));
  const int plain =
      TAppCodeForm::AddGridColumn(View(), QStringLiteral("Masa"), TAppValueType::Float, 0, false);
  // Column 3 has a format of its own and lends it to its sum. This column was given none, so the
  // sum falls back to the general format.
  EXPECT_EQ(AutoSummaryFormat(View(), plain), QStringLiteral(",0.####"));
}

TEST_F(AppGrid, LogicalColumnsSurviveMovedColumns) {
  Fill({{"A", "Kraków", 1, 1}});
  // After both moves the columns stand as 2, 4, 0, 1, 3 from left to right. The checks below must
  // still find each by the number it was created with.
  View()->MoveColumn(2, 0);
  View()->MoveColumn(4, 1);
  EXPECT_EQ(GridColumnByOrder(View(), 0), 0);
  // The reverse question: where column 2 stands now, which is place 0.
  EXPECT_EQ(GridColumnIndexByOrder(View(), 2), 0);
  EXPECT_EQ(TAppCodeForm::GetGridValue(View(), 0, 1).toString(), QStringLiteral("A"));
  TAppCodeForm::SetGridValue(View(), 0, 2, QStringLiteral("Łódź"));
  EXPECT_EQ(View()->model()->index(0, 2).data().toString(), QStringLiteral("Łódź"));
  // The columns are numbered 0 to 4. A number outside that range gives -1 and does not throw.
  EXPECT_EQ(GridColumnByOrder(View(), 5), -1);
  EXPECT_EQ(GridColumnByOrder(View(), -1), -1);
}

TEST_F(AppGrid, RemarksGrid) {
  TAppGrid remarks;
  TAppCodeForm::PrepareGridView(remarks.View());
  TAppCodeForm::AddRemarksColumns(remarks.View(), 100);
  EXPECT_EQ(remarks.View()->EmptyText(), QStringLiteral("<Brak uwag>"));
  EXPECT_TRUE(remarks.View()->AutoRowHeight());
  // The second list sets the number of rows. The first has one entry fewer, so the first cell of
  // the second row stays empty.
  TAppCodeForm::FillRemarksGrid(remarks.View(), {QStringLiteral("Uwaga")},
                                {QStringLiteral("Pierwsza"), QStringLiteral("Druga")});
  ASSERT_EQ(TAppCodeForm::GridRowCount(remarks.View()), 2);
  EXPECT_EQ(TAppCodeForm::GetGridValue(remarks.View(), 0, 0).toString(), QStringLiteral("Uwaga"));
  EXPECT_EQ(TAppCodeForm::GetGridValue(remarks.View(), 1, 0).toString(), QString());
  EXPECT_EQ(TAppCodeForm::GetGridValue(remarks.View(), 1, 1).toString(), QStringLiteral("Druga"));
}

TEST_F(AppGrid, CodeFormGridStretchesAndGroups) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  TAppLayoutGroup* group = form.AddGroup(form.Body(), QStringLiteral("Lista"), ldVertical);
  TAppGridView* view = nullptr;
  TAppGrid* grid = form.AddGrid(group, view, 200);
  // AddGrid hands the view back through its reference parameter, so view is null until that call.
  ASSERT_EQ(view, grid->View());
  EXPECT_EQ(FindLayoutItem(grid)->AlignVert(), avClient);
  // The stretching also reaches the enclosing group; a grid filling a group that keeps its own
  // height would gain no room.
  EXPECT_EQ(group->AlignVert(), avClient);
  EXPECT_EQ(view->EmptyText(), QStringLiteral("<Brak danych>"));
  EXPECT_FALSE(StretchGridItem(grid));
  // The grid already fills its place, so the call above had nothing to do. Putting it at the top
  // gives the next call something to change.
  FindLayoutItem(grid)->SetAlignVert(avTop);
  EXPECT_TRUE(StretchGridItem(grid));
  EXPECT_EQ(GroupGrids(&form), 1);
  EXPECT_TRUE(view->GroupingAllowed());
  EXPECT_EQ(grid->GroupBox()->HintText(),
            QStringLiteral("Przeciągnij tutaj nagłówek kolumny, aby pogrupować według niej"));

  // The showing handler prepares the grids, restores layouts and attaches
  // type-to-search at the window's first show.
  TAppGridGrouping::Initialize();
  auto* combo = new TAppFilterCombo(&form);
  combo->addItems({QStringLiteral("a")});
  form.AddItem(group, combo, QStringLiteral("Gmina:"), ahLeft);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Nazwa"), TAppValueType::String, 0, false);
  // Nothing is attached by hand here. That the three lookups below succeed is the work of the
  // handler that runs when the window is shown.
  form.show();
  EXPECT_NE(TAppGridLayoutSaver::Find(&form), nullptr);
  EXPECT_NE(TAppGridHeaderMenu::Find(view), nullptr);
  EXPECT_NE(TAppSearchCombo::Find(combo), nullptr);
  form.hide();
  // This fixture does not clear the settings of the lists as the one for layouts does, so the test
  // removes the branch itself.
  AppSettings::DeleteKey(QString::fromLatin1(AppSettings::ProgramRoot) + QStringLiteral("\\Listy"));
}

TEST_F(AppGrid, WheelMovesTheFocusedRow) {
  Fill({{"A", "x", 1, 1}, {"B", "y", 2, 2}, {"C", "z", 3, 3}});
  Grid->show();
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(View(), 1, 0));
  // One notch of a wheel is 120 units, so -240 is two notches down and moves the focus from id 1
  // to id 3.
  QWheelEvent down(QPointF(10, 10), View()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                   QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(View()->viewport(), &down);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 3);
}

TEST_F(AppGrid, TheSearchOutlivingItsBoxSeesTheBoxGoSafely) {
  TAppLayoutControl window;
  TAppGridSearch search(&window, window.Root(), {View()}, 200);
  // A window whose widgets go before the search (a tab page freed by its host).
  delete search.Edit();
  // The search notices that its box is gone and gives null instead of a dead pointer; its text
  // then reads as empty.
  EXPECT_EQ(search.Edit(), nullptr);
  EXPECT_EQ(search.Text(), QString());
}

// A window goes with its search as it is: no window frees its search first.
TEST_F(AppGrid, AWindowGoesWithItsSearchWhateverTheBoxHolds) {
  const struct {
    const char* Name;
    bool Focused;
    QString Typed; // left waiting for the timer
  } cases[] = {
      {"idle", false, {}},
      {"focused", true, {}},
      {"focused and typed", true, QStringLiteral("ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = std::make_unique<TAppCodeForm>(nullptr, QStringLiteral("Lista"), QString());
    TAppGridView* view = nullptr;
    form->AddGrid(form->Body(), view, 100);
    TAppCodeForm::AddGridColumn(view, QStringLiteral("Nazwa"), TAppValueType::String, 100, false);
    // The search is created with the form as its owner and nothing here deletes it. The QPointer
    // turns null at the moment it is destroyed.
    QPointer<TAppGridSearch> search = new TAppGridSearch(form.get(), form->Body(), {view}, 200);
    form->show();
    form->activateWindow();
    // Keyboard focus needs an active window, so the focused cases would mean nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    if (c.Focused)
      search->Edit()->setFocus();
    QTest::keyClicks(search->Edit(), c.Typed);
    // Typing starts the timer, and an empty Typed sends no key at all. In the last case the window
    // is therefore destroyed while a search is still waiting.
    EXPECT_EQ(search->TimerActive(), !c.Typed.isEmpty());
    form.reset();
    EXPECT_TRUE(search.isNull());
    // Gives events left in the queue the chance to run, so that one aimed at the destroyed search
    // would show up in this case and not in a later one.
    QCoreApplication::processEvents();
  }
}

TEST_F(AppGrid, QuickSearchWaitsAndClears) {
  Fill({{"Abc", "Kraków", 1, 1}, {"Xyz", "Gdańsk", 2, 2}, {"Aby", "Łódź", 3, 3}});
  TAppLayoutControl window;
  TAppLayoutGroup* row = window.Root();
  // A search without a layout group to put its box in is refused right in the constructor.
  EXPECT_THROW(TAppGridSearch(&window, nullptr, {View()}, 200), EArgumentNilException);
  TAppGridSearch search(&window, row, {View()}, 200);
  EXPECT_EQ(TAppGridSearch::Find(&window), &search);
  QSignalSpy resets(View()->model(), &QAbstractItemModel::modelReset);
  QTest::keyClicks(search.Edit(), QStringLiteral("ab"));
  EXPECT_TRUE(search.TimerActive());
  // The text is in the box, but the rows stay as they are until the 200 ms are over.
  EXPECT_EQ(resets.count(), 0);
  // Two keystrokes lead to one reset: the filter is applied once for the finished text and not
  // once for each key.
  EXPECT_TRUE(QTest::qWaitFor([&] { return resets.count() == 1; }, 2000));
  EXPECT_EQ(View()->model()->rowCount(), 2);

  // Blanks around the text are ignored; Enter applies at once.
  search.Edit()->setText(QStringLiteral("  KRAK "));
  QTest::keyClick(search.Edit(), Qt::Key_Return);
  // Enter also stops the timer that setText started, so the same text is not applied a second
  // time.
  EXPECT_FALSE(search.TimerActive());
  EXPECT_EQ(View()->model()->rowCount(), 1);
  // The same text again writes nothing.
  const int before = resets.count();
  search.Apply();
  EXPECT_EQ(resets.count(), before);

  QTest::keyClick(search.Edit(), Qt::Key_Escape);
  EXPECT_EQ(search.Edit()->text(), QString());
  // Esc empties the box and applies that at once as well; there is no wait before the three rows
  // are back.
  EXPECT_EQ(View()->model()->rowCount(), 3);

  // A view added while a text is in the box is filtered at once.
  search.SetText(QStringLiteral("xyz"));
  TAppGrid other;
  TAppCodeForm::PrepareGridView(other.View());
  TAppCodeForm::AddGridColumn(other.View(), QStringLiteral("Nazwa"), TAppValueType::String, 0, false);
  TAppCodeForm::SetGridRowCount(other.View(), 2);
  TAppCodeForm::SetGridValue(other.View(), 0, 0, QStringLiteral("xyz"));
  TAppCodeForm::SetGridValue(other.View(), 1, 0, QStringLiteral("abc"));
  search.AddView(other.View());
  EXPECT_EQ(other.View()->model()->rowCount(), 1);
}

TEST_F(AppGrid, SearchNeverMatchesCheckColumns) {
  TAppGrid grid;
  TAppCodeForm::PrepareGridView(grid.View());
  const int flag =
      TAppCodeForm::AddGridColumn(grid.View(), QStringLiteral("Aktywny"), TAppValueType::Boolean, 0, false);
  TAppCodeForm::AddGridColumn(grid.View(), QStringLiteral("Nazwa"), TAppValueType::String, 0, false);
  TAppCodeForm::SetGridRowCount(grid.View(), 1);
  TAppCodeForm::SetGridValue(grid.View(), 0, flag, true);
  TAppCodeForm::SetGridValue(grid.View(), 0, 1, QStringLiteral("x"));
  grid.View()->UpdateSearchColumns();
  // The other column holds only "x", which contains none of these words. A row that stayed would
  // have to come from the check column.
  for (const char* text : {"true", "1", "tak"}) {
    grid.View()->Rows()->SetSearchText(QString::fromLatin1(text));
    EXPECT_EQ(grid.View()->model()->rowCount(), 0) << text;
  }
}

TEST_F(AppGrid, SearchComboHighlightsFirstMatch) {
  QWidget window;
  auto* combo = new TAppFilterCombo(&window);
  combo->addItems({QStringLiteral("Gdańsk"), QStringLiteral("Kraków"), QStringLiteral("Krosno")});
  auto* plain = new QComboBox(&window);
  plain->addItems({QStringLiteral("a")});
  // A plain QComboBox is turned down with null, so AttachAll can go over a whole window and leave
  // such boxes alone.
  EXPECT_EQ(TAppSearchCombo::Attach(plain), nullptr); // no incremental filtering
  TAppSearchCombo::AttachAll(&window);
  TAppSearchCombo* search = TAppSearchCombo::Find(combo);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(TAppSearchCombo::Attach(combo), search);
  EXPECT_EQ(TAppSearchCombo::Find(plain), nullptr);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  combo->setFocus();
  // The box may already show an item's text; the typed letters must stand alone to match.
  combo->clearEditText();
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("kr"));
  // The index counts the combo's items and not the lines of the popup. "kr" leaves Kraków and
  // Krosno, and the first of them is item 1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return search->HighlightedIndex() == 1; }, 2000));
  EXPECT_EQ(search->HighlightedIndex(), 1);
  // While the popup is open the keys go to it and not to the edit line, so this is where the test
  // sends them.
  QTest::keyClick(combo->completer()->popup(), Qt::Key_Return);
  EXPECT_EQ(combo->currentIndex(), 1);

  // A highlight the user moved is kept by Enter.
  combo->clearEditText();
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("kr"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return search->HighlightedIndex() == 1; }, 2000));
  QTest::keyClick(combo->completer()->popup(), Qt::Key_Down);
  EXPECT_EQ(search->HighlightedIndex(), 2);
  QTest::keyClick(combo->completer()->popup(), Qt::Key_Return);
  EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(AppGrid, RowHeightsFollowTheWindowScale) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 200);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Kod"), TAppValueType::String, 80, false);
  TAppCodeForm::SetGridRowCount(view, 2);
  form.AfterConstruction();
  const int designed = view->rowHeight(0);
  // The part of a row that is not text. It must be above zero, or the check of the scaled padding
  // below could not fail.
  const int padding = designed - view->fontMetrics().height();
  ASSERT_GT(padding, 0);
  // The scales go up, down and up again. Heights worked out from the previous height would gather
  // rounding errors on the way, so each must match the height designed at 100 %.
  for (int scale : {125, 150, 100, 150}) {
    SetWindowScale(scale, false);
    EXPECT_EQ(view->rowHeight(0), MulDiv(designed, scale, 100)) << scale;
    // The font's height is rounded on its own at each scale, which the 2 pixels allow for.
    EXPECT_GE(view->rowHeight(0) - view->fontMetrics().height(), MulDiv(padding, scale, 100) - 2) << scale;
  }
}

TEST_F(AppGrid, AShortWindowShrinksTheListInsteadOfScrollingTheLinesBelowItAway) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  TAppGridView* view = nullptr;
  TAppGrid* grid = form.AddGrid(form.Body(), view, 360);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Kod"), TAppValueType::String, 80, false);
  TAppCodeForm::SetGridRowCount(view, 20);
  // A wrapping line, as the lists' details lines are.
  TAppLabel* details = form.AddLabel(form.Body(), QStringLiteral("Szczegóły karty"), false);
  details->setWordWrap(true);
  form.AfterConstruction();
  form.SetStatus(QStringLiteral("Kart: 20."), false);
  form.show();
  // This is the box that would scroll if the content did not fit. The test wants the list to give
  // way first.
  auto* box = form.findChild<TAppScrollBox*>();
  ASSERT_TRUE(box);
  for (int scale : {100, 150}) {
    SetWindowScale(scale, false);
    // The window is 330 high where the grid alone was designed for 360, so something has to give.
    // Both sizes are scaled, which keeps the shortage the same at 150 %.
    form.resize(MulDiv(500, scale, 100), MulDiv(330, scale, 100));
    QApplication::processEvents();
    // Laying out can post further events, for example when the wrapped line gets a new width; the
    // second pass takes care of those.
    QApplication::processEvents();
    // A maximum of 0 means that there is nothing to scroll.
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << scale;
    EXPECT_LT(grid->height(), ScaledPixels(grid, 360)) << scale;
    // The shrinking has a floor: at least three rows must remain in view.
    EXPECT_GE(view->height(), 3 * view->verticalHeader()->defaultSectionSize()) << scale;
    // The wish for the full height is kept, so the grid can grow back when the window does.
    EXPECT_GE(grid->sizeHint().height(), ScaledPixels(grid, 360)) << scale;
    // The lower edge of the details line, seen from the box's viewport, must lie inside it.
    EXPECT_LE(details->mapTo(box->viewport(), QPoint(0, details->height())).y(), box->viewport()->height())
        << scale;
  }
  SetWindowScale(100, false);
}

TEST_F(AppGrid, GroupByChipsAreReusedAndTheOldOnesLeaveTheScreen) {
  Fill({{"A", "Kraków", 1.5, 1}, {"B", "Gdańsk", 2.25, 2}});
  Grid->show();
  const auto visibleChips = [&] {
    QStringList captions;
    // Chips that are no longer used can still be children of the box, so only those it would show
    // are counted.
    for (QLabel* chip : Grid->GroupBox()->findChildren<QLabel*>(QStringLiteral("chipGroup")))
      if (chip->isVisibleTo(Grid->GroupBox()))
        captions << chip->text();
    return captions;
  };
  View()->GroupBy({2});
  QLabel* gmina = Grid->GroupBox()->findChild<QLabel*>(QStringLiteral("chipGroup"));
  ASSERT_TRUE(gmina);
  // Growing from one column to two, shrinking to the second and swapping the order covers reuse in
  // each direction: a chip must take over the caption of its new column.
  View()->GroupBy({2, 1});
  EXPECT_EQ(visibleChips(), (QStringList{"Gmina", "Kod"}));
  View()->GroupBy({1});
  EXPECT_EQ(visibleChips(), QStringList{"Kod"});
  View()->GroupBy({1, 2});
  EXPECT_EQ(visibleChips(), (QStringList{"Kod", "Gmina"}));
  View()->GroupBy({});
  EXPECT_TRUE(visibleChips().isEmpty());
  // deleteLater takes effect only when its event is delivered. Sending those events here removes
  // the chips now instead of at some later turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Grid->GroupBox()->findChildren<QLabel*>(QStringLiteral("chipGroup")).isEmpty());
  Q_UNUSED(gmina);
}

TEST_F(AppGrid, ClickAndKeyCallbacksRunInsideTheGuard) {
  Fill({{"A", "Kraków", 1.5, 1}, {"B", "Gdańsk", 2.25, 2}});
  Grid->show();
  int handled = 0;
  // Takes the place of the program's handler and counts what reaches it. An exception must not
  // travel out through Qt's event handling, so the callbacks' errors have to end here.
  const TScopedHook handler(UnhandledExceptionHandler, SetUnhandledExceptionHandler,
                            [&](const std::exception_ptr&) { ++handled; });
  View()->OnKeyDown = [](QKeyEvent*) -> bool { throw EAppError(QStringLiteral("klawisz")); };
  View()->OnCellClick = [](int, int) -> bool { throw EAppError(QStringLiteral("klik")); };
  View()->OnCellDblClick = [](int, int) -> bool { throw EAppError(QStringLiteral("dwuklik")); };
  // Worked out before the errors begin. Mouse events go to the viewport, as that is where an item
  // view gets them, while the key goes to the view itself.
  const QPoint cell = View()->visualRect(View()->model()->index(0, 1)).center();
  EXPECT_NO_THROW(QTest::keyClick(View(), Qt::Key_Down));
  EXPECT_NO_THROW(QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell));
  EXPECT_NO_THROW(QTest::mouseDClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell));
  // At least three and not exactly three, because a double click also sends ordinary presses, so
  // the click callback can run more than once.
  EXPECT_GE(handled, 3);
}

TEST_F(AppGrid, SelectingARowTheQuickSearchHidesClearsTheSearch) {
  Fill({{"Abc", "Kraków", 1, 1}, {"Xyz", "Gdańsk", 2, 2}, {"Aby", "Łódź", 3, 3}});
  TAppLayoutControl window;
  TAppGridSearch search(Grid.get(), window.Root(), {View()}, 200);
  EXPECT_EQ(TAppGridSearch::ForView(View()), &search);
  search.SetText(QStringLiteral("ab"));
  ASSERT_EQ(View()->model()->rowCount(), 2);
  EXPECT_TRUE(TAppCodeForm::SelectGridRowById(View(), 3, 0));
  // Record 3, "Aby", passes the filter, so there is no reason to touch the search.
  EXPECT_EQ(search.Text(), QStringLiteral("ab"));
  EXPECT_TRUE(TAppCodeForm::SelectGridRowById(View(), 2, 0));
  // Record 2, "Xyz", is hidden by "ab". It can be selected only by giving up the search, which
  // clears the box too and brings all three rows back.
  EXPECT_EQ(search.Text(), QString());
  EXPECT_EQ(View()->model()->rowCount(), 3);
  EXPECT_EQ(TAppCodeForm::FocusedGridId(View(), 0), 2);

  // An id that is not there changes nothing.
  View()->Rows()->SetSearchText(QStringLiteral("łódź"));
  EXPECT_FALSE(TAppCodeForm::SelectGridRowById(View(), 99, 0));
  // The clearing is done for a record that exists but is hidden. For an unknown id the filter must
  // stay, even if it was set on the rows and not through the box.
  EXPECT_EQ(View()->Rows()->SearchText(), QStringLiteral("łódź"));
  TAppGrid alone;
  EXPECT_EQ(TAppGridSearch::ForView(alone.View()), nullptr);
}

TEST_F(AppGrid, AChildDialogsListsAreNotTheParentWindows) {
  TAppCodeForm parent(nullptr, QStringLiteral("Firmy"), QString());
  TAppGridView* own = nullptr;
  parent.AddGrid(parent.Body(), own, 100);
  // The child dialog has the parent window as its Qt parent, so a plain search through the
  // parent's children would also find the child's grid and combo.
  auto* child = new TAppCodeForm(&parent, QStringLiteral("Firma"), QString());
  TAppGridView* childView = nullptr;
  child->AddGrid(child->Body(), childView, 100);
  auto* childCombo = new TAppFilterCombo(child);
  child->AddItem(child->Body(), childCombo, QStringLiteral("Gmina:"), ahLeft);

  EXPECT_EQ(TAppGridLayout::WindowViews(&parent), std::vector<TAppGridView*>{own});
  EXPECT_EQ(TAppGridLayout::WindowViews(child), std::vector<TAppGridView*>{childView});
  EXPECT_EQ(GroupGrids(&parent), 1);
  TAppSearchCombo::AttachAll(&parent);
  // The parent's pass must leave the child's combo alone; it is attached when the child's own turn
  // comes in the next line.
  EXPECT_EQ(TAppSearchCombo::Find(childCombo), nullptr);
  TAppSearchCombo::AttachAll(child);
  EXPECT_NE(TAppSearchCombo::Find(childCombo), nullptr);
  // The owner is the nearest window above the view, not the topmost one.
  EXPECT_EQ(OwningWindow(childView), child);
  EXPECT_TRUE(BelongsToWindow(own, &parent));
  EXPECT_FALSE(BelongsToWindow(childView, &parent));
}

// Grouped by a date column, the records of one day are one group whatever
// their times; groups are told apart by their values, so closing one closes
// it alone, also where two values show alike; a check column's groups read
// "Tak" and "Nie".
TEST_F(AppGrid, GroupsFollowTheValuesOfTheirColumns) {
  const int received = TAppCodeForm::AddGridDateColumn(View(), QStringLiteral("Data odbioru"), 90);
  const int active =
      TAppCodeForm::AddGridColumn(View(), QStringLiteral("Aktywna"), TAppValueType::Boolean, 50, false);
  const QDate may4(2026, 5, 4), may5(2026, 5, 5);
  // Three times on 4 May and two on 5 May, among them the last minute of one day and the first of
  // the next, where a wrong cut between days would show.
  const QDateTime times[] = {QDateTime(may4, QTime(8, 15)), QDateTime(may5, QTime(9, 0)),
                             QDateTime(may4, QTime(14, 30)), QDateTime(may4, QTime(23, 59)),
                             QDateTime(may5, QTime(0, 0))};
  Fill({{"A", "Kraków", 1.00001, 1},
        {"B", "Kraków", 1.00002, 1},
        {"C", "Gdańsk", 1.00001, 1},
        {"D", "Gdańsk", 2, 1},
        {"E", "Gdańsk", 1.00002, 1}});
  for (int r = 0; r < 5; ++r) {
    TAppCodeForm::SetGridDate(View(), r, received, times[r]);
    // True for records 0, 2 and 4, which gives the three "Tak" and two "Nie" expected below.
    TAppCodeForm::SetGridValue(View(), r, active, r % 2 == 0);
  }
  // The date column keeps the date alone.
  EXPECT_EQ(TAppCodeForm::GetGridValue(View(), 2, received).toDateTime(), may4.startOfDay());
  Grid->show();
  struct Case {
    int Column;
    QStringList Groups; // each with its count of records
  };
  // Records A and C hold 1.00001, B and E hold 1.00002. That makes two groups of two which read
  // the same, because the groups go by value and not by the text shown.
  const Case cases[] = {
      {received, {"Data odbioru: 04.05.2026 (3)", "Data odbioru: 05.05.2026 (2)"}},
      // 1.00001 and 1.00002 both show as 1,0000.
      {3, {"Masa [Mg]: 1,0000 (2)", "Masa [Mg]: 1,0000 (2)", "Masa [Mg]: 2,0000 (1)"}},
      {active, {"Aktywna: Nie (2)", "Aktywna: Tak (3)"}},
  };
  const TAppGridRows* rows = View()->Rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column);
    GridUser::DragHeaderToGroupBox(Grid.get(), c.Column);
    // Exactly one column: it proves the drag worked and also that the case before has left no
    // grouping behind.
    ASSERT_EQ(View()->Grouping(), std::vector<int>{c.Column});
    const auto groups = [&] {
      QStringList texts;
      std::vector<int> members;
      for (int r = 0; r < rows->RowCount(); ++r)
        if (rows->RowKind(r) == TAppGridRowKind::Group) {
          texts << rows->GroupRowText(r);
          members.push_back(0);
        } else if (rows->RowKind(r) == TAppGridRowKind::Data && !members.empty()) {
          ++members.back();
        }
      for (qsizetype i = 0; i < texts.size(); ++i)
        texts[i] += QStringLiteral(" (%1)").arg(members[static_cast<std::size_t>(i)]);
      return texts;
    };
    // Joined into one text so that a failure shows all groups of the case side by side.
    ASSERT_EQ(groups().join(QStringLiteral(" | ")).toStdString(),
              c.Groups.join(QStringLiteral(" | ")).toStdString());
    // Closing the first group leaves the others open.
    GridUser::ClickGroupMark(View(), 0);
    EXPECT_FALSE(rows->IsExpanded(0));
    int open = 0;
    // Row 0 is the group just closed, so the count starts below it. All the others must still be
    // open, also one with the same caption.
    for (int r = 1; r < rows->RowCount(); ++r)
      open += rows->RowKind(r) == TAppGridRowKind::Group && rows->IsExpanded(r) ? 1 : 0;
    EXPECT_EQ(open, c.Groups.size() - 1);
    // Opens the group again, and the chip is then dragged out of the box, so the next column
    // starts from an ungrouped list.
    GridUser::ClickGroupMark(View(), 0);
    ASSERT_TRUE(GridUser::DragChipOut(Grid.get(), c.Column));
    EXPECT_TRUE(View()->Grouping().empty());
  }
}

} // namespace WASTRIX_TEST_UNIT
