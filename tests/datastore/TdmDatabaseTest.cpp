/*
 * Exercises the database module against two back ends: SQLite files in temporary folders, and a
 * recording provider registered under the name "SQL Server" that keeps the settings it is given
 * and runs no SQL. Static helpers are checked with tables of cases, while connecting, transactions
 * and queries go through module objects created in each test. The fixture registers the recording
 * provider before each of its tests and removes it afterwards, because the factory points into the
 * fixture. Instance lookup and the server search are replaced by scoped hooks where a test needs
 * chosen answers. Expected texts are compared in full nearly everywhere, so rewording a message in
 * the module means changing it here too.
 */
#include "uAppPaths.h"
#include "uDatabase.h"
#include "uDbOdbc.h"
#include "uDbTestKit.h"
#include "uScopedHook.h"
#include "uSqlCompact.h"
#include "uSqlServerBrowser.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// With no options a connection to a file that does not exist fails, so the first connection to a
// new file has to pass Create.
TDbConnectionParams SqliteParams(const QString& file, const QString& options = {}) {
  TDbConnectionParams params;
  params.Name = QStringLiteral("Lokalna");
  params.Provider = QStringLiteral("SQLite");
  params.Database = file;
  params.SpecificOptions = options;
  return params;
}

const QString Create = QStringLiteral("SQLite.ForceCreateDatabase=True\r\n");

// A "SQL Server" provider that records what the module gives it: the back
// end opens, answers a list of databases and runs no SQL.
struct TRecorded {
  // Still at its defaults when Open was never reached, which is how tests prove that a connection
  // failed before the driver was asked.
  TDbConnectSettings Settings;
  // Handed back exactly as set, unsorted and with duplicates, so the order and uniqueness seen in
  // results are the module's own work.
  QStringList DatabaseNames;
  // While this is not empty, Open fails with this text; it stays in force until a test changes it.
  QString Refusal;
};

class TRecordingBackend final : public IDbBackend {
public:
  explicit TRecordingBackend(TRecorded& recorded) : FRecorded(recorded) {}
  void Open(const TDbConnectSettings& settings) override {
    // Stored before the refusal is raised, so a refused login still leaves a record of what was
    // sent.
    FRecorded.Settings = settings;
    if (!FRecorded.Refusal.isEmpty())
      throw EDbError(FRecorded.Refusal);
    FOpen = true;
  }
  void Close() override { FOpen = false; }
  bool IsOpen() const override { return FOpen; }
  void StartTransaction(TDbLockMode) override {}
  void Commit() override {}
  void Rollback() override {}
  // The transaction calls are empty and nothing is tracked, so this back end suits tests of
  // connecting and listing, not of transactions.
  bool InTransaction() const override { return false; }
  std::unique_ptr<IDbStatement> Prepare(const TDbSqlText&, const QStringList&) override {
    // A statement prepared through this back end raises instead of returning a dummy result, so
    // unexpected SQL does not pass unnoticed.
    throw EDbError(QStringLiteral("bez SQL"));
  }
  QString InsertReturningSql(const QString& sql, const QString&) const override { return sql; }
  QStringList TableNames() override { return {}; }
  QStringList DatabaseNames() override { return FRecorded.DatabaseNames; }

private:
  // A reference, because the module creates and owns the back end while the test must still read
  // the record after the back end is gone.
  TRecorded& FRecorded;
  bool FOpen = false;
};

class TdmDatabaseSqlServer : public ::testing::Test {
protected:
  void SetUp() override {
    // The factory captures this fixture, so the registration must not outlive it; TearDown removes
    // it before the fixture is destroyed.
    RegisterDbProvider(
        {QStringLiteral("SQL Server"), [this] { return std::make_unique<TRecordingBackend>(Recorded); }, {}});
  }
  void TearDown() override {
    UnregisterDbProvider(u"SQL Server");
    // The folder lies beside the program and not in a temporary directory. Left behind, it would
    // make Compact count as available in later tests. Removing a folder that was never made is
    // harmless.
    QDir(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("SQLCompact"))).removeRecursively();
  }
  // Both runtime files beside the program, so that Compact counts as available.
  void PutCompactRuntime() {
    const QDir folder(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("SQLCompact/amd64")));
    // The contents are filler: availability is judged by the presence of the files, and an attempt
    // to use them as the real library still fails.
    TestKit::WriteFile(folder.filePath(QString::fromLatin1(SqlCompactProviderFile)), "dll");
    TestKit::WriteFile(folder.filePath(QString::fromLatin1(SqlCompactManifestFile)), "<x/>");
  }
  TRecorded Recorded;
};

} // namespace

