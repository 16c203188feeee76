// The municipal cards in the register, sent through a borrowed TBdoApi.

#include "uBdoMunicipalApi.h"

#include "uAppText.h"
#include "uBdoCardBodies.h"
#include "uBdoEntries.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"
#include "uBdoTransport.h"

#include <optional>
#include <vector>

namespace {

const QString KpokBase = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpok");
const QString KpokDocuments = QStringLiteral("/WasteRegister/DocumentService/v1/kpok");
const QString KeokBase = QStringLiteral("/WasteRegister/MunicipalWasteRecordCard/v1/Keok");

QString KpokPath(const char* tail) { return KpokBase + QLatin1String(tail); }

// The plan and the saves name the subtype inside the last word:
// "create/plannedreceivecard", "update/approvedtransfercard".
QString SubtypePath(const char* head, TBdoKpokSubtype subtype) {
  return KpokBase + QLatin1String(head) + KpokSubtypePath(subtype) + QStringLiteral("card");
}

TBdoApi& Required(TBdoApi* api) {
  if (!api)
    throw EArgumentNilException(QStringLiteral("Klient odpadów komunalnych wymaga klienta API BDO."));
  return *api;
}

// A failed check is raised before anything is sent.
void RaiseMunicipal(const TBdoValidationResult& result) {
  if (result.IsError())
    throw EBdoError(result.Message);
}

void RaiseMunicipal(const QString& problem) {
  if (!problem.isEmpty())
    throw EBdoError(problem);
}

// The trimmed text, sent as null when empty.
void AddTrimmedKeok(TBdoJsonObject& body, std::string_view name, const QString& text) {
  JsonAddText(body, name, TrimText(text));
}

void AddNulls(TBdoJsonObject& body, std::initializer_list<const char*> names) {
  for (const char* name : names)
    body.AddNull(name);
}

void AddFalse(TBdoJsonObject& body, std::initializer_list<const char*> names) {
  for (const char* name : names)
    body.AddBool(name, false);
}

QString MunicipalId(const TBdoJson& item, std::string_view name) {
  return NormalizeBdoId(JsonStr(item, name));
}

// The member, or the card number of the register's emergency mode when it is empty.
QString CardNumberOr(const TBdoJson& item, std::string_view name) {
  const QString number = JsonStr(item, name);
  return number.isEmpty() ? JsonStr(item, "EmergencyModeCardNumber") : number;
}

template <typename T> using TKeokEntryKind = TBdoEntryKind<T>;

const TBdoEntryCard KeokCard{KeokBase, "KeokId", true, "", "", "KeokCardInfo"};

const TKeokEntryKind<TBdoKeokCollected> CollectedKind{"/collectedFromRealEstateOwner",
                                                      "KeoksCollectedFromRealEstateOwner",
                                                      "KeokCollectedFromRealEstateOwnerId",
                                                      u"Odebrane odpady",
                                                      &KeokCollectedFromJson,
                                                      &ValidateKeokCollected,
                                                      &KeokCollectedJson,
                                                      nullptr};
const TKeokEntryKind<TBdoKeokReceived> Received{
    "/received",           "KeoksReceived",       "KeokReceivedId",  u"Przyjęte odpady",
    &KeokReceivedFromJson, &ValidateKeokReceived, &KeokReceivedJson, nullptr};
const TKeokEntryKind<TBdoKeokTransferred> Transferred{
    "/transferred",           "KeoksTransferred",       "KeokTransferredId",  u"Przekazane odpady",
    &KeokTransferredFromJson, &ValidateKeokTransferred, &KeokTransferredJson, nullptr};
const TKeokEntryKind<TBdoKeokProcessed> Processed{
    "/processed",           "KeoksProcessed",       "KeokProcessedId",  u"Przetwarzane odpady",
    &KeokProcessedFromJson, &ValidateKeokProcessed, &KeokProcessedJson, nullptr};

// The completed, unused cards of one side, each subtype in turn where the
// list takes a subtype, otherwise once. The answer is a bare array, so a next
// page is asked for only after a full one.
TBdoList<TBdoKpoForKeo> KeokCompletedCards(TBdoApi& api, const char* tail, int year, bool asReceiver) {
  const QString operation = QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów komunalnych");
  TBdoList<TBdoKpoForKeo> out;
  const std::vector<std::optional<TBdoKpokSubtype>> subtypes =
      asReceiver ? std::vector<std::optional<TBdoKpokSubtype>>{std::nullopt}
                 : std::vector<std::optional<TBdoKpokSubtype>>{bksReceive, bksTransfer};
  for (const std::optional<TBdoKpokSubtype>& subtype : subtypes) {
    const TBdoList<TBdoKpoForKeo> cards =
        CollectBdoPages<TBdoKpoForKeo>(operation, [&](int page, QList<TBdoKpoForKeo>& items) {
          TBdoJsonObject body;
          body.AddObject("PaginationParameters", PaginationJson(page));
          body.AddBool("IsUsed", false);
          if (subtype)
            body.AddString("CardSubtype", KpokSubtypeCode(*subtype));
          JsonAddInt(body, "Year", year, true);
          const TBdoJson answer = api.SendJson(bhmPost, KpokPath(tail), JsonText(body), operation);
          if (!answer.is_array())
            throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
          for (const TBdoJson& item : answer) {
            if (!item.is_object())
              continue;
            const TBdoKpoForKeo card = KpokForKeoFromJson(item, asReceiver);
            if (!card.IsUsed && !card.KpoId.isEmpty())
              items << card;
          }
          TBdoPageStep step;
          step.Sent = true;
          step.Count = static_cast<int>(answer.size());
          step.HasNextPage = step.Count >= BdoPageSize;
          return step;
        });
    out.Items << cards.Items;
    out.Capped = out.Capped || cards.Capped;
    if (!cards.StoppedMessage().isEmpty()) {
      const bool capped = out.Capped;
      out.EndAs(cards);
      out.Capped = capped;
      break;
    }
  }
  return out;
}

const QString KpokSaveOperation = QStringLiteral("Zapis karty przekazania odpadów komunalnych");
const QString KpokConfirmationOperation = QStringLiteral("Wygenerowanie potwierdzenia");
const QString KeokSaveOperation = QStringLiteral("Zapis karty ewidencji odpadów komunalnych");

} // namespace

