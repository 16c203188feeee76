#pragma once
// One entry of a municipal waste record card, created in the register through
// the caller's municipal client: waste collected from real-estate owners,
// received, transferred or processed. Collected entries, and received and
// transferred ones made on the strength of a card, name a completed, unused
// transfer card (KPOK or KPO) of the card's year and waste code; processed
// entries name a treatment kind and a process of the local dictionary.
// Entries are only created, never changed.

#include "uAppCodeForm.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"

#include <QList>

#include <memory>

class TBdoCompletedCardList;

enum TBdoKeokEntryMode { kekCollected, kekReceived, kekTransferred, kekProcessed };

class TfrmBdoKeokEntry : public TAppCodeForm {
  Q_OBJECT
public:
  // A null client raises EArgumentNilException.
  TfrmBdoKeokEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                   const TBdoKeok& AKeok, TBdoKeokEntryMode AMode);
  ~TfrmBdoKeokEntry() override;

  // Modal; the entry is cleared first; true when the register created it,
  // which AEntry then holds.
  static bool ExecuteCollected(const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKeok& AKeok,
                               TBdoKeokCollected& AEntry);
  static bool ExecuteReceived(const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKeok& AKeok,
                              TBdoKeokReceived& AEntry);
  static bool ExecuteTransferred(const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKeok& AKeok,
                                 TBdoKeokTransferred& AEntry);
  static bool ExecuteProcessed(const TBdoContext& AContext, TBdoMunicipalApi* AApi, const TBdoKeok& AKeok,
                               TBdoKeokProcessed& AEntry);

  bool LoadCards();
  int SelectedCardIndex() const;
  bool SelectCard(int AIndex);
  TBdoKeokCollected EditedCollected() const;
  TBdoKeokReceived EditedReceived() const;
  TBdoKeokTransferred EditedTransferred() const;
  TBdoKeokProcessed EditedProcessed() const;
  bool Save();
  void ComboChanged();
  void ReloadProcesses();
  void UpdateCardControls();
  // The selected way needs a card, and which kind ("KPOK", "KPO"; empty: none).
  bool WayNeedsCard() const;
  QString NeededKind() const;

  TBdoKeokEntryMode Mode() const { return FMode; }
  const TBdoKeokCollected& Collected() const { return FCollected; }
  const TBdoKeokReceived& Received() const { return FReceived; }
  const TBdoKeokTransferred& Transferred() const { return FTransferred; }
  const TBdoKeokProcessed& Processed() const { return FProcessed; }
  const QList<TBdoKpoForKeo>& Cards() const;
  const QString& CardsKind() const { return FCardsKind; }
  const QList<TBdoWasteProcess>& Processes() const { return FProcesses; }
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoConfirmFunc FConfirm;
  QComboBox* FWay = nullptr;
  TAppLayoutGroup* FCardGroup = nullptr;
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
  void BuildReceived();
  void BuildTransferred();
  void BuildProcessed();
  void AddCardGrid(const QString& ACaption);
  QDateTime EditedDay() const;
  bool Create();

  TBdoContext FContext;
  TBdoMunicipalApi* FApi;
  TBdoKeok FKeok;
  TBdoKeokEntryMode FMode;
  TBdoKeokCollected FCollected;
  TBdoKeokReceived FReceived;
  TBdoKeokTransferred FTransferred;
  TBdoKeokProcessed FProcessed;
  std::unique_ptr<TBdoCompletedCardList> FCards;
  QString FCardsKind;
  QList<TBdoWasteProcess> FProcesses;
  TBdoDoubtfulCreate FCreate;
};
