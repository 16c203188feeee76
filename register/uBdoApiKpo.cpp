// Waste transfer cards in the register: search, read, the writes of the card's
// life cycle and the printouts.

#include "uBdoApi.h"

#include "uAppText.h"

#include <QDate>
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

int YearOf(const QDateTime& real, const QDateTime& planned) {
  if (real.isValid())
    return real.date().year();
  if (planned.isValid())
    return planned.date().year();
  return 0;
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

// The "ex" code and the changed hazardous status, each flag with its description.
void AddWasteDescriptions(TBdoJsonObject& body, const TBdoKpo& kpo) {
  JsonAddBool(body, "WasteCodeExtended", kpo.WasteCodeExtended);
  JsonAddText(body, "WasteCodeExtendedDescription", kpo.WasteCodeExtendedDescription);
  JsonAddBool(body, "HazardousWasteReclassification", kpo.HazardousWasteReclassification);
  JsonAddText(body, "HazardousWasteReclassificationDescription",
              kpo.HazardousWasteReclassificationDescription);
}

void ReadWasteDescriptions(TBdoKpo& kpo, const TBdoJson& object) {
  kpo.WasteCodeExtended = JsonBool(object, "WasteCodeExtended");
  kpo.WasteCodeExtendedDescription = JsonStr(object, "WasteCodeExtendedDescription");
  kpo.HazardousWasteReclassification = JsonBool(object, "HazardousWasteReclassification");
  kpo.HazardousWasteReclassificationDescription =
      JsonStr(object, "HazardousWasteReclassificationDescription");
}

const QString SearchOperation = QStringLiteral("Wyszukiwanie kart przekazania odpadów");
const QString ConfirmationOperation = QStringLiteral("Wygenerowanie potwierdzenia");

} // namespace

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
  if (approved)
    JsonAddDateTime(body, "RealTransportTime", kpo.RealTransportTime);
  else
    JsonAddDateTime(body, "PlannedTransportTime", kpo.PlannedTransportTime);
  JsonAddInt(body, "WasteProcessId", kpo.WasteProcessId, true);
  JsonAddText(body, "CertificateNumberAndBoxNumbers", kpo.CertificateNumberAndBoxNumbers);
  JsonAddText(body, "AdditionalInfo", kpo.AdditionalInfo);
  AddWasteDescriptions(body, kpo);
  JsonAddBool(body, "IsWasteGenerating", kpo.IsWasteGenerating);
  JsonAddText(body, "WasteGeneratedTerytPk", kpo.WasteGeneratedTerytPk);
  JsonAddText(body, "WasteGeneratingAdditionalInfo", kpo.WasteGeneratingAdditionalInfo);
  JsonAddTransportKinds(body, kpo.TransportKinds, kpo.OtherTransportDescription);
  return JsonText(body);
}

QString KpoIdJson(const QString& kpoId) {
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpoId);
  return JsonText(body);
}

QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  TBdoJsonObject pageObject;
  pageObject.AddInt("Index", page < 2 ? 1 : page);
  pageObject.AddInt("Size", BdoPageSize);
  TBdoJsonObject order;
  order.AddBool("IsAscending", false);
  order.AddString("OrderColumn", u"Default");
  TBdoJsonObject pagination;
  pagination.AddObject("Page", pageObject);
  pagination.AddObject("Order", order);

  TBdoJsonObject body;
  body.AddObject("PaginationParameters", pagination);
  const QString name = TrimText(filter.CounterpartyName);
  const auto [first, second] = SearchInMembers(role);
  body.AddBool(first, !name.isEmpty());
  body.AddBool(second, !name.isEmpty());
  JsonAddText(body, "Name", name);
  JsonAddText(body, "CardNumber", TrimText(filter.CardNumber));
  JsonAddText(body, "WasteCodeAndDescription", TrimText(filter.WasteText));
  TBdoJsonArray statuses;
  for (int status = bcsPlanned; status <= bcsWithdrawn; ++status)
    if (filter.Statuses.Contains(static_cast<TBdoCardStatus>(status)))
      statuses.AddString(CardStatusCode(static_cast<TBdoCardStatus>(status)));
  body.AddArray("CardStatusCodeNames", statuses);
  body.AddBool("TransportDateRange", filter.Year > 0);
  if (filter.Year > 0) {
    JsonAddDateTime(body, "TransportDateFrom",
                    QDateTime(QDate(filter.Year, 1, 1), QTime(0, 0), Qt::LocalTime));
    JsonAddDateTime(body, "TransportDateTo",
                    QDateTime(QDate(filter.Year, 12, 31), QTime(23, 59, 59, 0), Qt::LocalTime));
  }
  body.AddBool("ReceiveConfirmationDateRange", false);
  return JsonText(body);
}

