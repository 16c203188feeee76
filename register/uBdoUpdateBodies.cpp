/*
 * Builds the JSON bodies that create and update transfer cards, record cards and their entries,
 * all from one table of members per request. Each table row ties a member's name to its source,
 * its writer and its taker, and a few generic walks use those rows to write requests, find what a
 * read did not carry, and fill that from another read. The functions at the end only choose the
 * table and prepare the record. The Unread map links the steps: it is worked out after a read,
 * reduced by BdoTakeCarried, and consulted when an update is written.
 */
#include "uBdoUpdateBodies.h"

#include "uAppText.h"

#include <QDate>
#include <QTime>

#include <vector>

// The table itself, its writers and the walks over it.
namespace BdoUpdateTable {

using enum TBdoMemberSource;

// One member of a body: its name, its source, the read's member that
// carries it (the member's own name where none is given), how it is
// written from the record, and how another read's value of it is taken.
template <typename TCard> struct TBodyMember {
  // Used both as the JSON key and as the key in a record's Unread map.
  const char* Name;
  // Step marks the record's own id: it is left out of creates and never counts as unread. LastSent
  // counts as unread after any read and stops an update until it is known. The walks treat Read
  // and Field alike.
  TBdoMemberSource Source;
  const char* ReadName;
  // The name is passed in, so one writer can serve members that different requests call
  // differently.
  void (*Write)(TBdoJsonObject&, std::string_view, const TCard&);
  // Null where another read cannot supply the value; TakeCarried then passes the row by.
  void (*Take)(TCard&, const TCard&);
  // A LastSent row needs this text, since UpdateJson raises it as the whole error message.
  const char16_t* Ask = nullptr;

  // For the approved card's "CertificateNumber" this gives "CertificateNumberAndBoxNumbers"; for a
  // row without a ReadName it gives the row's own name.
  std::string_view Read() const { return ReadName ? ReadName : Name; }
};

template <typename TCard> struct TUpdateBody {
  const char* Method;
  const char* Path;
  const char* ReadPath;
  // The writers run in this order, for updates and creates alike.
  std::vector<TBodyMember<TCard>> Members;
};

// ---------------------------------------------------------------------------
// Writers and takers of one field

template <auto Field> void WriteText(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddText(body, name, card.*Field);
}
// Serves the record cards and entries, whose records reach the table without a Normalize call; the
// trimming touches only the text sent, not the record.
template <auto Field> void WriteTrimmed(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddText(body, name, TrimText(card.*Field));
}
template <auto Field> void WriteId(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddId(body, name, card.*Field);
}
// A code is a number, never null.
template <auto Field> void WriteCode(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddInt(body, name, card.*Field, false);
}
template <auto Field> void WriteNumber(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddInt(body, name, card.*Field, true);
}
template <auto Field> void WriteFlag(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddBool(body, name, card.*Field);
}
// A mass not known is left out, never sent as 0.
template <auto Field> void WriteMass(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddMass(body, name, card.*Field);
}
template <auto Field> void WriteTime(TBdoJsonObject& body, std::string_view name, const auto& card) {
  JsonAddDateTime(body, name, card.*Field);
}
template <auto Field, auto Value>
void WriteInSet(TBdoJsonObject& body, std::string_view name, const auto& card) {
  // An element missing from the set is written as false, not left out, so an activity the user
  // switched off is stated in the request.
  JsonAddBool(body, name, (card.*Field).Contains(Value));
}
// The carrier's confirmation names the real start's day and its time of day apart.
template <auto Field> void WriteDay(TBdoJsonObject& body, std::string_view name, const auto& card) {
  // A start at 14:30 local time on 5 March is written here as 5 March 00:00, and as "14:30" by
  // WriteTimeOfDay. The change to local time must come before the date is taken: 23:30 UTC already
  // belongs to the next day in Poland.
  const QDateTime& real = card.*Field;
  JsonAddDateTime(body, name,
                  real.isValid() ? QDateTime(real.toLocalTime().date(), QTime(0, 0), Qt::LocalTime)
                                 : QDateTime());
}
template <auto Field> void WriteTimeOfDay(TBdoJsonObject& body, std::string_view name, const auto& card) {
  // Uses local time just as WriteDay does; otherwise the day and the hour could describe two
  // different moments. Seconds are dropped, and 7:05 is written as "07:05".
  const QDateTime& real = card.*Field;
  if (real.isValid())
    body.AddString(name, real.toLocalTime().time().toString(QStringLiteral("HH:mm")));
  else
    body.AddNull(name);
}

template <auto Field> void Take(auto& card, const auto& other) { card.*Field = other.*Field; }
// Changes one element only, so the other activities held in the same set keep the values the card
// already has.
template <auto Field, auto Value> void TakeInSet(auto& card, const auto& other) {
  if ((other.*Field).Contains(Value))
    (card.*Field).Include(Value);
  else
    (card.*Field).Exclude(Value);
}

// ---------------------------------------------------------------------------
// The members transfer cards of both kinds name alike

template <typename TCard> using TMembers = std::vector<TBodyMember<TCard>>;

// Only the planned bodies take these rows; the approved, revise and carrier bodies do not name the
// parties at all.
template <typename TCard> TMembers<TCard> PartyMembers() {
  return {
      {"CarrierCompanyId", Field, nullptr, &WriteId<&TCard::CarrierCompanyId>,
       &Take<&TCard::CarrierCompanyId>},
      {"ReceiverCompanyId", Field, nullptr, &WriteId<&TCard::ReceiverCompanyId>,
       &Take<&TCard::ReceiverCompanyId>},
      {"ReceiverEupId", Field, nullptr, &WriteId<&TCard::ReceiverEupId>, &Take<&TCard::ReceiverEupId>},
  };
}

template <typename TCard> TBodyMember<TCard> WasteCodeMember() {
  return {"WasteCodeId", Field, nullptr, &WriteCode<&TCard::WasteCodeId>, &Take<&TCard::WasteCodeId>};
}
template <typename TCard> TBodyMember<TCard> VehicleMember() {
  return {"VehicleRegNumber", Field, nullptr, &WriteText<&TCard::VehicleRegNumber>,
          &Take<&TCard::VehicleRegNumber>};
}
template <typename TCard> TBodyMember<TCard> MassMember() {
  return {"WasteMass", Field, nullptr, &WriteMass<&TCard::WasteMass>, &Take<&TCard::WasteMass>};
}
// The source is a parameter because it differs by state: Field on a planned card, Read on an
// approved one, where the value goes back as it was read.
template <typename TCard> TBodyMember<TCard> PlannedMember(TBdoMemberSource source) {
  return {"PlannedTransportTime", source, nullptr, &WriteTime<&TCard::PlannedTransportTime>,
          &Take<&TCard::PlannedTransportTime>};
}
// The approved body sends the start as one full time; the carrier's confirmation splits the same
// field into two members.
template <typename TCard> TBodyMember<TCard> RealMember() {
  return {"RealTransportTime", Field, nullptr, &WriteTime<&TCard::RealTransportTime>,
          &Take<&TCard::RealTransportTime>};
}
template <typename TCard> TBodyMember<TCard> InfoMember() {
  return {"AdditionalInfo", Field, nullptr, &WriteText<&TCard::AdditionalInfo>,
          &Take<&TCard::AdditionalInfo>};
}

// The "ex" code and the changed hazardous status, each flag with its description.
template <typename TCard> TMembers<TCard> DescriptionMembers() {
  // The order matters: TrimmedDescriptionMembers replaces the writers at positions 1 and 3, which
  // must stay the two descriptions.
  return {
      {"WasteCodeExtended", Field, nullptr, &WriteFlag<&TCard::WasteCodeExtended>,
       &Take<&TCard::WasteCodeExtended>},
      {"WasteCodeExtendedDescription", Field, nullptr, &WriteText<&TCard::WasteCodeExtendedDescription>,
       &Take<&TCard::WasteCodeExtendedDescription>},
      {"HazardousWasteReclassification", Field, nullptr, &WriteFlag<&TCard::HazardousWasteReclassification>,
       &Take<&TCard::HazardousWasteReclassification>},
      {"HazardousWasteReclassificationDescription", Field, nullptr,
       &WriteText<&TCard::HazardousWasteReclassificationDescription>,
       &Take<&TCard::HazardousWasteReclassificationDescription>},
  };
}

// The carrier's confirmation: the vehicle and the real start of transport.
template <typename TCard, auto Id> TMembers<TCard> CarrierMembers(const char* idName) {
  // The last two rows write from one field and are both looked up in the read as
  // "RealTransportTime". A read without that member therefore leaves both unread, and taking it
  // from another read settles both. The id has no taker, so one card's id is never copied into
  // another.
  return {
      {idName, Step, nullptr, &WriteId<Id>, nullptr},
      VehicleMember<TCard>(),
      {"RealTransportDate", Field, "RealTransportTime", &WriteDay<&TCard::RealTransportTime>,
       &Take<&TCard::RealTransportTime>},
      {"RealTransportTime", Field, nullptr, &WriteTimeOfDay<&TCard::RealTransportTime>,
       &Take<&TCard::RealTransportTime>},
  };
}

// The revision of a rejected card: waste code, mass and descriptions.
template <typename TCard, auto Id> TMembers<TCard> ReviseMembers(const char* idName) {
  // The id's name and field come in as parameters because the two card kinds differ there, "KpoId"
  // and "KpokId", while the rest is alike.
  TMembers<TCard> members{
      {idName, Step, nullptr, &WriteId<Id>, nullptr}, WasteCodeMember<TCard>(), MassMember<TCard>()};
  for (const TBodyMember<TCard>& member : DescriptionMembers<TCard>())
    members.push_back(member);
  return members;
}

// TCard is deduced from the first argument alone, which is why callers can give a braced list of
// rows as the second.
template <typename TCard> void Append(TMembers<TCard>& to, const TMembers<TCard>& members) {
  to.insert(to.end(), members.begin(), members.end());
}

// ---------------------------------------------------------------------------
// Waste transfer cards

const char* const KpoRoute = "/WasteRegister/WasteTransferCard/v1/Kpo";

// Goes into the planned and approved bodies, but not into the revision or the carrier's
// confirmation.
TMembers<TBdoKpo> KpoTail() {
  TMembers<TBdoKpo> members{
      {"WasteProcessId", Field, nullptr, &WriteNumber<&TBdoKpo::WasteProcessId>,
       &Take<&TBdoKpo::WasteProcessId>},
  };
  return members;
}

// The flag and its two texts are separate rows, so each can be unread on its own. Nothing here
// clears the texts when the flag is off; KpoPlanJson does that for creates only.
TMembers<TBdoKpo> KpoGenerating() {
  return {
      {"IsWasteGenerating", Field, nullptr, &WriteFlag<&TBdoKpo::IsWasteGenerating>,
       &Take<&TBdoKpo::IsWasteGenerating>},
      {"WasteGeneratedTerytPk", Field, nullptr, &WriteText<&TBdoKpo::WasteGeneratedTerytPk>,
       &Take<&TBdoKpo::WasteGeneratedTerytPk>},
      {"WasteGeneratingAdditionalInfo", Field, nullptr, &WriteText<&TBdoKpo::WasteGeneratingAdditionalInfo>,
       &Take<&TBdoKpo::WasteGeneratingAdditionalInfo>},
  };
}

TUpdateBody<TBdoKpo> KpoPlannedBody() {
  // KpoPlanJson uses this table for creating a planned card too, so a row added or removed here
  // changes both requests.
  TUpdateBody<TBdoKpo> body{"PUT",
                            "/WasteRegister/WasteTransferCard/v1/Kpo/update/plannedcard",
                            "/WasteRegister/WasteTransferCard/v1/Kpo/planned/card",
                            {{"KpoId", Step, nullptr, &WriteId<&TBdoKpo::KpoId>, nullptr}}};
  Append(body.Members, PartyMembers<TBdoKpo>());
  Append(body.Members, {WasteCodeMember<TBdoKpo>(), VehicleMember<TBdoKpo>(), MassMember<TBdoKpo>(),
                        PlannedMember<TBdoKpo>(Field)});
  Append(body.Members, KpoTail());
  Append(body.Members, {{"CertificateNumberAndBoxNumbers", Field, nullptr,
                         &WriteText<&TBdoKpo::CertificateNumberAndBoxNumbers>,
                         &Take<&TBdoKpo::CertificateNumberAndBoxNumbers>},
                        InfoMember<TBdoKpo>()});
  Append(body.Members, DescriptionMembers<TBdoKpo>());
  Append(body.Members, KpoGenerating());
  return body;
}

TUpdateBody<TBdoKpo> KpoApprovedBody() {
  TUpdateBody<TBdoKpo> body{"PUT",
                            "/WasteRegister/WasteTransferCard/v1/Kpo/update/approvedcard",
                            "/WasteRegister/WasteTransferCard/v1/Kpo/approved/card",
                            {{"KpoId", Step, nullptr, &WriteId<&TBdoKpo::KpoId>, nullptr}}};
  // No party rows here, unlike the planned card. The planned time goes back as read, while the
  // real start is the user's to change.
  Append(body.Members, {WasteCodeMember<TBdoKpo>(), VehicleMember<TBdoKpo>(), MassMember<TBdoKpo>(),
                        PlannedMember<TBdoKpo>(Read), RealMember<TBdoKpo>()});
  Append(body.Members, KpoTail());
  // The approved card's update names the certificate apart from its read.
  Append(body.Members, {{"CertificateNumber", Field, "CertificateNumberAndBoxNumbers",
                         &WriteText<&TBdoKpo::CertificateNumberAndBoxNumbers>,
                         &Take<&TBdoKpo::CertificateNumberAndBoxNumbers>},
                        InfoMember<TBdoKpo>()});
  Append(body.Members, DescriptionMembers<TBdoKpo>());
  Append(body.Members, KpoGenerating());
  return body;
}

TUpdateBody<TBdoKpo> KpoReviseBody() {
  // A revision starts from the rejected card, so its members are looked for in that read and not
  // in the planned or approved one.
  return {"PUT", "/WasteRegister/WasteTransferCard/v1/Kpo/revise",
          "/WasteRegister/WasteTransferCard/v1/Kpo/rejected/card",
          ReviseMembers<TBdoKpo, &TBdoKpo::KpoId>("KpoId")};
}

TUpdateBody<TBdoKpo> KpoCarrierBody() {
  // The confirmation works on an approved card and so names the same read as the approved update,
  // though it sends far fewer members.
  return {"PUT", "/WasteRegister/WasteTransferCard/v1/Kpo/carrier/update/approved/generateconfirmation",
          "/WasteRegister/WasteTransferCard/v1/Kpo/approved/card",
          CarrierMembers<TBdoKpo, &TBdoKpo::KpoId>("KpoId")};
}

const TUpdateBody<TBdoKpo>& KpoBody(TBdoCardUpdate update) {
  // Built on the first call and kept until the program ends, so the references given out, and the
  // pointers KpoBodies stores, stay valid.
  static const TUpdateBody<TBdoKpo> planned = KpoPlannedBody(), approved = KpoApprovedBody(),
                                    revise = KpoReviseBody(), carrier = KpoCarrierBody();
  switch (update) {
  case TBdoCardUpdate::Planned: return planned;
  case TBdoCardUpdate::Approved: return approved;
  case TBdoCardUpdate::Revise: return revise;
  // Carrier leaves the switch for the final return, so the function gives a table on every path.
  case TBdoCardUpdate::Carrier: break;
  }
  return carrier;
}

// ---------------------------------------------------------------------------
// Municipal waste transfer cards

TUpdateBody<TBdoKpok> KpokPlannedBody(TBdoKpokSubtype subtype) {
  // The subtype decides two things, the update's path and whether the mass is a member; the read's
  // path is the same for both. This table also serves the create in KpokPlanJson.
  const bool transfer = subtype == bksTransfer;
  TUpdateBody<TBdoKpok> body{"PUT",
                             transfer ? "/WasteRegister/WasteTransferCard/v1/Kpok/update/plannedtransfercard"
                                      : "/WasteRegister/WasteTransferCard/v1/Kpok/update/plannedreceivecard",
                             "/WasteRegister/WasteTransferCard/v1/Kpok/planned/card",
                             {{"KpokId", Step, nullptr, &WriteId<&TBdoKpok::KpokId>, nullptr}}};
  Append(body.Members, PartyMembers<TBdoKpok>());
  Append(body.Members,
         {{"CommuneId", Field, nullptr, &WriteText<&TBdoKpok::CommuneId>, &Take<&TBdoKpok::CommuneId>},
          {"CommuneArea", Field, nullptr, &WriteText<&TBdoKpok::CommuneArea>, &Take<&TBdoKpok::CommuneArea>},
          WasteCodeMember<TBdoKpok>(),
          VehicleMember<TBdoKpok>()});
  // The mass is the card's own only where it is given on the card.
  if (transfer)
    body.Members.push_back(MassMember<TBdoKpok>());
  // The descriptions come last, as in the KPO bodies, but there are no rows for the process, the
  // certificate or waste generation.
  Append(body.Members, {PlannedMember<TBdoKpok>(Field), InfoMember<TBdoKpok>()});
  Append(body.Members, DescriptionMembers<TBdoKpok>());
  return body;
}

TUpdateBody<TBdoKpok> KpokApprovedBody(TBdoKpokSubtype subtype) {
  // As with the planned card, a receiving card gets its own path and no mass row. The commune can
  // still be changed here, while the parties are not sent.
  const bool transfer = subtype == bksTransfer;
  TUpdateBody<TBdoKpok> body{
      "PUT",
      transfer ? "/WasteRegister/WasteTransferCard/v1/Kpok/update/approvedtransfercard"
               : "/WasteRegister/WasteTransferCard/v1/Kpok/update/approvedreceivecard",
      "/WasteRegister/WasteTransferCard/v1/Kpok/approved/card",
      {{"KpokId", Step, nullptr, &WriteId<&TBdoKpok::KpokId>, nullptr},
       {"CommuneId", Field, nullptr, &WriteText<&TBdoKpok::CommuneId>, &Take<&TBdoKpok::CommuneId>},
       {"CommuneArea", Field, nullptr, &WriteText<&TBdoKpok::CommuneArea>, &Take<&TBdoKpok::CommuneArea>},
       WasteCodeMember<TBdoKpok>(),
       VehicleMember<TBdoKpok>()}};
  if (transfer)
    body.Members.push_back(MassMember<TBdoKpok>());
  Append(body.Members, {PlannedMember<TBdoKpok>(Read), RealMember<TBdoKpok>(), InfoMember<TBdoKpok>()});
  Append(body.Members, DescriptionMembers<TBdoKpok>());
  return body;
}

const TUpdateBody<TBdoKpok>& KpokBody(TBdoCardUpdate update, TBdoKpokSubtype subtype) {
  // Planned and approved need a table per subtype; the revision and the carrier's confirmation
  // have one each, shared by both. The shared revision has a mass row, so a receiving card sends
  // its mass there although its planned and approved updates do not.
  static const TUpdateBody<TBdoKpok> plannedReceive = KpokPlannedBody(bksReceive),
                                     plannedTransfer = KpokPlannedBody(bksTransfer),
                                     approvedReceive = KpokApprovedBody(bksReceive),
                                     approvedTransfer = KpokApprovedBody(bksTransfer),
                                     revise{"PUT", "/WasteRegister/WasteTransferCard/v1/Kpok/revise",
                                            "/WasteRegister/WasteTransferCard/v1/Kpok/rejected/card",
                                            ReviseMembers<TBdoKpok, &TBdoKpok::KpokId>("KpokId")},
                                     carrier{"PUT",
                                             "/WasteRegister/WasteTransferCard/v1/Kpok/carrier/update/"
                                             "approved/generateconfirmation",
                                             "/WasteRegister/WasteTransferCard/v1/Kpok/approved/card",
                                             CarrierMembers<TBdoKpok, &TBdoKpok::KpokId>("KpokId")};
  const bool transfer = subtype == bksTransfer;
  switch (update) {
  case TBdoCardUpdate::Planned: return transfer ? plannedTransfer : plannedReceive;
  case TBdoCardUpdate::Approved: return transfer ? approvedTransfer : approvedReceive;
  case TBdoCardUpdate::Revise: return revise;
  case TBdoCardUpdate::Carrier: break;
  }
  return carrier;
}

// ---------------------------------------------------------------------------
// Record cards and their entries

template <typename TCard> TMembers<TCard> TrimmedDescriptionMembers() {
  // Works on a fresh copy of the rows, so swapping the writers does not affect the transfer cards.
  // Names, sources and takers stay as they were.
  TMembers<TCard> members = DescriptionMembers<TCard>();
  members[1].Write = &WriteTrimmed<&TCard::WasteCodeExtendedDescription>;
  members[3].Write = &WriteTrimmed<&TCard::HazardousWasteReclassificationDescription>;
  return members;
}

// UpdateJson raises this text when the name is still unread, and KeoInstallationNameAsk gives the
// same words to callers that want to ask beforehand.
const char16_t* const InstallationAsk =
    u"Podaj nazwę instalacji: BDO nie podaje nazwy zapisanej w karcie, a zmiana bez niej usunęłaby ją.";

const TUpdateBody<TBdoKeo>& KeoBody() {
  // Built inside a lambda because rows are appended after the initial list, while the finished
  // table is const.
  static const TUpdateBody<TBdoKeo> body = [] {
    // The mass and the waste code have the Read source, so an update returns them as read. A
    // create writes them too, because it leaves out only Step rows. The four activity flags share
    // one set but are separate rows, so a read lacking one of them leaves just that one unread.
    TUpdateBody<TBdoKeo> out{
        "PUT",
        "/WasteRegister/WasteRecordCard/v1/Keo/update",
        "/WasteRegister/WasteRecordCard/v1/Keo/card",
        {{"KeoId", Step, nullptr, &WriteId<&TBdoKeo::KeoId>, nullptr},
         {"WasteMass", Read, nullptr, &WriteMass<&TBdoKeo::WasteMass>, &Take<&TBdoKeo::WasteMass>},
         {"WasteCodeId", Read, nullptr, &WriteCode<&TBdoKeo::WasteCodeId>, &Take<&TBdoKeo::WasteCodeId>},
         {"IsWasteGenerating", Field, nullptr, &WriteInSet<&TBdoKeo::Activities, bkeGenerating>,
          &TakeInSet<&TBdoKeo::Activities, bkeGenerating>},
         {"IsWasteCollecting", Field, nullptr, &WriteInSet<&TBdoKeo::Activities, bkeCollecting>,
          &TakeInSet<&TBdoKeo::Activities, bkeCollecting>},
         {"IsSalvage", Field, nullptr, &WriteInSet<&TBdoKeo::Activities, bkeSalvage>,
          &TakeInSet<&TBdoKeo::Activities, bkeSalvage>},
         {"IsNeutralization", Field, nullptr, &WriteInSet<&TBdoKeo::Activities, bkeNeutralization>,
          &TakeInSet<&TBdoKeo::Activities, bkeNeutralization>}}};
    Append(out.Members, TrimmedDescriptionMembers<TBdoKeo>());
    // No read of the register carries the card's installation name.
    out.Members.push_back({"InstallationName", LastSent, nullptr, &WriteTrimmed<&TBdoKeo::InstallationName>,
                           nullptr, InstallationAsk});
    return out;
  }();
  return body;
}

const TUpdateBody<TBdoKeoGenerated>& KeoGeneratedBody() {
  using E = TBdoKeoGenerated;
  // The update names only the entry's own id, not its card; for a create, EntryCreateJson puts the
  // KeoId in front. The installation name is a Field row here, unlike on the card itself, so a
  // read can supply it and UpdateJson has nothing to ask.
  static const TUpdateBody<E> body{
      "PUT",
      "/WasteRegister/WasteRecordCard/v1/Keo/KeoGenerated/update",
      "/WasteRegister/WasteRecordCard/v1/Keo/KeoGenerated/card",
      {{"KeoGeneratedId", Step, nullptr, &WriteId<&E::Id>, nullptr},
       {"WasteMassInstallation", Field, nullptr, &WriteMass<&E::MassInstallation>,
        &Take<&E::MassInstallation>},
       {"WasteMassExcludingInstallation", Field, nullptr, &WriteMass<&E::MassExcludingInstallation>,
        &Take<&E::MassExcludingInstallation>},
       {"InstallationName", Field, nullptr, &WriteTrimmed<&E::InstallationName>, &Take<&E::InstallationName>},
       {"WasteFromServices", Field, nullptr, &WriteFlag<&E::WasteFromServices>, &Take<&E::WasteFromServices>},
       {"CommuneId", Field, nullptr, &WriteTrimmed<&E::CommuneId>, &Take<&E::CommuneId>},
       {"ManufactureDate", Field, nullptr, &WriteTime<&E::ManufactureDate>, &Take<&E::ManufactureDate>}}};
  return body;
}

const TUpdateBody<TBdoKeoExcavated>& KeoExcavatedBody() {
  using E = TBdoKeoExcavated;
  // Follows the generated entry's pattern. The member's name differs from the field's:
  // "WasteMassExcavated" is written from WasteMass.
  static const TUpdateBody<E> body{
      "PUT",
      "/WasteRegister/WasteRecordCard/v1/Keo/KeoExcavated/update",
      "/WasteRegister/WasteRecordCard/v1/Keo/KeoExcavated/card",
      {{"KeoExcavatedId", Step, nullptr, &WriteId<&E::Id>, nullptr},
       {"WasteMassExcavated", Field, nullptr, &WriteMass<&E::WasteMass>, &Take<&E::WasteMass>},
       {"InstallationName", Field, nullptr, &WriteTrimmed<&E::InstallationName>, &Take<&E::InstallationName>},
       {"ExcavatedDate", Field, nullptr, &WriteTime<&E::ExcavatedDate>, &Take<&E::ExcavatedDate>}}};
  return body;
}

const TUpdateBody<TBdoKeok>& KeokBody() {
  static const TUpdateBody<TBdoKeok> body = [] {
    // Read and update share one path, so only the method tells them apart. The commune is sent as
    // "WasteOriginTerytId" although the field is CommuneId, and with no LastSent row an update
    // never stops to ask.
    TUpdateBody<TBdoKeok> out{
        "PUT",
        "/WasteRegister/MunicipalWasteRecordCard/v1/Keok",
        "/WasteRegister/MunicipalWasteRecordCard/v1/Keok",
        {{"KeokId", Step, nullptr, &WriteId<&TBdoKeok::KeokId>, nullptr},
         {"InitialWasteMass", Field, nullptr, &WriteMass<&TBdoKeok::InitialWasteMass>,
          &Take<&TBdoKeok::InitialWasteMass>},
         {"WasteCodeId", Read, nullptr, &WriteCode<&TBdoKeok::WasteCodeId>, &Take<&TBdoKeok::WasteCodeId>},
         {"WasteOriginTerytId", Field, nullptr, &WriteTrimmed<&TBdoKeok::CommuneId>,
          &Take<&TBdoKeok::CommuneId>},
         {"IsWasteReceive", Field, nullptr, &WriteInSet<&TBdoKeok::Activities, bkkReceive>,
          &TakeInSet<&TBdoKeok::Activities, bkkReceive>},
         {"IsWasteCollecting", Field, nullptr, &WriteInSet<&TBdoKeok::Activities, bkkCollecting>,
          &TakeInSet<&TBdoKeok::Activities, bkkCollecting>},
         {"IsSalvage", Field, nullptr, &WriteInSet<&TBdoKeok::Activities, bkkSalvage>,
          &TakeInSet<&TBdoKeok::Activities, bkkSalvage>},
         {"IsNeutralization", Field, nullptr, &WriteInSet<&TBdoKeok::Activities, bkkNeutralization>,
          &TakeInSet<&TBdoKeok::Activities, bkkNeutralization>}}};
    Append(out.Members, TrimmedDescriptionMembers<TBdoKeok>());
    return out;
  }();
  return body;
}

// ---------------------------------------------------------------------------
// Writing, the members not known, and what another read carried

template <typename TCard>
QString WriteMembers(const TUpdateBody<TCard>& body, const TCard& card, bool withId) {
  // Unread is not looked at here: all the rows are written, because Unread() needs the text of
  // each member and UpdateJson drops the unread ones afterwards.
  TBdoJsonObject json;
  for (const TBodyMember<TCard>& member : body.Members)
    if (withId || member.Source != Step)
      member.Write(json, member.Name, card);
  return JsonText(json);
}

template <typename TCard> QString UpdateJson(const TUpdateBody<TCard>& body, const TCard& card) {
  // Only the read's values and the user's fields are left out while not
  // known; the step's and the program's own always go.
  TBdoUnread unread = card.Unread;
  // Works on a copy of the map, since the card is const and must still know its unread members
  // after this request is built. A VehicleRegNumber in the map stays there and is withheld by the
  // last step.
  for (const TBodyMember<TCard>& member : body.Members) {
    const QString name = QString::fromLatin1(member.Name);
    // Stops before anything is written: the update would otherwise go out without the name, and by
    // the text of InstallationAsk that erases it in the register.
    if (member.Source == LastSent && unread.contains(name))
      throw EBdoError(QString::fromUtf16(member.Ask));
    if (member.Source == LastSent || member.Source == Step)
      unread.remove(name);
  }
  return JsonWithoutUnread(WriteMembers(body, card, true), unread);
}

// A create: the members without the record's own id, after `head` (an
// entry's card) where it is given.
template <typename TCard> TBdoJsonObject CreateMembers(const TUpdateBody<TCard>& body, const TCard& card) {
  TBdoJsonObject json;
  // The record's Unread map plays no part in a create, and a LastSent row is written without a
  // question, as there is no stored value to lose.
  for (const TBodyMember<TCard>& member : body.Members)
    if (member.Source != Step)
      member.Write(json, member.Name, card);
  return json;
}

// The pointers own nothing; they refer to the static tables, which outlive the lists.
template <typename TCard> using TBodies = std::vector<const TUpdateBody<TCard>*>;

template <typename TCard>
TBdoUnread Unread(const TBdoJson& read, const TCard& card, const TBodies<TCard>& bodies) {
  TBdoUnread unread;
  for (const TUpdateBody<TCard>* body : bodies) {
    // Writes the card as it stands right after the read, so the map can hold the JSON text each
    // missing member had at that moment.
    const QList<std::pair<QString, QString>> texts = JsonBodyMembers(WriteMembers(*body, card, true));
    for (const TBodyMember<TCard>& member : body->Members) {
      // A member counts as known when the read has it under its read name. A LastSent row skips
      // that test, so it is unread even if the read holds something of the same name.
      if (member.Source == Step || (member.Source != LastSent && JsonFind(read, member.Read())))
        continue;
      const QString name = QString::fromLatin1(member.Name);
      // Several bodies can name one member, such as VehicleRegNumber in the planned and approved
      // ones; the text from the first body in the list is the one kept.
      if (unread.contains(name))
        continue;
      // A member its writer leaves out (a mass not known) keeps no text: it
      // is not known all the same, and sent once the user gives it.
      unread.insert(name, QString());
      for (const auto& [written, text] : texts)
        if (written == name)
          unread.insert(name, text);
    }
  }
  return unread;
}

template <typename TCard> void TakeCarried(TCard& card, const TCard& other, const TBodies<TCard>& bodies) {
  // Goes through the tables and not the Unread map, so entries can be removed from the map along
  // the way.
  for (const TUpdateBody<TCard>* body : bodies)
    for (const TBodyMember<TCard>& member : body->Members) {
      const QString name = QString::fromLatin1(member.Name);
      // Copies only what the card lacks and the other read had, so a value from the card's own
      // read is never overwritten.
      if (!member.Take || !card.Unread.contains(name) || other.Unread.contains(name))
        continue;
      // Two rows may share one field: taking "CertificateNumberAndBoxNumbers" must also settle
      // "CertificateNumber", or the approved update would still withhold a value the card now has.
      member.Take(card, other);
      // Known now under every name it goes by.
      for (const TUpdateBody<TCard>* each : bodies)
        for (const TBodyMember<TCard>& same : each->Members)
          if (same.Read() == member.Read())
            card.Unread.remove(QString::fromLatin1(same.Name));
    }
}

template <typename TCard> TBdoUpdateBodyInfo Info(const TUpdateBody<TCard>& body) {
  // Turns a typed table into a plain description, so tables of different record types fit in one
  // list. The read's name is filled in only for Read and Field rows and is empty for the id and
  // the last sent value.
  TBdoUpdateBodyInfo info{body.Method, body.Path, body.ReadPath, {}};
  for (const TBodyMember<TCard>& member : body.Members)
    info.Members.push_back(
        {member.Name, member.Source,
         member.Source == Read || member.Source == Field ? std::string(member.Read()) : std::string(),
         member.Ask ? QString::fromUtf16(member.Ask) : QString()});
  return info;
}

const TBodies<TBdoKpo>& KpoBodies() {
  // All four updates are listed because a read is checked for each of them at once, whichever the
  // user later sends.
  static const TBodies<TBdoKpo> bodies = {
      &KpoBody(TBdoCardUpdate::Planned), &KpoBody(TBdoCardUpdate::Approved), &KpoBody(TBdoCardUpdate::Revise),
      &KpoBody(TBdoCardUpdate::Carrier)};
  return bodies;
}

const TBodies<TBdoKpok>& KpokBodies(TBdoKpokSubtype subtype) {
  // Each subtype gets its own planned and approved tables, while both lists point to the same
  // revision and carrier tables. Through the revision, a receiving card's mass is checked against
  // the read as well.
  const auto of = [](TBdoKpokSubtype each) {
    return TBodies<TBdoKpok>{
        &KpokBody(TBdoCardUpdate::Planned, each), &KpokBody(TBdoCardUpdate::Approved, each),
        &KpokBody(TBdoCardUpdate::Revise, each), &KpokBody(TBdoCardUpdate::Carrier, each)};
  };
  static const TBodies<TBdoKpok> receive = of(bksReceive), transfer = of(bksTransfer);
  return subtype == bksTransfer ? transfer : receive;
}

// An entry's create names its card first.
template <typename TEntry> QString EntryCreateJson(const TUpdateBody<TEntry>& body, const TEntry& entry) {
  TBdoJsonObject head;
  JsonAddId(head, "KeoId", entry.KeoId);
  // CreateMembers leaves out the entry's own id, so the two texts do not both name the record.
  const QString members = JsonText(CreateMembers(body, entry));
  const QString start = JsonText(head);
  // Joins two JSON objects as text: {"KeoId":"a"} loses its closing brace, {"CommuneId":"b"} its
  // opening one, and the result is {"KeoId":"a","CommuneId":"b"}. A length of 2 means "{}", and
  // then the head alone is returned, without a stray comma. This relies on JsonText giving the
  // braces as the first and last characters.
  return members.size() > 2 ? start.chopped(1) + u',' + members.mid(1) : start;
}

// A create sends what the user gave, with nothing of the register's to keep:
// the vehicle number normalised, and no text beside a flag that is off.
template <typename TCard> TCard ForCreate(TCard card) {
  // Decided at compile time: record cards have no vehicle number, and the branch drops out for
  // them. The card came by value, so the caller's record keeps its texts.
  if constexpr (requires { card.VehicleRegNumber; })
    card.VehicleRegNumber = NormalizeVehicleRegNumber(card.VehicleRegNumber);
  if (!card.WasteCodeExtended)
    card.WasteCodeExtendedDescription.clear();
  if (!card.HazardousWasteReclassification)
    card.HazardousWasteReclassificationDescription.clear();
  return card;
}

} // namespace BdoUpdateTable

