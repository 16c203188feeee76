/*
 * Runs TBdoReportApi against a fake BDO server and checks both what the client returns or throws
 * and the requests it sends. The fixture seeds one place, a list of offices and a small PKD
 * dictionary. Some tests let the fake keep reports as state, change that state between calls and
 * read it back; others queue scripted answers with Server.Expect to pin exact bodies and odd
 * replies. A report has to be opened or created before it is filled, submitted or read, and
 * requests recorded earlier count in later checks unless ClearRequests drops them.
 */
#include "BdoServerFixture.h"
#include "uBdoReportApi.h"
#include "uFakeBdoReports.h"

#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

// Lower case without braces, the form the request bodies must carry. The test that uses it opens
// the report with the same id in braces and capitals.
const char* const ReportIdText = "9a0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
// Pages count from 1 and hold 50 rows, so a list of 55 or 60 rows needs two requests. The text is
// compared as a whole query string, so the order of the two parameters matters.
const char* const Paging1 = "PaginationParameters.Page.Index=1&PaginationParameters.Page.Size=50";
const char* const Paging2 = "PaginationParameters.Page.Index=2&PaginationParameters.Page.Size=50";
const QString NotOpen = QStringLiteral("Otwórz albo utwórz sprawozdanie w BDO.");

// The BdoReportApiPath constants are relative, while the server records full paths; every expected
// report path has to go through here to match.
std::string Rp(const std::string& path) { return TFakeBdoReports::ReportPath(path); }

// Builds a readable GUID: Guid('a', 2) is aaaaaaaa-0000-4000-8000-000000000002. The kind should be
// a hex digit, and different kinds keep the ids of offices, entries and assignments apart within a
// test. The number is padded to 12 digits, which a positive int cannot exceed.
std::string Guid(char kind, int n) {
  std::string digits = std::to_string(n);
  digits.insert(0, 12 - digits.size(), '0');
  return std::string(8, kind) + "-0000-4000-8000-" + digits;
}

// Sets just what most lines need; the extended code, dry mass and reclassification fields keep
// their defaults, and a test that needs them sets them on the result. The mass is in Mg, as the
// body member municipalWasteMassInMgUnit shows.
TBdoReportLine Line(int codeId, const char* code, bool inside, double mass,
                    TBdoWasteStream stream = bwsOther) {
  TBdoReportLine line;
  line.WasteCodeId = codeId;
  line.WasteCode = QString::fromLatin1(code);
  line.InInstallation = inside;
  line.Mass = mass;
  line.Stream = stream;
  return line;
}

} // namespace

// Adds the report side to the plain server fixture: a place with a known name, the company's
// reports and the dictionaries the report client reads.
class TBdoReportApiTest : public TBdoServerTest {
protected:
  // The Polish letters matter: one test matches this name against a lower-case copy with spaces
  // around it, which a comparison limited to ASCII letters would miss.
  static constexpr const char* EupName = "Zakład Główny";

  void SetUp() override {
    TBdoServerTest::SetUp();
    Server.AddEup({{"EupId", EupId}, {"CompanyId", CompanyId}, {"Name", EupName}});
    Reports.Edit([](TFakeBdoReportState& state) {
      state.CompanyId = CompanyId;
      for (int i = 1; i <= 60; ++i) // two pages
        state.Offices.push_back({{"Id", Guid('0', i)},
                                 {"OfficeName", "Urząd Marszałkowski " + std::to_string(i)},
                                 {"Address", "ul. Jagiellońska " + std::to_string(i)},
                                 {"Department", "Departament Gospodarki Odpadami"}});
      // Each id is the digits of its symbol, so an expected [4711,5610] can be read straight from
      // the symbols. The first two rows share the prefix 47.1, which gives a search more than one
      // hit.
      state.Pkd =
          TFakeJson::array({{{"pkd_id", 4711}, {"symbol", "47.11.Z"}, {"description", "Sprzedaż"}},
                            {{"pkd_id", 4719}, {"symbol", "47.19.Z"}, {"description", "Pozostała"}},
                            {{"pkd_id", 5610}, {"symbol", "56.10.A"}, {"description", "Restauracje"}}});
    });
  }

  // Creating a report needs the company id; NewReport refuses to start without it, as a later test
  // checks.
  static TBdoSettings ReportSettings() {
    TBdoSettings settings = Settings();
    settings.BdoCompanyId = QString::fromLatin1(CompanyId);
    return settings;
  }

  static TBdoAnnualReport Annual(QList<TBdoReportLine> lines) {
    TBdoAnnualReport report;
    report.Year = 2024;
    report.EupId = QStringLiteral("{7D1E2F30-4A5B-4C6D-8E9F-0A1B2C3D4E5F}");
    report.EupName = QString::fromUtf8(EupName);
    report.PkdSymbols = {QStringLiteral("47.11.Z"), QStringLiteral("56.10.A")};
    report.Lines = std::move(lines);
    return report;
  }

  // Every request to a report path carried a report token, every request of
  // the keys none.
  void ExpectReportTokens() {
    // rfind with position 0 is a prefix test. Requests under neither prefix, such as the office
    // dictionary, are passed over because they use the place's token. The loop sees just what was
    // recorded since the last ClearRequests.
    for (const TFakeHttpRequest& request : Server.Requests()) {
      const std::string authorization = request.Header("Authorization");
      if (request.Path.rfind(Rp("/WoReport/"), 0) == 0) {
        EXPECT_EQ(authorization.rfind("Bearer report-token-", 0), 0u) << request.Target;
      } else if (request.Path.rfind(Rp("/Reporting/"), 0) == 0) {
        EXPECT_FALSE(request.HasHeader("Authorization")) << request.Target;
      }
    }
  }

