// Restores under faults: a restore killed at every step, what a stopped one
// leaves and what the next start makes of it, archives that are no backup or
// lie about their sizes, files of the database chosen as backups, folder
// modes and a disk that fills.

#include "uAppClock.h"
#include "uDbAdminTestKit.h"
#include "uDbFileBackup.h"
#include "uDbFileOps.h"
#include "uDbRestoreFixture.h"
#include "uDbTestKit.h"
#include "uFolderKit.h"
#include "uLogger.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace WASTRIX_TEST_UNIT {

using DbAdminKit::Files;
using DbAdminKit::LogSince;
using DbAdminKit::MakeDatabase;
using DbAdminKit::MakeZip;
using DbAdminKit::Rows;
using DbAdminKit::SqliteParams;

namespace {

// Copies every file of a folder (hard links become copies).
void CopyFolder(const QString& AFrom, const QString& ATo) {
  QDir().mkpath(ATo);
  for (const QString& name : Files(AFrom))
    ASSERT_TRUE(QFile::copy(AFrom + u'/' + name, ATo + u'/' + name)) << name.toStdString();
}

// The rows of the database under the name, read from a copy of it with its
// companions, so that reading changes nothing the next start will see.
QStringList RowsOfCopy(const QString& ADatabase, const QString& ACopyFolder) {
  QDir(ACopyFolder).removeRecursively();
  QDir().mkpath(ACopyFolder);
  const QString copy = ACopyFolder + u'/' + QFileInfo(ADatabase).fileName();
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")})
    if (QFileInfo::exists(ADatabase + suffix)) {
      EXPECT_TRUE(QFile::copy(ADatabase + suffix, copy + suffix));
    }
  auto connection = TestKit::OpenSqlite(copy);
  EXPECT_EQ(TestKit::SqlValue(*connection, QStringLiteral("PRAGMA quick_check")).AsText(), u"ok");
  connection.reset();
  return Rows(copy);
}

// A zip made byte by byte: `ACount` stored entries of one byte, none a database.
QByteArray ZipOfManyEntries(int ACount) {
  QByteArray local, central;
  auto le16 = [](QByteArray& AOut, quint16 AValue) {
    AOut.append(char(AValue & 0xff)).append(char(AValue >> 8));
  };
  auto le32 = [&](QByteArray& AOut, quint32 AValue) {
    le16(AOut, quint16(AValue & 0xffff));
    le16(AOut, quint16(AValue >> 16));
  };
  // CRC-32 of the one byte "x".
  constexpr quint32 Crc = 0x8CDC1683;
  for (int i = 0; i < ACount; ++i) {
    const QByteArray name = QByteArray::number(i) + ".txt";
    const quint32 offset = quint32(local.size());
    le32(local, 0x04034b50);
    le16(local, 10), le16(local, 0), le16(local, 0), le16(local, 0), le16(local, 0);
    le32(local, Crc), le32(local, 1), le32(local, 1);
    le16(local, quint16(name.size())), le16(local, 0);
    local.append(name).append('x');
    le32(central, 0x02014b50);
    le16(central, 20), le16(central, 10), le16(central, 0), le16(central, 0), le16(central, 0),
        le16(central, 0);
    le32(central, Crc), le32(central, 1), le32(central, 1);
    le16(central, quint16(name.size())), le16(central, 0), le16(central, 0), le16(central, 0),
        le16(central, 0);
    le32(central, 0), le32(central, offset);
    central.append(name);
  }
  QByteArray zip = local + central;
  // The end record counts in 16 bits: more entries need the zip64 records.
  const quint64 centralStart = quint64(local.size());
  const quint64 zip64End = quint64(zip.size());
  le32(zip, 0x06064b50);
  zip.append(QByteArray(8, '\0'));
  zip[zip.size() - 8] = char(44);
  le16(zip, 45), le16(zip, 45), le32(zip, 0), le32(zip, 0);
  le32(zip, quint32(ACount)), le32(zip, 0), le32(zip, quint32(ACount)), le32(zip, 0);
  le32(zip, quint32(central.size())), le32(zip, 0), le32(zip, quint32(centralStart)), le32(zip, 0);
  le32(zip, 0x07064b50);
  le32(zip, 0), le32(zip, quint32(zip64End)), le32(zip, 0), le32(zip, 1);
  le32(zip, 0x06054b50);
  le16(zip, 0), le16(zip, 0), le16(zip, 0xffff), le16(zip, 0xffff);
  le32(zip, 0xffffffff), le32(zip, 0xffffffff), le16(zip, 0);
  return zip;
}

const QString RunningText =
    QStringLiteral("Trwa już odtwarzanie tej bazy danych - poczekaj na jego zakończenie.");

// Stops the first write of a staged file until Open(), so that a restore
// can be held while it runs.
class TStagingGate : public TDbFileOps {
public:
  TStagingGate() { SetDbFileOps(this); }
  ~TStagingGate() override {
    Open();
    SetDbFileOps(nullptr);
  }
  void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) override {
    if (AFile.endsWith(u".odtwarzana") && !FStopped.exchange(true)) {
      FReached.release();
      FGate.acquire();
    }
    TDbFileOps::Write(AHandle, AFile, AData, ASize);
  }
  void WaitUntilReached() { FReached.acquire(); }
  void Open() {
    if (!FOpened.exchange(true))
      FGate.release();
  }

private:
  std::atomic<bool> FStopped{false}, FOpened{false};
  QSemaphore FReached, FGate;
};

} // namespace

