#pragma once
// The editor of one municipal waste transfer card in one of its modes: plan
// a new card or edit a planned one, edit an approved one, correct a rejected
// one, confirm as the carrier, confirm the transport of a receive card, or
// only look at it. What it saves goes straight to the register.

#include "uBdoCommunePickForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoTransferEditor.h"

class QLineEdit;

enum TBdoKpokFormMode { kkmPlanned, kkmApproved, kkmRevise, kkmCarrier, kkmTransport, kkmView };

inline constexpr int BdoKpokFormClientWidth = 860;
inline constexpr int BdoKpokFormClientHeight = 600;

class TfrmBdoKpok : public TBdoTransferEditor<TBdoKpok, TBdoKpokFormMode, TBdoMunicipalApi> {
  Q_OBJECT
public:
  // AApi is borrowed; it may be null only in kkmView.
  TfrmBdoKpok(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKpok& AKpok,
              TBdoKpokFormMode AMode);
  ~TfrmBdoKpok() override;

  // Modal; true when sent, and AKpok then holds the card as sent.
  static bool Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKpok& AKpok,
                      TBdoKpokFormMode AMode);

  bool PickCommune();
  TBdoKpok EditedKpok() const { return Edited(); }
  const TBdoKpok& Kpok() const { return Card(); }

  TBdoCommunePickFunc FCommunePick;

  TAppLabel* FSubtypeLabel = nullptr;
  TBdoPartyRow FCommune;
  QPushButton* FCommuneButton = nullptr;
  QLineEdit* FCommuneArea = nullptr;
  TAppDateEdit* FReceiptEndingTime = nullptr;

private:
  void AddPlace(TAppLayoutGroup* ACardTab);
  void ApplyOwn();
  QWidget* InitialFocus() const;
  TBdoValidationResult Check(const TBdoKpok& AKpok) const;
  void Send(TBdoKpok& AKpok);
};
