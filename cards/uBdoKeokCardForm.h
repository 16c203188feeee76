#pragma once
// The header of one municipal waste record card: the waste code (chosen only
// for a new card), the commune the waste comes from, the mass at the start of
// the year, the kinds of activity and the two statements with their
// descriptions. Saving creates or updates the card in the register through
// the caller's municipal client.

#include "uAppCodeForm.h"
#include "uBdoCardBlocks.h"
#include "uBdoCommunePickForm.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"

#include <array>

inline constexpr int BdoKeokCardClientWidth = 720;
inline constexpr int BdoKeokCardClientHeight = 520;

class TfrmBdoKeokCard : public TAppCodeForm {
  Q_OBJECT
public:
  // A null client raises EArgumentNilException.
  TfrmBdoKeokCard(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                  const TBdoKeok& AKeok);
  ~TfrmBdoKeokCard() override;

  // Modal; true and AKeok the saved card when the register took it.
  static bool Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKeok& AKeok);

  TBdoKeok EditedKeok() const;
  bool PickWasteCode();
  bool PickCommune();
  bool Save();
  QCheckBox* ActivityCheck(TBdoKeokActivity AActivity) const;
  void UpdateLabels();

  const TBdoKeok& Keok() const { return FKeok; }
  // The last create failed so that the card may still have been made.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoWasteCodePickFunc FWasteCodePick;
  TBdoCommunePickFunc FCommunePick;
  TBdoConfirmFunc FConfirm;
  TAppLabel* FWasteCode = nullptr;
  QPushButton* FWasteCodeButton = nullptr;
  TAppLabel* FCommune = nullptr;
  QPushButton* FCommuneButton = nullptr;
  TAppNumberEdit* FInitialMass = nullptr;
  std::array<QCheckBox*, 4> FActivities{};
  TBdoWasteDescriptions FDescriptions;
  QPushButton* FSaveButton = nullptr;

private:
  TBdoContext FContext;
  TBdoMunicipalApi* FApi;
  TBdoKeok FKeok;
  TBdoDoubtfulCreate FCreate;
};
