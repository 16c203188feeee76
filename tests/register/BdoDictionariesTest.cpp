/*
 * Checks how answers of the waste register become company, place, waste code and process records,
 * and what happens when an answer has another shape. Most tests put data in a fake HTTP server, as
 * kept state or as answers queued for one path, then call the API and compare both the records
 * read and the requests the server recorded. Queued answers are used up in the order they were
 * queued, so a test must queue its pages before the call that reads them. Two tests skip the
 * server and hand JSON straight to the readers.
 */
#include "BdoServerFixture.h"
#include "uBdoReaders.h"
#include "uFakeBdoFlow.h"

namespace WASTRIX_TEST_UNIT {

namespace {

// A second company in the register, so that a search returning one record shows that the query
// narrowed the result.
const char* const OtherCompany = "0a1b2c3d-4e5f-4789-abcd-ef0123456789";

// The number ends in the first four characters of the id, so the two seeded places can be told
// apart by it. Both a postal code and a locality are given: the search tests expect the address to
// end in 30-001, the key list test in Kraków.
TFakeJson Eup(const std::string& id, const std::string& name) {
  return TFakeJson{{"EupId", id},           {"CompanyId", TBdoServerTest::CompanyId},
                   {"Name", name},          {"IdentificationNumber", "000123456-" + id.substr(0, 4)},
                   {"Street", "ul. Polna"}, {"BuildingNumber", "5"},
                   {"LocalNumber", "2"},    {"PostalCode", "30-001"},
                   {"Locality", "Kraków"},  {"IsActive", true}};
}

// The number is padded to twelve digits to keep the length of a GUID: 120 gives
// 00000000-0000-4000-8000-000000000120. That is 36 characters and the closing zero, which fit the
// 40 bytes.
std::string EupGuid(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
  return buf;
}

// With no value given the member is left out altogether, which is another case than a page that
// says false.
TFakeJson EupPage(const TFakeJson& items, std::optional<bool> hasNextPage) {
  TFakeJson page{{"Items", items}};
  if (hasNextPage)
    page["HasNextPage"] = *hasNextPage;
  return page;
}

// One place; another id for each `n`, as every page lists places of its own.
TFakeJson OneEup(int n = 0) {
  std::string id = TBdoServerTest::EupId;
  // The last three characters give way to the number, so 7 ends the id in 007. The padding sets
  // only a least width: from 1000 on the id would grow longer, so numbers must stay within 0 to
  // 999.
  id.replace(id.size() - 3, 3, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')).toStdString());
  return TFakeJson::array({TFakeJson::object({{"EupId", n == 0 ? TBdoServerTest::EupId : id}})});
}

} // namespace

// Starts each test with two companies and two places, both places belonging to the first company.
// Tests that check counts or positions, such as the second place at index 1, depend on this
// content and its order.
class TBdoApiDictionariesTest : public TBdoServerTest {
protected:
  void SetUp() override {
    // This override replaces the inherited set-up, which runs only because it is called here.
    TBdoServerTest::SetUp();
    // The spaces around the name and the postal code are there to be trimmed, and street, house
    // and flat are kept apart so that the reader has to join them.
    Server.AddCompany({{"CompanyId", CompanyId},
                       {"RegistrationNumber", "000012345"},
                       {"Name", " Zakład Usług Komunalnych & Syn "},
                       {"Nip", "1234567890"},
                       {"Address", "ul. Długa"},
                       {"BuildingNumber", "12"},
                       {"LocalNumber", "3"},
                       {"PostalCode", " 00-950 "}});
    Server.AddCompany({{"CompanyId", OtherCompany}, {"Name", "Inny podmiot"}, {"Nip", "999"}});
    Server.AddEup(Eup(EupId, "Baza główna"));
    Server.AddEup(Eup("5a5a5a5a-0000-4000-8000-000000000001", "Oddział Nowa Huta"));
  }
};

// The first code has capitalised member names and the second has not, so the reader must accept
// both. Of the three elements two become records: the text between them is skipped and does not
// fail the whole list.
TEST_F(TBdoApiDictionariesTest, WasteCodesAndProcessesAreReadFromTheirArrays) {
  // Odd on purpose: an item that is no object and a level given as text.
  Server.Expect(
      "GET", ApiPath("/WasteRegister/v1/WasteCode"),
      TFakeHttpAnswer::Json(200, TFakeJson::array({TFakeJson{{"WasteCodeId", 1},
                                                             {"Code", " 01 "},
                                                             {"Description", " Odpady z górnictwa "},
                                                             {"IsDangerous", false},
                                                             {"Level", 1},
                                                             {"ParentId", nullptr},
                                                             {"Deleted", false}},
                                                   "not a code",
                                                   TFakeJson{{"wasteCodeId", 2},
                                                             {"code", "01 01 01*"},
                                                             {"description", "Odpady"},
                                                             {"isDangerous", true},
                                                             {"level", "3"},
                                                             {"parentId", 1},
                                                             {"deleted", true}}}))
          .Odd());
  // The processes are put in the fake's state, from which it builds the answer itself, while the
  // codes above come from a queued answer.
  Server.Edit([](TFakeBdoState& state) {
    state.WasteProcesses = TFakeJson::array({TFakeJson{
        {"WasteProcessId", 11}, {"CodeName", " R1 "}, {"Name", " Wykorzystanie "}, {"ParentId", 0}}});
  });
  TBdoApi api(Settings());
  const QList<TBdoWasteCode> codes = api.WasteCodes();
  ASSERT_EQ(codes.size(), 2);
  EXPECT_EQ(codes[0].Id, 1);
  EXPECT_EQ(codes[0].Code, QStringLiteral("01"));
  EXPECT_EQ(codes[0].Description, QStringLiteral("Odpady z górnictwa"));
  EXPECT_FALSE(codes[0].IsDangerous);
  EXPECT_EQ(codes[0].Level, 1);
  // A parent of null is read as 0, the value that stands here for a code with no parent.
  EXPECT_EQ(codes[0].ParentId, 0);
  EXPECT_EQ(codes[1].Code, QStringLiteral("01 01 01*"));
  EXPECT_TRUE(codes[1].IsDangerous);
  // The level came as the text "3" and is still read as a number.
  EXPECT_EQ(codes[1].Level, 3);
  EXPECT_EQ(codes[1].ParentId, 1);
  EXPECT_TRUE(codes[1].Deleted);

  const QList<TBdoWasteProcess> processes = api.WasteProcesses();
  ASSERT_EQ(processes.size(), 1);
  EXPECT_EQ(processes[0].Id, 11);
  EXPECT_EQ(processes[0].CodeName, QStringLiteral("R1"));
  EXPECT_EQ(processes[0].Name, QStringLiteral("Wykorzystanie"));

  // An answer that is not a list is no empty dictionary: the refresh would count it done.
  Server.Expect("GET", ApiPath("/WasteRegister/v1/WasteCode"),
                TFakeHttpAnswer::Json(200, {{"Items", 1}}).Odd());
  // The same object is asked a second time and meets the new answer, so the codes are requested on
  // every call and not kept from the first one.
  EXPECT_EQ(
      Raised<EBdoApiError>([&] { api.WasteCodes(); }).Message(),
      QStringLiteral("Pobieranie katalogu kodów odpadów: BDO zwróciło odpowiedź w nieoczekiwanym formacie."));
}

TEST_F(TBdoApiDictionariesTest, CompanySearchEncodesTheQueryAndReadsSearchRecords) {
  TBdoApi api(Settings());
  // A phrase of nothing but white space gives an empty list at once; the next check shows that no
  // request was sent for it.
  EXPECT_TRUE(api.SearchCompanies(QStringLiteral(" \t ")).isEmpty());
  EXPECT_TRUE(Server.Requests().empty());

  const QList<TBdoCompany> found = api.SearchCompanies(QStringLiteral("  usług komunalnych & syn "));
  const std::vector<TFakeHttpRequest> searches =
      Server.RequestsTo("GET", ApiPath("/WasteRegister/v1/Search/searchcompany"));
  ASSERT_EQ(searches.size(), 1u);
  // The phrase is trimmed first, then encoded as UTF-8: ł becomes %C5%82, a space %20 and the
  // ampersand %26. A bare ampersand would end the value and start another parameter.
  EXPECT_EQ(searches[0].Query, "query=us%C5%82ug%20komunalnych%20%26%20syn");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].CompanyId, QString::fromLatin1(CompanyId));
  EXPECT_EQ(found[0].RegistrationNumber, QStringLiteral("000012345"));
  EXPECT_EQ(found[0].Name, QStringLiteral("Zakład Usług Komunalnych & Syn"));
  EXPECT_EQ(found[0].Nip, QStringLiteral("1234567890"));
  // Joined from three members: street, a space, house, then a slash and the flat.
  EXPECT_EQ(found[0].Address, QStringLiteral("ul. Długa 12/3"));
  EXPECT_EQ(found[0].PostalCode, QStringLiteral("00-950"));

