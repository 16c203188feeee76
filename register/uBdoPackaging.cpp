/*
 * Works out a year's packaging settlement: masses by kind, recycling levels reached, product fees
 * and the value of de minimis aid. SettlePackaging sums the entries and recycling documents by
 * kind, looks up levels and rates in the rate list, and passes the lines to the fee functions.
 * Amounts come in and go out as double, but are summed and multiplied as whole units in 128-bit
 * integers, with Units and DivRound doing the rounding. The validators return an empty string for
 * good input or a Polish message for the first fault found. The functions share constant tables
 * and no changing state.
 */
#include "uBdoPackaging.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Products of masses, levels and rates in whole units need more than 64 bits.
__extension__ typedef __int128 TWide;

// Units of the exact arithmetic: masses in thousandths of a kg (entries are
// summed in millionths first), levels and rates in millionths, money in grosze.
constexpr qint64 MilliPerKg = 1000;
// FineToMilli divides by Million / MilliPerKg, which fits six decimals. Changing this constant
// alone would scale the summed masses wrongly.
constexpr int FineDecimals = 6;
constexpr int LevelDecimals = 6;
// The fixed divisors in KindFeeGrosze and TotalLevelFeeGrosze count on six decimals for both
// levels and rates, so these two constants can't change without them.
constexpr int RateDecimals = 6;
constexpr qint64 Million = 1000000;

// Good for n up to 18, where the result still fits 64 bits; zero or a negative n gives 1.
constexpr qint64 Pow10(int n) {
  qint64 p = 1;
  while (n-- > 0)
    p *= 10;
  return p;
}

// The value as written, rounded half-even to `decimals` places, as a whole
// number of those units.
qint64 Units(double value, int decimals) {
  // The value is rounded in decimal first, so that 2.7 is taken as 2.7 and not as its nearest
  // binary fraction. The product can still miss the whole number by a tiny part, which llround
  // then removes.
  const double scaled = RoundDecimal(value, decimals) * static_cast<double>(Pow10(decimals));
  // NaN and infinity count as 0, because llround has no defined result for them.
  if (!std::isfinite(scaled))
    return 0;
  // Just under the largest qint64, about 9.22e18. A greater value is held at the limit, so llround
  // stays in range.
  constexpr double limit = 9.0e18;
  return std::llround(std::clamp(scaled, -limit, limit));
}

// num / den rounded to the nearest whole number, ties to even; den > 0.
TWide DivRound(TWide num, TWide den) {
  TWide q = num / den;
  TWide rem = num % den;
  // C++ division cuts toward zero. For a negative num this moves q down to the floor, so that rem
  // lies between 0 and den. With -7 / 2, q goes from -3 to -4 and rem from -1 to 1.
  if (rem < 0) {
    q -= 1;
    rem += den;
  }
  const TWide twice = rem * 2;
  // Comparing twice the remainder avoids a fraction. On a tie q rises just when it is odd: 5 / 2
  // stays 2, 7 / 2 goes from 3 to 4.
  if (twice > den || (twice == den && (q % 2) != 0))
    q += 1;
  return q;
}

qint64 Milli(double kg) { return Units(kg, 3); }
// Narrows to 64 bits before the division, so the sum passed in must fit qint64.
double FromMilli(TWide milli) { return static_cast<double>(static_cast<qint64>(milli)) / MilliPerKg; }
double FromGrosze(TWide grosze) { return static_cast<double>(static_cast<qint64>(grosze)) / 100; }
// A sum in millionths of a kg rounded to thousandths (RoundKg of the sum).
TWide FineToMilli(TWide fine) { return DivRound(fine, Million / MilliPerKg); }

// The kind fee in grosze: basis and recycled in thousandths of a kg, level and
// rate in millionths. The shortfall in kg is (basis x level / 100 - recycled),
// here X / 10^11.
TWide KindFeeGrosze(qint64 basis, qint64 recycled, qint64 level, qint64 rate) {
  // Without a basis or a rate there is nothing to charge, and a negative one must not turn into a
  // negative fee.
  if (basis <= 0 || rate <= 0)
    return 0;
  // Basis 1000 kg, level 50%, recycled 400 kg: 1,000,000 x 50,000,000 is 5 x 10^13, less 400,000 x
  // 10^8, leaves 10^13, which is 100 kg short. The factor 10^8 brings recycled to the same unit.
  const TWide x = TWide(basis) * level - TWide(recycled) * 100000000;
  if (x <= 0)
    return 0;
  // The divisor is 10^11 for the shortfall times 10^6 for the rate, less 100 for grosze. 100 kg
  // short at 2.70 gives 2.7 x 10^19 / 10^15 = 27,000 grosze, or 270 zł; the product already
  // exceeds 64 bits.
  return DivRound(x * rate, TWide(1000000000000000LL));
}

