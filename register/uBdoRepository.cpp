/*
 * Keeps the BDO module's data in the program's own database: each company's connection settings
 * with an encrypted API secret, the register's waste dictionaries, installation names of record
 * cards, and the tables for packaging and shopping bags. The schema grows in numbered steps that
 * RegisterBdoMigrations hands to the migrator, and CreateSchema runs them after the company tables
 * they refer to. Settings travel from GetSettings through validation in CreateApi into a TBdoApi
 * client, and RefreshDictionaries uses such a client to replace the stored dictionaries when they
 * have aged. The secret is sealed on the way in and opened through a cache on the way out, so one
 * that cannot be opened here reads as empty and raises no error.
 */
#include "uBdoRepository.h"
#include "uBdoTransaction.h"
#include "uBdoTransport.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uBdoBags.h"
#include "uBdoPackaging.h"
#include "uCompanyRepository.h"
#include "uDbConnection.h"
#include "uDbQuery.h"
#include "uFileEncryption.h"

#include <algorithm>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Schema

using TColumn = std::pair<QString, QString>; // name, type with its suffix

// Every column is followed by a comma and the constraints close the list, so at least one
// constraint must be given: an empty list would leave a trailing comma that the database rejects.
// A column id INTEGER with one constraint C gives "CREATE TABLE t (id INTEGER, C)".
QString CreateTableSql(const QString& table, const QList<TColumn>& columns, const QStringList& constraints) {
  QString sql = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
  for (const TColumn& column : columns)
    sql += column.first + u' ' + column.second + QStringLiteral(", ");
  return sql + constraints.join(QStringLiteral(", ")) + u')';
}

// Column types spelled for one database dialect, so that each step below is written once for both
// supported databases. A type used as it stands leaves the column nullable; NotNull and Default
// add the suffix.
struct TBdoTypes {
  QString Integer, SmallInt, DateTime, Identity;
  std::function<QString(int)> Text;

  // Text holds its own copy of the dialect, because the function is called after the constructor's
  // reference parameter is out of reach.
  explicit TBdoTypes(const TSqlDialect& dialect)
      : Integer(SqlIntegerType(dialect)), SmallInt(SqlSmallIntType(dialect)),
        DateTime(SqlDateTimeType(dialect)), Identity(SqlIdentityColumn(dialect, false)),
        Text([dialect](int length) { return SqlTextType(dialect, length); }) {}

  QString NotNull(const QString& type) const { return type + QStringLiteral(" NOT NULL"); }
  // Default(SmallInt, 1) gives the small integer type followed by " DEFAULT 1 NOT NULL", so an
  // insert that leaves the column out still satisfies the NOT NULL.
  QString Default(const QString& type, int value) const {
    return type + QStringLiteral(" DEFAULT ") + QString::number(value) + QStringLiteral(" NOT NULL");
  }
};

// The company id is the whole key of bdo_ustawienie, so a company has at most one settings row,
// which the update-or-insert choice in SaveSettings relies on. The ids of waste codes and
// processes are plain integers, not identities, because they are the register's own ids and the
// parent ids refer to them. The client_secret column is far wider than client_id since it holds
// the encrypted secret as Base64 text.
TSqlStatements Step1(const TBdoTypes& t) {
  return {
      CreateTableSql(QStringLiteral("bdo_ustawienie"),
                     {{u"id_firma"_qs, t.NotNull(t.Integer)},
                      {u"srodowisko"_qs, t.Default(t.SmallInt, 1)},
                      {u"client_id"_qs, t.Text(36)},
                      {u"client_secret"_qs, t.Text(2000)},
                      {u"id_eup"_qs, t.Text(36)},
                      {u"nazwa_eup"_qs, t.Text(512)},
                      {u"adres_eup"_qs, t.Text(512)},
                      {u"id_podmiotu"_qs, t.Text(36)},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT pk_bdo_ustawienie PRIMARY KEY (id_firma)"_qs,
                      u"CONSTRAINT fk_bdo_ustawienie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
                      u"CONSTRAINT ck_bdo_ustawienie_srodowisko CHECK (srodowisko IN (1, 2))"_qs}),
      CreateTableSql(QStringLiteral("bdo_kod_odpadu"),
                     {{u"id"_qs, t.NotNull(t.Integer)},
                      {u"kod"_qs, t.NotNull(t.Text(20))},
                      {u"opis"_qs, t.Text(1000)},
                      {u"niebezpieczny"_qs, t.Default(t.SmallInt, 0)},
                      {u"poziom"_qs, t.Default(t.SmallInt, 0)},
                      {u"id_nadrzedny"_qs, t.Integer},
                      {u"usuniety"_qs, t.Default(t.SmallInt, 0)},
                      {u"data_pobrania"_qs, t.DateTime}},
                     {u"CONSTRAINT pk_bdo_kod_odpadu PRIMARY KEY (id)"_qs}),
      CreateTableSql(QStringLiteral("bdo_proces"),
                     {{u"id"_qs, t.NotNull(t.Integer)},
                      {u"kod"_qs, t.Text(20)},
                      {u"nazwa"_qs, t.Text(1000)},
                      {u"id_nadrzedny"_qs, t.Integer}},
                     {u"CONSTRAINT pk_bdo_proces PRIMARY KEY (id)"_qs}),
  };
}

