#pragma once
// The window in which an administrator backs up the database of a
// connection by hand, sees its backups and restores it from one of them:
// SQL Server databases through the server (files on the server's computer),
// SQLite files as zip archives on this computer. Every operation runs on a
// worker thread, one at a time; the window refuses to close meanwhile.

#include "uAdministratorCheck.h"
#include "uAppBackgroundJob.h"
#include "uAppCodeForm.h"
#include "uDbConnectionConfig.h"
#include "uDbMaintenance.h"

#include <QList>

#include <functional>

class QProgressBar;

enum class TBackupOperation { boNone, boLoad, boBackup, boRestore };
enum class TBackupStatusKind { bskInfo, bskSuccess, bskWarning, bskError };

// Lets go of the program's hold on the database before a restore; false
// stops the restore.
using TDbBackupReleaseFunc = std::function<bool()>;
// The backup and restore window, which asks ACheck before every backup and
// restore; true when a restore happened.
using TDbBackupExecuteFunc =
    std::function<bool(const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& ARelease,
                       const TAdministratorCheck& ACheck)>;

class TfrmDbBackup : public TAppCodeForm {
  Q_OBJECT
public:
  enum { colHistoryDate, colHistoryFile, colHistorySize };

  explicit TfrmDbBackup(QWidget* AOwner = nullptr);
  ~TfrmDbBackup() override;

  // The window for a connection; true when a restore happened.
  // AAdministratorCheck is asked before every backup and restore.
  static bool Execute(const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& AReleaseDatabase,
                      const TAdministratorCheck& AAdministratorCheck);
  // The window run for the program (AExecute, else Execute) with ACheck:
  // after it closes, a restore is logged and told, and the program restarts
  // whenever a restore happened or its connections were released. True when
  // it must restart.
  static bool ExecuteForProgram(const TDbConnectionParams& AParams, const QString& AUser,
                                const TDbBackupReleaseFunc& AReleaseDatabase,
                                const std::function<void()>& ARestart, const TDbBackupExecuteFunc& AExecute,
                                const TAdministratorCheck& ACheck);
  // Operations of every backup window of the process started and not yet delivered.
  static int ActiveOperations();
  // "0 KB", "1,0 MB", "1,0 GB"; empty for an unknown (negative) size.
  static QString FormatBackupSize(qint64 ABytes);

  void LoadDatabase(const TDbConnectionParams& AParams);
  bool StartBackup();
  bool StartRestore();
  void RefreshHistory();
  void SelectHistory(int AIndex);
  void SetStatus(const QString& AText, TBackupStatusKind AKind);
  void ThemeChanged() override;

  bool IsFileDatabase() const;
  bool CanUseDatabase() const;

  const TDbConnectionParams& Params() const { return FParams; }
  TDbBackupReleaseFunc ReleaseDatabase;
  TAdministratorCheck AdministratorCheck = TAdministratorCheck::Refusing();
  // The backups of a SQLite file in a folder; raises when the folder cannot
  // be read. TDbFileBackup::GetBackupHistory unless replaced.
  std::function<QList<TDbBackupInfo>(const QString& AFolder, const QString& ADatabaseFile)> ReadFileHistory;
  const QList<TDbBackupInfo>& History() const { return FHistory; }
  bool IsBusy() const { return FOperation != TBackupOperation::boNone; }
  TBackupOperation Operation() const { return FOperation; }
  bool Restored() const { return FRestored; }
  TBackupStatusKind StatusKind() const { return FStatusKind; }

  QLineEdit* edBackupDirectory = nullptr;
  QPushButton* btnBackup = nullptr;
  TAppLabel* lblBackupHint = nullptr;
  TAppGrid* grdHistory = nullptr;
  TAppGridView* tvHistory = nullptr;
  QLineEdit* edRestoreFile = nullptr;
  QCheckBox* chkConfirmRestore = nullptr;
  QPushButton* btnRestore = nullptr;
  QPushButton* btnRefresh = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* btnClose = nullptr;

  // Refused while an operation runs, whichever way the close comes.
  void done(int AResult) override;

private:
  // The status line's kind and text of one operation.
  struct TWorkResult {
    TBackupStatusKind Kind = TBackupStatusKind::bskError;
    QString Text;
    // A restore replaced the data, whatever else the status line says.
    bool Restored = false;
  };
  using TWork = std::function<TWorkResult(const TDbMaintenanceProgress& AProgress)>;
  struct TOutcome {
    TBackupStatusKind Kind = TBackupStatusKind::bskError;
    QString Text;
    QString Folder;
    QList<TDbBackupInfo> History;
    bool Loaded = false;
    bool Restored = false;
  };

  void RunInBackground(TBackupOperation AOperation, const QString& AText, TWork AWork);
  void FinishOperation(TBackupOperation AOperation, const TOutcome& AOutcome);
  void ShowHistory();
  // Focuses the row of the file in "Plik kopii", or none when it is not listed.
  void ShowChosenBackup();
  void UpdateControls();
  bool AdministratorAllows();

  // Shared by the window and its work; released when the window goes.
  TAppJobTokenPtr FToken;
  TDbConnectionParams FParams;
  QList<TDbBackupInfo> FHistory;
  TBackupOperation FOperation = TBackupOperation::boNone;
  bool FRestored = false;
  // ReleaseDatabase closed the program's connections; the administrator
  // check had passed right before.
  bool FConnectionsReleased = false;
  bool FAdministratorConfirmed = false;
  TBackupStatusKind FStatusKind = TBackupStatusKind::bskInfo;
  // The design-time texts SQL Server keeps.
  QString FServerHint;
};
