#pragma once
// The register's client for one company's place of business: its access
// token, the requests through a transport that tests can replace, the Polish
// texts of failed answers, the conversion of printouts to bytes, and the
// calls of dictionaries, companies, places of business, waste transfer cards
// and waste record cards.
//
// Everything runs synchronously on the caller's thread; a TBdoApi belongs to
// one window.

#include "uBdo.h"
#include "uBdoJson.h"
#include "uBdoTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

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
  void SendCommand(TBdoHttpMethod method, const QString& path, const QString& body, const QString& operation);

  // The value encoded for a URL query (UTF-8, percent escapes).
  static QString QueryValue(const QString& value);
  // A register identifier for a path or query: normalised, then encoded.
  static QString QueryId(const QString& id);
  // Raises EBdoError in the operation's words, before any request, when the
  // id of the record it names ("karty", "wpisu") is empty: the register's
  // answer to no id is about no record.
  static void RequireId(const QString& id, const QString& operation, const QString& whose);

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
  // A generated entry read by its id: the read carries the commune, which
  // the entry lists leave out.
  TBdoKeoGenerated GetKeoGenerated(const QString& entryId);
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

// A transfer card of either kind read per status: GET base/<status word>/card?<idName>=id&CompanyType=n.
// A 404 means the card is no longer in that status; it raises EBdoApiError
// 404 saying so, never that the card was deleted.
TBdoJson GetCardByStatus(TBdoApi& api, const QString& base, const char* idName, const QString& id,
                         TBdoCardStatus status, TBdoCardRole role, const QString& operation);
