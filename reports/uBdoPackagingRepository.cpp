/*
 * Reads and writes a company's packaging entries, recycling documents, yearly settings and bag
 * entries, along with the two rate tables that carry no company id. A save first runs its
 * validator through Check, then builds one TRow of column names and values, from which both the
 * SQL text and the bound parameters come. Reads turn query rows back into records through the
 * small typed readers, and the settlements pass lists read this way to calculation functions. The
 * repository keeps no state between calls but the borrowed FBdo, which supplies the connection and
 * the clock. ReadYear is the one method here that opens a transaction itself.
 */
#include "uBdoPackagingRepository.h"

#include "uAppText.h"
#include "uBdoTransaction.h"
#include "uDbConnection.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uLogger.h"

#include <utility>

namespace {

// One column of a row to be written. Name serves both as the column name in the SQL and as the
// parameter name, so it is kept without a colon; InsertSql and Assignments add the colon in their
// text.
struct TColumnValue {
  QString Name;
  TDbValue Value;
};
using TRow = QList<TColumnValue>;

// A text of blanks is stored as NULL.
TDbValue TextValue(const QString& AText) {
  // What is stored is the trimmed text, not the one passed in, so blanks at either end do not
  // survive a save and a reload.
  const QString trimmed = TrimText(AText);
  return trimmed.isEmpty() ? TDbValue() : TDbValue(trimmed);
}
// An invalid date becomes NULL, so the database never receives a made-up day.
TDbValue DateValue(const QDate& ADate) { return ADate.isValid() ? TDbValue(ADate) : TDbValue(); }
// Flags are stored as 1 or 0, which is the form Flag reads back.
TDbValue FlagValue(bool AValue) { return TDbValue(AValue ? 1 : 0); }

// NULL comes back as a null QString, the counterpart of TextValue, which writes blank texts as
// NULL.
QString Text(const TDbQuery& AQuery, QStringView AName) {
  const TDbValue value = AQuery.FieldByName(AName);
  return value.IsNull() ? QString() : value.AsText();
}
// No NULL check here, unlike Text and Time: a caller that must tell a missing number from a stored
// one has to test the field itself, as Rates does for the level and the rate.
int Int(const TDbQuery& AQuery, QStringView AName) { return AQuery.FieldByName(AName).AsInt32(); }
double Number(const TDbQuery& AQuery, QStringView AName) { return AQuery.FieldByName(AName).AsDouble(); }
// Exactly 1 counts as true; any other stored number, 2 for example, reads as false.
bool Flag(const TDbQuery& AQuery, QStringView AName) { return Int(AQuery, AName) == 1; }
QDate Date(const TDbQuery& AQuery, QStringView AName) {
  return AQuery.FieldByName(AName).AsDateTime().date();
}
// A NULL stamp gives an invalid QDateTime, so a row without a time of change can be told from one
// that has it.
QDateTime Time(const TDbQuery& AQuery, QStringView AName) {
  const TDbValue value = AQuery.FieldByName(AName);
  return value.IsNull() ? QDateTime() : value.AsDateTime();
}

// Bound of the date ranges below. They run from the start of one year to before the start of the
// year after the last, so an entry of 31 December is included even if its value carries a time of
// day.
TDbValue YearStart(int AYear) { return TDbValue(QDate(AYear, 1, 1)); }

// Sets a parameter for every column of the row, including key columns that Assignments leaves out
// of SET, because the WHERE clauses refer to those by the same names.
void Bind(TDbQuery& AQuery, const TRow& ARow) {
  for (const TColumnValue& column : ARow)
    AQuery.SetParam(column.Name, column.Value);
}

// Keeps the order of the row, so the column list and the value list made from it match position by
// position.
QStringList Names(const TRow& ARow) {
  QStringList names;
  for (const TColumnValue& column : ARow)
    names.append(column.Name);
  return names;
}

// The template holds the first colon and the separator brings the others: for columns rok and
// stawka the result is "INSERT INTO t (rok, stawka) VALUES (:rok, :stawka)". Table and column
// names go into the text unescaped, so they must be fixed names from the code, never user input.
QString InsertSql(const QString& ATable, const TRow& ARow) {
  const QStringList names = Names(ARow);
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
      .arg(ATable, names.join(QStringLiteral(", ")), names.join(QStringLiteral(", :")));
}

// The SET list of an update, without the key columns: a row of rok, stawka and zmienil with the
// key rok gives "stawka = :stawka, zmienil = :zmienil". A key missing from AKeys would be assigned
// as well.
QString Assignments(const TRow& ARow, const QStringList& AKeys) {
  QStringList set;
  for (const TColumnValue& column : ARow)
    if (!AKeys.contains(column.Name))
      set.append(column.Name + QStringLiteral(" = :") + column.Name);
  return set.join(QStringLiteral(", "));
}

// A record of a company with an identity: a new one (id below 1) is inserted
// and its id comes from the insert itself; an existing one is updated within
// its company, and an update that finds no row raises ANotFound.
void SaveCompanyRow(TDbConnection& AConnection, const QString& ATable, const TRow& ARow, int& AId,
                    const QString& ANotFound) {
  // AId decides between insert and update, so a record that has never been stored must carry 0 or
  // a negative id.
  if (AId < 1) {
    TDbQuery query(AConnection, InsertSql(ATable, ARow));
    Bind(query, ARow);
    AId = static_cast<int>(query.ExecInsert());
    return;
  }
  // The company is a condition and not an assignment, so an update cannot move a record to another
  // company; a record with a foreign id_firma matches no row and ends in ANotFound.
  TDbQuery query(AConnection, QStringLiteral("UPDATE %1 SET %2 WHERE id = :id AND id_firma = :id_firma")
                                  .arg(ATable, Assignments(ARow, {QStringLiteral("id_firma")})));
  // The row brings id_firma for the WHERE clause but has no id column, so id is set separately.
  Bind(query, ARow);
  query.SetParam(u"id", AId);
  if (query.ExecSQL() == 0)
    throw EBdoError(ANotFound);
}

// Needs both the id and the company to match, so an id belonging to another company deletes
// nothing. The row count is ignored: deleting a record that is already gone passes silently.
void DeleteCompanyRow(TDbConnection& AConnection, const QString& ATable, int ACompanyId, int AId) {
  TDbQuery query(AConnection,
                 QStringLiteral("DELETE FROM %1 WHERE id = :id AND id_firma = :id_firma").arg(ATable));
  query.SetParam(u"id", AId);
  query.SetParam(u"id_firma", ACompanyId);
  query.ExecSQL();
}

// Turns a validator's message into an exception; an empty message means the record is valid. Each
// save calls this first, so an invalid record stops before any statement runs.
void Check(const QString& AMessage) {
  if (!AMessage.isEmpty())
    throw EBdoError(AMessage);
}

// How a level or a rate reads in the log of rate changes.
QString LogNumber(bool AHas, double AValue) {
  // Two decimals with a point whatever the locale: 0.5 is logged as "0.50". A value that is not
  // set reads "brak", which keeps it apart from a real zero, "0.00".
  return AHas ? QString::number(AValue, 'f', 2) : QStringLiteral("brak");
}
// For a level of 55 and no rate this gives "poziom 55.00, stawka brak".
QString LogRate(const TBdoPackagingRate& ARate) {
  return QStringLiteral("poziom %1, stawka %2")
      .arg(LogNumber(ARate.HasLevel, ARate.Level), LogNumber(ARate.HasRate, ARate.Rate));
}
// A blank login gets a visible placeholder in the log, while the zmienil column of the same change
// is stored as NULL by TextValue.
QString LogUser(const QString& AUser) {
  const QString user = TrimText(AUser);
  return user.isEmpty() ? QStringLiteral("(nieznany)") : user;
}

} // namespace

