/*
 * Answers product report requests from reports kept in memory, through handlers registered when
 * the object is constructed. A client posts its API keys, which are checked against the server's
 * clients, and gets a token for an existing or a newly created report. The other routes turn that
 * token back into a report, then read or change its company types, tables and status, up to the
 * receipt, which needs a submitted report. Tests reach the same state through Edit and State,
 * which run inside the server's Edit.
 */
#include "uFakeBdoProductReport.h"

#include "uFakeBdoFlow.h"

#include <algorithm>

namespace {

// These paths are used twice: as the route below the API base and as the table's key in a report's
// Tables. Where the two uses differ, GET and PUT answer 404.
const char* const Table2 = "/ProductReport/v1/ProdSection2t2";
const char* const Table4 = "/ProductReport/v1/ProdSection2t4";
const char* const Table51 = "/ProductReport/v1/ProdSection2t51";
const char* const Table7 = "/ProductReport/v1/ProdSection2t7";
const char* const Table81 = "/ProductReport/v1/ProdSection2t81";

// The pointer leads into state.Reports, so it holds only until that vector changes size. It is
// null for a header without the prefix, an unknown token, or a token whose report is gone.
TFakeBdoProductReport* ReportOf(const TFakeHttpRequest& request, TFakeBdoProductReportState& state) {
  const std::string authorization = request.Header("Authorization");
  const std::string prefix = "Bearer ";
  // A search backwards from position 0 can match only at the start, so this is a starts-with test,
  // and a case-sensitive one.
  if (authorization.rfind(prefix, 0) != 0)
    return nullptr;
  const auto token = state.Tokens.find(authorization.substr(prefix.size()));
  return token == state.Tokens.end() ? nullptr : state.Find(token->second);
}

std::string IssueToken(TFakeBdoProductReportState& state, const std::string& reportId) {
  const std::string token = "product-token-" + std::to_string(++state.IssuedTokens);
  state.Tokens[token] = reportId;
  return token;
}

TFakeJson Info(const TFakeBdoProductReport& report) {
  const std::string year = std::to_string(report.Year);
  TFakeJson out{{"ReportId", report.ReportId},
                {"ReportNumber", "PR/" + year + "/" + report.ReportId.substr(24)},
                {"ReportPeriod", year + "-01-01 - " + year + "-12-31"},
                {"Status", report.Status},
                {"StatusName", report.Status == "Submitted" ? "Złożone" : "Wersja robocza"},
                {"PublicAdministrationUnit", nullptr},
                {"DateOfSubmission", nullptr},
                {"ReportType", "Sprawozdanie o produktach w opakowaniach"},
                {"ReportInfo", {{"CanEdit", report.Status != "Submitted"}}}};
  if (!report.OfficeId.empty())
    out["PublicAdministrationUnit"] = "Urząd Marszałkowski Województwa Mazowieckiego";
  if (!report.SubmittedAt.empty())
    out["DateOfSubmission"] = report.SubmittedAt;
  return out;
}

TFakeJson Row(const std::string& code, const std::string& description, TFakeJson members) {
  TFakeJson row{{"SectionCode", code}, {"SectionDescription", description}, {"SectionIs", false}};
  for (const auto& [name, value] : members.items())
    row[name] = value;
  return row;
}

// The written rows into the register's rows of the same section code; false
// for a row the table does not have.
bool MergeRows(TFakeJson& rows, const TFakeJson& written) {
  if (!rows.is_array() || !written.is_array())
    return false;
  for (const TFakeJson& row : written) {
    if (!row.is_object() || !row.contains("SectionCode"))
      return false;
    // Codes are compared as whole JSON values, so "7.1" does not find the row "7.10".
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TFakeJson& own) {
      return own.is_object() && own.value("SectionCode", TFakeJson()) == row["SectionCode"];
    });
    // Rows before the unknown one are merged by now, so a false result can leave the list partly
    // changed. Callers must work on a copy.
    if (it == rows.end())
      return false;
    // Members the written row leaves out keep their values, but a nested one is replaced whole: a
    // "Data" with only TotalMass drops the other masses of that row. If two written rows share a
    // code, the later one wins.
    for (const auto& [name, value] : row.items())
      (*it)[name] = value;
  }
  return true;
}

