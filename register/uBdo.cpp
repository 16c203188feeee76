/*
 * Holds the rules for waste cards and records of the BDO register: texts and codes of
 * enumerations, mass rounding, waste code lookup, permitted actions and input checks. Enumeration
 * tables are read through Pick and searched by FromCode. Card checks return a TBdoValidationResult
 * naming a field, record checks return a message that is empty when the entry passes, and both
 * stop at the first failure. The CheckCard functions test for empty text without trimming, so
 * their callers normalise first. Masses are rounded to four decimals before they are compared with
 * zero.
 */
#include "uBdo.h"

#include "uAppClock.h"
#include "uAppFormat.h"
#include "uAppText.h"
#include "uInstallationSettings.h"

#include <QStringList>

#include <cmath>
#include <iterator>

namespace {

// The text of `value` in a table indexed by the enumeration; `fallback` for a
// value outside it.
template <typename E, std::size_t N>
QString Pick(const char16_t* const (&table)[N], E value, const QString& fallback = {}) {
  // A negative value turns into a huge unsigned one, so the single upper bound check catches both
  // ends.
  const auto ordinal = static_cast<std::size_t>(value);
  if (ordinal >= N || table[ordinal] == nullptr)
    return fallback;
  return QString::fromUtf16(table[ordinal]);
}

// The first value whose code equals the trimmed, a-z upper-cased text, from
// `first` on; `fallback` when none does.
template <typename E, std::size_t N>
E FromCode(const char16_t* const (&codes)[N], const QString& text, E first, E fallback) {
  // The codes searched have to be in upper case themselves, as only the incoming text is
  // converted: " planned " becomes "PLANNED" and matches. Null entries stand for values without a
  // code and are skipped.
  const QString wanted = UpperAZ(TrimText(text));
  for (std::size_t i = static_cast<std::size_t>(first); i < N; ++i)
    if (codes[i] != nullptr && wanted == QStringView(codes[i]))
      return static_cast<E>(i);
  return fallback;
}

// A QDateTime that was never set is invalid, so this covers both a missing and an impossible time.
bool NoTime(const QDateTime& value) { return !value.isValid(); }

// The position of an entry is the ordinal of its enumeration value, here and in the tables below.
// A value added in the middle of an enumeration needs its text at the same place in each of its
// tables, or the later texts shift by one.
const char16_t* const CardStatusCodes[] = {u"",
                                           u"PLANNED",
                                           u"APPROVED",
                                           u"CONFIRMATION_GENERATED",
                                           u"RECEIVE_CONFIRMATION",
                                           u"TRANSPORT_CONFIRMATION",
                                           u"REJECTED",
                                           u"WITHDRAWN"};
const char16_t* const CardStatusNames[] = {u"Nieznany",
                                           u"Planowana",
                                           u"Zatwierdzona",
                                           u"Potwierdzenie wygenerowane",
                                           u"Potwierdzenie przejęcia",
                                           u"Potwierdzenie transportu",
                                           u"Odrzucona",
                                           u"Wycofana"};

const char16_t* const CardRoleNames[] = {u"Przekazujący", u"Przejmujący", u"Transportujący"};

const char16_t* const KpoActionCaptions[] = {u"Edytuj kartę planowaną",
                                             u"Usuń kartę planowaną",
                                             u"Zatwierdź",
                                             u"Edytuj kartę zatwierdzoną",
                                             u"Wygeneruj potwierdzenie",
                                             u"Wycofaj",
                                             u"Potwierdź przejęcie",
                                             u"Odrzuć",
                                             u"Potwierdź transport",
                                             u"Korekta karty odrzuconej",
                                             u"Drukuj kartę",
                                             u"Drukuj potwierdzenie"};

const char16_t* const TransportKindNames[] = {u"drogowy", u"kolejowy", u"wodny", u"lotniczy", u"inny"};

const char16_t* const WithdrawReasonNames[] = {u"Błąd w karcie", u"Awaria (pojazdu, instalacji)",
                                               u"Rezygnacja z przekazania"};

const char16_t* const RejectReasonNames[] = {u"Niezgodna masa odpadów", u"Niezgodny środek transportu",
                                             u"Odpady nie dla tego przejmującego", u"Niezgodny kod odpadu"};

const char16_t* const KeoActivityCodes[] = {u"W", u"Zb", u"Od", u"Un"};
const char16_t* const KeoActivityNames[] = {u"wytwarzanie odpadów", u"zbieranie odpadów", u"odzysk",
                                            u"unieszkodliwianie"};

// The null entry marks a value that has no code of its own: Pick gives the caller's fallback for
// it and FromCode does not match it.
const char16_t* const TransferWayCodes[] = {u"BASED_ON_KPO_CARD",   u"BASED_ON_KPOK_CARD",         u"EXPORT",
                                            u"TO_PHISICAL_PERSONS", u"NOT_OBLIGATED_WASTE_HOLDER", nullptr};
const char16_t* const TransferWayNames[] = {u"Na podstawie karty przekazania odpadów (KPO)",
                                            u"Na podstawie karty przekazania odpadów komunalnych (KPOK)",
                                            u"Wywóz za granicę",
                                            u"Osobom fizycznym",
                                            u"Posiadaczowi niezobowiązanemu do ewidencji",
                                            u"Nie wybrano"};

const char16_t* const CollectionWayCodes[] = {u"BASED_ON_KPO_CARD", u"BASED_ON_KPOK_CARD", u"IMPORT",
                                              u"NOT_OBLIGATED_WASTE_HOLDER", u"NOT_SELECTED"};
const char16_t* const CollectionWayNames[] = {u"Na podstawie karty przekazania odpadów (KPO)",
                                              u"Na podstawie karty przekazania odpadów komunalnych (KPOK)",
                                              u"Przywóz z zagranicy",
                                              u"Od posiadacza niezobowiązanego do ewidencji", u"Nie wybrano"};

const char16_t* const TreatmentKindNames[] = {u"Recykling",
                                              u"Przygotowanie do ponownego użycia",
                                              u"Wypełnianie terenów niekorzystnie przekształconych",
                                              u"Inny proces odzysku",
                                              u"Unieszkodliwianie",
                                              u"Nie wybrano"};

} // namespace

