/*
 * Answers the card requests of a fake register from lists of JSON objects held in memory. The
 * constructor registers the routes, and their handlers share one TData with the object that the
 * tests hold, so a card added by a test is found by the next request and the other way round.
 * Transfer cards move between statuses through a table of transitions. Record cards belong to a
 * place of business and carry entries of five kinds; an entry may name a transfer card, which then
 * counts as used. The tests' own methods reach the data inside FServer.Edit.
 */
#include "uFakeBdoCards.h"

#include "uFakeBdoFlow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const std::string KpoApi = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const std::string KpoDocumentApi = "/api/WasteRegister/DocumentService/v1/kpo";

// A string member by reference; empty when absent. Searches run over many
// cards, so their member names are made once.
const std::string& Str(const TFakeJson& object, const std::string& name) {
  // Static, so that the returned reference stays valid after the call when the member is absent or
  // is not a string.
  static const std::string empty;
  if (!object.is_object())
    return empty;
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

// The temporary name may die at the return: the result refers into the object or to the static
// empty string, not to the name.
const std::string& Str(const TFakeJson& object, const char* name) { return Str(object, std::string(name)); }

// Made once for the loops that read the status of every card; a literal would build a new string
// on each pass.
const std::string StatusKey = "CardStatusCodeName";

TFakeHttpAnswer NotFound() { return TFakeHttpAnswer::Message(404, "Nie znaleziono karty."); }

} // namespace

// Puts the group in the first eight hex digits and the number in the last twelve decimal ones:
// FakeGuid(7, 0x6b70) gives "00006b70-0000-4000-8000-000000000007". The last part starts at
// position 24, which the numbering of transfer cards relies on. The 36 characters and the
// terminator fit the buffer.
std::string FakeGuid(int number, int group) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012d", group, number);
  return buf;
}

// The register's records, owned jointly by TFakeBdoCards and the route handlers through a
// shared_ptr. Lists keep the order of creation, and the searches walk them backwards to answer the
// newest first.
struct TFakeBdoCards::TData {
  std::vector<TFakeJson> Kpos; // in order of creation
  // Counts up only, so the number of a deleted card is not given out again.
  int NextKpo = 1;
  TPageHook SearchPageHook;

  std::vector<TFakeJson> Keos;                           // with the place of business that owns each, "EupId"
  std::map<std::string, std::vector<TFakeJson>> Entries; // by path segment
  int NextKeo = 1;
  int NextEntry = 1;
  int KeoYear = 2024; // the year the register gives new record cards

  TFakeJson* FindKeo(const std::string& id, const std::string& eupId);
  bool HasEntries(const std::string& keoId) const;
  // The card as the register answers it: without its owner, with CanBeDeleted.
  TFakeJson KeoAnswer(const TFakeJson& card) const;
  bool IsUsed(const char* segment, const std::string& kpoId) const;

  // The pointer leads into the vector: adding or erasing a card may invalidate it, so use it
  // before the list changes. Null when no card has the id.
  TFakeJson* FindKpo(const std::string& id) {
    for (TFakeJson& card : Kpos)
      if (Str(card, "KpoId") == id)
        return &card;
    return nullptr;
  }

  std::string NewKpoId() { return FakeGuid(NextKpo++, 0x6b70); }

  // Completes a card before it joins the list: a missing id is made, and a missing status becomes
  // PLANNED. CardStatus is rewritten from the status code even when the caller gave one, so the
  // two agree on storing.
  void StoreKpo(TFakeJson card) {
    if (Str(card, "KpoId").empty())
      card["KpoId"] = NewKpoId();
    if (!card.contains("CardStatusCodeName"))
      card["CardStatusCodeName"] = "PLANNED";
    card["CardStatus"] = FakeStatusText(Str(card, "CardStatusCodeName"));
    Kpos.push_back(std::move(card));
  }
};

