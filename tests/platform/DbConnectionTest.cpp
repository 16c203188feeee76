/*
 * Runs connections and queries, mostly against SQLite files in temporary folders, and checks both
 * what reaches the file and the Polish messages the user gets. The test of RunInTransaction uses a
 * recording provider instead, because it needs a rollback that fails on demand and a list of the
 * statements that ran. Failures are compared by text through RaisedMessage or by kind through
 * RaisedKind. The statements of a test build on one another: later checks read what earlier ones
 * left in the same file, so their order matters.
 */
#include "uDbQuery.h"
#include "uDbRecording.h"
#include "uDbSqlite.h"
#include "uDbTestKit.h"
#include "uFolderKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <optional>

namespace WASTRIX_TEST_UNIT {

using TestKit::ExecSql;
using TestKit::OpenSqlite;
using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

TDbConnectSettings SqliteSettings(const QString& file, const QStringList& options = {}) {
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = file;
  settings.Options = options;
  return settings;
}

// Gives nothing when the work succeeds, so a comparison with an expected kind fails then too.
// Exceptions other than EDbError pass through and fail the test.
std::optional<TDbErrorKind> RaisedKind(const std::function<void()>& work) {
  try {
    work();
  } catch (const EDbError& e) {
    return e.Kind();
  }
  return std::nullopt;
}

// The table's name is joined into the text because an SQL parameter can stand for a value but not
// for a table. Pass only fixed names.
qint64 Count(TDbConnection& connection, const QString& table) {
  return SqlValue(connection, QStringLiteral("SELECT COUNT(*) FROM ") + table).AsInt64();
}

} // namespace

// One connection object goes through a missing file, a created one, a text file, a blank name and
// an unknown provider, so settings replaced after a failure must take effect at the next Connect.
TEST(TDbConnection, OpensOnlyExistingFilesUnlessToldToCreate) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("baza.db"));
  TDbConnection connection;
  connection.SetSettings(SqliteSettings(file));
  EXPECT_EQ(RaisedMessage([&] { connection.Connect(); }),
            ("Nie znaleziono pliku bazy danych " + file + ".").toStdString());
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(connection.LastError().toStdString(),
            "Nie znaleziono pliku bazy danych " + file.toStdString() + ".");
  // SQLite's default way of opening makes a missing file, and a mistyped path would then give an
  // empty database instead of an error.
  EXPECT_FALSE(QFile::exists(file));

  connection.SetSettings(SqliteSettings(file, {QStringLiteral("SQLite.ForceCreateDatabase=True")}));
  connection.Connect();
  EXPECT_TRUE(connection.Connected());
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(connection.Dialect(), TDbDialect::Sqlite);
  connection.Disconnect();
  EXPECT_FALSE(connection.Connected());

  // SQLite does not read a file when it opens it. Connect has to touch the content for this to
  // fail here and not at the first query.
  TestKit::WriteFile(dir.File(QStringLiteral("tekst.db")), "to nie jest baza danych, tylko tekst");
  connection.SetSettings(SqliteSettings(dir.File(QStringLiteral("tekst.db"))));
  // The user reads Polish; the engine's words stay with the error for the log.
  EXPECT_EQ(RaisedMessage([&] { connection.Connect(); }), "Plik nie jest bazą danych SQLite.");
  // RaisedMessage gives only the user's text, so the engine's words need another attempt with a
  // catch of its own.
  try {
    connection.Connect();
  } catch (const EDbError& e) {
    EXPECT_EQ(e.EngineText(), u"file is not a database");
  }
  EXPECT_FALSE(connection.Connected());

  // A name made of spaces counts as no name: the message asks for a file instead of calling one
  // missing.
  connection.SetSettings(SqliteSettings(QStringLiteral("  ")));
  EXPECT_EQ(RaisedMessage([&] { connection.Connect(); }), "Podaj plik bazy danych SQLite.");
  connection.SetSettings(TDbConnectSettings{QStringLiteral("Oracle"), {}, 0, {}, {}, {}, {}});
  EXPECT_EQ(RaisedMessage([&] { connection.Connect(); }),
            "Dostawca bazy danych \"Oracle\" nie jest dostępny.");
}

