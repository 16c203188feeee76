#include "uAppError.h"
#include "uAtomicFile.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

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
