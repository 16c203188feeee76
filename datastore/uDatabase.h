#pragma once
// The program's database module: its one connection, the questions about
// providers the connection editor asks, the option lines a connection needs,
// and parameterised query helpers and transactions on the connection.

#include "uDbConnection.h"
#include "uDbConnectionConfig.h"
#include "uDbQuery.h"

#include <QVariant>

#include "uSqlServerBrowser.h"

#include <functional>
#include <memory>

// How GetServerList asks the SQL Server Browsers (tests put a fake in its place).
extern std::function<void(QStringList& AList, int ATimeoutMs)> SqlServerBrowserQueryHook;
// How Connect asks a computer's Browser for the port of a named instance;
// empty leaves the question to the driver (the tests' default: nothing of
// theirs leaves the loopback unless a test gives a fake).
extern std::function<TSqlServerInstanceLookup(const QString& AHost, const QString& AInstance, int ATimeoutMs,
                                              int& APort)>
    SqlServerInstanceLookupHook;

class TdmDatabase {
public:
  TdmDatabase();
  ~TdmDatabase();
  TdmDatabase(const TdmDatabase&) = delete;
  TdmDatabase& operator=(const TdmDatabase&) = delete;

  // The providers of the data-access layer.
  static void GetProviderNames(QStringList& AList);
  // "SQL Server Compact", "SQL Server", "SQLite".
  static void GetProgramProviderNames(QStringList& AList);
  // The layer's providers and "SQL Server Compact".
  static void GetAllProviderNames(QStringList& AList);
  static bool IsProviderAvailable(const QString& AProvider);
  static bool IsFileProvider(const QString& AProvider);
  static bool SupportsServerList(const QString& AProvider);
  // False with the reason in AError; never raises.
  static bool GetServerList(const QString& AProvider, QStringList& AList, QString& AError);
  static bool SupportsDatabaseList(const QString& AProvider);
  // False with the reason in AError; never raises.
  static bool GetDatabaseList(const TDbConnectionParams& AParams, QStringList& AList, QString& AError);
  static bool SupportsWindowsAuthentication(const QString& AProvider);
  static bool SupportsUnicodeOption(const QString& AProvider);
  static bool IsSqlCompactProvider(const QString& AProvider);
  // The layer's provider of a program provider: "SQL Server" for "SQL Server Compact".
  static QString UniProviderName(const QString& AProvider);
  // The option lines of the connection, each ended by CR LF: the given lines
  // with the Unicode, SQLite locking, Windows login and Compact provider
  // options added unless named, and Compact's create option taken out.
  static QString BuildSpecificOptions(const TDbConnectionParams& AParams);
  static QString RemovePolishAccents(const QString& AText);
  static int ComparePolish(const QString& AText1, const QString& AText2, bool AIgnoreCase,
                           bool AIgnoreAccents);
  // "POLISH", "POLISH_CI", "POLISH_CI_AI" on a SQLite connection (every
  // connection of the layer already has them from its connect).
  static void RegisterSQLitePolishCollations(TDbConnection& AConnection);
  // "PL_UPPER", "PL_LOWER", "PL_UNACCENT" on a SQLite connection.
  static void RegisterSQLitePolishFunctions(TDbConnection& AConnection);
  // A variant as the value to bind: 8- and 16-bit integers as 32-bit,
  // unsigned 32-bit as 64-bit, every other value unchanged.
  static TDbValue NormalizeParamValue(const QVariant& AValue);

  // False with LastError for a refused or failed connection; never raises.
  bool Connect(const TDbConnectionParams& AParams);
  // From a connection string of the data-access layer; false with LastError.
  bool ConnectByString(const QString& AConnectString);
  // Rolls back an open transaction and disconnects.
  void Disconnect();
  bool IsConnected() const { return FConnection.Connected(); }

  void StartTransaction(TDbLockMode AMode = TDbLockMode::Deferred);
  // Commit and Rollback do nothing without an open transaction.
  void Commit();
  void Rollback();
  bool InTransaction() const { return FConnection.InTransaction(); }

  // A new query on the connection; the caller owns it.
  std::unique_ptr<TDbQuery> NewQuery(const QString& ASQL);
  // Names and values are parallel: a name the statement lacks is skipped; a
  // length mismatch raises before anything runs.
  std::unique_ptr<TDbQuery> OpenQuery(const QString& ASQL, const QStringList& ANames,
                                      const QList<TDbValue>& AValues);
  // The number of rows changed.
  int ExecSQL(const QString& ASQL, const QStringList& ANames = {}, const QList<TDbValue>& AValues = {});
  // The first column of the first row; Null when there is no row.
  TDbValue GetValue(const QString& ASQL, const QStringList& ANames = {}, const QList<TDbValue>& AValues = {});

  // Why the last Connect or ConnectByString failed; empty after a success.
  const QString& LastError() const { return FLastError; }
  // The engine's error number of that failure; 0 when it gave none.
  int LastErrorCode() const { return FLastErrorCode; }
  // The connection, for repositories that run their own SQL on it.
  TDbConnection& Connection() { return FConnection; }

private:
  bool PrepareSqlCompactFile(const TDbConnectionParams& AParams);
  bool ConnectWith(const TDbConnectSettings& ASettings);
  // Puts the port of a named instance into the settings; false with LastError.
  bool FindInstancePort(TDbConnectSettings& ASettings);
  std::unique_ptr<TDbQuery> BoundQuery(const QString& ASQL, const QStringList& ANames,
                                       const QList<TDbValue>& AValues);

  TDbConnection FConnection;
  QString FLastError;
  int FLastErrorCode = 0;
};