// SQL Server takes ALTER TABLE ... ADD without the word COLUMN, while the other dialect gets it.
// The new column is nullable, so settings rows that already exist need no value. Its width of 200
// is the length SaveReportPkd cuts to.
TSqlStatements Step2(const TSqlDialect& dialect, const TBdoTypes& t) {
  return {QStringLiteral("ALTER TABLE bdo_ustawienie ADD ") +
          (IsSqlServer(dialect) ? QString() : QStringLiteral("COLUMN ")) + QStringLiteral("pkd ") +
          t.Text(200)};
}

// A rate row may have kind 0, while packaging entries and recycling documents accept kinds 1 to 9,
// hence the two different CHECK ranges. The level and the rate are nullable because the seeded
// rows may carry just one of them. The key (rok, rodzaj) allows one rate per kind and year, shared
// by all companies.
TSqlStatements Step3(const TBdoTypes& t) {
  return {
      CreateTableSql(QStringLiteral("bdo_opakowanie_stawka"),
                     {{u"rok"_qs, t.NotNull(t.Integer)},
                      {u"rodzaj"_qs, t.NotNull(t.SmallInt)},
                      {u"poziom"_qs, u"DECIMAL(9,4)"_qs},
                      {u"stawka"_qs, u"DECIMAL(18,4)"_qs},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT pk_bdo_opakowanie_stawka PRIMARY KEY (rok, rodzaj)"_qs,
                      u"CONSTRAINT ck_bdo_opakowanie_stawka_rodzaj CHECK (rodzaj BETWEEN 0 AND 9)"_qs}),
      CreateTableSql(QStringLiteral("bdo_opakowanie"),
                     {{u"id"_qs, t.Identity},
                      {u"id_firma"_qs, t.NotNull(t.Integer)},
                      {u"data_wpisu"_qs, t.NotNull(t.DateTime)},
                      {u"rodzaj"_qs, t.NotNull(t.SmallInt)},
                      {u"kierunek"_qs, t.Default(t.SmallInt, 1)},
                      {u"wielokrotne"_qs, t.Default(t.SmallInt, 0)},
                      {u"masa_kg"_qs, u"DECIMAL(18,3) NOT NULL"_qs},
                      {u"opis"_qs, t.Text(500)},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT fk_bdo_opakowanie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
                      u"CONSTRAINT ck_bdo_opakowanie_rodzaj CHECK (rodzaj BETWEEN 1 AND 9)"_qs,
                      u"CONSTRAINT ck_bdo_opakowanie_kierunek CHECK (kierunek IN (1, 2))"_qs}),
      u"CREATE INDEX ix_bdo_opakowanie_firma_data ON bdo_opakowanie (id_firma, data_wpisu)"_qs,
      CreateTableSql(QStringLiteral("bdo_opakowanie_recykling"),
                     {{u"id"_qs, t.Identity},
                      {u"id_firma"_qs, t.NotNull(t.Integer)},
                      {u"data_dokumentu"_qs, t.NotNull(t.DateTime)},
                      {u"numer"_qs, t.NotNull(t.Text(100))},
                      {u"rodzaj"_qs, t.NotNull(t.SmallInt)},
                      {u"masa_kg"_qs, u"DECIMAL(18,3) NOT NULL"_qs},
                      {u"opis"_qs, t.Text(500)},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT fk_bdo_opakowanie_recykling_firma FOREIGN KEY (id_firma) "
                      u"REFERENCES firma (id)"_qs,
                      u"CONSTRAINT ck_bdo_opakowanie_recykling_rodzaj CHECK (rodzaj BETWEEN 1 AND 9)"_qs}),
      u"CREATE INDEX ix_bdo_opakowanie_recykling_firma ON bdo_opakowanie_recykling "
      u"(id_firma, data_dokumentu)"_qs,
      CreateTableSql(
          QStringLiteral("bdo_opakowanie_rok"),
          {{u"id_firma"_qs, t.NotNull(t.Integer)},
           {u"rok"_qs, t.NotNull(t.Integer)},
           {u"zwolnienie"_qs, t.Default(t.SmallInt, 0)},
           {u"organizacja"_qs, t.Text(300)},
           {u"rodzaje_organizacji"_qs, t.Default(t.Integer, 0)},
           {u"kampanie_organizacji"_qs, t.Default(t.SmallInt, 0)},
           {u"wartosc_netto"_qs, u"DECIMAL(18,2) DEFAULT 0 NOT NULL"_qs},
           {u"kampanie_wlasne"_qs, u"DECIMAL(18,2) DEFAULT 0 NOT NULL"_qs},
           {u"kampanie_marszalek"_qs, u"DECIMAL(18,2) DEFAULT 0 NOT NULL"_qs},
           {u"opis_kampanii"_qs, t.Text(1000)},
           {u"zmienil"_qs, t.Text(100)},
           {u"data_modyfikacji"_qs, t.DateTime}},
          {u"CONSTRAINT pk_bdo_opakowanie_rok PRIMARY KEY (id_firma, rok)"_qs,
           u"CONSTRAINT fk_bdo_opakowanie_rok_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs}),
  };
}

// Bag entries belong to a company, while the rate table is keyed by the year alone and so applies
// to every company. Unlike a packaging rate, a bag rate cannot be NULL.
TSqlStatements Step4(const TBdoTypes& t) {
  return {
      CreateTableSql(QStringLiteral("bdo_torba"),
                     {{u"id"_qs, t.Identity},
                      {u"id_firma"_qs, t.NotNull(t.Integer)},
                      {u"data_wpisu"_qs, t.NotNull(t.DateTime)},
                      {u"jednostka"_qs, t.Text(200)},
                      {u"rodzaj"_qs, t.NotNull(t.SmallInt)},
                      {u"ruch"_qs, t.NotNull(t.SmallInt)},
                      {u"liczba"_qs, t.NotNull(t.Integer)},
                      {u"opis"_qs, t.Text(500)},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT fk_bdo_torba_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs,
                      u"CONSTRAINT ck_bdo_torba_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"_qs,
                      u"CONSTRAINT ck_bdo_torba_ruch CHECK (ruch IN (1, 2))"_qs}),
      u"CREATE INDEX ix_bdo_torba_firma_data ON bdo_torba (id_firma, data_wpisu)"_qs,
      CreateTableSql(QStringLiteral("bdo_torba_stawka"),
                     {{u"rok"_qs, t.NotNull(t.Integer)},
                      {u"stawka"_qs, u"DECIMAL(18,4) NOT NULL"_qs},
                      {u"zmienil"_qs, t.Text(100)},
                      {u"data_modyfikacji"_qs, t.DateTime}},
                     {u"CONSTRAINT pk_bdo_torba_stawka PRIMARY KEY (rok)"_qs}),
  };
}

// The installation name this program sent for a record card: the register's
// card read does not carry it back.
TSqlStatements Step5(const TBdoTypes& t) {
  // The pair of company and card id is the key, so a card has one name per company. The card id is
  // stored in the form NormalizeBdoId gives, and a lookup has to use the same form to find it.
  return {
      CreateTableSql(
          QStringLiteral("bdo_keo_instalacja"),
          {{u"id_firma"_qs, t.NotNull(t.Integer)},
           {u"id_keo"_qs, t.NotNull(t.Text(36))},
           {u"nazwa_instalacji"_qs, t.Text(500)},
           {u"zmienil"_qs, t.Text(100)},
           {u"data_modyfikacji"_qs, t.DateTime}},
          {u"CONSTRAINT pk_bdo_keo_instalacja PRIMARY KEY (id_firma, id_keo)"_qs,
           u"CONSTRAINT fk_bdo_keo_instalacja_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"_qs}),
  };
}

// Who wrote the statutory rows.
const QString StatutoryAuthor = QStringLiteral("przepisy");

// Runs right after the statements of step 3 have created the table. It is a plain INSERT, so a
// second run on the same table would break the primary key on the first repeated year and kind.
void SeedPackagingRates(TDbConnection& connection) {
  TDbQuery query(connection,
                 QStringLiteral("INSERT INTO bdo_opakowanie_stawka (rok, rodzaj, poziom, stawka, zmienil) "
                                "VALUES (:rok, :rodzaj, :poziom, :stawka, :zmienil)"));
  // One prepared query serves all rows, so every parameter has to be set again in each pass, NULLs
  // included; otherwise a value of the previous rate would carry over.
  for (const TBdoPackagingRate& rate : StatutoryPackagingRates()) {
    query.SetParam(u"rok", rate.Year);
    query.SetParam(u"rodzaj", PackagingKindToDb(rate.Kind));
    // NULL marks a level the regulations data does not give, which keeps it apart from a real
    // level of 0. The rate below is treated the same way.
    query.SetParam(u"poziom", rate.HasLevel ? TDbValue(rate.Level) : TDbValue());
    query.SetParam(u"stawka", rate.HasRate ? TDbValue(rate.Rate) : TDbValue());
    query.SetParam(u"zmienil", StatutoryAuthor);
    query.ExecSQL();
  }
}

// The counterpart of SeedPackagingRates for step 4. The year is the whole key here, so the list of
// default rates must not repeat a year.
void SeedBagRates(TDbConnection& connection) {
  TDbQuery query(connection, QStringLiteral("INSERT INTO bdo_torba_stawka (rok, stawka, zmienil) "
                                            "VALUES (:rok, :stawka, :zmienil)"));
  for (const TBdoBagRate& rate : DefaultBagRates()) {
    query.SetParam(u"rok", rate.Year);
    query.SetParam(u"stawka", TDbValue(rate.Rate));
    query.SetParam(u"zmienil", StatutoryAuthor);
    query.ExecSQL();
  }
}

// One entry of the migration list: the version number selects the SQL in BdoSchemaSql, and the
// description goes to the migrator with it.
struct TBdoStep {
  int Version;
  const char16_t* Description;
};

// Each version here needs its own case in BdoSchemaSql. A version without one would yield an empty
// statement list and pass as a step that changes nothing. A new step therefore takes both an entry
// here and a case there.
const TBdoStep BdoSteps[] = {
    {1, u"Ustawienia BDO firm i słowniki BDO"},
    {2, u"Kody PKD do sprawozdania o odpadach"},
    {3, u"Opakowania i opłata produktowa (stawki, ewidencja)"},
    {4, u"Torby na zakupy i opłata recyklingowa"},
    {5, u"Nazwy instalacji kart ewidencji odpadów"},
};

// ---------------------------------------------------------------------------
// Values

// An empty text is stored as NULL.
TDbValue TextValue(const QString& text) { return text.isEmpty() ? TDbValue() : TDbValue(text); }
// A parent id of 0 is stored as NULL.
TDbValue ParentValue(int id) { return id == 0 ? TDbValue() : TDbValue(id); }
// An invalid time is stored as NULL, so a clock that gives no valid time leaves the date column
// empty.
TDbValue TimeValue(const QDateTime& time) { return time.isValid() ? TDbValue(time) : TDbValue(); }

// Trims before cutting, so that surrounding blanks do not use up the column's width. Callers pass
// the width declared in the schema steps, which has to be changed in both places together.
QString CutText(const QString& text, int length) { return TrimText(text).left(length); }

// Decoding that tells a failure apart from an empty secret.
bool TryDecryptSecret(const QString& stored, QString& secret) {
  // Cleared first and assigned again just on a successful decryption, so every failure leaves an
  // empty secret and never a previous value of the caller's variable.
  secret.clear();
  const QString text = TrimText(stored);
  // No stored text means that no secret was set, which counts as success with an empty secret.
  if (text.isEmpty())
    return true;
  // The strict option makes a malformed character fail the decoding. By default Qt skips such
  // characters and would pass altered bytes on to the decryption.
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Text that is valid Base64 but does not hold data in the TFileEncryption format is refused
  // here, before a decryption is tried.
  if (!decoded || !TFileEncryption::IsEncrypted(*decoded))
    return false;
  // An application error during decryption becomes a plain false, so a secret sealed where this
  // computer cannot open it does not stop the settings from loading. Other exception types pass
  // through to the caller.
  try {
    secret = QString::fromUtf8(TFileEncryption::Decrypt(*decoded));
  } catch (const EAppError&) {
    return false;
  }
  return true;
}

// The age in local days at which RefreshDictionaries downloads the dictionaries again unless it is
// forced to do so earlier.
constexpr int DictionaryRefreshDays = 30;

// Fewer than the given whole days apart, counted in local days: a day across
// a clock change is a day, whatever its hours.
bool WithinLocalDays(const QDateTime& a, const QDateTime& b, int days) {
  // Ordering the two times first makes the result independent of the argument order. A stored time
  // slightly ahead of the clock, for example after the clock was set back, still counts as recent.
  const QDateTime first = std::min(a, b).toLocalTime();
  const QDateTime last = std::max(a, b).toLocalTime();
  // The comparison is strict. With 30 days and a first time of 1 June 10:00, the limit is 1 July
  // 10:00: 1 July 09:59 is within it, 1 July 10:00 is not.
  return first.addDays(days) > last;
}

} // namespace

void RunBdoTransaction(TDbConnection& AConnection, const std::function<void()>& ABody) {
  AConnection.RunInTransaction(ABody);
}

// ---------------------------------------------------------------------------
// The module "BDO"

TSqlStatements BdoSchemaSql(const TSqlDialect& dialect, int version) {
  // The types are built for the dialect on each call, and a version with no case gives an empty
  // list, not an error.
  const TBdoTypes types(dialect);
  switch (version) {
  case 1: return Step1(types);
  case 2: return Step2(dialect, types);
  case 3: return Step3(types);
  case 4: return Step4(types);
  case 5: return Step5(types);
  default: return {};
  }
}

// Runs the statements one by one in list order, which matters because an index comes after the
// table it is built on.
void ApplyBdoSchemaStep(TDbConnection& connection, int version) {
  for (const QString& sql : BdoSchemaSql(connection, version)) {
    TDbQuery query(connection, sql);
    query.ExecSQL();
  }
  // Seeding has to follow the loop above, since the rate tables exist only once the statements of
  // the same step have run.
  if (version == 3)
    SeedPackagingRates(connection);
  else if (version == 4)
    SeedBagRates(connection);
}

// Only registers the steps; nothing touches a database until the migrator calls the procedures, as
// it does for CreateSchema.
void RegisterBdoMigrations(TDbMigrator& migrator) {
  const QString module = QString::fromUtf16(BdoMigrationModule);
  for (const TBdoStep& step : BdoSteps) {
    // Copied into a local so that the lambda captures the number by value and does not depend on
    // the loop variable when it is called later.
    const int version = step.Version;
    migrator.AddProc(module, version, QString::fromUtf16(step.Description),
                     [version](TDbConnection& connection) { ApplyBdoSchemaStep(connection, version); });
  }
}

// ---------------------------------------------------------------------------
// TBdoRepository

QString BdoUnreadableSecretMessage() {
  // The promise that an empty field keeps the stored key is carried out by SaveSettings, which
  // leaves the client_secret column out of its UPDATE in that case. The text and that rule must
  // stay in step.
  return QStringLiteral("Zapisanego klucza API (Client Secret) nie można odczytać na tym komputerze - "
                        "wpisz go ponownie; puste pole zachowa zapisany klucz.");
}

bool TBdoRepository::IsSupportedProvider(const QString& AProvider) {
  return SameText(AProvider, u"SQL Server") || SameText(AProvider, u"SQLite");
}

// Refuses a null connection before asking it for its provider, and an unsupported provider before
// any SQL is built, because the schema steps know just the two dialects. The connection is held as
// a plain pointer and has to outlive the repository.
TBdoRepository::TBdoRepository(TDbConnection* AConnection) : FConnection(AConnection) {
  if (!FConnection)
    throw EArgumentNilException(QStringLiteral("Repozytorium BDO wymaga połączenia z bazą danych."));
  const QString& provider = FConnection->ProviderName();
  if (!IsSupportedProvider(provider))
    throw EBdoError(QStringLiteral("Moduł BDO jest obsługiwany w bazach SQL Server i SQLite (wybrano: %1).")
                        .arg(provider));
  FCompanies = std::make_unique<TCompanyRepository>(FConnection);
  // The time is read through a function member, so every timestamp and the age check of the
  // dictionaries follow the same clock.
  FClock = [] { return AppClock::Now(); };
}

// Defined here because TCompanyRepository is a complete type in this file, which the owning
// pointer needs in order to delete it.
TBdoRepository::~TBdoRepository() = default;

// The company tables come first because the foreign keys of the BDO tables refer to firma (id).
// The migrator reports a failure by its result and a text, which is turned into an exception here
// so that callers cannot overlook it.
void TBdoRepository::CreateSchema() {
  FCompanies->CreateSchema();
  QString error;
  if (!TDbMigrator::Global().MigrateModule(FConnection, QString::fromUtf16(BdoMigrationModule), error))
    throw EBdoError(error);
}

// Secrets

QString TBdoRepository::EncryptSecret(const QString& ASecret) {
  // An empty secret stays empty and ends up as NULL in the table. A non-empty stored text
  // therefore stands for a non-empty secret, which StoredSecretUnreadable depends on.
  if (ASecret.isEmpty())
    return QString();
  return QString::fromLatin1(TFileEncryption::Encrypt(ASecret.toUtf8()).toBase64());
}

// Drops the success flag, so an unreadable secret and an absent one both come back empty.
// StoredSecretUnreadable tells the two apart.
QString TBdoRepository::DecryptSecret(const QString& AEncrypted) {
  QString secret;
  TryDecryptSecret(AEncrypted, secret);
  return secret;
}

// The key is the sealed text itself, not the company, so a newly sealed value is looked up afresh
// and no entry has to be removed when settings are saved. A failed decryption is cached too, as an
// empty secret, and is not tried again while the entry exists.
QString TBdoRepository::CachedSecret(const QString& AStored) {
  const auto found = FSecrets.constFind(AStored);
  if (found != FSecrets.constEnd())
    return found.value();
  const QString secret = DecryptSecret(AStored);
  FSecrets.insert(AStored, secret);
  return secret;
}

// Settings

TBdoSettings TBdoRepository::GetSettings(int ACompanyId) {
  TBdoSettings settings;
  settings.CompanyId = ACompanyId;
  TDbQuery query(
      *FConnection,
      QStringLiteral("SELECT srodowisko, client_id, client_secret, id_eup, nazwa_eup, adres_eup, "
                     "id_podmiotu, pkd, data_modyfikacji FROM bdo_ustawienie WHERE id_firma = :id_firma"));
  query.SetParam(u"id_firma", ACompanyId);
  query.Open();
  if (query.Eof())
    return settings;
  const auto text = [&](const char16_t* name) { return query.FieldByName(name).AsText(); };
  settings.Environment = BdoEnvironmentFromCode(query.FieldByName(u"srodowisko").AsInt32());
  settings.ClientId = text(u"client_id");
  settings.EupId = text(u"id_eup");
  settings.EupName = text(u"nazwa_eup");
  settings.EupAddress = text(u"adres_eup");
  settings.BdoCompanyId = text(u"id_podmiotu");
  settings.ReportPkd = text(u"pkd");
  settings.ModifiedAt = query.FieldByName(u"data_modyfikacji").AsDateTime();
  settings.ClientSecret = CachedSecret(text(u"client_secret"));
  return settings;
}

// True when something is stored but it opens to nothing. EncryptSecret does not seal an empty
// secret, so an empty result for a non-empty text means that the decryption failed.
bool TBdoRepository::StoredSecretUnreadable(int ACompanyId) {
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT client_secret FROM bdo_ustawienie WHERE id_firma = :id_firma"));
  query.SetParam(u"id_firma", ACompanyId);
  query.Open();
  if (query.Eof())
    return false;
  const QString stored = query.Field(0).AsText();
  return !TrimText(stored).isEmpty() && CachedSecret(stored).isEmpty();
}

// COUNT(*) without grouping returns exactly one row, zero included, so the field is read without
// testing for the end of the data.
bool TBdoRepository::HasSettingsRow(int ACompanyId) {
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT COUNT(*) FROM bdo_ustawienie WHERE id_firma = :id_firma"));
  query.SetParam(u"id_firma", ACompanyId);
  query.Open();
  return query.Field(0).AsInt64() > 0;
}

// Writes every setting except the PKD codes: neither statement names that column, so ReportPkd is
// ignored here, an update keeps the stored codes, and a new row starts without them. SaveReportPkd
// is their writer.
void TBdoRepository::SaveSettings(const TBdoSettings& ASettings, const QString& AUser) {
  const TBdoSettings s = NormalizeBdoSettings(ASettings);
  // Empty ids are accepted, so partly filled settings can be saved; CreateApi is where
  // completeness is checked. The test runs on the normalised copy, not on the text as typed.
  if (!s.ClientId.isEmpty() && !IsBdoGuid(s.ClientId))
    throw EBdoError(QStringLiteral(
        "Identyfikator klienta API (Client ID) ma postać GUID, np. 6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0 - "
        "skopiuj go z konta BDO firmy."));
  if (!s.EupId.isEmpty() && !IsBdoGuid(s.EupId))
    throw EBdoError(QStringLiteral(
        "Identyfikator miejsca prowadzenia działalności jest niepoprawny - pobierz listę miejsc z BDO."));

  // Three cases follow for an existing row. A typed secret replaces the stored one; an empty field
  // over a readable secret clears it to NULL; an empty field over an unreadable one leaves the
  // column untouched. Reading the row first is needed to tell the last two apart.
  const bool update = HasSettingsRow(s.CompanyId);
  // No new secret typed over one that cannot be read here: the sealed value
  // stays for the computers that can read it.
  const bool keepSealed = update && s.ClientSecret.isEmpty() && StoredSecretUnreadable(s.CompanyId);

  TDbQuery query(*FConnection);
  // The %1 becomes either the assignment of client_secret or nothing, which is how the sealed
  // value stays as it was.
  if (update)
    query.SetSQL(
        QStringLiteral(
            "UPDATE bdo_ustawienie SET srodowisko = :srodowisko, client_id = :client_id, %1"
            "id_eup = :id_eup, nazwa_eup = :nazwa_eup, adres_eup = :adres_eup, id_podmiotu = :id_podmiotu, "
            "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji WHERE id_firma = :id_firma")
            .arg(keepSealed ? QString() : QStringLiteral("client_secret = :client_secret, ")));
  else
    query.SetSQL(QStringLiteral(
        "INSERT INTO bdo_ustawienie (id_firma, srodowisko, client_id, client_secret, id_eup, nazwa_eup, "
        "adres_eup, id_podmiotu, zmienil, data_modyfikacji) VALUES (:id_firma, :srodowisko, :client_id, "
        ":client_secret, :id_eup, :nazwa_eup, :adres_eup, :id_podmiotu, :zmienil, :data_modyfikacji)"));
  query.SetParam(u"id_firma", s.CompanyId);
  query.SetParam(u"srodowisko", BdoEnvironmentCode(s.Environment));
  query.SetParam(u"client_id", TextValue(s.ClientId));
  query.SetParam(u"client_secret", TextValue(EncryptSecret(s.ClientSecret)));
  query.SetParam(u"id_eup", TextValue(s.EupId));
  query.SetParam(u"nazwa_eup", TextValue(s.EupName));
  query.SetParam(u"adres_eup", TextValue(s.EupAddress));
  query.SetParam(u"id_podmiotu", TextValue(s.BdoCompanyId));
  query.SetParam(u"zmienil", TextValue(TrimText(AUser)));
  query.SetParam(u"data_modyfikacji", TimeValue(FClock()));
  query.ExecSQL();
}

void TBdoRepository::SaveReportPkd(int ACompanyId, const QString& APkd, const QString& AUser) {
  // An UPDATE that matches no row changes nothing and reports no error, so the codes would be lost
  // silently without this check.
  if (!HasSettingsRow(ACompanyId))
    throw EBdoError(QStringLiteral("Zapisz najpierw ustawienia połączenia z BDO."));
  TDbQuery query(*FConnection,
                 QStringLiteral("UPDATE bdo_ustawienie SET pkd = :pkd, zmienil = :zmienil, "
                                "data_modyfikacji = :data_modyfikacji WHERE id_firma = :id_firma"));
  query.SetParam(u"pkd", TextValue(CutText(APkd, 200)));
  query.SetParam(u"zmienil", TextValue(TrimText(AUser)));
  query.SetParam(u"data_modyfikacji", TimeValue(FClock()));
  query.SetParam(u"id_firma", ACompanyId);
  query.ExecSQL();
}

// Dictionaries

QList<TBdoWasteCode> TBdoRepository::WasteCodes() {
  // Codes marked as deleted are returned as well, with the Deleted flag set, and it is for the
  // caller to leave them out where new entries are made.
  QList<TBdoWasteCode> codes;
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT id, kod, opis, niebezpieczny, poziom, id_nadrzedny, usuniety "
                                "FROM bdo_kod_odpadu ORDER BY kod"));
  for (query.Open(); !query.Eof(); query.Next()) {
    TBdoWasteCode code;
    code.Id = query.Field(0).AsInt32();
    code.Code = query.Field(1).AsText();
    code.Description = query.Field(2).AsText();
    code.IsDangerous = query.Field(3).AsInt32() == 1;
    code.Level = query.Field(4).AsInt32();
    code.ParentId = query.Field(5).AsInt32();
    code.Deleted = query.Field(6).AsInt32() == 1;
    codes.append(code);
  }
  return codes;
}

