/*
 * Runs migration steps against SQLite files and against a recording connection that notes the SQL
 * it is given, then checks the tables, the wersja_bazy rows, the error texts and the log. Most
 * tests register steps on a migrator, call Migrate or MigrateModule, and read the outcome back
 * through Column, SqliteObjects or CurrentVersion. SQL Server runs are judged by the order of the
 * recorded statements, and the lock question has to be answered before a run gets any further. The
 * last group checks the dialect helpers, whose column types make up the version and log tables.
 */
#include "uAppSystem.h"
#include "uDbMigrations.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <thread>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

// Returns the first field of every row as text, in the order of the query, so a test can compare a
// whole result with one list. Eof is checked before each read, so a query without rows gives an
// empty list.
QStringList Column(TDbConnection& connection, const QString& sql) {
  QStringList values;
  TDbQuery query(connection, sql);
  for (query.Open(); !query.Eof(); query.Next())
    values.append(query.Field(0).AsText());
  return values;
}

// Gives entries such as "table:dziennik", sorted by type and then name, so indexes come before
// tables. Names that begin with sqlite are left out because SQLite adds its own objects, among
// them the sequence table for AUTOINCREMENT and the automatic index for a UNIQUE constraint.
QStringList SqliteObjects(TDbConnection& connection) {
  return Column(connection, QStringLiteral("SELECT type || ':' || name FROM sqlite_schema WHERE "
                                           "name NOT LIKE 'sqlite%' ORDER BY type, name"));
}

// The lock question of SQL Server answers "granted"; everything else no rows.
TestKit::TRecordedAnswer GrantLock(const TestKit::TRecordedStatement& run) {
  // sp_getapplock returns 0 when the lock is granted at once and a negative number when it is not,
  // so the 0 in this row lets the run go on.
  if (run.Sql.contains(u"sp_getapplock"))
    return {{QStringLiteral("wynik")}, {{0}}, 0};
  // No rows also means that no step is read as applied, so a step registered for this connection
  // is still to be run.
  return {};
}

// Gives each test its own folder, database, clock and empty migrator. Dir is declared before Db,
// and members are destroyed in reverse order, so the connection goes before the folder that holds
// its file.
class MigratorTest : public ::testing::Test {
protected:
  // Sets the two names that end up in the wykonal column, so a test can expect the exact text
  // STACJA\jan on whatever machine it runs.
  void SetUp() override {
    AppSystem::SetComputerNameOverride(QStringLiteral("STACJA"));
    AppSystem::SetLoginNameOverride(QStringLiteral("jan"));
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
  }
  // The overrides are set through AppSystem and not held by the fixture, so they would carry over
  // into later tests if they were not replaced here.
  void TearDown() override {
    AppSystem::SetComputerNameOverride({});
    AppSystem::SetLoginNameOverride({});
  }
  TTempDir Dir;
  // The time has a millisecond part so that the tests can see it kept in full: both the
  // wersja_bazy row and the log line show 14:05:09.120.
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9, 120))};
  std::unique_ptr<TDbConnection> Db;
  TDbMigrator Migrator;
};

} // namespace

