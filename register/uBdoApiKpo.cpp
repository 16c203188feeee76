// Waste transfer cards in the register: search, read, the writes of the card's
// life cycle and the printouts.

#include "uBdoApi.h"

#include "uAppText.h"

#include <QDate>
#include <QStringList>
#include <QTime>

namespace {

const QString KpoBase = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo");
const QString KpoDocuments = QStringLiteral("/WasteRegister/DocumentService/v1/kpo");

QString KpoPath(const char* tail) { return KpoBase + QLatin1String(tail); }

// A failed check is raised before anything is sent.
void Raise(const TBdoValidationResult& result) {
  if (result.IsError())
    throw EBdoError(result.Message);
}

void RaiseIf(bool failed, const QString& message) {
  if (failed)
    throw EBdoError(message);
}

// The two places, in the order the register expects, where a role seeks the
// names of the other parties.
std::pair<const char*, const char*> SearchInMembers(TBdoCardRole role) {
  switch (role) {
  case bcrReceiver: return {"SearchInCarriers", "SearchInSenders"};
  case bcrCarrier: return {"SearchInSenders", "SearchInReceivers"};
  case bcrSender: break;
  }
  return {"SearchInCarriers", "SearchInReceivers"};
}

const QString SearchOperation = QStringLiteral("Wyszukiwanie kart przekazania odpadów");
const QString ConfirmationOperation = QStringLiteral("Wygenerowanie potwierdzenia");

} // namespace

// ---------------------------------------------------------------------------
// What both kinds of transfer cards share

void AddCardSearchFilter(TBdoJsonObject& body, const QString& counterpartyName,
                         const QString& cardNumber, const QString& wasteText,
                         TBdoCardStatuses statuses) {
  JsonAddText(body, "Name", TrimText(counterpartyName));
  JsonAddText(body, "CardNumber", TrimText(cardNumber));
  JsonAddText(body, "WasteCodeAndDescription", TrimText(wasteText));
  QStringList codes;
  for (int status = bcsPlanned; status <= bcsWithdrawn; ++status)
    if (statuses.Contains(static_cast<TBdoCardStatus>(status)))
      codes << CardStatusCode(static_cast<TBdoCardStatus>(status));
  if (!codes.isEmpty())
    body.AddString("CardStatusCodeNames", codes.join(QLatin1Char(';')));
}