TFakeBdoCards::TFakeBdoCards(TFakeBdoServer& server) : FServer(server), FData(std::make_shared<TData>()) {
  // The handlers capture this local copy of the pointer and not `this`, so they keep the data
  // alive by themselves.
  const std::shared_ptr<TData> data = FData;

  // Plan: the caller is the sender; the answer is the planned card.
  server.AddRegisterRoute(
      "POST", KpoApi + "/create/plannedcard", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        // Must come before the reads by value(), which throws on JSON that is not an object.
        if (!body.is_object())
          return FakeInvalid("body", "Nieprawidłowe dane karty.");
        // The default of 0 lets one test refuse both a missing code and one that is zero or
        // negative.
        if (body.value("WasteCodeId", 0) <= 0)
          return FakeInvalid("WasteCodeId", "Kod odpadu jest wymagany.");
        if (Str(body, "ReceiverCompanyId").empty() || Str(body, "CarrierCompanyId").empty())
          return FakeInvalid("ReceiverCompanyId", "Przejmujący i transportujący są wymagani.");
        TFakeJson card = TFakeJson::object();
        card["KpoId"] = data->NewKpoId();
        card["CardStatusCodeName"] = "PLANNED";
        const std::string sender = FakeCallerCompany(request, state);
        card["SenderCompanyId"] = sender;
        card["SenderEupId"] = FakeCallerEup(request, state);
        card["SenderName"] = FakeCompanyName(state, sender);
        FakeCopySchemaMembers(card, body, "PlanKpoRequest");
        // The names come after the copy of the body's members, as the company ids are read from
        // the card and not from the body.
        card["ReceiverName"] = FakeCompanyName(state, Str(card, "ReceiverCompanyId"));
        card["CarrierName"] = FakeCompanyName(state, Str(card, "CarrierCompanyId"));
        // Kept on the card because approval builds the card number from it.
        card["Year"] = FakeYearOf(Str(card, "PlannedTransportTime"));
        data->StoreKpo(card);
        // Answers from the stored card, not from the local one: StoreKpo took a copy and added
        // CardStatus to that copy only.
        return TFakeHttpAnswer::Json(201, FakeSchemaView(data->Kpos.back(), "PlannedKpoDto"));
      });

  // Reads per status, for the party the caller names.
  const auto cards = [data]() -> std::vector<TFakeJson>& { return data->Kpos; };
  for (const TFakeStatusRead& read : FakeStatusReads) {
    // The schema name is the stem followed by "KpoDto", except that the stem "Withdrawn" needs
    // "GetWithdrawnKpoDto".
    const std::string schema =
        std::string(read.Stem) == "Withdrawn" ? "GetWithdrawnKpoDto" : std::string(read.Stem) + "KpoDto";
    server.AddRegisterRoute("GET", KpoApi + "/" + read.Word + "/card",
                            FakeStatusReadRoute(read, "KpoId", schema, cards, NotFound));
  }

  // Search: the cards of the role, filtered, newest first.
  const std::pair<const char*, TFakeParty> roles[] = {
      {"sender", TFakeParty::Sender}, {"receiver", TFakeParty::Receiver}, {"carrier", TFakeParty::Carrier}};
  for (const auto& [word, party] : roles) {
    // A plain copy for the capture, since a structured binding cannot be captured by a lambda
    // before C++20.
    const TFakeParty role = party;
    server.AddRegisterRoute(
        "POST", KpoApi + "/" + word + "/search",
        [data, role](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const TFakeJson body = request.Json();
          const auto [index, size] = FakePageOf(body);
          const std::string company = FakeCallerCompany(request, state);
          // The hook sees each search before the cards are filtered. An answer from it replaces
          // the page, for instance an error on one page index; without an answer the search goes
          // on as usual.
          if (data->SearchPageHook)
            if (std::optional<TFakeHttpAnswer> answer = data->SearchPageHook(index, state))
              return *answer;
          const std::vector<std::string> statuses = FakeStatusCodes(body);
          // The range is compared by year alone: one from March to May 2024 becomes 2024 to 2024
          // and lets through a card of December 2024. Without the flag both dates are ignored.
          const bool byDate = FakeFlag(body, "TransportDateRange");
          const int from = FakeYearOf(Str(body, "TransportDateFrom"));
          const int to = FakeYearOf(Str(body, "TransportDateTo"));
          const std::string name = Str(body, "Name");
          const std::string number = Str(body, "CardNumber");
          const std::string waste = Str(body, "WasteCodeAndDescription");
          std::vector<const TFakeJson*> found;
          // Backwards over the order of creation, which gives the newest card first. A card must
          // pass every filter that the body sets; an empty filter lets all cards through.
          for (auto it = data->Kpos.rbegin(); it != data->Kpos.rend(); ++it) {
            const TFakeJson& card = *it;
            if (!FakeIsParty(card, role, company))
              continue;
            const std::string& status = Str(card, StatusKey);
            if (!statuses.empty() && std::find(statuses.begin(), statuses.end(), status) == statuses.end())
              continue;
            if (byDate) {
              // The real transport time decides when the card has one; the planned time stands in
              // until then.
              const std::string& real = Str(card, "RealTransportTime");
              const int year = FakeYearOf(real.empty() ? Str(card, "PlannedTransportTime") : real);
              if (year < from || year > to)
                continue;
            }
            if (!number.empty() && !FakeContains(Str(card, "CardNumber"), number))
              continue;
            // Code and description are searched as one text, so a phrase may run from the end of
            // the code into the description.
            if (!waste.empty() &&
                !FakeContains(Str(card, "WasteCode") + " " + Str(card, "WasteCodeDescription"), waste))
              continue;
            if (!name.empty()) {
              // The name is looked for just in the parties whose flag is set, and one hit is
              // enough. A name without any flag therefore finds nothing.
              bool hit = false;
              if (FakeFlag(body, "SearchInSenders"))
                hit = hit || FakeContains(Str(card, "SenderName"), name);
              if (FakeFlag(body, "SearchInReceivers"))
                hit = hit || FakeContains(Str(card, "ReceiverName"), name);
              if (FakeFlag(body, "SearchInCarriers"))
                hit = hit || FakeContains(Str(card, "CarrierName"), name);
              if (!hit)
                continue;
            }
            // Pointers into Kpos hold here because the list does not change before the answer is
            // built.
            found.push_back(&card);
          }
          // Builds the list item for position i of the filtered cards, so only positions that are
          // asked for get copied.
          const auto itemAt = [&](int i) {
            const TFakeJson& card = *found[static_cast<std::size_t>(i)];
            TFakeJson item = TFakeJson::object();
            // A list item carries these members alone, and one that the card lacks is left out
            // rather than sent as null.
            for (const char* member :
                 {"KpoId", "CardNumber", "CardStatusCodeName", "CardStatus", "WasteCode",
                  "WasteCodeDescription", "VehicleRegNumber", "PlannedTransportTime", "RealTransportTime",
                  "ReceiveConfirmationTime", "SenderName", "SenderFirstNameAndLastName", "ReceiverName",
                  "ReceiverFirstAndLastName", "KpoLastModifiedAt", "WasteCodeExtended",
                  "WasteCodeExtendedDescription", "HazardousWasteReclassification",
                  "HazardousWasteReclassificationDescription"})
              if (card.contains(member))
                item[member] = card[member];
            return item;
          };
          return TFakeHttpAnswer::Json(
              200, FakePageAnswer(static_cast<int>(found.size()), index, size, itemAt, state.FirstPageIndex));
        });
  }

  // Numbers a card at its approval and leaves an existing number as it is. With the year 2024 and
  // the id "00006b70-0000-4000-8000-000000000007" the number is "KPO/2024/000000000007". An id
  // shorter than 24 characters makes substr throw, which matters for cards that a test adds with
  // an id of its own.
  const auto setNumber = [](TFakeJson& card, const TFakeJson&) -> std::optional<TFakeHttpAnswer> {
    if (Str(card, "CardNumber").empty()) {
      const int year = card.value("Year", 0);
      card["CardNumber"] = "KPO/" + std::to_string(year) + "/" + Str(card, "KpoId").substr(24);
    }
    return std::nullopt;
  };
  // Each row gives the parties that may act, the statuses the step starts from, the status it
  // leads to and an optional function run on card and body; some add the request schema and
  // renamed members. The main path is PLANNED, APPROVED, CONFIRMATION_GENERATED,
  // RECEIVE_CONFIRMATION, TRANSPORT_CONFIRMATION. A REJECTED card returns to
  // CONFIRMATION_GENERATED by /revise, while no row starts from WITHDRAWN or
  // TRANSPORT_CONFIRMATION.
  const std::vector<std::pair<const char*, TFakeTransition>> transitions = {
      {"/update/plannedcard",
       {{TFakeParty::Sender}, {"PLANNED"}, "PLANNED", nullptr, "UpdatePlannedKpoRequest"}},
      {"/update/approvedcard",
       {{TFakeParty::Sender},
        {"APPROVED"},
        "APPROVED",
        [](TFakeJson&, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
          // An answer returned from a step function refuses the step; nullopt lets it go on.
          if (Str(body, "RealTransportTime").empty())
            return FakeInvalid("RealTransportTime", "Rzeczywisty czas transportu jest wymagany.");
          return std::nullopt;
        },
        "UpdateApprovedKpoRequest",
        {{"CertificateNumber", "CertificateNumberAndBoxNumbers"}}}},
      {"/approve", {{TFakeParty::Sender}, {"PLANNED"}, "APPROVED", setNumber}},
      {"/generateconfirmation",
       {{TFakeParty::Sender, TFakeParty::Carrier}, {"APPROVED"}, "CONFIRMATION_GENERATED", nullptr}},
      {"/carrier/update/approved/generateconfirmation",
       {{TFakeParty::Carrier},
        {"APPROVED"},
        "CONFIRMATION_GENERATED",
        &FakeApplyCarrier,
        "UpdateApprovedKpoAndGenerateConfirmationAsCarrierRequest",
        FakeCarrierStored}},
      {"/withdrawn",
       {{TFakeParty::Sender}, {"APPROVED", "CONFIRMATION_GENERATED"}, "WITHDRAWN", &FakeKeepRemarks}},
      {"/reject", {{TFakeParty::Receiver}, {"CONFIRMATION_GENERATED"}, "REJECTED", &FakeKeepRemarks}},
      {"/assign/receiveconfirmation",
       {{TFakeParty::Receiver},
        {"CONFIRMATION_GENERATED"},
        "RECEIVE_CONFIRMATION",
        [](TFakeJson& card, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
          // A body without a mass stores 0, and one without remarks stores null, so a received
          // card has both members in either case.
          card["CorrectedWasteMass"] = body.value("CorrectedWasteMass", 0.0);
          card["Remarks"] = body.contains("Remarks") ? body["Remarks"] : TFakeJson();
          // A fixed time, so that what a test reads back does not depend on the clock.
          card["ReceiveConfirmationTime"] = "2024-05-06T10:00:00.000+02:00";
          return std::nullopt;
        }}},
      {"/status/transportconfirmation",
       {{TFakeParty::Carrier}, {"RECEIVE_CONFIRMATION"}, "TRANSPORT_CONFIRMATION", nullptr}},
      {"/revise",
       {{TFakeParty::Sender}, {"REJECTED"}, "CONFIRMATION_GENERATED", nullptr, "ReviseKpoRequest"}},
  };

  for (const auto& [path, step] : transitions)
    server.AddRegisterRoute("PUT", KpoApi + path, FakeTransitionRoute(step, "KpoId", cards, NotFound));
  // Deletion uses the same route builder as the status changes, with no status to lead to; the row
  // admits the sender and a PLANNED card.
  server.AddRegisterRoute("DELETE", KpoApi + "/delete",
                          FakeTransitionRoute({{TFakeParty::Sender}, {"PLANNED"}, std::nullopt, nullptr},
                                              "KpoId", cards, NotFound));

  // Printouts: the card for its parties; the confirmation once it exists.
  const auto printout = [data](bool confirmation) {
    // The outer lambda makes one handler per printout; the flag is copied into it and tells the
    // confirmation from the plain card.
    return [data, confirmation](const TFakeHttpRequest& request, TFakeBdoState& state) {
      TFakeJson* card = data->FindKpo(request.Param("KpoId"));
      if (!card)
        return NotFound();
      // The order of the checks decides the answer: an unknown card is 404 for everyone, a
      // stranger to the card is refused next, and the status is looked at last.
      if (!FakeIsAnyParty(*card, FakeCallerCompany(request, state)))
        return FakeWrongParty();
      const std::string status = Str(*card, "CardStatusCodeName");
      // These three statuses refuse the confirmation, WITHDRAWN even if the card had reached
      // CONFIRMATION_GENERATED before. A REJECTED card still prints it.
      if (confirmation && (status == "PLANNED" || status == "APPROVED" || status == "WITHDRAWN"))
        return FakeWrongStatus(status);
      return TFakeHttpAnswer::PdfJsonString(FakePdfBytes());
    };
  };
  server.AddRegisterRoute("GET", KpoDocumentApi + "/printingpage", printout(false));
  server.AddRegisterRoute("GET", KpoDocumentApi + "/confirmation", printout(true));
  InstallKeoRoutes(server);
}

