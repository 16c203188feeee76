#pragma once
// Companies of the tests: records that pass the company checks, and the
// module "Firmy" registered once with the process-wide migrator.

#include "uCompany.h"
#include "uCompanyRepository.h"

#include <QString>

namespace TestKit {

// NIPs with valid check digits.
inline const QString Nip1 = QStringLiteral("1234563218");
inline const QString Nip2 = QStringLiteral("5260250274");
inline const QString Nip3 = QStringLiteral("7740001454");

inline TCompany Business(const QString& shortName, const QString& nip) {
  TCompany c;
  InitCompany(c, ckBusiness);
  c.ShortName = shortName;
  c.Name = shortName + QStringLiteral(" Sp. z o.o.");
  c.Nip = nip;
  return c;
}

inline TCompany RevenueRecords(const QString& shortName, const QString& email) {
  TCompany c;
  InitCompany(c, ckRevenueRecords);
  c.ShortName = shortName;
  c.Name = shortName + QStringLiteral(" Kowalski");
  c.Email = email;
  return c;
}

inline void EnsureCompanyModule() {
  if (!TDbMigrator::Global().HasModule(QString::fromUtf16(CompanyMigrationModule)))
    RegisterCompanyMigrations(TDbMigrator::Global());
}

} // namespace TestKit