TBdoKpo KpoFromSearchItem(const TBdoJson& item, TBdoCardRole role) {
  TBdoKpo kpo;
  kpo.Role = role;
  kpo.KpoId = NormalizeBdoId(JsonStr(item, "KpoId"));
  kpo.CardNumber = JsonStr(item, "CardNumber");
  kpo.Status = CardStatusFromCode(JsonStr(item, "CardStatusCodeName"));
  kpo.StatusText = JsonStr(item, "CardStatus");
  kpo.WasteCode = JsonStr(item, "WasteCode");
  kpo.WasteCodeDescription = JsonStr(item, "WasteCodeDescription");
  kpo.VehicleRegNumber = JsonStr(item, "VehicleRegNumber");
  kpo.PlannedTransportTime = JsonDateTime(item, "PlannedTransportTime");
  kpo.RealTransportTime = JsonDateTime(item, "RealTransportTime");
  kpo.ReceiveConfirmationTime = JsonDateTime(item, "ReceiveConfirmationTime");
  kpo.SenderName = JsonStr(item, "SenderName");
  if (kpo.SenderName.isEmpty())
    kpo.SenderName = JsonStr(item, "SenderFirstNameAndLastName");
  kpo.ReceiverName = JsonStr(item, "ReceiverName");
  if (kpo.ReceiverName.isEmpty())
    kpo.ReceiverName = JsonStr(item, "ReceiverFirstAndLastName");
  kpo.LastModifiedAt = JsonDateTime(item, "KpoLastModifiedAt");
  ReadWasteDescriptions(kpo, item);
  kpo.Year = YearOf(kpo.RealTransportTime, kpo.PlannedTransportTime);
  return kpo;
}

TBdoKpo KpoFromJson(const TBdoJson& object, TBdoCardRole role) {
  TBdoKpo kpo;
  kpo.Role = role;
  if (!object.is_object())
    return kpo;
  kpo.KpoId = NormalizeBdoId(JsonStr(object, "KpoId"));
  kpo.Year = JsonInt(object, "Year");
  kpo.CardNumber = JsonStr(object, "CardNumber");
  kpo.Status = CardStatusFromCode(JsonStr(object, "CardStatusCodeName"));
  kpo.StatusText = JsonStr(object, "CardStatus");
  kpo.SenderCompanyId = NormalizeBdoId(JsonStr(object, "SenderCompanyId"));
  kpo.SenderEupId = NormalizeBdoId(JsonStr(object, "SenderEupId"));
  kpo.CarrierCompanyId = NormalizeBdoId(JsonStr(object, "CarrierCompanyId"));
  kpo.ReceiverCompanyId = NormalizeBdoId(JsonStr(object, "ReceiverCompanyId"));
  kpo.ReceiverEupId = NormalizeBdoId(JsonStr(object, "ReceiverEupId"));
  kpo.WasteCodeId = JsonInt(object, "WasteCodeId");
  kpo.WasteMass = RoundBdoMass(JsonFloat(object, "WasteMass"));
  kpo.CorrectedWasteMass = RoundBdoMass(JsonFloat(object, "CorrectedWasteMass"));
  kpo.PlannedTransportTime = JsonDateTime(object, "PlannedTransportTime");
  kpo.RealTransportTime = JsonDateTime(object, "RealTransportTime");
  kpo.ReceiveConfirmationTime = JsonDateTime(object, "ReceiveConfirmationTime");
  kpo.VehicleRegNumber = JsonStr(object, "VehicleRegNumber");
  kpo.WasteProcessId = JsonInt(object, "WasteProcessId");
  kpo.CertificateNumberAndBoxNumbers = JsonStr(object, "CertificateNumberAndBoxNumbers");
  kpo.AdditionalInfo = JsonStr(object, "AdditionalInfo");
  kpo.Remarks = JsonStr(object, "Remarks");
  kpo.RejectionRemark = JsonStr(object, "RejectionRemark");
  ReadWasteDescriptions(kpo, object);
  kpo.IsWasteGenerating = JsonBool(object, "IsWasteGenerating");
  kpo.WasteGeneratedTerytPk = JsonStr(object, "WasteGeneratedTerytPk");
  kpo.WasteGeneratingAdditionalInfo = JsonStr(object, "WasteGeneratingAdditionalInfo");
  kpo.TransportKinds = TransportKindsFromJson(object);
  kpo.OtherTransportDescription = JsonStr(object, "OtherTransportDescription");
  return kpo;
}

