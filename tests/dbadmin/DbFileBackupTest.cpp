// Zip backups of SQLite files: names, history, the consistent copy of a live
// database and archives that are never half-written.

#include "uDbAdminTestKit.h"
#include "uDbFileBackup.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace WASTRIX_TEST_UNIT {

using DbAdminKit::Files;
using DbAdminKit::MakeDatabase;
using DbAdminKit::MakeZip;
using DbAdminKit::Rows;
using DbAdminKit::SqliteParams;

namespace {

// The length is given because a QByteArray built from a plain C string would stop at the first
// NUL. The 24 bytes are the 15 letters of the SQLite signature, the NUL that completes its 16-byte
// header, 7 of filler and the literal's own closing NUL. It is enough to pass a header check but
// is no database that could be opened.
const QByteArray Image("SQLite format 3\0 reszta", 24);

// The exact refusal text, kept in one place because it is compared both with the message of a call
// in this process and with what a child program prints to its error output.
QString BusyText(const QString& AArchive) {
  return QStringLiteral("Trwa już kopia do tego pliku (%1) - poczekaj na jej zakończenie.").arg(AArchive);
}

// The archive holds a whole database with the rows: a restore from it elsewhere gives them.
void ExpectRestoresTo(const QString& AArchive, const QStringList& ARows, const QString& AElsewhere) {
  // The whole parent folder of AElsewhere is deleted first, so the restore finds nothing to
  // replace and old rows cannot pass for restored ones. Callers must therefore give a path in a
  // folder that holds nothing else they need.
  QDir(QFileInfo(AElsewhere).absolutePath()).removeRecursively();
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(SqliteParams(AElsewhere), AArchive, {});
  // ASSERT leaves only this helper, not the test that called it; the caller goes on with the
  // failure already recorded.
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(AElsewhere), ARows);
}

// Device and inode of each file of the folder.
QMap<QString, QPair<quint64, quint64>> Identities(const QString& AFolder) {
  // Keyed by name, so two snapshots are equal only when the same names still lead to the same
  // files. A file deleted and made anew would normally get another inode; a change written in
  // place does not show here.
  QMap<QString, QPair<quint64, quint64>> identities;
  for (const QString& name : Files(AFolder)) {
    // lstat describes a symbolic link itself and not its target. A file that vanishes between the
    // listing and this call is left out of the map.
    struct stat info {};
    if (::lstat(QFile::encodeName(AFolder + u'/' + name).constData(), &info) == 0)
      identities.insert(name, {quint64(info.st_dev), quint64(info.st_ino)});
  }
  return identities;
}

} // namespace

TEST(DbFileBackupNames, NamesAndFolders) {
  const QDateTime time(QDate(2025, 3, 3), QTime(14, 5, 9));
  // The name is folder, base name, date, time and the optional suffix, joined by underscores: 3
  // March 2025, 14:05:09 gives 20250303_140509, with zeros filling each part to a fixed width.
  EXPECT_EQ(TDbFileBackup::BackupFileName(QStringLiteral("/dane/Kopie"), QStringLiteral("/dane/Firma.db"),
                                          time, QStringLiteral("auto")),
            QStringLiteral("/dane/Kopie/Firma_20250303_140509_auto.zip"));
  // A closing slash on the folder is not doubled, and without a suffix its underscore goes too.
  EXPECT_EQ(TDbFileBackup::BackupFileName(QStringLiteral("/dane/Kopie/"), QStringLiteral("Firma.db"), time),
            QStringLiteral("/dane/Kopie/Firma_20250303_140509.zip"));
  // An empty folder gives a bare file name, not one at the root of the disk.
  EXPECT_EQ(TDbFileBackup::BackupFileName(QString(), QStringLiteral("Firma.db"), time),
            QStringLiteral("Firma_20250303_140509.zip"));
  // Only the last extension is dropped, so a dot inside the name stays.
  EXPECT_EQ(TDbFileBackup::DatabaseBaseName(QStringLiteral("/dane/Firma.2025.db")),
            QStringLiteral("Firma.2025"));
  // A name that is all extension still gives its backups a name of their own.
  EXPECT_EQ(TDbFileBackup::DatabaseBaseName(QStringLiteral("/dane/.db")), QStringLiteral("db"));
  EXPECT_EQ(TDbFileBackup::BackupFileName(QStringLiteral("/dane/Kopie"), QStringLiteral("/dane/.db"), time,
                                          QStringLiteral("auto")),
            QStringLiteral("/dane/Kopie/db_20250303_140509_auto.zip"));
  // The path is normalised before its folder is taken: /dane/x/../Firma.db lies in /dane, so the
  // default is /dane/Kopie and not a folder under x.
  EXPECT_EQ(TDbFileBackup::DefaultBackupDirectory(QStringLiteral("/dane/x/../Firma.db")),
            QStringLiteral("/dane/Kopie"));
  // A folder that was set wins over the default once the spaces around it are trimmed; one made
  // only of spaces, as in the next check, counts as not set.
  EXPECT_EQ(
      TDbFileBackup::ResolveBackupDirectory(QStringLiteral("  /inne "), QStringLiteral("/dane/Firma.db")),
      QStringLiteral("/inne"));
  EXPECT_EQ(TDbFileBackup::ResolveBackupDirectory(QStringLiteral("  "), QStringLiteral("/dane/Firma.db")),
            QStringLiteral("/dane/Kopie"));
  EXPECT_TRUE(TDbFileBackup::IsSqlite(QStringLiteral("sqlite")));
}