// Adds a card as a test describes it and returns its id, given or made. Only what StoreKpo fills
// in is added; nothing is validated, so a test can start from any status.
std::string TFakeBdoCards::AddKpo(TFakeJson card) {
  std::string id;
  FServer.Edit([&](TFakeBdoState&) {
    // StoreKpo could make the id too, but the card is moved into it, and the id has to be read
    // before that.
    if (Str(card, "KpoId").empty())
      card["KpoId"] = FData->NewKpoId();
    id = Str(card, "KpoId");
    FData->StoreKpo(std::move(card));
  });
  return id;
}

// Adds `count` copies of one card, for example to fill several pages. The id and number in the
// template are replaced: three copies are numbered "KPO/1" to "KPO/3", and a second call starts
// again at "KPO/1". A count of zero or less adds nothing.
void TFakeBdoCards::AddKpos(const TFakeJson& card, int count) {
  FServer.Edit([&](TFakeBdoState&) {
    for (int i = 0; i < count; ++i) {
      TFakeJson copy = card;
      copy["KpoId"] = FData->NewKpoId();
      copy["CardNumber"] = "KPO/" + std::to_string(i + 1);
      FData->StoreKpo(std::move(copy));
    }
  });
}

// Returns a copy, so later requests do not change what the test holds. An unknown id gives a
// discarded value, which is_discarded() tells from any stored card.
TFakeJson TFakeBdoCards::Kpo(const std::string& kpoId) const {
  TFakeJson out = TFakeJson::value_t::discarded;
  FServer.Edit([&](TFakeBdoState&) {
    if (const TFakeJson* card = FData->FindKpo(kpoId))
      out = *card;
  });
  return out;
}

