/*
 * Checks the settings file kept under the program's folder: when it is created, what is written
 * into it, and what happens when it cannot be read or its folder cannot be written. The tests call
 * InstallationSettings and then compare the file's bytes and mode or the error messages. They
 * share one path, so the fixture removes the file before and after each test; the last two point
 * the program path at a temporary folder instead.
 */
#include "uAppPaths.h"
#include "uFolderKit.h"
#include "uInstallationSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace WASTRIX_TEST_UNIT {

namespace {

class InstallationSettingsTest : public ::testing::Test {
protected:
  void SetUp() override { QFile::remove(InstallationSettings::FileName()); }
  void TearDown() override { QFile::remove(InstallationSettings::FileName()); }
};

} // namespace

TEST_F(InstallationSettingsTest, GeneratedOnceAndStable) {
  const QString file = InstallationSettings::FileName();
  EXPECT_EQ(file, TestKit::ProgramFolder() + QStringLiteral("/Wastrix_Instalacja.ini"));
  EXPECT_FALSE(QFile::exists(file));

  // The first request for the secret creates the file, as FileName alone makes nothing. The 32
  // bytes are stored as 64 hex digits, which the last check looks for in the text.
  const QByteArray secret = InstallationSettings::ContainerSecret().ToByteArray();
  ASSERT_EQ(secret.size(), 32);
  EXPECT_EQ(TestKit::FileMode(file), 0600);
  const QString password = InstallationSettings::InitialAdminPassword();
  EXPECT_GE(password.size(), 12);

  EXPECT_EQ(InstallationSettings::ContainerSecret().ToByteArray(), secret);
  EXPECT_EQ(InstallationSettings::InitialAdminPassword(), password);
  const QByteArray text = TestKit::ReadFile(file);
  EXPECT_TRUE(text.startsWith("[Instalacja]\r\n"));
  EXPECT_TRUE(text.contains(secret.toHex()));
}

TEST_F(InstallationSettingsTest, DefaultsAndGivenValues) {
  EXPECT_EQ(InstallationSettings::BdoHost(false), QStringLiteral("rejestr-bdo.mos.gov.pl"));
  EXPECT_EQ(InstallationSettings::BdoHost(true), QStringLiteral("test-bdo.mos.gov.pl"));
  EXPECT_TRUE(InstallationSettings::MessagePublicKey().isEmpty());
  InstallationSettings::SetValue(QString::fromLatin1(InstallationSettings::KeyBdoHostTest),
                                 QStringLiteral("http://127.0.0.1:8123"));
  EXPECT_EQ(InstallationSettings::BdoHost(true), QStringLiteral("http://127.0.0.1:8123"));
  // A line break in a value would end its line, and [Y] would be read back as a section of its
  // own, so SetValue must refuse it.
  EXPECT_THROW(InstallationSettings::SetValue(QStringLiteral("X"), QStringLiteral("a\r\n[Y]")),
               EInstallationSettings);
}

TEST_F(InstallationSettingsTest, DamagedOrUnreadableFileIsReportedAndKept) {
  const QString file = InstallationSettings::FileName();
  struct Case {
    QByteArray Content;
  };
  // The second sample gives its length, 3 control bytes and 7 letters, because it starts with a
  // zero byte, where a constructor taking just a C string would stop.
  const QByteArray damaged[] = {
      QByteArray("[Instalacja]\r\nSekretKontenera=abc\r\n"), // not 64 hex digits
      QByteArray("\x00\x01\x02garbage", 10),                 // not text
      QByteArray("something else entirely\r\n"),             // no section of ours
  };
  for (const QByteArray& content : damaged) {
    TestKit::WriteFile(file, content);
    try {
      InstallationSettings::ContainerSecret();
      ADD_FAILURE() << "no error for " << content.toHex().toStdString();
    } catch (const EInstallationSettings& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("uszkodzony"))) << e.Message().toStdString();
    }
    // The bytes must be unchanged: a file that cannot be understood is reported, not written over
    // with a new secret.
    EXPECT_EQ(TestKit::ReadFile(file), content);
  }

  // A folder in place of the file cannot be read.
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));
  EXPECT_THROW(InstallationSettings::InitialAdminPassword(), EInstallationSettings);
  EXPECT_TRUE(QFileInfo(file).isDir());
  // TearDown's QFile::remove does not delete a folder, so without this line the path would stay
  // taken for the tests that follow.
  QDir(file).removeRecursively();
}