// ---------------------------------------------------------------------------
// KPOK bodies and readers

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

TBdoKpok KpokFromSearchItem(const TBdoJson& item, TBdoCardRole role, TBdoKpokSubtype filterSubtype) {
  TBdoKpok kpok;
  kpok.Role = role;
  kpok.KpokId = MunicipalId(item, "KpokId");
  const QString subtype = JsonStr(item, "CardSubtype");
  kpok.Subtype = subtype.isEmpty() ? filterSubtype : KpokSubtypeFromCode(subtype);
  ReadCardSearchItem(kpok, item);
  kpok.LastModifiedAt = JsonDateTime(item, "KpokLastModifiedAt");
  kpok.AdditionalInfo = JsonStr(item, "AdditionalInfo");
  return kpok;
}

TBdoKpok KpokFromJson(const TBdoJson& object, TBdoCardRole role) {
  TBdoKpok kpok;
  kpok.Role = role;
  if (!object.is_object())
    return kpok;
  kpok.KpokId = MunicipalId(object, "KpokId");
  kpok.Subtype = KpokSubtypeFromCode(JsonStr(object, "CardSubtype"));
  ReadCardFields(kpok, object);
  kpok.CommuneId = JsonStr(object, "CommuneId");
  kpok.CommuneArea = JsonStr(object, "CommuneArea");
  kpok.ReceiptEndingTime = JsonDateTime(object, "ReceiptEndingTime");
  kpok.Unread = JsonUnread(
      object, {KpokToJson(kpok, false), KpokToJson(kpok, true), CardReviseJson("KpokId", kpok.KpokId, kpok)},
      "KpokId");
  return kpok;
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

TBdoCommune CommuneFromJson(const TBdoJson& object) {
  TBdoCommune commune;
  commune.Id = JsonStr(object, "PK");
  commune.Name = JsonStr(object, "gmina");
  commune.Kind = JsonStr(object, "rodzaj_gminy");
  commune.District = JsonStr(object, "powiat");
  commune.Province = JsonStr(object, "wojewodztwo");
  commune.FullText = JsonStr(object, "fulltext");
  return commune;
}

// ---------------------------------------------------------------------------
// KEOK bodies and readers

TBdoKeok KeokFromJson(const TBdoJson& object) {
  TBdoKeok keok;
  if (!object.is_object())
    return keok;
  keok.KeokId = MunicipalId(object, "KeokId");
  keok.Year = JsonInt(object, "Year");
  keok.CardNumber = JsonStr(object, "CardNumber");
  keok.WasteCodeId = JsonInt(object, "WasteCodeId");
  keok.WasteCode = JsonStr(object, "WasteCode");
  keok.WasteCodeDescription = JsonStr(object, "WasteCodeName");
  keok.InitialWasteMass = JsonMass(object, "InitialWasteMass");
  keok.CommuneId = JsonStr(object, "WasteOriginTerytId");
  keok.CommuneName = JsonStr(object, "WasteOriginAddressFormatted");
  if (keok.CommuneName.isEmpty())
    keok.CommuneName = JsonStr(object, "ProvinceRegionCommune");
  const std::pair<const char*, TBdoKeokActivity> activities[] = {{"IsWasteReceive", bkkReceive},
                                                                 {"IsWasteCollecting", bkkCollecting},
                                                                 {"IsSalvage", bkkSalvage},
                                                                 {"IsNeutralization", bkkNeutralization}};
  for (const auto& [member, activity] : activities)
    if (JsonBool(object, member))
      keok.Activities.Include(activity);
  ReadWasteDescriptions(keok, object);
  keok.CanBeDeleted = JsonBool(object, "CanBeDeleted");
  keok.CanBeEdited = JsonBool(object, "CanBeEdited");
  keok.Unread = JsonUnread(object, {KeokToJson(keok, true)}, "KeokId");
  return keok;
}

TBdoCardRead<TBdoKeok> KeokReadFromJson(const TBdoJson& object) {
  TBdoCardRead<TBdoKeok> read;
  read.Sent = object.is_object();
  read.Card = KeokFromJson(object);
  return read;
}

QString KeokToJson(const TBdoKeok& keok, bool update) {
  TBdoJsonObject body;
  if (update)
    JsonAddId(body, "KeokId", keok.KeokId);
  // A mass no read carried is left out rather than sent as some value.
  if (keok.InitialWasteMass)
    JsonAddMass(body, "InitialWasteMass", *keok.InitialWasteMass);
  JsonAddInt(body, "WasteCodeId", keok.WasteCodeId, false);
  AddTrimmedKeok(body, "WasteOriginTerytId", keok.CommuneId);
  JsonAddBool(body, "IsWasteReceive", keok.Activities.Contains(bkkReceive));
  JsonAddBool(body, "IsWasteCollecting", keok.Activities.Contains(bkkCollecting));
  JsonAddBool(body, "IsSalvage", keok.Activities.Contains(bkkSalvage));
  JsonAddBool(body, "IsNeutralization", keok.Activities.Contains(bkkNeutralization));
  JsonAddBool(body, "WasteCodeExtended", keok.WasteCodeExtended);
  // A text beside a flag not known is the register's: kept, not cleared.
  AddTrimmedKeok(body, "WasteCodeExtendedDescription",
                 keok.WasteCodeExtended || BdoNotKnown(keok.Unread, "WasteCodeExtended")
                     ? keok.WasteCodeExtendedDescription
                     : QString());
  JsonAddBool(body, "HazardousWasteReclassification", keok.HazardousWasteReclassification);
  AddTrimmedKeok(body, "HazardousWasteReclassificationDescription",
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
  AddTrimmedKeok(body, "AdditionalInfo", entry.AdditionalInfo);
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
  AddTrimmedKeok(body, "AdditionalInfo", entry.AdditionalInfo);
  AddTrimmedKeok(body, "InstallationName", entry.InstallationName);
  return JsonText(body);
}

QString KeokTransferredJson(const TBdoKeokTransferred& entry) {
  TBdoJsonObject body;
  // The register names the mass of this body as in the received entry.
  JsonAddMass(body, "ReceivedWasteMass", entry.WasteMass);
  JsonAddId(body, "KeokId", entry.KeokId);
  JsonAddId(body, "KpoId", entry.Way == bktKpo ? entry.CardId : QString());
  JsonAddId(body, "KpokId", entry.Way == bktKpok ? entry.CardId : QString());
  AddTrimmedKeok(body, "AdditionalInfo", entry.AdditionalInfo);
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
  AddTrimmedKeok(body, "InstallationName", entry.InstallationName);
  JsonAddDateTime(body, "WasteRecycleTime", entry.ProcessedDate);
  body.AddNull("Type");
  body.AddBool("LossOfWasteStatus", false);
  return JsonText(body);
}

TBdoKeokCollected KeokCollectedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokCollected entry;
  entry.Id = MunicipalId(item, "KeokCollectedFromRealEstateOwnerId");
  entry.KeokId = NormalizeBdoId(keokId);
  entry.KpokCardNumber = CardNumberOr(item, "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "CollectedWasteMass");
  entry.ReceiveDate = JsonDateTime(item, "ReceiveDate");
  return entry;
}

TBdoKeokReceived KeokReceivedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokReceived entry;
  entry.Id = MunicipalId(item, "KeokReceivedId");
  entry.KeokId = NormalizeBdoId(keokId);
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
  entry.Id = MunicipalId(item, "KeokTransferredId");
  entry.KeokId = NormalizeBdoId(keokId);
  entry.Way = KeokWayFromApi(JsonStr(item, "TransferWay"), JsonStr(item, "KpokCardNumber"),
                             JsonStr(item, "KpoCardNumber"));
  entry.CardNumber = CardNumberOr(item, entry.Way == bktKpo ? "KpoCardNumber" : "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "WasteMass");
  entry.TransferDate = JsonDateTime(item, "TransferDate");
  entry.TransportDate = JsonDateTime(item, "TransportDate");
  return entry;
}

TBdoKeokProcessed KeokProcessedFromJson(const TBdoJson& item, const QString& keokId) {
  TBdoKeokProcessed entry;
  entry.Id = MunicipalId(item, "KeokProcessedId");
  entry.KeokId = NormalizeBdoId(keokId);
  entry.WasteMass = JsonMass(item, "ProcessedWasteMass");
  entry.ProcessedDate = JsonDateTime(item, "WasteRecycleTime");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.PcbContent = JsonOptionalFloat(item, "PcbContent");
  entry.WasteProcessText =
      TrimText(JsonStr(item, "WasteProcessCodeName") + QLatin1Char(' ') + JsonStr(item, "WasteProcessName"));
  entry.Kind = TreatmentKindFromJson(item);
  return entry;
}

TBdoKpoForKeo KpokForKeoFromJson(const TBdoJson& item, bool asReceiver) {
  return CompletedCardFromJson(item, "KpokId", "NameOrFirstNameAndLastName", asReceiver);
}

// ---------------------------------------------------------------------------
// The client

TBdoMunicipalApi::TBdoMunicipalApi(TBdoApi* api) : FApi(Required(api)) {}

// ---------------------------------------------------------------------------
// KPOK search and read

TBdoList<TBdoKpok> TBdoMunicipalApi::SearchKpok(TBdoCardRole role, const TBdoKpokFilter& filter) {
  const QString path = KpokBase + QLatin1Char('/') + CardRolePath(role) + QStringLiteral("/search");
  const QString operation = QStringLiteral("Wyszukiwanie kart przekazania odpadów komunalnych");
  return CollectBdoPages<TBdoKpok>(operation, [&](int page, QList<TBdoKpok>& items) {
    const TBdoJson answer = FApi.SendJson(bhmPost, path, SearchKpokPage(role, filter, page), operation);
    return ReadPageItems(
        &answer, items, [&](const TBdoJson& item) { return KpokFromSearchItem(item, role, filter.Subtype); });
  });
}

TBdoKpok TBdoMunicipalApi::GetKpok(const QString& kpokId, TBdoCardStatus status, TBdoCardRole role) {
  const QString operation = QStringLiteral("Pobieranie karty przekazania odpadów komunalnych");
  const TBdoJson answer = GetCardByStatus(FApi, KpokBase, "KpokId", kpokId, status, role, operation);
  TBdoKpok kpok = KpokFromJson(BdoRecordAnswer(answer, operation), role);
  kpok.KpokId = BdoReadId(kpok.KpokId, kpokId, operation);
  return kpok;
}

// ---------------------------------------------------------------------------
// KPOK writes

QString TBdoMunicipalApi::PlanKpok(const TBdoKpok& kpok) {
  RaiseMunicipal(ValidateKpok(kpok, false));
  const TBdoJson answer = FApi.SendJson(bhmPost, SubtypePath("/create/planned", kpok.Subtype),
                                        KpokToJson(kpok, false), KpokSaveOperation);
  return CreatedBdoId(answer, "KpokId", KpokSaveOperation, "karty");
}

void TBdoMunicipalApi::UpdatePlannedKpok(const TBdoKpok& kpok) {
  RaiseMunicipal(ValidateKpok(kpok, false));
  TBdoApi::RequireId(kpok.KpokId, QStringLiteral("Zapis karty planowanej"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, SubtypePath("/update/planned", kpok.Subtype), KpokToJson(kpok, false),
                   QStringLiteral("Zapis karty planowanej"));
}

void TBdoMunicipalApi::UpdateApprovedKpok(const TBdoKpok& kpok) {
  RaiseMunicipal(ValidateKpok(kpok, true));
  TBdoApi::RequireId(kpok.KpokId, QStringLiteral("Zapis karty zatwierdzonej"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, SubtypePath("/update/approved", kpok.Subtype), KpokToJson(kpok, true),
                   QStringLiteral("Zapis karty zatwierdzonej"));
}

void TBdoMunicipalApi::DeleteKpok(const QString& kpokId) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Usunięcie karty planowanej"), QStringLiteral("karty"));
  FApi.SendCommand(bhmDelete, KpokPath("/delete"), CardIdJson("KpokId", kpokId),
                   QStringLiteral("Usunięcie karty planowanej"));
}

void TBdoMunicipalApi::ApproveKpok(const QString& kpokId) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Zatwierdzenie karty"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/approve/card"), CardIdJson("KpokId", kpokId),
                   QStringLiteral("Zatwierdzenie karty"));
}

