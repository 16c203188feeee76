/*
 * Checks the packaging part of the BDO register against an SQLite database file created afresh for
 * each test. Records go in through the repository's save methods and come back through its reading
 * methods; the tables are queried directly where the returned object cannot show a difference,
 * such as NULL against an empty text. Where the wording or number of SQL statements matters, a
 * recording connection takes the place of the database. The settlement test passes the stored rows
 * to the free calculation functions and expects the repository to reach the same result.
 */
#include "uBdoPackagingRepository.h"

#include "uCompanyRepository.h"
#include "uCompanyTestKit.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

QString Q(const char* AText) { return QString::fromUtf8(AText); }

// Two companies share one database, so a test can show that a query or an update stays within its
// company. Db, Bdo and Repo are built on one another by raw pointer, and members are destroyed in
// reverse order of declaration: the repository goes first, then the register, the connection and
// after it the directory with the database file. Keep the declarations in that order.
class PackagingRepository : public ::testing::Test {
protected:
  void SetUp() override {
    TestKit::EnsureCompanyModule();
    // The migrator is global to the process while SetUp runs before each test, so the check keeps
    // the module from being registered twice.
    if (!TDbMigrator::Global().HasModule(QString::fromUtf16(BdoMigrationModule)))
      RegisterBdoMigrations(TDbMigrator::Global());
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("wastrix.db")));
    Bdo = std::make_unique<TBdoRepository>(Db.get());
    Bdo->CreateSchema();
    // The tests use the ids that Alfa and Beta hold after these saves, so both companies must be
    // stored before a record is made for them.
    Alfa = TestKit::Business(QStringLiteral("Alfa"), TestKit::Nip1);
    Bdo->Companies().Save(Alfa);
    Beta = TestKit::Business(QStringLiteral("Beta"), TestKit::Nip2);
    Bdo->Companies().Save(Beta);
    Repo = std::make_unique<TBdoPackagingRepository>(Bdo.get());
  }

  // Returns an unsaved entry of Alfa. The id keeps its default, which makes the first SaveEntry an
  // insert; a test that needs Beta overwrites CompanyId afterwards.
  TBdoPackagingEntry Entry(const QDate& ADate, double AMass, TBdoPackagingKind AKind = bpkPlastic) const {
    TBdoPackagingEntry entry;
    entry.CompanyId = Alfa.Id;
    entry.EntryDate = ADate;
    entry.Kind = AKind;
    entry.MassKg = AMass;
    return entry;
  }

  // Reads from the table itself, past the repository, so a filter in a reading method cannot hide
  // a leftover row. The statement has to yield a single number.
  int Count(const QString& ASql) { return SqlValue(*Db, ASql).AsInt32(); }

  // Time stands still at this moment, which lets a test compare a stored ModifiedAt with
  // Clock.Now() for equality.
  TFakeClock Clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime)};
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TBdoRepository> Bdo;
  std::unique_ptr<TBdoPackagingRepository> Repo;
  TCompany Alfa, Beta;
};

} // namespace

TEST_F(PackagingRepository, WithoutTheRegisterRepositoryItIsRefused) {
  EXPECT_EQ(RaisedMessage([] { TBdoPackagingRepository repo(nullptr); }),
            "Opakowania BDO wymagają repozytorium BDO.");
  // The repository hands back the very pointer it was given; ownership stays with the unique_ptr
  // of the test class.
  EXPECT_EQ(Repo->Bdo(), Bdo.get());
}

