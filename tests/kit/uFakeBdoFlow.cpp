/*
 * Builds card routes of the fake register and the helpers they share. FakeTransitionRoute makes a
 * route that moves one card a step on or deletes it; FakeStatusReadRoute makes one that shows a
 * card only while it has a given status. Both tell the caller by its bearer token, which leads to
 * a place of business and from there to a company, and compare that company with the card's
 * parties. The schemas of TFakeBdoContract decide which members are copied, updated or shown. The
 * routes hold no cards themselves but ask for the list on each request.
 */
#include "uFakeBdoFlow.h"

#include "uFakeBdoContract.h"

#include <algorithm>
#include <cstdlib>

// True only for a JSON true: a missing member, null, the text "true" or a value that is not an
// object all give false.
bool FakeFlag(const TFakeJson& object, const char* name) {
  if (!object.is_object())
    return false;
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Folds only the letters A to Z, so other letters, such as Polish ones, must agree in case. An
// empty needle is found in any text.
bool FakeContains(const std::string& haystack, const std::string& needle) {
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

// Tokens maps each token to the place of business it stands for. The prefix must match exactly,
// case and space included; an empty result means there is no known caller.
std::string FakeCallerEup(const TFakeHttpRequest& request, const TFakeBdoState& state) {
  const std::string authorization = request.Header("Authorization");
  const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0)
    return {};
  const auto token = state.Tokens.find(authorization.substr(prefix.size()));
  return token == state.Tokens.end() ? std::string() : token->second;
}

// Empty when no place is found for the token; FakeIsParty refuses an empty company, so such a
// caller is no party to any card.
std::string FakeCallerCompany(const TFakeHttpRequest& request, const TFakeBdoState& state) {
  const TFakeJson* eup = state.FindEup(FakeCallerEup(request, state));
  return eup ? FakeStr(*eup, "CompanyId") : std::string();
}

std::string FakeCompanyName(const TFakeBdoState& state, const std::string& companyId) {
  const TFakeJson* company = state.FindCompany(companyId);
  return company ? FakeStr(*company, "Name") : std::string();
}

// "2024-05-01" gives 2024. A text under four characters, or one that does not start with a number,
// gives 0.
int FakeYearOf(const std::string& iso) { return iso.size() >= 4 ? std::atoi(iso.substr(0, 4).c_str()) : 0; }

// Returns index and size. An index that is missing or not an integer gives -1, which tells it from
// a real index 0; a missing size gives 50, and a size of 0 or less is raised to 1.
std::pair<int, int> FakePageOf(const TFakeJson& body) {
  // The member of an object by its name in any casing; null when none.
  const auto member = [](const TFakeJson& object, const char* name) {
    if (object.is_object())
      for (const auto& [key, value] : object.items())
        if (FakeLower(key) == FakeLower(name))
          return value;
    return TFakeJson();
  };
  // A missing level gives null, and the lookup in null gives null again, so the chain needs no
  // test in between.
  const TFakeJson page = member(member(body, "PaginationParameters"), "Page");
  const TFakeJson index = member(page, "Index");
  const TFakeJson size = member(page, "Size");
  return {index.is_number_integer() ? index.get<int>() : -1,
          size.is_number_integer() ? std::max(1, size.get<int>()) : 50};
}

// `itemAt` is called only for positions on the asked page, so items of other pages are not built.
// TotalResultNumber is the count over all pages.
TFakeJson FakePageAnswer(int count, int index, int size, const std::function<TFakeJson(int)>& itemAt,
                         int first) {
  const TFakePageSpan span = FakePageSpan(count, index, size, first);
  TFakeJson items = TFakeJson::array();
  for (int i = span.Begin; i < span.End; ++i)
    items.push_back(itemAt(i));
  return TFakeJson{{"Items", items},
                   {"PageSize", std::max(1, size)},
                   {"PageNumber", span.Number},
                   {"TotalPagesNumber", span.Pages},
                   {"TotalResultNumber", count},
                   {"HasPreviousPage", span.HasPrevious},
                   {"HasNextPage", span.HasNext}};
}

std::string FakeStatusText(const std::string& code) {
  static const std::pair<const char*, const char*> texts[] = {
      {"PLANNED", "Planowana"},
      {"APPROVED", "Zatwierdzona"},
      {"CONFIRMATION_GENERATED", "Potwierdzenie wygenerowane"},
      {"RECEIVE_CONFIRMATION", "Potwierdzenie przejęcia"},
      {"TRANSPORT_CONFIRMATION", "Potwierdzenie transportu"},
      {"REJECTED", "Odrzucona"},
      {"WITHDRAWN", "Wycofana"}};
  for (const auto& [c, text] : texts)
    if (code == c)
      return text;
  // A code outside the table gives an empty text.
  return {};
}

TFakeHttpAnswer FakeWrongParty() {
  return TFakeHttpAnswer::Message(403, "Podmiot nie ma uprawnień do tej operacji na karcie.");
}

TFakeHttpAnswer FakeWrongStatus(const std::string& status) {
  return TFakeHttpAnswer::Message(400, "Karta o statusie " + status + " nie pozwala na tę operację.");
}

// Has the form of a transition's Apply step and refuses nothing. A body without Remarks sets the
// member to null, so remarks of an earlier step do not remain.
std::optional<TFakeHttpAnswer> FakeKeepRemarks(TFakeJson& card, const TFakeJson& body) {
  card["Remarks"] = body.contains("Remarks") ? body["Remarks"] : TFakeJson();
  return std::nullopt;
}

TFakeHttpAnswer FakeInvalid(const std::string& member, const std::string& text) {
  return TFakeHttpAnswer::Problem(400, "One or more validation errors occurred.",
                                  TFakeJson{{member, TFakeJson::array({text})}});
}

// The empty company is refused first; otherwise a caller without a company would match a card
// whose party id is empty.
bool FakeIsParty(const TFakeJson& card, TFakeParty party, const std::string& company) {
  if (company.empty())
    return false;
  switch (party) {
  case TFakeParty::Sender: return FakeStr(card, "SenderCompanyId") == company;
  case TFakeParty::Receiver: return FakeStr(card, "ReceiverCompanyId") == company;
  case TFakeParty::Carrier: return FakeStr(card, "CarrierCompanyId") == company;
  }
  return false;
}

bool FakeIsAnyParty(const TFakeJson& card, const std::string& company) {
  return FakeIsParty(card, TFakeParty::Sender, company) || FakeIsParty(card, TFakeParty::Receiver, company) ||
         FakeIsParty(card, TFakeParty::Carrier, company);
}

// The order of the checks decides the answer: an unknown card first, then the wrong party (403),
// then the wrong status (400). A wrong party thus gets 403 whatever the card's status.
TFakeBdoServer::TRoute FakeTransitionRoute(TFakeTransition step, std::string idMember,
                                           std::function<std::vector<TFakeJson>&()> cards,
                                           std::function<TFakeHttpAnswer()> notFound) {
  return [step = std::move(step), idMember = std::move(idMember), cards = std::move(cards),
          notFound = std::move(notFound)](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const TFakeJson body = request.Json();
    std::vector<TFakeJson>& all = cards();
    const std::string id = FakeStr(body, idMember.c_str());
    // Ids are compared exactly here, while FakeStatusReadRoute ignores case.
    const auto card = std::find_if(all.begin(), all.end(),
                                   [&](const TFakeJson& c) { return FakeStr(c, idMember.c_str()) == id; });
    if (id.empty() || card == all.end())
      return notFound();
    const std::string company = FakeCallerCompany(request, state);
    if (std::none_of(step.Parties.begin(), step.Parties.end(),
                     [&](TFakeParty party) { return FakeIsParty(*card, party, company); }))
      return FakeWrongParty();
    const std::string status = FakeStr(*card, "CardStatusCodeName");
    if (std::find(step.From.begin(), step.From.end(), status) == step.From.end())
      return FakeWrongStatus(status);
    // A step without a target status deletes the card. Erasing invalidates `card`, so the route
    // must return at once.
    if (!step.To) {
      all.erase(card);
      return TFakeHttpAnswer::Empty(200);
    }
    // The work is done on a copy, so a refusal by Apply leaves the stored card as it was.
    TFakeJson changed = *card;
    if (step.Apply)
      if (std::optional<TFakeHttpAnswer> refusal = step.Apply(changed, body))
        return *refusal;
    // Runs after Apply and would overwrite what it set under the same names; step.Stored can
    // exempt members from that.
    if (!step.UpdateSchema.empty())
      FakeApplyUpdate(changed, body, step.UpdateSchema, state.UpdateMode, step.Stored);
    // Set last, so nothing taken from the body can decide the status. Code and text are written
    // together to keep them in agreement.
    changed["CardStatusCodeName"] = *step.To;
    changed["CardStatus"] = FakeStatusText(*step.To);
    *card = std::move(changed);
    return TFakeHttpAnswer::Empty(200);
  };
}

// A member absent from the body keeps the card's value, while one sent as null overwrites it.
// Names must match the schema's spelling exactly.
void FakeCopySchemaMembers(TFakeJson& card, const TFakeJson& body, const std::string& schema) {
  const auto* members = TFakeBdoContract::Instance().Schema(schema);
  if (!members || !body.is_object())
    return;
  for (const auto& [name, type] : *members)
    if (body.contains(name))
      card[name] = body[name];
}

// `stored` gives the record's name for a request member: no entry means the same name, an empty
// one means the member is skipped. With schema members A and B, a record B = 2 and a body {"A":
// 1}, A becomes 1; B becomes null under ClearsWhatItLeavesOut and stays 2 otherwise.
void FakeApplyUpdate(TFakeJson& record, const TFakeJson& body, const std::string& schema,
                     TFakeUpdateMode mode, const std::map<std::string, std::string>& stored) {
  const auto* members = TFakeBdoContract::Instance().Schema(schema);
  if (!members || !body.is_object())
    return;
  for (const auto& [name, type] : *members) {
    const auto other = stored.find(name);
    const std::string kept = other == stored.end() ? name : other->second;
    if (kept.empty())
      continue;
    if (body.contains(name))
      record[kept] = body[name];
    else if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut && record.contains(kept))
      record[kept] = nullptr;
  }
}