std::vector<TBdoUpdateBodyInfo> BdoUpdateBodies() {
  // Lists 14 bodies: four for KPO, six for KPOK, and one each for KEO, its two kinds of entry and
  // KEOK.
  std::vector<TBdoUpdateBodyInfo> out;
  for (const auto* body : BdoUpdateTable::KpoBodies())
    out.push_back(BdoUpdateTable::Info(*body));
  for (TBdoCardUpdate update : {TBdoCardUpdate::Planned, TBdoCardUpdate::Approved})
    for (TBdoKpokSubtype subtype : {bksReceive, bksTransfer})
      out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KpokBody(update, subtype)));
  // Either subtype would give the same table here, so the revision and the carrier's confirmation
  // are listed once.
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KpokBody(TBdoCardUpdate::Revise, bksReceive)));
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KpokBody(TBdoCardUpdate::Carrier, bksReceive)));
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KeoBody()));
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KeoGeneratedBody()));
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KeoExcavatedBody()));
  out.push_back(BdoUpdateTable::Info(BdoUpdateTable::KeokBody()));
  return out;
}

// UpdateJson takes Unread from the normalised copy, so NormalizeKpo has to carry that map over
// from the card it is given.
QString KpoUpdateJson(TBdoCardUpdate update, const TBdoKpo& kpo) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KpoBody(update), NormalizeKpo(kpo));
}

