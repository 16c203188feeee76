/*
 * Checks the yearly packaging settlement: masses put on the market and recycled go in with a table
 * of levels and rates, and fees per kind, a fee for all packaging together and warnings come out.
 * Small builders make the entries, so each case shows just the year, kind and kilograms that
 * matter. The settlement tests come first, followed by the arithmetic, table lookups, codes and
 * validators it rests on. Amounts are compared as exact doubles, which works because results are
 * rounded to whole grosze or grams; a change in rounding shows up across several tests.
 */
#include "uBdoPackaging.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

TBdoPackagingEntry Entry(int year, TBdoPackagingKind kind, double kg,
                         TBdoPackagingDirection direction = bpdIntroduced, bool reusable = false) {
  TBdoPackagingEntry e;
  // A day in the middle of the year, as only the year of the date matters to the settlement.
  e.EntryDate = QDate(year, 6, 30);
  e.Kind = kind;
  e.MassKg = kg;
  e.Direction = direction;
  e.Reusable = reusable;
  return e;
}

TBdoRecyclingEntry Recycled(int year, TBdoPackagingKind kind, double kg) {
  TBdoRecyclingEntry r;
  // The last day of the year, so a year boundary that left out 31 December would lose the
  // document.
  r.DocumentDate = QDate(year, 12, 31);
  r.DocumentNumber = QStringLiteral("DPR/1");
  r.Kind = kind;
  r.MassKg = kg;
  return r;
}

// Plastic only: 1000 kg put on the market in the year, 300 kg recycled.
TBdoPackagingSettlement PlasticYear(int year, const TBdoPackagingYear& settings = {}) {
  // With no entry for the year before, the basis is this year's mass, 1000 kg. That makes the
  // achieved level 300 / 1000 = 30 %.
  return SettlePackaging(year, {Entry(year, bpkPlastic, 1000)}, {Recycled(year, bpkPlastic, 300)},
                         StatutoryPackagingRates(), settings);
}

// Turns a UTF-16 literal into a QString, so that long Polish messages can be split over lines and
// still compared as one text.
QString Warn(const char16_t* text) { return QString::fromUtf16(text); }

} // namespace

TEST(BdoPackaging, PlasticOnlyWithTheStatutoryLevels) {
  // 2024 with the table's levels: plastic 45 %, total 63 %.
  const TBdoPackagingSettlement s2024 = PlasticYear(2024);
  const TBdoPackagingLine plastic = PackagingSettlementLine(s2024, bpkPlastic);
  EXPECT_EQ(plastic.MassBasis, 1000);
  EXPECT_EQ(plastic.AchievedLevel, 30.0);
  EXPECT_EQ(plastic.RequiredLevel, 45);
  EXPECT_EQ(plastic.Rate, 2.70);
  // The shortfall is 45 - 30 = 15 % of 1000 kg, so 150 kg x 2.70 = 405.00.
  EXPECT_EQ(plastic.Fee, 405.00);
  EXPECT_EQ(s2024.Total.RequiredLevel, 63);
  // The total level has its own shortfall, 63 - 30 = 33 %, so 330 kg x 2.70 = 891.00. It is
  // charged on top of the fee per kind, giving 1296.00 for the year.
  EXPECT_EQ(s2024.Total.Fee, 891.00);
  EXPECT_EQ(s2024.MaterialFee, 405.00);
  EXPECT_EQ(s2024.TotalFee, 891.00);
  EXPECT_EQ(s2024.Fee, 1296.00);
  EXPECT_TRUE(s2024.Warnings.isEmpty());
  EXPECT_TRUE(PackagingSettlementHasData(s2024));

  // 2025: plastic 50 %, total 65 %.
  const TBdoPackagingSettlement s2025 = PlasticYear(2025);
  // The level rises while the rate stays: 20 % of 1000 kg x 2.70 = 540.00, and for the total 35 %
  // x 2.70 = 945.00.
  EXPECT_EQ(PackagingSettlementLine(s2025, bpkPlastic).Fee, 540.00);
  EXPECT_EQ(s2025.MaterialFee, 540.00);
  EXPECT_EQ(s2025.TotalFee, 945.00);
  EXPECT_EQ(s2025.Fee, 1485.00);
  EXPECT_EQ(s2025.Total.MassBasis, 1000);
  EXPECT_EQ(s2025.Total.RecycledMass, 300);
  EXPECT_EQ(s2025.Total.AchievedLevel, 30.0);
  // There is a line for each of the nine kinds, also those without any mass, in the order of the
  // enum from 1. The total is kept apart in Total, so a position in Lines is the kind's value
  // minus one.
  EXPECT_EQ(s2025.Lines.size(), 9);
  for (qsizetype i = 0; i < s2025.Lines.size(); ++i)
    EXPECT_EQ(s2025.Lines[i].Kind, static_cast<TBdoPackagingKind>(i + 1));
}