// A bad step is refused with an exception when it is registered, not when the migration runs, so
// no database is needed here.
TEST_F(MigratorTest, RegistrationRefusesBadSteps) {
  // The one valid step. Its name is padded to show that it is trimmed, and the first case below
  // collides with it: FIRMY version 2 is the same step because case is ignored, while the message
  // repeats the spelling of the refused call.
  Migrator.AddCommon(QStringLiteral("  Firmy "), 2, QStringLiteral("Druga"), {QStringLiteral("SELECT 1")});
  // Names are trimmed before they are checked, so " \t " counts as missing and " A|B " is quoted
  // as A|B. Statements that hold only white space count as none, even when all three lists have
  // one, and so does a null procedure.
  const struct {
    std::function<void(TDbMigrator&)> Add;
    const char* Message;
  } cases[] = {
      {[](TDbMigrator& m) { m.AddCommon(QStringLiteral("FIRMY"), 2, {}, {"SELECT 2"}); },
       "Moduł FIRMY: krok w wersji 2 jest już zarejestrowany."},
      {[](TDbMigrator& m) { m.AddCommon(QStringLiteral(" \t "), 1, {}, {"SELECT 1"}); },
       "Podaj nazwę modułu kroku migracji."},
      {[](TDbMigrator& m) { m.AddCommon(QStringLiteral(" A|B "), 1, {}, {"SELECT 1"}); },
       "Nazwa modułu \"A|B\" nie może zawierać znaku \"|\"."},
      {[](TDbMigrator& m) { m.AddCommon(QStringLiteral("Firmy"), 0, {}, {"SELECT 1"}); },
       "Moduł Firmy: numer wersji kroku musi być większy od zera (podano 0)."},
      {[](TDbMigrator& m) { m.Add(QStringLiteral("Firmy"), 3, {}, {"  "}, {""}, {"\r\n"}); },
       "Moduł Firmy v3: krok nie zawiera instrukcji."},
      {[](TDbMigrator& m) { m.AddProc(QStringLiteral("Firmy"), 4, {}, nullptr); },
       "Moduł Firmy v4: krok nie zawiera instrukcji."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RaisedMessage([&] { c.Add(Migrator); }), c.Message);
  // Only the valid step is counted, so a refused one leaves nothing behind.
  EXPECT_EQ(Migrator.Count(), 1);
  // The lookup trims and ignores case in the same way as registration.
  EXPECT_TRUE(Migrator.HasModule(QStringLiteral(" firmy")));
  EXPECT_FALSE(Migrator.HasModule(QStringLiteral("Log")));
}

// Steps are registered as A2, B1, A1 and must run as A1, A2, B1. A module takes its place from its
// first registration, and its own steps are then sorted by version, so a late registration of a
// low version still runs first within its module.
TEST_F(MigratorTest, AppliesModulesInRegistrationOrderThenByVersion) {
  // The table name is built from module and version, for example t_A2, so no two steps try to
  // create the same table.
  auto step = [&](const char* module, int version) {
    const QString table = QStringLiteral("t_%1%2").arg(QLatin1String(module)).arg(version);
    Migrator.AddCommon(QLatin1String(module), version, QStringLiteral("Krok"),
                       {QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(table)});
  };
  step("A", 2);
  step("B", 1);
  step("A", 1);
  QStringList pending;
  // Asked before the first run, when nothing is recorded yet, so all three steps are listed.
  Migrator.GetPending(*Db, pending);
  EXPECT_EQ(pending, QStringList({"A v1 - Krok", "A v2 - Krok", "B v1 - Krok"}));
  QString error;
  ASSERT_TRUE(Migrator.Migrate(Db.get(), error)) << error.toStdString();
  // The id grows with each insert, so sorting by it shows the order in which the steps were
  // recorded, not just which ones ran.
  EXPECT_EQ(Column(*Db, QStringLiteral("SELECT modul || wersja FROM wersja_bazy ORDER BY id")),
            QStringList({"A1", "A2", "B1"}));
  // The answer is the highest recorded version, 2 of 1 and 2 here, and the name is trimmed first.
  // A module without records gives 0, which cannot be a real version because registration requires
  // a number above zero.
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral(" A ")), 2);
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral("C")), 0);
  // The list still holds the three earlier entries, so an empty result also shows that GetPending
  // clears it first.
  Migrator.GetPending(*Db, pending);
  EXPECT_TRUE(pending.isEmpty());
}

