/*
 * Checks the ODBC provider in two ways: on a real database through the SQLite ODBC driver, and
 * through the SQL Server functions that build connection strings, statements and refusal messages
 * as text. The fixture registers a provider made from SqliteOdbcProfile, connects, creates the
 * table wartosci and undoes the registration at the end, so its tests share the setup but not the
 * data. Two more tests run the FreeTDS driver against loopback ports where no SQL Server answers.
 * There TLoopbackPort counts the connections that arrive, which shows where the driver really
 * went.
 */
#include "uDbOdbc.h"
#include "uDbQuery.h"
#include "uDbTestKit.h"
#include "uLoopbackKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::ExecSql;
using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

// Server and database are fixed so that the tests can write out whole connection strings. No port
// is set, and the string then has no Port part.
TDbConnectSettings SqlServerSettings(const QString& user, const QString& password,
                                     const QStringList& options = {}) {
  TDbConnectSettings s;
  s.Provider = QStringLiteral("SQL Server");
  s.Server = QStringLiteral("srv\\SQLEXPRESS");
  s.Database = QStringLiteral("Wastrix");
  s.UserName = user;
  s.Password = password;
  s.Options = options;
  return s;
}

// The SQLite ODBC driver through unixODBC, without a data source name.
TOdbcProfile SqliteOdbcProfile() {
  TOdbcProfile profile;
  // This driver reads no braces: the file name goes as it is.
  profile.ConnectionString = [](const TDbConnectSettings& s) {
    return OdbcConnectionString({{QStringLiteral("Driver"), QStringLiteral(WASTRIX_SQLITE_ODBC_DRIVER)}}) +
           QStringLiteral("Database=") + s.Database;
  };
  // A temporary table is seen only by the connection that made it, so finding it later proves that
  // these statements ran on that very connection.
  profile.SessionStatements = {QStringLiteral("CREATE TEMP TABLE sesja (x INTEGER)")};
  // This driver gives no rows from an INSERT: the OUTPUT form is checked as text.
  profile.DatabaseListSql = QStringLiteral("SELECT name FROM pragma_database_list");
  profile.ConnectFailure = [](const TDbConnectSettings&, const TOdbcFailure& failure) {
    const QString& reason = failure.Message;
    return QStringLiteral("Brak połączenia: ") + reason;
  };
  return profile;
}

class DbOdbcSqlite : public ::testing::Test {
protected:
  // The provider has to be registered before Connect, because the settings refer to it by name
  // only.
  void SetUp() override {
    RegisterDbProvider(
        {QStringLiteral("SQLite ODBC"), [] { return CreateOdbcBackend(SqliteOdbcProfile()); }, {}});
    File = Dir.File(QStringLiteral("baza.db"));
    TDbConnectSettings s;
    s.Provider = QStringLiteral("SQLite ODBC");
    s.Database = File;
    Connection.SetSettings(s);
    Connection.Connect();
    // SQLite ties no fixed type to a column's values, so the driver goes by the declared types.
    // Changing one here can change how its values are read.
    ExecSql(Connection, QStringLiteral("CREATE TABLE wartosci (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "i INTEGER, b BIGINT, d DOUBLE, t VARCHAR(100), "
                                       "ts TIMESTAMP, f BIT, bl BLOB)"));
  }
  // The connection is closed while its provider is still registered.
  void TearDown() override {
    Connection.Disconnect();
    UnregisterDbProvider(u"SQLite ODBC");
  }
  qint64 Count() { return SqlValue(Connection, QStringLiteral("SELECT COUNT(*) FROM wartosci")).AsInt64(); }

  // Declared before Connection and so destroyed after it: the folder outlives whatever may still
  // hold the file open.
  TTempDir Dir;
  QString File;
  TDbConnection Connection;
};