TEST(TdmDatabase, ProviderLists) {
  // The old entry must be gone after the first call, which shows that the list is replaced and not
  // appended to. The same variable then serves the next two calls for the same reason.
  QStringList list{QStringLiteral("stare")};
  TdmDatabase::GetProgramProviderNames(list);
  EXPECT_EQ(list, (QStringList{"SQL Server Compact", "SQL Server", "SQLite"}));
  TdmDatabase::GetProviderNames(list);
  EXPECT_EQ(list, (QStringList{"SQLite", "SQL Server"}));
  TdmDatabase::GetAllProviderNames(list);
  EXPECT_EQ(list, (QStringList{"SQLite", "SQL Server", "SQL Server Compact"}));

  struct Case {
    const char16_t* Provider;
    bool Available, File, ServerList, DatabaseList, Windows, Unicode;
  };
  // The "sqlite" row shows that names are matched without regard to case. Being a file provider
  // does not depend on being available: Compact and Access are both unavailable here yet count as
  // file providers. The unknown "Oracle" gets false everywhere except for the Unicode option.
  const Case cases[] = {
      {u"SQLite", true, true, false, false, false, true},
      {u"sqlite", true, true, false, false, false, true},
      {u"SQL Server", true, false, true, true, true, false},
      {u"SQL Server Compact", false, true, false, false, false, false},
      {u"Oracle", false, false, false, false, false, true},
      {u"Access", false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    const QString p = QString::fromUtf16(c.Provider);
    EXPECT_EQ(TdmDatabase::IsProviderAvailable(p), c.Available) << p.toStdString();
    EXPECT_EQ(TdmDatabase::IsFileProvider(p), c.File) << p.toStdString();
    EXPECT_EQ(TdmDatabase::SupportsServerList(p), c.ServerList) << p.toStdString();
    EXPECT_EQ(TdmDatabase::SupportsDatabaseList(p), c.DatabaseList) << p.toStdString();
    EXPECT_EQ(TdmDatabase::SupportsWindowsAuthentication(p), c.Windows) << p.toStdString();
    EXPECT_EQ(TdmDatabase::SupportsUnicodeOption(p), c.Unicode) << p.toStdString();
  }
  EXPECT_TRUE(TdmDatabase::IsSqlCompactProvider(QStringLiteral("sql server compact")));
  // Compact shares the option prefix of the full server, as in "SQL Server.Provider=prCompact", so
  // its name is mapped to "SQL Server" while other names stay as they are.
  EXPECT_EQ(TdmDatabase::UniProviderName(QStringLiteral("SQL Server Compact")), QStringLiteral("SQL Server"));
  EXPECT_EQ(TdmDatabase::UniProviderName(QStringLiteral("SQLite")), QStringLiteral("SQLite"));
}

TEST(TdmDatabase, BuildSpecificOptions) {
  struct Case {
    const char16_t* Provider;
    bool Windows;
    const char16_t* Lines;
    const char16_t* Expected;
  };
  // Defaults follow the given lines and are added only when the option is not named yet, with or
  // without the provider prefix and in any letter case. For "LockingMode=lmExclusive" only
  // UseUnicode is added. An empty value still counts as given, so "sqlite.lockingmode=" blocks the
  // default. Line ends come out as CR LF even when they went in as LF. For Compact, both
  // ForceCreateDatabase=True lines are dropped, but the line with False stays. The Windows login
  // flag adds an option for "SQL Server" alone.
  const Case cases[] = {
      {u"SQLite", false, u"", u"SQLite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n"},
      {u"SQLite", false, u"LockingMode=lmExclusive\r\n",
       u"LockingMode=lmExclusive\r\nSQLite.UseUnicode=True\r\n"},
      {u"SQLite", false, u"sqlite.lockingmode=\nUseUnicode=False\n",
       u"sqlite.lockingmode=\r\nUseUnicode=False\r\n"},
      {u"SQLite", true, u"SQLite.ForeignKeys=True",
       u"SQLite.ForeignKeys=True\r\nSQLite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n"},
      {u"SQL Server", true, u"", u"SQL Server.Authentication=auWindows\r\n"},
      {u"SQL Server", true, u"Authentication=auServer\r\n", u"Authentication=auServer\r\n"},
      {u"SQL Server", false, u"", u""},
      {u"SQL Server Compact", true, u"", u"SQL Server.Provider=prCompact\r\n"},
      {u"SQL Server Compact", false,
       u"SQL Server.ForceCreateDatabase=True\r\nForceCreateDatabase=True\r\n"
       u"forcecreatedatabase=False\r\nX=1\r\n",
       u"forcecreatedatabase=False\r\nX=1\r\nSQL Server.Provider=prCompact\r\n"},
      {u"SQL Server Compact", false, u"Provider=prDirect\r\n", u"Provider=prDirect\r\n"},
  };
  for (const Case& c : cases) {
    TDbConnectionParams params;
    params.Provider = QString::fromUtf16(c.Provider);
    params.WindowsAuthentication = c.Windows;
    params.SpecificOptions = QString::fromUtf16(c.Lines);
    EXPECT_EQ(TdmDatabase::BuildSpecificOptions(params), QString::fromUtf16(c.Expected))
        << params.Provider.toStdString() << " / " << params.SpecificOptions.toStdString();
  }
}

TEST(TdmDatabase, ConnectAndDisconnect) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("wastrix.db"));
  TdmDatabase db;
  // The temporary folder is empty, so Create is needed here; the later connection to the same file
  // does without it.
  ASSERT_TRUE(db.Connect(SqliteParams(file, Create))) << db.LastError().toStdString();
  EXPECT_TRUE(db.IsConnected());
  EXPECT_EQ(db.LastError(), QString());
  EXPECT_EQ(db.Connection().Dialect(), TDbDialect::Sqlite);
  // Asking the engine itself shows that the default lmNormal reached SQLite and did not merely
  // appear in the option text.
  EXPECT_EQ(db.GetValue(QStringLiteral("PRAGMA locking_mode")).AsText(), QStringLiteral("normal"));
  db.Disconnect();
  EXPECT_FALSE(db.IsConnected());

  // A failed connect leaves the module disconnected, with the reason.
  ASSERT_TRUE(db.Connect(SqliteParams(file)));
  const QString missing = dir.File(QStringLiteral("brak.db"));
  // The module is still connected from the call before, so this failure must also drop a
  // connection that was working.
  EXPECT_FALSE(db.Connect(SqliteParams(missing)));
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.LastError(), QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(missing));
  // A failed attempt must not leave an empty file, or the next attempt would find it and open a
  // database without tables.
  EXPECT_FALSE(QFile::exists(missing));

  TDbConnectionParams oracle = SqliteParams(file);
  // The file exists, so the provider name is the only thing that can fail here.
  oracle.Provider = QStringLiteral("Oracle");
  EXPECT_FALSE(db.Connect(oracle));
  EXPECT_EQ(db.LastError(), QStringLiteral("Provider \"Oracle\" nie jest dostępny. Sprawdź "
                                           "instalację sterowników bazy danych."));

  EXPECT_TRUE(db.ConnectByString(QStringLiteral("Provider Name=SQLite;Database=\"%1\"").arg(file)));
  // The string named no options; finding the default shows that this way of connecting also goes
  // through the building of specific options.
  EXPECT_TRUE(db.Connection().SpecificOptions().contains(QStringLiteral("SQLite.UseUnicode=True")));
  // The closing quote is missing. A string that cannot be parsed also ends the connection opened
  // just above, as the check of IsConnected shows.
  EXPECT_FALSE(db.ConnectByString(QStringLiteral("Provider Name=SQLite;Database=\"%1").arg(file)));
  EXPECT_EQ(db.LastError(), QStringLiteral("Nieprawidłowy opis połączenia: niezamknięty cudzysłów."));
  EXPECT_FALSE(db.IsConnected());
}