  // Bound to the inherited Server, which is constructed before this member and destroyed after it,
  // so the reference stays valid for the fake's whole life.
  TFakeBdoReports Reports{Server};
};

// One report's whole life on the stateful fake. The second fill comes from another client after
// the report has changed, so it shows that a fill replaces this place's data, touches no other
// place and finds its rows beyond the first page.
TEST_F(TBdoReportApiTest, ListsCreatesFillsTwiceSubmitsAndFetchesTheReceipt) {
  const std::string older = Reports.AddReport(2023, "Submitted");
  TBdoReportApi api(ReportSettings());
  // Year 0 asks for reports of all years, so the one from 2023 is listed.
  const TBdoList<TBdoReportInfo> list = api.Reports(0);
  EXPECT_FALSE(list.Capped);
  QList<TBdoReportInfo> listed = list.Items;
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(S(listed[0].ReportId), older);
  EXPECT_EQ(listed[0].Year, 2023);
  EXPECT_EQ(listed[0].Status, brsSubmitted);

  // The office dictionary is read with the place's own token.
  TBdoApi place(Settings());
  // The report client holds no token for the place, so a separate TBdoApi logs in and its token is
  // passed to Offices.
  place.Authenticate();
  const TBdoList<TBdoOffice> officeList = api.Offices(place.Token());
  EXPECT_FALSE(officeList.Capped);
  const QList<TBdoOffice>& offices = officeList.Items;
  ASSERT_EQ(offices.size(), 60);
  EXPECT_EQ(S(offices[59].Name), "Urząd Marszałkowski 60");
  EXPECT_EQ(S(offices[0].Department), "Departament Gospodarki Odpadami");
  const auto officeRequests = Server.RequestsTo(
      "GET",
      TFakeBdoReports::ProductPath("/ProductReport/Dictionary/v1/PublicAdministrationUnit/MarshallOffice"));
  // 60 offices at 50 a page take two requests, and both must carry the place's token rather than a
  // report token.
  ASSERT_EQ(officeRequests.size(), 2u);
  for (const TFakeHttpRequest& request : officeRequests)
    EXPECT_EQ(request.Header("Authorization"), "Bearer " + S(place.Token()));

  // offices[1] is the second office, hence Guid('0', 2) below. The address is trimmed, and the
  // empty phone number has to reach the body as null, not as an empty text.
  const QString id = api.NewReport(2024, offices[1].Id, QStringLiteral(" biuro@firma.pl "), QString());
  // NewReport leaves the new report open, so FillReport can follow without OpenReport.
  EXPECT_EQ(api.ReportId(), id);
  TFakeBdoReport created = Reports.Report(S(id));
  EXPECT_EQ(created.Year, 2024);
  EXPECT_EQ(created.OfficeId, Guid('0', 2));
  EXPECT_EQ(created.Email, "biuro@firma.pl");
  const TFakeJson newBody =
      Server.RequestsTo("POST", Rp("/Reporting/v1/Auth/generateNewReportAccessToken"))[0].Json();
  EXPECT_TRUE(newBody["businessPhone"].is_null());
  EXPECT_TRUE(newBody["createdByUserId"].is_null());

  // Three lines end up in one section XI entry: two inside the installation and one outside. The
  // same waste code on both sides stays two rows, each with its own mass.
  api.FillReport(Annual({Line(150102, "15 01 02", true, 1.5), Line(150102, "15 01 02", false, 0.25),
                         Line(200301, "20 03 01", true, 3, bwsMunicipalGroup20)}));
  created = Reports.Report(S(id));
  ASSERT_EQ(created.Section1.size(), 1u);
  EXPECT_EQ(created.Section1[0]["pkdIds"], TFakeJson::array({4711, 5610}));
  ASSERT_EQ(created.Section11.size(), 1u);
  const std::string firstEntry = created.Section11[0]["woSection11T1ProducedWasteInformationId"];
  const std::string assigned = created.Section1[0]["woSection1T1AssignedEupId"];
  EXPECT_EQ(created.Section11[0]["inInstallation"].size(), 2u);
  EXPECT_EQ(created.Section11[0]["outsideInstallation"].size(), 1u);
  EXPECT_EQ(created.Section11[0]["areWasteProducedInInstallation"], true);

  // Meanwhile the report gained many other places, so that this place's
  // section I row and its section XI entry are on the second page, and an
  // entry of this place left over from an interrupted fill is on the first;
  // one of the other places has the same name.
  Reports.Edit([&](TFakeBdoReportState& state) {
    TFakeBdoReport& report = *state.Find(S(id));
    TFakeJson section1 = TFakeJson::array();
    TFakeJson section11 = TFakeJson::array();
    // 55 foreign rows fill the first page of 50 and push this place's row to position 56. Number 7
    // lands at index 6 with this place's name but another assignment, so deleting by name alone
    // would wrongly remove it.
    for (int i = 1; i <= 55; ++i) {
      const std::string other = Guid('d', i);
      section1.push_back({{"woSection1T1AssignedEupId", other}, {"eupId", Guid('e', i)}});
      section11.push_back({{"woSection11T1ProducedWasteInformationId", Guid('c', i)},
                           {"woSection1T1AssignedEupId", other},
                           {"eupName", i == 7 ? EupName : "Oddział " + std::to_string(i)}});
    }
    // Index 10 is on the first page and after the namesake, which therefore stays at index 6. The
    // list now has 55 foreign entries, this leftover and the entry of the first fill, 57 in all.
    section11.insert(section11.begin() + 10,
                     TFakeJson{{"woSection11T1ProducedWasteInformationId", Guid('f', 1)},
                               {"woSection1T1AssignedEupId", assigned},
                               {"eupName", EupName}});
    for (const TFakeJson& item : report.Section1)
      section1.push_back(item);
    for (const TFakeJson& item : report.Section11)
      section11.push_back(item);
    report.Section1 = section1;
    report.Section11 = section11;
  });

  // The window fills on a fresh client that opens the report again.
  TBdoReportApi again(ReportSettings());
  // The id is opened in capitals, yet the header read later must still give it as NewReport
  // returned it.
  again.OpenReport(id.toUpper());
  again.FillReport(Annual({Line(200301, "20 03 01", false, 4, bwsMunicipalGroup20)}));
  EXPECT_EQ(Server.CountOf("POST", Rp(BdoReportApiPath::Section1Eup)), 1);
  EXPECT_EQ(Server.CountOf("PUT", Rp(BdoReportApiPath::Section1Eup)), 1);
  EXPECT_EQ(Server.CountOf("GET", Rp(BdoReportApiPath::Section11)), 3); // one page, then two
  created = Reports.Report(S(id));
  EXPECT_EQ(created.Section1.size(), 56u);
  ASSERT_EQ(created.Section11.size(), 56u);
  for (const TFakeJson& entry : created.Section11) {
    EXPECT_NE(entry["woSection11T1ProducedWasteInformationId"], firstEntry);
    EXPECT_NE(entry["woSection11T1ProducedWasteInformationId"], Guid('f', 1));
  }
  // The new entry is expected last, after the entries that were kept. It must hold the second
  // fill's data alone: no inside rows, and the inside flag back to false, though the first fill
  // had set it.
  const TFakeJson& mine = created.Section11.back();
  EXPECT_EQ(mine["woSection1T1AssignedEupId"], assigned);
  EXPECT_EQ(mine["inInstallation"].size(), 0u);
  EXPECT_EQ(mine["outsideInstallation"][0]["municipalWasteMassInMgUnit"], 4.0);
  EXPECT_EQ(mine["areWasteProducedInInstallation"], false);
  EXPECT_EQ(mine["areWasteProducedOutsideInstallation"], true);
  EXPECT_EQ(created.Section11[6]["eupName"], EupName); // the namesake kept its entry

  // The register first objects, then takes the report.
  Reports.Edit([&](TFakeBdoReportState& state) { state.Find(S(id))->SubmitErrors = {"WO-101"}; });
  const EBdoApiError refused = Raised<EBdoApiError>([&] { again.Submit(); });
  EXPECT_EQ(refused.StatusCode(), 200);
  EXPECT_EQ(refused.Message(),
            QStringLiteral("Złożenie sprawozdania: BDO zgłosiło błędy sprawozdania (WO-101) - popraw "
                           "dane w BDO albo w programie i spróbuj ponownie."));
  Reports.Edit([&](TFakeBdoReportState& state) { state.Find(S(id))->SubmitErrors.clear(); });
  again.Submit();

  const TBdoReportInfo header = again.Header();
  EXPECT_EQ(header.ReportId, id);
  EXPECT_EQ(header.Year, 2024);
  EXPECT_EQ(header.Status, brsSubmitted);
  EXPECT_EQ(S(header.StatusText), "Złożone");
  EXPECT_EQ(S(header.OfficeName), "Urząd Marszałkowski 2");
  EXPECT_EQ(header.SubmittedAt, ParseIsoDateTime(QStringLiteral("2025-03-10T12:30:00.000+01:00")));
  EXPECT_FALSE(header.TypeName.isEmpty());
  const QByteArray upo = again.Upo();
  // The length is passed explicitly because a PDF is binary and a zero byte would cut off a string
  // built from the pointer alone.
  EXPECT_EQ(std::string(upo.constData(), static_cast<std::size_t>(upo.size())), FakePdfBytes());

  ExpectReportTokens();
}

