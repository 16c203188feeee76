// The SQL Server operations on a scripted server: every statement with its
// bound values and time-out, and every failure's message.

#include "uDbMaintenance.h"
#include "uDbRecording.h"
#include "uLoopbackKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace WASTRIX_TEST_UNIT {

using TestKit::TRecordedAnswer;
using TestKit::TRecordedStatement;

namespace {

// These texts serve both as keys of the scripted answers and failures and as the expected trace,
// so they must match the statements of TDbMaintenance character for character. A statement changed
// there but not here finds no canned answer.
const QString ExistsSql = QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = :baza");
// SERVERPROPERTY returns sql_variant; the cast makes it plain wide text.
const QString BackupPathSql =
    QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS NVARCHAR(4000))");
// Database 1 is master and its file 1 the primary data file. The folder of that file stands in
// when the server reports no default backup path.
const QString MasterFileSql =
    QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id = 1 AND file_id = 1");
// COPY_ONLY keeps this backup from becoming the base of the server's differential backups. INIT
// overwrites what the file held before. CHECKSUM stores the sums that the verification below then
// checks.
const QString BackupSql =
    QStringLiteral("BACKUP DATABASE [Firma] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis");
const QString VerifySql = QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM");
const QString DeleteSql = QStringLiteral("EXECUTE master.dbo.xp_delete_file 0, :plik");
const QString FileExistsSql = QStringLiteral("EXECUTE master.dbo.xp_fileexist :plik");
// A restore checks the chosen file without CHECKSUM, because the server refuses that option for a
// backup that was written without checksums.
const QString VerifyPlainSql = QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik");
const QString HeaderSql = QStringLiteral("RESTORE HEADERONLY FROM DISK = :plik");
// The first column is NULL on servers that don't know ProductMajorVersion; the major number is
// then taken from the front of the second one.
const QString VersionSql =
    QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS NVARCHAR(128)), "
                   "CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128))");
// The order by file_id puts the primary data file first, so the first row of type 0 is the one the
// restored data file goes onto. Type 1 is a log.
const QString FilesSql = QStringLiteral(
    "SELECT type, physical_name FROM sys.master_files WHERE database_id = DB_ID(:baza) ORDER BY file_id");
const QString FileListSql = QStringLiteral("RESTORE FILELISTONLY FROM DISK = :plik");
// Switch and restore go in one batch so that no other session can take the only connection between
// them. The one-row SELECT marks the point of no return: an error before that row means the data
// are unchanged, an error after it means the restore itself failed. REPLACE lets the backup of
// another database overwrite this one.
const QString RestoreBatchSql = QStringLiteral(
    "ALTER DATABASE [Firma] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; IF @@ERROR <> 0 RETURN; "
    "SELECT 1 AS jeden_uzytkownik; RESTORE DATABASE [Firma] FROM DISK = :plik WITH REPLACE, RECOVERY");
const QString MultiUserSql = QStringLiteral("ALTER DATABASE [Firma] SET MULTI_USER");

const QString BackupFile = QStringLiteral("D:\\Kopie\\Firma_20250303_140509.bak");
const QString SetName = QStringLiteral("Firma - kopia pełna (Vid Arividur)");
// The time in the name is that of the scripted server's clock, and the folder is the one most
// restore tests pass in.
const QString SafetyFile = QStringLiteral("D:\\Bezpieczne\\Firma_20250303_140509_przed_odtworzeniem.bak");

// The server's leading space belongs to the test: it must reach the driver and the messages
// unchanged. The tests change copies of these values to make a connection blank, of another
// provider or without a database.
TDbConnectionParams Params() {
  TDbConnectionParams p;
  p.Provider = QStringLiteral("SQL Server");
  p.Server = QStringLiteral(" SERWER\\SQLEXPRESS");
  p.Port = 1433;
  p.Database = QStringLiteral("Firma");
  p.UserName = QStringLiteral("sa");
  p.Password = QStringLiteral("tajne");
  return p;
}

