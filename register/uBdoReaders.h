#pragma once
// The readers of the register's answers: the checks that an answer has the
// shape its operation expects, and the records read from dictionaries,
// companies, places of business, transfer cards and record cards. Member
// names match ignoring case; a missing member reads as empty.

#include "uBdo.h"
#include "uBdoJson.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <string_view>

// ---------------------------------------------------------------------------
// The shape of an answer

// The answer of a read of one record; an answer that is no object (null
// included) raises EBdoApiError with status 0 and the operation's
// "nieoczekiwanym formacie" text, so it never reads as an empty record.
const TBdoJson& BdoRecordAnswer(const TBdoJson& answer, const QString& operation);
// The items of an answer that is a list; an answer that is no list raises as
// above, so it never reads as a complete empty list.
const TBdoJson& BdoListAnswer(const TBdoJson& answer, const QString& operation);
// The id of a record read by its id: the normalised `askedId` when the answer
// leaves the id out (`readId` empty); an answer that names another record
// raises as above.
QString BdoReadId(const QString& readId, const QString& askedId, const QString& operation);

// The normalised id member of a create's answer. An answer without it would
// let the next save create the record again, so it raises EBdoApiError with
// status 0 and "<operation>: BDO nie zwróciło identyfikatora <what>.".
QString CreatedBdoId(const TBdoJson& answer, std::string_view member, const QString& operation,
                     const char* what);

// One record for each item of an answer list that is an object.
template <typename T, typename F> QList<T> ObjectsOf(const TBdoJson& list, F read) {
  QList<T> out;
  for (const TBdoJson& item : list)
    if (item.is_object())
      out << read(item);
  return out;
}

// ---------------------------------------------------------------------------
// Dictionaries, companies and places

TBdoWasteCode WasteCodeFromJson(const TBdoJson& item);
TBdoWasteProcess WasteProcessFromJson(const TBdoJson& item);
TBdoCompany CompanyFromJson(const TBdoJson& object);
TBdoEup EupFromJson(const TBdoJson& item);
// One place for each item that is an object, in answer order; nullptr gives none.
QList<TBdoEup> EupsFromJson(const TBdoJson* array);

// ---------------------------------------------------------------------------
// What transfer cards of both kinds (waste and municipal waste) read alike

TBdoTransportKinds TransportKindsFromJson(const TBdoJson& object);
// The year of the real start of transport, else of the planned one; 0 without both.
int CardTransportYear(const QDateTime& real, const QDateTime& planned);

template <typename TCard> void ReadWasteDescriptions(TCard& card, const TBdoJson& object) {
  card.WasteCodeExtended = JsonBool(object, "WasteCodeExtended");
  card.WasteCodeExtendedDescription = JsonStr(object, "WasteCodeExtendedDescription");
  card.HazardousWasteReclassification = JsonBool(object, "HazardousWasteReclassification");
  card.HazardousWasteReclassificationDescription =
      JsonStr(object, "HazardousWasteReclassificationDescription");
}

// The members of a search item that both kinds of cards name alike (the
// names of natural persons stand in for empty party names).
template <typename TCard> void ReadCardSearchItem(TCard& card, const TBdoJson& item) {
  card.CardNumber = JsonStr(item, "CardNumber");
  card.Status = CardStatusFromCode(JsonStr(item, "CardStatusCodeName"));
  card.StatusText = JsonStr(item, "CardStatus");
  card.WasteCode = JsonStr(item, "WasteCode");
  card.WasteCodeDescription = JsonStr(item, "WasteCodeDescription");
  card.VehicleRegNumber = JsonStr(item, "VehicleRegNumber");
  card.PlannedTransportTime = JsonDateTime(item, "PlannedTransportTime");
  card.RealTransportTime = JsonDateTime(item, "RealTransportTime");
  card.ReceiveConfirmationTime = JsonDateTime(item, "ReceiveConfirmationTime");
  card.SenderName = JsonStr(item, "SenderName");
  if (card.SenderName.isEmpty())
    card.SenderName = JsonStr(item, "SenderFirstNameAndLastName");
  card.ReceiverName = JsonStr(item, "ReceiverName");
  if (card.ReceiverName.isEmpty())
    card.ReceiverName = JsonStr(item, "ReceiverFirstAndLastName");
  ReadWasteDescriptions(card, item);
  card.Year = CardTransportYear(card.RealTransportTime, card.PlannedTransportTime);
}