TEST(DbFileBackupNames, BackupTimeFromName) {
  struct TCase {
    QString Name;
    QDateTime Time;
  };
  // The first three names are accepted: letter case does not matter, and a suffix may hold
  // underscores. The others fail for one reason each: another base name, a time of four digits, 30
  // February, a hyphen in the suffix, and full-width digits, which are Unicode digits but not
  // ASCII ones.
  const TCase cases[] = {
      {QStringLiteral("/x/Firma_20250303_140509.zip"), QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))},
      {QStringLiteral("FIRMA_20250303_140509_AUTO.ZIP"), QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))},
      {QStringLiteral("Firma_20250101_000000_przed_odtworzeniem.zip"),
       QDateTime(QDate(2025, 1, 1), QTime(0, 0))},
      {QStringLiteral("Firma2_20250303_140509.zip"), {}},
      {QStringLiteral("Firma_20250303_1405.zip"), {}},
      {QStringLiteral("Firma_20250230_120000.zip"), {}},
      {QStringLiteral("Firma_20250303_140509_a-b.zip"), {}},
      {QStringLiteral("Firma_２０２５0303_140509.zip"), {}},
  };
  for (const TCase& c : cases) {
    // Starts as a valid time so that a refused name has to clear it. For those cases c.Time is an
    // invalid QDateTime, and a value left untouched would not equal it.
    QDateTime time = QDateTime::currentDateTime();
    EXPECT_EQ(TDbFileBackup::TryParseBackupTime(c.Name, QStringLiteral("/dane/Firma.db"), time),
              c.Time.isValid())
        << c.Name.toStdString();
    EXPECT_EQ(time, c.Time);
  }
  QDateTime time;
  // With no database path the base name is empty, and the rest of this file name would fit it
  // exactly; it must still be refused.
  EXPECT_FALSE(TDbFileBackup::TryParseBackupTime(QStringLiteral("_20250303_140509.zip"), QString(), time));
}