  // The identifier has spaces, braces and capitals around the same company, and the query must
  // carry it bare and in lower case.
  const TBdoCompany company = api.GetCompany(QStringLiteral(" {C0FFEE00-1111-4222-8333-944445555666} "));
  EXPECT_EQ(company.Name, found[0].Name);
  EXPECT_EQ(Server.Requests().back().Query, std::string("companyId=") + CompanyId);
}

TEST_F(TBdoApiDictionariesTest, IdentifiersAreNormalisedAndCannotChangeTheRequest) {
  TBdoApi api(Settings());
  // The id of the first seeded place in another spelling; the request and the record must both
  // show the plain lower-case form.
  const QString braced = QStringLiteral("{7D1E2F30-4A5B-4C6D-8E9F-0A1B2C3D4E5F}");
  const TBdoEup eup = api.GetEup(braced);
  EXPECT_EQ(Server.Requests().back().Target, ApiPath("/WasteRegister/v1/Search/geteupbyid?eupId=") + EupId);
  EXPECT_EQ(eup.EupId, QString::fromLatin1(EupId));
  EXPECT_EQ(eup.CompanyId, QString::fromLatin1(CompanyId));
  EXPECT_EQ(eup.Name, QStringLiteral("Baza główna"));
  EXPECT_EQ(eup.Address, QStringLiteral("ul. Polna 5/2, 30-001"));
  EXPECT_TRUE(eup.IsActive);

  // A blank phrase selects the service that lists all places of the company, and no query
  // parameter is sent. The call further down, with a phrase, goes to the searching service
  // instead.
  const QList<TBdoEup> all = api.SearchEups(QString::fromLatin1(CompanyId).toUpper(), QStringLiteral("  "));
  EXPECT_EQ(Server.Requests().back().Target,
            ApiPath("/WasteRegister/v1/Search/geteupsbycompanyid?companyId=") + CompanyId);
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[1].Name, QStringLiteral("Oddział Nowa Huta"));
  // The ending 5a5a comes from the start of this place's id, so it proves that the second record
  // was read and not the first one twice.
  EXPECT_EQ(all[1].IdentificationNumber, QStringLiteral("000123456-5a5a"));
  EXPECT_EQ(all[1].Address, QStringLiteral("ul. Polna 5/2, 30-001"));

  const QList<TBdoEup> some = api.SearchEups(QString::fromLatin1(CompanyId), QStringLiteral(" nowa huta "));
  EXPECT_EQ(Server.Requests().back().Target,
            ApiPath("/WasteRegister/v1/Search/searcheupsbycompanyid?companyId=") + CompanyId +
                "&query=nowa%20huta");
  ASSERT_EQ(some.size(), 1);
  EXPECT_EQ(some[0].EupId, QStringLiteral("5a5a5a5a-0000-4000-8000-000000000001"));

  // An identifier taken from an answer stays one value of the query.
  const QString hostile = QStringLiteral("x&eupId=1/../#frag?y");
  // The call must raise, so returning from it is itself a failure of the test.
  try {
    api.GetCompany(hostile);
    ADD_FAILURE() << "the fake register has no such company";
  } catch (const EBdoApiError& error) {
    // The register's framework refuses a value that is not an identifier.
    EXPECT_EQ(error.StatusCode(), 400);
    EXPECT_TRUE(
        error.Message().startsWith(QStringLiteral("Pobieranie danych podmiotu z BDO: BDO odrzuciło dane.")))
        << S(error.Message());
  }
  const TFakeHttpRequest last = Server.Requests().back();
  EXPECT_EQ(last.Path, ApiPath("/WasteRegister/v1/Search/getcompanybyid"));
  // The value is put in lower case although it is no GUID, which is why eupId turns into eupid.
  // Each &, =, /, # and ? is percent-encoded; the dots need no encoding and stay.
  EXPECT_EQ(last.Query, "companyId=x%26eupid%3D1%2F..%2F%23frag%3Fy");
  // One parameter only: the text after the ampersand did not become a second one, and decoding
  // gives back the whole value.
  EXPECT_EQ(last.Params.size(), 1u);
  EXPECT_EQ(last.Param("companyId"), "x&eupid=1/../#frag?y");
  EXPECT_EQ(TBdoApi::QueryId(braced), QString::fromLatin1(EupId));
}