void TBdoMunicipalApi::GenerateConfirmation(const QString& kpokId) {
  TBdoApi::RequireId(kpokId, KpokConfirmationOperation, QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/promote/confirmationgenerated"), CardIdJson("KpokId", kpokId),
                   KpokConfirmationOperation);
}

void TBdoMunicipalApi::GenerateConfirmationByCarrier(const TBdoKpok& source) {
  RaiseMunicipal(ValidateKpokCarrier(source));
  TBdoApi::RequireId(source.KpokId, KpokConfirmationOperation, QStringLiteral("karty"));
  const TBdoKpok kpok = NormalizeKpok(source);
  FApi.SendCommand(bhmPut, KpokPath("/carrier/update/approved/generateconfirmation"),
                   CardCarrierJson("KpokId", kpok.KpokId, kpok), KpokConfirmationOperation);
}

void TBdoMunicipalApi::WithdrawKpok(const QString& kpokId, TBdoWithdrawReasons reasons,
                                    const QString& remarks) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Wycofanie karty"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/card/withdrawn"), CardWithdrawJson("KpokId", kpokId, reasons, remarks),
                   QStringLiteral("Wycofanie karty"));
}

void TBdoMunicipalApi::RejectKpok(const QString& kpokId, const TBdoRejection& rejection) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Odrzucenie karty"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/reject/card"), CardRejectJson("KpokId", kpokId, rejection),
                   QStringLiteral("Odrzucenie karty"));
}