// A second restore of the database, or the start's tidying, while one runs
// in another window: told at once, nothing of the running one touched.
TEST_F(DbFileRestore, ARestoreWhileAnotherRunsIsToldAtOnceAndTouchesNothing) {
  TStagingGate gate;
  TDbRestoreResult first;
  std::thread running(
      [&] { first = TDbFileBackup::RestoreDatabase(SqliteParams(Database), Backup, SafetyFolder); });
  gate.WaitUntilReached();
  const QStringList during = Files(Data);
  for (const QString& backup : {Backup, Source, Dir.File(QStringLiteral("brak.zip"))}) {
    SCOPED_TRACE(backup.toStdString());
    if (backup.endsWith(u"brak.zip")) {
      // A backup that is not there is told as such: nothing needs the lock for that.
      EXPECT_EQ(Restore(backup).Message, QStringLiteral("Nie znaleziono pliku kopii %1.").arg(backup));
    } else {
      EXPECT_EQ(Restore(backup).Message, RunningText);
    }
  }
  EXPECT_TRUE(TDbFileBackup::RecoverInterruptedRestore(Database).isEmpty());
  EXPECT_EQ(Files(Data), during);
  gate.Open();
  running.join();
  EXPECT_TRUE(first.Success) << first.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(Files(Data), QStringList{QStringLiteral("Firma.db")});
}

// Two programs start a restore of one database 0 to 20 ms apart, again and
// again: one restores, the other restores after it or is told that a
// restore runs; never both fail, never is the backup called foreign.
TEST_F(DbFileRestore, TwoRestoresStartedAtOnceNeverBreakEachOther) {
  std::mt19937 random(74);
  for (int pair = 0; pair < 12; ++pair) {
    SCOPED_TRACE(pair);
    const QString folder = Dir.File(QStringLiteral("para/%1").arg(pair));
    CopyFolder(Data, folder);
    const QString database = folder + QStringLiteral("/Firma.db");
    QProcess children[2];
    for (int i = 0; i < 2; ++i) {
      if (i == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 21));
      children[i].start(QStringLiteral(WASTRIX_RESTORE_CHILD),
                        {database, Backup, folder + QStringLiteral("-kopie-%1").arg(i), QStringLiteral("0")});
    }
    int restored = 0;
    for (QProcess& child : children) {
      ASSERT_TRUE(child.waitForFinished(60000));
      ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
      const QString error = QString::fromUtf8(child.readAllStandardError()).trimmed();
      if (child.exitCode() == 0) {
        ++restored;
      } else {
        EXPECT_EQ(child.exitCode(), 3);
        EXPECT_EQ(error, RunningText);
      }
    }
    EXPECT_GE(restored, 1);
    EXPECT_EQ(Rows(database), NewRows);
    EXPECT_EQ(Files(folder), QStringList{QStringLiteral("Firma.db")});
  }
}