TEST(TDbConnection, AlwaysEnforcesForeignKeysAndWaitsForABusyFile) {
  TTempDir dir;
  auto connection =
      OpenSqlite(dir.File(QStringLiteral("fk.db")),
                 {QStringLiteral("SQLite.ForeignKeys=False"), QStringLiteral("SQLite.UseUnicode=True"),
                  QStringLiteral("SQLite.Direct=True"), QStringLiteral("Nieznana=1")});
  // SQLite keeps this setting for the connection and not in the file, so it has to be made at each
  // open.
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("PRAGMA foreign_keys")).AsInt32(), 1);
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("PRAGMA busy_timeout")).AsInt32(), SqliteBusyTimeoutMs);
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("PRAGMA locking_mode")).AsText(), QStringLiteral("normal"));
  ExecSql(*connection, QStringLiteral("CREATE TABLE firma (id INTEGER PRIMARY KEY)"));
  ExecSql(*connection, QStringLiteral("CREATE TABLE karta (id INTEGER PRIMARY KEY, "
                                      "id_firma INTEGER NOT NULL REFERENCES firma (id))"));
  ExecSql(*connection, QStringLiteral("INSERT INTO firma (id) VALUES (1)"));
  ExecSql(*connection, QStringLiteral("INSERT INTO karta (id, id_firma) VALUES (1, 1)"));
  // Runs twice, once for the kind of the error and once for its message. The first refusal changes
  // nothing, so the second run meets the same state.
  const auto deleteCompany = [&] { ExecSql(*connection, QStringLiteral("DELETE FROM firma")); };
  EXPECT_EQ(RaisedKind(deleteCompany), TDbErrorKind::ForeignKeyViolation);
  EXPECT_EQ(RaisedMessage(deleteCompany),
            "Baza danych odrzuciła zmianę (naruszenie ograniczenia): FOREIGN KEY constraint failed");
  EXPECT_EQ(Count(*connection, QStringLiteral("firma")), 1);
}

// The option is read with and without the SQLite prefix: the first connection gives it bare, the
// second prefixed. A value other than the two allowed stops the open instead of falling back to a
// default.
TEST(TDbConnection, LockingModeOption) {
  TTempDir dir;
  auto exclusive = OpenSqlite(dir.File(QStringLiteral("a.db")), {QStringLiteral("LockingMode=lmExclusive")});
  EXPECT_EQ(SqlValue(*exclusive, QStringLiteral("PRAGMA locking_mode")).AsText(),
            QStringLiteral("exclusive"));
  EXPECT_EQ(RaisedMessage([&] {
              OpenSqlite(dir.File(QStringLiteral("b.db")), {QStringLiteral("SQLite.LockingMode=lmShared")});
            }),
            "Nieprawidłowa wartość opcji LockingMode: \"lmShared\" (dozwolone: lmNormal, lmExclusive).");
}