// One kind's share in the total-level fee: its basis weighs its rate in the average.
struct TBasisRate {
  qint64 Basis; // thousandths of a kg
  qint64 Rate;  // millionths of a zł per kg
};

// The total-level fee in grosze. B and the recycled sum in ten-thousandths of
// a kg; W = sum of basis x rate x 10000, each step rounded to a whole number.
TWide TotalLevelFeeGrosze(const std::vector<TBasisRate>& items, TWide recycled, qint64 level) {
  TWide b = 0, w = 0;
  for (const TBasisRate& item : items) {
    if (item.Basis <= 0)
      continue;
    b += TWide(item.Basis) * 10;
    // Basis times rate is in 10^-9 zł, and the division brings it to 10^-4 zł. 1000 kg at 2.70
    // adds 1,000,000 x 2,700,000 / 100,000 = 27,000,000, which is 2,700 zł. The rounding is done
    // item by item, not once at the end.
    w = DivRound(w * 100000 + TWide(item.Basis) * item.Rate, 100000);
  }
  // Also keeps the last division from a zero divisor when no item has a basis.
  if (b <= 0)
    return 0;
  // The shortfall against the total level, in ten-thousandths of a kg. Recycling beyond the level
  // makes it negative, which ends in no fee and not in a refund.
  const TWide s = DivRound(TWide(level) * b - recycled * 100000000, 100000000);
  if (s <= 0)
    return 0;
  // w / b is the average rate weighted by basis. 1000 kg at 2.70 and 1000 kg at 0.70 with a level
  // of 60% and 1000 kg recycled: w = 34,000,000, b = 20,000,000, s = 2,000,000 (200 kg), so the
  // fee is 34,000 grosze, or 200 kg x 1.70.
  return DivRound(w * s, b * 100);
}

// The fees stay whole grosze until the caller converts them, so Fee is exactly the sum of the
// other two.
struct TFees {
  TWide Material = 0, TotalLevel = 0, Fee = 0; // grosze
};

// The fees over the settlement's lines as they stand; rate below 0: each line
// at its own rate, else every line at that rate.
TFees FeesAtRate(const TBdoPackagingSettlement& s, double rate) {
  TWide m = 0, recycled = 0;
  std::vector<TBasisRate> items;
  items.reserve(static_cast<std::size_t>(s.Lines.size()));
  for (const TBdoPackagingLine& line : s.Lines) {
    // A kind taken over by the organization adds to neither fee, so its recycled mass can't cover
    // a shortfall of the others either.
    if (line.ByOrganization)
      continue;
    // A line without a rate holds 0, as PackagingRateFor left it. It gives no kind fee, but its
    // basis still counts in the total-level fee and lowers the average rate there.
    const qint64 r = Units(rate >= 0 ? rate : line.Rate, RateDecimals);
    if (PackagingKindHasFee(line.Kind) && line.HasLevel)
      m += KindFeeGrosze(Milli(line.MassBasis), Milli(line.RecycledMass),
                         Units(line.RequiredLevel, LevelDecimals), r);
    if (CountsInPackagingTotal(line.Kind)) {
      items.push_back({Milli(line.MassBasis), r});
      // Thousandths of a kg to ten-thousandths, the unit TotalLevelFeeGrosze expects.
      recycled += TWide(Milli(line.RecycledMass)) * 10;
    }
  }
  TFees fees;
  fees.Material = m;
  if (s.Total.HasLevel)
    fees.TotalLevel = TotalLevelFeeGrosze(items, recycled, Units(s.Total.RequiredLevel, LevelDecimals));
  fees.Fee = fees.Material + fees.TotalLevel;
  return fees;
}

// The achieved level in percent with 2 decimals.
double AchievedLevel(qint64 recycled, qint64 basis) {
  if (basis <= 0)
    return 0;
  // The factor 10000 gives hundredths of a percent: 1 kg of 3 kg is 1000 x 10000 / 3000 = 3333, so
  // 33.33. The result isn't capped and can exceed 100.
  return static_cast<double>(static_cast<qint64>(DivRound(TWide(recycled) * 10000, basis))) / 100;
}

// Indexed by the kind's number, so the order must follow the enum and the count must equal
// KindCount.
const char16_t* const KindCaptions[] = {u"Razem (wszystkie opakowania)",
                                        u"Tworzywa sztuczne",
                                        u"Aluminium",
                                        u"Metale żelazne (stal)",
                                        u"Papier i tektura",
                                        u"Szkło",
                                        u"Drewno",
                                        u"Wielomateriałowe",
                                        u"Po środkach niebezpiecznych",
                                        u"Pozostałe"};