QDateTime TBdoRepository::WasteCodesUpdatedAt() {
  // SaveWasteCodes stamps all rows of a download with one time, so any single row tells the age of
  // the whole catalogue. On an empty table MIN(id) is NULL, no row matches, and the result is an
  // invalid time.
  TDbQuery query(*FConnection, QStringLiteral("SELECT data_pobrania FROM bdo_kod_odpadu "
                                              "WHERE id = (SELECT MIN(id) FROM bdo_kod_odpadu)"));
  query.Open();
  return query.Eof() ? QDateTime() : query.Field(0).AsDateTime();
}

void TBdoRepository::SaveWasteCodes(const QList<TBdoWasteCode>& ACodes) {
  // An empty list leaves the stored catalogue as it is and does not wipe it.
  if (ACodes.isEmpty())
    return;
  // Taken once, before the loop, so that all rows share the same time, as WasteCodesUpdatedAt
  // expects.
  const QDateTime downloaded = FClock();
  // The deletion and the inserts form one transaction, so a failure halfway does not leave the
  // table empty or partly filled. A repeated id breaks the primary key and fails the whole
  // replacement.
  RunBdoTransaction(*FConnection, [&] {
    TDbQuery(*FConnection, QStringLiteral("DELETE FROM bdo_kod_odpadu")).ExecSQL();
    TDbQuery query(*FConnection,
                   QStringLiteral("INSERT INTO bdo_kod_odpadu (id, kod, opis, niebezpieczny, poziom, "
                                  "id_nadrzedny, usuniety, data_pobrania) VALUES (:id, :kod, :opis, "
                                  ":niebezpieczny, :poziom, :id_nadrzedny, :usuniety, :data_pobrania)"));
    for (const TBdoWasteCode& code : ACodes) {
      query.SetParam(u"id", code.Id);
      // The code column is NOT NULL, so a blank code, bound as NULL, is refused by the database;
      // the description below may be NULL.
      query.SetParam(u"kod", TextValue(TrimText(code.Code)));
      query.SetParam(u"opis", TextValue(CutText(code.Description, 1000)));
      query.SetParam(u"niebezpieczny", code.IsDangerous ? 1 : 0);
      query.SetParam(u"poziom", code.Level);
      query.SetParam(u"id_nadrzedny", ParentValue(code.ParentId));
      query.SetParam(u"usuniety", code.Deleted ? 1 : 0);
      query.SetParam(u"data_pobrania", TimeValue(downloaded));
      query.ExecSQL();
    }
  });
}

