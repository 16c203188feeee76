#pragma once
// The packaging model of a company that puts packaged products on the
// market: kinds of packaging, entries put on the market or exported,
// recycling documents (DPR, EDPR), the yearly settings, the table of required
// recycling levels and product fee rates with its statutory rows, and the
// yearly settlement of the product fee. Plain records and pure functions;
// nothing here raises.
//
// Masses in kg with 3 decimal places, levels in percent, rates in zł per kg,
// money in zł with 2 decimal places; rounding to the nearest with ties to
// even. The settlement reckons in whole units (thousandths of a kg, grosze)
// so that sums of many entries and the ties come out exact.

#include "uBdo.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The stored code is the ordinal.
enum TBdoPackagingKind {
  bpkTotal,
  bpkPlastic,
  bpkAluminium,
  bpkSteel,
  bpkPaper,
  bpkGlass,
  bpkWood,
  bpkMulti,
  bpkDangerous,
  bpkOther
};
// Stored as a bit mask, bit k for the kind with code k.
using TBdoPackagingKinds = TBdoSet<TBdoPackagingKind>;

enum TBdoPackagingDirection { bpdIntroduced, bpdExported };

// A row of the level and rate table.
struct TBdoPackagingRate {
  int Year = 0; // first year the row applies to
  TBdoPackagingKind Kind = bpkTotal;
  bool HasLevel = false;
  double Level = 0; // required recycling level, percent
  bool HasRate = false;
  double Rate = 0; // zł per kg
  QString ModifiedBy;
  QDateTime ModifiedAt;
  // A negative level or rate gives a row without it.
  static TBdoPackagingRate Make(int year, TBdoPackagingKind kind, double level, double rate);
};

// Packaging put on the market or exported.
struct TBdoPackagingEntry {
  int Id = 0; // below 1 while not stored
  int CompanyId = 0;
  QDate EntryDate;
  TBdoPackagingKind Kind = bpkPlastic;
  TBdoPackagingDirection Direction = bpdIntroduced;
  bool Reusable = false;
  double MassKg = 0;
  QString Description;
  QString ModifiedBy;
  QDateTime ModifiedAt;
};

// A recycling document (DPR or EDPR).
struct TBdoRecyclingEntry {
  int Id = 0;
  int CompanyId = 0;
  QDate DocumentDate;
  QString DocumentNumber;
  TBdoPackagingKind Kind = bpkPlastic;
  double MassKg = 0; // recycled mass
  QString Description;
  QString ModifiedBy;
  QDateTime ModifiedAt;
};

// The yearly settings of a company.
struct TBdoPackagingYear {
  int CompanyId = 0;
  int Year = 0;
  bool Exemption = false;               // the company claims the exemption
  QString Organization;                 // recovery organisation that took over the obligation
  TBdoPackagingKinds OrganizationKinds; // kinds handed to it
  bool OrganizationCampaigns = false;   // education campaigns handed to it
  double NetValue = 0;                  // net value of packaged products, zł
  double CampaignOwn = 0;               // own campaign funds, zł
  double CampaignTransferred = 0;       // funds paid to the marshal, zł
  QString CampaignDescription;
  QString ModifiedBy;
  QDateTime ModifiedAt;
};

// One kind in a settlement; masses in kg.
struct TBdoPackagingLine {
  TBdoPackagingKind Kind = bpkTotal;
  double MassYear = 0; // net mass put on the market in the year
  double SingleUseMass = 0;
  double ReusableMass = 0;
  double MassPrevious = 0; // net mass of the year before
  double MassBasis = 0;    // the mass the obligation is reckoned on
  double RecycledMass = 0; // mass of the year's recycling documents
  bool HasLevel = false;
  double RequiredLevel = 0; // percent
  double AchievedLevel = 0; // percent
  bool HasRate = false;
  double Rate = 0; // zł per kg
  bool ByOrganization = false;
  double Fee = 0; // zł
};

