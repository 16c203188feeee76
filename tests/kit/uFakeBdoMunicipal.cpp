/*
 * Serves the municipal waste side of the fake register over HTTP routes: transfer cards (KPOK),
 * record cards (KEOK) with their entries, and a commune lookup. The constructor registers the
 * routes, and the handlers share one TData with the methods that seed and inspect it, so a card
 * added from a test is at once visible to a request. A transfer card is planned, then moved from
 * status to status by the step routes, and once its receipt is confirmed the completed lists offer
 * it for record card entries. An entry that names a transfer card marks it as used simply by
 * existing, as nothing is flagged on the card itself. The seeding and inspecting methods do their
 * work inside FServer.Edit.
 */
#include "uFakeBdoMunicipal.h"

#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

const std::string KpokApi = "/api/WasteRegister/WasteTransferCard/v1/Kpok";
const std::string KpokDocumentApi = "/api/WasteRegister/DocumentService/v1/kpok";
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";
const std::string SearchApi = "/api/WasteRegister/v1/Search";

// Also the answer of a printout asked for under the other subtype's path, so there a mismatch
// looks like an unknown card.
TFakeHttpAnswer NoKpok() { return TFakeHttpAnswer::Message(404, "Nie znaleziono karty."); }
// FindKeok matches the owner as well as the id, so this also answers for a card that belongs to
// another place of business.
TFakeHttpAnswer NoKeok() { return TFakeHttpAnswer::Message(404, "Nie znaleziono karty ewidencji."); }

// The words as the paths spell them; each gets its own plan, update and printout routes.
const char* const Subtypes[] = {"receive", "transfer"};

// Any word but "transfer" counts as receive. The result is compared exactly with a card's
// "CardSubtype".
std::string SubtypeCode(const std::string& word) { return word == "transfer" ? "TRANSFER" : "RECEIVE"; }

// The schema stem of a subtype's plan and saves ("PlanReceiveKpokRequest").
std::string Stem(const std::string& word) { return word == "transfer" ? "Transfer" : "Receive"; }

// FakeCopyMembers skips what a card lacks, so a search item leaves such a member out instead of
// giving it as null.
const char* const SearchItemMembers[] = {"KpokId",
                                         "CardNumber",
                                         "CardStatusCodeName",
                                         "CardStatus",
                                         "CardSubtype",
                                         "WasteCode",
                                         "WasteCodeDescription",
                                         "VehicleRegNumber",
                                         "PlannedTransportTime",
                                         "RealTransportTime",
                                         "ReceiveConfirmationTime",
                                         "SenderName",
                                         "ReceiverName",
                                         "KpokLastModifiedAt",
                                         "AdditionalInfo",
                                         "WasteCodeExtended",
                                         "WasteCodeExtendedDescription",
                                         "HazardousWasteReclassification",
                                         "HazardousWasteReclassificationDescription"};
// What a new record card takes from the request; anything else in the body is dropped. "EupId",
// "Year" and "CardNumber" are not here because the create route sets them itself.
const char* const KeokMembers[] = {"InitialWasteMass",
                                   "WasteCodeId",
                                   "WasteOriginTerytId",
                                   "IsWasteReceive",
                                   "IsWasteCollecting",
                                   "IsSalvage",
                                   "IsNeutralization",
                                   "WasteCodeExtended",
                                   "WasteCodeExtendedDescription",
                                   "HazardousWasteReclassification",
                                   "HazardousWasteReclassificationDescription"};

// A body of a planned or approved save with the mass where the subtype wants it.
std::optional<TFakeHttpAnswer> CheckMass(const TFakeJson& card, const TFakeJson& body) {
  // The subtype comes from the card, not from the body, so the card must have its "CardSubtype"
  // before this is called.
  const bool transfer = FakeStr(card, "CardSubtype") == "TRANSFER";
  // An absent mass reads as 0: a transfer card is refused without one or with 0 and accepted with
  // 0.5, while a receive card passes whatever the body says.
  if (transfer && body.value("WasteMass", 0.0) <= 0)
    return FakeInvalid("WasteMass", "Masa odpadów jest wymagana.");
  return std::nullopt;
}

// Turns the card's "WasteCodeId" into the code and description, so the id has to be on the card
// first. An id that state.WasteCodes does not hold leaves the card without the two members.
void FillWasteCode(TFakeJson& card, const TFakeBdoState& state) {
  for (const TFakeJson& code : state.WasteCodes)
    if (code.value("WasteCodeId", 0) == card.value("WasteCodeId", 0)) {
      card["WasteCode"] = code.value("Code", "");
      card["WasteCodeDescription"] = code.value("Description", "");
    }
}

// A kind of KEOK entry: its path word, answer container, id member and the
// member that names the KPOK it is based on.
struct TFakeKeokKind {
  // With its leading slash; it is both the end of the route's path and the key of TData::Entries.
  const char* Segment;
  // The member of a search answer that holds the page of entries.
  const char* Container;
  // Holds the entry's id in the stored entry, in the create's answer and in the delete's body.
  const char* IdMember;
};

// InstallKeokRoutes registers a search, a create and a delete for each row. The create route tells
// the first three apart by Segment and handles what is left as processed waste, so a new row here
// needs a branch of its own there.
const TFakeKeokKind KeokKinds[] = {
    {"/collectedFromRealEstateOwner", "KeoksCollectedFromRealEstateOwner",
     "KeokCollectedFromRealEstateOwnerId"},
    {"/received", "KeoksReceived", "KeokReceivedId"},
    {"/transferred", "KeoksTransferred", "KeokTransferredId"},
    {"/processed", "KeoksProcessed", "KeokProcessedId"},
};

} // namespace