TEST_F(InstallationSettingsTest, GenerationKeepsOtherLines) {
  const QString file = InstallationSettings::FileName();
  TestKit::WriteFile(file, "[Instalacja]\nBdoHostTestowy = http://127.0.0.1:9\n");
  InstallationSettings::ContainerSecret();
  EXPECT_EQ(InstallationSettings::BdoHost(true), QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(TestKit::FileMode(file), 0600);
}

TEST_F(InstallationSettingsTest, RewritingKeepsCommentsAndRepeatedSections) {
  const QString file = InstallationSettings::FileName();
  const QByteArray before =
      "; ustawienia tej instalacji\r\n[Instalacja]\r\n; host testowy\r\n"
      "BdoHostTestowy=http://127.0.0.1:9\r\n\r\n[Inne]\r\nA=1\r\n[Instalacja]\r\nB=2\r\n";
  TestKit::WriteFile(file, before);
  const QByteArray secret = InstallationSettings::ContainerSecret().ToByteArray().toHex();
  // The new key follows the last entry of the first [Instalacja] and precedes the blank line; the
  // repeated section with B=2 stays as it is.
  const QByteArray after = "; ustawienia tej instalacji\r\n[Instalacja]\r\n; host testowy\r\n"
                           "BdoHostTestowy=http://127.0.0.1:9\r\nSekretKontenera=" +
                           secret + "\r\n\r\n[Inne]\r\nA=1\r\n[Instalacja]\r\nB=2\r\n";
  EXPECT_EQ(TestKit::ReadFile(file), after);
  InstallationSettings::SetValue(QString::fromLatin1(InstallationSettings::KeyBdoHostTest),
                                 QStringLiteral("http://127.0.0.1:10"));
  QByteArray changed = after;
  changed.replace("127.0.0.1:9", "127.0.0.1:10");
  EXPECT_EQ(TestKit::ReadFile(file), changed);
}

TEST_F(InstallationSettingsTest, ALinkToNothingIsRefusedNotReplaced) {
  const QString file = InstallationSettings::FileName();
  // The link sits at the settings path and names a target that does not exist. QFileInfo::exists
  // follows links and so gives false below, while isSymLink shows that the link itself is still
  // there.
  ASSERT_TRUE(QFile::link(file + QStringLiteral(".nieistniejacy"), file));
  try {
    InstallationSettings::ContainerSecret();
    ADD_FAILURE() << "no error";
  } catch (const EInstallationSettings& e) {
    EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
  }
  EXPECT_TRUE(QFileInfo(file).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(file));
}

namespace {} // namespace

TEST_F(InstallationSettingsTest, SettingsBesideAReadOnlyProgramAreReadThere) {
  TTempDir dir;
  const QString folder = dir.File(QStringLiteral("program"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray hex(64, 'a');
  TestKit::WriteFile(folder + QStringLiteral("/Wastrix_Instalacja.ini"),
                     "[Instalacja]\r\nSekretKontenera=" + hex + "\r\n");
  TProgramFileScope program(folder + QStringLiteral("/Wastrix"));
  // The settings file has to be written before the folder turns read-only. Locals end in reverse
  // order, so readOnly ends before dir, which holds the folder.
  TImmutableFolder readOnly(folder);
  if (!readOnly.On())
    GTEST_SKIP() << "the file system cannot make a folder read-only for this user";
  EXPECT_EQ(InstallationSettings::FileName(), folder + QStringLiteral("/Wastrix_Instalacja.ini"));
  EXPECT_EQ(InstallationSettings::ContainerSecret().ToByteArray().toHex(), hex);
  EXPECT_TRUE(InstallationSettings::BdoHost(true).contains(QStringLiteral("test-bdo.mos.gov.pl")));
}

TEST_F(InstallationSettingsTest, AFallbackFolderThatCannotBeMadeIsNamed) {
  TTempDir dir;
  const QString folder = dir.File(QStringLiteral("program"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString fallback = AppPaths::UserConfigFolder() + QStringLiteral("/Wastrix");
  if (QFileInfo::exists(fallback))
    GTEST_SKIP() << "the fallback folder exists already";
  TProgramFileScope program(folder + QStringLiteral("/Wastrix"));
  TImmutableFolder readOnly(folder);
  if (!readOnly.On())
    GTEST_SKIP() << "the file system cannot make a folder read-only for this user";
  ASSERT_TRUE(QDir().mkpath(AppPaths::UserConfigFolder()));
  // With no settings file beside the program and that folder read-only, the settings go to the
  // fallback folder. A plain file under its name makes creating the folder fail, and the message
  // must name that path.
  TestKit::WriteFile(fallback, "x"); // a file where the folder would go
  try {
    InstallationSettings::ContainerSecret();
    ADD_FAILURE() << "no error";
  } catch (const EInstallationSettings& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Nie można utworzyć katalogu ustawień instalacji \"%1\".").arg(fallback));
  }
  QFile::remove(fallback);
}

} // namespace WASTRIX_TEST_UNIT
