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
#include <string_view>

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
// byte arriving (so a large printout that keeps coming is never cut); the
// whole exchange at most TotalMs, however slowly the answer trickles in, and
// an answer of at most MaxAnswerBytes.
struct TBdoHttpTimeouts {
  long ConnectMs = 15000;
  long StallSeconds = 60;
  long TotalMs = 5 * 60 * 1000;
  long long MaxAnswerBytes = 64LL * 1024 * 1024;
};

// The transport on libcurl: TLS peer and host verification always on, no
// redirects followed, plain http only to this computer.
class TBdoHttpTransport : public IBdoTransport {
public:
  TBdoHttpTransport() = default;
  explicit TBdoHttpTransport(TBdoHttpTimeouts timeouts) : FTimeouts(timeouts) {}

  TBdoHttpResponse Execute(const TBdoHttpRequest& request) override;

  // Tests: certificates (PEM) trusted in place of the system's bundle, for a
  // loopback server of their own; verification stays on.
  void SetTrustedCertificates(const QByteArray& pem) { FTrustedPem = pem; }

  static QString ConnectionErrorMessage(const QString& details);
  // An https address, or an http one whose host is this computer.
  static bool IsAllowedUrl(const QString& url);

private:
  TBdoHttpTimeouts FTimeouts;
  QByteArray FTrustedPem;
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
// page. After `maxPages` pages that still offer more, the list is capped. A
// page reader that meets no page raises EBdoMalformedPage: the list stops
// there, malformed, with "<operation>: BDO zwróciło odpowiedź w
// nieoczekiwanym formacie.".
template <typename T, typename F>
TBdoList<T> CollectBdoPages(const QString& operation, F&& readPage, int maxPages = BdoMaxPages) {
  TBdoList<T> list;
  try {
    for (int page = 1; page <= maxPages; ++page)
      if (!readPage(page, list.Items))
        return list;
  } catch (const EBdoMalformedPage&) {
    list.Malformed = true;
    list.MalformedText = BdoUnexpectedFormatText(operation);
    return list;
  }
  list.Capped = true;
  return list;
}

// One page of a register list as its answer gives it: the "Items" array
// (none when the page has it null or left out) and whether the register
// offers another page ("HasNextPage" true; null or left out is the list's
// last page). A page that is none (no object, "Items" or "HasNextPage" of
// another type) raises EBdoMalformedPage with `operation`'s text. Where the
// page leaves "HasNextPage" out, `outer`, the answer around the page, may
// say it.
struct TBdoPage {
  const TBdoJson* Items = nullptr;
  bool HasNextPage = false;
  // Most lists read the next page only when this one brought items.
  bool Next() const { return HasNextPage && Items && !Items->empty(); }
};
TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer = nullptr);

// Appends the object items of a page (ReadBdoPage) that `keep` takes, each
// read by `read`, and answers whether to read the next page.
template <typename T, typename F, typename K>
bool ReadPageItems(const TBdoJson* page, QList<T>& items, F read, K keep, const TBdoJson* outer = nullptr) {
  const TBdoPage found = ReadBdoPage(page, {}, outer);
  if (found.Items)
    for (const TBdoJson& item : *found.Items)
      if (item.is_object() && keep(item))
        items << read(item);
  return found.Next();
}

template <typename T, typename F> bool ReadPageItems(const TBdoJson* page, QList<T>& items, F read) {
  return ReadPageItems(page, items, read, [](const TBdoJson&) { return true; });
}

// The answer of a read of one record; an answer that is no object (null
// included) raises EBdoApiError with status 0 and the operation's
// "nieoczekiwanym formacie" text, so it never reads as an empty record.
const TBdoJson& BdoRecordAnswer(const TBdoJson& answer, const QString& operation);
// The items of an answer that is a list; an answer that is no list raises as
// above, so it never reads as a complete empty list.
const TBdoJson& BdoListAnswer(const TBdoJson& answer, const QString& operation);
// The id of a record read by its id: the normalised `askedId` when the answer
// leaves the id out (`readId` empty); an answer that names another record
// raises as above.
QString BdoReadId(const QString& readId, const QString& askedId, const QString& operation);

