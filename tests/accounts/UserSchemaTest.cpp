/*
 * Checks the SQL of the user-account schema steps and what those steps do to stored rows. For SQL
 * Server, the migrator runs against a recording connection with canned answers, and its statements
 * are compared text by text with one expected list; for SQLite, it runs on a real database file
 * and the tables are queried afterwards. The SQLite fixture can first bring a database to an
 * earlier step, so that a later one meets existing data. The last test records a repository save
 * and follows it through lock, check, write, second check and commit.
 */
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uTestKit.h"
#include "uUserRepository.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::ExecSql;
using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

// Expected statements in execution order, compared by position. Adjacent literals join into one
// statement and a comma outside the quotes ends it, so a lost comma merges two entries and changes
// the size. Order carries meaning: the ALTER statements that add wysylanie and pobieranie give
// existing rows 0 through the default, and the two UPDATE statements after them raise the flags to
// 1 where adding or editing was allowed.
const QStringList SqlServerDdl = {
    "CREATE TABLE uzytkownik (id INTEGER NOT NULL PRIMARY KEY, login NVARCHAR(50) NOT NULL, "
    "imie_nazwisko NVARCHAR(100), email NVARCHAR(100), skrot_hasla NVARCHAR(128) NOT NULL, "
    "administrator SMALLINT DEFAULT 0 NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, "
    "wymagana_zmiana_hasla SMALLINT DEFAULT 0 NOT NULL, uwagi NVARCHAR(1000), data_utworzenia "
    "DATETIME2, data_modyfikacji DATETIME2, data_ostatniego_logowania DATETIME2, CONSTRAINT "
    "uq_uzytkownik_login UNIQUE (login))",
    "CREATE TABLE uzytkownik_uprawnienie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
    "id_uzytkownik INTEGER NOT NULL, kod_funkcji NVARCHAR(50) NOT NULL, podglad SMALLINT DEFAULT "
    "0 NOT NULL, dodawanie SMALLINT DEFAULT 0 NOT NULL, edycja SMALLINT DEFAULT 0 NOT NULL, "
    "kasowanie SMALLINT DEFAULT 0 NOT NULL, wydruk SMALLINT DEFAULT 0 NOT NULL, CONSTRAINT "
    "uq_uzytkownik_uprawnienie UNIQUE (id_uzytkownik, kod_funkcji), CONSTRAINT "
    "fk_uzytkownik_uprawnienie_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik (id) "
    "ON DELETE CASCADE)",
    "ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL",
    "CREATE TABLE rola (id INTEGER NOT NULL PRIMARY KEY, nazwa NVARCHAR(100) NOT NULL, opis "
    "NVARCHAR(500), aktywny SMALLINT DEFAULT 1 NOT NULL, data_utworzenia DATETIME2, "
    "data_modyfikacji DATETIME2, CONSTRAINT uq_rola_nazwa UNIQUE (nazwa))",
    "CREATE TABLE rola_uprawnienie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_rola INTEGER "
    "NOT NULL, kod_funkcji NVARCHAR(50) NOT NULL, podglad SMALLINT DEFAULT 0 NOT NULL, dodawanie "
    "SMALLINT DEFAULT 0 NOT NULL, edycja SMALLINT DEFAULT 0 NOT NULL, kasowanie SMALLINT DEFAULT "
    "0 NOT NULL, wydruk SMALLINT DEFAULT 0 NOT NULL, CONSTRAINT uq_rola_uprawnienie UNIQUE "
    "(id_rola, kod_funkcji), CONSTRAINT fk_rola_uprawnienie_rola FOREIGN KEY (id_rola) "
    "REFERENCES rola (id) ON DELETE CASCADE)",
    "CREATE TABLE uzytkownik_rola (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_uzytkownik "
    "INTEGER NOT NULL, id_rola INTEGER NOT NULL, CONSTRAINT uq_uzytkownik_rola UNIQUE "
    "(id_uzytkownik, id_rola), CONSTRAINT fk_uzytkownik_rola_uzytkownik FOREIGN KEY "
    "(id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE, CONSTRAINT "
    "fk_uzytkownik_rola_rola FOREIGN KEY (id_rola) REFERENCES rola (id))",
    "CREATE INDEX ix_uzytkownik_rola_rola ON uzytkownik_rola (id_rola)",
    "CREATE TABLE uzytkownik_zapamietanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
    "id_uzytkownik INTEGER NOT NULL, selektor NVARCHAR(32) NOT NULL, skrot_klucza NVARCHAR(64) "
    "NOT NULL, stanowisko NVARCHAR(100), utworzono DATETIME2, wazny_do DATETIME2 NOT NULL, "
    "ostatnie_uzycie DATETIME2, CONSTRAINT uq_uzytkownik_zapamietanie UNIQUE (selektor), "
    "CONSTRAINT fk_uzytkownik_zapamietanie_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES "
    "uzytkownik (id) ON DELETE CASCADE)",
    "CREATE INDEX ix_uzytkownik_zapamietanie_uzytk ON uzytkownik_zapamietanie (id_uzytkownik)",
    "CREATE TABLE uzytkownik_firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_uzytkownik "
    "INTEGER NOT NULL, id_firma INTEGER NOT NULL, CONSTRAINT uq_uzytkownik_firma UNIQUE "
    "(id_uzytkownik, id_firma), CONSTRAINT fk_uzytkownik_firma_uzytkownik FOREIGN KEY "
    "(id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE)",
    "CREATE TABLE uzytkownik_rola_firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
    "id_uzytkownik INTEGER NOT NULL, id_rola INTEGER NOT NULL, id_firma INTEGER NOT NULL, "
    "CONSTRAINT uq_uzytkownik_rola_firma UNIQUE (id_uzytkownik, id_rola, id_firma), CONSTRAINT "
    "fk_uzytkownik_rola_firma_uzytk FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik (id) ON "
    "DELETE CASCADE, CONSTRAINT fk_uzytkownik_rola_firma_rola FOREIGN KEY (id_rola) REFERENCES "
    "rola (id))",
    "CREATE INDEX ix_uzytkownik_rola_firma_rola ON uzytkownik_rola_firma (id_rola)",
    "ALTER TABLE uzytkownik_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL",
    "ALTER TABLE uzytkownik_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL",
    "ALTER TABLE rola_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL",
    "ALTER TABLE rola_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL",
    "UPDATE uzytkownik_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR "
    "edycja = 1",
    "UPDATE rola_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR edycja = 1",
    "CREATE TABLE uzytkownik_ostatni_id (tabela NVARCHAR(64) NOT NULL PRIMARY KEY, ostatni_id INTEGER "
    "NOT NULL)"};

