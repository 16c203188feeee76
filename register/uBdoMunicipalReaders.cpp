// The municipal cards read from the register's answers: the municipal waste
// transfer card, the commune, and the municipal waste record card with its
// entries.

#include "uBdoMunicipalReaders.h"

#include "uAppText.h"
#include "uBdoReaders.h"
#include "uBdoUpdateBodies.h"

namespace {

// The member, or the card number of the register's emergency mode when it is empty.
QString CardNumberOr(const TBdoJson& item, std::string_view name) {
  const QString number = JsonStr(item, name);
  // When both members are empty the result is empty too, so callers need no test of their own.
  return number.isEmpty() ? JsonStr(item, "EmergencyModeCardNumber") : number;
}

} // namespace

// ---------------------------------------------------------------------------
// Municipal waste transfer cards and communes

TBdoKpok KpokFromSearchItem(const TBdoJson& item, TBdoCardRole role, TBdoKpokSubtype filterSubtype) {
  TBdoKpok kpok;
  kpok.Role = role;
  kpok.KpokId = BdoIdMember(item, "KpokId");
  const QString subtype = JsonStr(item, "CardSubtype");
  // The filter's subtype stands in just for an empty member. A code that is present is always
  // converted, even when it differs from the filter.
  kpok.Subtype = subtype.isEmpty() ? filterSubtype : KpokSubtypeFromCode(subtype);
  ReadCardSearchItem(kpok, item);
  kpok.LastModifiedAt = JsonDateTime(item, "KpokLastModifiedAt");
  kpok.AdditionalInfo = JsonStr(item, "AdditionalInfo");
  // KpokUnread gets the filled card beside the item, so it comes after the other fields are read.
  kpok.Unread = KpokUnread(item, kpok);
  return kpok;
}

TBdoKpok KpokFromJson(const TBdoJson& object, TBdoCardRole role) {
  TBdoKpok kpok;
  kpok.Role = role;
  // The role is set before this return because it comes from the caller, not from the answer, and
  // must survive an answer without a card.
  if (!object.is_object())
    return kpok;
  kpok.KpokId = BdoIdMember(object, "KpokId");
  // There is no filter to fall back on here, unlike in KpokFromSearchItem, so an empty code goes
  // to the conversion as it is.
  kpok.Subtype = KpokSubtypeFromCode(JsonStr(object, "CardSubtype"));
  ReadCardFields(kpok, object);
  kpok.CommuneId = JsonStr(object, "CommuneId");
  kpok.CommuneArea = JsonStr(object, "CommuneArea");
  kpok.ReceiptEndingTime = JsonDateTime(object, "ReceiptEndingTime");
  kpok.Unread = KpokUnread(object, kpok);
  return kpok;
}

TBdoCommune CommuneFromJson(const TBdoJson& object) {
  TBdoCommune commune;
  // The member names are the commune register's own, partly Polish, and have to stay as spelled
  // here apart from case.
  commune.Id = JsonStr(object, "PK");
  commune.Name = JsonStr(object, "gmina");
  commune.Kind = JsonStr(object, "rodzaj_gminy");
  commune.District = JsonStr(object, "powiat");
  commune.Province = JsonStr(object, "wojewodztwo");
  commune.FullText = JsonStr(object, "fulltext");
  return commune;
}

// ---------------------------------------------------------------------------
// Municipal waste record cards

TBdoKeok KeokFromJson(const TBdoJson& object) {
  TBdoKeok keok;
  if (!object.is_object())
    return keok;
  keok.KeokId = BdoIdMember(object, "KeokId");
  keok.Year = JsonInt(object, "Year");
  keok.CardNumber = JsonStr(object, "CardNumber");
  keok.WasteCodeId = JsonInt(object, "WasteCodeId");
  keok.WasteCode = JsonStr(object, "WasteCode");
  keok.WasteCodeDescription = JsonStr(object, "WasteCodeName");
  keok.InitialWasteMass = JsonMass(object, "InitialWasteMass");
  keok.CommuneId = JsonStr(object, "WasteOriginTerytId");
  keok.CommuneName = JsonStr(object, "WasteOriginAddressFormatted");
  // The formatted address is preferred; the second member is read just when the first is empty, so
  // an answer with both keeps the address.
  if (keok.CommuneName.isEmpty())
    keok.CommuneName = JsonStr(object, "ProvinceRegionCommune");
  const std::pair<const char*, TBdoKeokActivity> activities[] = {{"IsWasteReceive", bkkReceive},
                                                                 {"IsWasteCollecting", bkkCollecting},
                                                                 {"IsSalvage", bkkSalvage},
                                                                 {"IsNeutralization", bkkNeutralization}};
  // The flags are tested one by one and do not exclude each other: a card can end up with several
  // activities, or with none when no flag is true.
  for (const auto& [member, activity] : activities)
    if (JsonBool(object, member))
      keok.Activities.Include(activity);
  ReadWasteDescriptions(keok, object);
  keok.CanBeDeleted = JsonBool(object, "CanBeDeleted");
  keok.CanBeEdited = JsonBool(object, "CanBeEdited");
  // Takes the card as filled so far, so a field read after this line would still look empty to
  // KeokUnread.
  keok.Unread = KeokUnread(object, keok);
  return keok;
}