// A SQL Server with databases, a catalogue and backup files, answering from
// canned rows; any statement can be made to fail.
struct TScriptedServer {
  // The tests never hand this object to TDbMaintenance: while it exists, the connections opened
  // there arrive here and their statements are recorded.
  TestKit::TRecordingDb Db;
  // Answers the existence query. Names are compared exactly, so " Firma" with a space is a
  // different, missing database.
  QStringList Databases{QStringLiteral("master"), QStringLiteral("Firma")};
  QMap<QString, TRecordedAnswer> Answers; // by the statement's text
  QMap<QString, QString> Failures;        // the statement's text: its error
  QString BatchErrorAfterSwitch;          // the restore fails once single-user mode is on
  bool DropOnRestore = false;             // the restore removes the database
  // The first column of the xp_fileexist answer: 0 says the file is gone, 1 that it is still there
  // after the delete.
  int FileExists = 0;
  // Stands still at 14:05:09 on 3 March 2025, which makes the name of a safety backup predictable.
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))};

  TScriptedServer() {
    // The function holds a pointer to this object, so a TScriptedServer must stay where it was
    // created and not be copied.
    Db.Answer = [this](const TRecordedStatement& s) { return Answer(s); };
    Answers[BackupPathSql] = {{QString()}, {{QStringLiteral("D:\\Kopie")}}, 0};
    // Backup and server both have major version 16 here, so a restore passes the version check
    // unless a test changes one of them.
    Answers[HeaderSql] = {
        {QStringLiteral("BackupName"), QStringLiteral("SoftwareVersionMajor")}, {{SetName, 16}}, 0};
    Answers[VersionSql] = {
        {QString(), QString()}, {{QStringLiteral("16"), QStringLiteral("16.0.1000.6")}}, 0};
    Answers[FilesSql] = {
        {QStringLiteral("type"), QStringLiteral("physical_name")},
        {{0, QStringLiteral("E:\\Dane\\Firma.mdf")}, {1, QStringLiteral("E:\\Dane\\Firma_log.ldf")}},
        0};
    // The logical names and paths differ from those of Firma, as in a backup of another database
    // or computer. The restore has to move the files to Firma's own paths.
    Answers[FileListSql] = {
        {QStringLiteral("LogicalName"), QStringLiteral("PhysicalName"), QStringLiteral("Type")},
        {{QStringLiteral("Inna"), QStringLiteral("C:\\x\\Inna.mdf"), QStringLiteral("D")},
         {QStringLiteral("Inna_log"), QStringLiteral("C:\\x\\Inna_log.ldf"), QStringLiteral("L")}},
        0};
  }

  TRecordedAnswer Answer(const TRecordedStatement& s) {
    // Looked up before the answers, so a failure wins over a canned row. The failing statement
    // itself still appears in the trace.
    if (Failures.contains(s.Sql))
      throw EDbError(Failures[s.Sql]);
    if (s.Sql == ExistsSql)
      return {{QString()}, {{Databases.contains(s.Value(u"baza").AsText()) ? 1 : 0}}, 0};
    if (s.Sql == FileExistsSql)
      return {{QStringLiteral("File Exists"), QStringLiteral("File is a Directory"),
               QStringLiteral("Parent Directory Exists")},
              {{FileExists, 0, 1}},
              0};
    // Compared by its beginning only, because the MOVE clauses that follow depend on the file
    // lists of each test.
    if (s.Sql.startsWith(RestoreBatchSql)) {
      // Removed while the batch runs, so the existence query after it already finds the database
      // missing.
      if (DropOnRestore)
        Databases.removeAll(QStringLiteral("Firma"));
      // The row of the switch is delivered first and the error, if one is set, only after it. This
      // is how a restore that fails in single-user mode looks to the caller. A batch that fails
      // before the switch is scripted through Failures instead.
      TRecordedAnswer switched{{QStringLiteral("jeden_uzytkownik")}, {{1}}, 0};
      switched.ErrorAfterRows = BatchErrorAfterSwitch;
      return switched;
    }
    // A statement without an entry, such as BACKUP or CREATE DATABASE, gets an empty answer and
    // counts as a success.
    return Answers.value(s.Sql);
  }

  // Each run as "statement | name=value ... | time-out"; every value is bound as wide text.
  QStringList Trace() const {
    QStringList lines;
    for (const TRecordedStatement& run : Db.Runs()) {
      QStringList values;
      for (qsizetype i = 0; i < run.ParamNames.size(); ++i) {
        // Checked for every value of every run, so each test that compares a trace also proves
        // that no value was bound as a number or a date.
        EXPECT_EQ(run.Values[i].Type(), TDbValueType::Text) << run.Sql.toStdString();
        values.append(run.ParamNames[i] + u'=' + run.Values[i].AsText());
      }
      QString timeout = run.Options.join(u',');
      // Only the prefix is removed. Any further option would stay in the text, joined by a comma,
      // and make the comparison fail.
      timeout.remove(QStringLiteral("CommandTimeout="));
      lines.append(run.Sql + QStringLiteral(" | ") + values.join(u' ') + QStringLiteral(" | ") + timeout);
    }
    return lines;
  }
};

// Must build a line just as Trace does. A time-out of 0 means no limit and goes with the
// statements whose duration grows with the database or the backup file; the short queries get 30
// seconds.
QString Line(const QString& sql, const QString& values, int timeout) {
  return sql + QStringLiteral(" | ") + values + QStringLiteral(" | ") + QString::number(timeout);
}

QString Exists(const QString& name) { return Line(ExistsSql, QStringLiteral("baza=") + name, 30); }

// The backup steps of the database Firma into a file.
QStringList BackupLines(const QString& file) {
  return {Exists(QStringLiteral("Firma")),
          Line(BackupSql, QStringLiteral("plik=%1 opis=%2").arg(file, SetName), 0),
          Line(VerifySql, QStringLiteral("plik=") + file, 0)};
}

TEST(DbServerMaintenance, EveryCallOpensItsOwnConnectionToMasterAndClosesIt) {
  TScriptedServer server;
  bool exists = false;
  // Filled beforehand to show that success clears an old message.
  QString message = QStringLiteral("stary");
  ASSERT_TRUE(TDbMaintenance::DatabaseExists(Params(), QStringLiteral("Firma"), exists, message));
  EXPECT_TRUE(exists);
  EXPECT_EQ(message, QString());
  // The name is passed on with its leading space, so it isn't found. The call still returns true:
  // a missing database is an answer, not a failure.
  ASSERT_TRUE(TDbMaintenance::DatabaseExists(Params(), QStringLiteral(" Firma"), exists, message));
  EXPECT_FALSE(exists);
  EXPECT_EQ(server.Trace(), (QStringList{Exists(QStringLiteral("Firma")), Exists(QStringLiteral(" Firma"))}));
  // One connection for each of the two calls; neither was reused, and the count of open ones below
  // is back to zero.
  ASSERT_EQ(server.Db.Connects().size(), 2);
  const TDbConnectSettings& s = server.Db.Connects().first();
  EXPECT_EQ(s.Provider, u"SQL Server");
  EXPECT_EQ(s.Server, u" SERWER\\SQLEXPRESS");
  EXPECT_EQ(s.Port, 1433);
  EXPECT_EQ(s.Database, u"master");
  EXPECT_EQ(s.UserName, u"sa");
  EXPECT_EQ(s.Password, u"tajne");
  EXPECT_EQ(server.Db.OpenConnections(), 0);

  // The Windows login sends no user name or password.
  TDbConnectionParams windows = Params();
  windows.WindowsAuthentication = true;
  // Empties the record, so that first() below is the connection of the Windows login. The scripted
  // answers stay.
  server.Db.Clear();
  ASSERT_TRUE(TDbMaintenance::DatabaseExists(windows, QStringLiteral("Firma"), exists, message));
  const TDbConnectSettings& w = server.Db.Connects().first();
  EXPECT_EQ(w.UserName, QString());
  EXPECT_EQ(w.Password, QString());
  EXPECT_EQ(w.Option(u"Authentication"), u"auWindows");

  // A refused connection and a failed statement: the operation's name and the reason, nothing left open.
  server.Db.ConnectError = QStringLiteral("Login failed for user 'sa'.");
  EXPECT_FALSE(TDbMaintenance::DatabaseExists(Params(), QStringLiteral("Firma"), exists, message));
  EXPECT_EQ(message, u"Sprawdzenie bazy danych: Login failed for user 'sa'.");
  // Has to be cleared first, or the call would fail at connecting and never reach the failing
  // statement.
  server.Db.ConnectError.clear();
  server.Failures[ExistsSql] = QStringLiteral("The SELECT permission was denied.");
  EXPECT_FALSE(TDbMaintenance::DatabaseExists(Params(), QStringLiteral("Firma"), exists, message));
  EXPECT_EQ(message, u"Sprawdzenie bazy danych: The SELECT permission was denied.");
  EXPECT_EQ(server.Db.OpenConnections(), 0);
}

