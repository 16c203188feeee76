/*
 * Runs the client of the BDO product reports against a fake HTTP register and compares the
 * requests sent, often as exact JSON text. A report must first be opened or created, which obtains
 * the token that the later calls carry. A fill reads the tables of the report, puts the figures of
 * a settlement into the rows it recognises and writes the tables back. The tests also cover what
 * must happen before any request goes out and what must stop a fill before its first write.
 */
#include "../register/BdoServerFixture.h"
#include "uBdoProductReportApi.h"
#include "uBdoReportApi.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoProductReport.h"

namespace WASTRIX_TEST_UNIT {

namespace {

const QString NotOpen = QStringLiteral("Otwórz albo utwórz sprawozdanie w BDO.");
const char* const OfficeId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Turns a path of the client's API into the path under which the fake register sees the request.
std::string Pp(const std::string& path) { return TFakeBdoProductReports::Path(path); }

// Builds the message expected when an answer has the wrong shape: the name of the operation
// followed by a fixed sentence.
std::string Unexpected(const std::string& operation) {
  return operation + ": BDO zwróciło odpowiedź w nieoczekiwanym formacie.";
}

// Arguments are masses in kilograms, levels in percent and a fee in zloty. The basis is set to the
// mass of the year, and a required level of 0 means that the line has no level.
TBdoPackagingLine Line(TBdoPackagingKind kind, double year, double single, double reusable, double previous,
                       double recycled, double required, double achieved, double fee) {
  TBdoPackagingLine line;
  line.Kind = kind;
  line.MassYear = year;
  line.SingleUseMass = single;
  line.ReusableMass = reusable;
  line.MassPrevious = previous;
  line.MassBasis = year;
  line.RecycledMass = recycled;
  line.HasLevel = required > 0;
  line.RequiredLevel = required;
  line.AchievedLevel = achieved;
  line.Fee = fee;
  return line;
}

// A small year: plastic on its own, paper handed to the recovery
// organisation, hazardous packaging that no row of table 2 names.
TBdoPackagingSettlement SmallYear() {
  TBdoPackagingSettlement s;
  s.Year = 2024;
  // The figures agree with each other: 600 kg recycled out of 1234.5 kg is 48.6 %. The fee of
  // 0.125 lies exactly between two grosze and so shows how ties are rounded.
  s.Lines << Line(bpkPlastic, 1234.5, 1000.5, 234, 1100, 600, 45, 48.6, 0.125);
  // The paper line carries a required level of 61 and a fee of 10 although the organisation takes
  // it over. Neither number may turn up in the tables written to the register.
  TBdoPackagingLine paper = Line(bpkPaper, 500, 500, 0, 400, 0, 61, 0, 10);
  paper.ByOrganization = true;
  s.Lines << paper << Line(bpkDangerous, 100, 100, 0, 0, 0, 0, 0, 0);
  // The total adds plastic and paper, 1234.5 + 500 = 1734.5 kg, without the 100 kg of hazardous
  // packaging. The achieved level follows from it: 600 / 1734.5 is 34.59 %.
  s.Total = Line(bpkTotal, 1734.5, 1500.5, 234, 1500, 600, 55, 34.59, 0);
  s.TotalFee = 0.375;
  s.CampaignMinimum = 12.5;
  return s;
}

TBdoPackagingYear SmallYearSettings() {
  TBdoPackagingYear year;
  year.Year = 2024;
  year.Organization = QStringLiteral("EKO-ORG");
  // The amount is rounded to 100.46 on its way into table 8.1, and the blanks around the
  // description are cut off.
  year.CampaignOwn = 100.456;
  year.CampaignDescription = QStringLiteral(" Ulotki w sklepach ");
  return year;
}

// The three numbers of each list go in this order to Count15, Count30 and CountOthers of a table 4
// row.
TBdoBagSettlement Bags() {
  TBdoBagSettlement s;
  s.Year = 2024;
  s.Purchased = {100, 2500, 30};
  s.Issued = {90, 2400, 20};
  return s;
}

// Masses are written in tonnes with four decimals, so 1000.5 kg becomes 1.0005. Row 2.9 includes
// the hazardous packaging that has no row of its own: 1000.5 + 500 + 100 = 1600.5 kg of single-use
// packaging, and 1834.5 kg with the 234 kg that is reusable. Row 2.3 is not recognised and goes
// back as it was. Bodies are compared as text, so the order of members and the number of decimals
// count too.
const char* const Table2Body =
    R"({"Items":[)"
    R"({"Data":{"HighestMass":null,"DangerClass":null,"ExceededMaxMass":false,"DangerMass":0,)"
    R"("SingleUseMass":1.0005,"MultipleUseMass":0.2340,"TotalMass":1.2345},"SectionCode":"2.1","SectionIs":true},)"
    R"({"Data":{"HighestMass":null,"DangerClass":null,"ExceededMaxMass":false,"DangerMass":0,)"
    R"("SingleUseMass":0.5000,"MultipleUseMass":0.0000,"TotalMass":0.5000},"SectionCode":"2.2","SectionIs":true},)"
    R"({"Data":{"HighestMass":null,"DangerClass":null,"ExceededMaxMass":false,"DangerMass":0,)"
    R"("SingleUseMass":0,"MultipleUseMass":0,"TotalMass":0},"SectionCode":"2.3","SectionIs":false},)"
    R"({"Data":{"HighestMass":null,"DangerClass":null,"ExceededMaxMass":false,"DangerMass":0,)"
    R"("SingleUseMass":1.6005,"MultipleUseMass":0.2340,"TotalMass":1.8345},"SectionCode":"2.9","SectionIs":true}],)"
    R"("Count15":0,"Count30":0,"SectionIs":true})";

// The four parts hold masses, recycled mass, required level and achieved level; masses are in
// tonnes, levels in percent. Paper is handed to the organisation, so its rows stay at zero with
// SectionIs false, yet the totals still include it: 1.2345 + 0.5 = 1.7345. A total is therefore
// not the sum of the rows above it. In the rows, a member carried over unchanged stands before
// SectionCode and a written one after it, which the text comparison depends on.
const char* const Table51Body =
    R"({"Put1":{"Item":{"SectionCode":"5.1.1.0","SectionIs":true,"IsBenefit":false,)"
    R"("MassA1":1.7345,"MassA2":1.5000,"MassA3":1.7345},"Items":[)"
    R"({"SectionCode":"5.1.1.1","Mass1":1.2345,"Mass2":1.1000,"Mass3":1.2345,"SectionIs":true},)"
    R"({"SectionCode":"5.1.1.2","Mass1":0.0000,"Mass2":0.0000,"Mass3":0.0000,"SectionIs":false},)"
    R"({"Mass1":0,"Mass2":0,"Mass3":0,"SectionCode":"5.1.1.3","SectionIs":false},)"
    R"({"SectionCode":"5.1.1.9","Mass1":1.7345,"Mass2":1.5000,"Mass3":1.7345,"SectionIs":true}]},)"
    R"("Put2":{"Item":{"MassA1":0,"MassA2":0,"SectionCode":"5.1.2.0","SectionIs":true,"IsBenefit":false,)"
    R"("MassB1":0.6000},"Items":[)"
    R"({"Mass2":0,"SectionCode":"5.1.2.1","Mass1":0.6000,"SectionIs":true},)"
    R"({"Mass2":0,"SectionCode":"5.1.2.2","Mass1":0.0000,"SectionIs":false},)"
    R"({"Mass1":0,"Mass2":0,"SectionCode":"5.1.2.3","SectionIs":false},)"
    R"({"Mass2":0,"SectionCode":"5.1.2.9","Mass1":0.6000,"SectionIs":true}]},)"
    R"("Put3":{"Item":{"MassA1":0,"SectionCode":"5.1.3.0","SectionIs":true,"IsBenefit":false,"MassB1":55},)"
    R"("Items":[)"
    R"({"Mass2":0,"SectionCode":"5.1.3.1","Mass1":45,"SectionIs":true},)"
    R"({"Mass1":0,"Mass2":0,"SectionCode":"5.1.3.2","SectionIs":false},)"
    R"({"Mass1":0,"Mass2":0,"SectionCode":"5.1.3.3","SectionIs":false},)"
    R"({"Mass2":0,"SectionCode":"5.1.3.9","Mass1":55,"SectionIs":true}]},)"
    R"("Put4":{"Item":{"MassA1":0,"SectionCode":"5.1.4.0","SectionIs":true,"IsBenefit":false,"MassB1":34.59},)"
    R"("Items":[)"
    R"({"Mass2":0,"SectionCode":"5.1.4.1","Mass1":48.6,"SectionIs":true},)"
    R"({"Mass2":0,"SectionCode":"5.1.4.2","Mass1":0,"SectionIs":false},)"
    R"({"Mass1":0,"Mass2":0,"SectionCode":"5.1.4.3","SectionIs":false},)"
    R"({"Mass2":0,"SectionCode":"5.1.4.9","Mass1":34.59,"SectionIs":true}]},)"
    R"("IsBenefit":false})";

// A fee of 0.125 zł is written 0.12, one of 0.375 zł 0.38 (ties to even);
// paper, handed to the organisation, pays nothing here.
const char* const Table7Body =
    R"({"Items":[)"
    R"({"Fee2":0,"SectionCode":"7.1","Fee1":0.12,"IsBenefit":false,"SectionIs":true},)"
    R"({"Fee2":0,"SectionCode":"7.2","Fee1":0.00,"IsBenefit":false,"SectionIs":true},)"
    R"({"Fee1":0,"Fee2":0,"SectionCode":"7.3","IsBenefit":false,"SectionIs":true},)"
    R"({"Fee2":0,"SectionCode":"7.9","Fee1":0.38,"IsBenefit":false,"SectionIs":true}],)"
    R"("Headers":[{"Fee1":0,"SectionCode":"7.0","Fee2":0.38,"IsBenefit":false,"SectionIs":true}],)"
    R"("Footers":[{"Fee1":0,"Fee2":0,"SectionCode":"7.10","SectionIs":false,"IsBenefit":false}]})";

// Funds1 is the campaign minimum of the settlement and Funds2 the company's own spending, both
// written with two decimals.
const char* const Table81Body =
    R"({"Items":[{"SectionCode":"8.1.1","IsBenefit":false,"Funds1":12.50,"Funds2":100.46,"Funds3":0.00,)"
    R"("Desc":"Ulotki w sklepach","SectionIs":true}]})";

} // namespace

// The base class provides the server and the basic settings. Products is built on that server,
// which as part of the base already exists when Products is constructed and outlives it.
class TBdoProductReportApiTest : public TBdoServerTest {
protected:
  // The base set-up runs first. The fake register is then told the company id that ProductSettings
  // also uses, so both sides speak of the same company.
  void SetUp() override {
    TBdoServerTest::SetUp();
    Products.Edit([](TFakeBdoProductReportState& state) { state.CompanyId = CompanyId; });
  }

