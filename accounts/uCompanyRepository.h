#pragma once
// The only reader and writer of the table "firma". Runs its SQL on a borrowed
// connection of the program database and keeps the table up to date through
// the migration module "Firmy".
//
// Every empty text is written as NULL and every missing date as NULL, so the
// table's check constraints and unique indexes see a missing NIP or e-mail
// as NULL.

#include "uCompany.h"
#include "uDbMigrations.h"

#include <QStringList>

class TDbConnection;
class TDbQuery;

enum TCompanySqlDialect { cpdSqlServer, cpdSQLite };

inline constexpr const char16_t* CompanyMigrationModule = u"Firmy";
inline constexpr int CompanySchemaVersion = 5;

// The statements of one step of the module "Firmy" (1 to 5) in a dialect.
TSqlStatements CompanySchemaSql(const TSqlDialect& dialect, int version);
// Registers the module "Firmy", steps 1 to 5.
void RegisterCompanyMigrations(TDbMigrator& migrator);

class TCompanyRepository {
public:
  // "SQL Server" (a SQL Server Compact file included) and "SQLite".
  static bool IsSupportedProvider(const QString& AProvider);

  // Raises EArgumentNilException without a connection and ECompanyError for
  // a provider other than SQL Server and SQLite.
  explicit TCompanyRepository(TDbConnection* AConnection);

  TDbConnection& Connection() const { return *FConnection; }
  TCompanySqlDialect Dialect() const { return FDialect; }

  bool SchemaExists();
  // Migrates the module "Firmy" alone; raises ECompanyError with the migrator's message.
  void CreateSchema();

  // Sorted by the short name in the Polish order without regard to case, then by id.
  TCompanies GetCompanies();
  // False and an empty record when there is no such row.
  bool FindById(int AId, TCompany& ACompany);
  // The NIP's digits, of either kind; an empty NIP gives false without a query.
  bool FindByNip(const QString& ANip, TCompany& ACompany);
  int CompanyCount();
  // The NIPs of the businesses, in order.
  QStringList GetNips();

  // Checks, stores and replaces ACompany with the stored row. Refusals raise
  // ECompanyError before anything is written.
  void Save(TCompany& ACompany);
  // A company that other tables still refer to is refused with ECompanyError.
  void Delete(int AId);

private:
  bool FindWhere(const QString& ACondition, const QString& AParam, const TDbValue& AValue,
                 TCompany& ACompany);
  // The NIP and e-mail rules against every other stored company.
  void CheckUnique(const TCompany& ACompany);
  void BindCompany(TDbQuery& AQuery, const TCompany& ACompany);

  TDbConnection* FConnection;
  TCompanySqlDialect FDialect;
};
