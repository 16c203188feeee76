#pragma once
// The rules of the automatic backup: its settings in the program parameters
// and their check, whether a backup is due at close, whether administrators
// are reminded at start, the text of the last backup, and which automatic
// backups the retention removes.

#include "uAdministratorCheck.h"
#include "uDbConnectionConfig.h"
#include "uProgramParameters.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

enum class TDbBackupFrequency : int { bfEveryClose = 0, bfDaily = 1, bfWeekly = 2 };

struct TDbAutoBackupSettings {
  bool Enabled = true;
  TDbBackupFrequency Frequency = TDbBackupFrequency::bfDaily;
  QString Directory;
  int KeepCount = 14;
  int ReminderDays = 7;
  // A backup the user asked for (the start's "Wykonaj kopię teraz"): named
  // as one made by hand, and the automatic ones stay as they are. Not stored.
  bool ByHand = false;
};

struct TDbAutoBackupResult {
  bool Success = false;
  QString FileName;
  int DeletedCount = 0;
  QString Message;
  QString Warning;
};

class TDbAutoBackup {
public:
  static constexpr int MaxDirectoryLength = 260;
  static constexpr int MaxKeepCount = 365;
  static constexpr int MaxReminderDays = 365;

  static void DefaultSettings(TDbAutoBackupSettings& ASettings);
  // The folder is checked for the provider of the database: for SQLite an
  // absolute path of this computer, for SQL Server (and when the provider is
  // not given) a drive path, a network path or a path beginning with "/".
  static bool Validate(const TDbAutoBackupSettings& ASettings, QString& AMessage,
                       const QString& AProvider = QString());
  static bool IsSupported(const QString& AProvider);
  static QString FrequencyCaption(TDbBackupFrequency AFrequency);
  static TDbAutoBackupSettings LoadSettings(TProgramParameters& AParameters);
  // Raises EProgramParameterError with the check's message and writes nothing
  // when the settings fail the check.
  static void SaveSettings(TProgramParameters& AParameters, const TDbAutoBackupSettings& ASettings,
                           const QString& AProvider = QString());
  // Times are local; a null time means that there is no backup.
  static bool IsDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast, const QDateTime& ANow);
  static bool IsReminderDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                            const QDateTime& ANow);
  static QString LastBackupText(const QDateTime& ALast, const QDateTime& ANow);
  static bool IsAutoBackupFile(const QString& AFileName, const QString& ABaseName, const QString& AExtension);
  // The file a run has just written (`AOwnFile`, may be empty) is never
  // among them: it takes the first of the kept places.
  static QStringList FilesToDelete(const QStringList& AFiles, const QString& ABaseName, int AKeepCount,
                                   const QString& AExtension, const QString& AOwnFile = QString());
  // The automatic zip backups of a SQLite database in a folder that the
  // retention removes: only archives of that very database file count.
  // Raises EDbFileError when the folder cannot be listed.
  static QStringList SqliteFilesToDelete(const QString& AFolder, const QString& ADatabaseFile, int AKeepCount,
                                         const QString& AOwnFile = QString());

  // The newest backup of the connection's database (SQLite: in the folder,
  // empty for "Kopie" beside the file; SQL Server: the server's history). A
  // null time when there is none; false with the reason.
  // Backups whose time lies after now (a clock once set ahead) do not count.
  static bool LastBackupTime(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                             const QString& AFolder);
  // As LastBackupTime, with the backups passed over for a time after now.
  static bool FindLastBackup(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                             const QString& AFolder, QStringList& APassedOver);

  // The progress text of a run, on the thread that runs it.
  using TProgress = std::function<void(const QString& AText)>;
  // One automatic backup with its retention; runs on a worker thread on
  // copies of its arguments. Errors other than those it reports raise.
  static TDbAutoBackupResult Run(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                                 const TProgress& AProgress = {});
  static void RunSqlite(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                        const TProgress& AProgress, TDbAutoBackupResult& AResult);

  // The automatic backup at the program's close, in its window when due;
  // true when a backup was made. Built with the window.
  static bool RunAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters);
  // The reminder of an overdue backup at start, for administrators; true
  // when it was shown, whatever the answer. The backup the user asks for
  // asks ACheck first; a refusal says why and makes none.
  // ANotice, when given, gets what the backup the user asked for came to
  // (the file, or why it failed); empty when none was made.
  static bool RemindAtStart(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                            const TAdministratorCheck& ACheck, QString* ANotice = nullptr);
  static void LogResult(const TDbAutoBackupResult& AResult);
};