// A connection given "SQLite.BusyTimeout" waits that long for a file another
// connection holds, and then says the database is busy.
TEST(TDbConnection, BusyTimeoutOption) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("b.db"));
  auto holder = OpenSqlite(file);
  ExecSql(*holder, QStringLiteral("CREATE TABLE t (a INTEGER)"));
  // Opened before the lock is taken, so the time measured below is that of the query and not of
  // connecting.
  auto waiting = OpenSqlite(file, {QStringLiteral("SQLite.BusyTimeout=300")});
  // The exclusive lock shuts out readers here too, so a plain count is enough to run into it.
  ExecSql(*holder, QStringLiteral("BEGIN EXCLUSIVE"));
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(RaisedKind([&] { Count(*waiting, QStringLiteral("t")); }), TDbErrorKind::Busy);
  // Only the lower bound is checked. A slow machine may need longer than 300 ms, but an earlier
  // answer would mean that the wait was cut short.
  EXPECT_GE(timer.elapsed(), 300);
  ExecSql(*holder, QStringLiteral("COMMIT"));
  EXPECT_EQ(Count(*waiting, QStringLiteral("t")), 0);
  // Zero is refused just like text that is not a number, so this option cannot turn the waiting
  // off.
  for (const char* value : {"0", "abc"})
    EXPECT_EQ(RaisedMessage([&] {
                OpenSqlite(dir.File(QStringLiteral("c.db")),
                           {QStringLiteral("SQLite.BusyTimeout=") + QLatin1String(value)});
              }),
              QStringLiteral("Nieprawidłowa wartość opcji BusyTimeout: \"%1\" (podaj liczbę milisekund).")
                  .arg(QLatin1String(value))
                  .toStdString());
}

TEST(TDbConnection, TransactionsCommitAndRollBack) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("t.db"));
  auto connection = OpenSqlite(file);
  ExecSql(*connection, QStringLiteral("CREATE TABLE t (a INTEGER)"));

  connection->StartTransaction();
  EXPECT_TRUE(connection->InTransaction());
  ExecSql(*connection, QStringLiteral("INSERT INTO t VALUES (1)"));
  // The refused second start leaves the first transaction open: the rollback that follows still
  // undoes row 1.
  EXPECT_EQ(RaisedMessage([&] { connection->StartTransaction(); }), "Transakcja jest już rozpoczęta.");
  connection->Rollback();
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(Count(*connection, QStringLiteral("t")), 0);

  // In SQLite an immediate transaction takes the write lock at its start and not at its first
  // write.
  connection->StartTransaction(TDbLockMode::Immediate);
  ExecSql(*connection, QStringLiteral("INSERT INTO t VALUES (2)"));
  connection->Commit();
  EXPECT_EQ(RaisedMessage([&] { connection->Commit(); }), "Brak rozpoczętej transakcji do zatwierdzenia.");

  // Another connection sees only what was committed; closing rolls back.
  connection->StartTransaction();
  ExecSql(*connection, QStringLiteral("INSERT INTO t VALUES (3)"));
  connection->Disconnect();
  auto other = OpenSqlite(file);
  // Of the three rows only 2 was committed: 1 was rolled back by hand and 3 went with the closed
  // connection.
  EXPECT_EQ(SqlValue(*other, QStringLiteral("SELECT group_concat(a) FROM t")).AsText(), QStringLiteral("2"));
}

