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

// ---------------------------------------------------------------------------
// Municipal waste record cards

// The bodies of the entries (the card's own bodies are those of
// uBdoUpdateBodies.h).
QString KeokCollectedJson(const TBdoKeokCollected& entry);
QString KeokReceivedJson(const TBdoKeokReceived& entry);
QString KeokTransferredJson(const TBdoKeokTransferred& entry);
QString KeokProcessedJson(const TBdoKeokProcessed& entry);