// Pins every request of one fill, first by body and then by order. The scripted answers mix id
// formats, number types and name spellings that the client has to cope with.
TEST_F(TBdoReportApiTest, FillSendsItsStepsInOrderWithTheirExactBodies) {
  const std::string rid = ReportIdText;
  const std::string keys = std::string(R"("clientId":")") + ClientId + R"(","clientSecret":")" + Secret + '"';
  const std::string info = Guid('b', 2);
  // Registers one scripted answer for a report path. Registration order is not the order of
  // sending: the section I POST is registered before the section XI reads but sent after them, so
  // the sequence is checked separately at the end.
  const auto expect = [&](const std::string& method, const std::string& path,
                          std::optional<std::string> query, std::optional<std::string> body,
                          TFakeHttpAnswer answer) {
    TFakeExpectation e;
    e.Method = method;
    e.Path = Rp(path);
    e.Query = std::move(query);
    e.Body = std::move(body);
    e.Answer = std::move(answer);
    Server.Expect(std::move(e));
  };
  const auto ok = [](const TFakeJson& body) { return TFakeHttpAnswer::Json(200, body); };
  // Without an owner the assignment member is left out altogether, as in an answer that carries no
  // assignments.
  const auto entry = [](const std::string& id, const char* name, std::optional<std::string> owner) {
    TFakeJson item{{"woSection11T1ProducedWasteInformationId", id}, {"eupName", name}};
    if (owner)
      item["woSection1T1AssignedEupId"] = *owner;
    return item;
  };

  expect("POST", BdoReportApiPath::ExistingReportToken, std::nullopt,
         R"({"reportId":")" + rid + "\"," + keys + "}", ok({{"AccessToken", "rt-1"}}));
  expect("GET", BdoReportApiPath::PkdSearch, "query=47.11.Z", "",
         ok(TFakeJson::array({{{"pkd_id", 4711}, {"symbol", "47.11.Z"}}})));
  // Here the id comes as a text and the symbol has spaces around it; the client must still match
  // it and send 5610 as a number in pkdIds.
  expect("GET", BdoReportApiPath::PkdSearch, "query=56.10.A", "",
         ok(TFakeJson::array({{{"pkd_id", "5610"}, {"symbol", " 56.10.A "}}})));
  expect("GET", BdoReportApiPath::Section1, Paging1, "",
         ok({{"woAssignedEups",
              {{"items", {{{"woSection1T1AssignedEupId", Guid('d', 1)}, {"eupId", Guid('e', 1)}}}},
               {"hasNextPage", false}}}}));
  // The answer gives the assignment id in braces and capitals; the section XI body below expects
  // it as Guid('a', 1), so the client has to normalise ids it receives as well as ids it is given.
  expect(
      "POST", BdoReportApiPath::Section1Eup, std::nullopt,
      R"({"woReportId":")" + rid + R"(","eupId":")" + EupId +
          R"(","wasteActivitiesLaunchTime":null,"wasteManagementWayManufacturing":true,)"
          R"("wasteManagementWayCollecting":false,"wasteManagementWayRecovering":false,)"
          R"("wasteManagementWayRecoveringPreparingToReuse":false,"wasteManagementWayRecoveringRecycling":false,)"
          R"("wasteManagementWayRecoveringGroundworks":false,)"
          R"("wasteManagementWayRecoveringOtherRecoveringProcesses":false,"wasteManagementWayDisposal":false,)"
          R"("wasteManagementWayDisposalStorage":false,"wasteManagementWayDisposalOtherDisposalProcess":false,)"
          R"("pkdIds":[4711,5610]})",
      ok({{"woSection1T1AssignedEupId", "{AAAAAAAA-0000-4000-8000-000000000001}"}}));
  // The place's earlier entries: one under an older name but its own
  // assignment, one without an assignment under its name in another case;
  // a namesake of another assignment and another place stay.
  expect(
      "GET", BdoReportApiPath::Section11, Paging1, "",
      ok({{"woSection11T1ProducedWasteInformation",
           {{"items",
             {entry(Guid('c', 1), "Stara nazwa", Guid('a', 1)), entry(Guid('c', 5), EupName, Guid('d', 1))}},
            {"hasNextPage", true}}}}));
  // The first entry has no assignment and matches by name once trimmed and compared without case,
  // so it goes. The second has another name, so it stays.
  expect("GET", BdoReportApiPath::Section11, Paging2, "",
         ok({{"woSection11T1ProducedWasteInformation",
              {{"items",
                {entry(Guid('c', 2), " zakład główny ", std::nullopt),
                 entry(Guid('c', 4), "Magazyn", std::nullopt)}},
               {"hasNextPage", false}}}}));
  // Two of the four listed entries are deleted. An extra DELETE for Guid('c', 4) or Guid('c', 5)
  // would break the order check at the end.
  for (int n : {1, 2})
    expect("DELETE", BdoReportApiPath::Section11Info,
           "woSection11T1ProducedWasteInformationId=" + Guid('c', n), "", TFakeHttpAnswer::Empty(204));
  expect("POST", BdoReportApiPath::Section11Info, std::nullopt,
         R"({"woReportId":")" + rid + R"(","woSection1T1AssignedEupId":")" + Guid('a', 1) +
             R"(","operateInTheFieldOfLinearFacility":true,"wasteProducesInCommuneTercPk":"1465011"})",
         ok({{"woSection11T1ProducedWasteInformationId", info}}));
  // 1.23456 is rounded to four decimals and becomes 1.2346, and the extended code loses its outer
  // spaces. A dry mass that was not set is sent as null, not as zero.
  expect(
      "POST", BdoReportApiPath::Section11Inside, std::nullopt,
      R"({"woSection11T1ProducedWasteInformationId":")" + info +
          R"(","wasteCodeId":150102,"isExCode":true,"exCode":"15 01 02ex","changedOtherTypeToHazardous":false,)"
          R"("changedOnOtherType":null,"wasteStreamMunicipalGroup20":false,)"
          R"("wasteStreamFromMunicipalWasteStreamOtherThanGroup20":false,"wasteStreamOther":true,)"
          R"("municipalWasteMassInMgUnit":1.2346,"dryMunicipalWasteMassInMgUnit":null})",
      ok({{"id", 1}}));
  expect("POST", BdoReportApiPath::Section11Outside, std::nullopt,
         R"({"woSection11T1ProducedWasteInformationId":")" + info +
             R"(","wasteCodeId":200301,"isExCode":false,"exCode":null,"changedOtherTypeToHazardous":true,)"
             R"("changedOnOtherType":"Zmiana w\u0142a\u015Bciwo\u015Bci","wasteStreamMunicipalGroup20":true,)"
             R"("wasteStreamFromMunicipalWasteStreamOtherThanGroup20":false,"wasteStreamOther":false,)"
             R"("municipalWasteMassInMgUnit":2.0000,"dryMunicipalWasteMassInMgUnit":0.5000})",
         ok({{"id", 2}}));
  // The two flags go out after the waste rows, one request for each side.
  expect("PUT", BdoReportApiPath::Section11InsideInfo, std::nullopt,
         R"({"woSection11T1ProducedWasteInformationId":")" + info +
             R"(","areWasteProducedInInstallation":true})",
         TFakeHttpAnswer::Empty(200));
  expect("PUT", BdoReportApiPath::Section11OutsideInfo, std::nullopt,
         R"({"woSection11T1ProducedWasteInformationId":")" + info +
             R"(","areWasteProducedOutsideInstallation":true})",
         TFakeHttpAnswer::Empty(200));

  // Five decimals, so the body shows whether the mass is rounded or cut: cutting would give
  // 1.2345.
  TBdoReportLine first = Line(150102, "15 01 02", true, 1.23456);
  first.WasteCodeExtended = true;
  first.WasteCodeExtendedDescription = QStringLiteral(" 15 01 02ex ");
  TBdoReportLine second = Line(200301, "20 03 01", false, 2, bwsMunicipalGroup20);
  second.DryMass = 0.5;
  second.WasteCodeExtendedDescription = QStringLiteral("pominięty"); // not extended: null
  second.HazardousWasteReclassification = true;
  second.HazardousWasteReclassificationDescription = QStringLiteral("Zmiana właściwości ");
  TBdoAnnualReport report = Annual({first, second});
  report.LinearFacilities = true;
  report.CommuneTeryt = QStringLiteral(" 1465011 ");

  TBdoReportApi api(ReportSettings());
  // Braces and capitals again; the token request and the later bodies must carry ReportIdText.
  api.OpenReport(QStringLiteral("{9A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D}"));
  api.FillReport(report);

  std::vector<std::string> order;
  for (const TFakeHttpRequest& request : Server.Requests()) {
    // The order list is still empty at the first request, the one that fetches the token, so that
    // one must have no Authorization header; each later one must carry the token it returned.
    EXPECT_EQ(request.Header("Authorization"), order.empty() ? "" : "Bearer rt-1") << request.Target;
    order.push_back(request.Method + ' ' +
                    request.Target.substr(std::string("/manufacturingreportapi").size()));
  }
  const std::string xi = "/WoReport/v1/WoSection11T1/ProducedWasteInformation";
  // All reads come before the first write, so a lookup or a list that fails leaves the report
  // untouched. Old entries are deleted before the new one is posted; otherwise the place would for
  // a time have two.
  const std::vector<std::string> expected = {
      "POST /Reporting/v1/Auth/generateExistingReportAccessToken",
      "GET /WoReport/Dictionary/v1/Pkd/search?query=47.11.Z",
      "GET /WoReport/Dictionary/v1/Pkd/search?query=56.10.A",
      std::string("GET /WoReport/v1/WoSection1T1?") + Paging1,
      std::string("GET /WoReport/v1/WoSection11T1?") + Paging1,
      std::string("GET /WoReport/v1/WoSection11T1?") + Paging2,
      "POST /WoReport/v1/WoSection1T1/AssignedEup",
      "DELETE " + xi + "?woSection11T1ProducedWasteInformationId=" + Guid('c', 1),
      "DELETE " + xi + "?woSection11T1ProducedWasteInformationId=" + Guid('c', 2),
      "POST " + xi,
      "POST " + xi + "/WasteProducedInInstallation",
      "POST " + xi + "/WasteProducedOutsideInstallation",
      "PUT " + xi + "/WasteProducedInInstallation/Info",
      "PUT " + xi + "/WasteProducedOutsideInstallation/Info"};
  EXPECT_EQ(order, expected);
}