TEST(TdmDatabase, TransactionsAndQueryHelpers) {
  TTempDir dir;
  TdmDatabase db;
  ASSERT_TRUE(db.Connect(SqliteParams(dir.File(QStringLiteral("q.db")), Create)));
  db.ExecSQL(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));

  db.StartTransaction();
  // Values are matched to parameters by name and not by position: a is 1 and b is "x" although b
  // is listed first. The parameter :a is used twice and takes its value in both places. The
  // surplus name nie_ma is ignored. The result 1 is the number of rows inserted.
  EXPECT_EQ(db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (:a, :a || :b)"), {"b", "a", "nie_ma"},
                       {QStringLiteral("x"), 1, 2}),
            1);
  db.Rollback();
  EXPECT_FALSE(db.InTransaction());
  // Outside a transaction both calls do nothing and raise nothing, so cleanup code may call them
  // without asking first.
  db.Rollback();
  db.Commit();
  // GetValue gives null when there is no row. The table was created before the transaction began,
  // so the rollback took back only the insert.
  EXPECT_TRUE(db.GetValue(QStringLiteral("SELECT a FROM t")).IsNull());

  db.StartTransaction();
  // SQLite's || turns the number 7 into text, so b becomes "7x".
  db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (:a, :a || :b)"), {"a", "b"}, {7, QStringLiteral("x")});
  db.Commit();
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT b FROM t WHERE a = :a"), {"a"}, {7}).AsText(),
            QStringLiteral("7x"));

  // The length check comes before any SQL: the table survives.
  EXPECT_EQ(RaisedMessage([&] {
              db.ExecSQL(QStringLiteral("DROP TABLE t"), {"a", "b"}, {1});
            }),
            "Liczba nazw parametrów różni się od liczby wartości.");
  // A parameter left without a value is an error, unlike the surplus name above. The value 7 read
  // next shows that the update did not run.
  EXPECT_EQ(RaisedMessage([&] { db.ExecSQL(QStringLiteral("UPDATE t SET a = :a, b = :b"), {"a"}, {1}); }),
            "Parametr :b instrukcji SQL nie otrzymał wartości.");
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT a FROM t")).AsInt32(), 7);

  // The query comes back already open on its first row, so Eof can be asked before any move: 7 is
  // greater than 0, so there is one.
  const auto query = db.OpenQuery(QStringLiteral("SELECT a, b FROM t WHERE a > :min"), {"min"}, {0});
  ASSERT_FALSE(query->Eof());
  EXPECT_EQ(query->FieldByName(u"b").AsText(), QStringLiteral("7x"));
  // A faulty statement raises from OpenQuery itself and not at the first read, with the engine's
  // text after the module's prefix.
  EXPECT_EQ(RaisedMessage([&] { db.OpenQuery(QStringLiteral("SELECT nie_ma FROM t"), {}, {}); }),
            "Błąd instrukcji SQL: no such column: nie_ma");
  EXPECT_EQ(db.NewQuery(QStringLiteral("SELECT 1"))->SQL(), QStringLiteral("SELECT 1"));
}

