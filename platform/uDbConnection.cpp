/*
 * Manages a database connection: it picks a provider, opens its back end, enforces the transaction
 * rules and closes in a fixed order. Calls that need the engine first get it from Backend(), which
 * refuses a closed connection, and then run inside Guard, which keeps an error's message as
 * LastError. Connection and queries point at each other, so queries are released before the engine
 * closes and lose their pointer when the connection is destroyed. The provider registry is shared
 * by the process under a mutex; the connection has no lock of its own.
 */
#include "uDbConnection.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uDbOdbc.h"
#include "uDbPolish.h"
#include "uDbQuery.h"
#include "uDbSqlite.h"
#include "uSqlCompact.h"

#include <mutex>

namespace {

struct TProviderRegistry {
  std::mutex Lock;
  QList<TDbProvider> Registered;
};

// Built on first use, so a provider can be registered even during static initialisation.
TProviderRegistry& Registry() {
  static TProviderRegistry registry;
  return registry;
}

QList<TDbProvider> BuiltInProviders() {
  return {TDbProvider{QStringLiteral("SQLite"), &CreateSqliteBackend, {}},
          TDbProvider{QStringLiteral("SQL Server"), &CreateSqlServerBackend, {}}};
}

// All providers, a registered one in place of a built-in one of the same name.
QList<TDbProvider> AllProviders() {
  // The merged list is a copy, so callers search it and run factories without holding the registry
  // lock.
  QList<TDbProvider> all = BuiltInProviders();
  TProviderRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  for (const TDbProvider& p : registry.Registered) {
    bool replaced = false;
    for (TDbProvider& q : all)
      if (SameText(q.Name, p.Name)) {
        // Replaced in place, so a registered "SQLite" keeps the first position in the list.
        q = p;
        replaced = true;
      }
    if (!replaced)
      all.append(p);
  }
  return all;
}

[[noreturn]] void RaiseNotConnected() { throw EDbError(QStringLiteral("Brak połączenia z bazą danych.")); }

// Splits "key=value;..." with values optionally in double quotes.
QList<std::pair<QString, QString>> ConnectStringPairs(const QString& text) {
  QList<std::pair<QString, QString>> pairs;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype eq = text.indexOf(QLatin1Char('='), i);
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
    // A segment without "=" is accepted only when blank, as in "a=1;;b=2" or after a trailing
    // semicolon.
    if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
      if (!TrimText(QStringView(text).mid(i, semicolon < 0 ? n - i : semicolon - i)).isEmpty())
        throw EDbError(QStringLiteral("Nieprawidłowy opis połączenia: brak znaku \"=\"."));
      i = semicolon < 0 ? n : semicolon + 1;
      continue;
    }
    const QString key = TrimText(QStringView(text).mid(i, eq - i));
    qsizetype pos = eq + 1;
    while (pos < n && text[pos].unicode() <= 32)
      ++pos;
    QString value;
    // Quotes count only at the start of a value and let it hold semicolons: "a;b""c" in quotes
    // gives a;b"c. Quoted values keep their spaces, while unquoted ones are trimmed.
    if (pos < n && text[pos] == u'"') {
      ++pos;
      bool closed = false;
      while (pos < n) {
        if (text[pos] == u'"') {
          if (pos + 1 < n && text[pos + 1] == u'"') {
            value.append(u'"');
            pos += 2;
            continue;
          }
          closed = true;
          ++pos;
          break;
        }
        value.append(text[pos++]);
      }
      if (!closed)
        throw EDbError(QStringLiteral("Nieprawidłowy opis połączenia: niezamknięty cudzysłów."));
      while (pos < n && text[pos] != u';')
        if (text[pos++].unicode() > 32)
          throw EDbError(QStringLiteral("Nieprawidłowy opis połączenia: tekst po zamknięciu cudzysłowu."));
    } else {
      const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
      value = TrimText(QStringView(text).mid(pos, (end < 0 ? n : end) - pos));
      pos = end < 0 ? n : end;
    }
    pairs.append({key, value});
    // `pos` is at the semicolon or at the end; in the latter case `i` becomes n + 1 and the loop
    // stops.
    i = pos + 1;
  }
  return pairs;
}

} // namespace