QList<TBdoWasteProcess> TBdoRepository::WasteProcesses() {
  QList<TBdoWasteProcess> processes;
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT id, kod, nazwa, id_nadrzedny FROM bdo_proces ORDER BY kod"));
  for (query.Open(); !query.Eof(); query.Next()) {
    TBdoWasteProcess process;
    process.Id = query.Field(0).AsInt32();
    process.CodeName = query.Field(1).AsText();
    process.Name = query.Field(2).AsText();
    process.ParentId = query.Field(3).AsInt32();
    processes.append(process);
  }
  return processes;
}

void TBdoRepository::SaveWasteProcesses(const QList<TBdoWasteProcess>& AProcesses) {
  if (AProcesses.isEmpty())
    return;
  // Replaces the whole table in one transaction, like the waste codes. The code of a process is
  // nullable here, so an entry without one is kept.
  RunBdoTransaction(*FConnection, [&] {
    TDbQuery(*FConnection, QStringLiteral("DELETE FROM bdo_proces")).ExecSQL();
    TDbQuery query(*FConnection, QStringLiteral("INSERT INTO bdo_proces (id, kod, nazwa, id_nadrzedny) "
                                                "VALUES (:id, :kod, :nazwa, :id_nadrzedny)"));
    for (const TBdoWasteProcess& process : AProcesses) {
      query.SetParam(u"id", process.Id);
      query.SetParam(u"kod", TextValue(TrimText(process.CodeName)));
      query.SetParam(u"nazwa", TextValue(CutText(process.Name, 1000)));
      query.SetParam(u"id_nadrzedny", ParentValue(process.ParentId));
      query.ExecSQL();
    }
  });
}

