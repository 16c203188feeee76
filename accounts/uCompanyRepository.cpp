/*
 * Stores companies in the table firma of a SQL Server or SQLite database and creates that table in
 * numbered migration steps. Save normalises and validates a copy, looks up the stored row of an
 * existing company, checks for duplicates, writes, and reads the row back into the caller's
 * object. Reads of whole companies share one SELECT and ReadCompany, while both writes take their
 * columns from WrittenColumns and their values from BindCompany. The uniqueness rules exist twice,
 * in CheckUnique for a readable message and in the indexes for writes that race each other, so
 * they have to change together.
 */
#include "uCompanyRepository.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uDbConnection.h"
#include "uDbQuery.h"

#include <algorithm>

namespace {

// ReadCompany looks columns up by name, so their order here is free; a new field needs its column
// here, in WrittenColumns, in ReadCompany and in BindCompany, besides a migration step.
const QString& SelectSql() {
  static const QString sql =
      QStringLiteral("SELECT id, rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, "
                     "telefon, adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji, regon, "
                     "data_rozpoczecia, bdo, koresp_adres_linia1, koresp_adres_linia2 FROM firma");
  return sql;
}

// The written columns, in the order of the insert.
const QStringList& WrittenColumns() {
  static const QStringList columns = {
      QStringLiteral("rodzaj"),
      QStringLiteral("nazwa_skrocona"),
      QStringLiteral("nazwa"),
      QStringLiteral("nip"),
      QStringLiteral("email"),
      QStringLiteral("imie"),
      QStringLiteral("nazwisko"),
      QStringLiteral("data_urodzenia"),
      QStringLiteral("telefon"),
      QStringLiteral("adres_linia1"),
      QStringLiteral("adres_linia2"),
      QStringLiteral("data_utworzenia"),
      QStringLiteral("data_modyfikacji"),
      QStringLiteral("regon"),
      QStringLiteral("data_rozpoczecia"),
      QStringLiteral("bdo"),
      QStringLiteral("koresp_adres_linia1"),
      QStringLiteral("koresp_adres_linia2"),
  };
  return columns;
}

// The column list and the parameter list come from the same source, so nip always lines up with
// :nip. The text is built at the first call and kept.
const QString& InsertSql() {
  static const QString sql = [] {
    QStringList params;
    for (const QString& column : WrittenColumns())
      params.append(u':' + column);
    return QStringLiteral("INSERT INTO firma (%1) VALUES (%2)")
        .arg(WrittenColumns().join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
  }();
  return sql;
}

const QString& UpdateSql() {
  static const QString sql = [] {
    QStringList sets;
    // Leaving out the creation time keeps the stored one, whatever the object being saved
    // contains.
    for (const QString& column : WrittenColumns())
      if (column != u"data_utworzenia")
        sets.append(column + QStringLiteral(" = :") + column);
    return QStringLiteral("UPDATE firma SET %1 WHERE id = :id").arg(sets.join(QStringLiteral(", ")));
  }();
  return sql;
}

QString UnsupportedProviderMessage(const QString& provider) {
  return QStringLiteral("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %1).").arg(provider);
}

QString MissingCompanyMessage(int id) {
  return QStringLiteral("Firma o identyfikatorze %1 nie istnieje - mogła zostać usunięta.")
      .arg(QString::number(id));
}

// An empty text is sent as an empty value and not as '': two companies without a NIP would
// otherwise both hold '' and collide in the unique index, which skips only NULL.
TDbValue TextValue(const QString& text) { return text.isEmpty() ? TDbValue() : TDbValue(text); }

TCompany ReadCompany(const TDbQuery& query) {
  const auto text = [&](const char16_t* name) { return query.FieldByName(name).AsText(); };
  const auto time = [&](const char16_t* name) { return query.FieldByName(name).AsDateTime(); };
  TCompany c;
  c.Id = query.FieldByName(u"id").AsInt32();
  // An unknown code raises here and ends the whole read; the table's CHECK on rodzaj admits only
  // the two known ones.
  c.Kind = CompanyKindFromCode(query.FieldByName(u"rodzaj").AsInt32());
  c.ShortName = text(u"nazwa_skrocona");
  c.Name = text(u"nazwa");
  c.Nip = text(u"nip");
  c.Email = text(u"email");
  c.FirstName = text(u"imie");
  c.LastName = text(u"nazwisko");
  c.BirthDate = time(u"data_urodzenia");
  c.Phone = text(u"telefon");
  c.AddressLine1 = text(u"adres_linia1");
  c.AddressLine2 = text(u"adres_linia2");
  c.CreatedAt = time(u"data_utworzenia");
  c.ModifiedAt = time(u"data_modyfikacji");
  c.Regon = text(u"regon");
  c.StartDate = CutToWholeDay(time(u"data_rozpoczecia"));
  c.Bdo = text(u"bdo");
  c.CorrAddressLine1 = text(u"koresp_adres_linia1");
  c.CorrAddressLine2 = text(u"koresp_adres_linia2");
  return c;
}

// The id decides between equal names, since std::sort does not keep the order of equal elements
// and the list could change from read to read.
bool ComesBefore(const TCompany& a, const TCompany& b) {
  const int order = ComparePolish(a.ShortName, b.ShortName, true, false);
  return order != 0 ? order < 0 : a.Id < b.Id;
}

// "ALTER TABLE firma ADD [COLUMN ]<name> <type>": SQL Server alone takes no "COLUMN".
QString AddColumnSql(const TSqlDialect& dialect, const QString& column, const QString& type) {
  return QStringLiteral("ALTER TABLE firma ADD ") +
         (IsSqlServer(dialect) ? QString() : QStringLiteral("COLUMN ")) + column + u' ' + type;
}

// This is the table as step 1 leaves it. Columns of later steps stay out of it, because a new
// database runs those steps too and adding an existing column fails.
QString CreateTableSql(const TSqlDialect& dialect) {
  const QString time = SqlDateTimeType(dialect);
  const auto text = [&](int length) { return SqlTextType(dialect, length); };
  const std::pair<const char16_t*, QString> columns[] = {
      {u"nazwa_skrocona", text(100)}, {u"nazwa", text(512)},      {u"nip", text(10)},
      {u"email", text(255)},          {u"imie", text(100)},       {u"nazwisko", text(100)},
      {u"data_urodzenia", time},      {u"telefon", text(16)},     {u"adres_linia1", text(512)},
      {u"adres_linia2", text(512)},   {u"data_utworzenia", time}, {u"data_modyfikacji", time},
  };
  QString sql = QStringLiteral("CREATE TABLE firma (id ") + SqlIdentityColumn(dialect, false) +
                QStringLiteral(", rodzaj SMALLINT DEFAULT 1 NOT NULL, ");
  for (size_t i = 0; i < std::size(columns); ++i)
    sql += QString::fromUtf16(columns[i].first) + u' ' + columns[i].second +
           (i < 2 ? QStringLiteral(" NOT NULL, ") : QStringLiteral(", "));
  // The second constraint ties the identifier to the kind: kind 1 without a NIP or kind 2 without
  // an e-mail is refused by the database itself.
  sql += QStringLiteral("CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), "
                        "CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR "
                        "(rodzaj = 2 AND email IS NOT NULL)))");
  return sql;
}

struct TCompanyStep {
  int Version;
  const char16_t* Description;
};

// A version listed here needs its case in CompanySchemaSql: without one that function returns no
// statements and the step would pass having changed nothing.
const TCompanyStep CompanySteps[] = {
    {1, u"Tabela firm"},
    {2, u"REGON firmy"},
    {3, u"Data rozpoczęcia działalności firmy"},
    {4, u"Numer rejestrowy BDO firmy"},
    {5, u"Adres do korespondencji firmy"},
};

} // namespace

TSqlStatements CompanySchemaSql(const TSqlDialect& dialect, int version) {
  switch (version) {
  case 1:
    // The NIP is unique across both kinds where present, but the e-mail only among revenue
    // records, so businesses may share an address.
    return {CreateTableSql(dialect),
            QStringLiteral("CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL"),
            QStringLiteral("CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2")};
  case 2: return {AddColumnSql(dialect, QStringLiteral("regon"), SqlTextType(dialect, 14))};
  case 3: return {AddColumnSql(dialect, QStringLiteral("data_rozpoczecia"), SqlDateTimeType(dialect))};
  case 4: return {AddColumnSql(dialect, QStringLiteral("bdo"), SqlTextType(dialect, 9))};
  case 5:
    return {AddColumnSql(dialect, QStringLiteral("koresp_adres_linia1"), SqlTextType(dialect, 512)),
            AddColumnSql(dialect, QStringLiteral("koresp_adres_linia2"), SqlTextType(dialect, 512))};
  default: return {};
  }
}

void RegisterCompanyMigrations(TDbMigrator& migrator) {
  const QString module = QString::fromUtf16(CompanyMigrationModule);
  for (const TCompanyStep& step : CompanySteps) {
    // The lambda may run after this loop has ended, so it takes the number by value.
    const int version = step.Version;
    migrator.AddProc(
        module, version, QString::fromUtf16(step.Description), [version](TDbConnection& connection) {
          if (version == 1 && !TCompanyRepository::IsSupportedProvider(connection.ProviderName()))
            throw ECompanyError(UnsupportedProviderMessage(connection.ProviderName()));
          for (const QString& sql : CompanySchemaSql(connection, version)) {
            TDbQuery query(connection, sql);
            query.ExecSQL();
          }
        });
  }
}

bool TCompanyRepository::IsSupportedProvider(const QString& AProvider) {
  return SameText(AProvider, u"SQL Server") || SameText(AProvider, u"SQLite");
}

TCompanyRepository::TCompanyRepository(TDbConnection* AConnection) : FConnection(AConnection) {
  if (!FConnection)
    throw EArgumentNilException(QStringLiteral("Repozytorium firm wymaga połączenia z bazą danych."));
  const QString& provider = FConnection->ProviderName();
  if (!IsSupportedProvider(provider))
    throw ECompanyError(UnsupportedProviderMessage(provider));
  FDialect = SameText(provider, u"SQL Server") ? cpdSqlServer : cpdSQLite;
}

bool TCompanyRepository::SchemaExists() { return TableExists(*FConnection, QStringLiteral("firma")); }

// Runs what is registered with the global migrator, so RegisterCompanyMigrations has to have been
// called on that one first. A failed migration comes back as false with a text and is raised as an
// exception.
void TCompanyRepository::CreateSchema() {
  QString error;
  if (!TDbMigrator::Global().MigrateModule(FConnection, QString::fromUtf16(CompanyMigrationModule), error))
    throw ECompanyError(error);
}

TCompanies TCompanyRepository::GetCompanies() {
  TCompanies companies;
  TDbQuery query(*FConnection, SelectSql());
  for (query.Open(); !query.Eof(); query.Next())
    companies.append(ReadCompany(query));
  // The query has no ORDER BY, because the Polish ordering of the names is made by ComesBefore and
  // not by the database.
  std::sort(companies.begin(), companies.end(), ComesBefore);
  return companies;
}

// ACondition goes into the SQL text as written, so it has to be a constant of this code; the value
// travels separately as a parameter. Only the first row is read, and ACompany is empty when there
// is none.
bool TCompanyRepository::FindWhere(const QString& ACondition, const QString& AParam, const TDbValue& AValue,
                                   TCompany& ACompany) {
  ACompany = TCompany();
  TDbQuery query(*FConnection, SelectSql() + QStringLiteral(" WHERE ") + ACondition);
  query.SetParam(AParam, AValue);
  query.Open();
  if (query.Eof())
    return false;
  ACompany = ReadCompany(query);
  return true;
}

bool TCompanyRepository::FindById(int AId, TCompany& ACompany) {
  return FindWhere(QStringLiteral("id = :id"), QStringLiteral("id"), TDbValue(AId), ACompany);
}

bool TCompanyRepository::FindByNip(const QString& ANip, TCompany& ACompany) {
  const QString nip = DigitsOnly(ANip);
  if (nip.isEmpty()) {
    ACompany = TCompany();
    return false;
  }
  return FindWhere(QStringLiteral("nip = :nip"), QStringLiteral("nip"), TDbValue(nip), ACompany);
}

int TCompanyRepository::CompanyCount() {
  TDbQuery query(*FConnection, QStringLiteral("SELECT COUNT(*) FROM firma"));
  query.Open();
  return query.Field(0).AsInt32();
}

QStringList TCompanyRepository::GetNips() {
  QStringList nips;
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT nip FROM firma WHERE rodzaj = 1 AND nip IS NOT NULL ORDER BY nip"));
  for (query.Open(); !query.Eof(); query.Next())
    nips.append(query.Field(0).AsText());
  return nips;
}

// Goes through the stored companies to be able to name the one in the way. A new company has Id 0,
// so it is compared with every row, while an update skips its own. The NIP is compared across
// kinds and the e-mail only between revenue records, like the two unique indexes.
void TCompanyRepository::CheckUnique(const TCompany& ACompany) {
  for (const TCompany& other : GetCompanies()) {
    if (other.Id == ACompany.Id)
      continue;
    if (!ACompany.Nip.isEmpty() && ACompany.Nip == other.Nip)
      throw ECompanyError(
          QStringLiteral("Firma z NIP %1 już istnieje (%2).").arg(CompanyNipText(ACompany), other.ShortName));
    if (ACompany.Kind == ckRevenueRecords && other.Kind == ckRevenueRecords &&
        LowerAZ(ACompany.Email) == LowerAZ(other.Email))
      throw ECompanyError(QStringLiteral("Ewidencja przychodów dla adresu %1 już istnieje (%2).")
                              .arg(ACompany.Email, other.ShortName));
  }
}

// One set of values serves both statements, although the INSERT has no :id and the UPDATE no
// :data_utworzenia.
void TCompanyRepository::BindCompany(TDbQuery& AQuery, const TCompany& c) {
  AQuery.SetParam(u"id", c.Id);
  AQuery.SetParam(u"rodzaj", CompanyKindCode(c.Kind));
  AQuery.SetParam(u"nazwa_skrocona", TextValue(c.ShortName));
  AQuery.SetParam(u"nazwa", TextValue(c.Name));
  AQuery.SetParam(u"nip", TextValue(c.Nip));
  AQuery.SetParam(u"email", TextValue(c.Email));
  AQuery.SetParam(u"imie", TextValue(c.FirstName));
  AQuery.SetParam(u"nazwisko", TextValue(c.LastName));
  AQuery.SetParam(u"data_urodzenia", c.BirthDate);
  AQuery.SetParam(u"telefon", TextValue(c.Phone));
  AQuery.SetParam(u"adres_linia1", TextValue(c.AddressLine1));
  AQuery.SetParam(u"adres_linia2", TextValue(c.AddressLine2));
  AQuery.SetParam(u"data_utworzenia", c.CreatedAt);
  AQuery.SetParam(u"data_modyfikacji", c.ModifiedAt);
  AQuery.SetParam(u"regon", TextValue(c.Regon));
  AQuery.SetParam(u"data_rozpoczecia", CutToWholeDay(c.StartDate));
  AQuery.SetParam(u"bdo", TextValue(c.Bdo));
  AQuery.SetParam(u"koresp_adres_linia1", TextValue(c.CorrAddressLine1));
  AQuery.SetParam(u"koresp_adres_linia2", TextValue(c.CorrAddressLine2));
}

void TCompanyRepository::Save(TCompany& ACompany) {
  TCompany copy = NormalizeCompany(ACompany);
  const TCompanyValidationResult check = ValidateCompany(copy);
  if (CompanyValidationFailed(check))
    throw ECompanyError(check.Message);

  TCompany stored;
  const bool update = CompanyHasId(copy);
  if (update) {
    // The stored row is needed for its kind, which must not change, and later for its creation
    // time.
    if (!FindById(copy.Id, stored))
      throw ECompanyError(MissingCompanyMessage(copy.Id));
    if (stored.Kind != copy.Kind)
      throw ECompanyError(QStringLiteral("Nie można zmienić rodzaju firmy %1 (%2).")
                              .arg(stored.ShortName, CompanyKindCaption(stored.Kind)));
  }
  CheckUnique(copy);

  copy.ModifiedAt = AppClock::Now();
  copy.CreatedAt = update ? stored.CreatedAt : copy.ModifiedAt;
  try {
    TDbQuery query(*FConnection, update ? UpdateSql() : InsertSql());
    BindCompany(query, copy);
    if (update) {
      // No row touched means that the company was deleted between the lookup and this UPDATE.
      if (query.ExecSQL() == 0)
        throw ECompanyError(MissingCompanyMessage(copy.Id));
    } else {
      copy.Id = int(query.ExecInsert());
    }
  } catch (const EDbError& e) {
    // Another computer stored the same NIP or e-mail after the check: the
    // unique index refused it, and the check now names that company.
    if (e.Kind() == TDbErrorKind::UniqueViolation)
      CheckUnique(copy);
    // Reached when the error was of another kind, or when the second check found no duplicate any
    // more.
    throw;
  }

  // Reading back gives the caller the values as the database holds them. FindById empties ACompany
  // when the row is already gone, so the written copy takes its place.
  if (!FindById(copy.Id, ACompany))
    ACompany = copy;
}

void TCompanyRepository::Delete(int AId) {
  TCompany stored;
  if (!FindById(AId, stored))
    throw ECompanyError(QStringLiteral("Firma o identyfikatorze %1 nie istnieje.").arg(QString::number(AId)));
  try {
    TDbQuery query(*FConnection, QStringLiteral("DELETE FROM firma WHERE id = :id"));
    query.SetParam(u"id", AId);
    query.ExecSQL();
  } catch (const EDbError& e) {
    // The database's own text is added at the end, since the opening sentence is the same for each
    // EDbError.
    throw ECompanyError(
        QStringLiteral("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ") +
        e.Message());
  }
}
