#pragma once
// The editor of one municipal waste transfer card in one of its modes: plan
// a new card or edit a planned one, edit an approved one, correct a rejected
// one, confirm as the carrier, confirm the transport of a receive card, or
// only look at it. What it saves goes straight to the register.

#include "uAppCodeForm.h"
#include "uBdoCardBlocks.h"
#include "uBdoCommunePickForm.h"
#include "uBdoCompanyPickForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"
#include "uBdoWindowKit.h"

enum TBdoKpokFormMode { kkmPlanned, kkmApproved, kkmRevise, kkmCarrier, kkmTransport, kkmView };

inline constexpr int BdoKpokFormClientWidth = 860;
inline constexpr int BdoKpokFormClientHeight = 600;

class TfrmBdoKpok : public TAppCodeForm {
  Q_OBJECT
public:
  // AApi is borrowed; it may be null only in kkmView.
  TfrmBdoKpok(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKpok& AKpok,
              TBdoKpokFormMode AMode);
  ~TfrmBdoKpok() override;

  // Modal; true when sent, and AKpok then holds the card as sent.
  static bool Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKpok& AKpok,
                      TBdoKpokFormMode AMode);

  QWidget* InitialFocusControl() override;

  bool PickReceiver();
  bool PickCarrier();
  bool PickCommune();
  bool PickWasteCode();
  void UseOwnTransport();
  // The card built from the controls.
  TBdoKpok EditedKpok() const;
  bool Save();
  QCheckBox* TransportCheck(TBdoTransportKind AKind) const { return FTransport.Kinds[AKind]; }

  const TBdoKpok& Kpok() const { return FKpok; }
  TBdoKpokFormMode Mode() const { return FMode; }
  // A create failed in a way that may still have left the card in the register.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoCompanyPickFunc FCompanyPick;
  TBdoWasteCodePickFunc FWasteCodePick;
  TBdoCommunePickFunc FCommunePick;
  // Asks before a create is sent again after a doubtful failure.
  TBdoConfirmFunc FConfirm;

  TAppLayoutGroup* FTabs = nullptr;
  TAppLayoutGroup* FCardTab = nullptr;
  TAppLayoutGroup* FTransportTab = nullptr;
  TAppLayoutGroup* FMoreTab = nullptr;
  TAppLabel* FSubtypeLabel = nullptr;
  TBdoPartyRow FReceiver;
  QPushButton* FReceiverButton = nullptr;
  TBdoPartyRow FCarrier;
  QPushButton* FCarrierButton = nullptr;
  QPushButton* FOwnTransportButton = nullptr;
  TBdoPartyRow FCommune;
  QPushButton* FCommuneButton = nullptr;
  QLineEdit* FCommuneArea = nullptr;
  TBdoPartyRow FWasteCode;
  QPushButton* FWasteCodeButton = nullptr;
  TAppNumberEdit* FMass = nullptr;
  TBdoTransportBlock FTransport;
  TAppDateEdit* FReceiptEndingTime = nullptr;
  TBdoWasteDescriptions FDescriptions;
  QPlainTextEdit* FInfo = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;

private:
  void BuildLayout();
  void ShowParties();
  void LoadControls();
  void ApplyMode();
  void UpdateDependentControls();
  TBdoValidationResult Check(const TBdoKpok& AKpok) const;
  void FocusField(TBdoKpoField AField);
  void Send(TBdoKpok& AKpok);

  TBdoContext FContext;
  TBdoMunicipalApi* FApi = nullptr;
  TBdoKpok FKpok;
  TBdoKpokFormMode FMode = kkmPlanned;
  TBdoDoubtfulCreate FCreate{BdoCreateMayExistNote()};
};