// The dates sit on both edges of 2024 and just outside it, and one entry belongs to Beta, so a
// wrong bound or a missing company filter changes the number of rows read.
TEST_F(PackagingRepository, EntriesAreStoredTrimmedRoundedAndReadByCalendarYear) {
  // The extra 0.0004 kg is lost in rounding: the entry is read back with a mass of 2.0.
  TBdoPackagingEntry first = Entry(QDate(2024, 1, 1), 2.0004);
  first.Description = QStringLiteral("   ");
  first.Direction = bpdExported;
  first.Reusable = true;
  // The user name is trimmed as well; it is compared below with a plain "jan". The save also
  // writes the new id into the record, which is why the entry is passed as a variable.
  Repo->SaveEntry(first, QStringLiteral("  jan  "));
  EXPECT_GT(first.Id, 0);
  TBdoPackagingEntry last = Entry(QDate(2024, 12, 31), 5, bpkGlass);
  last.Description = QStringLiteral(" faktura 1 ");
  Repo->SaveEntry(last, QStringLiteral("jan"));
  TBdoPackagingEntry next = Entry(QDate(2025, 1, 1), 1);
  Repo->SaveEntry(next, QStringLiteral("jan"));
  TBdoPackagingEntry before = Entry(QDate(2023, 6, 30), 3);
  Repo->SaveEntry(before, QStringLiteral("jan"));
  TBdoPackagingEntry other = Entry(QDate(2024, 5, 5), 7);
  other.CompanyId = Beta.Id;
  Repo->SaveEntry(other, QStringLiteral("jan"));

  // Both 1 January and 31 December count as 2024, while 30 June 2023, 1 January 2025 and the entry
  // of Beta stay out. The rows are expected with the earlier date first.
  const QList<TBdoPackagingEntry> year = Repo->Entries(Alfa.Id, 2024, 2024);
  ASSERT_EQ(year.size(), 2);
  EXPECT_EQ(year[0].Id, first.Id);
  EXPECT_EQ(year[0].EntryDate, QDate(2024, 1, 1));
  EXPECT_DOUBLE_EQ(year[0].MassKg, 2.0);
  EXPECT_EQ(year[0].Direction, bpdExported);
  EXPECT_TRUE(year[0].Reusable);
  EXPECT_EQ(year[0].Description, QString());
  EXPECT_EQ(year[0].ModifiedBy, QStringLiteral("jan"));
  EXPECT_EQ(year[0].ModifiedAt, Clock.Now());
  EXPECT_EQ(year[1].Kind, bpkGlass);
  EXPECT_EQ(year[1].Description, QStringLiteral("faktura 1"));
  // A description of blanks is stored as NULL. The column is read directly because Qt treats a
  // null and an empty QString as equal, so the check on the returned entry could not tell them
  // apart.
  EXPECT_TRUE(
      SqlValue(*Db, QStringLiteral("SELECT opis FROM bdo_opakowanie WHERE id = %1").arg(first.Id)).IsNull());
  // Both years of the range are included: one entry of 2023 and two of 2024 make three.
  EXPECT_EQ(Repo->Entries(Alfa.Id, 2023, 2024).size(), 3);
  EXPECT_EQ(Repo->Entries(Beta.Id, 2024, 2024).size(), 1);
}

