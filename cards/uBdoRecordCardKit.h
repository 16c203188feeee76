#pragma once
// What the two record card lists (waste and municipal waste) share, by topic:
// masses summed exactly, the columns, the entry tabs, the window's parts and
// card commands, and the list core that loads the cards and entries and runs
// the card and entry commands with their reloads.

#include "uBdoRecordCardColumns.h"
#include "uBdoRecordCardCore.h"
#include "uBdoRecordCardMasses.h"
#include "uBdoRecordCardParts.h"
#include "uBdoRecordCardTabs.h"
