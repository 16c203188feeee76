/*
 * Talks to the register's report service: lists reports, opens or creates one, fills it, submits
 * it and fetches its UPO. Reports, OpenReport and NewReport identify the client by id and secret
 * in the request body; the last two store an access token in FToken and the report's id in
 * FReportId. Header, FillReport, Submit and Upo work on that open report, so one of the two has to
 * succeed first. Paged lists go through CollectBdoPages, and the readers' checks keep a malformed
 * answer from passing as an empty one.
 */
#include "uBdoReportApi.h"

#include "uAppText.h"
#include "uBdoHosts.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"
#include "uBdoTransport.h"

#include <QSet>

namespace {

QString ReportPath(const char* path) { return QString::fromLatin1(path); }

// Paging for lists read with GET; the list of reports is a POST and carries its paging in the body
// instead.
QString PagingQuery(int page) {
  return QStringLiteral("PaginationParameters.Page.Index=%1&PaginationParameters.Page.Size=%2")
      .arg(page)
      .arg(BdoPageSize);
}

// The object items of one page of the list under `listName` ("items" and
// "hasNextPage" in camelCase, the same members as every register page).
TBdoPageStep TakePage(const TBdoJson& answer, std::string_view listName, QList<TBdoJson>& out) {
  // Items are passed on as raw JSON, because CollectBdoPages is given BdoJsonRowId to find each
  // row's id by its member name. The callers convert them afterwards.
  return ReadPageItems(JsonObjectValue(answer, listName), out, [](const TBdoJson& item) { return item; });
}

TBdoReportInfo ReportInfoFromJson(const TBdoJson& object) {
  TBdoReportInfo info;
  info.ReportId = NormalizeBdoId(JsonStr(object, "reportId"));
  info.BusinessId = JsonStr(object, "businessId");
  info.Year = JsonInt(object, "year");
  // A code that is not in the status table reads as brsUnknown, while StatusText still holds the
  // register's own wording for it.
  info.Status = ReportStatusFromCode(JsonStr(object, "reportStatus"));
  info.StatusText = JsonStr(object, "reportStatusName");
  info.OfficeName = JsonStr(object, "publicAdministrationUnitName");
  info.SubmittedAt = JsonDateTime(object, "submittedAt");
  info.TypeName = JsonStr(object, "reportTypeName");
  return info;
}

QString WithoutDots(QString text) { return text.remove(QLatin1Char('.')); }

} // namespace

// A caller may hand in its own transport; without one an HTTP transport is created. The settings
// are normalised once here, and the other methods use FSettings as it is.
TBdoReportApi::TBdoReportApi(const TBdoSettings& settings, IBdoTransportPtr transport)
    : FTransport(transport ? std::move(transport) : std::make_shared<TBdoHttpTransport>()),
      FSettings(NormalizeBdoSettings(settings)) {}

// Every path goes under the configured base, so the report token never
// travels to another host.
TBdoHttpResponse TBdoReportApi::Exchange(TBdoHttpMethod method, const QString& path, const QString& body,
                                         bool withToken) {
  TBdoHttpRequest request;
  request.Method = method;
  request.Url = BdoManufacturingReportApiUrl(FSettings.Environment) + path;
  request.Body = body;
  // Calls made with the client id and secret in their body pass false. For the others a missing
  // token is reported before any request is sent.
  if (withToken) {
    if (FToken.isEmpty())
      throw EBdoError(QStringLiteral("Otwórz sprawozdanie w BDO (token sprawozdania) przed tą operacją."));
    request.BearerToken = FToken;
  }
  // The status of the response is not looked at here; each caller passes the response on to
  // TBdoApi::ParseBody, TBdoApi::CheckResponse or CheckSubmitErrors.
  return FTransport->Execute(request);
}

TBdoJson TBdoReportApi::ReadJson(TBdoHttpMethod method, const QString& path, const QString& body,
                                 const QString& operation, bool withToken) {
  return TBdoApi::ParseBody(Exchange(method, path, body, withToken), operation);
}

// For writes whose answer holds nothing the caller needs; the response is still checked, so a
// refused write raises.
void TBdoReportApi::Command(TBdoHttpMethod method, const QString& path, const QString& body,
                            const QString& operation) {
  TBdoApi::CheckResponse(Exchange(method, path, body, true), operation);
}