constexpr int KindCount = 10;

// Levels 2022..2030 of codes 0..6 and the rates from 2024 of codes 0..9.
constexpr int StatutoryFirstYear = 2022;
// The nine columns of StatutoryLevels run from the first year to this one. A further year needs a
// new column in each row.
constexpr int StatutoryLastYear = 2030;
constexpr int StatutoryRateYear = 2024;
// The row is the kind's code and the column the year less 2022, in percent: row 1, column 2 is 45,
// the level of plastics for 2024.
const int StatutoryLevels[7][9] = {{59, 61, 63, 65, 66, 67, 68, 69, 70}, {30, 40, 45, 50, 51, 52, 53, 54, 55},
                                   {51, 51, 51, 51, 53, 55, 57, 59, 60}, {55, 60, 65, 70, 72, 74, 76, 78, 80},
                                   {66, 70, 73, 75, 77, 79, 81, 83, 85}, {62, 64, 67, 70, 71, 72, 73, 74, 75},
                                   {19, 21, 23, 25, 26, 27, 28, 29, 30}};
// In zł per kg, indexed by the kind's number. Entry 0 belongs to the total and, unlike the levels,
// the last three kinds have a value here.
const double StatutoryRates[KindCount] = {4.50, 2.70, 1.40, 0.80, 0.70, 0.30, 0.30, 1.70, 2.00, 1.00};

bool ValidPackagingKind(TBdoPackagingKind kind) {
  // The cast turns a negative number into a very large one, so a single comparison guards both
  // ends of the tables.
  return static_cast<unsigned>(kind) < static_cast<unsigned>(KindCount);
}

// The row of that kind with the greatest year not after `year` among those
// that `has` accepts; the first such row wins a tie.
template <typename Has> const TBdoPackagingRate* LatestRow(const QList<TBdoPackagingRate>& rates,
                                                           TBdoPackagingKind kind, int year, Has has) {
  const TBdoPackagingRate* best = nullptr;
  for (const TBdoPackagingRate& row : rates)
    if (row.Kind == kind && has(row) && row.Year <= year && (!best || row.Year > best->Year))
      best = &row;
  return best;
}

QString LongerThan(int limit, const QString& message, const QString& text) {
  // The limit itself is still allowed. The length is that of the trimmed text in UTF-16 units, so
  // outer spaces don't count against it.
  return TrimText(text).size() > limit ? message : QString();
}

} // namespace

// ---------------------------------------------------------------------------
// Codes, captions and sets

TBdoPackagingRate TBdoPackagingRate::Make(int year, TBdoPackagingKind kind, double level, double rate) {
  // A negative level or rate means "not given": its flag is off and the value is stored as 0. A
  // given 0 keeps the flag on, so readers must check the flag and not the value.
  TBdoPackagingRate row;
  row.Year = year;
  row.Kind = kind;
  row.HasLevel = level >= 0;
  row.Level = row.HasLevel ? level : 0;
  row.HasRate = rate >= 0;
  row.Rate = row.HasRate ? rate : 0;
  return row;
}

// The stored code is the enum's own number, which also indexes the tables above. Renumbering the
// kinds would change the meaning of saved rows.
int PackagingKindToDb(TBdoPackagingKind kind) { return static_cast<int>(kind); }

bool PackagingKindFromDb(int code, TBdoPackagingKind& kind) {
  if (code >= 0 && code < KindCount) {
    kind = static_cast<TBdoPackagingKind>(code);
    return true;
  }
  // The kind is set on failure too, so a caller that ignores the result still holds a valid one.
  kind = bpkOther;
  return false;
}

QString PackagingKindCaption(TBdoPackagingKind kind) {
  return ValidPackagingKind(kind) ? QString::fromUtf16(KindCaptions[kind]) : QString();
}

// A range over the enum's order, codes 1 to 7. A kind inserted between the two would get a fee
// without further change.
bool PackagingKindHasFee(TBdoPackagingKind kind) { return kind >= bpkPlastic && kind <= bpkMulti; }

bool CountsInPackagingTotal(TBdoPackagingKind kind) {
  // Multi-material and dangerous packaging stay out of the total, although the former can have a
  // fee of its own.
  return (kind >= bpkPlastic && kind <= bpkWood) || kind == bpkOther;
}