// The driver itself, on a closed loopback port.
TEST(DbServerMaintenance, ARefusedServerIsNamedAfterTheOperation) {
  // BindLoopback fills in a free port, and closing the socket at once leaves nobody listening
  // there. The connection is then refused immediately instead of running into a time-out.
  quint16 port = 0;
  ::close(TestKit::BindLoopback(SOCK_STREAM, port));
  TDbConnectionParams p = Params();
  p.Server = QStringLiteral("127.0.0.1");
  p.Port = port;
  bool exists = true;
  QString message;
  EXPECT_FALSE(TDbMaintenance::DatabaseExists(p, QStringLiteral("Firma"), exists, message));
  EXPECT_TRUE(message.startsWith(
      u"Sprawdzenie bazy danych: Nie można połączyć się z serwerem SQL Server 127.0.0.1: "))
      << message.toStdString();
  // The reason comes from the driver and ends up in front of the user, so it must not carry the
  // password.
  EXPECT_FALSE(message.contains(u"tajne"));
  // The stage in the brackets is empty because the connection fails before the first stage of the
  // restore has begun.
  const TDbRestoreResult r = TDbMaintenance::Restore(p, BackupFile, {});
  EXPECT_TRUE(
      r.Message.startsWith(u"Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: ). Odtworzenie bazy "
                           u"danych: Nie można połączyć się"))
      << r.Message.toStdString();
}

