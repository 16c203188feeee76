/*
 * Makes, normalises, checks and words two kinds of municipal waste document: transfer cards, and
 * yearly record cards with their collected, received, transferred and processed entries. The
 * functions keep no state of their own: they take a card or entry by const reference and hand back
 * a value, a changed copy or the first objection found. Transfer card checks normalise a copy
 * first and then run the shared card checks in a fixed order, returning a result with its field.
 * Record card checks return just a text, where empty means no objection. The remaining functions
 * translate enumerators to and from the register's codes and the Polish texts shown to the user.
 */
#include "uBdoMunicipal.h"

#include "uAppClock.h"
#include "uAppText.h"

#include <QStringList>

#include <iterator>

namespace {

bool NoMunicipalTime(const QDateTime& value) { return !value.isValid(); }

// Indexed by the numeric value of TBdoKeokReceiveWay, in both directions: KeokReceiveWayCode reads
// by ordinal and KeokReceiveWayFromCode casts the index back. The order here and in the enum must
// therefore change together.
const char16_t* const ReceiveWayCodes[] = {u"BASED_ON_KPOK_CARD", u"BASED_ON_KPO_CARD",
                                           u"NOT_OBLIGATED_WASTE_HOLDER"};

} // namespace

// ---------------------------------------------------------------------------
// Subtypes, filter, commune

QString KpokSubtypeCode(TBdoKpokSubtype subtype) {
  switch (subtype) {
  case bksReceive: return QStringLiteral("RECEIVE");
  case bksTransfer: return QStringLiteral("TRANSFER");
  }
  // Reached only by a value outside the enumerators above. The switch has no default, so a
  // compiler can warn when a new subtype is left out.
  return {};
}

QString KpokSubtypePath(TBdoKpokSubtype subtype) {
  switch (subtype) {
  case bksReceive: return QStringLiteral("receive");
  case bksTransfer: return QStringLiteral("transfer");
  }
  return {};
}

QString KpokSubtypeName(TBdoKpokSubtype subtype) {
  switch (subtype) {
  case bksReceive: return QStringLiteral("Odbiór");
  case bksTransfer: return QStringLiteral("Przekazanie");
  }
  return {};
}

QString KpokSubtypeHint(TBdoKpokSubtype subtype) {
  switch (subtype) {
  case bksReceive:
    return QStringLiteral("Odbiór - odpady odebrane od właścicieli nieruchomości; masę podaje "
                          "przejmujący przy potwierdzeniu przejęcia.");
  case bksTransfer:
    return QStringLiteral("Przekazanie - przekazanie odebranych odpadów komunalnych, masa na karcie.");
  }
  return {};
}

// Case and surrounding blanks don't matter: " transfer " gives bksTransfer. Everything else, an
// empty or unknown code included, is read as bksReceive, so the caller can't tell a bad code from
// a real receive card.
TBdoKpokSubtype KpokSubtypeFromCode(const QString& code) {
  return UpperAZ(TrimText(code)) == QLatin1String("TRANSFER") ? bksTransfer : bksReceive;
}

// The one rule that separates the subtypes by mass: a transfer card states it, on a receive card
// the receiver gives it at confirmation. KpokToKpo relies on this, while ValidateKpok tests the
// subtype itself, so a new subtype has to be considered in both places.
bool KpokMassOnCard(TBdoKpokSubtype subtype) { return subtype == bksTransfer; }

TBdoKpokFilter TBdoKpokFilter::ForYear(TBdoKpokSubtype subtype, int year) {
  TBdoKpokFilter filter;
  filter.Subtype = subtype;
  filter.Year = year;
  return filter;
}

// The register's full text wins when it is not blank. Otherwise the name is built up from the
// parts present, so Name "Łomianki", Kind "miejsko-wiejska", no District and Province
// "mazowieckie" give "Łomianki (miejsko-wiejska), woj. mazowieckie".
QString TBdoCommune::DisplayText() const {
  const QString full = TrimText(FullText);
  if (!full.isEmpty())
    return full;
  QString text = TrimText(Name);
  if (!Kind.isEmpty())
    text += QStringLiteral(" (") + Kind + QLatin1Char(')');
  if (!District.isEmpty())
    text += QStringLiteral(", powiat ") + District;
  if (!Province.isEmpty())
    text += QStringLiteral(", woj. ") + Province;
  return text;
}