int TFakeBdoCards::KpoCount() const {
  int count = 0;
  FServer.Edit([&](TFakeBdoState&) { count = static_cast<int>(FData->Kpos.size()); });
  return count;
}

// Replaces the hook set before; an empty one switches it off, as the search tests the hook before
// calling it.
void TFakeBdoCards::OnSearchPage(TPageHook hook) {
  FServer.Edit([&](TFakeBdoState&) { FData->SearchPageHook = std::move(hook); });
}

// ---------------------------------------------------------------------------
// Record cards

namespace {

const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";

// A kind of record card entry: its path segment, answer container, id member
// and whether it can be updated.
struct TFakeEntryKind {
  const char* Segment;
  const char* Container;
  const char* IdMember;
  // Decides on two routes: only an updatable kind gets "/update" and the single read "/card".
  bool Updatable;
};

// The segment serves three ends, so its spelling must fit them all: the route path, the key in
// Entries and the name of the update schema. The completed card lists also look up "KeoForwarded"
// and "KeoCollected" by it.
const TFakeEntryKind EntryKinds[] = {
    {"KeoGenerated", "GeneratedKeos", "KeoGeneratedId", true},
    {"KeoExcavated", "ExcavatedKeos", "KeoExcavatedId", true},
    {"KeoForwarded", "ForwardedForwardedKeos", "KeoForwardedId", false},
    {"KeoCollected", "CollectedKeos", "KeoCollectedId", false},
    {"KeoTreated", "TreatedKeos", "KeoTreatedId", false},
};

// What a new record card takes from the request. The id, year, number and owner are not listed,
// since the create route sets them itself.
const char* const KeoMembers[] = {"WasteMass",
                                  "WasteCodeId",
                                  "IsWasteGenerating",
                                  "IsWasteCollecting",
                                  "IsSalvage",
                                  "IsNeutralization",
                                  "WasteCodeExtended",
                                  "WasteCodeExtendedDescription",
                                  "HazardousWasteReclassification",
                                  "HazardousWasteReclassificationDescription",
                                  "InstallationName"};

TFakeHttpAnswer NoKeo() { return TFakeHttpAnswer::Message(404, "Nie znaleziono karty ewidencji."); }

} // namespace