// ---------------------------------------------------------------------------
// Codes and names

TBdoKpoFilter TBdoKpoFilter::ForYear(int year) {
  // The other members keep their defaults, so the year is the one condition set here.
  TBdoKpoFilter filter;
  filter.Year = year;
  return filter;
}

QString CardStatusCode(TBdoCardStatus status) { return Pick(CardStatusCodes, status); }

QString CardStatusName(TBdoCardStatus status) {
  return Pick(CardStatusNames, status, QStringLiteral("Nieznany"));
}

TBdoCardStatus CardStatusFromCode(const QString& code) {
  // The search starts at bcsPlanned to pass over the empty first code. Empty text and codes not in
  // the table both give bcsUnknown.
  return FromCode(CardStatusCodes, code, bcsPlanned, bcsUnknown);
}

QString CardRoleName(TBdoCardRole role) { return Pick(CardRoleNames, role); }

QString CardRolePath(TBdoCardRole role) {
  switch (role) {
  case bcrReceiver: return QStringLiteral("receiver");
  case bcrCarrier: return QStringLiteral("carrier");
  // Covers bcrSender and also a value outside the enumeration.
  default: return QStringLiteral("sender");
  }
}

QString KpoActionCaption(TBdoKpoAction action) { return Pick(KpoActionCaptions, action); }
QString TransportKindName(TBdoTransportKind kind) { return Pick(TransportKindNames, kind); }
QString WithdrawReasonName(TBdoWithdrawReason reason) { return Pick(WithdrawReasonNames, reason); }
QString RejectReasonName(TBdoRejectReason reason) { return Pick(RejectReasonNames, reason); }
QString KeoActivityCode(TBdoKeoActivity activity) { return Pick(KeoActivityCodes, activity); }
QString KeoActivityName(TBdoKeoActivity activity) { return Pick(KeoActivityNames, activity); }
const char* KeoActivityMember(TBdoKeoActivity activity) {
  switch (activity) {
  case bkeGenerating: return "IsWasteGenerating";
  case bkeCollecting: return "IsWasteCollecting";
  case bkeSalvage: return "IsSalvage";
  // Leaves the switch for the shared return below, so a value outside the enumeration gets this
  // name too. ValidateKeo uses the same four names to ask what a read left out, so they must stay
  // alike.
  case bkeNeutralization: break;
  }
  return "IsNeutralization";
}

QString TransferWayCode(TBdoTransferWay way) {
  // The fallback also serves the null entry, so an unselected way yields the KPO code and does not
  // come back as unselected through TransferWayFromCode. ValidateKeoForwarded refuses
  // btwNotSelected.
  return Pick(TransferWayCodes, way, QStringLiteral("BASED_ON_KPO_CARD"));
}
QString TransferWayName(TBdoTransferWay way) { return Pick(TransferWayNames, way); }
TBdoTransferWay TransferWayFromCode(const QString& code) {
  // Unknown or empty text counts as not selected, not as an error.
  return FromCode(TransferWayCodes, code, btwKpo, btwNotSelected);
}

QString CollectionWayCode(TBdoCollectionWay way) {
  // Unlike the transfer ways, the unselected collection way has a code in its table, so the
  // fallback is for values outside the enumeration.
  return Pick(CollectionWayCodes, way, QStringLiteral("BASED_ON_KPO_CARD"));
}
QString CollectionWayName(TBdoCollectionWay way) {
  return Pick(CollectionWayNames, way, QStringLiteral("Nie wybrano"));
}
TBdoCollectionWay CollectionWayFromCode(const QString& code) {
  return FromCode(CollectionWayCodes, code, bcwKpo, bcwNotSelected);
}

QString TreatmentKindName(TBdoTreatmentKind kind) { return Pick(TreatmentKindNames, kind); }
// Rests on the order of the enumeration: the recovery kinds stand before btrNeutralization.
// btrNotSelected is not told apart here, so callers have to rule it out first, as
// CheckTreatedEntry does.
bool IsRecoveryTreatment(TBdoTreatmentKind kind) { return kind < btrNeutralization; }

int BdoEnvironmentCode(TBdoEnvironment environment) { return static_cast<int>(environment) + 1; }

// Code 2 alone selects the test environment; 0, negative and unknown codes all mean production.
TBdoEnvironment BdoEnvironmentFromCode(int code) { return code == 2 ? beTest : beProduction; }