// The normalised id member of a create's answer. An answer without it would
// let the next save create the record again, so it raises EBdoApiError with
// status 0 and "<operation>: BDO nie zwróciło identyfikatora <what>.".
QString CreatedBdoId(const TBdoJson& answer, std::string_view member, const QString& operation,
                     const char* what);

// ---------------------------------------------------------------------------
// What transfer cards of both kinds (waste and municipal waste) share: their
// search filters, decision bodies and the members of the same names in
// answers. Bodies that carry the card's id take its member name ("KpoId",
// "KpokId"); the decision bodies run their check and raise EBdoError before
// anything is sent.

// "Name", "CardNumber", "WasteCodeAndDescription" (trimmed, null when empty)
// and "CardStatusCodeNames": one text of the wire codes in enumeration order,
// separated by ";", absent when no status is chosen.
void AddCardSearchFilter(TBdoJsonObject& body, const QString& counterpartyName,
                         const QString& cardNumber, const QString& wasteText,
                         TBdoCardStatuses statuses);
// "TransportDateRange" with the bounds of the year when it is above 0, then
// "ReceiveConfirmationDateRange" false.
void AddCardSearchYear(TBdoJsonObject& body, int year);

class TBdoApi;

// The path word of a card read per status ("planned", "approved", ...);
// empty for an unknown status.
QString CardStatusPath(TBdoCardStatus status);
// The register's "CompanyType" of a role: 0 sender, 1 carrier, 2 receiver.
int CardCompanyType(TBdoCardRole role);
// The card read per status: GET base/<status word>/card?<idName>=id&CompanyType=n.
// A 404 means the card is no longer in that status; it raises EBdoApiError
// 404 saying so, never that the card was deleted.
TBdoJson GetCardByStatus(TBdoApi& api, const QString& base, const char* idName, const QString& id,
                         TBdoCardStatus status, TBdoCardRole role, const QString& operation);

QString CardIdJson(std::string_view idMember, const QString& id);
// The decision bodies carry the reasons twice: as their own flags, and as
// their Polish names followed by the user's remark in "Remarks", the one
// member the register's contract has for them.
QString CardWithdrawJson(std::string_view idMember, const QString& id, TBdoWithdrawReasons reasons,
                         const QString& remarks);
QString CardRejectJson(std::string_view idMember, const QString& id, const TBdoRejection& rejection);
QString WithdrawRemarks(TBdoWithdrawReasons reasons, const QString& remarks);
QString RejectRemarks(const TBdoRejection& rejection);
QString CardConfirmReceiveJson(std::string_view idMember, const QString& id, double correctedMass,
                               const QString& remarks);

TBdoTransportKinds TransportKindsFromJson(const TBdoJson& object);
// The year of the real start of transport, else of the planned one; 0 without both.
int CardTransportYear(const QDateTime& real, const QDateTime& planned);

// The "ex" code and the changed hazardous status, each flag with its description.
template <typename TCard> void AddWasteDescriptions(TBdoJsonObject& body, const TCard& card) {
  JsonAddBool(body, "WasteCodeExtended", card.WasteCodeExtended);
  JsonAddText(body, "WasteCodeExtendedDescription", card.WasteCodeExtendedDescription);
  JsonAddBool(body, "HazardousWasteReclassification", card.HazardousWasteReclassification);
  JsonAddText(body, "HazardousWasteReclassificationDescription",
              card.HazardousWasteReclassificationDescription);
}

template <typename TCard> void ReadWasteDescriptions(TCard& card, const TBdoJson& object) {
  card.WasteCodeExtended = JsonBool(object, "WasteCodeExtended");
  card.WasteCodeExtendedDescription = JsonStr(object, "WasteCodeExtendedDescription");
  card.HazardousWasteReclassification = JsonBool(object, "HazardousWasteReclassification");
  card.HazardousWasteReclassificationDescription =
      JsonStr(object, "HazardousWasteReclassificationDescription");
}