// The restore run by a second program that kills itself before each of its
// file operations in turn: the name holds the old or the new database,
// whole, every time, and the next start leaves nothing of the restore.
TEST_F(DbFileRestore, KilledAtEveryStepTheNameHoldsAWholeDatabaseAndTheNextStartLeavesNothing) {
  struct TVariant {
    const char* Name;
    bool Wal;
    bool NoLinks;
  };
  const TVariant variants[] = {
      {"dziennik wycofań", false, false}, {"WAL", true, false}, {"bez dowiązań", false, true}};
  for (const TVariant& variant : variants) {
    SCOPED_TRACE(variant.Name);
    const QString model = Dir.File(QStringLiteral("wzor/%1").arg(variant.Name));
    const QString modelDatabase = model + QStringLiteral("/Firma.db");
    QStringList oldRows;
    if (variant.Wal) {
      // A program that died with committed rows only in its WAL.
      const QString live = Dir.File(QStringLiteral("zywa/Firma.db"));
      MakeDatabase(live, 20, QStringLiteral("stare"));
      auto connection = TestKit::OpenSqlite(live);
      TestKit::ExecSql(*connection, QStringLiteral("PRAGMA journal_mode=WAL"));
      TestKit::ExecSql(*connection, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
      TestKit::ExecSql(*connection, QStringLiteral("UPDATE pozycja SET nazwa = 'w dzienniku ' || id"));
      QDir().mkpath(model);
      ASSERT_TRUE(QFile::copy(live, modelDatabase));
      ASSERT_TRUE(QFile::copy(live + QStringLiteral("-wal"), modelDatabase + QStringLiteral("-wal")));
      connection.reset();
      oldRows = RowsOfCopy(modelDatabase, Dir.File(QStringLiteral("odczyt")));
    } else {
      CopyFolder(Data, model);
      oldRows = OldRows;
    }
    const QStringList modelFiles = Files(model);
    const QString stateRoot = Dir.File(QStringLiteral("stan/%1").arg(variant.Name));
    // The children of a few steps at a time, each on its own copy.
    auto start = [&](long AStopAt, const QString& AFolder) {
      auto child = std::make_unique<QProcess>();
      QStringList args{AFolder + QStringLiteral("/Firma.db"), Backup, AFolder + QStringLiteral("-kopie"),
                       QString::number(AStopAt)};
      if (variant.NoLinks)
        args.append(QStringLiteral("nolinks"));
      CopyFolder(model, AFolder);
      child->start(QStringLiteral(WASTRIX_RESTORE_CHILD), args);
      return child;
    };
    auto finish = [](QProcess& AChild) {
      EXPECT_TRUE(AChild.waitForFinished(60000));
      return std::make_pair(AChild.exitStatus() == QProcess::CrashExit ? -1 : AChild.exitCode(),
                            AChild.readAllStandardOutput().trimmed() + AChild.readAllStandardError());
    };
    // A run to its end counts the steps.
    const auto counted = start(0, stateRoot + QStringLiteral("/0"));
    const auto [code, output] = finish(*counted);
    ASSERT_EQ(code, 0) << output.constData();
    const long steps = output.toLong();
    ASSERT_GT(steps, 5) << output.constData();
    constexpr long AtOnce = 3;
    bool sawOld = false, sawNew = false;
    for (long first = 1; first <= steps; first += AtOnce) {
      std::vector<std::unique_ptr<QProcess>> children;
      for (long stop = first; stop < first + AtOnce && stop <= steps; ++stop)
        children.push_back(start(stop, stateRoot + u'/' + QString::number(stop)));
      for (long stop = first; stop < first + AtOnce && stop <= steps; ++stop) {
        SCOPED_TRACE(stop);
        const QString folder = stateRoot + u'/' + QString::number(stop);
        const QString database = folder + QStringLiteral("/Firma.db");
        const auto [killedCode, killedOutput] = finish(*children[std::size_t(stop - first)]);
        ASSERT_EQ(killedCode, -1) << killedOutput.constData();
        ASSERT_TRUE(QFileInfo::exists(database)) << Files(folder).join(u' ').toStdString();
        const QStringList rows = RowsOfCopy(database, Dir.File(QStringLiteral("odczyt")));
        ASSERT_TRUE(rows == oldRows || rows == NewRows);
        sawOld |= rows == oldRows;
        sawNew |= rows == NewRows;
        // The next start: only the database is left, with the companions the
        // old one had (its WAL only until the safety copy folded it in), and
        // only whole archives in the safety folder, at once.
        TDbFileBackup::RecoverInterruptedRestore(database);
        TDbFileBackup::RemoveStaleBackupFiles(folder + QStringLiteral("-kopie"), database);
        for (const QString& name : Files(folder + QStringLiteral("-kopie")))
          EXPECT_TRUE(name.endsWith(u".zip")) << name.toStdString();
        if (rows == NewRows) {
          EXPECT_EQ(Files(folder), QStringList{QStringLiteral("Firma.db")});
        } else if (!variant.Wal) {
          EXPECT_EQ(Files(folder), modelFiles);
        } else {
          for (const QString& name : Files(folder))
            EXPECT_TRUE(modelFiles.contains(name)) << name.toStdString();
        }
        EXPECT_EQ(Rows(database), rows);
        QDir(folder).removeRecursively();
        QDir(folder + QStringLiteral("-kopie")).removeRecursively();
      }
    }
    EXPECT_TRUE(sawOld && sawNew);
  }
}

// What a stopped restore can leave beside the database, and what the next
// start does with it: every combination of the name (old database, new one,
// empty), the staged file and the set kept aside (a second link, a copy
// compared whole, a copy cut short).
TEST_F(DbFileRestore, TheNextStartTidiesEveryLeftoverAndPutsBackOnlyAWholeDatabase) {
  enum TName { nOld, nNew, nEmpty };
  // An aside cut short or of another kind under the aside name itself: no
  // swap of this program leaves one, so it is never taken for the database.
  enum TAside { aNone, aLink, aCopy, aTornCopy, aTornAside, aForeignAside };
  struct TCase {
    TName Name;
    bool Staged;
    TAside Aside;
    // After the start: the rows under the name (empty: no file), and the files left.
    bool Old;
    bool Untouched;
  };
  const TCase cases[] = {
      // The swap never happened: the old database stays, its companions come back.
      {nOld, true, aNone, true, false},
      {nOld, true, aLink, true, false},
      {nOld, true, aCopy, true, false},
      {nOld, true, aTornCopy, true, false},
      // The swap happened: the old database's set goes (it is in the safety archive).
      {nNew, false, aLink, false, false},
      {nNew, false, aCopy, false, false},
      // The name emptied since: only a whole database of a swap that did not finish comes back.
      {nEmpty, true, aLink, true, false},
      {nEmpty, true, aCopy, true, false},
      {nEmpty, true, aTornCopy, false, true},
      {nEmpty, true, aTornAside, false, true},
      {nEmpty, true, aForeignAside, false, true},
      {nEmpty, false, aLink, false, true},
      {nEmpty, false, aCopy, false, true},
      {nEmpty, true, aNone, false, true},
  };
  const QString aside = Database + QStringLiteral(".poprzednia");
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "nazwa " << c.Name << ", odtwarzana " << c.Staged << ", obok "
                                    << c.Aside);
    QDir(Data).removeRecursively();
    QDir().mkpath(Data);
    MakeDatabase(Database, 30, QStringLiteral("stare"));
    TestKit::WriteFile(Database + QStringLiteral("-shm"), "pamięć");
    if (c.Aside == aLink) {
      ASSERT_EQ(::link(QFile::encodeName(Database).constData(), QFile::encodeName(aside).constData()), 0);
    } else if (c.Aside == aCopy) {
      ASSERT_TRUE(QFile::copy(Database, aside));
    } else if (c.Aside == aTornCopy) {
      TestKit::WriteFile(aside + QStringLiteral(".kopiowana"), TestKit::ReadFile(Database).left(1024));
    } else if (c.Aside == aTornAside) {
      const QByteArray whole = TestKit::ReadFile(Database);
      TestKit::WriteFile(aside, whole.left(whole.size() - 1024));
    } else if (c.Aside == aForeignAside) {
      TestKit::WriteFile(aside, "notatka użytkownika");
    }
    // Companions move aside only after the set's database is whole.
    if (c.Aside == aLink || c.Aside == aCopy) {
      ASSERT_TRUE(QFile::rename(Database + QStringLiteral("-shm"), aside + QStringLiteral("-shm")));
    }
    if (c.Staged) {
      ASSERT_TRUE(QFile::copy(Source, Database + QStringLiteral(".odtwarzana")));
      TestKit::WriteFile(Database + QStringLiteral(".odtwarzana-journal"), QByteArray());
    }
    if (c.Name == nNew) {
      ASSERT_TRUE(QFile::remove(Database) && QFile::copy(Source, Database));
    }
    if (c.Name == nEmpty) {
      ASSERT_TRUE(QFile::remove(Database));
    }
    const QStringList before = Files(Data);
    const qint64 logStart = QFile(LogFileName()).size();

    const QString logged = TDbFileBackup::RecoverInterruptedRestore(Database);
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_TRUE(LogSince(logStart).contains(logged));
    if (c.Untouched) {
      // Reported, never put under the name: the start names the files.
      EXPECT_EQ(Files(Data), before);
      const QString note = TDbFileBackup::MissingDatabaseNote(Database);
      EXPECT_TRUE(note.startsWith(QStringLiteral("W jego katalogu są pliki przerwanego odtworzenia bazy (")))
          << note.toStdString();
      for (const QString& name : before)
        if (name.contains(QStringLiteral(".odtwarzana")) || name.contains(QStringLiteral(".poprzednia"))) {
          EXPECT_TRUE(note.contains(Data + u'/' + name)) << name.toStdString();
        }
      // A restore into that name does not remove them either.
      const TDbRestoreResult result = Restore(Backup);
      EXPECT_FALSE(result.Success);
      EXPECT_TRUE(result.Message.startsWith(
          QStringLiteral("Nie znaleziono pliku bazy danych %1. W jego katalogu").arg(Database)))
          << result.Message.toStdString();
      EXPECT_EQ(Files(Data), before);
      continue;
    }
    EXPECT_EQ(Rows(Database), c.Old ? OldRows : NewRows);
    // Nothing of the restore is left; the old database has its companion.
    EXPECT_EQ(Files(Data), c.Old ? (QStringList{QStringLiteral("Firma.db"), QStringLiteral("Firma.db-shm")})
                                 : QStringList{QStringLiteral("Firma.db")});
    if (c.Old) {
      EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral("-shm")), QByteArray("pamięć"));
    }
    EXPECT_TRUE(TDbFileBackup::MissingDatabaseNote(Database).isEmpty());
    EXPECT_TRUE(TDbFileBackup::RecoverInterruptedRestore(Database).isEmpty());
  }
}