// With no transaction open, RunInTransaction begins its own and ends it with COMMIT or ROLLBACK.
// With one open it joins it and leaves the end to whoever began it, even when the work fails. The
// error that comes out is the work's own, also when the rollback raises another.
TEST(TDbConnection, RunInTransactionCommitsRollsBackOrJoinsAndKeepsTheFirstError) {
  // The one statement the recorder refuses. The same string serves as the condition in Answer and
  // as the expected entry in the lists.
  const QString failing = QStringLiteral("UPDATE t SET a = 1");
  const struct {
    const char* Name;
    bool Open; // a transaction is open before the run
    bool WorkRaises;
    QString RollbackError;  // what the rollback raises, if anything
    QStringList Statements; // what the provider ran
    std::string Raised;     // what the run raised, empty for nothing
    bool InTransactionAfter;
    // False only for the case whose rollback fails: the connection is closed then, since an open
    // one could carry the unfinished transaction into later work.
    bool ConnectedAfter = true;
  } cases[] = {
      {"own, done", false, false, {}, {"BEGIN", "SELECT 1", "COMMIT"}, "", false},
      {"own, fails", false, true, {}, {"BEGIN", "SELECT 1", failing, "ROLLBACK"}, "zapis odrzucony", false},
      {"own, fails, rollback fails too",
       false,
       true,
       QStringLiteral("połączenie zerwane"),
       {"BEGIN", "SELECT 1", failing, "ROLLBACK"},
       "zapis odrzucony",
       false,
       false},
      {"joined, done", true, false, {}, {"BEGIN", "SELECT 1"}, "", true},
      {"joined, fails",
       true,
       true,
       QStringLiteral("połączenie zerwane"),
       {"BEGIN", "SELECT 1", failing},
       "zapis odrzucony",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TestKit::TRecordingDb db;
    // Set also for the joined case that fails, where no ROLLBACK is expected. One run by mistake
    // would show in the statements and in the state afterwards.
    db.RollbackError = c.RollbackError;
    // A statement is recorded even when its answer throws, which is why the refused one stands in
    // the expected lists.
    db.Answer = [&](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
      if (run.Sql == failing)
        throw EDbError(QStringLiteral("zapis odrzucony"));
      return {};
    };
    const auto connection = db.Open();
    if (c.Open)
      connection->StartTransaction();
    // Stays 0 when the run raises, because the assignment is not reached. 7 shows that the work's
    // own result came through.
    int result = 0;
    const std::string raised = RaisedMessage([&] {
      result = connection->RunInTransaction([&] {
        ExecSql(*connection, QStringLiteral("SELECT 1"));
        if (c.WorkRaises)
          ExecSql(*connection, failing);
        return 7;
      });
    });
    EXPECT_EQ(db.Statements(), c.Statements);
    // RaisedMessage gives "<no error>" when nothing was raised, so an empty Raised is turned into
    // that text first.
    EXPECT_EQ(raised, c.Raised.empty() ? "<no error>" : c.Raised);
    EXPECT_EQ(result, c.Raised.empty() ? 7 : 0);
    // LastError must hold the work's error and not the rollback's, and stay empty after a run that
    // succeeds.
    EXPECT_EQ(connection->LastError().toStdString(), c.Raised);
    EXPECT_EQ(connection->InTransaction(), c.InTransactionAfter);
    EXPECT_EQ(connection->Connected(), c.ConnectedAfter);
    // Asks the provider's side, so a connection that calls itself closed but still holds its
    // backend would be found.
    EXPECT_EQ(db.OpenConnections(), c.ConnectedAfter ? 1 : 0);
  }
}

TEST(TDbConnection, TableAndDatabaseNames) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("n.db")));
  // Made before alfa, so the sorted list below differs from the order of creation. AUTOINCREMENT
  // also makes SQLite add its internal table sqlite_sequence, which must not be listed, and
  // neither must the view.
  ExecSql(*connection, QStringLiteral("CREATE TABLE zeta (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
  ExecSql(*connection, QStringLiteral("CREATE TABLE alfa (id INTEGER)"));
  ExecSql(*connection, QStringLiteral("CREATE VIEW widok AS SELECT * FROM alfa"));
  EXPECT_EQ(connection->GetTableNames(), (QStringList{"alfa", "zeta"}));
  // main is SQLite's own name for the opened file's database, whatever the file is called.
  EXPECT_EQ(connection->GetDatabaseNames(), QStringList{"main"});
}

TEST(TDbConnection, ConnectStringSetsSettingsAndOptions) {
  TDbConnection connection;
  // Known keys fill the settings and the prefixed one goes whole into Options, while Login Prompt
  // leaves no trace there. The space before Port is skipped. Inside quotes a semicolon does not
  // end the value and a doubled quote stands for one, so the password becomes a;b"c.
  connection.SetConnectString(
      QStringLiteral("Provider Name=SQL Server;Data Source=srv\\inst; Port=1433;Initial Catalog=Wastrix;"
                     "User ID=sa;Password=\"a;b\"\"c\";Login Prompt=False;SQL Server.Provider=prCompact"));
  const TDbConnectSettings& s = connection.Settings();
  EXPECT_EQ(s.Provider, QStringLiteral("SQL Server"));
  EXPECT_EQ(s.Server, QStringLiteral("srv\\inst"));
  EXPECT_EQ(s.Port, 1433);
  EXPECT_EQ(s.Database, QStringLiteral("Wastrix"));
  EXPECT_EQ(s.UserName, QStringLiteral("sa"));
  EXPECT_EQ(s.Password, QStringLiteral("a;b\"c"));
  EXPECT_EQ(s.Options, QStringList{"SQL Server.Provider=prCompact"});
  // The dialect follows from the settings alone: nothing connects in this test.
  EXPECT_EQ(connection.Dialect(), TDbDialect::SqlCompact);
  // A quote that is never closed is an error; the rest of the text is not taken as the value.
  EXPECT_EQ(RaisedMessage([&] { connection.SetConnectString(QStringLiteral("Database=\"x")); }),
            "Nieprawidłowy opis połączenia: niezamknięty cudzysłów.");
}

// Values go in as parameters and come back through a second query. The typeof columns tell how
// SQLite stored them, which getters that convert would hide.
TEST(TDbQuery, StoresAndReadsEveryValueType) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("v.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE v (n INTEGER, i INTEGER, b INTEGER, d REAL, "
                                      "t TEXT, c TIMESTAMP, f SMALLINT, x BLOB, e BLOB)"));
  // In Central European Time the clocks went back that night, so 02:30:15 came twice. The column
  // holds the wall clock without a zone, and it has to read back as the same value.
  const QDateTime stored(QDate(2023, 10, 29), QTime(2, 30, 15, 250));
  TDbQuery insert(*connection, QStringLiteral("INSERT INTO v VALUES (:n, :i, :b, :d, :t, :c, :f, :x, :e)"));
  insert.SetParam(u"n", TDbValue());
  insert.SetParam(u"i", qint32(-7));
  insert.SetParam(u"b", qint64(1) << 40);
  // 0.1 has no exact binary form, so the exact comparison below holds only if the very same double
  // comes back.
  insert.SetParam(u"d", 0.1);
  // Pasted into the statement, this text would end its literal and go on as SQL. As a parameter it
  // stays data.
  insert.SetParam(u"t", QStringLiteral("Źdźbło \"'; DROP TABLE v; --"));
  insert.SetParam(u"c", stored);
  insert.SetParam(u"f", true);
  // The length is given because the first byte is zero, where a C string would end.
  insert.SetParam(u"x", QByteArray("\x00\xff", 2));
  // An array without data is stored as an empty blob and not as NULL: typeof(e) below gives blob.
  insert.SetParam(u"e", QByteArray());
  EXPECT_EQ(insert.ExecSQL(), 1);

  TDbQuery select(*connection, QStringLiteral("SELECT n, i, b, d, t, c, f, x, e, typeof(c), "
                                              "typeof(f), typeof(e) FROM v"));
  select.Open();
  ASSERT_FALSE(select.Eof());
  // Field names are found without regard to case: the column is n, the name asked for is N.
  EXPECT_TRUE(select.FieldByName(u"N").IsNull());
  EXPECT_EQ(select.Field(1).AsInt32(), -7);
  EXPECT_EQ(select.Field(2).AsInt64(), qint64(1) << 40);
  EXPECT_EQ(select.Field(3).AsDouble(), 0.1);
  EXPECT_EQ(select.Field(4).AsText(), QStringLiteral("Źdźbło \"'; DROP TABLE v; --"));
  EXPECT_EQ(select.Field(5).AsText(), QStringLiteral("2023-10-29 02:30:15.250"));
  EXPECT_EQ(select.Field(5).AsDateTime(), stored);
  EXPECT_EQ(select.Field(6).AsInt32(), 1);
  EXPECT_TRUE(select.Field(6).AsBool());
  EXPECT_EQ(select.Field(7).AsBytes(), QByteArray("\x00\xff", 2));
  EXPECT_EQ(select.Field(9).AsText(), QStringLiteral("text"));
  EXPECT_EQ(select.Field(10).AsText(), QStringLiteral("integer"));
  EXPECT_EQ(select.Field(11).AsText(), QStringLiteral("blob"));
  EXPECT_EQ(select.FieldName(5), QStringLiteral("c"));
  // FieldIndex answers an unknown name with -1, while FieldByName raises.
  EXPECT_EQ(select.FieldIndex(u"nie_ma"), -1);
  EXPECT_EQ(RaisedMessage([&] { select.FieldByName(u"nie_ma"); }), "Wynik zapytania nie ma pola \"nie_ma\".");
  select.Next();
  EXPECT_TRUE(select.Eof());
  EXPECT_EQ(RaisedMessage([&] { select.Field(0); }), "Brak bieżącego wiersza wyniku zapytania.");
}

