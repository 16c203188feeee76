// Waste record cards in the register: the cards, their five kinds of entries
// and the completed transfer cards an entry can be based on.

#include "uBdoApi.h"

#include "uAppText.h"

namespace {

const QString KeoBase = QStringLiteral("/WasteRegister/WasteRecordCard/v1/Keo");

QString KeoPath(const char* tail) { return KeoBase + QLatin1String(tail); }

void RaiseIf(const QString& problem) {
  if (!problem.isEmpty())
    throw EBdoError(problem);
}

// The trimmed text, sent as null when empty.
void AddTrimmed(TBdoJsonObject& body, std::string_view name, const QString& text) {
  JsonAddText(body, name, TrimText(text));
}

double Mass(const TBdoJson& item, std::string_view name) { return RoundBdoMass(JsonFloat(item, name)); }

QString Id(const TBdoJson& item, std::string_view name) { return NormalizeBdoId(JsonStr(item, name)); }

QString EitherStr(const TBdoJson& item, std::string_view first, std::string_view second) {
  const QString value = JsonStr(item, first);
  return value.isEmpty() ? JsonStr(item, second) : value;
}

template <typename T> using TKeoEntryKind = TBdoEntryKind<T>;

const TBdoEntryCard KeoCard{KeoBase, "KeoId", false, "/create", "/delete", "KeoDto"};

QString GeneratedCreate(const TBdoKeoGenerated& entry) { return KeoGeneratedJson(entry, false); }
QString ExcavatedCreate(const TBdoKeoExcavated& entry) { return KeoExcavatedJson(entry, false); }

void AcceptForwarded(TBdoKeoForwarded& entry, const TBdoJson& answer) {
  const QString number = JsonStr(answer, "KpoCardNumber");
  if (!number.isEmpty())
    entry.KpoCardNumber = number;
}

const TKeoEntryKind<TBdoKeoGenerated> Generated{
    "/KeoGenerated", "GeneratedKeos", "KeoGeneratedId", u"Wytworzone odpady",
    &KeoGeneratedFromJson, &ValidateKeoGenerated, &GeneratedCreate, nullptr};
const TKeoEntryKind<TBdoKeoExcavated> Excavated{
    "/KeoExcavated", "ExcavatedKeos", "KeoExcavatedId", u"Wydobyte odpady",
    &KeoExcavatedFromJson, &ValidateKeoExcavated, &ExcavatedCreate, nullptr};
// The register's own container name, with the word repeated.
const TKeoEntryKind<TBdoKeoForwarded> Forwarded{
    "/KeoForwarded", "ForwardedForwardedKeos", "KeoForwardedId", u"Przekazane odpady",
    &KeoForwardedFromJson, &ValidateKeoForwarded, &KeoForwardedJson, &AcceptForwarded};
const TKeoEntryKind<TBdoKeoCollected> Collected{
    "/KeoCollected", "CollectedKeos", "KeoCollectedId", u"Przyjęte odpady",
    &KeoCollectedFromJson, &ValidateKeoCollected, &KeoCollectedJson, nullptr};
const TKeoEntryKind<TBdoKeoTreated> Treated{
    "/KeoTreated", "TreatedKeos", "KeoTreatedId", u"Przetwarzane odpady",
    &KeoTreatedFromJson, &ValidateKeoTreated, &KeoTreatedJson, nullptr};

template <typename T> T CreateEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const T& entry) {
  return CreateBdoEntry(api, KeoCard, kind, entry);
}

template <typename T>
void UpdateEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const T& entry, const QString& body) {
  RaiseIf(kind.Check(entry));
  api.SendCommand(bhmPut, kind.Path(KeoCard, "/update"), body, kind.SaveName());
}

template <typename T> void DeleteEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const QString& entryId) {
  DeleteBdoEntry(api, KeoCard, kind, entryId);
}

// The completed cards of one side, with the paging in the query. These lists
// take no year, so the year of the receipt's confirmation is kept here.
TBdoList<TBdoKpoForKeo> CompletedCards(TBdoApi& api, const QString& head, const QString& operation,
                                       int year, bool onlyUnused, bool asReceiver) {
  return CollectBdoPages<TBdoKpoForKeo>(operation, [&](int page, QList<TBdoKpoForKeo>& items) {
    QString path = head + QString::number(page) + QStringLiteral("&PaginationParameters.Page.Size=") +
                   QString::number(BdoPageSize) +
                   QStringLiteral("&PaginationParameters.Order.IsAscending=false");
    if (onlyUnused)
      path += QStringLiteral("&IsUsed=false");
    const TBdoJson answer = api.SendJson(bhmGet, path, {}, operation);
    return ReadPageItems(
        &answer, items, [&](const TBdoJson& item) { return KpoForKeoFromJson(item, asReceiver); },
        [&](const TBdoJson& item) {
          if (onlyUnused && JsonBool(item, "IsUsed"))
            return false;
          return year <= 0 || JsonDateTime(item, "ReceiveConfirmationTime").date().year() == year;
        });
  });
}