// Replaces everything held. The entries are cleared first because the loop only writes the kinds
// in the snapshot, and others would survive.
void FakeRestoreRecords(std::vector<TFakeJson>& cards, std::map<std::string, std::vector<TFakeJson>>& entries,
                        const TFakeJson& snapshot, const char* cardsName) {
  cards = snapshot.value(cardsName, TFakeJson::array()).get<std::vector<TFakeJson>>();
  entries.clear();
  // Kept in a named variable because items() refers to the object it is called on; a temporary in
  // the loop's head could be gone before the loop runs.
  const TFakeJson stored = snapshot.value("Entries", TFakeJson::object());
  for (const auto& [kind, list] : stored.items())
    entries[kind] = list.get<std::vector<TFakeJson>>();
}

// An unknown schema gives the whole card. Members the card lacks are left out, not set to null.
TFakeJson FakeSchemaView(const TFakeJson& card, const std::string& schema) {
  const auto* members = TFakeBdoContract::Instance().Schema(schema);
  if (!members)
    return card;
  TFakeJson out = TFakeJson::object();
  for (const auto& [name, type] : *members)
    if (card.contains(name))
      out[name] = card[name];
  return out;
}

std::vector<std::string> FakeStatusCodes(const TFakeJson& body) {
  std::vector<std::string> codes;
  const std::string text = FakeStr(body, "CardStatusCodeNames");
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further semicolon find gives npos, which min cuts to the text's length. For "A;B"
    // the pieces run 0 to 1 and 2 to 3; start then becomes 4, past the length of 3, and the loop
    // ends. Empty pieces, as in "A;;B", are skipped.
    const std::size_t end = std::min(text.find(';', start), text.size());
    if (end > start)
      codes.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return codes;
}

