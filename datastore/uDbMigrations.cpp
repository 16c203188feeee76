/*
 * Brings a database's structure up to date by running the registered steps that its table
 * wersja_bazy does not record yet, and supplies the column types and table definitions that differ
 * between databases. The Add methods all end in Register, which checks a step and fixes its
 * module's place in the order. A run then takes a lock on SQL Server, makes sure the version table
 * exists, reads the recorded steps and applies the others, each in its own transaction together
 * with its record. A failure therefore stops the run but keeps the earlier steps, and the next run
 * goes on from there.
 */
#include "uDbMigrations.h"

#include "uAppClock.h"
#include "uAppSystem.h"
#include "uAppText.h"
#include "uDbQuery.h"
#include "uLogger.h"

#include <QSet>

#include <algorithm>

namespace {

// Used for the existence test alone: the SQL texts below spell the table's name out, so a rename
// has to change them as well.
const QString VersionTable = QStringLiteral("wersja_bazy");

// Modules are compared through this key, so "Log" and " LOG " are one module.
QString ModuleKey(const QString& module) { return PolishUpper(TrimText(module)); }

// Version 1 of "Log" gives "LOG|1". Register refuses "|" in a module name, so two different steps
// cannot share a key.
QString StepKey(const QString& module, qint32 version) {
  return ModuleKey(module) + QLatin1Char('|') + QString::number(version);
}

// With blank texts gone, a list of nothing but blanks counts as empty, which is what Register
// tests and what makes StatementsFor fall back to another list.
TSqlStatements NonBlank(const TSqlStatements& statements) {
  TSqlStatements kept;
  for (const QString& s : statements)
    if (!TrimText(s).isEmpty())
      kept.append(s);
  return kept;
}

TDbMigration NewStep(const QString& module, qint32 version, const QString& description) {
  TDbMigration step;
  step.Module = module;
  step.Version = version;
  step.Description = description;
  return step;
}

// Databases without a dialect of their own are told apart by provider name, and the name is looked
// at for those alone.
bool IsProvider(const TSqlDialect& dialect, const char16_t* name) {
  return dialect.Kind == TDbDialect::Other && SameText(dialect.Provider, name);
}

bool IsSqlServerFamily(const TSqlDialect& dialect) {
  return dialect.Kind == TDbDialect::SqlServer || dialect.Kind == TDbDialect::SqlCompact;
}

// Two programs migrating one SQL Server database take turns: the run holds an
// application lock owned by the session (the steps commit one by one inside it).
// The batch has no parameters, so the ODBC back end sends it as it is: a SET
// in it would stay on for the whole session (NOCOUNT would end the counts of
// changed rows), and the back end passes over the count results by itself.
namespace SqlServerLock {

// The procedure waits up to 60 seconds and returns a negative number when the lock is not granted.
// The SELECT hands that number back as a row, where Acquire can read it. Session ownership lets
// the lock outlast the commits of the single steps.
const QString AcquireSql = QStringLiteral(
    "DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = N'wersja_bazy', "
    "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 60000; SELECT @wynik AS wynik");
const QString ReleaseSql =
    QStringLiteral("EXEC sp_releaseapplock @Resource = N'wersja_bazy', @LockOwner = 'Session'");

void Acquire(TDbConnection& connection) {
  TDbQuery query(connection, AcquireSql);
  query.Open();
  // An answer without a row counts as a refusal: going on without certainty about the lock would
  // let two programs migrate at once.
  const int result = query.Eof() ? -999 : query.Field(0).AsInt32();
  query.Close();
  if (result < 0)
    throw EDbMigration(QStringLiteral("Aktualizacja struktury bazy danych: nie uzyskano blokady "
                                      "tabeli wersji bazy danych (inny program aktualizuje tę "
                                      "bazę, kod %1).")
                           .arg(result));
}

// Runs from a destructor, where an escaping exception would end the program.
void Release(TDbConnection& connection) noexcept {
  try {
    TDbQuery(connection, ReleaseSql).ExecSQL();
  } catch (...) {
    // The server drops a session's locks when the connection closes.
  }
}

} // namespace SqlServerLock

// Holds the run's lock where the dialect needs one for the whole run.
class TRunLock {
public:
  // When Acquire raises, the object was never built and its destructor does not run, so a lock
  // that was not obtained is not released either.
  explicit TRunLock(TDbConnection& connection) : FConnection(connection) {
    if (IsSqlServer(connection)) {
      SqlServerLock::Acquire(connection);
      FHeld = true;
    }
  }
  ~TRunLock() {
    if (FHeld)
      SqlServerLock::Release(FConnection);
  }
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

private:
  TDbConnection& FConnection;
  bool FHeld = false;
};

// Creates "wersja_bazy" when missing; the test is repeated under the write
// lock, as another program may have created it meanwhile.
void EnsureVersionTable(TDbConnection& connection) {
  // The usual case ends here without opening a write transaction.
  if (TableExists(connection, VersionTable))
    return;
  connection.RunInTransaction(
      [&] {
        if (!TableExists(connection, VersionTable))
          TDbQuery(connection, VersionTableSql(TSqlDialect(connection))).ExecSQL();
      },
      TDbLockMode::Immediate);
}

QSet<QString> AppliedKeys(TDbConnection& connection) {
  QSet<QString> keys;
  TDbQuery query(connection, QStringLiteral("SELECT modul, wersja FROM wersja_bazy"));
  // Stored names go through StepKey as well, so a module recorded in another letter case still
  // counts as applied.
  for (query.Open(); !query.Eof(); query.Next())
    keys.insert(StepKey(query.Field(0).AsText(), query.Field(1).AsInt32()));
  return keys;
}

// Picks the list for the dialect: Compact tries its own, then SQL Server's, then the common one;
// the other known dialects try their own, then the common one. A step with SQLite statements alone
// gives an empty list on SQL Server, which ApplyStep reports. The result refers into the step and
// must not outlive it.
const TSqlStatements& StatementsFor(const TDbMigration& step, TDbDialect dialect) {
  switch (dialect) {
  case TDbDialect::SqlCompact:
    if (!step.SqlServerCompact.isEmpty())
      return step.SqlServerCompact;
    return step.SqlServer.isEmpty() ? step.Common : step.SqlServer;
  case TDbDialect::SqlServer: return step.SqlServer.isEmpty() ? step.Common : step.SqlServer;
  case TDbDialect::Sqlite: return step.SQLite.isEmpty() ? step.Common : step.SQLite;
  case TDbDialect::Other: break;
  }
  return step.Common;
}

// Applies one step with its record in one transaction; false when another
// program recorded it after this run read the applied steps.
bool ApplyStep(TDbConnection& connection, const TDbMigration& step) {
  const TSqlDialect dialect = TSqlDialect(connection);
  const TSqlStatements& statements = StatementsFor(step, dialect.Kind);
  // Checked before the transaction starts. A step with a procedure needs no statements.
  if (!step.Proc && statements.isEmpty())
    throw EDbMigration(QStringLiteral("Brak instrukcji dla typu bazy \"%1\".").arg(DialectName(dialect)));
  // A step another program recorded meanwhile leaves this read-only transaction as it found it.
  return connection.RunInTransaction(
      [&] {
        // The set read by RunSteps may be out of date by now. Under the write lock the answer
        // holds until the commit, so of two programs just one runs the step.
        if (AppliedKeys(connection).contains(StepKey(step.Module, step.Version)))
          return false;
        // A procedure takes the place of statements. It runs inside this transaction on the same
        // connection, so its changes belong to the step.
        if (step.Proc)
          step.Proc(connection);
        else
          for (const QString& sql : statements)
            TDbQuery(connection, sql).ExecSQL();
        // Written last and in the same transaction: a statement that fails raises before this
        // point, leaves no record, and the step is tried again by the next run.
        TDbQuery record(connection,
                        QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, "
                                       "wykonal) VALUES (:modul, :wersja, :opis, :data_wykonania, "
                                       ":wykonal)"));
        record.SetParam(u"modul", step.Module);
        record.SetParam(u"wersja", step.Version);
        record.SetParam(u"opis", step.Description);
        record.SetParam(u"data_wykonania", AppClock::Now());
        record.SetParam(u"wykonal", AppSystem::AccountName());
        record.ExecSQL();
        return true;
      },
      TDbLockMode::Immediate);
}

} // namespace