TEST(TdmDatabase, NormalizeParamValue) {
  // Integers narrower than 32 bits are widened to Int32, which holds their full range, signed or
  // not.
  EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant::fromValue<quint8>(255)).Type(), TDbValueType::Int32);
  EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant::fromValue<short>(-1)).Type(), TDbValueType::Int32);
  // Unsigned 32-bit values go to Int64, because 4294967295 does not fit a signed Int32.
  EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant::fromValue<uint>(4294967295u)).AsInt64(), 4294967295LL);
  // The choice follows the type and not the value: even 1 becomes Int64 when it arrives as
  // unsigned.
  EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant::fromValue<uint>(1)).Type(), TDbValueType::Int64);
  EXPECT_TRUE(TdmDatabase::NormalizeParamValue(QVariant()).IsNull());
  EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant(2.5)).Type(), TDbValueType::Double);
}

TEST(TdmDatabase, PolishCollationsAndFunctionsInSql) {
  TTempDir dir;
  TdmDatabase db;
  ASSERT_TRUE(db.Connect(SqliteParams(dir.File(QStringLiteral("pl.db")), Create)));
  struct Case {
    const char* Collation;
    bool CapitalsEqual, PlainEqual;
  };
  // POLISH tells both case and accents apart, POLISH_CI ignores case, and POLISH_CI_AI ignores
  // case and accents.
  for (const Case& c :
       {Case{"POLISH", false, false}, Case{"POLISH_CI", true, false}, Case{"POLISH_CI_AI", true, true}}) {
    const QString collation = QString::fromLatin1(c.Collation);
    // COLLATE is attached to the right-hand text, but in SQLite an explicit collation on either
    // side governs the whole comparison.
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT 'ŁÓDŹ' = 'łódź' COLLATE ") + collation).AsBool(),
              c.CapitalsEqual)
        << c.Collation;
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT 'łódź' = 'lodz' COLLATE ") + collation).AsBool(),
              c.PlainEqual)
        << c.Collation;
    // The two words differ in case and in accents at once, so they are equal only where both are
    // ignored; PlainEqual therefore serves this check as well.
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT 'ŁÓDŹ' = 'lodz' COLLATE ") + collation).AsBool(),
              c.PlainEqual)
        << c.Collation;
  }
  db.ExecSQL(QStringLiteral("CREATE TABLE n (t TEXT COLLATE POLISH)"));
  // By code points the accented letters would come last, as LMZŁŹŻ. The column's collation puts Ł
  // between L and M, and Ź before Ż, both after Z.
  db.ExecSQL(QStringLiteral("INSERT INTO n VALUES ('M'), ('Ł'), ('L'), ('Z'), ('Ż'), ('Ź')"));
  EXPECT_EQ(
      db.GetValue(QStringLiteral("SELECT group_concat(t, '') FROM (SELECT t FROM n ORDER BY t)")).AsText(),
      QStringLiteral("LŁMZŹŻ"));
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT PL_UNACCENT('Źdźbło')")).AsText(), QStringLiteral("Zdzblo"));
  // Null passes through as null, as it does in SQLite's own text functions.
  EXPECT_TRUE(db.GetValue(QStringLiteral("SELECT PL_UPPER(NULL)")).IsNull());
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT PL_UPPER(:t)"), {"t"}, {QStringLiteral("zażółć")}).AsText(),
            QStringLiteral("ZAŻÓŁĆ"));
  // A number is converted to text first, so PL_LOWER(12) gives "12".
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT PL_LOWER('ŹDŹBŁO') || PL_LOWER(12)")).AsText(),
            QStringLiteral("źdźbło12"));
  EXPECT_EQ(TdmDatabase::RemovePolishAccents(QStringLiteral("Źdźbło")), QStringLiteral("Zdzblo"));
  EXPECT_EQ(TdmDatabase::ComparePolish(QStringLiteral("Ł"), QStringLiteral("M"), false, false), -1);

  // Another connection of the program (a backup's) has them as well.
  TDbConnection other;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = dir.File(QStringLiteral("pl.db"));
  // SQLite keeps collations and functions per connection and not in the file, so a second
  // connection to pl.db knows none of them until they are registered on it.
  other.SetSettings(settings);
  other.Connect();
  // Registered after Connect, since SQLite attaches them to an open connection.
  TdmDatabase::RegisterSQLitePolishCollations(other);
  TdmDatabase::RegisterSQLitePolishFunctions(other);
  // Ignoring case, l equals L but not Ł, so exactly one of the six rows is counted.
  EXPECT_EQ(TestKit::SqlValue(other, QStringLiteral("SELECT COUNT(*) FROM n WHERE t = 'l' COLLATE POLISH_CI"))
                .AsInt32(),
            1);
}