void TBdoMunicipalApi::ConfirmReceive(const QString& kpokId, double correctedMass, const QString& remarks) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Potwierdzenie przejęcia odpadów"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/assign/receiveconfirmation"),
                   CardConfirmReceiveJson("KpokId", kpokId, correctedMass, remarks),
                   QStringLiteral("Potwierdzenie przejęcia odpadów"));
}

void TBdoMunicipalApi::ConfirmTransport(const QString& kpokId, const QDateTime& receiptEndingTime) {
  TBdoApi::RequireId(kpokId, QStringLiteral("Potwierdzenie transportu"), QStringLiteral("karty"));
  TBdoJsonObject body;
  JsonAddId(body, "KpokId", kpokId);
  JsonAddDateTime(body, "ReceiptEndingTime", receiptEndingTime);
  FApi.SendCommand(bhmPut, KpokPath("/status/transportconfirmation"), JsonText(body),
                   QStringLiteral("Potwierdzenie transportu"));
}

void TBdoMunicipalApi::ReviseKpok(const TBdoKpok& source) {
  RaiseMunicipal(ValidateKpokRevise(source));
  TBdoApi::RequireId(source.KpokId, QStringLiteral("Korekta karty odrzuconej"), QStringLiteral("karty"));
  const TBdoKpok kpok = NormalizeKpok(source);
  FApi.SendCommand(bhmPut, KpokPath("/revise"), CardReviseJson("KpokId", kpok.KpokId, kpok),
                   QStringLiteral("Korekta karty odrzuconej"));
}