// The pointer is kept and used by every later read and write, so the register repository must
// outlive this object.
TBdoPackagingRepository::TBdoPackagingRepository(TBdoRepository* ABdo) : FBdo(ABdo) {
  if (!FBdo)
    throw EArgumentNilException(QStringLiteral("Opakowania BDO wymagają repozytorium BDO."));
}

// ---------------------------------------------------------------------------
// Rates

QList<TBdoPackagingRate> TBdoPackagingRepository::Rates() {
  TDbQuery query(FBdo->Connection(),
                 QStringLiteral("SELECT rok, rodzaj, poziom, stawka, zmienil, data_modyfikacji "
                                "FROM bdo_opakowanie_stawka ORDER BY rok, rodzaj"));
  QList<TBdoPackagingRate> rates;
  for (query.Open(); !query.Eof(); query.Next()) {
    const int code = Int(query, u"rodzaj");
    // The code is cast to the enum without a further check below, so numbers outside 0 to 9 have
    // to be dropped before that. A kind added with a higher number would need this range widened,
    // or its rows would not be listed.
    if (code < 0 || code > 9)
      continue;
    TBdoPackagingRate rate;
    rate.Year = Int(query, u"rok");
    rate.Kind = static_cast<TBdoPackagingKind>(code);
    // NULL and zero mean different things for the level and the rate, so each has its own flag.
    // Look at HasLevel or HasRate before using the number next to it.
    rate.HasLevel = !query.FieldByName(u"poziom").IsNull();
    rate.Level = Number(query, u"poziom");
    rate.HasRate = !query.FieldByName(u"stawka").IsNull();
    rate.Rate = Number(query, u"stawka");
    rate.ModifiedBy = Text(query, u"zmienil");
    rate.ModifiedAt = Time(query, u"data_modyfikacji");
    rates.append(rate);
  }
  return rates;
}