// The real start of transport as the carrier's confirmation sends it: the
// date in "RealTransportDate", the time of day ("HH:mm") in "RealTransportTime".
void AddRealTransportDateAndTime(TBdoJsonObject& body, const QDateTime& real);

// The carrier's confirmation: the real start of transport, the vehicle and
// the means of transport of the normalised card.
template <typename TCard>
QString CardCarrierJson(std::string_view idMember, const QString& id, const TCard& card) {
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddText(body, "VehicleRegNumber", card.VehicleRegNumber);
  AddRealTransportDateAndTime(body, card.RealTransportTime);
  JsonAddTransportKinds(body, card.TransportKinds, card.OtherTransportDescription);
  return JsonText(body);
}

// The revision of a rejected card: waste code, mass and descriptions of the
// normalised card.
template <typename TCard>
QString CardReviseJson(std::string_view idMember, const QString& id, const TCard& card) {
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddInt(body, "WasteCodeId", card.WasteCodeId, false);
  JsonAddMass(body, "WasteMass", card.WasteMass);
  AddWasteDescriptions(body, card);
  return JsonText(body);
}

// The members of a search item that both kinds of cards name alike (the
// names of natural persons stand in for empty party names).
template <typename TCard> void ReadCardSearchItem(TCard& card, const TBdoJson& item) {
  card.CardNumber = JsonStr(item, "CardNumber");
  card.Status = CardStatusFromCode(JsonStr(item, "CardStatusCodeName"));
  card.StatusText = JsonStr(item, "CardStatus");
  card.WasteCode = JsonStr(item, "WasteCode");
  card.WasteCodeDescription = JsonStr(item, "WasteCodeDescription");
  card.VehicleRegNumber = JsonStr(item, "VehicleRegNumber");
  card.PlannedTransportTime = JsonDateTime(item, "PlannedTransportTime");
  card.RealTransportTime = JsonDateTime(item, "RealTransportTime");
  card.ReceiveConfirmationTime = JsonDateTime(item, "ReceiveConfirmationTime");
  card.SenderName = JsonStr(item, "SenderName");
  if (card.SenderName.isEmpty())
    card.SenderName = JsonStr(item, "SenderFirstNameAndLastName");
  card.ReceiverName = JsonStr(item, "ReceiverName");
  if (card.ReceiverName.isEmpty())
    card.ReceiverName = JsonStr(item, "ReceiverFirstAndLastName");
  ReadWasteDescriptions(card, item);
  card.Year = CardTransportYear(card.RealTransportTime, card.PlannedTransportTime);
}