// The table is chosen by the subtype of the card as passed in, before normalising.
QString KpokUpdateJson(TBdoCardUpdate update, const TBdoKpok& kpok) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KpokBody(update, kpok.Subtype), NormalizeKpok(kpok));
}

// Sent without a Normalize step; the table's own writers trim the texts. Raises EBdoError while
// the installation name is unread.
QString KeoUpdateJson(const TBdoKeo& keo) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KeoBody(), keo);
}
QString KeoGeneratedUpdateJson(const TBdoKeoGenerated& entry) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KeoGeneratedBody(), entry);
}
QString KeoExcavatedUpdateJson(const TBdoKeoExcavated& entry) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KeoExcavatedBody(), entry);
}
QString KeokUpdateJson(const TBdoKeok& keok) {
  return BdoUpdateTable::UpdateJson(BdoUpdateTable::KeokBody(), keok);
}

QString KeoInstallationNameAsk() { return QString::fromUtf16(BdoUpdateTable::InstallationAsk); }

QString KpoPlanJson(const TBdoKpo& source) {
  TBdoKpo kpo = BdoUpdateTable::ForCreate(NormalizeKpo(source));
  // ForCreate clears only the two descriptions every card has; these texts belong to KPO alone and
  // are cleared here when their flag is off.
  if (!kpo.IsWasteGenerating) {
    kpo.WasteGeneratedTerytPk.clear();
    kpo.WasteGeneratingAdditionalInfo.clear();
  }
  TBdoJsonObject body = BdoUpdateTable::CreateMembers(BdoUpdateTable::KpoBody(TBdoCardUpdate::Planned), kpo);
  // The kinds of transport are in none of the tables, so they go out with a create only; no update
  // sends them and Unread does not track them.
  JsonAddTransportKinds(body, kpo.TransportKinds, kpo.OtherTransportDescription);
  return JsonText(body);
}

