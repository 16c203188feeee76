#pragma once
// The register's data in the program database: the register settings of each
// company (the API client secret sealed in the encrypted container), the local
// copies of the waste-code and process dictionaries, and the PKD text of the
// annual report. Also the factory of the register client for a company.
//
// The tables, and the packaging and bag tables that the packaging repository
// reads and writes through Connection() and Now(), come from the migration
// module "BDO".

#include "uBdo.h"
#include "uBdoApi.h"
#include "uBdoTransport.h"
#include "uDbMigrations.h"

#include <QHash>

#include <functional>
#include <memory>

class TCompanyRepository;
class TDbConnection;

inline constexpr const char16_t* BdoMigrationModule = u"BDO";
inline constexpr int BdoSchemaVersion = 5;

// The DDL of one step of the module "BDO" (1 to 5) in a dialect; the seed rows
// of steps 3 and 4 are not part of it.
TSqlStatements BdoSchemaSql(const TSqlDialect& dialect, int version);
// The work of one step on a connection: its DDL, then its seed rows.
void ApplyBdoSchemaStep(TDbConnection& connection, int version);
// Registers the module "BDO", steps 1 to 5.
void RegisterBdoMigrations(TDbMigrator& migrator);

// What the register settings say while StoredSecretUnreadable holds.
QString BdoUnreadableSecretMessage();

class TBdoRepository {
public:
  using TClock = std::function<QDateTime()>;

  // "SQL Server" (a SQL Server Compact file included) and "SQLite", ignoring case.
  static bool IsSupportedProvider(const QString& AProvider);

  // Raises EArgumentNilException without a connection and EBdoError for
  // another provider. The connection is borrowed.
  explicit TBdoRepository(TDbConnection* AConnection);
  ~TBdoRepository();
  TBdoRepository(const TBdoRepository&) = delete;
  TBdoRepository& operator=(const TBdoRepository&) = delete;

  // What the packaging repository borrows: the connection and the clock of
  // every "data_modyfikacji".
  TDbConnection& Connection() const { return *FConnection; }
  const TClock& Clock() const { return FClock; }
  QDateTime Now() const { return FClock(); }
  TCompanyRepository& Companies() const { return *FCompanies; }

  // The modules "Firmy" and "BDO" alone; raises EBdoError with the migrator's message.
  void CreateSchema();

  // Cleared settings (production, empty texts) when the company has no row.
  // A stored secret that cannot be deciphered here reads as empty.
  TBdoSettings GetSettings(int ACompanyId);
  // The company's row holds a secret that this installation cannot decipher
  // (sealed under another container secret, or damaged).
  bool StoredSecretUnreadable(int ACompanyId);
  // Checks and stores the connection settings, never the PKD text. An empty
  // secret keeps a stored secret that cannot be deciphered here: the other
  // computers that share the database may still read it.
  void SaveSettings(const TBdoSettings& ASettings, const QString& AUser);
  void SaveReportPkd(int ACompanyId, const QString& APkd, const QString& AUser);

  QList<TBdoWasteCode> WasteCodes();
  // The download time of the catalogue; null when it was never downloaded.
  QDateTime WasteCodesUpdatedAt();
  // Replaces the catalogue in one transaction (or in the caller's); an empty
  // list keeps the stored one.
  void SaveWasteCodes(const QList<TBdoWasteCode>& ACodes);
  QList<TBdoWasteProcess> WasteProcesses();
  void SaveWasteProcesses(const QList<TBdoWasteProcess>& AProcesses);
  // Downloads and stores both dictionaries unless, without AForce, the stored
  // catalogue is fewer than 30 whole days old and processes are stored; true
  // when they were downloaded.
  bool RefreshDictionaries(TBdoApi& AApi, bool AForce);

  // The installation name this program last sent for the company's record
  // card AKeoId; false when it never sent one (the register's card read does
  // not carry the name, so it is not known then). A name sent empty is known.
  bool KeoInstallationName(int ACompanyId, const QString& AKeoId, QString& AName);
  // Keeps the name sent for the card, replacing the one kept before.
  void SaveKeoInstallationName(int ACompanyId, const QString& AKeoId, const QString& AName,
                               const QString& AUser);

  // A new client for the company's stored settings (a null transport means
  // HTTPS); incomplete settings raise EBdoError.
  std::unique_ptr<TBdoApi> CreateApi(int ACompanyId, IBdoTransportPtr ATransport);

  // The secret sealed in the container, as Base64; '' for ''.
  static QString EncryptSecret(const QString& ASecret);
  // '' for '' and for anything that does not open.
  static QString DecryptSecret(const QString& AEncrypted);

private:
  bool HasSettingsRow(int ACompanyId);
  // The deciphered secret of a stored text, deciphered once per text.
  QString CachedSecret(const QString& AStored);

  TDbConnection* FConnection;
  std::unique_ptr<TCompanyRepository> FCompanies;
  TClock FClock;
  QHash<QString, QString> FSecrets;
};
