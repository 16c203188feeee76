/*
 * Turns parsed JSON answers of the BDO register into the program's own records. The shape checks
 * raise EBdoApiError when an answer is not the kind its operation needs, while the record readers
 * copy members across, trim some texts and pass ids through NormalizeBdoId. Readers of whole cards
 * take what both kinds of transfer card share from the header's templates and add their own
 * members after that. Where a record has an Unread value, it is worked out last, from the JSON and
 * the filled record together. No state is kept between calls, so the readers can be used in any
 * order.
 */
#include "uBdoReaders.h"

#include "uAppText.h"
#include "uBdoUpdateBodies.h"

namespace {

QString Trimmed(const TBdoJson& object, std::string_view name) { return TrimText(JsonStr(object, name)); }

// The first of two members that is not empty.
QString EitherStr(const TBdoJson& object, std::string_view first, std::string_view second) {
  const QString value = JsonStr(object, first);
  return value.isEmpty() ? JsonStr(object, second) : value;
}

// Each member is normalised before the test for empty, so a first member that normalises to
// nothing gives way to the second.
QString EitherId(const TBdoJson& object, std::string_view first, std::string_view second) {
  const QString value = NormalizeBdoId(JsonStr(object, first));
  return value.isEmpty() ? NormalizeBdoId(JsonStr(object, second)) : value;
}

// Builds one line of text from either of two layouts, chosen by whether "address" holds text. With
// address A, building 5, local 2 and postal code P the first layout gives "A 5/2, P". The second
// takes street S, the same numbers and locality L and gives "S 5/2, L". A part that is empty drops
// out together with its separator.
QString EupAddress(const TBdoJson& item) {
  const QString address = Trimmed(item, "address");
  if (!address.isEmpty()) {
    QString out = address;
    const QString building = Trimmed(item, "building_number");
    if (!building.isEmpty())
      out += QLatin1Char(' ') + building;
    const QString local = Trimmed(item, "local_number");
    if (!local.isEmpty())
      out += QLatin1Char('/') + local;
    const QString postal = Trimmed(item, "postal_code");
    if (!postal.isEmpty())
      out += QStringLiteral(", ") + postal;
    return out;
  }
  // The space is added whether or not both parts are there; the trim removes it again when the
  // street or the building number is missing.
  QString out = TrimText(JsonStr(item, "Street") + QLatin1Char(' ') + JsonStr(item, "BuildingNumber"));
  const QString local = Trimmed(item, "LocalNumber");
  if (!local.isEmpty())
    out += QLatin1Char('/') + local;
  out = TrimText(out);
  // Without a street part the locality stands alone, so the text does not start with a comma.
  const QString locality = Trimmed(item, "Locality");
  if (!locality.isEmpty())
    out = out.isEmpty() ? locality : out + QStringLiteral(", ") + locality;
  return out;
}

} // namespace

QString BdoIdMember(const TBdoJson& item, std::string_view name) {
  return NormalizeBdoId(JsonStr(item, name));
}

// ---------------------------------------------------------------------------
// The shape of an answer

const TBdoJson& BdoRecordAnswer(const TBdoJson& answer, const QString& operation) {
  if (!answer.is_object())
    throw EBdoApiError(0, BdoUnexpectedFormatText(operation));
  // Hands back a reference to the caller's own answer, not a copy, so the argument has to outlive
  // every use of the result.
  return answer;
}

const TBdoJson& BdoListAnswer(const TBdoJson& answer, const QString& operation) {
  // An empty array passes: it is a real answer that there are no items, unlike null or an object.
  if (!answer.is_array())
    throw EBdoApiError(0, BdoUnexpectedFormatText(operation));
  return answer;
}

// Both ids are normalised before they are compared, so a difference in spelling that
// NormalizeBdoId removes does not count as another record. Asked for A, an answer with no id gives
// A, an answer with A gives A, and an answer with B raises.
QString BdoReadId(const QString& readId, const QString& askedId, const QString& operation) {
  const QString asked = NormalizeBdoId(askedId);
  const QString read = NormalizeBdoId(readId);
  if (read.isEmpty())
    return asked;
  if (read != asked)
    throw EBdoApiError(0, BdoUnexpectedFormatText(operation));
  return read;
}

