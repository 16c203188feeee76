#pragma once
// The schema migrator: every unit that owns tables registers the steps that
// create and change them, by module and version; a run applies on a
// connection every step not yet recorded in "wersja_bazy", each in its own
// transaction together with its record. Also the dialect questions and the
// column types with which every repository writes SQL for SQL Server,
// SQL Server Compact and SQLite, and the module "Log" (the log's table).

#include "uAppError.h"
#include "uDbConnection.h"

#include <QStringList>

#include <functional>
#include <vector>

WASTRIX_DECLARE_ERROR(EDbMigration, EAppError);

using TSqlStatements = QStringList;
// Does a step's work on the connection (it may ask the dialect helpers which SQL to run).
using TDbMigrationProc = std::function<void(TDbConnection&)>;

struct TDbMigration {
  QString Module; // trimmed
  qint32 Version = 0;
  QString Description;
  TSqlStatements SqlServer;
  TSqlStatements SQLite;
  TSqlStatements SqlServerCompact;
  TSqlStatements Common;
  TDbMigrationProc Proc;
};

class TDbMigrator {
public:
  TDbMigrator() = default;
  TDbMigrator(const TDbMigrator&) = delete;
  TDbMigrator& operator=(const TDbMigrator&) = delete;

  // The process-wide migrator, created at its first use.
  static TDbMigrator& Global();

  // Registration raises EDbMigration; statements empty after trimming are dropped.
  void Add(const QString& AModule, qint32 AVersion, const QString& ADescription,
           const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite);
  void Add(const QString& AModule, qint32 AVersion, const QString& ADescription,
           const TSqlStatements& ASqlServer, const TSqlStatements& ASQLite,
           const TSqlStatements& ASqlServerCompact);
  void AddCommon(const QString& AModule, qint32 AVersion, const QString& ADescription,
                 const TSqlStatements& AStatements);
  void AddProc(const QString& AModule, qint32 AVersion, const QString& ADescription, TDbMigrationProc AProc);

  int Count() const { return int(FMigrations.size()); }
  // A step of the module (trimmed, without regard to case) is registered.
  bool HasModule(const QString& AModule) const;
  // The highest version registered for the module, 0 when none.
  int LatestVersion(const QString& AModule) const;
  // Migrate skips deferred modules; MigrateModule runs them.
  void DeferModule(const QString& AModule);
  bool IsDeferred(const QString& AModule) const;

  // Apply the pending steps; false with the reason in AError, never raise.
  bool Migrate(TDbConnection* AConnection, QString& AError);
  bool MigrateModule(TDbConnection* AConnection, const QString& AModule, QString& AError);
  // The captions of the steps neither applied nor deferred, in applying order;
  // creates "wersja_bazy" when missing. Raises the data-access layer's errors.
  void GetPending(TDbConnection& AConnection, QStringList& AList);
  // The highest version recorded for the module, 0 when none; creates
  // "wersja_bazy" when missing.
  int CurrentVersion(TDbConnection& AConnection, const QString& AModule);

  // "%s v%d - %s": module, version and description.
  static QString Caption(const TDbMigration& AStep);

private:
  void Register(TDbMigration AStep);
  // The steps sorted by the position of their module, then by version.
  std::vector<const TDbMigration*> ApplyingOrder() const;
  bool Run(TDbConnection* AConnection, const QString& AModule, QString& AError);
  void RunSteps(TDbConnection& AConnection, const QString& AModule);

  std::vector<TDbMigration> FMigrations;
  QStringList FModuleOrder; // upper-cased names, in the order of first registration
  QStringList FDeferred;
};

// What the SQL of a connection is chosen by: its dialect, and for engines
// other than SQL Server, Compact and SQLite the provider's name.
struct TSqlDialect {
  TDbDialect Kind = TDbDialect::Other;
  QString Provider;

  TSqlDialect() = default;
  TSqlDialect(TDbDialect kind) : Kind(kind) {}
  TSqlDialect(TDbDialect kind, QString provider) : Kind(kind), Provider(std::move(provider)) {}
  // A connection stands for its dialect wherever the helpers below want one.
  TSqlDialect(const TDbConnection& connection);
  // A provider with its option lines ("SQL Server" with "prCompact" is Compact).
  static TSqlDialect Of(const QString& provider, const QStringList& optionLines = {});
};

bool IsSqlServer(const TSqlDialect& dialect);
bool IsSqlCompact(const TSqlDialect& dialect);
bool IsSqlite(const TSqlDialect& dialect);
// "SQL Server", "SQL Server Compact", "SQLite", or the provider's name.
QString DialectName(const TSqlDialect& dialect);
QString SqlTextType(const TSqlDialect& dialect, int length);
QString SqlLongTextType(const TSqlDialect& dialect);
QString SqlDateTimeType(const TSqlDialect& dialect);
QString SqlSmallIntType(const TSqlDialect& dialect);
QString SqlIntegerType(const TSqlDialect& dialect);
QString SqlIdentityColumn(const TSqlDialect& dialect, bool big = false);

// One of the connection's tables, with quotes, brackets, back-quotes and a
// schema prefix taken off, is the name (without regard to case).
bool TableExists(TDbConnection& connection, const QString& tableName);

// The statement that creates "wersja_bazy" in a dialect.
QString VersionTableSql(const TSqlDialect& dialect);
// The statements that create the log's table "dziennik" and its index.
TSqlStatements LogTableSql(const TSqlDialect& dialect);

// Registers the module "Log" (step 1: the log's table).
void RegisterLogMigrations(TDbMigrator& migrator);