TDbMigrator& TDbMigrator::Global() {
  // Built at the first call, so code that registers steps during static initialisation finds it
  // ready.
  static TDbMigrator migrator;
  return migrator;
}

QString TDbMigrator::Caption(const TDbMigration& AStep) {
  // Gives, for example, "Log v1 - Tabela logu programu". All three values go in at one time, so a
  // "%3" inside a module name stays as it is.
  return QStringLiteral("%1 v%2 - %3").arg(AStep.Module, QString::number(AStep.Version), AStep.Description);
}

void TDbMigrator::Add(const QString& AModule, qint32 AVersion, const QString& ADescription,
                      const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite) {
  // With no list for Compact, StatementsFor uses the SQL Server statements there.
  Add(AModule, AVersion, ADescription, ASqlServer, ASQLite, {});
}

void TDbMigrator::Add(const QString& AModule, qint32 AVersion, const QString& ADescription,
                      const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite,
                      const TSqlStatements& ASqlServerCompact) {
  TDbMigration step = NewStep(AModule, AVersion, ADescription);
  step.SqlServer = NonBlank(ASqlServer);
  step.SQLite = NonBlank(ASQLite);
  step.SqlServerCompact = NonBlank(ASqlServerCompact);
  Register(std::move(step));
}

void TDbMigrator::AddCommon(const QString& AModule, qint32 AVersion, const QString& ADescription,
                            const TSqlStatements& AStatements) {
  TDbMigration step = NewStep(AModule, AVersion, ADescription);
  // The common list serves every dialect, as the step has no other.
  step.Common = NonBlank(AStatements);
  Register(std::move(step));
}

