#pragma once
// The program's database connection: a provider name, where to connect, option
// lines, transactions and the lists of tables and databases. The engine work
// is done by the provider's back end.
//
// Every connection whose engine takes program collations gets the Polish
// collations and functions when it connects.

#include "uDbBackend.h"

#include <QSet>

#include <optional>
#include <type_traits>

class TDbQuery;

using TDbBackendFactory = std::function<std::unique_ptr<IDbBackend>()>;

// A provider of the layer.
struct TDbProvider {
  QString Name;
  TDbBackendFactory Create;
  // Its own list of servers on the network; empty when it has none.
  std::function<QStringList()> EnumerateServers;
};

// The providers of the layer: the built-in ones ("SQLite", "SQL Server"), then
// the registered ones.
QStringList DbProviderNames();
std::optional<TDbProvider> FindDbProvider(QStringView name);
// Adds or replaces a provider (names without regard to case); for engines
// built elsewhere and for the fakes of the tests.
void RegisterDbProvider(const TDbProvider& provider);
void UnregisterDbProvider(QStringView name);

// The dialect of a provider with its option lines: "SQL Server" with the
// Compact provider option is SQL Server Compact.
TDbDialect DbDialectOf(QStringView provider, const QStringList& optionLines);

class TDbConnection {
public:
  TDbConnection();
  ~TDbConnection();
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // Where to connect. Changing it disconnects.
  const TDbConnectSettings& Settings() const { return FSettings; }
  void SetSettings(const TDbConnectSettings& settings);
  const QString& ProviderName() const { return FSettings.Provider; }
  const QStringList& SpecificOptions() const { return FSettings.Options; }
  // Sets every setting from a text "key=value;key=value": "Provider Name",
  // "Server" (or "Data Source"), "Port", "Database", "User ID" (or "Username"),
  // "Password"; "Login Prompt" is ignored; every other key becomes an option
  // line. A value may be written in double quotes, a quote inside doubled.
  void SetConnectString(const QString& text);
  // The value of an option of this connection's provider (see TDbConnectSettings::Option).
  QString Option(QStringView name) const { return FSettings.Option(name); }
  TDbDialect Dialect() const { return DbDialectOf(FSettings.Provider, FSettings.Options); }

  void Connect();
  // Rolls back an open transaction and closes; queries stay, inactive.
  void Disconnect();
  bool Connected() const;

  void StartTransaction(TDbLockMode mode = TDbLockMode::Deferred);
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Runs `work` in a transaction of its own, committed when it returns and
  // rolled back when it raises, or inside the one already open (which its
  // owner then commits or rolls back). A rollback that fails too never
  // replaces the error that caused it.
  template <typename F> auto RunInTransaction(F&& work, TDbLockMode mode = TDbLockMode::Deferred);

  QStringList GetTableNames();
  QStringList GetDatabaseNames();

  void RegisterCollation(const QString& name, TDbCollation compare);
  void RegisterFunction(const QString& name, int argumentCount, TDbFunction function);

  // The message of the last error raised by this connection or its queries.
  const QString& LastError() const { return FLastError; }

private:
  friend class TDbQuery;
  // The open back end (raises EDbError when not connected).
  IDbBackend& Backend();
  // Runs `work`, keeping the message of an error it raises as LastError.
  template <typename F> decltype(auto) Guard(F&& work);
  // Rolls back after an error, keeping that error as LastError; raises nothing.
  void RollbackAfterError() noexcept;
  void Attach(TDbQuery* query) { FQueries.insert(query); }
  void Detach(TDbQuery* query) { FQueries.remove(query); }
  void CloseQueries();

  TDbConnectSettings FSettings;
  std::unique_ptr<IDbBackend> FBackend;
  QSet<TDbQuery*> FQueries;
  QString FLastError;
};

template <typename F> decltype(auto) TDbConnection::Guard(F&& work) {
  try {
    return work();
  } catch (const EAppError& e) {
    FLastError = e.Message();
    throw;
  }
}

template <typename F> auto TDbConnection::RunInTransaction(F&& work, TDbLockMode mode) {
  if (InTransaction())
    return work();
  StartTransaction(mode);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      Commit();
    } else {
      auto result = work();
      Commit();
      return result;
    }
  } catch (...) {
    RollbackAfterError();
    throw;
  }
}