// A file counts as a backup only if both its name and its contents fit the database. The files
// below break one of the two at a time, so a failure points to the rule that was lost.
TEST(DbFileBackupNames, HistoryOfOneDatabase) {
  TTempDir dir;
  const QString folder = dir.File(QStringLiteral("Kopie"));
  QDir().mkpath(folder);
  const QString database = dir.File(QStringLiteral("Firma.db"));
  // All seven archives have the same valid contents, so here the name alone decides. The first
  // three belong in the history and the last four do not.
  for (const char* name :
       {"Firma_20250303_140509.zip", "FIRMA_20250303_140509_AUTO.zip",
        "Firma_20250101_000000_przed_odtworzeniem.zip", "Firma2_20250303_140509.zip",
        "Firma_20250303_1405.zip", "Firma_20250230_120000.zip", "Firma_20250303_140509_a-b.zip"})
    MakeZip(folder + u'/' + QLatin1String(name), {{QStringLiteral("Firma.db"), Image}});
  // A safety archive holds the file's companions beside it.
  MakeZip(folder + QStringLiteral("/Firma_20250102_000000_przed_odtworzeniem.zip"),
          {{QStringLiteral("Firma.db"), Image}, {QStringLiteral("Firma.db-wal"), "wal"}});
  // Archives of Firma.sqlite, or with more in them, are not backups of Firma.db.
  MakeZip(folder + QStringLiteral("/Firma_20250304_000000.zip"), {{QStringLiteral("Firma.sqlite"), Image}});
  // The archives with wrong contents carry dates later than every accepted one. If one slipped
  // through, it would head the list and also change the result of LastBackupTime.
  MakeZip(folder + QStringLiteral("/Firma_20250305_000000.zip"),
          {{QStringLiteral("Firma.db"), Image}, {QStringLiteral("inne.txt"), "x"}});
  TestKit::WriteFile(folder + QStringLiteral("/Firma_20250306_000000.zip"), "to nie zip");

  const QList<TDbBackupInfo> history = TDbFileBackup::GetBackupHistory(folder, database);
  QStringList names;
  for (const TDbBackupInfo& info : history) {
    names.append(QFileInfo(info.FileName).fileName());
    // The name comes from the database path and not from the archive: the file spelled FIRMA
    // reports Firma as well.
    EXPECT_EQ(info.DatabaseName, QStringLiteral("Firma"));
    EXPECT_EQ(info.SizeBytes, QFileInfo(info.FileName).size());
    EXPECT_TRUE(info.Description.isEmpty());
  }
  // Equal times: by name, descending.
  EXPECT_EQ(names, (QStringList{QStringLiteral("FIRMA_20250303_140509_AUTO.zip"),
                                QStringLiteral("Firma_20250303_140509.zip"),
                                QStringLiteral("Firma_20250102_000000_przed_odtworzeniem.zip"),
                                QStringLiteral("Firma_20250101_000000_przed_odtworzeniem.zip")}));
  EXPECT_EQ(TDbFileBackup::LastBackupTime(folder, database), QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)));
  // A folder that does not exist is an empty history, and a blank folder name gives an invalid
  // time; neither is an error for the caller to handle.
  EXPECT_TRUE(TDbFileBackup::GetBackupHistory(dir.File(QStringLiteral("brak")), database).isEmpty());
  EXPECT_FALSE(TDbFileBackup::LastBackupTime(QStringLiteral(" "), database).isValid());
}

TEST(DbFileBackupNames, SqliteHeader) {
  TTempDir dir;
  // Fifteen bytes are one short of the header, which ends with a NUL, so the readable text alone
  // is not enough.
  TestKit::WriteFile(dir.File(QStringLiteral("krotki")), QByteArray("SQLite format 3", 15));
  TestKit::WriteFile(dir.File(QStringLiteral("obraz")), Image);
  // The image is inside this file, but the file itself begins with the zip signature, and only the
  // first bytes of the file count.
  MakeZip(dir.File(QStringLiteral("a.zip")), {{QStringLiteral("Firma.db"), Image}});
  EXPECT_FALSE(TDbFileBackup::IsSqliteFile(dir.File(QStringLiteral("krotki"))));
  EXPECT_FALSE(TDbFileBackup::IsSqliteFile(dir.File(QStringLiteral("a.zip"))));
  EXPECT_FALSE(TDbFileBackup::IsSqliteFile(dir.File(QStringLiteral("brak"))));
  EXPECT_TRUE(TDbFileBackup::IsSqliteFile(dir.File(QStringLiteral("obraz"))));
}