// A table's written body applied to the table as the register keeps it.
bool ApplyTable(const std::string& path, TFakeJson& table, const TFakeJson& body) {
  if (!body.is_object())
    return false;
  if (path == Table51) {
    // This table is written in four parts and read under other names: Put1 goes into
    // GetProdSection2t511Result, Put4 into GetProdSection2t514Result. All four parts are required,
    // even if only one has changes.
    for (int n = 1; n <= 4; ++n) {
      const TFakeJson put = body.value("Put" + std::to_string(n), TFakeJson());
      TFakeJson& own = table["GetProdSection2t51" + std::to_string(n) + "Result"];
      if (!put.is_object() || !put.contains("Item") || !put.contains("Items") ||
          !MergeRows(own["Headers"], TFakeJson::array({put["Item"]})) ||
          !MergeRows(own["Items"], put["Items"]))
        return false;
    }
    // Unlike a member left out of a row, a missing flag is not kept but becomes null.
    table["IsBenefit"] = body.value("IsBenefit", TFakeJson());
    return true;
  }
  // A list is demanded only where the table has it: Table7 needs Items, Headers and Footers,
  // Table4 just Items. A demanded list that is missing arrives as null and is refused; an empty
  // array passes.
  for (const char* list : {"Items", "Headers", "Footers"})
    if (table.contains(list) && !MergeRows(table[list], body.value(list, TFakeJson())))
      return false;
  if (path == Table2) {
    // The counts stand at the root of the written body, but under Item.Sum in what a GET answers.
    // A missing one is stored as null.
    table["Item"]["Sum"]["Count15"] = body.value("Count15", TFakeJson());
    table["Item"]["Sum"]["Count30"] = body.value("Count30", TFakeJson());
    table["SectionIs"] = body.value("SectionIs", TFakeJson());
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// State

TFakeBdoProductReport* TFakeBdoProductReportState::Find(const std::string& reportId) {
  for (TFakeBdoProductReport& report : Reports)
    if (report.ReportId == reportId)
      return &report;
  return nullptr;
}

std::string TFakeBdoProductReportState::NewId() {
  std::string digits = std::to_string(++IssuedIds);
  // Pads to twelve digits: 7 gets eleven zeros and becomes "000000000007". The min keeps the
  // unsigned subtraction from wrapping on longer texts. Info cuts the digits off again, so the
  // prefix must keep its 24 characters.
  digits.insert(0, 12 - std::min<std::size_t>(12, digits.size()), '0');
  return "6f1d8b3c-1e2f-4a31-9b4c-" + digits;
}

std::map<std::string, TFakeJson> TFakeBdoProductReports::SmallTables() {
  const TFakeJson mass2{{"Data",
                         {{"HighestMass", nullptr},
                          {"DangerClass", nullptr},
                          {"ExceededMaxMass", false},
                          {"DangerMass", 0},
                          {"SingleUseMass", 0},
                          {"MultipleUseMass", 0},
                          {"TotalMass", 0}}}};
  // The pairs are spelled out as arrays because the JSON library reads a braced list of string
  // pairs as an object, and kind[0] and kind[1] below need arrays.
  const TFakeJson kinds = TFakeJson::array({TFakeJson::array({"1", "Opakowania z tworzyw sztucznych"}),
                                            TFakeJson::array({"2", "Opakowania z papieru i tektury"}),
                                            TFakeJson::array({"3", "Opakowania z tekstyliów"}),
                                            TFakeJson::array({"9", "Razem"})});
  // Makes one row for each kind, its code being prefix plus number: "2." gives 2.1, 2.2, 2.3 and
  // 2.9.
  const auto rows = [&](const std::string& prefix, const TFakeJson& members) {
    TFakeJson out = TFakeJson::array();
    for (const TFakeJson& kind : kinds)
      out.push_back(Row(prefix + kind[0].get<std::string>(), kind[1].get<std::string>(), members));
    return out;
  };
  std::map<std::string, TFakeJson> tables;
  tables[Table2] = {{"Item", {{"Sum", {{"Count15", 0}, {"Count30", 0}}}}},
                    {"Items", rows("2.", mass2)},
                    {"SectionIs", false}};
  TFakeJson t51 = TFakeJson::object();
  for (int n = 1; n <= 4; ++n) {
    const std::string prefix = "5.1." + std::to_string(n) + ".";
    TFakeJson header{{"SectionCode", prefix + "0"}, {"MassA1", 0}, {"MassA2", 0}};
    header[n == 1 ? "MassA3" : "MassB1"] = 0;
    TFakeJson members{{"Mass1", 0}, {"Mass2", 0}};
    if (n == 1)
      members["Mass3"] = 0;
    // The name must match the one ApplyTable builds. Under another name it would find no Headers
    // array to merge into, and refuse the PUT.
    t51["GetProdSection2t51" + std::to_string(n) + "Result"] = {{"Headers", TFakeJson::array({header})},
                                                                {"Items", rows(prefix, members)}};
  }
  t51["IsBenefit"] = false;
  tables[Table51] = t51;
  // The extra braces make an array of one object. With one pair fewer, the members themselves
  // would become the array's elements.
  tables[Table7] = {
      {"Items", rows("7.", {{"Fee1", 0}, {"Fee2", 0}})},
      {"Headers", TFakeJson::array({{{"SectionCode", "7.0"}, {"Fee1", 0}, {"Fee2", 0}}})},
      {"Footers",
       TFakeJson::array({{{"SectionCode", "7.10"}, {"Fee1", 0}, {"Fee2", 0}, {"SectionIs", false}}})}};
  tables[Table81] = {{"Items", TFakeJson::array({{{"SectionCode", "8.1.1"},
                                                  {"Funds1", 0},
                                                  {"Funds2", 0},
                                                  {"Funds3", 0},
                                                  {"Desc", nullptr},
                                                  {"SectionIs", false}}})}};
  const TFakeJson counts{{"Count15", 0}, {"Count30", 0}, {"CountOthers", 0}};
  tables[Table4] = {
      {"Items", TFakeJson::array({Row("4.1", "Torby nabyte", counts),
                                  Row("4.2", "Torby wydane klientom", counts), Row("4.3", "", counts)})}};
  return tables;
}

// ---------------------------------------------------------------------------
// The object

TFakeBdoProductReports::TFakeBdoProductReports(TFakeBdoServer& server) : FServer(server) { InstallRoutes(); }

void TFakeBdoProductReports::Edit(const std::function<void(TFakeBdoProductReportState&)>& edit) {
  FServer.Edit([&](TFakeBdoState&) { edit(FState); });
}

// Returns a full copy, so a test can inspect it while requests go on changing the original.
TFakeBdoProductReportState TFakeBdoProductReports::State() const {
  TFakeBdoProductReportState copy;
  FServer.Edit([&](TFakeBdoState&) { copy = FState; });
  return copy;
}

std::string TFakeBdoProductReports::AddReport(int year, const std::string& status) {
  std::string id;
  Edit([&](TFakeBdoProductReportState& state) {
    TFakeBdoProductReport report;
    // The id leaves the callback through the captured variable. A report added as "Submitted"
    // still has an empty SubmittedAt, so its DateOfSubmission is null.
    report.ReportId = id = state.NewId();
    report.Year = year;
    report.Status = status;
    report.Tables = SmallTables();
    state.Reports.push_back(report);
  });
  return id;
}

TFakeBdoProductReport TFakeBdoProductReports::Report(const std::string& reportId) const {
  // The lookup runs on a local copy, so the pointer stays valid until the result is copied out. An
  // unknown id gives a default report with an empty ReportId.
  TFakeBdoProductReportState state = State();
  const TFakeBdoProductReport* report = state.Find(reportId);
  return report ? *report : TFakeBdoProductReport();
}

std::string TFakeBdoProductReports::Path(const std::string& path) { return FakeProductReportApi + path; }

// ---------------------------------------------------------------------------
// Routes

void TFakeBdoProductReports::InstallRoutes() {
  // The handlers go on using this reference after the method returns, so the object must stay
  // where it was built.
  TFakeBdoProductReportState& s = FState;
  using TReportRoute = std::function<TFakeHttpAnswer(const TFakeHttpRequest&, TFakeBdoProductReport&)>;
  const auto reportRoute = [this, &s](const std::string& method, const std::string& path,
                                      TReportRoute route) {
    FServer.AddRegisterRoute(
        method, Path(path),
        [&s, route](const TFakeHttpRequest& request, TFakeBdoState&) {
          TFakeBdoProductReport* report = ReportOf(request, s);
          return report ? route(request, *report)
                        : TFakeHttpAnswer::Message(401, "Brak autoryzacji sprawozdania.");
        },
        false);
  };
  const auto keysRoute =
      [this](const std::string& path,
             std::function<TFakeHttpAnswer(const TFakeJson&, const TFakeBdoState&)> route) {
        FServer.AddRegisterRoute(
            "POST", Path(path),
            [route](const TFakeHttpRequest& request, TFakeBdoState& state) {
              // The keys come in the body, not in a header, and are checked before the route sees
              // anything else.
              const TFakeJson body = request.Json();
              if (!state.FindClient(FakeStr(body, "ClientId"), FakeStr(body, "ClientSecret")))
                return TFakeHttpAnswer::Message(401, "Nieprawidłowe dane uwierzytelniające.");
              return route(body, state);
            },
            false);
      };

  keysRoute("/Reporting/v1/Auth/getReportList", [&s](const TFakeJson& body, const TFakeBdoState& state) {
    const int year = body.value("Year", 0);
    TFakeJson all = TFakeJson::array();
    for (auto it = s.Reports.rbegin(); it != s.Reports.rend(); ++it) // newest first
      if (year == 0 || it->Year == year)
        all.push_back(Info(*it));
    const auto [index, size] = FakePageOf(body);
    const int count = static_cast<int>(all.size());
    // The year filter has already run, so page numbers and total count only the matching reports;
    // a missing Year matches all.
    const TFakePageSpan span = FakePageSpan(count, index, size, state.FirstPageIndex);
    TFakeJson items = TFakeJson::array();
    for (int i = span.Begin; i < span.End; ++i)
      items.push_back(all[static_cast<std::size_t>(i)]);
    TFakeJson container{{"Items", items},
                        {"PageNumber", span.Number},
                        {"TotalPagesNumber", span.Pages},
                        {"TotalResultNumber", count},
                        {"HasPreviousPage", span.HasPrevious}};
    // HasNextPage goes either to the root or into the container. It must be set before the
    // container is copied into the answer, or it would be lost there.
    TFakeJson answer = TFakeJson::object();
    (s.NextPageOnRoot ? answer : container)["HasNextPage"] = span.HasNext;
    answer["PaginatedProductReportsItems"] = container;
    return TFakeHttpAnswer::Json(200, answer);
  });
  keysRoute("/Reporting/v1/Auth/generateExistingReportAccessToken",
            [&s](const TFakeJson& body, const TFakeBdoState&) {
              const std::string id = FakeStr(body, "ReportId");
              if (!s.Find(id))
                return TFakeHttpAnswer::Message(404, "Nie znaleziono sprawozdania.");
              return TFakeHttpAnswer::Json(200, TFakeJson{{"AccessToken", IssueToken(s, id)}});
            });
  keysRoute("/Reporting/v1/Auth/generateNewReportAccessToken",
            [&s](const TFakeJson& body, const TFakeBdoState&) {
              if (FakeStr(body, "CompanyId") != s.CompanyId)
                return TFakeHttpAnswer::Message(403, "Brak uprawnień do firmy.");
              const TFakeJson types = body.value("CompanyTypes", TFakeJson());
              // Year must be a JSON integer, so "2024" in quotes gets 400. These checks precede
              // create, so a refused request uses up no id.
              if (FakeStr(body, "PublicAdministrationUnitId").empty() || !types.is_array() || types.empty() ||
                  !body.value("Year", TFakeJson()).is_number_integer())
                return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane sprawozdania.");
              const auto create = [&] {
                TFakeBdoProductReport report;
                report.ReportId = s.NewId();
                report.Year = body.value("Year", 0);
                report.OfficeId = FakeStr(body, "PublicAdministrationUnitId");
                report.Email = FakeStr(body, "BusinessEmail");
                report.Phone = FakeStr(body, "BusinessPhone");
                for (const TFakeJson& type : types)
                  report.CompanyTypes.push_back(type.is_string() ? type.get<std::string>() : std::string());
                report.Tables = SmallTables();
                s.Reports.push_back(report);
                return report.ReportId;
              };
              // The requested report comes first. With CreatedAlongside at 2, two more take the
              // next ids and stand before it in the newest-first list, while the token still opens
              // the requested one.
              const std::string id = create();
              for (int i = 0; i < s.CreatedAlongside; ++i)
                create();
              return TFakeHttpAnswer::Json(200, TFakeJson{{"AccessToken", IssueToken(s, id)}});
            });

  reportRoute("GET", "/ProductReport/v1/ProductReports/header",
              [](const TFakeHttpRequest&, TFakeBdoProductReport& report) {
                return TFakeHttpAnswer::Json(200, Info(report));
              });
  reportRoute("GET", "/ProductReport/v1/ProdSection1",
              [](const TFakeHttpRequest&, TFakeBdoProductReport& report) {
                TFakeJson list = TFakeJson::array();
                for (const std::string& type : report.CompanyTypes)
                  list.push_back({{"CompanyType", type}});
                return TFakeHttpAnswer::Json(200, TFakeJson{{"ProdSection1t2DtoList", list}});
              });
  reportRoute("PUT", "/ProductReport/v1/ProdSection1t2",
              [](const TFakeHttpRequest& request, TFakeBdoProductReport& report) {
                const TFakeJson items = request.Json().value("Items", TFakeJson());
                if (!items.is_array())
                  return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane działu I.");
                // The types are gathered aside, so one bad item refuses the whole body and the old
                // list stays. An empty Items array is accepted and clears the list.
                std::vector<std::string> types;
                for (const TFakeJson& item : items) {
                  const std::string type = FakeStr(item, "CompanyType");
                  if (type.empty())
                    return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane działu I.");
                  types.push_back(type);
                }
                report.CompanyTypes = types;
                return TFakeHttpAnswer::Empty(200);
              });

  for (const char* table : {Table2, Table4, Table51, Table7, Table81}) {
    const std::string path = table;
    reportRoute("GET", path, [path](const TFakeHttpRequest&, TFakeBdoProductReport& report) {
      const auto it = report.Tables.find(path);
      return it == report.Tables.end() ? TFakeHttpAnswer::Message(404, "Nie znaleziono tabeli.")
                                       : TFakeHttpAnswer::Json(200, it->second);
    });
    reportRoute("PUT", path, [path](const TFakeHttpRequest& request, TFakeBdoProductReport& report) {
      const auto it = report.Tables.find(path);
      if (it == report.Tables.end())
        return TFakeHttpAnswer::Message(404, "Nie znaleziono tabeli.");
      TFakeJson table = it->second; // a refused write changes nothing
      if (!ApplyTable(path, table, request.Json()))
        return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane tabeli.");
      it->second = table;
      return TFakeHttpAnswer::Empty(200);
    });
  }

  reportRoute("PUT", "/ProductReport/v1/ProdReportStatusManagementController",
              [](const TFakeHttpRequest& request, TFakeBdoProductReport& report) {
                const TFakeJson body = request.Json();
                if (FakeStr(body, "ReportId") != report.ReportId || FakeStr(body, "Status") != "Submitted")
                  return TFakeHttpAnswer::Message(400, "Nieprawidłowe polecenie.");
                // A refused submission is also a 200: only the codes in the body tell it apart,
                // and the status stays as it was. The codes persist until a test clears them.
                if (!report.SubmitErrors.empty())
                  return TFakeHttpAnswer::Json(200, TFakeJson{{"ErrorCodes", report.SubmitErrors}});
                report.Status = "Submitted";
                report.SubmittedAt = "2025-03-10T12:30:00.000+01:00";
                return TFakeHttpAnswer::Empty(200);
              });
  reportRoute("GET", "/ProductReport/v1/ProductReports/upo",
              [](const TFakeHttpRequest&, TFakeBdoProductReport& report) {
                // Goes by Status alone, so a report that AddReport made as "Submitted" has a
                // receipt too.
                if (report.Status != "Submitted")
                  return TFakeHttpAnswer::Message(400, "Sprawozdanie nie zostało złożone.");
                return TFakeHttpAnswer::PdfBase64(FakePdfBytes());
              });
}