// The handlers capture a shared pointer to this, not the TFakeBdoMunicipal object, so the records
// live as long as any route that uses them.
struct TFakeBdoMunicipal::TData {
  std::vector<TFakeJson> Kpoks; // in order of creation
  // Counts the ids handed out, not the cards, so deleting a card does not free its number for the
  // next one.
  int NextKpok = 1;
  TFakeJson Communes = TFakeJson::array();
  std::vector<TFakeJson> Keoks;                          // with the place of business that owns each, "EupId"
  // The keys keep the slash, as in "/received". Indexing with [] makes an empty list for a kind
  // that has none yet.
  std::map<std::string, std::vector<TFakeJson>> Entries; // by path word
  // Gives a record card both its id and the last part of its card number.
  int NextKeok = 1;
  // One count for all the kinds, so the numbers behind entry ids do not repeat from one kind to
  // another.
  int NextEntry = 1;

  // The pointer goes into the Kpoks vector: adding or deleting a card may leave it dangling, so
  // use it before the list changes. Null when no card has the id.
  TFakeJson* FindKpok(const std::string& id) {
    for (TFakeJson& card : Kpoks)
      if (FakeStr(card, "KpokId") == id)
        return &card;
    return nullptr;
  }

  // Numbers start from 1. The second argument differs from those used for record cards and
  // entries.
  std::string NewKpokId() { return FakeGuid(NextKpok++, 0x6b706f6b); }

  // Fills in only what the card lacks, so a seeded card may be sparse or already stand in a later
  // status. Ids given by the caller are not compared with stored ones, and FindKpok stops at the
  // first match, so the caller keeps them unique.
  void StoreKpok(TFakeJson card) {
    if (FakeStr(card, "KpokId").empty())
      card["KpokId"] = NewKpokId();
    if (!card.contains("CardStatusCodeName"))
      card["CardStatusCodeName"] = "PLANNED";
    if (!card.contains("CardSubtype"))
      card["CardSubtype"] = "RECEIVE";
    // Written on every store, after the default status is in place, so a text that came with the
    // card never disagrees with its code.
    card["CardStatus"] = FakeStatusText(FakeStr(card, "CardStatusCodeName"));
    Kpoks.push_back(std::move(card));
  }

  // Both ids must match, which is how the routes keep one place of business from another's cards.
  // As with FindKpok, the pointer is good only until the list changes.
  TFakeJson* FindKeok(const std::string& id, const std::string& eupId) {
    for (TFakeJson& card : Keoks)
      if (FakeStr(card, "KeokId") == id && FakeStr(card, "EupId") == eupId)
        return &card;
    return nullptr;
  }

  // Looks through the entries of every kind, as one entry of any kind is enough to block the
  // card's deletion.
  bool HasEntries(const std::string& keokId) const {
    for (const auto& [segment, entries] : Entries)
      for (const TFakeJson& entry : entries)
        if (FakeStr(entry, "KeokId") == keokId)
          return true;
    return false;
  }

  // Works on a copy. "EupId" is the fake's own note of the owner and is taken out; "CanBeDeleted"
  // is worked out at each read and not stored, so it follows the entries as they come and go.
  TFakeJson KeokAnswer(const TFakeJson& card) const {
    TFakeJson out = card;
    out.erase("EupId");
    out["CanBeDeleted"] = !HasEntries(FakeStr(card, "KeokId"));
    return out;
  }

  // The card as a list item or the card beside an entry list gives it: the
  // schema's members, the origin under its name there.
  TFakeJson KeokView(const TFakeJson& card, const std::string& schema) const {
    // The origin has to be added before FakeSchemaView, which keeps only the schema's members and
    // would drop "WasteOriginAddressFormatted" where the schema has only the other name.
    TFakeJson full = KeokAnswer(card);
    if (!full.contains("ProvinceRegionCommune") && full.contains("WasteOriginAddressFormatted"))
      full["ProvinceRegionCommune"] = full["WasteOriginAddressFormatted"];
    return FakeSchemaView(full, schema);
  }

  // Whether an entry names the KPOK.
  bool IsUsed(const std::string& kpokId) const {
    // Entries of every kind, record card and place of business count, so a transfer card used
    // anywhere is used for everyone.
    for (const auto& [segment, entries] : Entries)
      for (const TFakeJson& entry : entries)
        if (FakeStr(entry, "KpokId") == kpokId)
          return true;
    return false;
  }

  // Gives an empty text for an id no card has, so an entry that names an unknown transfer card is
  // still accepted.
  std::string KpokNumber(const std::string& kpokId) {
    const TFakeJson* card = FindKpok(kpokId);
    return card ? FakeStr(*card, "CardNumber") : std::string();
  }
};

// FData must exist before the two install calls, since each copies the pointer into its handlers.
TFakeBdoMunicipal::TFakeBdoMunicipal(TFakeBdoServer& server)
    : FServer(server), FData(std::make_shared<TData>()) {
  InstallKpokRoutes(server);
  InstallKeokRoutes(server);
}