TEST(TdmDatabase, ServerAndDatabaseListsOfFileProviders) {
  // The old entry must not survive a failed call, or a caller would show it as a result.
  QStringList list{QStringLiteral("stare")};
  QString error;
  EXPECT_FALSE(TdmDatabase::GetServerList(QStringLiteral("SQLite"), list, error));
  EXPECT_EQ(error, QStringLiteral("Typ bazy \"SQLite\" nie obsługuje wyszukiwania serwerów."));
  EXPECT_TRUE(list.isEmpty());
  // An unknown provider gets a message about availability, while a known one without a server list
  // gets a message about its type.
  EXPECT_FALSE(TdmDatabase::GetServerList(QStringLiteral("Oracle"), list, error));
  EXPECT_EQ(error, QStringLiteral("Provider \"Oracle\" nie jest dostępny."));
  EXPECT_FALSE(TdmDatabase::GetDatabaseList(SqliteParams(QStringLiteral("x.db")), list, error));
  EXPECT_EQ(error, QStringLiteral("Dla typu bazy \"SQLite\" nie można pobrać listy baz danych."));
}

TEST_F(TdmDatabaseSqlServer, WindowsLoginSendsNoUserNameOrPassword) {
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQL Server");
  params.Server = QStringLiteral("srv\\SQLEXPRESS");
  params.Database = QStringLiteral("Wastrix");
  // The name and password are filled in on purpose: with the Windows login switched on, neither
  // may reach the driver.
  params.UserName = QStringLiteral("sa");
  params.Password = QStringLiteral("tajne");
  params.WindowsAuthentication = true;
  TdmDatabase db;
  ASSERT_TRUE(db.Connect(params)) << db.LastError().toStdString();
  EXPECT_EQ(Recorded.Settings.Provider, QStringLiteral("SQL Server"));
  EXPECT_EQ(Recorded.Settings.Server, QStringLiteral("srv\\SQLEXPRESS"));
  EXPECT_EQ(Recorded.Settings.UserName, QString());
  EXPECT_EQ(Recorded.Settings.Password, QString());
  // The text lines of options arrive as list entries without line ends, and nothing but the login
  // option is sent.
  EXPECT_EQ(Recorded.Settings.Options, QStringList{"SQL Server.Authentication=auWindows"});

  // The module is connected at this point, so the refusal must also end that connection. The
  // driver's text is reported as it is, without a prefix.
  Recorded.Refusal = QStringLiteral("Odmowa logowania.");
  EXPECT_FALSE(db.Connect(params));
  EXPECT_EQ(db.LastError(), QStringLiteral("Odmowa logowania."));
  EXPECT_FALSE(db.IsConnected());
}

