// The request bodies of the municipal cards: the municipal waste transfer
// card's search and save, the municipal waste record card and its entries.

#include "uBdoMunicipalBodies.h"

#include "uAppText.h"
#include "uBdoCardBodies.h"

namespace {

void AddNulls(TBdoJsonObject& body, std::initializer_list<const char*> names) {
  for (const char* name : names)
    body.AddNull(name);
}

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
  const bool byName = !TrimText(filter.CounterpartyName).isEmpty();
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

QString KpokToJson(const TBdoKpok& source, bool approved) {
  const TBdoKpok kpok = NormalizeKpok(source);
  TBdoJsonObject body;
  if (!KpokIsNew(kpok))
    JsonAddId(body, "KpokId", kpok.KpokId);
  if (!approved) {
    JsonAddId(body, "CarrierCompanyId", kpok.CarrierCompanyId);
    JsonAddId(body, "ReceiverCompanyId", kpok.ReceiverCompanyId);
    JsonAddId(body, "ReceiverEupId", kpok.ReceiverEupId);
  }
  JsonAddText(body, "CommuneId", kpok.CommuneId);
  JsonAddText(body, "CommuneArea", kpok.CommuneArea);
  JsonAddInt(body, "WasteCodeId", kpok.WasteCodeId, false);
  JsonAddText(body, "VehicleRegNumber", kpok.VehicleRegNumber);
  if (KpokMassOnCard(kpok.Subtype))
    JsonAddMass(body, "WasteMass", kpok.WasteMass);
  JsonAddDateTime(body, "PlannedTransportTime", kpok.PlannedTransportTime);
  if (approved)
    JsonAddDateTime(body, "RealTransportTime", kpok.RealTransportTime);
  JsonAddText(body, "AdditionalInfo", kpok.AdditionalInfo);
  AddWasteDescriptions(body, kpok);
  JsonAddTransportKinds(body, kpok.TransportKinds, kpok.OtherTransportDescription);
  return JsonWithoutUnread(JsonText(body), kpok.Unread);
}

// ---------------------------------------------------------------------------
// Municipal waste record cards

QString KeokToJson(const TBdoKeok& keok, bool update) {
  TBdoJsonObject body;
  if (update)
    JsonAddId(body, "KeokId", keok.KeokId);
  // A mass no read carried is left out rather than sent as some value.
  if (keok.InitialWasteMass)
    JsonAddMass(body, "InitialWasteMass", *keok.InitialWasteMass);
  JsonAddInt(body, "WasteCodeId", keok.WasteCodeId, false);
  AddTrimmedText(body, "WasteOriginTerytId", keok.CommuneId);
  JsonAddBool(body, "IsWasteReceive", keok.Activities.Contains(bkkReceive));
  JsonAddBool(body, "IsWasteCollecting", keok.Activities.Contains(bkkCollecting));
  JsonAddBool(body, "IsSalvage", keok.Activities.Contains(bkkSalvage));
  JsonAddBool(body, "IsNeutralization", keok.Activities.Contains(bkkNeutralization));
  JsonAddBool(body, "WasteCodeExtended", keok.WasteCodeExtended);
  // A text beside a flag not known is the register's: kept, not cleared.
  AddTrimmedText(body, "WasteCodeExtendedDescription",
                 keok.WasteCodeExtended || BdoNotKnown(keok.Unread, "WasteCodeExtended")
                     ? keok.WasteCodeExtendedDescription
                     : QString());
  JsonAddBool(body, "HazardousWasteReclassification", keok.HazardousWasteReclassification);
  AddTrimmedText(body, "HazardousWasteReclassificationDescription",
                 keok.HazardousWasteReclassification ||
                         BdoNotKnown(keok.Unread, "HazardousWasteReclassification")
                     ? keok.HazardousWasteReclassificationDescription
                     : QString());
  return JsonWithoutUnread(JsonText(body), keok.Unread);
}

QString KeokCollectedJson(const TBdoKeokCollected& entry) {
  TBdoJsonObject body;
  JsonAddMass(body, "CollectedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
  JsonAddId(body, "KpokId", entry.KpokId);
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeokReceivedJson(const TBdoKeokReceived& entry) {
  TBdoJsonObject body;
  JsonAddMass(body, "ReceivedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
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
  JsonAddId(body, "KpoId", entry.Way == bktKpo ? entry.CardId : QString());
  JsonAddId(body, "KpokId", entry.Way == bktKpok ? entry.CardId : QString());
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  body.AddBool("TransferAbroad", false);
  body.AddBool("TransferToNaturalPersons", entry.Way == bktNaturalPersons);
  body.AddBool("OwnerExemptFromRecords", entry.Way == bktOwnerExempt);
  JsonAddDateTime(body, "WasteCollectionDate",
                  KeokTransferWayNeedsCard(entry.Way) ? QDateTime() : entry.TransferDate);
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
  if (entry.PcbContent && *entry.PcbContent > 0)
    body.AddNumber("PcbContent", *entry.PcbContent);
  else
    body.AddNull("PcbContent");
  body.AddNull("MassInTonnes");
  JsonAddId(body, "KeokId", entry.KeokId);
  JsonAddInt(body, "WasteProcessId", entry.WasteProcessId, false);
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
