// Lists: filling a 10,000 x 11 grid and showing it, beside a plain
// QStandardItemModel in a QTableView filled with the same rows; the quick
// search over 10,000 and 50,000 rows with a one- and a five-letter text;
// grouping 10,000 rows by one column with its sums; switching between two
// tabs of the main window that each hold a list of 10,000 rows.

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppGridGrouping.h"
#include "uAppMdi.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBenchKit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <random>

namespace {

// Rows makes repeatable test data once per size, MakeGrid builds an empty grid with matching
// columns, and Fill copies the data in cell by cell. The benchmarks combine these three and differ
// in what stays inside the timed loop: building and showing, filtering, grouping or changing tabs.
// Data and columns are tied only by position, so a column added or moved must change in both Rows
// and MakeGrid.
constexpr int ColumnCount = 11;

// One row; the index of a cell is the index of its column in the grid.
struct TRowValues {
  QVariant Cells[ColumnCount];
};

const char16_t* const Communes[] = {u"Kraków", u"Gdańsk",   u"Łódź",      u"Wrocław", u"Poznań",
                                    u"Żywiec", u"Szczecin", u"Bydgoszcz", u"Lublin",  u"Białystok"};
const char16_t* const Names[] = {u"Odpady opakowaniowe", u"Zmieszane odpady", u"Tworzywa sztuczne", u"Szkło",
                                 u"Papier i tektura",    u"Metale",           u"Odpady budowlane"};

// The seed is fixed and each row draws the same number of random values, so the 10,000 rows equal
// the first 10,000 of the 50,000. References stay valid when another size is added, because
// std::map does not move its elements. An empty vector means not built yet.
const std::vector<TRowValues>& Rows(int count) {
  static std::map<int, std::vector<TRowValues>> cache;
  auto& rows = cache[count];
  if (!rows.empty())
    return rows;
  std::mt19937 random(2024);
  rows.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    QVariant* c = rows[static_cast<std::size_t>(i)].Cells;
    c[0] = i + 1;
    // Padded to two digits: 7 gives "15 01 07".
    c[1] = QStringLiteral("15 01 %1").arg(random() % 100, 2, 10, QLatin1Char('0'));
    c[2] = QString::fromUtf16(Names[random() % std::size(Names)]);
    c[3] = QString::fromUtf16(Communes[random() % std::size(Communes)]);
    // Adds 0 to 364 days; 2024 is a leap year, so the latest date is 30 December.
    c[4] = QDate(2024, 1, 1).addDays(static_cast<int>(random() % 365)).startOfDay();
    // At most four decimals, as the column's format shows: 123456 gives 12.3456, and the largest
    // value is 99.9999.
    c[5] = (random() % 1000000) / 10000.0;
    c[6] = (random() % 10000000) / 100.0;
    c[7] = static_cast<int>(random() % 50);
    // Remainders 1 and 2 give the first status, so about two rows in three have it.
    c[8] = (random() % 3) ? QStringLiteral("Potwierdzona") : QStringLiteral("Planowana");
    c[9] = QStringLiteral("KPO/%1/2024").arg(i);
    c[10] = 2020 + static_cast<int>(random() % 5);
  }
  return rows;
}

std::unique_ptr<TAppGrid> MakeGrid() {
  auto grid = std::make_unique<TAppGrid>();
  grid->resize(1200, 700);
  TAppGridView* view = grid->View();
  TAppCodeForm::PrepareGridView(view);
  // The last argument is the flag that TListWindow later fills from !Offered; this is the one
  // column here that sets it.
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Kod"), TAppValueType::String, 70, false);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Nazwa"), TAppValueType::String, 200, false);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Gmina"), TAppValueType::String, 120, false);
  TAppCodeForm::AddGridDateColumn(view, QStringLiteral("Data"), 90);
  // AddGridColumn returns the new column, which is passed straight on to receive its number
  // format.
  TAppCodeForm::SetGridColumnFormat(
      view, TAppCodeForm::AddGridColumn(view, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 90, false),
      QStringLiteral("0.0000"));
  TAppCodeForm::SetGridColumnFormat(
      view, TAppCodeForm::AddGridColumn(view, QStringLiteral("Kwota"), TAppValueType::Currency, 90, false),
      QStringLiteral(",0.00"));
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Liczba kart"), TAppValueType::Integer, 70, false);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Status"), TAppValueType::String, 100, false);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Numer"), TAppValueType::String, 120, false);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Rok"), TAppValueType::Integer, 50, false);
  return grid;
}

// The columns must exist before this call. The row count is set first so that each cell written
// has its row, and the whole fill sits between one BeginUpdate and EndUpdate.
void Fill(TAppGridView* view, const std::vector<TRowValues>& rows) {
  view->BeginUpdate();
  TAppCodeForm::SetGridRowCount(view, static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < ColumnCount; ++c)
      TAppCodeForm::SetGridValue(view, r, c, rows[static_cast<std::size_t>(r)].Cells[c]);
  view->EndUpdate();
}