void TBdoPackagingRepository::SaveRate(const TBdoPackagingRate& ARate, const QString& AUser) {
  Check(ValidatePackagingRate(ARate));
  // Read before the write for two reasons: the index decides between insert and update, and the
  // row found supplies the old values for the log. Reading later would log the new values as the
  // old ones.
  const QList<TBdoPackagingRate> rates = Rates();
  const int index = IndexOfPackagingRate(rates, ARate.Year, ARate.Kind);
  // An unset level or rate is written as NULL whatever number the record still holds, matching the
  // flags Rates sets when reading.
  const TRow row{{u"rok"_qs, ARate.Year},
                 {u"rodzaj"_qs, PackagingKindToDb(ARate.Kind)},
                 {u"poziom"_qs, ARate.HasLevel ? TDbValue(ARate.Level) : TDbValue()},
                 {u"stawka"_qs, ARate.HasRate ? TDbValue(ARate.Rate) : TDbValue()},
                 {u"zmienil"_qs, TextValue(AUser)},
                 {u"data_modyfikacji"_qs, FBdo->Now()}};
  // Both statements use the same parameter names, so a single Bind serves either. In the update,
  // rok and rodzaj appear only in the WHERE clause.
  TDbQuery query(
      FBdo->Connection(),
      index < 0 ? InsertSql(QStringLiteral("bdo_opakowanie_stawka"), row)
                : QStringLiteral("UPDATE bdo_opakowanie_stawka SET %1 WHERE rok = :rok AND rodzaj = :rodzaj")
                      .arg(Assignments(row, {QStringLiteral("rok"), QStringLiteral("rodzaj")})));
  Bind(query, row);
  query.ExecSQL();
  // Reached only after the statement has returned. A new row has no old values and is logged as
  // "brak wiersza -> ..."; the short-circuit on index also keeps rates[index] from being read at
  // -1.
  LogInfo(QStringLiteral("Użytkownik %1 zmienił stawkę i poziom „%2” od %3 r.: %4 -> %5.")
              .arg(LogUser(AUser), PackagingKindCaption(ARate.Kind))
              .arg(ARate.Year)
              .arg(index < 0 ? QStringLiteral("brak wiersza") : LogRate(rates[index]), LogRate(ARate)));
}

void TBdoPackagingRepository::DeleteRate(int AYear, TBdoPackagingKind AKind, const QString& AUser) {
  // The values are fetched before the deletion because the log entry needs them and they cannot be
  // read afterwards.
  const QList<TBdoPackagingRate> rates = Rates();
  const int index = IndexOfPackagingRate(rates, AYear, AKind);
  TDbQuery query(FBdo->Connection(),
                 QStringLiteral("DELETE FROM bdo_opakowanie_stawka WHERE rok = :rok AND rodzaj = :rodzaj"));
  query.SetParam(u"rok", AYear);
  query.SetParam(u"rodzaj", PackagingKindToDb(AKind));
  // Logs only when a row was really deleted and its old values are known. Deleting a rate that
  // does not exist is neither an error nor a log entry.
  if (query.ExecSQL() > 0 && index >= 0)
    LogInfo(QStringLiteral("Użytkownik %1 usunął stawkę i poziom „%2” od %3 r.: %4 -> brak wiersza.")
                .arg(LogUser(AUser), PackagingKindCaption(AKind))
                .arg(AYear)
                .arg(LogRate(rates[index])));
}