// The module's own statements among what a run recorded.
QStringList ModuleStatements(const TestKit::TRecordingDb& db) {
  // Selection is by statement prefix, so BEGIN, SELECT and INSERT are dropped from the comparison.
  // The migrator's own version table is left out by its name, wersja_bazy, since its CREATE would
  // otherwise pass the prefix test.
  QStringList ddl;
  for (const QString& sql : db.Statements())
    if ((sql.startsWith(u"CREATE") || sql.startsWith(u"ALTER") || sql.startsWith(u"UPDATE")) &&
        !sql.contains(u"wersja_bazy"))
      ddl.append(sql);
  return ddl;
}

// Runs all registered steps on a recording connection opened with the given options and returns
// the module's statements in the order they were sent.
QStringList MigrateRecorded(const QStringList& options) {
  TestKit::TRecordingDb db;
  // The migrator's run lock is granted.
  db.Answer = [](const TestKit::TRecordedStatement& run) {
    // Statements other than the lock call get a default answer without rows, and on that answer
    // the run starts from the first step.
    TestKit::TRecordedAnswer answer;
    if (run.Sql.contains(u"sp_getapplock")) {
      answer.Columns = {"wynik"};
      // sp_getapplock returns 0 when the lock is granted at once; negative values mean it was not
      // granted.
      answer.Rows = {{0}};
    }
    return answer;
  };
  auto connection = db.Open(options);
  TDbMigrator migrator;
  RegisterUserMigrations(migrator);
  QString error;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles just in void
  // functions. After a failure the statements recorded so far still go back to the caller, whose
  // size check then stops the test.
  EXPECT_TRUE(migrator.Migrate(connection.get(), error)) << error.toStdString();
  return ModuleStatements(db);
}

