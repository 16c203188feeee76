#pragma once
// The client of the register's product report API: the yearly report of a
// company that puts packaged products on the market or offers shopping bags.
// It lists the company's product reports, opens one or creates one (each
// giving a report access token), reads the header and the company types of
// section I, declares a company type, fills the tables of section II from
// the local packaging and bag settlements, submits the report and downloads
// its receipt.
//
// Like the annual report client it keeps its own transport and report token
// and checks answers with the class functions of TBdoApi. A table is
// rewritten from what the register sent, so nothing is written before every
// answer the fill reads has the shape it needs. Synchronous, on the
// caller's thread; one client serves one action.

#include "uBdoApi.h"
#include "uBdoBags.h"
#include "uBdoPackaging.h"
#include "uBdoReport.h"
#include "uBdoTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The register's paths under the product report API.
namespace BdoProductReportApiPath {
inline constexpr const char* ReportList = "/Reporting/v1/Auth/getReportList";
inline constexpr const char* ExistingReportToken = "/Reporting/v1/Auth/generateExistingReportAccessToken";
inline constexpr const char* NewReportToken = "/Reporting/v1/Auth/generateNewReportAccessToken";
inline constexpr const char* Header = "/ProductReport/v1/ProductReports/header";
inline constexpr const char* Section1 = "/ProductReport/v1/ProdSection1";
inline constexpr const char* Section1CompanyTypes = "/ProductReport/v1/ProdSection1t2";
inline constexpr const char* Table2 = "/ProductReport/v1/ProdSection2t2";
inline constexpr const char* Table4 = "/ProductReport/v1/ProdSection2t4";
inline constexpr const char* Table51 = "/ProductReport/v1/ProdSection2t51";
inline constexpr const char* Table7 = "/ProductReport/v1/ProdSection2t7";
inline constexpr const char* Table81 = "/ProductReport/v1/ProdSection2t81";
inline constexpr const char* StatusCommand = "/ProductReport/v1/ProdReportStatusManagementController";
inline constexpr const char* Upo = "/ProductReport/v1/ProductReports/upo";
} // namespace BdoProductReportApiPath

// The company types of section I that the fills declare.
inline constexpr const char16_t* BdoCompanyTypePackaging = u"IntroducingPackagedProducts";
inline constexpr const char16_t* BdoCompanyTypeBags = u"OfferingPlasticBags";

// The outcome of a fill.
struct TBdoProductFillResult {
  int FilledRows = 0;           // rows written from local data
  QStringList UnrecognizedRows; // row descriptions no rule recognised, in the order met
  QString Summary() const;
};

// A report of the product report list, or the open report's header.
TBdoReportInfo ProductReportInfoFromJson(const TBdoJson& object);

class TBdoProductReportApi {
public:
  // Keeps the normalised settings; a null transport becomes a TBdoHttpTransport.
  explicit TBdoProductReportApi(const TBdoSettings& settings, IBdoTransportPtr transport = nullptr);

  // The company's product reports of the year (every year for 0 or less).
  TBdoList<TBdoReportInfo> Reports(int year);
  void OpenReport(const QString& reportId);
  // Creates the report and opens it; its id.
  QString NewReport(int year, const QString& officeId, const QString& email, const QString& phone,
                    const QStringList& companyTypes);

  TBdoReportInfo Header();
  // The company types declared in section I.
  QStringList CompanyTypes();
  // Declares the type unless it is there (ignoring ASCII case), keeping the others.
  void EnsureCompanyType(const QString& companyType);

  // Tables 2, 5.1, 7 and 8.1 from the packaging settlement of the year.
  TBdoProductFillResult FillPackaging(const TBdoPackagingSettlement& settlement,
                                      const TBdoPackagingYear& year);
  // Table 4 from the bag settlement.
  TBdoProductFillResult FillBags(const TBdoBagSettlement& settlement);

  void Submit();
  // The receipt: PDF bytes, or the UTF-8 bytes of a text answer.
  QByteArray Upo();

  const QString& ReportId() const { return FReportId; }
  const TBdoSettings& Settings() const { return FSettings; }

private:
  struct TRead;
  struct TWrite;

  // The reports of the year; a list that is no list raises.
  QList<TBdoReportInfo> CompleteReports(int year);
  TBdoHttpResponse Exchange(TBdoHttpMethod method, const char* path, const QString& body, bool withToken);
  TBdoJson ReadJson(TBdoHttpMethod method, const char* path, const QString& body, const QString& operation,
                    bool withToken);
  TRead ReadTable(const char* path, const QString& operation);
  void Command(const TWrite& write);
  void RequireOpenReport() const;
  // The section I write that declares the type, or none when it is declared.
  QList<TWrite> CompanyTypeWrite(const QString& companyType);

  IBdoTransportPtr FTransport;
  TBdoSettings FSettings;
  QString FToken;    // the open report's access token
  QString FReportId; // normalised
};