// The members of one card's read that both kinds of cards name alike.
template <typename TCard> void ReadCardFields(TCard& card, const TBdoJson& object) {
  card.Year = JsonInt(object, "Year");
  card.CardNumber = JsonStr(object, "CardNumber");
  card.Status = CardStatusFromCode(JsonStr(object, "CardStatusCodeName"));
  card.StatusText = JsonStr(object, "CardStatus");
  card.SenderCompanyId = NormalizeBdoId(JsonStr(object, "SenderCompanyId"));
  card.SenderEupId = NormalizeBdoId(JsonStr(object, "SenderEupId"));
  card.CarrierCompanyId = NormalizeBdoId(JsonStr(object, "CarrierCompanyId"));
  card.ReceiverCompanyId = NormalizeBdoId(JsonStr(object, "ReceiverCompanyId"));
  card.ReceiverEupId = NormalizeBdoId(JsonStr(object, "ReceiverEupId"));
  card.WasteCodeId = JsonInt(object, "WasteCodeId");
  card.WasteMass = RoundBdoMass(JsonFloat(object, "WasteMass"));
  card.CorrectedWasteMass = RoundBdoMass(JsonFloat(object, "CorrectedWasteMass"));
  card.PlannedTransportTime = JsonDateTime(object, "PlannedTransportTime");
  card.RealTransportTime = JsonDateTime(object, "RealTransportTime");
  card.ReceiveConfirmationTime = JsonDateTime(object, "ReceiveConfirmationTime");
  card.VehicleRegNumber = JsonStr(object, "VehicleRegNumber");
  card.AdditionalInfo = JsonStr(object, "AdditionalInfo");
  card.Remarks = JsonStr(object, "Remarks");
  ReadWasteDescriptions(card, object);
  card.TransportKinds = TransportKindsFromJson(object);
  card.OtherTransportDescription = JsonStr(object, "OtherTransportDescription");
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
// The card beside an entry list ("KeoDto"); a null value is no card.
TBdoCardRead<TBdoKeo> KeoReadFromJson(const TBdoJson& object);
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
// What record cards of both kinds read alike: the kind of a treated entry from
// its flags (member names match ignoring case, so both spellings the register
// uses for preparation for re-use are read), and a completed card offered to
// an entry, its id from `idMember` and, as receiver, the sender's name from
// `senderNameMember` (otherwise the receiver's name).
TBdoTreatmentKind TreatmentKindFromJson(const TBdoJson& item);
TBdoKpoForKeo CompletedCardFromJson(const TBdoJson& item, std::string_view idMember,
                                    std::string_view senderNameMember, bool asReceiver);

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
  static TBdoList<TBdoEup> GetEups(TBdoEnvironment environment, const QString& clientId,
                                const QString& clientSecret, IBdoTransportPtr transport = nullptr);

  // Waste transfer cards. Writes run their check first and raise EBdoError
  // before anything is sent.
  TBdoKpoPage SearchKpo(TBdoCardRole role, const TBdoKpoFilter& filter, int page);
  TBdoList<TBdoKpo> SearchAllKpo(TBdoCardRole role, const TBdoKpoFilter& filter);
  // The card as its status's read answers it, for the caller's role.
  TBdoKpo GetKpo(const QString& kpoId, TBdoCardStatus status, TBdoCardRole role);
  // The new card's id.
  QString PlanKpo(const TBdoKpo& kpo);
  void UpdatePlannedKpo(const TBdoKpo& kpo);
  void UpdateApprovedKpo(const TBdoKpo& kpo);
  void DeleteKpo(const QString& kpoId);
  void ApproveKpo(const QString& kpoId);
  void GenerateConfirmation(const QString& kpoId);
  void GenerateConfirmationByCarrier(const TBdoKpo& kpo);
  void WithdrawKpo(const QString& kpoId, TBdoWithdrawReasons reasons, const QString& remarks = {});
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

  // Each entry list also gives, to `card` when given, its card as the answer
  // shows it beside the page.
  TBdoList<TBdoKeoGenerated> KeoGenerated(const QString& keoId, TBdoCardRead<TBdoKeo>* card = nullptr);
  TBdoList<TBdoKeoExcavated> KeoExcavated(const QString& keoId, TBdoCardRead<TBdoKeo>* card = nullptr);
  TBdoList<TBdoKeoForwarded> KeoForwarded(const QString& keoId, TBdoCardRead<TBdoKeo>* card = nullptr);
  TBdoList<TBdoKeoCollected> KeoCollected(const QString& keoId, TBdoCardRead<TBdoKeo>* card = nullptr);
  TBdoList<TBdoKeoTreated> KeoTreated(const QString& keoId, TBdoCardRead<TBdoKeo>* card = nullptr);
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

// ---------------------------------------------------------------------------
// Entries of record cards of both kinds (waste and municipal waste)

// Where a record card's entries live: the card base path, the card's id
// member in list bodies, the paging of list pages and the tails of creates
// and deletes after the kind's path.
struct TBdoEntryCard {
  QString Base;
  const char* IdMember;
  bool PagesByDefaultColumn;
  const char* CreateTail;
  const char* DeleteTail;
  const char* CardMember; // the card beside the page of a list answer
};

// One kind of entry: where it lives, how its answers and bodies look, what
// its operations are called.
template <typename T> struct TBdoEntryKind {
  const char* Segment;   // the path after the card base, from its "/"
  const char* Container; // member of the list answer that holds the page
  const char* IdMember;
  const char16_t* Title; // the entry list's name in the operation names
  T (*Read)(const TBdoJson& item, const QString& cardId);
  QString (*Check)(const T& entry);
  QString (*CreateBody)(const T& entry);
  // What else a create takes from its answer; may be null.
  void (*Accept)(T& entry, const TBdoJson& answer);

  QString Path(const TBdoEntryCard& card, const char* tail) const {
    return card.Base + QLatin1String(Segment) + QLatin1String(tail);
  }
  QString Operation(const char16_t* pattern) const {
    return QString::fromUtf16(pattern).arg(QString::fromUtf16(Title));
  }
  QString SearchName() const { return Operation(u"Pobieranie wpisów „%1”"); }
  QString SaveName() const { return Operation(u"Zapis wpisu „%1”"); }
  QString DeleteName() const { return Operation(u"Usunięcie wpisu „%1”"); }
};

// All pages of the card's entries of the kind. `cardRead`, when given, gets
// the card as the first answer shows it beside the page, read by `readCard`
// (not sent when absent); the card is the one asked for, its id member
// `idField` filled in when the answer leaves it out, and an answer naming
// another card raises EBdoApiError in the unexpected format's words.
template <typename T, typename TCard>
TBdoList<T> ListBdoEntries(TBdoApi& api, const TBdoEntryCard& card, const TBdoEntryKind<T>& kind,
                           const QString& cardId, TBdoCardRead<TCard>* cardRead,
                           TBdoCardRead<TCard> (*readCard)(const TBdoJson&), QString TCard::*idField) {
  const QString id = NormalizeBdoId(cardId);
  TBdoJsonObject head;
  JsonAddId(head, card.IdMember, id);
  const QString operation = kind.SearchName();
  return CollectBdoPages<T>(operation, [&](int page, QList<T>& items) {
    const TBdoJson answer = api.SendJson(bhmPost, kind.Path(card, "/search"),
                                         JsonPagedBody(head, page, card.PagesByDefaultColumn), operation);
    if (cardRead && page == 1) {
      const TBdoJson* shown = JsonObjectValue(answer, card.CardMember);
      *cardRead = readCard(shown ? *shown : TBdoJson());
      if (cardRead->Sent)
        cardRead->Card.*idField = BdoReadId(cardRead->Card.*idField, id, operation);
    }
    return ReadPageItems(JsonObjectValue(answer, kind.Container), items,
                         [&](const TBdoJson& item) { return kind.Read(item, id); });
  });
}

// The entry with the id of the answer; its check raises before anything is sent.
template <typename T>
T CreateBdoEntry(TBdoApi& api, const TBdoEntryCard& card, const TBdoEntryKind<T>& kind, const T& entry) {
  if (const QString problem = kind.Check(entry); !problem.isEmpty())
    throw EBdoError(problem);
  const QString operation = kind.SaveName();
  const TBdoJson answer =
      api.SendJson(bhmPost, kind.Path(card, card.CreateTail), kind.CreateBody(entry), operation);
  T created = entry;
  created.Id = CreatedBdoId(answer, kind.IdMember, operation, "wpisu");
  if (kind.Accept)
    kind.Accept(created, answer);
  return created;
}

template <typename T>
void DeleteBdoEntry(TBdoApi& api, const TBdoEntryCard& card, const TBdoEntryKind<T>& kind,
                    const QString& entryId) {
  TBdoJsonObject body;
  JsonAddId(body, kind.IdMember, entryId);
  api.SendCommand(bhmDelete, kind.Path(card, card.DeleteTail), JsonText(body), kind.DeleteName());
}