// A record that already has an id is updated, and the update must match both the id and the
// company. When no row matches, saving raises an error but deleting does not.
TEST_F(PackagingRepository, UpdatesStayInTheCompanyAndAGoneRecordIsReported) {
  TBdoPackagingEntry entry = Entry(QDate(2024, 3, 1), 1);
  Repo->SaveEntry(entry, QStringLiteral("jan"));
  entry.MassKg = 4.5;
  Repo->SaveEntry(entry, QStringLiteral("ewa"));
  EXPECT_DOUBLE_EQ(Repo->Entries(Alfa.Id, 2024, 2024).value(0).MassKg, 4.5);
  EXPECT_EQ(Repo->Entries(Alfa.Id, 2024, 2024).value(0).ModifiedBy, QStringLiteral("ewa"));

  // Another company's id never reaches the row.
  TBdoPackagingEntry foreign = entry;
  // The id is that of an existing row and just the company differs, so a success here would mean
  // that the update matched by id alone.
  foreign.CompanyId = Beta.Id;
  EXPECT_EQ(RaisedMessage([&] { Repo->SaveEntry(foreign, QStringLiteral("ewa")); }),
            "Nie znaleziono wpisu ewidencji opakowań - mógł zostać usunięty.");
  // Deleting under the wrong company raises nothing, so the row count that follows is what shows
  // that the entry of Alfa survived.
  Repo->DeleteEntry(Beta.Id, entry.Id);
  EXPECT_EQ(Repo->Entries(Alfa.Id, 2024, 2024).size(), 1);

  TBdoRecyclingEntry document;
  document.CompanyId = Alfa.Id;
  document.DocumentDate = QDate(2024, 4, 1);
  document.DocumentNumber = QStringLiteral(" DPR/1 ");
  document.MassKg = 2;
  Repo->SaveRecycling(document, QStringLiteral("jan"));
  TBdoBagEntry bag;
  bag.CompanyId = Alfa.Id;
  bag.EntryDate = QDate(2024, 4, 2);
  bag.StoreName = QStringLiteral("Sklep 1");
  bag.Kind = bbkOther;
  bag.Movement = bbmIssued;
  bag.Count = 100;
  Repo->SaveBagEntry(bag, QStringLiteral("jan"));
  ASSERT_EQ(Repo->RecyclingEntries(Alfa.Id, 2024).size(), 1);
  EXPECT_EQ(Repo->RecyclingEntries(Alfa.Id, 2024)[0].DocumentNumber, QStringLiteral("DPR/1"));
  ASSERT_EQ(Repo->BagEntries(Alfa.Id, 2024).size(), 1);
  EXPECT_EQ(Repo->BagEntries(Alfa.Id, 2024)[0].Kind, bbkOther);
  EXPECT_EQ(Repo->BagEntries(Alfa.Id, 2024)[0].Movement, bbmIssued);
  EXPECT_EQ(Repo->BagEntries(Alfa.Id, 2024)[0].Count, 100);

  // Deleted on another workstation: the update is refused, a second delete is silent.
  Repo->DeleteEntry(Alfa.Id, entry.Id);
  // The three objects keep their ids after the rows are gone. That sends the saves below down the
  // update path, where they must fail instead of quietly inserting the records again.
  Repo->DeleteRecycling(Alfa.Id, document.Id);
  Repo->DeleteBagEntry(Alfa.Id, bag.Id);
  const struct {
    std::function<void()> Save;
    const char* Message;
  } gone[] = {
      {[&] { Repo->SaveEntry(entry, QStringLiteral("ewa")); },
       "Nie znaleziono wpisu ewidencji opakowań - mógł zostać usunięty."},
      {[&] { Repo->SaveRecycling(document, QStringLiteral("ewa")); },
       "Nie znaleziono dokumentu recyklingu - mógł zostać usunięty."},
      {[&] { Repo->SaveBagEntry(bag, QStringLiteral("ewa")); },
       "Nie znaleziono wpisu ewidencji toreb - mógł zostać usunięty."},
  };
  for (const auto& c : gone)
    EXPECT_EQ(RaisedMessage(c.Save), c.Message);
  // RaisedMessage gives "<no error>" when the call throws nothing, so this expects the repeated
  // delete to pass silently.
  EXPECT_EQ(RaisedMessage([&] { Repo->DeleteEntry(Alfa.Id, entry.Id); }), "<no error>");
  // Counts cannot be negative, so a sum of 0 proves each of the three tables empty: the refused
  // saves left no row behind.
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM bdo_opakowanie"_qs) + Count(u"SELECT COUNT(*) FROM bdo_torba"_qs) +
                Count(u"SELECT COUNT(*) FROM bdo_opakowanie_recykling"_qs),
            0);
}