void TDbMigrator::AddProc(const QString& AModule, qint32 AVersion, const QString& ADescription,
                          TDbMigrationProc AProc) {
  TDbMigration step = NewStep(AModule, AVersion, ADescription);
  step.Proc = std::move(AProc);
  Register(std::move(step));
}

void TDbMigrator::Register(TDbMigration AStep) {
  const QString module = TrimText(AStep.Module);
  if (module.isEmpty())
    throw EDbMigration(QStringLiteral("Podaj nazwę modułu kroku migracji."));
  if (module.contains(QLatin1Char('|')))
    throw EDbMigration(QStringLiteral("Nazwa modułu \"%1\" nie może zawierać znaku \"%2\".")
                           .arg(module, QStringLiteral("|")));
  const QString version = QString::number(AStep.Version);
  // Versions start at 1 because LatestVersion uses 0 for a module without steps.
  if (AStep.Version < 1)
    throw EDbMigration(QStringLiteral("Moduł %1: numer wersji kroku musi być większy od zera (podano %2).")
                           .arg(module, version));
  const QString key = StepKey(module, AStep.Version);
  // Compared by key, so "Log" and "LOG" with the same version clash here rather than in the
  // version table during a run.
  for (const TDbMigration& step : FMigrations)
    if (StepKey(step.Module, step.Version) == key)
      throw EDbMigration(
          QStringLiteral("Moduł %1: krok w wersji %2 jest już zarejestrowany.").arg(module, version));
  if (!AStep.Proc && AStep.SqlServer.isEmpty() && AStep.SQLite.isEmpty() &&
      AStep.SqlServerCompact.isEmpty() && AStep.Common.isEmpty())
    throw EDbMigration(QStringLiteral("Moduł %1 v%2: krok nie zawiera instrukcji.").arg(module, version));
  // The trimmed name is what gets recorded in the version table, and CurrentVersion trims its
  // argument to match.
  AStep.Module = module;
  FMigrations.push_back(std::move(AStep));
  const QString upper = ModuleKey(module);
  // A module's place in the order is fixed by its first registered step; later steps do not move
  // it.
  if (!FModuleOrder.contains(upper))
    FModuleOrder.append(upper);
}

bool TDbMigrator::HasModule(const QString& AModule) const {
  const QString upper = ModuleKey(AModule);
  return std::any_of(FMigrations.begin(), FMigrations.end(),
                     [&](const TDbMigration& step) { return ModuleKey(step.Module) == upper; });
}

int TDbMigrator::LatestVersion(const QString& AModule) const {
  const QString upper = ModuleKey(AModule);
  // Looks at the registered steps, not at the database; 0 means that the module has none.
  int latest = 0;
  for (const TDbMigration& step : FMigrations)
    if (ModuleKey(step.Module) == upper)
      latest = std::max(latest, int(step.Version));
  return latest;
}

// A deferred module is passed over by Migrate and GetPending, while MigrateModule still applies
// it. The module need not have steps yet, so deferring may come before registering.
void TDbMigrator::DeferModule(const QString& AModule) {
  const QString upper = ModuleKey(AModule);
  if (!upper.isEmpty() && !FDeferred.contains(upper))
    FDeferred.append(upper);
}