void TFakeBdoMunicipal::InstallKpokRoutes(TFakeBdoServer& server) {
  // A local copy, so the handlers can capture the shared pointer by value and need no this.
  const std::shared_ptr<TData> data = FData;

  // Plan: the caller is the sender.
  for (const char* word : Subtypes) {
    // Copied into the handler, which runs long after this loop has ended.
    const std::string subtype = SubtypeCode(word);
    const std::string stem = Stem(word);
    // The paths come out as "/create/plannedreceivecard" and "/create/plannedtransfercard".
    server.AddRegisterRoute(
        "POST", KpokApi + "/create/planned" + word + "card",
        [data, subtype, stem](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const TFakeJson body = request.Json();
          // Has to be the first check, as value() throws on anything but an object. The checks run
          // in order and the first that fails makes the answer.
          if (!body.is_object())
            return FakeInvalid("body", "Nieprawidłowe dane karty.");
          if (body.value("WasteCodeId", 0) <= 0)
            return FakeInvalid("WasteCodeId", "Kod odpadu jest wymagany.");
          if (FakeStr(body, "CommuneId").empty())
            return FakeInvalid("CommuneId", "Gmina jest wymagana.");
          if (FakeStr(body, "ReceiverCompanyId").empty() || FakeStr(body, "CarrierCompanyId").empty())
            return FakeInvalid("ReceiverCompanyId", "Przejmujący i transportujący są wymagani.");
          TFakeJson card = TFakeJson::object();
          // The number is taken before the mass check, so a plan refused for its mass leaves a gap
          // in the ids.
          card["KpokId"] = data->NewKpokId();
          // CheckMass reads the subtype from the card, so it must be set by now.
          card["CardSubtype"] = subtype;
          if (std::optional<TFakeHttpAnswer> refusal = CheckMass(card, body))
            return *refusal;
          card["CardStatusCodeName"] = "PLANNED";
          // The sender is whoever the token was issued for.
          const std::string sender = FakeCallerCompany(request, state);
          card["SenderCompanyId"] = sender;
          card["SenderEupId"] = FakeCallerEup(request, state);
          card["SenderName"] = FakeCompanyName(state, sender);
          // The body goes onto the card before the names, the year and the waste code are filled
          // in, because those are looked up from the ids and the time it brings.
          FakeCopySchemaMembers(card, body, "Plan" + stem + "KpokRequest");
          card["ReceiverName"] = FakeCompanyName(state, FakeStr(card, "ReceiverCompanyId"));
          card["CarrierName"] = FakeCompanyName(state, FakeStr(card, "CarrierCompanyId"));
          // A plan without a transport time gets the year 0, which then also shows in the number
          // given at approval.
          card["Year"] = FakeYearOf(FakeStr(card, "PlannedTransportTime"));
          FillWasteCode(card, state);
          data->StoreKpok(card);
          // Answers from the stored card, because StoreKpok adds the "CardStatus" text to its own
          // copy and the local card does not have it.
          return TFakeHttpAnswer::Json(201, FakeSchemaView(data->Kpoks.back(), "Planned" + stem + "KpokDto"));
        });
  }

  // Reads per status, for the party the caller names.
  const auto cards = [data]() -> std::vector<TFakeJson>& { return data->Kpoks; };
  // A stem such as "Planned" gives the schema "PlannedKpokDto". Both subtypes share these reads,
  // whereas the plan's answer has a schema per subtype.
  for (const TFakeStatusRead& read : FakeStatusReads)
    server.AddRegisterRoute(
        "GET", KpokApi + "/" + read.Word + "/card",
        FakeStatusReadRoute(read, "KpokId", std::string(read.Stem) + "KpokDto", cards, NoKpok));

  // Search: the cards of the role and subtype, filtered, newest first.
  const std::pair<const char*, TFakeParty> roles[] = {
      {"sender", TFakeParty::Sender}, {"receiver", TFakeParty::Receiver}, {"carrier", TFakeParty::Carrier}};
  for (const auto& [word, party] : roles) {
    // A plain copy, since a C++17 lambda may not capture a structured binding.
    const TFakeParty role = party;
    server.AddRegisterRoute(
        "POST", KpokApi + "/" + word + "/search",
        [data, role](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const TFakeJson body = request.Json();
          const auto [index, size] = FakePageOf(body);
          const std::string company = FakeCallerCompany(request, state);
          const std::vector<std::string> statuses = FakeStatusCodes(body);
          const std::string subtype = FakeStr(body, "CardSubtype");
          const bool byDate = FakeFlag(body, "TransportDateRange");
          const int from = FakeYearOf(FakeStr(body, "TransportDateFrom"));
          const int to = FakeYearOf(FakeStr(body, "TransportDateTo"));
          const std::string name = FakeStr(body, "Name");
          const std::string number = FakeStr(body, "CardNumber");
          // Pointers into Kpoks are enough, as nothing changes the list before the answer is
          // built.
          std::vector<const TFakeJson*> found;
          for (auto it = data->Kpoks.rbegin(); it != data->Kpoks.rend(); ++it) {
            const TFakeJson& card = *it;
            // The subtype is a required filter: a body without one is compared as an empty text
            // and so does not match a card stored as RECEIVE or TRANSFER.
            if (!FakeIsParty(card, role, company) || FakeStr(card, "CardSubtype") != subtype)
              continue;
            const std::string status = FakeStr(card, "CardStatusCodeName");
            // An empty status list means any status.
            if (!statuses.empty() && std::find(statuses.begin(), statuses.end(), status) == statuses.end())
              continue;
            // Only the years of the range are compared: 2024-03-01 to 2024-03-31 also finds a card
            // of 2024-05-06, as both ends give 2024. The real transport time decides when the card
            // has one, otherwise the planned one.
            if (byDate) {
              const std::string real = FakeStr(card, "RealTransportTime");
              const int year = FakeYearOf(real.empty() ? FakeStr(card, "PlannedTransportTime") : real);
              if (year < from || year > to)
                continue;
            }
            // A card gets its number at approval, so a search by number passes over planned cards
            // that have none.
            if (!number.empty() && !FakeContains(FakeStr(card, "CardNumber"), number))
              continue;
            // The name is looked for only in the parties whose flags are set, and one hit is
            // enough. A name with no flag set finds nothing.
            if (!name.empty() &&
                !((FakeFlag(body, "SearchInSenders") && FakeContains(FakeStr(card, "SenderName"), name)) ||
                  (FakeFlag(body, "SearchInReceivers") &&
                   FakeContains(FakeStr(card, "ReceiverName"), name)) ||
                  (FakeFlag(body, "SearchInCarriers") && FakeContains(FakeStr(card, "CarrierName"), name))))
              continue;
            found.push_back(&card);
          }
          // Makes an item only when the page asks for it. It refers to the local list, so it must
          // not be kept beyond this request.
          const auto itemAt = [&](int i) {
            const TFakeJson& card = *found[static_cast<std::size_t>(i)];
            TFakeJson item = TFakeJson::object();
            FakeCopyMembers(item, card, SearchItemMembers);
            return item;
          };
          // The count is that of all the matches, from which the paging members are worked out,
          // not that of the page.
          return TFakeHttpAnswer::Json(
              200, FakePageAnswer(static_cast<int>(found.size()), index, size, itemAt, state.FirstPageIndex));
        });
  }

  // The steps of the life cycle.
  const auto step = [&](const std::string& method, const std::string& path, TFakeTransition transition) {
    // Each route gets its own copy of cards, and with it of the shared pointer, so this helper and
    // its references may end with the function.
    server.AddRegisterRoute(method, KpokApi + path,
                            FakeTransitionRoute(std::move(transition), "KpokId", cards, NoKpok));
  };
  for (const char* word : Subtypes) {
    const std::string subtype = SubtypeCode(word);
    const std::string stem = Stem(word);
    // The path names a subtype, and this keeps a receive card from being updated through the
    // transfer path and the other way round.
    const auto sameSubtype = [subtype](const TFakeJson& card) -> std::optional<TFakeHttpAnswer> {
      if (FakeStr(card, "CardSubtype") != subtype)
        return FakeInvalid("CardSubtype", "Karta ma inny podtyp.");
      return std::nullopt;
    };
    // The status stays PLANNED. The body is applied by its schema only after this check has
    // passed, so the mass is judged by what the body sends and not by what the card already holds.
    step("PUT", std::string("/update/planned") + word + "card",
         {{TFakeParty::Sender},
          {"PLANNED"},
          "PLANNED",
          [sameSubtype](TFakeJson& card, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
            if (auto refusal = sameSubtype(card))
              return refusal;
            return CheckMass(card, body);
          },
          "UpdatePlanned" + stem + "KpokRequest"});
    // Like the update of a planned card, but the real transport time is required too. Refusals
    // come in the order subtype, mass, time.
    step("PUT", std::string("/update/approved") + word + "card",
         {{TFakeParty::Sender},
          {"APPROVED"},
          "APPROVED",
          [sameSubtype](TFakeJson& card, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
            if (auto refusal = sameSubtype(card))
              return refusal;
            if (auto refusal = CheckMass(card, body))
              return refusal;
            if (FakeStr(body, "RealTransportTime").empty())
              return FakeInvalid("RealTransportTime", "Rzeczywisty czas transportu jest wymagany.");
            return std::nullopt;
          },
          "UpdateApproved" + stem + "KpokRequest"});
  }
  step("PUT", "/approve/card",
       {{TFakeParty::Sender},
        {"PLANNED"},
        "APPROVED",
        [](TFakeJson& card, const TFakeJson&) -> std::optional<TFakeHttpAnswer> {
          // A number the card already has is kept. The id is a GUID whose last group starts at
          // index 24 (8+4+4+4 digits and 4 hyphens), so a card of 2024 gets "KPOK/2024/" and those
          // 12 characters. A seeded id shorter than 24 characters would make substr throw.
          if (FakeStr(card, "CardNumber").empty())
            card["CardNumber"] =
                "KPOK/" + std::to_string(card.value("Year", 0)) + "/" + FakeStr(card, "KpokId").substr(24);
          return std::nullopt;
        }});
  // Either party may take the step, and with no Apply and no schema only the status changes.
  step("PUT", "/promote/confirmationgenerated",
       {{TFakeParty::Sender, TFakeParty::Carrier}, {"APPROVED"}, "CONFIRMATION_GENERATED", nullptr});
  // FakeApplyCarrier joins the date and time itself; FakeCarrierStored then tells the schema
  // update to leave those members alone, so it neither overwrites nor clears the joined value.
  step("PUT", "/carrier/update/approved/generateconfirmation",
       {{TFakeParty::Carrier},
        {"APPROVED"},
        "CONFIRMATION_GENERATED",
        &FakeApplyCarrier,
        "UpdateApprovedKpokAndGenerateConfirmationAsCarrierRequest",
        FakeCarrierStored});
  // No step leads out of WITHDRAWN.
  step("PUT", "/card/withdrawn",
       {{TFakeParty::Sender}, {"APPROVED", "CONFIRMATION_GENERATED"}, "WITHDRAWN", &FakeKeepRemarks});
  // Not the end of the card: the sender can bring it back to CONFIRMATION_GENERATED with
  // "/revise".
  step("PUT", "/reject/card",
       {{TFakeParty::Receiver}, {"CONFIRMATION_GENERATED"}, "REJECTED", &FakeKeepRemarks});
  step("PUT", "/assign/receiveconfirmation",
       {{TFakeParty::Receiver},
        {"CONFIRMATION_GENERATED"},
        "RECEIVE_CONFIRMATION",
        [](TFakeJson& card, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
          // Kept beside "WasteMass" rather than over it; the lists of completed cards show the
          // corrected mass first. An absent one is stored as 0.
          card["CorrectedWasteMass"] = body.value("CorrectedWasteMass", 0.0);
          // Absent remarks are stored as null, replacing earlier ones. The contains check is
          // needed because [] on a const object requires the key to exist.
          card["Remarks"] = body.contains("Remarks") ? body["Remarks"] : TFakeJson();
          // A fixed moment instead of the clock, so answers are the same on every run.
          card["ReceiveConfirmationTime"] = "2024-05-06T10:00:00.000+02:00";
          return std::nullopt;
        }});
  // The last status of the normal course: no step starts from it.
  step("PUT", "/status/transportconfirmation",
       {{TFakeParty::Carrier},
        {"RECEIVE_CONFIRMATION"},
        "TRANSPORT_CONFIRMATION",
        [](TFakeJson& card, const TFakeJson& body) -> std::optional<TFakeHttpAnswer> {
          card["ReceiptEndingTime"] =
              body.contains("ReceiptEndingTime") ? body["ReceiptEndingTime"] : TFakeJson();
          return std::nullopt;
        }});
  // The only way out of REJECTED. The card goes straight back to the receiver's decision, without
  // a new approval.
  step("PUT", "/revise",
       {{TFakeParty::Sender}, {"REJECTED"}, "CONFIRMATION_GENERATED", nullptr, "ReviseKpokRequest"});
  // No target status means the card is removed. This is possible only while it is PLANNED; later
  // the sender can only withdraw it.
  step("DELETE", "/delete", {{TFakeParty::Sender}, {"PLANNED"}, std::nullopt, nullptr});

  // Printouts: the card for its parties in its subtype; the confirmation once it exists.
  const auto printout = [data](std::optional<std::string> subtype) {
    // Makes both kinds of handler: with a subtype it prints the card in any status, without one it
    // prints the confirmation and looks at the status instead.
    return [data, subtype](const TFakeHttpRequest& request, TFakeBdoState& state) {
      TFakeJson* card = data->FindKpok(request.Param("KpokId"));
      if (!card)
        return NoKpok();
      // Checked before subtype and status, so a stranger to the card learns neither.
      if (!FakeIsAnyParty(*card, FakeCallerCompany(request, state)))
        return FakeWrongParty();
      const std::string status = FakeStr(*card, "CardStatusCodeName");
      if (subtype && FakeStr(*card, "CardSubtype") != *subtype)
        return NoKpok();
      // A withdrawn card has no confirmation here even if it was withdrawn after one was
      // generated, while a rejected card still has one.
      if (!subtype && (status == "PLANNED" || status == "APPROVED" || status == "WITHDRAWN"))
        return FakeWrongStatus(status);
      return TFakeHttpAnswer::PdfJsonString(FakePdfBytes());
    };
  };
  for (const char* word : Subtypes)
    server.AddRegisterRoute("GET", KpokDocumentApi + "/" + word + "/printingpage",
                            printout(SubtypeCode(word)));
  server.AddRegisterRoute("GET", KpokDocumentApi + "/confirmation", printout(std::nullopt));

  // The confirmed cards of one side that record card entries may name, as a bare array.
  const auto completed = [data](TFakeParty side) {
    // The side is the caller's own role, and the item names the other party: a sender gets
    // receivers, a receiver gets senders.
    return [data, side](const TFakeHttpRequest& request, TFakeBdoState& state) {
      const TFakeJson body = request.Json();
      const auto [index, size] = FakePageOf(body);
      const std::string company = FakeCallerCompany(request, state);
      // The receiver's list has no subtype member.
      const std::string subtype = side == TFakeParty::Sender ? FakeStr(body, "CardSubtype") : std::string();
      // Anything but a number, such as null or a text, counts as no year and leaves the filter
      // off.
      const int year =
          body.is_object() && body.contains("Year") && body["Year"].is_number() ? body["Year"].get<int>() : 0;
      // Narrows the list only when the member is there and not true, so null acts like false. With
      // true, or without the member, used and unused cards are both listed.
      const bool onlyUnused = body.is_object() && body.contains("IsUsed") && !FakeFlag(body, "IsUsed");
      TFakeJson found = TFakeJson::array();
      for (auto it = data->Kpoks.rbegin(); it != data->Kpoks.rend(); ++it) {
        const TFakeJson& card = *it;
        const std::string status = FakeStr(card, "CardStatusCodeName");
        // Only the two statuses from the receiver's confirmation onwards qualify.
        if (!FakeIsParty(card, side, company) ||
            (!subtype.empty() && FakeStr(card, "CardSubtype") != subtype) ||
            (status != "RECEIVE_CONFIRMATION" && status != "TRANSPORT_CONFIRMATION") ||
            (year > 0 && card.value("Year", 0) != year))
          continue;
        const bool used = data->IsUsed(FakeStr(card, "KpokId"));
        if (used && onlyUnused)
          continue;
        TFakeJson item{{"KpokId", card["KpokId"]}, {"CardNumber", card.value("CardNumber", "")}};
        // The two lists give the other party's name under different members.
        if (side == TFakeParty::Sender)
          item["ReceiverCompanyName"] = card.value("ReceiverName", "");
        else
          item["NameOrFirstNameAndLastName"] = card.value("SenderName", "");
        item["WasteCode"] = card.value("WasteCode", "");
        item["WasteCodeDescription"] = card.value("WasteCodeDescription", "");
        // A card without its mass lists none.
        item["WasteMass"] = card.value("CorrectedWasteMass", card.value("WasteMass", TFakeJson()));
        item["ReceiveConfirmationTime"] = card.value("ReceiveConfirmationTime", TFakeJson());
        item["IsUsed"] = used;
        found.push_back(item);
      }
      // The paging is applied by hand because FakePageAnswer would wrap the items in an object
      // with paging members. The span is half open: End is one past the last item.
      const TFakePageSpan span =
          FakePageSpan(static_cast<int>(found.size()), index, size, state.FirstPageIndex);
      TFakeJson page = TFakeJson::array();
      for (int i = span.Begin; i < span.End; ++i)
        page.push_back(found[static_cast<std::size_t>(i)]);
      return TFakeHttpAnswer::Json(200, page);
    };
  };
  // The first path word is whose cards are listed, the second the caller's role, hence Sender with
  // "/receivercards/sender".
  server.AddRegisterRoute("POST", KpokApi + "/receivercards/sender", completed(TFakeParty::Sender));
  server.AddRegisterRoute("POST", KpokApi + "/sendercards/receiver", completed(TFakeParty::Receiver));

  // Communes: a search by name, a read by id.
  server.AddRegisterRoute("GET", SearchApi + "/searchterytcommune",
                          [data](const TFakeHttpRequest& request, TFakeBdoState&) {
                            const std::string query = request.Param("query");
                            // Counted in bytes, so a Polish letter in UTF-8 counts as two.
                            if (query.size() < 3)
                              return FakeInvalid("query", "Podaj co najmniej 3 znaki.");
                            // All the matches in one array, without paging; no match is an empty
                            // array with status 200, not a 404.
                            TFakeJson found = TFakeJson::array();
                            for (const TFakeJson& commune : data->Communes)
                              if (FakeContains(FakeStr(commune, "gmina"), query) ||
                                  FakeContains(FakeStr(commune, "fulltext"), query))
                                found.push_back(commune);
                            return TFakeHttpAnswer::Json(200, found);
                          });
  server.AddRegisterRoute("GET", SearchApi + "/getterytcommunebyid",
                          [data](const TFakeHttpRequest& request, TFakeBdoState&) {
                            // The id also comes in the parameter named "query", and it has to
                            // match exactly.
                            for (const TFakeJson& commune : data->Communes)
                              if (FakeStr(commune, "PK") == request.Param("query"))
                                return TFakeHttpAnswer::Json(200, commune);
                            return TFakeHttpAnswer::Message(404, "Nie znaleziono gminy.");
                          });
}

