/*
 * Keeps named text values in one database table, reached over a connection the class does not own.
 * The typed getters take their text from Read and the typed setters hand theirs to SetString, so
 * the name check and the SQL sit in few places. Nothing is cached: each read runs its own SELECT.
 * The two free functions at the end supply the table, which must exist before a parameter is read
 * or written.
 */
#include "uProgramParameters.h"

#include "uAppClock.h"
#include "uAppFormat.h"
#include "uAppText.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"

#include <limits>

namespace {

// Blankness is judged on the trimmed name, but length on the name as given, because the untrimmed
// text is what goes into the SQL.
void CheckName(const QString& name) {
  if (TrimText(name).isEmpty())
    throw EProgramParameterError(QStringLiteral("Parametry programu: podaj nazwę parametru."));
  if (name.size() > TProgramParameters::MaxNameLength)
    throw EProgramParameterError(QStringLiteral("Parametry programu: nazwa parametru dłuższa niż %1 znaków.")
                                     .arg(TProgramParameters::MaxNameLength));
}

} // namespace

TProgramParameters::TProgramParameters(TDbConnection* AConnection) : FConnection(AConnection) {
  if (!FConnection)
    throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
}

// An absent row gives nullopt, which the getters turn into the caller's default. The primary key
// on nazwa allows one row at most, so looking at the first is enough.
std::optional<QString> TProgramParameters::Read(const QString& AName) {
  CheckName(AName);
  TDbQuery query(*FConnection, QStringLiteral("SELECT wartosc FROM parametr_programu WHERE nazwa = :nazwa"));
  query.SetParam(u"nazwa", AName);
  query.Open();
  if (query.Eof())
    return std::nullopt;
  return query.Field(0).AsText();
}

bool TProgramParameters::Exists(const QString& AName) { return Read(AName).has_value(); }

QString TProgramParameters::GetString(const QString& AName, const QString& ADefault) {
  return Read(AName).value_or(ADefault);
}

qint32 TProgramParameters::GetInteger(const QString& AName, qint32 ADefault) {
  const std::optional<QString> text = Read(AName);
  if (!text)
    return ADefault;
  const std::optional<long long> value = ParseMachineInteger(TrimText(*text));
  // The range is tested while the value is still 64 bits wide: a stored "2147483648" gives the
  // default, where narrowing first would turn it into -2147483648.
  if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
    return ADefault;
  return qint32(*value);
}

bool TProgramParameters::GetBoolean(const QString& AName, bool ADefault) {
  const std::optional<QString> text = Read(AName);
  if (!text)
    return ADefault;
  const QString value = TrimText(*text);
  if (value == u"1")
    return true;
  if (value == u"0")
    return false;
  return ADefault;
}

void TProgramParameters::SetString(const QString& AName, const QString& AValue) {
  CheckName(AName);
  // The limit equals the width of the column wartosc, so an overlong text is refused here and not
  // left to the database.
  if (AValue.size() > MaxValueLength)
    throw EProgramParameterError(QStringLiteral("Parametr %1: wartość dłuższa niż %2 znaków.")
                                     .arg(AName, QString::number(MaxValueLength)));
  TDbQuery update(*FConnection, QStringLiteral("UPDATE parametr_programu SET wartosc = :wartosc, "
                                               "data_modyfikacji = :data_modyfikacji WHERE nazwa = :nazwa"));
  update.SetParam(u"wartosc", AValue);
  update.SetParam(u"data_modyfikacji", AppClock::Now());
  update.SetParam(u"nazwa", AName);
  // The number of changed rows tells whether the name existed; only when it is zero does the
  // INSERT below run.
  if (update.ExecSQL() > 0)
    return;
  TDbQuery insert(*FConnection,
                  QStringLiteral("INSERT INTO parametr_programu (nazwa, wartosc, data_modyfikacji) "
                                 "VALUES (:nazwa, :wartosc, :data_modyfikacji)"));
  insert.SetParam(u"nazwa", AName);
  insert.SetParam(u"wartosc", AValue);
  insert.SetParam(u"data_modyfikacji", AppClock::Now());
  insert.ExecSQL();
}

void TProgramParameters::SetInteger(const QString& AName, qint32 AValue) {
  SetString(AName, MachineNumber(static_cast<long long>(AValue)));
}

void TProgramParameters::SetBoolean(const QString& AName, bool AValue) {
  // These are the two texts GetBoolean recognises, so both methods must change together.
  SetString(AName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TProgramParameters::Delete(const QString& AName) {
  CheckName(AName);
  TDbQuery query(*FConnection, QStringLiteral("DELETE FROM parametr_programu WHERE nazwa = :nazwa"));
  query.SetParam(u"nazwa", AName);
  query.ExecSQL();
}

QString ProgramParametersTableSql(const TSqlDialect& dialect) {
  // The widths 100 and 4000 repeat MaxNameLength and MaxValueLength; raising a constant alone
  // would let through texts wider than the column. wartosc has no NOT NULL, so a row may hold no
  // value.
  return QStringLiteral("CREATE TABLE parametr_programu (nazwa ") + SqlTextType(dialect, 100) +
         QStringLiteral(" NOT NULL, wartosc ") + SqlTextType(dialect, 4000) +
         QStringLiteral(", data_modyfikacji ") + SqlDateTimeType(dialect) +
         QStringLiteral(", CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))");
}

void RegisterProgramParameterMigrations(TDbMigrator& migrator) {
  migrator.AddProc(QStringLiteral("ParametryProgramu"), 1, QStringLiteral("Tabela parametrów programu"),
                   [](TDbConnection& connection) {
                     // The connection itself is passed as the dialect, so the column types follow
                     // the database being migrated.
                     TDbQuery(connection, ProgramParametersTableSql(connection)).ExecSQL();
                   });
}
