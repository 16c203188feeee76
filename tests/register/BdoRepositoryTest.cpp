/*
 * Runs the BDO repository against a temporary SQLite database, a fake clock and a fake BDO server.
 * Settings are saved, normalised and read back with the API secret sealed in the database, and
 * CreateApi turns a complete set into an API object. That object then feeds the refresh of the
 * waste code and process dictionaries, whose age is measured on the fake clock. A few tests need
 * no such setup: those for the provider check and the sealing of secrets, and the last one, which
 * runs a transaction on a recording connection.
 */
#include "BdoServerFixture.h"
#include "uBdoPaths.h"
#include "uBdoRepository.h"
#include "uBdoTransaction.h"
#include "uCompanyRepository.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uFileEncryption.h"
#include "uTestKit.h"

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

// The migrator is global and outlives a single test, so a module is registered only when it is not
// there yet, whichever test runs first.
void EnsureModules() {
  TDbMigrator& migrator = TDbMigrator::Global();
  if (!migrator.HasModule(QStringLiteral("Firmy")))
    RegisterCompanyMigrations(migrator);
  if (!migrator.HasModule(QStringLiteral("BDO")))
    RegisterBdoMigrations(migrator);
}

// Both GUIDs are written in the stored form, lower case without braces, so they can be compared
// directly with what the database returns.
const QString ClientGuid = QStringLiteral("2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f");
const QString EupGuid = QStringLiteral("7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f");

// Gives each test its own database file with one saved company, on top of the server set up by the
// base class. The repository starts with no BDO settings and no dictionaries.
class BdoRepositoryTest : public TBdoServerTest {
protected:
  void SetUp() override {
    TBdoServerTest::SetUp();
    EnsureModules();
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("bdo.db")));
    Repo = std::make_unique<TBdoRepository>(Db.get());
    Repo->CreateSchema();
    TCompany company;
    InitCompany(company, ckBusiness);
    company.ShortName = company.Name = QStringLiteral("Firma");
    company.Nip = QStringLiteral("1234563218");
    Repo->Companies().Save(company);
    // Taken only after Save, since this id ties the settings to the company.
    Company = company.Id;
  }

  // Settings with what CreateApi asks for; tests blank or spoil single fields of this copy.
  TBdoSettings Complete() const {
    TBdoSettings s;
    s.CompanyId = Company;
    s.Environment = beTest;
    s.ClientId = ClientGuid;
    s.ClientSecret = QString::fromLatin1(Secret);
    s.EupId = EupGuid;
    return s;
  }

  // There is no WHERE, so this relies on the table holding one settings row. The column name is
  // put into the SQL text because a parameter can stand for a value but not for a name.
  QString Stored(const QString& column) {
    return SqlValue(*Db, QStringLiteral("SELECT %1 FROM bdo_ustawienie").arg(column)).AsText();
  }
  // Asks for NULL itself, which is how the repository is expected to store an empty value.
  bool StoredNull(const QString& column) {
    return SqlValue(*Db, QStringLiteral("SELECT %1 FROM bdo_ustawienie").arg(column)).IsNull();
  }
  int Rows(const QString& table) {
    return SqlValue(*Db, QStringLiteral("SELECT COUNT(*) FROM ") + table).AsInt32();
  }

  // Members are destroyed in reverse order: the repository goes before the connection whose raw
  // pointer it was given, and the connection before the folder with its file.
  TFakeClock Clock{Local(2026, 3, 10, 12, 0)};
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TBdoRepository> Repo;
  int Company = 0;
};

// The description is padded on purpose: "  Odpady 01 " must come back as "Odpady 01". A parent of
// 0 means no parent.
TBdoWasteCode Code(int id, const QString& code, int parent = 0) {
  TBdoWasteCode c;
  c.Id = id;
  c.Code = code;
  c.Description = QStringLiteral("  Odpady ") + code + u' ';
  c.Level = 3;
  c.ParentId = parent;
  return c;
}