void TFakeBdoMunicipal::InstallKeokRoutes(TFakeBdoServer& server) {
  const std::shared_ptr<TData> data = FData;

  server.AddRegisterRoute(
      "POST", KeokApi + "/search", [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        const auto [index, size] = FakePageOf(body);
        // Record cards belong to a place of business, not to a company, so another place of the
        // same company does not see them.
        const std::string eup = FakeCallerEup(request, state);
        // 0 stands for no year and lets every year through. The is_object check is needed because
        // value() throws on other kinds of JSON.
        const int year = body.is_object() ? body.value("Year", 0) : 0;
        std::vector<const TFakeJson*> found;
        // Walked backwards, so the newest card comes first.
        for (auto it = data->Keoks.rbegin(); it != data->Keoks.rend(); ++it)
          if (FakeStr(*it, "EupId") == eup && (year == 0 || it->value("Year", 0) == year))
            found.push_back(&*it);
        return TFakeHttpAnswer::Json(
            200,
            FakePageAnswer(
                static_cast<int>(found.size()), index, size,
                [&](int i) { return data->KeokView(*found[static_cast<std::size_t>(i)], "KeokListItem"); },
                state.FirstPageIndex));
      });

  // Gives the whole card without cutting it to a schema, unlike the search and the entry lists,
  // which go through KeokView.
  server.AddRegisterRoute("GET", KeokApi, [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const TFakeJson* card = data->FindKeok(request.Param("KeokId"), FakeCallerEup(request, state));
    return card ? TFakeHttpAnswer::Json(200, data->KeokAnswer(*card)) : NoKeok();
  });

  server.AddRegisterRoute("POST", KeokApi, [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const TFakeJson body = request.Json();
    if (!body.is_object() || body.value("WasteCodeId", 0) <= 0)
      return FakeInvalid("WasteCodeId", "Kod odpadu jest wymagany.");
    TFakeJson card = TFakeJson::object();
    card["KeokId"] = FakeGuid(data->NextKeok++, 0x6b656f6b);
    card["Year"] = 2024;
    // NextKeok was already raised when the id was made, so one less is this card's own number: the
    // first card gets "KEOK/2024/1".
    card["CardNumber"] = "KEOK/2024/" + std::to_string(data->NextKeok - 1);
    // Must come before FillWasteCode, which reads the "WasteCodeId" copied here.
    FakeCopyMembers(card, body, KeokMembers);
    FillWasteCode(card, state);
    // A record card calls the description "WasteCodeName", so what FillWasteCode wrote is moved to
    // that name; an unknown code gives an empty text.
    card["WasteCodeName"] = card.value("WasteCodeDescription", "");
    card.erase("WasteCodeDescription");
    card["EupId"] = FakeCallerEup(request, state);
    data->Keoks.push_back(card);
    return TFakeHttpAnswer::Json(200, TFakeJson{{"KeokId", card["KeokId"]}});
  });

  server.AddRegisterRoute("PUT", KeokApi, [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const TFakeJson body = request.Json();
    TFakeJson* card = data->FindKeok(FakeStr(body, "KeokId"), FakeCallerEup(request, state));
    if (!card)
      return NoKeok();
    // Changes the stored card in place. The mode is read from the state at each request and
    // decides whether members left out of the body are kept or cleared.
    FakeApplyUpdate(*card, body, "UpdateKeokRequest", state.UpdateMode);
    return TFakeHttpAnswer::Empty(200);
  });

  server.AddRegisterRoute("DELETE", KeokApi, [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const std::string id = FakeStr(request.Json(), "KeokId");
    TFakeJson* card = data->FindKeok(id, FakeCallerEup(request, state));
    if (!card)
      return NoKeok();
    // Entries point to their card only by its id, so deleting a card that has some would leave
    // them without an owner to be found by.
    if (data->HasEntries(id))
      return TFakeHttpAnswer::Message(400, "Karta ma wpisy i nie może zostać usunięta.");
    // The pointer's distance from the start of the vector is the card's index, 2 for the third
    // card. After the erase the pointer must not be used.
    data->Keoks.erase(data->Keoks.begin() + (card - data->Keoks.data()));
    return TFakeHttpAnswer::Empty(200);
  });

  server.AddRegisterRoute("GET", "/api/WasteRegister/DocumentService/v1/keok/printingpage",
                          [data](const TFakeHttpRequest& request, TFakeBdoState& state) {
                            return data->FindKeok(request.Param("KeokId"), FakeCallerEup(request, state))
                                       ? TFakeHttpAnswer::PdfJsonString(FakePdfBytes())
                                       : NoKeok();
                          });

  for (const TFakeKeokKind& kind : KeokKinds) {
    const std::string segment = kind.Segment;
    server.AddRegisterRoute(
        "POST", KeokApi + segment + "/search",
        [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const TFakeJson body = request.Json();
          const auto [index, size] = FakePageOf(body);
          const std::string keokId = FakeStr(body, "KeokId");
          // An entry holds no owner of its own, so access to the list is decided by the card it
          // belongs to.
          const TFakeJson* card = data->FindKeok(keokId, FakeCallerEup(request, state));
          if (!card)
            return NoKeok();
          std::vector<const TFakeJson*> found;
          // Walked forwards, so entries come oldest first, unlike the cards.
          for (const TFakeJson& entry : data->Entries[kind.Segment])
            if (FakeStr(entry, "KeokId") == keokId)
              found.push_back(&entry);
          // The link to the record card is removed from a copy; the stored entry needs it for
          // later searches and deletes.
          const auto itemAt = [&](int i) {
            TFakeJson item = *found[static_cast<std::size_t>(i)];
            item.erase("KeokId");
            return item;
          };
          return TFakeHttpAnswer::Json(
              200, TFakeJson{{"KeokCardInfo", data->KeokView(*card, "KeokCardInfo")},
                             {kind.Container, FakePageAnswer(static_cast<int>(found.size()), index, size,
                                                             itemAt, state.FirstPageIndex)}});
        });

    // A create keeps the entry as a list answers it.
    server.AddRegisterRoute(
        "POST", KeokApi + segment, [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const TFakeJson body = request.Json();
          const std::string keokId = FakeStr(body, "KeokId");
          if (!data->FindKeok(keokId, FakeCallerEup(request, state)))
            return NoKeok();
          const std::string segment = kind.Segment;
          // An absent member becomes null, so the entry has the member either way and a list shows
          // it as null instead of leaving it out.
          const auto member = [&](const char* name) {
            return body.contains(name) ? body[name] : TFakeJson();
          };
          // The number is taken before the check below, so a refused entry leaves a gap in the
          // ids.
          TFakeJson entry{{kind.IdMember, FakeGuid(data->NextEntry++, 0x77706973)}, {"KeokId", keokId}};
          const std::string kpokId = FakeStr(body, "KpokId");
          if (!kpokId.empty()) {
            // One transfer card can stand behind one entry only, across all the kinds. This runs
            // before anything is stored, so a refusal changes no entry.
            if (data->IsUsed(kpokId))
              return FakeInvalid("KpokId", "Karta jest już użyta w innym wpisie.");
            entry["KpokId"] = kpokId;
            entry["KpokCardNumber"] = data->KpokNumber(kpokId);
          }
          if (segment == "/collectedFromRealEstateOwner") {
            entry["CollectedWasteMass"] = member("CollectedWasteMass");
            // The date comes from the transfer card's receipt and not from the body. It is null
            // when the entry names no card, an unknown one, or one not yet confirmed.
            const TFakeJson* card = data->FindKpok(kpokId);
            entry["ReceiveDate"] = card ? card->value("ReceiveConfirmationTime", TFakeJson()) : TFakeJson();
          } else if (segment == "/received") {
            entry["CollectionWay"] = member("CollectionWay");
            // Takes the last group of the id, from index 24, as the KPOK number does; a shorter id
            // would make substr throw.
            if (!FakeStr(body, "KpoId").empty())
              entry["KpoCardNumber"] = "KPO/" + FakeStr(body, "KpoId").substr(24);
            entry["ReceivedWasteMass"] = member("ReceivedWasteMass");
            entry["ReceiveDate"] = member("ReceiveDate");
            entry["InstallationName"] = member("InstallationName");
          } else if (segment == "/transferred") {
            // Holds when nothing below applies. A transfer card comes before a "KpoId", and that
            // before the flag for natural persons: a body with both ids gets BASED_ON_KPOK_CARD
            // and no "KpoCardNumber".
            std::string way = "TO_OWNER_EXEMPT";
            if (!kpokId.empty())
              way = "BASED_ON_KPOK_CARD";
            else if (!FakeStr(body, "KpoId").empty()) {
              way = "BASED_ON_KPO_CARD";
              entry["KpoCardNumber"] = "KPO/" + FakeStr(body, "KpoId").substr(24);
            } else if (FakeFlag(body, "TransferToNaturalPersons"))
              way = "TO_PHISICAL_PERSONS";
            entry["TransferWay"] = way;
            // The body's names differ from those of the list: "ReceivedWasteMass" is listed as
            // "WasteMass" and "WasteCollectionDate" as "TransferDate".
            entry["WasteMass"] = member("ReceivedWasteMass");
            entry["TransferDate"] = member("WasteCollectionDate");
          } else {
            for (const char* name : {"ProcessedWasteMass", "PcbContent", "InstallationName",
                                     "WasteRecycleTime", "IsRecycle", "IsFillingUpDisadvantagedAreas",
                                     "IsPreparationForReuse", "IsAnotherRecoveryProcess", "IsNeutralization"})
              entry[name] = member(name);
            // Only the code name and name found for the process id are stored, not the id. An
            // unknown id leaves both members out.
            for (const TFakeJson& process : state.WasteProcesses)
              if (process.value("WasteProcessId", 0) == body.value("WasteProcessId", 0)) {
                entry["WasteProcessCodeName"] = process.value("CodeName", "");
                entry["WasteProcessName"] = process.value("Name", "");
              }
          }
          // Last, after every refusal. From here on the named transfer card counts as used and the
          // record card cannot be deleted.
          data->Entries[segment].push_back(entry);
          return TFakeHttpAnswer::Json(200, TFakeJson{{kind.IdMember, entry[kind.IdMember]}});
        });

    server.AddRegisterRoute(
        "DELETE", KeokApi + segment, [data, kind](const TFakeHttpRequest& request, TFakeBdoState& state) {
          const std::string id = FakeStr(request.Json(), kind.IdMember);
          std::vector<TFakeJson>& entries = data->Entries[kind.Segment];
          // An entry under another place's card is passed over, so it gets the same 404 as an
          // unknown id.
          const auto it = std::find_if(entries.begin(), entries.end(), [&](const TFakeJson& entry) {
            return FakeStr(entry, kind.IdMember) == id &&
                   data->FindKeok(FakeStr(entry, "KeokId"), FakeCallerEup(request, state));
          });
          if (it == entries.end())
            return TFakeHttpAnswer::Message(404, "Nie znaleziono wpisu.");
          // Nothing else needs undoing: IsUsed and HasEntries look at the entries afresh, so the
          // transfer card can be named again and the record card may become deletable.
          entries.erase(it);
          return TFakeHttpAnswer::Empty(200);
        });
  }
}