TEST_F(DbFileRestore, ARestoreThatRunsNowIsLeftAlone) {
  const QString staged = Database + QStringLiteral(".odtwarzana");
  const TDbWorkingFile running(staged, 0600);
  TestKit::WriteFile(Database + QStringLiteral(".poprzednia"), "obok");
  EXPECT_TRUE(TDbFileBackup::RecoverInterruptedRestore(Database).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(staged));
  EXPECT_TRUE(QFileInfo::exists(Database + QStringLiteral(".poprzednia")));
  // A second restore of the database waits for it.
  EXPECT_EQ(Restore(Backup).Message,
            QStringLiteral("Trwa już odtwarzanie tej bazy danych - poczekaj na jego zakończenie."));
  EXPECT_TRUE(QFileInfo::exists(staged));
}

TEST_F(DbFileRestore, AnArchiveOfManyEntriesIsRefusedAtOnceAndOneWithoutADatabaseAfterItsFirstEntries) {
  struct TCase {
    int Entries;
    QString Message;
  };
  const TCase cases[] = {
      {100000, QStringLiteral("Plik kopii nie jest kopią bazy danych: archiwum ZIP zawiera 100000 plików, a "
                              "kopia bazy - najwyżej kilka.")},
      {1000, QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Entries);
    const QString archive = Dir.File(QStringLiteral("wiele_%1.zip").arg(c.Entries));
    TestKit::WriteFile(archive, ZipOfManyEntries(c.Entries));
    QElapsedTimer timer;
    timer.start();
    const TDbRestoreResult result = Restore(archive);
    // Quadratic work took 37 s for 8,000 entries; refusing these reads a few entries at most.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(result.Message, c.Message);
    ExpectOldDatabaseWhole();
  }
  // The count comes from the archive's end record, before its central
  // directory is read at all: one made unreadable is refused by its count.
  QByteArray many = ZipOfManyEntries(100000);
  const qsizetype central = many.indexOf(QByteArray("PK\x01\x02", 4));
  ASSERT_GT(central, 0);
  many[central] = 'X';
  const QString unreadable = Dir.File(QStringLiteral("nieczytelne.zip"));
  TestKit::WriteFile(unreadable, many);
  EXPECT_EQ(Restore(unreadable).Message, cases[0].Message);
  // The database among the first entries of an archive made by hand is still found.
  QList<QPair<QString, QByteArray>> entries;
  for (int i = 0; i < 20; ++i)
    entries.append({QStringLiteral("opis%1.txt").arg(i), "tekst"});
  entries.append({QStringLiteral("baza.bin"), TestKit::ReadFile(Source)});
  const QString mixed = Dir.File(QStringLiteral("mieszane.zip"));
  MakeZip(mixed, entries);
  const TDbRestoreResult result = Restore(mixed);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
}