// An empty eupId skips the check of the owner, which the tests' own read uses. With an owner
// given, a card of another place gives null like a missing one, so the routes answer 404 for both.
TFakeJson* TFakeBdoCards::TData::FindKeo(const std::string& id, const std::string& eupId) {
  for (TFakeJson& card : Keos)
    if (Str(card, "KeoId") == id && (eupId.empty() || Str(card, "EupId") == eupId))
      return &card;
  return nullptr;
}

// Looks through all kinds, because an entry of any kind keeps its record card from being deleted.
bool TFakeBdoCards::TData::HasEntries(const std::string& keoId) const {
  for (const auto& [segment, entries] : Entries)
    for (const TFakeJson& entry : entries)
      if (Str(entry, "KeoId") == keoId)
        return true;
  return false;
}

TFakeJson TFakeBdoCards::TData::KeoAnswer(const TFakeJson& card) const {
  TFakeJson out = card;
  // The owner is kept on the card for the searches only and does not belong in an answer.
  out.erase("EupId");
  // Worked out for each answer and not stored, so it follows the entries as they are added and
  // removed.
  out["CanBeDeleted"] = !HasEntries(Str(card, "KeoId"));
  return out;
}

// Whether an entry of a kind uses the transfer card.
bool TFakeBdoCards::TData::IsUsed(const char* segment, const std::string& kpoId) const {
  // Uses find, as operator[] would add an empty list and cannot be called on a const map.
  const auto it = Entries.find(segment);
  if (it == Entries.end())
    return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const TFakeJson& entry) { return Str(entry, "KpoId") == kpoId; });
}