bool TDbMigrator::IsDeferred(const QString& AModule) const { return FDeferred.contains(ModuleKey(AModule)); }

// Modules follow one another in the order they first appeared, and versions ascend within a
// module: registering A 2, B 1, A 1 gives A 1, A 2, B 1. The pointers own nothing and hold while
// the elements of FMigrations stay in place.
std::vector<const TDbMigration*> TDbMigrator::ApplyingOrder() const {
  std::vector<const TDbMigration*> order;
  for (const TDbMigration& step : FMigrations)
    order.push_back(&step);
  std::stable_sort(order.begin(), order.end(), [&](const TDbMigration* a, const TDbMigration* b) {
    const qsizetype ma = FModuleOrder.indexOf(ModuleKey(a->Module));
    const qsizetype mb = FModuleOrder.indexOf(ModuleKey(b->Module));
    return ma != mb ? ma < mb : a->Version < b->Version;
  });
  return order;
}

bool TDbMigrator::Migrate(TDbConnection* AConnection, QString& AError) {
  // The empty module name stands for all modules that are not deferred.
  return Run(AConnection, QString(), AError);
}

bool TDbMigrator::MigrateModule(TDbConnection* AConnection, const QString& AModule, QString& AError) {
  const QString module = TrimText(AModule);
  // Refused here, since Run would take an empty name as a request for all modules.
  if (module.isEmpty()) {
    AError = QStringLiteral("Aktualizacja struktury bazy danych: podaj nazwę modułu.");
    return false;
  }
  return Run(AConnection, module, AError);
}

bool TDbMigrator::Run(TDbConnection* AConnection, const QString& AModule, QString& AError) {
  AError.clear();
  if (!AConnection || !AConnection->Connected()) {
    AError = QStringLiteral("Aktualizacja struktury bazy danych: brak połączenia z bazą.");
    return false;
  }
  // Each step has to commit by itself together with its record, which an outer transaction would
  // prevent.
  if (AConnection->InTransaction()) {
    AError =
        QStringLiteral("Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji.");
    return false;
  }
  if (!AModule.isEmpty() && !HasModule(AModule)) {
    AError = QStringLiteral("Aktualizacja struktury bazy danych: moduł %1 nie ma zarejestrowanych kroków.")
                 .arg(AModule);
    return false;
  }
  try {
    // Inside the outer try, so that a refused lock ends up in AError. Leaving the block releases
    // the lock, whether the steps succeeded or not.
    const TRunLock lock(*AConnection);
    // A try of its own gives failures with the version table their own message and log entry,
    // before any step has run.
    try {
      EnsureVersionTable(*AConnection);
    } catch (const std::exception& e) {
      AError = QStringLiteral("Nie można utworzyć tabeli wersji bazy danych: ") + ExceptionMessage(e);
      LogError(AError);
      return false;
    }
    RunSteps(*AConnection, AModule);
  } catch (const std::exception& e) {
    // Not logged here, because RunSteps has already logged a step that failed.
    AError = ExceptionMessage(e);
    return false;
  }
  return true;
}

void TDbMigrator::RunSteps(TDbConnection& AConnection, const QString& AModule) {
  const QString module = ModuleKey(AModule);
  // Read one time for the whole run to skip finished steps cheaply; ApplyStep asks again under the
  // write lock.
  const QSet<QString> applied = AppliedKeys(AConnection);
  for (const TDbMigration* step : ApplyingOrder()) {
    const QString stepModule = ModuleKey(step->Module);
    // A named module is applied even when deferred, and all others are skipped. Without a name,
    // the deferred ones are skipped.
    if (!module.isEmpty() ? stepModule != module : FDeferred.contains(stepModule))
      continue;
    if (applied.contains(StepKey(step->Module, step->Version)))
      continue;
    // Stays false when another program applied the step first, so the log reports just the changes
    // made by this run.
    bool done = false;
    try {
      done = ApplyStep(AConnection, *step);
    } catch (const std::exception& e) {
      const QString message = QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku %1: %2")
                                  .arg(Caption(*step), ExceptionMessage(e));
      LogError(message);
      // Ends the run, because later steps may build on the failed one. Steps before it are already
      // committed.
      throw EDbMigration(message);
    }
    if (done)
      LogInfo(QStringLiteral("Zaktualizowano strukturę bazy danych: ") + Caption(*step));
  }
}