void AddCardSearchYear(TBdoJsonObject& body, int year) {
  body.AddBool("TransportDateRange", year > 0);
  if (year > 0) {
    JsonAddDateTime(body, "TransportDateFrom", QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
    JsonAddDateTime(body, "TransportDateTo",
                    QDateTime(QDate(year, 12, 31), QTime(23, 59, 59, 0), Qt::LocalTime));
  }
  body.AddBool("ReceiveConfirmationDateRange", false);
}

QString CardStatusPath(TBdoCardStatus status) {
  switch (status) {
  case bcsPlanned: return QStringLiteral("planned");
  case bcsApproved: return QStringLiteral("approved");
  case bcsConfirmationGenerated: return QStringLiteral("confirmationgenerated");
  case bcsReceiveConfirmation: return QStringLiteral("receiveconfirmed");
  case bcsTransportConfirmation: return QStringLiteral("transportconfirmation");
  case bcsRejected: return QStringLiteral("rejected");
  case bcsWithdrawn: return QStringLiteral("withdrawn");
  case bcsUnknown: break;
  }
  return {};
}

int CardCompanyType(TBdoCardRole role) {
  switch (role) {
  case bcrCarrier: return 1;
  case bcrReceiver: return 2;
  case bcrSender: break;
  }
  return 0;
}

TBdoJson GetCardByStatus(TBdoApi& api, const QString& base, const char* idName, const QString& id,
                         TBdoCardStatus status, TBdoCardRole role, const QString& operation) {
  const QString word = CardStatusPath(status);
  RaiseIf(word.isEmpty(), operation + QStringLiteral(": nieznany status karty - odśwież listę kart."));
  const QString path = base + QLatin1Char('/') + word + QStringLiteral("/card?") + QLatin1String(idName) +
                       QLatin1Char('=') + TBdoApi::QueryId(id) + QStringLiteral("&CompanyType=") +
                       QString::number(CardCompanyType(role));
  const TBdoHttpResponse response = api.Send(bhmGet, path, {});
  if (response.StatusCode == 404)
    throw EBdoApiError(404, operation +
                                QStringLiteral(": karta nie ma już w BDO statusu „%1” - jej status mógł się "
                                               "zmienić. Odśwież listę i otwórz kartę ponownie. (HTTP 404)")
                                    .arg(CardStatusName(status)));
  return TBdoApi::ParseBody(response, operation);
}

QString CardIdJson(std::string_view idMember, const QString& id) {
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  return JsonText(body);
}

namespace {

// The names of the reasons, then the user's remark after a full stop.
template <typename E, typename TName>
QString ReasonsRemarks(TBdoSet<E> reasons, int last, TName name, const QString& remarks) {
  QStringList names;
  for (int reason = 0; reason <= last; ++reason)
    if (reasons.Contains(static_cast<E>(reason)))
      names << name(static_cast<E>(reason));
  QString text = names.join(QStringLiteral("; "));
  const QString own = TrimText(remarks);
  if (!own.isEmpty())
    text = text.isEmpty() ? own : text + QStringLiteral(". ") + own;
  return text;
}

} // namespace

QString WithdrawRemarks(TBdoWithdrawReasons reasons, const QString& remarks) {
  return ReasonsRemarks(reasons, bwrCancellation, &WithdrawReasonName, remarks);
}

QString RejectRemarks(const TBdoRejection& rejection) {
  // The register's reject body has only "Remarks": the correct mass and code
  // would be lost anywhere else, so they follow their reasons there.
  return ReasonsRemarks(rejection.Reasons, brrWasteCode, [&](TBdoRejectReason reason) {
    QString text = RejectReasonName(reason);
    const QString code = TrimText(rejection.WasteCode);
    if (reason == brrMass)
      text += QStringLiteral(" (właściwa masa: ") + FormatBdoMass(rejection.Mass, true) + QLatin1Char(')');
    else if (reason == brrWasteCode && !code.isEmpty())
      text += QStringLiteral(" (właściwy kod odpadu: ") + code + QLatin1Char(')');
    return text;
  }, rejection.Remarks);
}

QString CardWithdrawJson(std::string_view idMember, const QString& id, TBdoWithdrawReasons reasons,
                         const QString& remarks) {
  RaiseIf(reasons.IsEmpty(), QStringLiteral("Zaznacz powód wycofania karty."));
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddText(body, "Remarks", WithdrawRemarks(reasons, remarks));
  JsonAddBool(body, "IsWithdrawnReasonMistake", reasons.Contains(bwrMistake));
  JsonAddBool(body, "IsWithdrawnReasonMalfunction", reasons.Contains(bwrMalfunction));
  JsonAddBool(body, "IsWithdrawnReasonCancellation", reasons.Contains(bwrCancellation));
  return JsonText(body);
}

QString CardRejectJson(std::string_view idMember, const QString& id, const TBdoRejection& rejection) {
  Raise(ValidateRejection(rejection));
  const bool byCode = rejection.Reasons.Contains(brrWasteCode);
  const bool byMass = rejection.Reasons.Contains(brrMass);
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddText(body, "Remarks", RejectRemarks(rejection));
  JsonAddBool(body, "IsRejectionReasonMass", byMass);
  JsonAddBool(body, "IsRejectionReasonVehicle", rejection.Reasons.Contains(brrVehicle));
  JsonAddBool(body, "IsRejectionReasonBadCompany", rejection.Reasons.Contains(brrBadCompany));
  JsonAddBool(body, "IsRejectionReasonWasteCode", byCode);
  JsonAddInt(body, "RejectionReasonWasteCodeId", byCode ? rejection.WasteCodeId : 0, true);
  if (byMass)
    JsonAddMass(body, "RejectionReasonMass", rejection.Mass);
  else
    body.AddNull("RejectionReasonMass");
  return JsonText(body);
}

QString CardConfirmReceiveJson(std::string_view idMember, const QString& id, double correctedMass,
                               const QString& remarks) {
  Raise(ValidateConfirmReceive(correctedMass));
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddMass(body, "CorrectedWasteMass", correctedMass);
  JsonAddText(body, "Remarks", TrimText(remarks));
  return JsonText(body);
}

void AddRealTransportDateAndTime(TBdoJsonObject& body, const QDateTime& real) {
  if (!real.isValid()) {
    body.AddNull("RealTransportDate");
    body.AddNull("RealTransportTime");
    return;
  }
  const QDateTime local = real.toLocalTime();
  JsonAddDateTime(body, "RealTransportDate", QDateTime(local.date(), QTime(0, 0), Qt::LocalTime));
  body.AddString("RealTransportTime", local.time().toString(QStringLiteral("HH:mm")));
}

TBdoTransportKinds TransportKindsFromJson(const TBdoJson& object) {
  TBdoTransportKinds kinds;
  const std::pair<const char*, TBdoTransportKind> members[] = {
      {"IsRoadTransport", btkRoad},   {"IsRailTransport", btkRail}, {"IsWaterTransport", btkWater},
      {"IsAirTransport", btkAir},     {"IsOtherTransport", btkOther}};
  for (const auto& [name, kind] : members)
    if (JsonBool(object, name))
      kinds.Include(kind);
  return kinds;
}

int CardTransportYear(const QDateTime& real, const QDateTime& planned) {
  if (real.isValid())
    return real.date().year();
  if (planned.isValid())
    return planned.date().year();
  return 0;
}

// ---------------------------------------------------------------------------
// Bodies and readers

QString KpoJson(const TBdoKpo& source, bool approved) {
  const TBdoKpo kpo = NormalizeKpo(source);
  TBdoJsonObject body;
  if (!IsNewKpo(kpo))
    JsonAddId(body, "KpoId", kpo.KpoId);
  if (!approved) {
    JsonAddId(body, "CarrierCompanyId", kpo.CarrierCompanyId);
    JsonAddId(body, "ReceiverCompanyId", kpo.ReceiverCompanyId);
    JsonAddId(body, "ReceiverEupId", kpo.ReceiverEupId);
  }
  JsonAddInt(body, "WasteCodeId", kpo.WasteCodeId, false);
  JsonAddText(body, "VehicleRegNumber", kpo.VehicleRegNumber);
  JsonAddMass(body, "WasteMass", kpo.WasteMass);
  if (approved) {
    JsonAddDateTime(body, "PlannedTransportTime", kpo.PlannedTransportTime);
    JsonAddDateTime(body, "RealTransportTime", kpo.RealTransportTime);
  } else {
    JsonAddDateTime(body, "PlannedTransportTime", kpo.PlannedTransportTime);
  }
  JsonAddInt(body, "WasteProcessId", kpo.WasteProcessId, true);
  // The approved card's save names the certificate "CertificateNumber"; the
  // longer name goes beside it for a register that knows it.
  if (approved)
    JsonAddText(body, "CertificateNumber", kpo.CertificateNumberAndBoxNumbers);
  JsonAddText(body, "CertificateNumberAndBoxNumbers", kpo.CertificateNumberAndBoxNumbers);
  JsonAddText(body, "AdditionalInfo", kpo.AdditionalInfo);
  AddWasteDescriptions(body, kpo);
  JsonAddBool(body, "IsWasteGenerating", kpo.IsWasteGenerating);
  JsonAddText(body, "WasteGeneratedTerytPk", kpo.WasteGeneratedTerytPk);
  JsonAddText(body, "WasteGeneratingAdditionalInfo", kpo.WasteGeneratingAdditionalInfo);
  JsonAddTransportKinds(body, kpo.TransportKinds, kpo.OtherTransportDescription);
  return JsonText(body);
}

QString KpoIdJson(const QString& kpoId) { return CardIdJson("KpoId", kpoId); }

QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  TBdoJsonObject body;
  body.AddObject("PaginationParameters", PaginationJson(page));
  const bool byName = !TrimText(filter.CounterpartyName).isEmpty();
  const auto [first, second] = SearchInMembers(role);
  body.AddBool(first, byName);
  body.AddBool(second, byName);
  AddCardSearchFilter(body, filter.CounterpartyName, filter.CardNumber, filter.WasteText,
                      filter.Statuses);
  AddCardSearchYear(body, filter.Year);
  return JsonText(body);
}

