/*
 * Opens SQLite connections from a file name and options and runs single statements on them, each
 * through a query object of its own; RaisedMessage turns an EAppError into text and lets other
 * exceptions pass.
 */
#include "uDbTestKit.h"

namespace TestKit {

std::string RaisedMessage(const std::function<void()>& work) {
  try {
    work();
  } catch (const EAppError& e) {
    return e.Message().toStdString();
  }
  return "<no error>";
}

std::unique_ptr<TDbConnection> OpenSqlite(const QString& file, const QStringList& options) {
  auto connection = std::make_unique<TDbConnection>();
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = file;
  settings.Options = options;
  settings.Options.append(QStringLiteral("SQLite.ForceCreateDatabase=True"));
  connection->SetSettings(settings);
  connection->Connect();
  return connection;
}

void ExecSql(TDbConnection& connection, const QString& sql) { TDbQuery(connection, sql).ExecSQL(); }

TDbValue SqlValue(TDbConnection& connection, const QString& sql) {
  TDbQuery query(connection, sql);
  query.Open();
  // A statement without rows gives a default TDbValue instead of reading a field past the end.
  return query.Eof() ? TDbValue() : query.Field(0);
}

} // namespace TestKit
