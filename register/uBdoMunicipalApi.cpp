// The municipal cards in the register, sent through a borrowed TBdoApi.

#include "uBdoMunicipalApi.h"

#include "uAppText.h"
#include "uBdoCardBodies.h"
#include "uBdoEntries.h"
#include "uBdoMunicipalBodies.h"
#include "uBdoMunicipalReaders.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"
#include "uBdoTransport.h"
#include "uBdoUpdateBodies.h"

#include <optional>
#include <vector>

namespace {

// KpokBase, KpokDocuments and KeokBase are the stems that the request paths of the cards are
// joined from. They have to stay above KeokCard, which is built from KeokBase: constants in one
// source file are constructed from top to bottom, so a KeokCard placed higher would be built from
// a string that does not exist yet.
const QString KpokBase = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpok");
const QString KpokDocuments = QStringLiteral("/WasteRegister/DocumentService/v1/kpok");
const QString KeokBase = QStringLiteral("/WasteRegister/MunicipalWasteRecordCard/v1/Keok");

// The tail is appended as it stands, so it has to bring its own leading slash, as in "/delete".
QString KpokPath(const char* tail) { return KpokBase + QLatin1String(tail); }

// The plan and the saves name the subtype inside the last word:
// "create/plannedreceivecard", "update/approvedtransfercard".
QString SubtypePath(const char* head, TBdoKpokSubtype subtype) {
  // No separator is put between the parts, because the register expects them as one word.
  // "/create/planned", the subtype's word "receive" and "card" give KpokBase +
  // "/create/plannedreceivecard", so a head must end exactly where the subtype's word begins.
  return KpokBase + QLatin1String(head) + KpokSubtypePath(subtype) + QStringLiteral("card");
}

// Runs in the constructor's initialiser list, before the reference member is bound. A null pointer
// therefore ends in an exception and never in a reference to nothing.
TBdoApi& Required(TBdoApi* api) {
  if (!api)
    throw EArgumentNilException(QStringLiteral("Klient odpadów komunalnych wymaga klienta API BDO."));
  return *api;
}

// A failed check is raised before anything is sent.
void RaiseMunicipal(const TBdoValidationResult& result) {
  // Used by the KPOK checks, which answer with a result object. Only an error stops the write; a
  // result of another grade lets it go on, and its message is not passed on from here.
  if (result.IsError())
    throw EBdoError(result.Message);
}

// Used by the KEOK card checks, which answer with plain text: an empty text means the card passed,
// anything else is the message to raise.
void RaiseMunicipal(const QString& problem) {
  if (!problem.isEmpty())
    throw EBdoError(problem);
}

template <typename T> using TKeokEntryKind = TBdoEntryKind<T>;

// Describes the card that owns the entries. The list, create and delete calls of the four kinds
// all take this one description and differ only in the kind passed beside it.
const TBdoEntryCard KeokCard{KeokBase, "KeokId", true, "", "", "KeokCardInfo"};

// A kind ties one entry type to its path tail, its member names in the answer, its Polish title,
// its reader, its check and its body writer. The shared entry helpers get everything specific to
// the kind from here, so the forwarding methods below hold no logic. The values are matched by
// position and must keep this order.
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
  // An absent subtype stands for a list that takes none. The receiver's side thus makes one pass
  // without a subtype, while the sender's side makes two, receive first and transfer second, and
  // their cards follow each other in that order in the result.
  const std::vector<std::optional<TBdoKpokSubtype>> subtypes =
      asReceiver ? std::vector<std::optional<TBdoKpokSubtype>>{std::nullopt}
                 : std::vector<std::optional<TBdoKpokSubtype>>{bksReceive, bksTransfer};
  for (const std::optional<TBdoKpokSubtype>& subtype : subtypes) {
    const TBdoList<TBdoKpoForKeo> cards = CollectBdoPages<TBdoKpoForKeo>(
        {operation, api.ApiUrl({})},
        [&](int page, QList<TBdoKpoForKeo>& items) {
          // The body is built afresh for each page, since the page number is part of it.
          // CardSubtype is added only when this pass has a subtype.
          TBdoJsonObject body;
          body.AddObject("PaginationParameters", PaginationJson(page));
          body.AddBool("IsUsed", false);
          if (subtype)
            body.AddString("CardSubtype", KpokSubtypeCode(*subtype));
          JsonAddInt(body, "Year", year, true);
          const TBdoJson answer = api.SendJson(bhmPost, KpokPath(tail), JsonText(body), operation);
          // An answer that is not an array is raised instead of being read as an empty page, which
          // would look like the regular end of the list.
          if (!answer.is_array())
            throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
          for (const TBdoJson& item : answer) {
            if (!item.is_object())
              continue;
            // The request already asks for unused cards, but the flag is tested again on what came
            // back. A card without an id is dropped too, because an entry could not refer to it.
            const TBdoKpoForKeo card = KpokForKeoFromJson(item, asReceiver);
            if (!card.IsUsed && !card.KpoId.isEmpty())
              items << card;
          }
          // The step is judged by the number of elements in the answer, not by the cards kept. If
          // a full page loses two cards to the tests above, counting the kept ones would make it
          // look short, and the pages after it would never be asked for.
          return BdoBareArrayStep(static_cast<int>(answer.size()));
        },
        &TBdoKpoForKeo::KpoId);
    // The cards are taken over before the stop is looked at, so those read ahead of a failure
    // still reach the caller.
    out.Items << cards.Items;
    // The mark adds up over the passes: one capped subtype is enough to make the whole result
    // capped.
    out.Capped = out.Capped || cards.Capped;
    if (!cards.StoppedMessage().isEmpty()) {
      // The mark is saved around EndAs so that the ending taken from this pass cannot replace the
      // sum. With the receive pass capped and the transfer pass stopped but not capped, the sum is
      // true and stays true, where the last pass alone would give false.
      const bool capped = out.Capped;
      out.EndAs(cards);
      out.Capped = capped;
      // After a stop the remaining subtype is not asked for. The result is then partial and
      // carries the stop of the pass that failed.
      break;
    }
  }
  return out;
}