// Runs the same fill twice, with the fake's section XI list either naming the assignment of each
// entry or leaving it out, because the client picks a place's old entries differently in the two
// cases.
TEST_F(TBdoReportApiTest, EarlierSectionXiEntriesGoByAssignmentWhenTheyNameIt) {
  // Entries left in the report: one of this place under its old name, one of
  // another place with the same name.
  for (const bool carries : {true, false}) {
    SCOPED_TRACE(carries);
    const std::string id = Reports.AddReport(2024);
    TBdoReportApi api(ReportSettings());
    api.OpenReport(Q(id));
    api.FillReport(Annual({Line(150102, "15 01 02", true, 1)}));
    Reports.Edit([&](TFakeBdoReportState& state) {
      TFakeBdoReport& report = *state.Find(id);
      // Copied into a string before the rows below are pushed, because push_back may move the row
      // it is read from.
      const std::string assigned = report.Section1[0]["woSection1T1AssignedEupId"];
      report.Section1.push_back({{"woSection1T1AssignedEupId", Guid('d', 9)}, {"eupId", Guid('e', 9)}});
      report.Section11.push_back({{"woSection11T1ProducedWasteInformationId", Guid('c', 1)},
                                  {"woSection1T1AssignedEupId", assigned},
                                  {"eupName", "Stara nazwa"}});
      report.Section11.push_back({{"woSection11T1ProducedWasteInformationId", Guid('c', 2)},
                                  {"woSection1T1AssignedEupId", Guid('d', 9)},
                                  {"eupName", EupName}});
      state.Section11CarriesAssignment = carries;
    });
    // With assignments, the first fill's entry and the one named Stara nazwa go, and the namesake
    // stays. Without them, the first fill's entry and the namesake go, and Stara nazwa stays
    // because its name no longer matches.
    api.FillReport(Annual({Line(150102, "15 01 02", true, 2)}));
    std::vector<std::string> left;
    // The two entries pushed by hand have no inInstallation member, so its presence marks the
    // entry the second fill wrote.
    for (const TFakeJson& entry : Reports.Report(id).Section11)
      left.push_back(entry.value("eupName", "") + (entry.contains("inInstallation") ? " (nowy)" : ""));
    // Without assignments in the answer only the name can tell.
    const std::vector<std::string> expected =
        carries ? std::vector<std::string>{std::string(EupName), std::string(EupName) + " (nowy)"}
                : std::vector<std::string>{"Stara nazwa", std::string(EupName) + " (nowy)"};
    EXPECT_EQ(left, expected);
  }
}

