// Restores of SQLite files from zip backups and plain copies: the checks, the
// safety archive, the swap with the companions, and every failure on the way.

#include "uAppClock.h"
#include "uDbAdminTestKit.h"
#include "uDbFileBackup.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using DbAdminKit::Files;
using DbAdminKit::MakeDatabase;
using DbAdminKit::MakeZip;
using DbAdminKit::Rows;
using DbAdminKit::SqliteParams;

namespace {

const QString InUse = QStringLiteral(
    "Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a "
    "następnie spróbuj ponownie)");

// The current database "dane/Firma.db" with companions SQLite leaves alone
// (an empty "-journal", a "-shm" without a WAL), and a backup of other rows.
class DbFileRestore : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(Data);
    MakeDatabase(Database, 30, QStringLiteral("stare"));
    OldRows = Rows(Database);
    TestKit::WriteFile(Database + QStringLiteral("-journal"), QByteArray());
    TestKit::WriteFile(Database + QStringLiteral("-shm"), "pamięć");
    MakeDatabase(Source, 12, QStringLiteral("z kopii"));
    NewRows = Rows(Source);
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Source), Backup, message)) << message.toStdString();
    FilesBefore = Files(Data);
  }

  TDbRestoreResult Restore(const QString& backup) {
    return TDbFileBackup::RestoreDatabase(SqliteParams(Database), backup, SafetyFolder,
                                          [this](const QString& step) { Steps.append(step); });
  }
  QString SafetyName() const {
    return SafetyFolder + QStringLiteral("/Firma_20250303_140509_przed_odtworzeniem.zip");
  }
  // The old database is at its name with its rows and its companions.
  void ExpectOldDatabaseWhole() {
    EXPECT_EQ(Files(Data), FilesBefore);
    EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral("-shm")), QByteArray("pamięć"));
    EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral("-journal")), QByteArray());
    EXPECT_EQ(Rows(Database), OldRows);
  }

  TTempDir Dir;
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))};
  const QString Data = Dir.File(QStringLiteral("dane"));
  const QString Database = Data + QStringLiteral("/Firma.db");
  const QString Source = Dir.File(QStringLiteral("zrodlo/Firma.db"));
  const QString Backup = Dir.File(QStringLiteral("kopie/Firma_20250301_120000.zip"));
  const QString SafetyFolder = Dir.File(QStringLiteral("bezpieczne"));
  QStringList OldRows, NewRows, FilesBefore, Steps;
};

} // namespace

