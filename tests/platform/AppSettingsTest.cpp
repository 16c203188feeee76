#include "uAppSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace WASTRIX_TEST_UNIT {

namespace {
const QString Key = QStringLiteral("Software\\Vid Arividur\\Okna\\Wastrix\\TfrmLogin");
}

TEST(AppSettings, TypedValuesUnderRegistryPaths) {
  EXPECT_TRUE(AppSettings::FileName().startsWith(TestKit::Root()));
  EXPECT_FALSE(AppSettings::KeyExists(Key));
  AppSettings::WriteInteger(Key + QStringLiteral("\\"), QStringLiteral("Left"), 120);
  AppSettings::WriteString(Key, QStringLiteral("Nazwa"), QStringLiteral("Zażółć = [x]"));
  AppSettings::WriteBool(Key, QStringLiteral("Max"), true);
  AppSettings::WriteBinary(Key, QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));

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
  EXPECT_EQ(AppSettings::ValueNames(Key).size(), 4);
  EXPECT_EQ(AppSettings::SubKeys(QStringLiteral("Software\\Vid Arividur\\Okna")),
            QStringList{QStringLiteral("Wastrix")});
}

TEST(AppSettings, DeletingValuesAndKeys) {
  AppSettings::WriteInteger(Key, QStringLiteral("A"), 1);
  AppSettings::WriteInteger(Key + QStringLiteral("\\Sub"), QStringLiteral("B"), 2);
  AppSettings::DeleteValue(Key, QStringLiteral("Missing"));
  AppSettings::DeleteValue(QStringLiteral("Software\\Nothing"), QStringLiteral("X"));
  AppSettings::DeleteValue(Key, QStringLiteral("A"));
  EXPECT_FALSE(AppSettings::ValueExists(Key, QStringLiteral("A")));
  EXPECT_TRUE(AppSettings::KeyExists(Key + QStringLiteral("\\Sub")));
  AppSettings::DeleteKey(Key);
  EXPECT_FALSE(AppSettings::KeyExists(Key));
  EXPECT_FALSE(AppSettings::ValueExists(Key + QStringLiteral("\\Sub"), QStringLiteral("B")));
}

TEST(AppSettings, TryWriteBinaryReportsAFileThatCannotBeWritten) {
  const QString file = AppSettings::FileName();
  const QString kept = file + QStringLiteral(".keep");
  AppSettings::Reset();
  QFile::remove(kept);
  QFile::rename(file, kept);
  // A folder in the file's place: QSettings cannot write it.
  ASSERT_TRUE(QDir().mkpath(file));
  const QByteArray blob("\x01\x02", 2);
  EXPECT_FALSE(AppSettings::TryWriteBinary(Key, QStringLiteral("Blob"), blob));
  EXPECT_FALSE(AppSettings::ValueExists(Key, QStringLiteral("Blob")));

  ASSERT_TRUE(QDir().rmdir(file));
  EXPECT_TRUE(AppSettings::TryWriteBinary(Key, QStringLiteral("Blob"), blob));
  AppSettings::Reset();
  EXPECT_EQ(AppSettings::ReadBinary(Key, QStringLiteral("Blob")), blob);

  AppSettings::Reset();
  QFile::remove(file);
  QFile::rename(kept, file);
}

} // namespace WASTRIX_TEST_UNIT
