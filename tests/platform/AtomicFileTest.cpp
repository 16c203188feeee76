#include "uAppError.h"
#include "uAtomicFile.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

TEST(AtomicFile, ReplacesContentAndSetsMode) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("a.dat"));
  AtomicFile::Write(file, "first");
  AtomicFile::Write(file, "second", 0640);
  EXPECT_EQ(TestKit::ReadFile(file), QByteArray("second"));
  EXPECT_EQ(TestKit::FileMode(file), 0640);
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()), QStringList{QStringLiteral("a.dat")});
}

TEST(AtomicFile, FailureKeepsOldFileAndLeavesNoTemporary) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("a.dat"));
  AtomicFile::Write(file, "old");

  // The target folder is a regular file: the temporary cannot be created.
  const QString notFolder = dir.File(QStringLiteral("plik"));
  TestKit::WriteFile(notFolder, "x");
  QString error;
  EXPECT_FALSE(AtomicFile::TryWrite(notFolder + QStringLiteral("/b.dat"), "new", &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można zapisać pliku \"")));

  // The target is a folder that is not empty: the rename fails after the write.
  const QString busy = dir.File(QStringLiteral("zajety"));
  TestKit::WriteFile(busy + QStringLiteral("/inside"), "x");
  EXPECT_THROW(AtomicFile::Write(busy, "new"), EFileWriteError);

  EXPECT_EQ(TestKit::ReadFile(file), QByteArray("old"));
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()),
            (QStringList{QStringLiteral("a.dat"), QStringLiteral("plik"), QStringLiteral("zajety")}));
}

namespace {

// A file of the folder, as old as given.
QString Leave(const TTempDir& ADir, const char* AName, int AAgeSeconds) {
  const QString path = ADir.File(QString::fromLatin1(AName));
  TestKit::WriteFile(path, QByteArray(1000, 'x'));
  const timespec times[2] = {{::time(nullptr) - AAgeSeconds, 0}, {::time(nullptr) - AAgeSeconds, 0}};
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
  return path;
}

} // namespace

TEST(AtomicFile, TheNextWriteRemovesWhatKilledWritesLeftBehind) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("a.dat"));
  const auto leave = [&](const char* name, int ageSeconds) { return Leave(dir, name, ageSeconds); };
  leave(".a.dat.Ab12Cd", 600);
  leave(".a.dat.Ef34Gh", 3600);
  // Still being written by another program: it holds the lock.
  const QString live = leave(".a.dat.Ij56Kl", 600);
  const int holder = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  leave(".a.dat.Mn78Op", 0);   // just created: its writer may not hold the lock yet
  leave(".b.dat.Qr90St", 600); // another target's
  leave(".a.dat.Uv12", 600);   // not a name of ours
  leave("a.dat.Wx34Yz", 600);

  AtomicFile::Write(file, "new");
  ::close(holder);
  EXPECT_EQ(TestKit::ReadFile(file), QByteArray("new"));
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()),
            (QStringList{QStringLiteral(".a.dat.Ij56Kl"), QStringLiteral(".a.dat.Mn78Op"),
                         QStringLiteral(".a.dat.Uv12"), QStringLiteral(".b.dat.Qr90St"),
                         QStringLiteral("a.dat"), QStringLiteral("a.dat.Wx34Yz")}));
}

TEST(AtomicFile, WhatKilledWritesOfAFileAndItsCopiesLeftIsRemovedWithoutAWrite) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("a.dat"));
  Leave(dir, ".a.dat.Ab12Cd", 600);
  Leave(dir, ".a.dat.bak.Ef34Gh", 600);
  Leave(dir, ".a.dat.1.bak.Ij56Kl", 600);
  Leave(dir, ".a.dat.Mn78Op", 0);     // just created
  Leave(dir, ".a.dat.bak.Qr90", 600); // not a name of ours
  Leave(dir, ".a.datx.St12Uv", 600);  // another target's
  Leave(dir, ".b.dat.Wx34Yz", 600);
  const QString live = Leave(dir, ".a.dat.bak.Ab56Cd", 600);
  const int holder = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  AtomicFile::RemoveStaleTemporaries(file);
  ::close(holder);
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()),
            (QStringList{QStringLiteral(".a.dat.Mn78Op"), QStringLiteral(".a.dat.bak.Ab56Cd"),
                         QStringLiteral(".a.dat.bak.Qr90"), QStringLiteral(".a.datx.St12Uv"),
                         QStringLiteral(".b.dat.Wx34Yz")}));
  EXPECT_FALSE(QFile::exists(file));
}

// Both ways of the rename that never replaces: the kernel's flag and, for
// file systems without it, a second link and the removal of the old name.
TEST(AtomicFile, ARenameWithoutReplaceNeverReplacesAnything) {
  for (const auto rename : {&AtomicFile::RenameNoReplace, &AtomicFile::LinkRenameNoReplace}) {
    TTempDir dir;
    const QString from = dir.File(QStringLiteral("a")), to = dir.File(QStringLiteral("b"));
    TestKit::WriteFile(from, "a");
    TestKit::WriteFile(to, "b");
    // An existing file, and a link that leads nowhere, stay as they are.
    EXPECT_EQ(rename(from, to), EEXIST);
    EXPECT_EQ(TestKit::ReadFile(to), QByteArray("b"));
    const QString dangling = dir.File(QStringLiteral("zerwane"));
    ASSERT_EQ(::symlink("brak", QFile::encodeName(dangling).constData()), 0);
    EXPECT_EQ(rename(from, dangling), EEXIST);
    EXPECT_EQ(TestKit::ReadFile(from), QByteArray("a"));
    // A free name takes the file and the old name goes.
    EXPECT_EQ(rename(from, dir.File(QStringLiteral("c"))), 0);
    EXPECT_EQ(TestKit::ReadFile(dir.File(QStringLiteral("c"))), QByteArray("a"));
    EXPECT_EQ(TestKit::ReadFile(to), QByteArray("b"));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(rename(from, dir.File(QStringLiteral("d"))), ENOENT);
  }
}

} // namespace WASTRIX_TEST_UNIT