// Seeds a card without the plan route's checks, so it can have any status, parties or number.
// Returns the id, given or new.
std::string TFakeBdoMunicipal::AddKpok(TFakeJson card) {
  std::string id;
  FServer.Edit([&](TFakeBdoState&) {
    if (FakeStr(card, "KpokId").empty())
      card["KpokId"] = FData->NewKpokId();
    // Read before the card is moved away on the next line.
    id = FakeStr(card, "KpokId");
    FData->StoreKpok(std::move(card));
  });
  return id;
}

TFakeJson TFakeBdoMunicipal::Kpok(const std::string& kpokId) const {
  // Stays a discarded value when there is no such card, which the caller can tell with
  // is_discarded(). A found card is copied, so later steps do not change the result.
  TFakeJson out = TFakeJson::value_t::discarded;
  FServer.Edit([&](TFakeBdoState&) {
    if (const TFakeJson* card = FData->FindKpok(kpokId))
      out = *card;
  });
  return out;
}

int TFakeBdoMunicipal::KpokCount() const {
  int count = 0;
  FServer.Edit([&](TFakeBdoState&) { count = static_cast<int>(FData->Kpoks.size()); });
  return count;
}

void TFakeBdoMunicipal::AddCommune(TFakeJson commune) {
  // Stored as given. The routes read "gmina" and "fulltext" for the search and "PK" for the read
  // by id.
  FServer.Edit([&](TFakeBdoState&) { FData->Communes.push_back(std::move(commune)); });
}