void TDbMigrator::GetPending(TDbConnection& AConnection, QStringList& AList) {
  AList.clear();
  // Creates the table when it is missing, so even this query can write to the database and needs
  // the right to do so.
  EnsureVersionTable(AConnection);
  const QSet<QString> applied = AppliedKeys(AConnection);
  for (const TDbMigration* step : ApplyingOrder())
    if (!FDeferred.contains(ModuleKey(step->Module)) &&
        !applied.contains(StepKey(step->Module, step->Version)))
      AList.append(Caption(*step));
}

int TDbMigrator::CurrentVersion(TDbConnection& AConnection, const QString& AModule) {
  // Without this the query would fail on a database that was never migrated.
  EnsureVersionTable(AConnection);
  // Gives the highest recorded version, which may exceed LatestVersion when a program with more
  // steps has migrated the database.
  TDbQuery query(AConnection, QStringLiteral("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = :modul"));
  query.SetParam(u"modul", TrimText(AModule));
  query.Open();
  return query.Eof() ? 0 : query.Field(0).AsInt32();
}

TSqlDialect::TSqlDialect(const TDbConnection& connection)
    : Kind(connection.Dialect()), Provider(connection.ProviderName()) {}

// Describes a database by provider and option lines alone, for SQL that is composed without an
// open connection.
TSqlDialect TSqlDialect::Of(const QString& provider, const QStringList& optionLines) {
  return {DbDialectOf(provider, optionLines), provider};
}

bool IsSqlServer(const TSqlDialect& dialect) { return dialect.Kind == TDbDialect::SqlServer; }
bool IsSqlCompact(const TSqlDialect& dialect) { return dialect.Kind == TDbDialect::SqlCompact; }
bool IsSqlite(const TSqlDialect& dialect) { return dialect.Kind == TDbDialect::Sqlite; }

QString DialectName(const TSqlDialect& dialect) {
  switch (dialect.Kind) {
  case TDbDialect::SqlServer: return QStringLiteral("SQL Server");
  case TDbDialect::SqlCompact: return QStringLiteral("SQL Server Compact");
  case TDbDialect::Sqlite: return QStringLiteral("SQLite");
  case TDbDialect::Other: break;
  }
  // A database without a dialect of its own goes by its provider's name.
  return dialect.Provider;
}

QString SqlTextType(const TSqlDialect& dialect, int length) {
  const QString n = QString::number(length);
  // A length of 50 gives "NVARCHAR(50)" on SQL Server and Compact, and "VARCHAR(50)" on SQLite.
  if (IsSqlServerFamily(dialect))
    return QStringLiteral("NVARCHAR(%1)").arg(n);
  if (IsProvider(dialect, u"Oracle"))
    return QStringLiteral("NVARCHAR2(%1)").arg(n);
  return QStringLiteral("VARCHAR(%1)").arg(n);
}

QString SqlLongTextType(const TSqlDialect& dialect) {
  if (IsSqlServer(dialect))
    return QStringLiteral("NVARCHAR(MAX)");
  // Compact has no NVARCHAR(MAX), so it needs a branch apart from SQL Server's.
  if (IsSqlCompact(dialect))
    return QStringLiteral("NTEXT");
  if (IsProvider(dialect, u"Oracle"))
    return QStringLiteral("NCLOB");
  if (IsProvider(dialect, u"InterBase"))
    return QStringLiteral("BLOB SUB_TYPE TEXT");
  return QStringLiteral("TEXT");
}

QString SqlDateTimeType(const TSqlDialect& dialect) {
  if (IsSqlServer(dialect))
    return QStringLiteral("DATETIME2");
  if (IsSqlCompact(dialect) || IsProvider(dialect, u"MySQL"))
    return QStringLiteral("DATETIME");
  // This must not be reached for SQL Server, where TIMESTAMP is a row version and not a time.
  return QStringLiteral("TIMESTAMP");
}

QString SqlSmallIntType(const TSqlDialect& dialect) {
  // Five digits cover the 16-bit range, which ends at 32767.
  return IsProvider(dialect, u"Oracle") ? QStringLiteral("NUMBER(5)") : QStringLiteral("SMALLINT");
}

QString SqlIntegerType(const TSqlDialect& dialect) {
  // Ten digits cover the 32-bit range, which ends at 2147483647.
  return IsProvider(dialect, u"Oracle") ? QStringLiteral("NUMBER(10)") : QStringLiteral("INTEGER");
}

