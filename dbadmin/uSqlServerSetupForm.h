#pragma once
// "Instalacja SQL Server": installs the program's own SQL Server 2022 Express
// instance on a worker thread, or, when it is already there, checks the "sa"
// password on it, and hands back a ready connection.

#include "uAdministratorCheck.h"
#include "uAppBackgroundJob.h"
#include "uSqlServerSetup.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

enum TSetupStatusKind { sskInfo, sskSuccess, sskWarning, sskError };

class TfrmSqlServerSetup : public QDialog {
public:
  explicit TfrmSqlServerSetup(QWidget* parent = nullptr);
  ~TfrmSqlServerSetup() override;

  // Runs the window modally; true when it closed with a ready connection.
  // ACheck is asked before the installation and before an installed server
  // is taken.
  static bool Execute(TDbConnectionParams& AParams, QString& AMessage, const TAdministratorCheck& ACheck);

  // Refusing until given.
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }

  void SetInstanceName(const QString& AInstanceName);
  void RefreshState();
  bool ValidateInput();
  void Confirm();
  void SetStatus(const QString& AText, TSetupStatusKind AKind);
  // Esc and every close request: refused while an installation runs.
  void reject() override;

  const TSqlServerSetupOptions& Options() const { return FOptions; }
  bool IsInstalled() const { return FInstalled; }
  bool IsInstalling() const { return FInstalling; }
  const TDbConnectionParams& ConnectionParams() const { return FConnectionParams; }
  const QString& ResultMessage() const { return FResultMessage; }
  QString StatusText() const;
  TSetupStatusKind StatusKind() const { return FStatusKind; }

  QLineEdit* PasswordEdit() const { return edPassword; }
  QLineEdit* RepeatEdit() const { return edRepeat; }
  QLineEdit* FileEdit() const { return edFile; }
  QLabel* SourceHint() const { return lblSource; }
  QLabel* StateLabel() const { return lblState; }
  QGroupBox* InstallerGroup() const { return grpInstaller; }
  QPushButton* MainButton() const { return btnMain; }
  QPushButton* CloseButton() const { return btnClose; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void UpdateControls();
  void UpdateSourceHint();
  void ShowAt(QWidget* AControl, const QString& AText);
  bool UseInstalledInstance();
  void StartInstall();
  void ProgressStep(const QString& AText, int APercent, bool ACanCancel);
  void CompletionStep(const TSqlServerSetupResult& AResult);
  void CloseButtonClick();
  void BrowseFile();
  void ApplyStatusColour();

  TSqlServerSetupOptions FOptions;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  bool FInstalled = false;
  // The installation cannot run on this system: the reason, shown at once.
  QString FCannotInstall;
  bool FInstalling = false;
  bool FCanCancel = false;
  bool FUserCancelled = false;
  // Cancelled by the user's stop of a download, released when the window goes.
  TAppJobTokenPtr FToken;
  TDbConnectionParams FConnectionParams;
  QString FResultMessage;
  TSetupStatusKind FStatusKind = sskInfo;

  QLabel* lblSubtitle = nullptr;
  QLineEdit* edInstance = nullptr;
  QLineEdit* edServer = nullptr;
  QLabel* lblState = nullptr;
  QLineEdit* edAccount = nullptr;
  QLineEdit* edPassword = nullptr;
  QLabel* lblRepeat = nullptr;
  QLineEdit* edRepeat = nullptr;
  QCheckBox* chkShowPassword = nullptr;
  QLabel* lblPasswordHint = nullptr;
  QGroupBox* grpInstaller = nullptr;
  QLineEdit* edFile = nullptr;
  QPushButton* btnFile = nullptr;
  QLabel* lblSource = nullptr;
  QCheckBox* chkFirewall = nullptr;
  QProgressBar* pbProgress = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton* btnMain = nullptr;
  QPushButton* btnClose = nullptr;
};
