#pragma once
// The request bodies of cards as they go to the register: what transfer cards
// of both kinds (waste and municipal waste) share, the waste transfer card's
// bodies and the waste record card's bodies with those of its entries.
// Bodies that carry the card's id take its member name ("KpoId", "KpokId");
// the decision bodies run their check and raise EBdoError before anything is
// sent.

#include "uBdo.h"
#include "uBdoJson.h"

#include <QDateTime>
#include <QString>

#include <string_view>

// ---------------------------------------------------------------------------
// What transfer cards of both kinds share

// "Name", "CardNumber", "WasteCodeAndDescription" (trimmed, null when empty)
// and "CardStatusCodeNames": one text of the wire codes in enumeration order,
// separated by ";", absent when no status is chosen.
void AddCardSearchFilter(TBdoJsonObject& body, const QString& counterpartyName, const QString& cardNumber,
                         const QString& wasteText, TBdoCardStatuses statuses);
// "TransportDateRange" with the bounds of the year when it is above 0, then
// "ReceiveConfirmationDateRange" false.
void AddCardSearchYear(TBdoJsonObject& body, int year);
// The trimmed text, sent as null when empty.
void AddTrimmedText(TBdoJsonObject& body, std::string_view name, const QString& text);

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

// The "ex" code and the changed hazardous status, each flag with its description.
template <typename TCard> void AddWasteDescriptions(TBdoJsonObject& body, const TCard& card) {
  JsonAddBool(body, "WasteCodeExtended", card.WasteCodeExtended);
  JsonAddText(body, "WasteCodeExtendedDescription", card.WasteCodeExtendedDescription);
  JsonAddBool(body, "HazardousWasteReclassification", card.HazardousWasteReclassification);
  JsonAddText(body, "HazardousWasteReclassificationDescription",
              card.HazardousWasteReclassificationDescription);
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
  return JsonWithoutUnread(JsonText(body), card.Unread);
}

// ---------------------------------------------------------------------------
// Waste transfer cards

// The card body of a plan or save, from the normalised card.
QString KpoJson(const TBdoKpo& kpo, bool approved);
// {"KpoId": id}
QString KpoIdJson(const QString& kpoId);
// The search body of one page for the role (a page below 2 is page 1).
QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page);

// ---------------------------------------------------------------------------
// Waste record cards

// The card body; the update body carries "KeoId" first.
QString KeoJson(const TBdoKeo& keo, bool update);
// Entry bodies; the updates carry the entry's id in place of "KeoId".
QString KeoGeneratedJson(const TBdoKeoGenerated& entry, bool update);
QString KeoExcavatedJson(const TBdoKeoExcavated& entry, bool update);
QString KeoForwardedJson(const TBdoKeoForwarded& entry);
QString KeoCollectedJson(const TBdoKeoCollected& entry);
QString KeoTreatedJson(const TBdoKeoTreated& entry);