QList<TBdoBagRate> TBdoPackagingRepository::BagRates() {
  TDbQuery query(
      FBdo->Connection(),
      QStringLiteral("SELECT rok, stawka, zmienil, data_modyfikacji FROM bdo_torba_stawka ORDER BY rok"));
  QList<TBdoBagRate> rates;
  for (query.Open(); !query.Eof(); query.Next()) {
    // The year and the rate go through Make; the stamp of the last change is added afterwards.
    TBdoBagRate rate = TBdoBagRate::Make(Int(query, u"rok"), Number(query, u"stawka"));
    rate.ModifiedBy = Text(query, u"zmienil");
    rate.ModifiedAt = Time(query, u"data_modyfikacji");
    rates.append(rate);
  }
  return rates;
}

// Works like SaveRate, but the year alone is the key and the rate is always written as a number,
// since a bag rate has no "not set" flag here.
void TBdoPackagingRepository::SaveBagRate(const TBdoBagRate& ARate, const QString& AUser) {
  Check(ValidateBagRate(ARate));
  // The old row must be read before the write: it selects insert or update and gives the log its
  // previous rate.
  const QList<TBdoBagRate> rates = BagRates();
  const int index = IndexOfBagRate(rates, ARate.Year);
  const TRow row{{u"rok"_qs, ARate.Year},
                 {u"stawka"_qs, TDbValue(ARate.Rate)},
                 {u"zmienil"_qs, TextValue(AUser)},
                 {u"data_modyfikacji"_qs, FBdo->Now()}};
  TDbQuery query(FBdo->Connection(), index < 0
                                         ? InsertSql(QStringLiteral("bdo_torba_stawka"), row)
                                         : QStringLiteral("UPDATE bdo_torba_stawka SET %1 WHERE rok = :rok")
                                               .arg(Assignments(row, {QStringLiteral("rok")})));
  Bind(query, row);
  query.ExecSQL();
  LogInfo(QStringLiteral("Użytkownik %1 zmienił stawkę opłaty recyklingowej od %2 r.: %3 -> %4.")
              .arg(LogUser(AUser))
              .arg(ARate.Year)
              .arg(index < 0 ? QStringLiteral("brak wiersza") : LogNumber(true, rates[index].Rate),
                   LogNumber(true, ARate.Rate)));
}

// Follows DeleteRate with the year as the only key: the old rate is read first, and a year without
// a row leaves no log entry.
void TBdoPackagingRepository::DeleteBagRate(int AYear, const QString& AUser) {
  const QList<TBdoBagRate> rates = BagRates();
  const int index = IndexOfBagRate(rates, AYear);
  TDbQuery query(FBdo->Connection(), QStringLiteral("DELETE FROM bdo_torba_stawka WHERE rok = :rok"));
  query.SetParam(u"rok", AYear);
  if (query.ExecSQL() > 0 && index >= 0)
    LogInfo(QStringLiteral("Użytkownik %1 usunął stawkę opłaty recyklingowej od %2 r.: %3 -> brak wiersza.")
                .arg(LogUser(AUser))
                .arg(AYear)
                .arg(LogNumber(true, rates[index].Rate)));
}

// ---------------------------------------------------------------------------
// Packaging entries and recycling documents

