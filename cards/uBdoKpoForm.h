#pragma once
// The editor of one waste transfer card in one of its modes: plan a new card
// or edit a planned one, edit an approved one, correct a rejected one,
// confirm the transport as the carrier, or only look at it. What it saves goes
// straight to the register; nothing is kept locally.

#include "uAppCodeForm.h"
#include "uBdoCardBlocks.h"
#include "uBdoCompanyPickForm.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"
#include "uBdoWindowKit.h"

#include <QList>

enum TBdoKpoFormMode { kfmPlanned, kfmApproved, kfmRevise, kfmCarrier, kfmView };

inline constexpr int BdoKpoFormClientWidth = 860;
inline constexpr int BdoKpoFormClientHeight = 620;

class TfrmBdoKpo : public TAppCodeForm {
  Q_OBJECT
public:
  // AApi is borrowed; it may be null only in kfmView.
  TfrmBdoKpo(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
             TBdoKpoFormMode AMode);
  ~TfrmBdoKpo() override;

  // Modal; true when saved, and AKpo then holds the saved card.
  static bool Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKpo& AKpo, TBdoKpoFormMode AMode);

  QWidget* InitialFocusControl() override;

  void PickReceiver();
  void PickCarrier();
  void UseOwnTransport();
  void PickWasteCode();
  // The card built from the controls.
  TBdoKpo EditedKpo() const;
  bool Save();

  const TBdoKpo& Kpo() const { return FKpo; }
  TBdoKpoFormMode Mode() const { return FMode; }
  // A create failed in a way that may still have left the card in the register.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoCompanyPickFunc FCompanyPick;
  TBdoWasteCodePickFunc FWasteCodePick;
  // Asks before a create is sent again after a doubtful failure.
  TBdoConfirmFunc FConfirm;

  TAppLayoutGroup* FTabs = nullptr;
  TAppLayoutGroup* FCardTab = nullptr;
  TAppLayoutGroup* FTransportTab = nullptr;
  TAppLayoutGroup* FMoreTab = nullptr;
  TBdoPartyRow FReceiver;
  QPushButton* FReceiverButton = nullptr;
  TBdoPartyRow FCarrier;
  QPushButton* FCarrierButton = nullptr;
  QPushButton* FOwnTransportButton = nullptr;
  TBdoPartyRow FWasteCode;
  QPushButton* FWasteCodeButton = nullptr;
  TAppNumberEdit* FMass = nullptr;
  TBdoWasteDescriptions FDescriptions;
  TBdoTransportBlock FTransport;
  QComboBox* FProcess = nullptr;
  QLineEdit* FCertificate = nullptr;
  QPlainTextEdit* FInfo = nullptr;
  QCheckBox* FGenerating = nullptr;
  QLineEdit* FTeryt = nullptr;
  QLineEdit* FGeneratingInfo = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;

private:
  void BuildLayout();
  void ShowCard();
  void ShowLabels();
  void ApplyMode();
  void UpdateDependent();
  TBdoValidationResult Check(const TBdoKpo& AKpo) const;
  void FocusField(TBdoKpoField AField);
  void Send(TBdoKpo& AKpo);

  TBdoContext FContext;
  TBdoApi* FApi = nullptr;
  TBdoKpo FKpo;
  TBdoKpoFormMode FMode = kfmPlanned;
  QList<TBdoWasteProcess> FProcesses;
  // The process id of a card whose process the local list lacks; 0 for none.
  int FForeignProcessId = 0;
  TBdoDoubtfulCreate FCreate{BdoCreateMayExistNote()};
};
