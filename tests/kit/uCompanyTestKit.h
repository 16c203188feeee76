#pragma once
// Companies of the tests: records that pass the company checks, the
// module "Firmy" registered once with the process-wide migrator, and a
// company repository on a fresh SQLite file for a fixture.

#include "uCompany.h"
#include "uCompanyRepository.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <QString>

#include <memory>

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

// The fixture TBase with a company repository on a new SQLite file.
template <class TBase> class TWithCompanyRepository : public TBase {
protected:
  void SetUp() override {
    TBase::SetUp();
    EnsureCompanyModule();
    FDb = OpenSqlite(FDir.File(QStringLiteral("firmy.db")));
    FRepo = std::make_unique<TCompanyRepository>(FDb.get());
    FRepo->CreateSchema();
  }

  TCompany Stored(TCompany company) {
    FRepo->Save(company);
    return company;
  }

  TTempDir FDir;
  std::unique_ptr<TDbConnection> FDb;
  std::unique_ptr<TCompanyRepository> FRepo;
};

} // namespace TestKit
