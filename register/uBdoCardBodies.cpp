/*
 * Builds the JSON request bodies for searching, withdrawing, rejecting and confirming transfer
 * cards, and for creating record card entries. Each body is filled member by member in a
 * TBdoJsonObject and turned into text by JsonText; nothing is sent from here. Builders shared by
 * both kinds of transfer card take the id's member name as an argument. The decision bodies check
 * their input first and throw EBdoError, while the entry bodies run no check of their own.
 */
#include "uBdoCardBodies.h"

#include "uAppText.h"

#include <QDate>
#include <QStringList>
#include <QTime>

namespace {

// A failed check is raised before anything is sent.
void RaiseBody(const TBdoValidationResult& result) {
  // Only an error stops the body; any other result lets it be built.
  if (result.IsError())
    throw EBdoError(result.Message);
}

// The two places, in the order the register expects, where a role seeks the
// names of the other parties.
std::pair<const char*, const char*> SearchInMembers(TBdoCardRole role) {
  // A role does not search its own side: a carrier looks among senders and receivers. The sender
  // shares the final return with any value outside the enumeration.
  switch (role) {
  case bcrReceiver: return {"SearchInCarriers", "SearchInSenders"};
  case bcrCarrier: return {"SearchInSenders", "SearchInReceivers"};
  case bcrSender: break;
  }
  return {"SearchInCarriers", "SearchInReceivers"};
}

} // namespace

void AddTrimmedText(TBdoJsonObject& body, std::string_view name, const QString& text) {
  // Trimming comes before the emptiness test in JsonAddText, so a text of blanks is sent as null
  // and not as an empty string.
  JsonAddText(body, name, TrimText(text));
}

// ---------------------------------------------------------------------------
// What transfer cards of both kinds share

void AddCardSearchFilter(TBdoJsonObject& body, const QString& counterpartyName, const QString& cardNumber,
                         const QString& wasteText, TBdoCardStatuses statuses) {
  JsonAddText(body, "Name", TrimText(counterpartyName));
  JsonAddText(body, "CardNumber", TrimText(cardNumber));
  JsonAddText(body, "WasteCodeAndDescription", TrimText(wasteText));
  QStringList codes;
  // The loop walks the numeric values from bcsPlanned to bcsWithdrawn, so a status numbered
  // outside that range would never reach the filter.
  for (int status = bcsPlanned; status <= bcsWithdrawn; ++status)
    if (statuses.Contains(static_cast<TBdoCardStatus>(status)))
      codes << CardStatusCode(static_cast<TBdoCardStatus>(status));
  if (!codes.isEmpty())
    body.AddString("CardStatusCodeNames", codes.join(QLatin1Char(';')));
}