// A named instance without a port: its port is asked of the computer's
// Browser first, within a bound, and an instance that is not there or a
// computer that is silent fails before any login waits.
TEST_F(TdmDatabaseSqlServer, ANamedInstanceGetsItsPortBeforeTheLogin) {
  struct TCase {
    TSqlServerInstanceLookup Found;
    QString Error;
    int Code;
  };
  // Each row gives the answer of the lookup, the expected message and the expected error code. A
  // missing instance keeps code 0, while silence and an unknown computer have codes of their own,
  // so callers can tell them apart without reading the text.
  const TCase cases[] = {
      {TSqlServerInstanceLookup::Found, QString(), 0},
      {TSqlServerInstanceLookup::NotFound,
       QStringLiteral("Nie można połączyć się z serwerem SQL Server srv\\BIURO: na komputerze srv nie ma "
                      "instancji BIURO "
                      "dostępnej przez TCP/IP."),
       0},
      {TSqlServerInstanceLookup::NoAnswer,
       QStringLiteral(
           "Nie można połączyć się z serwerem SQL Server srv\\BIURO: serwer nie odpowiada albo nie istnieje "
           "(usługa SQL Server Browser komputera srv nie podała portu instancji BIURO)."),
       SqlServerNotReachedCode},
      {TSqlServerInstanceLookup::UnknownHost,
       QStringLiteral(
           "Nie można połączyć się z serwerem SQL Server srv\\BIURO: nie znaleziono komputera srv."),
       SqlServerUnknownHostCode},
  };
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQL Server");
  // The surrounding spaces must be trimmed before the name is split; the messages quote srv\BIURO
  // without them.
  params.Server = QStringLiteral(" srv\\BIURO ");
  params.Database = QStringLiteral("Wastrix");
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Found));
    QStringList asked;
    const TScopedHook lookup(SqlServerInstanceLookupHook,
                             [&](const QString& AHost, const QString& AInstance, int ATimeoutMs, int& APort) {
                               asked << AHost << AInstance;
                               EXPECT_LE(ATimeoutMs, 3000);
                               // Set even for the failing answers, so the later check for port 0
                               // shows that a port is not used unless the instance was found.
                               APort = 50123;
                               return c.Found;
                             });
    // Clears the record of the previous turn; otherwise the settings from the successful first row
    // would look like a login made by a failing one.
    Recorded.Settings = TDbConnectSettings();
    TdmDatabase db;
    EXPECT_EQ(db.Connect(params), c.Error.isEmpty());
    EXPECT_EQ(asked, (QStringList{"srv", "BIURO"}));
    EXPECT_EQ(db.LastError(), c.Error);
    EXPECT_EQ(db.LastErrorCode(), c.Code);
    // The driver gets the computer and the port, or nothing at all.
    EXPECT_EQ(Recorded.Settings.Server, c.Error.isEmpty() ? QStringLiteral("srv") : QString());
    EXPECT_EQ(Recorded.Settings.Port, c.Error.isEmpty() ? 50123 : 0);
  }
  // "(local)" and "." are this computer, for the Browser and for the driver.
  for (const QString& local : {QStringLiteral("(local)"), QStringLiteral("."), QStringLiteral("(LOCAL)")}) {
    SCOPED_TRACE(local.toStdString());
    QStringList asked;
    const TScopedHook lookup(SqlServerInstanceLookupHook,
                             [&](const QString& AHost, const QString& AInstance, int, int& APort) {
                               asked << AHost << AInstance;
                               APort = 50123;
                               return TSqlServerInstanceLookup::Found;
                             });
    // Gives names such as "(local)\BIURO". Only the computer part is replaced by localhost, and
    // letter case does not matter in it.
    params.Server = local + QStringLiteral("\\BIURO");
    TdmDatabase db;
    EXPECT_TRUE(db.Connect(params)) << db.LastError().toStdString();
    EXPECT_EQ(asked, (QStringList{"localhost", "BIURO"}));
    EXPECT_EQ(Recorded.Settings.Server, u"localhost");
    EXPECT_EQ(Recorded.Settings.Port, 50123);
  }
  // A given port, a port after a comma and a server without an instance ask nothing.
  const TScopedHook unasked(SqlServerInstanceLookupHook, [](const QString&, const QString&, int, int&) {
    // Fails the test as soon as a lookup is made, even if the connection would otherwise succeed.
    ADD_FAILURE() << "asked";
    return TSqlServerInstanceLookup::NoAnswer;
  });
  for (const auto& [server, port] :
       {std::pair{QStringLiteral("srv\\BIURO"), 1433}, std::pair{QStringLiteral("srv\\BIURO,1500"), 0},
        std::pair{QStringLiteral("srv"), 0}}) {
    params.Server = server;
    params.Port = port;
    TdmDatabase db;
    EXPECT_TRUE(db.Connect(params)) << db.LastError().toStdString();
    // The server text goes on unchanged, so in "srv\BIURO,1500" the port after the comma is left
    // for the driver to read.
    EXPECT_EQ(Recorded.Settings.Server, server);
  }
}