TEST_F(DbFileRestore, AnEntryThatInflatesPastItsDeclaredSizeIsRefusedBeforeMoreIsWritten) {
  // 4 MiB that begin like a database, declared as 100 bytes in both headers.
  QByteArray content = TestKit::ReadFile(Source).left(100);
  content.append(QByteArray(4 * 1024 * 1024, 'z'));
  const QString archive = Dir.File(QStringLiteral("klamliwa.zip"));
  MakeZip(archive, {{QStringLiteral("Firma.db"), content}});
  QByteArray bytes = TestKit::ReadFile(archive);
  const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
  const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
  ASSERT_GE(local, 0);
  ASSERT_GT(central, local);
  qToLittleEndian<quint32>(100, bytes.data() + local + 22);
  qToLittleEndian<quint32>(100, bytes.data() + central + 24);
  TestKit::WriteFile(archive, bytes);
  TDbRestoreResult result;
  {
    TFreeSpaceFileOps ops(qint64(1) << 40);
    result = Restore(archive);
    EXPECT_LE(ops.Written(), 100);
  }
  EXPECT_EQ(result.Message,
            QStringLiteral("Plik kopii jest uszkodzony: rozmiar pliku Firma.db różni się od zapisanego "
                           "w archiwum"));
  ExpectOldDatabaseWhole();
  EXPECT_FALSE(QFileInfo::exists(SafetyFolder));
}

