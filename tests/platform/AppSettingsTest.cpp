/*
 * Checks the settings store together with the file behind it: typed values under backslash paths,
 * deletion, a write that fails, the file's mode and a change made from outside. The tests share
 * that one file and the key below, so what one leaves there is met by the next. Where Reset stands
 * between a write and a read, the value has to come from the file and not from memory.
 */
#include "uAppSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace WASTRIX_TEST_UNIT {

namespace {
const QString Key = QStringLiteral("Software\\Vid Arividur\\Okna\\Wastrix\\TfrmLogin");

// A file that cannot be examined gives 0, which never equals the expected 0600, so a missing file
// fails the check too.
unsigned ModeOf(const QString& AFile) {
  struct stat info {};
  return ::stat(QFile::encodeName(AFile).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}
} // namespace

TEST(AppSettings, TypedValuesUnderRegistryPaths) {
  EXPECT_TRUE(AppSettings::FileName().startsWith(TestKit::Root()));
  // The key must be absent here, so this test cannot run after one that leaves values under it.
  EXPECT_FALSE(AppSettings::KeyExists(Key));
  // The path ends in a backslash here, while the reads below leave it out: both spellings must
  // lead to the same key.
  AppSettings::WriteInteger(Key + QStringLiteral("\\"), QStringLiteral("Left"), 120);
  // The equals sign, the brackets and the Polish letters could be misread in an INI file, so they
  // must survive the writing and the fresh read.
  AppSettings::WriteString(Key, QStringLiteral("Nazwa"), QStringLiteral("Zażółć = [x]"));
  AppSettings::WriteBool(Key, QStringLiteral("Max"), true);
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  AppSettings::WriteBinary(Key, QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));

  // Nothing was written to this parent directly; it exists because a key below it holds values.
  EXPECT_TRUE(AppSettings::KeyExists(QStringLiteral("Software\\Vid Arividur\\Okna")));
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Left"), -1), 120);
  EXPECT_EQ(AppSettings::ReadString(Key, QStringLiteral("Nazwa")), QStringLiteral("Zażółć = [x]"));
  EXPECT_TRUE(AppSettings::ReadBool(Key, QStringLiteral("Max"), false));
  EXPECT_EQ(AppSettings::ReadBinary(Key, QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));

  // A value of another type reads as the default.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Nazwa"), 7), 7);
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Brak"), 7), 7);
  EXPECT_FALSE(AppSettings::ReadBool(Key, QStringLiteral("Nazwa"), false));
  EXPECT_TRUE(AppSettings::ReadBinary(Key, QStringLiteral("Left")).isEmpty());

  // What is written survives a fresh read of the file.
  AppSettings::Reset();
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Left"), -1), 120);
  // The four are Left, Nazwa, Max and Blob: reading the absent Brak with a default must not create
  // it.
  EXPECT_EQ(AppSettings::ValueNames(Key).size(), 4);
  EXPECT_EQ(AppSettings::SubKeys(QStringLiteral("Software\\Vid Arividur\\Okna")),
            QStringList{QStringLiteral("Wastrix")});
}

TEST(AppSettings, DeletingValuesAndKeys) {
  AppSettings::WriteInteger(Key, QStringLiteral("A"), 1);
  AppSettings::WriteInteger(Key + QStringLiteral("\\Sub"), QStringLiteral("B"), 2);
  // Deleting a value that is absent, or one under a key that is absent, must pass quietly and
  // leave the others alone.
  AppSettings::DeleteValue(Key, QStringLiteral("Missing"));
  AppSettings::DeleteValue(QStringLiteral("Software\\Nothing"), QStringLiteral("X"));
  AppSettings::DeleteValue(Key, QStringLiteral("A"));
  EXPECT_FALSE(AppSettings::ValueExists(Key, QStringLiteral("A")));
  // The key has no value of its own left, yet its subkey must outlive the deletion above.
  // DeleteKey below then takes the subkey along.
  EXPECT_TRUE(AppSettings::KeyExists(Key + QStringLiteral("\\Sub")));
  AppSettings::DeleteKey(Key);
  EXPECT_FALSE(AppSettings::KeyExists(Key));
  EXPECT_FALSE(AppSettings::ValueExists(Key + QStringLiteral("\\Sub"), QStringLiteral("B")));
}

