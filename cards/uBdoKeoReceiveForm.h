#pragma once
// One entry of waste taken over by the company (collected, usually on the
// basis of a completed transfer card on which the company is the receiver)
// or of waste treated by it (recovery or disposal, with the process from the
// local process dictionary), created in the register through the caller's
// client. Both kinds are only created, never changed.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"

#include <QList>

#include <memory>

class TBdoCompletedCardList;

enum TBdoKeoReceiveMode { krmCollected, krmTreated };

// The treatment kinds in the order their list shows them.
inline constexpr TBdoTreatmentKind BdoTreatmentKinds[] = {btrRecycle, btrPreparationForReUse, btrFillingUp,
                                                          btrAnotherRecovery, btrNeutralization};
// The kind chosen in a list of BdoTreatmentKinds; the first when none is.
TBdoTreatmentKind BdoChosenTreatmentKind(const QComboBox* AKind);
// The processes of ADictionary that fit AKind into AProcess and AShown, in
// the same order; the process chosen before stays chosen while it is listed.
// The fields of a treated entry in a group "Przetwarzane odpady" of AForm:
// kind, process (filled by AFillProcesses), mass, date (today), installation
// and PCB content; the status line says when the process dictionary is empty.
struct TBdoTreatmentFields {
  QComboBox* Kind = nullptr;
  QComboBox* Process = nullptr;
  TAppNumberEdit* Mass = nullptr;
  TAppDateEdit* Date = nullptr;
  QLineEdit* Installation = nullptr;
  TAppNumberEdit* Pcb = nullptr;
  void Build(TAppCodeForm* AForm, const TBdoContext& AContext, const std::function<void()>& AFillProcesses);
};
void FillBdoProcessCombo(QComboBox* AProcess, QList<TBdoWasteProcess>& AShown,
                         const QList<TBdoWasteProcess>& ADictionary, TBdoTreatmentKind AKind);

class TfrmBdoKeoReceive : public TAppCodeForm {
  Q_OBJECT
public:
  // A null client raises EArgumentNilException.
  TfrmBdoKeoReceive(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                    TBdoKeoReceiveMode AMode);
  ~TfrmBdoKeoReceive() override;

  // Modal; the entry is cleared first; true when the register created it,
  // which AEntry then holds.
  static bool ExecuteCollected(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                               TBdoKeoCollected& AEntry);
  static bool ExecuteTreated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                             TBdoKeoTreated& AEntry);

  bool LoadCards();
  int SelectedCardIndex() const;
  bool SelectCard(int AIndex);
  TBdoKeoCollected EditedCollected() const;
  TBdoKeoTreated EditedTreated() const;
  bool Save();
  void FillProcesses();
  void UpdateControls();

  TBdoKeoReceiveMode Mode() const { return FMode; }
  const TBdoKeoCollected& Collected() const { return FCollected; }
  const TBdoKeoTreated& Treated() const { return FTreated; }
  const QList<TBdoKpoForKeo>& Cards() const;
  const QList<TBdoWasteProcess>& Processes() const { return FProcesses; }
  // The last create failed so that the entry may still have been made.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoConfirmFunc FConfirm;
  QComboBox* FWay = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  QComboBox* FKind = nullptr;
  QComboBox* FProcess = nullptr;
  TAppNumberEdit* FMass = nullptr;
  TAppDateEdit* FDate = nullptr;
  QLineEdit* FInstallation = nullptr;
  QLineEdit* FInfo = nullptr;
  TAppNumberEdit* FPcb = nullptr;
  QPushButton* FSaveButton = nullptr;

private:
  void BuildCollected();
  void BuildTreated();
  TBdoCollectionWay ChosenWay() const;

  TBdoContext FContext;
  TBdoApi* FApi;
  TBdoKeo FKeo;
  TBdoKeoReceiveMode FMode;
  TBdoKeoCollected FCollected;
  TBdoKeoTreated FTreated;
  std::unique_ptr<TBdoCompletedCardList> FCards;
  TBdoWayCardKind FCardsKind = bwcNone; // of the cards shown
  QList<TBdoWasteProcess> FProcesses;
  TBdoDoubtfulCreate FCreate;
};