TEST(BdoPackaging, WithoutRatesEveryKindWithABasisIsWarnedAndNothingIsCharged) {
  // 2023 has levels in the table but no rates yet. Glass is entered with 0 kg to show that a kind
  // without a basis brings no warning.
  const QList<TBdoPackagingEntry> entries = {Entry(2023, bpkPlastic, 100), Entry(2023, bpkMulti, 10),
                                             Entry(2023, bpkDangerous, 5), Entry(2023, bpkOther, 20),
                                             Entry(2023, bpkGlass, 0)};
  const TBdoPackagingSettlement s = SettlePackaging(2023, entries, {}, StatutoryPackagingRates(), {});
  // A missing rate is reported for plastic, multi and other, but not for dangerous packaging,
  // which has no fee of its own and does not count in the total. Multi gets two messages, for the
  // rate and for the missing level. The comparison covers the order as well.
  const QStringList expected = {
      Warn(u"Brak stawki opłaty produktowej dla rodzaju „Tworzywa sztuczne” na 2023 r. - "
           u"uzupełnij stawki."),
      Warn(u"Brak stawki opłaty produktowej dla rodzaju „Wielomateriałowe” na 2023 r. - "
           u"uzupełnij stawki."),
      Warn(u"Opakowania „Wielomateriałowe” - obowiązki według art. 18 ustawy (własny system "
           u"zbierania albo porozumienie, art. 25); bez poziomu recyklingu w stawkach opłata za "
           u"ten rodzaj nie jest obliczana."),
      Warn(u"Opakowania „Po środkach niebezpiecznych” - obowiązki według art. 18 ustawy (własny "
           u"system zbierania albo porozumienie, art. 25); bez poziomu recyklingu w stawkach "
           u"opłata za ten rodzaj nie jest obliczana."),
      Warn(u"Brak stawki opłaty produktowej dla rodzaju „Pozostałe” na 2023 r. - uzupełnij "
           u"stawki."),
  };
  EXPECT_EQ(s.Warnings, expected);
  EXPECT_EQ(s.MaterialFee, 0);
  EXPECT_EQ(s.TotalFee, 0);
  EXPECT_EQ(s.Fee, 0);
  for (const TBdoPackagingLine& line : s.Lines)
    EXPECT_EQ(line.Fee, 0);
  // All kinds count here: 100 + 10 + 5 + 20 + 0 = 135. This is wider than the basis of the total
  // line, which is 100 + 20.
  EXPECT_EQ(s.TotalMassYear, 135);
  // The total line counts plastic and other only.
  EXPECT_EQ(s.Total.MassBasis, 120);

  // Missing levels, for a kind and for the total.
  QList<TBdoPackagingRate> rates = {TBdoPackagingRate::Make(2024, bpkPlastic, -1, 2.70)};
  const TBdoPackagingSettlement noLevels =
      SettlePackaging(2024, {Entry(2024, bpkPlastic, 10)}, {}, rates, {});
  EXPECT_EQ(noLevels.Warnings,
            (QStringList{Warn(u"Brak wymaganego poziomu recyklingu dla rodzaju „Tworzywa sztuczne” "
                              u"na 2024 r. - uzupełnij poziomy."),
                         Warn(u"Brak wymaganego poziomu recyklingu dla opakowań razem na 2024 r. - "
                              u"uzupełnij poziomy.")}));
  EXPECT_EQ(noLevels.Fee, 0);
  // Without entries or documents the settlement has no data, even though rates are present.
  EXPECT_FALSE(PackagingSettlementHasData(SettlePackaging(2024, {}, {}, rates, {})));
}