  // Adds the company id to the base settings; creating a report is refused without it.
  static TBdoSettings ProductSettings() {
    TBdoSettings settings = Settings();
    settings.BdoCompanyId = QString::fromLatin1(CompanyId);
    return settings;
  }

  // A client with the report open.
  TBdoProductReportApi Opened(const std::string& reportId) {
    TBdoProductReportApi api(ProductSettings());
    api.OpenReport(Q(reportId));
    // Opening a report sends a POST for the token. Forgetting it here lets a test count and
    // compare just the requests of the call it examines.
    Server.ClearRequests();
    return api;
  }

  // Returns the bodies sent by PUT to one path, in the order the server reports them. An empty
  // list means that the table was not written.
  std::vector<std::string> PutBodies(const std::string& path) const {
    std::vector<std::string> out;
    for (const TFakeHttpRequest& request : Server.RequestsTo("PUT", Pp(path)))
      out.push_back(request.Body);
    return out;
  }

  // Counts the requests that are not GET, so a POST counts as a write too. The comparison gives a
  // bool, which is added as 0 or 1.
  int Writes() const {
    int count = 0;
    for (const TFakeHttpRequest& request : Server.Requests())
      count += request.Method != "GET";
    return count;
  }

  TFakeBdoProductReports Products{Server};
};

TEST_F(TBdoProductReportApiTest, ReportsAreReadPageByPageWhereverThePageSaysThereIsMore) {
  // Sixty reports do not fit on one page of 50, so reading 2024 takes two requests. The report of
  // 2023 shows whether the year filter works.
  for (int i = 0; i < 60; ++i)
    Products.AddReport(2024);
  Products.AddReport(2023);
  const std::string list = Pp(BdoProductReportApiPath::ReportList);
  // The mark that another page follows may stand beside the items or on the root of the answer,
  // and the client has to find it in both places.
  for (const bool onRoot : {false, true}) {
    SCOPED_TRACE(onRoot ? "on the root" : "beside the items");
    Products.Edit([&](TFakeBdoProductReportState& state) { state.NextPageOnRoot = onRoot; });
    Server.ClearRequests();
    TBdoProductReportApi api(ProductSettings());
    EXPECT_EQ(api.Reports(2024).Items.size(), 60);
    const std::vector<TFakeHttpRequest> sent = Server.RequestsTo("POST", list);
    ASSERT_EQ(sent.size(), 2u);
    // The second request asks for page index 2 and repeats the keys and the year.
    EXPECT_EQ(sent[1].Body, std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
                                R"(","Year":2024,"PaginationParameters":{"Page":{"Index":2,"Size":50},)"
                                R"("Order":{"IsAscending":false}}})");
    // The list is read with the client's keys in the body, without a bearer token, because no
    // report is open yet.
    EXPECT_FALSE(sent[1].HasHeader("Authorization"));
    // Year 0 means no filter. The Year member is then left out of the body entirely, and the
    // report of 2023 joins the other sixty.
    EXPECT_EQ(api.Reports(0).Items.size(), 61);
    EXPECT_EQ(Server.RequestsTo("POST", list).back().Json().count("Year"), 0u);
  }
}

TEST_F(TBdoProductReportApiTest, AReportOfTheListIsReadFromTheMembersTheRegisterFillsIn) {
  // The cases walk through the fallbacks. The report number goes before BusinessId, the period
  // before Year, and the administration unit before To. A null Status gives way to StatusName. For
  // a status name that is not known, CanEdit true makes the report one in progress; with no status
  // and CanEdit false it stays unknown.
  struct TCase {
    const char* Json;
    const char* BusinessId;
    int Year;
    TBdoReportStatus Status;
    const char* Office;
  } cases[] = {
      {R"({"reportId":"{AB000000-0000-4000-8000-000000000001}","ReportNumber":"PR/1","BusinessId":"B",)"
       R"("ReportPeriod":" 2024-01-01 - 2024-12-31","Status":"Draft","PublicAdministrationUnit":"UM","To":"T"})",
       "PR/1", 2024, brsDraft, "UM"},
      {R"({"BusinessId":"B","ReportPeriod":"","Year":"2023","StatusName":"złożone","To":"T"})", "B", 2023,
       brsSubmitted, "T"},
      {R"({"ReportPeriod":"okres","StatusName":"Inny","ReportInfo":{"CanEdit":true}})", "", 0, brsInProgress,
       ""},
      {R"({"Status":null,"StatusName":"Confirmed","ReportInfo":{"CanEdit":"true"}})", "", 0, brsConfirmed,
       ""},
      {R"({"ReportInfo":{"CanEdit":false}})", "", 0, brsUnknown, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    const TBdoReportInfo info = ProductReportInfoFromJson(TBdoJson::parse(c.Json));
    EXPECT_EQ(info.BusinessId, QString::fromUtf8(c.BusinessId));
    EXPECT_EQ(info.Year, c.Year);
    EXPECT_EQ(info.Status, c.Status);
    EXPECT_EQ(info.OfficeName, QString::fromUtf8(c.Office));
  }
  // The id loses its braces and is turned to lower case. It is found here under "reportId",
  // although other answers write the member as "ReportId".
  EXPECT_EQ(ProductReportInfoFromJson(TBdoJson::parse(cases[0].Json)).ReportId,
            QStringLiteral("ab000000-0000-4000-8000-000000000001"));
}

TEST_F(TBdoProductReportApiTest, AReportOpensByItsNormalisedIdAndNothingRunsOnTheReportBefore) {
  const std::string id = Products.AddReport(2024);
  TBdoProductReportApi api(ProductSettings());
  // These calls work on an open report. Run before OpenReport, each must fail with the same
  // message and, as checked after the loop, without sending a request.
  const std::vector<std::function<void()>> calls = {
      [&] { api.Header(); },
      [&] { api.CompanyTypes(); },
      [&] { api.EnsureCompanyType(QStringLiteral("OfferingPlasticBags")); },
      [&] { api.FillPackaging(SmallYear(), SmallYearSettings()); },
      [&] { api.FillBags(Bags()); },
      [&] { api.Submit(); },
      [&] { api.Upo(); }};
  for (const auto& call : calls)
    EXPECT_EQ(Raised<EBdoError>(call).Message(), NotOpen);
  EXPECT_TRUE(Server.Requests().empty());

  // An id in braces and capitals is accepted, but ReportId and the token request use the plain
  // lower-case form.
  api.OpenReport(QStringLiteral("{") + Q(id).toUpper() + QStringLiteral("}"));
  EXPECT_EQ(api.ReportId(), Q(id));
  EXPECT_EQ(Server.RequestsTo("POST", Pp(BdoProductReportApiPath::ExistingReportToken))[0].Body,
            std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
                R"(","ReportId":")" + id + R"("})");
  const TBdoReportInfo header = api.Header();
  EXPECT_EQ(header.ReportId, Q(id));
  EXPECT_EQ(header.Year, 2024);
  EXPECT_EQ(header.Status, brsDraft);
  // The token obtained while opening goes into the header of the later calls, so opening has to
  // come first.
  EXPECT_EQ(Server.RequestsTo("GET", Pp(BdoProductReportApiPath::Header))[0].Header("Authorization"),
            "Bearer product-token-1");
  // A blank id is refused with a message of its own, which tells the user to choose a report.
  EXPECT_EQ(Raised<EBdoError>([&] { api.OpenReport(QStringLiteral(" ")); }).Message(),
            QStringLiteral("Wybierz sprawozdanie z listy sprawozdań BDO."));
}

TEST_F(TBdoProductReportApiTest, ANewReportIsCreatedWithItsTypesAndOpened) {
  // The year already has a submitted report. The client must return the id of the one it has just
  // created and not that of this older one.
  Products.AddReport(2024, "Submitted");
  TBdoProductReportApi api(ProductSettings());
  const QStringList types = {QStringLiteral("IntroducingPackagedProducts")};
  // The blank e-mail is sent as null and the phone number without its outer blanks.
  const QString id = api.NewReport(2024, QString::fromLatin1(OfficeId), QStringLiteral("  "),
                                   QStringLiteral(" 22 123 45 67 "), types);
  EXPECT_EQ(api.ReportId(), id);
  EXPECT_EQ(
      Server.RequestsTo("POST", Pp(BdoProductReportApiPath::NewReportToken))[0].Body,
      std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
          R"(","Year":2024,"PublicAdministrationUnitId":")" + OfficeId + R"(","CompanyId":")" + CompanyId +
          R"(","BusinessEmail":null,"BusinessPhone":"22 123 45 67","CompanyTypes":["IntroducingPackagedProducts"]})");
  EXPECT_EQ(Products.Report(S(id)).CompanyTypes, std::vector<std::string>{"IntroducingPackagedProducts"});
  EXPECT_EQ(api.CompanyTypes(), types);