TEST_F(TdmDatabaseSqlServer, DatabaseListFromMaster) {
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQL Server");
  // A blank name counts as no server and is refused before any connection is tried.
  params.Server = QStringLiteral(" ");
  QStringList list;
  QString error;
  EXPECT_FALSE(TdmDatabase::GetDatabaseList(params, list, error));
  EXPECT_EQ(error, QStringLiteral("Podaj serwer, aby pobrać listę baz danych."));

  params.Server = QStringLiteral("srv");
  params.Database = QStringLiteral("Wastrix");
  // Unsorted, and with one name in two spellings. The result keeps the first spelling, "Wastrix",
  // and sorts without regard to case; a plain comparison would put the capital W before master.
  Recorded.DatabaseNames = {"tempdb", "Wastrix", "master", "wastrix"};
  EXPECT_TRUE(TdmDatabase::GetDatabaseList(params, list, error)) << error.toStdString();
  EXPECT_EQ(list, (QStringList{"master", "tempdb", "Wastrix"}));
  // The database named in the parameters is replaced by master, so the list does not depend on
  // that database being there.
  EXPECT_EQ(Recorded.Settings.Database, QStringLiteral("master"));

  // Here the driver's text gets a prefix, while Connect reports it bare.
  Recorded.Refusal = QStringLiteral("Serwer nie odpowiada.");
  EXPECT_FALSE(TdmDatabase::GetDatabaseList(params, list, error));
  EXPECT_EQ(error, QStringLiteral("Nie można pobrać listy baz danych: Serwer nie odpowiada."));
}

