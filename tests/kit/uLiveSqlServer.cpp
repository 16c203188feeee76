/*
 * Builds connection parameters from environment variables, with the server's name deciding whether
 * there are any.
 */
#include "uLiveSqlServer.h"

#include <cstdlib>

namespace TestKit {

namespace {

// An unset variable gives a null pointer, which becomes an empty string.
QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

} // namespace

std::optional<TDbConnectionParams> LiveSqlServerParams() {
  TDbConnectionParams params;
  params.Server = Env("WASTRIX_TEST_SQLSERVER");
  if (params.Server.isEmpty())
    return std::nullopt;
  params.Provider = QStringLiteral("SQL Server");
  // An unset or non-numeric port becomes 0.
  params.Port = Env("WASTRIX_TEST_SQLSERVER_PORT").toInt();
  params.Database = Env("WASTRIX_TEST_SQLSERVER_DATABASE");
  params.UserName = Env("WASTRIX_TEST_SQLSERVER_USER");
  params.Password = Env("WASTRIX_TEST_SQLSERVER_PASSWORD");
  params.WindowsAuthentication = params.UserName.isEmpty();
  return params;
}

} // namespace TestKit
