#pragma once
// The records every backup shares, the process-wide program title and the
// naming rules of databases and backup files that need no server.

#include <QDateTime>
#include <QString>

#include <functional>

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
  static QString BackupFileName(const QString& AFolder, const QString& ADatabaseName,
                                const QDateTime& ATime, const QString& ATag = QString());
};

// "yyyyMMdd_HHmmss" of a time, as backup names carry it.
QString DbBackupTimeStamp(const QDateTime& ATime);

// Local date-times compared as plain calendar and clock readings (no time
// zone, no daylight-saving gap): ATo - AFrom in milliseconds, as the backup
// schedule counts days.
qint64 DbNaiveMsecsBetween(const QDateTime& AFrom, const QDateTime& ATo);
constexpr qint64 DbMsecsPerDay = 86400000;