QList<TBdoPackagingKind> PackagingEntryKinds() {
  // The total is missing because no entry can be of that kind. SettlePackaging builds its lines in
  // this order.
  return {bpkPlastic, bpkAluminium, bpkSteel, bpkPaper, bpkGlass, bpkWood, bpkMulti, bpkDangerous, bpkOther};
}

// Ten low bits, as many as KindCount. A further kind needs a wider mask here and in
// PackagingKindsFromDb, or it would be lost without notice.
int PackagingKindsToDb(TBdoPackagingKinds kinds) { return static_cast<int>(kinds.Bits() & 0x3FF); }

TBdoPackagingKinds PackagingKindsFromDb(int mask) {
  return TBdoPackagingKinds::FromBits(static_cast<std::uint32_t>(mask) & 0x3FF);
}

int PackagingDirectionToDb(TBdoPackagingDirection direction) { return direction == bpdExported ? 2 : 1; }

TBdoPackagingDirection PackagingDirectionFromDb(int value) {
  // Any value other than 2, 0 included, reads as introduced.
  return value == 2 ? bpdExported : bpdIntroduced;
}

QString PackagingDirectionCaption(TBdoPackagingDirection direction) {
  switch (direction) {
  case bpdIntroduced: return QStringLiteral("Wprowadzone do obrotu");
  case bpdExported: return QStringLiteral("Wywiezione (eksport, WDT)");
  }
  return {};
}

bool PackagingKindFromText(const QString& text, TBdoPackagingKind& kind) {
  // Word beginnings in search order, without endings so that inflected forms match. Several stems
  // may lead to one kind, as the three for steel do.
  static const struct {
    const char16_t* Stem;
    TBdoPackagingKind Kind;
  } stems[] = {
      {u"wielomateria", bpkMulti}, {u"niebezpieczn", bpkDangerous},
      {u"tworzyw", bpkPlastic},    {u"alumin", bpkAluminium},
      {u"stal", bpkSteel},         {u"żelaz", bpkSteel},
      {u"metal", bpkSteel},        {u"papier", bpkPaper},
      {u"tektur", bpkPaper},       {u"szk", bpkGlass},
      {u"drew", bpkWood},          {u"pozosta", bpkOther},
      {u"razem", bpkTotal},        {u"ogółem", bpkTotal},
  };
  const QString lower = PolishLower(text);
  // The first stem in the table wins, not the first in the text. "Tworzywa po środkach
  // niebezpiecznych" gives bpkDangerous, as that stem stands before "tworzyw", and "szkło razem"
  // gives glass because the total comes last.
  for (const auto& s : stems)
    if (lower.contains(QStringView(s.Stem))) {
      kind = s.Kind;
      return true;
    }
  kind = bpkOther;
  return false;
}

// ---------------------------------------------------------------------------
// Rates

int IndexOfPackagingRate(const QList<TBdoPackagingRate>& rates, int year, TBdoPackagingKind kind) {
  // Looks for the exact year, unlike LatestRow: this finds the row itself, not the value in force
  // that year.
  for (qsizetype i = 0; i < rates.size(); ++i)
    if (rates[i].Year == year && rates[i].Kind == kind)
      return static_cast<int>(i);
  return -1;
}

bool PackagingLevelFor(const QList<TBdoPackagingRate>& rates, TBdoPackagingKind kind, int year,
                       double& level) {
  const TBdoPackagingRate* row =
      LatestRow(rates, kind, year, [](const TBdoPackagingRate& r) { return r.HasLevel; });
  // A missing level leaves 0 in the output, the same as a real level of 0; the returned value
  // tells them apart. PackagingRateFor works the same way.
  level = row ? row->Level : 0;
  return row != nullptr;
}

bool PackagingRateFor(const QList<TBdoPackagingRate>& rates, TBdoPackagingKind kind, int year, double& rate) {
  const TBdoPackagingRate* row =
      LatestRow(rates, kind, year, [](const TBdoPackagingRate& r) { return r.HasRate; });
  rate = row ? row->Rate : 0;
  return row != nullptr;
}

QList<TBdoPackagingRate> StatutoryPackagingRates() {
  QList<TBdoPackagingRate> rows;
  // Seven kinds over nine years make 63 rows, and the last three kinds add one each.
  rows.reserve(66);
  // Rows for 2022 and 2023 get -1 as rate, which Make turns into "no rate", so a settlement of
  // those years finds levels but no statutory rate.
  for (int code = bpkTotal; code <= bpkWood; ++code)
    for (int year = StatutoryFirstYear; year <= StatutoryLastYear; ++year)
      rows.append(TBdoPackagingRate::Make(year, static_cast<TBdoPackagingKind>(code),
                                          StatutoryLevels[code][year - StatutoryFirstYear],
                                          year >= StatutoryRateYear ? StatutoryRates[code] : -1));
  // One row without a level is enough for these kinds, since LatestRow carries its rate on to
  // later years.
  for (int code = bpkMulti; code <= bpkOther; ++code)
    rows.append(TBdoPackagingRate::Make(StatutoryRateYear, static_cast<TBdoPackagingKind>(code), -1,
                                        StatutoryRates[code]));
  return rows;
}

