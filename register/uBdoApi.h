#pragma once
// The road to the register's REST API: one HTTP exchange per request through a
// transport that tests can replace, the client of one company's place of
// business with its access token, the Polish texts of failed answers, the
// conversion of printouts to bytes, and the dictionaries, companies and
// places of business.
//
// Everything runs synchronously on the caller's thread; a TBdoApi belongs to
// one window.

#include "uBdo.h"
#include "uBdoJson.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// ---------------------------------------------------------------------------
// HTTP

enum TBdoHttpMethod { bhmGet, bhmPost, bhmPut, bhmDelete };

// "GET", "POST", "PUT", "DELETE"; "GET" for any other value.
QString HttpMethodName(TBdoHttpMethod method);

struct TBdoHttpRequest {
  TBdoHttpMethod Method = bhmGet;
  QString Url;         // absolute
  QString Body;        // JSON text; empty = no body
  QString BearerToken; // empty = no authorisation header
};

struct TBdoHttpResponse {
  int StatusCode = 0;
  QString Body;
  bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// One HTTP exchange. Every register call goes through it.
class IBdoTransport {
public:
  virtual ~IBdoTransport() = default;
  // Any HTTP status is returned; EBdoConnectionError when the register cannot
  // be reached.
  virtual TBdoHttpResponse Execute(const TBdoHttpRequest& request) = 0;
};
using IBdoTransportPtr = std::shared_ptr<IBdoTransport>;

// How long an exchange may wait: for the connection, and without a single
// byte arriving (so a large printout that keeps coming is never cut).
struct TBdoHttpTimeouts {
  long ConnectMs = 15000;
  long StallSeconds = 60;
};

// The transport on libcurl: TLS peer and host verification always on, no
// redirects followed, plain http only to this computer.
class TBdoHttpTransport : public IBdoTransport {
public:
  TBdoHttpTransport() = default;
  explicit TBdoHttpTransport(TBdoHttpTimeouts timeouts) : FTimeouts(timeouts) {}

  TBdoHttpResponse Execute(const TBdoHttpRequest& request) override;

  static QString ConnectionErrorMessage(const QString& details);
  // An https address, or an http one whose host is this computer.
  static bool IsAllowedUrl(const QString& url);

private:
  TBdoHttpTimeouts FTimeouts;
};

// ---------------------------------------------------------------------------
// Base addresses (the hosts are installation settings)

QString BdoHostUrl(TBdoEnvironment environment);
QString BdoApiBaseUrl(TBdoEnvironment environment);
QString BdoManufacturingReportApiUrl(TBdoEnvironment environment);
QString BdoProductReportApiUrl(TBdoEnvironment environment);

// The register's paths under the API base address, one place for all of them.
namespace BdoApiPath {
inline constexpr const char* AuthEupAccessToken = "/WasteRegister/v1/Auth/generateEupAccessToken";
inline constexpr const char* AuthEupList = "/WasteRegister/v1/Auth/getEupList";
inline constexpr const char* WasteCodes = "/WasteRegister/v1/WasteCode";
inline constexpr const char* WasteProcesses = "/WasteRegister/v1/WasteProcess";
inline constexpr const char* SearchCompany = "/WasteRegister/v1/Search/searchcompany?query=";
inline constexpr const char* CompanyById = "/WasteRegister/v1/Search/getcompanybyid?companyId=";
inline constexpr const char* SearchEups = "/WasteRegister/v1/Search/searcheupsbycompanyid?companyId=";
inline constexpr const char* SearchEupsQuery = "&query=";
inline constexpr const char* EupsByCompany = "/WasteRegister/v1/Search/geteupsbycompanyid?companyId=";
inline constexpr const char* EupById = "/WasteRegister/v1/Search/geteupbyid?eupId=";
} // namespace BdoApiPath

// ---------------------------------------------------------------------------
// Answer readers of companies and places

TBdoCompany CompanyFromJson(const TBdoJson& object);
// One place for each item that is an object, in answer order; nullptr gives none.
QList<TBdoEup> EupsFromJson(const TBdoJson* array);

// ---------------------------------------------------------------------------
// Paging

// Reads pages 1, 2, ... through `readPage`(page, items), which appends the
// page's items to `items` and answers whether the register offers another
// page. After `maxPages` pages that still offer more, the list is capped.
template <typename T, typename F>
TBdoList<T> CollectBdoPages(F&& readPage, int maxPages = BdoMaxPages) {
  TBdoList<T> list;
  for (int page = 1; page <= maxPages; ++page)
    if (!readPage(page, list.Items))
      return list;
  list.Capped = true;
  return list;
}

// ---------------------------------------------------------------------------
// Waste transfer cards: bodies and readers

// The card body of a plan or save, from the normalised card.
QString KpoJson(const TBdoKpo& kpo, bool approved);
// {"KpoId": id}
QString KpoIdJson(const QString& kpoId);
// The search body of one page for the role (a page below 2 is page 1).
QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page);
// One item of a search answer.
TBdoKpo KpoFromSearchItem(const TBdoJson& item, TBdoCardRole role);
// The card as one card's read answers it.
TBdoKpo KpoFromJson(const TBdoJson& object, TBdoCardRole role);