void AddCardSearchYear(TBdoJsonObject& body, int year) {
  // Year 0 means no limit: the flag goes out false and both bounds are left out.
  body.AddBool("TransportDateRange", year > 0);
  if (year > 0) {
    // Both bounds are local times, and each is written with the offset valid on its own day.
    JsonAddDateTime(body, "TransportDateFrom", QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
    JsonAddDateTime(body, "TransportDateTo",
                    QDateTime(QDate(year, 12, 31), QTime(23, 59, 59, 0), Qt::LocalTime));
  }
  body.AddBool("ReceiveConfirmationDateRange", false);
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
  // Reasons A and B with the remark "x" give "A; B. x". Without reasons the remark stands alone,
  // and without a remark no full stop is added. `last` must be the highest reason, or those above
  // it are dropped from the text.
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
  return ReasonsRemarks(
      rejection.Reasons, brrWasteCode,
      [&](TBdoRejectReason reason) {
        // Called for ticked reasons only, so a mass or code left in the record without its reason
        // is not mentioned. A ticked code reason with a blank code keeps its plain name, without
        // brackets.
        QString text = RejectReasonName(reason);
        const QString code = TrimText(rejection.WasteCode);
        if (reason == brrMass)
          text +=
              QStringLiteral(" (właściwa masa: ") + FormatBdoMass(rejection.Mass, true) + QLatin1Char(')');
        else if (reason == brrWasteCode && !code.isEmpty())
          text += QStringLiteral(" (właściwy kod odpadu: ") + code + QLatin1Char(')');
        return text;
      },
      rejection.Remarks);
}

QString CardWithdrawJson(std::string_view idMember, const QString& id, TBdoWithdrawReasons reasons,
                         const QString& remarks) {
  // Without this check the body could go out with all three reason flags false.
  if (reasons.IsEmpty())
    throw EBdoError(QStringLiteral("Zaznacz powód wycofania karty."));
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddText(body, "Remarks", WithdrawRemarks(reasons, remarks));
  JsonAddBool(body, "IsWithdrawnReasonMistake", reasons.Contains(bwrMistake));
  JsonAddBool(body, "IsWithdrawnReasonMalfunction", reasons.Contains(bwrMalfunction));
  JsonAddBool(body, "IsWithdrawnReasonCancellation", reasons.Contains(bwrCancellation));
  return JsonText(body);
}

QString CardRejectJson(std::string_view idMember, const QString& id, const TBdoRejection& rejection) {
  RaiseBody(ValidateRejection(rejection));
  // These two decide both the flag and the value that belongs to it, so the two cannot disagree.
  const bool byCode = rejection.Reasons.Contains(brrWasteCode);
  const bool byMass = rejection.Reasons.Contains(brrMass);
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddText(body, "Remarks", RejectRemarks(rejection));
  JsonAddBool(body, "IsRejectionReasonMass", byMass);
  JsonAddBool(body, "IsRejectionReasonVehicle", rejection.Reasons.Contains(brrVehicle));
  JsonAddBool(body, "IsRejectionReasonBadCompany", rejection.Reasons.Contains(brrBadCompany));
  JsonAddBool(body, "IsRejectionReasonWasteCode", byCode);
  // An id left over from an unticked reason is replaced by 0, which the last argument turns into
  // null.
  JsonAddInt(body, "RejectionReasonWasteCodeId", byCode ? rejection.WasteCodeId : 0, true);
  // The null is written out by hand, because the JsonAddMass overload for an optional mass would
  // leave the member out altogether.
  if (byMass)
    JsonAddMass(body, "RejectionReasonMass", rejection.Mass);
  else
    body.AddNull("RejectionReasonMass");
  return JsonText(body);
}

QString CardConfirmReceiveJson(std::string_view idMember, const QString& id, double correctedMass,
                               const QString& remarks) {
  RaiseBody(ValidateConfirmReceive(correctedMass));
  TBdoJsonObject body;
  JsonAddId(body, idMember, id);
  JsonAddMass(body, "CorrectedWasteMass", correctedMass);
  JsonAddText(body, "Remarks", TrimText(remarks));
  return JsonText(body);
}

// ---------------------------------------------------------------------------
// Waste transfer cards

QString KpoIdJson(const QString& kpoId) { return CardIdJson("KpoId", kpoId); }

QString SearchKpoPage(TBdoCardRole role, const TBdoKpoFilter& filter, int page) {
  TBdoJsonObject body;
  body.AddObject("PaginationParameters", PaginationJson(page));
  // Both places are switched on together, and only when there is a name to look for; a blank name
  // gives two false flags and a null "Name".
  const bool byName = !TrimText(filter.CounterpartyName).isEmpty();
  const auto [first, second] = SearchInMembers(role);
  body.AddBool(first, byName);
  body.AddBool(second, byName);
  AddCardSearchFilter(body, filter.CounterpartyName, filter.CardNumber, filter.WasteText, filter.Statuses);
  AddCardSearchYear(body, filter.Year);
  return JsonText(body);
}

// ---------------------------------------------------------------------------
// Waste record cards

QString KeoForwardedJson(const TBdoKeoForwarded& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "WasteMass", entry.WasteMass);
  body.AddString("TransferWay", TransferWayCode(entry.TransferWay));
  // Only the id that matches the transfer way is sent. The other goes as null even if the entry
  // still holds one from an earlier choice.
  JsonAddId(body, "KpoId", entry.TransferWay == btwKpo ? entry.KpoId : QString());
  JsonAddId(body, "KpokId", entry.TransferWay == btwKpok ? entry.KpokId : QString());
  JsonAddDateTime(body, "TransportDate", entry.TransportDate);
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeoCollectedJson(const TBdoKeoCollected& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "CollectedMass", entry.WasteMass);
  body.AddString("CollectionWay", CollectionWayCode(entry.CollectionWay));
  // The same rule as for forwarded waste: at most one of the two card ids is filled, chosen by the
  // collection way.
  JsonAddId(body, "KpoId", entry.CollectionWay == bcwKpo ? entry.KpoId : QString());
  JsonAddId(body, "KpokId", entry.CollectionWay == bcwKpok ? entry.KpokId : QString());
  JsonAddDateTime(body, "CollectedDate", entry.CollectedDate);
  AddTrimmedText(body, "InstallationName", entry.InstallationName);
  AddTrimmedText(body, "AdditionalInfo", entry.AdditionalInfo);
  return JsonText(body);
}

QString KeoTreatedJson(const TBdoKeoTreated& entry) {
  TBdoJsonObject body;
  JsonAddId(body, "KeoId", entry.KeoId);
  JsonAddMass(body, "TreatedWasteMass", entry.WasteMass);
  // One test drives both process flags, so exactly one of them is true.
  const bool recovery = IsRecoveryTreatment(entry.Kind);
  JsonAddBool(body, "ProcessR", recovery);
  JsonAddBool(body, "ProcessD", !recovery);
  // Unlike the waste code id of a rejection, a zero here is sent as 0 and not as null.
  JsonAddInt(body, "WasteProcessId", entry.WasteProcessId, false);
  // The five flags compare the same single kind, so no more than one can be true.
  JsonAddBool(body, "IsRecycle", entry.Kind == btrRecycle);
  JsonAddBool(body, "IsFillingUpDisadvantagedAreas", entry.Kind == btrFillingUp);
  JsonAddBool(body, "IsPreparationForReUse", entry.Kind == btrPreparationForReUse);
  JsonAddBool(body, "IsAnotherRecoveryProcess", entry.Kind == btrAnotherRecovery);
  JsonAddBool(body, "IsNeutralization", entry.Kind == btrNeutralization);
  AddTrimmedText(body, "InstallationName", entry.InstallationName);
  JsonAddDateTime(body, "WasteRecycleTime", entry.TreatedDate);
  // A content of zero or less is treated like a missing one: 0 gives null, 12.5 is sent as it is.
  if (entry.PcbContent && *entry.PcbContent > 0)
    body.AddNumber("PcbContent", *entry.PcbContent);
  else
    body.AddNull("PcbContent");
  return JsonText(body);
}