  // Checks before anything is sent, in their order.
  Server.ClearRequests();
  TBdoSettings noCompany = ProductSettings();
  noCompany.BdoCompanyId.clear();
  TBdoProductReportApi bare(noCompany);
  // The office, the company id and the company types are all missing here, and the office is
  // reported first. The next two calls supply one more item each and so reach the following check.
  EXPECT_EQ(Raised<EBdoError>([&] { bare.NewReport(2024, QString(), QString(), QString(), {}); }).Message(),
            QStringLiteral("Wybierz urząd marszałkowski - adresata sprawozdania."));
  EXPECT_TRUE(Raised<EBdoError>(
                  [&] { bare.NewReport(2024, QString::fromLatin1(OfficeId), QString(), QString(), {}); })
                  .Message()
                  .startsWith(QStringLiteral("Brak identyfikatora firmy w BDO")));
  EXPECT_EQ(Raised<EBdoError>([&] {
              api.NewReport(2024, QString::fromLatin1(OfficeId), QString(), QString(), {});
            }).Message(),
            QStringLiteral(
                "Wybierz rodzaj działalności w sprawozdaniu (np. wprowadzający produkty w opakowaniach)."));
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TBdoProductReportApiTest, TwoNewReportsAtOnceAreNotGuessedBetween) {
  // Makes the fake create one more report together with the requested one, so two unknown reports
  // appear on the list.
  Products.Edit([](TFakeBdoProductReportState& state) { state.CreatedAlongside = 1; });
  TBdoProductReportApi api(ProductSettings());
  const EBdoApiError error = Raised<EBdoApiError>([&] {
    api.NewReport(2024, QString::fromLatin1(OfficeId), QString(), QString(),
                  {QStringLiteral("OfferingPlasticBags")});
  });
  // The status code is 0 because no HTTP answer failed; the client itself refuses to choose
  // between the two.
  EXPECT_EQ(error.StatusCode(), 0);
  EXPECT_TRUE(error.Message().startsWith(QStringLiteral(
      "Utworzenie sprawozdania w BDO: na liście sprawozdań firmy pojawiło się więcej niż jedno "
      "nowe sprawozdanie (2)")))
      << S(error.Message());
  // After the refusal no report is open. Opening either of them could send the figures into
  // somebody else's report.
  EXPECT_TRUE(api.ReportId().isEmpty());
  EXPECT_EQ(Raised<EBdoError>([&] { api.Header(); }).Message(), NotOpen);
}