TBdoKpo KpoFromSearchItem(const TBdoJson& item, TBdoCardRole role) {
  TBdoKpo kpo;
  kpo.Role = role;
  kpo.KpoId = NormalizeBdoId(JsonStr(item, "KpoId"));
  ReadCardSearchItem(kpo, item);
  kpo.LastModifiedAt = JsonDateTime(item, "KpoLastModifiedAt");
  return kpo;
}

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
  return kpo;
}

// ---------------------------------------------------------------------------
// Search and read

TBdoKpoPage TBdoApi::SearchKpo(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  const QString path = KpoBase + QLatin1Char('/') + CardRolePath(role) + QStringLiteral("/search");
  const TBdoJson answer = SendJson(bhmPost, path, SearchKpoPage(role, filter, page), SearchOperation);
  const TBdoPage found = ReadBdoPage(&answer, SearchOperation);
  TBdoKpoPage result;
  result.PageNumber = JsonInt(answer, "PageNumber");
  result.TotalPages = JsonInt(answer, "TotalPagesNumber");
  result.TotalCount = JsonInt(answer, "TotalResultNumber");
  if (found.Items)
    for (const TBdoJson& item : *found.Items)
      if (item.is_object())
        result.Items << KpoFromSearchItem(item, role);
  if (!found.HasNextPage)
    result.TotalPages = result.PageNumber;
  return result;
}

TBdoList<TBdoKpo> TBdoApi::SearchAllKpo(TBdoCardRole role, const TBdoKpoFilter& filter) {
  return CollectBdoPages<TBdoKpo>(SearchOperation, [&](int page, QList<TBdoKpo>& items) {
    const TBdoKpoPage found = SearchKpo(role, filter, page);
    items << found.Items;
    return found.HasNextPage() && !found.Items.isEmpty();
  });
}