double StatutoryPackagingRate(TBdoPackagingKind kind) {
  // Returns -1 for an unknown kind, which Make takes as "not given".
  return ValidPackagingKind(kind) ? StatutoryRates[kind] : -1;
}

// ---------------------------------------------------------------------------
// Entries and validators

bool PackagingEntryIsNew(const TBdoPackagingEntry& entry) { return entry.Id < 1; }
bool RecyclingEntryIsNew(const TBdoRecyclingEntry& entry) { return entry.Id < 1; }

QString ValidatePackagingRate(const TBdoPackagingRate& rate) {
  if (rate.Year < 2014 || rate.Year > 2100)
    return QStringLiteral("Podaj rok od %1 do %2.").arg(2014).arg(2100);
  // One of the two is enough: a row may hold just a level or just a rate.
  if (!rate.HasLevel && !rate.HasRate)
    return QStringLiteral("Podaj wymagany poziom recyklingu albo stawkę opłaty produktowej.");
  if (rate.HasLevel && (rate.Level < 0 || rate.Level > 100))
    return QStringLiteral("Poziom recyklingu podaj w procentach (od 0 do 100).");
  if (rate.HasRate && (rate.Rate < 0 || rate.Rate > 100))
    return QStringLiteral("Stawkę opłaty produktowej podaj w złotych za kilogram (od 0 do 100).");
  return {};
}

QString ValidatePackagingEntry(const TBdoPackagingEntry& entry) {
  if (!entry.EntryDate.isValid())
    return QStringLiteral("Podaj datę wpisu.");
  if (entry.Kind == bpkTotal)
    return QStringLiteral("Wybierz rodzaj opakowań.");
  // The rounded mass is tested, so 0.0004 kg is refused although it is above zero: it would count
  // as 0.000.
  if (RoundKg(entry.MassKg) <= 0)
    return QStringLiteral("Podaj masę opakowań w kilogramach - większą od zera.");
  return LongerThan(500, QStringLiteral("Opis może mieć najwyżej 500 znaków."), entry.Description);
}

QString ValidateRecyclingEntry(const TBdoRecyclingEntry& entry) {
  if (!entry.DocumentDate.isValid())
    return QStringLiteral("Podaj datę dokumentu potwierdzającego recykling.");
  // Emptiness and length are both judged on the trimmed number, so a number made of spaces is
  // refused.
  const QString number = TrimText(entry.DocumentNumber);
  if (number.isEmpty())
    return QStringLiteral("Podaj numer dokumentu DPR albo EDPR.");
  if (number.size() > 100)
    return QStringLiteral("Numer dokumentu może mieć najwyżej 100 znaków.");
  if (entry.Kind == bpkTotal)
    return QStringLiteral("Wybierz rodzaj odpadów opakowaniowych.");
  if (RoundKg(entry.MassKg) <= 0)
    return QStringLiteral("Podaj masę odpadów poddanych recyklingowi w kilogramach - większą od zera.");
  return LongerThan(500, QStringLiteral("Opis może mieć najwyżej 500 znaków."), entry.Description);
}

QString ValidatePackagingYear(const TBdoPackagingYear& year) {
  if (year.Year < 2014 || year.Year > 2100)
    return QStringLiteral("Wybierz rok rozliczenia.");
  const bool noOrganization = TrimText(year.Organization).isEmpty();
  // The total is taken out of the set first, so a set holding nothing else doesn't ask for an
  // organization's name.
  if (!(year.OrganizationKinds - TBdoPackagingKinds{bpkTotal}).IsEmpty() && noOrganization)
    return QStringLiteral("Podaj nazwę organizacji odzysku opakowań, która przejęła obowiązek.");
  if (year.OrganizationCampaigns && noOrganization)
    return QStringLiteral("Kampanie edukacyjne przez organizację odzysku - podaj nazwę organizacji.");
  if (year.NetValue < 0 || year.CampaignOwn < 0 || year.CampaignTransferred < 0)
    return QStringLiteral("Kwoty nie mogą być ujemne.");
  const QString organization = LongerThan(
      300, QStringLiteral("Nazwa organizacji odzysku może mieć najwyżej 300 znaków."), year.Organization);
  if (!organization.isEmpty())
    return organization;
  return LongerThan(1000, QStringLiteral("Opis kampanii edukacyjnych może mieć najwyżej 1000 znaków."),
                    year.CampaignDescription);
}