// Files the restore moves or deletes beside the database are no backups,
// whatever they hold.
TEST_F(DbFileRestore, FilesOfTheDatabaseAndOfRestoresBesideItAreNoBackups) {
  struct TCase {
    QString Name;
    QString Message;
  };
  const QString companion =
      QStringLiteral("Plik %1 jest plikiem pomocniczym SQLite bieżącej bazy danych i nie może być "
                     "plikiem kopii.");
  const QString working =
      QStringLiteral("Plik %1 jest plikiem roboczym odtwarzania bazy i nie może być plikiem kopii.");
  const TCase cases[] = {
      {QStringLiteral("Firma.db-wal"), companion},
      {QStringLiteral("Firma.db-journal"), companion},
      {QStringLiteral("Firma.db-shm"), companion},
      {QStringLiteral("Firma.db.odtwarzana"), working},
      {QStringLiteral("Firma.db.poprzednia"), working},
      {QStringLiteral("Firma.db.poprzednia.2"), working},
      {QStringLiteral("Firma.db.poprzednia.kopiowana"), working},
      {QStringLiteral("Firma.db.blokada"), working},
  };
  const QByteArray database = TestKit::ReadFile(Database);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    const QString file = Data + u'/' + c.Name;
    const bool existed = QFileInfo::exists(file);
    const QByteArray kept = existed ? TestKit::ReadFile(file) : QByteArray();
    if (!existed) {
      ASSERT_TRUE(QFile::copy(Source, file));
    } else {
      TestKit::WriteFile(file, TestKit::ReadFile(Source));
    }
    const TDbRestoreResult result = Restore(file);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, c.Message.arg(file));
    EXPECT_EQ(TestKit::ReadFile(file), TestKit::ReadFile(Source));
    EXPECT_EQ(TestKit::ReadFile(Database), database);
    if (existed)
      TestKit::WriteFile(file, kept);
    else
      QFile::remove(file);
  }
  EXPECT_EQ(Files(Data), FilesBefore);
  // The same name elsewhere is a backup like any other.
  const QString elsewhere = Dir.File(QStringLiteral("inne/Firma.db-wal"));
  QDir().mkpath(QFileInfo(elsewhere).absolutePath());
  ASSERT_TRUE(QFile::copy(Source, elsewhere));
  const TDbRestoreResult result = Restore(elsewhere);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
}

