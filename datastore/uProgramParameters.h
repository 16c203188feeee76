#pragma once
// Installation-wide settings as name and value rows of "parametr_programu",
// so that every computer using the database sees the same values: texts,
// integers and Booleans, each stored as text, read and written at once.

#include "uAppError.h"
#include "uDbConnection.h"

#include <optional>

class TDbMigrator;
struct TSqlDialect;

WASTRIX_DECLARE_ERROR(EProgramParameterError, EAppError);

class TProgramParameters {
public:
  // Borrows the connection; none raises EProgramParameterError.
  explicit TProgramParameters(TDbConnection* AConnection);

  TDbConnection* Connection() const { return FConnection; }

  // Names are used exactly as given (blanks kept); argument errors raise
  // EProgramParameterError before any SQL, database errors pass unchanged.
  bool Exists(const QString& AName);
  // A stored NULL reads as empty, not as the default.
  QString GetString(const QString& AName, const QString& ADefault = {});
  // The trimmed text as a 32-bit integer; the default when missing or not one.
  qint32 GetInteger(const QString& AName, qint32 ADefault = 0);
  // Trimmed "1" and "0"; anything else gives the default.
  bool GetBoolean(const QString& AName, bool ADefault = false);
  // Update, else insert; joins the caller's open transaction.
  void SetString(const QString& AName, const QString& AValue);
  void SetInteger(const QString& AName, qint32 AValue);
  void SetBoolean(const QString& AName, bool AValue);
  // A missing name is not an error.
  void Delete(const QString& AName);

  static constexpr int MaxNameLength = 100;
  static constexpr int MaxValueLength = 4000;

private:
  // The stored text when the row exists.
  std::optional<QString> Read(const QString& AName);

  TDbConnection* FConnection;
};

// The statement that creates "parametr_programu" in a dialect.
QString ProgramParametersTableSql(const TSqlDialect& dialect);

// Registers the module "ParametryProgramu" (step 1: the table).
void RegisterProgramParameterMigrations(TDbMigrator& migrator);