TBdoWasteProcess Process(int id, const QString& code) {
  TBdoWasteProcess p;
  p.Id = id;
  p.CodeName = code;
  p.Name = QStringLiteral("Proces ") + code;
  return p;
}

} // namespace

TEST(BdoRepositoryCreate, RefusesMissingConnectionAndOtherProviders) {
  EXPECT_EQ(RaisedMessage([] { TBdoRepository repo(nullptr); }),
            "Repozytorium BDO wymaga połączenia z bazą danych.");
  EXPECT_THROW(TBdoRepository(nullptr), EArgumentNilException);
  // The connection is never opened; the provider name in its settings is enough for a refusal.
  TDbConnection oracle;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("InterBase");
  oracle.SetSettings(settings);
  EXPECT_EQ(RaisedMessage([&] { TBdoRepository repo(&oracle); }),
            "Moduł BDO jest obsługiwany w bazach SQL Server i SQLite (wybrano: InterBase).");
  // Braces are needed here: TBdoRepository(&oracle) as a statement would be read as the
  // declaration of a reference named oracle.
  EXPECT_THROW(TBdoRepository{&oracle}, EBdoError);

  // Case does not matter, but the whole name must match: "SQL Server Compact" is refused although
  // it begins with a supported name.
  for (const auto& [provider, supported] :
       {std::pair{"sqlite", true}, {"SQL SERVER", true}, {"InterBase", false}, {"SQL Server Compact", false}})
    EXPECT_EQ(TBdoRepository::IsSupportedProvider(QString::fromLatin1(provider)), supported) << provider;

  // A Compact option under the SQL Server provider is accepted, because the check looks at the
  // provider's name.
  TestKit::TRecordingDb server;
  const auto compact = server.Open({QStringLiteral("SQL Server.Provider=prCompact")});
  EXPECT_NO_THROW(TBdoRepository{compact.get()});
}

