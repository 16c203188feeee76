/*
 * Holds the rules for shopping bags and works out a year's recycling fee from bag entries and
 * rates. The validators and the stored-code conversions stand alone, while SettleBags takes whole
 * lists and does not validate them. It looks up the year's rate once, sorts the entries into
 * yearly totals and quarters, then prices the quarters and adds up their amounts. The functions
 * work only on their arguments, so there is no shared state and no required order of calls.
 */
#include "uBdoBags.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uBdoPackaging.h"

#include <cmath>

namespace {

// A kind doubles as an index into the three-element count arrays, so a value outside the
// enumeration must be caught before it is used as one.
bool ValidBagKind(TBdoBagKind kind) { return kind >= bbkVeryLight && kind <= bbkOther; }

} // namespace

TBdoBagRate TBdoBagRate::Make(int year, double rate) {
  TBdoBagRate row;
  row.Year = year;
  row.Rate = rate;
  return row;
}

bool TBdoBagSettlement::HasData() const {
  for (std::size_t k = 0; k < Issued.size(); ++k)
    if (Purchased[k] > 0 || Issued[k] > 0)
      return true;
  return false;
}

qint64 TBdoBagSettlement::IssuedWithFee() const {
  qint64 sum = 0;
  for (TBdoBagKind kind : {bbkVeryLight, bbkLight, bbkOther})
    if (BagKindHasFee(kind))
      sum += Issued[kind];
  return sum;
}

QString TBdoBagSettlement::WarningsText() const { return Warnings.join(QLatin1Char(' ')); }

int BagKindToDb(TBdoBagKind kind) { return static_cast<int>(kind) + 1; }

bool BagKindFromDb(int code, TBdoBagKind& kind) {
  if (code >= 1 && code <= 3) {
    kind = static_cast<TBdoBagKind>(code - 1);
    return true;
  }
  kind = bbkLight;
  return false;
}

QString BagKindCaption(TBdoBagKind kind) {
  switch (kind) {
  case bbkVeryLight: return QStringLiteral("Bardzo lekkie (poniżej 15 µm) - bez opłaty");
  case bbkLight: return QStringLiteral("Lekkie (poniżej 50 µm)");
  case bbkOther: return QStringLiteral("Pozostałe (50 µm i więcej)");
  }
  return {};
}

bool BagKindHasFee(TBdoBagKind kind) { return ValidBagKind(kind) && kind != bbkVeryLight; }

int BagMovementToDb(TBdoBagMovement movement) { return movement == bbmIssued ? 2 : 1; }

// Any code but 2 reads as purchased, so an unknown code adds nothing to the fee, which counts
// issued bags.
TBdoBagMovement BagMovementFromDb(int code) { return code == 2 ? bbmIssued : bbmPurchased; }

QString BagMovementCaption(TBdoBagMovement movement) {
  switch (movement) {
  case bbmPurchased: return QStringLiteral("Nabyte (zakup toreb)");
  case bbmIssued: return QStringLiteral("Wydane (sprzedane klientom)");
  }
  return {};
}

bool BagEntryIsNew(const TBdoBagEntry& entry) { return entry.Id < 1; }

// The first rule broken gives the message; an empty text means the entry passed. Text lengths are
// measured after trimming.
QString ValidateBagEntry(const TBdoBagEntry& entry) {
  if (!entry.EntryDate.isValid())
    return QStringLiteral("Podaj datę wpisu.");
  if (entry.Count <= 0)
    return QStringLiteral("Podaj liczbę toreb - większą od zera.");
  if (entry.Count > MaxBagEntryCount)
    return QStringLiteral("Liczba toreb w jednym wpisie może wynosić najwyżej %1 szt.")
        .arg(FormatFixed(MaxBagEntryCount, 0, true));
  if (TrimText(entry.StoreName).size() > 200)
    return QStringLiteral("Nazwa jednostki handlu może mieć najwyżej 200 znaków.");
  if (TrimText(entry.Description).size() > 500)
    return QStringLiteral("Opis może mieć najwyżej 500 znaków.");
  return {};
}