// Joins the day of one member with the clock time of the other and keeps the offset:
// "2024-05-01T00:00:00+02:00" and "10:30" give "2024-05-01T10:30:00.000+02:00".
std::optional<TFakeHttpAnswer> FakeApplyCarrier(TFakeJson& card, const TFakeJson& body) {
  const std::string date = FakeStr(body, "RealTransportDate");
  const std::string time = FakeStr(body, "RealTransportTime");
  if (date.size() < 10 || time.size() != 5 || time[2] != ':')
    return FakeInvalid("RealTransportDate", "Rzeczywista data i godzina transportu są wymagane.");
  // The search starts behind the "T" at index 10, so the hyphens of the date are not taken for an
  // offset. A date alone has none, and nothing is appended.
  const std::size_t offset = date.find_first_of("+-Z", 11);
  card["RealTransportTime"] =
      date.substr(0, 10) + "T" + time + ":00.000" + (offset == std::string::npos ? "" : date.substr(offset));
  return std::nullopt;
}

// As a step's Stored map, the empty names make FakeApplyUpdate skip both members, so the time
// FakeApplyCarrier has joined is not overwritten by the raw request values.
const std::map<std::string, std::string> FakeCarrierStored = {{"RealTransportTime", ""},
                                                              {"RealTransportDate", ""}};