TEST_F(DbFileRestore, FoldersTheBackupsAndTheRestoreMakeArePrivate) {
  const TUmask umask(022);
  QString message;
  // A folder typed with new parents, the default "Kopie", the safety folder
  // and the folder of a database restored where none was.
  const QString typed = Dir.File(QStringLiteral("nowy/katalog/kopii"));
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database),
                                            typed + QStringLiteral("/Firma_20250303_140509.zip"), message))
      << message.toStdString();
  const QString defaults = TDbFileBackup::DefaultBackupDirectory(Database);
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(
      SqliteParams(Database), TDbFileBackup::BackupFileName(defaults, Database, AppClock::Now()), message))
      << message.toStdString();
  ASSERT_TRUE(Restore(Backup).Success);
  const QString fresh = Dir.File(QStringLiteral("nowa/baza/Firma.db"));
  ASSERT_TRUE(TDbFileBackup::RestoreDatabase(SqliteParams(fresh), Backup, {}).Success);
  for (const QString& folder :
       {Dir.File(QStringLiteral("nowy")), Dir.File(QStringLiteral("nowy/katalog")), typed, defaults,
        SafetyFolder, Dir.File(QStringLiteral("nowa")), QFileInfo(fresh).absolutePath()})
    EXPECT_EQ(Mode(folder), 0700u) << folder.toStdString();
  for (const QString& file : {typed + QStringLiteral("/Firma_20250303_140509.zip"), fresh})
    EXPECT_EQ(Mode(file), 0600u) << file.toStdString();
}

