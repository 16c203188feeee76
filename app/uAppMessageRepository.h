#pragma once
// The store of the maker's message feed in the program's database: the
// messages of one product code, the read marks per program user and the
// feed's state (revision and last check). Created for one piece of work on
// the program's connection (UI thread only).

#include "uAppMessage.h"
#include "uDbMigrations.h"

#include <QDate>
#include <QStringList>

#include <functional>

class TDbConnection;
class TDbQuery;

inline constexpr const char16_t* MessageMigrationModule = u"Wiadomosci";

// The module "Wiadomosci" (its tables), for the program's list of modules.
void RegisterMessageMigrations(TDbMigrator& migrator);
// The statements of the module's first step in a dialect.
TSqlStatements MessageSchemaSql(const TSqlDialect& dialect);

struct TAppMessageFilter {
  QString Query;
  QDate DateFrom; // null: open end
  QDate DateTo;
  bool UnreadOnly = false;
};

struct TAppMessageApplyResult {
  int Added = 0;
  int Updated = 0;
  int Removed = 0;
  bool HasChanges() const { return Added + Updated + Removed > 0; }
};

class TAppMessageRepository {
public:
  static bool IsSupportedProvider(const QString& AProvider);

  TAppMessageRepository(TDbConnection* AConnection, const QString& AProduct);

  const QString& Product() const { return FProduct; }
  void CreateSchema();
  qint64 Revision();
  QDateTime LastCheck();
  void MarkChecked();
  TAppMessageApplyResult Apply(const TAppMessages& AMessages, qint64 ARevision);
  TAppMessages List(const TAppMessageFilter& AFilter, int AUserId);
  bool Find(int AId, int AUserId, TAppMessage& AMessage);
  TAppMessages UnreadImportant(int AUserId);
  int UnreadCount(int AUserId);
  int Count();
  void SetRead(int AId, int AUserId, bool ARead);

private:
  using TBinder = std::function<void(TDbQuery&)>;
  TAppMessages Select(bool AContent, const QString& ACondition, int AUserId, const TBinder& ABind);
  bool Exists(int AId);
  void WriteState(qint64 ARevision);
  void Delete(int AId);

  TDbConnection* FConnection;
  QString FProduct;
};
