#pragma once
// The readers of the register's answers about the municipal cards: municipal
// waste transfer cards (KPOK), TERYT communes, municipal waste record cards
// (KEOK) with their entries, and the completed KPOK cards an entry can be
// based on. Member names match ignoring case; a missing member reads as empty.

#include "uBdo.h"
#include "uBdoJson.h"
#include "uBdoMunicipal.h"

#include <QString>

// ---------------------------------------------------------------------------
// Municipal waste transfer cards and communes

// One item of a search answer; an item without a subtype has the filter's.
TBdoKpok KpokFromSearchItem(const TBdoJson& item, TBdoCardRole role, TBdoKpokSubtype filterSubtype);
// The card as one card's read answers it; a cleared card with the role when
// the answer is not an object.
TBdoKpok KpokFromJson(const TBdoJson& object, TBdoCardRole role);
TBdoCommune CommuneFromJson(const TBdoJson& object);

// ---------------------------------------------------------------------------
// Municipal waste record cards

TBdoKeok KeokFromJson(const TBdoJson& object);
// The card beside an entry list ("KeokCardInfo"); a null value is no card.
TBdoCardRead<TBdoKeok> KeokReadFromJson(const TBdoJson& object);
// Entry readers: one page item of the card `keokId`.
TBdoKeokCollected KeokCollectedFromJson(const TBdoJson& item, const QString& keokId);
TBdoKeokReceived KeokReceivedFromJson(const TBdoJson& item, const QString& keokId);
TBdoKeokTransferred KeokTransferredFromJson(const TBdoJson& item, const QString& keokId);
TBdoKeokProcessed KeokProcessedFromJson(const TBdoJson& item, const QString& keokId);
// A completed KPOK card; asReceiver names the sender, otherwise the receiver.
TBdoKpoForKeo KpokForKeoFromJson(const TBdoJson& item, bool asReceiver);