TEST(AppSettings, TryWriteBinaryReportsAFileThatCannotBeWritten) {
  const QString file = AppSettings::FileName();
  const QString kept = file + QStringLiteral(".keep");
  AppSettings::Reset();
  // QFile::rename does not replace an existing file, so a copy left by an earlier run has to go
  // before the settings file can be set aside.
  QFile::remove(kept);
  QFile::rename(file, kept);
  // A folder in the file's place: QSettings cannot write it.
  ASSERT_TRUE(QDir().mkpath(file));
  const QByteArray blob("\x01\x02", 2);
  EXPECT_FALSE(AppSettings::TryWriteBinary(Key, QStringLiteral("Blob"), blob));
  // A failed write must not leave the value readable from memory, or the program would show a
  // setting that is lost at the next start.
  EXPECT_FALSE(AppSettings::ValueExists(Key, QStringLiteral("Blob")));

  // rmdir removes only an empty folder, so this also shows that the failed write left nothing
  // inside it.
  ASSERT_TRUE(QDir().rmdir(file));
  EXPECT_TRUE(AppSettings::TryWriteBinary(Key, QStringLiteral("Blob"), blob));
  AppSettings::Reset();
  EXPECT_EQ(AppSettings::ReadBinary(Key, QStringLiteral("Blob")), blob);

  // What is held in memory belongs to the file about to be removed, so it is dropped before the
  // earlier file returns to its place.
  AppSettings::Reset();
  QFile::remove(file);
  QFile::rename(kept, file);
}

// The file is kept as the program's other files are: private, whole, and
// with nothing of the write left beside it; one a version before left
// readable to others becomes private at the next change.
TEST(AppSettings, TheFileIsPrivateAndNothingOfAWriteStaysBesideIt) {
  const QString file = AppSettings::FileName();
  const QString folder = QFileInfo(file).absolutePath();
  const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  AppSettings::Reset();
  QFile::remove(file);
  // With this mask a file created in the usual way would get 0644, so the 0600 expected below must
  // come from the program itself and not from the tester's own mask.
  const mode_t old = ::umask(022);
  AppSettings::WriteInteger(Key, QStringLiteral("Left"), 1);
  AppSettings::WriteString(Key, QStringLiteral("Nazwa"), QStringLiteral("Łódź"));
  AppSettings::Flush();
  EXPECT_EQ(ModeOf(file), 0600u);
  QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  // The settings file may or may not have existed when the first list was taken, so its name is
  // left out of both lists and only other files can make them differ.
  after.removeAll(QStringLiteral("Rejestr.ini"));
  QStringList kept = before;
  kept.removeAll(QStringLiteral("Rejestr.ini"));
  EXPECT_EQ(after, kept);

  // Opens the file to everyone's reading (0644), so that the next write has a mode to correct.
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther));
  AppSettings::WriteInteger(Key, QStringLiteral("Left"), 2);
  ::umask(old);
  EXPECT_EQ(ModeOf(file), 0600u);
  // The file holds the values in its own format, for the next program.
  const QByteArray text = TestKit::ReadFile(file);
  EXPECT_TRUE(text.contains("Left=2")) << text.toStdString();
  AppSettings::Reset();
  EXPECT_EQ(AppSettings::ReadString(Key, QStringLiteral("Nazwa")), u"Łódź");
  AppSettings::DeleteKey(Key);
}

// What another program wrote to the file is read, and a change of this one
// keeps it.
TEST(AppSettings, AnotherProgramsChangeIsReadAndKept) {
  AppSettings::WriteInteger(Key, QStringLiteral("Left"), 1);
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Left"), -1), 1);
  // The other program replaces the file, as each program writes it.
  const QString file = AppSettings::FileName();
  QByteArray text = TestKit::ReadFile(file);
  // The key's line with its group's path ("Vid%20Arividur\\Okna\\...\\Left=1").
  const qsizetype at = text.indexOf("\\Left=1");
  ASSERT_GT(at, 0) << text.toStdString();
  // lastIndexOf gives -1 when no line break comes before, so adding 1 yields 0 and the first line
  // of the file works as well.
  const qsizetype lineStart = text.lastIndexOf('\n', at) + 1;
  // The length counts the backslash at the match: for a line starting at 10 and a match at 40, 31
  // characters are taken, and the path ends in the backslash.
  const QByteArray path = text.mid(lineStart, at + 1 - lineStart);
  text.replace(path + "Left=1", path + "Left=5\n" + path + "Top=7");
  TestKit::WriteFile(file + QStringLiteral(".inny"), text);
  // The rename swaps the whole file in one step, so a reader meets either the old text or the new
  // one, never a half.
  ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".inny")).constData(),
                     QFile::encodeName(file).constData()),
            0);
  // There is no Reset before this read: the store has to notice by itself that the file was
  // replaced.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Left"), -1), 5);
  AppSettings::WriteInteger(Key, QStringLiteral("Width"), 300);
  AppSettings::Reset();
  // Top was written only by the other program, so finding it after Reset shows that writing Width
  // did not put an older state back over the file.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Top"), -1), 7);
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("Width"), -1), 300);
  AppSettings::DeleteKey(Key);
}

} // namespace WASTRIX_TEST_UNIT
