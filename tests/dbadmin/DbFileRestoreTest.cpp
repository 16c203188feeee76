// Restores of SQLite files from zip backups and plain copies: the checks, the
// safety archive, the swap with the companions, and every failure on the way.

#include "uAppClock.h"
#include "uDbAdminTestKit.h"
#include "uDbFileBackup.h"
#include "uDbFileOps.h"
#include "uDbRestoreFixture.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace WASTRIX_TEST_UNIT {

using DbAdminKit::Files;
using DbAdminKit::LogSince;
using DbAdminKit::MakeDatabase;
using DbAdminKit::MakeForeignDatabase;
using DbAdminKit::MakeZip;
using DbAdminKit::Rows;
using DbAdminKit::SqliteParams;

namespace {

// The text stops before its full stop. The test that holds the database open appends it and
// compares the whole message, so a change of wording here has to keep that ending out.
const QString InUse = QStringLiteral(
    "Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a "
    "następnie spróbuj ponownie)");
// The common beginning of the messages for a failed setting aside. The tests add a colon and the
// cause, so the reader learns both that the database was left unchanged and why.
const QString Aside = QStringLiteral("Nie można odłożyć bieżącej bazy na czas podmiany pliku - odtworzenie "
                                     "przerwane, baza pozostała bez zmian");

// A file system without second links: the old database is copied aside, and
// the copy's move, its writes or its free space can fail.
class TNoLinkFileOps : public TDbFileOps {
public:
  // Each fault breaks another stage of the same fallback: fSpace the room asked for after the link
  // was refused, fWrite the bytes going into the .kopiowana file, fMove the rename that gives the
  // finished copy its .poprzednia name.
  enum TFault { fMove, fWrite, fSpace };
  // The object registers itself for the file work and its destructor passes nullptr, not whatever
  // was set before. Keep one such object at a time, in a scope that encloses the whole restore and
  // ends before the results are checked.
  explicit TNoLinkFileOps(TFault AFault) : FFault(AFault) { SetDbFileOps(this); }
  ~TNoLinkFileOps() override { SetDbFileOps(nullptr); }
  // Refuses every link, whatever the fault, so that the restore has to turn to copying. The flag
  // is set before the throw because FreeSpace needs to know that this stage was reached.
  void Link(const QString& AFrom, const QString& ATo) override {
    FLinkTried = true;
    throw EDbFileError(
        QStringLiteral("Nie można utworzyć dowiązania %1 do pliku %2: brak dowiązań").arg(ATo, AFrom));
  }
  void Move(const QString& AFrom, const QString& ATo) override {
    // Only the move that starts from the temporary copy fails. The companions are set aside with
    // Move as well, and those calls must pass through to the real one or the test would stop at
    // another stage.
    if (FFault == fMove && AFrom.endsWith(u".kopiowana"))
      throw EDbFileError(
          QStringLiteral("Nie można przenieść pliku %1 do %2: nieobsługiwana operacja").arg(AFrom, ATo));
    TDbFileOps::Move(AFrom, ATo);
  }
  void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) override {
    // The staged .odtwarzana file and the safety archive are still written for real; only the copy
    // made for setting the old database aside runs out of room.
    if (FFault == fWrite && AFile.endsWith(u".kopiowana"))
      throw EDbFileError(QStringLiteral("Nie można zapisać pliku %1: brak miejsca na urządzeniu").arg(AFile));
    TDbFileOps::Write(AHandle, AFile, AData, ASize);
  }
  // Room for the staged copy and the safety archive; 1 KB once the aside copy is to be made.
  qint64 FreeSpace(const QString& AFolder) override {
    // Before the link is tried the real free space is given, so the earlier room checks pass.
    // After it the answer is 1024 bytes, which the expected message shows as 1 KB.
    return FFault == fSpace && FLinkTried ? 1024 : TDbFileOps::FreeSpace(AFolder);
  }

private:
  TFault FFault;
  // Nothing sets this back to false, so an object serves one restore; a second one would meet the
  // 1 KB answer already at its first room check.
  bool FLinkTried = false;
};

} // namespace