QString SqlIdentityColumn(const TSqlDialect& dialect, bool big) {
  if (IsSqlServerFamily(dialect))
    return (big ? QStringLiteral("BIGINT") : QStringLiteral("INT")) +
           QStringLiteral(" IDENTITY(1,1) NOT NULL PRIMARY KEY");
  // SQLite allows AUTOINCREMENT on a column declared exactly INTEGER PRIMARY KEY and stores up to
  // 64 bits in it, so the wish for a big key changes nothing here.
  if (IsSqlite(dialect))
    return QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
  if (IsProvider(dialect, u"PostgreSQL"))
    return (big ? QStringLiteral("BIGSERIAL") : QStringLiteral("SERIAL")) +
           QStringLiteral(" NOT NULL PRIMARY KEY");
  if (IsProvider(dialect, u"MySQL"))
    return (big ? QStringLiteral("BIGINT") : QStringLiteral("INT")) +
           QStringLiteral(" NOT NULL AUTO_INCREMENT PRIMARY KEY");
  QString type;
  if (IsProvider(dialect, u"Oracle"))
    type = big ? QStringLiteral("NUMBER(19)") : QStringLiteral("NUMBER(10)");
  else
    type = big ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
  // Standard SQL for the remaining providers. BY DEFAULT still accepts an id given in an INSERT,
  // which ALWAYS would refuse.
  return type + QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY");
}

bool TableExists(TDbConnection& connection, const QString& tableName) {
  for (QString name : connection.GetTableNames()) {
    // Quoting goes first, so that the cut at the dot meets bare names: "[dbo].[dziennik]" becomes
    // "dbo.dziennik", then "dziennik". The schema takes no part in the comparison. The loop works
    // on a copy because the name is changed in place.
    name.remove(QLatin1Char('"')).remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('`'));
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
      name = name.mid(dot + 1);
    if (SameText(name, tableName))
      return true;
  }
  return false;
}

QString VersionTableSql(const TSqlDialect& dialect) {
  // The unique constraint is the last guard against recording a step twice: a second INSERT for
  // the same module and version fails and takes its transaction with it. Columns that ApplyStep
  // fills must keep their names here.
  return QStringLiteral("CREATE TABLE wersja_bazy (id ") + SqlIdentityColumn(dialect, false) +
         QStringLiteral(", modul ") + SqlTextType(dialect, 50) + QStringLiteral(" NOT NULL") +
         QStringLiteral(", wersja ") + SqlIntegerType(dialect) + QStringLiteral(" NOT NULL") +
         QStringLiteral(", opis ") + SqlTextType(dialect, 200) + QStringLiteral(", data_wykonania ") +
         SqlDateTimeType(dialect) + QStringLiteral(" NOT NULL") + QStringLiteral(", wykonal ") +
         SqlTextType(dialect, 100) +
         QStringLiteral(", CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))");
}

TSqlStatements LogTableSql(const TSqlDialect& dialect) {
  // The table has to come before its index, so callers must run the statements in the order given.
  return {QStringLiteral("CREATE TABLE dziennik (id ") + SqlIdentityColumn(dialect, true) +
              QStringLiteral(", czas ") + SqlDateTimeType(dialect) + QStringLiteral(" NOT NULL") +
              QStringLiteral(", poziom ") + SqlTextType(dialect, 20) + QStringLiteral(" NOT NULL") +
              QStringLiteral(", program ") + SqlTextType(dialect, 100) + QStringLiteral(", komputer ") +
              SqlTextType(dialect, 100) + QStringLiteral(", uzytkownik_windows ") +
              SqlTextType(dialect, 100) + QStringLiteral(", tresc ") + SqlLongTextType(dialect) +
              QStringLiteral(")"),
          QStringLiteral("CREATE INDEX ix_dziennik_czas ON dziennik (czas)")};
}

void RegisterLogMigrations(TDbMigrator& migrator) {
  migrator.AddProc(QStringLiteral("Log"), 1, QStringLiteral("Tabela logu programu"),
                   [](TDbConnection& connection) {
                     // A table that is already there is left untouched, and the normal return
                     // still gets the step recorded, so later runs skip it. This test is why the
                     // step is a procedure and not a list of statements.
                     if (TableExists(connection, QStringLiteral("dziennik")))
                       return;
                     for (const QString& sql : LogTableSql(TSqlDialect(connection)))
                       TDbQuery(connection, sql).ExecSQL();
                   });
}
