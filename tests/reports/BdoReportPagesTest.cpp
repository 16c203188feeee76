// The lists of both reporting APIs read their pages with the one page reader
// of every register list: a page without "Items" or "HasNextPage" is the
// last one, a page of no shape stops the list as incomplete in the
// operation's words (never as its end), and the report windows say so before
// the count, in the warning colour.

#include "../register/BdoServerFixture.h"
#include "uAppCodeForm.h"
#include "uAppTheme.h"
#include "uBdoPaging.h"
#include "uBdoProductReportApi.h"
#include "uBdoProductReportTab.h"
#include "uBdoReportApi.h"
#include "uBdoReportForm.h"
#include "uBdoReportTab.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"
#include "uFakeBdoProductReport.h"
#include "uFakeBdoReports.h"

#include <QPushButton>

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

// One list of a reporting API: where its pages are answered and how an
// answer wraps its page and names its items' ids.
struct TReportList {
  const char* Name;
  // The pair under which answers are queued on the fake server and requests are counted, so both
  // must match what the API really sends.
  std::string Method, Path;
  // Key of the object a page is wrapped in; a page sent without it counts as malformed.
  const char* Container;
  const char* IdMember;
  // The words BdoUnexpectedFormatText is given to build the expected message. Both report lists
  // use the same words, the offices have their own.
  QString Operation;
  // Exactly one of ReadReports and ReadOffices is set and the other is nullptr, because the lists
  // return different record types. The test picks the reader by asking whether ReadReports is
  // empty, so a new entry must keep to this.
  std::function<TBdoList<TBdoReportInfo>(const TBdoSettings&)> ReadReports;
  std::function<TBdoList<TBdoOffice>(const TBdoSettings&)> ReadOffices;
};

// The readers build a new API object on each call from the settings they are handed, so no API
// object is carried from one page shape to the next.
std::vector<TReportList> Lists() {
  return {
      {"annual reports", "POST", TFakeBdoReports::ReportPath(BdoReportApiPath::ReportList), "reports",
       "reportId", QStringLiteral("Pobieranie sprawozdań z BDO"),
       [](const TBdoSettings& s) { return TBdoReportApi(s).Reports(2024); }, nullptr},
      {"offices", "GET", TFakeBdoReports::ProductPath(BdoReportApiPath::MarshallOffices), "PaginatedPage",
       "Id", QStringLiteral("Pobieranie urzędów marszałkowskich z BDO"), nullptr,
       [](const TBdoSettings& s) { return TBdoReportApi(s).Offices(QStringLiteral("place-token")); }},
      {"product reports", "POST", TFakeBdoProductReports::Path(BdoProductReportApiPath::ReportList),
       "PaginatedProductReportsItems", "ReportId", QStringLiteral("Pobieranie sprawozdań z BDO"),
       [](const TBdoSettings& s) { return TBdoProductReportApi(s).Reports(2024); }, nullptr},
  };
}

// What a list read gave, whatever its records.
struct TRead {
  int Items = 0;
  bool Complete = false;
  QString MalformedText;
};

// Brings lists of different record types down to one comparable result. The cast is needed because
// the braces would refuse a narrowing conversion of size() to int.
template <typename T> TRead Of(const TBdoList<T>& list) {
  return {static_cast<int>(list.Items.size()), list.Complete(), list.MalformedText};
}

class BdoReportPages : public TBdoServerTest {};

} // namespace