QList<TBdoPackagingEntry> TBdoPackagingRepository::Entries(int ACompanyId, int AYearFrom, int AYearTo) {
  // The id as second sort key gives entries of the same day a fixed order, so the list does not
  // shuffle between reads.
  TDbQuery query(
      FBdo->Connection(),
      QStringLiteral("SELECT id, id_firma, data_wpisu, rodzaj, kierunek, wielokrotne, masa_kg, opis, "
                     "zmienil, data_modyfikacji FROM bdo_opakowanie WHERE id_firma = :id_firma AND "
                     "data_wpisu >= :data_od AND data_wpisu < :data_do ORDER BY data_wpisu, id"));
  query.SetParam(u"id_firma", ACompanyId);
  query.SetParam(u"data_od", YearStart(AYearFrom));
  // The upper bound is excluded: for 2023 to 2024 the range is from 2023-01-01 to before
  // 2025-01-01.
  query.SetParam(u"data_do", YearStart(AYearTo + 1));
  QList<TBdoPackagingEntry> entries;
  for (query.Open(); !query.Eof(); query.Next()) {
    TBdoPackagingEntry entry;
    entry.Id = Int(query, u"id");
    entry.CompanyId = Int(query, u"id_firma");
    entry.EntryDate = Date(query, u"data_wpisu");
    PackagingKindFromDb(Int(query, u"rodzaj"), entry.Kind);
    entry.Direction = PackagingDirectionFromDb(Int(query, u"kierunek"));
    entry.Reusable = Flag(query, u"wielokrotne");
    // Masses are rounded on reading here and on writing in SaveEntry, so the settlement works on
    // values rounded the same way as those stored.
    entry.MassKg = RoundKg(Number(query, u"masa_kg"));
    entry.Description = Text(query, u"opis");
    entry.ModifiedBy = Text(query, u"zmienil");
    entry.ModifiedAt = Time(query, u"data_modyfikacji");
    entries.append(entry);
  }
  return entries;
}

void TBdoPackagingRepository::SaveEntry(TBdoPackagingEntry& AEntry, const QString& AUser) {
  Check(ValidatePackagingEntry(AEntry));
  // The row carries no id: an insert gets one from the database, and an update has it added by
  // SaveCompanyRow.
  const TRow row{{u"id_firma"_qs, AEntry.CompanyId},
                 {u"data_wpisu"_qs, DateValue(AEntry.EntryDate)},
                 {u"rodzaj"_qs, PackagingKindToDb(AEntry.Kind)},
                 {u"kierunek"_qs, PackagingDirectionToDb(AEntry.Direction)},
                 {u"wielokrotne"_qs, FlagValue(AEntry.Reusable)},
                 {u"masa_kg"_qs, RoundKg(AEntry.MassKg)},
                 {u"opis"_qs, TextValue(AEntry.Description)},
                 {u"zmienil"_qs, TextValue(AUser)},
                 {u"data_modyfikacji"_qs, FBdo->Now()}};
  // The id is worked on in a copy, so the caller's entry changes only once the save has succeeded.
  // If it throws, a new entry keeps its id below 1 and a retry is still an insert.
  int id = AEntry.Id;
  SaveCompanyRow(FBdo->Connection(), QStringLiteral("bdo_opakowanie"), row, id,
                 QStringLiteral("Nie znaleziono wpisu ewidencji opakowań - mógł zostać usunięty."));
  AEntry.Id = id;
}

void TBdoPackagingRepository::DeleteEntry(int ACompanyId, int AId) {
  DeleteCompanyRow(FBdo->Connection(), QStringLiteral("bdo_opakowanie"), ACompanyId, AId);
}

QList<TBdoRecyclingEntry> TBdoPackagingRepository::RecyclingEntries(int ACompanyId, int AYear) {
  // Covers one calendar year, from 1 January of AYear to before 1 January of the next, ordered by
  // date and then id.
  TDbQuery query(
      FBdo->Connection(),
      QStringLiteral("SELECT id, id_firma, data_dokumentu, numer, rodzaj, masa_kg, opis, zmienil, "
                     "data_modyfikacji FROM bdo_opakowanie_recykling WHERE id_firma = :id_firma AND "
                     "data_dokumentu >= :data_od AND data_dokumentu < :data_do "
                     "ORDER BY data_dokumentu, id"));
  query.SetParam(u"id_firma", ACompanyId);
  query.SetParam(u"data_od", YearStart(AYear));
  query.SetParam(u"data_do", YearStart(AYear + 1));
  QList<TBdoRecyclingEntry> entries;
  for (query.Open(); !query.Eof(); query.Next()) {
    TBdoRecyclingEntry entry;
    entry.Id = Int(query, u"id");
    entry.CompanyId = Int(query, u"id_firma");
    entry.DocumentDate = Date(query, u"data_dokumentu");
    entry.DocumentNumber = Text(query, u"numer");
    PackagingKindFromDb(Int(query, u"rodzaj"), entry.Kind);
    entry.MassKg = RoundKg(Number(query, u"masa_kg"));
    entry.Description = Text(query, u"opis");
    entry.ModifiedBy = Text(query, u"zmienil");
    entry.ModifiedAt = Time(query, u"data_modyfikacji");
    entries.append(entry);
  }
  return entries;
}