// Adds no year, number or waste code; what the card lacks stays absent. The owner always comes
// from eupId, even if the card has its own.
std::string TFakeBdoMunicipal::AddKeok(TFakeJson card, const std::string& eupId) {
  std::string id;
  FServer.Edit([&](TFakeBdoState&) {
    if (FakeStr(card, "KeokId").empty())
      card["KeokId"] = FakeGuid(FData->NextKeok++, 0x6b656f6b);
    card["EupId"] = eupId;
    id = FakeStr(card, "KeokId");
    FData->Keoks.push_back(std::move(card));
  });
  return id;
}

// Looks across all places of business, unlike the routes, and returns the card as the read route
// answers it: without the owner, with "CanBeDeleted". Discarded when not found.
TFakeJson TFakeBdoMunicipal::Keok(const std::string& keokId) const {
  TFakeJson out = TFakeJson::value_t::discarded;
  FServer.Edit([&](TFakeBdoState&) {
    for (const TFakeJson& card : FData->Keoks)
      if (FakeStr(card, "KeokId") == keokId)
        out = FData->KeokAnswer(card);
  });
  return out;
}

int TFakeBdoMunicipal::KeokCount() const {
  int count = 0;
  FServer.Edit([&](TFakeBdoState&) { count = static_cast<int>(FData->Keoks.size()); });
  return count;
}