// The members of one card's read that both kinds of cards name alike.
template <typename TCard> void ReadCardFields(TCard& card, const TBdoJson& object) {
  card.Year = JsonInt(object, "Year");
  card.CardNumber = JsonStr(object, "CardNumber");
  card.Status = CardStatusFromCode(JsonStr(object, "CardStatusCodeName"));
  card.StatusText = JsonStr(object, "CardStatus");
  card.SenderCompanyId = NormalizeBdoId(JsonStr(object, "SenderCompanyId"));
  card.SenderEupId = NormalizeBdoId(JsonStr(object, "SenderEupId"));
  card.CarrierCompanyId = NormalizeBdoId(JsonStr(object, "CarrierCompanyId"));
  card.ReceiverCompanyId = NormalizeBdoId(JsonStr(object, "ReceiverCompanyId"));
  card.ReceiverEupId = NormalizeBdoId(JsonStr(object, "ReceiverEupId"));
  card.WasteCodeId = JsonInt(object, "WasteCodeId");
  card.WasteMass = RoundBdoMass(JsonFloat(object, "WasteMass"));
  card.CorrectedWasteMass = RoundBdoMass(JsonOptionalFloat(object, "CorrectedWasteMass"));
  card.PlannedTransportTime = JsonDateTime(object, "PlannedTransportTime");
  card.RealTransportTime = JsonDateTime(object, "RealTransportTime");
  card.ReceiveConfirmationTime = JsonDateTime(object, "ReceiveConfirmationTime");
  card.VehicleRegNumber = JsonStr(object, "VehicleRegNumber");
  card.AdditionalInfo = JsonStr(object, "AdditionalInfo");
  card.Remarks = JsonStr(object, "Remarks");
  ReadWasteDescriptions(card, object);
  card.TransportKinds = TransportKindsFromJson(object);
  card.OtherTransportDescription = JsonStr(object, "OtherTransportDescription");
}

// ---------------------------------------------------------------------------
// Waste transfer cards

// One item of a search answer.
TBdoKpo KpoFromSearchItem(const TBdoJson& item, TBdoCardRole role);
// The card as one card's read answers it.
TBdoKpo KpoFromJson(const TBdoJson& object, TBdoCardRole role);

// The identifier member `name`, normalized as every id the register sends.
QString BdoIdMember(const TBdoJson& item, std::string_view name);

// ---------------------------------------------------------------------------
// Waste record cards

TBdoKeo KeoFromJson(const TBdoJson& object);
// The card beside an entry list ("KeoDto"); a null value is no card.
TBdoCardRead<TBdoKeo> KeoReadFromJson(const TBdoJson& object);
// Entry readers: one page item of the card `keoId`.
TBdoKeoGenerated KeoGeneratedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoExcavated KeoExcavatedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoForwarded KeoForwardedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoCollected KeoCollectedFromJson(const TBdoJson& item, const QString& keoId);
TBdoKeoTreated KeoTreatedFromJson(const TBdoJson& item, const QString& keoId);
// A completed card; asReceiver names the sender, otherwise the receiver.
TBdoKpoForKeo KpoForKeoFromJson(const TBdoJson& item, bool asReceiver);
// What record cards of both kinds read alike: the kind of a treated entry from
// its flags (member names match ignoring case, so both spellings the register
// uses for preparation for re-use are read), and a completed card offered to
// an entry, its id from `idMember` and, as receiver, the sender's name from
// `senderNameMember` (otherwise the receiver's name).
TBdoTreatmentKind TreatmentKindFromJson(const TBdoJson& item);
TBdoKpoForKeo CompletedCardFromJson(const TBdoJson& item, std::string_view idMember,
                                    std::string_view senderNameMember, bool asReceiver);