// Each record has one defect, and the expected message names it. The table counts at the end show
// that the refusal came before the write.
TEST_F(PackagingRepository, RecordsThatFailTheirCheckAreNotWritten) {
  // The mass is above zero as entered but still refused as not greater than zero, so the check has
  // to look at the rounded value. Checking before rounding would let an entry of 0 kg into the
  // table.
  TBdoPackagingEntry entry = Entry(QDate(2024, 3, 1), 0.0004);
  TBdoRecyclingEntry document;
  document.CompanyId = Alfa.Id;
  document.DocumentDate = QDate(2024, 3, 1);
  document.MassKg = 1;
  TBdoBagEntry bag;
  bag.CompanyId = Alfa.Id;
  // The count of the bag entry is left at its default, and that is the defect its case expects to
  // be reported.
  bag.EntryDate = QDate(2024, 3, 1);
  TBdoPackagingYear year;
  year.CompanyId = Alfa.Id;
  year.Year = 2024;
  year.CampaignOwn = -1;
  const struct {
    std::function<void()> Save;
    const char* Message;
  } cases[] = {
      {[&] { Repo->SaveEntry(entry, u"jan"_qs); }, "Podaj masę opakowań w kilogramach - większą od zera."},
      {[&] { Repo->SaveRecycling(document, u"jan"_qs); }, "Podaj numer dokumentu DPR albo EDPR."},
      {[&] { Repo->SaveBagEntry(bag, u"jan"_qs); }, "Podaj liczbę toreb - większą od zera."},
      {[&] { Repo->SaveYear(year, u"jan"_qs); }, "Kwoty nie mogą być ujemne."},
      {[&] { Repo->SaveRate(TBdoPackagingRate::Make(2013, bpkPlastic, 10, -1), u"jan"_qs); },
       "Podaj rok od 2014 do 2100."},
      {[&] { Repo->SaveBagRate(TBdoBagRate::Make(2026, 1.01), u"jan"_qs); },
       "Stawka opłaty recyklingowej - od 0 do 1 zł za sztukę (art. 40b ust. 1)."},
  };
  // The rate cases lie just outside their limits: 2013 against a first year of 2014, and 1.01
  // against a highest bag rate of 1.
  for (const auto& c : cases)
    EXPECT_EQ(RaisedMessage(c.Save), c.Message);
  // A refused save must not touch the id. With the id still 0, the same object can be corrected
  // and saved as a new entry.
  EXPECT_EQ(entry.Id, 0);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM bdo_opakowanie"_qs), 0);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM bdo_opakowanie_rok"_qs), 0);
  // The rates table is already filled when the schema is created, so the query looks for the
  // refused year instead of expecting an empty table.
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM bdo_opakowanie_stawka WHERE rok = 2013"_qs), 0);
}

// The first half interleaves writes to other tables and checks that each entry got the id of its
// own row. The second half checks the statement that makes this work: the INSERT returns the id
// itself, with no second query that other writes could disturb.
TEST_F(PackagingRepository, NewIdsComeFromTheirOwnInsertWhateverIsWrittenBetween) {
  QList<int> ids;
  for (int i = 1; i <= 3; ++i) {
    TBdoPackagingEntry entry = Entry(QDate(2024, 1, i), i);
    Repo->SaveEntry(entry, u"jan"_qs);
    ids.append(entry.Id);
    // Rows of other tables written in between (log rows, other windows).
    for (int j = 0; j < 5; ++j) {
      TBdoBagEntry bag;
      bag.CompanyId = Alfa.Id;
      bag.EntryDate = QDate(2024, 2, 1);
      bag.Count = 1;
      Repo->SaveBagEntry(bag, u"jan"_qs);
    }
    // The explicit ids 1001 to 1003 lie well away from those of the few packaging rows, so an id
    // picked up from this insert would stand out in the comparison below.
    TestKit::ExecSql(*Db,
                     u"INSERT INTO bdo_proces (id, kod, nazwa) VALUES (%1, 'R', 'log')"_qs.arg(1000 + i));
  }
  const QList<TBdoPackagingEntry> stored = Repo->Entries(Alfa.Id, 2024, 2024);
  ASSERT_EQ(stored.size(), 3);
  // Entries are dated 1, 2 and 3 January with masses 1, 2 and 3, so index i must hold the id from
  // round i + 1 and a mass of i + 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stored[i].Id, ids[i]);
    EXPECT_DOUBLE_EQ(stored[i].MassKg, i + 1);
  }

  // The statement itself hands back the id, on SQL Server and on SQLite alike.
  for (const QString& provider : {u"SQL Server"_qs, u"SQLite"_qs}) {
    TestKit::TRecordingDb recording(provider);
    recording.Answer = [](const TestKit::TRecordedStatement& s) {
      TestKit::TRecordedAnswer answer;
      // An INSERT is answered with one row holding the id 77, as a statement that returns its new
      // key would be. Other statements get an empty answer.
      if (s.Sql.startsWith(u"INSERT")) {
        answer.Columns = QStringList{u"id"_qs};
        answer.Rows = {{TDbValue(77)}};
        answer.RowsAffected = 1;
      }
      return answer;
    };
    std::unique_ptr<TDbConnection> connection = recording.Open();
    TBdoRepository bdo(connection.get());
    TBdoPackagingRepository repo(&bdo);
    TBdoPackagingEntry entry = Entry(QDate(2024, 1, 1), 1);
    repo.SaveEntry(entry, u"jan"_qs);
    EXPECT_EQ(entry.Id, 77);
    const QStringList statements = recording.Statements();
    // A single statement means that the 77 came from the INSERT's own result and not from a query
    // sent after it.
    ASSERT_EQ(statements.size(), 1) << provider.toStdString();
    EXPECT_TRUE(statements[0].startsWith(u"INSERT INTO bdo_opakowanie (id_firma, data_wpisu"));
    EXPECT_FALSE(statements[0].contains(u"last_insert_rowid"));
  }
}

