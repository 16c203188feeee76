/*
 * Tests the company repository: which connections it accepts, the exact SQL of its schema steps,
 * and how companies are saved, listed, found and deleted. The CompanyRepositoryTest cases run
 * against a real SQLite database through the fixture's FDb and FRepo, where Stored saves a company
 * and hands it back. The CompanyRepositoryServer cases use TRecordedServer, which scripts the
 * answers of a SQL Server and records the statements, so that races between two computers can be
 * played out. Many checks compare the full Polish message, so a reworded message has to be changed
 * here too.
 */
#include "uCompanyRepository.h"
#include "uCompanyTestKit.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using namespace TestKit;

namespace {

// The tests count companies from zero, so each relies on the base class for a database with the
// schema in place and no rows in firma.
class CompanyRepositoryTest : public TWithCompanyRepository<::testing::Test> {};

} // namespace

// RaisedMessage yields just the text, so the type of the exception is checked by a separate
// EXPECT_THROW. A null connection and an unsupported provider raise different types.
TEST(CompanyRepositoryCreate, RefusesMissingConnectionAndOtherProviders) {
  EXPECT_EQ(RaisedMessage([] { TCompanyRepository repo(nullptr); }),
            "Repozytorium firm wymaga połączenia z bazą danych.");
  EXPECT_THROW(TCompanyRepository(nullptr), EArgumentNilException);
  TDbConnection oracle;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("Oracle");
  // The connection is given settings but is not opened: the provider's name alone is enough for
  // the refusal.
  oracle.SetSettings(settings);
  EXPECT_EQ(RaisedMessage([&] { TCompanyRepository repo(&oracle); }),
            "Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle).");
  // The braces are needed: with parentheses, TCompanyRepository(&oracle) as a statement would
  // declare a reference named oracle instead of building a repository.
  EXPECT_THROW(TCompanyRepository{&oracle}, ECompanyError);

  // Case is ignored, but the whole name must match: "SQL Server Compact" is refused although it
  // begins with a supported name.
  EXPECT_TRUE(TCompanyRepository::IsSupportedProvider(QStringLiteral("sql server")));
  EXPECT_TRUE(TCompanyRepository::IsSupportedProvider(QStringLiteral("SQLITE")));
  EXPECT_FALSE(TCompanyRepository::IsSupportedProvider(QStringLiteral("SQL Server Compact")));

  TestKit::TRecordingDb server;
  // Compact is reached as an option of the SQL Server provider, and the repository then reports
  // the SQL Server dialect.
  const auto compact = server.Open({QStringLiteral("SQL Server.Provider=prCompact")});
  EXPECT_EQ(TCompanyRepository(compact.get()).Dialect(), cpdSqlServer);
}

