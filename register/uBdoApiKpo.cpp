// Waste transfer cards in the register: search, read, the writes of the card's
// life cycle and the printouts.

#include "uBdoApi.h"
#include "uBdoTransport.h"

#include "uBdoCardBodies.h"
#include "uBdoPaging.h"
#include "uBdoPaths.h"
#include "uBdoReaders.h"
#include "uBdoUpdateBodies.h"

namespace {

// Carries a transfer card through its life cycle by sending one request per step and leaves the
// card's state to the register. Writes that send a whole card validate it first, then require its
// id unless the card is new; steps on an existing card need just the id and the data of that step.
// Reading a card depends on its status, because the status is part of the path, so callers bring
// the status they last saw and must refresh when it is out of date. Searching works page by page,
// and SearchAllKpo is built on the single-page search.
const QString KpoBase = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo");
const QString KpoDocuments = QStringLiteral("/WasteRegister/DocumentService/v1/kpo");

QString KpoPath(const char* tail) { return KpoBase + QLatin1String(tail); }

// A failed check is raised before anything is sent.
void Raise(const TBdoValidationResult& result) {
  // Only an error stops the write. The message of any other result is dropped here, so a caller
  // wanting to show it has to run the validation itself.
  if (result.IsError())
    throw EBdoError(result.Message);
}

void RaiseIf(bool failed, const QString& message) {
  if (failed)
    throw EBdoError(message);
}

// Shared by the page search and the full search, so that a failure reads the same from either.
const QString SearchOperation = QStringLiteral("Wyszukiwanie kart przekazania odpadów");
const QString ConfirmationOperation = QStringLiteral("Wygenerowanie potwierdzenia");

} // namespace

// ---------------------------------------------------------------------------
// Reads per status

TBdoJson GetCardByStatus(TBdoApi& api, const QString& base, const char* idName, const QString& id,
                         TBdoCardStatus status, TBdoCardRole role, const QString& operation) {
  // Both refusals come before the request: an empty id first, then a status with no path word,
  // which could not form a valid address.
  TBdoApi::RequireId(id, operation, QStringLiteral("karty"));
  const QString word = CardStatusPath(status);
  RaiseIf(word.isEmpty(), operation + QStringLiteral(": nieznany status karty - odśwież listę kart."));
  // Base and id name are parameters so that another kind of card can use the same read. The role
  // is sent as a number in CompanyType, next to the status word in the path.
  const QString path = base + QLatin1Char('/') + word + QStringLiteral("/card?") + QLatin1String(idName) +
                       QLatin1Char('=') + TBdoApi::QueryId(id) + QStringLiteral("&CompanyType=") +
                       QString::number(CardCompanyType(role));
  // Uses Send instead of SendJson because the raw status is needed: a 404 gets its own explanation
  // here, and other answers go on to ParseBody with the usual operation text.
  const TBdoHttpResponse response = api.Send(bhmGet, path, {});
  if (response.StatusCode == 404)
    throw EBdoApiError(404, operation +
                                QStringLiteral(": karta nie ma już w BDO statusu „%1” - jej status mógł się "
                                               "zmienić. Odśwież listę i otwórz kartę ponownie. (HTTP 404)")
                                    .arg(CardStatusName(status)));
  return TBdoApi::ParseBody(response, operation);
}

// ---------------------------------------------------------------------------
// Search and read