void TBdoPackagingRepository::SaveRecycling(TBdoRecyclingEntry& AEntry, const QString& AUser) {
  Check(ValidateRecyclingEntry(AEntry));
  // id_firma has to be in the row even for an update, where it is not assigned but bound for the
  // WHERE clause.
  const TRow row{{u"id_firma"_qs, AEntry.CompanyId},
                 {u"data_dokumentu"_qs, DateValue(AEntry.DocumentDate)},
                 {u"numer"_qs, TextValue(AEntry.DocumentNumber)},
                 {u"rodzaj"_qs, PackagingKindToDb(AEntry.Kind)},
                 {u"masa_kg"_qs, RoundKg(AEntry.MassKg)},
                 {u"opis"_qs, TextValue(AEntry.Description)},
                 {u"zmienil"_qs, TextValue(AUser)},
                 {u"data_modyfikacji"_qs, FBdo->Now()}};
  // As in SaveEntry, the new id reaches the caller's record only after the write has gone through.
  int id = AEntry.Id;
  SaveCompanyRow(FBdo->Connection(), QStringLiteral("bdo_opakowanie_recykling"), row, id,
                 QStringLiteral("Nie znaleziono dokumentu recyklingu - mógł zostać usunięty."));
  AEntry.Id = id;
}

void TBdoPackagingRepository::DeleteRecycling(int ACompanyId, int AId) {
  DeleteCompanyRow(FBdo->Connection(), QStringLiteral("bdo_opakowanie_recykling"), ACompanyId, AId);
}

// ---------------------------------------------------------------------------
// The year

TBdoPackagingYear TBdoPackagingRepository::GetYear(int ACompanyId, int AYear) {
  TDbQuery query(
      FBdo->Connection(),
      QStringLiteral("SELECT zwolnienie, organizacja, rodzaje_organizacji, kampanie_organizacji, "
                     "wartosc_netto, kampanie_wlasne, kampanie_marszalek, opis_kampanii, zmienil, "
                     "data_modyfikacji FROM bdo_opakowanie_rok WHERE id_firma = :id_firma AND rok = :rok"));
  query.SetParam(u"id_firma", ACompanyId);
  query.SetParam(u"rok", AYear);
  TBdoPackagingYear year;
  // Set from the arguments before the query runs, because the SELECT does not fetch them and a
  // year without a row is returned with just these two filled in.
  year.CompanyId = ACompanyId;
  year.Year = AYear;
  query.Open();
  if (query.Eof())
    return year;
  year.Exemption = Flag(query, u"zwolnienie");
  year.Organization = Text(query, u"organizacja");
  year.OrganizationKinds = PackagingKindsFromDb(Int(query, u"rodzaje_organizacji"));
  year.OrganizationCampaigns = Flag(query, u"kampanie_organizacji");
  year.NetValue = Number(query, u"wartosc_netto");
  year.CampaignOwn = Number(query, u"kampanie_wlasne");
  year.CampaignTransferred = Number(query, u"kampanie_marszalek");
  year.CampaignDescription = Text(query, u"opis_kampanii");
  year.ModifiedBy = Text(query, u"zmienil");
  year.ModifiedAt = Time(query, u"data_modyfikacji");
  return year;
}