// The first run creates the version table as well as the log table and its index, and a second run
// must change nothing.
TEST_F(MigratorTest, EmptyDatabaseGetsVersionTableAndLogTableOnce) {
  RegisterLogMigrations(Migrator);
  QString error;
  ASSERT_TRUE(Migrator.Migrate(Db.get(), error)) << error.toStdString();
  EXPECT_EQ(SqliteObjects(*Db),
            QStringList({"index:ix_dziennik_czas", "table:dziennik", "table:wersja_bazy"}));
  TDbQuery row(*Db, QStringLiteral("SELECT modul, wersja, opis, data_wykonania, wykonal FROM "
                                   "wersja_bazy"));
  row.Open();
  // Stops the test when there is no row, since the field reads below need one.
  ASSERT_FALSE(row.Eof());
  EXPECT_EQ(row.Field(0).AsText(), u"Log");
  EXPECT_EQ(row.Field(1).AsInt32(), 1);
  EXPECT_EQ(row.Field(2).AsText(), u"Tabela logu programu");
  EXPECT_EQ(row.Field(3).AsText(), u"2025-03-03 14:05:09.120");
  EXPECT_EQ(row.Field(4).AsText(), u"STACJA\\jan");
  // Ends the read of wersja_bazy before the second Migrate works on the same connection.
  row.Close();

  // Only the end of the file is compared, so lines logged earlier do not matter.
  EXPECT_TRUE(TestKit::ReadFile(LogFileName())
                  .endsWith("2025-03-03 14:05:09.120 [INFORMACJA] Zaktualizowano strukturę bazy "
                            "danych: Log v1 - Tabela logu programu\r\n"));

  // A run with nothing to do is a success: the error text is empty and there is still one version
  // row.
  ASSERT_TRUE(Migrator.Migrate(Db.get(), error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(SqlValue(*Db, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")).AsInt32(), 1);
}

// When dziennik is already there, the log step creates neither the table nor the index but is
// still recorded as version 1, so later runs skip it.
TEST_F(MigratorTest, ExistingLogTableIsOnlyRecorded) {
  // The table has only an id column. Creating it again would fail, and so would an index on czas,
  // so the run can succeed only if both statements are skipped.
  TestKit::ExecSql(*Db, QStringLiteral("CREATE TABLE dziennik (id INTEGER)"));
  RegisterLogMigrations(Migrator);
  QString error;
  ASSERT_TRUE(Migrator.MigrateModule(Db.get(), QStringLiteral("log"), error));
  EXPECT_EQ(SqliteObjects(*Db), QStringList({"table:dziennik", "table:wersja_bazy"}));
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral("Log")), 1);
}

// These refusals come back as false with a message, unlike the registration errors, which are
// raised.
TEST_F(MigratorTest, RunRefusals) {
  RegisterLogMigrations(Migrator);
  QString error;
  // Never opened, so it stands for a connection that exists but is not connected. It gets the same
  // message as a null pointer.
  TDbConnection closed;
  // The lambdas hold error by reference. Each run writes its own message there, and the loop reads
  // it straight after the call.
  const struct {
    std::function<bool()> Run;
    const char* Message;
  } cases[] = {
      {[&] { return Migrator.Migrate(nullptr, error); },
       "Aktualizacja struktury bazy danych: brak połączenia z bazą."},
      {[&] { return Migrator.Migrate(&closed, error); },
       "Aktualizacja struktury bazy danych: brak połączenia z bazą."},
      {[&] { return Migrator.MigrateModule(Db.get(), QStringLiteral("  "), error); },
       "Aktualizacja struktury bazy danych: podaj nazwę modułu."},
      {[&] { return Migrator.MigrateModule(Db.get(), QStringLiteral(" Firmy "), error); },
       "Aktualizacja struktury bazy danych: moduł Firmy nie ma zarejestrowanych kroków."},
      {[&] {
         // The caller's transaction has to be closed before Migrate, because the migrator opens
         // and commits its own for each step. The result is kept in ok so that the rollback can
         // leave the connection ready for use before the case returns.
         Db->StartTransaction();
         const bool ok = Migrator.Migrate(Db.get(), error);
         Db->Rollback();
         return ok;
       },
       "Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji."},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.Run());
    EXPECT_EQ(error.toStdString(), c.Message);
  }
  // Not even wersja_bazy exists, so every refusal came before the first change to the database.
  EXPECT_TRUE(SqliteObjects(*Db).isEmpty());
}

// A deferred module is passed over by Migrate and by GetPending, and runs only when MigrateModule
// names it.
TEST_F(MigratorTest, DeferredModuleRunsOnlyByName) {
  RegisterLogMigrations(Migrator);
  Migrator.AddCommon(QStringLiteral("Pozniej"), 1, QStringLiteral("Tabela"),
                     {QStringLiteral("CREATE TABLE pozniej (x INTEGER)")});
  // Deferring trims the name and ignores case, so this matches the module registered as Pozniej.
  Migrator.DeferModule(QStringLiteral(" pozniej "));
  // A blank name is accepted without an error and defers nothing, which the check for an empty
  // name below confirms.
  Migrator.DeferModule(QStringLiteral("  "));
  EXPECT_TRUE(Migrator.IsDeferred(QStringLiteral("POZNIEJ")));
  EXPECT_FALSE(Migrator.IsDeferred(QStringLiteral("")));
  QString error;
  ASSERT_TRUE(Migrator.Migrate(Db.get(), error));
  QStringList pending;
  Migrator.GetPending(*Db, pending);
  // The deferred step is still not applied, as its version 0 shows, so an empty pending list does
  // not mean that every registered module is up to date.
  EXPECT_TRUE(pending.isEmpty());
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral("Pozniej")), 0);
  ASSERT_TRUE(Migrator.MigrateModule(Db.get(), QStringLiteral("Pozniej"), error));
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral("Pozniej")), 1);
}

