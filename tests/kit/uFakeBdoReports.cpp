#include "uFakeBdoReports.h"

#include "uFakeBdoFlow.h"

#include <algorithm>
#include <tuple>

namespace {

const char* const ReportApi = "/manufacturingreportapi";

// Turns "01.11.Z" into "0111Z", so that the Pkd search finds symbols typed with or without dots.
// std::remove only moves the kept characters forward; erase then cuts off the leftover tail.
std::string WithoutDots(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  return text;
}

// A status with no Polish name here comes back unchanged, so a test can set any text and still see
// it in the header.
std::string StatusName(const std::string& status) {
  if (status == "Draft")
    return "Wersja robocza";
  if (status == "Submitted")
    return "Złożone";
  return status;
}

// One page of a list, with the index and size taken from the query or from
// the body's "paginationParameters", its pages counted from `first`; the
// page's members in `casing`.
TFakeJson Page(const TFakeJson& all, int index, int size, TFakeCasing casing, int first) {
  const int count = static_cast<int>(all.size());
  const TFakePageSpan span = FakePageSpan(count, index, size, first);
  TFakeJson items = TFakeJson::array();
  // The span is half-open: End itself is not taken, and Begin equal to End gives a page with empty
  // Items.
  for (int i = span.Begin; i < span.End; ++i)
    items.push_back(all[static_cast<std::size_t>(i)]);
  return FakeRecased(TFakeJson{{"Items", items},
                               {"PageNumber", span.Number},
                               {"TotalPagesNumber", span.Pages},
                               {"TotalResultNumber", count},
                               {"HasPreviousPage", span.HasPrevious},
                               {"HasNextPage", span.HasNext}},
                     casing);
}

TFakeJson QueryPage(const TFakeHttpRequest& request, const TFakeJson& all, TFakeCasing casing, int first) {
  // An absent parameter becomes -1 for the index and 0 for the size, and these go on to the page
  // calculation as they are. Text that does not begin with a number makes std::stoi throw.
  const auto number = [&](const char* name, int none) {
    const std::string text = request.Param(name);
    return text.empty() ? none : std::stoi(text);
  };
  return Page(all, number("PaginationParameters.Page.Index", -1), number("PaginationParameters.Page.Size", 0),
              casing, first);
}

// The report that the request's bearer token opens; nullptr when none does.
TFakeBdoReport* ReportOf(const TFakeHttpRequest& request, TFakeBdoReportState& state) {
  const std::string authorization = request.Header("Authorization");
  const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0)
    return nullptr;
  // A token leads to an id, not straight to a report, so it goes on working when the Reports
  // vector grows and moves its elements.
  const auto token = state.Tokens.find(authorization.substr(prefix.size()));
  return token == state.Tokens.end() ? nullptr : state.Find(token->second);
}

TFakeJson* FindById(TFakeJson& list, const char* idName, const std::string& id) {
  for (TFakeJson& item : list)
    if (FakeStr(item, idName) == id)
      return &item;
  return nullptr;
}

// Asking again for the same report gives a further token, and the earlier ones go on opening it.
std::string IssueToken(TFakeBdoReportState& state, const std::string& reportId) {
  const std::string token = "report-token-" + std::to_string(++state.IssuedTokens);
  state.Tokens[token] = reportId;
  return token;
}

} // namespace

// ---------------------------------------------------------------------------
// State

TFakeBdoReport* TFakeBdoReportState::Find(const std::string& reportId) {
  for (TFakeBdoReport& report : Reports)
    if (report.ReportId == reportId)
      return &report;
  return nullptr;
}

std::string TFakeBdoReportState::NewId() {
  std::string digits = std::to_string(++IssuedIds);
  // Pads to twelve digits, so 42 becomes "000000000042". One counter numbers reports, section
  // entries and wastes alike, so ids made here do not repeat across those kinds. The report number
  // is cut from behind the 24-character prefix, which must keep its length.
  digits.insert(0, 12 - std::min<std::size_t>(12, digits.size()), '0');
  return "5e0c7a2b-0d1e-4f20-8a3b-" + digits;
}

// ---------------------------------------------------------------------------
// The object

TFakeBdoReports::TFakeBdoReports(TFakeBdoServer& server) : FServer(server) { InstallRoutes(); }

