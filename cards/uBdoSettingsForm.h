#pragma once
// The register connection of the company chosen in the session: environment,
// API keys and the place of business on whose behalf the program works with
// the register. Places are downloaded with the keys as typed, and a test of
// the connection refreshes the local dictionaries; the repository stores the
// settings with the secret sealed.
//
// A user without the change right sees the stored data locked, and never the
// stored secret: its box stays empty and cannot be unmasked, while the
// download and the test still use the stored secret.

#include "uAppCodeForm.h"
#include "uBdoUi.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class TBdoKeyedGrid;

inline constexpr int BdoSettingsClientWidth = 820;
inline constexpr int BdoSettingsClientHeight = 600;

class TfrmBdoSettings : public TAppCodeForm {
  Q_OBJECT
public:
  TfrmBdoSettings(QWidget* AOwner, const TBdoContext& AContext);
  ~TfrmBdoSettings() override;

  // Modal over the context's company; true when saved.
  static bool Execute(const TBdoContext& AContext);

  bool LoadEups();
  bool SelectEup(const QString& AEupId);
  bool TestConnection();
  bool Save();
  // The settings as edited: the window's copy with the environment and the
  // keys of the controls, normalised (the stored secret for a read-only user).
  TBdoSettings EditedSettings() const;
  void UpdateButtons();

  const TBdoSettings& Settings() const { return FSettings; }
  const QList<TBdoEup>& Eups() const { return FEups; }
  bool ReadOnly() const { return FReadOnly; }
  QString EupInfoText() const;

  QWidget* InitialFocusControl() override;

  QComboBox* FEnvironment = nullptr;
  QLineEdit* FClientId = nullptr;
  QLineEdit* FClientSecret = nullptr;
  QPushButton* FShowSecretButton = nullptr;
  QPushButton* FEupsButton = nullptr;
  QPushButton* FTestButton = nullptr;
  QPushButton* FSaveButton = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  TAppLabel* FEupInfo = nullptr;

private:
  void FillControls();
  void FillGrid();
  void ShowEupInfo();
  void EnvironmentChanged();
  void KeysChanged();
  void EupFocused();
  void ToggleSecret();
  void AlignSecretCaption();

  TBdoContext FContext;
  TBdoSettings FSettings;
  QList<TBdoEup> FEups;
  bool FReadOnly = false;
  std::unique_ptr<TBdoKeyedGrid> FKeyed;
};