// Each step is committed on its own: step 1 stays, step 2 is undone as a whole, and step 3 is
// never tried.
TEST_F(MigratorTest, FailingStepKeepsEarlierStepsAndNamesItsCaption) {
  Migrator.AddCommon(QStringLiteral("M"), 1, QStringLiteral("Pierwszy"),
                     {QStringLiteral("CREATE TABLE pierwsza (x INTEGER)")});
  // The first statement works and the second fails because there is no table brak. That leaves
  // something to undo: without a rollback, druga would stay in the database with no version
  // recorded for it.
  Migrator.AddCommon(
      QStringLiteral("M"), 2, QStringLiteral("Drugi"),
      {QStringLiteral("CREATE TABLE druga (x INTEGER)"), QStringLiteral("INSERT INTO brak (x) VALUES (1)")});
  Migrator.AddCommon(QStringLiteral("M"), 3, QStringLiteral("Trzeci"),
                     {QStringLiteral("CREATE TABLE trzecia (x INTEGER)")});
  QString error;
  EXPECT_FALSE(Migrator.Migrate(Db.get(), error));
  // Only the start is compared in full, because the rest is the database's own error text. The
  // next check needs just the name of the missing table from it.
  EXPECT_TRUE(error.startsWith(u"Aktualizacja struktury bazy danych przerwana na kroku M v2 - Drugi: "))
      << error.toStdString();
  EXPECT_TRUE(error.contains(u"brak")) << error.toStdString();
  // The log must carry the same text that the caller gets in error.
  EXPECT_TRUE(TestKit::ReadFile(LogFileName()).endsWith(("[BŁĄD] " + error + "\r\n").toUtf8()));
  // No druga means that the failed step was rolled back, and no trzecia means that the run ended
  // at the failure.
  EXPECT_EQ(SqliteObjects(*Db), QStringList({"table:pierwsza", "table:wersja_bazy"}));
  EXPECT_EQ(Migrator.CurrentVersion(*Db, QStringLiteral("M")), 1);
  EXPECT_FALSE(Db->InTransaction());
}