TEST(BdoRepositorySecret, SealedAsBase64ContainersThatOpenOnlyHere) {
  // Sealing the same text twice gives different results, so stored secrets cannot be compared to
  // see whether they are equal; they have to be opened first.
  const QString once = TBdoRepository::EncryptSecret(QStringLiteral("zażółć-sekret"));
  const QString twice = TBdoRepository::EncryptSecret(QStringLiteral("zażółć-sekret"));
  EXPECT_NE(once, twice);
  EXPECT_FALSE(once.contains(u"sekret"));
  // With this option decoding fails on a stray character instead of skipping it, so success shows
  // that the text is pure Base64.
  const auto bytes = QByteArray::fromBase64Encoding(once.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(TFileEncryption::IsEncrypted(*bytes));
  EXPECT_EQ(TBdoRepository::DecryptSecret(QStringLiteral("  ") + once + u'\n'), u"zażółć-sekret");
  EXPECT_EQ(TBdoRepository::EncryptSecret(QString()), QString());

  // A well-formed container sealed under another key: it looks right from outside but does not
  // open here.
  const QString foreign = QString::fromLatin1(
      TFileEncryption::Encrypt(QByteArrayLiteral("cudzy"), QByteArray(32, 'x')).toBase64());
  // Whatever is wrong with the stored text, the result is an empty secret and not an exception.
  // The last text is a good container with its final 8 Base64 characters cut off, at most 6 bytes.
  for (const QString& text :
       {QString(), QStringLiteral("   "), QStringLiteral("to nie jest Base64!"),
        QString::fromLatin1(QByteArray("zwykły tekst").toBase64()), foreign, once.left(once.size() - 8)})
    EXPECT_EQ(TBdoRepository::DecryptSecret(text), QString()) << text.toStdString();
}

TEST_F(BdoRepositoryTest, CompanyWithoutRowGetsClearedSettings) {
  // Reading creates no error for a company without a row: the environment falls back to
  // production, and an invalid ModifiedAt shows that nothing was saved.
  const TBdoSettings s = Repo->GetSettings(Company);
  EXPECT_EQ(s.CompanyId, Company);
  EXPECT_EQ(s.Environment, beProduction);
  EXPECT_TRUE(s.ClientId.isEmpty() && s.ClientSecret.isEmpty() && s.EupId.isEmpty() && s.ReportPkd.isEmpty());
  EXPECT_FALSE(s.ModifiedAt.isValid());
  EXPECT_FALSE(Repo->StoredSecretUnreadable(Company));
}

TEST_F(BdoRepositoryTest, SettingsRoundTripWithTheSecretSealed) {
  // The values are padded, braced or in upper case to show what saving cleans up; GUIDs must come
  // back trimmed, in lower case and without braces.
  TBdoSettings s = Complete();
  s.ClientId = QStringLiteral("  {") + ClientGuid.toUpper() + QStringLiteral("} ");
  s.ClientSecret = QStringLiteral("  ") + s.ClientSecret + u' ';
  s.EupName = QStringLiteral("  Baza główna ");
  s.EupAddress = QStringLiteral(" ul. Polna 5 ");
  s.BdoCompanyId = QStringLiteral("{C0FFEE00-1111-4222-8333-944445555666}");
  Repo->SaveSettings(s, QStringLiteral("  jan "));

  EXPECT_EQ(Stored(u"client_id"_qs), ClientGuid);
  EXPECT_EQ(Stored(u"zmienil"_qs), u"jan");
  EXPECT_EQ(SqlValue(*Db, u"SELECT srodowisko FROM bdo_ustawienie"_qs).AsInt32(), 2);
  EXPECT_FALSE(Stored(u"client_secret"_qs).contains(QString::fromLatin1(Secret)));
  // SaveSettings does not fill the PKD column; SaveReportPkd does that.
  EXPECT_TRUE(StoredNull(u"pkd"_qs));

  const TBdoSettings back = Repo->GetSettings(Company);
  EXPECT_EQ(back.Environment, beTest);
  EXPECT_EQ(back.ClientId, ClientGuid);
  EXPECT_EQ(back.ClientSecret, QString::fromLatin1(Secret));
  EXPECT_EQ(back.EupId, EupGuid);
  EXPECT_EQ(back.EupName, u"Baza główna");
  EXPECT_EQ(back.EupAddress, u"ul. Polna 5");
  EXPECT_EQ(back.BdoCompanyId, u"c0ffee00-1111-4222-8333-944445555666");
  EXPECT_EQ(back.ModifiedAt, Local(2026, 3, 10, 12, 0));

  // An empty secret is stored as NULL and reads back empty.
  s.ClientSecret.clear();
  // The stored secret can be opened here, so an empty one clears it. When it cannot be opened, an
  // empty secret leaves the sealed value alone instead.
  Repo->SaveSettings(s, QStringLiteral("ewa"));
  EXPECT_TRUE(StoredNull(u"client_secret"_qs));
  EXPECT_TRUE(Repo->GetSettings(Company).ClientSecret.isEmpty());
  EXPECT_FALSE(Repo->StoredSecretUnreadable(Company));
  // The second save changed the company's row and added none.
  EXPECT_EQ(Rows(u"bdo_ustawienie"_qs), 1);
}

TEST_F(BdoRepositoryTest, IdentifiersThatAreNotGuidsAreRefusedBeforeAnyWrite) {
  const std::string clientMessage =
      "Identyfikator klienta API (Client ID) ma postać GUID, np. 6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0 - "
      "skopiuj go z konta BDO firmy.";
  const std::string eupMessage =
      "Identyfikator miejsca prowadzenia działalności jest niepoprawny - pobierz listę miejsc z BDO.";
  const struct {
    QString ClientId, EupId;
    std::string Message;
  } cases[] = {
      {ClientGuid.left(8), EupGuid, clientMessage},
      {ClientGuid + u'0', EupGuid, clientMessage},
      {ClientGuid, QStringLiteral("miejsce"), eupMessage},
      {ClientGuid.left(8), QStringLiteral("miejsce"), clientMessage},
  };
  for (const auto& c : cases) {
    TBdoSettings s = Complete();
    s.ClientId = c.ClientId;
    s.EupId = c.EupId;
    EXPECT_EQ(RaisedMessage([&] { Repo->SaveSettings(s, u"jan"_qs); }), c.Message);
  }
  // The check comes before the write, so no partly saved row is left.
  EXPECT_EQ(Rows(u"bdo_ustawienie"_qs), 0);

  // Empty identifiers are kept for later.
  TBdoSettings empty;
  empty.CompanyId = Company;
  // Settings may be filled in over several saves; completeness is demanded only by CreateApi.
  Repo->SaveSettings(empty, u"jan"_qs);
  EXPECT_EQ(Rows(u"bdo_ustawienie"_qs), 1);
  EXPECT_TRUE(StoredNull(u"client_id"_qs));
}

TEST_F(BdoRepositoryTest, ReportPkdNeedsSettingsIsCutAndSurvivesSettingsSaves) {
  // SaveReportPkd only changes an existing row, so without one it refuses.
  EXPECT_EQ(RaisedMessage([&] { Repo->SaveReportPkd(Company, u"47.11.Z"_qs, u"jan"_qs); }),
            "Zapisz najpierw ustawienia połączenia z BDO.");
  TBdoSettings s = Complete();
  s.ClientSecret.clear();
  Repo->SaveSettings(s, u"jan"_qs);

  Clock.AdvanceSeconds(60);
  // Blanks are trimmed before the cut to 200 characters. Cutting first would leave only 198
  // letters A after the trim.
  const QString longText = QStringLiteral("  ") + QString(200, u'A') + QString(50, u'B');
  Repo->SaveReportPkd(Company, longText, u" ewa "_qs);
  EXPECT_EQ(Stored(u"pkd"_qs), QString(200, u'A'));
  EXPECT_EQ(Stored(u"zmienil"_qs), u"ewa");
  // Saving the PKD also moves the modification time, here by the 60 seconds the clock was
  // advanced.
  EXPECT_EQ(Repo->GetSettings(Company).ModifiedAt, Local(2026, 3, 10, 12, 1));

  Repo->SaveReportPkd(Company, u" 47.11.Z, 38.11.Z "_qs, u"ewa"_qs);
  // SaveSettings ignores ReportPkd, so settings loaded earlier cannot overwrite a PKD saved since.
  s.ReportPkd = QStringLiteral("zignorowane");
  Repo->SaveSettings(s, u"jan"_qs);
  EXPECT_EQ(Repo->GetSettings(Company).ReportPkd, u"47.11.Z, 38.11.Z");

  Repo->SaveReportPkd(Company, u"   "_qs, u"ewa"_qs);
  EXPECT_TRUE(StoredNull(u"pkd"_qs));
}

TEST_F(BdoRepositoryTest, SecretSealedElsewhereIsKeptUntilANewOneIsTyped) {
  Repo->SaveSettings(Complete(), u"jan"_qs);
  // Another installation sealed the stored secret under its own container secret.
  const QString foreign = QString::fromLatin1(
      TFileEncryption::Encrypt(QByteArrayLiteral("klucz-innego-komputera"), QByteArray(32, 'z')).toBase64());
  TDbQuery update(*Db, u"UPDATE bdo_ustawienie SET client_secret = :s"_qs);
  update.SetParam(u"s", foreign);
  update.ExecSQL();

  // A second repository on the same connection has to work from the row in the database, not from
  // anything kept by the first.
  TBdoRepository fresh(Db.get());
  EXPECT_TRUE(fresh.GetSettings(Company).ClientSecret.isEmpty());
  EXPECT_TRUE(fresh.StoredSecretUnreadable(Company));
  EXPECT_TRUE(
      BdoUnreadableSecretMessage().startsWith(u"Zapisanego klucza API (Client Secret) nie można odczytać"));
  // For CreateApi a secret that cannot be opened is the same as a missing one;
  // StoredSecretUnreadable is what tells the two apart.
  EXPECT_EQ(RaisedMessage([&] { fresh.CreateApi(Company, nullptr); }),
            "Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.");

  // Saved as it reads (secret empty): the other name is stored, the sealed value stays.
  TBdoSettings edited = fresh.GetSettings(Company);
  edited.EupName = QStringLiteral("Nowa nazwa");
  fresh.SaveSettings(edited, u"ewa"_qs);
  // The sealed text must stay the same to the character, so that the installation which sealed it
  // could still open it.
  EXPECT_EQ(Stored(u"client_secret"_qs), foreign);
  EXPECT_EQ(Stored(u"nazwa_eup"_qs), u"Nowa nazwa");
  EXPECT_TRUE(fresh.StoredSecretUnreadable(Company));

  // A typed secret replaces it.
  edited.ClientSecret = QStringLiteral("nowy-klucz");
  fresh.SaveSettings(edited, u"ewa"_qs);
  EXPECT_NE(Stored(u"client_secret"_qs), foreign);
  EXPECT_FALSE(fresh.StoredSecretUnreadable(Company));
  EXPECT_EQ(fresh.GetSettings(Company).ClientSecret, u"nowy-klucz");
}

TEST_F(BdoRepositoryTest, CreateApiNeedsCompleteSettings) {
  // With no row at all the client id is the first thing found missing; below, only the place is
  // blank and so it is the one named.
  EXPECT_EQ(RaisedMessage([&] { Repo->CreateApi(Company, nullptr); }),
            "Ustawienia BDO są niekompletne: Podaj identyfikator klienta API (Client ID) z konta BDO firmy.");
  TBdoSettings s = Complete();
  s.EupId.clear();
  Repo->SaveSettings(s, u"jan"_qs);
  EXPECT_EQ(RaisedMessage([&] { Repo->CreateApi(Company, nullptr); }),
            "Ustawienia BDO są niekompletne: Wybierz miejsce prowadzenia działalności (pobierz listę miejsc "
            "z BDO).");
  Repo->SaveSettings(Complete(), u"jan"_qs);
  const std::unique_ptr<TBdoApi> api = Repo->CreateApi(Company, nullptr);
  ASSERT_TRUE(api);
  EXPECT_EQ(api->Settings().ClientSecret, QString::fromLatin1(Secret));
  EXPECT_EQ(api->Settings().EupId, EupGuid);
  // Logging on uses the settings read back from the database, so a secret damaged by sealing or
  // opening would show here.
  api->Authenticate();
  EXPECT_TRUE(api->IsAuthenticated());
}

TEST_F(BdoRepositoryTest, DictionariesAreReplacedWholeWithOneDownloadTime) {
  EXPECT_TRUE(Repo->WasteCodes().isEmpty());
  EXPECT_FALSE(Repo->WasteCodesUpdatedAt().isValid());
  // The text has 1100 letters after the leading blank; it is trimmed and cut to 1000.
  TBdoWasteCode dangerous = Code(3, u"01 01 01*"_qs, 2);
  dangerous.IsDangerous = true;
  dangerous.Deleted = true;
  dangerous.Description = QStringLiteral(" ") + QString(1100, u'x');
  // Saved in the order 2, 3, 1 and read back sorted by code, so the asserts below do not follow
  // the order of this list.
  Repo->SaveWasteCodes({Code(2, u" 01 01 "_qs, 1), dangerous, Code(1, u"01"_qs)});

  const QList<TBdoWasteCode> codes = Repo->WasteCodes();
  ASSERT_EQ(codes.size(), 3);
  EXPECT_EQ(codes[0].Code, u"01");
  EXPECT_EQ(codes[0].Description, u"Odpady 01");
  EXPECT_EQ(codes[0].ParentId, 0);
  EXPECT_EQ(codes[1].Code, u"01 01");
  EXPECT_EQ(codes[1].ParentId, 1);
  EXPECT_EQ(codes[1].Level, 3);
  EXPECT_FALSE(codes[1].IsDangerous || codes[1].Deleted);
  EXPECT_TRUE(codes[2].IsDangerous && codes[2].Deleted);
  EXPECT_EQ(codes[2].Description, QString(1000, u'x'));
  // Only the code "01" has parent 0, which is stored as NULL and read back as 0.
  EXPECT_EQ(SqlValue(*Db, u"SELECT COUNT(*) FROM bdo_kod_odpadu WHERE id_nadrzedny IS NULL"_qs).AsInt32(), 1);
  EXPECT_EQ(SqlValue(*Db, u"SELECT COUNT(DISTINCT data_pobrania) FROM bdo_kod_odpadu"_qs).AsInt32(), 1);
  EXPECT_EQ(Repo->WasteCodesUpdatedAt(), Local(2026, 3, 10, 12, 0));

  Clock.AdvanceSeconds(3600);
  // An empty list changes nothing: the rows stay, and so does the download time, although an hour
  // has passed.
  Repo->SaveWasteCodes({});
  EXPECT_EQ(Repo->WasteCodes().size(), 3);
  EXPECT_EQ(Repo->WasteCodesUpdatedAt(), Local(2026, 3, 10, 12, 0));

  // A blank process code is stored as NULL and comes back as an empty text.
  TBdoWasteProcess blank = Process(5, u"  "_qs);
  Repo->SaveWasteProcesses({Process(2, u"R1"_qs), Process(1, u"D10"_qs), blank});
  const QList<TBdoWasteProcess> processes = Repo->WasteProcesses();
  ASSERT_EQ(processes.size(), 3);
  EXPECT_TRUE(processes[0].CodeName.isEmpty()); // NULL sorts first
  EXPECT_EQ(processes[1].CodeName, u"D10");
  EXPECT_EQ(processes[2].Name, u"Proces R1");
  Repo->SaveWasteProcesses({});
  EXPECT_EQ(Repo->WasteProcesses().size(), 3);
}

TEST_F(BdoRepositoryTest, FailedReplacementKeepsTheStoredDictionary) {
  Repo->SaveWasteCodes({Code(1, u"01"_qs)});
  Repo->SaveWasteProcesses({Process(1, u"R1"_qs)});
  // A repeated id breaks the insert after the delete.
  EXPECT_THROW(Repo->SaveWasteCodes({Code(7, u"07"_qs), Code(7, u"07 01"_qs)}), EDbError);
  EXPECT_THROW(Repo->SaveWasteProcesses({Process(2, u"R2"_qs), Process(2, u"R3"_qs)}), EDbError);
  // The save opened its own transaction, so it also has to end it when an insert fails.
  EXPECT_FALSE(Db->InTransaction());
  ASSERT_EQ(Repo->WasteCodes().size(), 1);
  EXPECT_EQ(Repo->WasteCodes()[0].Id, 1);
  ASSERT_EQ(Repo->WasteProcesses().size(), 1);
  EXPECT_EQ(Repo->WasteProcesses()[0].CodeName, u"R1");

  // Inside the caller's transaction the caller decides.
  Db->StartTransaction();
  // With a transaction already open the save joins it and does not commit. Had it committed, the
  // rollback below could not bring back id 1.
  Repo->SaveWasteCodes({Code(9, u"09"_qs)});
  Repo->SaveWasteProcesses({Process(9, u"D9"_qs)});
  EXPECT_TRUE(Db->InTransaction());
  Db->Rollback();
  EXPECT_EQ(Repo->WasteCodes()[0].Id, 1);
  EXPECT_EQ(Repo->WasteProcesses()[0].Id, 1);
}

TEST_F(BdoRepositoryTest, RefreshDownloadsEveryThirtyDaysOrWhenForced) {
  Server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array({TFakeJson{{"WasteCodeId", 1}, {"Code", "01"}, {"Description", "A"}},
                                         TFakeJson{{"WasteCodeId", 2}, {"Code", "01 01"}, {"ParentId", 1}}});
    state.WasteProcesses =
        TFakeJson::array({TFakeJson{{"WasteProcessId", 1}, {"CodeName", "R1"}, {"Name", "B"}}});
  });
  Repo->SaveSettings(Complete(), u"jan"_qs);
  const std::unique_ptr<TBdoApi> api = Repo->CreateApi(Company, nullptr);
  const std::string codesPath = ApiPath(BdoApiPath::WasteCodes);
  const std::string processesPath = ApiPath(BdoApiPath::WasteProcesses);

  EXPECT_TRUE(Repo->RefreshDictionaries(*api, false)); // nothing stored yet
  EXPECT_EQ(Repo->WasteCodes().size(), 2);
  EXPECT_EQ(Repo->WasteProcesses().size(), 1);
  EXPECT_EQ(Server.CountOf("GET", codesPath), 1);

  // Days are added to the clock before each call. The forced download in the second step restarts
  // the count, so the next 29 days are too few, and one more makes 30. Without that restart the
  // third step would already stand at day 58.
  const struct {
    qint64 Days;
    bool Force;
    bool Downloads;
  } steps[] = {{29, false, false}, {0, true, true}, {29, false, false}, {1, false, true}, {0, false, false}};
  for (const auto& step : steps) {
    Clock.AdvanceSeconds(step.Days * 86400);
    // Clearing the log makes the counts below those of this step alone.
    Server.ClearRequests();
    EXPECT_EQ(Repo->RefreshDictionaries(*api, step.Force), step.Downloads) << step.Days << step.Force;
    EXPECT_EQ(Server.CountOf("GET", codesPath), step.Downloads ? 1 : 0);
    EXPECT_EQ(Server.CountOf("GET", processesPath), step.Downloads ? 1 : 0);
  }

  // A fresh catalogue without processes is downloaded again.
  TestKit::ExecSql(*Db, u"DELETE FROM bdo_proces"_qs);
  // The codes are still recent, so it is the empty process table that triggers this download.
  EXPECT_TRUE(Repo->RefreshDictionaries(*api, false));

  // An empty catalogue raises and leaves both tables as they were.
  Server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array();
    state.WasteProcesses = TFakeJson::array();
  });
  const EBdoApiError error = Raised<EBdoApiError>([&] { Repo->RefreshDictionaries(*api, true); });
  // The server did answer, only with an empty list, so the error carries no HTTP status.
  EXPECT_EQ(error.StatusCode(), 0);
  EXPECT_EQ(error.Message(), u"BDO zwróciło pusty katalog kodów odpadów - spróbuj ponownie później.");
  EXPECT_EQ(Repo->WasteCodes().size(), 2);
  EXPECT_EQ(Repo->WasteProcesses().size(), 1);
}

