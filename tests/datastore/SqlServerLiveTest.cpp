// Runs only when WASTRIX_TEST_SQLSERVER names a server (see uLiveSqlServer.h).

#include "uDatabase.h"
#include "uLiveSqlServer.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

// The whole test runs on one connection, because the temporary table #w and the session-owned lock
// below both belong to the SQL Server session that made them.
TEST(SqlServerLive, RunsTheProgramsSqlThroughTheDriver) {
  const auto live = TestKit::LiveSqlServerParams();
  if (!live)
    GTEST_SKIP() << "WASTRIX_TEST_SQLSERVER is not set";
  TDbConnectionParams params = *live;
  if (params.Database.isEmpty())
    params.Database = QStringLiteral("tempdb");

  TdmDatabase db;
  ASSERT_TRUE(db.Connect(params)) << db.LastError().toStdString();
  // SESSIONPROPERTY gives 1 for an option that is on; SQL Server requires all six to be on for
  // work with indexed views and indexes on computed columns.
  for (const char* option : {"ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ARITHABORT",
                             "CONCAT_NULL_YIELDS_NULL", "QUOTED_IDENTIFIER"})
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT SESSIONPROPERTY(:o)"), {QStringLiteral("o")},
                          {QString::fromLatin1(option)})
                  .AsInt64(),
              1)
        << option;

  db.ExecSQL(QStringLiteral("CREATE TABLE #w (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                            "t NVARCHAR(MAX), ts DATETIME2, f BIT, b BIGINT, d FLOAT, bl VARBINARY(MAX))"));
  const QDateTime when(QDate(2026, 3, 29), QTime(2, 30, 15, 250));
  // 18 characters plus 5000 make 5018, past the 4000 that a sized NVARCHAR can hold, so the value
  // needs the MAX type.
  const QString text = QStringLiteral("Zażółć gęślą jaźń ") + QString(5000, QLatin1Char('x'));
  // The length is given because the first byte is zero: read as a C string, the array would be
  // empty.
  const QByteArray bytes("\x00\x01\xff", 3);
  auto insert =
      db.NewQuery(QStringLiteral("INSERT INTO #w (t, ts, f, b, d, bl) VALUES (:t, :ts, :f, :b, :d, :bl)"));
  insert->SetParam(u"t", text);
  insert->SetParam(u"ts", when);
  insert->SetParam(u"f", true);
  // This is 2^53 + 1; a detour through double would give 9007199254740992.
  insert->SetParam(u"b", Q_INT64_C(9007199254740993));
  insert->SetParam(u"d", 0.1);
  insert->SetParam(u"bl", bytes);
  EXPECT_EQ(insert->ExecInsert(), 1);
  const auto row = db.OpenQuery(QStringLiteral("SELECT t, ts, f, b, d, bl FROM #w WHERE id = :id"),
                                {QStringLiteral("id")}, {1});
  ASSERT_FALSE(row->Eof());
  EXPECT_EQ(row->Field(0).AsText(), text);
  EXPECT_EQ(row->Field(1).AsDateTime(), when);
  EXPECT_TRUE(row->Field(2).AsBool());
  EXPECT_EQ(row->Field(3).AsInt64(), Q_INT64_C(9007199254740993));
  // FLOAT is a 53-bit double in SQL Server, so 0.1 must come back bit for bit.
  EXPECT_EQ(row->Field(4).AsDouble(), 0.1);
  EXPECT_EQ(row->Field(5).AsBytes(), bytes);

  db.StartTransaction();
  db.ExecSQL(QStringLiteral("DELETE FROM #w"));
  db.Rollback();
  EXPECT_EQ(db.GetValue(QStringLiteral("SELECT COUNT(*) FROM #w")).AsInt64(), 1);

  // sp_getapplock returns 0 or 1 when the lock is granted and a negative number otherwise; a
  // timeout of 0 means no waiting. A session lock outlives transactions, hence the explicit
  // release.
  const QString lock =
      QStringLiteral("DECLARE @r INT; EXEC @r = sp_getapplock @Resource = :zasob, @LockMode = 'Exclusive', "
                     "@LockOwner = 'Session', @LockTimeout = 0; SELECT @r");
  EXPECT_GE(db.GetValue(lock, {QStringLiteral("zasob")}, {QStringLiteral("wastrix-test")}).AsInt64(), 0);
  db.ExecSQL(QStringLiteral("EXEC sp_releaseapplock @Resource = :zasob, @LockOwner = 'Session'"),
             {QStringLiteral("zasob")}, {QStringLiteral("wastrix-test")});

  QStringList list;
  QString error;
  EXPECT_TRUE(TdmDatabase::GetDatabaseList(params, list, error)) << error.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("master")));
}

} // namespace WASTRIX_TEST_UNIT