// Each test gets a new fixture object, and with it its own database file and its own migrator.
class UserSchemaSqlite : public ::testing::Test {
protected:
  // Opens the file and registers the steps without running them, so a test can put older tables or
  // rows in place before it calls Migrate.
  void SetUp() override {
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
    RegisterUserMigrations(Migrator);
  }
  // A failed ASSERT here leaves this helper, not the test that called it; the test carries on with
  // its next line.
  void Migrate() {
    QString error;
    ASSERT_TRUE(Migrator.Migrate(Db.get(), error)) << error.toStdString();
  }
  // Reads one value as an integer, so it serves single column values such as skala_okien as well
  // as COUNT queries.
  qint64 Count(const QString& sql) { return SqlValue(*Db, sql).AsInt64(); }
  // A database stored by an older program: the steps up to AVersion run and
  // recorded as the migrator records them.
  void StoredUpTo(int AVersion) {
    const TSqlDialect dialect(*Db);
    QStringList pending;
    Migrator.GetPending(*Db, pending); // creates the version table
    // Steps build on each other, so they run from 1 upwards: step 2, for instance, alters a table
    // that step 1 creates.
    for (int version = 1; version <= AVersion; ++version) {
      for (const QString& sql : UserSchemaSql(dialect, version))
        ExecSql(*Db, sql);
      // This row is what marks the step as done. Without it, Migrate would take the step as
      // pending and run it again over the tables just built.
      ExecSql(*Db, QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) "
                                  "VALUES ('Uzytkownicy', %1, '', '2026-01-01 00:00:00')")
                       .arg(version));
    }
  }

  // Declared before the connection on purpose of order: members are destroyed in reverse, so the
  // connection goes before the directory that holds its file.
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  TDbMigrator Migrator;
};

} // namespace

TEST(UserSchema, GoldenSqlServerStatements) {
  const QStringList ddl = MigrateRecorded({});
  // A difference in length ends the test here, which keeps the indexing below within both lists.
  ASSERT_EQ(ddl.size(), SqlServerDdl.size());
  for (qsizetype i = 0; i < ddl.size(); ++i)
    EXPECT_EQ(ddl[i], SqlServerDdl[i]) << i;
}

TEST(UserSchema, GoldenCompactStatements) {
  QStringList expected;
  // The element is copied because replace changes the string in place and the shared list is
  // const. Date columns are the one difference expected: "data_utworzenia DATETIME2" becomes
  // "data_utworzenia DATETIME", while NVARCHAR and IDENTITY stay.
  for (QString sql : SqlServerDdl)
    expected.append(sql.replace(QStringLiteral("DATETIME2"), QStringLiteral("DATETIME")));
  const QStringList ddl = MigrateRecorded({QStringLiteral("SQL Server.Provider=prCompact")});
  ASSERT_EQ(ddl.size(), expected.size());
  for (qsizetype i = 0; i < ddl.size(); ++i)
    EXPECT_EQ(ddl[i], expected[i]) << i;
}

TEST(UserSchema, StepsAndDescriptions) {
  TDbMigrator migrator;
  RegisterUserMigrations(migrator);
  TTempDir dir;
  auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("baza.db")));
  QStringList pending;
  // On a new database nothing is recorded as done, so the pending list names every registered
  // step, as module, version and description.
  migrator.GetPending(*db, pending);
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(pending, (QStringList{"Uzytkownicy v1 - Tabele użytkowników i uprawnień",
                                  "Uzytkownicy v2 - Skala okien użytkownika",
                                  "Uzytkownicy v3 - Role użytkowników (nazwane zestawy uprawnień)",
                                  "Uzytkownicy v4 - Zapamiętane logowanie na komputerze",
                                  "Uzytkownicy v5 - Firmy użytkownika i role w firmie",
                                  "Uzytkownicy v6 - Uprawnienia: wysyłka i pobieranie",
                                  "Uzytkownicy v7 - Identyfikatory użytkowników i ról nadawane raz"}));
  // Step 7 is the last, so 8 is the first number out of range. Adding a step means changing this
  // line, the list above and the version expected in StepOneKeepsExistingTables.
  EXPECT_THROW(UserSchemaSql(TSqlDialect(TDbDialect::Sqlite), 8), EArgumentOutOfRangeException);
}