// The recording connection does not run SQL, so plain words such as "sql server" can serve as
// statements and show which list a step was taken from.
TEST_F(MigratorTest, StatementsByDialect) {
  TestKit::TRecordingDb server;
  server.Answer = GrantLock;
  // SQL Server Compact takes the SQL Server statements when a step has none for Compact. The cases
  // also vary how the provider option is written: with or without the prefix, and with other case
  // and spacing.
  const struct {
    QStringList Options;
    const char* Ran; // the step's statement that ran, or the failure
  } cases[] = {
      {{}, "sql server"},
      {{"SQL Server.Provider=prCompact"}, "sql server"},
      {{"Provider= PRCOMPACT "}, "sql server"},
  };
  for (const auto& c : cases) {
    // A new migrator for each case, because a second registration of M version 1 would be refused.
    TDbMigrator migrator;
    migrator.Add(QStringLiteral("M"), 1, QStringLiteral("Krok"), {QStringLiteral("sql server")},
                 {QStringLiteral("sqlite")});
    // Drops the statements of the case before, which would otherwise satisfy the check on this
    // one.
    server.Clear();
    const auto connection = server.Open(c.Options);
    QString error;
    ASSERT_TRUE(migrator.Migrate(connection.get(), error)) << error.toStdString();
    EXPECT_TRUE(server.Statements().contains(QLatin1String(c.Ran)));
    EXPECT_FALSE(server.Statements().contains(QStringLiteral("sqlite")));
  }

  // Compact's own statements win; Common serves a dialect without its own.
  TDbMigrator migrator;
  // Step 1 has a list for each of the three dialects, so Compact must not fall back to the SQL
  // Server one.
  migrator.Add(QStringLiteral("M"), 1, QStringLiteral("Krok"), {QStringLiteral("sql server")},
               {QStringLiteral("sqlite")}, {QStringLiteral("compact")});
  migrator.AddCommon(QStringLiteral("M"), 2, QStringLiteral("Wspólny"), {QStringLiteral("common")});
  // Has statements for SQLite only. Compact finds none of its own, none for SQL Server and no
  // common ones, so the run fails here instead of recording a step that did nothing.
  migrator.Add(QStringLiteral("M"), 3, QStringLiteral("Tylko SQLite"), {}, {QStringLiteral("x")});
  server.Clear();
  const auto compact = server.Open({QStringLiteral("SQL Server.Provider=prCompact")});
  QString error;
  EXPECT_FALSE(migrator.Migrate(compact.get(), error));
  EXPECT_EQ(error, u"Aktualizacja struktury bazy danych przerwana na kroku M v3 - Tylko SQLite: "
                   u"Brak instrukcji dla typu bazy \"SQL Server Compact\".");
  // Steps 1 and 2 ran before step 3 failed, so their statements are in the record although Migrate
  // returned false.
  EXPECT_TRUE(server.Statements().contains(QStringLiteral("compact")));
  EXPECT_TRUE(server.Statements().contains(QStringLiteral("common")));
  EXPECT_FALSE(server.Statements().contains(QStringLiteral("sql server")));
}

// Checks the full order of statements in a SQL Server run, then a run that does not get the lock.
TEST_F(MigratorTest, SqlServerRunHoldsTheLockAndEachStepItsTransaction) {
  TestKit::TRecordingDb server;
  server.Answer = GrantLock;
  TDbMigrator migrator;
  migrator.Add(QStringLiteral("M"), 1, QStringLiteral("Krok"), {QStringLiteral("CREATE x")}, {});
  const auto connection = server.Open();
  QString error;
  ASSERT_TRUE(migrator.Migrate(connection.get(), error)) << error.toStdString();
  const QString insert =
      QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) VALUES (:modul, "
                     ":wersja, :opis, :data_wykonania, :wykonal)");
  const QString read = QStringLiteral("SELECT modul, wersja FROM wersja_bazy");
  // The lock belongs to the session, so it outlasts the COMMITs inside the run and has to be
  // released at the end. The version table is created in a transaction of its own. The applied
  // steps are read twice, once before the steps and again inside the step's transaction, so a step
  // recorded in the meantime can be noticed. The step and its version row share one transaction,
  // so neither is kept without the other.
  EXPECT_EQ(server.Statements(),
            QStringList({"DECLARE @wynik INT; EXEC @wynik = sp_getapplock "
                         "@Resource = N'wersja_bazy', @LockMode = 'Exclusive', @LockOwner = "
                         "'Session', @LockTimeout = 60000; SELECT @wynik AS wynik",
                         "BEGIN", VersionTableSql(TDbDialect::SqlServer), "COMMIT", read, "BEGIN", read,
                         "CREATE x", insert, "COMMIT",
                         "EXEC sp_releaseapplock @Resource = N'wersja_bazy', @LockOwner = "
                         "'Session'"}));
  // Counted from 0 in the list above: lock, BEGIN, create, COMMIT, read, BEGIN, read and CREATE x
  // are 0 to 7, so the insert is 8.
  const TestKit::TRecordedStatement& record = server.Runs()[8];
  EXPECT_EQ(record.Value(u"modul"), TDbValue(u"M"));
  EXPECT_EQ(record.Value(u"wersja"), TDbValue(1));
  EXPECT_EQ(record.Value(u"wykonal"), TDbValue(u"STACJA\\jan"));
  // The clock stands still, so the recorded time can be compared exactly.
  EXPECT_EQ(record.Value(u"data_wykonania"), TDbValue(Clock.Now()));

  // A lock that is not granted stops the run before anything is read.
  server.Clear();
  // sp_getapplock returns -1 when the wait for the lock timed out, and the message passes that
  // code on.
  server.Answer = [](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
    if (run.Sql.contains(u"sp_getapplock"))
      return {{QStringLiteral("wynik")}, {{-1}}, 0};
    return {};
  };
  EXPECT_FALSE(migrator.Migrate(connection.get(), error));
  EXPECT_EQ(error, u"Aktualizacja struktury bazy danych: nie uzyskano blokady tabeli wersji bazy "
                   u"danych (inny program aktualizuje tę bazę, kod -1).");
  // The one statement is the lock request itself. There is no release either, since the lock was
  // never held.
  EXPECT_EQ(server.Statements().size(), 1);
}

