// Sorting by the Polish collation against SQLite's own NOCASE: 100,000 names
// in a SQLite file, ORDER BY name COLLATE POLISH_CI read to the end.

#include "uBenchKit.h"
#include "uDbConnection.h"
#include "uDbQuery.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <memory>
#include <random>

namespace {

// Names builds the table on its first call and keeps the connection open for the whole run;
// SortAll reads the sorted names and counts them. The two benchmarks differ only in the collation
// name they pass, so both sort the same rows over the same connection.
constexpr int NameCount = 100000;

// The database with the names, made once for both benchmarks.
TDbConnection& Names() {
  // The lambda runs once, on the first call, which SortAll makes before its loop.
  static std::unique_ptr<TDbConnection> connection = [] {
    const char16_t* const first[] = {
        u"Łukasz",   u"Żaneta", u"Ścibor",    u"Anna",      u"Jan",   u"Małgorzata", u"Zbigniew", u"Ewa",
        u"Grzegorz", u"Józef",  u"Krzysztof", u"Agnieszka", u"Paweł", u"Bożena",     u"Piotr",    u"Ćwikła"};
    const char16_t* const last[] = {
        u"Nowak",       u"Kowalski",  u"Wiśniewski",  u"Wójcik",   u"Kowalczyk",  u"Kamiński",
        u"Lewandowski", u"Zieliński", u"Szymański",   u"Woźniak",  u"Dąbrowski",  u"Kozłowski",
        u"Jankowski",   u"Mazur",     u"Kwiatkowski", u"Krawczyk", u"Piotrowski", u"Grabowski",
        u"Nowakowski",  u"Pawłowski", u"Michalski",   u"Król",     u"Wieczorek",  u"Jabłoński",
        u"Wróbel",      u"Łęcki",     u"Żółkiewski",  u"Śliwa",    u"Ąbecki",     u"Ćmiel",
        u"Źrebiec",     u"Ńarski"};
    auto db = std::make_unique<TDbConnection>();
    TDbConnectSettings settings;
    settings.Provider = QStringLiteral("SQLite");
    settings.Database = QDir(QString::fromStdString(BenchRoot())).filePath(QStringLiteral("names.db"));
    settings.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
    db->SetSettings(settings);
    db->Connect();
    // There is no IF NOT EXISTS, so this expects a database without the table.
    TDbQuery(*db, QStringLiteral("CREATE TABLE names (name VARCHAR(100))")).ExecSQL();
    // One transaction for all inserts; otherwise SQLite would commit each of the 100,000 rows
    // separately.
    db->StartTransaction();
    TDbQuery insert(*db, QStringLiteral("INSERT INTO names (name) VALUES (:name)"));
    std::mt19937 random(1045);
    for (int i = 0; i < NameCount; ++i) {
      QString name = QString::fromUtf16(last[random() % std::size(last)]) + QLatin1Char(' ') +
                     QString::fromUtf16(first[random() % std::size(first)]);
      // About one name in four is in capitals, which gives both collations case to ignore. NOCASE
      // folds only the 26 ASCII letters, so "Ł" and "ł" stay different there.
      if (random() % 4 == 0)
        name = name.toUpper();
      // A number from 0 to 999 gives 32 * 16 * 1000 = 512,000 combinations before capitals, so
      // most names differ but repeats can occur.
      insert.SetParam(u"name", name + QLatin1Char(' ') + QString::number(random() % 1000));
      insert.ExecSQL();
    }
    db->Commit();
    return db;
  }();
  return *connection;
}

void SortAll(benchmark::State& state, const QString& collation) {
  // A collation name cannot be bound as a parameter, so it is joined to the text; the callers pass
  // fixed names.
  TDbQuery query(Names(), QStringLiteral("SELECT name FROM names ORDER BY name COLLATE ") + collation);
  for (auto _ : state) {
    int rows = 0;
    for (query.Open(); !query.Eof(); query.Next())
      ++rows;
    // Guards against timing a result that was not read to the end.
    if (rows != NameCount)
      state.SkipWithError("wrong row count");
  }
}

void BM_SortNames_PolishCI(benchmark::State& state) { SortAll(state, QStringLiteral("POLISH_CI")); }
BENCHMARK(BM_SortNames_PolishCI)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SortNames_SqliteNoCase(benchmark::State& state) { SortAll(state, QStringLiteral("NOCASE")); }
BENCHMARK(BM_SortNames_SqliteNoCase)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The Polish collation may take up to three times as long as NOCASE.
const bool registered = (BenchRatio("BM_SortNames_PolishCI", "BM_SortNames_SqliteNoCase", 1.0, 3.0,
                                    "per-thread collator, no copies per comparison"),
                         true);

} // namespace