// ---------------------------------------------------------------------------
// Waste record cards: bodies and readers

TBdoKeo KeoFromJson(const TBdoJson& object);
// The card body; the update body carries "KeoId" first.
QString KeoJson(const TBdoKeo& keo, bool update);
// Entry bodies; the updates carry the entry's id in place of "KeoId".
QString KeoGeneratedJson(const TBdoKeoGenerated& entry, bool update);
QString KeoExcavatedJson(const TBdoKeoExcavated& entry, bool update);
QString KeoForwardedJson(const TBdoKeoForwarded& entry);
QString KeoCollectedJson(const TBdoKeoCollected& entry);
QString KeoTreatedJson(const TBdoKeoTreated& entry);
// Entry readers: one page item of the card `keoId`.
TBdoKeoGenerated KeoGeneratedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoExcavated KeoExcavatedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoForwarded KeoForwardedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoCollected KeoCollectedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoTreated KeoTreatedFromJson(const TBdoJson& item, const QString& keoId);
// A completed card; asReceiver names the sender, otherwise the receiver.
TBdoKpoForKeo KpoForKeoFromJson(const TBdoJson& item, bool asReceiver);

// ---------------------------------------------------------------------------
// The client

class TBdoApi {
public:
  using TClock = std::function<QDateTime()>;

  // Keeps the normalised settings; a null transport becomes a TBdoHttpTransport.
  explicit TBdoApi(const TBdoSettings& settings, IBdoTransportPtr transport = nullptr,
                   TClock clock = nullptr);

  // Always asks for a new token.
  void Authenticate();
  bool IsAuthenticated() const;
  const QString& Token() const { return FToken; }
  const TBdoSettings& Settings() const { return FSettings; }

  // The API base address of the settings' environment followed by the path.
  QString ApiUrl(const QString& path) const;

  // The answer as it came, any status; one new token and one resend after a 401.
  TBdoHttpResponse Send(TBdoHttpMethod method, const QString& path, const QString& body);
  // The JSON value of a successful answer.
  TBdoJson SendJson(TBdoHttpMethod method, const QString& path, const QString& body,
                    const QString& operation);
  // Raises unless the answer is a success; the body is ignored.
  void SendCommand(TBdoHttpMethod method, const QString& path, const QString& body,
                   const QString& operation);

  // The value encoded for a URL query (UTF-8, percent escapes).
  static QString QueryValue(const QString& value);
  // A register identifier for a path or query: normalised, then encoded.
  static QString QueryId(const QString& id);

  static void CheckResponse(const TBdoHttpResponse& response, const QString& operation);
  static TBdoJson ParseBody(const TBdoHttpResponse& response, const QString& operation);
  // PDF bytes, or the UTF-8 bytes of the answer's text (an HTML page).
  static QByteArray DocumentBytes(const QString& body);

  // A printout: GET, the answer checked, then DocumentBytes of its body.
  QByteArray GetDocument(const QString& path, const QString& operation);