TEST(DbFileBackup, LiveDatabaseWithWalRestoredElsewhereRowByRow) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("dane/Firma.db"));
  MakeDatabase(database, 200, QStringLiteral("pierwsze"));
  // A program has the database open in WAL mode with committed rows not yet in the file.
  auto live = TestKit::OpenSqlite(database);
  TestKit::ExecSql(*live, QStringLiteral("PRAGMA journal_mode=WAL"));
  // With automatic checkpoints off, SQLite does not move the commits below into the main file by
  // itself while this connection is open, so they stay in the -wal file.
  TestKit::ExecSql(*live, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
  // Each of the 200 rows is inserted once more, which makes 400.
  TestKit::ExecSql(*live, QStringLiteral("INSERT INTO pozycja (nazwa, ilosc) SELECT 'w dzienniku ' || id, "
                                         "id FROM pozycja"));
  TestKit::ExecSql(*live, QStringLiteral("DELETE FROM pozycja WHERE id % 7 = 0"));
  // Proves that the log holds data at this point; without it, a backup that copied only the main
  // file could pass the test.
  ASSERT_GT(QFileInfo(database + QStringLiteral("-wal")).size(), 0);
  const QStringList expected = Rows(database);
  // Whole-number division gives 400 / 7 = 57 deleted rows, so 343 are left.
  ASSERT_EQ(expected.size(), 400 - 400 / 7);

  // Neither folder of this path exists yet, so the backup has to create both, one with Polish
  // letters in its name.
  const QString archive = dir.File(QStringLiteral("kopie/głębiej/Firma_20250303_140509.zip"));
  // Old text is put in so that a successful backup must clear it.
  QString message = QStringLiteral("stare");
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message))
      << message.toStdString();
  EXPECT_TRUE(message.isEmpty());
  // One entry and no -wal beside it: the rows from the log must already be inside the archived
  // database file.
  EXPECT_EQ(DbAdminKit::ZipEntries(archive), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Files(QFileInfo(archive).absolutePath()), QStringList{QFileInfo(archive).fileName()});
  // Closed only now, so the backup above was made while another connection had the database open.
  live.reset();

  const QString elsewhere = dir.File(QStringLiteral("gdzie indziej/Firma.db"));
  const TDbRestoreResult restored = TDbFileBackup::RestoreDatabase(SqliteParams(elsewhere), archive, {});
  ASSERT_TRUE(restored.Success) << restored.Message.toStdString();
  EXPECT_EQ(restored.Message, QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(archive));
  // There was no database at the target, hence nothing to save before the restore and no safety
  // archive to name.
  EXPECT_TRUE(restored.SafetyBackupFile.isEmpty());
  EXPECT_EQ(Rows(elsewhere), expected);
}

TEST(DbFileBackup, RefusalsWriteNothing) {
  TTempDir dir;
  const QString archive = dir.File(QStringLiteral("k/Firma_20250303_140509.zip"));
  struct TCase {
    TDbConnectionParams Params;
    QString Archive, Message;
  };
  // This file does not exist either, yet the expected message speaks of the provider, so the
  // provider has to be checked before the file.
  TDbConnectionParams server = SqliteParams(dir.File(QStringLiteral("Firma.db")));
  server.Provider = QStringLiteral("SQL Server");
  // This database exists, so the case that uses it can be refused only for its blank archive name.
  MakeDatabase(dir.File(QStringLiteral("Jest.db")), 1, QStringLiteral("x"));
  // A blank database path is quoted in the message as it was given, without trimming; that is why
  // three spaces stand before the full stop in the third case.
  const TCase cases[] = {
      {server, archive,
       QStringLiteral("Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: SQL Server).")},
      {SqliteParams(dir.File(QStringLiteral("Firma.db"))), archive,
       QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(dir.File(QStringLiteral("Firma.db")))},
      {SqliteParams(QStringLiteral("  ")), archive, QStringLiteral("Nie znaleziono pliku bazy danych   .")},
      {SqliteParams(dir.File(QStringLiteral("Jest.db"))), QStringLiteral(" "),
       QStringLiteral("Nie podano pliku kopii bazy danych.")},
  };
  for (const TCase& c : cases) {
    QString message;
    EXPECT_FALSE(TDbFileBackup::BackupDatabase(c.Params, c.Archive, message));
    EXPECT_EQ(message, c.Message);
  }
  // The folder of the archive must not appear, so each refusal has to come before any folder is
  // created.
  EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("k"))));
}

