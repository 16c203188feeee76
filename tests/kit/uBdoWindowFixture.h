#pragma once
// The ground of the register window tests: a migrated SQLite file with one
// company whose register settings are stored (the secret sealed under the
// container secret of the test run), a small local waste catalogue and
// process list, the fake register on loopback that knows the company's keys,
// places, a few other companies and communes, a fixed today, and the access
// presets the windows are tried with.

#include "uBdoRepository.h"
#include "uBdoUi.h"
#include "uCompany.h"
#include "uDbConnection.h"
#include "uFakeBdoMunicipal.h"
#include "uFakeBdoServer.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDate>

#include <memory>
#include <string>

class TBdoWindowFixture : public ::testing::Test {
public:
  static constexpr const char* ClientId = "2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f";
  static constexpr const char* Secret = "sekret-klienta";
  static constexpr const char* EupId = "7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
  static constexpr const char* EupId2 = "8e2f3041-5b6c-4d7e-9f00-1b2c3d4e5f60";
  static constexpr const char* OwnCompanyId = "c0ffee00-1111-4222-8333-944445555666";
  // A receiver with two places and a carrier without any.
  static constexpr const char* ReceiverId = "a1b2c3d4-0000-4000-8000-000000000001";
  static constexpr const char* ReceiverEupId = "a1b2c3d4-0000-4000-8000-0000000000e1";
  static constexpr const char* ReceiverEupId2 = "a1b2c3d4-0000-4000-8000-0000000000e2";
  static constexpr const char* CarrierId = "a1b2c3d4-0000-4000-8000-000000000002";

  // Every permission.
  static TBdoAccess FullAccess();
  // View and receive on both functions: reads, never changes.
  static TBdoAccess ViewReceiveAccess();
  // Add and edit (and receive) without send on "BDO"; full settings.
  static TBdoAccess AddWithoutSendAccess();
  // Full on "BDO"; only view and receive on "BDO_SETTINGS".
  static TBdoAccess SettingsReadOnlyAccess();

  static QString Q(const char* AText) { return QString::fromUtf8(AText); }

protected:
  void SetUp() override;

  TBdoContext Context(const TBdoAccess& AAccess = FullAccess()) const;
  // The stored complete settings (test environment, the first place).
  TBdoSettings CompleteSettings() const;
  void StoreSettings(const TBdoSettings& ASettings);
  // The number of requests the fake register saw on a path under its API.
  int Sent(const std::string& AMethod, const std::string& APath) const;
  static std::string ApiPath(const std::string& APath) { return "/api/WasteRegister/v1" + APath; }

  const QDate Today{2026, 3, 10};
  TFakeClock Clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime)};
  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TBdoRepository> Repo;
  TCompany Company;
  TFakeBdoServer Server;
  TFakeBdoMunicipal Municipal{Server};
};