// A record answered with no object, or a list with no list, is the
// unexpected format: never an empty record or an empty list.
TEST_F(TBdoApiDictionariesTest, RecordsAndListsOfAnotherShapeAreRefused) {
  TBdoApi api(Settings());
  const QString company = QStringLiteral("Pobieranie danych podmiotu z BDO");
  const QString place = QStringLiteral("Pobieranie miejsca prowadzenia działalności z BDO");
  const QString places = QStringLiteral("Wyszukiwanie miejsc prowadzenia działalności w BDO");
  // Each row pairs an answer of the wrong shape with the call that must refuse it and the
  // operation named in the message. The calls capture the API object by reference, so it has to
  // outlive the table. Place lists appear twice because a call with a phrase and one without use
  // different services.
  const struct {
    std::string Path;
    TFakeJson Answer;
    QString Operation;
    std::function<void()> Call;
  } cases[] = {
      {"/WasteRegister/v1/Search/getcompanybyid",
       TFakeJson::array({TFakeJson::object({{"company_id", TBdoServerTest::CompanyId}})}), company,
       [&] { api.GetCompany(QString::fromLatin1(CompanyId)); }},
      {"/WasteRegister/v1/Search/getcompanybyid", nullptr, company,
       [&] { api.GetCompany(QString::fromLatin1(CompanyId)); }},
      {"/WasteRegister/v1/Search/geteupbyid", "x", place, [&] { api.GetEup(QString::fromLatin1(EupId)); }},
      {"/WasteRegister/v1/Search/geteupbyid", nullptr, place,
       [&] { api.GetEup(QString::fromLatin1(EupId)); }},
      {"/WasteRegister/v1/Search/geteupsbycompanyid",
       {{"eup_id", EupId}},
       places,
       [&] { api.SearchEups(QString::fromLatin1(CompanyId), {}); }},
      {"/WasteRegister/v1/Search/searcheupsbycompanyid", nullptr, places,
       [&] { api.SearchEups(QString::fromLatin1(CompanyId), QStringLiteral("Baza")); }},
      {"/WasteRegister/v1/Search/searchcompany",
       {{"company_id", CompanyId}},
       QStringLiteral("Wyszukiwanie podmiotu w BDO"),
       [&] { api.SearchCompanies(QStringLiteral("Zakład")); }},
      {"/WasteRegister/v1/WasteProcess", TFakeJson::object(),
       QStringLiteral("Pobieranie słownika procesów przetwarzania odpadów"), [&] { api.WasteProcesses(); }},
  };
  for (const auto& c : cases) {
    Server.Expect("GET", ApiPath(c.Path), TFakeHttpAnswer::Json(200, c.Answer).Odd());
    const EBdoApiError error = Raised<EBdoApiError>(c.Call);
    EXPECT_EQ(error.Message(), BdoUnexpectedFormatText(c.Operation)) << c.Path << ' ' << c.Answer.dump();
    // The answer itself came with status 200, yet the error carries 0: a status is set for a
    // refusal by the register, as with 400 and 401 elsewhere, not for an answer that could not be
    // read.
    EXPECT_EQ(error.StatusCode(), 0);
  }
}