TEST_F(UserSchemaSqlite, CreatesEveryTable) {
  Migrate();
  for (const char* table :
       {"uzytkownik", "uzytkownik_uprawnienie", "rola", "rola_uprawnienie", "uzytkownik_rola",
        "uzytkownik_zapamietanie", "uzytkownik_firma", "uzytkownik_rola_firma"})
    EXPECT_TRUE(TableExists(*Db, QString::fromLatin1(table))) << table;
  // SQLite keeps the text of each CREATE statement, so this compares the translated SQL itself:
  // NVARCHAR turns into VARCHAR, DATETIME2 into TIMESTAMP and IDENTITY(1,1) into AUTOINCREMENT.
  EXPECT_EQ(SqlValue(*Db, "SELECT sql FROM sqlite_schema WHERE name = 'uzytkownik_zapamietanie'").AsText(),
            "CREATE TABLE uzytkownik_zapamietanie (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "id_uzytkownik INTEGER NOT NULL, selektor VARCHAR(32) NOT NULL, skrot_klucza "
            "VARCHAR(64) NOT NULL, stanowisko VARCHAR(100), utworzono TIMESTAMP, wazny_do "
            "TIMESTAMP NOT NULL, ostatnie_uzycie TIMESTAMP, CONSTRAINT uq_uzytkownik_zapamietanie "
            "UNIQUE (selektor), CONSTRAINT fk_uzytkownik_zapamietanie_uzytkownik FOREIGN KEY "
            "(id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE)");
  for (const char* index :
       {"ix_uzytkownik_rola_rola", "ix_uzytkownik_zapamietanie_uzytk", "ix_uzytkownik_rola_firma_rola"})
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND "
                                   "name = '%1'")
                        .arg(QLatin1String(index))),
              1)
        << index;

  // A user row takes its dependent rows with it; a role still held cannot go.
  ExecSql(*Db, "INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x')");
  ExecSql(*Db, "INSERT INTO rola (id, nazwa) VALUES (1, 'r')");
  ExecSql(*Db, "INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji) VALUES (1, 'BDO')");
  ExecSql(*Db, "INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (1, 1)");
  // Company 5 exists nowhere: id_firma has no foreign key, so the row is accepted.
  ExecSql(*Db, "INSERT INTO uzytkownik_firma (id_uzytkownik, id_firma) VALUES (1, 5)");
  ExecSql(*Db, "INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, id_firma) VALUES (1, 1, 5)");
  ExecSql(*Db, "INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza, "
               "wazny_do) VALUES (1, 's', 'k', '2030-01-01 00:00:00.000')");
  // The insert above did not name skala_okien, so 100 comes from the column default.
  EXPECT_EQ(Count("SELECT skala_okien FROM uzytkownik"), 100);
  // Deleting the role is refused while uzytkownik_rola or uzytkownik_rola_firma refers to it.
  // SQLite enforces foreign keys per connection and by default does not, so this and the cascade
  // below also show that enforcement is on.
  EXPECT_THROW(ExecSql(*Db, "DELETE FROM rola WHERE id = 1"), EDbError);
  // With the general assignment gone, the per-company one must block the delete by itself.
  ExecSql(*Db, "DELETE FROM uzytkownik_rola");
  EXPECT_THROW(ExecSql(*Db, "DELETE FROM rola WHERE id = 1"), EDbError);
  // Put back so that the cascade below has a row to remove in this table too.
  ExecSql(*Db, "INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (1, 1)");
  ExecSql(*Db, "DELETE FROM uzytkownik WHERE id = 1");
  for (const char* table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_firma",
                            "uzytkownik_rola_firma", "uzytkownik_zapamietanie"})
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_F(UserSchemaSqlite, StepOneKeepsExistingTables) {
  // Creates the two tables of step 1 directly, with no version recorded. The migrator therefore
  // still runs step 1 and has to accept tables that are already there, together with their rows.
  const TSqlStatements first = UserSchemaSql(TSqlDialect(*Db), 1);
  ExecSql(*Db, first[0]);
  ExecSql(*Db, first[1]);
  ExecSql(*Db, "INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (4, 'stary', 'x')");
  Migrate();
  EXPECT_EQ(Count("SELECT id FROM uzytkownik WHERE login = 'stary'"), 4);
  // The old row predates the column; step 2 adds it and the default fills it in.
  EXPECT_EQ(Count("SELECT skala_okien FROM uzytkownik"), 100);
  EXPECT_EQ(Migrator.CurrentVersion(*Db, "Uzytkownicy"), 7);
}

