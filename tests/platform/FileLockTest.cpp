// The lock between programs on a lock file: made private and exclusively,
// held against a second holder, asked about without being taken, and removed
// only when a lock made it.

#include "uFileLock.h"

#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

namespace WASTRIX_TEST_UNIT {

namespace {

unsigned ModeOf(const QString& AFile) {
  struct stat info {};
  return ::stat(QFile::encodeName(AFile).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(FileLock, OneHolderAtATimeAPrivateFileAndNothingLeft) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("Firma.db.blokada"));
  const mode_t old = ::umask(022);
  TFileLock first(file);
  ASSERT_TRUE(first.TryTake());
  ::umask(old);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_TRUE(TFileLock::IsHeld(file));
  EXPECT_TRUE(TFileLock::IsLockFile(file));
  // Asking did not take it: the holder still holds, a second one is refused.
  TFileLock second(file);
  EXPECT_FALSE(second.TryTake(0));
  EXPECT_FALSE(second.TryTake(50));
  first.Release();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(TFileLock::IsHeld(file));
  ASSERT_TRUE(second.TryTake(0));
  second.Release();
  EXPECT_FALSE(QFile::exists(file));
}

TEST(FileLock, OnlyAFileALockMadeGoes) {
  TTempDir dir;
  const struct {
    const char* Name;
    QByteArray Content;
    bool Goes;
  } cases[] = {
      // Left by a holder that was killed: marked, or not yet marked.
      {"znacznik", "Plik blokady programu Wastrix.\n", true},
      {"pusty", QByteArray(), true},
      // A file of the user's that happens to have the name.
      {"kopia bazy", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'), false},
      {"notatka", "Plik blokady programu Wastrix.\nmoje uwagi", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = dir.File(QString::fromUtf8(c.Name));
    TestKit::WriteFile(file, c.Content);
    {
      TFileLock lock(file);
      ASSERT_TRUE(lock.TryTake(0));
      EXPECT_TRUE(TFileLock::IsHeld(file));
    }
    EXPECT_EQ(QFile::exists(file), !c.Goes);
    if (!c.Goes) {
      EXPECT_EQ(TestKit::ReadFile(file), c.Content);
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