// ---------------------------------------------------------------------------
// KPOK printouts

QByteArray TBdoMunicipalApi::PrintKpok(const QString& kpokId, TBdoKpokSubtype subtype) {
  return FApi.GetDocument(KpokDocuments + QLatin1Char('/') + KpokSubtypePath(subtype) +
                              QStringLiteral("/printingpage?KpokId=") + TBdoApi::QueryId(kpokId),
                          QStringLiteral("Wydruk karty przekazania odpadów komunalnych"));
}

QByteArray TBdoMunicipalApi::PrintKpokConfirmation(const QString& kpokId) {
  return FApi.GetDocument(KpokDocuments + QStringLiteral("/confirmation?KpokId=") + TBdoApi::QueryId(kpokId),
                          QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów komunalnych"));
}

// ---------------------------------------------------------------------------
// Communes

QList<TBdoCommune> TBdoMunicipalApi::SearchCommunes(const QString& query) {
  const QString text = TrimText(query);
  QList<TBdoCommune> out;
  if (text.size() < 3)
    return out;
  const QString operation = QStringLiteral("Wyszukiwanie gminy w BDO");
  const TBdoJson answer = FApi.SendJson(bhmGet,
                                        QStringLiteral("/WasteRegister/v1/Search/searchterytcommune?query=") +
                                            TBdoApi::QueryValue(text),
                                        {}, operation);
  for (const TBdoJson& item : BdoListAnswer(answer, operation))
    if (item.is_object()) {
      const TBdoCommune commune = CommuneFromJson(item);
      if (!commune.Id.isEmpty())
        out << commune;
    }
  return out;
}

QString TBdoMunicipalApi::CommuneName(const QString& communeId) {
  const QString id = TrimText(communeId);
  if (id.isEmpty())
    return {};
  try {
    const TBdoJson answer = FApi.SendJson(
        bhmGet,
        QStringLiteral("/WasteRegister/v1/Search/getterytcommunebyid?query=") + TBdoApi::QueryValue(id), {},
        QStringLiteral("Pobieranie gminy z BDO"));
    return answer.is_object() ? CommuneFromJson(answer).DisplayText() : QString();
  } catch (const EBdoError&) {
    // A name the register cannot give leaves the details without it.
    return {};
  }
}

// ---------------------------------------------------------------------------
// KEOK cards

TBdoList<TBdoKeok> TBdoMunicipalApi::SearchKeok(int year) {
  TBdoJsonObject head;
  if (year > 0)
    JsonAddInt(head, "Year", year, false);
  const QString operation = QStringLiteral("Wyszukiwanie kart ewidencji odpadów komunalnych");
  return CollectBdoPages<TBdoKeok>(operation, [&](int page, QList<TBdoKeok>& items) {
    const TBdoJson answer = FApi.SendJson(bhmPost, KeokBase + QStringLiteral("/search"),
                                          JsonPagedBody(head, page, true), operation);
    return ReadPageItems(&answer, items, &KeokFromJson);
  });
}

TBdoKeok TBdoMunicipalApi::GetKeok(const QString& keokId) {
  const QString operation = QStringLiteral("Pobieranie karty ewidencji odpadów komunalnych");
  TBdoApi::RequireId(keokId, operation, QStringLiteral("karty"));
  const TBdoJson answer =
      FApi.SendJson(bhmGet, KeokBase + QStringLiteral("?KeokId=") + TBdoApi::QueryId(keokId), {}, operation);
  TBdoKeok keok = KeokFromJson(BdoRecordAnswer(answer, operation));
  keok.KeokId = BdoReadId(keok.KeokId, keokId, operation);
  return keok;
}

TBdoKeok TBdoMunicipalApi::CreateKeok(const TBdoKeok& keok) {
  RaiseMunicipal(ValidateKeok(keok));
  const TBdoJson answer = FApi.SendJson(bhmPost, KeokBase, KeokToJson(keok, false), KeokSaveOperation);
  // The card as the register keeps it: what the body sent.
  TBdoKeok created = keok;
  created.CommuneId = TrimText(keok.CommuneId);
  created.WasteCodeExtendedDescription =
      keok.WasteCodeExtended ? TrimText(keok.WasteCodeExtendedDescription) : QString();
  created.HazardousWasteReclassificationDescription =
      keok.HazardousWasteReclassification ? TrimText(keok.HazardousWasteReclassificationDescription)
                                          : QString();
  if (answer.is_object())
    created.KeokId = MunicipalId(answer, "KeokId");
  if (NormalizeBdoId(created.KeokId).isEmpty())
    throw EBdoApiError(0, KeokSaveOperation + QStringLiteral(": BDO nie zwróciło identyfikatora karty."));
  return created;
}

void TBdoMunicipalApi::UpdateKeok(const TBdoKeok& keok) {
  RaiseMunicipal(ValidateKeok(keok));
  TBdoApi::RequireId(keok.KeokId, KeokSaveOperation, QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KeokBase, KeokToJson(keok, true), KeokSaveOperation);
}

void TBdoMunicipalApi::DeleteKeok(const QString& keokId) {
  TBdoApi::RequireId(keokId, QStringLiteral("Usunięcie karty ewidencji odpadów komunalnych"),
                     QStringLiteral("karty"));
  FApi.SendCommand(bhmDelete, KeokBase, CardIdJson("KeokId", keokId),
                   QStringLiteral("Usunięcie karty ewidencji odpadów komunalnych"));
}

QByteArray TBdoMunicipalApi::PrintKeok(const QString& keokId) {
  return FApi.GetDocument(QStringLiteral("/WasteRegister/DocumentService/v1/keok/printingpage?KeokId=") +
                              TBdoApi::QueryId(keokId),
                          QStringLiteral("Wydruk karty ewidencji odpadów komunalnych"));
}

// ---------------------------------------------------------------------------
// KEOK entries

TBdoList<TBdoKeokCollected> TBdoMunicipalApi::KeokCollected(const QString& keokId,
                                                            TBdoCardRead<TBdoKeok>* card) {
  return ListBdoEntries(FApi, KeokCard, CollectedKind, keokId, card, &KeokReadFromJson, &TBdoKeok::KeokId);
}
TBdoList<TBdoKeokReceived> TBdoMunicipalApi::KeokReceived(const QString& keokId,
                                                          TBdoCardRead<TBdoKeok>* card) {
  return ListBdoEntries(FApi, KeokCard, Received, keokId, card, &KeokReadFromJson, &TBdoKeok::KeokId);
}
TBdoList<TBdoKeokTransferred> TBdoMunicipalApi::KeokTransferred(const QString& keokId,
                                                                TBdoCardRead<TBdoKeok>* card) {
  return ListBdoEntries(FApi, KeokCard, Transferred, keokId, card, &KeokReadFromJson, &TBdoKeok::KeokId);
}
TBdoList<TBdoKeokProcessed> TBdoMunicipalApi::KeokProcessed(const QString& keokId,
                                                            TBdoCardRead<TBdoKeok>* card) {
  return ListBdoEntries(FApi, KeokCard, Processed, keokId, card, &KeokReadFromJson, &TBdoKeok::KeokId);
}

TBdoKeokCollected TBdoMunicipalApi::CreateKeokCollected(const TBdoKeokCollected& entry) {
  return CreateBdoEntry(FApi, KeokCard, CollectedKind, entry);
}
TBdoKeokReceived TBdoMunicipalApi::CreateKeokReceived(const TBdoKeokReceived& entry) {
  return CreateBdoEntry(FApi, KeokCard, Received, entry);
}
TBdoKeokTransferred TBdoMunicipalApi::CreateKeokTransferred(const TBdoKeokTransferred& entry) {
  return CreateBdoEntry(FApi, KeokCard, Transferred, entry);
}
TBdoKeokProcessed TBdoMunicipalApi::CreateKeokProcessed(const TBdoKeokProcessed& entry) {
  return CreateBdoEntry(FApi, KeokCard, Processed, entry);
}

void TBdoMunicipalApi::DeleteKeokCollected(const QString& entryId) {
  DeleteBdoEntry(FApi, KeokCard, CollectedKind, entryId);
}
void TBdoMunicipalApi::DeleteKeokReceived(const QString& entryId) {
  DeleteBdoEntry(FApi, KeokCard, Received, entryId);
}
void TBdoMunicipalApi::DeleteKeokTransferred(const QString& entryId) {
  DeleteBdoEntry(FApi, KeokCard, Transferred, entryId);
}
void TBdoMunicipalApi::DeleteKeokProcessed(const QString& entryId) {
  DeleteBdoEntry(FApi, KeokCard, Processed, entryId);
}

// ---------------------------------------------------------------------------
// Completed KPOK cards

TBdoList<TBdoKpoForKeo> TBdoMunicipalApi::KpokForKeokAsSender(int year) {
  return KeokCompletedCards(FApi, "/receivercards/sender", year, false);
}

TBdoList<TBdoKpoForKeo> TBdoMunicipalApi::KpokForKeokAsReceiver(int year) {
  return KeokCompletedCards(FApi, "/sendercards/receiver", year, true);
}