// The codes must be spelled as the cards hold them, because a status read compares them exactly.
const TFakeStatusRead FakeStatusReads[7] = {
    {"planned", "PLANNED", "Planned"},
    {"approved", "APPROVED", "Approved"},
    {"confirmationgenerated", "CONFIRMATION_GENERATED", "ConfirmationGenerated"},
    {"receiveconfirmed", "RECEIVE_CONFIRMATION", "ReceiveConfirmed"},
    {"transportconfirmation", "TRANSPORT_CONFIRMATION", "TransportConfirmation"},
    {"rejected", "REJECTED", "Rejected"},
    {"withdrawn", "WITHDRAWN", "Withdrawn"}};

// A card in another status is answered just like an unknown one, through notFound, before the
// caller's party is looked at.
TFakeBdoServer::TRoute FakeStatusReadRoute(TFakeStatusRead read, std::string idName, std::string schema,
                                           std::function<std::vector<TFakeJson>&()> cards,
                                           std::function<TFakeHttpAnswer()> notFound) {
  return [read, idName = std::move(idName), schema = std::move(schema), cards = std::move(cards),
          notFound = std::move(notFound)](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const std::string id = request.Param(idName);
    std::vector<TFakeJson>& all = cards();
    const auto card = std::find_if(all.begin(), all.end(), [&](const TFakeJson& c) {
      return FakeLower(FakeStr(c, idName.c_str())) == FakeLower(id);
    });
    if (id.empty() || card == all.end() || FakeStr(*card, "CardStatusCodeName") != read.Code)
      return notFound();
    const std::string type = request.Param("CompanyType");
    // "1" means the carrier, "2" the receiver and any other value the sender; a missing value is
    // refused below. The caller must be that very party, so a receiver asking with "1" gets 403
    // unless it is the carrier too.
    const TFakeParty party = type == "1"   ? TFakeParty::Carrier
                             : type == "2" ? TFakeParty::Receiver
                                           : TFakeParty::Sender;
    if (type.empty() || !FakeIsParty(*card, party, FakeCallerCompany(request, state)))
      return FakeWrongParty();
    return TFakeHttpAnswer::Json(200, FakeSchemaView(*card, schema));
  };
}