TBdoKpoPage TBdoApi::SearchKpo(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  // The role selects the path and also goes into the body and the item reader, so the three must
  // be given the same one.
  const QString path = KpoBase + QLatin1Char('/') + CardRolePath(role) + QStringLiteral("/search");
  const TBdoJson answer = SendJson(bhmPost, path, SearchKpoPage(role, filter, page), SearchOperation);
  // Works on the answer in place, so the answer has to outlive the loop over the found items
  // below.
  const TBdoPage found = ReadBdoPage(&answer, SearchOperation);
  TBdoKpoPage result;
  result.PageNumber = JsonInt(answer, "PageNumber");
  result.TotalPages = JsonInt(answer, "TotalPagesNumber");
  result.TotalCount = JsonInt(answer, "TotalResultNumber");
  result.Step = found.Step();
  // A page without a list gives no items instead of failing, and list elements that are not
  // objects are skipped, so Items can be shorter than the counters suggest.
  if (found.Items)
    for (const TBdoJson& item : *found.Items)
      if (item.is_object())
        result.Items << KpoFromSearchItem(item, role);
  // "HasNextPage" decides where the page says it, otherwise its counters.
  const int base = LearntBdoPageBase(ApiUrl({})) == 0 ? 0 : 1;
  // Makes PageNumber < TotalPages a reliable test for a next page. On page 2 of a claimed 5 with
  // nothing more on offer, TotalPages becomes 2; on page 2 of a claimed 2 with more on offer, it
  // becomes 3. It is therefore not always the real number of pages, and can be 0 for a single page
  // numbered 0.
  if (!BdoPageOffersMore(result.Step, base, page - base + 1))
    result.TotalPages = result.PageNumber;
  else if (result.TotalPages <= result.PageNumber)
    result.TotalPages = result.PageNumber + 1;
  return result;
}

TBdoList<TBdoKpo> TBdoApi::SearchAllKpo(TBdoCardRole role, const TBdoKpoFilter& filter) {
  return CollectBdoPages<TBdoKpo>(
      {SearchOperation, ApiUrl({})},
      [&](int page, QList<TBdoKpo>& items) {
        // The collector is steered by the page's Step, not by the adjusted TotalPages, which
        // serves callers that show one page at a time.
        const TBdoKpoPage found = SearchKpo(role, filter, page);
        items << found.Items;
        return found.Step;
      },
      &TBdoKpo::KpoId);
}

TBdoKpo TBdoApi::GetKpo(const QString& kpoId, TBdoCardStatus status, TBdoCardRole role) {
  const QString operation = QStringLiteral("Pobieranie karty przekazania odpadów");
  // The status must be the card's current one. If it changed since the list was read, this raises
  // the 404 error that asks for a refresh, and no other status is tried.
  const TBdoJson answer = GetCardByStatus(*this, KpoBase, "KpoId", kpoId, status, role, operation);
  TBdoKpo kpo = KpoFromJson(BdoRecordAnswer(answer, operation), role);
  kpo.KpoId = BdoReadId(kpo.KpoId, kpoId, operation);
  return kpo;
}

// ---------------------------------------------------------------------------
// Writes

QString TBdoApi::PlanKpo(const TBdoKpo& kpo) {
  // False selects the rules for a planned card; UpdateApprovedKpo passes true for those of an
  // approved one.
  Raise(ValidateKpo(kpo, false));
  const QString operation = QStringLiteral("Zapis karty przekazania odpadów");
  const TBdoJson answer = SendJson(bhmPost, KpoPath("/create/plannedcard"), KpoPlanJson(kpo), operation);
  // An answer that is not an object is treated like one without an id. The error comes after a
  // successful POST, so the card may exist in the register all the same; refresh the list before
  // planning it again.
  const QString id = answer.is_object() ? NormalizeBdoId(JsonStr(answer, "KpoId")) : QString();
  if (id.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": BDO nie zwróciło identyfikatora karty."));
  return id;
}

void TBdoApi::UpdatePlannedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, false));
  RequireId(kpo.KpoId, QStringLiteral("Zapis karty planowanej"), QStringLiteral("karty"));
  // The enumerator picks the body layout and has to match the path, as the planned, approved,
  // carrier and revise updates share one builder.
  SendCommand(bhmPut, KpoPath("/update/plannedcard"), KpoUpdateJson(TBdoCardUpdate::Planned, kpo),
              QStringLiteral("Zapis karty planowanej"));
}

void TBdoApi::UpdateApprovedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, true));
  RequireId(kpo.KpoId, QStringLiteral("Zapis karty zatwierdzonej"), QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/update/approvedcard"), KpoUpdateJson(TBdoCardUpdate::Approved, kpo),
              QStringLiteral("Zapis karty zatwierdzonej"));
}