QString KpokPlanJson(const TBdoKpok& source) {
  // The order counts: normalising comes first, and the cleared copy then also supplies the subtype
  // that picks the table, and with it whether the mass is written.
  const TBdoKpok kpok = BdoUpdateTable::ForCreate(NormalizeKpok(source));
  TBdoJsonObject body =
      BdoUpdateTable::CreateMembers(BdoUpdateTable::KpokBody(TBdoCardUpdate::Planned, kpok.Subtype), kpok);
  JsonAddTransportKinds(body, kpok.TransportKinds, kpok.OtherTransportDescription);
  return JsonText(body);
}

QString KeoCreateJson(const TBdoKeo& keo) {
  // Uses the update's table without the KeoId row, so the new card is described by the same
  // members that can later be changed.
  return JsonText(BdoUpdateTable::CreateMembers(BdoUpdateTable::KeoBody(), BdoUpdateTable::ForCreate(keo)));
}
QString KeokCreateJson(const TBdoKeok& keok) {
  return JsonText(BdoUpdateTable::CreateMembers(BdoUpdateTable::KeokBody(), BdoUpdateTable::ForCreate(keok)));
}
QString KeoGeneratedCreateJson(const TBdoKeoGenerated& source) {
  // The commune counts only for waste from services.
  TBdoKeoGenerated entry = source;
  // Cleared on a copy and only for creates; an update sends the commune as the entry holds it,
  // whatever the flag says.
  if (!entry.WasteFromServices)
    entry.CommuneId.clear();
  return BdoUpdateTable::EntryCreateJson(BdoUpdateTable::KeoGeneratedBody(), entry);
}
QString KeoExcavatedCreateJson(const TBdoKeoExcavated& entry) {
  // Passed on unchanged, since this entry has no flag with a dependent text to clear.
  return BdoUpdateTable::EntryCreateJson(BdoUpdateTable::KeoExcavatedBody(), entry);
}