// ---------------------------------------------------------------------------
// Transfer cards

TBdoKpok NewKpok(TBdoKpokSubtype subtype, TBdoCardRole role) {
  TBdoKpok kpok;
  kpok.Subtype = subtype;
  kpok.Role = role;
  kpok.Status = bcsPlanned;
  // The year comes from the application's clock, as a default that the caller may overwrite.
  kpok.Year = AppClock::Today().year();
  kpok.TransportKinds = {btkRoad};
  return kpok;
}

bool KpokIsNew(const TBdoKpok& kpok) { return TrimText(kpok.KpokId).isEmpty(); }

// Works on a copy, so the caller's card keeps its text as typed. The validators below call this
// first, which is why they can test fields such as CommuneId with a plain isEmpty().
TBdoKpok NormalizeKpok(const TBdoKpok& kpok) {
  TBdoKpok out = kpok;
  out.KpokId = NormalizeBdoId(kpok.KpokId);
  out.CommuneId = TrimText(kpok.CommuneId);
  out.CommuneArea = TrimText(kpok.CommuneArea);
  NormalizeCardFields(out);
  return out;
}

// Role and status alone decide; the subtype has no influence on the actions.
TBdoKpoActions KpokAllowedActions(const TBdoKpok& kpok) { return AllowedCardActions(kpok.Role, kpok.Status); }

// Carries over what identifies and describes the card, so that code written for KPO cards can
// handle it. The commune, company ids, transport data and subtype are not copied, so the result
// can't be turned back into the same KPOK.
TBdoKpo KpokToKpo(const TBdoKpok& kpok) {
  TBdoKpo kpo;
  kpo.KpoId = kpok.KpokId;
  kpo.Role = kpok.Role;
  kpo.Year = kpok.Year;
  kpo.CardNumber = kpok.CardNumber;
  kpo.Status = kpok.Status;
  kpo.StatusText = kpok.StatusText;
  kpo.SenderName = kpok.SenderName;
  kpo.CarrierName = kpok.CarrierName;
  kpo.ReceiverName = kpok.ReceiverName;
  kpo.WasteCodeId = kpok.WasteCodeId;
  kpo.WasteCode = kpok.WasteCode;
  kpo.WasteCodeDescription = kpok.WasteCodeDescription;
  kpo.WasteMass = kpok.WasteMass;
  kpo.CorrectedWasteMass = kpok.CorrectedWasteMass;
  // What the read did not carry (a mass among it) stays not known; but a
  // receive card carries no mass of its own, the receiver gives it.
  kpo.Unread = kpok.Unread;
  // Without this a receive card whose mass was not read would count as having an unknown mass,
  // though the subtype has none to read.
  if (!KpokMassOnCard(kpok.Subtype))
    kpo.Unread.remove(QStringLiteral("WasteMass"));
  return kpo;
}

// Returns the first objection, with the field it belongs to. With approved set the parties are not
// checked again, and the flag also goes to the transport check; the other checks run either way.
TBdoValidationResult ValidateKpok(const TBdoKpok& kpok, bool approved) {
  const TBdoKpok card = NormalizeKpok(kpok);
  TBdoValidationResult result;
  if (!approved) {
    result = CheckCardParties(card.ReceiverCompanyId, card.ReceiverEupId, card.CarrierCompanyId);
    if (result.IsError())
      return result;
  }
  if (card.CommuneId.isEmpty())
    return TBdoValidationResult::Make(bkfCommune,
                                      QStringLiteral("Wybierz gminę, z której odebrano odpady komunalne."));
  if ((result = CheckCardWasteCode(card.WasteCodeId)).IsError())
    return result;
  // A receive card passes without a mass, since the receiver fills it in later.
  if (card.Subtype == bksTransfer && (result = CheckCardMass(card.WasteMass)).IsError())
    return result;
  // Each check is assigned to result inside the condition, and || stops at the first error. The
  // result returned is therefore that of the failing check, and the order of the operands is the
  // order in which the user sees the objections.
  if ((result = CheckCardTransport(approved, card.PlannedTransportTime, card.RealTransportTime,
                                   card.TransportKinds, card.OtherTransportDescription, KpokIsNew(card)))
          .IsError() ||
      (result = CheckCardVehicle(card.VehicleRegNumber)).IsError() ||
      (result = CheckCardWasteDescriptions(card.WasteCodeExtended, card.WasteCodeExtendedDescription,
                                           card.HazardousWasteReclassification,
                                           card.HazardousWasteReclassificationDescription))
          .IsError())
    return result;
  return CheckCardAdditionalInfo(card.AdditionalInfo);
}