// BdoHost reads the installation settings file at each call, so building a caption touches the
// disk and can raise EInstallationSettings when that file is damaged or unreadable.
QString BdoEnvironmentCaption(TBdoEnvironment environment) {
  switch (environment) {
  case beProduction: return QStringLiteral("Produkcyjne (%1)").arg(InstallationSettings::BdoHost(false));
  case beTest: return QStringLiteral("Testowe (%1)").arg(InstallationSettings::BdoHost(true));
  }
  return {};
}

// ---------------------------------------------------------------------------
// Identifiers and settings

QString NormalizeBdoId(const QString& id) {
  // Lower case and no braces make two spellings of one identifier compare equal: " {AB12} "
  // becomes "ab12". One pair of braces is removed, and "{}" becomes empty, which the checks below
  // treat as missing.
  QString out = LowerAZ(TrimText(id));
  if (out.size() >= 2 && out.startsWith(QLatin1Char('{')) && out.endsWith(QLatin1Char('}')))
    out = out.mid(1, out.size() - 2);
  return out;
}

bool IsBdoGuid(const QString& id) {
  // Upper case, outer blanks and braces are accepted, because the test runs on the normalised
  // text.
  const QString text = NormalizeBdoId(id);
  if (text.size() != 36)
    return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison refuses both a missing dash at positions 8, 13, 18 and 23 and a dash anywhere
    // else.
    if (dashPlace != (c == u'-'))
      return false;
    if (!dashPlace && !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
      return false;
  }
  return true;
}

TBdoSettings NormalizeBdoSettings(const TBdoSettings& settings) {
  TBdoSettings out = settings;
  out.ClientId = NormalizeBdoId(settings.ClientId);
  out.EupId = NormalizeBdoId(settings.EupId);
  out.BdoCompanyId = NormalizeBdoId(settings.BdoCompanyId);
  // The secret is trimmed but keeps its case, as changing the case of a letter would make it a
  // different secret.
  out.ClientSecret = TrimText(settings.ClientSecret);
  out.EupName = TrimText(settings.EupName);
  out.EupAddress = TrimText(settings.EupAddress);
  return out;
}

// ---------------------------------------------------------------------------
// Masses

double RoundDecimal(double value, int decimals) {
  static constexpr double Scales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals >= 0 && decimals < static_cast<int>(std::size(Scales))) {
    const double scale = Scales[decimals];
    const double scaled = value * scale;
    // Near 1e15 a double has hardly any binary digits left for the fraction, so the test against
    // .5 would mean little. Larger values, and NaN, for which this comparison is false, go to
    // RoundHalfEven.
    if (std::fabs(scaled) < 1e15) {
      // The written value and the scaled binary one differ by a few units in
      // the last place; away from .5 by more than that, both round alike.
      const double floor = std::floor(scaled);
      const double fraction = scaled - floor;
      // Example with 4 decimals: 1.23456 scales to 12345.6, the fraction .6 is well away from .5,
      // and the result is 12346 / 10000 = 1.2346. A value such as 0.00005 scales to about 0.5, too
      // near to decide here, and is left to RoundHalfEven. The margin grows with the scaled value
      // because its binary error does.
      if (std::fabs(fraction - 0.5) > std::fabs(scaled) * 1e-14 + 1e-9) {
        const double whole = fraction > 0.5 ? floor + 1 : floor;
        // A negative zero is returned as plain zero, so no "-0" can reach a text.
        return whole == 0 ? 0.0 : whole / scale;
      }
    }
  }
  return RoundHalfEven(value, decimals);
}

double RoundBdoMass(double mass) {
  const double rounded = RoundDecimal(mass, 4);
  // After rounding, the smallest mass other than zero is 0.0001, so anything below half of that is
  // zero; this also removes a negative zero that the half-even path may give.
  return std::fabs(rounded) < 0.00005 ? 0.0 : rounded;
}

std::optional<double> RoundBdoMass(const std::optional<double>& mass) {
  // A missing mass stays missing instead of becoming 0, since the entry checks treat the two
  // differently.
  return mass ? std::optional<double>(RoundBdoMass(*mass)) : std::nullopt;
}

QString FormatBdoMass(double mass, bool withUnit) {
  QString text = FormatFixed(RoundBdoMass(mass), 4);
  if (withUnit)
    text += QStringLiteral(" Mg");
  return text;
}

// The division comes first and the rounding after it: 1234.56 kg is 1.23456 Mg, returned as
// 1.2346. Less than about 0.05 kg becomes 0 and then fails the mass checks.
double KgToMg(double kg) { return RoundBdoMass(kg / 1000); }

// ---------------------------------------------------------------------------
// Waste codes

QString WasteCodeDigits(const QString& code) {
  // Drops blanks, asterisks and other signs, so "17 04 05*" and "170405" both give "170405".
  // Digits of other scripts are dropped as well.
  QString digits;
  digits.reserve(code.size());
  for (QChar c : code)
    if (c.unicode() >= u'0' && c.unicode() <= u'9')
      digits.append(c);
  return digits;
}

QString WasteCodeDigits(const TBdoWasteCode& entry) { return WasteCodeDigits(entry.Code); }

