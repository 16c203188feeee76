#pragma once
// The register client of the municipal side: municipal waste transfer cards
// (KPOK), TERYT communes, municipal waste record cards (KEOK) with their four
// kinds of entries, and the completed KPOK cards an entry can be based on.
//
// It has no transport or token of its own: every request goes through the
// TBdoApi it is given, which the caller keeps owning, so the municipal calls
// share that client's token and error texts. The client must not outlive it.
// The bodies and readers it sends and reads are declared in their own
// headers, included here for the client's users.

#include "uBdoApi.h"
#include "uBdoMunicipal.h"
#include "uBdoMunicipalBodies.h"
#include "uBdoMunicipalReaders.h"

#include <QByteArray>
#include <QList>
#include <QString>

// ---------------------------------------------------------------------------
// The client

class TBdoMunicipalApi {
public:
  // Raises EArgumentNilException without a client.
  explicit TBdoMunicipalApi(TBdoApi* api);
  TBdoMunicipalApi(const TBdoMunicipalApi&) = delete;
  TBdoMunicipalApi& operator=(const TBdoMunicipalApi&) = delete;

  // Municipal waste transfer cards. Writes run their check first and raise
  // EBdoError before anything is sent.
  TBdoList<TBdoKpok> SearchKpok(TBdoCardRole role, const TBdoKpokFilter& filter);
  // The card as its status's read answers it, for the caller's role.
  TBdoKpok GetKpok(const QString& kpokId, TBdoCardStatus status, TBdoCardRole role);
  // The new card's id.
  QString PlanKpok(const TBdoKpok& kpok);
  void UpdatePlannedKpok(const TBdoKpok& kpok);
  void UpdateApprovedKpok(const TBdoKpok& kpok);
  void DeleteKpok(const QString& kpokId);
  void ApproveKpok(const QString& kpokId);
  void GenerateConfirmation(const QString& kpokId);
  void GenerateConfirmationByCarrier(const TBdoKpok& kpok);
  void WithdrawKpok(const QString& kpokId, TBdoWithdrawReasons reasons, const QString& remarks = {});
  void RejectKpok(const QString& kpokId, const TBdoRejection& rejection);
  void ConfirmReceive(const QString& kpokId, double correctedMass, const QString& remarks);
  void ConfirmTransport(const QString& kpokId, const QDateTime& receiptEndingTime);
  void ReviseKpok(const TBdoKpok& kpok);
  QByteArray PrintKpok(const QString& kpokId, TBdoKpokSubtype subtype);
  QByteArray PrintKpokConfirmation(const QString& kpokId);

  // Communes. Nothing is sent for a query shorter than 3 characters; a name
  // the register cannot give is an empty text.
  QList<TBdoCommune> SearchCommunes(const QString& query);
  QString CommuneName(const QString& communeId);

  // Municipal waste record cards and their entries. Creates raise
  // EBdoApiError with status 0 when the answer carries no id.
  TBdoList<TBdoKeok> SearchKeok(int year);
  TBdoKeok GetKeok(const QString& keokId);
  TBdoKeok CreateKeok(const TBdoKeok& keok);
  void UpdateKeok(const TBdoKeok& keok);
  void DeleteKeok(const QString& keokId);
  QByteArray PrintKeok(const QString& keokId);

  // Each entry list also gives, to `card` when given, its card as the answer
  // shows it beside the page.
  TBdoList<TBdoKeokCollected> KeokCollected(const QString& keokId, TBdoCardRead<TBdoKeok>* card = nullptr);
  TBdoList<TBdoKeokReceived> KeokReceived(const QString& keokId, TBdoCardRead<TBdoKeok>* card = nullptr);
  TBdoList<TBdoKeokTransferred> KeokTransferred(const QString& keokId,
                                                TBdoCardRead<TBdoKeok>* card = nullptr);
  TBdoList<TBdoKeokProcessed> KeokProcessed(const QString& keokId, TBdoCardRead<TBdoKeok>* card = nullptr);
  TBdoKeokCollected CreateKeokCollected(const TBdoKeokCollected& entry);
  TBdoKeokReceived CreateKeokReceived(const TBdoKeokReceived& entry);
  TBdoKeokTransferred CreateKeokTransferred(const TBdoKeokTransferred& entry);
  TBdoKeokProcessed CreateKeokProcessed(const TBdoKeokProcessed& entry);
  void DeleteKeokCollected(const QString& entryId);
  void DeleteKeokReceived(const QString& entryId);
  void DeleteKeokTransferred(const QString& entryId);
  void DeleteKeokProcessed(const QString& entryId);

  // The company's completed, unused KPOK cards of the year (0: any year) as
  // sender, respectively as receiver, of both subtypes (the receiver's list
  // takes no subtype and is asked once).
  TBdoList<TBdoKpoForKeo> KpokForKeokAsSender(int year);
  TBdoList<TBdoKpoForKeo> KpokForKeokAsReceiver(int year);

  // The client the requests go through.
  TBdoApi& Api() const { return FApi; }

private:
  TBdoApi& FApi;
};