// Checks just the transport part, as for an approved card that already exists: the first argument
// is true and the last, which ValidateKpok fills from KpokIsNew, is false.
TBdoValidationResult ValidateKpokCarrier(const TBdoKpok& kpok) {
  const TBdoKpok card = NormalizeKpok(kpok);
  return CheckCardTransport(true, card.PlannedTransportTime, card.RealTransportTime, card.TransportKinds,
                            card.OtherTransportDescription, false);
}

// Covers only the waste code, mass and waste descriptions. Unlike ValidateKpok it passes the mass
// on for both subtypes.
TBdoValidationResult ValidateKpokRevise(const TBdoKpok& kpok) {
  const TBdoKpok card = NormalizeKpok(kpok);
  return CheckCardRevision(card.WasteCodeId, card.WasteMass, card.WasteCodeExtended,
                           card.WasteCodeExtendedDescription, card.HazardousWasteReclassification,
                           card.HazardousWasteReclassificationDescription);
}

// ---------------------------------------------------------------------------
// Record cards

QString KeokActivityName(TBdoKeokActivity activity) {
  switch (activity) {
  case bkkReceive: return QStringLiteral("przyjmowanie");
  case bkkCollecting: return QStringLiteral("zbieranie");
  case bkkSalvage: return QStringLiteral("odzysk");
  case bkkNeutralization: return QStringLiteral("unieszkodliwianie");
  }
  return {};
}

// The register's member name of an activity. ValidateKeok looks up the same four names in Unread,
// so the spellings must stay equal. The result is never null: neutralization leaves the switch and
// shares the last return with values outside the enum.
const char* KeokActivityMember(TBdoKeokActivity activity) {
  switch (activity) {
  case bkkReceive: return "IsWasteReceive";
  case bkkCollecting: return "IsWasteCollecting";
  case bkkSalvage: return "IsSalvage";
  case bkkNeutralization: break;
  }
  return "IsNeutralization";
}

// The list fixes the order of the names, whatever order the activities were ticked in.
QString KeokActivitiesText(const TBdoKeok& keok) {
  QStringList names;
  for (TBdoKeokActivity activity : {bkkReceive, bkkCollecting, bkkSalvage, bkkNeutralization})
    if (keok.Activities.Contains(activity))
      names.append(KeokActivityName(activity));
  return names.join(QStringLiteral(", "));
}

TBdoKeok NewKeok(int year) {
  TBdoKeok keok;
  keok.Year = year;
  keok.Activities = {bkkCollecting};
  return keok;
}

bool KeokIsNew(const TBdoKeok& keok) { return TrimText(keok.KeokId).isEmpty(); }

// The ordinal is compared as an unsigned number, so a negative value turns into a huge one and
// also yields an empty code instead of reading outside the table.
QString KeokReceiveWayCode(TBdoKeokReceiveWay way) {
  const auto ordinal = static_cast<std::size_t>(way);
  return ordinal < std::size(ReceiveWayCodes) ? QString::fromUtf16(ReceiveWayCodes[ordinal]) : QString();
}

// The inverse of KeokReceiveWayCode, ignoring case and surrounding blanks. A code that is not in
// the table, an empty one included, gives bkrNotSelected, which ValidateKeokReceived refuses.
TBdoKeokReceiveWay KeokReceiveWayFromCode(const QString& code) {
  const QString wanted = UpperAZ(TrimText(code));
  for (std::size_t i = 0; i < std::size(ReceiveWayCodes); ++i)
    if (wanted == QStringView(ReceiveWayCodes[i]))
      return static_cast<TBdoKeokReceiveWay>(i);
  return bkrNotSelected;
}