// A section list longer than the cap may hide the place's entries: the fill
// stops before it writes over them.
TEST_F(TBdoReportApiTest, FillRefusesWhenASectionListGoesBeyondTheCap) {
  // Each case overflows one of the two lists a fill reads. The operation is UTF-16 text because it
  // goes through QString::fromUtf16 to build the expected message.
  const struct {
    const char* Path;
    const char* List;
    const char16_t* Operation;
  } cases[] = {{BdoReportApiPath::Section1, "woAssignedEups", u"Pobieranie działu I sprawozdania"},
               {BdoReportApiPath::Section11, "woSection11T1ProducedWasteInformation",
                u"Pobieranie działu XI sprawozdania"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string id = Reports.AddReport(2024);
    TBdoReportApi api(ReportSettings());
    api.OpenReport(Q(id));
    // Drops what the previous case and OpenReport sent, so the counts below start from zero for
    // this fill.
    Server.ClearRequests();
    // Every page claims that another follows, including the last one allowed, so the client
    // reaches the cap still not knowing whether this place has more rows.
    for (int i = 1; i <= BdoReportMaxPages; ++i)
      Server.Expect(
          "GET", Rp(c.Path),
          TFakeHttpAnswer::Json(200, {{c.List,
                                       {{"items", {{{"eupId", Guid('e', i)}, {"eupName", "Inne miejsce"}}}},
                                        {"hasNextPage", true}}}}));
    const EBdoError error =
        Raised<EBdoError>([&] { api.FillReport(Annual({Line(150102, "15 01 02", true, 1)})); });
    EXPECT_EQ(error.Message(), QString::fromUtf16(c.Operation) +
                                   QStringLiteral(": BDO podaje więcej niż 100 stron listy - nie można "
                                                  "odczytać wszystkich danych miejsca, więc sprawozdania nie "
                                                  "zmieniono."));
    EXPECT_EQ(Server.CountOf("GET", Rp(c.Path)), BdoReportMaxPages);
    // No deletion and no new entry: had the fill gone on, it could have left old entries beside
    // the new one.
    EXPECT_EQ(Server.CountOf("DELETE", Rp(BdoReportApiPath::Section11Info)), 0);
    EXPECT_EQ(Server.CountOf("POST", Rp(BdoReportApiPath::Section11Info)), 0);
    EXPECT_TRUE(Reports.Report(id).Section11.empty());
    if (std::string_view(c.Path) == BdoReportApiPath::Section1) {
      EXPECT_TRUE(Reports.Report(id).Section1.empty());
    }
  }
}

// A success status is not enough to accept a submission. Empty, blank or non-JSON answers and an
// empty errorCodes list count as accepted; any code in the list makes it a refusal that keeps the
// HTTP status of the answer, here 202. Codes may be texts or numbers, so the message joins them as
// "WO-1, 17".
TEST_F(TBdoReportApiTest, SubmitTakesErrorCodesOfASuccessAsARefusal) {
  const std::string id = Reports.AddReport(2024);
  const std::string command = Rp(BdoReportApiPath::StateCommand);
  const QString tail = QStringLiteral(") - popraw dane w BDO albo w programie i spróbuj ponownie.");
  const struct {
    TFakeHttpAnswer Answer;
    int Status; // 0: success
    QString Message;
  } cases[] = {
      {TFakeHttpAnswer::Empty(200), 0, {}},
      {TFakeHttpAnswer::Text(200, "  \n"), 0, {}},
      {TFakeHttpAnswer::Text(200, "Przyjęto"), 0, {}},
      {TFakeHttpAnswer::Json(200, {{"errorCodes", TFakeJson::array()}}), 0, {}},
      {TFakeHttpAnswer::Json(202, {{"errorCodes", {"WO-1", 17}}}), 202,
       QStringLiteral("Złożenie sprawozdania: BDO zgłosiło błędy sprawozdania (WO-1, 17") + tail},
      {TFakeHttpAnswer::Message(409, "Sprawozdanie zostało już złożone."), 409,
       QStringLiteral("Złożenie sprawozdania: BDO odrzuciło dane. Komunikat BDO: Sprawozdanie zostało "
                      "już złożone. (HTTP 409)")},
  };
  // One client serves all the cases, and every submission must carry report-token-1: neither
  // success nor refusal makes it fetch another token.
  TBdoReportApi api(ReportSettings());
  api.OpenReport(Q(id));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer.Body);
    TFakeExpectation e;
    e.Method = "PUT";
    e.Path = command;
    e.Body = R"({"reportId":")" + id + R"(","status":"Submitted"})";
    e.Headers = {{"Authorization", "Bearer report-token-1"}};
    e.Answer = c.Answer;
    Server.Expect(e);
    if (c.Status == 0) {
      EXPECT_NO_THROW(api.Submit());
    } else {
      const EBdoApiError error = Raised<EBdoApiError>([&] { api.Submit(); });
      EXPECT_EQ(error.StatusCode(), c.Status);
      EXPECT_EQ(error.Message(), c.Message);
    }
  }
}