TEST(DbFileBackup, ReplacesAnArchiveOnlyWhenTheNewOneIsWhole) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 20, QStringLiteral("nowe"));
  const QString archive = dir.File(QStringLiteral("Kopie/Firma_20250303_140509.zip"));
  TestKit::WriteFile(archive, "stara kopia");

  // The new archive is built under a .part name, and the failure is injected at its last two
  // steps: when its data is flushed to disk and when it takes the place of the old one.
  for (const auto& [op, suffix] :
       {QPair<QString, QString>{QStringLiteral("SyncFile"), QStringLiteral(".part")},
        {QStringLiteral("Replace"), QStringLiteral(".part")}}) {
    // Lives for one pass of the loop, so each pass has a single planned failure and the backup
    // after the loop has none.
    TFailingFileOps failing(op, suffix);
    QString message;
    EXPECT_FALSE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message));
    // Without this check, a backup refused for some other reason would pass as a handled failure
    // of the chosen step.
    EXPECT_TRUE(failing.Fired());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nie można wykonać kopii bazy danych: błąd próbny")))
        << message.toStdString();
    EXPECT_EQ(TestKit::ReadFile(archive), QByteArray("stara kopia"));
    // The old archive must be alone in its folder: a failed backup also removes its own working
    // files.
    EXPECT_EQ(Files(QFileInfo(archive).absolutePath()), QStringList{QFileInfo(archive).fileName()});
  }

  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message));
  EXPECT_EQ(DbAdminKit::ZipEntries(archive), QStringList{QStringLiteral("Firma.db")});
  EXPECT_EQ(Files(QFileInfo(archive).absolutePath()), QStringList{QFileInfo(archive).fileName()});
}

TEST(DbFileBackup, KilledMidWriteLeavesNoArchiveUnderABackupName) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 500, QStringLiteral("dane"));
  const QString folder = dir.File(QStringLiteral("Kopie"));
  const QString earlier = folder + QStringLiteral("/Firma_20250303_140509.zip");
  const QString archive = folder + QStringLiteral("/Firma_20250304_080000_auto.zip");
  MakeZip(earlier, {{QStringLiteral("Firma.db"), Image}});
  const QByteArray earlierBytes = TestKit::ReadFile(earlier);

  // The first pass aims at a name not yet in use, the second at one that already holds a good
  // archive, which must survive byte for byte.
  for (const QString& target : {archive, earlier}) {
    QProcess child;
    child.start(QStringLiteral(WASTRIX_BACKUP_CHILD), {database, target, QStringLiteral("stall")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The child's output is the sign that it has reached the point where it stalls. Killing it
    // earlier could hit a moment when nothing was written yet, and the test would prove nothing.
    ASSERT_TRUE(child.waitForReadyRead(30000)) << child.readAllStandardError().constData();
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("1"));
    // On Unix kill sends SIGKILL, so the child cannot run any cleanup and its working files stay
    // behind.
    child.kill();
    child.waitForFinished(10000);

    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(TestKit::ReadFile(earlier), earlierBytes);
    const QList<TDbBackupInfo> history = TDbFileBackup::GetBackupHistory(folder, database);
    // The leftovers lie in the same folder but must not show up as backups; only the earlier
    // archive does.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front().FileName, earlier);
  }
  // The next backup into the folder removes at once what the killed runs left.
  EXPECT_GT(Files(folder).size(), 1);
  // The name differs from both targets of the killed runs, so the cleaning has to cover leftovers
  // of other archives in the folder, not just those of its own name.
  const QString next = folder + QStringLiteral("/Firma_20250305_080000.zip");
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(database), next, message)) << message.toStdString();
  EXPECT_EQ(Files(folder), (QStringList{QFileInfo(earlier).fileName(), QFileInfo(next).fileName()}));
}