// Registers the routes of record cards and their entries, and the two lists of completed transfer
// cards, which sit here because they need the entries to tell which cards are used.
void TFakeBdoCards::InstallKeoRoutes(TFakeBdoServer& server) {
  const std::shared_ptr<TData> data = FData;

  server.AddRegisterRoute(
      "POST", KeoApi + "/search", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        const auto [index, size] = FakePageOf(body);
        const std::string eup = FakeCallerEup(request, state);
        // Year 0 stands for every year; a body without a year, or one that is not an object, ends
        // up there.
        const int year = body.is_object() ? body.value("Year", 0) : 0;
        std::vector<const TFakeJson*> found;
        for (auto it = data->Keos.rbegin(); it != data->Keos.rend(); ++it)
          if (Str(*it, "EupId") == eup && (year == 0 || it->value("Year", 0) == year))
            found.push_back(&*it);
        return TFakeHttpAnswer::Json(200, FakePageAnswer(
                                              static_cast<int>(found.size()), index, size,
                                              [&](int i) {
                                                // Each item first loses its owner and gains
                                                // CanBeDeleted, and is then cut to the list schema.
                                                return FakeSchemaView(
                                                    data->KeoAnswer(*found[static_cast<std::size_t>(i)]),
                                                    "KeoListItem");
                                              },
                                              state.FirstPageIndex));
      });

  server.AddRegisterRoute(
      "GET", KeoApi + "/card", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson* card = data->FindKeo(request.Param("KeoId"), FakeCallerEup(request, state));
        return card ? TFakeHttpAnswer::Json(200, data->KeoAnswer(*card)) : NoKeo();
      });

  server.AddRegisterRoute(
      "POST", KeoApi + "/create", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        // The test for an object comes first, as value() throws on anything else.
        if (!body.is_object() || body.value("WasteCodeId", 0) <= 0)
          return FakeInvalid("WasteCodeId", "Kod odpadu jest wymagany.");
        TFakeJson card = TFakeJson::object();
        card["KeoId"] = FakeGuid(data->NextKeo++, 0x6b656f);
        card["Year"] = data->KeoYear;
        // NextKeo was already raised for the id, hence the minus one: the first card has the
        // number 1 in its id and is "KEO/2024/1" while KeoYear is 2024.
        card["CardNumber"] = "KEO/" + std::to_string(data->KeoYear) + "/" + std::to_string(data->NextKeo - 1);
        FakeCopyMembers(card, body, KeoMembers);
        // The request carries only the id of the waste code; its text is looked up in the state's
        // list. An id not found there leaves the card without WasteCode.
        for (const TFakeJson& code : state.WasteCodes)
          if (code.value("WasteCodeId", 0) == body.value("WasteCodeId", 0))
            card["WasteCode"] = code.value("Code", "");
        card["EupId"] = FakeCallerEup(request, state);
        data->Keos.push_back(card);
        return TFakeHttpAnswer::Json(200, data->KeoAnswer(card));
      });

  server.AddRegisterRoute(
      "PUT", KeoApi + "/update", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        TFakeJson* card = data->FindKeo(Str(body, "KeoId"), FakeCallerEup(request, state));
        if (!card)
          return NoKeo();
        FakeApplyUpdate(*card, body, "UpdateKeoRequest", state.UpdateMode);
        return TFakeHttpAnswer::Empty(200);
      });

  server.AddRegisterRoute(
      "DELETE", KeoApi + "/delete", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        // A copy is needed: Str returns a reference into the temporary JSON, which is gone at the
        // end of this statement.
        const std::string id = Str(request.Json(), "KeoId");
        TFakeJson* card = data->FindKeo(id, FakeCallerEup(request, state));
        if (!card)
          return NoKeo();
        // The same test that gives CanBeDeleted, so the refusal agrees with what the card said.
        if (data->HasEntries(id))
          return TFakeHttpAnswer::Message(400, "Nie można usunąć karty ewidencji, która ma wpisy.");
        // Turns the pointer into an index and then into an iterator: a pointer to the third card
        // gives begin() + 2. It works because a vector stores its elements in one block.
        data->Keos.erase(data->Keos.begin() + (card - data->Keos.data()));
        return TFakeHttpAnswer::Empty(200);
      });

  server.AddRegisterRoute(
      "GET", "/api/WasteRegister/DocumentService/v1/keo/printingpage",
      [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson* card = data->FindKeo(request.Param("KeoId"), FakeCallerEup(request, state));
        // The printout is a JSON string; this one holds an HTML page.
        return card ? TFakeHttpAnswer::Json(200, TFakeJson("<html><body>Karta ewidencji " +
                                                           Str(*card, "CardNumber") + "</body></html>"))
                    : NoKeo();
      });

  // Every kind gets the same search, create and delete routes. The handlers capture the kind by
  // value.
  for (const TFakeEntryKind& kind : EntryKinds) {
    const std::string base = KeoApi + "/" + kind.Segment;
    server.AddRegisterRoute("POST", base + "/search",
                            [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
                              const TFakeJson body = request.Json();
                              const std::string keoId = Str(body, "KeoId");
                              const TFakeJson* card = data->FindKeo(keoId, FakeCallerEup(request, state));
                              if (!card)
                                return NoKeo();
                              const auto [index, size] = FakePageOf(body);
                              std::vector<const TFakeJson*> found;
                              // For a kind without entries so far operator[] adds an empty list,
                              // so the search answers an empty page.
                              const std::vector<TFakeJson>& entries = data->Entries[kind.Segment];
                              for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                                if (Str(*it, "KeoId") == keoId)
                                  found.push_back(&*it);
                              // The items drop KeoId, as the card they all belong to is answered
                              // beside them.
                              const TFakeJson page = FakePageAnswer(
                                  static_cast<int>(found.size()), index, size,
                                  [&](int i) {
                                    TFakeJson item = *found[static_cast<std::size_t>(i)];
                                    item.erase("KeoId");
                                    return item;
                                  },
                                  state.FirstPageIndex);
                              // The list's name depends on the kind: a search in KeoGenerated
                              // answers "KeoDto" and "GeneratedKeos".
                              return TFakeHttpAnswer::Json(
                                  200, TFakeJson{{"KeoDto", FakeSchemaView(data->KeoAnswer(*card), "KeoDto")},
                                                 {kind.Container, page}});
                            });

    server.AddRegisterRoute(
        "POST", base + "/create", [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
          TFakeJson entry = request.Json();
          // An entry needs a record card of the caller's place; a body that is not an object gets
          // the same 404. The rest of the body is stored as sent.
          if (!entry.is_object() || !data->FindKeo(Str(entry, "KeoId"), FakeCallerEup(request, state)))
            return NoKeo();
          // One counter serves all kinds, so entries of different kinds do not share an id.
          const std::string id = FakeGuid(data->NextEntry++, 0x77706973);
          entry[kind.IdMember] = id;
          TFakeJson answer{{kind.IdMember, id}};
          const std::string segment = kind.Segment;
          // The entry takes the number that the transfer card has at this moment; later changes to
          // the card do not reach it. A missing or unknown KpoId is no error, the entry just goes
          // without a number.
          if (const TFakeJson* kpo = data->FindKpo(Str(entry, "KpoId"))) {
            // This kind stores the number under another member name than the others, and it alone
            // returns the number in the answer.
            if (segment == "KeoForwarded") {
              entry["CardNumberKpo"] = Str(*kpo, "CardNumber");
              answer["KpoCardNumber"] = Str(*kpo, "CardNumber");
            } else {
              entry["KpoCardNumber"] = Str(*kpo, "CardNumber");
            }
          }
          if (segment == "KeoTreated")
            for (const TFakeJson& process : state.WasteProcesses)
              if (process.value("WasteProcessId", 0) == entry.value("WasteProcessId", -1)) {
                entry["WasteProcess"] = process.value("CodeName", "");
                entry["WasteProcessName"] = process.value("Name", "");
              }
          // Comes last, as the move empties `entry`; the answer was built apart from it.
          data->Entries[kind.Segment].push_back(std::move(entry));
          return TFakeHttpAnswer::Json(200, answer);
        });

    if (kind.Updatable) {
      server.AddRegisterRoute(
          "PUT", base + "/update", [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
            const TFakeJson body = request.Json();
            for (TFakeJson& entry : data->Entries[kind.Segment])
              if (Str(entry, kind.IdMember) == Str(body, kind.IdMember)) {
                // The schema name is put together from the segment: "KeoExcavated" gives
                // "UpdateKeoExcavatedRequest".
                FakeApplyUpdate(entry, body, std::string("Update") + kind.Segment + "Request",
                                state.UpdateMode);
                return TFakeHttpAnswer::Empty(200);
              }
            return TFakeHttpAnswer::Message(404, "Nie znaleziono wpisu.");
          });
      server.AddRegisterRoute("GET", base + "/card",
                              [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
                                // An entry has no owner of its own, so the caller's place is
                                // checked through its record card. The entry is answered whole,
                                // with the KeoId that the search leaves out.
                                for (const TFakeJson& entry : data->Entries[kind.Segment])
                                  if (Str(entry, kind.IdMember) == request.Param(kind.IdMember) &&
                                      data->FindKeo(Str(entry, "KeoId"), FakeCallerEup(request, state)))
                                    return TFakeHttpAnswer::Json(200, entry);
                                return TFakeHttpAnswer::Message(404, "Nie znaleziono wpisu.");
                              });
    }

    server.AddRegisterRoute(
        "DELETE", base + "/delete", [data, kind](const TFakeHttpRequest& request, TFakeBdoState&) {
          const std::string id = Str(request.Json(), kind.IdMember);
          std::vector<TFakeJson>& entries = data->Entries[kind.Segment];
          const auto it = std::find_if(entries.begin(), entries.end(), [&](const TFakeJson& entry) {
            return Str(entry, kind.IdMember) == id;
          });
          if (it == entries.end())
            return TFakeHttpAnswer::Message(404, "Nie znaleziono wpisu.");
          // Erasing the entry is enough to free both cards: CanBeDeleted of the record card and
          // IsUsed of the transfer card are worked out from the entries left.
          entries.erase(it);
          return TFakeHttpAnswer::Empty(200);
        });
  }

  // Completed transfer cards of one side, with the paging in the query.
  const auto completed = [data](TFakeParty side, const char* nameMember, const char* usedBy) {
    // Makes the handler for one side: `side` is the caller's role on the card, `nameMember` the
    // member that holds the other party's name, and `usedBy` the kind of entry that uses a card
    // up.
    return [data, side, nameMember, usedBy](const TFakeHttpRequest& request, TFakeBdoState& state) {
      const std::string company = FakeCallerCompany(request, state);
      const std::string asked = request.Param("PaginationParameters.Page.Index");
      // A missing index becomes -1, which keeps it apart from a given 0. A missing or unreadable
      // size reads as 0 and is raised to 1.
      const int index = asked.empty() ? -1 : std::atoi(asked.c_str());
      const int size = std::max(1, std::atoi(request.Param("PaginationParameters.Page.Size").c_str()));
      // Only the exact text "false" narrows the list; without it used cards are listed too, marked
      // by IsUsed.
      const bool onlyUnused = request.Param("IsUsed") == "false";
      std::vector<const TFakeJson*> found;
      for (auto it = data->Kpos.rbegin(); it != data->Kpos.rend(); ++it) {
        const std::string& status = Str(*it, StatusKey);
        if (!FakeIsParty(*it, side, company) ||
            (status != "RECEIVE_CONFIRMATION" && status != "TRANSPORT_CONFIRMATION"))
          continue;
        if (onlyUnused && data->IsUsed(usedBy, Str(*it, "KpoId")))
          continue;
        found.push_back(&*it);
      }
      return TFakeHttpAnswer::Json(
          200, FakePageAnswer(
                   static_cast<int>(found.size()), index, size,
                   [&](int i) {
                     const TFakeJson& card = *found[static_cast<std::size_t>(i)];
                     // The caller sees the opposite party: a sender the receiver's name, a
                     // receiver the sender's.
                     const std::string other =
                         side == TFakeParty::Sender ? Str(card, "ReceiverName") : Str(card, "SenderName");
                     return TFakeJson{
                         {"KpoId", Str(card, "KpoId")},
                         {"CardNumber", Str(card, "CardNumber")},
                         {nameMember, other},
                         {"WasteCode", Str(card, "WasteCode")},
                         {"WasteCodeDescription", Str(card, "WasteCodeDescription")},
                         // A card without its mass lists none.
                         {"WasteMass", card.value("WasteMass", TFakeJson())},
                         {"ReceiveConfirmationTime", card.value("ReceiveConfirmationTime", TFakeJson())},
                         {"IsUsed", data->IsUsed(usedBy, Str(card, "KpoId"))}};
                   },
                   state.FirstPageIndex));
    };
  };
  // The sender's cards are used up by forwarded entries and the receiver's, below, by collected
  // ones, so one card can be used for one side and still free for the other.
  server.AddRegisterRoute("GET", KpoApi + "/receivercards/sender",
                          completed(TFakeParty::Sender, "ReceiverCompanyName", "KeoForwarded"));
  server.AddRegisterRoute("GET", KpoApi + "/sendercards/receiver",
                          completed(TFakeParty::Receiver, "NameOrFirstNameAndLastName", "KeoCollected"));
}

