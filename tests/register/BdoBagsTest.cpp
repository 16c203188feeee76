/*
 * Checks the yearly settlement of plastic-bag records: entries dated across a year are summed by
 * quarter and kind, multiplied by the rate in force and rounded to a fee. The settlement tests
 * build entries with a small helper, pass them with a rate list to SettleBags and compare the
 * quarters, year totals and warnings it returns. The remaining checks cover what surrounds that
 * sum: rate lookup, quarter numbering, database codes, Polish captions and the validators'
 * messages. Each test builds its own data, so none depends on another having run.
 */
#include "uBdoBags.h"

#include <gtest/gtest.h>

#include <limits>

namespace WASTRIX_TEST_UNIT {

namespace {

// Sets just the fields a settlement needs. The store name and description keep their defaults,
// which ValidateBagEntry accepts.
TBdoBagEntry Bags(const QDate& date, TBdoBagKind kind, TBdoBagMovement movement, int count) {
  TBdoBagEntry e;
  e.EntryDate = date;
  e.Kind = kind;
  e.Movement = movement;
  e.Count = count;
  return e;
}

} // namespace

TEST(BdoBags, QuartersFeesAndDeadlines) {
  // Dates sit on both sides of quarter and year edges: 31 March counts in quarter 1, 1 April and
  // 30 June in quarter 2. The 999-bag entries, one day outside 2024 at either end, must vanish
  // from every total. The list is out of date order, so the result cannot rely on sorted input.
  const QList<TBdoBagEntry> entries = {
      Bags(QDate(2024, 5, 10), bbkLight, bbmIssued, 1234),
      Bags(QDate(2024, 6, 30), bbkOther, bbmIssued, 100),
      Bags(QDate(2024, 3, 31), bbkLight, bbmIssued, 10),
      Bags(QDate(2024, 4, 1), bbkVeryLight, bbmIssued, 50),
      Bags(QDate(2024, 12, 31), bbkOther, bbmIssued, 3),
      Bags(QDate(2024, 2, 1), bbkLight, bbmPurchased, 5000),
      Bags(QDate(2023, 12, 31), bbkLight, bbmIssued, 999),
      Bags(QDate(2025, 1, 1), bbkLight, bbmIssued, 999),
  };
  const TBdoBagSettlement s = SettleBags(2024, entries, DefaultBagRates());
  EXPECT_EQ(s.Year, 2024);
  // Worked by hand at 0.20 a bag: quarter 2 is (1234 + 100) * 0.20 = 266.80, without the 50 very
  // light bags issued on 1 April. A deadline is the 15th of the month after the quarter, so
  // quarter 4 falls due in the following year.
  const struct {
    int Light, Other;
    double Fee;
    QDate Deadline;
  } quarters[] = {{10, 0, 2.00, QDate(2024, 4, 15)},
                  {1234, 100, 266.80, QDate(2024, 7, 15)},
                  {0, 0, 0, QDate(2024, 10, 15)},
                  {0, 3, 0.60, QDate(2025, 1, 15)}};
  for (int q = 0; q < 4; ++q) {
    const TBdoBagQuarter& quarter = s.Quarters[static_cast<std::size_t>(q)];
    EXPECT_EQ(quarter.Quarter, q + 1);
    EXPECT_EQ(quarter.Light, quarters[q].Light) << q;
    EXPECT_EQ(quarter.Other, quarters[q].Other) << q;
    EXPECT_TRUE(quarter.HasRate);
    EXPECT_EQ(quarter.Rate, 0.20);
    EXPECT_EQ(quarter.Fee, quarters[q].Fee) << q;
    EXPECT_EQ(quarter.Deadline, quarters[q].Deadline) << q;
  }
  // The quarter fees add up: 2.00 + 266.80 + 0 + 0.60 = 269.40. The comparison is exact, so the
  // result must be the very double the literal gives, with no leftover from summing.
  EXPECT_EQ(s.Fee, 269.40);
  // Counts are ordered very light, light, other. The very light bags stay in the year's totals
  // though they carry no fee, and IssuedWithFee leaves them out: 1244 + 103 = 1347.
  EXPECT_EQ(s.Issued, (TBdoBagCounts{50, 1244, 103}));
  EXPECT_EQ(s.Purchased, (TBdoBagCounts{0, 5000, 0}));
  EXPECT_EQ(s.IssuedWithFee(), 1347);
  EXPECT_TRUE(s.HasData());
  EXPECT_TRUE(s.Warnings.isEmpty());
  // The caption takes the settled year, not the year of the deadline, which for this quarter is
  // already 2025.
  EXPECT_EQ(BagQuarterCaption(s.Quarters[3], 2024), QStringLiteral("IV kwartał 2024"));
  EXPECT_EQ(BagQuarterCaption(s.Quarters[1], 2024), QStringLiteral("II kwartał 2024"));

  // Purchased bags never change a fee.
  QList<TBdoBagEntry> more = entries;
  more.append(Bags(QDate(2024, 8, 8), bbkOther, bbmPurchased, 70000));
  EXPECT_EQ(SettleBags(2024, more, DefaultBagRates()).Fee, 269.40);
}

// Thirty entries at the largest count an entry may hold: the sums go past
// the range of int and the fee stays exact.
TEST(BdoBags, CountsAtTheBoundAreSummedWithoutOverflow) {
  QList<TBdoBagEntry> entries;
  for (int i = 0; i < 30; ++i) {
    // The remainder keeps the day between 1 and 28, so each date is valid even in February; i = 28
    // and 29 reuse days 1 and 2. Thirty entries of 100,000,000 bags make 3,000,000,000, above the
    // int limit of 2,147,483,647.
    entries.append(Bags(QDate(2024, 2, 1 + i % 28), bbkLight, bbmIssued, MaxBagEntryCount));
    entries.append(Bags(QDate(2024, 11, 1 + i % 28), bbkOther, bbmIssued, MaxBagEntryCount));
    entries.append(Bags(QDate(2024, 1, 2), bbkVeryLight, bbmPurchased, MaxBagEntryCount));
  }
  const TBdoBagSettlement s = SettleBags(2024, entries, DefaultBagRates());
  EXPECT_EQ(s.Quarters[0].Light, 3000000000LL);
  EXPECT_EQ(s.Quarters[3].Other, 3000000000LL);
  EXPECT_EQ(s.Issued, (TBdoBagCounts{0, 3000000000LL, 3000000000LL}));
  EXPECT_EQ(s.Purchased, (TBdoBagCounts{3000000000LL, 0, 0}));
  EXPECT_EQ(s.IssuedWithFee(), 6000000000LL);
  EXPECT_EQ(s.Quarters[0].Fee, 600000000.00);
  EXPECT_EQ(s.Fee, 1200000000.00);

  // The bound itself is accepted and one more is refused. The expected message groups digits with
  // no-break spaces, so ordinary spaces would not match.
  const struct {
    int Count;
    const char16_t* Message;
  } counts[] = {
      {MaxBagEntryCount, u""},
      {MaxBagEntryCount + 1,
       u"Liczba toreb w jednym wpisie może wynosić najwyżej 100\u00a0000\u00a0000 szt."},
      {std::numeric_limits<int>::max(),
       u"Liczba toreb w jednym wpisie może wynosić najwyżej 100\u00a0000\u00a0000 szt."},
      {0, u"Podaj liczbę toreb - większą od zera."},
  };
  for (const auto& c : counts) {
    TBdoBagEntry entry = Bags(QDate(2024, 1, 1), bbkLight, bbmIssued, c.Count);
    EXPECT_EQ(ValidateBagEntry(entry), QString::fromUtf16(c.Message)) << c.Count;
  }
}

// The default rates start in 2019, so 2018 has none. The fee is then 0, and a warning appears only
// if bags that carry a fee were issued.
TEST(BdoBags, YearsWithoutARate) {
  const TBdoBagSettlement withFee =
      SettleBags(2018, {Bags(QDate(2018, 7, 1), bbkLight, bbmIssued, 10)}, DefaultBagRates());
  EXPECT_EQ(withFee.Fee, 0);
  EXPECT_FALSE(withFee.Quarters[2].HasRate);
  EXPECT_EQ(withFee.Quarters[2].Fee, 0);
  EXPECT_EQ(withFee.Warnings,
            QStringList{QStringLiteral("Brak stawki opłaty recyklingowej na 2018 r. - uzupełnij stawki.")});
  EXPECT_EQ(withFee.WarningsText(), withFee.Warnings.first());

  // Very light bags issued and light bags purchased owe nothing, so the absent rate raises no
  // warning, yet both still count as data.
  const TBdoBagSettlement veryLight = SettleBags(2018,
                                                 {Bags(QDate(2018, 7, 1), bbkVeryLight, bbmIssued, 10),
                                                  Bags(QDate(2018, 7, 1), bbkLight, bbmPurchased, 10)},
                                                 DefaultBagRates());
  EXPECT_TRUE(veryLight.Warnings.isEmpty());
  EXPECT_TRUE(veryLight.HasData());
  EXPECT_FALSE(SettleBags(2018, {}, DefaultBagRates()).HasData());

  // Filled by hand to check the joining alone: warnings are separated by one space.
  TBdoBagSettlement two;
  two.Warnings = QStringList{QStringLiteral("A."), QStringLiteral("B.")};
  EXPECT_EQ(two.WarningsText(), QStringLiteral("A. B."));
}

TEST(BdoBags, RateLookupAndRounding) {
  // 2025 appears twice to fix the rule for duplicates: the first match wins, giving 0.25 and index
  // 1.
  const QList<TBdoBagRate> rates = {TBdoBagRate::Make(2019, 0.20), TBdoBagRate::Make(2025, 0.25),
                                    TBdoBagRate::Make(2025, 0.90), TBdoBagRate::Make(2027, 0.125)};
  double rate = -1;
  EXPECT_TRUE(BagRateFor(rates, 2024, rate));
  EXPECT_EQ(rate, 0.20);
  // A year with no rate of its own uses the latest earlier one, so 2026 takes the 2025 rate.
  // IndexOfBagRate wants an exact year instead, hence -1 for 2020.
  EXPECT_TRUE(BagRateFor(rates, 2026, rate));
  EXPECT_EQ(rate, 0.25);
  EXPECT_FALSE(BagRateFor(rates, 2018, rate));
  // A failed lookup overwrites the 0.25 left by the previous call, so a caller cannot carry on
  // with a stale rate.
  EXPECT_EQ(rate, 0);
  EXPECT_EQ(IndexOfBagRate(rates, 2025), 1);
  EXPECT_EQ(IndexOfBagRate(rates, 2020), -1);
  // 0.125 zł a bag: one bag is a tie and goes to 0.12 zł, three bags give 0.375 -> 0.38 zł.
  const TBdoBagSettlement ties = SettleBags(
      2027,
      {Bags(QDate(2027, 1, 5), bbkLight, bbmIssued, 1), Bags(QDate(2027, 4, 5), bbkOther, bbmIssued, 3)},
      rates);
  EXPECT_EQ(ties.Quarters[0].Fee, 0.12);
  EXPECT_EQ(ties.Quarters[1].Fee, 0.38);
  EXPECT_EQ(ties.Fee, 0.50);
  // Must be an ASSERT: it ends the test on a wrong size, before first() could be called on an
  // empty list.
  ASSERT_EQ(DefaultBagRates().size(), 1);
  EXPECT_EQ(DefaultBagRates().first().Year, 2019);
  EXPECT_EQ(DefaultBagRates().first().Rate, 0.20);
  EXPECT_EQ(BagQuarterOf(QDate(2024, 3, 31)), 1);
  EXPECT_EQ(BagQuarterOf(QDate(2024, 4, 1)), 2);
  EXPECT_EQ(BagQuarterOf(QDate(2024, 12, 1)), 4);
}

TEST(BdoBags, CodesCaptionsAndValidators) {
  TBdoBagKind kind = bbkOther;
  EXPECT_TRUE(BagKindFromDb(1, kind));
  EXPECT_EQ(kind, bbkVeryLight);
  // An unknown code returns false and still sets the kind to light, a kind that carries a fee.
  EXPECT_FALSE(BagKindFromDb(4, kind));
  EXPECT_EQ(kind, bbkLight);
  EXPECT_FALSE(BagKindFromDb(0, kind));
  EXPECT_EQ(kind, bbkLight);
  EXPECT_EQ(BagKindToDb(bbkOther), 3);
  EXPECT_EQ(BagKindCaption(bbkVeryLight), QStringLiteral("Bardzo lekkie (poniżej 15 µm) - bez opłaty"));
  EXPECT_EQ(BagKindCaption(bbkOther), QStringLiteral("Pozostałe (50 µm i więcej)"));
  EXPECT_FALSE(BagKindHasFee(bbkVeryLight));
  EXPECT_TRUE(BagKindHasFee(bbkLight));
  EXPECT_TRUE(BagKindHasFee(bbkOther));
  EXPECT_EQ(BagMovementToDb(bbmIssued), 2);
  EXPECT_EQ(BagMovementToDb(bbmPurchased), 1);
  EXPECT_EQ(BagMovementFromDb(2), bbmIssued);
  // There is no failure result here: an unknown movement code reads as purchased, which adds
  // nothing to a fee.
  EXPECT_EQ(BagMovementFromDb(7), bbmPurchased);
  EXPECT_EQ(BagMovementCaption(bbmIssued), QStringLiteral("Wydane (sprzedane klientom)"));
  EXPECT_EQ(BagMovementCaption(bbmPurchased), QStringLiteral("Nabyte (zakup toreb)"));

  // Faults are mended one at a time, because the validator reports just the first it meets: date,
  // count, store name, then description.
  TBdoBagEntry entry;
  EXPECT_TRUE(BagEntryIsNew(entry));
  EXPECT_EQ(ValidateBagEntry(entry), QStringLiteral("Podaj datę wpisu."));
  entry.EntryDate = QDate(2024, 1, 1);
  EXPECT_EQ(ValidateBagEntry(entry), QStringLiteral("Podaj liczbę toreb - większą od zera."));
  entry.Count = 1;
  entry.StoreName = QString(201, QLatin1Char('s'));
  EXPECT_EQ(ValidateBagEntry(entry), QStringLiteral("Nazwa jednostki handlu może mieć najwyżej 200 znaków."));
  // 202 characters with the two leading spaces, yet the next message is about the description, so
  // those spaces do not count towards the limit of 200.
  entry.StoreName = QStringLiteral("  ") + QString(200, QLatin1Char('s'));
  entry.Description = QString(501, QLatin1Char('d'));
  EXPECT_EQ(ValidateBagEntry(entry), QStringLiteral("Opis może mieć najwyżej 500 znaków."));
  entry.Description.clear();
  EXPECT_EQ(ValidateBagEntry(entry), QString());

  // Both ranges include their ends: years 2018 and 2100 and rates 0 and 1 pass, while the nearest
  // values tried outside them fail.
  const struct {
    int Year;
    double Rate;
    const char16_t* Message;
  } rates[] = {
      {2017, 0.2, u"Podaj rok od 2018 do 2100."},
      {2101, 0.2, u"Podaj rok od 2018 do 2100."},
      {2018, -0.01, u"Stawka opłaty recyklingowej - od 0 do 1 zł za sztukę (art. 40b ust. 1)."},
      {2100, 1.01, u"Stawka opłaty recyklingowej - od 0 do 1 zł za sztukę (art. 40b ust. 1)."},
      {2100, 1, u""},
      {2018, 0, u""},
  };
  for (const auto& c : rates)
    EXPECT_EQ(ValidateBagRate(TBdoBagRate::Make(c.Year, c.Rate)), QString::fromUtf16(c.Message));
}

} // namespace WASTRIX_TEST_UNIT