// The token alone is not enough: when NewReport gets a token but cannot tell which report is new,
// FToken is set and FReportId is empty, and work on the report has to be refused.
void TBdoReportApi::RequireOpenReport() const {
  if (FToken.isEmpty() || FReportId.isEmpty())
    throw EBdoError(QStringLiteral("Otwórz albo utwórz sprawozdanie w BDO."));
}

void TBdoReportApi::TakeToken(const TBdoJson& answer, const QString& operation) {
  // Cleared first, so an answer without a token leaves no token at all and the previous report's
  // token cannot be used by mistake.
  FToken.clear();
  FToken = ReportAccessToken(answer, operation);
}

QString ReportAccessToken(const TBdoJson& answer, const QString& operation) {
  const QString token = answer.is_object() ? JsonStr(answer, "AccessToken") : QString();
  if (token.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": brak tokena dostępu w odpowiedzi BDO."));
  return token;
}

// Finds the created report as the one id that is in the second list and not in the first. Before
// {A, B} and after {C, A, B} gives C, whatever the order; no new id or more than one raises, since
// picking one could open another user's report.
QString NewReportId(const QList<TBdoReportInfo>& before, const QList<TBdoReportInfo>& after,
                    const QString& operation) {
  QSet<QString> known;
  for (const TBdoReportInfo& report : before)
    known.insert(report.ReportId);
  QStringList added;
  // Rows without an id are passed over, and an id listed twice counts once, so a repeated row does
  // not look like two new reports.
  for (const TBdoReportInfo& report : after)
    if (!report.ReportId.isEmpty() && !known.contains(report.ReportId) && !added.contains(report.ReportId))
      added << report.ReportId;
  if (added.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": nowe sprawozdanie nie pojawiło się na "
                                                     "liście sprawozdań firmy - sprawdź je w BDO."));
  if (added.size() > 1)
    throw EBdoApiError(0, operation +
                              QStringLiteral(": na liście sprawozdań firmy pojawiło się więcej niż jedno "
                                             "nowe sprawozdanie (%1), być może utworzone w tym czasie przez "
                                             "innego użytkownika - nie wiadomo, które otworzyć; wybierz "
                                             "sprawozdanie z listy sprawozdań BDO.")
                                  .arg(added.size()));
  return added.first();
}

// A submission can be refused inside a response whose status is a success, as a list of error
// codes in the body. The status is therefore checked first and the body after it.
void CheckSubmitErrors(const TBdoHttpResponse& response, const QString& operation) {
  TBdoApi::CheckResponse(response, operation);
  const QString text = TrimText(response.Body);
  TBdoJson answer;
  // Only an object with a non-empty "errorCodes" list counts as a refusal; an empty body or one
  // that is no JSON object is taken as accepted.
  if (text.isEmpty() || !ParseJson(text.toUtf8(), answer) || !answer.is_object())
    return;
  const TBdoJson* codes = JsonArrayValue(answer, "errorCodes");
  if (!codes || codes->empty())
    return;
  QStringList texts;
  for (const TBdoJson& code : *codes)
    texts << JsonValueStr(&code);
  // Carries the response's own status code, unlike the errors with status 0 that are raised
  // elsewhere here for an answer with unexpected content.
  throw EBdoApiError(response.StatusCode,
                     operation + QStringLiteral(": BDO zgłosiło błędy sprawozdania (") +
                         OutsideText(texts.join(QStringLiteral(", "))) +
                         QStringLiteral(") - popraw dane w BDO albo w programie i spróbuj ponownie."));
}

// ---------------------------------------------------------------------------
// Reports and tokens

