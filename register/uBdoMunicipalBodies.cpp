// The request bodies of the municipal cards: the municipal waste transfer
// card's search and save, the municipal waste record card and its entries.

#include "uBdoMunicipalBodies.h"

#include "uAppText.h"
#include "uBdoCardBodies.h"

namespace {

// Writes each name as an explicit null, in list order, so the member stands in the body although
// the program holds no value for it.
void AddNulls(TBdoJsonObject& body, std::initializer_list<const char*> names) {
  for (const char* name : names)
    body.AddNull(name);
}

// As AddNulls, for flags that go out as false whatever the entry holds.
void AddFalse(TBdoJsonObject& body, std::initializer_list<const char*> names) {
  for (const char* name : names)
    body.AddBool(name, false);
}

} // namespace

// ---------------------------------------------------------------------------
// Municipal waste transfer cards

QString SearchKpokPage(TBdoCardRole role, const TBdoKpokFilter& filter, int page) {
  TBdoJsonObject body;
  body.AddObject("PaginationParameters", PaginationJson(page));
  // One flag feeds the SearchIn members below. A name made up of spaces counts as no name, so they
  // go out as false.
  const bool byName = !TrimText(filter.CounterpartyName).isEmpty();
  // The member for the caller's own role is left out rather than sent as false: with bcrSender the
  // body gets SearchInReceivers and SearchInCarriers but no SearchInSenders.
  if (role != bcrSender)
    body.AddBool("SearchInSenders", byName);
  if (role != bcrReceiver)
    body.AddBool("SearchInReceivers", byName);
  if (role != bcrCarrier)
    body.AddBool("SearchInCarriers", byName);
  AddCardSearchFilter(body, filter.CounterpartyName, filter.CardNumber, filter.WasteText, filter.Statuses);
  body.AddString("CardSubtype", KpokSubtypeCode(filter.Subtype));
  AddCardSearchYear(body, filter.Year);
  return JsonText(body);
}

// ---------------------------------------------------------------------------
// Municipal waste record cards

QString KeokCollectedJson(const TBdoKeokCollected& entry) {
  TBdoJsonObject body;
  JsonAddMass(body, "CollectedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
  // A collected entry has no way to choose from, so its KPOK id is a field of its own, unlike the
  // single CardId of the received and transferred entries.
  JsonAddId(body, "KpokId", entry.KpokId);
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeokReceivedJson(const TBdoKeokReceived& entry) {
  TBdoJsonObject body;
  JsonAddMass(body, "ReceivedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
  // CardId is one field for both kinds of card, and Way says which kind it belongs to. With
  // bkrKpok the id goes to KpokId and KpoId gets an empty one; with bkrKpo it is the reverse. For
  // another way both get an empty id, so a CardId left over in the entry is not sent.
  JsonAddId(body, "KpokId", entry.Way == bkrKpok ? entry.CardId : QString());
  JsonAddId(body, "KpoId", entry.Way == bkrKpo ? entry.CardId : QString());
  body.AddString("CollectionWay", KeokReceiveWayCode(entry.Way));
  JsonAddDateTime(body, "ReceiveDate", entry.ReceiveDate);
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  AddTrimmedText(body, "InstallationName", entry.InstallationName);
  return JsonText(body);
}

QString KeokTransferredJson(const TBdoKeokTransferred& entry) {
  TBdoJsonObject body;
  // The register names the mass of this body as in the received entry.
  JsonAddMass(body, "ReceivedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
  // The same split as in KeokReceivedJson, with the constants of the transfer ways. The two enums
  // are separate, so bkr and bkt names must not be mixed.
  JsonAddId(body, "KpoId", entry.Way == bktKpo ? entry.CardId : QString());
  JsonAddId(body, "KpokId", entry.Way == bktKpok ? entry.CardId : QString());
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  body.AddBool("TransferAbroad", false);
  body.AddBool("TransferToNaturalPersons", entry.Way == bktNaturalPersons);
  body.AddBool("OwnerExemptFromRecords", entry.Way == bktOwnerExempt);
  // The date is passed on just for the ways that need no card. Otherwise a null QDateTime goes in,
  // and a TransferDate filled in the entry is dropped.
  JsonAddDateTime(body, "WasteCollectionDate",
                  KeokTransferWayNeedsCard(entry.Way) ? QDateTime() : entry.TransferDate);
  // From here to the end of the body nothing depends on the entry: the address, transport and
  // process members are the same for every way of transfer.
  AddNulls(body, {"CountryId", "Locality", "Street", "BuildingNumber", "LocalNumber", "PostalCode",
                  "TransportDate"});
  AddFalse(body, {"IsRoadTransport", "IsRailwayTransport", "IsMaritimeTransport", "IsAirTransport",
                  "IsInlandWaterTransport", "ProcessR", "ProcessD"});
  body.AddNull("WasteProcessId");
  body.AddBool("IsRecycle", false);
  return JsonText(body);
}

QString KeokProcessedJson(const TBdoKeokProcessed& entry) {
  TBdoJsonObject body;
  JsonAddMass(body, "ProcessedWasteMass", entry.WasteMass);
  // An unset content, 0 and a negative value go out alike as null; 0.5 goes out as 0.5. The
  // presence test must come first, since the optional is dereferenced after it.
  if (entry.PcbContent && *entry.PcbContent > 0)
    body.AddNumber("PcbContent", *entry.PcbContent);
  else
    body.AddNull("PcbContent");
  body.AddNull("MassInTonnes");
  JsonAddId(body, "KeokId", entry.KeokId);
  JsonAddInt(body, "WasteProcessId", entry.WasteProcessId, false);
  // The five flags compare the same Kind with different constants, so no more than one is true. A
  // kind that matches none leaves them false.
  body.AddBool("IsRecycle", entry.Kind == btrRecycle);
  body.AddBool("IsFillingUpDisadvantagedAreas", entry.Kind == btrFillingUp);
  body.AddBool("IsPreparationForReuse", entry.Kind == btrPreparationForReUse);
  body.AddBool("IsAnotherRecoveryProcess", entry.Kind == btrAnotherRecovery);
  body.AddBool("IsNeutralization", entry.Kind == btrNeutralization);
  AddTrimmedText(body, "InstallationName", entry.InstallationName);
  JsonAddDateTime(body, "WasteRecycleTime", entry.ProcessedDate);
  body.AddNull("Type");
  body.AddBool("LossOfWasteStatus", false);
  return JsonText(body);
}