// The kind is the path word with its slash, such as "/received". Unlike a search answer, the
// entries keep their "KeokId", and all record cards are mixed together.
TFakeJson TFakeBdoMunicipal::Entries(const std::string& kind) const {
  TFakeJson out = TFakeJson::array();
  FServer.Edit([&](TFakeBdoState&) {
    for (const TFakeJson& entry : FData->Entries[kind])
      out.push_back(entry);
  });
  return out;
}

void TFakeBdoMunicipal::Restore(const TFakeJson& snapshot) {
  FServer.Edit([&](TFakeBdoState&) {
    // Replaces the cards; a snapshot without "Kpok" leaves none. They go in as they are, without
    // the defaults of StoreKpok.
    FData->Kpoks = snapshot.value("Kpok", TFakeJson::array()).get<std::vector<TFakeJson>>();
    FakeRestoreRecords(FData->Keoks, FData->Entries, snapshot, "Keok");
  });
}

// Copies the stored records themselves, so record cards keep the "EupId" that the routes need
// after a Restore. Communes are not included.
TFakeJson TFakeBdoMunicipal::Snapshot() const {
  // The lists are set up first, so a fake without cards still gives empty arrays. The names are
  // the ones Restore reads.
  TFakeJson out = {
      {"Kpok", TFakeJson::array()}, {"Keok", TFakeJson::array()}, {"Entries", TFakeJson::object()}};
  FServer.Edit([&](TFakeBdoState&) {
    for (const TFakeJson& card : FData->Kpoks)
      out["Kpok"].push_back(card);
    for (const TFakeJson& card : FData->Keoks)
      out["Keok"].push_back(card);
    // A list read leaves an empty kind behind: no entries are no entries.
    for (const auto& [kind, entries] : FData->Entries)
      if (!entries.empty())
        out["Entries"][kind] = entries;
  });
  return out;
}