TEST_F(TBdoProductReportApiTest, ACompanyTypeIsDeclaredBesideTheOthersOnlyWhenMissing) {
  const std::string id = Products.AddReport(2024);
  Products.Edit([&](TFakeBdoProductReportState& state) {
    state.Find(id)->CompanyTypes = {"IntroducingPackagedProducts"};
  });
  TBdoProductReportApi api = Opened(id);
  // The type is compared without regard to case, so the one already declared is found and nothing
  // is written.
  api.EnsureCompanyType(QStringLiteral("introducingpackagedproducts"));
  EXPECT_EQ(Writes(), 0);
  api.EnsureCompanyType(QStringLiteral("OfferingPlasticBags"));
  // The body lists the existing type as well as the new one, because the list is written as a
  // whole; sending the new type alone would drop the other.
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Section1CompanyTypes),
            std::vector<std::string>{R"({"Items":[{"CompanyType":"IntroducingPackagedProducts"},)"
                                     R"({"CompanyType":"OfferingPlasticBags"}]})"});
  EXPECT_EQ(Products.Report(id).CompanyTypes.size(), 2u);
}

// A full fill is compared body by body with the constants above, and then repeated on the same
// report.
TEST_F(TBdoProductReportApiTest, APackagingFillWritesTheTablesOfTheYearAndReadsThemBackTheSame) {
  const std::string id = Products.AddReport(2024);
  TBdoProductReportApi api = Opened(id);
  const TBdoProductFillResult result = api.FillPackaging(SmallYear(), SmallYearSettings());
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Section1CompanyTypes),
            std::vector<std::string>{R"({"Items":[{"CompanyType":"IntroducingPackagedProducts"}]})"});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table2), std::vector<std::string>{Table2Body});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table51), std::vector<std::string>{Table51Body});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table7), std::vector<std::string>{Table7Body});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table81), std::vector<std::string>{Table81Body});
  // Reads need the token as much as writes, so the header is checked on the whole traffic of the
  // fill.
  for (const TFakeHttpRequest& request : Server.Requests())
    EXPECT_EQ(request.Header("Authorization"), "Bearer product-token-1") << request.Target;
  // Ten rows fit three each in tables 2, 5.1 and 7 and one in table 8.1, with the four parts of
  // table 5.1 counted once. The textile packaging is likewise named three times, not once for each
  // of its rows.
  EXPECT_EQ(result.FilledRows, 10);
  EXPECT_EQ(result.Summary(),
            QStringLiteral("Wypełniono wierszy: 10. Wiersze bez zmian (nierozpoznany rodzaj "
                           "opakowań): Opakowania z tekstyliów; Opakowania z tekstyliów; "
                           "Opakowania z tekstyliów."));

  // The register kept what was written: a second fill writes the same again.
  Server.ClearRequests();
  // The type declared by the first fill is already there, so it is not sent again. The tables are
  // rebuilt from their filled state, and equal bodies show that a repeated fill adds nothing up.
  api.FillPackaging(SmallYear(), SmallYearSettings());
  EXPECT_TRUE(PutBodies(BdoProductReportApiPath::Section1CompanyTypes).empty());
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table2), std::vector<std::string>{Table2Body});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table51), std::vector<std::string>{Table51Body});
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table7), std::vector<std::string>{Table7Body});
}