QString ValidateBagRate(const TBdoBagRate& rate) {
  if (rate.Year < 2018 || rate.Year > 2100)
    return QStringLiteral("Podaj rok od 2018 do 2100.");
  if (rate.Rate < 0 || rate.Rate > 1)
    return QStringLiteral("Stawka opłaty recyklingowej - od 0 do 1 zł za sztukę (art. 40b ust. 1).");
  return {};
}

int IndexOfBagRate(const QList<TBdoBagRate>& rates, int year) {
  for (qsizetype i = 0; i < rates.size(); ++i)
    if (rates[i].Year == year)
      return static_cast<int>(i);
  return -1;
}

bool BagRateFor(const QList<TBdoBagRate>& rates, int year, double& rate) {
  // The latest row not after the year wins. With rows for 2019 and 2022, the year 2021 takes the
  // 2019 row and 2018 finds none, which gives rate 0 and false. Of two rows for the same year the
  // first is kept.
  const TBdoBagRate* best = nullptr;
  for (const TBdoBagRate& row : rates)
    if (row.Year <= year && (!best || row.Year > best->Year))
      best = &row;
  rate = best ? best->Rate : 0;
  return best != nullptr;
}

QList<TBdoBagRate> DefaultBagRates() { return {TBdoBagRate::Make(2019, 0.20)}; }

int BagQuarterOf(const QDate& date) { return (date.month() - 1) / 3 + 1; }

QString BagQuarterCaption(const TBdoBagQuarter& quarter, int year) {
  static const char* const roman[] = {"I", "II", "III", "IV"};
  const QString number = quarter.Quarter >= 1 && quarter.Quarter <= 4
                             ? QString::fromLatin1(roman[quarter.Quarter - 1])
                             : QString();
  return QStringLiteral("%1 kwartał %2").arg(number).arg(year);
}

TBdoBagSettlement SettleBags(int year, const QList<TBdoBagEntry>& entries, const QList<TBdoBagRate>& rates) {
  TBdoBagSettlement s;
  s.Year = year;
  double rate = 0;
  const bool hasRate = BagRateFor(rates, year, rate);
  for (int q = 1; q <= 4; ++q) {
    TBdoBagQuarter& quarter = s.Quarters[static_cast<std::size_t>(q - 1)];
    quarter.Quarter = q;
    quarter.HasRate = hasRate;
    quarter.Rate = rate;
    // The 15th of the month after the quarter: q = 1 gives 15 April, q = 3 gives 15 October, q = 4
    // moves to January of the next year.
    quarter.Deadline = q < 4 ? QDate(year, q * 3 + 1, 15) : QDate(year + 1, 1, 15);
  }

  for (const TBdoBagEntry& entry : entries) {
    if (entry.EntryDate.year() != year || !ValidBagKind(entry.Kind))
      continue;
    if (entry.Movement == bbmIssued) {
      s.Issued[entry.Kind] += entry.Count;
      TBdoBagQuarter& quarter = s.Quarters[static_cast<std::size_t>(BagQuarterOf(entry.EntryDate) - 1)];
      // Very light bags stay in the yearly count but enter no quarter, because they carry no fee.
      if (entry.Kind == bbkLight)
        quarter.Light += entry.Count;
      else if (entry.Kind == bbkOther)
        quarter.Other += entry.Count;
    } else {
      s.Purchased[entry.Kind] += entry.Count;
    }
  }

  long long grosze = 0;
  for (TBdoBagQuarter& quarter : s.Quarters) {
    quarter.Fee = quarter.HasRate ? MoneyForCount(quarter.Light + quarter.Other, quarter.Rate) : 0;
    // Summing whole grosze keeps the year equal to the sum of its quarters. Rounding is needed
    // because 0.29 * 100 comes out just below 29.
    grosze += std::llround(quarter.Fee * 100);
  }
  s.Fee = RoundMoney(static_cast<double>(grosze) / 100);

  // A missing rate matters only once bags with a fee were issued.
  if (!hasRate && s.IssuedWithFee() > 0)
    s.Warnings.append(
        QStringLiteral("Brak stawki opłaty recyklingowej na %1 r. - uzupełnij stawki.").arg(year));
  return s;
}