void TBdoPackagingRepository::SaveYear(const TBdoPackagingYear& ASettings, const QString& AUser) {
  Check(ValidatePackagingYear(ASettings));
  // The trimmed name decides whether there is an organization at all; a name of blanks counts as
  // none, in line with TextValue storing it as NULL.
  const QString organization = TrimText(ASettings.Organization);
  TBdoPackagingKinds kinds;
  // Without an organization the set of kinds stays empty. With one, bpkTotal is taken out, so the
  // total is never stored as a kind handed over to the organization.
  if (!organization.isEmpty()) {
    kinds = ASettings.OrganizationKinds;
    kinds.Exclude(bpkTotal);
  }
  // The fields that depend on an organization are cleared together: with a blank name the kinds
  // become 0 and the campaign flag 0, even if ASettings still holds older choices. The campaign
  // amounts and the net value are stored regardless.
  const TRow row{
      {u"id_firma"_qs, ASettings.CompanyId},
      {u"rok"_qs, ASettings.Year},
      {u"zwolnienie"_qs, FlagValue(ASettings.Exemption)},
      {u"organizacja"_qs, TextValue(organization)},
      {u"rodzaje_organizacji"_qs, organization.isEmpty() ? 0 : PackagingKindsToDb(kinds)},
      {u"kampanie_organizacji"_qs, FlagValue(!organization.isEmpty() && ASettings.OrganizationCampaigns)},
      {u"wartosc_netto"_qs, ASettings.NetValue},
      {u"kampanie_wlasne"_qs, ASettings.CampaignOwn},
      {u"kampanie_marszalek"_qs, ASettings.CampaignTransferred},
      {u"opis_kampanii"_qs, TextValue(ASettings.CampaignDescription)},
      {u"zmienil"_qs, TextValue(AUser)},
      {u"data_modyfikacji"_qs, FBdo->Now()}};
  // One statement inserts or updates, so a row deleted between a look and
  // the write cannot turn the save into one that wrote nothing.
  const QStringList keys{QStringLiteral("id_firma"), QStringLiteral("rok")};
  const QStringList names = Names(row);
  QString sql;
  // The two dialects have no common upsert. SQL Server gets a MERGE, where HOLDLOCK keeps the key
  // range locked so that two sessions cannot both find no row and both insert. Its closing
  // semicolon is required.
  if (IsSqlServer(TSqlDialect(FBdo->Connection()))) {
    sql =
        QStringLiteral("MERGE bdo_opakowanie_rok WITH (HOLDLOCK) AS t USING (SELECT :id_firma AS id_firma, "
                       ":rok AS rok) AS s ON t.id_firma = s.id_firma AND t.rok = s.rok WHEN MATCHED THEN "
                       "UPDATE SET %1 WHEN NOT MATCHED THEN INSERT (%2) VALUES (:%3);")
            .arg(Assignments(row, keys), names.join(QStringLiteral(", ")), names.join(QStringLiteral(", :")));
  } else {
    // In ON CONFLICT, "excluded" is the row the insert tried to write, so the update takes its
    // values from there and needs no parameters of its own. The clause needs a unique constraint
    // on id_firma and rok; the two keys are left out of SET.
    QStringList set;
    for (const QString& name : names)
      if (!keys.contains(name))
        set.append(name + QStringLiteral(" = excluded.") + name);
    sql = InsertSql(QStringLiteral("bdo_opakowanie_rok"), row) +
          QStringLiteral(" ON CONFLICT (id_firma, rok) DO UPDATE SET ") + set.join(QStringLiteral(", "));
  }
  TDbQuery query(FBdo->Connection(), sql);
  // Bound by name: the MERGE text mentions the same parameter in several places, while each is set
  // here once.
  Bind(query, row);
  if (query.ExecSQL() == 0)
    throw EBdoError(QStringLiteral("Nie zapisano ustawień %1 r. - baza danych nie zmieniła żadnego wiersza.")
                        .arg(ASettings.Year));
}

// Settles with the stored settings; the private overload takes settings already read, so ReadYear
// does not have to fetch them twice.
TBdoPackagingSettlement TBdoPackagingRepository::Settle(int ACompanyId, int AYear) {
  return Settle(ACompanyId, AYear, GetYear(ACompanyId, AYear));
}

TBdoPackagingSettlement TBdoPackagingRepository::Settle(int ACompanyId, int AYear,
                                                        const TBdoPackagingYear& ASettings) {
  // Entries also cover the year before, unlike the recycling documents: settling 2024 reads
  // entries of 2023 and 2024 but documents of 2024 only. Narrowing the range would withhold the
  // earlier entries from SettlePackaging.
  const QList<TBdoPackagingEntry> entries = Entries(ACompanyId, AYear - 1, AYear);
  const QList<TBdoRecyclingEntry> recycling = RecyclingEntries(ACompanyId, AYear);
  // The whole table is passed on unfiltered, so picking the rates that apply to AYear is left to
  // SettlePackaging.
  const QList<TBdoPackagingRate> rates = Rates();
  return SettlePackaging(AYear, entries, recycling, rates, ASettings);
}

// ---------------------------------------------------------------------------
// Bags