// Runs nine page shapes against three lists, 27 reads in all. Six shapes are the whole answer and
// must end the list after one request; the three malformed ones follow a good page and must stop
// it at the second.
TEST_F(BdoReportPages, EveryReportingListEndsAtALastPageAndStopsIncompleteAtNoPage) {
  // A discarded value marks a member to be left out of the page. Null cannot serve for that, as a
  // member present with null is a case of its own.
  const TFakeJson absent = TFakeJson::value_t::discarded;
  struct TShape {
    const char* Name;
    TFakeJson Items; // discarded: left out
    TFakeJson Next;  // discarded: left out
    bool Wrapped;    // inside its container
    // Total over the whole read, not of this page alone: a malformed shape expects 1, the record
    // of the good page before it.
    int ItemsRead;
    int Requests;
    bool Malformed;
  };
  // Gives an array of one record. The fixed text ends in eleven zeros, so n must be a single digit
  // to fill the last group of twelve: n = 2 gives 000000000002.
  const auto item = [](const char* member, int n) {
    return TFakeJson::array({{{member, "6f1d8b3c-1e2f-4a31-9b4c-00000000000" + std::to_string(n)}}});
  };
  for (const TReportList& list : Lists()) {
    SCOPED_TRACE(list.Name);
    // Built anew for each list because the id member differs. The last two shapes carry record 2,
    // while the good page before them carries record 1: a total of 1 shows that nothing is taken
    // from a malformed page, even where its Items are well formed.
    const TShape shapes[] = {
        {"a last page", item(list.IdMember, 1), false, true, 1, 1, false},
        {"HasNextPage null after items", item(list.IdMember, 1), nullptr, true, 1, 1, false},
        {"HasNextPage left out after items", item(list.IdMember, 1), absent, true, 1, 1, false},
        {"Items null, HasNextPage false", nullptr, false, true, 0, 1, false},
        {"Items null, HasNextPage null", nullptr, nullptr, true, 0, 1, false},
        {"Items left out", absent, false, true, 0, 1, false},
        {"Items of another type", "x", false, true, 1, 2, true},
        {"HasNextPage of another type", item(list.IdMember, 2), "yes", true, 1, 2, true},
        {"no container", item(list.IdMember, 2), false, false, 1, 2, true},
    };
    for (const TShape& shape : shapes) {
      SCOPED_TRACE(shape.Name);
      // The request count below is exact for one shape, so the requests of the shape before must
      // not be left in it.
      Server.ClearRequests();
      TFakeJson page = TFakeJson::object();
      if (!shape.Items.is_discarded())
        page["Items"] = shape.Items;
      if (!shape.Next.is_discarded())
        page["HasNextPage"] = shape.Next;
      // A page of no shape comes second: what was read before it stays, said incomplete.
      if (shape.Malformed)
        Server.Expect(
            list.Method, list.Path,
            TFakeHttpAnswer::Json(
                200, {{list.Container, {{"Items", item(list.IdMember, 1)}, {"HasNextPage", true}}}}));
      // Queued after the good page, if there is one, since answers are used in the order they were
      // added. An unwrapped shape sends Items and HasNextPage at the top level, which is the "no
      // container" case.
      Server.Expect(list.Method, list.Path,
                    TFakeHttpAnswer::Json(200, shape.Wrapped ? TFakeJson{{list.Container, page}} : page));
      const TRead read =
          list.ReadReports ? Of(list.ReadReports(Settings())) : Of(list.ReadOffices(Settings()));
      EXPECT_EQ(read.Items, shape.ItemsRead);
      EXPECT_EQ(read.Complete, !shape.Malformed);
      // A complete list must carry no text at all; a malformed one carries the message with its
      // own operation's words.
      EXPECT_EQ(read.MalformedText, shape.Malformed ? BdoUnexpectedFormatText(list.Operation) : QString());
      // Tells stopping from asking on: HasNextPage null or left out must give 1 request, not a
      // second one for a page that was never queued.
      EXPECT_EQ(Server.CountOf(list.Method, list.Path), shape.Requests);
    }
  }
}

