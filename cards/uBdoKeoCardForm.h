#pragma once
// The header of one waste record card: the waste code (chosen only for a new
// card), the "ex" code and the reclassification with their descriptions, the
// kinds of activity and the installation name. Saving creates or updates the
// card in the register through the caller's client. The register's card read
// has no installation name: the editor shows the one this program last sent
// for the card, kept in the program's database, and a change of a card whose
// name was never sent from here waits until the name is typed in.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"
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
  // The card's installation name is known: a new card, a read that carried
  // it, or a name this program sent for it.
  bool InstallationKnown() const { return FInstallationKnown; }
  // The last create failed so that the card may still have been made.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoWasteCodePickFunc FWasteCodePick;
  TBdoConfirmFunc FConfirm;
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
  void KeepInstallation(const TBdoKeo& ASaved);

  TBdoContext FContext;
  TBdoApi* FApi;
  TBdoKeo FKeo;
  bool FInstallationKnown = true;
  TBdoDoubtfulCreate FCreate;
};
