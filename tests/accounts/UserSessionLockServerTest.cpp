/*
 * Checks the session lock against a scripted SQL Server: which statements it sends, in what order
 * and with what values. TLockServer joins a recording database, a connection and the lock under
 * test. A statement passes through Answer, which picks a result from Held, GetLockResult,
 * SessionRows and UpdatedRows, while the recorder keeps its text and parameters for the test to
 * compare. A test sets those fields before the call and clears the recorder after its setup,
 * because run numbers count from the last Clear.
 */
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uTestKit.h"
#include "uUserSessionLock.h"

#include <gtest/gtest.h>

#include <QSet>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using TestKit::TRecordedAnswer;
using TestKit::TRecordedStatement;

namespace {

// sp_getapplock gives its outcome as a return code, so the code is caught in a variable and
// selected as a row. A timeout of 0 makes a busy lock fail at once, and the Session owner ties the
// lock to the connection instead of a transaction.
const QString GetLockSql = QStringLiteral(
    "SET NOCOUNT ON; DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = :zasob, @LockMode = "
    "'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @wynik AS wynik");
// SQL Server raises an error when a lock that is not held is released, hence the APPLOCK_MODE
// check. The name is needed twice and is bound under two parameter names.
const QString ReleaseLockSql = QStringLiteral(
    "IF APPLOCK_MODE('public', :zasob, 'Session') <> 'NoLock' EXEC sp_releaseapplock @Resource = "
    ":zasob_zwalniany, @LockOwner = 'Session'");
const QString TestLockSql =
    QStringLiteral("SELECT APPLOCK_TEST('public', :zasob, 'Exclusive', 'Session') AS wolny");
const QString DeleteSql = QStringLiteral(
    "DELETE FROM uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik");
// The przejecie_ columns are left out and start as NULL, so a new login carries no old request.
const QString InsertSql = QStringLiteral(
    "INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer, data_startu) VALUES (:produkt, "
    ":id_uzytkownik, :komputer, :data_startu)");
const QString InfoSql = QStringLiteral(
    "SELECT komputer, data_startu FROM uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = "
    ":id_uzytkownik");

// A SQL Server on which other sessions hold the application locks named in
// Held; the table answers come from the test.
struct TLockServer {
  // Stays declared before Connection and Lock: Open uses it while they are built, and they have to
  // be destroyed before it.
  TestKit::TRecordingDb Db;
  QSet<QString> Held;
  int GetLockResult = -1; // for a lock held elsewhere
  QList<QList<TDbValue>>
      SessionRows; // id_uzytkownik, komputer, data_startu, przejecie_data, login, imie_nazwisko
  qint64 UpdatedRows = 1;
  std::unique_ptr<TDbConnection> Connection;
  TUserSessionLock Lock;