// The open report's header of either API: the report open, however the
// header leaves its id out; an answer that is no record, or names another
// report, is refused.
TEST_F(BdoReportPages, AHeaderIsTheOpenReportsOrRefused) {
  // The report that is opened. The refused header names the other one, which differs only in its
  // last digit.
  const std::string id = "6f1d8b3c-1e2f-4a31-9b4c-000000000001";
  const std::string other = "6f1d8b3c-1e2f-4a31-9b4c-000000000002";
  const QString refused = BdoUnexpectedFormatText(QStringLiteral("Pobieranie nagłówka sprawozdania"));
  const struct {
    const char* Name;
    std::string Token, Header;
    const char* IdMember;
    // Opens the report and reads its header on a new API object, so a call uses up one token
    // answer and one header answer.
    std::function<TBdoReportInfo()> Read;
  } apis[] = {
      {"annual", TFakeBdoReports::ReportPath(BdoReportApiPath::ExistingReportToken),
       TFakeBdoReports::ReportPath(BdoReportApiPath::Header), "reportId",
       [&] {
         TBdoReportApi api(Settings());
         // Header() takes no id, so the report it is checked against is the one named here; this
         // call has to come first.
         api.OpenReport(Q(id));
         return api.Header();
       }},
      {"product", TFakeBdoProductReports::Path(BdoProductReportApiPath::ExistingReportToken),
       TFakeBdoProductReports::Path(BdoProductReportApiPath::Header), "ReportId",
       [&] {
         TBdoProductReportApi api(Settings());
         api.OpenReport(Q(id));
         return api.Header();
       }},
  };
  for (const auto& a : apis) {
    SCOPED_TRACE(a.Name);
    // Answer is the whole header body. An id that is null or missing is accepted, while another
    // id, a null body or an array is refused.
    const struct {
      TFakeJson Answer;
      bool Refused;
    } cases[] = {
        {{{a.IdMember, id}}, false},
        {{{a.IdMember, nullptr}}, false},
        {TFakeJson::object(), false},
        {{{a.IdMember, other}}, true},
        {nullptr, true},
        {TFakeJson::array(), true},
    };
    for (const auto& c : cases) {
      // Both answers are queued again for each case, the token for the POST and then the header
      // for the GET, as each case opens the report afresh.
      Server.Expect("POST", a.Token, TFakeHttpAnswer::Json(200, {{"AccessToken", "raport"}}));
      Server.Expect("GET", a.Header, TFakeHttpAnswer::Json(200, c.Answer));
      // An accepted header must give the opened id even where the answer held none: an empty
      // object still reads as id. The dumped answer tells in a failure which case it was.
      if (c.Refused)
        EXPECT_EQ(Raised<EBdoApiError>(a.Read).Message(), refused) << c.Answer.dump();
      else
        EXPECT_EQ(S(a.Read().ReportId), id) << c.Answer.dump();
    }
  }
}

// A new product report is told by the lists before and after; a list that
// stopped at no page cannot tell it, and nothing is created.
TEST_F(BdoReportPages, ANewProductReportNeedsAWholeListBeforeIt) {
  TBdoSettings settings = Settings();
  settings.BdoCompanyId = QString::fromLatin1(CompanyId);
  const std::string list = TFakeBdoProductReports::Path(BdoProductReportApiPath::ReportList);
  // The container holds a string instead of a page, so the very first list read, the one made
  // before creating, stops with no records.
  Server.Expect("POST", list, TFakeHttpAnswer::Json(200, {{"PaginatedProductReportsItems", "x"}}));
  TBdoProductReportApi api(settings);
  const EBdoApiError error = Raised<EBdoApiError>([&] {
    api.NewReport(2025, QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), {}, {},
                  {QStringLiteral("IntroducingPackagedProducts")});
  });
  // The error speaks of reading the list, not of creating the report, because that is the step
  // that failed.
  EXPECT_EQ(error.Message(), BdoUnexpectedFormatText(QStringLiteral("Pobieranie sprawozdań z BDO")));
  // Not even the token for a new report may be asked for, which shows that the refusal comes
  // before the creating starts.
  EXPECT_EQ(Server.CountOf("POST", TFakeBdoProductReports::Path(BdoProductReportApiPath::NewReportToken)), 0);
}

namespace {

// Puts the product report tab on a real form, so that tests can click its buttons and read the
// status line the user would see.
class BdoReportPagesWindow : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Form = std::make_unique<TAppCodeForm>(nullptr, QStringLiteral("Opakowania"), QString());
    TAppLayoutGroup* tabs = Form->AddGroup(Form->Body(), QString(), ldTabbed);
    Tab = new TBdoProductReportTab(Form.get(), tabs, Context());
    // A fixed year keeps the expected status texts, which name 2025, independent of the calendar.
    Tab->Year = [] { return 2025; };
  }

  // The fakes are declared before Form, and members are destroyed in reverse order, so the form
  // goes away while the fakes still stand.
  TFakeBdoReports Offices{Server};
  TFakeBdoProductReports Products{Server};
  std::unique_ptr<TAppCodeForm> Form;
  TBdoProductReportTab* Tab = nullptr;
};

} // namespace

