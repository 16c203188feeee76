#pragma once
// The automatic backup in front of the user: a small window that runs one
// backup on a worker thread as soon as it is shown and closes itself after a
// clean success, the backup at the program's close, the reminder at start
// and the log lines of every automatic backup.

#include "uAppBackgroundJob.h"
#include "uAppCodeForm.h"
#include "uDbAutoBackup.h"

#include <functional>

class QProgressBar;
class QTimer;

enum class TAutoBackupStatusKind { abkInfo, abkSuccess, abkWarning, abkError };

// The work the window runs (TDbAutoBackup::Run).
using TDbAutoBackupProc = std::function<TDbAutoBackupResult(const TDbConnectionParams& AParams,
                                                            const TDbAutoBackupSettings& ASettings,
                                                            const TDbAutoBackup::TProgress& AProgress)>;

class TfrmDbAutoBackup : public TAppCodeForm {
  Q_OBJECT
public:
  static constexpr int CloseDelayMs = 1500;

  explicit TfrmDbAutoBackup(QWidget* AOwner = nullptr);
  ~TfrmDbAutoBackup() override;

  static TDbAutoBackupResult Execute(const TDbConnectionParams& AParams,
                                     const TDbAutoBackupSettings& ASettings);

  void Prepare(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings);
  void Start();
  void SetStatus(const QString& AText, TAutoBackupStatusKind AKind);
  void ThemeChanged() override;

  bool IsBusy() const { return FBusy; }
  bool IsFinished() const { return FFinished; }
  const TDbAutoBackupResult& BackupResult() const { return FResult; }
  TAutoBackupStatusKind StatusKind() const { return FStatusKind; }
  QString InfoText() const;

  // The work run on the worker; TDbAutoBackup::Run unless a test puts its own.
  static TDbAutoBackupProc Work;

  TAppLabel* lblInfo = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* btnClose = nullptr;
  QTimer* tmrClose = nullptr;

  // Refused while the backup runs, whichever way the close comes.
  void done(int AResult) override;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void ShowResult(const TDbAutoBackupResult& AResult);
  void UpdateInfo();

  TAppJobTokenPtr FToken;
  TDbConnectionParams FParams;
  TDbAutoBackupSettings FSettings;
  TDbAutoBackupResult FResult;
  bool FBusy = false;
  bool FFinished = false;
  TAutoBackupStatusKind FStatusKind = TAutoBackupStatusKind::abkInfo;
};
