#pragma once
// The ODBC back end (unixODBC, wide-character calls). The provider "SQL Server"
// runs on it with the FreeTDS driver; the tests run it on the SQLite driver.
//
// What differs between servers is a profile: how the connection string is
// made, what runs after connecting, the insert that returns its new id and the
// list of databases. Connection strings hold passwords: they are never
// logged, shown or put into an error.
//
// Parameters ":name" become "?" markers, one per occurrence; texts are bound
// as wide text, numbers, date-times and Booleans with their SQL types. A
// statement may be a batch; its first result with columns gives the rows.
// The query option "CommandTimeout" (seconds, 0 for none) limits how long a
// statement may run; without it the driver's default applies.

#include "uDbBackend.h"

#include <functional>

// One part "key=value" of a connection string.
struct TOdbcKeyValue {
  QString Key;
  QString Value;
};

// "key={value};..." with every value in braces and "}" doubled inside, so that
// no value can end its own part and add another.
QString OdbcConnectionString(const QList<TOdbcKeyValue>& parts);

// The statement as the driver gets it: each parameter occurrence a "?"; the
// parameter of each marker, in order, goes to `markerParams`.
QString OdbcStatementText(const TDbSqlText& sql, QList<int>* markerParams = nullptr);

// What the driver said when a connection was refused: the first record's
// SQLSTATE and native error number, and the text of all records.
struct TOdbcFailure {
  QString State;
  int NativeCode = 0;
  QString Message;
};

struct TOdbcProfile {
  // The connection string of the settings.
  std::function<QString(const TDbConnectSettings&)> ConnectionString;
  // Run once after connecting, before the connection is handed out.
  QStringList SessionStatements;
  // The INSERT made to return the new value of the id column in the same statement.
  std::function<QString(const QString& insertSql, const QString& idColumn)> InsertReturningSql;
  // A statement whose first column lists the databases of the server.
  QString DatabaseListSql;
  // The message of a refused connection from what the driver said.
  std::function<QString(const TDbConnectSettings&, const TOdbcFailure& failure)> ConnectFailure;
};

std::unique_ptr<IDbBackend> CreateOdbcBackend(TOdbcProfile profile);

// SQL Server through FreeTDS.
//
// Settings: server (a name or address, "\instance" allowed), port when not 0,
// database, user name and password; "SQL Server.Authentication=auWindows"
// logs in with the integrated (Kerberos) login and sends no user name or
// password. Other option lines do not reach the driver.
inline constexpr const char16_t* SqlServerOdbcDriver = u"FreeTDS";
bool SqlServerWindowsLogin(const TDbConnectSettings& settings);
QString SqlServerConnectionString(const TDbConnectSettings& settings);
// "INSERT INTO t (a) OUTPUT INSERTED.id VALUES (...)".
QString SqlServerInsertReturningSql(const QString& insertSql, const QString& idColumn);
// FreeTDS's numbers for a server that did not answer and for a computer
// whose name does not resolve.
inline constexpr int SqlServerNotReachedCode = 20009;
inline constexpr int SqlServerUnknownHostCode = 20013;
// Why a connection to SQL Server failed, as far as the driver's answer tells.
enum class TSqlServerRefusal { Other, NotReached, UnknownHost, LoginRefused };
TSqlServerRefusal SqlServerRefusal(const QString& AState, int ANativeCode);
// "Nie można połączyć się z serwerem SQL Server <server>: " with the Polish
// cause, then the driver's own text.
QString SqlServerConnectFailure(const TDbConnectSettings& settings, const TOdbcFailure& failure);
TOdbcProfile SqlServerOdbcProfile();
std::unique_ptr<IDbBackend> CreateSqlServerBackend();