// Returns true when a download took place and false when the stored data was recent enough.
// Forcing skips the age check altogether.
bool TBdoRepository::RefreshDictionaries(TBdoApi& AApi, bool AForce) {
  if (!AForce) {
    const QDateTime updated = WasteCodesUpdatedAt();
    // Only the waste codes carry a download time, so the processes are checked by their presence:
    // an empty process table leads to a download even when the codes are from today.
    if (updated.isValid() && WithinLocalDays(updated, FClock(), DictionaryRefreshDays) &&
        !WasteProcesses().isEmpty())
      return false;
  }
  const QList<TBdoWasteCode> codes = AApi.WasteCodes();
  // SaveWasteCodes would quietly ignore an empty list and this method would then report a refresh
  // that stored nothing, so an empty catalogue is raised as an error. The status 0 shows that it
  // does not stem from an HTTP error status.
  if (codes.isEmpty())
    throw EBdoApiError(
        0, QStringLiteral("BDO zwróciło pusty katalog kodów odpadów - spróbuj ponownie później."));
  // Both downloads finish before the first table is changed, so an exception from either request
  // leaves both stored dictionaries as they were.
  const QList<TBdoWasteProcess> processes = AApi.WasteProcesses();
  SaveWasteCodes(codes);
  SaveWasteProcesses(processes);
  return true;
}