void TFakeBdoReports::Edit(const std::function<void(TFakeBdoReportState&)>& edit) {
  FServer.Edit([&](TFakeBdoState&) { edit(FState); });
}

TFakeBdoReportState TFakeBdoReports::State() const {
  TFakeBdoReportState copy;
  // The copy is made inside the server's Edit, so no request can change the state halfway through.
  FServer.Edit([&](TFakeBdoState&) { copy = FState; });
  return copy;
}

std::string TFakeBdoReports::AddReport(int year, const std::string& status) {
  std::string id;
  Edit([&](TFakeBdoReportState& state) {
    TFakeBdoReport report;
    // Only id, year and status are set. The office stays empty, so the header shows an empty
    // office name until a test fills it in through Edit.
    report.ReportId = id = state.NewId();
    report.Year = year;
    report.Status = status;
    state.Reports.push_back(report);
  });
  return id;
}

TFakeBdoReport TFakeBdoReports::Report(const std::string& reportId) const {
  // The pointer leads into this local copy, so the result must be returned by value. An unknown id
  // gives a default report.
  TFakeBdoReportState state = State();
  const TFakeBdoReport* report = state.Find(reportId);
  return report ? *report : TFakeBdoReport();
}

// The routes are registered through these two functions, so tests that build their paths with them
// follow a changed base.
std::string TFakeBdoReports::ReportPath(const std::string& path) { return ReportApi + path; }
std::string TFakeBdoReports::ProductPath(const std::string& path) { return FakeProductReportApi + path; }

// ---------------------------------------------------------------------------
// Routes