TEST(BdoPackaging, MassesOfTheYearExportsAndTheYearBefore) {
  const QList<TBdoPackagingRate> rates = StatutoryPackagingRates();
  // Worked cases for one kind. Exports are taken off, 1000 - 200 = 800, but never below 0, as 1000
  // - 1800 shows. Reusable packaging is reported apart and still belongs to the mass of the year.
  // If exports bring the year before down to 0, the basis falls back to this year's mass. In the
  // last case 0.0004 + 0.0004 gives 0.001, so the masses are added first and rounded afterwards;
  // rounding each one would give 0.
  const struct {
    QList<TBdoPackagingEntry> Entries;
    double MassYear, SingleUse, Reusable, Previous, Basis;
  } cases[] = {
      {{Entry(2024, bpkPlastic, 1000), Entry(2024, bpkPlastic, 200, bpdExported)}, 800, 800, 0, 0, 800},
      {{Entry(2024, bpkPlastic, 1000), Entry(2024, bpkPlastic, 900, bpdExported),
        Entry(2024, bpkPlastic, 900, bpdExported)},
       0,
       0,
       0,
       0,
       0},
      {{Entry(2024, bpkPlastic, 600), Entry(2024, bpkPlastic, 400, bpdIntroduced, true)},
       1000,
       600,
       400,
       0,
       1000},
      // The year before decides the basis even when this year's mass is larger.
      {{Entry(2023, bpkPlastic, 500), Entry(2024, bpkPlastic, 1000), Entry(2022, bpkPlastic, 7)},
       1000,
       1000,
       0,
       500,
       500},
      {{Entry(2023, bpkPlastic, 500), Entry(2023, bpkPlastic, 600, bpdExported),
        Entry(2024, bpkPlastic, 1000)},
       1000,
       1000,
       0,
       0,
       1000},
      {{Entry(2024, bpkPlastic, 0.0004), Entry(2024, bpkPlastic, 0.0004)}, 0.001, 0.001, 0, 0, 0.001},
  };
  for (const auto& c : cases) {
    const TBdoPackagingLine line =
        PackagingSettlementLine(SettlePackaging(2024, c.Entries, {}, rates, {}), bpkPlastic);
    EXPECT_EQ(line.MassYear, c.MassYear);
    EXPECT_EQ(line.SingleUseMass, c.SingleUse);
    EXPECT_EQ(line.ReusableMass, c.Reusable);
    EXPECT_EQ(line.MassPrevious, c.Previous);
    EXPECT_EQ(line.MassBasis, c.Basis);
  }
  // Documents of other years and kinds do not count.
  const TBdoPackagingSettlement s = SettlePackaging(
      2024, {Entry(2024, bpkPaper, 100)},
      {Recycled(2024, bpkPaper, 40.0005), Recycled(2023, bpkPaper, 50), Recycled(2024, bpkGlass, 9)}, rates,
      {});
  // 40.0005 lies halfway between two grams and goes to the even one, 40.000. The 50 kg of 2023 are
  // left out.
  EXPECT_EQ(PackagingSettlementLine(s, bpkPaper).RecycledMass, 40.0);
  EXPECT_EQ(PackagingSettlementLine(s, bpkPaper).AchievedLevel, 40.0);
  // Recycled glass is recorded even though no glass was put on the market.
  EXPECT_EQ(PackagingSettlementLine(s, bpkGlass).RecycledMass, 9);
  // Asking for bpkTotal gives the total line, which is not part of Lines.
  EXPECT_EQ(PackagingSettlementLine(s, bpkTotal).Kind, bpkTotal);
  // A settlement that was never calculated has no lines, yet the lookup still answers with a line
  // of the kind asked for, so callers need no check for a missing one.
  TBdoPackagingSettlement empty;
  EXPECT_EQ(PackagingSettlementLine(empty, bpkWood).Kind, bpkWood);
}

TEST(BdoPackaging, KindsHandedToTheOrganisation) {
  TBdoPackagingYear settings;
  settings.Year = 2024;
  settings.Organization = QStringLiteral(" Organizacja Odzysku SA ");
  // Handing a kind over takes its fee and its share of the total basis away, but not its mass:
  // TotalMassYear stays 2000 while the total basis drops to 1000.
  settings.OrganizationKinds = {bpkPlastic};
  const QList<TBdoPackagingEntry> entries = {Entry(2024, bpkPlastic, 1000), Entry(2024, bpkPaper, 1000)};
  const QList<TBdoRecyclingEntry> recycled = {Recycled(2024, bpkPaper, 500)};
  const TBdoPackagingSettlement s =
      SettlePackaging(2024, entries, recycled, StatutoryPackagingRates(), settings);
  const TBdoPackagingLine plastic = PackagingSettlementLine(s, bpkPlastic);
  EXPECT_TRUE(plastic.ByOrganization);
  EXPECT_EQ(plastic.Fee, 0);
  EXPECT_EQ(s.TotalMassYear, 2000);
  EXPECT_EQ(s.Total.MassBasis, 1000);
  // Paper 2024: 73 % of 1000 kg less 500 kg at 0.70 zł; total 63 % less 500 kg at 0.70 zł.
  EXPECT_EQ(PackagingSettlementLine(s, bpkPaper).Fee, 161.00);
  EXPECT_EQ(s.TotalFee, 91.00);
  EXPECT_EQ(s.Fee, 252.00);
  EXPECT_TRUE(s.Warnings.isEmpty());

  // A name of spaces is no organisation, so the handover is ignored and plastic is charged again:
  // 45 % of 1000 kg x 2.70 = 1215.00. The total basis is back at 2000.
  settings.Organization = QStringLiteral("  ");
  const TBdoPackagingSettlement unnamed =
      SettlePackaging(2024, entries, recycled, StatutoryPackagingRates(), settings);
  EXPECT_FALSE(PackagingSettlementLine(unnamed, bpkPlastic).ByOrganization);
  EXPECT_EQ(PackagingSettlementLine(unnamed, bpkPlastic).Fee, 1215.00);
  EXPECT_EQ(unnamed.Total.MassBasis, 2000);
}