  TLockServer()
      : Connection(Open()),
        Lock(Connection.get(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("SERWER-1")) {
    // The global migrator outlives a single test, so the module is registered once per process.
    if (!TDbMigrator::Global().HasModule(QString::fromUtf16(UserSessionMigrationModule)))
      RegisterUserSessionMigrations(TDbMigrator::Global());
  }

  std::unique_ptr<TDbConnection> Open() {
    // The lambda holds this, so the struct has to stay at its address while the connection is in
    // use.
    Db.Answer = [this](const TRecordedStatement& s) { return Answer(s); };
    return Db.Open();
  }

  TRecordedAnswer Answer(const TRecordedStatement& s) {
    const QString name = s.Value(u"zasob").AsText();
    // The version lock taken around schema changes is granted whatever Held contains.
    if (s.Sql.contains(u"@Resource = N'wersja_bazy'"))
      return {{QStringLiteral("wynik")}, {{0}}, 0};
    // Texts are compared whole, so a reworded statement misses its case and may end in the empty
    // answer at the bottom.
    if (s.Sql == GetLockSql)
      return {{QStringLiteral("wynik")}, {{Held.contains(name) ? GetLockResult : 0}}, 0};
    if (s.Sql == TestLockSql)
      return {{QStringLiteral("wolny")}, {{Held.contains(name) ? 0 : 1}}, 0};
    // Uses the first three cells of a row, so a test that never lists sessions may give rows of
    // three.
    if (s.Sql == InfoSql) {
      TRecordedAnswer answer{{QStringLiteral("komputer"), QStringLiteral("data_startu")}, {}, 0};
      for (const auto& row : SessionRows)
        if (row[0] == s.Value(u"id_uzytkownik"))
          answer.Rows.append({row[1], row[2]});
      return answer;
    }
    // Sessions has two forms, with and without the user table, and both return these six columns.
    if (s.Sql.startsWith(u"SELECT s.id_uzytkownik") || s.Sql.startsWith(u"SELECT id_uzytkownik"))
      return {QStringLiteral("id_uzytkownik, komputer, data_startu, przejecie_data, login, imie_nazwisko")
                  .split(QStringLiteral(", ")),
              SessionRows, 0};
    // The last member is the number of changed rows, from which a request learns whether the user
    // had a row.
    if (s.Sql.startsWith(u"UPDATE"))
      return {{}, {}, UpdatedRows};
    return {};
  }

  // Prepares the schema, then forgets what ran.
  void Ready() {
    // A read is enough to bring in the schema, and it leaves no user held.
    Lock.SessionInfo(1);
    Db.Clear();
  }
  QString Value(int run, const char16_t* name) const { return Db.Runs().at(run).Value(name).AsText(); }
};

} // namespace

TEST(UserSessionLockServer, AcquireAndReleaseRunTheApplicationLockOfTheSession) {
  TLockServer server;
  TFakeClock clock(QDateTime(QDate(2026, 1, 20), QTime(7, 45), Qt::UTC));
  TUserSessionInfo info;
  ASSERT_TRUE(server.Lock.Acquire(7, info));
  // The schema comes first, through the migrator.
  EXPECT_TRUE(
      server.Db.Statements().contains(UserSessionSchemaSql(TSqlDialect(TDbDialect::SqlServer), 1).first()));
  server.Db.Clear();

  ASSERT_TRUE(server.Lock.Acquire(8, info));
  // The lock of user 8 is taken first, so a refusal would leave user 7 as it was. Then the row and
  // the lock of user 7 go, and the row of user 8 is deleted before the insert, because a row left
  // under the same key would make the insert fail.
  EXPECT_EQ(server.Db.Statements(),
            (QStringList{GetLockSql, DeleteSql, ReleaseLockSql, DeleteSql, InsertSql}));
  const auto& runs = server.Db.Runs();
  // The name is VYX_, the product, _Uzytkownik_ and the id. The product begins with VYX_ itself,
  // hence the doubled prefix.
  EXPECT_EQ(runs[0].Value(u"zasob"), TDbValue(u"VYX_VYX_WASTRIX_Uzytkownik_8"));
  // The row of user 7 goes before its lock.
  EXPECT_EQ(runs[1].Value(u"id_uzytkownik"), TDbValue(7));
  EXPECT_EQ(runs[2].Value(u"zasob"), TDbValue(u"VYX_VYX_WASTRIX_Uzytkownik_7"));
  EXPECT_EQ(runs[2].Value(u"zasob_zwalniany"), TDbValue(u"VYX_VYX_WASTRIX_Uzytkownik_7"));
  EXPECT_EQ(runs[3].Value(u"produkt"), TDbValue(u"VYX_WASTRIX"));
  EXPECT_EQ(runs[3].Value(u"id_uzytkownik"), TDbValue(8));
  EXPECT_EQ(runs[4].ParamNames, (QStringList{"produkt", "id_uzytkownik", "komputer", "data_startu"}));
  EXPECT_EQ(runs[4].Values,
            (QList<TDbValue>{TDbValue(u"VYX_WASTRIX"), TDbValue(8), TDbValue(u"SERWER-1"),
                             TDbValue(QDateTime(QDate(2026, 1, 20), QTime(7, 45), Qt::UTC))}));

  server.Db.Clear();
  server.Lock.Release();
  EXPECT_EQ(server.Db.Statements(), (QStringList{DeleteSql, ReleaseLockSql}));
  EXPECT_EQ(server.Value(1, u"zasob"), u"VYX_VYX_WASTRIX_Uzytkownik_8");
  // Without an open connection the lock went with the session.
  ASSERT_TRUE(server.Lock.Acquire(8, info));
  server.Connection->Disconnect();
  server.Db.Clear();
  server.Lock.Release();
  EXPECT_EQ(server.Db.Statements(), QStringList());
  EXPECT_EQ(server.Lock.UserId(), 0);
}

TEST(UserSessionLockServer, LockHeldByAnotherSessionOrRefusedByTheServer) {
  TLockServer server;
  server.Ready();
  server.Held.insert(QStringLiteral("VYX_VYX_WASTRIX_Uzytkownik_7"));
  // The time carries no zone here, and the lock has to read 06:00 as UTC, not as local time.
  server.SessionRows = {{7, QStringLiteral("KOMP-B"), QDateTime(QDate(2026, 1, 20), QTime(6, 0))}};
  TUserSessionInfo info;
  // Timeout, cancelled request and deadlock victim count alike as a busy lock, so the holder is
  // looked up and no error is raised.
  for (const int result : {-1, -2, -3}) {
    server.GetLockResult = result;
    EXPECT_FALSE(server.Lock.Acquire(7, info));
    EXPECT_EQ(info.ComputerName, u"KOMP-B");
    EXPECT_EQ(info.StartedAt, QDateTime(QDate(2026, 1, 20), QTime(6, 0), Qt::UTC));
  }
  EXPECT_EQ(server.Db.Statements().mid(0, 2), (QStringList{GetLockSql, InfoSql}));
  EXPECT_EQ(server.Value(1, u"produkt"), u"VYX_WASTRIX");
  EXPECT_EQ(server.Lock.UserId(), 0);

  // -999 reports a failed call, not a busy lock, so it raises instead of returning false.
  server.GetLockResult = -999;
  EXPECT_EQ(RaisedMessage([&] { server.Lock.Acquire(7, info); }),
            "Błąd blokady użytkownika na serwerze SQL (sp_getapplock).");
  // Granted after a wait for another session's lock to go.
  server.GetLockResult = 1;
  server.Db.Clear();
  EXPECT_TRUE(server.Lock.Acquire(7, info));
  // ReleaseLockSql is absent because no user was held before.
  EXPECT_EQ(server.Db.Statements(), (QStringList{GetLockSql, DeleteSql, InsertSql}));
}

TEST(UserSessionLockServer, ActivityIsTestedWithoutTakingTheLock) {
  TLockServer server;
  server.Held.insert(QStringLiteral("VYX_VYX_WASTRIX_Uzytkownik_3"));
  EXPECT_TRUE(server.Lock.IsActive(3));
  EXPECT_FALSE(server.Lock.IsActive(4));
  // Exactly two statements: asking about a lock needs neither the schema nor the session table.
  EXPECT_EQ(server.Db.Statements(), (QStringList{TestLockSql, TestLockSql}));
  EXPECT_EQ(server.Value(0, u"zasob"), u"VYX_VYX_WASTRIX_Uzytkownik_3");

  // Sessions list only the rows whose lock is held (here or elsewhere).
  server.Db.TableNames = {QStringLiteral("wersja_bazy"), QStringLiteral("uzytkownik_sesja"),
                          QStringLiteral("uzytkownik")};
  TUserSessionInfo info;
  ASSERT_TRUE(server.Lock.Acquire(5, info));
  // User 3 is held elsewhere and has a request date, user 4 has no lock behind the row, and user 5
  // is held by this lock and has no name on record.
  server.SessionRows = {
      {3, QStringLiteral("KOMP-3"), QDateTime(), QDateTime(QDate(2026, 1, 2), QTime(1, 0)),
       QStringLiteral("ola"), QStringLiteral("Ola")},
      {4, QStringLiteral("KOMP-4"), QDateTime(), QDateTime(), QStringLiteral("ewa"), QString()},
      {5, QStringLiteral("SERWER-1"), QDateTime(), QDateTime(), QString(), QString()}};
  server.Db.Clear();
  const TUserSessionEntries sessions = server.Lock.Sessions();
  ASSERT_EQ(sessions.size(), 2);
  EXPECT_EQ(sessions[0].UserName, u"Ola");
  EXPECT_TRUE(sessions[0].LogoutRequested);
  EXPECT_EQ(sessions[1].UserName, u"Użytkownik 5");
  EXPECT_TRUE(sessions[1].IsCurrent);
  // Three rows but two tests: the lock knows its own user 5 is active and does not ask the server.
  EXPECT_EQ(server.Db.Statements(),
            (QStringList{"SELECT s.id_uzytkownik, s.komputer, s.data_startu, s.przejecie_data, u.login, "
                         "u.imie_nazwisko FROM uzytkownik_sesja s LEFT JOIN uzytkownik u ON u.id = "
                         "s.id_uzytkownik WHERE s.produkt = :produkt",
                         TestLockSql, TestLockSql}));

  // Drops uzytkownik, the last name in the list, so the query must do without the join. The NULL
  // casts keep the columns in the same positions.
  server.Db.TableNames.removeLast();
  server.Db.Clear();
  server.Lock.Sessions();
  EXPECT_EQ(
      server.Db.Statements().first(),
      u"SELECT id_uzytkownik, komputer, data_startu, przejecie_data, CAST(NULL AS VARCHAR(50)) AS login, "
      u"CAST(NULL AS VARCHAR(100)) AS imie_nazwisko FROM uzytkownik_sesja WHERE produkt = :produkt");
}

TEST(UserSessionLockServer, RequestsAndTheirQuery) {
  TLockServer server;
  server.Ready();
  TFakeClock clock(QDateTime(QDate(2026, 1, 20), QTime(7, 45), Qt::UTC));
  EXPECT_TRUE(server.Lock.RequestLogout(9, QStringLiteral(" Administrator (admin) ")));
  // With no row changed there was no session to ask, so the request returns false.
  server.UpdatedRows = 0;
  EXPECT_FALSE(server.Lock.RequestTakeover(9));
  EXPECT_EQ(
      server.Db.Statements(),
      QStringList(2, QStringLiteral("UPDATE uzytkownik_sesja SET przejecie_komputer = :przejecie_komputer, "
                                    "przejecie_data = :przejecie_data, przejecie_administrator = "
                                    ":przejecie_administrator WHERE produkt = :produkt AND "
                                    "id_uzytkownik = :id_uzytkownik")));
  const auto& runs = server.Db.Runs();
  EXPECT_EQ(
      runs[0].Values,
      (QList<TDbValue>{TDbValue(u"SERWER-1"), TDbValue(QDateTime(QDate(2026, 1, 20), QTime(7, 45), Qt::UTC)),
                       TDbValue(u"Administrator (admin)"), TDbValue(u"VYX_WASTRIX"), TDbValue(9)}));
  // A takeover by the user shares the UPDATE of a logout and differs by the NULL administrator.
  EXPECT_TRUE(runs[1].Value(u"przejecie_administrator").IsNull());

  TUserSessionInfo info;
  ASSERT_TRUE(server.Lock.Acquire(9, info));
  server.Db.Clear();
  // Answer has no case for this query and returns no rows. The query filters on przejecie_data, so
  // no row means no request.
  EXPECT_FALSE(server.Lock.TakeoverRequested(info));
  EXPECT_EQ(
      server.Db.Statements(),
      QStringList{
          "SELECT przejecie_komputer, przejecie_data, przejecie_administrator FROM uzytkownik_sesja "
          "WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik AND przejecie_data IS NOT NULL"});
  EXPECT_EQ(server.Value(0, u"id_uzytkownik"), u"9");
}

} // namespace WASTRIX_TEST_UNIT
