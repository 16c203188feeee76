#pragma once
// The client of the register's reporting API for the annual report on
// generated waste: the company's reports, the report access token of an
// existing or a new report, the open report's header, the PKD dictionary,
// sections I and XI, submission and the official receipt; also the marshal
// office dictionary of the product report API, read with a token the caller
// gives.
//
// It keeps its own transport and its own report token, apart from the token
// of the place of business that TBdoApi holds, and checks answers with the
// class functions of TBdoApi. Synchronous, on the caller's thread.

#include "uBdoApi.h"
#include "uBdoReport.h"
#include "uBdoTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The register's paths under the manufacturing report API (the office
// dictionary is under the product report API).
namespace BdoReportApiPath {
inline constexpr const char* ReportList = "/Reporting/v1/Auth/getReportList";
inline constexpr const char* ExistingReportToken = "/Reporting/v1/Auth/generateExistingReportAccessToken";
inline constexpr const char* NewReportToken = "/Reporting/v1/Auth/generateNewReportAccessToken";
inline constexpr const char* MarshallOffices =
    "/ProductReport/Dictionary/v1/PublicAdministrationUnit/MarshallOffice";
inline constexpr const char* Header = "/WoReport/v1/WoReport/header";
inline constexpr const char* PkdSearch = "/WoReport/Dictionary/v1/Pkd/search";
inline constexpr const char* Section1 = "/WoReport/v1/WoSection1T1";
inline constexpr const char* Section1Eup = "/WoReport/v1/WoSection1T1/AssignedEup";
inline constexpr const char* Section11 = "/WoReport/v1/WoSection11T1";
inline constexpr const char* Section11Info = "/WoReport/v1/WoSection11T1/ProducedWasteInformation";
inline constexpr const char* Section11Inside =
    "/WoReport/v1/WoSection11T1/ProducedWasteInformation/WasteProducedInInstallation";
inline constexpr const char* Section11Outside =
    "/WoReport/v1/WoSection11T1/ProducedWasteInformation/WasteProducedOutsideInstallation";
inline constexpr const char* Section11InsideInfo =
    "/WoReport/v1/WoSection11T1/ProducedWasteInformation/WasteProducedInInstallation/Info";
inline constexpr const char* Section11OutsideInfo =
    "/WoReport/v1/WoSection11T1/ProducedWasteInformation/WasteProducedOutsideInstallation/Info";
inline constexpr const char* StateCommand = "/WoReport/v1/WoReport/ReportMachineStateWoCommand";
inline constexpr const char* Upo = "/WoReport/v1/WoReport/upo";
} // namespace BdoReportApiPath

// The most pages a reporting list is read to.
inline constexpr int BdoReportMaxPages = 100;

// What the clients of both reporting APIs share.
// The "AccessToken" of an answer that opens a report; EBdoApiError with
// status 0 when there is none.
QString ReportAccessToken(const TBdoJson& answer, const QString& operation);
// The one report of `after` missing from `before`: the token of a new report
// does not say which report it opens. None, or more than one (another user
// may have created one at the same moment), raises EBdoApiError with status 0.
QString NewReportId(const QList<TBdoReportInfo>& before, const QList<TBdoReportInfo>& after,
                    const QString& operation);
// A submission's success status may still carry the register's objections
// ("ErrorCodes"): they raise EBdoApiError with the answer's status.
void CheckSubmitErrors(const TBdoHttpResponse& response, const QString& operation);

class TBdoReportApi {
public:
  // Keeps the normalised settings; a null transport becomes a TBdoHttpTransport.
  explicit TBdoReportApi(const TBdoSettings& settings, IBdoTransportPtr transport = nullptr);

  // The company's reports of the year (every year for 0).
  TBdoList<TBdoReportInfo> Reports(int year);
  void OpenReport(const QString& reportId);
  // Creates the report and opens it; its id.
  QString NewReport(int year, const QString& officeId, const QString& email, const QString& phone);
  // The marshal offices, read with the token of the place of business.
  TBdoList<TBdoOffice> Offices(const QString& token);

  TBdoReportInfo Header();
  QList<TBdoPkd> SearchPkd(const QString& query);
  // 0 when the symbol is not in the dictionary.
  int PkdId(const QString& symbol);
  // Writes section I and section XI of the place, replacing the place's
  // earlier section XI entries.
  void FillReport(const TBdoAnnualReport& report);
  void Submit();
  // The receipt document.
  QByteArray Upo();

  const QString& Token() const { return FToken; }
  const QString& ReportId() const { return FReportId; }

private:
  QList<TBdoReportInfo> CompleteReports(int year);
  TBdoHttpResponse Exchange(TBdoHttpMethod method, const QString& path, const QString& body, bool withToken);
  TBdoJson ReadJson(TBdoHttpMethod method, const QString& path, const QString& body, const QString& operation,
                    bool withToken = true);
  void Command(TBdoHttpMethod method, const QString& path, const QString& body, const QString& operation);
  void RequireOpenReport() const;
  void TakeToken(const TBdoJson& answer, const QString& operation);
  // The items of every page of a report section; a list longer than the
  // reporting cap raises, since the section's data could not all be seen.
  // Every item of a section's list under `listName`, a row repeated by its
  // `idMember` taken once.
  TBdoList<TBdoJson> SectionItems(const QString& path, std::string_view listName, std::string_view idMember,
                                  const QString& operation);

  IBdoTransportPtr FTransport;
  TBdoSettings FSettings;
  QString FToken;    // the open report's access token
  QString FReportId; // normalised
};