// Thirty days are thirty local days: the day the clocks go forward has 23
// hours, and the catalogue is not a day late for it.
TEST_F(BdoRepositoryTest, RefreshCountsLocalDaysAcrossTheClockChange) {
  Server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array({TFakeJson{{"WasteCodeId", 1}, {"Code", "01"}}});
    state.WasteProcesses = TFakeJson::array({TFakeJson{{"WasteProcessId", 1}, {"CodeName", "R1"}}});
  });
  Repo->SaveSettings(Complete(), u"jan"_qs);
  const std::unique_ptr<TBdoApi> api = Repo->CreateApi(Company, nullptr);
  // Each of the first two pairs has a limit and a minute around it. Counting 720 hours instead of
  // days would skip the second case, at 719 hours, and download in the third, which is still a
  // minute short of 30 local days.
  const struct {
    QDateTime Downloaded, Now;
    bool Downloads;
  } cases[] = {
      {Local(2026, 3, 1, 0, 30), Local(2026, 3, 31, 0, 29), false},
      {Local(2026, 3, 1, 0, 30), Local(2026, 3, 31, 0, 30), true},     // 719 hours later
      {Local(2026, 10, 1, 12, 0), Local(2026, 10, 31, 11, 59), false}, // 720 hours and 59 minutes later
      {Local(2026, 10, 1, 12, 0), Local(2026, 10, 31, 12, 0), true},
      // A clock set back a month or more downloads as well.
      {Local(2026, 5, 1, 12, 0), Local(2026, 4, 1, 12, 0), true},
  };
  for (const auto& c : cases) {
    Clock.Set(c.Downloaded);
    // Forced, so the stored download time is the one of this case, whatever the previous case left
    // behind.
    EXPECT_TRUE(Repo->RefreshDictionaries(*api, true));
    Clock.Set(c.Now);
    Server.ClearRequests();
    EXPECT_EQ(Repo->RefreshDictionaries(*api, false), c.Downloads) << S(c.Now.toString(Qt::ISODate));
  }
}