// Record card installation names

bool TBdoRepository::KeoInstallationName(int ACompanyId, const QString& AKeoId, QString& AName) {
  // The result tells whether a row exists, not whether the name has text: a card saved with an
  // empty name gives true, one that was never saved gives false.
  AName.clear();
  TDbQuery query(*FConnection, QStringLiteral("SELECT nazwa_instalacji FROM bdo_keo_instalacja "
                                              "WHERE id_firma = :id_firma AND id_keo = :id_keo"));
  query.SetParam(u"id_firma", ACompanyId);
  query.SetParam(u"id_keo", NormalizeBdoId(AKeoId));
  query.Open();
  if (query.Eof())
    return false;
  AName = query.Field(0).AsText();
  return true;
}

void TBdoRepository::SaveKeoInstallationName(int ACompanyId, const QString& AKeoId, const QString& AName,
                                             const QString& AUser) {
  // The id is checked after normalising, so the test applies to the very value that becomes part
  // of the key.
  const QString keoId = NormalizeBdoId(AKeoId);
  if (keoId.isEmpty())
    throw EBdoError(QStringLiteral("Nazwa instalacji wymaga identyfikatora karty ewidencji."));
  // Deleting and inserting works the same in both databases whether or not the card already has a
  // name, with no need for their different upsert syntax. The transaction keeps the old name if
  // the insert fails.
  RunBdoTransaction(*FConnection, [&] {
    TDbQuery remove(*FConnection, QStringLiteral("DELETE FROM bdo_keo_instalacja "
                                                 "WHERE id_firma = :id_firma AND id_keo = :id_keo"));
    remove.SetParam(u"id_firma", ACompanyId);
    remove.SetParam(u"id_keo", keoId);
    remove.ExecSQL();
    TDbQuery insert(
        *FConnection,
        QStringLiteral("INSERT INTO bdo_keo_instalacja (id_firma, id_keo, nazwa_instalacji, zmienil, "
                       "data_modyfikacji) VALUES (:id_firma, :id_keo, :nazwa_instalacji, :zmienil, "
                       ":data_modyfikacji)"));
    insert.SetParam(u"id_firma", ACompanyId);
    insert.SetParam(u"id_keo", keoId);
    insert.SetParam(u"nazwa_instalacji", TextValue(CutText(AName, 500)));
    insert.SetParam(u"zmienil", TextValue(TrimText(AUser)));
    insert.SetParam(u"data_modyfikacji", TimeValue(FClock()));
    insert.ExecSQL();
  });
}

// The client

std::unique_ptr<TBdoApi> TBdoRepository::CreateApi(int ACompanyId, IBdoTransportPtr ATransport) {
  // The client is built from the settings as they are stored at this moment. After SaveSettings a
  // new client has to be created for the changes to take effect.
  const TBdoSettings settings = GetSettings(ACompanyId);
  // The validation returns a description of what is lacking, empty when the settings are complete,
  // and that text is appended to the error shown to the user.
  const QString missing = ValidateBdoSettings(settings);
  if (!missing.isEmpty())
    throw EBdoError(QStringLiteral("Ustawienia BDO są niekompletne: ") + missing);
  return std::make_unique<TBdoApi>(settings, std::move(ATransport));
}
