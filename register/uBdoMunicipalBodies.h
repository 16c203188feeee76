#pragma once
// The request bodies of the municipal cards as they go to the register: the
// municipal waste transfer card's search and save bodies, and the municipal
// waste record card's body with those of its entries.

#include "uBdo.h"
#include "uBdoMunicipal.h"

#include <QString>

// ---------------------------------------------------------------------------
// Municipal waste transfer cards

// The search body of one page for the role (a page below 2 is page 1).
QString SearchKpokPage(TBdoCardRole role, const TBdoKpokFilter& filter, int page);
// The card body of a plan or save, from the normalised card.
QString KpokToJson(const TBdoKpok& kpok, bool approved);

// ---------------------------------------------------------------------------
// Municipal waste record cards

// The card body; the update body carries "KeokId" first.
QString KeokToJson(const TBdoKeok& keok, bool update);
QString KeokCollectedJson(const TBdoKeokCollected& entry);
QString KeokReceivedJson(const TBdoKeokReceived& entry);
QString KeokTransferredJson(const TBdoKeokTransferred& entry);
QString KeokProcessedJson(const TBdoKeokProcessed& entry);
