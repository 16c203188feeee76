#pragma once
// A company's packaging and shopping-bag records in the program database:
// packaging entries, recycling documents, the yearly settings, and the two
// rate tables shared by all companies (recycling levels with product fee
// rates, the bag fee), with the yearly settlements computed from them.
//
// Runs on the connection and clock of the register repository, one statement
// at a time: each takes effect on its own, or in the transaction the caller
// has open. Every change is stamped with the trimmed user login and the clock.

#include "uBdoBags.h"
#include "uBdoPackaging.h"
#include "uBdoRepository.h"

#include <QList>
#include <QString>

// A year as one read gives it: both settlements and the stored settings of
// the year that the packaging settlement was computed with.
struct TBdoPackagingYearData {
  TBdoPackagingSettlement Settlement;
  TBdoBagSettlement BagSettlement;
  TBdoPackagingYear YearSettings; // as stored
};

class TBdoPackagingRepository {
public:
  // The register repository is borrowed; a null one raises EArgumentNilException.
  explicit TBdoPackagingRepository(TBdoRepository* ABdo);

  TBdoRepository* Bdo() const { return FBdo; }

  // Rows ordered by year, then kind; rows of an unknown kind are skipped.
  QList<TBdoPackagingRate> Rates();
  // Inserts or updates the row of the rate's year and kind; the change is
  // logged with the user and the old and new values.
  void SaveRate(const TBdoPackagingRate& ARate, const QString& AUser);
  void DeleteRate(int AYear, TBdoPackagingKind AKind, const QString& AUser);

  // Entries dated from 1 January of AYearFrom to 31 December of AYearTo.
  QList<TBdoPackagingEntry> Entries(int ACompanyId, int AYearFrom, int AYearTo);
  // A new entry receives its id; an update of an entry that is gone raises EBdoError.
  void SaveEntry(TBdoPackagingEntry& AEntry, const QString& AUser);
  void DeleteEntry(int ACompanyId, int AId);

  QList<TBdoRecyclingEntry> RecyclingEntries(int ACompanyId, int AYear);
  void SaveRecycling(TBdoRecyclingEntry& AEntry, const QString& AUser);
  void DeleteRecycling(int ACompanyId, int AId);

  // Without a stored row: the company and year, everything else empty.
  TBdoPackagingYear GetYear(int ACompanyId, int AYear);
  // One upsert of the company's year; a save that changed no row raises EBdoError.
  void SaveYear(const TBdoPackagingYear& ASettings, const QString& AUser);

  TBdoPackagingSettlement Settle(int ACompanyId, int AYear);

  QList<TBdoBagEntry> BagEntries(int ACompanyId, int AYear);
  void SaveBagEntry(TBdoBagEntry& AEntry, const QString& AUser);
  void DeleteBagEntry(int ACompanyId, int AId);

  QList<TBdoBagRate> BagRates();
  void SaveBagRate(const TBdoBagRate& ARate, const QString& AUser);
  void DeleteBagRate(int AYear, const QString& AUser);

  TBdoBagSettlement SettleBags(int ACompanyId, int AYear);

  // Entries, documents, rates, the year's settings and bags read in one
  // transaction (the caller's when open), so that nothing another
  // workstation saves falls between them.
  TBdoPackagingYearData ReadYear(int ACompanyId, int AYear);

private:
  TBdoPackagingSettlement Settle(int ACompanyId, int AYear, const TBdoPackagingYear& ASettings);

  TBdoRepository* FBdo;
};