TEST_F(TdmDatabaseSqlServer, CompactConnectionsReportTheirMessages) {
  TdmDatabase db;
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQL Server Compact");
  // The blank path is wrong as well, yet the first message is about the provider: availability is
  // checked before the path, and the path before the libraries.
  params.Database = QStringLiteral("  ");
  EXPECT_FALSE(db.Connect(params));
  EXPECT_EQ(db.LastError(), QStringLiteral("Provider \"SQL Server Compact\" nie jest dostępny. "
                                           "Sprawdź instalację sterowników bazy danych."));

  PutCompactRuntime();
  EXPECT_FALSE(db.Connect(params));
  EXPECT_EQ(db.LastError(), QStringLiteral("Podaj plik bazy danych SQL Server Compact (.sdf)."));
  TTempDir dir;
  params.Database = dir.File(QStringLiteral("baza.sdf"));
  // Even with creation asked for, the missing library must stop the connection before a file
  // appears.
  params.SpecificOptions = QStringLiteral("ForceCreateDatabase=True\r\n");
  EXPECT_FALSE(db.Connect(params));
  EXPECT_EQ(db.LastError(), QStringLiteral("Brak bibliotek SQL Server Compact 4.0 (katalog "
                                           "SQLCompact/amd64 obok programu) i SQL Server Compact "
                                           "nie jest zainstalowany."));
  EXPECT_FALSE(db.IsConnected());
  EXPECT_FALSE(QFile::exists(params.Database));
  // Compact maps to the name "SQL Server" for its options, but its connections must not reach the
  // provider registered under that name.
  EXPECT_TRUE(Recorded.Settings.Provider.isEmpty());
}

TEST(TdmDatabase, SqlServerListFromTheBrowsers) {
  int timeout = 0;
  QString failure;
  // Captures the locals by reference, so setting failure later in the test changes what the same
  // hook does.
  const TScopedHook browser(SqlServerBrowserQueryHook, [&](QStringList& list, int ms) {
    timeout = ms;
    if (!failure.isEmpty())
      throw ESqlServerBrowser(failure);
    list.append({QStringLiteral("srv\\b"), QStringLiteral("SRV\\B"), QStringLiteral("alfa")});
  });
  QStringList list{QStringLiteral("stare")};
  QString error;
  EXPECT_TRUE(TdmDatabase::GetServerList(QStringLiteral("SQL Server"), list, error));
  EXPECT_EQ(timeout, 2000);
  // The two spellings of srv\b are merged into the first one, the result is sorted, and the entry
  // present before the call is gone.
  EXPECT_EQ(list, (QStringList{"alfa", "srv\\b"}));
  EXPECT_TRUE(error.isEmpty());

  failure = QStringLiteral("Nie można utworzyć gniazda UDP (błąd 24).");
  EXPECT_FALSE(TdmDatabase::GetServerList(QStringLiteral("SQL Server"), list, error));
  EXPECT_EQ(error, QStringLiteral("Wyszukiwanie serwerów nie powiodło się: Nie można utworzyć "
                                  "gniazda UDP (błąd 24)."));
  EXPECT_TRUE(list.isEmpty());
  // This failure gets an explanation of its own in place of the usual prefix, so only the start of
  // the message is compared.
  failure = QStringLiteral("Błąd 6118.");
  EXPECT_FALSE(TdmDatabase::GetServerList(QStringLiteral("SQL Server"), list, error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można wyszukać serwerów: w sieci nie działa")));
}

} // namespace WASTRIX_TEST_UNIT