// Adds a record card owned by `eupId`, which replaces an EupId in the card. The id comes from the
// counter that the create route uses; year and number are not filled in, so a test that needs them
// must give them.
std::string TFakeBdoCards::AddKeo(TFakeJson card, const std::string& eupId) {
  std::string id;
  FServer.Edit([&](TFakeBdoState&) {
    if (Str(card, "KeoId").empty())
      card["KeoId"] = FakeGuid(FData->NextKeo++, 0x6b656f);
    card["EupId"] = eupId;
    // The register keeps both flags of a card's waste, false unless set.
    for (const char* flag : {"WasteCodeExtended", "HazardousWasteReclassification"})
      if (!card.contains(flag))
        card[flag] = false;
    id = Str(card, "KeoId");
    FData->Keos.push_back(std::move(card));
  });
  return id;
}

// Finds the card whoever owns it and returns a copy as stored, with EupId and without
// CanBeDeleted, unlike the routes' answers. An unknown id gives a discarded value.
TFakeJson TFakeBdoCards::Keo(const std::string& keoId) const {
  TFakeJson out = TFakeJson::value_t::discarded;
  FServer.Edit([&](TFakeBdoState&) {
    if (const TFakeJson* card = FData->FindKeo(keoId, {}))
      out = *card;
  });
  return out;
}