void BM_GridFillAndShow(benchmark::State& state) {
  const auto& rows = Rows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Building and destroying the grid are timed too, as are the table and model on the reference
    // side.
    auto grid = MakeGrid();
    Fill(grid->View(), rows);
    grid->show();
    // Handles the events that show() has queued, so that their work counts in this iteration.
    QApplication::processEvents();
    benchmark::DoNotOptimize(grid->View()->model()->rowCount());
  }
}
BENCHMARK(BM_GridFillAndShow)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_StandardItemModelFillAndShow(benchmark::State& state) {
  const auto& rows = Rows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QTableView table;
    table.resize(1200, 700);
    // Declared after the table and so destroyed before it; a Qt view lets go of its model when the
    // model is destroyed.
    QStandardItemModel model(static_cast<int>(rows.size()), ColumnCount);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
      for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QStandardItem;
        item->setData(rows[static_cast<std::size_t>(r)].Cells[c], Qt::DisplayRole);
        // The model takes ownership of the item, so nothing here deletes it.
        model.setItem(r, c, item);
      }
    table.setModel(&model);
    table.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_StandardItemModelFillAndShow)->Arg(10000)->Unit(benchmark::kMillisecond);

// One filter pass: the text is put in, then taken out again outside the timing.
void BM_GridSearch(benchmark::State& state, const QString& text) {
  auto grid = MakeGrid();
  Fill(grid->View(), Rows(static_cast<int>(state.range(0))));
  TAppGridView* view = grid->View();
  // Done once, after the fill and before the first search, so that it stays out of the timing.
  view->UpdateSearchColumns();
  for (auto _ : state) {
    view->Rows()->SetSearchText(text);
    benchmark::DoNotOptimize(view->Rows()->RowCount());
    state.PauseTiming();
    // Every pass must start from the unfiltered list; otherwise later passes would set a text that
    // is already set.
    view->Rows()->SetSearchText(QString());
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_GridSearch, OneLetter, QStringLiteral("k"))
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
// The beginning of "Kraków" in lower case, one of the ten communes, so about one row in ten holds
// it.
BENCHMARK_CAPTURE(BM_GridSearch, FiveLetters, QStringLiteral("krakó"))
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);

void BM_GridGroupWithSums(benchmark::State& state) {
  auto grid = MakeGrid();
  TAppGridView* view = grid->View();
  Fill(view, Rows(static_cast<int>(state.range(0))));
  // Prepares the sums once, before the first grouping and outside the timing.
  RebuildGridSummaries(view);
  for (auto _ : state) {
    // Column 3 is the commune, so 10,000 rows fall into at most ten groups.
    view->GroupBy({3});
    benchmark::DoNotOptimize(view->Rows()->RowCount());
    state.PauseTiming();
    // An empty list removes the grouping, so that the next iteration groups flat rows again.
    view->GroupBy({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridGroupWithSums)->Arg(10000)->Unit(benchmark::kMillisecond);

// A working window whose list holds the rows, as the register windows do.
class TListWindow : public TAppCodeForm {
public:
  // AddGrid hands back the view through its reference argument. A temporary grid from MakeGrid
  // serves as the pattern for caption, type, width and offered flag; the number formats are not
  // carried over. AfterConstruction comes last, when columns and rows are in place.
  explicit TListWindow(const std::vector<TRowValues>& rows)
      : TAppCodeForm(nullptr, QStringLiteral("Karty"), QString()) {
    TAppGridView* view = nullptr;
    AddGrid(Body(), view, 300);
    const std::unique_ptr<TAppGrid> model = MakeGrid();
    for (int c = 0; c < model->View()->ColumnCount(); ++c) {
      const TAppGridColumn& column = model->View()->Data()->Column(c);
      TAppCodeForm::AddGridColumn(view, column.Caption, column.ValueType, column.Width, !column.Offered);
    }
    Fill(view, rows);
    AfterConstruction();
  }
};

// Each iteration shows the other tab and then the first again: the show
// steps of both windows run, and neither list is rebuilt.
void BM_GridTabSwitch(benchmark::State& state) {
  InitializeAppearance();
  const auto& rows = Rows(static_cast<int>(state.range(0)));
  QWidget main;
  auto* layout = new QVBoxLayout(&main);
  auto* host = new TAppTabHost;
  layout->addWidget(host);
  main.resize(1200, 800);
  // The main window is made known and TAppMdi initialized before the first Open, which needs a
  // place for its windows.
  SetAppMainWindow(&main);
  TAppMdi::Initialize(&main);
  main.show();
  TAppMdi::Open(QStringLiteral("BDO_KPO"), [&] { return new TListWindow(rows); });
  TAppMdi::Open(QStringLiteral("BDO_KEO"), [&] { return new TListWindow(rows); });
  // Lets the first showing of both windows finish before the timing starts.
  QApplication::processEvents();
  for (auto _ : state) {
    // Each iteration ends on tab 1, so from the second one on both calls really change the tab.
    host->setCurrentIndex(0);
    QApplication::processEvents();
    host->setCurrentIndex(1);
    QApplication::processEvents();
    benchmark::DoNotOptimize(host->currentIndex());
  }
  // The list windows go first, then TAppMdi, then the main window pointer, all while the local
  // main widget is still alive.
  TAppMdi::FreeAll();
  TAppMdi::Finalize();
  SetAppMainWindow(nullptr);
}
BENCHMARK(BM_GridTabSwitch)->Arg(10000)->Unit(benchmark::kMillisecond);

// The names carry the argument, as Google Benchmark reports them. With both factors at 1.0 the
// grid may not be slower than the standard model.
const bool registered = (BenchRatio("BM_GridFillAndShow/10000", "BM_StandardItemModelFillAndShow/10000", 1.0,
                                    1.0, "goal also: under 100 ms"),
                         true);

} // namespace