QString CreatedBdoId(const TBdoJson& answer, std::string_view member, const QString& operation,
                     const char* what) {
  // An answer that is no object is handled like one without the member: both leave the id empty
  // and end in the same error.
  const QString id = answer.is_object() ? NormalizeBdoId(JsonStr(answer, member)) : QString();
  if (id.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": BDO nie zwróciło identyfikatora ") +
                              QLatin1String(what) + QLatin1Char('.'));
  return id;
}

// ---------------------------------------------------------------------------
// Dictionaries, companies and places

TBdoWasteCode WasteCodeFromJson(const TBdoJson& item) {
  TBdoWasteCode code;
  code.Id = JsonInt(item, "WasteCodeId");
  code.Code = Trimmed(item, "Code");
  code.Description = Trimmed(item, "Description");
  code.IsDangerous = JsonBool(item, "IsDangerous");
  code.Level = JsonInt(item, "Level");
  code.ParentId = JsonInt(item, "ParentId");
  code.Deleted = JsonBool(item, "Deleted");
  return code;
}

TBdoWasteProcess WasteProcessFromJson(const TBdoJson& item) {
  TBdoWasteProcess process;
  process.Id = JsonInt(item, "WasteProcessId");
  process.CodeName = Trimmed(item, "CodeName");
  process.Name = Trimmed(item, "Name");
  process.ParentId = JsonInt(item, "ParentId");
  return process;
}

TBdoCompany CompanyFromJson(const TBdoJson& object) {
  TBdoCompany company;
  company.CompanyId = NormalizeBdoId(JsonStr(object, "company_id"));
  company.RegistrationNumber = JsonStr(object, "registration_number");
  company.Name = Trimmed(object, "name");
  company.Nip = JsonStr(object, "nip");
  QString address = Trimmed(object, "address");
  const QString building = Trimmed(object, "building_number");
  // With an empty address the join gives " 5", which the trim turns into "5".
  if (!building.isEmpty())
    address = TrimText(address + QLatin1Char(' ') + building);
  const QString local = Trimmed(object, "local_number");
  if (!local.isEmpty())
    address += QLatin1Char('/') + local;
  company.Address = address;
  // The postal code stays in its own field here and is not part of Address, whereas EupAddress
  // appends it to the text.
  company.PostalCode = Trimmed(object, "postal_code");
  return company;
}

TBdoEup EupFromJson(const TBdoJson& item) {
  TBdoEup eup;
  // Name matching ignores case but not the underscore, so "EupId" and "eup_id" have to be asked
  // for one after the other.
  eup.EupId = EitherId(item, "EupId", "eup_id");
  eup.CompanyId = EitherId(item, "CompanyId", "company_id");
  eup.Name = JsonStr(item, "Name");
  eup.IdentificationNumber = EitherStr(item, "IdentificationNumber", "registration_number");
  eup.Address = EupAddress(item);
  // A place is inactive only when the answer has the member and it reads false; a place whose
  // answer leaves it out counts as active.
  eup.IsActive = !JsonFind(item, "IsActive") || JsonBool(item, "IsActive");
  return eup;
}

// Unlike BdoListAnswer, this does not raise when the list is missing or is no array; the caller
// gets an empty list and cannot tell that from a list without places.
QList<TBdoEup> EupsFromJson(const TBdoJson* array) {
  if (!array || !array->is_array())
    return {};
  return ObjectsOf<TBdoEup>(*array, &EupFromJson);
}

// ---------------------------------------------------------------------------
// What transfer cards of both kinds read alike

TBdoTransportKinds TransportKindsFromJson(const TBdoJson& object) {
  TBdoTransportKinds kinds;
  // The flags are independent, so a card may end up with several kinds of transport, or with an
  // empty set when none is true.
  const std::pair<const char*, TBdoTransportKind> members[] = {{"IsRoadTransport", btkRoad},
                                                               {"IsRailTransport", btkRail},
                                                               {"IsWaterTransport", btkWater},
                                                               {"IsAirTransport", btkAir},
                                                               {"IsOtherTransport", btkOther}};
  for (const auto& [name, kind] : members)
    if (JsonBool(object, name))
      kinds.Include(kind);
  return kinds;
}

// The real start wins even when it falls in another year: planned for late December 2023 and
// started in January 2024 gives 2024.
int CardTransportYear(const QDateTime& real, const QDateTime& planned) {
  if (real.isValid())
    return real.date().year();
  if (planned.isValid())
    return planned.date().year();
  return 0;
}

// ---------------------------------------------------------------------------
// Waste transfer cards