TEST_F(TBdoProductReportApiTest, TheCampaignTableFollowsWhoRunsTheCampaigns) {
  // In both cases the company's own spending and its description are left out, even though the
  // settings contain them. The minimum of 12.50 stays, and IsBenefit is true just for the
  // exemption.
  struct TCase {
    bool Exempt;
    bool ByOrganization;
    const char* Items;
  } cases[] = {
      {true, false,
       R"({"Items":[{"SectionCode":"8.1.1","IsBenefit":true,"Funds1":12.50,"Funds2":0.00,"Funds3":0.00,)"
       R"("Desc":null,"SectionIs":false}]})"},
      {false, true,
       R"({"Items":[{"SectionCode":"8.1.1","IsBenefit":false,"Funds1":12.50,"Funds2":0.00,"Funds3":0.00,)"
       R"("Desc":null,"SectionIs":false}]})"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Items);
    // Each case gets its own report, so the table written by one case is not what the next one
    // starts from.
    TBdoProductReportApi api = Opened(Products.AddReport(2024));
    TBdoPackagingSettlement settlement = SmallYear();
    settlement.Exempt = c.Exempt;
    TBdoPackagingYear year = SmallYearSettings();
    year.OrganizationCampaigns = c.ByOrganization;
    api.FillPackaging(settlement, year);
    EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table81), std::vector<std::string>{c.Items});
  }
}

