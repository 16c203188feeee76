#pragma once
// The request bodies of cards as they go to the register, beside the update
// bodies and creates of uBdoUpdateBodies.h: what transfer cards of both
// kinds (waste and municipal waste) share, the waste transfer card's search
// and decisions, and the bodies of record card entries that are only created.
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

// ---------------------------------------------------------------------------
// Waste transfer cards

// {"KpoId": id}
QString KpoIdJson(const QString& kpoId);
// The search body of one page for the role (a page below 2 is page 1).
QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page);

// ---------------------------------------------------------------------------
// Waste record cards

// The bodies of the entries that are only created (the cards' and the
// updated entries' bodies are those of uBdoUpdateBodies.h).
QString KeoForwardedJson(const TBdoKeoForwarded& entry);
QString KeoCollectedJson(const TBdoKeoCollected& entry);
QString KeoTreatedJson(const TBdoKeoTreated& entry);