TBdoKpo KpoFromSearchItem(const TBdoJson& item, TBdoCardRole role) {
  TBdoKpo kpo;
  // The role is the caller's knowledge and is not read from the item.
  kpo.Role = role;
  kpo.KpoId = NormalizeBdoId(JsonStr(item, "KpoId"));
  // The shared template derives Year from the transport times here, while KpoFromJson reads it
  // from the answer's own "Year" member.
  ReadCardSearchItem(kpo, item);
  kpo.LastModifiedAt = JsonDateTime(item, "KpoLastModifiedAt");
  // KpoUnread gets the filled card beside the item, so it has to follow the reading of the other
  // fields.
  kpo.Unread = KpoUnread(item, kpo);
  return kpo;
}

// An answer that is no object gives a card with nothing but the role set, and no error. A caller
// that must tell a missing card from an empty one has to check the answer first, for example with
// BdoRecordAnswer.
TBdoKpo KpoFromJson(const TBdoJson& object, TBdoCardRole role) {
  TBdoKpo kpo;
  kpo.Role = role;
  if (!object.is_object())
    return kpo;
  kpo.KpoId = NormalizeBdoId(JsonStr(object, "KpoId"));
  ReadCardFields(kpo, object);
  kpo.WasteProcessId = JsonInt(object, "WasteProcessId");
  kpo.CertificateNumberAndBoxNumbers = JsonStr(object, "CertificateNumberAndBoxNumbers");
  kpo.IsWasteGenerating = JsonBool(object, "IsWasteGenerating");
  kpo.WasteGeneratedTerytPk = JsonStr(object, "WasteGeneratedTerytPk");
  kpo.WasteGeneratingAdditionalInfo = JsonStr(object, "WasteGeneratingAdditionalInfo");
  kpo.Unread = KpoUnread(object, kpo);
  return kpo;
}

// ---------------------------------------------------------------------------
// Waste record cards

TBdoKeo KeoFromJson(const TBdoJson& object) {
  TBdoKeo keo;
  // No error is raised here for a null card; KeoReadFromJson reports that case through Sent.
  if (!object.is_object())
    return keo;
  keo.KeoId = BdoIdMember(object, "KeoId");
  keo.Year = JsonInt(object, "Year");
  keo.CardNumber = JsonStr(object, "CardNumber");
  keo.WasteCodeId = JsonInt(object, "WasteCodeId");
  keo.WasteCode = JsonStr(object, "WasteCode");
  // The activities are collected as a set, so one card can have several. An empty set means that
  // no flag was true, and TBdoReportBuilder::Lines still counts the entries of such a card.
  const std::pair<const char*, TBdoKeoActivity> activities[] = {{"IsWasteGenerating", bkeGenerating},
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
  keo.Unread = KeoUnread(object, keo);
  return keo;
}

TBdoCardRead<TBdoKeo> KeoReadFromJson(const TBdoJson& object) {
  TBdoCardRead<TBdoKeo> read;
  // KeoFromJson returns a default card for null, so Sent is what tells "no card in the answer"
  // from a card with empty fields.
  read.Sent = object.is_object();
  read.Card = KeoFromJson(object);
  return read;
}

TBdoKeoGenerated KeoGeneratedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoGenerated entry;
  entry.Id = BdoIdMember(item, "KeoGeneratedId");
  // The card's id comes from the caller, who asked for this card's entries; it is normalised so
  // that it compares equal to KeoId of the card.
  entry.KeoId = NormalizeBdoId(keoId);
  entry.ManufactureDate = JsonDateTime(item, "ManufactureDate");
  // The two masses stay separate because TBdoReportBuilder::Lines puts them on different report
  // lines, one in and one outside installations, and counts a missing one as 0.
  entry.MassInstallation = JsonMass(item, "WasteMassInstallation");
  entry.MassExcludingInstallation = JsonMass(item, "WasteMassExcludingInstallation");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.WasteFromServices = JsonBool(item, "WasteFromServices");
  entry.CommuneId = JsonStr(item, "CommuneId");
  entry.Unread = KeoGeneratedUnread(item, entry);
  return entry;
}

TBdoKeoExcavated KeoExcavatedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoExcavated entry;
  entry.Id = BdoIdMember(item, "KeoExcavatedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.ExcavatedDate = JsonDateTime(item, "ExcavatedDate");
  entry.WasteMass = JsonMass(item, "WasteMassExcavated");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.Unread = KeoExcavatedUnread(item, entry);
  return entry;
}

