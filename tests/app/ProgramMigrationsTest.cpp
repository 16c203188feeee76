/*
 * Registers the program's migration modules in a migrator and runs them on a new SQLite file,
 * checking that a repeated registration adds nothing and that no migration stays pending after the
 * run.
 */
#include "uDbTestKit.h"
#include "uProgramMigrations.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

TEST(ProgramMigrations, ModulesRegisterOnceInTheirOrder) {
  TDbMigrator migrator;
  RegisterProgramMigrations(migrator);
  const int count = migrator.Count();
  RegisterProgramMigrations(migrator);
  EXPECT_EQ(migrator.Count(), count);
  for (const TProgramMigrationModule& module : ProgramMigrationModules())
    EXPECT_TRUE(migrator.HasModule(QString::fromUtf16(module.Name)));

  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("baza.db")));
  QStringList pending;
  migrator.GetPending(*db, pending);
  ASSERT_FALSE(pending.isEmpty());
  // The log table has to head the pending list, which pins where the order starts.
  EXPECT_EQ(pending.first(), u"Log v1 - Tabela logu programu");
  QString error;
  ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
  migrator.GetPending(*db, pending);
  EXPECT_TRUE(pending.isEmpty());
}

} // namespace WASTRIX_TEST_UNIT
