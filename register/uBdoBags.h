#pragma once
// Lightweight plastic shopping bags that a trader buys and issues: kinds and
// movements with their stored codes and captions, bag entries, the fee rate
// per year, and the yearly settlement of the recycling fee by quarter. Plain
// records and pure functions; nothing here raises.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Stored code = ordinal + 1.
enum TBdoBagKind { bbkVeryLight, bbkLight, bbkOther };

// Stored 1 and 2.
enum TBdoBagMovement { bbmPurchased, bbmIssued };

struct TBdoBagEntry {
  int Id = 0; // below 1 while not stored
  int CompanyId = 0;
  QDate EntryDate;
  QString StoreName; // the trade unit
  TBdoBagKind Kind = bbkLight;
  TBdoBagMovement Movement = bbmPurchased;
  int Count = 0;
  QString Description;
  QString ModifiedBy;
  QDateTime ModifiedAt;
};

struct TBdoBagRate {
  int Year = 0;    // first year the rate applies to
  double Rate = 0; // zł per bag
  QString ModifiedBy;
  QDateTime ModifiedAt;
  static TBdoBagRate Make(int year, double rate);
};

// The most bags one entry may count; the sums of a year are 64-bit, so
// entries at the bound never overflow them.
inline constexpr int MaxBagEntryCount = 100000000;

// Counts by kind.
using TBdoBagCounts = std::array<qint64, 3>;

struct TBdoBagQuarter {
  int Quarter = 0;  // 1..4
  qint64 Light = 0; // bags of kind bbkLight issued in the quarter
  qint64 Other = 0; // bags of kind bbkOther issued in the quarter
  bool HasRate = false;
  double Rate = 0; // zł per bag
  double Fee = 0;  // zł
  QDate Deadline;  // payment date of the quarter
};

struct TBdoBagSettlement {
  int Year = 0;
  std::array<TBdoBagQuarter, 4> Quarters; // quarters 1..4
  TBdoBagCounts Purchased{};
  TBdoBagCounts Issued{};
  double Fee = 0; // zł, the year
  QStringList Warnings;
  bool HasData() const;
  // Bags issued of the kinds with a fee.
  qint64 IssuedWithFee() const;
  QString WarningsText() const;
};

int BagKindToDb(TBdoBagKind kind);
// A code outside 1..3 reads as bbkLight (and gives false).
bool BagKindFromDb(int code, TBdoBagKind& kind);
QString BagKindCaption(TBdoBagKind kind);
bool BagKindHasFee(TBdoBagKind kind);

int BagMovementToDb(TBdoBagMovement movement);
TBdoBagMovement BagMovementFromDb(int code);
QString BagMovementCaption(TBdoBagMovement movement);

bool BagEntryIsNew(const TBdoBagEntry& entry);
QString ValidateBagEntry(const TBdoBagEntry& entry);
QString ValidateBagRate(const TBdoBagRate& rate);

int IndexOfBagRate(const QList<TBdoBagRate>& rates, int year);
bool BagRateFor(const QList<TBdoBagRate>& rates, int year, double& rate);
QList<TBdoBagRate> DefaultBagRates();

// The quarter (1..4) of a date.
int BagQuarterOf(const QDate& date);
QString BagQuarterCaption(const TBdoBagQuarter& quarter, int year);

TBdoBagSettlement SettleBags(int year, const QList<TBdoBagEntry>& entries, const QList<TBdoBagRate>& rates);