TEST_F(TBdoProductReportApiTest, ABagFillWritesTheCountsOfTheYear) {
  const std::string id = Products.AddReport(2024);
  TBdoProductReportApi api = Opened(id);
  const TBdoProductFillResult result = api.FillBags(Bags());
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Section1CompanyTypes),
            std::vector<std::string>{R"({"Items":[{"CompanyType":"OfferingPlasticBags"}]})"});
  // Purchased bags go to row 4.1 and issued ones to row 4.2. Row 4.3 is sent back with its zeros
  // and does not count as filled.
  EXPECT_EQ(
      PutBodies(BdoProductReportApiPath::Table4),
      std::vector<std::string>{
          R"({"Items":[{"SectionCode":"4.1","Count15":100,"Count30":2500,"CountOthers":30,"SectionIs":true},)"
          R"({"SectionCode":"4.2","Count15":90,"Count30":2400,"CountOthers":20,"SectionIs":true},)"
          R"({"Count15":0,"Count30":0,"CountOthers":0,"SectionCode":"4.3","SectionIs":false}]})"});
  EXPECT_EQ(result.Summary(), QStringLiteral("Wypełniono wierszy: 2."));
  // Looks at what the fake register has stored, which shows that the write was accepted as well as
  // sent.
  EXPECT_EQ(Products.Report(id).Tables.at(BdoProductReportApiPath::Table4)["Items"][1]["Count30"], 2400);
}

