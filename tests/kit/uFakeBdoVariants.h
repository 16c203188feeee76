#pragma once
// Answers generated from the register's contract (uFakeBdoContract.h): a
// well-formed answer of a route's answer schema, and its variants, each a
// change the contract allows (a nullable member null, a nullable member left
// out, an array empty, the "Items" and "HasNextPage" of a page in every pair
// of states the page's schema allows) or, marked off the contract, one it does
// not (no answer of the route's kind, a wrapper or a list of another type).
//
// A variant is a change, not a body: it applies to any answer of the route,
// so a test can vary what the stateful fake answers (FakeVaryAnswers) as well
// as a generated answer. Member paths read "$.Items[].KpoId"; names match
// ignoring case, so the register's casings vary alike.

#include "uFakeBdoContract.h"

#include <functional>
#include <string>
#include <vector>

enum class TFakeVariantKind {
  WellFormed,
  Null,       // the member is null
  Absent,     // the member is left out
  EmptyArray, // the array member has no items
  Page,       // the page's "Items" and "HasNextPage" as named
  OtherType,  // the member, or the answer, is a value of another JSON type (off the contract)
};

// What a page variant makes of "Items" and of "HasNextPage".
enum class TFakeSlot { Keep, Empty, True, False, Null, Absent };

struct TFakeAnswerVariant {
  std::string Name; // for messages: "$.Items[].KpoId: null"
  TFakeVariantKind Kind = TFakeVariantKind::WellFormed;
  std::vector<std::string> Path; // member names and "[]"; empty for the whole answer
  TFakeSlot Items = TFakeSlot::Keep;
  TFakeSlot Next = TFakeSlot::Keep;
  bool OffContract = false;
  // The change is to a list's own shape: the answer of a list, a page, or
  // a page's "Items" or "HasNextPage".
  bool ListShape = false;

  // The member at the end of the path (the answer itself for an empty path).
  std::string Member() const { return Path.empty() ? std::string() : Path.back(); }
  // Whether the variant leaves this member of the answer without a value (null or left out).
  bool Clears(const std::string& member) const;
  void Apply(TFakeJson& body) const;
  TFakeJson Applied(TFakeJson body) const {
    Apply(body);
    return body;
  }
};

// The path under the API of a request path ("/api/WasteRegister/..." or
// "/WasteRegister/...") and its route.
const TFakeContractRoute& FakeContractRoute(const std::string& method, const std::string& path);

// A test's own answer made whole: the members the route's schema requires
// and `body` lacks, with neutral values (a page's counters, a wrapper's card),
// so a test writes only the members it is about.
TFakeJson FakeWithRequired(const std::string& method, const std::string& path, TFakeJson body);
// The same as a successful answer; nothing for a route that answers no
// members, and its required members alone for an empty body.
TFakeHttpAnswer FakeContractAnswer(const std::string& method, const std::string& path,
                                   TFakeJson body = TFakeJson::object());

// A well-formed answer of the route with every member of its schema: the
// value of `seeds` for a member of that name (ignoring case, at any depth),
// otherwise a sample of the member's type (a text is the member's name, a
// number 7 or 1.25, a flag true, a time 2024-03-05 14:30 local, an id made of
// the member's name). A page holds one item and is the list's last page; a
// printout is a JSON string of a small PDF.
TFakeJson FakeFullAnswer(const TFakeContractRoute& route, const TFakeJson& seeds = TFakeJson::object());

// The well-formed answer first, then every change the contract allows, in
// the schema's member order.
std::vector<TFakeAnswerVariant> FakeAnswerVariants(const TFakeContractRoute& route);
// Answers of no shape the contract allows: the answer of another JSON type
// (null included), and each wrapper, card or list member that the schema
// requires null, left out or of another type.
std::vector<TFakeAnswerVariant> FakeMalformedVariants(const TFakeContractRoute& route);

// Later successful JSON answers of the route, of either layer, pass through
// the variant: `count` answers in all, every one when it is negative.
void FakeVaryAnswers(TFakeBdoServer& server, const std::string& method, const std::string& path,
                     const TFakeAnswerVariant& variant, int count = -1);

// The variants of an answer the contract does not hold (the reporting APIs),
// from a sample of it: the sample as it is, then each member at any depth
// ("[]" for an array's items) null and left out, in the sample's order.
std::vector<TFakeAnswerVariant> FakeMemberVariants(const TFakeJson& sample);

// Every answer of the route, those the contract allows and then those of no
// shape it allows, each in turn varied on the server's later answers of the
// route (the requests cleared before it, a trace named AName and the
// variant): ARun runs once each. The server answers plainly again at the
// end. Gives how many ran.
int FakeForEachVariant(TFakeBdoServer& server, const std::string& name, const std::string& method,
                       const std::string& path, const std::function<void(const TFakeAnswerVariant&)>& run);
// The same under a way of updating, set on the server first: the variants
// FakeVariantsUnder gives, the trace naming the way too.
int FakeForEachVariant(TFakeBdoServer& server, TFakeUpdateMode mode, const std::string& name,
                       const std::string& method, const std::string& path,
                       const std::function<void(const TFakeAnswerVariant&)>& run);
// The same over the variants given.
int FakeForEachVariant(TFakeBdoServer& server, const std::string& name, const std::string& method,
                       const std::string& path, const std::vector<TFakeAnswerVariant>& variants,
                       const std::function<void(const TFakeAnswerVariant&)>& run);

// Both ways a register may apply an update (uFakeBdoServer.h), keeping first,
// for a table that runs under each.
inline constexpr TFakeUpdateMode FakeUpdateModes[] = {TFakeUpdateMode::KeepsWhatItLeavesOut,
                                                      TFakeUpdateMode::ClearsWhatItLeavesOut};
// "keeps" or "clears", for messages.
const char* FakeUpdateModeName(TFakeUpdateMode mode);
// The answers of the route a table walks under `mode`: under a register that
// keeps, every one (FakeForEachVariant's); under one that clears, the
// well-formed answer and those that leave a member without a value, the only
// ones whose update can lose what the register held.
std::vector<TFakeAnswerVariant> FakeVariantsUnder(TFakeUpdateMode mode, const TFakeContractRoute& route);
// The same of the variants given (a read outside the contract's).
std::vector<TFakeAnswerVariant> FakeVariantsUnder(TFakeUpdateMode mode,
                                                  std::vector<TFakeAnswerVariant> variants);

// The members (".Member", as TFakeRegisterState::ChangesTo allows them) that a
// save sending back what it read may lose: under a register that clears what
// an update leaves out, the member the variant leaves without a value, unless
// another read of the user's walk carries it (`others`: the routes, as method
// and path, whose answer schema or item schema has the member); under one
// that keeps, none.
std::vector<std::string> FakeMayBeLost(TFakeUpdateMode mode, const TFakeAnswerVariant& variant,
                                       const std::vector<std::pair<std::string, std::string>>& others = {});