// Creating a report returns a token but no id, so the client reads the company's list before and
// after and takes the id that was added. With none or several added it cannot tell which report is
// new and must raise an error.
TEST_F(TBdoReportApiTest, NewReportIsTheOneReportTheListGained) {
  const std::string list = Rp(BdoReportApiPath::ReportList);
  const auto page = [](std::vector<std::string> ids) {
    TFakeJson items = TFakeJson::array();
    for (const std::string& id : ids)
      items.push_back({{"reportId", id}, {"year", 2024}});
    return TFakeHttpAnswer::Json(200, {{"reports", {{"items", items}, {"hasNextPage", false}}}});
  };
  const QString operation = QStringLiteral("Utworzenie sprawozdania w BDO: ");
  const struct {
    std::vector<std::string> After;
    QString Message; // empty: the one new report
  } cases[] = {
      {{Guid('a', 1), Guid('a', 2)}, {}},
      {{Guid('a', 1)},
       operation + QStringLiteral(
                       "nowe sprawozdanie nie pojawiło się na liście sprawozdań firmy - sprawdź je w BDO.")},
      {{Guid('a', 3), Guid('a', 1), Guid('a', 2)},
       operation +
           QStringLiteral("na liście sprawozdań firmy pojawiło się więcej niż jedno nowe sprawozdanie "
                          "(2), być może utworzone w tym czasie przez innego użytkownika - nie wiadomo, "
                          "które otworzyć; wybierz sprawozdanie z listy sprawozdań BDO.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.After.size());
    Server.ClearRequests();
    // The list before creation. The same path is registered again below with the list after it,
    // and the two answers are used in that order.
    Server.Expect("POST", list, page({Guid('a', 1)}));
    TFakeExpectation create;
    create.Method = "POST";
    create.Path = Rp(BdoReportApiPath::NewReportToken);
    create.Body = std::string(R"({"clientId":")") + ClientId + R"(","clientSecret":")" + Secret +
                  R"(","year":2024,"publicAdministrationUnitId":")" + Guid('0', 1) + R"(","companyId":")" +
                  CompanyId +
                  R"(","createdByUserId":null,"businessEmail":null,"businessPhone":"+48 22 123 45 67"})";
    create.Answer = TFakeHttpAnswer::Json(200, {{"AccessToken", "rt-new"}});
    Server.Expect(create);
    Server.Expect("POST", list, page(c.After));

    TBdoReportApi api(ReportSettings());
    // The office id is given in braces and the phone with spaces, yet the scripted body has both
    // in plain form. The e-mail is empty here and blank in the error cases, and both must be sent
    // as null.
    if (c.Message.isEmpty()) {
      EXPECT_EQ(S(api.NewReport(2024, Q("{" + Guid('0', 1) + "}"), QString(),
                                QStringLiteral(" +48 22 123 45 67 "))),
                Guid('a', 2));
      continue;
    }
    const EBdoApiError error = Raised<EBdoApiError>([&] {
      api.NewReport(2024, Q(Guid('0', 1)), QStringLiteral("  "), QStringLiteral("+48 22 123 45 67"));
    });
    // Status 0 marks an error the client found itself: the requests all succeeded, so there is no
    // HTTP status to report.
    EXPECT_EQ(error.StatusCode(), 0);
    EXPECT_EQ(error.Message(), c.Message);
    // No report is open, so nothing can be written to a guessed one.
    EXPECT_TRUE(api.ReportId().isEmpty());
    EXPECT_EQ(Raised<EBdoError>([&] { api.Header(); }).Message(), NotOpen);
  }
}

