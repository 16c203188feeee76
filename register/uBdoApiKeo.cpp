// Waste record cards in the register: the cards, their five kinds of entries
// and the completed transfer cards an entry can be based on.

#include "uBdoApi.h"
#include "uBdoTransport.h"

#include "uAppText.h"
#include "uBdoCardBodies.h"
#include "uBdoEntries.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"
#include "uBdoUpdateBodies.h"

namespace {

// Turns calls on record cards and their entries into HTTP requests and reads the JSON answers back
// into typed records. Card calls build their requests directly, while entry calls pick one of five
// constant descriptors and pass it with KeoCard to shared templates, so the kinds differ mainly in
// their tables. Local checks and id checks come before the request in the card and entry updates,
// so a refused record costs no traffic. Lists go through CollectBdoPages, which calls a page
// reader with the page number to fetch. The constants depend on their order here: KeoBase has to
// be constructed before KeoCard copies it.
const QString KeoBase = QStringLiteral("/WasteRegister/WasteRecordCard/v1/Keo");

// The tail is read as Latin-1, so it may hold only plain path and query text; ids are appended by
// the callers through QueryId.
QString KeoPath(const char* tail) { return KeoBase + QLatin1String(tail); }

// The Keo checks report a problem as text, and an empty text means the record passed. The text
// itself becomes the exception's message, so it has to be readable for the user.
void RaiseKeoIf(const QString& problem) {
  if (!problem.isEmpty())
    throw EBdoError(problem);
}

template <typename T> using TKeoEntryKind = TBdoEntryKind<T>;

// The part of an entry request that is common to the five kinds. It is built from KeoBase during
// static initialisation, which follows the order of definition within a source file, so it must
// stay below that constant.
const TBdoEntryCard KeoCard{KeoBase, "KeoId", false, "/create", "/delete", "KeoDto"};

// Takes over the transfer card's number from the answer to a create. An answer without one leaves
// the entry's number as it was instead of blanking it.
void AcceptForwarded(TBdoKeoForwarded& entry, const TBdoJson& answer) {
  const QString number = JsonStr(answer, "KpoCardNumber");
  if (!number.isEmpty())
    entry.KpoCardNumber = number;
}

// The descriptors are filled by position: path segment, list container, id name, title, reader,
// check, body builder and an optional hook for the answer. Generated and excavated entries name a
// separate create body because their updates send a different one.
const TKeoEntryKind<TBdoKeoGenerated> Generated{
    "/KeoGenerated",       "GeneratedKeos",       "KeoGeneratedId",        u"Wytworzone odpady",
    &KeoGeneratedFromJson, &ValidateKeoGenerated, &KeoGeneratedCreateJson, nullptr};
const TKeoEntryKind<TBdoKeoExcavated> Excavated{
    "/KeoExcavated",       "ExcavatedKeos",       "KeoExcavatedId",        u"Wydobyte odpady",
    &KeoExcavatedFromJson, &ValidateKeoExcavated, &KeoExcavatedCreateJson, nullptr};
// The register's own container name, with the word repeated.
const TKeoEntryKind<TBdoKeoForwarded> Forwarded{
    "/KeoForwarded",       "ForwardedForwardedKeos", "KeoForwardedId",  u"Przekazane odpady",
    &KeoForwardedFromJson, &ValidateKeoForwarded,    &KeoForwardedJson, &AcceptForwarded};
// No hook is needed here, hence the null at the end; among the five kinds only the forwarded one
// adjusts the entry from the answer.
const TKeoEntryKind<TBdoKeoCollected> Collected{
    "/KeoCollected",       "CollectedKeos",       "KeoCollectedId",  u"Przyjęte odpady",
    &KeoCollectedFromJson, &ValidateKeoCollected, &KeoCollectedJson, nullptr};
const TKeoEntryKind<TBdoKeoTreated> Treated{
    "/KeoTreated",       "TreatedKeos",       "KeoTreatedId",  u"Przetwarzane odpady",
    &KeoTreatedFromJson, &ValidateKeoTreated, &KeoTreatedJson, nullptr};

// Fixes the card description, so that the public create methods differ only in the descriptor they
// pass.
template <typename T> T CreateEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const T& entry) {
  return CreateBdoEntry(api, KeoCard, kind, entry);
}

template <typename T>
void UpdateEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const T& entry, const QString& body) {
  // The check runs before the id test, so an entry failing both is reported with the check's text.
  // The body was already built by the caller, which means the update body builders also run on
  // entries that this check then refuses.
  RaiseKeoIf(kind.Check(entry));
  TBdoApi::RequireId(entry.Id, kind.SaveName(), QStringLiteral("wpisu"));
  api.SendCommand(bhmPut, kind.Path(KeoCard, "/update"), body, kind.SaveName());
}

template <typename T> void DeleteEntry(TBdoApi& api, const TKeoEntryKind<T>& kind, const QString& entryId) {
  DeleteBdoEntry(api, KeoCard, kind, entryId);
}

