#pragma once
// The program settings: window scale and appearance, and, as the caller
// allows, the automatic database backup, the shared VAT white-list folder and
// the CEIDG token. Scale and appearance change only on a successful save; a
// backup made with "Wykonaj kopię teraz" changes no stored setting.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uDbAutoBackup.h"
#include "uDbConnectionConfig.h"
#include "uProgramParameters.h"

#include <QDateTime>

#include <functional>

class QSpinBox;

struct TProgramSettingsOptions {
  // Borrowed; null shows only "Wygląd".
  TProgramParameters* Parameters = nullptr;
  TDbConnectionParams ConnectionParams;
  bool CanEditBackup = false;
  // Asked before every save and backup; a refusal stops them.
  TAdministratorCheck AdministratorCheck = TAdministratorCheck::Refusing();
  bool WhiteList = false;
  bool CanEditWhiteList = false;
  bool Registries = false;
  bool CanEditRegistries = false;
};

// The automatic backup window run on a connection with the given settings.
using TDbAutoBackupExecuteFunc = std::function<TDbAutoBackupResult(const TDbConnectionParams& AParams,
                                                                   const TDbAutoBackupSettings& ASettings)>;
// The time of the connection's newest backup in a folder (empty: the
// provider's default); false with the reason.
using TDbLastBackupTimeFunc = std::function<bool(const TDbConnectionParams& AParams, QDateTime& ATime,
                                                 QString& AMessage, const QString& ADirectory)>;

inline constexpr int ProgramSettingsClientWidth = 560;

class TfrmProgramSettings : public TAppCodeForm {
  Q_OBJECT
public:
  explicit TfrmProgramSettings(QWidget* owner = nullptr);
  ~TfrmProgramSettings() override;

  // True when the settings were saved.
  static bool Execute(const TProgramSettingsOptions& AOptions);
  static bool Execute();

  void Initialize(const TProgramSettingsOptions& AOptions);
  bool Save();
  void RefreshLastBackup();
  void UpdateBackupControls();
  TDbAutoBackupSettings BackupSettings() const;
  bool CheckBackupControls();
  bool CheckWhiteListControls();
  // Focuses the backup field the check's message is about.
  void FocusBackupField(const QString& AMessage);

  bool BackupTabShown() const;
  bool WhiteListTabShown() const;
  bool CeidgTabShown() const;
  const TProgramSettingsOptions& Options() const { return FOptions; }

  void ThemeChanged() override;

  // Filled by the program once the automatic backup window exists; empty,
  // "Wykonaj kopię teraz" stays disabled.
  TDbAutoBackupExecuteFunc FExecuteAutoBackup;
  TDbLastBackupTimeFunc FLastBackupTime;

  TAppLayoutGroup* grpTabs = nullptr;
  TAppLayoutGroup *tabAppearance = nullptr, *tabBackup = nullptr, *tabWhiteList = nullptr,
                  *tabCeidg = nullptr;
  QComboBox* cbWindowScale = nullptr;
  QComboBox* FThemeCombo = nullptr;
  QCheckBox* chkBackupEnabled = nullptr;
  QComboBox* cbBackupFrequency = nullptr;
  QLineEdit* edtBackupDirectory = nullptr;
  QSpinBox* seBackupKeepCount = nullptr;
  QSpinBox* seBackupReminderDays = nullptr;
  TAppLabel* lblBackupHint = nullptr;
  TAppLabel* lblLastBackup = nullptr;
  QPushButton* btnBackupNow = nullptr;
  QCheckBox* chkWhiteListAutoDownload = nullptr;
  QLineEdit* edtWhiteListDirectory = nullptr;
  TAppLabel* lblWhiteListHint = nullptr;
  QLineEdit* edtCeidgToken = nullptr;
  TAppLabel* lblCeidgHint = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void btnSaveClick();
  void btnBackupNowClick();
  void chkBackupEnabledPropertiesChange();
  void ShowBackupSettings(const TDbAutoBackupSettings& ASettings);
  QSpinBox* AddSpin(TAppLayoutGroup* AParent, const QString& ACaption);
  void FocusOnPage(QWidget* AControl);
  // The field the backup check's message is about.
  QWidget* BackupField(const QString& AMessage) const;
  void FitHeight();
  bool AdministratorAllows();

  TProgramSettingsOptions FOptions;
};