struct TBdoPackagingSettlement {
  int Year = 0;
  QList<TBdoPackagingLine> Lines; // codes 1..9 in code order
  TBdoPackagingLine Total;        // kind bpkTotal
  double TotalMassYear = 0;       // kg, all nine kinds
  double MaterialFee = 0;
  double TotalFee = 0;
  double Fee = 0;
  bool Exempt = false;
  double DeMinimis = 0;
  double CampaignMinimum = 0;
  QStringList Warnings; // in the order they arose
};

// Codes, captions and sets.
int PackagingKindToDb(TBdoPackagingKind kind);
bool PackagingKindFromDb(int code, TBdoPackagingKind& kind);
QString PackagingKindCaption(TBdoPackagingKind kind);
bool PackagingKindHasFee(TBdoPackagingKind kind);
bool CountsInPackagingTotal(TBdoPackagingKind kind);
// The nine kinds an entry may have, in code order.
QList<TBdoPackagingKind> PackagingEntryKinds();
int PackagingKindsToDb(TBdoPackagingKinds kinds);
TBdoPackagingKinds PackagingKindsFromDb(int mask);
int PackagingDirectionToDb(TBdoPackagingDirection direction);
TBdoPackagingDirection PackagingDirectionFromDb(int value);
QString PackagingDirectionCaption(TBdoPackagingDirection direction);
// The kind named in a row text of the register's product report.
bool PackagingKindFromText(const QString& text, TBdoPackagingKind& kind);

// Rates.
int IndexOfPackagingRate(const QList<TBdoPackagingRate>& rates, int year, TBdoPackagingKind kind);
bool PackagingLevelFor(const QList<TBdoPackagingRate>& rates, TBdoPackagingKind kind, int year,
                       double& level);
bool PackagingRateFor(const QList<TBdoPackagingRate>& rates, TBdoPackagingKind kind, int year, double& rate);
QList<TBdoPackagingRate> StatutoryPackagingRates();
// The statutory rate of a kind (from 2024), -1 outside the enumeration.
double StatutoryPackagingRate(TBdoPackagingKind kind);

// Entries and validators ('' when valid, else the first failing message).
bool PackagingEntryIsNew(const TBdoPackagingEntry& entry);
bool RecyclingEntryIsNew(const TBdoRecyclingEntry& entry);
QString ValidatePackagingRate(const TBdoPackagingRate& rate);
QString ValidatePackagingEntry(const TBdoPackagingEntry& entry);
QString ValidateRecyclingEntry(const TBdoRecyclingEntry& entry);
QString ValidatePackagingYear(const TBdoPackagingYear& year);

// Rounding and formatting.
double RoundKg(double mass);
QString FormatKg(double mass, bool withUnit);
double RoundMoney(double amount);
// count x price in zł, rounded to 2 decimal places (exact for prices of up to
// 6 decimal places).
double MoneyForCount(long long count, double price);

// Fee arithmetic.
bool PackagingKindByOrganization(const TBdoPackagingYear& year, TBdoPackagingKind kind);
double PackagingKindFee(double basis, double recycled, double requiredLevel, double rate);
double PackagingTotalLevelFee(const QList<double>& bases, const QList<double>& rates, double recycledSum,
                              double requiredTotalLevel);

// The yearly settlement. Entries and documents of other years and kinds are
// ignored, so callers may pass more than needed.
TBdoPackagingSettlement SettlePackaging(int year, const QList<TBdoPackagingEntry>& entries,
                                        const QList<TBdoRecyclingEntry>& recycling,
                                        const QList<TBdoPackagingRate>& rates,
                                        const TBdoPackagingYear& settings);
TBdoPackagingLine PackagingSettlementLine(const TBdoPackagingSettlement& settlement, TBdoPackagingKind kind);
bool PackagingSettlementHasData(const TBdoPackagingSettlement& settlement);