// A stored database: the ids given so far are the largest stored, and the
// next ones follow them whatever is deleted later.
TEST_F(UserSchemaSqlite, StepSevenStartsTheIdsAfterTheStoredOnes) {
  StoredUpTo(6);
  // The gap between 1 and 5 tells the largest id from the number of rows: the counter must read 5,
  // not 2.
  ExecSql(*Db, "INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x'), (5, 'b', 'x')");
  Migrate();
  EXPECT_EQ(Count("SELECT ostatni_id FROM uzytkownik_ostatni_id WHERE tabela = 'uzytkownik'"), 5);
  // No role is stored, so its counter starts at 0.
  EXPECT_EQ(Count("SELECT ostatni_id FROM uzytkownik_ostatni_id WHERE tabela = 'rola'"), 0);
}

TEST_F(UserSchemaSqlite, StepSixCarriesRightsOver) {
  // Stops before wysylanie and pobieranie exist, so the rows below are stored without them.
  StoredUpTo(5);
  ExecSql(*Db, "INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x')");
  ExecSql(*Db, "INSERT INTO rola (id, nazwa) VALUES (1, 'r')");
  // One row for each case of the rule: A may add, E may edit, V may just view. A and E should gain
  // both new rights, V neither.
  ExecSql(*Db, "INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad, "
               "dodawanie, edycja) VALUES (1, 'A', 1, 1, 0), (1, 'E', 1, 0, 1), (1, 'V', 1, 0, 0)");
  ExecSql(*Db, "INSERT INTO rola_uprawnienie (id_rola, kod_funkcji, podglad, edycja) VALUES "
               "(1, 'E', 1, 1), (1, 'V', 1, 0)");
  Migrate();
  // Each row is joined into code, wysylanie, pobieranie: A with 1 and 1 reads "A11", V with 0 and
  // 0 reads "V00". The inner ORDER BY fixes the sequence of the joined text. The role table was
  // given no A row, hence its shorter result.
  for (const char* table : {"uzytkownik_uprawnienie", "rola_uprawnienie"})
    EXPECT_EQ(SqlValue(*Db, QStringLiteral("SELECT group_concat(kod_funkcji || wysylanie || "
                                           "pobieranie, ',') FROM (SELECT * FROM %1 ORDER BY "
                                           "kod_funkcji)")
                                .arg(QLatin1String(table)))
                  .AsText(),
              std::string(table) == "rola_uprawnienie" ? u"E11,V00" : u"A11,E11,V00")
        << table;
}

