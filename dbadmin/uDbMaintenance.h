#pragma once
// The records every backup shares, the process-wide program title, the
// naming rules of databases and backup files that need no server, and the
// work on a SQL Server instance that cannot be done on the program's own
// connection: each call opens a private connection to "master" of the server
// of the parameters, does its work and closes it. The server operations never
// raise; they answer a Boolean and a message that begins with the
// operation's name.

#include "uDbConnectionConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDbConnection;

// One backup found for a database.
struct TDbBackupInfo {
  QString FileName;
  QString DatabaseName;
  QDateTime FinishedAt; // null: unknown
  qint64 SizeBytes = 0;
  QString Description;
};

// The outcome of a restore.
struct TDbRestoreResult {
  bool Success = false;
  QString SafetyBackupFile;
  QString Message;
};

// The text of the step that begins; called on the thread that runs the work.
using TDbMaintenanceProgress = std::function<void(const QString&)>;

class TDbMaintenance {
public:
  static constexpr int MaxDatabaseNameLength = 128;

  // The program's title, empty until the start sets it.
  static QString ProgramTitle();
  static void SetProgramTitle(const QString& ATitle);

  static bool IsSqlServer(const QString& AProvider);
  // Empty: derived from the program title, else from the program's own file.
  static QString DefaultDatabaseName(const QString& AFileName = QString());
  static bool ValidateDatabaseName(const QString& AName, QString& AMessage);
  static QString QuoteName(const QString& AName);
  // The database's name as one file name of any system: each character a
  // file name cannot hold (\ / : * ? " < > | and control characters) becomes "_".
  static QString BackupBaseName(const QString& ADatabaseName);
  static QString BackupFileName(const QString& AFolder, const QString& ADatabaseName, const QDateTime& ATime,
                                const QString& ATag = QString());

  // The work gets the open connection to "master"; what it raises becomes
  // the message "<operation>: <reason>".
  using TMasterWork = std::function<void(TDbConnection&)>;
  static bool RunOnMaster(const TDbConnectionParams& AParams, const QString& AOperation,
                          const TMasterWork& AWork, QString& AMessage);

  static bool DatabaseExists(const TDbConnectionParams& AParams, const QString& AName, bool& AExists,
                             QString& AMessage);
  static bool CreateDatabase(const TDbConnectionParams& AParams, const QString& AName, QString& AMessage);
  // The instance's own name ("computer\instance") as the server reports it.
  static bool ServerName(const TDbConnectionParams& AParams, QString& AName, QString& AMessage);
  // The folder is a path on the server's computer and may be empty.
  static bool DefaultBackupDirectory(const TDbConnectionParams& AParams, QString& AFolder, QString& AMessage);
  // A verified full backup of the parameters' database into a file on the server.
  static bool Backup(const TDbConnectionParams& AParams, const QString& ABackupFile, QString& AMessage);
  // The newest full backups the server recorded for the parameters' database.
  static bool GetBackupHistory(const TDbConnectionParams& AParams, QList<TDbBackupInfo>& AList,
                               QString& AMessage);
  // The ".bak" files of a folder on the server, without folder, in the server's order.
  static bool ListBackupFiles(const TDbConnectionParams& AParams, const QString& AFolder, QStringList& AFiles,
                              QString& AMessage);
  static bool DeleteBackupFile(const TDbConnectionParams& AParams, const QString& AFile, QString& AMessage);
  // Replaces the parameters' database by a backup file on the server, after
  // a verified safety backup into the folder (empty: the server's default).
  static TDbRestoreResult Restore(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                  const QString& ASafetyFolder, const TDbMaintenanceProgress& AProgress = {});
};

// "yyyyMMdd_HHmmss" of a time, as backup names carry it.
QString DbBackupTimeStamp(const QDateTime& ATime);

// Local date-times compared as plain calendar and clock readings (no time
// zone, no daylight-saving gap): ATo - AFrom in milliseconds, as the backup
// schedule counts days.
qint64 DbNaiveMsecsBetween(const QDateTime& AFrom, const QDateTime& ATo);
constexpr qint64 DbMsecsPerDay = 86400000;