TEST(TDbQuery, RepeatedAndUnknownNamesAndUnboundParameters) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("p.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE t (a INTEGER, b INTEGER)"));
  // :x and :X are one parameter, so ParamNames lists only x, and the single value 5 gives a = 5
  // and b = 5 + 1.
  TDbQuery insert(*connection, QStringLiteral("INSERT INTO t (a, b) VALUES (:x, :X + 1)"));
  EXPECT_EQ(insert.ParamNames(), QStringList{"x"});
  EXPECT_TRUE(insert.SetParam(u"x", 5));
  // An unknown name is reported by the returned false and not by an exception, so callers have to
  // look at it.
  EXPECT_FALSE(insert.SetParam(u"nie_ma", 9));
  insert.ExecSQL();
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("SELECT a || '/' || b FROM t")).AsText(),
            QStringLiteral("5/6"));

  // A value left out never runs as NULL: nothing is written.
  TDbQuery update(*connection, QStringLiteral("UPDATE t SET a = :a, b = :b"));
  update.SetParam(u"a", 1);
  EXPECT_EQ(RaisedMessage([&] { update.ExecSQL(); }), "Parametr :b instrukcji SQL nie otrzymał wartości.");
  EXPECT_EQ(connection->LastError(), QStringLiteral("Parametr :b instrukcji SQL nie otrzymał wartości."));
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("SELECT a FROM t")).AsInt32(), 5);

  // SQLite accepts these three markers too and runs an unbound one as NULL. SetParam cannot reach
  // them by name, so the query has to refuse the statement before b is overwritten.
  for (const char* sql :
       {"UPDATE t SET a = :a, b = ?", "UPDATE t SET a = :a, b = @b", "UPDATE t SET a = :a, b = $b"}) {
    TDbQuery query(*connection, QString::fromLatin1(sql));
    query.SetParam(u"a", 1);
    try {
      query.ExecSQL();
      ADD_FAILURE() << sql;
    } catch (const EProgrammingError& e) {
      EXPECT_TRUE(e.Message().endsWith(QStringLiteral(", któremu nie można nadać wartości.")))
          << e.Message().toStdString();
    }
  }
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("SELECT a FROM t")).AsInt32(), 5);
  // SQLite prepares only the first statement of a text and hands back the rest, so the second
  // would be dropped in silence. The whole text is refused instead, and the row is still there.
  EXPECT_EQ(RaisedMessage([&] { ExecSql(*connection, QStringLiteral("DELETE FROM t; DELETE FROM t")); }),
            "Instrukcja SQL zawiera więcej niż jedno polecenie.");
  EXPECT_EQ(Count(*connection, QStringLiteral("t")), 1);
}