// A loopback TCP port: listening (connections counted and closed at once) or closed.
class TLoopbackPort {
public:
  // For a closed port the socket is bound and closed again. That gives a port number that was free
  // a moment ago and on which nothing listens.
  explicit TLoopbackPort(bool listen) {
    FSocket = TestKit::BindLoopback(SOCK_STREAM, Port);
    if (!listen) {
      ::close(FSocket);
      FSocket = -1;
      return;
    }
    ::listen(FSocket, 4);
    FThread = std::thread([this] {
      // The poll returns after 50 ms at the latest, so the thread soon sees FStop. A plain accept
      // would block, and the destructor's join would wait for one more connection.
      while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          const int peer = ::accept(FSocket, nullptr, nullptr);
          if (peer >= 0) {
            // Counted before the close, so a client that has seen its connection end is already in
            // the count.
            ++Accepted;
            ::close(peer);
          }
        }
      }
    });
  }
  // The thread is joined before the socket is closed, because it polls that descriptor until it
  // ends. A closed port has neither, and both conditions skip it.
  ~TLoopbackPort() {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
    if (FSocket >= 0)
      ::close(FSocket);
  }
  quint16 Port = 0;
  // Atomic because the thread counts while the test reads.
  std::atomic<int> Accepted{0};

private:
  int FSocket = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Each attempt uses a connection of its own, so nothing of an earlier refusal carries over. It is
// gone again when the message is returned.
std::string ConnectMessage(const TDbConnectSettings& settings) {
  TDbConnection connection;
  connection.SetSettings(settings);
  return RaisedMessage([&] { connection.Connect(); });
}

} // namespace