  // Dictionaries, companies and places.
  QList<TBdoWasteCode> WasteCodes();
  QList<TBdoWasteProcess> WasteProcesses();
  QList<TBdoCompany> SearchCompanies(const QString& query);
  TBdoCompany GetCompany(const QString& companyId);
  QList<TBdoEup> SearchEups(const QString& companyId, const QString& query);
  TBdoEup GetEup(const QString& eupId);
  // The places of business a pair of API keys may act for (no token needed).
  static QList<TBdoEup> GetEups(TBdoEnvironment environment, const QString& clientId,
                                const QString& clientSecret, IBdoTransportPtr transport = nullptr);

  // Waste transfer cards. Writes run their check first and raise EBdoError
  // before anything is sent.
  TBdoKpoPage SearchKpo(TBdoCardRole role, const TBdoKpoFilter& filter, int page);
  TBdoList<TBdoKpo> SearchAllKpo(TBdoCardRole role, const TBdoKpoFilter& filter);
  TBdoKpo GetKpo(const QString& kpoId, TBdoCardRole role);
  // The new card's id.
  QString PlanKpo(const TBdoKpo& kpo);
  void UpdatePlannedKpo(const TBdoKpo& kpo);
  void UpdateApprovedKpo(const TBdoKpo& kpo);
  void DeleteKpo(const QString& kpoId);
  void ApproveKpo(const QString& kpoId);
  void GenerateConfirmation(const QString& kpoId);
  void GenerateConfirmationByCarrier(const TBdoKpo& kpo);
  void WithdrawKpo(const QString& kpoId, TBdoWithdrawReasons reasons);
  void RejectKpo(const QString& kpoId, const TBdoRejection& rejection);
  void ConfirmReceive(const QString& kpoId, double correctedMass, const QString& remarks);
  void ConfirmTransport(const QString& kpoId);
  void ReviseKpo(const TBdoKpo& kpo);
  QByteArray PrintKpo(const QString& kpoId);
  QByteArray PrintKpoConfirmation(const QString& kpoId);

  // Waste record cards and their entries. Creates raise EBdoApiError with
  // status 0 when the answer carries no id.
  TBdoList<TBdoKeo> SearchKeo(int year);
  TBdoKeo GetKeo(const QString& keoId);
  TBdoKeo CreateKeo(const TBdoKeo& keo);
  void UpdateKeo(const TBdoKeo& keo);
  void DeleteKeo(const QString& keoId);
  QByteArray PrintKeo(const QString& keoId);

  TBdoList<TBdoKeoGenerated> KeoGenerated(const QString& keoId);
  TBdoList<TBdoKeoExcavated> KeoExcavated(const QString& keoId);
  TBdoList<TBdoKeoForwarded> KeoForwarded(const QString& keoId);
  TBdoList<TBdoKeoCollected> KeoCollected(const QString& keoId);
  TBdoList<TBdoKeoTreated> KeoTreated(const QString& keoId);
  TBdoKeoGenerated CreateKeoGenerated(const TBdoKeoGenerated& entry);
  TBdoKeoExcavated CreateKeoExcavated(const TBdoKeoExcavated& entry);
  TBdoKeoForwarded CreateKeoForwarded(const TBdoKeoForwarded& entry);
  TBdoKeoCollected CreateKeoCollected(const TBdoKeoCollected& entry);
  TBdoKeoTreated CreateKeoTreated(const TBdoKeoTreated& entry);
  void UpdateKeoGenerated(const TBdoKeoGenerated& entry);
  void UpdateKeoExcavated(const TBdoKeoExcavated& entry);
  void DeleteKeoGenerated(const QString& entryId);
  void DeleteKeoExcavated(const QString& entryId);
  void DeleteKeoForwarded(const QString& entryId);
  void DeleteKeoCollected(const QString& entryId);
  void DeleteKeoTreated(const QString& entryId);

  // The company's completed cards as sender, respectively as receiver.
  TBdoList<TBdoKpoForKeo> KpoForKeo(int year, bool onlyUnused);
  TBdoList<TBdoKpoForKeo> KpoForKeoAsReceiver(int year, bool onlyUnused);

private:
  IBdoTransportPtr FTransport;
  TBdoSettings FSettings;
  QString FToken;
  QDateTime FTokenExpires;
  TClock FClock;
};