// The completed cards of one side, with the paging in the query. These lists
// take no year, so the year of the receipt's confirmation is kept here.
TBdoList<TBdoKpoForKeo> CompletedCards(TBdoApi& api, const QString& head, const QString& operation, int year,
                                       bool onlyUnused, bool asReceiver) {
  // The lambdas capture the arguments by reference, which holds because the pages are collected
  // before this function returns.
  return CollectBdoPages<TBdoKpoForKeo>(
      {operation, api.ApiUrl({})},
      [&](int page, QList<TBdoKpoForKeo>& items) {
        // The page number is glued straight onto head, so head must end with
        // "PaginationParameters.Page.Index=". For page 2 the query continues as
        // "Index=2&PaginationParameters.Page.Size=" and so on. The order is descending.
        QString path = head + QString::number(page) + QStringLiteral("&PaginationParameters.Page.Size=") +
                       QString::number(BdoPageSize) +
                       QStringLiteral("&PaginationParameters.Order.IsAscending=false");
        // Without the flag the parameter is left out, not sent as true: true would ask for used
        // cards only, while the caller wants both. The filter below tests IsUsed again, so a used
        // card in the answer is dropped even if the query did not exclude it.
        if (onlyUnused)
          path += QStringLiteral("&IsUsed=false");
        const TBdoJson answer = api.SendJson(bhmGet, path, {}, operation);
        return ReadPageItems(
            &answer, items, [&](const TBdoJson& item) { return KpoForKeoFromJson(item, asReceiver); },
            [&](const TBdoJson& item) {
              if (onlyUnused && JsonBool(item, "IsUsed"))
                return false;
              // A card without its receipt time is kept, its year not known.
              const QDateTime received = JsonDateTime(item, "ReceiveConfirmationTime");
              // A year of zero or less keeps cards of any year. With year 2024, a receipt on
              // 2023-12-31 is dropped, one on 2024-01-01 is kept, and a card whose time is missing
              // or unreadable is kept too, so callers can get cards whose year is still open.
              return year <= 0 || !received.isValid() || received.date().year() == year;
            });
      },
      &TBdoKpoForKeo::KpoId);
}

const QString KeoSaveOperation = QStringLiteral("Zapis karty ewidencji odpadów");

} // namespace

// ---------------------------------------------------------------------------
// Cards

TBdoList<TBdoKeo> TBdoApi::SearchKeo(int year) {
  TBdoJsonObject head;
  // A year of zero or less leaves the field out, so the search is not narrowed by year. The head
  // is built once and reused for the body of each page.
  if (year > 0)
    JsonAddInt(head, "Year", year, false);
  const QString operation = QStringLiteral("Wyszukiwanie kart ewidencji odpadów");
  return CollectBdoPages<TBdoKeo>(
      {operation, ApiUrl({})},
      [&](int page, QList<TBdoKeo>& items) {
        const TBdoJson answer =
            SendJson(bhmPost, KeoPath("/search"), JsonPagedBody(head, page, false), operation);
        return ReadPageItems(&answer, items, &KeoFromJson);
      },
      &TBdoKeo::KeoId);
}

TBdoKeo TBdoApi::GetKeo(const QString& keoId) {
  const QString operation = QStringLiteral("Pobieranie karty ewidencji odpadów");
  RequireId(keoId, operation, QStringLiteral("karty"));
  // The id is normalised and escaped for the query; RequireId above has already stopped an empty
  // one, which would otherwise ask for no particular card.
  const TBdoJson answer = SendJson(bhmGet, KeoPath("/card?KeoId=") + QueryId(keoId), {}, operation);
  TBdoKeo keo = KeoFromJson(BdoRecordAnswer(answer, operation));
  // The id is settled from the answer's and the requested one, so the record returned can be
  // passed on to UpdateKeo or DeleteKeo, which refuse an empty id.
  keo.KeoId = BdoReadId(keo.KeoId, keoId, operation);
  return keo;
}

TBdoKeo TBdoApi::CreateKeo(const TBdoKeo& keo) {
  RaiseKeoIf(ValidateKeo(keo));
  const TBdoJson answer = SendJson(bhmPost, KeoPath("/create"), KeoCreateJson(keo), KeoSaveOperation);
  // Called only for its exception when the answer has no id; the returned value is not needed. The
  // POST has already succeeded by then, so this error does not prove that no card was created, and
  // a blind retry could add a second one.
  CreatedBdoId(answer, "KeoId", KeoSaveOperation, "karty");
  TBdoKeo created = KeoFromJson(answer);
  // The answer wins where it has a value, and the sent card only fills gaps. A code sent as
  // "150101" and missing from the answer thus still shows in the returned card.
  if (created.WasteCode.isEmpty())
    created.WasteCode = keo.WasteCode;
  if (created.WasteCodeDescription.isEmpty())
    created.WasteCodeDescription = keo.WasteCodeDescription;
  // The answer has no installation name: the card holds the one sent, known.
  if (created.InstallationName.isEmpty())
    created.InstallationName = TrimText(keo.InstallationName);
  // Done even when the name sent was blank: the field then counts as known to be empty, not as
  // unread.
  created.Unread.remove(QStringLiteral("InstallationName"));
  return created;
}