TBdoKpo TBdoApi::GetKpo(const QString& kpoId, TBdoCardStatus status, TBdoCardRole role) {
  const QString operation = QStringLiteral("Pobieranie karty przekazania odpadów");
  const TBdoJson answer = GetCardByStatus(*this, KpoBase, "KpoId", kpoId, status, role, operation);
  TBdoKpo kpo = KpoFromJson(BdoRecordAnswer(answer, operation), role);
  kpo.KpoId = BdoReadId(kpo.KpoId, kpoId, operation);
  return kpo;
}

// ---------------------------------------------------------------------------
// Writes

QString TBdoApi::PlanKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, false));
  const QString operation = QStringLiteral("Zapis karty przekazania odpadów");
  const TBdoJson answer = SendJson(bhmPost, KpoPath("/create/plannedcard"), KpoJson(kpo, false), operation);
  const QString id = answer.is_object() ? NormalizeBdoId(JsonStr(answer, "KpoId")) : QString();
  if (id.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": BDO nie zwróciło identyfikatora karty."));
  return id;
}

void TBdoApi::UpdatePlannedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, false));
  SendCommand(bhmPut, KpoPath("/update/plannedcard"), KpoJson(kpo, false),
              QStringLiteral("Zapis karty planowanej"));
}

void TBdoApi::UpdateApprovedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, true));
  SendCommand(bhmPut, KpoPath("/update/approvedcard"), KpoJson(kpo, true),
              QStringLiteral("Zapis karty zatwierdzonej"));
}

void TBdoApi::DeleteKpo(const QString& kpoId) {
  SendCommand(bhmDelete, KpoPath("/delete"), KpoIdJson(kpoId), QStringLiteral("Usunięcie karty planowanej"));
}

void TBdoApi::ApproveKpo(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/approve"), KpoIdJson(kpoId), QStringLiteral("Zatwierdzenie karty"));
}

void TBdoApi::GenerateConfirmation(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/generateconfirmation"), KpoIdJson(kpoId), ConfirmationOperation);
}

void TBdoApi::GenerateConfirmationByCarrier(const TBdoKpo& source) {
  Raise(ValidateKpoCarrier(source));
  const TBdoKpo kpo = NormalizeKpo(source);
  SendCommand(bhmPut, KpoPath("/carrier/update/approved/generateconfirmation"), CardCarrierJson("KpoId", kpo.KpoId, kpo),
              ConfirmationOperation);
}

void TBdoApi::WithdrawKpo(const QString& kpoId, TBdoWithdrawReasons reasons, const QString& remarks) {
  SendCommand(bhmPut, KpoPath("/withdrawn"), CardWithdrawJson("KpoId", kpoId, reasons, remarks),
              QStringLiteral("Wycofanie karty"));
}

void TBdoApi::RejectKpo(const QString& kpoId, const TBdoRejection& rejection) {
  SendCommand(bhmPut, KpoPath("/reject"), CardRejectJson("KpoId", kpoId, rejection),
              QStringLiteral("Odrzucenie karty"));
}

void TBdoApi::ConfirmReceive(const QString& kpoId, double correctedMass, const QString& remarks) {
  SendCommand(bhmPut, KpoPath("/assign/receiveconfirmation"),
              CardConfirmReceiveJson("KpoId", kpoId, correctedMass, remarks),
              QStringLiteral("Potwierdzenie przejęcia odpadów"));
}

void TBdoApi::ConfirmTransport(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/status/transportconfirmation"), KpoIdJson(kpoId),
              QStringLiteral("Potwierdzenie transportu"));
}

void TBdoApi::ReviseKpo(const TBdoKpo& source) {
  const TBdoKpo kpo = NormalizeKpo(source);
  RaiseIf(kpo.WasteCodeId < 1, QStringLiteral("Wybierz kod odpadu."));
  RaiseIf(!(kpo.WasteMass > 0),
          QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera."));
  SendCommand(bhmPut, KpoPath("/revise"), CardReviseJson("KpoId", kpo.KpoId, kpo),
              QStringLiteral("Korekta karty odrzuconej"));
}

// ---------------------------------------------------------------------------
// Printouts

QByteArray TBdoApi::PrintKpo(const QString& kpoId) {
  return GetDocument(KpoDocuments + QStringLiteral("/printingpage?KpoId=") + QueryId(kpoId),
                     QStringLiteral("Wydruk karty przekazania odpadów"));
}

QByteArray TBdoApi::PrintKpoConfirmation(const QString& kpoId) {
  return GetDocument(KpoDocuments + QStringLiteral("/confirmation?KpoId=") + QueryId(kpoId),
                     QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów"));
}