// SQLite keeps the count of the last INSERT, UPDATE or DELETE. Without care, CREATE INDEX and
// SELECT would repeat the 2 of the UPDATE before them, so the order of the statements is part of
// the test.
TEST(TDbQuery, RowsAffectedCountsOnlyTheStatementsOwnChanges) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("r.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE t (a INTEGER)"));
  TDbQuery query(*connection, QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
  EXPECT_EQ(query.ExecSQL(), 3);
  query.SetSQL(QStringLiteral("UPDATE t SET a = a + 1 WHERE a > :min"));
  query.SetParam(u"min", 1);
  // Of 1, 2 and 3 only the last two are above 1. The table then holds 1, 3 and 4, so the DELETE at
  // the end finds nothing above 100.
  EXPECT_EQ(query.ExecSQL(), 2);
  query.SetSQL(QStringLiteral("CREATE INDEX ix_t ON t (a)"));
  EXPECT_EQ(query.ExecSQL(), 0);
  query.SetSQL(QStringLiteral("SELECT a FROM t"));
  EXPECT_EQ(query.ExecSQL(), 0);
  query.SetSQL(QStringLiteral("DELETE FROM t WHERE a > 100"));
  EXPECT_EQ(query.ExecSQL(), 0);
}

TEST(TDbQuery, ExecInsertReturnsTheNewIdOfItsOwnStatement) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("i.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT, t TEXT)"));
  ExecSql(*connection, QStringLiteral("CREATE TABLE firma (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "nazwa TEXT UNIQUE)"));
  ExecSql(*connection, QStringLiteral("INSERT INTO firma (id, nazwa) VALUES (41, 'A')"));
  // A trigger writes another table in between: its id must not leak into ours.
  ExecSql(*connection,
          QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON firma BEGIN "
                         "INSERT INTO log (t) VALUES ('x'); INSERT INTO log (t) VALUES ('y'); END"));
  // The closing semicolon must not keep ExecInsert from reading the id.
  TDbQuery insert(*connection, QStringLiteral("INSERT INTO firma (nazwa) VALUES (:nazwa);"));
  insert.SetParam(u"nazwa", QStringLiteral("B"));
  // AUTOINCREMENT goes on from the highest id, 41, so the new one is 42. The last rows really
  // written are the trigger's, with ids 1 and 2 in log.
  EXPECT_EQ(insert.ExecInsert(), 42);
  // The parameter still holds B, so the same insert runs again and breaks UNIQUE.
  EXPECT_EQ(RaisedKind([&] { insert.ExecInsert(); }), TDbErrorKind::UniqueViolation);
  // A column's name cannot be bound as a value, so anything but a plain name is refused.
  EXPECT_EQ(RaisedMessage([&] { insert.ExecInsert(QStringLiteral("id; DROP TABLE firma")); }),
            "Nieprawidłowa nazwa kolumny identyfikatora: \"id; DROP TABLE firma\".");
  TDbQuery update(*connection, QStringLiteral("UPDATE firma SET nazwa = 'C'"));
  EXPECT_EQ(RaisedMessage([&] { update.ExecInsert(); }),
            "Nowy identyfikator można odczytać tylko z instrukcji INSERT.");
  EXPECT_EQ(Count(*connection, QStringLiteral("firma")), 2);
}