void TBdoApi::DeleteKpo(const QString& kpoId) {
  // Only the id is checked. Whether the card's status still permits the step is decided by the
  // register, whose refusal comes back as an exception.
  RequireId(kpoId, QStringLiteral("Usunięcie karty planowanej"), QStringLiteral("karty"));
  SendCommand(bhmDelete, KpoPath("/delete"), KpoIdJson(kpoId), QStringLiteral("Usunięcie karty planowanej"));
}

void TBdoApi::ApproveKpo(const QString& kpoId) {
  RequireId(kpoId, QStringLiteral("Zatwierdzenie karty"), QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/approve"), KpoIdJson(kpoId), QStringLiteral("Zatwierdzenie karty"));
}

void TBdoApi::GenerateConfirmation(const QString& kpoId) {
  RequireId(kpoId, ConfirmationOperation, QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/generateconfirmation"), KpoIdJson(kpoId), ConfirmationOperation);
}

void TBdoApi::GenerateConfirmationByCarrier(const TBdoKpo& source) {
  // Unlike GenerateConfirmation, this sends card data along with the request, so it has its own
  // check. The operation text is the same for both.
  Raise(ValidateKpoCarrier(source));
  RequireId(source.KpoId, ConfirmationOperation, QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/carrier/update/approved/generateconfirmation"),
              KpoUpdateJson(TBdoCardUpdate::Carrier, source), ConfirmationOperation);
}

void TBdoApi::WithdrawKpo(const QString& kpoId, TBdoWithdrawReasons reasons, const QString& remarks) {
  RequireId(kpoId, QStringLiteral("Wycofanie karty"), QStringLiteral("karty"));
  // Reasons and remarks are handed to the body builder as given; the id's field name is passed
  // because the builder is not tied to one kind of card.
  SendCommand(bhmPut, KpoPath("/withdrawn"), CardWithdrawJson("KpoId", kpoId, reasons, remarks),
              QStringLiteral("Wycofanie karty"));
}

void TBdoApi::RejectKpo(const QString& kpoId, const TBdoRejection& rejection) {
  RequireId(kpoId, QStringLiteral("Odrzucenie karty"), QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/reject"), CardRejectJson("KpoId", kpoId, rejection),
              QStringLiteral("Odrzucenie karty"));
}

void TBdoApi::ConfirmReceive(const QString& kpoId, double correctedMass, const QString& remarks) {
  RequireId(kpoId, QStringLiteral("Potwierdzenie przejęcia odpadów"), QStringLiteral("karty"));
  // The mass goes to the builder unchanged, with no range check in this method.
  SendCommand(bhmPut, KpoPath("/assign/receiveconfirmation"),
              CardConfirmReceiveJson("KpoId", kpoId, correctedMass, remarks),
              QStringLiteral("Potwierdzenie przejęcia odpadów"));
}

void TBdoApi::ConfirmTransport(const QString& kpoId) {
  RequireId(kpoId, QStringLiteral("Potwierdzenie transportu"), QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/status/transportconfirmation"), KpoIdJson(kpoId),
              QStringLiteral("Potwierdzenie transportu"));
}

void TBdoApi::ReviseKpo(const TBdoKpo& source) {
  // A rejected card has its own rules, separate from ValidateKpo, and they are applied before the
  // id is required.
  Raise(ValidateKpoRevise(source));
  RequireId(source.KpoId, QStringLiteral("Korekta karty odrzuconej"), QStringLiteral("karty"));
  SendCommand(bhmPut, KpoPath("/revise"), KpoUpdateJson(TBdoCardUpdate::Revise, source),
              QStringLiteral("Korekta karty odrzuconej"));
}

// ---------------------------------------------------------------------------
// Printouts

QByteArray TBdoApi::PrintKpo(const QString& kpoId) {
  // The answer's body is turned into bytes by GetDocument, so the caller gets either a PDF or an
  // HTML page and has to tell them apart by content.
  return GetDocument(KpoDocuments + QStringLiteral("/printingpage?KpoId=") + QueryId(kpoId),
                     QStringLiteral("Wydruk karty przekazania odpadów"));
}

QByteArray TBdoApi::PrintKpoConfirmation(const QString& kpoId) {
  return GetDocument(KpoDocuments + QStringLiteral("/confirmation?KpoId=") + QueryId(kpoId),
                     QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów"));
}