QList<TBdoBagEntry> TBdoPackagingRepository::BagEntries(int ACompanyId, int AYear) {
  // The same half-open year range and the same order by date and id as for the packaging entries.
  TDbQuery query(
      FBdo->Connection(),
      QStringLiteral("SELECT id, id_firma, data_wpisu, jednostka, rodzaj, ruch, liczba, opis, zmienil, "
                     "data_modyfikacji FROM bdo_torba WHERE id_firma = :id_firma AND "
                     "data_wpisu >= :data_od AND data_wpisu < :data_do ORDER BY data_wpisu, id"));
  query.SetParam(u"id_firma", ACompanyId);
  query.SetParam(u"data_od", YearStart(AYear));
  query.SetParam(u"data_do", YearStart(AYear + 1));
  QList<TBdoBagEntry> entries;
  for (query.Open(); !query.Eof(); query.Next()) {
    TBdoBagEntry entry;
    entry.Id = Int(query, u"id");
    entry.CompanyId = Int(query, u"id_firma");
    entry.EntryDate = Date(query, u"data_wpisu");
    entry.StoreName = Text(query, u"jednostka");
    BagKindFromDb(Int(query, u"rodzaj"), entry.Kind);
    entry.Movement = BagMovementFromDb(Int(query, u"ruch"));
    entry.Count = Int(query, u"liczba");
    entry.Description = Text(query, u"opis");
    entry.ModifiedBy = Text(query, u"zmienil");
    entry.ModifiedAt = Time(query, u"data_modyfikacji");
    entries.append(entry);
  }
  return entries;
}

void TBdoPackagingRepository::SaveBagEntry(TBdoBagEntry& AEntry, const QString& AUser) {
  // Validation comes first, then the same path as SaveEntry: one row, insert or update by id, and
  // EBdoError when the entry to update is no longer there.
  Check(ValidateBagEntry(AEntry));
  const TRow row{{u"id_firma"_qs, AEntry.CompanyId},
                 {u"data_wpisu"_qs, DateValue(AEntry.EntryDate)},
                 {u"jednostka"_qs, TextValue(AEntry.StoreName)},
                 {u"rodzaj"_qs, BagKindToDb(AEntry.Kind)},
                 {u"ruch"_qs, BagMovementToDb(AEntry.Movement)},
                 {u"liczba"_qs, AEntry.Count},
                 {u"opis"_qs, TextValue(AEntry.Description)},
                 {u"zmienil"_qs, TextValue(AUser)},
                 {u"data_modyfikacji"_qs, FBdo->Now()}};
  int id = AEntry.Id;
  SaveCompanyRow(FBdo->Connection(), QStringLiteral("bdo_torba"), row, id,
                 QStringLiteral("Nie znaleziono wpisu ewidencji toreb - mógł zostać usunięty."));
  // Not reached when the save throws, so a failed save leaves the caller's id as it was.
  AEntry.Id = id;
}

void TBdoPackagingRepository::DeleteBagEntry(int ACompanyId, int AId) {
  DeleteCompanyRow(FBdo->Connection(), QStringLiteral("bdo_torba"), ACompanyId, AId);
}

TBdoBagSettlement TBdoPackagingRepository::SettleBags(int ACompanyId, int AYear) {
  // Only entries of AYear itself are read, without the preceding year that the packaging
  // settlement takes in.
  const QList<TBdoBagEntry> entries = BagEntries(ACompanyId, AYear);
  const QList<TBdoBagRate> rates = BagRates();
  // The leading colons are needed: inside the class the plain name finds this member function and
  // hides the free function that does the calculation.
  return ::SettleBags(AYear, entries, rates);
}

TBdoPackagingYearData TBdoPackagingRepository::ReadYear(int ACompanyId, int AYear) {
  TBdoPackagingYearData data;
  // The order matters: the settings are read first and then handed to Settle, so the settlement
  // and the settings returned with it come from the same read. The results are assigned inside the
  // lambda to data, which lives outside it and is returned after the transaction has ended.
  RunBdoTransaction(FBdo->Connection(), [&] {
    data.YearSettings = GetYear(ACompanyId, AYear);
    data.Settlement = Settle(ACompanyId, AYear, data.YearSettings);
    data.BagSettlement = SettleBags(ACompanyId, AYear);
  });
  return data;
}