TEST(DbOdbc, ConnectionStringsQuoteEveryValue) {
  struct Case {
    TDbConnectSettings Settings;
    const char16_t* Expected;
  };
  // Outside braces the semicolon in this password would end the value. Within them the password
  // goes through unchanged, with its equals sign and space.
  TDbConnectSettings withPort = SqlServerSettings(QStringLiteral("sa"), QStringLiteral("a;b=c d"));
  withPort.Port = 1433;
  // An opening brace inside a value needs no change, as the password with Driver={ shows. The last
  // case gives Authentication without its prefix, in lower case and with spaces, and it still
  // means the Windows login. Its Driver option changes nothing: the string keeps FreeTDS.
  const Case cases[] = {
      {SqlServerSettings(QStringLiteral("sa"), QStringLiteral("tajne")),
       u"Driver={FreeTDS};Server={srv\\SQLEXPRESS};Database={Wastrix};UID={sa};PWD={tajne};"
       u"ClientCharset={UTF-8};"},
      {withPort, u"Driver={FreeTDS};Server={srv\\SQLEXPRESS};Port={1433};Database={Wastrix};UID={sa};"
                 u"PWD={a;b=c d};ClientCharset={UTF-8};"},
      {SqlServerSettings(QStringLiteral("sa"), QStringLiteral("x;Server=evil;Driver={/tmp/x.so")),
       u"Driver={FreeTDS};Server={srv\\SQLEXPRESS};Database={Wastrix};UID={sa};"
       u"PWD={x;Server=evil;Driver={/tmp/x.so};ClientCharset={UTF-8};"},
      // The Windows login sends no user name or password, whatever the fields hold.
      {SqlServerSettings(QStringLiteral("sa"), QStringLiteral("tajne"),
                         {QStringLiteral("SQL Server.Authentication=auWindows")}),
       u"Driver={FreeTDS};Server={srv\\SQLEXPRESS};Database={Wastrix};Trusted_Connection={Yes};"
       u"ClientCharset={UTF-8};"},
      {SqlServerSettings(
           {}, {},
           {QStringLiteral("Authentication= auwindows "), QStringLiteral("SQL Server.Driver=/tmp/x.so")}),
       u"Driver={FreeTDS};Server={srv\\SQLEXPRESS};Database={Wastrix};Trusted_Connection={Yes};"
       u"ClientCharset={UTF-8};"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlServerConnectionString(c.Settings), QString::fromUtf16(c.Expected));

  TDbConnectSettings blank = SqlServerSettings({}, {});
  // Spaces count as no server, so the message asks for one.
  blank.Server = QStringLiteral("  ");
  EXPECT_EQ(RaisedMessage([&] { SqlServerConnectionString(blank); }), "Podaj serwer SQL Server.");
  // A "}" would end a value for one reader of the string and not for the other.
  EXPECT_EQ(RaisedMessage([] {
              SqlServerConnectionString(
                  SqlServerSettings(QStringLiteral("sa"), QStringLiteral("x};Port={1")));
            }),
            "Hasło połączenia z SQL Server nie może zawierać znaku \"}\".");
  EXPECT_EQ(RaisedMessage([] {
              SqlServerConnectionString(SqlServerSettings(QStringLiteral("s}a"), QStringLiteral("x")));
            }),
            "Nazwa użytkownika połączenia z SQL Server nie może zawierać znaku \"}\".");
  // The general function does not refuse a closing brace but doubles it, as ODBC quoting asks: }x}
  // becomes {}}x}}}. The refusal above belongs to the SQL Server string alone.
  EXPECT_EQ(OdbcConnectionString({{QStringLiteral("A"), QStringLiteral("}x}")}, {QStringLiteral("B"), {}}}),
            QStringLiteral("A={}}x}}};B={};"));
}

TEST(DbOdbc, ParametersBecomeMarkers) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Expected;
    // For each ? in the text, in order, the index of the named parameter whose value goes there.
    QList<int> Markers;
  };
  // Colons in literals, in quoted or bracketed names and in comments start no parameter, nor does
  // the :: of a cast, and @ names are the server's own. A repeated name gets one more marker but
  // keeps its index: a, b, id, a gives 0, 1, 2, 0.
  const Case cases[] = {
      {u"SELECT ':a', N'it''s :b', [x:y], \"q:z\", :a FROM t -- :c\nWHERE b = :b /* :d */",
       u"SELECT ':a', N'it''s :b', [x:y], \"q:z\", ? FROM t -- :c\nWHERE b = ? /* :d */",
       {0, 1}},
      {u"SELECT CAST(x AS TEXT)::text, :a, :A", u"SELECT CAST(x AS TEXT)::text, ?, ?", {0, 0}},
      {u"DECLARE @r int; EXEC @r = sp_getapplock @Resource = :zasob; SELECT @r, @@ROWCOUNT",
       u"DECLARE @r int; EXEC @r = sp_getapplock @Resource = ?; SELECT @r, @@ROWCOUNT",
       {0}},
      {u"SELECT @x, @@ROWCOUNT, @y_1 + :y", u"SELECT @x, @@ROWCOUNT, @y_1 + ?", {0}},
      {u"UPDATE t SET a = :a, b = :b WHERE id = :id AND a <> :a",
       u"UPDATE t SET a = ?, b = ? WHERE id = ? AND a <> ?",
       {0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    QList<int> markers;
    EXPECT_EQ(OdbcStatementText(TDbSqlText(QString::fromUtf16(c.Sql)), &markers),
              QString::fromUtf16(c.Expected));
    EXPECT_EQ(markers, c.Markers) << QString::fromUtf16(c.Sql).toStdString();
  }
}

TEST(DbOdbc, InsertReturnsItsIdWithOutput) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Expected;
  };
  // OUTPUT has to stand after the column list, or after the table where there is no list, and
  // before VALUES, SELECT or DEFAULT VALUES. Outer spaces and closing semicolons are dropped. In
  // the last case the brackets inside quoted names must not end the list early.
  const Case cases[] = {
      {u"INSERT INTO firma (nazwa, nip) VALUES (:nazwa, :nip)",
       u"INSERT INTO firma (nazwa, nip) OUTPUT INSERTED.id VALUES (:nazwa, :nip)"},
      {u"  insert into [dbo].[moja tabela](a)values(1);; ",
       u"insert into [dbo].[moja tabela](a) OUTPUT INSERTED.id values(1)"},
      {u"INSERT t DEFAULT VALUES", u"INSERT t OUTPUT INSERTED.id DEFAULT VALUES"},
      {u"INSERT INTO dbo.t SELECT a FROM u", u"INSERT INTO dbo.t OUTPUT INSERTED.id SELECT a FROM u"},
      {u"INSERT INTO t (\"a)\", [b)]) VALUES (')', 2)",
       u"INSERT INTO t (\"a)\", [b)]) OUTPUT INSERTED.id VALUES (')', 2)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlServerInsertReturningSql(QString::fromUtf16(c.Sql), QStringLiteral("id")),
              QString::fromUtf16(c.Expected));
  // With no table between INTO and the list there is no place for OUTPUT, so an error is raised
  // and no guessed statement is returned.
  EXPECT_EQ(RaisedMessage(
                [] { SqlServerInsertReturningSql(QStringLiteral("INSERT INTO (a)"), QStringLiteral("id")); }),
            "Nie można odczytać nowego identyfikatora z tej instrukcji INSERT.");
}