TEST_F(TBdoProductReportApiTest, NothingIsWrittenWhenARegisterAnswerLacksWhatTheFillRebuilds) {
  // Each answer has a container that is missing or of the wrong type: an array for an object, an
  // object for a list, a null, a text, or one part of table 5.1 left out.
  struct TCase {
    const char* Path;
    const char* Answer;
    const char* Operation;
  } cases[] = {
      {BdoProductReportApiPath::Section1, R"({"ProdSection1t2Dto":[]})", "Pobieranie działu I sprawozdania"},
      {BdoProductReportApiPath::Table2, R"([])", "Pobieranie tabeli 2 sprawozdania"},
      {BdoProductReportApiPath::Table2, R"({"Item":{"Sum":{}},"Items":{}})",
       "Pobieranie tabeli 2 sprawozdania"},
      {BdoProductReportApiPath::Table51,
       R"({"GetProdSection2t511Result":{"Headers":[],"Items":[]},"GetProdSection2t512Result":{"Headers":[],"Items":[]},)"
       R"("GetProdSection2t514Result":{"Headers":[],"Items":[]}})",
       "Pobieranie tabeli 5.1 sprawozdania"},
      {BdoProductReportApiPath::Table7, R"({"Items":[],"Headers":[],"Footers":null})",
       "Pobieranie tabeli 7 sprawozdania"},
      {BdoProductReportApiPath::Table81, R"({"items":"8.1"})", "Pobieranie tabeli 8.1 sprawozdania"},
  };
  const std::string id = Products.AddReport(2024);
  // The cases share one report, so a single comparison with this state at the end covers them
  // together.
  const TFakeBdoProductReport before = Products.Report(id);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + c.Answer);
    TBdoProductReportApi api = Opened(id);
    // This answer takes the place of the fake's own for the given path, while the other tables are
    // still answered normally.
    Server.Expect("GET", Pp(c.Path), TFakeHttpAnswer::Text(200, c.Answer, "application/json"));
    const EBdoApiError error =
        Raised<EBdoApiError>([&] { api.FillPackaging(SmallYear(), SmallYearSettings()); });
    EXPECT_EQ(S(error.Message()), Unexpected(c.Operation));
    // Table 8.1 is the last one a fill writes, and even its bad answer must leave no write behind.
    // So reading and checking have to be finished for every table before the first PUT; otherwise
    // the report would be left half filled.
    EXPECT_EQ(Writes(), 0);
  }
  {
    TBdoProductReportApi api = Opened(id);
    Server.Expect("GET", Pp(BdoProductReportApiPath::Table4),
                  TFakeHttpAnswer::Text(200, R"({"Items":null})", "application/json"));
    EXPECT_EQ(S(Raised<EBdoApiError>([&] { api.FillBags(Bags()); }).Message()),
              Unexpected("Pobieranie tabeli 4 sprawozdania"));
    EXPECT_EQ(Writes(), 0);
  }
  const TFakeBdoProductReport after = Products.Report(id);
  EXPECT_EQ(after.CompanyTypes, before.CompanyTypes);
  EXPECT_EQ(after.Tables, before.Tables);

  // Present but empty lists are a table without rows.
  TBdoProductReportApi api = Opened(id);
  // An empty list differs from a missing one: the table just has no rows, and it is written back
  // with its three lists empty.
  Server.Expect("GET", Pp(BdoProductReportApiPath::Table7),
                TFakeHttpAnswer::Text(200, R"({"Items":[],"Headers":[],"Footers":[]})", "application/json"));
  api.FillPackaging(SmallYear(), SmallYearSettings());
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table7),
            std::vector<std::string>{R"({"Items":[],"Headers":[],"Footers":[]})"});
}

TEST_F(TBdoProductReportApiTest, AFillWithoutDataOfItsYearSendsNothing) {
  TBdoProductReportApi api = Opened(Products.AddReport(2024));
  TBdoPackagingSettlement empty;
  empty.Year = 2024;
  // A required level of 45 without any mass is no data, so this settlement counts as empty.
  empty.Lines << Line(bpkPlastic, 0, 0, 0, 0, 0, 45, 0, 0);
  EXPECT_EQ(
      Raised<EBdoError>([&] { api.FillPackaging(empty, SmallYearSettings()); }).Message(),
      QStringLiteral("Brak opakowań w ewidencji za 2024 r. i rok poprzedni - uzupełnij ewidencję opakowań."));
  TBdoBagSettlement bags;
  // The message names the year of the settlement, 2023, and not that of the open report.
  bags.Year = 2023;
  EXPECT_EQ(Raised<EBdoError>([&] { api.FillBags(bags); }).Message(),
            QStringLiteral("Brak toreb w ewidencji za 2023 r. - uzupełnij ewidencję toreb."));
  EXPECT_TRUE(Server.Requests().empty());

  // Masses of the year before alone are data.
  TBdoPackagingSettlement previous = empty;
  // Changes a copy of the empty settlement in one figure, so 10 kg in the previous year is what
  // makes the difference between refusing and writing.
  previous.Lines[0].MassPrevious = 10;
  api.FillPackaging(previous, SmallYearSettings());
  EXPECT_EQ(PutBodies(BdoProductReportApiPath::Table2).size(), 1u);
}