// The statements are compared letter by letter. Each dialect has its own text for step 1, while
// the constraints and both indexes are shared.
TEST(CompanyRepositorySchema, GoldenStatementsOfEveryStep) {
  // The first check allows kinds 1 and 2; the second demands a NIP for kind 1 and an e-mail for
  // kind 2, so a row of kind 1 with just an e-mail is refused. The last parenthesis closes the
  // CREATE TABLE that the dialect's text opens.
  const QString tableTail = QStringLiteral(
      "CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), CONSTRAINT ck_firma_identyfikator "
      "CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR (rodzaj = 2 AND email IS NOT NULL)))");
  // The filter leaves rows without a NIP out of the index. Without it SQL Server would accept a
  // single NULL, and so just one company with no NIP.
  const QString nipIndex =
      QStringLiteral("CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL");
  // Limited to kind 2, so a company of kind 1 may carry an e-mail that is already in use.
  const QString emailIndex =
      QStringLiteral("CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2");
  const QString server1 = QStringLiteral(
      "CREATE TABLE firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, rodzaj SMALLINT DEFAULT 1 NOT NULL, "
      "nazwa_skrocona NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, nip NVARCHAR(10), "
      "email NVARCHAR(255), imie NVARCHAR(100), nazwisko NVARCHAR(100), data_urodzenia DATETIME2, "
      "telefon NVARCHAR(16), adres_linia1 NVARCHAR(512), adres_linia2 NVARCHAR(512), "
      "data_utworzenia DATETIME2, data_modyfikacji DATETIME2, ");
  // Differs from the SQL Server text in the type of the three date columns: DATETIME in place of
  // DATETIME2.
  const QString compact1 = QStringLiteral(
      "CREATE TABLE firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, rodzaj SMALLINT DEFAULT 1 NOT NULL, "
      "nazwa_skrocona NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, nip NVARCHAR(10), "
      "email NVARCHAR(255), imie NVARCHAR(100), nazwisko NVARCHAR(100), data_urodzenia DATETIME, "
      "telefon NVARCHAR(16), adres_linia1 NVARCHAR(512), adres_linia2 NVARCHAR(512), "
      "data_utworzenia DATETIME, data_modyfikacji DATETIME, ");
  // AUTOINCREMENT keeps SQLite from giving the id of a deleted company to a new one.
  const QString sqlite1 = QStringLiteral(
      "CREATE TABLE firma (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, rodzaj SMALLINT DEFAULT 1 NOT "
      "NULL, "
      "nazwa_skrocona VARCHAR(100) NOT NULL, nazwa VARCHAR(512) NOT NULL, nip VARCHAR(10), "
      "email VARCHAR(255), imie VARCHAR(100), nazwisko VARCHAR(100), data_urodzenia TIMESTAMP, "
      "telefon VARCHAR(16), adres_linia1 VARCHAR(512), adres_linia2 VARCHAR(512), "
      "data_utworzenia TIMESTAMP, data_modyfikacji TIMESTAMP, ");

  const TSqlDialect server(TDbDialect::SqlServer), compact(TDbDialect::SqlCompact),
      sqlite(TDbDialect::Sqlite);
  EXPECT_EQ(CompanySchemaSql(server, 1), QStringList({server1 + tableTail, nipIndex, emailIndex}));
  EXPECT_EQ(CompanySchemaSql(compact, 1), QStringList({compact1 + tableTail, nipIndex, emailIndex}));
  EXPECT_EQ(CompanySchemaSql(sqlite, 1), QStringList({sqlite1 + tableTail, nipIndex, emailIndex}));

  // The later steps add columns to an existing table. SQL Server takes ADD without the word
  // COLUMN, the other two dialects are given ADD COLUMN, and step 5 needs one statement for each
  // of its two columns.
  EXPECT_EQ(CompanySchemaSql(server, 2), QStringList({u"ALTER TABLE firma ADD regon NVARCHAR(14)"_qs}));
  EXPECT_EQ(CompanySchemaSql(server, 3),
            QStringList({u"ALTER TABLE firma ADD data_rozpoczecia DATETIME2"_qs}));
  EXPECT_EQ(CompanySchemaSql(server, 4), QStringList({u"ALTER TABLE firma ADD bdo NVARCHAR(9)"_qs}));
  EXPECT_EQ(CompanySchemaSql(server, 5),
            QStringList({u"ALTER TABLE firma ADD koresp_adres_linia1 NVARCHAR(512)"_qs,
                         u"ALTER TABLE firma ADD koresp_adres_linia2 NVARCHAR(512)"_qs}));
  EXPECT_EQ(CompanySchemaSql(compact, 2),
            QStringList({u"ALTER TABLE firma ADD COLUMN regon NVARCHAR(14)"_qs}));
  EXPECT_EQ(CompanySchemaSql(compact, 3),
            QStringList({u"ALTER TABLE firma ADD COLUMN data_rozpoczecia DATETIME"_qs}));
  EXPECT_EQ(CompanySchemaSql(compact, 4), QStringList({u"ALTER TABLE firma ADD COLUMN bdo NVARCHAR(9)"_qs}));
  EXPECT_EQ(CompanySchemaSql(compact, 5),
            QStringList({u"ALTER TABLE firma ADD COLUMN koresp_adres_linia1 NVARCHAR(512)"_qs,
                         u"ALTER TABLE firma ADD COLUMN koresp_adres_linia2 NVARCHAR(512)"_qs}));
  EXPECT_EQ(CompanySchemaSql(sqlite, 3),
            QStringList({u"ALTER TABLE firma ADD COLUMN data_rozpoczecia TIMESTAMP"_qs}));
  EXPECT_EQ(CompanySchemaSql(sqlite, 5),
            QStringList({u"ALTER TABLE firma ADD COLUMN koresp_adres_linia1 VARCHAR(512)"_qs,
                         u"ALTER TABLE firma ADD COLUMN koresp_adres_linia2 VARCHAR(512)"_qs}));
}