TBdoUnread KpoUnread(const TBdoJson& read, const TBdoKpo& kpo) {
  // Normalises first, as KpoUpdateJson does, so the texts kept in the map are written from the
  // same form of the card that an update writes.
  return BdoUpdateTable::Unread(read, NormalizeKpo(kpo), BdoUpdateTable::KpoBodies());
}
TBdoUnread KpokUnread(const TBdoJson& read, const TBdoKpok& kpok) {
  // The subtype must be set on the card before this call, because it picks the tables the read is
  // checked against.
  return BdoUpdateTable::Unread(read, NormalizeKpok(kpok), BdoUpdateTable::KpokBodies(kpok.Subtype));
}
TBdoUnread KeoUnread(const TBdoJson& read, const TBdoKeo& keo) {
  // A single table covers the card. InstallationName is always in the result, because its row is
  // LastSent.
  return BdoUpdateTable::Unread(read, keo, {&BdoUpdateTable::KeoBody()});
}
TBdoUnread KeoGeneratedUnread(const TBdoJson& read, const TBdoKeoGenerated& entry) {
  return BdoUpdateTable::Unread(read, entry, {&BdoUpdateTable::KeoGeneratedBody()});
}
TBdoUnread KeoExcavatedUnread(const TBdoJson& read, const TBdoKeoExcavated& entry) {
  return BdoUpdateTable::Unread(read, entry, {&BdoUpdateTable::KeoExcavatedBody()});
}
TBdoUnread KeokUnread(const TBdoJson& read, const TBdoKeok& keok) {
  return BdoUpdateTable::Unread(read, keok, {&BdoUpdateTable::KeokBody()});
}

void BdoTakeCarried(TBdoKpo& card, const TBdoKpo& other) {
  BdoUpdateTable::TakeCarried(card, other, BdoUpdateTable::KpoBodies());
}
void BdoTakeCarried(TBdoKpok& card, const TBdoKpok& other) {
  // The tables follow the subtype of the card being filled; the other card's subtype is not
  // compared.
  BdoUpdateTable::TakeCarried(card, other, BdoUpdateTable::KpokBodies(card.Subtype));
}
void BdoTakeCarried(TBdoKeo& card, const TBdoKeo& other) {
  // The installation name stays unread after this call, since its row has no taker; it has to be
  // settled in another way before KeoUpdateJson is called.
  BdoUpdateTable::TakeCarried(card, other, {&BdoUpdateTable::KeoBody()});
}
void BdoTakeCarried(TBdoKeok& card, const TBdoKeok& other) {
  BdoUpdateTable::TakeCarried(card, other, {&BdoUpdateTable::KeokBody()});
}
void BdoTakeCarried(TBdoKeoGenerated& entry, const TBdoKeoGenerated& other) {
  BdoUpdateTable::TakeCarried(entry, other, {&BdoUpdateTable::KeoGeneratedBody()});
}