TEST(DbServerMaintenance, ChecksThatNeedNoServerAnswerBeforeConnecting) {
  TScriptedServer server;
  TDbConnectionParams sqlite = Params();
  sqlite.Provider = QStringLiteral("SQLite");
  TDbConnectionParams blank = Params();
  // Spaces alone count as no server, although a name with a leading space is otherwise passed on
  // unchanged.
  blank.Server = QStringLiteral("  ");
  TDbConnectionParams noDatabase = Params();
  noDatabase.Database = QStringLiteral(" ");
  bool exists = false;
  QString folder;
  QStringList files;
  QList<TDbBackupInfo> history;
  struct TCase {
    // Returns the operation's success and writes its message, so that calls with different
    // parameters fit into one table.
    std::function<bool(QString&)> Call;
    QString Message;
  };
  // Wraps Restore, which returns a structure, into the same form. The parameters are captured by
  // value because the inner function outlives this call.
  const auto restore = [](const TDbConnectionParams& p, const QString& file) {
    return [p, file](QString& m) {
      const TDbRestoreResult r = TDbMaintenance::Restore(p, file, {});
      m = r.Message;
      return r.Success;
    };
  };
  // Each operation puts its own name before the reason. For a restore, a wrong provider is
  // reported as "not started", while a missing database or file gives the bare message. An invalid
  // name for a new database is answered with the message of ValidateDatabaseName, without a
  // prefix.
  const TCase cases[] = {
      {[&](QString& m) { return TDbMaintenance::Backup(sqlite, BackupFile, m); },
       QStringLiteral("Kopia bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::DatabaseExists(sqlite, QStringLiteral("Firma"), exists, m); },
       QStringLiteral("Sprawdzenie bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::DefaultBackupDirectory(sqlite, folder, m); },
       QStringLiteral("Odczyt katalogu kopii: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::GetBackupHistory(sqlite, history, m); },
       QStringLiteral("Odczyt historii kopii: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::ListBackupFiles(sqlite, QStringLiteral("D:\\"), files, m); },
       QStringLiteral("Lista kopii w katalogu: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::DeleteBackupFile(sqlite, BackupFile, m); },
       QStringLiteral("Usunięcie kopii: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::CreateDatabase(sqlite, QStringLiteral("Nowa"), m); },
       QStringLiteral("Tworzenie bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {restore(sqlite, BackupFile),
       QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: ). Odtworzenie bazy "
                      "danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite).")},
      {[&](QString& m) { return TDbMaintenance::DatabaseExists(blank, QStringLiteral("Firma"), exists, m); },
       QStringLiteral("Sprawdzenie bazy danych: podaj serwer.")},
      {[&](QString& m) { return TDbMaintenance::Backup(noDatabase, BackupFile, m); },
       QStringLiteral("Kopia bazy danych: wybierz bazę.")},
      {[&](QString& m) { return TDbMaintenance::Backup(Params(), QStringLiteral(" "), m); },
       QStringLiteral("Kopia bazy danych: podaj plik kopii.")},
      // A name made from an empty folder would put the backup at the root of the server's drive.
      {[&](QString& m) {
         return TDbMaintenance::Backup(Params(), QStringLiteral("\\Firma_20250303_140509.bak"), m);
       },
       QStringLiteral("Kopia bazy danych: nie ustalono katalogu kopii na serwerze - podaj katalog kopii.")},
      {[&](QString& m) { return TDbMaintenance::ListBackupFiles(Params(), QStringLiteral(" "), files, m); },
       QStringLiteral("Lista kopii: podaj katalog.")},
      {[&](QString& m) {
         // Only names ending in .bak may be deleted, so a mistaken path can't remove another kind
         // of file.
         return TDbMaintenance::DeleteBackupFile(Params(), QStringLiteral("D:\\Kopie\\a.zip"), m);
       },
       QStringLiteral("Usunięcie kopii: plik D:\\Kopie\\a.zip nie jest plikiem kopii (.bak).")},
      {[&](QString& m) { return TDbMaintenance::CreateDatabase(Params(), QStringLiteral("TempDB"), m); },
       QStringLiteral("TempDB to baza systemowa SQL Server - podaj inną nazwę.")},
      {restore(noDatabase, BackupFile), QStringLiteral("Odtworzenie bazy danych: wybierz bazę.")},
      {restore(Params(), QStringLiteral(" ")),
       QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii.")},
  };
  for (const TCase& c : cases) {
    QString message;
    EXPECT_FALSE(c.Call(message));
    EXPECT_EQ(message, c.Message);
  }
  // Checked once after the whole table: not one of the calls has opened a connection.
  EXPECT_TRUE(server.Db.Connects().isEmpty());
}

TEST(DbServerMaintenance, CreatesOnlyAMissingDatabaseWithThePolishCollation) {
  TScriptedServer server;
  QString message;
  // The new name comes from the second parameter; Firma in Params plays no part here. The
  // existence query goes first, and the name is written into the statement in brackets.
  ASSERT_TRUE(TDbMaintenance::CreateDatabase(Params(), QStringLiteral("Nowa_1"), message))
      << message.toStdString();
  EXPECT_EQ(server.Trace(),
            (QStringList{Exists(QStringLiteral("Nowa_1")),
                         Line(QStringLiteral("CREATE DATABASE [Nowa_1] COLLATE Polish_CI_AS"), {}, 0)}));
  server.Db.Clear();
  EXPECT_FALSE(TDbMaintenance::CreateDatabase(Params(), QStringLiteral("Firma"), message));
  // The two spaces before SERWER are one from the sentence and one from the server's name.
  EXPECT_EQ(message, u"Baza Firma już istnieje na serwerze  SERWER\\SQLEXPRESS.");
  EXPECT_EQ(server.Trace(), QStringList{Exists(QStringLiteral("Firma"))});
}

TEST(DbServerMaintenance, DefaultBackupFolderFromThePropertyOrMastersFile) {
  TScriptedServer server;
  QString folder, message;
  ASSERT_TRUE(TDbMaintenance::DefaultBackupDirectory(Params(), folder, message));
  EXPECT_EQ(folder, u"D:\\Kopie");
  EXPECT_EQ(server.Trace(), QStringList{Line(BackupPathSql, {}, 30)});
  // NULL and an empty text both mean that the server gave no folder, and both must lead to the
  // second query.
  for (const TDbValue& empty : {TDbValue(), TDbValue(u"")}) {
    server.Db.Clear();
    server.Answers[BackupPathSql] = {{QString()}, {{empty}}, 0};
    server.Answers[MasterFileSql] = {{QString()}, {{QStringLiteral("C:\\MSSQL\\DATA\\master.mdf")}}, 0};
    ASSERT_TRUE(TDbMaintenance::DefaultBackupDirectory(Params(), folder, message));
    // The path of master.mdf without its file name and without a trailing separator.
    EXPECT_EQ(folder, u"C:\\MSSQL\\DATA");
    EXPECT_EQ(server.Trace(), (QStringList{Line(BackupPathSql, {}, 30), Line(MasterFileSql, {}, 30)}));
  }
  // With no row from either query the call still succeeds and returns an empty folder. The caller
  // has to check for that before building a file name from it.
  server.Answers[MasterFileSql] = {};
  ASSERT_TRUE(TDbMaintenance::DefaultBackupDirectory(Params(), folder, message));
  EXPECT_EQ(folder, QString());
}

TEST(DbServerMaintenance, BackupIsWrittenAndVerified) {
  TScriptedServer server;
  QString message;
  ASSERT_TRUE(TDbMaintenance::Backup(Params(), BackupFile, message)) << message.toStdString();
  EXPECT_EQ(message, QString());
  EXPECT_EQ(server.Trace(), BackupLines(BackupFile));

  // Names are quoted into the text, never read for parameters; values stay untrimmed.
  server.Db.Clear();
  TDbConnectionParams odd = Params();
  // Three traps in one name: ":b" looks like a parameter, the bracket must be doubled, and the
  // trailing space must survive. The expected text is [a:b]]c ] with only plik and opis bound.
  odd.Database = QStringLiteral("a:b]c ");
  // Without this entry the existence check would end the call before the BACKUP.
  server.Databases.append(odd.Database);
  ASSERT_TRUE(TDbMaintenance::Backup(odd, QStringLiteral(" E:\\k.bak"), message)) << message.toStdString();
  EXPECT_EQ(
      server.Trace().at(1),
      Line(QStringLiteral(
               "BACKUP DATABASE [a:b]]c ] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis"),
           QStringLiteral("plik= E:\\k.bak opis=a:b]c  - kopia pełna (Vid Arividur)"), 0));

  // The backup set name is cut to the 128 characters the server keeps.
  server.Db.Clear();
  TDbConnectionParams longName = Params();
  // The name alone fills the 128 characters, so nothing of the " - kopia pełna" ending is left in
  // the set's name.
  longName.Database = QString(128, u'x');
  server.Databases.append(longName.Database);
  ASSERT_TRUE(TDbMaintenance::Backup(longName, BackupFile, message)) << message.toStdString();
  EXPECT_EQ(server.Db.Runs().at(1).Value(u"opis").AsText(), QString(128, u'x'));

  server.Db.Clear();
  // A missing database is found by the first query, and no BACKUP is sent.
  longName.Database = QStringLiteral("Brak");
  EXPECT_FALSE(TDbMaintenance::Backup(longName, BackupFile, message));
  EXPECT_EQ(message, u"Kopia bazy danych: baza Brak nie istnieje na serwerze");
  EXPECT_EQ(server.Trace(), QStringList{Exists(QStringLiteral("Brak"))});

  server.Db.Clear();
  server.Failures[BackupSql] = QStringLiteral("Operating system error 5(Access is denied.).");
  EXPECT_FALSE(TDbMaintenance::Backup(Params(), BackupFile, message));
  EXPECT_EQ(message, u"Kopia bazy danych: Operating system error 5(Access is denied.).");
  EXPECT_EQ(server.Trace(), BackupLines(BackupFile).mid(0, 2));
}

TEST(DbServerMaintenance, AnUnverifiedBackupIsDeletedOrNamedUnusable) {
  TScriptedServer server;
  server.Failures[VerifySql] = QStringLiteral("The backup set on file 1 is not valid.");
  // Five lines: existence, backup, verification, delete, and a look whether the file is really
  // gone. The last is needed because the delete can report success and still leave the file.
  const QStringList discard =
      BackupLines(BackupFile) + QStringList{Line(DeleteSql, QStringLiteral("plik=") + BackupFile, 30),
                                            Line(FileExistsSql, QStringLiteral("plik=") + BackupFile, 30)};
  QString message;
  EXPECT_FALSE(TDbMaintenance::Backup(Params(), BackupFile, message));
  EXPECT_EQ(message, QStringLiteral(
                         "Kopia bazy danych: The backup set on file 1 is not valid. Plik kopii %1 usunięto.")
                         .arg(BackupFile));
  EXPECT_EQ(server.Trace(), discard);

  // The server leaves a file it does not take for a backup in place without a word.
  server.Db.Clear();
  server.FileExists = 1;
  EXPECT_FALSE(TDbMaintenance::Backup(Params(), BackupFile, message));
  EXPECT_EQ(message,
            QStringLiteral("Kopia bazy danych: The backup set on file 1 is not valid. Plik %1 nie nadaje "
                           "się do odtworzenia - nie udało się go usunąć (serwer go nie usunął).")
                .arg(BackupFile));
  EXPECT_EQ(server.Trace(), discard);

  server.Db.Clear();
  // When the delete itself reports an error, that error becomes the reason in the message and the
  // file isn't looked for again. The trace therefore ends after four lines.
  server.Failures[DeleteSql] = QStringLiteral("xp_delete_file() returned error 2.");
  EXPECT_FALSE(TDbMaintenance::Backup(Params(), BackupFile, message));
  EXPECT_EQ(message,
            QStringLiteral("Kopia bazy danych: The backup set on file 1 is not valid. Plik %1 nie nadaje "
                           "się do odtworzenia - nie udało się go usunąć (xp_delete_file() returned "
                           "error 2.).")
                .arg(BackupFile));
  EXPECT_EQ(server.Trace(), discard.mid(0, 4));
}

TEST(DbServerMaintenance, HistoryListAndDeletionOfBackupFiles) {
  TScriptedServer server;
  // Type 'D' keeps full database backups only. The set id settles the order of two backups that
  // finished at the same moment, so the newest is always first.
  const QString historySql = QStringLiteral(
      "SELECT TOP (100) f.physical_device_name, s.database_name, s.backup_finish_date, s.backup_size, s.name "
      "FROM msdb.dbo.backupset AS s INNER JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = "
      "s.media_set_id WHERE s.database_name = :baza AND s.type = 'D' ORDER BY s.backup_finish_date DESC, "
      "s.backup_set_id DESC");
  // The first row has a fractional size, 1048576.6, which must be rounded to 1048577. The second
  // has a size beyond 32 bits and NULL for both the date and the name, which must come out as a
  // null date and an empty description.
  TRecordedAnswer history{{QStringLiteral("physical_device_name"), QStringLiteral("database_name"),
                           QStringLiteral("backup_finish_date"), QStringLiteral("backup_size"),
                           QStringLiteral("name")},
                          {{BackupFile, QStringLiteral("Firma"),
                            QDateTime(QDate(2025, 3, 3), QTime(14, 5, 20)), 1048576.6, SetName},
                           {QStringLiteral("D:\\Inne\\x.bak"), QStringLiteral("Firma"), TDbValue(),
                            Q_INT64_C(5000000000), TDbValue()}},
                          0};
  const QList<TDbValue> older = history.Rows[1];
  // Makes 150 rows in all. The list must stop at 100 even if the server sends more than TOP asked
  // for.
  for (int i = 0; i < 148; ++i)
    history.Rows.append(older);
  server.Answers[historySql] = history;
  QList<TDbBackupInfo> list;
  QString message;
  ASSERT_TRUE(TDbMaintenance::GetBackupHistory(Params(), list, message)) << message.toStdString();
  EXPECT_EQ(server.Trace(), QStringList{Line(historySql, QStringLiteral("baza=Firma"), 30)});
  ASSERT_EQ(list.size(), 100);
  EXPECT_EQ(list[0].FileName, BackupFile);
  EXPECT_EQ(list[0].DatabaseName, u"Firma");
  EXPECT_EQ(list[0].FinishedAt, QDateTime(QDate(2025, 3, 3), QTime(14, 5, 20)));
  EXPECT_EQ(list[0].SizeBytes, 1048577);
  EXPECT_EQ(list[0].Description, SetName);
  EXPECT_TRUE(list[1].FinishedAt.isNull());
  EXPECT_EQ(list[1].SizeBytes, Q_INT64_C(5000000000));
  EXPECT_EQ(list[1].Description, QString());

  server.Db.Clear();
  const QString dirSql = QStringLiteral("EXECUTE master.sys.xp_dirtree :katalog, 1, 1");
  // A row with 0 in the last column is a folder, so stare.bak is left out in spite of its name. Of
  // the files, only those ending in .bak count, in upper or lower case; Firma.bak.zip doesn't.
  server.Answers[dirSql] = {{QStringLiteral("subdirectory"), QStringLiteral("depth"), QStringLiteral("file")},
                            {{QStringLiteral("stare.bak"), 1, 0},
                             {QStringLiteral("Firma_1.bak"), 1, 1},
                             {QStringLiteral("notatka.txt"), 1, 1},
                             {QStringLiteral("KOPIA.BAK"), 1, 1},
                             {QStringLiteral("Firma.bak.zip"), 1, 1}},
                            0};
  QStringList files;
  // The folder's trailing space has to reach the server as it was given.
  ASSERT_TRUE(TDbMaintenance::ListBackupFiles(Params(), QStringLiteral("D:\\Kopie "), files, message));
  EXPECT_EQ(files, (QStringList{QStringLiteral("Firma_1.bak"), QStringLiteral("KOPIA.BAK")}));
  EXPECT_EQ(server.Trace(), QStringList{Line(dirSql, QStringLiteral("katalog=D:\\Kopie "), 30)});

  server.Db.Clear();
  // The extension may be in capitals. Unlike the discarding of a failed backup, no query for the
  // file follows a successful delete.
  ASSERT_TRUE(TDbMaintenance::DeleteBackupFile(Params(), QStringLiteral("D:\\Kopie\\KOPIA.BAK"), message));
  EXPECT_EQ(server.Trace(), QStringList{Line(DeleteSql, QStringLiteral("plik=D:\\Kopie\\KOPIA.BAK"), 30)});
  server.Failures[DeleteSql] = QStringLiteral("Access is denied.");
  EXPECT_FALSE(TDbMaintenance::DeleteBackupFile(Params(), QStringLiteral("D:\\Kopie\\KOPIA.BAK"), message));
  EXPECT_EQ(message, u"Usunięcie kopii: Access is denied.");
}

// The statements of a restore of BackupFile over Firma with a safety backup into SafetyFile, up to the batch.
QStringList RestoreLinesBeforeBatch() {
  const QString plik = QStringLiteral("plik=") + BackupFile;
  return QStringList{Exists(QStringLiteral("Firma")), Line(VerifyPlainSql, plik, 0), Line(HeaderSql, plik, 0),
                     Line(VersionSql, {}, 30)} +
         BackupLines(SafetyFile) +
         QStringList{Line(FilesSql, QStringLiteral("baza=Firma"), 30), Line(FileListSql, plik, 0)};
}

QString BatchLine() {
  // The numbers in the parameter names match their places in the list of values: plik is 0,
  // logiczny1 is 1, and the second pair begins at 3.
  return Line(RestoreBatchSql +
                  QStringLiteral(", MOVE :logiczny1 TO :fizyczny1, MOVE :logiczny3 TO :fizyczny3"),
              QStringLiteral("plik=%1 logiczny1=Inna fizyczny1=E:\\Dane\\Firma.mdf logiczny3=Inna_log "
                             "fizyczny3=E:\\Dane\\Firma_log.ldf")
                  .arg(BackupFile),
              0);
}

QStringList RestoreLines() {
  // The database is looked for again after the batch, because a failed restore may have removed
  // it. MULTI_USER is sent only if it is still there.
  return RestoreLinesBeforeBatch() +
         QStringList{BatchLine(), Exists(QStringLiteral("Firma")), Line(MultiUserSql, {}, 0)};
}

TEST(DbServerMaintenance, RestoreSwitchesAndRestoresInOneBatchAfterASafetyBackup) {
  TScriptedServer server;
  QStringList progress;
  TDbConnectionParams params = Params();
  // Restore trims the database name and the folder: the trace shows Firma and D:\Bezpieczne
  // without the spaces. Backup, called by itself, keeps them.
  params.Database = QStringLiteral(" Firma ");
  const TDbRestoreResult r = TDbMaintenance::Restore(params, BackupFile, QStringLiteral(" D:\\Bezpieczne "),
                                                     [&](const QString& text) { progress.append(text); });
  EXPECT_TRUE(r.Success) << r.Message.toStdString();
  EXPECT_EQ(r.SafetyBackupFile, SafetyFile);
  EXPECT_EQ(r.Message, QStringLiteral("Odtworzono bazę Firma z kopii %1. Kopia bazy sprzed odtworzenia: %2.")
                           .arg(BackupFile, SafetyFile));
  EXPECT_EQ(server.Trace(), RestoreLines());
  // Each text is reported once, as its stage begins. The last one warns that the other users are
  // about to be disconnected.
  EXPECT_EQ(progress,
            (QStringList{QStringLiteral("Sprawdzanie pliku kopii..."),
                         QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."),
                         QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni...")}));
  EXPECT_EQ(server.Db.OpenConnections(), 0);
}

TEST(DbServerMaintenance, RestoreMovesOnlyTheFirstDataAndLogFileOntoTheCurrentOnes) {
  TScriptedServer server;
  // Only the first data file and the first log are candidates for a move. The type is read in
  // either case, so "d" makes Inna the first data file. Inna_2, the full-text file and the second
  // log are passed over.
  server.Answers[FileListSql].Rows = {{QStringLiteral("Inna"), QString(), QStringLiteral("d")},
                                      {QStringLiteral("Inna_2"), QString(), QStringLiteral("D")},
                                      {QStringLiteral("Inna_fts"), QString(), QStringLiteral("F")},
                                      {QStringLiteral("Inna_log"), QString(), QStringLiteral("L")},
                                      {QStringLiteral("Inna_log2"), QString(), QStringLiteral("L")}};
  // Two current data files and no log: the second path isn't used, and no target exists for
  // Inna_log.
  server.Answers[FilesSql].Rows = {{0, QStringLiteral("E:\\Dane\\Firma.mdf")},
                                   {0, QStringLiteral("E:\\Dane\\Firma_2.ndf")}};
  const TDbRestoreResult r = TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
  ASSERT_TRUE(r.Success) << r.Message.toStdString();
  // Without a current log file the backup's log keeps its place.
  const TRecordedStatement& batch = server.Db.Runs().at(RestoreLinesBeforeBatch().size());
  EXPECT_EQ(batch.Sql, RestoreBatchSql + QStringLiteral(", MOVE :logiczny1 TO :fizyczny1"));
  // Three values only, the backup file and one pair, so nothing was bound for the log.
  EXPECT_EQ(batch.Values,
            (QList<TDbValue>{TDbValue(BackupFile), TDbValue(u"Inna"), TDbValue(u"E:\\Dane\\Firma.mdf")}));
}

TEST(DbServerMaintenance, RestoreRefusesABackupOfANewerServer) {
  TScriptedServer server;
  struct TCase {
    QString Major, Version;
    // The major version in the backup's header. It may equal or be lower than the server's, but
    // not exceed it.
    int Backup;
    QString Refusal; // empty: goes on
  };
  // The version 10.50.6000.34 counts as 10, so a backup of 10 goes on and one of 11 is refused.
  // When neither column has a value, the restore is refused rather than tried without a check.
  const TCase cases[] = {
      {QStringLiteral("16"), QStringLiteral("16.0.1000.6"), 17,
       QStringLiteral("kopia pochodzi z nowszej wersji SQL Server (17) niż serwer (16)")},
      {QStringLiteral("16"), QStringLiteral("16.0.1000.6"), 15, {}},
      // A server without ProductMajorVersion: the major part of ProductVersion.
      {{}, QStringLiteral("10.50.6000.34"), 10, {}},
      {{},
       QStringLiteral("10.50.6000.34"),
       11,
       QStringLiteral("kopia pochodzi z nowszej wersji SQL Server (11) niż serwer (10)")},
      {{}, {}, 10, QStringLiteral("nie ustalono wersji serwera SQL Server")},
  };
  for (const TCase& c : cases) {
    // All cases share one server, so the statements of the case before must be removed ahead of
    // the trace check.
    server.Db.Clear();
    // A null text in the table becomes a NULL from the server, not an empty string.
    server.Answers[VersionSql].Rows = {{c.Major.isNull() ? TDbValue() : TDbValue(c.Major),
                                        c.Version.isNull() ? TDbValue() : TDbValue(c.Version)}};
    server.Answers[HeaderSql].Rows = {{SetName, c.Backup}};
    const TDbRestoreResult r =
        TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
    if (c.Refusal.isEmpty()) {
      EXPECT_TRUE(r.Success) << r.Message.toStdString();
      continue;
    }
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message,
              QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: sprawdzenie "
                             "pliku kopii). Odtworzenie bazy danych: ") +
                  c.Refusal);
    EXPECT_EQ(r.SafetyBackupFile, QString());
    // The refusal comes after the fourth statement, before the safety backup. No file has been
    // written, hence the empty name above.
    EXPECT_EQ(server.Trace(), RestoreLinesBeforeBatch().mid(0, 4));
  }
}

TEST(DbServerMaintenance, RestoreSafetyBackupGoesToTheServersFolder) {
  TScriptedServer server;
  // Spaces alone count as no folder, and the server is asked for its own.
  const TDbRestoreResult r = TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("  "));
  ASSERT_TRUE(r.Success) << r.Message.toStdString();
  EXPECT_EQ(r.SafetyBackupFile, u"D:\\Kopie\\Firma_20250303_140509_przed_odtworzeniem.bak");
  EXPECT_EQ(server.Trace().at(4), Line(BackupPathSql, {}, 30));

  // Without a folder the backup would land at the root of the server's drive.
  server.Db.Clear();
  server.Answers[BackupPathSql] = {};
  server.Answers[MasterFileSql] = {};
  const TDbRestoreResult none = TDbMaintenance::Restore(Params(), BackupFile, {});
  EXPECT_FALSE(none.Success);
  EXPECT_EQ(none.Message,
            u"Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: kopia bezpieczeństwa "
            u"bieżącej bazy). Odtworzenie bazy danych: nie ustalono katalogu kopii na serwerze - "
            u"podaj katalog kopii.");
  EXPECT_EQ(none.SafetyBackupFile, QString());
  // Both sources of a folder are tried. As neither gives one, no BACKUP and no switch to
  // single-user mode follow.
  const QStringList read{Line(BackupPathSql, {}, 30), Line(MasterFileSql, {}, 30)};
  EXPECT_EQ(server.Trace(), RestoreLinesBeforeBatch().mid(0, 4) + read);
}

TEST(DbServerMaintenance, RestoreFailuresSayWhetherTheDataChanged) {
  // The first place takes the stage and the second the reason. The sentence promises unchanged
  // data, so it may appear only for failures before the switch to single-user mode.
  const QString notStarted = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: %1). "
                                            "Odtworzenie bazy danych: %2");
  const QString check = QStringLiteral("sprawdzenie pliku kopii");
  const QString safety = QStringLiteral("kopia bezpieczeństwa bieżącej bazy");
  const QString restore = QStringLiteral("odtworzenie kopii");
  // The trace of a complete restore. Each case below expects its beginning, up to and including
  // the statement that fails.
  const QStringList all = RestoreLines();
  // Index of the batch line. Cutting that line at its first bar gives back the bare statement, the
  // form in which Failures looks it up.
  const qsizetype batch = RestoreLinesBeforeBatch().size();
  struct TCase {
    QString FailingSql;
    QString Message;
    QString Safety;
    QStringList Trace;
  };
  // The name of the safety backup is filled in from the BACKUP statement on, even when that
  // statement is the one that failed. A name in the result is thus no proof of a usable file; the
  // message tells the stage.
  const TCase cases[] = {
      {VerifyPlainSql, notStarted.arg(check, QStringLiteral("Błąd")), {}, all.mid(0, 2)},
      {HeaderSql, notStarted.arg(check, QStringLiteral("Błąd")), {}, all.mid(0, 3)},
      {VersionSql, notStarted.arg(check, QStringLiteral("Błąd")), {}, all.mid(0, 4)},
      {BackupSql, notStarted.arg(safety, QStringLiteral("Błąd")), SafetyFile, all.mid(0, 6)},
      {FilesSql, notStarted.arg(restore, QStringLiteral("Błąd")), SafetyFile, all.mid(0, 8)},
      {FileListSql, notStarted.arg(restore, QStringLiteral("Błąd")), SafetyFile, all.mid(0, 9)},
      // The switch to single-user mode failed: the batch ended there.
      {all[batch].section(u'|', 0, 0).trimmed(), notStarted.arg(restore, QStringLiteral("Błąd")), SafetyFile,
       all},
  };
  for (const TCase& c : cases) {
    // A new server for each case, so that failures don't add up and each trace starts empty.
    TScriptedServer server;
    server.Failures[c.FailingSql] = QStringLiteral("Błąd");
    const TDbRestoreResult r =
        TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, c.Message) << c.FailingSql.toStdString();
    EXPECT_EQ(r.SafetyBackupFile, c.Safety);
    EXPECT_EQ(server.Trace(), c.Trace) << c.FailingSql.toStdString();
  }

  TScriptedServer missing;
  // The missing database is noticed by the very first query, so the backup file isn't even read.
  missing.Databases.removeAll(QStringLiteral("Firma"));
  TDbRestoreResult r = TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
  EXPECT_EQ(r.Message, notStarted.arg(check, QStringLiteral("baza Firma nie istnieje - utwórz ją, a potem "
                                                            "odtwórz kopię")));
  EXPECT_EQ(missing.Trace(), all.mid(0, 1));

  // The restore failed after the switch: multi-user mode again, and the safety backup named.
  TScriptedServer failed;
  // The row of the switch arrives before this error, so the message says the restore failed
  // instead of "not started". The error keeps its own full stop, hence the two in a row.
  failed.BatchErrorAfterSwitch = QStringLiteral("RESTORE DATABASE is terminating abnormally.");
  r = TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Message,
            QStringLiteral("Odtworzenie nie powiodło się: Odtworzenie bazy danych: RESTORE DATABASE is "
                           "terminating abnormally.. Bieżące dane zapisano w kopii %1 - można ją odtworzyć.")
                .arg(SafetyFile));
  EXPECT_EQ(r.SafetyBackupFile, SafetyFile);
  EXPECT_EQ(failed.Trace(), all);

  // The failed restore left no database behind: nothing to switch back.
  TScriptedServer dropped;
  dropped.BatchErrorAfterSwitch = QStringLiteral("Błąd");
  // The second existence query now answers 0, and the last line of the full trace, MULTI_USER,
  // must be missing.
  dropped.DropOnRestore = true;
  r = TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(dropped.Trace(), all.mid(0, all.size() - 1));
}

TEST(DbServerMaintenance, RestoreSaysWhenMultiUserModeCouldNotBeRestored) {
  // The switch back can fail after a good restore and after a failed one. In both cases it leaves
  // Success as the restore decided it and only adds a warning to the end of the message.
  for (const bool restored : {true, false}) {
    TScriptedServer server;
    if (!restored)
      server.BatchErrorAfterSwitch = QStringLiteral("Błąd odtworzenia");
    server.Failures[MultiUserSql] = QStringLiteral("Lock request time out period exceeded.");
    const TDbRestoreResult r =
        TDbMaintenance::Restore(Params(), BackupFile, QStringLiteral("D:\\Bezpieczne"));
    EXPECT_EQ(r.Success, restored);
    EXPECT_TRUE(r.Message.startsWith(restored ? u"Odtworzono bazę Firma" : u"Odtworzenie nie powiodło się"))
        << r.Message.toStdString();
    EXPECT_TRUE(
        r.Message.endsWith(u". Nie przywrócono trybu wielu użytkowników bazy Firma - inne komputery nie "
                           u"połączą się z nią, dopóki administrator tego nie zrobi: Lock request time out "
                           u"period exceeded."))
        << r.Message.toStdString();
    // The same statements in both rounds: the switch back is attempted once, whatever the outcome
    // of the restore.
    EXPECT_EQ(server.Trace(), RestoreLines());
  }
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