// Uses a migrator of its own, so the count covers just the five steps registered here.
TEST(CompanyRepositorySchema, ModuleRunsItsStepsOnSqlServerAndRefusesOtherProviders) {
  TDbMigrator migrator;
  RegisterCompanyMigrations(migrator);
  EXPECT_EQ(migrator.Count(), 5);

  TestKit::TRecordingDb server;
  // The migrator's lock on the version table is granted.
  server.Answer = [](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
    // sp_getapplock reports a lock granted at once as 0, and a negative value would mean a
    // refusal. The other statements get an empty answer, so no step is reported as done and all
    // five have to run.
    if (run.Sql.contains(u"sp_getapplock"))
      return {{QStringLiteral("wynik")}, {{0}}, 0};
    return {};
  };
  const auto connection = server.Open();
  QString error;
  ASSERT_TRUE(migrator.MigrateModule(connection.get(), QStringLiteral("Firmy"), error))
      << error.toStdString();
  const QStringList run = server.Statements();
  QStringList expected;
  for (int version = 1; version <= 5; ++version)
    expected += CompanySchemaSql(TSqlDialect(TDbDialect::SqlServer), version);
  // Checks that each statement was run, not in what order, since the migrator's own statements
  // stand among them.
  for (const QString& sql : expected)
    EXPECT_TRUE(run.contains(sql)) << sql.toStdString();

  TestKit::TRecordingDb other(QStringLiteral("Oracle"));
  const auto oracle = other.Open();
  // The error carries the module, the version and the name of the step in front of the
  // repository's refusal. The comparison takes the end of the text, so the migrator may put more
  // before it.
  EXPECT_FALSE(migrator.MigrateModule(oracle.get(), QStringLiteral("Firmy"), error));
  EXPECT_TRUE(error.endsWith(
      u"Firmy v1 - Tabela firm: Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle)."))
      << error.toStdString();
  // The refusal has to come before the table is created, not after a failed attempt.
  for (const QString& sql : other.Statements())
    EXPECT_FALSE(sql.startsWith(u"CREATE TABLE firma")) << sql.toStdString();
}

