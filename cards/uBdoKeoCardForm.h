#pragma once
// The header of one waste record card: the waste code (chosen only for a new
// card), the "ex" code and the reclassification with their descriptions, the
// kinds of activity and the installation name. Saving creates or updates the
// card in the register through the caller's client.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"

#include <array>

inline constexpr int BdoKeoCardClientWidth = 720;
inline constexpr int BdoKeoCardClientHeight = 460;

class TfrmBdoKeoCard : public TAppCodeForm {
  Q_OBJECT
public:
  // A null client raises EArgumentNilException.
  TfrmBdoKeoCard(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo);
  ~TfrmBdoKeoCard() override;

  // Modal; true and AKeo the saved card when the register took it.
  static bool Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKeo& AKeo);

  TBdoKeo EditedKeo() const;
  bool PickWasteCode();
  bool Save();
  QCheckBox* ActivityCheck(TBdoKeoActivity AActivity) const;
  void ShowWasteCode();
  void UpdateControls();

  const TBdoKeo& Keo() const { return FKeo; }

  TBdoWasteCodePickFunc FWasteCodePick;
  TAppLabel* FWasteCode = nullptr;
  QPushButton* FWasteCodeButton = nullptr;
  std::array<QCheckBox*, 4> FActivities{};
  QCheckBox* FExtended = nullptr;
  QLineEdit* FExtendedText = nullptr;
  QCheckBox* FReclassification = nullptr;
  QLineEdit* FReclassificationText = nullptr;
  QLineEdit* FInstallation = nullptr;
  QPushButton* FSaveButton = nullptr;

private:
  TBdoContext FContext;
  TBdoApi* FApi;
  TBdoKeo FKeo;
};