QString WasteCodeText(const TBdoWasteCode& entry) {
  QString text = TrimText(entry.Code);
  const QString description = TrimText(entry.Description);
  if (!description.isEmpty())
    text += QStringLiteral(" - ") + description;
  return text;
}

bool IsSelectableWasteCode(const TBdoWasteCode& entry) {
  // Six digits mark a full waste code; entries with two or four digits are headings of groups and
  // cannot be chosen.
  return !entry.Deleted && WasteCodeDigits(entry).size() == 6;
}

int WasteCodeCount(const QList<TBdoWasteCode>& list) { return static_cast<int>(list.size()); }

// Deleted entries are found too, so a card that holds an old code can still show it.
int IndexOfWasteCodeId(const QList<TBdoWasteCode>& list, int id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].Id == id)
      return static_cast<int>(i);
  return -1;
}

int IndexOfWasteCode(const QList<TBdoWasteCode>& list, const QString& text) {
  const QString digits = WasteCodeDigits(text);
  // Without this, text with no digits would match the first entry whose own code has none.
  if (digits.isEmpty())
    return -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (WasteCodeDigits(list[i]) == digits)
      return static_cast<int>(i);
  return -1;
}

QList<TBdoWasteCode> FilterWasteCodes(const QList<TBdoWasteCode>& list, const QString& text) {
  // toLower() folds Polish letters as well, which descriptions need; the a-z helpers used for
  // codes would leave them alone.
  const QString wanted = TrimText(text).toLower();
  const QString digits = WasteCodeDigits(text);
  QList<TBdoWasteCode> out;
  for (const TBdoWasteCode& entry : list) {
    if (!IsSelectableWasteCode(entry))
      continue;
    // An entry matches by the start of its code or by a part of its description: "17 04" gives the
    // digits "1704" and finds "17 04 05". Empty text lists all selectable codes. Digits inside a
    // longer text still count as the start of a code.
    const bool matches = wanted.isEmpty() ||
                         (!digits.isEmpty() && WasteCodeDigits(entry).startsWith(digits)) ||
                         entry.Description.toLower().contains(wanted);
    if (matches)
      out.append(entry);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Card helpers

void NewKpo(TBdoKpo& kpo, TBdoCardRole role) {
  // Starts from a default card, so nothing of the card held before, its identifier included,
  // survives. The empty KpoId is what makes IsNewKpo true.
  kpo = TBdoKpo();
  kpo.Role = role;
  kpo.Status = bcsPlanned;
  kpo.Year = AppClock::Today().year();
  kpo.TransportKinds = {btkRoad};
}

bool IsNewKpo(const TBdoKpo& kpo) { return TrimText(kpo.KpoId).isEmpty(); }

QString NormalizeVehicleRegNumber(const QString& number) {
  QString text = TrimText(number);
  text.replace(QStringLiteral("  "), QStringLiteral(" "));
  return UpperAZ(text);
}

// Works on a copy and leaves the caller's card as it is. The checks run on this result, so a field
// of blanks counts as empty.
TBdoKpo NormalizeKpo(const TBdoKpo& kpo) {
  TBdoKpo out = kpo;
  out.KpoId = NormalizeBdoId(kpo.KpoId);
  NormalizeCardFields(out);
  out.CertificateNumberAndBoxNumbers = TrimText(kpo.CertificateNumberAndBoxNumbers);
  // The place beside the flag stays as given: the editor clears it where the
  // user takes the flag off.
  out.WasteGeneratedTerytPk = TrimText(kpo.WasteGeneratedTerytPk);
  out.WasteGeneratingAdditionalInfo = TrimText(kpo.WasteGeneratingAdditionalInfo);
  return out;
}

void NewKeo(TBdoKeo& keo, int year) {
  // Resets the whole record first, which clears KeoId and makes IsNewKeo true.
  keo = TBdoKeo();
  keo.Year = year;
  keo.Activities = {bkeGenerating};
}

bool IsNewKeo(const TBdoKeo& keo) { return TrimText(keo.KeoId).isEmpty(); }
bool IsNewKeoGenerated(const TBdoKeoGenerated& entry) { return TrimText(entry.Id).isEmpty(); }
bool IsNewKeoExcavated(const TBdoKeoExcavated& entry) { return TrimText(entry.Id).isEmpty(); }

QString KeoActivitiesText(const TBdoKeo& keo) {
  QStringList codes;
  // The list fixes the order of the codes whatever order the activities were added in: generating
  // with salvage gives "W, Od".
  for (TBdoKeoActivity activity : {bkeGenerating, bkeCollecting, bkeSalvage, bkeNeutralization})
    if (keo.Activities.Contains(activity))
      codes.append(KeoActivityCode(activity));
  return codes.join(QStringLiteral(", "));
}

std::optional<double> KeoGeneratedTotalMass(const TBdoKeoGenerated& entry) {
  // With one mass unknown the total is unknown too, which is different from a total of 0.
  if (!entry.MassInstallation || !entry.MassExcludingInstallation)
    return std::nullopt;
  // The sum of the two masses as they are sent, each rounded first: two
  // masses that are sent as 0 never add up to more.
  return RoundBdoMass(RoundBdoMass(*entry.MassInstallation) + RoundBdoMass(*entry.MassExcludingInstallation));
}

// ---------------------------------------------------------------------------
// Life cycle

TBdoKpoActions AllowedCardActions(TBdoCardRole role, TBdoCardStatus status) {
  // Past this point a role that is neither sender nor receiver is the carrier, which the branches
  // below rely on.
  if (role != bcrSender && role != bcrReceiver && role != bcrCarrier)
    return {};
  const bool sender = role == bcrSender, receiver = role == bcrReceiver;
  switch (status) {
  // A planned card belongs to its sender; the other two roles can do nothing with it yet.
  case bcsPlanned: return sender ? TBdoKpoActions{bkaEditPlanned, bkaDelete, bkaApprove} : TBdoKpoActions{};
  case bcsApproved:
    if (sender)
      return {bkaEditApproved, bkaGenerateConfirmation, bkaWithdraw, bkaPrint};
    // The carrier may generate the confirmation as well as the sender, while the receiver can just
    // print until that is done.
    return receiver ? TBdoKpoActions{bkaPrint} : TBdoKpoActions{bkaGenerateConfirmation, bkaPrint};
  case bcsConfirmationGenerated:
    // The sender can still withdraw at this stage, but not edit; confirming or rejecting is now up
    // to the receiver.
    if (sender)
      return {bkaWithdraw, bkaPrint, bkaPrintConfirmation};
    if (receiver)
      return {bkaConfirmReceive, bkaReject, bkaPrint, bkaPrintConfirmation};
    return {bkaPrint, bkaPrintConfirmation};
  case bcsReceiveConfirmation:
    // Once receipt is confirmed, the remaining step is the carrier's confirmation of transport.
    if (role == bcrCarrier)
      return {bkaConfirmTransport, bkaPrint, bkaPrintConfirmation};
    return {bkaPrint, bkaPrintConfirmation};
  case bcsTransportConfirmation: return {bkaPrint, bkaPrintConfirmation};
  case bcsRejected:
    // The sender may revise a rejected card and print it, but unlike the other roles is not
    // offered the confirmation.
    return sender ? TBdoKpoActions{bkaRevise, bkaPrint} : TBdoKpoActions{bkaPrint, bkaPrintConfirmation};
  case bcsWithdrawn: return {bkaPrint};
  case bcsUnknown: break;
  }
  // Reached for bcsUnknown and for values outside the enumeration, so a status that could not be
  // read permits nothing.
  return {};
}

TBdoKpoActions KpoAllowedActions(const TBdoKpo& kpo) { return AllowedCardActions(kpo.Role, kpo.Status); }

// ---------------------------------------------------------------------------
// Card checks

TBdoValidationResult CheckCardParties(const QString& receiverCompanyId, const QString& receiverEupId,
                                      const QString& carrierCompanyId) {
  // The company is checked before its place of business, because the place is chosen within that
  // company.
  if (receiverCompanyId.isEmpty())
    return TBdoValidationResult::Make(
        bkfReceiver, QStringLiteral("Wybierz przejmującego odpady (podmiot z rejestru BDO)."));
  if (receiverEupId.isEmpty())
    return TBdoValidationResult::Make(
        bkfReceiverEup, QStringLiteral("Wybierz miejsce prowadzenia działalności przejmującego."));
  if (carrierCompanyId.isEmpty())
    return TBdoValidationResult::Make(
        bkfCarrier, QStringLiteral("Wybierz transportującego odpady (podmiot z rejestru BDO)."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardWasteCode(int wasteCodeId) {
  // Identifiers start at 1 here; 0 stands for no choice made.
  if (wasteCodeId <= 0)
    return TBdoValidationResult::Make(bkfWasteCode, QStringLiteral("Wybierz kod odpadu."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardMass(double mass) {
  // Compares the rounded mass: 0.00004 Mg would become 0 and is refused, while 0.00006 becomes
  // 0.0001 and passes.
  if (RoundBdoMass(mass) <= 0)
    return TBdoValidationResult::Make(
        bkfMass, QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardTransport(bool approved, const QDateTime& plannedTransportTime,
                                        const QDateTime& realTransportTime, TBdoTransportKinds transportKinds,
                                        const QString& otherTransportDescription, bool kindsSent) {
  // An approved card needs the real start time and its planned one is not looked at; before
  // approval it is the other way round.
  if (approved && NoTime(realTransportTime))
    return TBdoValidationResult::Make(
        bkfRealTime, QStringLiteral("Podaj rzeczywistą datę i godzinę rozpoczęcia transportu."));
  if (!approved && NoTime(plannedTransportTime))
    return TBdoValidationResult::Make(
        bkfPlannedTime, QStringLiteral("Podaj planowaną datę i godzinę rozpoczęcia transportu."));
  // `kindsSent` is false where the transport kinds are not part of what is sent; then neither the
  // kinds nor the description of another kind can fail the check.
  if (kindsSent && transportKinds.IsEmpty())
    return TBdoValidationResult::Make(bkfTransport, QStringLiteral("Zaznacz rodzaj środka transportu."));
  if (kindsSent && transportKinds.Contains(btkOther) && otherTransportDescription.isEmpty())
    return TBdoValidationResult::Make(bkfOtherTransport,
                                      QStringLiteral("Opisz inny rodzaj środka transportu."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardVehicle(const QString& vehicleRegNumber) {
  // An empty number passes, since just the length is limited. The size counts UTF-16 units, and a
  // number of exactly the maximum length is accepted.
  if (vehicleRegNumber.size() > BdoVehicleRegNumberMaxLength)
    return TBdoValidationResult::Make(bkfTransport,
                                      QStringLiteral("Numer rejestracyjny może mieć najwyżej %1 znaków.")
                                          .arg(BdoVehicleRegNumberMaxLength));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardWasteDescriptions(bool wasteCodeExtended, const QString& extendedDescription,
                                                bool reclassification,
                                                const QString& reclassificationDescription) {
  // A description is required just when its flag is set; text left beside a cleared flag is not an
  // error.
  if (wasteCodeExtended && extendedDescription.isEmpty())
    return TBdoValidationResult::Make(bkfExtended, QStringLiteral("Opisz rodzaj odpadu dla kodu „ex”."));
  if (reclassification && reclassificationDescription.isEmpty())
    return TBdoValidationResult::Make(
        bkfReclassification,
        QStringLiteral("Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult CheckCardRevision(int wasteCodeId, double mass, bool wasteCodeExtended,
                                       const QString& extendedDescription, bool reclassification,
                                       const QString& reclassificationDescription) {
  TBdoValidationResult result;
  // The assignments inside the condition keep the failing result: `||` stops at the first error,
  // so `result` still holds that one when it is returned.
  if ((result = CheckCardWasteCode(wasteCodeId)).IsError() || (result = CheckCardMass(mass)).IsError())
    return result;
  return CheckCardWasteDescriptions(wasteCodeExtended, extendedDescription, reclassification,
                                    reclassificationDescription);
}

TBdoValidationResult ValidateKpoRevise(const TBdoKpo& kpo) {
  // A revision checks the waste code, mass and descriptions; the parties and the transport data
  // are left out.
  const TBdoKpo card = NormalizeKpo(kpo);
  return CheckCardRevision(card.WasteCodeId, card.WasteMass, card.WasteCodeExtended,
                           card.WasteCodeExtendedDescription, card.HazardousWasteReclassification,
                           card.HazardousWasteReclassificationDescription);
}

TBdoValidationResult CheckCardAdditionalInfo(const QString& additionalInfo) {
  // Reports bkfNone, so a caller gets the message without a field to go to.
  if (additionalInfo.size() > BdoAdditionalInfoMaxLength)
    return TBdoValidationResult::Make(
        bkfNone,
        QStringLiteral("Informacje dodatkowe mogą mieć najwyżej %1 znaków.").arg(BdoAdditionalInfoMaxLength));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult ValidateKpoCarrier(const TBdoKpo& kpo) {
  const TBdoKpo card = NormalizeKpo(kpo);
  // `true` asks for the real start time and `false` leaves the transport kinds out, so the real
  // time is the one thing that can fail here.
  return CheckCardTransport(true, card.PlannedTransportTime, card.RealTransportTime, card.TransportKinds,
                            card.OtherTransportDescription, false);
}

TBdoValidationResult ValidateKpo(const TBdoKpo& kpo, bool approved) {
  const TBdoKpo card = NormalizeKpo(kpo);
  TBdoValidationResult result;
  // The parties are checked just before approval; for an approved card this step is skipped.
  if (!approved) {
    result = CheckCardParties(card.ReceiverCompanyId, card.ReceiverEupId, card.CarrierCompanyId);
    if (result.IsError())
      return result;
  }
  // The order decides which message the user sees first when several fields are wrong. Transport
  // kinds are asked for on a card without an identifier, which is what IsNewKpo(card) passes as
  // `kindsSent`.
  if ((result = CheckCardWasteCode(card.WasteCodeId)).IsError() ||
      (result = CheckCardMass(card.WasteMass)).IsError() ||
      (result = CheckCardTransport(approved, card.PlannedTransportTime, card.RealTransportTime,
                                   card.TransportKinds, card.OtherTransportDescription, IsNewKpo(card)))
          .IsError() ||
      (result = CheckCardVehicle(card.VehicleRegNumber)).IsError() ||
      (result = CheckCardWasteDescriptions(card.WasteCodeExtended, card.WasteCodeExtendedDescription,
                                           card.HazardousWasteReclassification,
                                           card.HazardousWasteReclassificationDescription))
          .IsError())
    return result;
  // The place is required while the flag is set. NormalizeKpo does not clear a place left beside a
  // cleared flag, and that is accepted.
  if (card.IsWasteGenerating && card.WasteGeneratedTerytPk.isEmpty())
    return TBdoValidationResult::Make(bkfGenerating,
                                      QStringLiteral("Podaj miejsce wytworzenia odpadów (gminę z TERYT)."));
  return CheckCardAdditionalInfo(card.AdditionalInfo);
}

TBdoValidationResult ValidateConfirmReceive(double mass) {
  // Follows the same rule as CheckCardMass but with a message about the mass received.
  if (RoundBdoMass(mass) <= 0)
    return TBdoValidationResult::Make(
        bkfMass, QStringLiteral("Podaj masę przejętych odpadów w megagramach (Mg) - większą od zera."));
  return TBdoValidationResult::Ok();
}

TBdoValidationResult ValidateRejection(const TBdoRejection& rejection) {
  if (rejection.Reasons.IsEmpty())
    return TBdoValidationResult::Make(bkfNone, QStringLiteral("Zaznacz powód odrzucenia karty."));
  // A wrong waste code or mass has to come with the right one; the other reasons need no further
  // data. The code needs both its identifier and its text.
  if (rejection.Reasons.Contains(brrWasteCode) &&
      (rejection.WasteCodeId < 1 || TrimText(rejection.WasteCode).isEmpty()))
    return TBdoValidationResult::Make(bkfWasteCode, QStringLiteral("Wybierz właściwy kod odpadu."));
  if (rejection.Reasons.Contains(brrMass) && RoundBdoMass(rejection.Mass) <= 0)
    return TBdoValidationResult::Make(bkfMass, QStringLiteral("Podaj właściwą masę odpadów (Mg)."));
  return TBdoValidationResult::Ok();
}

QString ValidateKeo(const TBdoKeo& keo) {
  if (keo.WasteCodeId <= 0)
    return QStringLiteral("Wybierz kod odpadu karty ewidencji.");
  // An activity the read did not say may be the register's one.
  const bool someNotKnown =
      BdoNotKnown(keo.Unread, "IsWasteGenerating") || BdoNotKnown(keo.Unread, "IsWasteCollecting") ||
      BdoNotKnown(keo.Unread, "IsSalvage") || BdoNotKnown(keo.Unread, "IsNeutralization");
  // An empty set is refused just when all four activities were read. If one is unknown, the record
  // may already have it in the register, so the user is not forced to choose.
  if (keo.Activities.IsEmpty() && !someNotKnown)
    return QStringLiteral(
        "Zaznacz rodzaj działalności (wytwarzanie, zbieranie, odzysk lub unieszkodliwianie).");
  // The descriptions are trimmed here because this record is not normalised beforehand, and the
  // field is dropped because record checks return text alone.
  return CheckCardWasteDescriptions(keo.WasteCodeExtended, TrimText(keo.WasteCodeExtendedDescription),
                                    keo.HazardousWasteReclassification,
                                    TrimText(keo.HazardousWasteReclassificationDescription))
      .Message;
}

QString ValidateKeoGenerated(const TBdoKeoGenerated& entry) {
  if (NoTime(entry.ManufactureDate))
    return QStringLiteral("Podaj datę wytworzenia odpadów.");
  const auto negative = [](const std::optional<double>& mass) { return mass && RoundBdoMass(*mass) < 0; };
  // Must come before the total, which could hide a negative part: -1 and 2 add up to 1. Values
  // that round to zero, such as -0.00003, are not taken as negative.
  if (negative(entry.MassInstallation) || negative(entry.MassExcludingInstallation))
    return QStringLiteral("Masa odpadów nie może być ujemna.");
  // A mass the read did not carry is left out of the update and stays the
  // register's: only masses both known are checked for a total.
  if (KeoGeneratedTotalMass(entry).value_or(1) <= 0)
    return QStringLiteral("Podaj masę wytworzonych odpadów (Mg) - w związku z eksploatacją "
                          "instalacji lub poza instalacją.");
  // The installation's name is needed only where a mass is attributed to it; an unknown mass or
  // one that rounds to 0 does not ask for it.
  if (entry.MassInstallation && RoundBdoMass(*entry.MassInstallation) > 0 &&
      TrimText(entry.InstallationName).isEmpty())
    return QStringLiteral("Podaj nazwę instalacji, w której wytworzono odpady.");
  if (entry.WasteFromServices && TrimText(entry.CommuneId).isEmpty())
    return QStringLiteral("Podaj gminę pochodzenia odpadów z usług (TERYT).");
  return {};
}

QString ValidateKeoExcavated(const TBdoKeoExcavated& entry) {
  if (NoTime(entry.ExcavatedDate))
    return QStringLiteral("Podaj datę wydobycia odpadów ze składowiska.");
  // A missing mass gets its own message, since here the register gave none, while a mass of 0 is a
  // mistake in the entry.
  if (!entry.WasteMass)
    return QStringLiteral(
        "Podaj masę odpadów wydobytych ze składowiska (Mg): BDO nie podało masy zapisanej we "
        "wpisie.");
  if (RoundBdoMass(*entry.WasteMass) <= 0)
    return QStringLiteral("Podaj masę odpadów wydobytych ze składowiska (Mg) - większą od zera.");
  // Measured after trimming, so outer blanks do not use up the limit; an empty name is allowed.
  if (TrimText(entry.InstallationName).size() > 500)
    return QStringLiteral("Nazwa instalacji może mieć najwyżej 500 znaków.");
  return {};
}

QString BdoExportRefusal() {
  return QStringLiteral("Wywóz odpadów poza terytorium RP wpisz w BDO (wymaga danych odbiorcy za granicą).");
}

QString BdoImportRefusal() {
  return QStringLiteral(
      "Przywóz odpadów spoza terytorium RP wpisz w BDO (wymaga danych przekazującego za granicą).");
}

QString ValidateKeoForwarded(const TBdoKeoForwarded& entry) {
  // Export is refused before the other fields are looked at, so the user is not asked to complete
  // an entry that cannot be sent from here.
  if (entry.TransferWay == btwExport)
    return BdoExportRefusal();
  if (entry.TransferWay == btwNotSelected)
    return QStringLiteral("Wybierz sposób przekazania odpadów.");
  // A missing mass counts as 0 here and is refused with the same message.
  if (RoundBdoMass(entry.WasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę przekazanych odpadów (Mg) - większą od zera.");
  // The identifier is normalised first, so blanks or "{}" count as no card chosen. Ways other than
  // KPO and KPOK need no card.
  if (entry.TransferWay == btwKpo && NormalizeBdoId(entry.KpoId).isEmpty())
    return QStringLiteral("Wybierz kartę przekazania odpadów (KPO), na podstawie której przekazano odpady.");
  if (entry.TransferWay == btwKpok && NormalizeBdoId(entry.KpokId).isEmpty())
    return QStringLiteral(
        "Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie której przekazano "
        "odpady.");
  return {};
}

QString ValidateKeoCollected(const TBdoKeoCollected& entry) {
  // Mirrors ValidateKeoForwarded: import is refused first, then the way, the mass and the card are
  // checked, with the date of receipt required in addition.
  if (entry.CollectionWay == bcwImport)
    return BdoImportRefusal();
  if (entry.CollectionWay == bcwNotSelected)
    return QStringLiteral("Wybierz sposób przyjęcia odpadów.");
  if (RoundBdoMass(entry.WasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę przyjętych odpadów (Mg) - większą od zera.");
  if (NoTime(entry.CollectedDate))
    return QStringLiteral("Podaj datę przejęcia odpadów.");
  if (entry.CollectionWay == bcwKpo && NormalizeBdoId(entry.KpoId).isEmpty())
    return QStringLiteral("Wybierz kartę przekazania odpadów (KPO), na podstawie której przyjęto odpady.");
  if (entry.CollectionWay == bcwKpok && NormalizeBdoId(entry.KpokId).isEmpty())
    return QStringLiteral(
        "Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie której przyjęto "
        "odpady.");
  return {};
}

QString CheckTreatedEntry(const std::optional<double>& wasteMass, const QDateTime& treatedDate,
                          int wasteProcessId, TBdoTreatmentKind kind, const QString& processText,
                          const std::optional<double>& pcbContent) {
  if (RoundBdoMass(wasteMass.value_or(0)) <= 0)
    return QStringLiteral("Podaj masę przetworzonych odpadów (Mg) - większą od zera.");
  if (NoTime(treatedDate))
    return QStringLiteral("Podaj datę przetworzenia odpadów.");
  if (wasteProcessId <= 0)
    return QStringLiteral("Wybierz proces przetwarzania odpadów (R albo D).");
  // Has to precede the process check below, which would take an unselected kind for disposal and
  // ask for a D process.
  if (kind == btrNotSelected)
    return QStringLiteral("Wybierz rodzaj przetwarzania odpadów.");
  if (!ProcessMatchesTreatment(kind, processText))
    return IsRecoveryTreatment(kind) ? QStringLiteral("Do odzysku wybierz proces R.")
                                     : QStringLiteral("Do unieszkodliwiania wybierz proces D.");
  // PCB content is optional; when given, both 0 and 100 are accepted.
  if (pcbContent && (*pcbContent < 0 || *pcbContent > 100))
    return QStringLiteral("Zawartość PCB podaje się w procentach (0-100).");
  return {};
}

QString ValidateKeoTreated(const TBdoKeoTreated& entry) {
  return CheckTreatedEntry(entry.WasteMass, entry.TreatedDate, entry.WasteProcessId, entry.Kind,
                           entry.WasteProcessText, entry.PcbContent);
}

bool ProcessMatchesTreatment(TBdoTreatmentKind kind, const QString& processText) {
  const QString text = UpperAZ(TrimText(processText));
  // An unknown process text passes, because there is nothing to compare; the process identifier is
  // checked separately by CheckTreatedEntry.
  if (text.isEmpty())
    return true;
  // Looks at the first letter alone: "r12" fits the recovery kinds and "D5" fits neutralization.
  return text.startsWith(IsRecoveryTreatment(kind) ? QLatin1Char('R') : QLatin1Char('D'));
}

QString ValidateBdoSettings(const TBdoSettings& settings) {
  // Checks the normalised copy, so a secret of blanks or an identifier "{}" counts as missing.
  // BdoCompanyId is not checked, so settings without it are still complete for
  // IsBdoSettingsComplete.
  const TBdoSettings s = NormalizeBdoSettings(settings);
  if (s.ClientId.isEmpty())
    return QStringLiteral("Podaj identyfikator klienta API (Client ID) z konta BDO firmy.");
  if (s.ClientSecret.isEmpty())
    return QStringLiteral("Podaj klucz API (Client Secret) z konta BDO firmy.");
  if (s.EupId.isEmpty())
    return QStringLiteral("Wybierz miejsce prowadzenia działalności (pobierz listę miejsc z BDO).");
  return {};
}

bool IsBdoSettingsComplete(const TBdoSettings& settings) { return ValidateBdoSettings(settings).isEmpty(); }

QString BdoUnexpectedFormatText(const QString& operation) {
  const QString sentence = QStringLiteral("BDO zwróciło odpowiedź w nieoczekiwanym formacie.");
  // With an operation the text reads "operation: sentence"; without one the leading colon is left
  // out.
  return operation.isEmpty() ? sentence : operation + QStringLiteral(": ") + sentence;
}