// A second program backs up into the name of a backup that runs: it is told
// at once, and nothing of the running backup is touched; the first one's
// archive is whole. The same from a second thread of the program.
TEST(DbFileBackup, ABackupIntoTheNameOfARunningOneIsToldAtOnceAndTouchesNothingOfIt) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 300, QStringLiteral("dane"));
  const QString folder = dir.File(QStringLiteral("Kopie"));
  const QString archive = folder + QStringLiteral("/Firma_20250303_140509_auto.zip");
  QProcess first;
  // In this mode the child stops in the middle of its backup and goes on once it gets a line on
  // its standard input, so the overlap does not depend on timing.
  first.start(QStringLiteral(WASTRIX_BACKUP_CHILD), {database, archive, QStringLiteral("hold")});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(first.waitForReadyRead(30000)) << first.readAllStandardError().constData();
  ASSERT_EQ(first.readAllStandardOutput().trimmed(), QByteArray("1"));
  // Taken while the first backup is held, with both of its working files on disk; the later
  // comparison is made against this state.
  const auto working = Identities(folder);
  EXPECT_TRUE(working.contains(QStringLiteral("Firma_20250303_140509_auto.zip.tmp")));
  EXPECT_TRUE(working.contains(QStringLiteral("Firma_20250303_140509_auto.zip.part")));

  QProcess second;
  second.start(QStringLiteral(WASTRIX_BACKUP_CHILD), {database, archive});
  ASSERT_TRUE(second.waitForFinished(30000));
  // Exit code 3 is how the child reports a refused backup, with the message on its error output.
  EXPECT_EQ(second.exitCode(), 3);
  EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()).trimmed(), BusyText(archive));
  QString message;
  // The same attempt from the test's own process, which must be refused with the same text while
  // the child still holds the name.
  EXPECT_FALSE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message));
  EXPECT_EQ(message, BusyText(archive));
  // Equal names, devices and inodes mean that neither refused attempt removed or recreated the
  // working files.
  EXPECT_EQ(Identities(folder), working);

  // Lets the held child go on and finish its backup.
  first.write("\n");
  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
  EXPECT_EQ(Files(folder), QStringList{QFileInfo(archive).fileName()});
  ExpectRestoresTo(archive, Rows(database), dir.File(QStringLiteral("odtworzona/Firma.db")));
}

// Two programs back up one database into one name 0 to 20 ms apart, again
// and again: each is done or told that the other runs, never are both
// refused, and a backup told as done leaves an archive that restores.
TEST(DbFileBackup, TwoBackupsStartedAtOnceIntoOneNameNeverBreakEachOther) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 300, QStringLiteral("dane"));
  const QStringList rows = Rows(database);
  // A fixed seed gives the same series of numbers in each run, so the delays asked for are
  // repeatable even though the scheduling of the two programs is not.
  std::mt19937 random(86);
  for (int pair = 0; pair < 3; ++pair) {
    SCOPED_TRACE(pair);
    const QString folder = dir.File(QStringLiteral("Kopie%1").arg(pair));
    const QString archive = folder + QStringLiteral("/Firma_20250303_140509_auto.zip");
    QProcess children[2];
    for (int i = 0; i < 2; ++i) {
      // Only the second child waits; the remainder of a division by 21 gives 0 to 20 milliseconds.
      if (i == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 21));
      children[i].start(QStringLiteral(WASTRIX_BACKUP_CHILD), {database, archive});
    }
    int done = 0;
    for (QProcess& child : children) {
      ASSERT_TRUE(child.waitForFinished(60000));
      // A crash must not pass for a refusal, so the exit code is read only after a normal end.
      ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
      if (child.exitCode() == 0) {
        ++done;
      } else {
        EXPECT_EQ(child.exitCode(), 3);
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardError()).trimmed(), BusyText(archive));
      }
    }
    // Two successes are also correct: the first child may finish before the second one asks for
    // the name.
    EXPECT_GE(done, 1);
    EXPECT_EQ(Files(folder), QStringList{QFileInfo(archive).fileName()});
    ExpectRestoresTo(archive, rows, dir.File(QStringLiteral("odtworzona/Firma.db")));
  }
}