TEST_F(PackagingRepository, TheYearIsOneRowWrittenByOneUpsert) {
  // A year without a row is not an error. The caller gets default settings with the company and
  // year filled in, ready to be edited and saved.
  const TBdoPackagingYear empty = Repo->GetYear(Alfa.Id, 2024);
  EXPECT_EQ(empty.CompanyId, Alfa.Id);
  EXPECT_EQ(empty.Year, 2024);
  EXPECT_FALSE(empty.Exemption);
  EXPECT_TRUE(empty.Organization.isEmpty());
  EXPECT_TRUE(empty.OrganizationKinds.IsEmpty());
  EXPECT_DOUBLE_EQ(empty.NetValue, 0);

  TBdoPackagingYear year = empty;
  year.Organization = QStringLiteral("  ");
  year.NetValue = 1000;
  Repo->SaveYear(year, u"jan"_qs);
  EXPECT_TRUE(SqlValue(*Db, u"SELECT organizacja FROM bdo_opakowanie_rok"_qs).IsNull());
  // Without chosen kinds and with the campaign flag off, both columns are stored as 0, so their
  // sum is 0.
  EXPECT_EQ(Count(u"SELECT rodzaje_organizacji + kampanie_organizacji FROM bdo_opakowanie_rok"_qs), 0);

  year.Organization = QStringLiteral(" Rekopol ");
  // The total is not a kind that can be handed over: it is dropped on the way to the database, and
  // plastic alone is read back.
  year.OrganizationKinds = TBdoPackagingKinds{bpkTotal, bpkPlastic};
  year.OrganizationCampaigns = true;
  year.CampaignDescription = QStringLiteral(" ulotki ");
  Repo->SaveYear(year, u"ewa"_qs);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM bdo_opakowanie_rok"_qs), 1);
  const TBdoPackagingYear stored = Repo->GetYear(Alfa.Id, 2024);
  EXPECT_EQ(stored.Organization, QStringLiteral("Rekopol"));
  EXPECT_EQ(stored.OrganizationKinds, TBdoPackagingKinds{bpkPlastic});
  EXPECT_TRUE(stored.OrganizationCampaigns);
  EXPECT_DOUBLE_EQ(stored.NetValue, 1000);
  EXPECT_EQ(stored.CampaignDescription, QStringLiteral("ulotki"));
  EXPECT_EQ(stored.ModifiedBy, QStringLiteral("ewa"));

  // The row removed on another workstation: the next save writes it again.
  TestKit::ExecSql(*Db, u"DELETE FROM bdo_opakowanie_rok"_qs);
  // Unlike the entries, a year has no id that could go stale. Company and year are its key, so
  // saving after a deletion simply inserts the row.
  Repo->SaveYear(year, u"ewa"_qs);
  EXPECT_EQ(Repo->GetYear(Alfa.Id, 2024).Organization, QStringLiteral("Rekopol"));

  // A save the database answers with no changed row is no success.
  TestKit::TRecordingDb recording;
  std::unique_ptr<TDbConnection> connection = recording.Open();
  TBdoRepository bdo(connection.get());
  TBdoPackagingRepository repo(&bdo);
  // This recording connection has no Answer set, so the save sees no changed row and must raise an
  // error instead of passing for done.
  EXPECT_EQ(RaisedMessage([&] { repo.SaveYear(year, u"ewa"_qs); }),
            "Nie zapisano ustawień 2024 r. - baza danych nie zmieniła żadnego wiersza.");
  ASSERT_EQ(recording.Statements().size(), 1);
  // One MERGE covers insert and update, which leaves no gap between reading and writing in which
  // another workstation could add the same year.
  EXPECT_TRUE(recording.Statements()[0].startsWith(u"MERGE bdo_opakowanie_rok"));
}