// ---------------------------------------------------------------------------
// Rounding and fees

double RoundKg(double mass) {
  const double rounded = RoundDecimal(mass, 3);
  // A tiny negative mass can round to minus zero. Returning plain 0.0 keeps a sign from appearing
  // in front of a zero mass.
  return std::fabs(rounded) < 0.0005 ? 0.0 : rounded;
}

QString FormatKg(double mass, bool withUnit) {
  QString text = FormatFixed(RoundKg(mass), 3, true);
  if (withUnit)
    text += QStringLiteral(" kg");
  return text;
}

double RoundMoney(double amount) {
  const double rounded = RoundDecimal(amount, 2);
  return std::fabs(rounded) < 0.005 ? 0.0 : rounded;
}

double MoneyForCount(long long count, double price) {
  // The price is taken in millionths and divided by 10^4 to reach grosze, with one rounding after
  // the multiplication. 3 x 1.235 gives 3,705,000 / 10,000 = 370.5, a tie that goes to the even
  // 370, so 3.70.
  return FromGrosze(DivRound(TWide(count) * Units(price, RateDecimals), Pow10(RateDecimals - 2)));
}

bool PackagingKindByOrganization(const TBdoPackagingYear& year, TBdoPackagingKind kind) {
  // The chosen kinds have no effect while the organization's name is blank; the obligation then
  // stays with the company.
  return !TrimText(year.Organization).isEmpty() && year.OrganizationKinds.Contains(kind);
}

double PackagingKindFee(double basis, double recycled, double requiredLevel, double rate) {
  // Uses the same integer function as FeesAtRate, so a fee computed here agrees with the one in
  // the settlement.
  return FromGrosze(KindFeeGrosze(Milli(basis), Milli(recycled), Units(requiredLevel, LevelDecimals),
                                  Units(rate, RateDecimals)));
}

double PackagingTotalLevelFee(const QList<double>& bases, const QList<double>& rates, double recycledSum,
                              double requiredTotalLevel) {
  // The lists are paired by index. Surplus elements of the longer one are ignored.
  const qsizetype n = std::min(bases.size(), rates.size());
  std::vector<TBasisRate> items;
  items.reserve(static_cast<std::size_t>(n));
  for (qsizetype i = 0; i < n; ++i)
    if (bases[i] > 0)
      items.push_back({Milli(bases[i]), Units(rates[i], RateDecimals)});
  // The recycled sum is read at four decimals, the unit the function needs, and not at three like
  // the bases.
  return FromGrosze(
      TotalLevelFeeGrosze(items, Units(recycledSum, 4), Units(requiredTotalLevel, LevelDecimals)));
}

// ---------------------------------------------------------------------------
// Settlement