TEST(BdoPackaging, ExemptionDeMinimisAndCampaignMinimum) {
  TBdoPackagingYear settings;
  // Asking for the exemption is not enough: it holds only up to 1 Mg in the year. The first case
  // has exactly 1000 kg and still qualifies.
  settings.Exemption = true;
  settings.NetValue = 10000.55;
  const TBdoPackagingSettlement exempt = PlasticYear(2024, settings);
  EXPECT_TRUE(exempt.Exempt);
  // At 4.50 zł for every kind: 1000 x 15 % x 4.50 + 330 kg x 4.50, plus 2 % of the net value.
  EXPECT_EQ(exempt.DeMinimis, 2360.01);
  EXPECT_EQ(exempt.Fee, 0);
  EXPECT_EQ(exempt.MaterialFee, 0);
  EXPECT_EQ(exempt.TotalFee, 0);
  EXPECT_EQ(exempt.CampaignMinimum, 0);
  EXPECT_EQ(exempt.Total.Fee, 0);
  for (const TBdoPackagingLine& line : exempt.Lines)
    EXPECT_EQ(line.Fee, 0);
  EXPECT_TRUE(exempt.Warnings.isEmpty());

  // Over 1 Mg: the warning, and the fees as without the exemption.
  const TBdoPackagingSettlement over =
      SettlePackaging(2024, {Entry(2024, bpkPlastic, 1000), Entry(2024, bpkGlass, 0.001)},
                      {Recycled(2024, bpkPlastic, 300)}, StatutoryPackagingRates(), settings);
  // One gram of glass lifts the mass to 1000.001 kg and ends the exemption. The settlement then
  // falls back to the normal fees, the glass adding nothing after rounding.
  EXPECT_FALSE(over.Exempt);
  // The thousands separator is a no-break space, which looks like a plain space but does not
  // compare equal to one.
  EXPECT_EQ(over.Warnings, QStringList{Warn(u"Zwolnienie nie przysługuje: masa opakowań w 2024 r. "
                                            u"(1\u00A0000,001 kg) przekracza 1 Mg (art. 6 ust. 3).")});
  EXPECT_EQ(over.MaterialFee, 405.00);
  EXPECT_EQ(over.DeMinimis, 0);
  // 2 % of 10000.55 is 200.011. The campaign minimum is due again once the exemption fails.
  EXPECT_EQ(over.CampaignMinimum, 200.01);

  // Exempt without a total rate: the de minimis value is the campaign minimum.
  const QList<TBdoPackagingRate> rates = {TBdoPackagingRate::Make(2024, bpkPlastic, 50, 2.70),
                                          TBdoPackagingRate::Make(2024, bpkTotal, 65, -1)};
  const TBdoPackagingSettlement noTotalRate =
      SettlePackaging(2024, {Entry(2024, bpkPlastic, 10)}, {}, rates, settings);
  // The mass of 10 kg is below the limit, so the exemption stands; only the fee part of the aid
  // cannot be worked out, and the warning says so.
  EXPECT_TRUE(noTotalRate.Exempt);
  EXPECT_EQ(noTotalRate.DeMinimis, 200.01);
  EXPECT_EQ(noTotalRate.Warnings,
            QStringList{Warn(u"Brak stawki maksymalnej opłaty produktowej (wiersz „Razem” w "
                             u"stawkach) - wartość pomocy de minimis bez opłaty.")});

  // Two per cent of the net value, ties to even; none when the organisation runs the campaigns.
  const struct {
    double NetValue;
    bool Handed;
    double Minimum;
  } campaigns[] = {{12345.67, false, 246.91},
                   {0.25, false, 0},
                   {0.75, false, 0.02},
                   {1.25, false, 0.02},
                   {12345.67, true, 0}};
  // 2 % of 12345.67 is 246.9134, so 246.91. The small values are ties: 0.005 goes to 0.00, 0.015
  // to 0.02 and 0.025 to 0.02.
  for (const auto& c : campaigns) {
    TBdoPackagingYear year;
    year.NetValue = c.NetValue;
    year.OrganizationCampaigns = c.Handed;
    // The name is set in every row, so the first and last rows differ only in who runs the
    // campaigns.
    year.Organization = QStringLiteral("Organizacja");
    EXPECT_EQ(PlasticYear(2024, year).CampaignMinimum, c.Minimum) << c.NetValue;
  }
}