const QString KpokSaveOperation = QStringLiteral("Zapis karty przekazania odpadów komunalnych");
// Shared by both ways of generating a confirmation, for the id check as well as for the request,
// so their errors are worded alike.
const QString KpokConfirmationOperation = QStringLiteral("Wygenerowanie potwierdzenia");
const QString KeokSaveOperation = QStringLiteral("Zapis karty ewidencji odpadów komunalnych");

} // namespace

// ---------------------------------------------------------------------------
// The client

TBdoMunicipalApi::TBdoMunicipalApi(TBdoApi* api) : FApi(Required(api)) {}

// ---------------------------------------------------------------------------
// KPOK search and read

TBdoList<TBdoKpok> TBdoMunicipalApi::SearchKpok(TBdoCardRole role, const TBdoKpokFilter& filter) {
  // The role selects the path and is also handed to the body and to the reader, so all three have
  // to get the same value.
  const QString path = KpokBase + QLatin1Char('/') + CardRolePath(role) + QStringLiteral("/search");
  const QString operation = QStringLiteral("Wyszukiwanie kart przekazania odpadów komunalnych");
  return CollectBdoPages<TBdoKpok>(
      {operation, FApi.ApiUrl({})},
      [&](int page, QList<TBdoKpok>& items) {
        const TBdoJson answer = FApi.SendJson(bhmPost, path, SearchKpokPage(role, filter, page), operation);
        // Items are read with the subtype the filter asked for, so one search covers one subtype;
        // a caller who wants both has to search twice.
        return ReadPageItems(&answer, items, [&](const TBdoJson& item) {
          return KpokFromSearchItem(item, role, filter.Subtype);
        });
      },
      &TBdoKpok::KpokId);
}

// The status decides which read is used, so the caller must already know it, for instance from the
// search list.
TBdoKpok TBdoMunicipalApi::GetKpok(const QString& kpokId, TBdoCardStatus status, TBdoCardRole role) {
  const QString operation = QStringLiteral("Pobieranie karty przekazania odpadów komunalnych");
  const TBdoJson answer = GetCardByStatus(FApi, KpokBase, "KpokId", kpokId, status, role, operation);
  TBdoKpok kpok = KpokFromJson(BdoRecordAnswer(answer, operation), role);
  // The id found in the answer is settled against the one asked for, so that later writes with
  // this card have an id to go by.
  kpok.KpokId = BdoReadId(kpok.KpokId, kpokId, operation);
  return kpok;
}

// ---------------------------------------------------------------------------
// KPOK writes

QString TBdoMunicipalApi::PlanKpok(const TBdoKpok& kpok) {
  // False selects the rules for a card that is not approved yet; UpdatePlannedKpok uses the same
  // ones. The check comes before the body is built, so a rejected card costs no request.
  RaiseMunicipal(ValidateKpok(kpok, false));
  const TBdoJson answer = FApi.SendJson(bhmPost, SubtypePath("/create/planned", kpok.Subtype),
                                        KpokPlanJson(kpok), KpokSaveOperation);
  return CreatedBdoId(answer, "KpokId", KpokSaveOperation, "karty");
}