void TFakeBdoReports::InstallRoutes() {
  TFakeBdoReportState& s = FState;
  // A route of the open report: 401 without a report token.
  const auto reportRoute =
      [this,
       &s](const std::string& method, const std::string& path,
           std::function<TFakeHttpAnswer(const TFakeHttpRequest&, TFakeBdoReport&, TFakeBdoState&)> route) {
        FServer.AddRegisterRoute(
            method, ReportPath(path),
            [&s, route](const TFakeHttpRequest& request, TFakeBdoState& state) {
              // Looked up on each request, since reports may have moved in memory since the last
              // one. The route itself can then count on an open report.
              TFakeBdoReport* report = ReportOf(request, s);
              return report ? route(request, *report, state)
                            : TFakeHttpAnswer::Message(401, "Brak autoryzacji sprawozdania.");
            },
            false);
      };
  const auto keysRoute =
      [this](const std::string& path,
             std::function<TFakeHttpAnswer(const TFakeJson&, const TFakeBdoState&)> route) {
        FServer.AddRegisterRoute(
            "POST", ReportPath(path),
            [route](const TFakeHttpRequest& request, TFakeBdoState& state) {
              const TFakeJson body = request.Json();
              if (!state.FindClient(FakeStr(body, "clientId"), FakeStr(body, "clientSecret")))
                return TFakeHttpAnswer::Message(401, "Nieprawidłowe dane uwierzytelniające.");
              return route(body, state);
            },
            false);
      };
  const auto info = [&s](const TFakeBdoReport& report) {
    // An office id that is not in the list leaves the name empty, not null. If an id occurs twice,
    // the later office gives the name.
    std::string office;
    for (const TFakeJson& item : s.Offices)
      if (FakeStr(item, "Id") == report.OfficeId)
        office = FakeStr(item, "OfficeName");
    TFakeJson out{{"reportId", report.ReportId},
                  {"businessId", "WO/" + std::to_string(report.Year) + "/" + report.ReportId.substr(24)},
                  {"year", std::to_string(report.Year)},
                  {"reportStatus", report.Status},
                  {"reportStatusName", StatusName(report.Status)},
                  {"publicAdministrationUnitName", office},
                  {"submittedAt", nullptr},
                  {"reportTypeName", "Sprawozdanie o wytwarzanych odpadach"}};
    if (!report.SubmittedAt.empty())
      out["submittedAt"] = report.SubmittedAt;
    return out;
  };

  // Keys and tokens.
  keysRoute(
      "/Reporting/v1/Auth/getReportList", [&s, info](const TFakeJson& body, const TFakeBdoState& state) {
        // A missing year counts as 0 and lists all years. The filter runs before paging, so the
        // total and page numbers cover only matching reports.
        const int year = body.value("year", 0);
        TFakeJson all = TFakeJson::array();
        for (auto it = s.Reports.rbegin(); it != s.Reports.rend(); ++it) // newest first
          if (year == 0 || it->Year == year)
            all.push_back(info(*it));
        const auto [index, size] = FakePageOf(body);
        return TFakeHttpAnswer::Json(
            200, TFakeJson{{"reports", Page(all, index, size, TFakeCasing::Camel, state.FirstPageIndex)}});
      });
  keysRoute("/Reporting/v1/Auth/generateExistingReportAccessToken",
            [&s](const TFakeJson& body, const TFakeBdoState&) {
              const std::string id = FakeStr(body, "reportId");
              if (!s.Find(id))
                return TFakeHttpAnswer::Message(404, "Nie znaleziono sprawozdania.");
              return TFakeHttpAnswer::Json(200, TFakeJson{{"AccessToken", IssueToken(s, id)}});
            });
  keysRoute("/Reporting/v1/Auth/generateNewReportAccessToken",
            [&s](const TFakeJson& body, const TFakeBdoState&) {
              if (FakeStr(body, "companyId") != s.CompanyId)
                return TFakeHttpAnswer::Message(403, "Brak uprawnień do firmy.");
              // The office must be in the state's Offices, so a test has to fill that list before
              // a report can be created. Both checks precede NewId, so a refused request uses up
              // no id.
              if (!FindById(s.Offices, "Id", FakeStr(body, "publicAdministrationUnitId")))
                return TFakeHttpAnswer::Message(400, "Nieznany urząd marszałkowski.");
              TFakeBdoReport report;
              report.ReportId = s.NewId();
              report.Year = body.value("year", 0);
              report.OfficeId = FakeStr(body, "publicAdministrationUnitId");
              report.Email = FakeStr(body, "businessEmail");
              report.Phone = FakeStr(body, "businessPhone");
              s.Reports.push_back(report);
              return TFakeHttpAnswer::Json(200, TFakeJson{{"AccessToken", IssueToken(s, report.ReportId)}});
            });

  // The marshal offices, with the token of a place of business.
  FServer.AddRegisterRoute(
      "GET", ProductPath("/ProductReport/Dictionary/v1/PublicAdministrationUnit/MarshallOffice"),
      [&s](const TFakeHttpRequest& request, TFakeBdoState& state) {
        // This route is registered without reportRoute, so the handler looks for no report token.
        // Its page has capitalised member names, unlike the lists of a report.
        return TFakeHttpAnswer::Json(
            200, TFakeJson{{"PaginatedPage",
                            QueryPage(request, s.Offices, TFakeCasing::Pascal, state.FirstPageIndex)}});
      });

  reportRoute("GET", "/WoReport/v1/WoReport/header",
              [info](const TFakeHttpRequest&, TFakeBdoReport& report, TFakeBdoState&) {
                return TFakeHttpAnswer::Json(200, info(report));
              });

  reportRoute("GET", "/WoReport/Dictionary/v1/Pkd/search",
              [&s](const TFakeHttpRequest& request, TFakeBdoReport&, TFakeBdoState&) {
                const std::string query = FakeLower(request.Param("query"));
                TFakeJson out = TFakeJson::array();
                for (const TFakeJson& pkd : s.Pkd) {
                  const std::string symbol = FakeLower(FakeStr(pkd, "symbol"));
                  // One hit is enough: in the symbol as written, in the symbol without dots, or in
                  // the description. The query "0111z" finds "01.11.Z" by the second test only. An
                  // empty query is found in any text, so it returns the whole list, and so does a
                  // query of dots alone.
                  if (symbol.find(query) != std::string::npos ||
                      WithoutDots(symbol).find(WithoutDots(query)) != std::string::npos ||
                      FakeLower(FakeStr(pkd, "description")).find(query) != std::string::npos)
                    out.push_back(pkd);
                }
                return TFakeHttpAnswer::Json(200, out);
              });

  // Section I.
  reportRoute("GET", "/WoReport/v1/WoSection1T1",
              [](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState& state) {
                return TFakeHttpAnswer::Json(
                    200, TFakeJson{{"woAssignedEups", QueryPage(request, report.Section1, TFakeCasing::Camel,
                                                                state.FirstPageIndex)}});
              });
  reportRoute("POST", "/WoReport/v1/WoSection1T1/AssignedEup",
              [&s](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState& state) {
                TFakeJson body = request.Json();
                const std::string eupId = FakeStr(body, "eupId");
                // The token alone is not enough: the body must also name the report that the token
                // opens.
                if (FakeStr(body, "woReportId") != report.ReportId || eupId.empty())
                  return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane działu I.");
                if (FindById(report.Section1, "eupId", eupId))
                  return TFakeHttpAnswer::Message(400,
                                                  "Miejsce prowadzenia działalności jest już w dziale I.");
                // The whole body is kept, so whatever members the client sent come back in the
                // GET. The id and name are set after the copy and replace any the client sent
                // under those names.
                TFakeJson entry = body;
                entry["woSection1T1AssignedEupId"] = s.NewId();
                const TFakeJson* eup = state.FindEup(eupId);
                // A place the server does not know is not refused; its entry just gets an empty
                // name.
                entry["eupName"] = eup ? eup->value("Name", "") : std::string();
                report.Section1.push_back(entry);
                return TFakeHttpAnswer::Json(
                    200, TFakeJson{{"woSection1T1AssignedEupId", entry["woSection1T1AssignedEupId"]}});
              });
  reportRoute("PUT", "/WoReport/v1/WoSection1T1/AssignedEup",
              [](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState& state) {
                const TFakeJson body = request.Json();
                TFakeJson* entry = FindById(report.Section1, "woSection1T1AssignedEupId",
                                            FakeStr(body, "woSection1T1AssignedEupId"));
                if (!entry)
                  return TFakeHttpAnswer::Message(404, "Nie znaleziono miejsca w dziale I.");
                // What the body leaves out, but for the entry's own place and
                // report, is lost where the register clears it.
                if (state.UpdateMode == TFakeUpdateMode::ClearsWhatItLeavesOut)
                  for (auto& [name, value] : entry->items())
                    if (!body.contains(name) && name != "woReportId" && name != "eupId" && name != "eupName")
                      value = nullptr;
                // Runs after the clearing, so written values survive it. In the other update mode,
                // members left out keep their old values. The entry's own id is not cleared,
                // because the body had to carry it to find the entry.
                for (const auto& [name, value] : body.items())
                  (*entry)[name] = value;
                return TFakeHttpAnswer::Empty(200);
              });

  // Section XI.
  reportRoute("GET", "/WoReport/v1/WoSection11T1",
              [&s](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState& state) {
                TFakeJson items = TFakeJson::array();
                for (const TFakeJson& entry : report.Section11) {
                  // The list is a summary: it gives the entry's id and the name of the place, but
                  // neither the wastes nor the flags. A test sees those through Report.
                  TFakeJson item{{"woSection11T1ProducedWasteInformationId",
                                  entry.value("woSection11T1ProducedWasteInformationId", "")},
                                 {"eupName", entry.value("eupName", "")}};
                  if (s.Section11CarriesAssignment)
                    item["woSection1T1AssignedEupId"] = entry.value("woSection1T1AssignedEupId", "");
                  items.push_back(item);
                }
                return TFakeHttpAnswer::Json(
                    200, TFakeJson{{"woSection11T1ProducedWasteInformation",
                                    QueryPage(request, items, TFakeCasing::Camel, state.FirstPageIndex)}});
              });
  reportRoute("DELETE", "/WoReport/v1/WoSection11T1/ProducedWasteInformation",
              [](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState&) {
                const std::string id = request.Param("woSection11T1ProducedWasteInformationId");
                auto& list = report.Section11;
                for (auto it = list.begin(); it != list.end(); ++it)
                  if (FakeStr(*it, "woSection11T1ProducedWasteInformationId") == id) {
                    // Erasing invalidates the iterator, so the handler has to return here instead
                    // of continuing the loop.
                    list.erase(it);
                    return TFakeHttpAnswer::Empty(200);
                  }
                return TFakeHttpAnswer::Message(404, "Nie znaleziono wpisu działu XI.");
              });
  reportRoute("POST", "/WoReport/v1/WoSection11T1/ProducedWasteInformation",
              [&s](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState&) {
                const TFakeJson body = request.Json();
                // The place is sought in this report's own section I, so it must have been
                // assigned there first; an id from another report gets 400.
                const TFakeJson* place = FindById(report.Section1, "woSection1T1AssignedEupId",
                                                  FakeStr(body, "woSection1T1AssignedEupId"));
                if (FakeStr(body, "woReportId") != report.ReportId || !place)
                  return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane działu XI.");
                TFakeJson entry = body;
                entry["woSection11T1ProducedWasteInformationId"] = s.NewId();
                entry["eupName"] = place->value("eupName", "");
                entry["inInstallation"] = TFakeJson::array();
                entry["outsideInstallation"] = TFakeJson::array();
                report.Section11.push_back(entry);
                return TFakeHttpAnswer::Json(200,
                                             TFakeJson{{"woSection11T1ProducedWasteInformationId",
                                                        entry["woSection11T1ProducedWasteInformationId"]}});
              });
  for (const auto& [kind, list, flag] :
       {std::tuple{"WasteProducedInInstallation", "inInstallation", "areWasteProducedInInstallation"},
        std::tuple{"WasteProducedOutsideInstallation", "outsideInstallation",
                   "areWasteProducedOutsideInstallation"}}) {
    // Both kinds of waste get the same pair of routes, differing in path, list and flag. The names
    // are copied into strings of their own because the handlers outlive the loop.
    const std::string base = std::string("/WoReport/v1/WoSection11T1/ProducedWasteInformation/") + kind;
    const std::string listName = list;
    const std::string flagName = flag;
    reportRoute("POST", base,
                [&s, listName](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState&) {
                  TFakeJson body = request.Json();
                  TFakeJson* entry = FindById(report.Section11, "woSection11T1ProducedWasteInformationId",
                                              FakeStr(body, "woSection11T1ProducedWasteInformationId"));
                  if (!entry || !body.contains("wasteCodeId"))
                    return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane odpadu.");
                  // The parent's id served only to find the entry and is not stored with the
                  // waste. The new id replaces any "id" the client sent.
                  body.erase("woSection11T1ProducedWasteInformationId");
                  const std::string id = s.NewId();
                  body["id"] = id;
                  (*entry)[listName].push_back(body);
                  return TFakeHttpAnswer::Json(200, TFakeJson{{"id", id}});
                });
    reportRoute("PUT", base + "/Info",
                [flagName](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState&) {
                  const TFakeJson body = request.Json();
                  TFakeJson* entry = FindById(report.Section11, "woSection11T1ProducedWasteInformationId",
                                              FakeStr(body, "woSection11T1ProducedWasteInformationId"));
                  // Only the flag of this route's own kind is read; other members are ignored.
                  // Adding a waste does not set the flag, and setting the flag does not touch the
                  // list.
                  if (!entry || !body.contains(flagName))
                    return TFakeHttpAnswer::Message(400, "Nieprawidłowe dane działu XI.");
                  (*entry)[flagName] = body[flagName];
                  return TFakeHttpAnswer::Empty(200);
                });
  }

  // Submission and receipt.
  reportRoute("PUT", "/WoReport/v1/WoReport/ReportMachineStateWoCommand",
              [](const TFakeHttpRequest& request, TFakeBdoReport& report, TFakeBdoState&) {
                const TFakeJson body = request.Json();
                if (FakeStr(body, "reportId") != report.ReportId || FakeStr(body, "status") != "Submitted")
                  return TFakeHttpAnswer::Message(400, "Nieprawidłowe polecenie.");
                // Refusal by the register's rules is still a 200, with the codes in the body, and
                // the report keeps its status. A wrong command gets 400 before the codes are
                // looked at.
                if (!report.SubmitErrors.empty())
                  return TFakeHttpAnswer::Json(200, TFakeJson{{"errorCodes", report.SubmitErrors}});
                report.Status = "Submitted";
                report.SubmittedAt = "2025-03-10T12:30:00.000+01:00";
                return TFakeHttpAnswer::Empty(200);
              });
  reportRoute("GET", "/WoReport/v1/WoReport/upo",
              [](const TFakeHttpRequest&, TFakeBdoReport& report, TFakeBdoState&) {
                // Only the status counts here, so a report that AddReport made as "Submitted" gets
                // its receipt without going through the submission route.
                if (report.Status != "Submitted")
                  return TFakeHttpAnswer::Message(400, "Sprawozdanie nie zostało złożone.");
                return TFakeHttpAnswer::PdfBase64(FakePdfBytes());
              });
}