// Parts that are absent, null or blank leave no separator before the house number, so 12 alone
// gives "12". The slash belongs to the flat and stays even without a house: a flat of 3 alone
// gives "/3".
TEST(CompanyFromJson, BuildsTheAddressFromStreetHouseAndFlat) {
  struct Case {
    TFakeJson Item;
    const char16_t* Address;
  };
  const Case cases[] = {
      {{{"address", " ul. Długa "}, {"building_number", " 12 "}, {"local_number", " 3 "}}, u"ul. Długa 12/3"},
      {{{"address", "ul. Długa"}, {"building_number", "12"}}, u"ul. Długa 12"},
      {{{"address", "ul. Długa"}, {"building_number", "12"}, {"local_number", nullptr}}, u"ul. Długa 12"},
      {{{"building_number", "12"}}, u"12"},
      {{{"address", "  "}, {"building_number", "12"}, {"local_number", "3"}}, u"12/3"},
      {{{"local_number", "3"}}, u"/3"},
      {{{"Address", "Rynek"}}, u"Rynek"},
      {TFakeJson::object(), u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompanyFromJson(c.Item).Address, QString::fromUtf16(c.Address)) << c.Item.dump();
}

// An address that is not blank decides which set of members is used. With it, the house, flat and
// place come from the lower-case names with underscores, so LocalNumber 2 and Locality Kraków are
// ignored and the result is "ul. Polna 5, 30-001". When it is blank, the reader falls back to
// Street and its companions.
TEST(EupsFromJson, ReadsBothCasingsAndBuildsTheAddress) {
  struct Case {
    TFakeJson Item;
    const char16_t* Address;
  };
  const Case cases[] = {
      {{{"Street", " ul. Polna"}, {"BuildingNumber", "5 "}, {"LocalNumber", " 2"}, {"Locality", " Kraków "}},
       u"ul. Polna 5/2, Kraków"},
      {{{"Street", "ul. Polna"}, {"BuildingNumber", "5"}}, u"ul. Polna 5"},
      {{{"Locality", "Kraków"}}, u"Kraków"},
      {{{"LocalNumber", "2"}, {"Locality", "Kraków"}}, u"/2, Kraków"},
      {{{"address", " ul. Polna "},
        {"building_number", " 5 "},
        {"postal_code", " 30-001 "},
        {"Locality", "Kraków"},
        {"LocalNumber", "2"}},
       u"ul. Polna 5, 30-001"},
      {{{"address", "ul. Polna"}, {"postal_code", "30-001"}}, u"ul. Polna, 30-001"},
      {{{"address", "ul. Polna"},
        {"building_number", "5"},
        {"local_number", " 2 "},
        {"postal_code", "30-001"}},
       u"ul. Polna 5/2, 30-001"},
      {{{"address", "  "}, {"Street", "Rynek"}, {"BuildingNumber", "1"}}, u"Rynek 1"},
      {TFakeJson::object(), u""},
  };
  for (const Case& c : cases) {
    const TFakeJson array = TFakeJson::array({c.Item});
    const QList<TBdoEup> eups = EupsFromJson(&array);
    ASSERT_EQ(eups.size(), 1);
    EXPECT_EQ(eups[0].Address, QString::fromUtf16(c.Address)) << c.Item.dump();
  }

  // Covers the fallbacks between names: a null CompanyId gives way to company_id, and an empty
  // IdentificationNumber or eupId to registration_number or eup_id. EUPID shows that the casing of
  // a name does not matter.
  const TFakeJson items = TFakeJson::array(
      {TFakeJson{{"EupId", "{7D1E2F30-4A5B-4C6D-8E9F-0A1B2C3D4E5F}"},
                 {"CompanyId", nullptr},
                 {"company_id", "C0FFEE00-1111-4222-8333-944445555666"},
                 {"IsActive", false},
                 {"IdentificationNumber", ""},
                 {"registration_number", "000123"}},
       42,
       TFakeJson{
           {"eupId", ""}, {"eup_id", "AB"}, {"companyId", "CD"}, {"isActive", nullptr}, {"name", "Oddział"}},
       TFakeJson{{"EUPID", "ef"}, {"IsActive", true}}, TFakeJson{{"IsActive", "false"}}});
  const QList<TBdoEup> eups = EupsFromJson(&items);
  // Five elements give four records, as the bare 42 is dropped. From here on the indexes are one
  // behind the input: record 1 is the third element.
  ASSERT_EQ(eups.size(), 4);
  EXPECT_EQ(eups[0].EupId, QStringLiteral("7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f"));
  EXPECT_EQ(eups[0].CompanyId, QStringLiteral("c0ffee00-1111-4222-8333-944445555666"));
  EXPECT_EQ(eups[0].IdentificationNumber, QStringLiteral("000123"));
  EXPECT_FALSE(eups[0].IsActive);
  EXPECT_EQ(eups[1].EupId, QStringLiteral("ab"));
  EXPECT_EQ(eups[1].CompanyId, QStringLiteral("cd"));
  EXPECT_EQ(eups[1].Name, QStringLiteral("Oddział"));
  EXPECT_TRUE(eups[1].IsActive); // null counts as absent
  EXPECT_EQ(eups[2].EupId, QStringLiteral("ef"));
  EXPECT_TRUE(eups[2].IsActive);
  EXPECT_FALSE(eups[3].IsActive); // a text is not a Boolean
  // A null pointer or an object gives an empty list and no error, so the refusal of such answers
  // by the API does not come from this reader.
  EXPECT_TRUE(EupsFromJson(nullptr).isEmpty());
  const TFakeJson notArray = TFakeJson::object();
  EXPECT_TRUE(EupsFromJson(&notArray).isEmpty());
}

// ---------------------------------------------------------------------------
// The places a pair of keys may act for

class TBdoApiGetEupsTest : public TBdoServerTest {
protected:
  const std::string Path = ApiPath("/WasteRegister/v1/Auth/getEupList");

  // The call is static and takes the keys itself, so no API object or settings are needed. Its
  // result holds the items along with flags that say whether and why reading stopped early.
  TBdoList<TBdoEup> GetEups(const QString& clientId = QString::fromLatin1(ClientId),
                            const QString& secret = QString::fromLatin1(Secret)) {
    return TBdoApi::GetEups(beTest, clientId, secret);
  }
  // Queues one answer for one request; a list of three pages needs three calls, in page order.
  void ExpectPage(const TFakeJson& page) { Server.Expect("POST", Path, TFakeHttpAnswer::Json(200, page)); }
};

// With 50 places a page, 120 places take three requests of 50, 50 and 20. More than two pages are
// needed to show that the index keeps advancing.
TEST_F(TBdoApiGetEupsTest, ReadsEveryPageWithTheKeysAndNoToken) {
  TFakeBdoClient client{ClientId, Secret, {}};
  for (int i = 1; i <= 120; ++i) {
    Server.AddEup(Eup(EupGuid(i), "Miejsce " + std::to_string(i)));
    client.EupIds.push_back(EupGuid(i));
  }
  // Replaces the whole list of clients, so the fake knows just this pair of keys and the 120
  // places tied to it.
  Server.Edit([&](TFakeBdoState& state) { state.Clients = {client}; });

  const QList<TBdoEup> eups = GetEups(QStringLiteral(" {2F6C1A4E-0B3D-4C5E-9F70-1A2B3C4D5E6F} "),
                                      QStringLiteral("  sekret-klienta\t"))
                                  .Items;
  ASSERT_EQ(eups.size(), 120);
  EXPECT_EQ(eups[0].Name, QStringLiteral("Miejsce 1"));
  EXPECT_EQ(eups[119].EupId, QString::fromStdString(EupGuid(120)));
  EXPECT_EQ(eups[119].Address, QStringLiteral("ul. Polna 5/2, Kraków"));
  const std::vector<TFakeHttpRequest> pages = Server.RequestsTo("POST", Path);
  ASSERT_EQ(pages.size(), 3u);
  // The body is compared as text, so the order of its members counts too. It also shows that the
  // identifier was normalised and the white space around the key removed before sending.
  EXPECT_EQ(pages[0].Body, std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
                               R"(","PaginationParameters":{"Page":{"Index":1,"Size":50},)"
                               R"("Order":{"IsAscending":false}}})");
  EXPECT_EQ(pages[2].Json()["PaginationParameters"]["Page"]["Index"], 3);
  for (const TFakeHttpRequest& page : pages)
    EXPECT_FALSE(page.HasHeader("Authorization"));
  // Counts requests to any path, so nothing was sent besides the three pages, not even a login for
  // a token.
  EXPECT_EQ(Server.Requests().size(), 3u);
}

TEST_F(TBdoApiGetEupsTest, StopsOnlyWhenThereIsNoNextPage) {
  // An empty page that announces another does not end the list. Stopping there would lose the two
  // places that follow.
  ExpectPage(EupPage(TFakeJson::array(), true));
  ExpectPage(EupPage(OneEup(1), true));
  ExpectPage(EupPage(OneEup(2), false));
  const TBdoList<TBdoEup> eups = GetEups();
  EXPECT_EQ(eups.Items.size(), 2);
  EXPECT_TRUE(eups.Complete());
  EXPECT_EQ(Server.CountOf("POST", Path), 3);
}

// Every member of the key list's page may be null: a page without "Items" or
// "HasNextPage" is the last one, as the contract allows it.
TEST_F(TBdoApiGetEupsTest, APageWithoutItemsOrNextPageIsTheLast) {
  ExpectPage(EupPage(OneEup(1), true));
  ExpectPage(EupPage(OneEup(2), std::nullopt));
  TBdoList<TBdoEup> eups = GetEups();
  EXPECT_EQ(eups.Items.size(), 2);
  EXPECT_TRUE(eups.Complete());
  // Here both members are present but null, and the result is a complete, empty list, not a
  // malformed one.
  ExpectPage(TFakeJson{{"Items", nullptr}, {"HasNextPage", nullptr}});
  eups = GetEups();
  EXPECT_TRUE(eups.Items.isEmpty());
  EXPECT_TRUE(eups.Complete());
}

// Going on past an empty page, the key list still counts: a last page whose
// items fall short of the count ends it incomplete. (The first page says
// there is none before it: the register counts from 1.)
TEST_F(TBdoApiGetEupsTest, ALastPageShortOfTheCountEndsTheListIncomplete) {
  TFakeJson empty = EupPage(TFakeJson::array(), false);
  empty["TotalResultNumber"] = 1;
  empty["HasPreviousPage"] = false;
  ExpectPage(empty);
  TBdoList<TBdoEup> eups = GetEups();
  EXPECT_TRUE(eups.Items.isEmpty());
  // The page claims one result in all and brings none, with no page to follow: 0 of 1 read.
  EXPECT_TRUE(eups.Short);
  EXPECT_EQ(eups.StoppedMessage(), QStringLiteral("Pobieranie miejsc prowadzenia działalności: BDO nie "
                                                  "przesłało całej listy (odczytano pozycji: 0 z 1)."));
  // The same count of 1, but the place arrives on the second page, so the total is met and the
  // list is complete. Only the sum over all pages is held against the count.
  TFakeJson first = EupPage(TFakeJson::array(), true);
  first["TotalResultNumber"] = 1;
  first["HasPreviousPage"] = false;
  TFakeJson last = EupPage(OneEup(), false);
  last["TotalResultNumber"] = 1;
  ExpectPage(first);
  ExpectPage(last);
  eups = GetEups();
  EXPECT_EQ(eups.Items.size(), 1);
  EXPECT_TRUE(eups.Complete());
  EXPECT_EQ(Server.PendingExpectations(), 0);
  // One request for the short list and two for the full one.
  EXPECT_EQ(Server.CountOf("POST", Path), 3);
}

// An answer that is no page is never taken for the last, empty one.
TEST_F(TBdoApiGetEupsTest, AnAnswerThatIsNoPageStopsTheListAsMalformed) {
  // A good page comes before each odd one, so the test also shows what is kept: the item of the
  // first page stays in the result, and the fault is reported by a flag instead of an exception.
  const TFakeJson one = OneEup();
  const std::vector<TFakeJson> odd = {TFakeJson{{"Items", "one"}, {"HasNextPage", false}},
                                      TFakeJson{{"Items", TFakeJson::array({one})}, {"HasNextPage", "true"}},
                                      TFakeJson::array({one}), TFakeJson("x")};
  for (const TFakeJson& answer : odd) {
    Server.ClearRequests();
    ExpectPage(EupPage(one, true));
    Server.Expect("POST", Path, TFakeHttpAnswer::Json(200, answer).Odd());
    const TBdoList<TBdoEup> eups = GetEups();
    EXPECT_TRUE(eups.Malformed) << answer.dump();
    EXPECT_EQ(eups.StoppedMessage(),
              QStringLiteral("Pobieranie miejsc prowadzenia działalności: BDO zwróciło "
                             "odpowiedź w nieoczekiwanym formacie."));
    EXPECT_EQ(eups.Items.size(), 1);
  }
}

// The route always announces a further page, so only the reader's own limit can end the loop. The
// result then holds 200 items, one from each page, and is marked as capped.
TEST_F(TBdoApiGetEupsTest, NeverReadsMoreThan200Pages) {
  Server.AddRoute(
      "POST", Path,
      [](const TFakeHttpRequest& ARequest, TFakeBdoState&) {
        // The page number asked for goes into the id, so page 7 brings a place ending in 007 and
        // no two pages repeat one.
        return TFakeHttpAnswer::Json(200, EupPage(OneEup(FakePageOf(ARequest.Json()).first), true));
      },
      false);
  const TBdoList<TBdoEup> eups = GetEups();
  EXPECT_EQ(eups.Items.size(), 200);
  EXPECT_TRUE(eups.Capped);
  EXPECT_EQ(Server.CountOf("POST", Path), 200);
}

TEST_F(TBdoApiGetEupsTest, RefusesMissingKeysAndDiscardsEarlierPagesOnAFailure) {
  const QString message = QStringLiteral(
      "Podaj identyfikator klienta API (Client ID) i klucz API (Client Secret) z konta BDO firmy.");
  // Braces with nothing inside them normalise to an empty identifier, and a key of white space is
  // empty once trimmed. Either one is refused before any request is made.
  for (const auto& [id, secret] : {std::pair{QStringLiteral(" {} "), QStringLiteral("s")},
                                   std::pair{QStringLiteral("id"), QStringLiteral(" \t ")}}) {
    try {
      GetEups(id, secret);
      ADD_FAILURE() << "nothing was raised";
    } catch (const EBdoError& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
  EXPECT_TRUE(Server.Requests().empty());

  try {
    GetEups(QString::fromLatin1(ClientId), QStringLiteral("zły"));
    ADD_FAILURE() << "nothing was raised";
  } catch (const EBdoApiError& error) {
    // A refused login raises an error with its status, whereas a malformed page ends the list with
    // a flag.
    EXPECT_EQ(error.StatusCode(), 401);
    EXPECT_TRUE(error.Message().startsWith(
        QStringLiteral("Pobieranie miejsc prowadzenia działalności: BDO odrzuciło dane logowania")));
  }

  // The first page is read well and the second fails with 500. The call raises, so the caller gets
  // no partial list, unlike after a malformed page.
  ExpectPage(EupPage(OneEup(), true));
  Server.Expect("POST", Path, TFakeHttpAnswer::Message(500, "Awaria."));
  EXPECT_THROW(GetEups(), EBdoApiError);
}

} // namespace WASTRIX_TEST_UNIT