TEST(BdoPackaging, FeeArithmeticRoundsHalfToEven) {
  // With a basis of 1 kg and a level of 50 %, the fee is half the rate, which puts the small rates
  // on a tie: 0.005 gives 0.00, 0.015 gives 0.02, 0.025 gives 0.02 and 0.035 gives 0.04. The rows
  // with 0 show that recycling above the level, an empty basis and a zero rate charge nothing, and
  // never a negative fee.
  const struct {
    double Basis, Recycled, Level, Rate, Fee;
  } kinds[] = {
      {1000, 300, 50, 2.70, 540.00}, {1, 0, 50, 0.01, 0.00}, {1, 0, 50, 0.03, 0.02},
      {1, 0, 50, 0.05, 0.02},        {1, 0, 50, 0.07, 0.04}, {1000, 600, 50, 2.70, 0},
      {0, 0, 50, 2.70, 0},           {1000, 0, 50, 0, 0},    {333.333, 100, 45, 2.70, 135.00},
  };
  for (const auto& c : kinds)
    EXPECT_EQ(PackagingKindFee(c.Basis, c.Recycled, c.Level, c.Rate), c.Fee) << c.Basis << " " << c.Rate;

  // The basis-weighted mean rate 1.90 times the shortfall of 675 kg.
  EXPECT_EQ(PackagingTotalLevelFee({1000, 500}, {2.70, 0.30}, 300, 65), 1282.50);
  // Positions beyond the shorter list and bases not above 0 are left out.
  EXPECT_EQ(PackagingTotalLevelFee({1000, 500, 700}, {2.70, 0.30}, 300, 65), 1282.50);
  // The negative basis is skipped together with its rate of 9, leaving 650 - 300 = 350 kg x 2.70 =
  // 945.00.
  EXPECT_EQ(PackagingTotalLevelFee({1000, -5}, {2.70, 9}, 300, 65), 945.00);
  // No basis at all must give 0 and not a division by zero in the mean rate.
  EXPECT_EQ(PackagingTotalLevelFee({}, {}, 0, 65), 0);
  EXPECT_EQ(PackagingTotalLevelFee({1000}, {2.70}, 700, 65), 0);

  // Ties are judged on the decimal value. The double closest to 2.675 lies slightly below it, so
  // rounding its exact binary value would give 2.67 instead of the 2.68 expected here. Small
  // negative values become 0.
  const struct {
    double Value, Kg, Money;
  } roundings[] = {{0.0005, 0, 0},       {0.0015, 0.002, 0.0}, {0.0025, 0.002, 0.0},
                   {-0.0004, 0, 0},      {0.005, 0.005, 0},    {0.015, 0.015, 0.02},
                   {2.675, 2.675, 2.68}, {1.005, 1.005, 1.0},  {-0.004, -0.004, 0}};
  for (const auto& c : roundings) {
    EXPECT_EQ(RoundKg(c.Value), c.Kg) << c.Value;
    EXPECT_EQ(RoundMoney(c.Value), c.Money) << c.Value;
  }
  EXPECT_EQ(FormatKg(1000.001, true), QStringLiteral("1\u00A0000,001 kg"));
  // A value that rounds to zero is shown without a minus sign. The flag decides whether the unit
  // is added.
  EXPECT_EQ(FormatKg(-0.0004, false), QStringLiteral("0,000"));
  EXPECT_EQ(FormatKg(1234567.8915, false), QStringLiteral("1\u00A0234\u00A0567,892"));
  EXPECT_EQ(MoneyForCount(1334, 0.20), 266.80);
  // 0.125 goes down to 0.12 and 0.135 up to 0.14, both to the even last digit, as in RoundMoney.
  EXPECT_EQ(MoneyForCount(1, 0.125), 0.12);
  EXPECT_EQ(MoneyForCount(1, 0.135), 0.14);
}