TEST_F(DbFileRestore, SwapsTheFileAndItsCompanionsAndKeepsASafetyArchive) {
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(result.SafetyBackupFile, SafetyName());
  EXPECT_EQ(result.Message, QStringLiteral("Odtworzono bazę danych z kopii %1. Kopia bezpieczeństwa "
                                           "poprzedniej bazy: %2.")
                                .arg(Backup, SafetyName()));
  EXPECT_EQ(Steps, (QStringList{QStringLiteral("Rozpakowanie kopii %1...").arg(Backup),
                                QStringLiteral("Sprawdzanie bazy z kopii..."),
                                QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku %1...").arg(SafetyName()),
                                QStringLiteral("Podmiana pliku bazy danych...")}));
  EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(Database), NewRows);
  // The safety archive holds the old file and its companions and restores the old rows.
  EXPECT_EQ(DbAdminKit::ZipEntries(SafetyName()),
            (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db-shm"), QStringLiteral("Firma.db-journal")}));
  const QString back = Dir.File(QStringLiteral("spr/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(back), SafetyName(), {}).Success);
  EXPECT_EQ(Rows(back), OldRows);
}

TEST_F(DbFileRestore, FailureAtEachStepLeavesTheOldDatabaseWhole) {
  struct TCase {
    const char* Op;
    QString Suffix;
    QString Message;
    bool SafetyKept;
  };
  const QString failed = QStringLiteral("Nie można odtworzyć bazy danych: błąd próbny");
  const TCase cases[] = {
      {"Write", QStringLiteral(".odtwarzana"), failed, false},
      {"SyncFile", QStringLiteral(".odtwarzana"), failed, false},
      {"SyncFile", QStringLiteral(".zip.part"),
       QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. błąd próbny"), false},
      {"Replace", QStringLiteral(".zip.part"),
       QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. błąd próbny"), false},
      {"Move", QStringLiteral("/Firma.db"), InUse + QStringLiteral(": błąd próbny"), true},
      {"Move", QStringLiteral("/Firma.db-shm"), InUse + QStringLiteral(": błąd próbny"), true},
      {"Move", QStringLiteral("/Firma.db-journal"), InUse + QStringLiteral(": błąd próbny"), true},
      {"Move", QStringLiteral(".odtwarzana"), failed, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Op) + " " + c.Suffix.toStdString());
    TDbRestoreResult result;
    {
      TFailingFileOps failing(QLatin1String(c.Op), c.Suffix);
      result = Restore(Backup);
      EXPECT_TRUE(failing.Fired());
    }
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Message.startsWith(c.Message)) << result.Message.toStdString();
    EXPECT_EQ(result.SafetyBackupFile, c.SafetyKept ? SafetyName() : QString());
    EXPECT_EQ(Files(SafetyFolder), c.SafetyKept ? QStringList{QFileInfo(SafetyName()).fileName()} : QStringList());
    ExpectOldDatabaseWhole();
    QDir(SafetyFolder).removeRecursively();
  }
}

TEST_F(DbFileRestore, CleanUpFailureAfterTheSwapIsASuccessWithAWarning) {
  TDbRestoreResult result;
  {
    TFailingFileOps failing(QStringLiteral("Remove"), QStringLiteral(".poprzednia-shm"));
    result = Restore(Backup);
  }
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_TRUE(result.Message.endsWith(QStringLiteral(" Nie można usunąć plików poprzedniej bazy: %1.")
                                          .arg(Database + QStringLiteral(".poprzednia-shm"))))
      << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(Files(Data), (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db.poprzednia-shm")}));
}

TEST_F(DbFileRestore, LeftoversOfAnEarlierRunAreNeitherUsedNorDeleted) {
  // A set moved aside by an interrupted run may be the only copy of its data.
  TestKit::WriteFile(Database + QStringLiteral(".poprzednia"), "poprzednia z innego razu");
  // A stale WAL beside the extracted copy would be replayed into it.
  TestKit::WriteFile(Database + QStringLiteral(".odtwarzana-wal"), QByteArray(4096, 'w'));
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral(".poprzednia")), QByteArray("poprzednia z innego razu"));
  EXPECT_EQ(Files(Data), (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db.poprzednia")}));
}

TEST(DbFileRestoreWal, CommittedRowsInTheOldWalAreKeptAndNeverReplayedIntoTheNewFile) {
  TTempDir dir;
  TFakeClock clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))};
  const QString database = dir.File(QStringLiteral("Firma.db"));
  const QString crashed = dir.File(QStringLiteral("awaria/Firma.db"));
  MakeDatabase(database, 10, QStringLiteral("stare"));
  {
    // A program that died with committed rows only in its WAL: the file and its WAL copied as they lay.
    auto live = TestKit::OpenSqlite(database);
    TestKit::ExecSql(*live, QStringLiteral("PRAGMA journal_mode=WAL"));
    TestKit::ExecSql(*live, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    TestKit::ExecSql(*live, QStringLiteral("UPDATE pozycja SET nazwa = 'po zmianie ' || id"));
    QDir().mkpath(QFileInfo(crashed).absolutePath());
    ASSERT_TRUE(QFile::copy(database, crashed));
    ASSERT_TRUE(QFile::copy(database + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
  }
  const QStringList committed = Rows(database);
  const QString source = dir.File(QStringLiteral("zrodlo/Firma.db"));
  MakeDatabase(source, 3, QStringLiteral("z kopii"));
  const QString backup = dir.File(QStringLiteral("Firma_20250301_120000.zip"));
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(source), backup, message));

  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(crashed), backup, {});
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Files(QFileInfo(crashed).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(crashed), Rows(source));
  const QString back = dir.File(QStringLiteral("spr/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(back), result.SafetyBackupFile, {}).Success);
  EXPECT_EQ(Rows(back), committed);
}

TEST(DbFileRestoreWal, ARawSafetyArchiveBringsItsWalAlong) {
  TTempDir dir;
  const QString source = dir.File(QStringLiteral("zrodlo/Firma.db"));
  MakeDatabase(source, 5, QStringLiteral("stare"));
  QStringList committed;
  QByteArray file, wal;
  {
    auto live = TestKit::OpenSqlite(source);
    TestKit::ExecSql(*live, QStringLiteral("PRAGMA journal_mode=WAL"));
    TestKit::ExecSql(*live, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    TestKit::ExecSql(*live, QStringLiteral("INSERT INTO pozycja (nazwa) VALUES ('tylko w dzienniku')"));
    committed = Rows(source);
    file = TestKit::ReadFile(source);
    wal = TestKit::ReadFile(source + QStringLiteral("-wal"));
  }
  // An archive as a safety copy zipped raw: the file and its WAL.
  const QString archive = dir.File(QStringLiteral("Firma_20250303_140509_przed_odtworzeniem.zip"));
  MakeZip(archive, {{QStringLiteral("Firma.db"), file}, {QStringLiteral("Firma.db-wal"), wal}});
  const QString target = dir.File(QStringLiteral("nowa/Firma.db"));
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(target), archive, {});
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Files(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(target), committed);
}

TEST_F(DbFileRestore, ADatabaseHeldOpenByAnotherProgramIsRefused) {
  {
    DbAdminKit::TSqliteShell shell(Database);
    shell.Run(QStringLiteral("SELECT count(*) FROM pozycja;"));
    const TDbRestoreResult result = Restore(Backup);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, InUse + u'.');
    EXPECT_TRUE(Steps.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
    EXPECT_EQ(Files(Data), FilesBefore);
  }
  EXPECT_TRUE(Restore(Backup).Success);
}

TEST(DbFileInUse, ProcessScanAndSqliteLocks) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 3, QStringLiteral("x"));
  EXPECT_FALSE(DbFileInUse(database));
  {
    // Idle in rollback mode: no lock, only the open descriptor shows it.
    DbAdminKit::TSqliteShell shell(database);
    shell.Run(QStringLiteral("SELECT count(*) FROM pozycja;"));
    EXPECT_TRUE(DbFileInUse(database));
    EXPECT_FALSE(DbSqliteLocksHeld(database));
    shell.Run(QStringLiteral("BEGIN; SELECT count(*) FROM pozycja;"));
    EXPECT_TRUE(DbSqliteLocksHeld(database));
  }
  {
    DbAdminKit::TSqliteShell shell(database);
    shell.Run(QStringLiteral("PRAGMA journal_mode=WAL; SELECT count(*) FROM pozycja;"));
    EXPECT_TRUE(DbSqliteLocksHeld(database));
  }
  EXPECT_FALSE(DbFileInUse(database));
  // This process counts as well.
  auto own = TestKit::OpenSqlite(database);
  EXPECT_TRUE(DbFileInUse(database));
}

TEST_F(DbFileRestore, DamagedArchivesAreRefusedBeforeTheCheck) {
  struct TCase {
    QString Name;
    bool Store;
  };
  // Deflated data with a flipped byte, and stored data only the CRC can catch.
  for (const TCase& c : {TCase{QStringLiteral("deflate.zip"), false}, TCase{QStringLiteral("store.zip"), true}}) {
    const QString archive = Dir.File(c.Name);
    MakeZip(archive, {{QStringLiteral("Firma.db"), TestKit::ReadFile(Source)}}, c.Store);
    QByteArray bytes = TestKit::ReadFile(archive);
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x5a);
    TestKit::WriteFile(archive, bytes);
    const TDbRestoreResult result = Restore(archive);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("Plik kopii jest uszkodzony: "))) << result.Message.toStdString();
    EXPECT_FALSE(Steps.contains(QStringLiteral("Sprawdzanie bazy z kopii...")));
    ExpectOldDatabaseWhole();
    Steps.clear();
  }
}