TEST_F(BdoReportPagesWindow, AReportListCutShortSaysItBeforeTheCountInTheWarningColour) {
  const std::string path = TFakeBdoProductReports::Path(BdoProductReportApiPath::ReportList);
  // One report and the promise of another page, so the reader must ask again and meets the
  // malformed second answer.
  const TFakeJson first{{"PaginatedProductReportsItems",
                         {{"Items", TFakeJson::array({{{"ReportId", "6f1d8b3c-1e2f-4a31-9b4c-000000000001"},
                                                       {"ReportPeriod", "2025"}}})},
                          {"HasNextPage", true}}}};
  Server.Expect("POST", path, TFakeHttpAnswer::Json(200, first));
  Server.Expect("POST", path, TFakeHttpAnswer::Json(200, {{"PaginatedProductReportsItems", "x"}}));
  Tab->FLoadButton->click();
  // The report read before the break stays in the tab, and the count in the status text includes
  // it.
  EXPECT_EQ(Tab->Reports().size(), 1);
  EXPECT_EQ(Form->StatusText(),
            u"Pobieranie sprawozdań z BDO: BDO zwróciło odpowiedź w nieoczekiwanym formacie. "
            u"Lista sprawozdań jest niepełna. Sprawozdań produktowych za 2025 r. w BDO: 1.");
  EXPECT_TRUE(Form->StatusIsWarning());
  EXPECT_EQ(Form->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());

  // The offices' list the same way; a whole list in the normal colour.
  const std::string offices = TFakeBdoReports::ProductPath(BdoReportApiPath::MarshallOffices);
  // Every page promises a next one, so the reading ends at the page limit and not at a last page.
  // With one office of its own id on each, 100 pages give the 100 offices named in the status.
  for (int i = 1; i <= BdoReportMaxPages; ++i)
    Server.Expect(
        "GET", offices,
        TFakeHttpAnswer::Json(200, {{"PaginatedPage",
                                     {{"Items", {{{"Id", FakeGuid(i, 0x75)}, {"OfficeName", "Urząd"}}}},
                                      {"HasNextPage", true}}}}));
  Tab->FOfficesButton->click();
  EXPECT_EQ(Form->StatusText(), u"Lista urzędów jest niepełna: odczytano z BDO tylko pierwsze 100 stron. "
                                u"Pobrano urzędy marszałkowskie: 100.");
  EXPECT_TRUE(Form->StatusIsWarning());
  // Null Items with null HasNextPage is an empty but whole list. It follows two warnings on
  // purpose: the status must change to a plain count of 0, with no warning left over.
  Server.Expect("POST", path,
                TFakeHttpAnswer::Json(
                    200, {{"PaginatedProductReportsItems", {{"Items", nullptr}, {"HasNextPage", nullptr}}}}));
  Tab->FLoadButton->click();
  EXPECT_EQ(Form->StatusText(), u"Sprawozdań produktowych za 2025 r. w BDO: 0.");
  EXPECT_FALSE(Form->StatusIsError());
  EXPECT_FALSE(Form->StatusIsWarning());
}