void TBdoApi::UpdateKeo(const TBdoKeo& keo) {
  // Checks the content first and the id second, both before the request. A card that was never
  // created in the register has no id and stops at the second step.
  RaiseKeoIf(ValidateKeo(keo));
  RequireId(keo.KeoId, KeoSaveOperation, QStringLiteral("karty"));
  SendCommand(bhmPut, KeoPath("/update"), KeoUpdateJson(keo), KeoSaveOperation);
}

void TBdoApi::DeleteKeo(const QString& keoId) {
  RequireId(keoId, QStringLiteral("Usunięcie karty ewidencji odpadów"), QStringLiteral("karty"));
  // The id travels in a JSON body although the method is DELETE, so the transport has to send
  // bodies with that method as well.
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", keoId);
  SendCommand(bhmDelete, KeoPath("/delete"), JsonText(body),
              QStringLiteral("Usunięcie karty ewidencji odpadów"));
}

QByteArray TBdoApi::PrintKeo(const QString& keoId) {
  // Printouts belong to the document service, outside KeoBase, so the path is written out in full
  // instead of going through KeoPath.
  return GetDocument(QStringLiteral("/WasteRegister/DocumentService/v1/keo/printingpage?KeoId=") +
                         QueryId(keoId),
                     QStringLiteral("Wydruk karty ewidencji odpadów"));
}

// ---------------------------------------------------------------------------
// Entries

TBdoList<TBdoKeoGenerated> TBdoApi::KeoGenerated(const QString& keoId, TBdoCardRead<TBdoKeo>* card) {
  // The descriptor decides path, container and reader. A null card is passed on unchanged and
  // means the caller wants the entries alone.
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

TBdoKeoGenerated TBdoApi::GetKeoGenerated(const QString& entryId) {
  const QString operation = QStringLiteral("Pobieranie wpisu karty ewidencji odpadów");
  RequireId(entryId, operation, QStringLiteral("wpisu"));
  const TBdoJson answer =
      SendJson(bhmGet, KeoPath("/KeoGenerated/card?KeoGeneratedId=") + QueryId(entryId), {}, operation);
  // Bound by reference, so the answer is kept in a named local for as long as the record is read.
  // The entry reader takes the card's id as a separate argument; with no list around it, the id
  // comes from the record's own KeoId.
  const TBdoJson& read = BdoRecordAnswer(answer, operation);
  TBdoKeoGenerated entry = KeoGeneratedFromJson(read, JsonStr(read, "KeoId"));
  entry.Id = BdoReadId(entry.Id, entryId, operation);
  return entry;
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
  // Only generated and excavated entries can be updated through this class. The other three kinds
  // offer create and delete, so changing one means deleting it and creating it anew.
  UpdateEntry(*this, Generated, entry, KeoGeneratedUpdateJson(entry));
}
void TBdoApi::UpdateKeoExcavated(const TBdoKeoExcavated& entry) {
  UpdateEntry(*this, Excavated, entry, KeoExcavatedUpdateJson(entry));
}

void TBdoApi::DeleteKeoGenerated(const QString& entryId) { DeleteEntry(*this, Generated, entryId); }
void TBdoApi::DeleteKeoExcavated(const QString& entryId) { DeleteEntry(*this, Excavated, entryId); }
void TBdoApi::DeleteKeoForwarded(const QString& entryId) { DeleteEntry(*this, Forwarded, entryId); }
void TBdoApi::DeleteKeoCollected(const QString& entryId) { DeleteEntry(*this, Collected, entryId); }
void TBdoApi::DeleteKeoTreated(const QString& entryId) { DeleteEntry(*this, Treated, entryId); }

// ---------------------------------------------------------------------------
// Completed transfer cards

TBdoList<TBdoKpoForKeo> TBdoApi::KpoForKeo(int year, bool onlyUnused) {
  // The final false makes KpoForKeoFromJson read the items from the sender's side. It must agree
  // with the path, which is the sender's list.
  return CompletedCards(*this,
                        QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/receivercards/sender"
                                       "?PaginationParameters.Page.Index="),
                        QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów"), year,
                        onlyUnused, false);
}

TBdoList<TBdoKpoForKeo> TBdoApi::KpoForKeoAsReceiver(int year, bool onlyUnused) {
  // The mirror of KpoForKeo: path and flag change together, since the flag alone would only alter
  // how the same cards are read.
  return CompletedCards(*this,
                        QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/sendercards/receiver"
                                       "?PaginationParameters.Page.Index="),
                        QStringLiteral("Pobieranie przejętych kart przekazania odpadów"), year, onlyUnused,
                        true);
}