TEST(TDbQuery, QueriesOutliveTheirConnectionSafely) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("q.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE t (a INTEGER)"));
  ExecSql(*connection, QStringLiteral("INSERT INTO t VALUES (1), (2)"));
  auto query = std::make_unique<TDbQuery>(*connection, QStringLiteral("SELECT a FROM t"));
  query->Open();
  EXPECT_EQ(query->Field(0).AsInt32(), 1);
  // Closing ends the open result, but the query keeps its text and its connection: after the next
  // Connect it opens again from the first row.
  connection->Disconnect();
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(RaisedMessage([&] { query->Open(); }), "Brak połączenia z bazą danych.");
  connection->Connect();
  query->Open();
  EXPECT_EQ(query->Field(0).AsInt32(), 1);
  // Destroying the connection clears the query's pointer to it. The next Open then gives a message
  // of its own, different from that of a connection which is only closed.
  connection.reset();
  EXPECT_EQ(query->Connection(), nullptr);
  EXPECT_EQ(RaisedMessage([&] { query->Open(); }), "Zapytanie nie ma połączenia z bazą danych.");
}

TEST(TDbConnection, PolishCollationsAndFunctionsOnEveryConnection) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("pl.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE n (t TEXT)"));
  ExecSql(*connection, QStringLiteral("INSERT INTO n VALUES ('M'), ('Ł'), ('L'), ('ła'), ('lz')"));
  // In Polish ł is a letter of its own between l and m, so lz comes before Ł. Plain byte order
  // would give L M lz Ł ła.
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("SELECT group_concat(t, ' ') FROM "
                                                 "(SELECT t FROM n ORDER BY t COLLATE POLISH_CI)"))
                .AsText(),
            QStringLiteral("L lz Ł ła M"));
  // Ź and ź split into a letter and an accent in Unicode, but ł does not, so removing accents
  // alone would leave it in place.
  EXPECT_EQ(SqlValue(*connection, QStringLiteral("SELECT PL_UNACCENT('Źdźbło')")).AsText(),
            QStringLiteral("Zdzblo"));
}