TBdoCardRead<TBdoKeok> KeokReadFromJson(const TBdoJson& object) {
  TBdoCardRead<TBdoKeok> read;
  // KeokFromJson gives a cleared card for a value that is not an object, so the card alone can't
  // tell "no card" from "a card with empty fields". Sent keeps that difference.
  read.Sent = object.is_object();
  read.Card = KeokFromJson(object);
  return read;
}

TBdoKeokCollected KeokCollectedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokCollected entry;
  entry.Id = BdoIdMember(item, "KeokCollectedFromRealEstateOwnerId");
  // The id of the card comes from the caller and not from the item, and is normalized here so that
  // the entry holds it in one form. The other entry readers do the same.
  entry.KeokId = NormalizeBdoId(keokId);
  entry.KpokCardNumber = CardNumberOr(item, "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "CollectedWasteMass");
  entry.ReceiveDate = JsonDateTime(item, "ReceiveDate");
  return entry;
}

TBdoKeokReceived KeokReceivedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokReceived entry;
  entry.Id = BdoIdMember(item, "KeokReceivedId");
  entry.KeokId = NormalizeBdoId(keokId);
  // The way is read before the card number because it decides which member holds that number.
  entry.Way = KeokReceiveWayFromCode(JsonStr(item, "CollectionWay"));
  // No card number is taken for a way the register did not say.
  if (entry.Way == bkrKpo || entry.Way == bkrKpok)
    entry.CardNumber = CardNumberOr(item, entry.Way == bkrKpo ? "KpoCardNumber" : "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "ReceivedWasteMass");
  entry.ReceiveDate = JsonDateTime(item, "ReceiveDate");
  entry.InstallationName = JsonStr(item, "InstallationName");
  return entry;
}

TBdoKeokTransferred KeokTransferredFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokTransferred entry;
  entry.Id = BdoIdMember(item, "KeokTransferredId");
  entry.KeokId = NormalizeBdoId(keokId);
  // The way is worked out from the register's text together with both card numbers. It has to be
  // known before CardNumber, which picks its member by it.
  entry.Way = KeokWayFromApi(JsonStr(item, "TransferWay"), JsonStr(item, "KpokCardNumber"),
                             JsonStr(item, "KpoCardNumber"));
  entry.CardNumber = CardNumberOr(item, entry.Way == bktKpo ? "KpoCardNumber" : "KpokCardNumber");
  // The list answers with WasteMass, while KeokTransferredJson sends the same field as
  // ReceivedWasteMass. The names of reading and sending can't be shared.
  entry.WasteMass = JsonMass(item, "WasteMass");
  entry.TransferDate = JsonDateTime(item, "TransferDate");
  entry.TransportDate = JsonDateTime(item, "TransportDate");
  return entry;
}

TBdoKeokProcessed KeokProcessedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokProcessed entry;
  entry.Id = BdoIdMember(item, "KeokProcessedId");
  entry.KeokId = NormalizeBdoId(keokId);
  entry.WasteMass = JsonMass(item, "ProcessedWasteMass");
  // The register uses the same member name for this date in both directions; KeokProcessedJson
  // writes it back from ProcessedDate.
  entry.ProcessedDate = JsonDateTime(item, "WasteRecycleTime");
  entry.InstallationName = JsonStr(item, "InstallationName");
  // Kept as an optional, so an absent content stays apart from a content of 0 in the program,
  // although KeokProcessedJson sends both as null.
  entry.PcbContent = JsonOptionalFloat(item, "PcbContent");
  // Trimming removes the joining space when one part is missing: a code "R3" without a name gives
  // "R3", and with neither part the text is empty.
  entry.WasteProcessText =
      TrimText(JsonStr(item, "WasteProcessCodeName") + QLatin1Char(' ') + JsonStr(item, "WasteProcessName"));
  entry.Kind = TreatmentKindFromJson(item);
  return entry;
}

TBdoKpoForKeo KpokForKeoFromJson(const TBdoJson& item, bool asReceiver) {
  // The reading is shared with other completed cards; this call supplies just the id member and
  // the name member that KPOK answers use.
  return CompletedCardFromJson(item, "KpokId", "NameOrFirstNameAndLastName", asReceiver);
}