TEST_F(DbFileRestore, SwapsTheFileAndItsCompanionsAndKeepsASafetyArchive) {
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(result.SafetyBackupFile, SafetyName());
  EXPECT_EQ(result.Message, QStringLiteral("Odtworzono bazę danych z kopii %1. Kopia bezpieczeństwa "
                                           "poprzedniej bazy: %2.")
                                .arg(Backup, SafetyName()));
  // The order is part of the contract: the copy is unpacked and checked before the current
  // database is archived, and the archive is finished before the swap, so a bad copy costs nothing
  // and a failed swap has a safety copy behind it.
  EXPECT_EQ(Steps, (QStringList{
                       QStringLiteral("Rozpakowanie kopii %1...").arg(Backup),
                       QStringLiteral("Sprawdzanie bazy z kopii..."),
                       QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku %1...").arg(SafetyName()),
                       QStringLiteral("Podmiana pliku bazy danych...")}));
  // One name left means that the old -shm and -journal went with the old file and that no working
  // file stayed. An old journal beside the new file could be rolled back into it by SQLite.
  EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(Database), NewRows);
  // The safety archive holds the old file and its companions and restores the old rows.
  EXPECT_EQ(DbAdminKit::ZipEntries(SafetyName()),
            (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db-shm"),
                         QStringLiteral("Firma.db-journal")}));
  // Restoring the safety archive into a folder of its own proves that it is a working backup in
  // its own right, not just a ZIP with the right entry names, and leaves the database just
  // restored untouched.
  const QString back = Dir.File(QStringLiteral("spr/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(back), SafetyName(), {}).Success);
  EXPECT_EQ(Rows(back), OldRows);
}

// Breaks one file operation per case, picked by its name and the end of the file name, and expects
// the same outcome each time: a failed result, the old database whole, and a safety archive only
// if it had been finished by then.
TEST_F(DbFileRestore, FailureAtEachStepLeavesTheOldDatabaseWhole) {
  struct TCase {
    const char* Op;
    QString Suffix;
    QString Message;
    // True from the moment the archive has its final name. Replace on .zip.part is the step that
    // gives it that name, so a failure there still leaves no archive, while a failure at the
    // companions or at the final swap reports and keeps it.
    bool SafetyKept;
  };
  const QString failed = QStringLiteral("Nie można odtworzyć bazy danych: błąd próbny");
  // The cases follow the course of a restore: the staged copy is written and synced, the safety
  // archive synced and renamed, the companions moved aside, and last the staged file put in place
  // of the old one.
  const TCase cases[] = {
      {"Write", QStringLiteral(".odtwarzana"), failed, false},
      {"SyncFile", QStringLiteral(".odtwarzana"), failed, false},
      {"SyncFile", QStringLiteral(".zip.part"),
       QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. błąd próbny"), false},
      {"Replace", QStringLiteral(".zip.part"),
       QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. błąd próbny"), false},
      {"Move", QStringLiteral("/Firma.db-shm"), Aside + QStringLiteral(": błąd próbny"), true},
      {"Move", QStringLiteral("/Firma.db-journal"), Aside + QStringLiteral(": błąd próbny"), true},
      {"Replace", QStringLiteral(".odtwarzana"), failed, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Op) + " " + c.Suffix.toStdString());
    TDbRestoreResult result;
    {
      // The failing operations live only in this inner scope, so the checks below and the removal
      // of the safety folder work with the real ones. Fired shows that the planned operation was
      // reached and that the failure did not come from elsewhere.
      TFailingFileOps failing(QLatin1String(c.Op), c.Suffix);
      result = Restore(Backup);
      EXPECT_TRUE(failing.Fired());
    }
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Message.startsWith(c.Message)) << result.Message.toStdString();
    EXPECT_EQ(result.SafetyBackupFile, c.SafetyKept ? SafetyName() : QString());
    EXPECT_EQ(Files(SafetyFolder),
              c.SafetyKept ? QStringList{QFileInfo(SafetyName()).fileName()} : QStringList());
    ExpectOldDatabaseWhole();
    // Nothing here advances the clock, so each case would use the same safety archive name. An
    // archive left by one case would also spoil the next one that expects the folder to be empty.
    QDir(SafetyFolder).removeRecursively();
  }
}

// Once the new file stands at the database's name, the restore has done its work. A failure to
// delete the old set must not be told as a failed restore, so it only adds a sentence to the
// success message.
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
  // Only the file whose removal failed is left. The old database and its journal are gone, so one
  // failed removal does not keep the others from being deleted.
  EXPECT_EQ(Files(Data),
            (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db.poprzednia-shm")}));
}

// Firma.db stands at its name here and the .poprzednia file is not its copy, so the leftover is
// deleted and not put back. When the name is empty, the set kept aside is the only database in the
// folder and is put back instead.
TEST_F(DbFileRestore, LeftoversOfAnEarlierRunAreRemovedFirstAndLogged) {
  // A set moved aside by a finished run (its database is in that run's
  // safety archive), and a stale WAL that would be replayed into the new copy.
  TestKit::WriteFile(Database + QStringLiteral(".poprzednia"), "poprzednia z innego razu");
  TestKit::WriteFile(Database + QStringLiteral(".odtwarzana-wal"), QByteArray(4096, 'w'));
  // The size of the log before the run marks where its own lines begin, so a message written by an
  // earlier test cannot satisfy the check below.
  const qint64 logStart = QFile(LogFileName()).size();
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
  EXPECT_TRUE(LogSince(logStart).contains(
      QStringLiteral(
          "Odtworzenie bazy danych %1 zakończyło się przed usunięciem plików poprzedniej bazy (jest ona "
          "w kopii bezpieczeństwa) - usunięto je: Firma.db.odtwarzana-wal, Firma.db.poprzednia.")
          .arg(Database)));
}

// Follows a WAL in both directions: its committed rows must reach the safety archive, and the WAL
// itself must not stay beside the new file, where SQLite could take it for that file's own.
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
    // Without automatic checkpoints the update stays in the WAL. A checkpoint would move it into
    // the main file, and the test would pass even if the restore ignored the WAL.
    TestKit::ExecSql(*live, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    TestKit::ExecSql(*live, QStringLiteral("UPDATE pozycja SET nazwa = 'po zmianie ' || id"));
    QDir().mkpath(QFileInfo(crashed).absolutePath());
    // Both copies have to be made while the connection is open. Closing the last connection
    // checkpoints the WAL and deletes it, and there would be nothing left of the crash to imitate.
    ASSERT_TRUE(QFile::copy(database, crashed));
    ASSERT_TRUE(QFile::copy(database + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
  }
  // The connection is closed by now, so the original file holds the committed update. Its rows are
  // the reference for what the safety archive of the crashed copy must give back.
  const QStringList committed = Rows(database);
  const QString source = dir.File(QStringLiteral("zrodlo/Firma.db"));
  MakeDatabase(source, 3, QStringLiteral("z kopii"));
  const QString backup = dir.File(QStringLiteral("Firma_20250301_120000.zip"));
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(source), backup, message));

  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(crashed), backup, {});
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  // The crashed database's WAL is gone from the folder as well as its old file. The comparison of
  // rows that follows opens the database, so a WAL left here could still have changed what is
  // read.
  EXPECT_EQ(Files(QFileInfo(crashed).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(crashed), Rows(source));
  const QString back = dir.File(QStringLiteral("spr/Firma.db"));
  // The safety folder was left empty in the call above, so the result is what tells where the
  // archive went. Rows read from the bare main file would lack the update, as it lay only in the
  // WAL.
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(back), result.SafetyBackupFile, {}).Success);
  EXPECT_EQ(Rows(back), committed);
}