TEST_F(DbFileRestore, WhichEntryOfAnArchiveIsTheDatabase) {
  const QByteArray image = TestKit::ReadFile(Source);
  struct TCase {
    QList<QPair<QString, QByteArray>> Entries;
    bool Success;
    QString Message;
  };
  const TCase cases[] = {
      {{{QStringLiteral("inna_nazwa.sqlite"), image}}, true, {}},
      {{{QStringLiteral("Firma.db"), "nie baza"}, {QStringLiteral("kopia/Firma.db"), image}}, true, {}},
      {{{QStringLiteral("opis.txt"), "tekst"}, {QStringLiteral("baza.bin"), image}}, true, {}},
      {{{QStringLiteral("katalog/"), QByteArray()}, {QStringLiteral("opis.txt"), "tekst"}}, false,
       QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.")},
  };
  for (const TCase& c : cases) {
    const QStringList before = Files(Data);
    const QString archive = Dir.File(QStringLiteral("obca.zip"));
    MakeZip(archive, c.Entries);
    const TDbRestoreResult result = Restore(archive);
    EXPECT_EQ(result.Success, c.Success) << result.Message.toStdString();
    if (c.Success) {
      EXPECT_EQ(Rows(Database), NewRows);
      EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
      // Back to the old database for the next case.
      ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(Database), result.SafetyBackupFile, {}).Success);
      QDir(SafetyFolder).removeRecursively();
      Clock.AdvanceSeconds(1);
    } else {
      EXPECT_EQ(result.Message, c.Message);
      EXPECT_EQ(Files(Data), before);
    }
  }
  const QString notZip = Dir.File(QStringLiteral("zla.zip"));
  TestKit::WriteFile(notZip, "to nie jest zip");
  EXPECT_TRUE(Restore(notZip).Message.startsWith(QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ")));
}

TEST_F(DbFileRestore, PlainCopiesAndRefusals) {
  const QString text = Dir.File(QStringLiteral("notatka.db"));
  TestKit::WriteFile(text, "nie baza");
  TDbConnectionParams server = SqliteParams(Database);
  server.Provider = QStringLiteral("SQL Server");
  struct TCase {
    TDbConnectionParams Params;
    QString Backup, Message;
  };
  const TCase cases[] = {
      {server, Backup, QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: SQL Server).")},
      {SqliteParams(QStringLiteral(" ")), Backup, QStringLiteral("Nie podano pliku bazy danych do odtworzenia.")},
      {SqliteParams(Database), Dir.File(QStringLiteral("brak.zip")),
       QStringLiteral("Nie znaleziono pliku kopii %1.").arg(Dir.File(QStringLiteral("brak.zip")))},
      {SqliteParams(Database), Data + QStringLiteral("/../dane/Firma.db"),
       QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")},
      {SqliteParams(Database), text, QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")},
  };
  for (const TCase& c : cases) {
    const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(c.Params, c.Backup, SafetyFolder);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, c.Message);
    EXPECT_EQ(Files(Data), FilesBefore);
  }
  const TDbRestoreResult copied = Restore(Source);
  ASSERT_TRUE(copied.Success) << copied.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
}

TEST_F(DbFileRestore, ACopyFailingTheQuickCheckChangesNothing) {
  QByteArray image = TestKit::ReadFile(Source);
  // One more page that the header counts and no table uses.
  const int pageSize = (uchar(image[16]) << 8) | uchar(image[17]);
  image.append(QByteArray(pageSize, '\0'));
  const quint32 pages = quint32(image.size() / pageSize);
  for (int i = 0; i < 4; ++i)
    image[28 + i] = char((pages >> (8 * (3 - i))) & 0xff);
  const QString archive = Dir.File(QStringLiteral("zepsuta.zip"));
  MakeZip(archive, {{QStringLiteral("Firma.db"), image}});
  const TDbRestoreResult result = Restore(archive);
  EXPECT_FALSE(result.Success);
  EXPECT_TRUE(result.Message.startsWith(QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ")))
      << result.Message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
  ExpectOldDatabaseWhole();
}

TEST(DbFileRestoreNew, ADatabaseNotThereYetNeedsNoSafetyArchive) {
  TTempDir dir;
  const QString source = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(source, 4, QStringLiteral("x"));
  const QString backup = dir.File(QStringLiteral("Firma_20250301_120000.zip"));
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(source), backup, message));
  const QString target = dir.File(QStringLiteral("a/b/Firma.db"));
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(target), backup, {});
  ASSERT_TRUE(result.Success);
  EXPECT_EQ(result.Message, QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(backup));
  EXPECT_TRUE(result.SafetyBackupFile.isEmpty());
  EXPECT_EQ(Files(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("a/b/Kopie"))));
}

TEST(DbFileOpsMoves, AMoveNeverReplaces) {
  TTempDir dir;
  TestKit::WriteFile(dir.File(QStringLiteral("a")), "a");
  TestKit::WriteFile(dir.File(QStringLiteral("b")), "b");
  EXPECT_NE(TestKit::RaisedMessage([&] { DbFileOps().Move(dir.File(QStringLiteral("a")), dir.File(QStringLiteral("b"))); }),
            "<no error>");
  EXPECT_EQ(TestKit::ReadFile(dir.File(QStringLiteral("b"))), QByteArray("b"));
  DbFileOps().Move(dir.File(QStringLiteral("a")), dir.File(QStringLiteral("c")));
  EXPECT_EQ(Files(dir.Path()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  DbFileOps().Replace(dir.File(QStringLiteral("c")), dir.File(QStringLiteral("b")));
  EXPECT_EQ(TestKit::ReadFile(dir.File(QStringLiteral("b"))), QByteArray("a"));
}