QString KeokReceiveWayName(TBdoKeokReceiveWay way) {
  switch (way) {
  case bkrKpok: return QStringLiteral("Na podstawie karty przekazania odpadów komunalnych (KPOK)");
  case bkrKpo: return QStringLiteral("Na podstawie karty przekazania odpadów (KPO)");
  case bkrNotObligated: return QStringLiteral("Od posiadacza niezobowiązanego do ewidencji");
  case bkrNotSelected: return QStringLiteral("Nie wybrano");
  }
  return {};
}

QString KeokTransferWayName(TBdoKeokTransferWay way) {
  switch (way) {
  case bktKpok: return QStringLiteral("Na podstawie karty przekazania odpadów komunalnych (KPOK)");
  case bktKpo: return QStringLiteral("Na podstawie karty przekazania odpadów (KPO)");
  case bktNaturalPersons:
    return QStringLiteral("Osobom fizycznym lub jednostkom niebędącym przedsiębiorcami");
  case bktOwnerExempt: return QStringLiteral("Posiadaczowi zwolnionemu z ewidencji odpadów");
  case bktAbroad: return QStringLiteral("Wywóz poza terytorium RP");
  case bktNotSelected: return KeokReceiveWayName(bkrNotSelected);
  }
  return {};
}

bool KeokReceiveWayNeedsCard(TBdoKeokReceiveWay way) { return way == bkrKpok || way == bkrKpo; }

bool KeokTransferWayNeedsCard(TBdoKeokTransferWay way) { return way == bktKpok || way == bktKpo; }

// Works out the way from words found anywhere in the register's text, with the card numbers as a
// fallback. The first match wins, so the order of the tests is part of the rule.
TBdoKeokTransferWay KeokWayFromApi(const QString& wayText, const QString& kpokCardNumber,
                                   const QString& kpoCardNumber) {
  const QString u = UpperAZ(TrimText(wayText));
  const bool hasKpok = !TrimText(kpokCardNumber).isEmpty();
  const bool hasKpo = !TrimText(kpoCardNumber).isEmpty();
  auto holds = [&u](std::initializer_list<const char*> words) {
    for (const char* word : words)
      if (u.contains(QLatin1String(word)))
        return true;
    return false;
  };
  // Must come before the KPO test, because "KPOK" contains "KPO": "BASED_ON_KPOK_CARD" would
  // otherwise become bktKpo. With no text at all the card numbers decide, and KPOK wins when both
  // are present.
  if (holds({"KPOK"}) || (u.isEmpty() && hasKpok))
    return bktKpok;
  if (holds({"KPO"}) || (u.isEmpty() && hasKpo))
    return bktKpo;
  if (holds({"ABROAD", "EXPORT"}))
    return bktAbroad;
  if (holds({"PHISICAL", "PHYSICAL", "NATURAL"}))
    return bktNaturalPersons;
  // "OBLIGATED" also matches inside "NOT_OBLIGATED_WASTE_HOLDER". Natural persons are tested
  // earlier, so a text holding both "NATURAL" and "OWNER" stays with them.
  if (holds({"EXEMPT", "OBLIGATED", "OWNER"}))
    return bktOwnerExempt;
  // Only a text that is not empty but holds none of the words gets here with a card number, since
  // an empty one was settled above. Here KPO wins when both numbers are present.
  if (hasKpok || hasKpo)
    return hasKpo ? bktKpo : bktKpok;
  return bktNotSelected;
}

