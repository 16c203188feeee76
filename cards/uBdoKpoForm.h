#pragma once
// The editor of one waste transfer card in one of its modes: plan a new card
// or edit a planned one, edit an approved one, correct a rejected one,
// confirm the transport as the carrier, or only look at it. What it saves goes
// straight to the register; nothing is kept locally.

#include "uBdoTransferEditor.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;

enum TBdoKpoFormMode { kfmPlanned, kfmApproved, kfmRevise, kfmCarrier, kfmView };

inline constexpr int BdoKpoFormClientWidth = 860;
inline constexpr int BdoKpoFormClientHeight = 620;

class TfrmBdoKpo : public TBdoTransferEditor<TBdoKpo, TBdoKpoFormMode, TBdoApi> {
  Q_OBJECT
public:
  // AApi is borrowed; it may be null only in kfmView.
  TfrmBdoKpo(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
             TBdoKpoFormMode AMode);
  ~TfrmBdoKpo() override;

  // Modal; true when saved, and AKpo then holds the saved card.
  static bool Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKpo& AKpo, TBdoKpoFormMode AMode);

  TBdoKpo EditedKpo() const { return Edited(); }
  const TBdoKpo& Kpo() const { return Card(); }

  QComboBox* FProcess = nullptr;
  QLineEdit* FCertificate = nullptr;
  QCheckBox* FGenerating = nullptr;
  QLineEdit* FTeryt = nullptr;
  QLineEdit* FGeneratingInfo = nullptr;

private:
  void AddMore(TAppLayoutGroup* AMore);
  void ShowOwn();
  void ReadOwn(TBdoKpo& AKpo) const;
  void ApplyOwn();
  TBdoValidationResult Check(const TBdoKpo& AKpo) const;
  void Send(TBdoKpo& AKpo);

  QList<TBdoWasteProcess> FProcesses;
  // The process id of a card whose process the local list lacks; 0 for none.
  int FForeignProcessId = 0;
};