void TBdoMunicipalApi::UpdatePlannedKpok(const TBdoKpok& kpok) {
  // The check runs ahead of the id test, so a card failing both is reported with the message of
  // the check.
  RaiseMunicipal(ValidateKpok(kpok, false));
  TBdoApi::RequireId(kpok.KpokId, QStringLiteral("Zapis karty planowanej"), QStringLiteral("karty"));
  // The subtype of the card is part of the path, so it must be that of the stored card.
  // KpokUpdateJson serves four different writes, and its first argument tells it which body to
  // build; path and argument have to be changed together.
  FApi.SendCommand(bhmPut, SubtypePath("/update/planned", kpok.Subtype),
                   KpokUpdateJson(TBdoCardUpdate::Planned, kpok), QStringLiteral("Zapis karty planowanej"));
}

void TBdoMunicipalApi::UpdateApprovedKpok(const TBdoKpok& kpok) {
  // True selects the rules for an approved card, matching the Approved body and path used below.
  RaiseMunicipal(ValidateKpok(kpok, true));
  TBdoApi::RequireId(kpok.KpokId, QStringLiteral("Zapis karty zatwierdzonej"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, SubtypePath("/update/approved", kpok.Subtype),
                   KpokUpdateJson(TBdoCardUpdate::Approved, kpok),
                   QStringLiteral("Zapis karty zatwierdzonej"));
}

void TBdoMunicipalApi::DeleteKpok(const QString& kpokId) {
  // The id is required before the body is made, so a missing one is reported under the name of
  // this operation and no request goes out. The other calls that take only an id follow the same
  // order.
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

// Unlike GenerateConfirmation, which sends only the id, this takes the whole card: the carrier's
// request updates the approved card and generates the confirmation in one step. That is why it has
// a check of its own.
void TBdoMunicipalApi::GenerateConfirmationByCarrier(const TBdoKpok& source) {
  RaiseMunicipal(ValidateKpokCarrier(source));
  TBdoApi::RequireId(source.KpokId, KpokConfirmationOperation, QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/carrier/update/approved/generateconfirmation"),
                   KpokUpdateJson(TBdoCardUpdate::Carrier, source), KpokConfirmationOperation);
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
  // This body has just the id and the end of the collection, so it is put together here and not by
  // one of the card body writers.
  TBdoJsonObject body;
  JsonAddId(body, "KpokId", kpokId);
  JsonAddDateTime(body, "ReceiptEndingTime", receiptEndingTime);
  FApi.SendCommand(bhmPut, KpokPath("/status/transportconfirmation"), JsonText(body),
                   QStringLiteral("Potwierdzenie transportu"));
}

void TBdoMunicipalApi::ReviseKpok(const TBdoKpok& source) {
  // A rejected card being corrected has its own check and its own body kind; the rules of the
  // planned and approved updates are not applied here.
  RaiseMunicipal(ValidateKpokRevise(source));
  TBdoApi::RequireId(source.KpokId, QStringLiteral("Korekta karty odrzuconej"), QStringLiteral("karty"));
  FApi.SendCommand(bhmPut, KpokPath("/revise"), KpokUpdateJson(TBdoCardUpdate::Revise, source),
                   QStringLiteral("Korekta karty odrzuconej"));
}

// ---------------------------------------------------------------------------
// KPOK printouts

QByteArray TBdoMunicipalApi::PrintKpok(const QString& kpokId, TBdoKpokSubtype subtype) {
  // The subtype is a path segment of its own here, without the "card" ending used by the saves:
  // ".../kpok/receive/printingpage?KpokId=...". The confirmation printout below needs no subtype.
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
  // Spaces are removed before the length is measured, so " Ab " counts as two characters and gives
  // an empty list without a request.
  const QString text = TrimText(query);
  QList<TBdoCommune> out;
  if (text.size() < 3)
    return out;
  const QString operation = QStringLiteral("Wyszukiwanie gminy w BDO");
  // The text is typed by a user and may hold spaces or Polish letters, so it goes through
  // QueryValue before it becomes part of the address.
  const TBdoJson answer = FApi.SendJson(bhmGet,
                                        QStringLiteral("/WasteRegister/v1/Search/searchterytcommune?query=") +
                                            TBdoApi::QueryValue(text),
                                        {}, operation);
  for (const TBdoJson& item : BdoListAnswer(answer, operation))
    if (item.is_object()) {
      const TBdoCommune commune = CommuneFromJson(item);
      // A card refers to its commune by id, so a commune without one could not be used and is left
      // out.
      if (!commune.Id.isEmpty())
        out << commune;
    }
  return out;
}

// The name is only an extra for display, so an empty id, an answer that is not an object and an
// EBdoError all end in an empty text. Exceptions of other types still reach the caller.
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
  // The head is built once and reused for each page, with JsonPagedBody adding the page to it. A
  // year of zero or below leaves the Year member out, so the search is not narrowed to one year.
  TBdoJsonObject head;
  if (year > 0)
    JsonAddInt(head, "Year", year, false);
  const QString operation = QStringLiteral("Wyszukiwanie kart ewidencji odpadów komunalnych");
  return CollectBdoPages<TBdoKeok>(
      {operation, FApi.ApiUrl({})},
      [&](int page, QList<TBdoKeok>& items) {
        const TBdoJson answer = FApi.SendJson(bhmPost, KeokBase + QStringLiteral("/search"),
                                              JsonPagedBody(head, page, true), operation);
        return ReadPageItems(&answer, items, &KeokFromJson);
      },
      &TBdoKeok::KeokId);
}

TBdoKeok TBdoMunicipalApi::GetKeok(const QString& keokId) {
  const QString operation = QStringLiteral("Pobieranie karty ewidencji odpadów komunalnych");
  // The id ends up in the query string, so it is required before the address is built.
  TBdoApi::RequireId(keokId, operation, QStringLiteral("karty"));
  const TBdoJson answer =
      FApi.SendJson(bhmGet, KeokBase + QStringLiteral("?KeokId=") + TBdoApi::QueryId(keokId), {}, operation);
  TBdoKeok keok = KeokFromJson(BdoRecordAnswer(answer, operation));
  keok.KeokId = BdoReadId(keok.KeokId, keokId, operation);
  return keok;
}

// Checks the card, sends it, and returns a copy brought in line with what was sent plus the new
// id, which saves the caller a second read.
TBdoKeok TBdoMunicipalApi::CreateKeok(const TBdoKeok& keok) {
  RaiseMunicipal(ValidateKeok(keok));
  const TBdoJson answer = FApi.SendJson(bhmPost, KeokBase, KeokCreateJson(keok), KeokSaveOperation);
  // The card as the register keeps it: what the body sent.
  TBdoKeok created = keok;
  created.CommuneId = TrimText(keok.CommuneId);
  // A description counts only while its flag is set. With WasteCodeExtended false, a text left
  // over from earlier editing comes back empty; with it true, the text comes back trimmed. The
  // reclassification description follows the same rule.
  created.WasteCodeExtendedDescription =
      keok.WasteCodeExtended ? TrimText(keok.WasteCodeExtendedDescription) : QString();
  created.HazardousWasteReclassificationDescription =
      keok.HazardousWasteReclassification ? TrimText(keok.HazardousWasteReclassificationDescription)
                                          : QString();
  // The id in an object answer replaces whatever the copy brought along, even when it is empty, so
  // that case reaches the test below.
  if (answer.is_object())
    created.KeokId = NormalizeBdoId(JsonStr(answer, "KeokId"));
  // Status 0 marks an error that did not come from an HTTP status. The request has already been
  // sent by now, so the exception does not mean that nothing was written; repeating the create
  // blindly could leave a second card.
  if (NormalizeBdoId(created.KeokId).isEmpty())
    throw EBdoApiError(0, KeokSaveOperation + QStringLiteral(": BDO nie zwróciło identyfikatora karty."));
  return created;
}

void TBdoMunicipalApi::UpdateKeok(const TBdoKeok& keok) {
  RaiseMunicipal(ValidateKeok(keok));
  TBdoApi::RequireId(keok.KeokId, KeokSaveOperation, QStringLiteral("karty"));
  // Create, update and delete share the path KeokBase and are told apart only by the HTTP method,
  // so the method here is what makes this an update.
  FApi.SendCommand(bhmPut, KeokBase, KeokUpdateJson(keok), KeokSaveOperation);
}

void TBdoMunicipalApi::DeleteKeok(const QString& keokId) {
  TBdoApi::RequireId(keokId, QStringLiteral("Usunięcie karty ewidencji odpadów komunalnych"),
                     QStringLiteral("karty"));
  // The id travels in the body of the DELETE request, while the read of the same card puts it in
  // the query.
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
  // The card pointer may be null when the caller wants only the entries. KeokReadFromJson and the
  // KeokId member are passed along for the card shown beside the page, and they are the same for
  // all four kinds.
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
  // The check is not called here as it is in CreateKeok: it is part of the kind, next to the
  // reader and the body writer. A new rule for an entry therefore belongs in the kind's Validate
  // function.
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
  // Takes the id of the entry itself, not that of its card.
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
  // The tail and the flag belong together: false asks for both subtypes in turn and has the items
  // read from the sender's side.
  return KeokCompletedCards(FApi, "/receivercards/sender", year, false);
}

TBdoList<TBdoKpoForKeo> TBdoMunicipalApi::KpokForKeokAsReceiver(int year) {
  // With true the list is asked once, without CardSubtype, and the items are read from the
  // receiver's side.
  return KeokCompletedCards(FApi, "/sendercards/receiver", year, true);
}