QStringList DbProviderNames() {
  QStringList names;
  for (const TDbProvider& p : AllProviders())
    names.append(p.Name);
  return names;
}

std::optional<TDbProvider> FindDbProvider(QStringView name) {
  for (const TDbProvider& p : AllProviders())
    if (SameText(p.Name, name))
      return p;
  return std::nullopt;
}

void RegisterDbProvider(const TDbProvider& provider) {
  TProviderRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  for (TDbProvider& p : registry.Registered)
    if (SameText(p.Name, provider.Name)) {
      p = provider;
      return;
    }
  registry.Registered.append(provider);
}

void UnregisterDbProvider(QStringView name) {
  TProviderRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  // Only registered providers are removed, so a built-in one that was replaced comes back into
  // view.
  registry.Registered.removeIf([&](const TDbProvider& p) { return SameText(p.Name, name); });
}

TDbDialect DbDialectOf(QStringView provider, const QStringList& optionLines) {
  if (SameText(provider, u"SQLite"))
    return TDbDialect::Sqlite;
  if (SameText(provider, u"SQL Server"))
    return IsSqlCompactOptions(optionLines) ? TDbDialect::SqlCompact : TDbDialect::SqlServer;
  // The dialect follows the name alone, so a registered replacement for "SQLite" keeps its dialect
  // and a provider with a new name gets Other.
  return TDbDialect::Other;
}

TDbConnection::TDbConnection() = default;

// Disconnect can raise when the rollback fails, and an exception leaving a destructor would end
// the program.
TDbConnection::~TDbConnection() {
  try {
    Disconnect();
  } catch (...) {
    // A failed rollback while closing leaves nothing to keep: the engine drops it.
  }
  // Queries may outlive the connection, so they must not keep a pointer to it.
  for (TDbQuery* query : FQueries)
    query->FConnection = nullptr;
}

void TDbConnection::SetSettings(const TDbConnectSettings& settings) {
  // Done first: if the rollback raises, the old settings stay in place.
  Disconnect();
  FSettings = settings;
}

void TDbConnection::SetConnectString(const QString& text) {
  // Starts from defaults, so a key left out of the text, such as "Password", ends up empty. A text
  // that fails to parse changes neither the settings nor the open connection.
  TDbConnectSettings settings;
  for (const auto& pair : Guard([&] { return ConnectStringPairs(text); })) {
    // Named references, not a structured binding: clang 14 lets no lambda capture one.
    const QString& key = pair.first;
    const QString& value = pair.second;
    auto is = [&key](const char16_t* name) { return SameText(key, name); };
    // For these fields the last of repeated keys wins: "Server=a;Server=b" gives b. Repeated
    // option keys are all kept, and Option returns the first, so "X=1;X=2" gives 1.
    if (is(u"Provider Name") || is(u"ProviderName"))
      settings.Provider = value;
    else if (is(u"Server") || is(u"Data Source"))
      settings.Server = value;
    else if (is(u"Port"))
      settings.Port = int(ParseMachineInteger(value).value_or(0));
    else if (is(u"Database") || is(u"Initial Catalog"))
      settings.Database = value;
    else if (is(u"User ID") || is(u"Username") || is(u"User Name"))
      settings.UserName = value;
    else if (is(u"Password"))
      settings.Password = value;
    else if (!is(u"Login Prompt"))
      settings.Options.append(key + QLatin1Char('=') + value);
  }
  SetSettings(settings);
}