TBdoList<TBdoReportInfo> TBdoReportApi::Reports(int year) {
  // Both values go into the body of this request in place of a token, so it is not sent without
  // them.
  if (FSettings.ClientId.isEmpty() || FSettings.ClientSecret.isEmpty())
    throw EBdoError(ValidateBdoSettings(FSettings));
  const QString operation = QStringLiteral("Pobieranie sprawozdań z BDO");
  const TBdoList<TBdoJson> pages = CollectBdoPages<TBdoJson>(
      {operation, BdoManufacturingReportApiUrl(FSettings.Environment), BdoReportMaxPages},
      [&](int page, QList<TBdoJson>& items) {
        // The body is built again for each page, since the page number is part of it.
        TBdoJsonObject body;
        body.AddString("clientId", FSettings.ClientId);
        body.AddString("clientSecret", FSettings.ClientSecret);
        // A year of 0 or less is left out, and the request then names no year.
        if (year > 0)
          body.AddInt("year", year);
        body.AddObject("paginationParameters", JsonPagination(page, true));
        const TBdoJson answer =
            ReadJson(bhmPost, ReportPath(BdoReportApiPath::ReportList), JsonText(body), operation, false);
        return TakePage(answer, "reports", items);
      },
      BdoJsonRowId("reportId"));
  TBdoList<TBdoReportInfo> out;
  // The rows are converted into a new list, so how the paging ended has to be carried over
  // separately; CompleteReports looks at Malformed on the result.
  out.EndAs(pages);
  for (const TBdoJson& item : pages.Items)
    out.Items << ReportInfoFromJson(item);
  return out;
}

void TBdoReportApi::OpenReport(const QString& reportId) {
  const QString id = NormalizeBdoId(reportId);
  if (id.isEmpty())
    throw EBdoError(QStringLiteral("Wybierz sprawozdanie z listy sprawozdań BDO."));
  const QString operation = QStringLiteral("Otwarcie sprawozdania w BDO");
  TBdoJsonObject body;
  body.AddString("reportId", id);
  body.AddString("clientId", FSettings.ClientId);
  body.AddString("clientSecret", FSettings.ClientSecret);
  // When the request itself fails, TakeToken is not reached and the report opened before stays
  // open. When the answer lacks a token, FToken is left empty and RequireOpenReport refuses
  // further work, even though FReportId still holds the earlier id.
  TakeToken(
      ReadJson(bhmPost, ReportPath(BdoReportApiPath::ExistingReportToken), JsonText(body), operation, false),
      operation);
  FReportId = id;
}

// The new report is told from the others by the lists before and after; a
// list that is no list cannot tell it.
QList<TBdoReportInfo> TBdoReportApi::CompleteReports(int year) {
  const TBdoList<TBdoReportInfo> reports = Reports(year);
  if (reports.Malformed)
    throw EBdoApiError(0, reports.MalformedText);
  return reports.Items;
}

// Creates a report and leaves it open. The id is found by comparing the firm's list of reports for
// the year before and after the create, so the three requests have to stay in this order.
QString TBdoReportApi::NewReport(int year, const QString& officeId, const QString& email,
                                 const QString& phone) {
  const QString office = NormalizeBdoId(officeId);
  if (office.isEmpty())
    throw EBdoError(QStringLiteral("Wybierz urząd marszałkowski - adresata sprawozdania."));
  if (FSettings.BdoCompanyId.isEmpty())
    throw EBdoError(QStringLiteral("Brak identyfikatora firmy w BDO - pobierz miejsca prowadzenia "
                                   "działalności w ustawieniach BDO."));
  // Read before the create: taken later, the list would already hold the new report and nothing
  // would look new. A failure here also leaves nothing created and the earlier report still open.
  const QList<TBdoReportInfo> before = CompleteReports(year);

  const QString operation = QStringLiteral("Utworzenie sprawozdania w BDO");
  TBdoJsonObject body;
  body.AddString("clientId", FSettings.ClientId);
  body.AddString("clientSecret", FSettings.ClientSecret);
  body.AddInt("year", year);
  body.AddString("publicAdministrationUnitId", office);
  body.AddString("companyId", FSettings.BdoCompanyId);
  body.AddNull("createdByUserId");
  JsonAddText(body, "businessEmail", TrimText(email));
  JsonAddText(body, "businessPhone", TrimText(phone));
  // From here on the earlier report is no longer open, even if the create fails. Without this, a
  // failure to find the new id would leave the new token paired with the old report's id.
  FReportId.clear();
  TakeToken(ReadJson(bhmPost, ReportPath(BdoReportApiPath::NewReportToken), JsonText(body), operation, false),
            operation);

  // The second list is asked for the same year as the first, otherwise reports of other years
  // would look new. If this raises, the report may already exist in the register although it is
  // not open here.
  FReportId = NewReportId(before, CompleteReports(year), operation);
  return FReportId;
}