// The reverse of the crashed database: here the WAL comes from the archive, and its rows belong to
// the restored database and must not be dropped.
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
    // The bytes are read with the connection still open, for the same reason as with a crash: the
    // inserted row is then only in the WAL image, and an unpacking that skipped the Firma.db-wal
    // entry would lose it.
    file = TestKit::ReadFile(source);
    wal = TestKit::ReadFile(source + QStringLiteral("-wal"));
  }
  // An archive as a safety copy zipped raw: the file and its WAL.
  const QString archive = dir.File(QStringLiteral("Firma_20250303_140509_przed_odtworzeniem.zip"));
  MakeZip(archive, {{QStringLiteral("Firma.db"), file}, {QStringLiteral("Firma.db-wal"), wal}});
  const QString target = dir.File(QStringLiteral("nowa/Firma.db"));
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(target), archive, {});
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  // The target folder holds the single file, yet the row from the WAL is there. So the WAL has
  // been folded into the database and is not just laid beside it.
  EXPECT_EQ(Files(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Rows(target), committed);
}

TEST_F(DbFileRestore, ADatabaseHeldOpenByAnotherProgramIsRefused) {
  {
    DbAdminKit::TSqliteShell shell(Database);
    // The query makes the shell really open the file and then leaves it idle, without a
    // transaction. The refusal must therefore rest on more than SQLite's locks.
    shell.Run(QStringLiteral("SELECT count(*) FROM pozycja;"));
    const TDbRestoreResult result = Restore(Backup);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, InUse + u'.');
    // No step was announced and no safety folder made, so the check for use comes before the
    // unpacking and before anything is written beside the database.
    EXPECT_TRUE(Steps.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
    EXPECT_EQ(Files(Data), FilesBefore);
  }
  // The shell is gone with its scope, and the same call now succeeds. This shows that the open
  // database was the only obstacle and that the refusal left nothing that blocks a later run.
  EXPECT_TRUE(Restore(Backup).Success);
}