// ---------------------------------------------------------------------------
// Search and read

TBdoKpoPage TBdoApi::SearchKpo(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  const QString path = KpoBase + QLatin1Char('/') + CardRolePath(role) + QStringLiteral("/search");
  const TBdoJson answer = SendJson(bhmPost, path, SearchKpoPage(role, filter, page), SearchOperation);
  TBdoKpoPage result;
  if (!answer.is_object())
    return result;
  result.PageNumber = JsonInt(answer, "PageNumber");
  result.TotalPages = JsonInt(answer, "TotalPagesNumber");
  result.TotalCount = JsonInt(answer, "TotalResultNumber");
  if (const TBdoJson* items = JsonArrayValue(answer, "Items"))
    for (const TBdoJson& item : *items)
      if (item.is_object())
        result.Items << KpoFromSearchItem(item, role);
  if (!JsonBool(answer, "HasNextPage"))
    result.TotalPages = result.PageNumber;
  return result;
}

TBdoList<TBdoKpo> TBdoApi::SearchAllKpo(TBdoCardRole role, const TBdoKpoFilter& filter) {
  return CollectBdoPages<TBdoKpo>([&](int page, QList<TBdoKpo>& items) {
    const TBdoKpoPage found = SearchKpo(role, filter, page);
    items << found.Items;
    return found.HasNextPage() && !found.Items.isEmpty();
  });
}

TBdoKpo TBdoApi::GetKpo(const QString& kpoId, TBdoCardRole role) {
  const TBdoJson answer = SendJson(bhmGet, KpoBase + QStringLiteral("?kpoId=") + QueryId(kpoId), {},
                                   QStringLiteral("Pobieranie karty przekazania odpadów"));
  return KpoFromJson(answer, role);
}

// ---------------------------------------------------------------------------
// Writes

QString TBdoApi::PlanKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, false));
  const QString operation = QStringLiteral("Zapis karty przekazania odpadów");
  const TBdoJson answer = SendJson(bhmPost, KpoBase, KpoJson(kpo, false), operation);
  const QString id = answer.is_object() ? NormalizeBdoId(JsonStr(answer, "KpoId")) : QString();
  if (id.isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": BDO nie zwróciło identyfikatora karty."));
  return id;
}

void TBdoApi::UpdatePlannedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, false));
  SendCommand(bhmPut, KpoPath("/planned"), KpoJson(kpo, false),
              QStringLiteral("Zapis karty planowanej"));
}

void TBdoApi::UpdateApprovedKpo(const TBdoKpo& kpo) {
  Raise(ValidateKpo(kpo, true));
  SendCommand(bhmPut, KpoPath("/approved"), KpoJson(kpo, true),
              QStringLiteral("Zapis karty zatwierdzonej"));
}

void TBdoApi::DeleteKpo(const QString& kpoId) {
  SendCommand(bhmDelete, KpoBase, KpoIdJson(kpoId), QStringLiteral("Usunięcie karty planowanej"));
}

void TBdoApi::ApproveKpo(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/approve"), KpoIdJson(kpoId), QStringLiteral("Zatwierdzenie karty"));
}

void TBdoApi::GenerateConfirmation(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/generateconfirmation"), KpoIdJson(kpoId), ConfirmationOperation);
}