TEST_F(DbOdbcSqlite, ConnectsThroughTheDriver) {
  EXPECT_TRUE(Connection.Connected());
  EXPECT_TRUE(QFile::exists(File));
  // The session statements ran on this connection.
  EXPECT_EQ(SqlValue(Connection, QStringLiteral("SELECT COUNT(*) FROM sesja")).AsInt64(), 0);
  EXPECT_TRUE(Connection.GetTableNames().contains(QStringLiteral("wartosci")));
  // temp is listed because the session statement has made a temporary table.
  EXPECT_EQ(Connection.GetDatabaseNames(), (QStringList{"main", "temp"}));
}

TEST_F(DbOdbcSqlite, BindsAndReadsEveryValueType) {
  // In Central European Time the clocks jump from 02:00 to 03:00 that night, so this local time
  // does not exist there. It has to come back as it went in.
  const QDateTime when(QDate(2026, 3, 29), QTime(2, 30, 15, 250));
  const QString polish = QStringLiteral("Zażółć gęślą jaźń ŁÓDŹ");
  // Three bytes, five characters and the closing zero make 9. A C string would end at the first
  // byte.
  const QByteArray bytes("\x00\x01\xff zero", 9);
  TDbQuery insert(Connection, QStringLiteral("INSERT INTO wartosci (i, b, d, t, ts, f, bl) "
                                             "VALUES (:i, :b, :d, :t, :ts, :f, :bl)"));
  // The smallest 32-bit integer. It is written as a difference because 2147483648 does not fit an
  // int.
  insert.SetParam(u"i", -2147483647 - 1);
  // 2 to the power of 53, plus 1: the first whole number a double cannot hold, so a detour through
  // floating point would change it.
  insert.SetParam(u"b", Q_INT64_C(9007199254740993));
  insert.SetParam(u"d", 0.1);
  insert.SetParam(u"t", polish);
  insert.SetParam(u"ts", when);
  insert.SetParam(u"f", true);
  insert.SetParam(u"bl", bytes);
  EXPECT_EQ(insert.ExecSQL(), 1);
  // The same statement runs again with NULL for each parameter, so no value of the first run may
  // stay bound. This makes row 2, read at the end of the test.
  for (const char16_t* name : {u"i", u"b", u"d", u"t", u"ts", u"f", u"bl"})
    insert.SetParam(name, nullptr);
  EXPECT_EQ(insert.ExecSQL(), 1);
  const qint64 id = 1;

  TDbQuery query(Connection, QStringLiteral("SELECT i, b, d, t, ts, f, bl FROM wartosci WHERE id = :id"));
  query.SetParam(u"id", id);
  query.Open();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldName(3), QStringLiteral("t"));
  EXPECT_EQ(query.FieldByName(u"i"), TDbValue(-2147483647 - 1));
  EXPECT_EQ(query.FieldByName(u"b"), TDbValue(Q_INT64_C(9007199254740993)));
  EXPECT_EQ(query.FieldByName(u"d"), TDbValue(0.1));
  EXPECT_EQ(query.FieldByName(u"t"), TDbValue(polish));
  EXPECT_EQ(query.FieldByName(u"ts").AsDateTime(), when);
  EXPECT_EQ(query.FieldByName(u"f").AsBool(), true);
  EXPECT_EQ(query.FieldByName(u"bl").AsBytes(), bytes);
  query.Next();
  EXPECT_TRUE(query.Eof());

  query.SetParam(u"id", 2);
  query.Open();
  ASSERT_FALSE(query.Eof());
  for (int i = 0; i < query.FieldCount(); ++i)
    EXPECT_TRUE(query.Field(i).IsNull()) << i;
}

// A UTC value goes in as the UTC wall clock, and comes back whole even when
// that wall clock is in the hour the local clock skips.
TEST_F(DbOdbcSqlite, UtcValuesKeepTheirWallClock) {
  const QDateTime skipped(QDate(2026, 3, 29), QTime(2, 30, 15, 250), Qt::UTC);
  const QDateTime winter(QDate(2026, 1, 20), QTime(7, 45), Qt::UTC);
  TDbQuery insert(Connection, QStringLiteral("INSERT INTO wartosci (ts) VALUES (:ts)"));
  for (const QDateTime& value : {skipped, winter}) {
    insert.SetParam(u"ts", value);
    EXPECT_EQ(insert.ExecSQL(), 1);
  }
  TDbQuery query(Connection, QStringLiteral("SELECT ts FROM wartosci ORDER BY id"));
  query.Open();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.Field(0).AsText(), u"2026-03-29 02:30:15.250");
  // The stored text names no zone, so the reader has to say that it is UTC.
  EXPECT_EQ(ParseDbDateTime(query.Field(0).AsText(), Qt::UTC), skipped);
  query.Next();
  ASSERT_FALSE(query.Eof());
  // The milliseconds are written even when they are zero, so all values have the same length.
  EXPECT_EQ(query.Field(0).AsText(), u"2026-01-20 07:45:00.000");
}