// A backup is done only when what it archived is a whole database: an image
// that fails the check a restore makes is refused before it is zipped.
TEST(DbFileBackup, AnImageThatFailsTheChecksOfARestoreIsNoBackup) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 20, QStringLiteral("dane"));
  {
    // A row against its table's rule, as a damaged file or another tool may leave it.
    auto connection = TestKit::OpenSqlite(database);
    // The connection lives only in this block, so it is closed before the backup starts.
    TestKit::ExecSql(*connection, QStringLiteral("CREATE TABLE stan (ilosc INTEGER CHECK (ilosc >= 0))"));
    // Lets this connection store -5 although the rule asks for 0 or more. The setting belongs to
    // the connection and is not saved in the file, so a later check through another connection
    // still finds the broken row.
    TestKit::ExecSql(*connection, QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    TestKit::ExecSql(*connection, QStringLiteral("INSERT INTO stan VALUES (-5)"));
  }
  const QString folder = dir.File(QStringLiteral("Kopie"));
  const QString archive = folder + QStringLiteral("/Firma_20250303_140509.zip");
  // The log may already hold text from earlier tests; from this size on, only what is added later
  // is searched.
  const qint64 logStart = QFile(LogFileName()).size();
  QString message;
  EXPECT_FALSE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message));
  EXPECT_EQ(message, QStringLiteral("Nie można wykonać kopii bazy danych: obraz bazy nie przeszedł "
                                    "sprawdzenia - SQLite wykrył w nim błędy (opis w dzienniku programu), "
                                    "baza może być uszkodzona"));
  // Neither an archive nor a working file may remain after the refusal.
  EXPECT_TRUE(Files(folder).isEmpty()) << Files(folder).join(u' ').toStdString();
  // The message for the user only points to the log, so the exact fault that SQLite found has to
  // be there.
  EXPECT_TRUE(DbAdminKit::LogSince(logStart).contains(QStringLiteral("CHECK constraint failed")));
}

// A program that commits without a pause (rollback journal, each transaction
// holding the file) leaves it free only for moments between its commits: the
// backups still go through, and the writer's work is all there afterwards.
TEST(DbFileBackup, BackupsGoThroughBesideAWriterThatCommitsAllTheTime) {
  TTempDir dir;
  const QString database = dir.File(QStringLiteral("Firma.db"));
  MakeDatabase(database, 200, QStringLiteral("dane"));
  // Both values are shared by the two threads and are therefore atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  std::thread writer([&] {
    auto connection = TestKit::OpenSqlite(database);
    // In this journal mode an exclusive transaction also keeps readers out; in WAL mode they could
    // read beside it and the test would be too easy.
    EXPECT_EQ(TestKit::SqlValue(*connection, QStringLiteral("PRAGMA journal_mode")).AsText(), u"delete");
    // The flag is looked at only between transactions, so the thread does not stop with one left
    // open.
    while (!stop) {
      TestKit::ExecSql(*connection, QStringLiteral("BEGIN EXCLUSIVE"));
      TestKit::ExecSql(*connection, QStringLiteral("INSERT INTO pozycja (nazwa, ilosc) VALUES ('zapis', 1)"));
      // Holds the lock for about 20 ms of each round, which leaves the backup only the short gap
      // between COMMIT and the next BEGIN.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      TestKit::ExecSql(*connection, QStringLiteral("COMMIT"));
      // Counted after the commit, so the number stands for rows that are really in the database.
      ++commits;
    }
  });
  // May be called twice, as it is here by hand and again by the guard: joinable is false after the
  // first join.
  const auto finish = [&] {
    stop = true;
    if (writer.joinable())
      writer.join();
  };
  // A failed ASSERT returns from the test at once, and destroying a thread that is still joinable
  // would end the whole program.
  const auto guard = qScopeGuard(finish);
  // Waits for at least three commits, so the writer is known to be at work before the first
  // backup.
  ASSERT_TRUE(QTest::qWaitFor([&] { return commits > 2; }, 10000));
  for (int i = 0; i < 3; ++i) {
    const QString archive = dir.File(QStringLiteral("Kopie/Firma_20250303_14050%1.zip").arg(i));
    QString message;
    EXPECT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(database), archive, message))
        << message.toStdString();
  }
  // The writer has to be stopped before its commits are counted; otherwise a row could be added
  // between reading the counter and reading the table.
  finish();
  const int written = commits;
  EXPECT_EQ(Rows(database).size(), 200 + written);
  // The loop gives the names ending in 140500, 140501 and 140502, so three files mean three
  // archives and no working files left.
  EXPECT_EQ(Files(dir.File(QStringLiteral("Kopie"))).size(), 3);
}

} // namespace WASTRIX_TEST_UNIT