// A disk that fills (the file size limit of the process) and the library's
// English: the user reads Polish, the log gets the library's words.
TEST_F(DbFileRestore, AFullDiskAndDamagedFilesAreToldInPolish) {
  const qint64 logStart = QFile(LogFileName()).size();
  {
    // The staged copy cannot be written whole.
    const TFileSizeLimit full(8192);
    const TDbRestoreResult result = Restore(Source);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message,
              QStringLiteral("Nie można odtworzyć bazy danych: Nie można zapisać pliku %1.odtwarzana: "
                             "Plik przekroczył największy dozwolony rozmiar.")
                  .arg(Database));
  }
  ExpectOldDatabaseWhole();
  {
    // The backup's image cannot be written: SQLite's failure, with the system's reason.
    const TFileSizeLimit full(8192);
    QString message;
    EXPECT_FALSE(TDbFileBackup::BackupDatabase(
        SqliteParams(Database), Dir.File(QStringLiteral("pelny/Firma_20250303_140509.zip")), message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nie można wykonać kopii bazy danych: ")));
    EXPECT_TRUE(message.endsWith(QStringLiteral(": Plik przekroczył największy dozwolony rozmiar.")))
        << message.toStdString();
  }
  // A file with the header and nothing of a database after it.
  const QString notDatabase = Dir.File(QStringLiteral("naglowek.db"));
  TestKit::WriteFile(notDatabase, QByteArray("SQLite format 3\0", 16) + QByteArray(200, 'x'));
  EXPECT_EQ(Restore(notDatabase).Message,
            QStringLiteral("Nie można odtworzyć bazy danych: Plik nie jest bazą danych SQLite."));
  // A copy whose pages SQLite finds wrong.
  QByteArray image = TestKit::ReadFile(Source);
  const int pageSize = (uchar(image[16]) << 8) | uchar(image[17]);
  image.append(QByteArray(pageSize, '\0'));
  const quint32 pages = quint32(image.size() / pageSize);
  qToBigEndian<quint32>(pages, image.data() + 28);
  const QString damaged = Dir.File(QStringLiteral("zepsuta.db"));
  TestKit::WriteFile(damaged, image);
  EXPECT_EQ(Restore(damaged).Message,
            QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: SQLite wykrył "
                           "błędy w jej strukturze (opis w dzienniku programu)."));
  ExpectOldDatabaseWhole();
  const QString log = LogSince(logStart);
  EXPECT_TRUE(log.contains(QStringLiteral("(SQLite: file is not a database)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("nie przeszła sprawdzenia (PRAGMA quick_check): ")))
      << log.toStdString();
}

// The working files of backups into the safety folder, whatever they hold
// and however old, are no backups: refused before anything is touched,
// left as they were. A file of the user's under the restore lock's name is
// locked as it is and left there.
TEST_F(DbFileRestore, WorkingFilesOfBackupsAreNoBackupsAndStayAsTheyWere) {
  QDir().mkpath(SafetyFolder);
  const QByteArray database = TestKit::ReadFile(Source);
  const QByteArray archive = TestKit::ReadFile(Backup);
  const struct {
    const char* Name;
    const QByteArray& Content;
  } cases[] = {
      {"Firma_20250303_140000.zip.tmp", database},
      {"Firma_20250303_140000.zip.tmp-journal", database},
      {"Firma_20250303_140000_auto.zip.part", archive},
      {"Firma_20250303_140000_auto.zip.part.Ab12Cd", archive},
      {"Firma_20250303_140000_auto.zip.blokada", database},
      {"INNA_20250303_140000.ZIP.TMP", database},
  };
  const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
  for (const auto& c : cases) {
    const QString file = SafetyFolder + u'/' + QLatin1String(c.Name);
    TestKit::WriteFile(file, c.Content);
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(old, QFileDevice::FileModificationTime));
  }
  const QStringList safetyBefore = Files(SafetyFolder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = SafetyFolder + u'/' + QLatin1String(c.Name);
    const TDbRestoreResult result = Restore(file);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("Plik %1 jest plikiem roboczym tworzonej kopii bazy i nie może "
                                             "być plikiem kopii.")
                                  .arg(file));
    EXPECT_EQ(TestKit::ReadFile(file), c.Content);
    EXPECT_EQ(Files(SafetyFolder), safetyBefore);
    ExpectOldDatabaseWhole();
  }
  const QString userFile = Database + QStringLiteral(".blokada");
  TestKit::WriteFile(userFile, database);
  const TDbRestoreResult result = Restore(Backup);
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(Rows(Database), NewRows);
  EXPECT_EQ(TestKit::ReadFile(userFile), database);
}

// The safety archive renamed into place whose folder cannot be flushed is not
// known to be on the disk: the restore stops, says why, and leaves no archive
// it says it did not make.
TEST_F(DbFileRestore, ASafetyArchiveWhoseFolderCannotBeFlushedIsTakenBack) {
  class TUnflushedFolder : public TDbFileOps {
  public:
    TUnflushedFolder() { SetDbFileOps(this); }
    ~TUnflushedFolder() override { SetDbFileOps(nullptr); }
    void Replace(const QString& AFrom, const QString& ATo) override {
      if (!ATo.endsWith(u".zip")) {
        TDbFileOps::Replace(AFrom, ATo);
        return;
      }
      ASSERT_EQ(::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()), 0);
      throw EDbFileError(
          QStringLiteral("Nie można otworzyć %1: Odmowa dostępu").arg(QFileInfo(ATo).absolutePath()));
    }
  };
  TDbRestoreResult result;
  {
    const TUnflushedFolder ops;
    result = Restore(Backup);
  }
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Message,
            QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. Nie można "
                           "otworzyć %1: Odmowa dostępu")
                .arg(SafetyFolder));
  EXPECT_TRUE(result.SafetyBackupFile.isEmpty());
  EXPECT_EQ(Files(SafetyFolder), QStringList());
  EXPECT_TRUE(TDbFileBackup::GetBackupHistory(SafetyFolder, Database).isEmpty());
  ExpectOldDatabaseWhole();
}

} // namespace WASTRIX_TEST_UNIT