TEST_F(TBdoReportApiTest, ReportListsReadEveryPageOfTheYear) {
  for (int i = 0; i < 120; ++i)
    Reports.AddReport(2024);
  Reports.AddReport(2023);
  TBdoReportApi api(ReportSettings());
  const TBdoList<TBdoReportInfo> year = api.Reports(2024);
  EXPECT_EQ(year.Items.size(), 120);
  EXPECT_FALSE(year.Capped);
  auto sent = Server.RequestsTo("POST", Rp(BdoReportApiPath::ReportList));
  // 120 reports at 50 a page make pages of 50, 50 and 20. The third body must ask for index 3 and
  // still carry the keys and the year.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].Body, std::string(R"({"clientId":")") + ClientId + R"(","clientSecret":")" + Secret +
                              R"(","year":2024,"paginationParameters":{"page":{"index":3,"size":50},)"
                              R"("order":{"isAscending":false}}})");
  Server.ClearRequests();
  // With the 2023 report there are 121 rows, still three pages. For year 0 the member is left out
  // of the body instead of being sent as zero.
  EXPECT_EQ(api.Reports(0).Items.size(), 121);
  sent = Server.RequestsTo("POST", Rp(BdoReportApiPath::ReportList));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FALSE(sent[0].Json().contains("year"));

  // A list that keeps claiming a next page ends at the reporting cap.
  Server.ClearRequests();
  // Each page holds one row, so the number of rows returned equals the number of pages read.
  // Unlike a fill, a plain listing does not fail at the cap: it returns what it has and sets
  // Capped.
  for (int i = 1; i <= BdoReportMaxPages; ++i)
    Server.Expect(
        "POST", Rp(BdoReportApiPath::ReportList),
        TFakeHttpAnswer::Json(
            200, {{"reports", {{"items", {{{"reportId", Guid('a', i)}}}}, {"hasNextPage", true}}}}));
  const TBdoList<TBdoReportInfo> capped = api.Reports(2024);
  EXPECT_EQ(capped.Items.size(), BdoReportMaxPages);
  EXPECT_TRUE(capped.Capped);
  EXPECT_EQ(Server.CountOf("POST", Rp(BdoReportApiPath::ReportList)), BdoReportMaxPages);

  // So does the office dictionary.
  const std::string offices =
      TFakeBdoReports::ProductPath("/ProductReport/Dictionary/v1/PublicAdministrationUnit/MarshallOffice");
  // This dictionary names its members with capitals (PaginatedPage, Items, HasNextPage), while the
  // report lists use lower-case first letters, so the paging code has to handle both forms.
  for (int i = 1; i <= BdoReportMaxPages; ++i)
    Server.Expect(
        "GET", offices,
        TFakeHttpAnswer::Json(
            200, {{"PaginatedPage", {{"Items", {{{"Id", Guid('0', i)}}}}, {"HasNextPage", true}}}}));
  const TBdoList<TBdoOffice> officeList = api.Offices(QStringLiteral("place-token"));
  EXPECT_EQ(officeList.Items.size(), BdoReportMaxPages);
  EXPECT_TRUE(officeList.Capped);

  // A secret of spaces counts as missing and is refused before the request goes out.
  TBdoSettings noSecret = ReportSettings();
  noSecret.ClientSecret = QStringLiteral("  ");
  Server.ClearRequests();
  EXPECT_EQ(Raised<EBdoError>([&] { TBdoReportApi(noSecret).Reports(2024); }).Message(),
            QStringLiteral("Podaj klucz API (Client Secret) z konta BDO firmy."));
  EXPECT_TRUE(Server.Requests().empty());
}