void TDbConnection::Connect() {
  Disconnect();
  // Cleared after Disconnect, so that a failed rollback of the old connection still leaves its
  // message.
  FLastError.clear();
  Guard([&] {
    const std::optional<TDbProvider> provider = FindDbProvider(FSettings.Provider);
    if (!provider || !provider->Create)
      throw EDbError(
          QStringLiteral("Dostawca bazy danych \"%1\" nie jest dostępny.").arg(FSettings.Provider));
    std::unique_ptr<IDbBackend> backend = provider->Create();
    // Opened while still local, so a failed Open leaves this object without a back end.
    backend->Open(FSettings);
    FBackend = std::move(backend);
    if (FBackend->SupportsCollations()) {
      try {
        // These work through this connection, whose Register methods need FBackend to be set and
        // open already.
        RegisterPolishCollations(*this);
        RegisterPolishFunctions(*this);
      } catch (...) {
        // Without its collations the connection would be only half set up, so it goes back to not
        // connected.
        FBackend.reset();
        throw;
      }
    }
  });
}

void TDbConnection::CloseQueries() {
  for (TDbQuery* query : FQueries)
    query->Release();
}

void TDbConnection::Disconnect() {
  if (!FBackend)
    return;
  // Statements must let go of the engine before the rollback and the close.
  CloseQueries();
  // Moved out first, so this object counts as disconnected even when the rollback raises.
  std::unique_ptr<IDbBackend> backend = std::move(FBackend);
  try {
    if (backend->IsOpen() && backend->InTransaction())
      backend->Rollback();
  } catch (const EAppError& e) {
    FLastError = e.Message();
    // The engine is closed on this path too, before the rollback error goes on to the caller.
    backend->Close();
    throw;
  }
  backend->Close();
}

bool TDbConnection::Connected() const { return FBackend && FBackend->IsOpen(); }

IDbBackend& TDbConnection::Backend() {
  if (!Connected()) {
    // Set by hand because callers use Backend() outside Guard.
    FLastError = QStringLiteral("Brak połączenia z bazą danych.");
    RaiseNotConnected();
  }
  return *FBackend;
}

void TDbConnection::StartTransaction(TDbLockMode mode) {
  IDbBackend& backend = Backend();
  Guard([&] {
    // Transactions do not nest; RunInTransaction joins an open one instead of starting another.
    if (backend.InTransaction())
      throw EDbError(QStringLiteral("Transakcja jest już rozpoczęta."));
    backend.StartTransaction(mode);
  });
}

void TDbConnection::Commit() {
  IDbBackend& backend = Backend();
  Guard([&] {
    if (!backend.InTransaction())
      throw EDbError(QStringLiteral("Brak rozpoczętej transakcji do zatwierdzenia."));
    backend.Commit();
  });
}

void TDbConnection::Rollback() {
  IDbBackend& backend = Backend();
  Guard([&] {
    if (!backend.InTransaction())
      throw EDbError(QStringLiteral("Brak rozpoczętej transakcji do wycofania."));
    backend.Rollback();
  });
}

void TDbConnection::RollbackAfterError() noexcept {
  // Runs while another error is being handled. It calls the back end directly rather than
  // Rollback(), swallows whatever that raises, and puts the first message back.
  const QString first = FLastError;
  try {
    if (InTransaction())
      FBackend->Rollback();
  } catch (...) {
    // The error that caused the rollback is the one to report.
  }
  FLastError = first;
}

bool TDbConnection::InTransaction() const { return Connected() && FBackend->InTransaction(); }

QStringList TDbConnection::GetTableNames() {
  IDbBackend& backend = Backend();
  return Guard([&] { return backend.TableNames(); });
}

QStringList TDbConnection::GetDatabaseNames() {
  IDbBackend& backend = Backend();
  return Guard([&] { return backend.DatabaseNames(); });
}

void TDbConnection::RegisterCollation(const QString& name, TDbCollation compare) {
  IDbBackend& backend = Backend();
  // A back end that takes no collations raises here through the default in IDbBackend, and the
  // message becomes LastError.
  Guard([&] { backend.RegisterCollation(name, std::move(compare)); });
}

// Registrations belong to the current back end, which Disconnect discards. After a new Connect the
// caller must register its own functions and collations again; the Polish ones are added by
// Connect.
void TDbConnection::RegisterFunction(const QString& name, int argumentCount, TDbFunction function) {
  IDbBackend& backend = Backend();
  Guard([&] { backend.RegisterFunction(name, argumentCount, std::move(function)); });
}
