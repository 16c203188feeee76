// Logging 100,000 lines: to the file alone, and with the table of a SQLite
// database on as well (the entries reach the table in batches, in order, at
// the end of the event-loop turn or when a batch is full).

#include "uBenchKit.h"
#include "uDbConnection.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uLogger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <memory>

namespace {

// LogLines is the common timed part; each benchmark first directs the logger through the global
// SetLogSettings and afterwards puts default settings back. The settings therefore have to be in
// place before LogLines and must not outlive what they point to.
constexpr int LineCount = 100000;

// mkpath also succeeds when the folder exists, so it can be called again for the same name.
QString Folder(const char* name) {
  const QString folder = QDir(QString::fromStdString(BenchRoot())).filePath(QLatin1String(name));
  QDir().mkpath(folder);
  return folder;
}

void LogLines(benchmark::State& state) {
  const QString text = QStringLiteral("Zaktualizowano strukturę bazy danych: wpis numer ");
  for (auto _ : state) {
    for (int i = 0; i < LineCount; ++i)
      if (!LogInfo(text + QString::number(i)))
        state.SkipWithError("a line was not written");
    // Inside the timed loop, so that entries still waiting for the end of the turn are written in
    // the iteration that logged them.
    QCoreApplication::processEvents();
  }
  // A rate is divided by the elapsed time: three iterations count as 300,000 lines.
  state.counters["lines/s"] =
      benchmark::Counter(double(LineCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LogFileOnly(benchmark::State& state) {
  TLogSettings settings;
  settings.LogFolder = Folder("file");
  SetLogSettings(settings);
  LogLines(state);
  SetLogSettings(TLogSettings{});
}
// Real time, because waiting for the disk does not show in CPU time.
BENCHMARK(BM_LogFileOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LogFileAndSqlite(benchmark::State& state) {
  TDbConnection db;
  TDbConnectSettings connect;
  connect.Provider = QStringLiteral("SQLite");
  connect.Database = QDir(Folder("sqlite")).filePath(QStringLiteral("Wastrix.db"));
  connect.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
  db.SetSettings(connect);
  db.Connect();
  TDbMigrator migrator;
  // The table must exist before the connection is given to the logger.
  RegisterLogMigrations(migrator);
  QString error;
  if (!migrator.Migrate(&db, error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  TLogSettings settings;
  settings.LogFolder = Folder("sqlite");
  settings.LogConnection = &db;
  SetLogSettings(settings);
  LogLines(state);
  // Takes the pointer to the local connection away from the logger before that connection is
  // destroyed.
  SetLogSettings(TLogSettings{});
  TDbQuery count(db, QStringLiteral("SELECT COUNT(*) FROM dziennik"));
  count.Open();
  // Only a lower bound, since the file is not removed first and may hold entries of earlier runs.
  if (count.Field(0).AsInt64() < qint64(LineCount) * qint64(state.iterations()))
    state.SkipWithError("lines missing from the table");
}
BENCHMARK(BM_LogFileAndSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const bool registered = (BenchRatio("BM_LogFileAndSqlite", "BM_LogFileOnly", 1.0, 5.0,
                                    "entries written in batches of one transaction"),
                         true);

} // namespace
