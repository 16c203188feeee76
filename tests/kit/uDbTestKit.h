#pragma once
// Helpers of the database tests: SQLite files in temporary folders and the
// message of a raised error.

#include "uAppError.h"
#include "uDbConnection.h"
#include "uDbQuery.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace TestKit {

// The message of the EAppError that `work` raises, "<no error>" when it raises none.
std::string RaisedMessage(const std::function<void()>& work);

// A connected SQLite connection to a file (created when missing).
std::unique_ptr<TDbConnection> OpenSqlite(const QString& file, const QStringList& options = {});

// Runs a statement without parameters.
void ExecSql(TDbConnection& connection, const QString& sql);
// The first column of the first row of a statement without parameters.
TDbValue SqlValue(TDbConnection& connection, const QString& sql);

} // namespace TestKit