// The fixture has already built the schema, so the CreateSchema call here is a repeated one and
// must leave the columns and the version rows as they were.
TEST_F(CompanyRepositoryTest, SchemaIsCreatedOnceAtVersionFive) {
  EXPECT_TRUE(FRepo->SchemaExists());
  EXPECT_EQ(TDbMigrator::Global().CurrentVersion(*FDb, QStringLiteral("Firmy")), 5);
  FRepo->CreateSchema();
  // Step 1 creates 14 columns, steps 2 to 4 add one each and step 5 adds two: 14 + 3 + 2 = 19.
  EXPECT_EQ(
      TestKit::SqlValue(*FDb, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('firma')")).AsInt32(),
      19);
  // The version table keeps one row for each step done, hence 5 rows and not a single row with the
  // number 5.
  EXPECT_EQ(TestKit::SqlValue(*FDb, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Firmy'"))
                .AsInt32(),
            5);

  // Building a repository on a new database must not create the table by itself.
  TTempDir other;
  const auto empty = TestKit::OpenSqlite(other.File(QStringLiteral("pusta.db")));
  EXPECT_FALSE(TCompanyRepository(empty.get()).SchemaExists());
}

TEST_F(CompanyRepositoryTest, NewCompanyGetsItsIdAndTimesAndKeepsItsCreationTime) {
  // The repository's times follow this clock while it is alive, which makes exact comparisons
  // possible. The 250 milliseconds show that fractions of a second survive the storing.
  TFakeClock clock(QDateTime(QDate(2026, 4, 1), QTime(9, 15, 30, 250)));
  TCompany company = Business(QStringLiteral(" Alfa "), QStringLiteral("123-456-32-18"));
  company.StartDate = QDateTime(QDate(2020, 2, 3), QTime(10, 0));
  FRepo->Save(company);
  EXPECT_GT(company.Id, 0);
  // Save writes the cleaned values back into the caller's object: the short name loses its outer
  // spaces, the NIP its dashes, and the start date its time of day, so 10:00 becomes midnight.
  EXPECT_EQ(company.ShortName, QStringLiteral("Alfa"));
  EXPECT_EQ(company.Nip, Nip1);
  EXPECT_EQ(company.CreatedAt, clock.Now());
  EXPECT_EQ(company.ModifiedAt, clock.Now());
  EXPECT_EQ(company.StartDate, QDateTime(QDate(2020, 2, 3), QTime(0, 0)));
  EXPECT_EQ(TestKit::SqlValue(*FDb, QStringLiteral("SELECT data_utworzenia FROM firma")).AsText(),
            QStringLiteral("2026-04-01 09:15:30.250"));

  const TCompany second = Stored(Business(QStringLiteral("Beta"), Nip2));
  EXPECT_GT(second.Id, company.Id);

  // After 60 seconds the second save moves ModifiedAt to 09:16:30.250, while CreatedAt stays at
  // 09:15:30.250.
  clock.AdvanceSeconds(60);
  company.Name = QStringLiteral("Alfa S.A.");
  FRepo->Save(company);
  EXPECT_EQ(company.CreatedAt, QDateTime(QDate(2026, 4, 1), QTime(9, 15, 30, 250)));
  EXPECT_EQ(company.ModifiedAt, clock.Now());
  TCompany found;
  ASSERT_TRUE(FRepo->FindById(company.Id, found));
  // Compares the whole company, so a field that is written but not read back, or the reverse,
  // shows up here.
  EXPECT_EQ(found, company);
  EXPECT_EQ(FRepo->CompanyCount(), 2);
}

// Covers both directions: an empty text or date is written as NULL, and NULL is read back as an
// empty text.
TEST_F(CompanyRepositoryTest, EmptyTextsAndDatesAreStoredAsNull) {
  TCompany company = Stored(Business(QStringLiteral("Alfa"), Nip1));
  EXPECT_EQ(TestKit::SqlValue(*FDb, QStringLiteral("SELECT COUNT(*) FROM firma WHERE regon IS NULL AND "
                                                   "email IS NULL AND data_urodzenia IS NULL AND bdo IS NULL "
                                                   "AND koresp_adres_linia2 IS NULL"))
                .AsInt32(),
            1);
  EXPECT_TRUE(company.Regon.isEmpty());
  EXPECT_FALSE(company.BirthDate.isValid());

  company.Regon = QStringLiteral("123-456-785");
  FRepo->Save(company);
  EXPECT_EQ(company.Regon, QStringLiteral("123456785"));
  // Clearing a value that was stored before must overwrite it with NULL; an update that skipped
  // empty fields would leave the old number in place.
  company.Regon.clear();
  FRepo->Save(company);
  EXPECT_TRUE(TestKit::SqlValue(*FDb, QStringLiteral("SELECT regon FROM firma")).IsNull());
  TCompany found;
  ASSERT_TRUE(FRepo->FindById(company.Id, found));
  EXPECT_TRUE(found.Regon.isEmpty());
}

// The names are saved as Mazur, łąka, lis, ŁOŚ, Lis, ala. "lis" and "Lis" are equal without case,
// so the lower id puts "lis" first. The letter ł comes after l and before m, and ą comes before o,
// so "łąka" precedes "ŁOŚ"; a comparison by character codes would put the capitals first.
TEST_F(CompanyRepositoryTest, ListIsInPolishOrderIgnoringCaseThenById) {
  const QStringList names = {QStringLiteral("Mazur"), QStringLiteral("łąka"), QStringLiteral("lis"),
                             QStringLiteral("ŁOŚ"),   QStringLiteral("Lis"),  QStringLiteral("ala")};
  int n = 0;
  // Revenue records need an e-mail of their own, so the counter gives k1 to k6.
  for (const QString& name : names)
    Stored(RevenueRecords(name, QStringLiteral("k%1@example.pl").arg(++n)));
  QStringList order;
  for (const TCompany& c : FRepo->GetCompanies())
    order.append(c.ShortName);
  EXPECT_EQ(order, QStringList({u"ala"_qs, u"lis"_qs, u"Lis"_qs, u"łąka"_qs, u"ŁOŚ"_qs, u"Mazur"_qs}));
}

TEST_F(CompanyRepositoryTest, NipAndEmailMustBeUnique) {
  Stored(Business(QStringLiteral("Alfa"), Nip1));
  Stored(RevenueRecords(QStringLiteral("Jan"), QStringLiteral("jan@example.pl")));

  // A NIP used by a business is refused for revenue records, and the reverse.
  TCompany records = RevenueRecords(QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"));
  // Written with spaces on purpose: the number is compared by its digits, and the message shows it
  // in the form with dashes together with the short name of the company that holds it.
  records.Nip = QStringLiteral("123 456 32 18");
  EXPECT_EQ(RaisedMessage([&] { FRepo->Save(records); }), "Firma z NIP 123-456-32-18 już istnieje (Alfa).");
  // The refused object can be corrected and saved. It then holds Nip2, which sets up the reverse
  // case on the next line.
  records.Nip = Nip2;
  Stored(records);
  EXPECT_EQ(RaisedMessage([&] { Stored(Business(QStringLiteral("Beta"), Nip2)); }),
            "Firma z NIP 526-025-02-74 już istnieje (Ewa).");

  // The e-mail is compared without outer spaces and without regard to case, and the message shows
  // the cleaned address.
  EXPECT_EQ(RaisedMessage(
                [&] { Stored(RevenueRecords(QStringLiteral("Janek"), QStringLiteral(" JAN@Example.PL "))); }),
            "Ewidencja przychodów dla adresu jan@example.pl już istnieje (Jan).");
  // A business may carry the e-mail of revenue records.
  TCompany business = Business(QStringLiteral("Gamma"), Nip3);
  business.Email = QStringLiteral("jan@example.pl");
  business = Stored(business);
  // The four are Alfa, Jan, Ewa and Gamma; the refused attempts left no rows.
  EXPECT_EQ(FRepo->CompanyCount(), 4);
  // A company saved again is no duplicate of itself.
  Stored(business);
}

TEST_F(CompanyRepositoryTest, RefusalsComeBeforeAnyWrite) {
  TCompany company = Stored(Business(QStringLiteral("Alfa"), Nip1));
  Stored(RevenueRecords(QStringLiteral("Jan"), QStringLiteral("jan@example.pl")));

  // A copy of the stored company with its id, so this save would be an update of Alfa's row if it
  // were let through.
  TCompany invalid = company;
  invalid.Name.clear();
  EXPECT_EQ(RaisedMessage([&] { FRepo->Save(invalid); }), "Podaj pełną nazwę firmy.");

  // The change of kind is refused before the e-mail is compared.
  TCompany changed = company;
  changed.Kind = ckRevenueRecords;
  changed.Email = QStringLiteral("jan@example.pl");
  EXPECT_EQ(RaisedMessage([&] { FRepo->Save(changed); }),
            "Nie można zmienić rodzaju firmy Alfa (Działalność gospodarcza).");

  // The row is read from the database again, because the local objects would not show whether a
  // refused save had written something.
  TCompany found;
  ASSERT_TRUE(FRepo->FindById(company.Id, found));
  EXPECT_EQ(found, company);
}

TEST_F(CompanyRepositoryTest, CompanyDeletedMeanwhileCannotBeSaved) {
  TCompany company = Stored(Business(QStringLiteral("Alfa"), Nip1));
  // Deletes the row behind the repository's back, as another user could, while the company object
  // keeps its id.
  TestKit::ExecSql(*FDb, QStringLiteral("DELETE FROM firma"));
  company.Name = QStringLiteral("Alfa 2");
  EXPECT_EQ(RaisedMessage([&] { FRepo->Save(company); }),
            QStringLiteral("Firma o identyfikatorze %1 nie istnieje - mogła zostać usunięta.")
                .arg(company.Id)
                .toStdString());
  // An object with an id is not inserted anew when its row is gone: the save fails and the table
  // stays empty.
  EXPECT_EQ(FRepo->CompanyCount(), 0);
}

TEST_F(CompanyRepositoryTest, FindCountAndNips) {
  // Alfa gets the higher NIP on purpose, so that the expected result of GetNips at the end shows
  // the order of the numbers and not that of the names or ids.
  const TCompany a = Stored(Business(QStringLiteral("Alfa"), Nip2));
  const TCompany b = Stored(Business(QStringLiteral("Beta"), Nip1));
  TCompany r = RevenueRecords(QStringLiteral("Jan"), QStringLiteral("jan@example.pl"));
  r.Nip = Nip3;
  r = Stored(r);

  TCompany found;
  EXPECT_TRUE(FRepo->FindByNip(QStringLiteral("526-025-02-74"), found));
  EXPECT_EQ(found, a);
  EXPECT_TRUE(FRepo->FindByNip(Nip3, found));
  EXPECT_EQ(found.Id, r.Id);
  // No digits are left of "--", and such a search must find nothing rather than a company without
  // a NIP.
  EXPECT_FALSE(FRepo->FindByNip(QStringLiteral("--"), found));
  // A failed search empties the result. Here found still held Jan's records from the search
  // before, and a caller must not take them for a hit.
  EXPECT_EQ(found, TCompany());
  EXPECT_FALSE(FRepo->FindByNip(QStringLiteral("1111111111"), found));
  EXPECT_TRUE(FRepo->FindById(b.Id, found));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(FRepo->FindById(999, found));
  EXPECT_EQ(found, TCompany());
  EXPECT_EQ(FRepo->CompanyCount(), 3);
  // Jan's Nip3 is left out although FindByNip finds it: the list covers businesses, not revenue
  // records.
  EXPECT_EQ(FRepo->GetNips(), QStringList({Nip1, Nip2}));
}

TEST_F(CompanyRepositoryTest, DeleteRefusesCompanyWithDataAndDeletesNothing) {
  const TCompany a = Stored(Business(QStringLiteral("Alfa"), Nip1));
  const TCompany b = Stored(Business(QStringLiteral("Beta"), Nip2));
  // Stands for another part of the program whose rows refer to a company. Alfa gets such a row and
  // Beta does not, so one delete must fail and the other succeed.
  TestKit::ExecSql(*FDb, QStringLiteral("CREATE TABLE ustawienia (id INTEGER PRIMARY KEY, "
                                        "firma_id INTEGER NOT NULL REFERENCES firma (id))"));
  TestKit::ExecSql(*FDb, QStringLiteral("INSERT INTO ustawienia (firma_id) VALUES (%1)").arg(a.Id));

  const std::string message = RaisedMessage([&] { FRepo->Delete(a.Id); });
  // rfind with position 0 matches at the very start only, so this tests the beginning of the
  // message. The next check demands that more text follows it.
  EXPECT_EQ(
      message.rfind("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ", 0), 0u)
      << message;
  EXPECT_GT(message.size(), std::string("Nie można usunąć firmy, która ma dane w programie (np. ustawienia "
                                        "podatkowe). ")
                                .size());
  EXPECT_THROW(FRepo->Delete(a.Id), ECompanyError);
  // Neither of the two refused deletes may have removed a company.
  EXPECT_EQ(FRepo->CompanyCount(), 2);

  FRepo->Delete(b.Id);
  TCompany found;
  EXPECT_FALSE(FRepo->FindById(b.Id, found));
  // Deleting a company that is already gone is reported as an error, not passed over.
  EXPECT_EQ(RaisedMessage([&] { FRepo->Delete(b.Id); }),
            QStringLiteral("Firma o identyfikatorze %1 nie istnieje.").arg(b.Id).toStdString());
}

namespace {

// A SQL Server connection whose answers the test gives: the stored rows of
// "firma" and what the insert does.
struct TRecordedServer {
  // Declared before Connection, which is opened from it. Members are destroyed in reverse order,
  // so the connection goes first.
  TestKit::TRecordingDb Db;
  std::unique_ptr<TDbConnection> Connection = Db.Open();
  // Plays the content of the table. A test may add rows before a call or from within OnInsert, and
  // later reads see them.
  QList<QList<TDbValue>> Rows;
  // Must be set before a save that inserts: calling an empty std::function throws
  // std::bad_function_call.
  std::function<TestKit::TRecordedAnswer(const TestKit::TRecordedStatement&)> OnInsert;

  TRecordedServer() {
    // The handler keeps a pointer to this object and reads Rows at each statement, so the object
    // must stay where it was built and not be copied.
    Db.Answer = [this](const TestKit::TRecordedStatement& s) {
      if (s.Sql.startsWith(u"INSERT INTO firma"))
        return OnInsert(s);
      TestKit::TRecordedAnswer answer;
      if (s.Sql.startsWith(u"SELECT id, rodzaj")) {
        answer.Columns = Columns();
        // With an id parameter just the row of that id is returned. A query with other parameters,
        // such as a NIP, gets all rows, so a test should hold no rows that its query would not
        // match.
        for (const auto& row : Rows)
          if (!s.ParamNames.contains(u"id"_qs) || row[0] == s.Value(u"id"))
            answer.Rows.append(row);
      }
      // Any other statement, an UPDATE among them, gets the empty answer; the test of the deleted
      // company depends on this.
      return answer;
    };
  }

  static QStringList Columns() {
    return QStringLiteral("id, rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, "
                          "telefon, adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji, regon, "
                          "data_rozpoczecia, bdo, koresp_adres_linia1, koresp_adres_linia2")
        .split(QStringLiteral(", "));
  }

  // The positions follow Columns: 0 is the id, 1 the kind, 2 and 3 the short and full name, 4 the
  // NIP. The remaining 14 of the 19 values keep their default.
  static QList<TDbValue> Row(int id, const QString& shortName, const QString& nip) {
    QList<TDbValue> row(19);
    row[0] = id;
    row[1] = 1;
    row[2] = shortName;
    row[3] = shortName;
    row[4] = nip;
    return row;
  }
};

} // namespace

TEST(CompanyRepositoryServer, NewIdComesFromTheInsertItself) {
  TRecordedServer server;
  // Acts as the database would: the new row is stored under 42, so a later read can find it, and
  // the id is returned as the result of the insert.
  server.OnInsert = [&](const TestKit::TRecordedStatement& s) {
    server.Rows.append(
        TRecordedServer::Row(42, s.Value(u"nazwa_skrocona").AsText(), s.Value(u"nip").AsText()));
    TestKit::TRecordedAnswer answer;
    answer.Columns = QStringList({u"id"_qs});
    answer.Rows = {{TDbValue(42)}};
    return answer;
  };
  TCompanyRepository repo(server.Connection.get());
  TCompany company = Business(QStringLiteral("Alfa"), Nip1);
  repo.Save(company);
  EXPECT_EQ(company.Id, 42);
  // Lists 18 columns, the 19 of the table without id, which the server assigns. This is the
  // beginning of the expected statement, not the whole of it.
  const QString insert = QStringLiteral(
      "INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, "
      "telefon, adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji, regon, data_rozpoczecia, "
      "bdo, koresp_adres_linia1, koresp_adres_linia2) VALUES (:rodzaj, :nazwa_skrocona, :nazwa, :nip, "
      ":email, :imie, :nazwisko, :data_urodzenia, :telefon, :adres_linia1, :adres_linia2, "
      ":data_utworzenia, :data_modyfikacji, :regon, :data_rozpoczecia, :bdo, :koresp_adres_linia1, "
      ":koresp_adres_linia2)");
  int inserts = 0;
  for (const auto& run : server.Db.Runs())
    if (run.Sql.startsWith(u"INSERT INTO firma")) {
      ++inserts;
      // The new id is asked for in the insert itself.
      EXPECT_TRUE(run.Sql.startsWith(insert)) << run.Sql.toStdString();
      // The statement must go on after the expected text, since that rest is what returns the id.
      EXPECT_NE(run.Sql, insert);
      EXPECT_TRUE(run.Value(u"regon").IsNull());
      EXPECT_EQ(run.Value(u"rodzaj"), TDbValue(1));
      EXPECT_EQ(run.Value(u"nip"), TDbValue(Nip1));
    }
  // The checks in the loop would also pass if no insert had run, so the number is tested too.
  EXPECT_EQ(inserts, 1);
  // last_insert_rowid is a function of SQLite and unknown to SQL Server.
  for (const QString& sql : server.Db.Statements())
    EXPECT_FALSE(sql.contains(u"last_insert_rowid")) << sql.toStdString();
}

TEST(CompanyRepositoryServer, DuplicateStoredMeanwhileGetsTheMessageOfTheCheck) {
  TRecordedServer server;
  // Another computer stores the same NIP between the check and the insert.
  server.OnInsert = [&](const TestKit::TRecordedStatement&) -> TestKit::TRecordedAnswer {
    // Beta's row appears just before the error, so the check before the insert could not see it.
    // The name Beta in the message shows that the repository looks the holder up again after the
    // violation.
    server.Rows.append(TRecordedServer::Row(7, QStringLiteral("Beta"), Nip1));
    throw EDbError(QStringLiteral("Cannot insert duplicate key row in object 'dbo.firma' with unique "
                                  "index 'uq_firma_nip'."),
                   TDbErrorKind::UniqueViolation, 2601);
  };
  TCompanyRepository repo(server.Connection.get());
  TCompany company = Business(QStringLiteral("Alfa"), Nip1);
  EXPECT_EQ(RaisedMessage([&] { repo.Save(company); }), "Firma z NIP 123-456-32-18 już istnieje (Beta).");
  // Beta's row is present from the start of this second save, and the refusal must still be an
  // ECompanyError.
  EXPECT_THROW(repo.Save(company), ECompanyError);
  // The id stays 0, so the company still counts as new and can be saved once its NIP is corrected.
  EXPECT_EQ(company.Id, 0);
}

// OnInsert is left unset because this save has to update, not insert.
TEST(CompanyRepositoryServer, UpdateThatChangesNoRowReportsTheDeletedCompany) {
  TRecordedServer server;
  server.Rows.append(TRecordedServer::Row(5, QStringLiteral("Alfa"), Nip1));
  TCompanyRepository repo(server.Connection.get());
  TCompany company;
  ASSERT_TRUE(repo.FindById(5, company));
  // The row goes between the read and the update: the update changes nothing.
  EXPECT_EQ(RaisedMessage([&] { repo.Save(company); }),
            "Firma o identyfikatorze 5 nie istnieje - mogła zostać usunięta.");
  // The UPDATE is the last statement, so nothing is inserted or read after it. It sets 17 columns:
  // id serves as the condition, and data_utworzenia is left out so that an update cannot change
  // the creation time.
  EXPECT_EQ(server.Db.Statements().last(),
            u"UPDATE firma SET rodzaj = :rodzaj, nazwa_skrocona = :nazwa_skrocona, nazwa = :nazwa, "
            "nip = :nip, email = :email, imie = :imie, nazwisko = :nazwisko, data_urodzenia = "
            ":data_urodzenia, telefon = :telefon, adres_linia1 = :adres_linia1, adres_linia2 = "
            ":adres_linia2, data_modyfikacji = :data_modyfikacji, regon = :regon, data_rozpoczecia = "
            ":data_rozpoczecia, bdo = :bdo, koresp_adres_linia1 = :koresp_adres_linia1, "
            "koresp_adres_linia2 = :koresp_adres_linia2 WHERE id = :id"_qs);
}

} // namespace WASTRIX_TEST_UNIT