// Shows why two checks exist. An idle connection in rollback mode holds no lock and is found only
// by its open file, while a transaction or WAL mode also shows in SQLite's locks.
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
    // A read inside an open transaction keeps its shared lock until the transaction ends, and
    // BEGIN without COMMIT leaves it open while the shell lives.
    shell.Run(QStringLiteral("BEGIN; SELECT count(*) FROM pozycja;"));
    EXPECT_TRUE(DbSqliteLocksHeld(database));
  }
  {
    DbAdminKit::TSqliteShell shell(database);
    // In WAL mode a connection keeps a lock on the database for as long as it is open, so here
    // even an idle shell is seen by the lock check.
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
  for (const TCase& c :
       {TCase{QStringLiteral("deflate.zip"), false}, TCase{QStringLiteral("store.zip"), true}}) {
    const QString archive = Dir.File(c.Name);
    MakeZip(archive, {{QStringLiteral("Firma.db"), TestKit::ReadFile(Source)}}, c.Store);
    QByteArray bytes = TestKit::ReadFile(archive);
    // XOR with a value other than zero is sure to change the byte. A third of the way in lies the
    // entry's data, past its header and well before the directory at the end; damage there would
    // give the message about an invalid ZIP instead.
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x5a);
    TestKit::WriteFile(archive, bytes);
    const TDbRestoreResult result = Restore(archive);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("Plik kopii jest uszkodzony: ")))
        << result.Message.toStdString();
    // The damage is found while unpacking, so the database check is never announced. That order
    // matters, as the check would otherwise open a file already known to be broken.
    EXPECT_FALSE(Steps.contains(QStringLiteral("Sprawdzanie bazy z kopii...")));
    ExpectOldDatabaseWhole();
    // The steps gather over the calls, so they are cleared to keep one archive's steps out of the
    // next one's check.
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
  // Content decides before the name does. A lone entry with another name or an unusual extension
  // is taken, and a Firma.db that is plain text loses to a real database in a subfolder. A folder
  // entry and a text file leave nothing to restore.
  const TCase cases[] = {
      {{{QStringLiteral("inna_nazwa.sqlite"), image}}, true, {}},
      {{{QStringLiteral("Firma.db"), "nie baza"}, {QStringLiteral("kopia/Firma.db"), image}}, true, {}},
      {{{QStringLiteral("opis.txt"), "tekst"}, {QStringLiteral("baza.bin"), image}}, true, {}},
      {{{QStringLiteral("katalog/"), QByteArray()}, {QStringLiteral("opis.txt"), "tekst"}},
       false,
       QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.")},
  };
  for (const TCase& c : cases) {
    // Taken anew for each case. The first successful restore removes the companions, so the list
    // made at the start of the test would no longer fit a later refused case.
    const QStringList before = Files(Data);
    const QString archive = Dir.File(QStringLiteral("obca.zip"));
    MakeZip(archive, c.Entries);
    const TDbRestoreResult result = Restore(archive);
    EXPECT_EQ(result.Success, c.Success) << result.Message.toStdString();
    if (c.Success) {
      EXPECT_EQ(Rows(Database), NewRows);
      EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
      // Back to the old database for the next case.
      ASSERT_TRUE(
          TDbFileBackup::RestoreDatabase(SqliteParams(Database), result.SafetyBackupFile, {}).Success);
      QDir(SafetyFolder).removeRecursively();
      // Archive names carry the time to the second, as in Firma_20250303_140509, so the next case
      // has to run in another second to get a name of its own.
      Clock.AdvanceSeconds(1);
    } else {
      EXPECT_EQ(result.Message, c.Message);
      EXPECT_EQ(Files(Data), before);
    }
  }
  // A file that is no archive at all gets another message than an archive with damaged data, so
  // the user can tell a wrong choice from a broken backup.
  const QString notZip = Dir.File(QStringLiteral("zla.zip"));
  TestKit::WriteFile(notZip, "to nie jest zip");
  EXPECT_TRUE(
      Restore(notZip).Message.startsWith(QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ")));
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
  // Each case passes the conditions of the ones before it: the provider, then the database name (a
  // single space counts as none), the backup's existence, its being another file than the
  // database, and last its content.
  const TCase cases[] = {
      {server, Backup,
       QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: SQL Server).")},
      {SqliteParams(QStringLiteral(" ")), Backup,
       QStringLiteral("Nie podano pliku bazy danych do odtworzenia.")},
      {SqliteParams(Database), Dir.File(QStringLiteral("brak.zip")),
       QStringLiteral("Nie znaleziono pliku kopii %1.").arg(Dir.File(QStringLiteral("brak.zip")))},
      {SqliteParams(Database), Data + QStringLiteral("/../dane/Firma.db"),
       QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")},
      {SqliteParams(Database), text, QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")},
  };
  for (const TCase& c : cases) {
    // Called directly and not through the fixture's Restore, as the cases differ in the connection
    // parameters as well as in the backup.
    const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(c.Params, c.Backup, SafetyFolder);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, c.Message);
    EXPECT_EQ(Files(Data), FilesBefore);
  }
  // A bare database file is accepted as a backup too; the text file above was refused for its
  // content, not for lacking a ZIP around it.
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
  // Bytes 28 to 31 hold the number of pages, high byte first. For 13 pages the shifts by 24, 16, 8
  // and 0 give 0, 0, 0 and 13. Without the new count the header would not cover the added page,
  // and the check could miss it.
  for (int i = 0; i < 4; ++i)
    image[28 + i] = char((pages >> (8 * (3 - i))) & 0xff);
  const QString archive = Dir.File(QStringLiteral("zepsuta.zip"));
  MakeZip(archive, {{QStringLiteral("Firma.db"), image}});
  const TDbRestoreResult result = Restore(archive);
  EXPECT_FALSE(result.Success);
  EXPECT_TRUE(
      result.Message.startsWith(QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ")))
      << result.Message.toStdString();
  // The check of the copy comes before the safety archive, so a refused copy leaves not even an
  // empty safety folder behind.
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
  // Neither a nor a/b exists yet, so the restore has to create the target's folders itself.
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(target), backup, {});
  ASSERT_TRUE(result.Success);
  EXPECT_EQ(result.Message, QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(backup));
  // With no old database there is nothing to save: the message ends after the backup's name, the
  // result names no archive, and the Kopie folder is not created.
  EXPECT_TRUE(result.SafetyBackupFile.isEmpty());
  EXPECT_EQ(Files(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("Firma.db")});
  EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("a/b/Kopie"))));
}

// The swap leans on this difference. Move fails when the target exists, so setting a file aside
// cannot overwrite another one, while Replace is meant to overwrite. The contents "a" and "b" show
// which file survived each call.
TEST(DbFileOpsMoves, AMoveNeverReplaces) {
  TTempDir dir;
  TestKit::WriteFile(dir.File(QStringLiteral("a")), "a");
  TestKit::WriteFile(dir.File(QStringLiteral("b")), "b");
  EXPECT_NE(TestKit::RaisedMessage(
                [&] { DbFileOps().Move(dir.File(QStringLiteral("a")), dir.File(QStringLiteral("b"))); }),
            "<no error>");
  EXPECT_EQ(TestKit::ReadFile(dir.File(QStringLiteral("b"))), QByteArray("b"));
  DbFileOps().Move(dir.File(QStringLiteral("a")), dir.File(QStringLiteral("c")));
  EXPECT_EQ(Files(dir.Path()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  DbFileOps().Replace(dir.File(QStringLiteral("c")), dir.File(QStringLiteral("b")));
  EXPECT_EQ(TestKit::ReadFile(dir.File(QStringLiteral("b"))), QByteArray("a"));
}

namespace {

// The mode of every file of the folders at each step of the file work.
class TModeWatch : public TDbFileOps {
public:
  explicit TModeWatch(QStringList AFolders) : FFolders(std::move(AFolders)) { SetDbFileOps(this); }
  ~TModeWatch() override { SetDbFileOps(nullptr); }
  // Looks before the real call, while the files still have the names and modes they had during the
  // work. After a Replace the working name would be gone and could no longer be recorded.
  void SyncFile(const QString& AFile) override {
    Look();
    TDbFileOps::SyncFile(AFile);
  }
  void Replace(const QString& AFrom, const QString& ATo) override {
    Look();
    TDbFileOps::Replace(AFrom, ATo);
  }
  // Keyed by the bare name, so files of the same name in two folders share one entry, and a later
  // look overwrites an earlier mode. The caller adds a last look after the run to catch what the
  // final step produced.
  void Look() {
    for (const QString& folder : std::as_const(FFolders))
      for (const QString& name : Files(folder))
        Seen.insert(name, Mode(folder + u'/' + name));
  }
  // A QMap gives its keys in sorted order, which lets a test compare the names with a fixed list.
  QMap<QString, unsigned> Seen;

private:
  QStringList FFolders;
};

} // namespace

TEST_F(DbFileRestore, StoppedAtAnyStepTheNameHoldsAWholeDatabaseAndTheNextRunPutsItRight) {
  QStringList states;
  {
    // Copies of the data folder are taken as the restore goes on, and each is then treated as what
    // a program killed at that moment leaves. Data itself ends up fully restored and is not looked
    // at again.
    TSnapshotFileOps snapshots(Data, Dir.File(QStringLiteral("stany")));
    const TDbRestoreResult result = Restore(Backup);
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    // The finished state is added by hand, so that recovery is also tried on a folder that needs
    // none.
    snapshots.Take(QStringLiteral("koniec"));
    states = snapshots.Snapshots();
  }
  // These flags keep the test from passing on too few states. At least one snapshot must hold the
  // old rows, one the new rows, and one a database kept aside, or the loop has proved little.
  bool sawOld = false, sawNew = false, sawAside = false;
  for (const QString& state : std::as_const(states)) {
    SCOPED_TRACE(state.toStdString());
    const QString database = state + QStringLiteral("/Firma.db");
    // The folder as a restore killed at that moment leaves it.
    ASSERT_TRUE(QFileInfo::exists(database)) << Files(state).join(u' ').toStdString();
    // The rows and the two working files are looked at before the recovery, which removes those
    // files. Either whole database is right here; a missing file or a mixture of rows is not.
    const QStringList rows = Rows(database);
    ASSERT_TRUE(rows == OldRows || rows == NewRows);
    sawOld |= rows == OldRows;
    sawNew |= rows == NewRows;
    const bool aside = QFileInfo::exists(database + QStringLiteral(".poprzednia"));
    const bool restoring = QFileInfo::exists(database + QStringLiteral(".odtwarzana"));
    sawAside |= aside;
    // The next start (or restore) finds what the swap left and removes it.
    const QString logged = TDbFileBackup::RecoverInterruptedRestore(database);
    EXPECT_EQ(Rows(database), rows);
    // The returned text is empty only if there was nothing to tidy up. A quiet cleanup fails here,
    // and so does a message about a folder that was already in order.
    EXPECT_EQ(logged.isEmpty(), !aside && !restoring) << logged.toStdString();
    if (rows == OldRows) {
      // The old companions are back beside the old file, nothing is kept aside.
      EXPECT_EQ(TestKit::ReadFile(database + QStringLiteral("-shm")), QByteArray("pamięć"));
      EXPECT_EQ(Files(state), FilesBefore);
    } else {
      // The new file never sees the old companions.
      EXPECT_EQ(Files(state), QStringList{QStringLiteral("Firma.db")});
    }
  }
  EXPECT_TRUE(sawOld && sawNew && sawAside);
}

TEST_F(DbFileRestore, TheLeftoversOfASwapStoppedBetweenTwoRenamesArePutBackAndLogged) {
  // What a restore that moved the database aside and was killed left: no
  // file at the name, the old one aside, the new one beside it.
  ASSERT_TRUE(QFile::rename(Database, Database + QStringLiteral(".poprzednia")));
  ASSERT_TRUE(QFile::rename(Database + QStringLiteral("-shm"), Database + QStringLiteral(".poprzednia-shm")));
  ASSERT_TRUE(QFile::copy(Source, Database + QStringLiteral(".odtwarzana")));
  const qint64 logStart = QFile(LogFileName()).size();
  const QString logged = TDbFileBackup::RecoverInterruptedRestore(Database);
  // The same text is returned to the caller and written to the log, which the next check relies
  // on.
  EXPECT_EQ(logged, QStringLiteral("Odtworzenie bazy danych %1 zostało przerwane w trakcie podmiany pliku - "
                                   "przywrócono poprzednią bazę z pliku %2.")
                        .arg(Database, Database + QStringLiteral(".poprzednia")));
  EXPECT_TRUE(LogSince(logStart).contains(logged));
  ExpectOldDatabaseWhole();

  // A restore that finds them does the same first.
  ASSERT_TRUE(QFile::rename(Database, Database + QStringLiteral(".poprzednia")));
  ASSERT_TRUE(QFile::copy(Source, Database + QStringLiteral(".odtwarzana")));
  // The recovery must run before the safety archive is made. With no file at the name, the restore
  // would otherwise look like one into an empty folder, and the old rows would have no archive;
  // the restore from it below proves they have.
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  const QString back = Dir.File(QStringLiteral("spr/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(back), result.SafetyBackupFile, {}).Success);
  EXPECT_EQ(Rows(back), OldRows);
}

TEST_F(DbFileRestore, WithoutHardLinksTheOldFileIsCopiedAside) {
  TDbRestoreResult result;
  {
    // Only the link fails, and what follows works, so this is the good path of the fallback. Fired
    // shows that the link really was tried and that copying is not simply the usual way.
    TFailingFileOps failing(QStringLiteral("Link"), QStringLiteral("/Firma.db"));
    result = Restore(Backup);
    EXPECT_TRUE(failing.Fired());
  }
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
}

// Keeping the old database aside fails for its own reasons, never "in use":
// no rename that refuses to replace, a disk that fills, too little room.
TEST_F(DbFileRestore, AFailureToKeepTheOldDatabaseAsideSaysItsCause) {
  const QString copying = Database + QStringLiteral(".poprzednia.kopiowana");
  // Whole messages are compared, as the point is the cause. The first two cases name the
  // .kopiowana file, because the copy gets the .poprzednia name only when it is complete.
  const struct {
    TNoLinkFileOps::TFault Fault;
    QString Message;
  } cases[] = {
      {TNoLinkFileOps::fMove, Aside + QStringLiteral(": Nie można przenieść pliku %1 do %2.poprzednia: "
                                                     "nieobsługiwana operacja")
                                          .arg(copying, Database)},
      {TNoLinkFileOps::fWrite,
       Aside + QStringLiteral(": Nie można zapisać pliku %1: brak miejsca na urządzeniu").arg(copying)},
      {TNoLinkFileOps::fSpace,
       QStringLiteral("Za mało miejsca na dysku: kopia bieżącej bazy na czas podmiany "
                      "zajmie %1 KB, a w katalogu %2 wolne jest 1 KB - odtworzenie "
                      "przerwane.")
           .arg(qRound(double(QFileInfo(Database).size()) / 1024.0))
           .arg(Data)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    TDbRestoreResult result;
    {
      TNoLinkFileOps ops(c.Fault);
      result = Restore(Backup);
    }
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, c.Message);
    // The safety archive stays, the old database is as it was, no copy is left.
    EXPECT_EQ(result.SafetyBackupFile, SafetyName());
    EXPECT_EQ(Files(SafetyFolder), QStringList{QFileInfo(SafetyName()).fileName()});
    ExpectOldDatabaseWhole();
    QDir(SafetyFolder).removeRecursively();
  }
}

TEST_F(DbFileRestore, ArchivesImagesAndRestoredDatabasesArePrivate) {
  // Under this mask a file created with the usual 0666 gets 0644, readable by everyone. A mode of
  // 0600 can then only come from the code that creates the files, not from the environment of the
  // test.
  const TUmask umask(022);
  ASSERT_EQ(::chmod(QFile::encodeName(Database).constData(), 0600), 0);
  const QString folder = Dir.File(QStringLiteral("prywatne"));
  {
    TModeWatch watch({folder});
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database),
                                              folder + QStringLiteral("/Firma_20250303_140509.zip"), message))
        << message.toStdString();
    // The final look comes after the last rename, as only then does the archive stand under its
    // own name.
    watch.Look();
    // The image, the part (libzip's temporary file becomes it), the archive and its lock.
    EXPECT_EQ(watch.Seen.keys(), (QStringList{QStringLiteral("Firma_20250303_140509.zip"),
                                              QStringLiteral("Firma_20250303_140509.zip.blokada"),
                                              QStringLiteral("Firma_20250303_140509.zip.part"),
                                              QStringLiteral("Firma_20250303_140509.zip.tmp")}));
    for (auto it = watch.Seen.cbegin(); it != watch.Seen.cend(); ++it)
      EXPECT_EQ(it.value(), 0600u) << it.key().toStdString();
  }
  {
    TModeWatch watch({Data, SafetyFolder});
    const TDbRestoreResult result = Restore(Backup);
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    watch.Look();
    // A name that was never seen gives the map's default of 0, which is not 0600, so the loop also
    // fails if the staged file or the archive was missed altogether.
    for (const QString& name : {QStringLiteral("Firma.db"), QStringLiteral("Firma.db.odtwarzana"),
                                QFileInfo(SafetyName()).fileName()})
      EXPECT_EQ(watch.Seen.value(name), 0600u) << name.toStdString();
  }
  // A database of its own mode keeps it; a new one is private.
  ASSERT_EQ(::chmod(QFile::encodeName(Database).constData(), 0640), 0);
  Clock.AdvanceSeconds(1);
  ASSERT_TRUE(Restore(Backup).Success);
  EXPECT_EQ(Mode(Database), 0640u);
  const QString fresh = Dir.File(QStringLiteral("nowa/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(fresh), Backup, {}).Success);
  EXPECT_EQ(Mode(fresh), 0600u);
}

// A working file whose archive no backup holds has lost its run, however
// new it is: it goes at once; a running backup's files stay.
TEST_F(DbFileRestore, StaleWorkingFilesOfKilledRunsAreRemovedAtOnceAndLiveOnesKept) {
  const QString folder = Dir.File(QStringLiteral("robocze"));
  const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
  // Writes a small working file and, unless told otherwise, sets its time an hour back. The file
  // must be open for the change of time, and the full path is returned for callers that need it.
  auto make = [&](const QString& AFolder, const QString& AName, bool AOld = true) {
    const QString file = AFolder + u'/' + AName;
    TestKit::WriteFile(file, "praca");
    if (AOld) {
      QFile f(file);
      EXPECT_TRUE(f.open(QIODevice::ReadWrite));
      EXPECT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    return file;
  };
  QDir().mkpath(SafetyFolder);
  for (const char* name :
       {"Firma_20250101_000000.zip.tmp", "Firma_20250101_000000.zip.tmp-journal",
        "Firma_20250102_000000_auto.zip.part", "Firma_20250102_000000_auto.zip.part.Ab12Xy"})
    make(folder, QLatin1String(name));
  // This one lies in the safety folder, which the backup below does not write to. It goes only
  // with the restore at the end, so both users of the cleanup are covered.
  make(SafetyFolder, QStringLiteral("Firma_20250102_000000_przed_odtworzeniem.zip.part"));
  // A running backup's part and libzip's file beside it and others' files stay.
  const QString live = folder + QStringLiteral("/Firma_20250103_000000.zip.part");
  // Held to the end of the test, which marks the run as alive. The part and the file with the
  // random ending beside it are both an hour old and still stay, so it is the hold that keeps them
  // and not their age.
  const TDbWorkingFile held(live, 0600);
  make(folder, QStringLiteral("Firma_20250103_000000.zip.part"));
  make(folder, QStringLiteral("Firma_20250103_000000.zip.part.Qw12er"));
  // None of these fits the pattern of a working file of this database: another base name, no time
  // stamp, an unknown ending. A looser match on the beginning "Firma" would delete another
  // database's files.
  for (const char* name :
       {"Firma2_20250101_000000.zip.tmp", "notatka.zip.tmp", "Firma_20250105_000000.zip.tmp-x"})
    make(folder, QLatin1String(name));
  // The counterpart of the held file: new but held by nobody. It is missing from the expected
  // list, so a recent time does not protect a file.
  make(folder, QStringLiteral("Firma_20250106_000000.zip.tmp"), false);
  QString message;
  const QString archive = folder + QStringLiteral("/Firma_20250303_140509.zip");
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database), archive, message))
      << message.toStdString();
  EXPECT_EQ(Files(folder),
            (QStringList{QStringLiteral("Firma2_20250101_000000.zip.tmp"),
                         QStringLiteral("Firma_20250103_000000.zip.part"),
                         QStringLiteral("Firma_20250103_000000.zip.part.Qw12er"),
                         QStringLiteral("Firma_20250105_000000.zip.tmp-x"),
                         QStringLiteral("Firma_20250303_140509.zip"), QStringLiteral("notatka.zip.tmp")}));
  ASSERT_TRUE(Restore(Backup).Success);
  EXPECT_EQ(Files(SafetyFolder), QStringList{QFileInfo(SafetyName()).fileName()});
}

TEST_F(DbFileRestore, AFailedImageTakesItsJournalAlong) {
  // A disk that fills during the backup: the image's journal stays behind the failure.
  class TFullDisk : public TDbFileOps {
  public:
    TFullDisk() { SetDbFileOps(this); }
    ~TFullDisk() override { SetDbFileOps(nullptr); }
    void SyncFile(const QString& AFile) override {
      if (AFile.endsWith(QStringLiteral(".zip.part"))) {
        // Cutting the 5 characters of ".part" turns Firma.zip.part into Firma.zip, and the added
        // ending gives Firma.zip.tmp-journal, the name SQLite uses for the journal of the image
        // Firma.zip.tmp.
        TestKit::WriteFile(AFile.chopped(5) + QStringLiteral(".tmp-journal"), "dziennik");
        throw EDbFileError(QStringLiteral("Brak miejsca na dysku."));
      }
      TDbFileOps::SyncFile(AFile);
    }
  };
  const QString folder = Dir.File(QStringLiteral("pelny"));
  QString message;
  {
    TFullDisk full;
    EXPECT_FALSE(TDbFileBackup::BackupDatabase(
        SqliteParams(Database), folder + QStringLiteral("/Firma_20250303_140509.zip"), message));
  }
  EXPECT_EQ(message, QStringLiteral("Nie można wykonać kopii bazy danych: Brak miejsca na dysku."));
  // An empty list covers the image, the part, the lock file and the journal alike. A cleanup that
  // knew only the files it made itself would leave the journal.
  EXPECT_EQ(Files(folder), QStringList());
}

TEST_F(DbFileRestore, ANonDatabaseEntryOrOneLargerThanTheFreeSpaceIsRefusedBeforeItIsWritten) {
  const QString zeros = Dir.File(QStringLiteral("zera.zip"));
  // Zeros pack extremely well, so a small archive claims a large database. Its entry has no SQLite
  // header, which can be seen from the first bytes without unpacking all 32 MB.
  MakeZip(zeros, {{QStringLiteral("Firma.db"), QByteArray(32 * 1024 * 1024, '\0')}});
  {
    // The room is set to 1 TB, so the refusal can only come from the content. The cast comes
    // before the shift because a shift by 40 does not fit an int.
    TFreeSpaceFileOps ops(qint64(1) << 40);
    const TDbRestoreResult result = Restore(zeros);
    EXPECT_EQ(result.Message, QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite."));
    EXPECT_EQ(ops.Written(), 0);
  }
  ExpectOldDatabaseWhole();
  {
    TFreeSpaceFileOps ops(1024);
    // The archive's database, and a plain copy.
    for (const QString& backup : {Backup, Source}) {
      const TDbRestoreResult result = Restore(backup);
      // The beginning and the end are compared apart, as the size between them depends on the file
      // and differs in meaning between an unpacked entry and a plain copy.
      EXPECT_TRUE(result.Message.startsWith(QStringLiteral("Za mało miejsca na dysku: baza z kopii zajmie ")))
          << result.Message.toStdString();
      EXPECT_TRUE(result.Message.endsWith(
          QStringLiteral(", a w katalogu %1 wolne jest 1 KB - odtworzenie przerwane.").arg(Data)))
          << result.Message.toStdString();
    }
    // Nothing was written for either kind of backup, so the room is checked before the staged file
    // gets its first byte and not when the disk is already full.
    EXPECT_EQ(ops.Written(), 0);
  }
  ExpectOldDatabaseWhole();
  EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
}

TEST_F(DbFileRestore, TheRestoresOwnWorkingFileIsNoBackup) {
  const QString leftover = Database + QStringLiteral(".odtwarzana");
  // A file with the working ending is refused in any folder, not only beside the database, so the
  // name decides and not the place.
  const QString elsewhere = Dir.File(QStringLiteral("kopie/Firma.db.odtwarzana"));
  ASSERT_TRUE(QFile::copy(Source, leftover));
  ASSERT_TRUE(QFile::copy(Source, elsewhere));
  for (const QString& file : {leftover, elsewhere}) {
    const TDbRestoreResult result = Restore(file);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message,
              QStringLiteral("Plik %1 jest plikiem roboczym odtwarzania bazy i nie może być plikiem "
                             "kopii.")
                  .arg(file));
    // The bytes are still there after the refusal. The leftover beside the database is one that a
    // restore would clear away at its start, so the refusal has to come before that cleanup or the
    // chosen file would be deleted.
    EXPECT_EQ(TestKit::ReadFile(file), TestKit::ReadFile(Source));
  }
  EXPECT_EQ(Rows(Database), OldRows);
}

TEST_F(DbFileRestore, ArchiveFaultsAreToldInPolish) {
  const QByteArray image = TestKit::ReadFile(Source);
  const QString encrypted = Dir.File(QStringLiteral("haslo.zip"));
  {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(encrypted).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // the image has to live until then.
    zip_source_t* source = zip_source_buffer(zip, image.constData(), image.size(), 0);
    const zip_int64_t index = zip_file_add(zip, "Firma.db", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_encryption(zip, index, ZIP_EM_AES_256, "tajne"), 0);
    ASSERT_EQ(zip_close(zip), 0);
  }
  const QString notZip = Dir.File(QStringLiteral("zla.zip"));
  TestKit::WriteFile(notZip, "to nie jest zip");
  const QString cut = Dir.File(QStringLiteral("ucieta.zip"));
  // A ZIP keeps its directory at the end, so half of the file has lost it. The archive then cannot
  // be opened at all and gets the same message as a file that never was one.
  TestKit::WriteFile(cut, TestKit::ReadFile(Backup).left(int(QFileInfo(Backup).size() / 2)));
  struct TCase {
    QString Archive, Message;
  };
  const TCase cases[] = {
      {encrypted,
       QStringLiteral("Plik kopii jest zaszyfrowany hasłem - program odtwarza tylko kopie bez hasła.")},
      {notZip,
       QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: plik nie jest archiwum ZIP albo jest "
                      "ucięty")},
      {cut, QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: plik nie jest archiwum ZIP albo jest "
                           "ucięty")},
  };
  for (const TCase& c : cases) {
    const qint64 logStart = QFile(LogFileName()).size();
    const TDbRestoreResult result = Restore(c.Archive);
    EXPECT_EQ(result.Message, c.Message);
    // The library's own words go to the log.
    EXPECT_TRUE(LogSince(logStart).contains(QStringLiteral("Archiwum ZIP %1: ").arg(c.Archive)));
    ExpectOldDatabaseWhole();
  }
}