const QString KeoSaveOperation = QStringLiteral("Zapis karty ewidencji odpadów");

} // namespace

// ---------------------------------------------------------------------------
// Readers

TBdoKeo KeoFromJson(const TBdoJson& object) {
  TBdoKeo keo;
  if (!object.is_object())
    return keo;
  keo.KeoId = Id(object, "KeoId");
  keo.Year = JsonInt(object, "Year");
  keo.CardNumber = JsonStr(object, "CardNumber");
  keo.WasteCodeId = JsonInt(object, "WasteCodeId");
  keo.WasteCode = JsonStr(object, "WasteCode");
  const std::pair<const char*, TBdoKeoActivity> activities[] = {
      {"IsWasteGenerating", bkeGenerating},
      {"IsWasteCollecting", bkeCollecting},
      {"IsSalvage", bkeSalvage},
      {"IsNeutralization", bkeNeutralization}};
  for (const auto& [member, activity] : activities)
    if (JsonBool(object, member))
      keo.Activities.Include(activity);
  keo.WasteMass = JsonMass(object, "WasteMass");
  keo.WasteCodeExtended = JsonBool(object, "WasteCodeExtended");
  keo.WasteCodeExtendedDescription = JsonStr(object, "WasteCodeExtendedDescription");
  keo.HazardousWasteReclassification = JsonBool(object, "HazardousWasteReclassification");
  keo.HazardousWasteReclassificationDescription =
      JsonStr(object, "HazardousWasteReclassificationDescription");
  keo.InstallationName = JsonStr(object, "InstallationName");
  keo.CanBeDeleted = JsonBool(object, "CanBeDeleted");
  return keo;
}

TBdoCardRead<TBdoKeo> KeoReadFromJson(const TBdoJson& object) {
  TBdoCardRead<TBdoKeo> read;
  read.Sent = object.is_object();
  read.Card = KeoFromJson(object);
  return read;
}

TBdoKeoGenerated KeoGeneratedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoGenerated entry;
  entry.Id = Id(item, "KeoGeneratedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.ManufactureDate = JsonDateTime(item, "ManufactureDate");
  entry.MassInstallation = JsonMass(item, "WasteMassInstallation");
  entry.MassExcludingInstallation = JsonMass(item, "WasteMassExcludingInstallation");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.WasteFromServices = JsonBool(item, "WasteFromServices");
  entry.CommuneId = JsonStr(item, "CommuneId");
  return entry;
}

TBdoKeoExcavated KeoExcavatedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoExcavated entry;
  entry.Id = Id(item, "KeoExcavatedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.ExcavatedDate = JsonDateTime(item, "ExcavatedDate");
  entry.WasteMass = JsonMass(item, "WasteMassExcavated");
  entry.InstallationName = JsonStr(item, "InstallationName");
  return entry;
}

TBdoKeoForwarded KeoForwardedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoForwarded entry;
  entry.Id = Id(item, "KeoForwardedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.TransferWay = TransferWayFromCode(JsonStr(item, "TransferWay"));
  entry.KpoCardNumber = EitherStr(item, "CardNumberKpo", "CardNumberKpok");
  entry.WasteMass = JsonMass(item, "WasteMass");
  entry.TransportDate = JsonDateTime(item, "TransportDate");
  return entry;
}