// Two threads, each with its own connection and migrator, stand in for two programs that update
// the same file. Both must succeed, and each step must take effect once.
TEST_F(MigratorTest, TwoProgramsMigratingAtOnceApplyEachStepOnce) {
  // Registers 31 steps: one for the log, one that creates licznik, and 29 that each insert their
  // own version number, 2 to 30. A step that ran twice or not at all then shows in the rows.
  auto registerSteps = [](TDbMigrator& migrator) {
    RegisterLogMigrations(migrator);
    migrator.AddCommon(QStringLiteral("Licznik"), 1, QStringLiteral("Tabela"),
                       {QStringLiteral("CREATE TABLE licznik (krok INTEGER NOT NULL)")});
    // Slow steps, so that the two runs overlap.
    for (int v = 2; v <= 30; ++v)
      migrator.AddProc(
          QStringLiteral("Licznik"), v, QStringLiteral("Wiersz"), [v](TDbConnection& connection) {
            // The number v is captured by value because the procedure runs long after the
            // registering loop has ended.
            TestKit::ExecSql(connection, QStringLiteral("INSERT INTO licznik (krok) VALUES (%1)").arg(v));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
          });
  };
  const QString file = Dir.File(QStringLiteral("wspolna.db"));
  {
    // Both runs then read the applied steps at once, and race for each step.
    QStringList pending;
    // This migrator has no steps, so nothing is applied here. The connection is a temporary that
    // ends with the statement, before the threads open the file.
    TDbMigrator().GetPending(*TestKit::OpenSqlite(file), pending);
  }
  // Each thread writes only to its own index, and the values are read after join, so no lock is
  // needed.
  bool ok[2] = {false, false};
  QString errors[2];
  {
    // Holds each thread until both have opened the file and registered their steps, so that
    // neither gets a head start.
    std::latch start(2);
    std::thread programs[2];
    for (int i = 0; i < 2; ++i)
      programs[i] = std::thread([&, i] {
        const auto connection = TestKit::OpenSqlite(file);
        TDbMigrator migrator;
        registerSteps(migrator);
        start.arrive_and_wait();
        ok[i] = migrator.Migrate(connection.get(), errors[i]);
      });
    for (std::thread& t : programs)
      t.join();
  }
  EXPECT_TRUE(ok[0]) << errors[0].toStdString();
  EXPECT_TRUE(ok[1]) << errors[1].toStdString();
  const auto check = TestKit::OpenSqlite(file);
  // One log step and 30 steps of Licznik make 31 rows.
  EXPECT_EQ(SqlValue(*check, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")).AsInt32(), 31);
  EXPECT_EQ(SqlValue(*check, QStringLiteral("SELECT COUNT(*) FROM licznik")).AsInt32(), 29);
  // The plain count alone could hide one step run twice and another skipped: that would still be
  // 29 rows, but only 28 different numbers.
  EXPECT_EQ(SqlValue(*check, QStringLiteral("SELECT COUNT(DISTINCT krok) FROM licznik")).AsInt32(), 29);
}

// Table names come from the connection in differing forms, so the comparison drops brackets,
// quotes and backticks, one schema prefix, and case.
TEST(DialectHelpers, TableExistsIgnoresQuotesAndSchema) {
  TestKit::TRecordingDb server;
  const auto connection = server.Open();
  // The whole name must match, so dziennik_stary is not found. Only a single prefix is dropped:
  // main.dziennik matches, but a.b.dziennik does not.
  const struct {
    QStringList Tables;
    bool Found;
  } cases[] = {
      {{"[dbo].[dziennik]"}, true}, {{"main.dziennik"}, true},   {{"\"DZIENNIK\""}, true},
      {{"`dziennik`"}, true},       {{"dziennik_stary"}, false}, {{}, false},
      {{"a.b.dziennik"}, false},
  };
  for (const auto& c : cases) {
    server.TableNames = c.Tables;
    EXPECT_EQ(TableExists(*connection, QStringLiteral("dziennik")), c.Found)
        << c.Tables.join(u',').toStdString();
  }
}

// The dialect comes from the provider name, in any case, together with the options. The three
// flags exclude each other: Compact is not also reported as SQL Server, so code meant for both has
// to ask for both. A provider such as Oracle sets none of them and keeps its own name.
TEST(DialectHelpers, DialectOfProviderAndOptions) {
  const struct {
    const char* Provider;
    QStringList Options;
    const char* Name;
    bool Server, Compact, Sqlite;
  } cases[] = {
      {"SQL Server", {}, "SQL Server", true, false, false},
      {"sql server", {"SQL Server.Provider=prCompact"}, "SQL Server Compact", false, true, false},
      {"SQL Server", {"Provider=prAuto"}, "SQL Server", true, false, false},
      {"SQLite", {}, "SQLite", false, false, true},
      {"Oracle", {}, "Oracle", false, false, false},
  };
  for (const auto& c : cases) {
    const TSqlDialect dialect = TSqlDialect::Of(QLatin1String(c.Provider), c.Options);
    EXPECT_EQ(DialectName(dialect), QLatin1String(c.Name));
    EXPECT_EQ(IsSqlServer(dialect), c.Server) << c.Name;
    EXPECT_EQ(IsSqlCompact(dialect), c.Compact) << c.Name;
    EXPECT_EQ(IsSqlite(dialect), c.Sqlite) << c.Name;
  }
}

TEST(DialectHelpers, ColumnTypesPerDialect) {
  const TSqlDialect server = TDbDialect::SqlServer, compact = TDbDialect::SqlCompact,
                    sqlite = TDbDialect::Sqlite;
  // All other databases share one enum value, so the provider name carried with it decides which
  // types they get.
  auto other = [](const char* provider) { return TSqlDialect(TDbDialect::Other, QLatin1String(provider)); };
  const struct {
    TSqlDialect Dialect;
    const char *Text, *LongText, *DateTime, *SmallInt, *Integer, *Identity, *BigIdentity;
  } cases[] = {
      {server, "NVARCHAR(50)", "NVARCHAR(MAX)", "DATETIME2", "SMALLINT", "INTEGER",
       "INT IDENTITY(1,1) NOT NULL PRIMARY KEY", "BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY"},
      {compact, "NVARCHAR(50)", "NTEXT", "DATETIME", "SMALLINT", "INTEGER",
       "INT IDENTITY(1,1) NOT NULL PRIMARY KEY", "BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY"},
      {sqlite, "VARCHAR(50)", "TEXT", "TIMESTAMP", "SMALLINT", "INTEGER",
       "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
      {other("Oracle"), "NVARCHAR2(50)", "NCLOB", "TIMESTAMP", "NUMBER(5)", "NUMBER(10)",
       "NUMBER(10) GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY",
       "NUMBER(19) GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY"},
      {other("InterBase"), "VARCHAR(50)", "BLOB SUB_TYPE TEXT", "TIMESTAMP", "SMALLINT", "INTEGER",
       "INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY",
       "BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY"},
      {other("MySQL"), "VARCHAR(50)", "TEXT", "DATETIME", "SMALLINT", "INTEGER",
       "INT NOT NULL AUTO_INCREMENT PRIMARY KEY", "BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY"},
      {other("PostgreSQL"), "VARCHAR(50)", "TEXT", "TIMESTAMP", "SMALLINT", "INTEGER",
       "SERIAL NOT NULL PRIMARY KEY", "BIGSERIAL NOT NULL PRIMARY KEY"},
  };
  for (const auto& c : cases) {
    const std::string name = DialectName(c.Dialect).toStdString();
    EXPECT_EQ(SqlTextType(c.Dialect, 50), QLatin1String(c.Text)) << name;
    EXPECT_EQ(SqlLongTextType(c.Dialect), QLatin1String(c.LongText)) << name;
    EXPECT_EQ(SqlDateTimeType(c.Dialect), QLatin1String(c.DateTime)) << name;
    EXPECT_EQ(SqlSmallIntType(c.Dialect), QLatin1String(c.SmallInt)) << name;
    EXPECT_EQ(SqlIntegerType(c.Dialect), QLatin1String(c.Integer)) << name;
    EXPECT_EQ(SqlIdentityColumn(c.Dialect), QLatin1String(c.Identity)) << name;
    // The second argument asks for a 64-bit key. SQLite gives the same text for both, because it
    // allows AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY.
    EXPECT_EQ(SqlIdentityColumn(c.Dialect, true), QLatin1String(c.BigIdentity)) << name;
  }
}

// The full SQL is compared, so a change in any type helper used here shows up as a changed table.
// The version tables of SQL Server and Compact differ only in DATETIME2 against DATETIME. The
// UNIQUE constraint on modul and wersja keeps a step from being recorded twice.
TEST(DialectHelpers, GoldenTablesOfTheMigrator) {
  EXPECT_EQ(VersionTableSql(TDbDialect::SqlServer),
            u"CREATE TABLE wersja_bazy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, modul "
            u"NVARCHAR(50) NOT NULL, wersja INTEGER NOT NULL, opis NVARCHAR(200), data_wykonania "
            u"DATETIME2 NOT NULL, wykonal NVARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja "
            u"UNIQUE (modul, wersja))");
  EXPECT_EQ(VersionTableSql(TDbDialect::SqlCompact),
            u"CREATE TABLE wersja_bazy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, modul "
            u"NVARCHAR(50) NOT NULL, wersja INTEGER NOT NULL, opis NVARCHAR(200), data_wykonania "
            u"DATETIME NOT NULL, wykonal NVARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja "
            u"UNIQUE (modul, wersja))");
  EXPECT_EQ(VersionTableSql(TDbDialect::Sqlite),
            u"CREATE TABLE wersja_bazy (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, modul "
            u"VARCHAR(50) NOT NULL, wersja INTEGER NOT NULL, opis VARCHAR(200), data_wykonania "
            u"TIMESTAMP NOT NULL, wykonal VARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja "
            u"UNIQUE (modul, wersja))");
  // The index is the same for every dialect and comes second in each list, since it needs the
  // table to exist.
  const QString index = QStringLiteral("CREATE INDEX ix_dziennik_czas ON dziennik (czas)");
  EXPECT_EQ(LogTableSql(TDbDialect::SqlServer),
            QStringList({"CREATE TABLE dziennik (id BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                         "czas DATETIME2 NOT NULL, poziom NVARCHAR(20) NOT NULL, program "
                         "NVARCHAR(100), komputer NVARCHAR(100), uzytkownik_windows NVARCHAR(100), "
                         "tresc NVARCHAR(MAX))",
                         index}));
  EXPECT_EQ(LogTableSql(TDbDialect::SqlCompact),
            QStringList({"CREATE TABLE dziennik (id BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                         "czas DATETIME NOT NULL, poziom NVARCHAR(20) NOT NULL, program "
                         "NVARCHAR(100), komputer NVARCHAR(100), uzytkownik_windows NVARCHAR(100), "
                         "tresc NTEXT)",
                         index}));
  EXPECT_EQ(LogTableSql(TDbDialect::Sqlite),
            QStringList({"CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                         "czas TIMESTAMP NOT NULL, poziom VARCHAR(20) NOT NULL, program "
                         "VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows VARCHAR(100), "
                         "tresc TEXT)",
                         index}));
}

} // namespace WASTRIX_TEST_UNIT
