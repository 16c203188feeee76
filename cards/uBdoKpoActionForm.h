#pragma once
// The decisions on a waste transfer card that need more than a yes: the
// sender withdraws it, the receiver confirms the receipt or rejects it. The
// dialog asks for what the decision needs, checks it and sends it, through
// the card's register calls or through the caller's own send procedure.

#include "uAppCodeForm.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"

#include <array>
#include <functional>

// What a decision carries.
struct TBdoKpoActionData {
  QString CardId;
  TBdoWithdrawReasons WithdrawReasons;
  TBdoRejection Rejection;
  double Mass = 0; // Mg
  QString Remarks;
};

// Sends a decision; a failure is raised.
using TBdoKpoActionSendProc = std::function<void(TBdoKpoAction AAction, const TBdoKpoActionData& AData)>;

inline constexpr int BdoKpoActionClientWidth = 620;
inline constexpr int BdoKpoActionClientHeight = 380;

class TfrmBdoKpoAction : public TAppCodeForm {
  Q_OBJECT
public:
  // AApi is borrowed and required also when a send procedure is given.
  TfrmBdoKpoAction(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
                   TBdoKpoAction AAction);
  ~TfrmBdoKpoAction() override;

  // Modal; true after the decision was sent. The card is not changed.
  static bool Execute(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo, TBdoKpoAction AAction,
                      const TBdoKpoActionSendProc& ASend);
  static bool Execute(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo, TBdoKpoAction AAction);

  QWidget* InitialFocusControl() override;

  TBdoWithdrawReasons WithdrawReasons() const;
  TBdoRejection Rejection() const;
  bool PickRejectCode();
  bool Save();
  QCheckBox* WithdrawCheck(TBdoWithdrawReason AReason) const { return FWithdraw[AReason]; }
  QCheckBox* RejectCheck(TBdoRejectReason AReason) const { return FReject[AReason]; }

  TBdoKpoActionSendProc FSendProc;
  TBdoWasteCodePickFunc FWasteCodePick;

  std::array<QCheckBox*, bwrCancellation + 1> FWithdraw{};
  std::array<QCheckBox*, brrWasteCode + 1> FReject{};
  TAppLabel* FCardLabel = nullptr;
  TAppLabel* FRejectCodeLabel = nullptr;
  QPushButton* FRejectCodeButton = nullptr;
  TAppNumberEdit* FMass = nullptr;
  QLineEdit* FRemarks = nullptr;
  TAppLabel* FNote = nullptr;
  QPushButton* FSaveButton = nullptr;

private:
  void ApplyRejectRule();
  // The receipt's note: a mass other than the card's is saved as corrected.
  void ShowReceiptNote();
  TBdoKpoActionData CollectData() const;
  void Send(const TBdoKpoActionData& AData);

  TBdoContext FContext;
  TBdoApi* FApi = nullptr;
  TBdoKpo FKpo;
  TBdoKpoAction FAction = bkaWithdraw;
  TBdoWasteCode FRejectCode;
};