TBdoKeoCollected KeoCollectedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoCollected entry;
  entry.Id = Id(item, "KeoCollectedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.CollectionWay = CollectionWayFromCode(JsonStr(item, "CollectionWay"));
  entry.KpoCardNumber = EitherStr(item, "KpoCardNumber", "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "CollectedMass");
  entry.CollectedDate = JsonDateTime(item, "CollectedDate");
  entry.InstallationName = JsonStr(item, "InstallationName");
  return entry;
}

TBdoKeoTreated KeoTreatedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoTreated entry;
  entry.Id = Id(item, "KeoTreatedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.WasteMass = JsonMass(item, "TreatedWasteMass");
  entry.TreatedDate = JsonDateTime(item, "WasteRecycleTime");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.PcbContent = JsonFloat(item, "PcbContent");
  entry.WasteProcessText =
      TrimText(JsonStr(item, "WasteProcess") + QLatin1Char(' ') + JsonStr(item, "WasteProcessName"));
  entry.Kind = TreatmentKindFromJson(item);
  return entry;
}

TBdoTreatmentKind TreatmentKindFromJson(const TBdoJson& item) {
  if (JsonBool(item, "IsNeutralization"))
    return btrNeutralization;
  if (JsonBool(item, "IsPreparationForReUse"))
    return btrPreparationForReUse;
  if (JsonBool(item, "IsFillingUpDisadvantagedAreas"))
    return btrFillingUp;
  if (JsonBool(item, "IsAnotherRecoveryProcess"))
    return btrAnotherRecovery;
  return btrRecycle;
}

TBdoKpoForKeo KpoForKeoFromJson(const TBdoJson& item, bool asReceiver) {
  return CompletedCardFromJson(item, "KpoId", "NameOrFirstNameAndLastName", asReceiver);
}

TBdoKpoForKeo CompletedCardFromJson(const TBdoJson& item, std::string_view idMember,
                                    std::string_view senderNameMember, bool asReceiver) {
  TBdoKpoForKeo kpo;
  kpo.KpoId = Id(item, idMember);
  kpo.CardNumber = JsonStr(item, "CardNumber");
  if (asReceiver)
    kpo.SenderName = JsonStr(item, senderNameMember);
  else
    kpo.ReceiverName = JsonStr(item, "ReceiverCompanyName");
  kpo.WasteCode = JsonStr(item, "WasteCode");
  kpo.WasteCodeDescription = JsonStr(item, "WasteCodeDescription");
  kpo.WasteMass = Mass(item, "WasteMass");
  kpo.ReceiveConfirmationTime = JsonDateTime(item, "ReceiveConfirmationTime");
  kpo.IsUsed = JsonBool(item, "IsUsed");
  return kpo;
}

// ---------------------------------------------------------------------------
// Bodies

QString KeoJson(const TBdoKeo& keo, bool update) {
  TBdoJsonObject body;
  if (update)
    JsonAddId(body, "KeoId", keo.KeoId);
  // A mass no read carried is left out rather than sent as some value.
  if (keo.WasteMass)
    JsonAddMass(body, "WasteMass", *keo.WasteMass);
  JsonAddInt(body, "WasteCodeId", keo.WasteCodeId, false);
  JsonAddBool(body, "IsWasteGenerating", keo.Activities.Contains(bkeGenerating));
  JsonAddBool(body, "IsWasteCollecting", keo.Activities.Contains(bkeCollecting));
  JsonAddBool(body, "IsSalvage", keo.Activities.Contains(bkeSalvage));
  JsonAddBool(body, "IsNeutralization", keo.Activities.Contains(bkeNeutralization));
  JsonAddBool(body, "WasteCodeExtended", keo.WasteCodeExtended);
  AddTrimmed(body, "WasteCodeExtendedDescription",
             keo.WasteCodeExtended ? keo.WasteCodeExtendedDescription : QString());
  JsonAddBool(body, "HazardousWasteReclassification", keo.HazardousWasteReclassification);
  AddTrimmed(body, "HazardousWasteReclassificationDescription",
             keo.HazardousWasteReclassification ? keo.HazardousWasteReclassificationDescription
                                                : QString());
  AddTrimmed(body, "InstallationName", keo.InstallationName);
  return JsonText(body);
}

QString KeoGeneratedJson(const TBdoKeoGenerated& entry, bool update) {
  TBdoJsonObject body;
  if (update)
    JsonAddId(body, "KeoGeneratedId", entry.Id);
  else
    JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "WasteMassInstallation", entry.MassInstallation);
  JsonAddMass(body, "WasteMassExcludingInstallation", entry.MassExcludingInstallation);
  AddTrimmed(body, "InstallationName", entry.InstallationName);
  JsonAddBool(body, "WasteFromServices", entry.WasteFromServices);
  AddTrimmed(body, "CommuneId", entry.WasteFromServices ? entry.CommuneId : QString());
  JsonAddDateTime(body, "ManufactureDate", entry.ManufactureDate);
  return JsonText(body);
}

QString KeoExcavatedJson(const TBdoKeoExcavated& entry, bool update) {
  TBdoJsonObject body;
  if (update)
    JsonAddId(body, "KeoExcavatedId", entry.Id);
  else
    JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "WasteMassExcavated", entry.WasteMass);
  AddTrimmed(body, "InstallationName", entry.InstallationName);
  JsonAddDateTime(body, "ExcavatedDate", entry.ExcavatedDate);
  return JsonText(body);
}