// A process list that is no list is not an empty one: the refresh is not
// counted done and neither table changes.
TEST_F(BdoRepositoryTest, ADictionaryAnswerThatIsNoListLeavesBothTablesAsTheyWere) {
  Server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array({TFakeJson{{"WasteCodeId", 1}, {"Code", "01"}}});
    state.WasteProcesses = TFakeJson::array({TFakeJson{{"WasteProcessId", 1}, {"CodeName", "R1"}}});
  });
  Repo->SaveSettings(Complete(), u"jan"_qs);
  const std::unique_ptr<TBdoApi> api = Repo->CreateApi(Company, nullptr);
  EXPECT_TRUE(Repo->RefreshDictionaries(*api, true));
  // The new catalogue has two codes where one is stored. If the codes were saved before the
  // process list had been checked, the count below would be 2.
  Server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array(
        {TFakeJson{{"WasteCodeId", 1}, {"Code", "01"}}, TFakeJson{{"WasteCodeId", 2}, {"Code", "01 01"}}});
  });
  for (const std::string& path : {ApiPath(BdoApiPath::WasteProcesses), ApiPath(BdoApiPath::WasteCodes)}) {
    // The status is 200 and the body is JSON, but an object with the list inside it instead of the
    // list itself.
    Server.Expect("GET", path, TFakeHttpAnswer::Json(200, {{"Items", TFakeJson::array()}}).Odd());
    const EBdoApiError error = Raised<EBdoApiError>([&] { Repo->RefreshDictionaries(*api, true); });
    EXPECT_TRUE(error.Message().endsWith(u": BDO zwróciło odpowiedź w nieoczekiwanym formacie."))
        << S(error.Message());
    EXPECT_EQ(Repo->WasteCodes().size(), 1);
    EXPECT_EQ(Repo->WasteProcesses().size(), 1);
  }
}

TEST(BdoTransaction, AFailedRollbackKeepsTheErrorThatCausedIt) {
  TestKit::TRecordingDb db;
  // Makes the rollback fail as well, so that two errors compete; the caller must get the one
  // thrown by the work, since it names the cause.
  db.RollbackError = QStringLiteral("Połączenie z serwerem zostało zerwane.");
  const auto connection = db.Open();
  EXPECT_EQ(TestKit::RaisedMessage([&] {
              RunBdoTransaction(*connection, [] { throw EDbError(QStringLiteral("Naruszono klucz obcy.")); });
            }),
            "Naruszono klucz obcy.");
  // The rollback was tried once and no COMMIT followed. Even though it failed, the connection must
  // not go on reporting an open transaction.
  EXPECT_EQ(db.Statements(), (QStringList{"BEGIN", "ROLLBACK"}));
  EXPECT_FALSE(connection->InTransaction());
}

} // namespace WASTRIX_TEST_UNIT