TBdoKeoForwarded KeoForwardedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoForwarded entry;
  entry.Id = BdoIdMember(item, "KeoForwardedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.TransferWay = TransferWayFromCode(JsonStr(item, "TransferWay"));
  // The number of either kind of transfer card lands in the same field; the first name is
  // preferred when both hold text.
  entry.KpoCardNumber = EitherStr(item, "CardNumberKpo", "CardNumberKpok");
  entry.WasteMass = JsonMass(item, "WasteMass");
  entry.TransportDate = JsonDateTime(item, "TransportDate");
  return entry;
}

TBdoKeoCollected KeoCollectedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoCollected entry;
  entry.Id = BdoIdMember(item, "KeoCollectedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.CollectionWay = CollectionWayFromCode(JsonStr(item, "CollectionWay"));
  // The two names are built in another word order than those of forwarded entries, so the readers
  // cannot share them.
  entry.KpoCardNumber = EitherStr(item, "KpoCardNumber", "KpokCardNumber");
  entry.WasteMass = JsonMass(item, "CollectedMass");
  entry.CollectedDate = JsonDateTime(item, "CollectedDate");
  entry.InstallationName = JsonStr(item, "InstallationName");
  return entry;
}

TBdoKeoTreated KeoTreatedFromJson(const TBdoJson& item, const QString& keoId) {
  TBdoKeoTreated entry;
  entry.Id = BdoIdMember(item, "KeoTreatedId");
  entry.KeoId = NormalizeBdoId(keoId);
  entry.WasteMass = JsonMass(item, "TreatedWasteMass");
  // The date of treatment is read from this member whatever kind of treatment the entry turns out
  // to be.
  entry.TreatedDate = JsonDateTime(item, "WasteRecycleTime");
  entry.InstallationName = JsonStr(item, "InstallationName");
  entry.PcbContent = JsonOptionalFloat(item, "PcbContent");
  // Joins the process and its name with a space; the trim removes that space when one of them is
  // missing.
  entry.WasteProcessText =
      TrimText(JsonStr(item, "WasteProcess") + QLatin1Char(' ') + JsonStr(item, "WasteProcessName"));
  entry.Kind = TreatmentKindFromJson(item);
  return entry;
}

// Flags are tested in a fixed order and the first true one decides, so an entry with both
// IsNeutralization and IsRecycle reads as neutralization. IsRecycle comes last, which lets any
// other kind win over it.
TBdoTreatmentKind TreatmentKindFromJson(const TBdoJson& item) {
  if (JsonBool(item, "IsNeutralization"))
    return btrNeutralization;
  if (JsonBool(item, "IsPreparationForReUse"))
    return btrPreparationForReUse;
  if (JsonBool(item, "IsFillingUpDisadvantagedAreas"))
    return btrFillingUp;
  if (JsonBool(item, "IsAnotherRecoveryProcess"))
    return btrAnotherRecovery;
  if (JsonBool(item, "IsRecycle"))
    return btrRecycle;
  // No kind said: not known, not recycling.
  return btrNotSelected;
}

TBdoKpoForKeo KpoForKeoFromJson(const TBdoJson& item, bool asReceiver) {
  return CompletedCardFromJson(item, "KpoId", "NameOrFirstNameAndLastName", asReceiver);
}

// Fills only one party name, that of the other side: the sender's for a receiver, the receiver's
// otherwise. The remaining name keeps its default. The two member names are parameters because the
// kinds of card name them differently; KpoForKeoFromJson passes those of the waste transfer card.
TBdoKpoForKeo CompletedCardFromJson(const TBdoJson& item, std::string_view idMember,
                                    std::string_view senderNameMember, bool asReceiver) {
  TBdoKpoForKeo kpo;
  kpo.KpoId = BdoIdMember(item, idMember);
  kpo.CardNumber = JsonStr(item, "CardNumber");
  if (asReceiver)
    kpo.SenderName = JsonStr(item, senderNameMember);
  else
    kpo.ReceiverName = JsonStr(item, "ReceiverCompanyName");
  kpo.WasteCode = JsonStr(item, "WasteCode");
  kpo.WasteCodeDescription = JsonStr(item, "WasteCodeDescription");
  kpo.WasteMass = JsonMass(item, "WasteMass");
  kpo.ReceiveConfirmationTime = JsonDateTime(item, "ReceiveConfirmationTime");
  kpo.IsUsed = JsonBool(item, "IsUsed");
  return kpo;
}