QString KeoForwardedJson(const TBdoKeoForwarded& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "WasteMass", entry.WasteMass);
  body.AddString("TransferWay", TransferWayCode(entry.TransferWay));
  JsonAddId(body, "KpoId", entry.TransferWay == btwKpo ? entry.KpoId : QString());
  JsonAddId(body, "KpokId", entry.TransferWay == btwKpok ? entry.KpokId : QString());
  JsonAddDateTime(body, "TransportDate", entry.TransportDate);
  AddTrimmed(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeoCollectedJson(const TBdoKeoCollected& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "CollectedMass", entry.WasteMass);
  body.AddString("CollectionWay", CollectionWayCode(entry.CollectionWay));
  JsonAddId(body, "KpoId", entry.CollectionWay == bcwKpo ? entry.KpoId : QString());
  JsonAddId(body, "KpokId", entry.CollectionWay == bcwKpok ? entry.KpokId : QString());
  JsonAddDateTime(body, "CollectedDate", entry.CollectedDate);
  AddTrimmed(body, "InstallationName", entry.InstallationName);
  AddTrimmed(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeoTreatedJson(const TBdoKeoTreated& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "TreatedWasteMass", entry.WasteMass);
  const bool recovery = IsRecoveryTreatment(entry.Kind);
  JsonAddBool(body, "ProcessR", recovery);
  JsonAddBool(body, "ProcessD", !recovery);
  JsonAddInt(body, "WasteProcessId", entry.WasteProcessId, false);
  JsonAddBool(body, "IsRecycle", entry.Kind == btrRecycle);
  JsonAddBool(body, "IsFillingUpDisadvantagedAreas", entry.Kind == btrFillingUp);
  JsonAddBool(body, "IsPreparationForReUse", entry.Kind == btrPreparationForReUse);
  JsonAddBool(body, "IsAnotherRecoveryProcess", entry.Kind == btrAnotherRecovery);
  JsonAddBool(body, "IsNeutralization", entry.Kind == btrNeutralization);
  AddTrimmed(body, "InstallationName", entry.InstallationName);
  JsonAddDateTime(body, "WasteRecycleTime", entry.TreatedDate);
  if (entry.PcbContent > 0)
    body.AddNumber("PcbContent", entry.PcbContent);
  else
    body.AddNull("PcbContent");
  return JsonText(body);
}

// ---------------------------------------------------------------------------
// Cards

TBdoList<TBdoKeo> TBdoApi::SearchKeo(int year) {
  TBdoJsonObject head;
  if (year > 0)
    JsonAddInt(head, "Year", year, false);
  const QString operation = QStringLiteral("Wyszukiwanie kart ewidencji odpadów");
  return CollectBdoPages<TBdoKeo>(operation, [&](int page, QList<TBdoKeo>& items) {
    const TBdoJson answer = SendJson(bhmPost, KeoPath("/search"), JsonPagedBody(head, page, false), operation);
    return ReadPageItems(&answer, items, &KeoFromJson);
  });
}

TBdoKeo TBdoApi::GetKeo(const QString& keoId) {
  const QString operation = QStringLiteral("Pobieranie karty ewidencji odpadów");
  const TBdoJson answer = SendJson(bhmGet, KeoPath("/card?KeoId=") + QueryId(keoId), {}, operation);
  TBdoKeo keo = KeoFromJson(BdoRecordAnswer(answer, operation));
  keo.KeoId = BdoReadId(keo.KeoId, keoId, operation);
  return keo;
}

TBdoKeo TBdoApi::CreateKeo(const TBdoKeo& keo) {
  RaiseIf(ValidateKeo(keo));
  const TBdoJson answer = SendJson(bhmPost, KeoPath("/create"), KeoJson(keo, false), KeoSaveOperation);
  CreatedBdoId(answer, "KeoId", KeoSaveOperation, "karty");
  TBdoKeo created = KeoFromJson(answer);
  if (created.WasteCode.isEmpty())
    created.WasteCode = keo.WasteCode;
  if (created.WasteCodeDescription.isEmpty())
    created.WasteCodeDescription = keo.WasteCodeDescription;
  // The answer has no installation name: the card holds the one sent.
  if (created.InstallationName.isEmpty())
    created.InstallationName = TrimText(keo.InstallationName);
  return created;
}

void TBdoApi::UpdateKeo(const TBdoKeo& keo) {
  RaiseIf(ValidateKeo(keo));
  SendCommand(bhmPut, KeoPath("/update"), KeoJson(keo, true), KeoSaveOperation);
}

void TBdoApi::DeleteKeo(const QString& keoId) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", keoId);
  SendCommand(bhmDelete, KeoPath("/delete"), JsonText(body),
              QStringLiteral("Usunięcie karty ewidencji odpadów"));
}