// The last-administrator guard on SQL Server: the application lock comes first
// in the transaction, the count is checked again after the write.
TEST(UserSchema, AdministratorLockOnSqlServer) {
  TestKit::TRecordingDb db;
  // Captured by reference below, so changing it later changes the answer of the same connection.
  int lockAnswer = 0;
  db.Answer = [&](const TestKit::TRecordedStatement& run) {
    TestKit::TRecordedAnswer a;
    const QString& sql = run.Sql;
    // Matched with contains because the lock statement begins with DECLARE; the other branches
    // match on how the statement starts.
    if (sql.contains(u"sp_getapplock")) {
      a.Columns = {"wynik"};
      a.Rows = {{lockAnswer}};
    } else if (sql.startsWith(u"SELECT id, login FROM")) {
      a.Columns = {"id", "login"};
      a.Rows = {{1, "admin"}, {2, "drugi"}};
    } else if (sql.startsWith(u"SELECT id, login, imie_nazwisko")) {
      a.Columns = {"id",          "login",           "imie_nazwisko",    "email",
                   "skrot_hasla", "administrator",   "aktywny",          "wymagana_zmiana_hasla",
                   "uwagi",       "data_utworzenia", "data_modyfikacji", "data_ostatniego_logowania",
                   "skala_okien"};
      // Values follow the column order above: user 1 is an administrator and active, which is what
      // makes removing the right a guarded change.
      a.Rows = {{1, "admin", {}, {}, LegacyPasswordHash("x"), 1, 1, 0, {}, {}, {}, {}, 100}};
    } else if (sql.startsWith(u"SELECT COUNT(*) FROM uzytkownik WHERE administrator")) {
      a.Columns = {"n"};
      // This prefix fits both counts, the one before the write and the one after it, so each finds
      // one active administrator and the save may go on.
      a.Rows = {{1}};
    } else if (sql.startsWith(u"UPDATE")) {
      a.RowsAffected = 1;
    }
    return a;
  };
  auto connection = db.Open();
  TUserRepository repo(connection.get());
  TUser user;
  ASSERT_TRUE(repo.FindById(1, user));
  user.IsAdmin = false;
  // Drops the statements of FindById, so that index 0 below is the first statement of the save.
  db.Clear();
  repo.Save(user);
  const QStringList runs = db.Statements();
  ASSERT_GE(runs.size(), 3);
  EXPECT_EQ(runs[0], u"BEGIN");
  // The lock belongs to the transaction, so it has to follow BEGIN and is held until the commit or
  // rollback. The timeout is in milliseconds: 15000 is 15 seconds.
  EXPECT_EQ(runs[1], u"DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = "
                     u"N'uzytkownik_administrator', @LockMode = 'Exclusive', @LockOwner = "
                     u"'Transaction', @LockTimeout = 15000; SELECT @wynik AS wynik");
  const qsizetype update = runs.indexOf(
      QStringLiteral("UPDATE uzytkownik SET login = :login, imie_nazwisko = :imie_nazwisko, email = :email, "
                     "skrot_hasla = :skrot_hasla, administrator = :administrator, aktywny = :aktywny, "
                     "wymagana_zmiana_hasla = :wymagana_zmiana_hasla, uwagi = :uwagi, data_modyfikacji = "
                     ":data_modyfikacji, skala_okien = :skala_okien WHERE id = :id"));
  // indexOf gives -1 when the exact text was not sent, so this one check covers both an absent
  // update and one sent before the lock at index 1.
  ASSERT_GT(update, 1);
  // Until the update runs, the user's stored row still says administrator = 1, so this count
  // leaves that id out.
  EXPECT_LT(runs.indexOf(QStringLiteral("SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 "
                                        "AND aktywny = 1 AND id <> :id")),
            update);
  // After the write the row holds its new value, so no id is excluded. The count stands right
  // before COMMIT, while the lock is held and a rollback is still possible.
  EXPECT_EQ(runs[runs.size() - 2],
            u"SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1");
  EXPECT_EQ(runs.last(), u"COMMIT");

  // A lock not granted ends the save before anything is written.
  lockAnswer = -1;
  db.Clear();
  // The raised message carries the lock's result code, here -1, which sp_getapplock returns on a
  // timeout.
  EXPECT_EQ(RaisedMessage([&] { repo.Save(user); }),
            "Konta administratorów zmienia teraz inny użytkownik programu - spróbuj ponownie "
            "(kod blokady -1).");
  // Three statements are BEGIN, the lock call and ROLLBACK, which leaves no room for a count or an
  // update.
  EXPECT_EQ(db.Statements().size(), 3);
  EXPECT_EQ(db.Statements().last(), u"ROLLBACK");
}

} // namespace WASTRIX_TEST_UNIT