TEST_F(DbFileRestore, TheSameFileIsTheSameDeviceAndInodeNotTheSameNameWithoutCase) {
  // Expects a file system that tells upper and lower case apart. On one that does not, this name
  // would already exist and the copy would fail at once, before anything is tested.
  const QString upper = Data + QStringLiteral("/FIRMA.DB");
  ASSERT_TRUE(QFile::copy(Source, upper));
  const QString linked = Dir.File(QStringLiteral("dowiazanie.db"));
  // A hard link has its own path and is no symbolic link that could be resolved, so only the
  // device and inode show that it is the database itself.
  ASSERT_EQ(::link(QFile::encodeName(Database).constData(), QFile::encodeName(linked).constData()), 0);
  EXPECT_EQ(Restore(linked).Message,
            QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych."));
  const TDbRestoreResult result = Restore(upper);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
}

TEST_F(DbFileRestore, OnlyADatabaseOfThisProgramNoNewerThanItIsRestored) {
  const QString other = Dir.File(QStringLiteral("inna/Firma.db"));
  MakeForeignDatabase(other, 5, QStringLiteral("obca"));
  const QString newer = Dir.File(QStringLiteral("nowsza/Firma.db"));
  MakeDatabase(newer, 5, QStringLiteral("nowsza"));
  // The temporary connection is closed at the end of the statement, so the file is complete when
  // its bytes are read for the archive below. Version 99 is far above the 1 that the message gives
  // as known.
  TestKit::ExecSql(*TestKit::OpenSqlite(newer),
                   QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) "
                                  "VALUES ('Log', 99, 'przyszłość', '2030-01-01 00:00:00.000', 'x')"));
  const QString unknown = Dir.File(QStringLiteral("nieznana/Firma.db"));
  MakeDatabase(unknown, 5, QStringLiteral("nieznana"));
  // The version here is just 1, so no comparison of numbers would object. The module's name alone
  // has to be enough for the refusal.
  TestKit::ExecSql(*TestKit::OpenSqlite(unknown),
                   QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) "
                                  "VALUES ('Przyszly', 1, 'przyszłość', '2030-01-01 00:00:00.000', 'x')"));
  struct TCase {
    QString Source, Message;
  };
  const TCase cases[] = {
      {other, QStringLiteral("Baza z kopii nie jest bazą danych tego programu - odtworzenie przerwane.")},
      {newer,
       QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (moduł Log w wersji 99, ten program "
                      "zna wersję 1) - odtworzenie przerwane. Zaktualizuj program i spróbuj ponownie.")},
      {unknown, QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (nieznany moduł Przyszly) - "
                               "odtworzenie przerwane. Zaktualizuj program i spróbuj ponownie.")},
  };
  for (const TCase& c : cases) {
    const QString archive = Dir.File(QStringLiteral("obca.zip"));
    MakeZip(archive, {{QStringLiteral("Firma.db"), TestKit::ReadFile(c.Source)}});
    // Each database is tried zipped and as a plain file, since both ways must pass the same check
    // before the safety archive is made.
    for (const QString& backup : {archive, c.Source}) {
      const TDbRestoreResult result = Restore(backup);
      EXPECT_FALSE(result.Success);
      EXPECT_EQ(result.Message, c.Message);
      EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
      ExpectOldDatabaseWhole();
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