TEST_F(DbOdbcSqlite, LongTextsAndRepeatedParameters) {
  QString longText;
  // 3000 pieces of 4 characters give 12,000 characters, or 15,000 bytes in UTF-8. A reader that
  // fetches a long text in parts must join them without breaking a two-byte ą.
  for (int i = 0; i < 3000; ++i)
    longText += QStringLiteral("ąb%1;").arg(i % 10);
  // :n stands here twice, so its one value has to be bound to two markers: 21 + 21 gives the 42
  // below.
  TDbQuery insert(Connection, QStringLiteral("INSERT INTO wartosci (t, i) VALUES (:t, :n + :n)"));
  insert.SetParam(u"t", longText);
  insert.SetParam(u"n", 21);
  insert.ExecSQL();
  TDbQuery query(Connection, QStringLiteral("SELECT t, i, ':n' FROM wartosci"));
  query.Open();
  EXPECT_EQ(query.Field(0).AsText(), longText);
  EXPECT_EQ(query.Field(1).AsInt64(), 42);
  // The quoted ':n' is text and must not be taken for a parameter.
  EXPECT_EQ(query.Field(2).AsText(), QStringLiteral(":n"));
  EXPECT_EQ(SqlValue(Connection, QStringLiteral("SELECT ''")), TDbValue(QString()));
}

TEST_F(DbOdbcSqlite, TransactionsAndChangedRows) {
  Connection.StartTransaction();
  EXPECT_TRUE(Connection.InTransaction());
  ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (1)"));
  Connection.Rollback();
  EXPECT_FALSE(Connection.InTransaction());
  EXPECT_EQ(Count(), 0);

  Connection.StartTransaction();
  ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (1)"));
  ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (2)"));
  Connection.Commit();
  EXPECT_EQ(Count(), 2);

  TDbQuery update(Connection, QStringLiteral("UPDATE wartosci SET t = :t WHERE i >= :od"));
  update.SetParam(u"t", u"x");
  update.SetParam(u"od", 1);
  // Both rows are at or above 1, so 2 are changed. With 5 the statement matches none and gives 0,
  // which is no error.
  EXPECT_EQ(update.ExecSQL(), 2);
  update.SetParam(u"od", 5);
  EXPECT_EQ(update.ExecSQL(), 0);
  // The SELECT finds two rows but changes none, so it counts as 0.
  EXPECT_EQ(TDbQuery(Connection, QStringLiteral("SELECT * FROM wartosci")).ExecSQL(), 0);

  // A disconnect rolls an open transaction back.
  Connection.StartTransaction();
  ExecSql(Connection, QStringLiteral("DELETE FROM wartosci"));
  // Connect on an open connection closes it first, which undoes the DELETE, so both rows are back.
  Connection.Connect();
  EXPECT_EQ(Count(), 2);
}