TBdoPackagingSettlement SettlePackaging(int year, const QList<TBdoPackagingEntry>& entries,
                                        const QList<TBdoRecyclingEntry>& recycling,
                                        const QList<TBdoPackagingRate>& rates,
                                        const TBdoPackagingYear& settings) {
  TBdoPackagingSettlement s;
  s.Year = year;
  s.Total.Kind = bpkTotal;

  // One pass over the entries and the documents, summed by kind in millionths
  // of a kg.
  struct TSums {
    // These sums carry a sign: exports can take them below zero until the masses are turned into
    // thousandths.
    TWide Year = 0, Reusable = 0, SingleUse = 0, Previous = 0, Recycled = 0;
  };
  TSums sums[KindCount];
  for (const TBdoPackagingEntry& entry : entries) {
    // Guards the index into sums as well as the meaning: the total is no kind of entry, and a
    // number outside the table would write past the array.
    if (entry.Kind <= bpkTotal || !ValidPackagingKind(entry.Kind))
      continue;
    const int entryYear = entry.EntryDate.year();
    // The year before is kept too, because its mass is the preferred basis for the levels and
    // fees.
    if (entryYear != year && entryYear != year - 1)
      continue;
    qint64 mass = Units(entry.MassKg, FineDecimals);
    // Exported packaging is taken off the mass introduced, in the same kind and year.
    if (entry.Direction == bpdExported)
      mass = -mass;
    TSums& sum = sums[entry.Kind];
    if (entryYear == year) {
      sum.Year += mass;
      (entry.Reusable ? sum.Reusable : sum.SingleUse) += mass;
    } else {
      sum.Previous += mass;
    }
  }
  for (const TBdoRecyclingEntry& document : recycling)
    if (document.Kind > bpkTotal && ValidPackagingKind(document.Kind) && document.DocumentDate.year() == year)
      sums[document.Kind].Recycled += Units(document.MassKg, FineDecimals);

  // Cuts each sum at 0 on its own, so the parts need not add up: reusable -5 kg and single-use 20
  // kg show as 0 and 20, with 15 for the year.
  const auto nonNegative = [](TWide fine) { return std::max<TWide>(0, FineToMilli(fine)); };
  TWide totalMassYear = 0;
  struct TMilli {
    TWide Year = 0, SingleUse = 0, Reusable = 0, Previous = 0, Basis = 0, Recycled = 0;
  } total;

  for (TBdoPackagingKind kind : PackagingEntryKinds()) {
    const TSums& sum = sums[kind];
    TBdoPackagingLine line;
    line.Kind = kind;
    const TWide massYear = nonNegative(sum.Year);
    const TWide reusable = nonNegative(sum.Reusable);
    const TWide singleUse = nonNegative(sum.SingleUse);
    const TWide previous = nonNegative(sum.Previous);
    // Last year's mass is the basis when there was any, otherwise this year's. With 800 kg last
    // year and 1000 kg now, the basis is 800.
    const TWide basis = previous > 0 ? previous : massYear;
    const TWide recycled = FineToMilli(sum.Recycled);
    line.MassYear = FromMilli(massYear);
    line.ReusableMass = FromMilli(reusable);
    line.SingleUseMass = FromMilli(singleUse);
    line.MassPrevious = FromMilli(previous);
    line.MassBasis = FromMilli(basis);
    line.RecycledMass = FromMilli(recycled);
    // Fills RequiredLevel through the reference, with 0 when no row fits, so HasLevel has to be
    // checked before the level is used.
    line.HasLevel = PackagingLevelFor(rates, kind, year, line.RequiredLevel);
    line.HasRate = PackagingRateFor(rates, kind, year, line.Rate);
    line.AchievedLevel = AchievedLevel(static_cast<qint64>(recycled), static_cast<qint64>(basis));
    line.ByOrganization = PackagingKindByOrganization(settings, kind);
    s.Lines.append(line);
    // Taken over every kind, including those handed to the organization or outside the total,
    // because the exemption limit below is checked against this sum.
    totalMassYear += massYear;

    // The same choice of lines as in FeesAtRate, so that the masses shown for the total match the
    // ones its fee is based on.
    if (!line.ByOrganization && CountsInPackagingTotal(kind)) {
      total.Year += massYear;
      total.SingleUse += singleUse;
      total.Reusable += reusable;
      total.Previous += previous;
      total.Basis += basis;
      total.Recycled += recycled;
    }

    // A missing rate or level matters just where the company itself owes something, so such lines
    // bring no warnings.
    if (line.ByOrganization || basis <= 0)
      continue;
    const QString caption = PackagingKindCaption(kind);
    if ((PackagingKindHasFee(kind) || CountsInPackagingTotal(kind)) && !line.HasRate)
      s.Warnings.append(QStringLiteral("Brak stawki opłaty produktowej dla rodzaju „%1” na %2 r. - uzupełnij "
                                       "stawki.")
                            .arg(caption)
                            .arg(year));
    // Multi-material packaging is left out here because a missing level has its own warning below,
    // and one gap should not be reported twice.
    if (PackagingKindHasFee(kind) && !line.HasLevel && kind != bpkMulti)
      s.Warnings.append(QStringLiteral("Brak wymaganego poziomu recyklingu dla rodzaju „%1” na "
                                       "%2 r. - uzupełnij poziomy.")
                            .arg(caption)
                            .arg(year));
    if ((kind == bpkMulti || kind == bpkDangerous) && !line.HasLevel)
      s.Warnings.append(QStringLiteral("Opakowania „%1” - obowiązki według art. 18 ustawy (własny system "
                                       "zbierania albo porozumienie, art. 25); bez poziomu recyklingu w "
                                       "stawkach opłata za ten rodzaj nie jest obliczana.")
                            .arg(caption));
  }
  s.TotalMassYear = FromMilli(totalMassYear);

  s.Total.MassYear = FromMilli(total.Year);
  s.Total.SingleUseMass = FromMilli(total.SingleUse);
  s.Total.ReusableMass = FromMilli(total.Reusable);
  s.Total.MassPrevious = FromMilli(total.Previous);
  s.Total.MassBasis = FromMilli(total.Basis);
  s.Total.RecycledMass = FromMilli(total.Recycled);
  s.Total.HasLevel = PackagingLevelFor(rates, bpkTotal, year, s.Total.RequiredLevel);
  s.Total.HasRate = PackagingRateFor(rates, bpkTotal, year, s.Total.Rate);
  s.Total.AchievedLevel =
      AchievedLevel(static_cast<qint64>(total.Recycled), static_cast<qint64>(total.Basis));
  if (total.Basis > 0 && !s.Total.HasLevel)
    s.Warnings.append(QStringLiteral("Brak wymaganego poziomu recyklingu dla opakowań razem na "
                                     "%1 r. - uzupełnij poziomy.")
                          .arg(year));

  // Each line's fee is rounded to whole grosze on its own, and the material fee is the sum of
  // those rounded amounts.
  for (TBdoPackagingLine& line : s.Lines)
    if (!line.ByOrganization && PackagingKindHasFee(line.Kind) && line.HasLevel)
      line.Fee = PackagingKindFee(line.MassBasis, line.RecycledMass, line.RequiredLevel, line.Rate);

  // Reads the lines and the total's level, so it must follow both. The result is kept in grosze
  // because the exemption below clears the fees stored in the lines.
  const TFees fees = FeesAtRate(s, -1);
  s.Total.Fee = FromGrosze(fees.TotalLevel);
  // 2% of the net value, in grosze: as 2% of a złoty is 2 grosze, the amount in zł is just
  // doubled. 100,000 zł gives 200,000 grosze, or 2,000 zł.
  const TWide campaignMinimum = DivRound(TWide(Units(settings.NetValue, 6)) * 2, Million);

  TWide deMinimis = 0;
  if (settings.Exemption) {
    // 1,000,000 thousandths of a kg, which is 1 Mg. Exactly 1 Mg still qualifies.
    if (totalMassYear <= 1000 * MilliPerKg) {
      s.Exempt = true;
      if (!s.Total.HasRate)
        s.Warnings.append(QStringLiteral("Brak stawki maksymalnej opłaty produktowej (wiersz "
                                         "„Razem” w stawkach) - wartość pomocy de minimis bez "
                                         "opłaty."));
      // The fee that would have been due, with each line charged at the total's rate instead of
      // its own. Without that rate it counts as 0, and the aid is the campaign amount alone.
      const TWide d = s.Total.HasRate ? FeesAtRate(s, s.Total.Rate).Fee : 0;
      deMinimis = d + campaignMinimum;
      // An exempt company owes nothing, so the amounts already set are cleared and the value
      // remains in DeMinimis alone.
      for (TBdoPackagingLine& line : s.Lines)
        line.Fee = 0;
      s.Total.Fee = 0;
    } else {
      s.Warnings.append(QStringLiteral("Zwolnienie nie przysługuje: masa opakowań w %1 r. (%2) "
                                       "przekracza 1 Mg (art. 6 ust. 3).")
                            .arg(year)
                            .arg(FormatKg(s.TotalMassYear, true)));
    }
  }

  if (!s.Exempt) {
    s.MaterialFee = FromGrosze(fees.Material);
    s.TotalFee = FromGrosze(fees.TotalLevel);
    s.Fee = FromGrosze(fees.Fee);
    // The campaign duty passes on just when both the flag and a name are given, the same rule
    // about the name as in PackagingKindByOrganization.
    const bool campaignsHanded = settings.OrganizationCampaigns && !TrimText(settings.Organization).isEmpty();
    s.CampaignMinimum = campaignsHanded ? 0 : FromGrosze(campaignMinimum);
  }
  // Stays 0 unless the exemption was both asked for and granted.
  s.DeMinimis = FromGrosze(deMinimis);
  return s;
}

TBdoPackagingLine PackagingSettlementLine(const TBdoPackagingSettlement& settlement, TBdoPackagingKind kind) {
  if (kind == bpkTotal)
    return settlement.Total;
  for (const TBdoPackagingLine& line : settlement.Lines)
    if (line.Kind == kind)
      return line;
  // A settlement without that line, such as an empty one, gives a cleared line that still carries
  // the kind asked for.
  TBdoPackagingLine empty;
  empty.Kind = kind;
  return empty;
}

bool PackagingSettlementHasData(const TBdoPackagingSettlement& settlement) {
  // Masses alone decide: recycling documents without any packaging do not count as data, nor does
  // a year whose exports cancel what was introduced.
  return std::any_of(settlement.Lines.begin(), settlement.Lines.end(), [](const TBdoPackagingLine& line) {
    return line.MassYear > 0 || line.MassPrevious > 0;
  });
}