QByteArray TBdoApi::PrintKeo(const QString& keoId) {
  return GetDocument(QStringLiteral("/WasteRegister/DocumentService/v1/keo/printingpage?KeoId=") +
                         QueryId(keoId),
                     QStringLiteral("Wydruk karty ewidencji odpadów"));
}

// ---------------------------------------------------------------------------
// Entries

TBdoList<TBdoKeoGenerated> TBdoApi::KeoGenerated(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  return ListBdoEntries(*this, KeoCard, Generated, keoId, card, &KeoReadFromJson, &TBdoKeo::KeoId);
}
TBdoList<TBdoKeoExcavated> TBdoApi::KeoExcavated(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  return ListBdoEntries(*this, KeoCard, Excavated, keoId, card, &KeoReadFromJson, &TBdoKeo::KeoId);
}
TBdoList<TBdoKeoForwarded> TBdoApi::KeoForwarded(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  return ListBdoEntries(*this, KeoCard, Forwarded, keoId, card, &KeoReadFromJson, &TBdoKeo::KeoId);
}
TBdoList<TBdoKeoCollected> TBdoApi::KeoCollected(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  return ListBdoEntries(*this, KeoCard, Collected, keoId, card, &KeoReadFromJson, &TBdoKeo::KeoId);
}
TBdoList<TBdoKeoTreated> TBdoApi::KeoTreated(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  return ListBdoEntries(*this, KeoCard, Treated, keoId, card, &KeoReadFromJson, &TBdoKeo::KeoId);
}

TBdoKeoGenerated TBdoApi::CreateKeoGenerated(const TBdoKeoGenerated& entry) {
  return CreateEntry(*this, Generated, entry);
}
TBdoKeoExcavated TBdoApi::CreateKeoExcavated(const TBdoKeoExcavated& entry) {
  return CreateEntry(*this, Excavated, entry);
}
TBdoKeoForwarded TBdoApi::CreateKeoForwarded(const TBdoKeoForwarded& entry) {
  return CreateEntry(*this, Forwarded, entry);
}
TBdoKeoCollected TBdoApi::CreateKeoCollected(const TBdoKeoCollected& entry) {
  return CreateEntry(*this, Collected, entry);
}
TBdoKeoTreated TBdoApi::CreateKeoTreated(const TBdoKeoTreated& entry) {
  return CreateEntry(*this, Treated, entry);
}

void TBdoApi::UpdateKeoGenerated(const TBdoKeoGenerated& entry) {
  UpdateEntry(*this, Generated, entry, KeoGeneratedJson(entry, true));
}
void TBdoApi::UpdateKeoExcavated(const TBdoKeoExcavated& entry) {
  UpdateEntry(*this, Excavated, entry, KeoExcavatedJson(entry, true));
}

void TBdoApi::DeleteKeoGenerated(const QString& entryId) { DeleteEntry(*this, Generated, entryId); }
void TBdoApi::DeleteKeoExcavated(const QString& entryId) { DeleteEntry(*this, Excavated, entryId); }
void TBdoApi::DeleteKeoForwarded(const QString& entryId) { DeleteEntry(*this, Forwarded, entryId); }
void TBdoApi::DeleteKeoCollected(const QString& entryId) { DeleteEntry(*this, Collected, entryId); }
void TBdoApi::DeleteKeoTreated(const QString& entryId) { DeleteEntry(*this, Treated, entryId); }

// ---------------------------------------------------------------------------
// Completed transfer cards

TBdoList<TBdoKpoForKeo> TBdoApi::KpoForKeo(int year, bool onlyUnused) {
  return CompletedCards(*this,
                        QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/receivercards/sender"
                                       "?PaginationParameters.Page.Index="),
                        QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów"), year,
                        onlyUnused, false);
}

TBdoList<TBdoKpoForKeo> TBdoApi::KpoForKeoAsReceiver(int year, bool onlyUnused) {
  return CompletedCards(*this,
                        QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/sendercards/receiver"
                                       "?PaginationParameters.Page.Index="),
                        QStringLiteral("Pobieranie przejętych kart przekazania odpadów"), year,
                        onlyUnused, true);
}