TEST_F(PackagingRepository, SharedRatesAreUpsertedByTheirKeyAndEveryChangeIsLogged) {
  const QList<TBdoPackagingRate> seeded = Repo->Rates();
  ASSERT_FALSE(seeded.isEmpty());
  // Each row must come strictly after the one before, by year and then by kind. This checks the
  // order and also rules out two rows with the same key.
  for (int i = 1; i < seeded.size(); ++i)
    EXPECT_TRUE(seeded[i - 1].Year < seeded[i].Year ||
                (seeded[i - 1].Year == seeded[i].Year && seeded[i - 1].Kind < seeded[i].Kind));
  const TBdoPackagingRate statutory = seeded[0];

  TBdoPackagingRate changed = statutory;
  changed.HasRate = true;
  changed.Rate = 0.5;
  Repo->SaveRate(changed, u"admin"_qs);
  QList<TBdoPackagingRate> rates = Repo->Rates();
  // Saving a rate under an existing year and kind replaces that row, so the number of rates stays
  // as it was.
  EXPECT_EQ(rates.size(), seeded.size());
  const int index = IndexOfPackagingRate(rates, statutory.Year, statutory.Kind);
  EXPECT_DOUBLE_EQ(rates[index].Rate, 0.5);
  EXPECT_EQ(rates[index].ModifiedBy, QStringLiteral("admin"));

  // An argument of -1 stands for a missing value: the level is stored as NULL and read back with
  // HasLevel false, while the rate of 0.3 is kept.
  Repo->SaveRate(TBdoPackagingRate::Make(2031, bpkWood, -1, 0.3), u"admin"_qs);
  rates = Repo->Rates();
  EXPECT_EQ(rates.size(), seeded.size() + 1);
  const TBdoPackagingRate wood = rates[IndexOfPackagingRate(rates, 2031, bpkWood)];
  EXPECT_FALSE(wood.HasLevel);
  EXPECT_TRUE(wood.HasRate);
  EXPECT_TRUE(SqlValue(*Db, u"SELECT poziom FROM bdo_opakowanie_stawka WHERE rok = 2031"_qs).IsNull());
  Repo->DeleteRate(2031, bpkWood, u"admin"_qs);
  EXPECT_EQ(Repo->Rates().size(), seeded.size());

  const int bagRates = static_cast<int>(Repo->BagRates().size());
  // The two saves share the year 2030, which is the key, so they add one row and the later rate of
  // 0.3 stays.
  Repo->SaveBagRate(TBdoBagRate::Make(2030, 0.25), u"admin"_qs);
  Repo->SaveBagRate(TBdoBagRate::Make(2030, 0.3), u"admin"_qs);
  QList<TBdoBagRate> bags = Repo->BagRates();
  EXPECT_EQ(bags.size(), bagRates + 1);
  EXPECT_DOUBLE_EQ(bags[IndexOfBagRate(bags, 2030)].Rate, 0.3);
  Repo->DeleteBagRate(2030, u"admin"_qs);
  EXPECT_EQ(Repo->BagRates().size(), bagRates);

  // Log lines wait in a queue, so they must be flushed before the file is read.
  FlushLogQueue();
  QFile log(LogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // A change is logged as the old state, an arrow and the new state. A missing row and a missing
  // level are spelled out, and rates show two decimals, so 0.3 appears as 0.30.
  EXPECT_TRUE(text.contains(Q("Użytkownik admin zmienił stawkę i poziom „Drewno” od 2031 r.: brak wiersza -> "
                              "poziom brak, stawka 0.30.")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(Q("Użytkownik admin usunął stawkę i poziom „Drewno” od 2031 r.: poziom brak, stawka "
                      "0.30 -> brak wiersza.")));
  EXPECT_TRUE(
      text.contains(Q("Użytkownik admin zmienił stawkę opłaty recyklingowej od 2030 r.: 0.25 -> 0.30.")));
  EXPECT_TRUE(text.contains(
      Q("Użytkownik admin usunął stawkę opłaty recyklingowej od 2030 r.: 0.30 -> brak wiersza.")));
}

TEST_F(PackagingRepository, SettlementsComeFromTheStoredYearAndTheYearBefore) {
  // The 50 kg of 2025 must not reach the settlement of 2024, while the 100 kg of 2023 must arrive
  // as the mass of the previous year.
  for (const auto& [date, mass] : {std::pair{QDate(2023, 5, 1), 100.0}, std::pair{QDate(2024, 5, 1), 200.0},
                                   std::pair{QDate(2025, 1, 1), 50.0}}) {
    TBdoPackagingEntry entry = Entry(date, mass);
    Repo->SaveEntry(entry, u"jan"_qs);
  }
  TBdoRecyclingEntry document;
  document.CompanyId = Alfa.Id;
  document.DocumentDate = QDate(2024, 6, 1);
  document.DocumentNumber = u"DPR/1"_qs;
  document.MassKg = 20;
  Repo->SaveRecycling(document, u"jan"_qs);
  // The expected value comes from the free function, fed with entries of two years but recycling
  // documents of one. Comparing with it checks which rows Settle loads; the fixed masses below
  // check the figures themselves.
  const TBdoPackagingSettlement expected =
      SettlePackaging(2024, Repo->Entries(Alfa.Id, 2023, 2024), Repo->RecyclingEntries(Alfa.Id, 2024),
                      Repo->Rates(), Repo->GetYear(Alfa.Id, 2024));
  const TBdoPackagingSettlement settled = Repo->Settle(Alfa.Id, 2024);
  EXPECT_DOUBLE_EQ(settled.Fee, expected.Fee);
  EXPECT_DOUBLE_EQ(PackagingSettlementLine(settled, bpkPlastic).MassYear, 200);
  EXPECT_DOUBLE_EQ(PackagingSettlementLine(settled, bpkPlastic).MassPrevious, 100);
  EXPECT_DOUBLE_EQ(PackagingSettlementLine(settled, bpkPlastic).RecycledMass, 20);
  EXPECT_EQ(settled.Warnings, expected.Warnings);

  TBdoBagEntry bag;
  bag.CompanyId = Alfa.Id;
  bag.EntryDate = QDate(2024, 5, 10);
  bag.Movement = bbmIssued;
  bag.Count = 1000;
  Repo->SaveBagEntry(bag, u"jan"_qs);
  const TBdoBagSettlement bags = Repo->SettleBags(Alfa.Id, 2024);
  // The date of 10 May falls in the second quarter, which has index 1. The kind of bag is left at
  // its default, and such bags are counted as Light.
  EXPECT_EQ(bags.Quarters[1].Light, 1000);
  EXPECT_DOUBLE_EQ(bags.Fee, ::SettleBags(2024, Repo->BagEntries(Alfa.Id, 2024), Repo->BagRates()).Fee);
}

} // namespace WASTRIX_TEST_UNIT
