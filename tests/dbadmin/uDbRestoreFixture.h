#pragma once
// The fixture of the restore tests and the helpers they share.

#include "uAppClock.h"
#include "uDbAdminTestKit.h"
#include "uDbFileBackup.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

// The permission bits of a file, 0 when it cannot be read.
inline unsigned Mode(const QString& AFile) {
  struct stat info {};
  return ::stat(QFile::encodeName(AFile).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The umask of an office's machine for the life of the object.
class TUmask {
public:
  explicit TUmask(mode_t AMask) : FOld(::umask(AMask)) {}
  ~TUmask() { ::umask(FOld); }
  TUmask(const TUmask&) = delete;
  TUmask& operator=(const TUmask&) = delete;

private:
  mode_t FOld;
};

// The current database "dane/Firma.db" with companions SQLite leaves alone
// (an empty "-journal", a "-shm" without a WAL), and a backup of other rows.
class DbFileRestore : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(Data);
    DbAdminKit::MakeDatabase(Database, 30, QStringLiteral("stare"));
    OldRows = DbAdminKit::Rows(Database);
    TestKit::WriteFile(Database + QStringLiteral("-journal"), QByteArray());
    TestKit::WriteFile(Database + QStringLiteral("-shm"), "pamięć");
    DbAdminKit::MakeDatabase(Source, 12, QStringLiteral("z kopii"));
    NewRows = DbAdminKit::Rows(Source);
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(DbAdminKit::SqliteParams(Source), Backup, message))
        << message.toStdString();
    FilesBefore = DbAdminKit::Files(Data);
  }

  TDbRestoreResult Restore(const QString& backup) {
    return TDbFileBackup::RestoreDatabase(DbAdminKit::SqliteParams(Database), backup, SafetyFolder,
                                          [this](const QString& step) { Steps.append(step); });
  }
  QString SafetyName() const {
    return SafetyFolder + QStringLiteral("/Firma_20250303_140509_przed_odtworzeniem.zip");
  }
  // The old database is at its name with its rows and its companions.
  void ExpectOldDatabaseWhole() {
    EXPECT_EQ(DbAdminKit::Files(Data), FilesBefore);
    EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral("-shm")), QByteArray("pamięć"));
    EXPECT_EQ(TestKit::ReadFile(Database + QStringLiteral("-journal")), QByteArray());
    EXPECT_EQ(DbAdminKit::Rows(Database), OldRows);
  }

  TTempDir Dir;
  TFakeClock Clock{QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))};
  const QString Data = Dir.File(QStringLiteral("dane"));
  const QString Database = Data + QStringLiteral("/Firma.db");
  const QString Source = Dir.File(QStringLiteral("zrodlo/Firma.db"));
  const QString Backup = Dir.File(QStringLiteral("kopie/Firma_20250301_120000.zip"));
  const QString SafetyFolder = Dir.File(QStringLiteral("bezpieczne"));
  QStringList OldRows, NewRows, FilesBefore, Steps;
};