TEST_F(TBdoProductReportApiTest, SubmissionReportsTheRegistersObjectionsAndTheReceiptFollows) {
  const std::string id = Products.AddReport(2024);
  Products.Edit([&](TFakeBdoProductReportState& state) { state.Find(id)->SubmitErrors = {"E101", "E205"}; });
  TBdoProductReportApi api = Opened(id);
  const EBdoApiError error = Raised<EBdoApiError>([&] { api.Submit(); });
  // The register answers with HTTP 200 even when it objects, so the client has to look for errors
  // in the body. The status code of the error keeps that 200.
  EXPECT_EQ(error.StatusCode(), 200);
  EXPECT_EQ(error.Message(),
            QStringLiteral("Złożenie sprawozdania: BDO zgłosiło błędy sprawozdania (E101, E205) "
                           "- popraw dane w BDO albo w programie i spróbuj ponownie."));
  EXPECT_EQ(Server.RequestsTo("PUT", Pp(BdoProductReportApiPath::StatusCommand))[0].Body,
            R"({"ReportId":")" + id + R"(","Status":"Submitted"})");
  // With the objections gone, the same client submits again without reopening the report, and the
  // header then shows it as submitted.
  Products.Edit([&](TFakeBdoProductReportState& state) { state.Find(id)->SubmitErrors.clear(); });
  api.Submit();
  EXPECT_EQ(api.Header().Status, brsSubmitted);
  const QByteArray upo = api.Upo();
  // The size is passed along because a PDF may contain zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(std::string(upo.constData(), static_cast<std::size_t>(upo.size())), FakePdfBytes());
}

TEST_F(TBdoProductReportApiTest, TheListNeedsTheKeys) {
  TBdoSettings settings = ProductSettings();
  // With the secret missing, the message must be the one that the settings validation gives, and
  // no request may go out with incomplete keys.
  settings.ClientSecret.clear();
  TBdoProductReportApi api(settings);
  EXPECT_EQ(Raised<EBdoError>([&] { api.Reports(2024); }).Message(),
            ValidateBdoSettings(NormalizeBdoSettings(settings)));
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TBdoProductReportApiTest, AListThatNeverEndsIsReadToItsCap) {
  // Each page brings a report of its own.
  for (int i = 0; i < BdoReportMaxPages; ++i) {
    const TFakeJson page{
        {"PaginatedProductReportsItems",
         {{"Items", TFakeJson::array({{{"ReportId", FakeGuid(i + 1)}}})}, {"HasNextPage", true}}}};
    Server.Expect("POST", Pp(BdoProductReportApiPath::ReportList), TFakeHttpAnswer::Json(200, page));
  }
  TBdoProductReportApi api(ProductSettings());
  const TBdoList<TBdoReportInfo> list = api.Reports(2024);
  // Capped tells the caller that the list may be incomplete. The reports read up to the limit are
  // kept, and no request follows the last allowed page.
  EXPECT_TRUE(list.Capped);
  EXPECT_EQ(list.Items.size(), BdoReportMaxPages);
  EXPECT_EQ(Server.CountOf("POST", Pp(BdoProductReportApiPath::ReportList)), BdoReportMaxPages);
}

TEST_F(TBdoProductReportApiTest, ABagRowThatSaysBothTakesThePurchasedCounts) {
  TBdoProductReportApi api = Opened(Products.AddReport(2024));
  // Rows are recognised by their description and not by their code. The first row names both
  // purchased and issued bags and takes the purchased counts; row 4.2, described here as returns,
  // is left alone.
  Server.Expect(
      "GET", Pp(BdoProductReportApiPath::Table4),
      TFakeHttpAnswer::Text(200,
                            R"({"Items":[{"SectionCode":"4.1","SectionDescription":"Nabyte i wydane",)"
                            R"("Count15":1,"Count30":2,"CountOthers":3,"SectionIs":false},)"
                            R"({"SectionCode":"4.2","SectionDescription":" Zwroty ","Count15":7}]})",
                            "application/json"));
  // Answers the write with an empty 200, so the test depends on the body sent and not on what the
  // fake would store.
  Server.Expect("PUT", Pp(BdoProductReportApiPath::Table4), TFakeHttpAnswer::Empty(200));
  const TBdoProductFillResult result = api.FillBags(Bags());
  // The row that is not recognised keeps its 7. The counts it did not have go out as null, not as
  // zero, and its SectionIs becomes false.
  EXPECT_EQ(
      PutBodies(BdoProductReportApiPath::Table4),
      std::vector<std::string>{
          R"({"Items":[{"SectionCode":"4.1","Count15":100,"Count30":2500,"CountOthers":30,"SectionIs":true},)"
          R"({"Count15":7,"Count30":null,"CountOthers":null,"SectionCode":"4.2","SectionIs":false}]})"});
  // A row left unchanged is named by its description, without the outer blanks, so the user knows
  // what to complete by hand.
  EXPECT_EQ(result.Summary(), QStringLiteral("Wypełniono wierszy: 1. Wiersze bez zmian (nierozpoznany rodzaj "
                                             "opakowań): Zwroty."));
}

} // namespace WASTRIX_TEST_UNIT