TEST(TDbQuery, AFailedStepEndsTheRun) {
  TTempDir dir;
  auto connection = OpenSqlite(dir.File(QStringLiteral("s.db")));
  ExecSql(*connection, QStringLiteral("CREATE TABLE t (id INTEGER, j TEXT)"));
  ExecSql(*connection, QStringLiteral("INSERT INTO t VALUES (1, '[1]'), (2, 'zepsute')"));
  TDbQuery query(*connection, QStringLiteral("SELECT json(j) FROM t"));
  // Rows are computed one step at a time. The first row holds valid JSON, so the error comes from
  // Next and not from Open.
  query.Open();
  EXPECT_EQ(query.Field(0).AsText(), QStringLiteral("[1]"));
  EXPECT_EQ(RaisedMessage([&] { query.Next(); }), "Błąd instrukcji SQL: malformed JSON");
  // The failed step must leave the query closed and at its end, or a loop that runs until Eof
  // could go on after the error.
  EXPECT_TRUE(query.Eof());
  EXPECT_FALSE(query.Active());
}

// A disk that fills (the file size limit) while a new database gets its
// header leaves no file behind, so the next attempt makes it afresh; the
// write's failure names the system's reason in Polish.
TEST(CreatePrivateSqliteFile, AHeaderThatCannotBeWrittenLeavesNothing) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("nowa.db"));
  {
    // The limit belongs to this block: the second attempt below needs it gone.
    const TFileSizeLimit full(1024);
    const std::string message = RaisedMessage([&] { CreatePrivateSqliteFile(file); });
    // A search with rfind from position 0 can match only at the very start, so 0 means that the
    // message begins with these words.
    EXPECT_EQ(message.rfind("Błąd odczytu lub zapisu pliku bazy danych", 0), 0u) << message;
    // This word would come from the engine's English text.
    EXPECT_EQ(message.find("disk"), std::string::npos) << message;
  }
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()), QStringList());
  // The result is 0 or an errno value such as EEXIST, while a header that cannot be written is
  // raised as an error.
  ASSERT_EQ(CreatePrivateSqliteFile(file), 0);
  // The signature of an SQLite file is 16 bytes with its closing zero, hence the explicit length.
  EXPECT_EQ(TestKit::ReadFile(file).left(16), QByteArray("SQLite format 3\0", 16));
  EXPECT_EQ(TestKit::FileMode(file), 0600);
  // An existing file is never touched.
  EXPECT_EQ(CreatePrivateSqliteFile(file), EEXIST);
}

} // namespace WASTRIX_TEST_UNIT