TEST(BdoPackaging, StatutoryTableAndLookups) {
  const QList<TBdoPackagingRate> rows = StatutoryPackagingRates();
  // Seven kinds, the total included, have a row for each year from 2022 to 2030, which makes 63;
  // three more rows hold the kinds with only a rate. This is an ASSERT because the samples below
  // index into the list and must not run past its end.
  ASSERT_EQ(rows.size(), 66);
  const struct {
    int Index, Year;
    TBdoPackagingKind Kind;
    double Level, Rate; // -1: none
  } samples[] = {
      {0, 2022, bpkTotal, 59, -1},      {1, 2023, bpkTotal, 61, -1},        {2, 2024, bpkTotal, 63, 4.50},
      {8, 2030, bpkTotal, 70, 4.50},    {9, 2022, bpkPlastic, 30, -1},      {11, 2024, bpkPlastic, 45, 2.70},
      {12, 2025, bpkPlastic, 50, 2.70}, {22, 2026, bpkAluminium, 53, 1.40}, {35, 2030, bpkSteel, 80, 0.80},
      {38, 2024, bpkPaper, 73, 0.70},   {50, 2027, bpkGlass, 72, 0.30},     {62, 2030, bpkWood, 30, 0.30},
      {63, 2024, bpkMulti, -1, 1.70},   {64, 2024, bpkDangerous, -1, 2.00}, {65, 2024, bpkOther, -1, 1.00},
  };
  for (const auto& c : samples) {
    const TBdoPackagingRate& row = rows[c.Index];
    EXPECT_EQ(row.Year, c.Year) << c.Index;
    EXPECT_EQ(row.Kind, c.Kind) << c.Index;
    // In the table a missing value is a flag set to false with 0 in the field, so a reader has to
    // look at HasLevel or HasRate before using the number.
    EXPECT_EQ(row.HasLevel, c.Level >= 0) << c.Index;
    EXPECT_EQ(row.Level, c.Level >= 0 ? c.Level : 0) << c.Index;
    EXPECT_EQ(row.HasRate, c.Rate >= 0) << c.Index;
    EXPECT_EQ(row.Rate, c.Rate >= 0 ? c.Rate : 0) << c.Index;
    EXPECT_TRUE(ValidatePackagingRate(row).isEmpty()) << c.Index;
  }
  EXPECT_EQ(StatutoryPackagingRate(bpkOther), 1.00);
  EXPECT_EQ(StatutoryPackagingRate(bpkTotal), 4.50);
  // A kind outside the enum gives -1, the same mark for none that Make accepts.
  EXPECT_EQ(StatutoryPackagingRate(static_cast<TBdoPackagingKind>(10)), -1);
  EXPECT_EQ(IndexOfPackagingRate(rows, 2024, bpkMulti), 63);
  // This search wants the exact year, unlike the lookups below, which carry the latest earlier row
  // forward.
  EXPECT_EQ(IndexOfPackagingRate(rows, 2023, bpkMulti), -1);

  // Starts at a value no lookup returns, so the checks show that the argument is really written.
  double value = -1;
  // 2031 is past the table, so the last known level stays in force.
  EXPECT_TRUE(PackagingLevelFor(rows, bpkPlastic, 2031, value));
  EXPECT_EQ(value, 55);
  // Before the first row there is nothing to carry forward: the result is false and the value is
  // reset to 0, not left at 55.
  EXPECT_FALSE(PackagingLevelFor(rows, bpkPlastic, 2021, value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(PackagingRateFor(rows, bpkPlastic, 2023, value));
  EXPECT_TRUE(PackagingRateFor(rows, bpkMulti, 2040, value));
  EXPECT_EQ(value, 1.70);
  EXPECT_FALSE(PackagingLevelFor(rows, bpkMulti, 2040, value));

  // Levels and rates are looked up apart; the first row of a year wins.
  const QList<TBdoPackagingRate> own = {
      TBdoPackagingRate::Make(2024, bpkGlass, 60, 0.40), TBdoPackagingRate::Make(2025, bpkGlass, 62, -1),
      TBdoPackagingRate::Make(2025, bpkGlass, 99, 0.90), TBdoPackagingRate::Make(2026, bpkPaper, 1, 1)};
  EXPECT_TRUE(PackagingLevelFor(own, bpkGlass, 2025, value));
  EXPECT_EQ(value, 62);
  // The first row of 2025 has no rate, so the second row of that year supplies 0.90. The search
  // does not go back to the 0.40 of 2024, and the level above still comes from the first row.
  EXPECT_TRUE(PackagingRateFor(own, bpkGlass, 2025, value));
  EXPECT_EQ(value, 0.90);
  EXPECT_TRUE(PackagingRateFor(own, bpkGlass, 2024, value));
  EXPECT_EQ(value, 0.40);
}

TEST(BdoPackaging, CodesCaptionsAndRowTexts) {
  TBdoPackagingKind kind = bpkTotal;
  EXPECT_TRUE(PackagingKindFromDb(9, kind));
  EXPECT_EQ(kind, bpkOther);
  EXPECT_TRUE(PackagingKindFromDb(0, kind));
  EXPECT_EQ(kind, bpkTotal);
  // An unknown code returns false and also sets the kind to bpkOther, so a caller that ignores the
  // result gets that kind and not the old value.
  EXPECT_FALSE(PackagingKindFromDb(10, kind));
  EXPECT_EQ(kind, bpkOther);
  EXPECT_FALSE(PackagingKindFromDb(-1, kind));
  EXPECT_EQ(PackagingKindToDb(bpkDangerous), 8);
  EXPECT_EQ(PackagingKindCaption(bpkSteel), QStringLiteral("Metale żelazne (stal)"));
  EXPECT_EQ(PackagingKindCaption(static_cast<TBdoPackagingKind>(11)), QString());
  // The nine kinds a user can enter; bpkTotal is left out, as it is a sum and not a kind of
  // packaging.
  EXPECT_EQ(PackagingEntryKinds().size(), 9);
  EXPECT_EQ(PackagingEntryKinds().first(), bpkPlastic);
  for (int code = 0; code <= 9; ++code) {
    const auto k = static_cast<TBdoPackagingKind>(code);
    // The two groups overlap without being the same: multi has a fee but stays out of the total,
    // other counts in the total without a fee of its own, and dangerous is in neither.
    EXPECT_EQ(PackagingKindHasFee(k), code >= 1 && code <= 7) << code;
    EXPECT_EQ(CountsInPackagingTotal(k), (code >= 1 && code <= 6) || code == 9) << code;
  }
  // The set is stored as a bit mask in which kind n is bit n: total is 1, plastic 2 and other 512.
  // When read back, the unknown bit 1024 is dropped.
  EXPECT_EQ(PackagingKindsToDb({bpkTotal, bpkPlastic, bpkOther}), 1 + 2 + 512);
  EXPECT_EQ(PackagingKindsFromDb(1 + 2 + 512 + 1024), (TBdoPackagingKinds{bpkTotal, bpkPlastic, bpkOther}));
  EXPECT_EQ(PackagingDirectionToDb(bpdExported), 2);
  EXPECT_EQ(PackagingDirectionToDb(bpdIntroduced), 1);
  EXPECT_EQ(PackagingDirectionFromDb(2), bpdExported);
  // Any stored code needs an answer, so 0, which stands for no direction, reads as introduced.
  EXPECT_EQ(PackagingDirectionFromDb(0), bpdIntroduced);
  EXPECT_EQ(PackagingDirectionCaption(bpdExported), QStringLiteral("Wywiezione (eksport, WDT)"));

  // Keywords are tried in a fixed order when a text fits several kinds: "Pozostałe razem" is other
  // and not total, and multi wins over "tworzyw". Case is ignored for Polish letters as well.
  const struct {
    const char16_t* Text;
    bool Found;
    TBdoPackagingKind Kind;
  } texts[] = {
      {u"Opakowania z papieru i tektury", true, bpkPaper},
      {u"Razem", true, bpkTotal},
      {u"Pozostałe razem", true, bpkOther},
      {u"OGÓŁEM", true, bpkTotal},
      {u"Opakowania WIELOMATERIAŁOWE z tworzyw", true, bpkMulti},
      {u"Po środkach NIEBEZPIECZNYCH", true, bpkDangerous},
      {u"Metale ŻELAZNE", true, bpkSteel},
      {u"Ze szkła", true, bpkGlass},
      {u"z drewna", true, bpkWood},
      {u"", false, bpkOther},
      {u"inne", false, bpkOther},
  };
  for (const auto& t : texts) {
    // Set to bpkTotal first, so the rows that are not found prove that bpkOther is written on
    // failure.
    TBdoPackagingKind found = bpkTotal;
    EXPECT_EQ(PackagingKindFromText(QString::fromUtf16(t.Text), found), t.Found)
        << QString::fromUtf16(t.Text).toStdString();
    EXPECT_EQ(found, t.Kind) << QString::fromUtf16(t.Text).toStdString();
  }
}

TEST(BdoPackaging, ValidatorsReportTheFirstFailure) {
  // Some rows break two rules to fix the order: 2101 without values reports the year, and 100.5
  // with 101 reports the level. The limits themselves, 2014, 2100 and 100, are accepted.
  const struct {
    TBdoPackagingRate Rate;
    const char16_t* Message;
  } rates[] = {
      {TBdoPackagingRate::Make(2013, bpkPlastic, 50, 1), u"Podaj rok od 2014 do 2100."},
      {TBdoPackagingRate::Make(2101, bpkPlastic, -1, -1), u"Podaj rok od 2014 do 2100."},
      {TBdoPackagingRate::Make(2014, bpkPlastic, -1, -1),
       u"Podaj wymagany poziom recyklingu albo stawkę opłaty produktowej."},
      {TBdoPackagingRate::Make(2100, bpkPlastic, 100.5, 101),
       u"Poziom recyklingu podaj w procentach (od 0 do 100)."},
      {TBdoPackagingRate::Make(2024, bpkPlastic, 100, 101),
       u"Stawkę opłaty produktowej podaj w złotych za kilogram (od 0 do 100)."},
      {TBdoPackagingRate::Make(2024, bpkPlastic, -1, 100), u""},
  };
  for (const auto& c : rates)
    EXPECT_EQ(ValidatePackagingRate(c.Rate), QString::fromUtf16(c.Message));

  TBdoPackagingEntry entry;
  EXPECT_EQ(ValidatePackagingEntry(entry), QStringLiteral("Podaj datę wpisu."));
  entry.EntryDate = QDate(2024, 1, 2);
  entry.Kind = bpkTotal;
  EXPECT_EQ(ValidatePackagingEntry(entry), QStringLiteral("Wybierz rodzaj opakowań."));
  entry.Kind = bpkWood;
  // Rounds to 0.000 kg and counts as no mass, while the 0.0006 set below rounds to 0.001 and
  // passes.
  entry.MassKg = 0.0004;
  EXPECT_EQ(ValidatePackagingEntry(entry),
            QStringLiteral("Podaj masę opakowań w kilogramach - większą od zera."));
  entry.MassKg = 0.0006;
  entry.Description = QString(501, QLatin1Char('d'));
  EXPECT_EQ(ValidatePackagingEntry(entry), QStringLiteral("Opis może mieć najwyżej 500 znaków."));
  // 502 characters with the outer spaces, but the length is measured after trimming, so it fits
  // the limit of 500.
  entry.Description = QStringLiteral(" ") + QString(500, QLatin1Char('d')) + QStringLiteral(" ");
  EXPECT_EQ(ValidatePackagingEntry(entry), QString());
  EXPECT_TRUE(PackagingEntryIsNew(entry));
  // An id is what makes an entry a stored one; nothing else on it changes here.
  entry.Id = 1;
  EXPECT_FALSE(PackagingEntryIsNew(entry));

  TBdoRecyclingEntry doc;
  EXPECT_EQ(ValidateRecyclingEntry(doc), QStringLiteral("Podaj datę dokumentu potwierdzającego recykling."));
  doc.DocumentDate = QDate(2024, 5, 5);
  doc.DocumentNumber = QStringLiteral("  ");
  EXPECT_EQ(ValidateRecyclingEntry(doc), QStringLiteral("Podaj numer dokumentu DPR albo EDPR."));
  doc.DocumentNumber = QString(101, QLatin1Char('N'));
  EXPECT_EQ(ValidateRecyclingEntry(doc), QStringLiteral("Numer dokumentu może mieć najwyżej 100 znaków."));
  doc.DocumentNumber = QStringLiteral("EDPR/2024/1");
  doc.Kind = bpkTotal;
  EXPECT_EQ(ValidateRecyclingEntry(doc), QStringLiteral("Wybierz rodzaj odpadów opakowaniowych."));
  doc.Kind = bpkGlass;
  EXPECT_EQ(ValidateRecyclingEntry(doc),
            QStringLiteral("Podaj masę odpadów poddanych recyklingowi w kilogramach - większą od zera."));
  doc.MassKg = 5;
  doc.Description = QString(501, QLatin1Char('d'));
  EXPECT_EQ(ValidateRecyclingEntry(doc), QStringLiteral("Opis może mieć najwyżej 500 znaków."));
  doc.Description.clear();
  EXPECT_EQ(ValidateRecyclingEntry(doc), QString());
  EXPECT_TRUE(RecyclingEntryIsNew(doc));

  TBdoPackagingYear year;
  year.Year = 2013;
  EXPECT_EQ(ValidatePackagingYear(year), QStringLiteral("Wybierz rok rozliczenia."));
  year.Year = 2024;
  // bpkTotal alone is not treated as a kind handed over, so the missing name is reported for the
  // campaigns. Adding glass below makes it a real handover, whose message comes before the one for
  // campaigns.
  year.OrganizationKinds = {bpkTotal};
  year.OrganizationCampaigns = true;
  EXPECT_EQ(ValidatePackagingYear(year),
            QStringLiteral("Kampanie edukacyjne przez organizację odzysku - podaj nazwę organizacji."));
  year.OrganizationKinds = {bpkTotal, bpkGlass};
  EXPECT_EQ(ValidatePackagingYear(year),
            QStringLiteral("Podaj nazwę organizacji odzysku opakowań, która przejęła obowiązek."));
  year.Organization = QString(301, QLatin1Char('o'));
  // Both the amount and the name are wrong now. The amount is reported first, and the length of
  // the name only after the amount is put right.
  year.CampaignTransferred = -0.01;
  EXPECT_EQ(ValidatePackagingYear(year), QStringLiteral("Kwoty nie mogą być ujemne."));
  year.CampaignTransferred = 0;
  EXPECT_EQ(ValidatePackagingYear(year),
            QStringLiteral("Nazwa organizacji odzysku może mieć najwyżej 300 znaków."));
  year.Organization = QStringLiteral("Org");
  year.CampaignDescription = QString(1001, QLatin1Char('c'));
  EXPECT_EQ(ValidatePackagingYear(year),
            QStringLiteral("Opis kampanii edukacyjnych może mieć najwyżej 1000 znaków."));
  year.CampaignDescription = QString(1000, QLatin1Char('c'));
  EXPECT_EQ(ValidatePackagingYear(year), QString());
}

} // namespace WASTRIX_TEST_UNIT
