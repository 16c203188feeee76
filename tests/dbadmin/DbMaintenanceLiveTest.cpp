// Runs only when WASTRIX_TEST_SQLSERVER names a server (see
// uLiveSqlServer.h); its login must be allowed to create, back up, restore
// and drop databases.

#include "uDatabase.h"
#include "uDbMaintenance.h"
#include "uLiveSqlServer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

namespace WASTRIX_TEST_UNIT {

namespace {

// Each call opens a connection of its own, so the count comes from what the server holds at that
// moment. A failed connection is only reported with EXPECT_TRUE, because ASSERT_TRUE can't be used
// in a function that returns a value; the query below is then still attempted.
qint64 Rows(const TDbConnectionParams& AParams) {
  TdmDatabase db;
  EXPECT_TRUE(db.Connect(AParams)) << db.LastError().toStdString();
  return db.GetValue(QStringLiteral("SELECT COUNT(*) FROM pozycja")).AsInt64();
}

// Adds exactly one row per call, which the counts of 1 and 2 in the test rely on. The table is
// created on the first call only, so the same helper serves the empty database and the later
// change. A failed ASSERT_TRUE leaves this helper, not the test that called it.
void AddRow(const TDbConnectionParams& AParams) {
  TdmDatabase db;
  ASSERT_TRUE(db.Connect(AParams)) << db.LastError().toStdString();
  db.ExecSQL(QStringLiteral("IF OBJECT_ID(N'pozycja') IS NULL CREATE TABLE pozycja (nazwa NVARCHAR(100))"));
  db.ExecSQL(QStringLiteral("INSERT INTO pozycja (nazwa) VALUES (:n)"), {QStringLiteral("n")},
             {QStringLiteral("Zażółć")});
}

// Cuts after the last separator of either kind, as the server may run on Windows or Linux. Without
// a separator both searches give -1, so mid(0) returns the whole text.
QString BaseName(const QString& APath) {
  return APath.mid(qMax(APath.lastIndexOf(u'\\'), APath.lastIndexOf(u'/')) + 1);
}

} // namespace

TEST(DbMaintenanceLive, CreateBackUpAndRestoreADatabase) {
  const auto live = TestKit::LiveSqlServerParams();
  if (!live)
    GTEST_SKIP() << "WASTRIX_TEST_SQLSERVER is not set";
  TDbConnectionParams params = *live;
  // A random 32-bit number as 8 zero-padded hex digits, such as WastrixTest_0000beef, keeps runs
  // that share a server apart.
  params.Database =
      QStringLiteral("WastrixTest_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));

  QString message;
  // Starts as true so that the check for false below proves the call has set it.
  bool exists = true;
  ASSERT_TRUE(TDbMaintenance::DatabaseExists(params, params.Database, exists, message))
      << message.toStdString();
  ASSERT_FALSE(exists);
  ASSERT_TRUE(TDbMaintenance::CreateDatabase(params, params.Database, message)) << message.toStdString();
  QStringList files;
  // Set up only once CreateDatabase has succeeded, so it can't drop a database that was there
  // before. It also runs when an ASSERT ends the test early, and it holds files by reference to
  // delete backups added later.
  const auto cleanUp = qScopeGuard([&] {
    QString ignored;
    for (const QString& file : files)
      TDbMaintenance::DeleteBackupFile(params, file, ignored);
    TDbConnectionParams master = params;
    // A database can't be dropped over a connection that is using it, hence master. SINGLE_USER
    // WITH ROLLBACK IMMEDIATE first throws out sessions that would block the DROP.
    master.Database = QStringLiteral("master");
    TdmDatabase db;
    if (db.Connect(master))
      db.ExecSQL(QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE; DROP DATABASE %1")
                     .arg(TDbMaintenance::QuoteName(params.Database)));
  });
  EXPECT_FALSE(TDbMaintenance::CreateDatabase(params, params.Database, message));
  ASSERT_TRUE(TDbMaintenance::DatabaseExists(params, params.Database, exists, message));
  EXPECT_TRUE(exists);
  AddRow(params);

  QString folder;
  ASSERT_TRUE(TDbMaintenance::DefaultBackupDirectory(params, folder, message)) << message.toStdString();
  ASSERT_FALSE(folder.isEmpty());
  const QString backup =
      TDbMaintenance::BackupFileName(folder, params.Database, QDateTime::currentDateTime());
  ASSERT_TRUE(TDbMaintenance::Backup(params, backup, message)) << message.toStdString();
  files.append(backup);

  QList<TDbBackupInfo> history;
  ASSERT_TRUE(TDbMaintenance::GetBackupHistory(params, history, message)) << message.toStdString();
  ASSERT_FALSE(history.isEmpty());
  EXPECT_EQ(history.first().FileName, backup);
  EXPECT_EQ(history.first().Description, params.Database + QStringLiteral(" - kopia pełna (Vid Arividur)"));
  EXPECT_GT(history.first().SizeBytes, 0);
  QStringList listed;
  ASSERT_TRUE(TDbMaintenance::ListBackupFiles(params, folder, listed, message)) << message.toStdString();
  EXPECT_TRUE(listed.contains(BaseName(backup))) << listed.join(u',').toStdString();

  // The backup holds one row and the database now two, so the row count alone tells which state a
  // restore brought back.
  AddRow(params);
  ASSERT_EQ(Rows(params), 2);
  QStringList progress;
  const TDbRestoreResult r =
      TDbMaintenance::Restore(params, backup, folder, [&](const QString& text) { progress.append(text); });
  // Noted before the check of Success, so that the clean-up also deletes the safety backup of a
  // restore that failed.
  if (!r.SafetyBackupFile.isEmpty())
    files.append(r.SafetyBackupFile);
  ASSERT_TRUE(r.Success) << r.Message.toStdString();
  EXPECT_EQ(progress.size(), 3);
  EXPECT_EQ(Rows(params), 1);
  // Back in multi-user mode: a second connection works beside a first.
  TdmDatabase first, second;
  EXPECT_TRUE(first.Connect(params)) << first.LastError().toStdString();
  EXPECT_TRUE(second.Connect(params)) << second.LastError().toStdString();
  first.Disconnect();
  second.Disconnect();

  // The safety backup holds the data of before the restore; the next one
  // must not take its name.
  const QString stamp = DbBackupTimeStamp(QDateTime::currentDateTime());
  // The name carries the time only to the second and BACKUP runs with INIT, which overwrites.
  // Within the same second the new safety backup would replace the very file being restored.
  while (DbBackupTimeStamp(QDateTime::currentDateTime()) == stamp)
    QThread::msleep(100);
  const TDbRestoreResult back = TDbMaintenance::Restore(params, r.SafetyBackupFile, folder);
  if (!back.SafetyBackupFile.isEmpty())
    files.append(back.SafetyBackupFile);
  ASSERT_TRUE(back.Success) << back.Message.toStdString();
  EXPECT_EQ(Rows(params), 2);

  ASSERT_TRUE(TDbMaintenance::DeleteBackupFile(params, backup, message)) << message.toStdString();
  listed.clear();
  ASSERT_TRUE(TDbMaintenance::ListBackupFiles(params, folder, listed, message));
  EXPECT_FALSE(listed.contains(BaseName(backup)));
}

} // namespace WASTRIX_TEST_UNIT
