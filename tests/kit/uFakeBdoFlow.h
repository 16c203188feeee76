#pragma once
// What the stateful card routes of the fake register share: the caller's
// place of business and company, the paging of search bodies and answers, the
// register's status texts, and the steps of a card's life cycle, each a route
// that finds the card by the id member of the body, checks the caller's party
// and the card's status, and applies the step.

#include "uFakeBdoServer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// True only for a Boolean true member.
bool FakeFlag(const TFakeJson& object, const char* name);
bool FakeContains(const std::string& haystack, const std::string& needle); // ignoring ASCII case

// The place of business the request's token was issued for; empty when none.
std::string FakeCallerEup(const TFakeHttpRequest& request, const TFakeBdoState& state);
// The company of that place.
std::string FakeCallerCompany(const TFakeHttpRequest& request, const TFakeBdoState& state);
std::string FakeCompanyName(const TFakeBdoState& state, const std::string& companyId);
// The year of an ISO text; 0 when there is none.
int FakeYearOf(const std::string& iso);

// The page index and size of a body's "PaginationParameters" (the index -1
// when the body has none).
std::pair<int, int> FakePageOf(const TFakeJson& body);
// One page of `count` items, each made by `itemAt`, with the register's
// paging members, its pages counted from `first` (FakePageSpan).
TFakeJson FakePageAnswer(int count, int index, int size, const std::function<TFakeJson(int)>& itemAt,
                         int first);

// The register's own text of a status code.
std::string FakeStatusText(const std::string& code);

TFakeHttpAnswer FakeWrongParty();
TFakeHttpAnswer FakeWrongStatus(const std::string& status);
// A decision's step: the card keeps only the body's remarks, as the contract's body has nothing else.
std::optional<TFakeHttpAnswer> FakeKeepRemarks(TFakeJson& card, const TFakeJson& body);
// A problem-details answer naming the member.
TFakeHttpAnswer FakeInvalid(const std::string& member, const std::string& text);

template <std::size_t N>
void FakeCopyMembers(TFakeJson& card, const TFakeJson& body, const char* const (&names)[N]) {
  for (const char* name : names)
    if (body.contains(name))
      card[name] = body[name];
}

// The members of the contract's schema that the body has, copied onto the
// card (the register keeps nothing else of a body).
void FakeCopySchemaMembers(TFakeJson& card, const TFakeJson& body, const std::string& schema);
// An update of a record by a body of the contract's update schema: each of
// the schema's members the body has is copied onto the record; each it leaves
// out the record keeps or, under a register that clears what an update
// leaves out, loses (set to null where the record has it). `stored` names a
// member the record keeps under another name; an empty name, one the step
// stores itself (not copied nor cleared here).
void FakeApplyUpdate(TFakeJson& record, const TFakeJson& body, const std::string& schema,
                     TFakeUpdateMode mode, const std::map<std::string, std::string>& stored = {});
// A fake's records as a snapshot (TFakeRegisterState's) holds them: its
// cards under `cards`, its entries of each kind under "Entries".
void FakeRestoreRecords(std::vector<TFakeJson>& cards, std::map<std::string, std::vector<TFakeJson>>& entries,
                        const TFakeJson& snapshot, const char* cardsName);
// The card as an answer of the contract's schema: only the schema's members.
TFakeJson FakeSchemaView(const TFakeJson& card, const std::string& schema);
// The status codes of a search's "CardStatusCodeNames", one text separated
// by ";"; none when it is absent or empty.
std::vector<std::string> FakeStatusCodes(const TFakeJson& body);
// The carrier's confirmation: "RealTransportDate" with the time of day of
// "RealTransportTime" ("HH:mm") stored as one "RealTransportTime".
std::optional<TFakeHttpAnswer> FakeApplyCarrier(TFakeJson& card, const TFakeJson& body);
// The members of the carrier's confirmation that FakeApplyCarrier stores itself.
extern const std::map<std::string, std::string> FakeCarrierStored;

// The card reads per status: path word, status code, schema stem
// ("Planned" + "Kpo" + "Dto").
struct TFakeStatusRead {
  const char* Word;
  const char* Code;
  const char* Stem;
};
extern const TFakeStatusRead FakeStatusReads[7];

enum class TFakeParty { Sender, Receiver, Carrier };
bool FakeIsParty(const TFakeJson& card, TFakeParty party, const std::string& company);
bool FakeIsAnyParty(const TFakeJson& card, const std::string& company);

// One step of the life cycle: who may take it, from which statuses, to which.
struct TFakeTransition {
  std::vector<TFakeParty> Parties;
  std::vector<std::string> From;
  std::optional<std::string> To; // none: the card is deleted
  // The rest of the step on a copy of the card; an answer given refuses it.
  std::function<std::optional<TFakeHttpAnswer>(TFakeJson& card, const TFakeJson& body)> Apply;
  // An update step: its body's schema, applied after `Apply` under the
  // register's way of updating, with the members the card stores apart.
  std::string UpdateSchema = {};
  std::map<std::string, std::string> Stored = {};
};

// The read of a card in one status for the caller's "CompanyType" (0
// sender, 1 carrier, 2 receiver): 404 when the card is not in that status, 403
// when the caller is not that party; the answer holds the schema's members.
TFakeBdoServer::TRoute FakeStatusReadRoute(TFakeStatusRead read, std::string idName, std::string schema,
                                           std::function<std::vector<TFakeJson>&()> cards,
                                           std::function<TFakeHttpAnswer()> notFound);

// The route of a step over `cards` (reached under the server's lock), the card
// found by the body's `idMember`; `notFound` answers for an unknown card.
TFakeBdoServer::TRoute FakeTransitionRoute(TFakeTransition step, std::string idMember,
                                           std::function<std::vector<TFakeJson>&()> cards,
                                           std::function<TFakeHttpAnswer()> notFound);
