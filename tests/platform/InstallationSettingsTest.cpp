#include "uInstallationSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>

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
  EXPECT_THROW(InstallationSettings::SetValue(QStringLiteral("X"), QStringLiteral("a\r\n[Y]")),
               EInstallationSettings);
}

TEST_F(InstallationSettingsTest, DamagedOrUnreadableFileIsReportedAndKept) {
  const QString file = InstallationSettings::FileName();
  struct Case {
    QByteArray Content;
  };
  const QByteArray damaged[] = {
      QByteArray("[Instalacja]\r\nSekretKontenera=abc\r\n"), // not 64 hex digits
      QByteArray("\x00\x01\x02garbage", 10),                  // not text
      QByteArray("something else entirely\r\n"),               // no section of ours
  };
  for (const QByteArray& content : damaged) {
    TestKit::WriteFile(file, content);
    try {
      InstallationSettings::ContainerSecret();
      ADD_FAILURE() << "no error for " << content.toHex().toStdString();
    } catch (const EInstallationSettings& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("uszkodzony"))) << e.Message().toStdString();
    }
    EXPECT_EQ(TestKit::ReadFile(file), content);
  }

  // A folder in place of the file cannot be read.
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));
  EXPECT_THROW(InstallationSettings::InitialAdminPassword(), EInstallationSettings);
  EXPECT_TRUE(QFileInfo(file).isDir());
  QDir(file).removeRecursively();
}

TEST_F(InstallationSettingsTest, GenerationKeepsOtherLines) {
  const QString file = InstallationSettings::FileName();
  TestKit::WriteFile(file, "[Instalacja]\nBdoHostTestowy = http://127.0.0.1:9\n");
  InstallationSettings::ContainerSecret();
  EXPECT_EQ(InstallationSettings::BdoHost(true), QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(TestKit::FileMode(file), 0600);
}