// Wrong calls must fail with a message the user can act on and without any traffic. The second
// half covers checks that need an open report, where some requests are allowed but none to a
// section.
TEST_F(TBdoReportApiTest, ChoicesAndTheOpenReportAreCheckedBeforeAnythingIsSent) {
  TBdoReportApi closed(ReportSettings());
  TBdoSettings noCompany = ReportSettings();
  noCompany.BdoCompanyId.clear();
  TBdoReportApi withoutCompany(noCompany);
  const struct {
    const char* Name;
    std::function<void()> Call;
    QString Message;
  } cases[] = {
      {"Header", [&] { closed.Header(); }, NotOpen},
      {"FillReport", [&] { closed.FillReport(Annual({Line(1, "15 01 02", true, 1)})); }, NotOpen},
      {"Submit", [&] { closed.Submit(); }, NotOpen},
      {"Upo", [&] { closed.Upo(); }, NotOpen},
      {"SearchPkd", [&] { closed.SearchPkd(QStringLiteral("47")); },
       QStringLiteral("Otwórz sprawozdanie w BDO (token sprawozdania) przed tą operacją.")},
      {"OpenReport", [&] { closed.OpenReport(QStringLiteral(" {} ")); },
       QStringLiteral("Wybierz sprawozdanie z listy sprawozdań BDO.")},
      {"NewReport office", [&] { closed.NewReport(2024, QStringLiteral(" "), {}, {}); },
       QStringLiteral("Wybierz urząd marszałkowski - adresata sprawozdania.")},
      {"NewReport company", [&] { withoutCompany.NewReport(2024, Q(Guid('0', 1)), {}, {}); },
       QStringLiteral(
           "Brak identyfikatora firmy w BDO - pobierz miejsca prowadzenia działalności w ustawieniach BDO.")},
  };
  // The calls capture the two clients by reference; both live until the end of the test, and a
  // failed call leaves them usable for the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Raised<EBdoError>(c.Call).Message(), c.Message);
  }
  // A blank query gives an empty result even with no report open, while the query "47" above
  // raised an error: there is nothing to search for, so no token is needed.
  EXPECT_TRUE(closed.SearchPkd(QStringLiteral("  ")).isEmpty());
  EXPECT_TRUE(Server.Requests().empty());

  // An open report: the report check and the dictionary come before section I.
  const std::string id = Reports.AddReport(2024);
  TBdoReportApi open(ReportSettings());
  // Opening fetches a token, so from here the request list is no longer empty and the check below
  // looks for section paths instead.
  open.OpenReport(Q(id));
  TBdoAnnualReport old = Annual({Line(1, "15 01 02", true, 1)});
  old.Year = 2019;
  EXPECT_EQ(Raised<EBdoError>([&] { open.FillReport(old); }).Message(),
            QStringLiteral("Wybierz rok sprawozdania."));
  TBdoAnnualReport unknown = Annual({Line(1, "15 01 02", true, 1)});
  unknown.PkdSymbols = {QStringLiteral("47.11.Z"), QStringLiteral("99.99.Z")};
  EXPECT_EQ(Raised<EBdoError>([&] { open.FillReport(unknown); }).Message(),
            QStringLiteral("Kod PKD 99.99.Z nie występuje w słowniku BDO - sprawdź zapis (np. 47.11.Z)."));
  for (const TFakeHttpRequest& request : Server.Requests())
    EXPECT_EQ(request.Path.find("/WoSection"), std::string::npos) << request.Target;
}

// PkdId searches the dictionary and then accepts only a row equal to the symbol, ignoring case,
// dots and outer spaces. 0 means no such symbol, which FillReport turns into an error.
TEST_F(TBdoReportApiTest, PkdSymbolsMatchWithOrWithoutDots) {
  const std::string id = Reports.AddReport(2024);
  TBdoReportApi api(ReportSettings());
  api.OpenReport(Q(id));
  EXPECT_EQ(api.PkdId(QStringLiteral(" 4711z ")), 4711);
  EXPECT_EQ(api.PkdId(QStringLiteral("56.10.a")), 5610);
  EXPECT_EQ(api.PkdId(QStringLiteral("47")), 0); // found by the search, equal to none
  EXPECT_EQ(api.PkdId(QStringLiteral("99.99.Z")), 0);
  // The prefix finds 47.11.Z and 47.19.Z in dictionary order, so the second row is the one
  // described as Pozostała.
  const QList<TBdoPkd> rows = api.SearchPkd(QStringLiteral("47.1"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(S(rows[1].Description), "Pozostała");

  // A query is encoded into the query string of the configured host.
  Server.ClearRequests();
  // The text holds an ampersand and a whole address. Left as they are, they could end the
  // parameter early; encoded, they stay part of one value. Spaces become %20 rather than a plus
  // sign, and the Polish letter becomes its two UTF-8 bytes.
  api.SearchPkd(QStringLiteral("sprzedaż & https://inny.example/x"));
  const auto sent = Server.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Target, Rp("/WoReport/Dictionary/v1/Pkd/search") +
                                "?query=sprzeda%C5%BC%20%26%20https%3A%2F%2Finny.example%2Fx");
  ExpectReportTokens();
}

} // namespace WASTRIX_TEST_UNIT