// The report lists of both report windows and the offices' list, each of
// three pages, over every page variant under a register counting its pages
// from 1, and over those that tell its pages apart under one counting from 0:
// the register's whole list, or a status that says it is incomplete in the
// warning colour.
TEST_F(BdoReportPagesWindow, EveryReportListShowsTheRegistersRowsOrSaysInTheWarningColourThatItIsIncomplete) {
  constexpr int count = 120;
  constexpr int pages = 3;
  // The annual report window is not part of the fixture. The entries of lists refer to it, so it
  // has to be declared before them and outlive them.
  TfrmBdoReport annual(nullptr, Context(), Today);
  struct TList {
    const char* Name;
    std::string Method, Path;
    const char* Container;
    const char* IdMember;
    // The window whose status is judged. Product reports and offices share one form, so the status
    // has to be read right after Open, before another list replaces it.
    TAppCodeForm* Window;
    std::function<void()> Open;
    std::function<QStringList()> Rows;
  };
  // Returns a function that keeps only the tab's pointer and reads the reports when called, so it
  // sees what the latest Open loaded rather than the state at this point.
  const auto reportRows = [](const TBdoReportTab* ATab) {
    return [ATab] {
      QStringList rows;
      for (const TBdoReportInfo& report : ATab->Reports())
        rows << report.ReportId;
      return rows;
    };
  };
  const std::vector<TList> lists = {
      {"annual reports", "POST", TFakeBdoReports::ReportPath(BdoReportApiPath::ReportList), "reports",
       "reportId", &annual, [&annual] { annual.LoadReports(); }, reportRows(annual.ReportTab())},
      {"product reports", "POST", TFakeBdoProductReports::Path(BdoProductReportApiPath::ReportList),
       "PaginatedProductReportsItems", "ReportId", Form.get(), [this] { Tab->FLoadButton->click(); },
       reportRows(Tab)},
      {"offices", "GET", TFakeBdoReports::ProductPath(BdoReportApiPath::MarshallOffices), "PaginatedPage",
       "Id", Form.get(), [this] { Tab->FOfficesButton->click(); },
       [this] {
         QStringList rows;
         for (const TBdoOffice& office : Tab->Offices())
           rows << office.Id;
         return rows;
       }},
  };
  // The expected ids in register order, numbered 1 to 120. The record maker given to
  // FakeServePages must use the same FakeGuid arguments, or no list would match.
  QStringList whole;
  for (int i = 0; i < count; ++i)
    whole << QString::fromStdString(FakeGuid(i + 1, 0x52));
  int tried = 0;
  for (const TList& list : lists) {
    // Copied to strings that the callbacks below capture by value, so they do not depend on these
    // loop variables while the server answers.
    const std::string idMember = list.IdMember;
    const std::string container = list.Container;
    for (const int first : {1, 0}) {
      Server.SetFirstPageIndex(first);
      for (const TFakePageVariant& variant :
           first == 1 ? FakePageVariants(pages) : FakeWindowVariantsFromZero(pages)) {
        const std::string what =
            std::string(list.Name) + ", pages from " + std::to_string(first) + ", " + variant.Name;
        FakeServePages(
            Server, list.Method, list.Path, count,
            [idMember](int i) {
              return TFakeJson{{idMember, FakeGuid(i + 1, 0x52)}};
            },
            variant,
            [container](TFakeJson APage) {
              return TFakeJson{{container, std::move(APage)}};
            },
            false);
        // Done before each Open, so that a page base kept from an earlier read cannot decide this
        // one; the register's first index changes between the rounds.
        ForgetBdoPageBases();
        list.Open();
        ++tried;
        TFakeShownList shown;
        shown.Rows = list.Rows();
        shown.Status = list.Window->StatusText();
        // Both the warning state and the words are required here. The colour is taken separately
        // from the label's palette, so a warning shown in the wrong colour can be told apart.
        shown.SaysIncomplete = list.Window->StatusIsWarning() && shown.Status.contains(u"jest niepełna");
        shown.InIncompleteColour =
            list.Window->StatusLabel()->palette().color(QPalette::WindowText) == WarningTextColor();
        // An incomplete list is a warning and never an error, whichever variant was served.
        EXPECT_FALSE(list.Window->StatusIsError()) << what << ": " << shown.Status.toStdString();
        // An empty judgement means the shown list fits the variant; otherwise its text appears in
        // the failure, beside the list, base and variant named in what.
        EXPECT_EQ(FakeListJudgement(variant, shown, whole), "") << what;
      }
    }
  }
  // The last round left the server counting from 0, so the index is set back to 1.
  Server.SetFirstPageIndex(1);
  // Guards against a pass with few or no variants, since an empty set would run no check above.
  // Over three lists, more than 80 reads means at least 27 a list on average.
  EXPECT_GT(tried, 80);
}

} // namespace WASTRIX_TEST_UNIT