// Uses the token given by the caller and not FToken, and another base address than the other
// calls. Exchange is tied to both, so the request goes to the transport directly.
TBdoList<TBdoOffice> TBdoReportApi::Offices(const QString& token) {
  const QString operation = QStringLiteral("Pobieranie urzędów marszałkowskich z BDO");
  TBdoHttpRequest request;
  request.Method = bhmGet;
  request.BearerToken = token;
  const TBdoList<TBdoJson> pages = CollectBdoPages<TBdoJson>(
      {operation, BdoProductReportApiUrl(FSettings.Environment), BdoReportMaxPages},
      [&](int page, QList<TBdoJson>& items) {
        // The one request object serves all pages; only its address changes from page to page.
        request.Url = BdoProductReportApiUrl(FSettings.Environment) +
                      ReportPath(BdoReportApiPath::MarshallOffices) + QLatin1Char('?') + PagingQuery(page);
        const TBdoJson answer = TBdoApi::ParseBody(FTransport->Execute(request), operation);
        return TakePage(answer, "PaginatedPage", items);
      },
      BdoJsonRowId("Id"));
  TBdoList<TBdoOffice> out;
  out.EndAs(pages);
  for (const TBdoJson& item : pages.Items) {
    TBdoOffice office;
    office.Id = NormalizeBdoId(JsonStr(item, "Id"));
    office.Name = JsonStr(item, "OfficeName");
    office.Address = JsonStr(item, "Address");
    office.Department = JsonStr(item, "Department");
    out.Items << office;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The open report

TBdoReportInfo TBdoReportApi::Header() {
  RequireOpenReport();
  const QString operation = QStringLiteral("Pobieranie nagłówka sprawozdania");
  const TBdoJson answer = ReadJson(bhmGet, ReportPath(BdoReportApiPath::Header), {}, operation);
  // A null answer raises instead of reading as an empty header. A header without an id gets that
  // of the open report, and one that names another report raises.
  TBdoReportInfo info = ReportInfoFromJson(BdoRecordAnswer(answer, operation));
  info.ReportId = BdoReadId(info.ReportId, FReportId, operation);
  return info;
}

QList<TBdoPkd> TBdoReportApi::SearchPkd(const QString& query) {
  const QString text = TrimText(query);
  // An empty query gives no rows and sends no request.
  if (text.isEmpty())
    return {};
  const QString operation = QStringLiteral("Wyszukiwanie kodu PKD w BDO");
  const TBdoJson answer = ReadJson(
      bhmGet, ReportPath(BdoReportApiPath::PkdSearch) + QStringLiteral("?query=") + TBdoApi::QueryValue(text),
      {}, operation);
  QList<TBdoPkd> out;
  // BdoListAnswer returns a reference into its argument, so the answer has to be a named variable
  // that lives as long as the loop.
  for (const TBdoJson& item : BdoListAnswer(answer, operation)) {
    if (!item.is_object())
      continue;
    TBdoPkd pkd;
    pkd.Id = JsonInt(item, "pkd_id");
    pkd.Symbol = JsonStr(item, "symbol");
    pkd.Description = JsonStr(item, "description");
    out << pkd;
  }
  return out;
}

// The search may also return rows other than the one wanted, so each symbol is compared again,
// with and without dots: "4711Z" matches "47.11.Z". The first match gives the id, and 0 means that
// the symbol was not found.
int TBdoReportApi::PkdId(const QString& symbol) {
  const QString wanted = UpperAZ(TrimText(symbol));
  const QString wantedPlain = WithoutDots(wanted);
  for (const TBdoPkd& pkd : SearchPkd(wanted))
    if (SameText(TrimText(pkd.Symbol), wanted) || SameText(WithoutDots(pkd.Symbol), wantedPlain))
      return pkd.Id;
  return 0;
}

// Reads a whole section or raises, because FillReport draws conclusions from what is absent. The
// messages say that the report was not changed, so this may be called only before the first write.
TBdoList<TBdoJson> TBdoReportApi::SectionItems(const QString& path, std::string_view listName,
                                               std::string_view idMember, const QString& operation) {
  const TBdoList<TBdoJson> list = CollectBdoPages<TBdoJson>(
      {operation, BdoManufacturingReportApiUrl(FSettings.Environment), BdoReportMaxPages},
      [&](int page, QList<TBdoJson>& items) {
        const TBdoJson answer = ReadJson(bhmGet, path + QLatin1Char('?') + PagingQuery(page), {}, operation);
        return TakePage(answer, listName, items);
      },
      BdoJsonRowId(idMember));
  if (!list.StoppedMessage().isEmpty())
    throw EBdoApiError(0, list.StoppedMessage() + QStringLiteral(" Sprawozdania nie zmieniono."));
  // The place's entries may be on a page never read: writing now would keep
  // old entries beside the new ones.
  if (list.Capped)
    throw EBdoError(operation + QStringLiteral(": BDO podaje więcej niż %1 stron listy - nie można odczytać "
                                               "wszystkich danych miejsca, więc sprawozdania nie zmieniono.")
                                    .arg(BdoReportMaxPages));
  return list;
}

void TBdoReportApi::FillReport(const TBdoAnnualReport& report) {
  RequireOpenReport();
  const QString problem = ValidateAnnualReport(report);
  if (!problem.isEmpty())
    throw EBdoError(problem);

  const QString eup = NormalizeBdoId(report.EupId);
  TBdoJsonArray pkdIds;
  for (const QString& symbol : report.PkdSymbols) {
    const int id = PkdId(symbol);
    if (id == 0)
      throw EBdoError(QStringLiteral("Kod PKD %1 nie występuje w słowniku BDO - sprawdź zapis (np. 47.11.Z).")
                          .arg(symbol));
    pkdIds.AddInt(id);
  }

  // Both sections as they stand are read before anything is written, so a
  // read refused leaves the report as it was. Section I: the place's
  // assignment, on whichever page it is; an assignment whose place, or the
  // place's own whose id, the register did not send cannot be told, and
  // adding the place again would double it.
  const QString section1Read = QStringLiteral("Pobieranie działu I sprawozdania");
  QString assigned;
  for (const TBdoJson& item : SectionItems(ReportPath(BdoReportApiPath::Section1), "woAssignedEups",
                                           "woSection1T1AssignedEupId", section1Read)
                                  .Items) {
    const QString place = NormalizeBdoId(JsonStr(item, "eupId"));
    const QString id = NormalizeBdoId(JsonStr(item, "woSection1T1AssignedEupId"));
    if (place.isEmpty() || (place == eup && id.isEmpty()))
      throw EBdoApiError(0, section1Read + QStringLiteral(": BDO nie podało miejsca prowadzenia działalności "
                                                          "albo identyfikatora jego wpisu. Sprawozdania nie "
                                                          "zmieniono."));
    if (place == eup)
      assigned = id;
  }

  // Section XI: the place's earlier entries, on every page. An entry that
  // names its section I assignment is the place's by that id alone, so a
  // namesake keeps its data and a renamed place loses its old entries. An
  // entry that may be the place's without its id could not be replaced, nor
  // one that names neither its assignment nor its place.
  const QString section11Read = QStringLiteral("Pobieranie działu XI sprawozdania");
  const QString eupName = TrimText(report.EupName);
  const QList<TBdoJson> entries =
      SectionItems(ReportPath(BdoReportApiPath::Section11), "woSection11T1ProducedWasteInformation",
                   "woSection11T1ProducedWasteInformationId", section11Read)
          .Items;
  // Whether an entry is, or with the assignment not known yet may be, the place's.
  const auto ours = [&](const TBdoJson& item, const QString& place) {
    // With the place not assigned yet, each entry that names an owner counts as possibly its own,
    // which makes the check below stricter. Once the assignment is known only an equal id counts:
    // an entry of owner X passes the check if it has its own id, and is then kept because X
    // differs from the new id.
    const QString owner = NormalizeBdoId(JsonStr(item, "woSection1T1AssignedEupId"));
    return owner.isEmpty() ? SameText(TrimText(JsonStr(item, "eupName")), eupName)
                           : place.isEmpty() || owner == place;
  };
  // This pass only checks and runs before the first write; the same entries are filtered again
  // below to choose those to delete.
  for (const TBdoJson& item : entries)
    if ((ours(item, assigned) &&
         NormalizeBdoId(JsonStr(item, "woSection11T1ProducedWasteInformationId")).isEmpty()) ||
        (NormalizeBdoId(JsonStr(item, "woSection1T1AssignedEupId")).isEmpty() &&
         TrimText(JsonStr(item, "eupName")).isEmpty()))
      throw EBdoApiError(0, section11Read + QStringLiteral(": BDO nie podało miejsca albo identyfikatora "
                                                           "danych działu XI. Sprawozdania nie zmieniono."));

  const QString section1Operation = QStringLiteral("Zapis działu I sprawozdania");
  TBdoJsonObject section1;
  // An existing assignment is named by its own id and updated; a new one is named by the report
  // and the place and created.
  if (!assigned.isEmpty()) {
    section1.AddString("woSection1T1AssignedEupId", assigned);
  } else {
    section1.AddString("woReportId", FReportId);
    section1.AddString("eupId", eup);
  }
  section1.AddNull("wasteActivitiesLaunchTime");
  // The place is declared as generating waste, and each way of managing waste listed below is sent
  // as an explicit false.
  section1.AddBool("wasteManagementWayManufacturing", true);
  for (const char* way :
       {"wasteManagementWayCollecting", "wasteManagementWayRecovering",
        "wasteManagementWayRecoveringPreparingToReuse", "wasteManagementWayRecoveringRecycling",
        "wasteManagementWayRecoveringGroundworks", "wasteManagementWayRecoveringOtherRecoveringProcesses",
        "wasteManagementWayDisposal", "wasteManagementWayDisposalStorage",
        "wasteManagementWayDisposalOtherDisposalProcess"})
    section1.AddBool(way, false);
  section1.AddArray("pkdIds", pkdIds);
  // An update keeps the known id, so its answer is not needed. A create is read, because section
  // XI refers to the assignment by the id it returns.
  if (!assigned.isEmpty()) {
    Command(bhmPut, ReportPath(BdoReportApiPath::Section1Eup), JsonText(section1), section1Operation);
  } else {
    const TBdoJson answer =
        ReadJson(bhmPost, ReportPath(BdoReportApiPath::Section1Eup), JsonText(section1), section1Operation);
    assigned = NormalizeBdoId(JsonStr(answer, "woSection1T1AssignedEupId"));
    if (assigned.isEmpty())
      throw EBdoApiError(0, section1Operation + QStringLiteral(": BDO nie zwróciło identyfikatora miejsca."));
  }

  // The assignment is known now, a new one too.
  QStringList earlier;
  // The list was read before the new entry is added, so the entry created below cannot be among
  // those deleted.
  for (const TBdoJson& item : entries)
    if (ours(item, assigned))
      earlier << NormalizeBdoId(JsonStr(item, "woSection11T1ProducedWasteInformationId"));
  for (const QString& id : earlier)
    Command(bhmDelete,
            ReportPath(BdoReportApiPath::Section11Info) +
                QStringLiteral("?woSection11T1ProducedWasteInformationId=") + TBdoApi::QueryValue(id),
            {}, QStringLiteral("Usunięcie poprzednich danych działu XI"));

  const QString section11Operation = QStringLiteral("Zapis działu XI sprawozdania");
  TBdoJsonObject entry;
  entry.AddString("woReportId", FReportId);
  entry.AddString("woSection1T1AssignedEupId", assigned);
  entry.AddBool("operateInTheFieldOfLinearFacility", report.LinearFacilities);
  // The commune is sent only for services or linear facilities, and ValidateAnnualReport has
  // already refused such a report without one.
  if (report.LinearFacilities)
    JsonAddText(entry, "wasteProducesInCommuneTercPk", TrimText(report.CommuneTeryt));
  else
    entry.AddNull("wasteProducesInCommuneTercPk");
  const TBdoJson entryAnswer =
      ReadJson(bhmPost, ReportPath(BdoReportApiPath::Section11Info), JsonText(entry), section11Operation);
  // The waste lines and the two statements at the end refer to the entry by this id, so nothing
  // more can be written without it.
  const QString info = NormalizeBdoId(JsonStr(entryAnswer, "woSection11T1ProducedWasteInformationId"));
  if (info.isEmpty())
    throw EBdoApiError(0, section11Operation + QStringLiteral(": BDO nie zwróciło identyfikatora wpisu."));

  // Collected while the lines are sent: each line sets the flag of its own side, and the two
  // statements after the loop report them.
  bool anyInside = false, anyOutside = false;
  for (const TBdoReportLine& line : report.Lines) {
    (line.InInstallation ? anyInside : anyOutside) = true;
    TBdoJsonObject body;
    body.AddString("woSection11T1ProducedWasteInformationId", info);
    body.AddInt("wasteCodeId", line.WasteCodeId);
    body.AddBool("isExCode", line.WasteCodeExtended);
    // The text goes only with its flag, otherwise null is sent; the check at the start has refused
    // a flag whose text is empty.
    if (line.WasteCodeExtended)
      JsonAddText(body, "exCode", TrimText(line.WasteCodeExtendedDescription));
    else
      body.AddNull("exCode");
    body.AddBool("changedOtherTypeToHazardous", line.HazardousWasteReclassification);
    if (line.HazardousWasteReclassification)
      JsonAddText(body, "changedOnOtherType", TrimText(line.HazardousWasteReclassificationDescription));
    else
      body.AddNull("changedOnOtherType");
    // The one stream of the line is spread over three flags, of which exactly one is true for each
    // value of TBdoWasteStream.
    body.AddBool("wasteStreamMunicipalGroup20", line.Stream == bwsMunicipalGroup20);
    body.AddBool("wasteStreamFromMunicipalWasteStreamOtherThanGroup20", line.Stream == bwsMunicipalOther);
    body.AddBool("wasteStreamOther", line.Stream == bwsOther);
    // The line's mass goes into this member whatever its stream.
    JsonAddMass(body, "municipalWasteMassInMgUnit", line.Mass);
    // A dry mass of 0 means not given and is sent as null, so it is not declared as a real zero.
    if (line.DryMass > 0)
      JsonAddMass(body, "dryMunicipalWasteMassInMgUnit", line.DryMass);
    else
      body.AddNull("dryMunicipalWasteMassInMgUnit");
    // The created line's id is not needed, but the answer is still parsed so that a refused line
    // raises. The operation names the waste code, which tells the user which line stopped the
    // writing.
    ReadJson(bhmPost,
             ReportPath(line.InInstallation ? BdoReportApiPath::Section11Inside
                                            : BdoReportApiPath::Section11Outside),
             JsonText(body), QStringLiteral("Zapis odpadu %1 w dziale XI").arg(line.WasteCode));
  }

  // Both statements are sent, also when one is false, so a side without waste is declared as such.
  // With lines only in installations the first says true and the second false.
  TBdoJsonObject inside;
  inside.AddString("woSection11T1ProducedWasteInformationId", info);
  inside.AddBool("areWasteProducedInInstallation", anyInside);
  Command(bhmPut, ReportPath(BdoReportApiPath::Section11InsideInfo), JsonText(inside), section11Operation);
  TBdoJsonObject outside;
  outside.AddString("woSection11T1ProducedWasteInformationId", info);
  outside.AddBool("areWasteProducedOutsideInstallation", anyOutside);
  Command(bhmPut, ReportPath(BdoReportApiPath::Section11OutsideInfo), JsonText(outside), section11Operation);
}

void TBdoReportApi::Submit() {
  RequireOpenReport();
  const QString operation = QStringLiteral("Złożenie sprawozdania");
  TBdoJsonObject body;
  body.AddString("reportId", FReportId);
  body.AddString("status", ReportStatusCode(brsSubmitted));
  // Sent with Exchange and not Command, because CheckSubmitErrors has to look into the body as
  // well as the status. The token and the report id are kept, so Header and Upo can follow without
  // opening the report again.
  const TBdoHttpResponse response =
      Exchange(bhmPut, ReportPath(BdoReportApiPath::StateCommand), JsonText(body), true);
  CheckSubmitErrors(response, operation);
}

QByteArray TBdoReportApi::Upo() {
  RequireOpenReport();
  const TBdoHttpResponse response = Exchange(bhmGet, ReportPath(BdoReportApiPath::Upo), {}, true);
  // The status is checked before the body is turned into bytes, so an error answer is not handed
  // back as a document.
  TBdoApi::CheckResponse(response, QStringLiteral("Pobieranie UPO sprawozdania"));
  return TBdoApi::DocumentBytes(response.Body);
}
