/*
 * Sets up a database and a fake register that describe the same company, plus the access presets
 * that windows are opened with. SetUp registers the migrations before the schema is created, saves
 * the company before the settings that carry its id, and empties the server's request log last.
 * CompleteSettings uses the same client id, secret, place and company id that SetUp gives the
 * server, so both sides match. Tests pass Context to a window and then count its requests with
 * Sent.
 */
#include "uBdoWindowFixture.h"

#include "uCompanyTestKit.h"
#include "uDbTestKit.h"

TBdoAccess TBdoWindowFixture::FullAccess() { return TBdoAccess::Full(); }

TBdoAccess TBdoWindowFixture::ViewReceiveAccess() {
  // Starts from a default TBdoAccess rather than Full, so the chained assignment gives both
  // members the same two rights.
  TBdoAccess access;
  access.Bdo = access.Settings = TUserPermissions{upView, upReceive};
  return access;
}

TBdoAccess TBdoWindowFixture::AddWithoutSendAccess() {
  TBdoAccess access = TBdoAccess::Full();
  // The whole set is replaced, not reduced: a right that Full grants but this list omits is gone,
  // while Settings stays as Full made it.
  access.Bdo = TUserPermissions{upView, upAdd, upEdit, upReceive};
  return access;
}

TBdoAccess TBdoWindowFixture::SettingsReadOnlyAccess() {
  TBdoAccess access = TBdoAccess::Full();
  access.Settings = TUserPermissions{upView, upReceive};
  return access;
}

