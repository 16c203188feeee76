#pragma once
// A SQLite database in a temporary folder holding only the program
// parameters, for the tests of the settings kept there.

#include "uDbMigrations.h"
#include "uDbTestKit.h"
#include "uProgramParameters.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <memory>

struct TParametersDatabase {
  // Call from SetUp (ASSERT needs a void function).
  void Open() {
    Db = TestKit::OpenSqlite(DataDir.File(QStringLiteral("Wastrix.db")));
    TDbMigrator migrator;
    RegisterProgramParameterMigrations(migrator);
    QString error;
    ASSERT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Parameters = std::make_unique<TProgramParameters>(Db.get());
  }
  TTempDir DataDir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TProgramParameters> Parameters;
};