QString ValidateKeok(const TBdoKeok& keok) {
  if (keok.WasteCodeId <= 0)
    return QStringLiteral("Wybierz kod odpadu karty ewidencji.");
  if (TrimText(keok.CommuneId).isEmpty())
    return QStringLiteral("Wybierz gminę pochodzenia odpadów komunalnych.");
  // An activity the read did not say may be the register's one.
  const bool someNotKnown =
      BdoNotKnown(keok.Unread, "IsWasteReceive") || BdoNotKnown(keok.Unread, "IsWasteCollecting") ||
      BdoNotKnown(keok.Unread, "IsSalvage") || BdoNotKnown(keok.Unread, "IsNeutralization");
  // An empty set is refused only when all four activity members were really read.
  if (keok.Activities.IsEmpty() && !someNotKnown)
    return QStringLiteral(
        "Zaznacz rodzaj działalności (przyjmowanie, zbieranie, odzysk lub unieszkodliwianie).");
  // An initial mass left out passes, and so does 0. The comparison follows rounding, so a tiny
  // negative that rounds to zero is accepted.
  if (keok.InitialWasteMass && RoundBdoMass(*keok.InitialWasteMass) < 0)
    return QStringLiteral("Masa odpadów na początek roku nie może być ujemna.");
  // The record card is not normalised beforehand, so the descriptions are trimmed here. Only the
  // message is handed on; the field named by the shared check is dropped.
  return CheckCardWasteDescriptions(keok.WasteCodeExtended, TrimText(keok.WasteCodeExtendedDescription),
                                    keok.HazardousWasteReclassification,
                                    TrimText(keok.HazardousWasteReclassificationDescription))
      .Message;
}

QString ValidateKeokCollected(const TBdoKeokCollected& entry) {
  if (NormalizeBdoId(entry.KpokId).isEmpty())
    return QStringLiteral("Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie "
                          "której odebrano odpady.");
  // A missing mass counts as 0 and is refused with the same message. Rounding comes first, so a
  // positive mass too small to survive it is refused too.
  if (RoundBdoMass(entry.WasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę odebranych odpadów (Mg) - większą od zera.");
  return {};
}

QString ValidateKeokReceived(const TBdoKeokReceived& entry) {
  if (entry.Way == bkrNotSelected)
    return QStringLiteral("Wybierz sposób przyjęcia odpadów.");
  if (KeokReceiveWayNeedsCard(entry.Way) && NormalizeBdoId(entry.CardId).isEmpty())
    return entry.Way == bkrKpo ? QStringLiteral("Wybierz kartę KPO, na podstawie której przyjęto odpady.")
                               : QStringLiteral("Wybierz kartę KPOK, na podstawie której przyjęto odpady.");
  if (RoundBdoMass(entry.WasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę przyjętych odpadów (Mg) - większą od zera.");
  // The date is required for every way, also when a card is given, unlike in
  // ValidateKeokTransferred.
  if (NoMunicipalTime(entry.ReceiveDate))
    return QStringLiteral("Podaj datę przyjęcia odpadów.");
  return {};
}

QString ValidateKeokTransferred(const TBdoKeokTransferred& entry) {
  if (entry.Way == bktNotSelected)
    return QStringLiteral("Wybierz sposób przekazania odpadów.");
  // Refused whatever else is filled in, so the user is not asked for a mass or date first.
  // KeokWayFromApi can still yield this way for entries read from the register.
  if (entry.Way == bktAbroad)
    return BdoExportRefusal();
  const bool needsCard = KeokTransferWayNeedsCard(entry.Way);
  if (needsCard && NormalizeBdoId(entry.CardId).isEmpty())
    return entry.Way == bktKpo ? QStringLiteral("Wybierz kartę KPO, na podstawie której przekazano odpady.")
                               : QStringLiteral("Wybierz kartę KPOK, na podstawie której przekazano odpady.");
  if (RoundBdoMass(entry.WasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę przekazanych odpadów (Mg) - większą od zera.");
  // A date is demanded only for transfers without a card; with a KPOK or KPO the entry passes
  // without one.
  if (!needsCard && NoMunicipalTime(entry.TransferDate))
    return QStringLiteral("Podaj datę przekazania odpadów.");
  return {};
}

QString ValidateKeokProcessed(const TBdoKeokProcessed& entry) {
  return CheckTreatedEntry(entry.WasteMass, entry.ProcessedDate, entry.WasteProcessId, entry.Kind,
                           entry.WasteProcessText, entry.PcbContent);
}
