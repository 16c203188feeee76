// Backup of a large SQLite file into a zip beside "VACUUM INTO" plus the
// standard zip tool at its default level on the same image (time and the
// archive's size), and its restore beside plain extraction of the entry.
//
// The database is WASTRIX_BENCH_DB_MB megabytes (default 256; 1024 for the
// 1 GB figure), built once per run.

#include "uBenchKit.h"
#include "uDbFileBackup.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <zip.h>

#include <cstdlib>

namespace {

QString Root() { return QString::fromStdString(BenchRoot()); }
QString Database() { return Root() + QStringLiteral("/dane/Firma.db"); }
// The fixed name lets the benchmarks share one archive: the backup writes it, while restore and
// extraction make it only when it is missing.
QString Archive() { return Root() + QStringLiteral("/kopie/Firma_20250303_140509.zip"); }

TDbConnectionParams Params(const QString& file) {
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQLite");
  params.Database = file;
  return params;
}

void Exec(TDbConnection& connection, const QString& sql) { TDbQuery(connection, sql).ExecSQL(); }

// Rows of half-compressible text (hex of random bytes), about as a record table zips.
void EnsureDatabase() {
  // A file already there is used as it stands, so the size variable matters only when the database
  // is being built.
  if (QFileInfo::exists(Database()))
    return;
  const char* size = std::getenv("WASTRIX_BENCH_DB_MB");
  // An unset or empty variable gives 256. The 64-bit type keeps the byte product below from
  // overflowing at 2048 MB and more.
  const qint64 megabytes = size && *size ? std::atoll(size) : 256;
  QDir().mkpath(QFileInfo(Database()).absolutePath());
  TDbConnection connection;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = Database();
  settings.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
  connection.SetSettings(settings);
  connection.Connect();
  Exec(connection, QStringLiteral("PRAGMA journal_mode=WAL"));
  Exec(connection, QStringLiteral("CREATE TABLE pozycja (id INTEGER PRIMARY KEY, nazwa TEXT, opis TEXT)"));
  // A row is reckoned at 900 bytes: 800 hex characters from 400 random bytes, the rest for the
  // name, the key and overhead. For 256 MB that is 268435456 / 900 = 298261 rows.
  const qint64 rows = megabytes * 1024 * 1024 / 900;
  // The recursive query counts from 1 up to the row number, so one statement fills the table
  // without a round trip per row. Each hex character carries 4 random bits in 8, which is why the
  // text shrinks to about half.
  Exec(connection, QStringLiteral("INSERT INTO pozycja (nazwa, opis) WITH RECURSIVE n(x) AS (SELECT 1 "
                                  "UNION ALL SELECT x + 1 FROM n WHERE x < %1) SELECT 'pozycja ' || x, "
                                  "hex(randomblob(400)) FROM n")
                       .arg(rows));
  // The restore takes only a database of the program.
  TDbMigrator migrator;
  // A local migrator is enough for building the file; the restore benchmark registers the same
  // module in the global one.
  RegisterLogMigrations(migrator);
  QString error;
  migrator.Migrate(&connection, error);
}

void BM_DbFileBackup_BackupDatabase(benchmark::State& state) {
  EnsureDatabase();
  for (auto _ : state) {
    QString message;
    if (!TDbFileBackup::BackupDatabase(Params(Database()), Archive(), message))
      state.SkipWithError(message.toStdString().c_str());
  }
}
// Two fixed passes, because each one handles the entire database and the library would otherwise
// choose the count itself.
BENCHMARK(BM_DbFileBackup_BackupDatabase)->Unit(benchmark::kMillisecond)->Iterations(2);

// What an administrator would do by hand: the same image, then "zip" at its
// default level (6), the entry named like the database.
void BM_VacuumIntoPlusZipTool(benchmark::State& state) {
  EnsureDatabase();
  const QString image = Root() + QStringLiteral("/obraz/Firma.db");
  const QString reference = Root() + QStringLiteral("/kopie/odniesienie.zip");
  QDir().mkpath(QFileInfo(image).absolutePath());
  for (auto _ : state) {
    // VACUUM INTO refuses a target that already holds data, and zip would update an existing
    // archive instead of starting a new one, so both files must go before each pass.
    QFile::remove(image);
    QFile::remove(reference);
    {
      // The inner block closes the connection before zip starts; connecting is part of the
      // measured time.
      TDbConnection connection;
      TDbConnectSettings settings;
      settings.Provider = QStringLiteral("SQLite");
      settings.Database = Database();
      connection.SetSettings(settings);
      connection.Connect();
      Exec(connection, QStringLiteral("VACUUM INTO '%1'").arg(image));
    }
    // The -j option drops the folders, so the entry is plain "Firma.db". execute() waits for the
    // tool and returns a negative number when it cannot start or crashes, which the test against 0
    // also catches.
    if (QProcess::execute(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-j"), reference, image}) != 0)
      state.SkipWithError("zip failed (tools/install-deps installs it)");
    QFile::remove(image);
  }
  // Compares the sizes once, after the loop. Archive() is the file left by the backup benchmark,
  // which is registered earlier and therefore runs first.
  BenchFigureRatio("archive size: BM_DbFileBackup_BackupDatabase / zip tool",
                   static_cast<double>(QFileInfo(Archive()).size()),
                   static_cast<double>(QFileInfo(reference).size()), 1.10);
}
BENCHMARK(BM_VacuumIntoPlusZipTool)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DbFileBackup_RestoreDatabase(benchmark::State& state) {
  EnsureDatabase();
  // The library may call this function more than once, so the module is registered only while the
  // global migrator lacks it.
  if (!TDbMigrator::Global().HasModule(QStringLiteral("Log")))
    RegisterLogMigrations(TDbMigrator::Global());
  QString message;
  // Made outside the timed loop, so this benchmark can also run alone through a filter without the
  // backup counting in its time.
  if (!QFileInfo::exists(Archive()))
    TDbFileBackup::BackupDatabase(Params(Database()), Archive(), message);
  const QString target = Root() + QStringLiteral("/odtworzona/Firma.db");
  for (auto _ : state) {
    // Deleting the previous result is kept out of the measurement; each pass then restores into a
    // folder that does not exist yet.
    state.PauseTiming();
    QDir(QFileInfo(target).absolutePath()).removeRecursively();
    state.ResumeTiming();
    const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(Params(target), Archive(), {});
    if (!result.Success)
      state.SkipWithError(result.Message.toStdString().c_str());
  }
}
BENCHMARK(BM_DbFileBackup_RestoreDatabase)->Unit(benchmark::kMillisecond)->Iterations(2);

// The lower bound for the restore: unpack one entry and write it out, with no check of the
// database.
void BM_PlainLibzipExtraction(benchmark::State& state) {
  EnsureDatabase();
  QString message;
  if (!QFileInfo::exists(Archive()))
    TDbFileBackup::BackupDatabase(Params(Database()), Archive(), message);
  const QString target = Root() + QStringLiteral("/wypakowana.db");
  // The buffer may start uninitialised because only the bytes zip_fread reports are written out.
  // It is allocated once, outside the timing.
  QByteArray buffer(1024 * 1024, Qt::Uninitialized);
  for (auto _ : state) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(Archive()).constData(), ZIP_RDONLY, &error);
    // Index 0 takes the first entry whatever its name.
    zip_file_t* entry = zip_fopen_index(zip, 0, 0);
    QFile out(target);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Signed, since zip_fread returns the number of bytes, 0 at the end and -1 on an error.
    zip_int64_t read = 0;
    while ((read = zip_fread(entry, buffer.data(), static_cast<zip_uint64_t>(buffer.size()))) > 0)
      out.write(buffer.constData(), read);
    out.close();
    zip_fclose(entry);
    // Releases the archive without writing anything back, which suits one opened only for reading.
    zip_discard(zip);
  }
}
BENCHMARK(BM_PlainLibzipExtraction)->Unit(benchmark::kMillisecond)->Iterations(2);

// The constant exists for its initialiser: the comma operator runs both BenchRatio calls during
// static initialisation, before main, and then yields true. The strings must match the benchmark
// function names above, so renaming a function means changing them too.
const bool registered =
    (BenchRatio("BM_DbFileBackup_BackupDatabase", "BM_VacuumIntoPlusZipTool", 1.0, 1.2,
                "the backup also flushes the archive and renames it into place"),
     BenchRatio("BM_DbFileBackup_RestoreDatabase", "BM_PlainLibzipExtraction", 1.0, 2.0,
                "no goal is set for the restore: it also runs quick_check and a checkpoint"),
     true);

} // namespace