int TFakeBdoCards::KeoCount() const {
  int count = 0;
  FServer.Edit([&](TFakeBdoState&) { count = static_cast<int>(FData->Keos.size()); });
  return count;
}

// Replaces the records instead of adding to them; a snapshot without "Kpo" leaves no transfer
// cards. These go in as they are, without the defaults of StoreKpo, so they must be complete, as
// those from Snapshot are.
void TFakeBdoCards::Restore(const TFakeJson& snapshot) {
  FServer.Edit([&](TFakeBdoState&) {
    FData->Kpos = snapshot.value("Kpo", TFakeJson::array()).get<std::vector<TFakeJson>>();
    FakeRestoreRecords(FData->Keos, FData->Entries, snapshot, "Keo");
  });
}

// Copies all records into one object whose three members exist even when empty. The lists keep
// their order, on which the newest-first searches depend after a restore.
TFakeJson TFakeBdoCards::Snapshot() const {
  TFakeJson out = {
      {"Kpo", TFakeJson::array()}, {"Keo", TFakeJson::array()}, {"Entries", TFakeJson::object()}};
  FServer.Edit([&](TFakeBdoState&) {
    for (const TFakeJson& card : FData->Kpos)
      out["Kpo"].push_back(card);
    for (const TFakeJson& card : FData->Keos)
      out["Keo"].push_back(card);
    // A list read leaves an empty kind behind: no entries are no entries.
    for (const auto& [segment, entries] : FData->Entries)
      if (!entries.empty())
        out["Entries"][segment] = entries;
  });
  return out;
}