void TBdoWindowFixture::SetUp() {
  TestKit::EnsureCompanyModule();
  // The migrator is shared by the whole process while SetUp runs before each test, so the check
  // keeps the module from being registered twice.
  if (!TDbMigrator::Global().HasModule(QString::fromUtf16(BdoMigrationModule)))
    RegisterBdoMigrations(TDbMigrator::Global());
  Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("wastrix.db")));
  // The repository gets a bare pointer to the connection. Db is declared before Repo, so the
  // repository is destroyed first.
  Repo = std::make_unique<TBdoRepository>(Db.get());
  Repo->CreateSchema();
  Company = TestKit::Business(QStringLiteral("Alfa"), TestKit::Nip1);
  // The same number and NIP appear in the server's record for OwnCompanyId, which ties the local
  // company to the register's one.
  Company.Bdo = QStringLiteral("000012345");
  Repo->Companies().Save(Company);

  StoreSettings(CompleteSettings());
  // The local catalogue is a three-level tree in which each row carries its parent's id: 150101
  // points to 1501, that to 15, and 15 to 0.
  TBdoWasteCode chapter{15, QStringLiteral("15"), QStringLiteral("Odpady opakowaniowe"), false, 1, 0, false};
  TBdoWasteCode group{1501, QStringLiteral("15 01"), QStringLiteral("Opakowania"), false, 2, 15, false};
  TBdoWasteCode paper{
      150101, QStringLiteral("15 01 01"), QStringLiteral("Opakowania z papieru i tektury"), false, 3, 1501,
      false};
  TBdoWasteCode plastic{
      150102, QStringLiteral("15 01 02"), QStringLiteral("Opakowania z tworzyw sztucznych"), false, 3, 1501,
      false};
  TBdoWasteCode oily{150110,
                     QStringLiteral("15 01 10*"),
                     QStringLiteral("Opakowania zawierające pozostałości substancji niebezpiecznych"),
                     true,
                     3,
                     1501,
                     false};
  // The one row whose last flag is true, so tests have a withdrawn code beside the usable ones.
  TBdoWasteCode gone{150199, QStringLiteral("15 01 99"), QStringLiteral("Wycofany kod"), false, 3, 1501,
                     true};
  Repo->SaveWasteCodes({chapter, group, paper, plastic, oily, gone});
  Repo->SaveWasteProcesses({TBdoWasteProcess{3, QStringLiteral("R3"), QStringLiteral("Recykling"), 0}});

  Server.UseAsHost(beTest);
  Server.UseAsHost(beProduction);
  // The client is given both places of the own company, though only the first is active.
  Server.AddClient({ClientId, Secret, {EupId, EupId2}});
  Server.AddCompany({{"CompanyId", OwnCompanyId},
                     {"RegistrationNumber", "000012345"},
                     {"Name", "Alfa Sp. z o.o."},
                     {"Nip", "1234563218"},
                     {"Address", "Polna"},
                     {"BuildingNumber", "1"},
                     {"PostalCode", "00-001"}});
  Server.AddCompany({{"CompanyId", ReceiverId},
                     {"RegistrationNumber", "000054321"},
                     {"Name", "Odzysk Recykling S.A."},
                     {"Nip", "5260250274"},
                     {"Address", "Leśna"},
                     {"BuildingNumber", "5"},
                     {"PostalCode", "30-002"}});
  // Its name shares the word "Odzysk" with the receiver's, so a search for that word has two
  // companies to tell apart. No place below carries CarrierId.
  Server.AddCompany({{"CompanyId", CarrierId},
                     {"RegistrationNumber", "000099999"},
                     {"Name", "Odzysk Transport"},
                     {"Nip", "7740001454"},
                     {"Address", "Drogowa"},
                     {"BuildingNumber", "9"},
                     {"PostalCode", "31-100"}});
  const auto eup = [](const char* id, const char* company, const char* name, const char* number,
                      const char* street, bool active) {
    return TFakeJson{{"EupId", id},
                     {"CompanyId", company},
                     {"Name", name},
                     {"IdentificationNumber", number},
                     {"Street", street},
                     {"BuildingNumber", "1"},
                     {"PostalCode", "00-001"},
                     {"Locality", "Warszawa"},
                     {"IsActive", active}};
  };
  Server.AddEup(eup(EupId, OwnCompanyId, "Zakład główny", "E-1", "Polna", true));
  Server.AddEup(eup(EupId2, OwnCompanyId, "Magazyn", "E-2", "Leśna", false));
  Server.AddEup(eup(ReceiverEupId, ReceiverId, "Sortownia", "R-1", "Leśna", true));
  Server.AddEup(eup(ReceiverEupId2, ReceiverId, "Kompostownia", "R-2", "Polna", true));
  Server.Edit([](TFakeBdoState& state) {
    // The server's lists replace whatever the fake held and differ from the local ones on purpose
    // of content: chapter 20 here against 15 in the database, R12 against R3. A window showing 20
    // 03 01 must therefore have got it from the server.
    state.WasteCodes = TFakeJson::array(
        {TFakeJson{{"WasteCodeId", 20}, {"Code", "20"}, {"Description", "Odpady komunalne"}, {"Level", 1}},
         TFakeJson{{"WasteCodeId", 2003},
                   {"Code", "20 03"},
                   {"Description", "Inne odpady komunalne"},
                   {"Level", 2},
                   {"ParentId", 20}},
         TFakeJson{{"WasteCodeId", 200301},
                   {"Code", "20 03 01"},
                   {"Description", "Niesegregowane (zmieszane) odpady komunalne"},
                   {"Level", 3},
                   {"ParentId", 2003}}});
    state.WasteProcesses = TFakeJson::array(
        {TFakeJson{{"WasteProcessId", 12}, {"CodeName", "R12"}, {"Name", "Wymiana odpadów"}}});
  });
  Municipal.AddCommune({{"PK", "1261011"},
                        {"gmina", "Kraków"},
                        {"rodzaj_gminy", "gmina miejska"},
                        {"powiat", "Kraków"},
                        {"wojewodztwo", "małopolskie"},
                        {"fulltext", ""}});
  // "Krakówek" begins with "Kraków", so the shorter name is a prefix of both communes, and the
  // full name or PK is needed to pick one.
  Municipal.AddCommune({{"PK", "1206052"},
                        {"gmina", "Krakówek"},
                        {"rodzaj_gminy", "gmina wiejska"},
                        {"powiat", "wielicki"},
                        {"wojewodztwo", "małopolskie"},
                        {"fulltext", ""}});
  // Must stay last: the counts that Sent returns then start at zero, with nothing left over from
  // the setup.
  Server.ClearRequests();
}

TBdoContext TBdoWindowFixture::Context(const TBdoAccess& AAccess) const {
  return TBdoContext::Make(Repo.get(), Company, QStringLiteral("jan"), AAccess, nullptr);
}

TBdoSettings TBdoWindowFixture::CompleteSettings() const {
  TBdoSettings s;
  // Copies the id from Company, so SetUp calls this only after saving the company.
  s.CompanyId = Company.Id;
  s.Environment = beTest;
  s.ClientId = Q(ClientId);
  s.ClientSecret = Q(Secret);
  s.EupId = Q(EupId);
  s.EupName = QStringLiteral("Zakład główny");
  // Matches the first place as the server describes it: street Polna, building 1, 00-001,
  // Warszawa. A change to that place has to be repeated here.
  s.EupAddress = QStringLiteral("Polna 1, 00-001 Warszawa");
  s.BdoCompanyId = Q(OwnCompanyId);
  return s;
}

void TBdoWindowFixture::StoreSettings(const TBdoSettings& ASettings) {
  Repo->SaveSettings(ASettings, QStringLiteral("jan"));
}

int TBdoWindowFixture::Sent(const std::string& AMethod, const std::string& APath) const {
  // The path is joined to the API prefix as it is, so it needs its own leading slash: "/x" is
  // counted as "/api/WasteRegister/v1/x".
  return Server.CountOf(AMethod, ApiPath(APath));
}