// The work ends the driver's transaction behind its back, so that the
// driver's own end of it fails: the connection is then out of its
// transaction, and the next write commits on its own or fails loudly, and
// the next failed one is undone.
TEST_F(DbOdbcSqlite, AFailedEndOfATransactionLeavesNoneOpenBehind) {
  for (const char* end : {"COMMIT", "ROLLBACK"}) {
    SCOPED_TRACE(end);
    // The failed end of the round before may have closed the connection.
    if (!Connection.Connected())
      Connection.Connect();
    // Runs outside a transaction, so each round starts from an empty table that is already
    // committed.
    ExecSql(Connection, QStringLiteral("DELETE FROM wartosci"));
    const std::string ended = RaisedMessage([&] {
      Connection.RunInTransaction([&] {
        ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (1)"));
        ExecSql(Connection, QString::fromLatin1(end));
      });
    });
    EXPECT_NE(ended, "<no error>");
    EXPECT_FALSE(Connection.InTransaction());

    const std::string next = RaisedMessage([&] {
      Connection.RunInTransaction(
          [&] { ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (2)")); });
    });
    const std::string failed = RaisedMessage([&] {
      Connection.RunInTransaction([&] {
        ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (3)"));
        throw EDbError(QStringLiteral("zapis odrzucony"));
      });
    });
    // Counts through a second connection, since the first would also see rows of its own that are
    // not committed.
    auto other = TestKit::OpenSqlite(File);
    const auto count = [&](int i) {
      return SqlValue(*other, QStringLiteral("SELECT COUNT(*) FROM wartosci WHERE i = %1").arg(i)).AsInt64();
    };
    // Both outcomes are accepted as long as the report and the file agree: success with the row in
    // place, or an error without it.
    if (next == "<no error>")
      EXPECT_EQ(count(2), 1);
    else
      EXPECT_EQ(count(2), 0) << next;
    EXPECT_NE(failed, "<no error>");
    EXPECT_EQ(count(3), 0);
  }
}

TEST_F(DbOdbcSqlite, RefusesMarkersWithoutValuesAndReportsErrors) {
  // Prepare already refuses the ?, before values are needed: :a has none either, yet the message
  // is about the ?.
  EXPECT_EQ(RaisedMessage([&] { TDbQuery(Connection, QStringLiteral("SELECT ? , :a")).Prepare(); }),
            "Instrukcja SQL zawiera parametr ?, któremu nie można nadać wartości.");
  const std::string bad = RaisedMessage([&] { ExecSql(Connection, QStringLiteral("SELEC 1")); });
  // Only a part is compared, because the driver may put words of its own around SQLite's.
  EXPECT_NE(bad.find("syntax error"), std::string::npos) << bad;
  EXPECT_EQ(Connection.LastError().toStdString(), bad);
  ExecSql(Connection, QStringLiteral("CREATE UNIQUE INDEX ux_wartosci_i ON wartosci (i)"));
  ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (7)"));
  const std::string twice =
      RaisedMessage([&] { ExecSql(Connection, QStringLiteral("INSERT INTO wartosci (i) VALUES (7)")); });
  EXPECT_NE(twice.find("UNIQUE constraint failed: wartosci.i"), std::string::npos) << twice;
  EXPECT_EQ(Count(), 1);
}

TEST_F(DbOdbcSqlite, StatementTimeOutIsAQueryOption) {
  TDbQuery query(Connection, QStringLiteral("SELECT COUNT(*) FROM wartosci"));
  // In ODBC a time of 0 means no limit, so 0 is valid here, unlike in the BusyTimeout option of
  // the SQLite provider.
  for (const char* seconds : {"0", "30"}) {
    query.SetOption(QStringLiteral("CommandTimeout"), QString::fromLatin1(seconds));
    query.Open();
    EXPECT_EQ(query.Field(0).AsInt64(), 0);
  }
  // SetOption takes the text as it is; the bad value is reported only when the query opens.
  query.SetOption(QStringLiteral("CommandTimeout"), QStringLiteral("pół minuty"));
  EXPECT_EQ(RaisedMessage([&] { query.Open(); }),
            "Nieprawidłowy czas oczekiwania instrukcji: \"pół minuty\".");
}

TEST_F(DbOdbcSqlite, ClosedConnectionEndsItsQueries) {
  TDbQuery query(Connection, QStringLiteral("SELECT 1"));
  query.Open();
  // In ODBC a disconnect also frees the connection's statements, so a query that still used its
  // handle would reach for one that is gone. It has to become inactive instead.
  Connection.Disconnect();
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(RaisedMessage([&] { query.Open(); }), "Brak połączenia z bazą danych.");
}

// The FreeTDS driver itself, on loopback ports.
TEST(DbOdbc, SqlServerRefusalSaysWhyWithoutThePassword) {
  // Nothing listens on this port, so the connection is refused without any server.
  const TLoopbackPort closed(false);
  for (bool windows : {false, true}) {
    TDbConnectSettings s = SqlServerSettings(QStringLiteral("sa"), QStringLiteral("Haslo;Tajne"));
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = closed.Port;
    if (windows)
      s.Options = {QStringLiteral("SQL Server.Authentication=auWindows")};
    const QString message = QString::fromStdString(ConnectMessage(s));
    EXPECT_TRUE(message.startsWith(windows ? QStringLiteral("Nie można zalogować się do serwera SQL "
                                                            "Server 127.0.0.1 kontem Windows")
                                           : QStringLiteral("Nie można połączyć się z serwerem SQL "
                                                            "Server 127.0.0.1: ")))
        << message.toStdString();
    // The semicolon in the password would split it if it were read as a separator, so the search
    // is for the half behind it.
    EXPECT_FALSE(message.contains(QStringLiteral("Tajne")));
    // ODBC drivers put their names in brackets before a message; the user's text must come without
    // them.
    EXPECT_FALSE(message.contains(QStringLiteral("[FreeTDS]")));
  }
}

TEST(DbOdbc, PasswordCannotMoveTheDriverToAnotherPort) {
  TLoopbackPort listening(true);
  const TLoopbackPort closed(false);
  TDbConnectSettings s = SqlServerSettings(QStringLiteral("sa"), QStringLiteral("tajne"));
  s.Server = QStringLiteral("127.0.0.1");
  // The first attempt goes to the listening port to prove that the driver's connections are
  // counted at all. Otherwise a count that stays the same would prove nothing.
  s.Port = listening.Port;
  ConnectMessage(s);
  // The driver tries more than once.
  const int tries = listening.Accepted;
  EXPECT_GE(tries, 1);

  // From here the port setting names the closed port and only the passwords name the listening
  // one, so a growing count would mean that a piece of a password was read as Port.
  s.Port = closed.Port;
  for (const QString& password :
       {QStringLiteral("x};Port={%1").arg(listening.Port), QStringLiteral("x;Port=%1").arg(listening.Port),
        QStringLiteral("x}};Port={%1};").arg(listening.Port),
        QStringLiteral("x}Port=%1;").arg(listening.Port)}) {
    // The password without a closing brace goes to the driver inside braces. The other three
    // contain one and are refused while the connection string is built.
    s.Password = password;
    ConnectMessage(s);
  }
  EXPECT_EQ(listening.Accepted, tries);
}

// The Polish cause of a refused connection comes first, the driver's own
// words after it; what the driver's answer does not tell stays its text.
TEST(SqlServerOdbc, ARefusedConnectionGivesItsCauseInPolish) {
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQL Server");
  settings.Server = QStringLiteral("SRV");
  struct TCase {
    // Holds the SQLSTATE, the server's error number and the driver's text, in that order.
    TOdbcFailure Failure;
    bool Windows;
    QString Message;
  };
  const QString to = QStringLiteral("Nie można połączyć się z serwerem SQL Server SRV: ");
  const QString windows =
      QStringLiteral("Nie można zalogować się do serwera SQL Server SRV kontem Windows (logowanie "
                     "zintegrowane Kerberos): ");
  // HYT00 is ODBC's state for a time-out and 18456 is SQL Server's number for a failed login; both
  // get a Polish cause before the driver's words. 4060 gets none, so the driver's text follows the
  // opening directly.
  const TCase cases[] = {
      {{QStringLiteral("HYT00"), 0, QStringLiteral("Login timeout expired")},
       false,
       to + QStringLiteral(
                "serwer nie odpowiada albo nie istnieje. Komunikat sterownika: Login timeout expired")},
      {{QStringLiteral("28000"), 18456, QStringLiteral("Login failed")},
       true,
       windows +
           QStringLiteral("serwer odrzucił logowanie kontem Windows. Komunikat sterownika: Login failed")},
      {{QStringLiteral("42000"), 4060, QStringLiteral("Cannot open database \"Firma\"")},
       false,
       to + QStringLiteral("Cannot open database \"Firma\"")},
  };
  for (const TCase& c : cases) {
    // The opening words depend on the kind of login in the settings and not on the failure.
    settings.Options =
        c.Windows ? QStringList{QStringLiteral("SQL Server.Authentication=auWindows")} : QStringList();
    EXPECT_EQ(SqlServerConnectFailure(settings, c.Failure), c.Message);
  }
  // No SQLSTATE is given, so the number alone has to tell these two refusals apart.
  EXPECT_EQ(SqlServerRefusal(QString(), SqlServerNotReachedCode), TSqlServerRefusal::NotReached);
  EXPECT_EQ(SqlServerRefusal(QString(), SqlServerUnknownHostCode), TSqlServerRefusal::UnknownHost);
}

} // namespace WASTRIX_TEST_UNIT