void TBdoApi::GenerateConfirmationByCarrier(const TBdoKpo& source) {
  const TBdoKpo kpo = NormalizeKpo(source);
  RaiseIf(!kpo.RealTransportTime.isValid(),
          QStringLiteral("Podaj rzeczywistą datę i godzinę rozpoczęcia transportu."));
  RaiseIf(kpo.TransportKinds.IsEmpty(), QStringLiteral("Zaznacz rodzaj środka transportu."));
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpo.KpoId);
  JsonAddDateTime(body, "RealTransportTime", kpo.RealTransportTime);
  JsonAddText(body, "VehicleRegNumber", kpo.VehicleRegNumber);
  JsonAddTransportKinds(body, kpo.TransportKinds, kpo.OtherTransportDescription);
  SendCommand(bhmPut, KpoPath("/generateconfirmation/carrier"), JsonText(body),
              ConfirmationOperation);
}

void TBdoApi::WithdrawKpo(const QString& kpoId, TBdoWithdrawReasons reasons) {
  RaiseIf(reasons.IsEmpty(), QStringLiteral("Zaznacz powód wycofania karty."));
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpoId);
  JsonAddBool(body, "IsWithdrawnReasonMistake", reasons.Contains(bwrMistake));
  JsonAddBool(body, "IsWithdrawnReasonMalfunction", reasons.Contains(bwrMalfunction));
  JsonAddBool(body, "IsWithdrawnReasonCancellation", reasons.Contains(bwrCancellation));
  SendCommand(bhmPut, KpoPath("/withdraw"), JsonText(body), QStringLiteral("Wycofanie karty"));
}

void TBdoApi::RejectKpo(const QString& kpoId, const TBdoRejection& rejection) {
  Raise(ValidateRejection(rejection));
  const bool byCode = rejection.Reasons.Contains(brrWasteCode);
  const bool byMass = rejection.Reasons.Contains(brrMass);
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpoId);
  JsonAddBool(body, "IsRejectionReasonMass", byMass);
  JsonAddBool(body, "IsRejectionReasonVehicle", rejection.Reasons.Contains(brrVehicle));
  JsonAddBool(body, "IsRejectionReasonBadCompany", rejection.Reasons.Contains(brrBadCompany));
  JsonAddBool(body, "IsRejectionReasonWasteCode", byCode);
  JsonAddInt(body, "RejectionReasonWasteCodeId", byCode ? rejection.WasteCodeId : 0, true);
  if (byMass)
    JsonAddMass(body, "RejectionReasonMass", rejection.Mass);
  else
    body.AddNull("RejectionReasonMass");
  SendCommand(bhmPut, KpoPath("/reject"), JsonText(body), QStringLiteral("Odrzucenie karty"));
}

void TBdoApi::ConfirmReceive(const QString& kpoId, double correctedMass, const QString& remarks) {
  Raise(ValidateConfirmReceive(correctedMass));
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpoId);
  JsonAddMass(body, "CorrectedWasteMass", correctedMass);
  JsonAddText(body, "Remarks", TrimText(remarks));
  SendCommand(bhmPut, KpoPath("/confirmReceive"), JsonText(body),
              QStringLiteral("Potwierdzenie przejęcia odpadów"));
}

void TBdoApi::ConfirmTransport(const QString& kpoId) {
  SendCommand(bhmPut, KpoPath("/confirmTransport"), KpoIdJson(kpoId),
              QStringLiteral("Potwierdzenie transportu"));
}

void TBdoApi::ReviseKpo(const TBdoKpo& source) {
  const TBdoKpo kpo = NormalizeKpo(source);
  RaiseIf(kpo.WasteCodeId < 1, QStringLiteral("Wybierz kod odpadu."));
  RaiseIf(!(kpo.WasteMass > 0),
          QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera."));
  TBdoJsonObject body;
  JsonAddId(body, "KpoId", kpo.KpoId);
  JsonAddInt(body, "WasteCodeId", kpo.WasteCodeId, false);
  JsonAddMass(body, "WasteMass", kpo.WasteMass);
  AddWasteDescriptions(body, kpo);
  SendCommand(bhmPut, KpoPath("/revise"), JsonText(body), QStringLiteral("Korekta karty odrzuconej"));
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
