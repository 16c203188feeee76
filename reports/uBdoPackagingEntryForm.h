#pragma once
// The dialog in which one record of the packaging window is edited and saved:
// a packaging entry, a recycling document, a level and fee rate row, a bag
// movement or a bag fee row. It checks the record, saves it through the
// packaging repository and closes only when the save succeeded; a failed save
// stays on screen with its message.

#include "uAppCodeForm.h"
#include "uBdoPackagingRepository.h"
#include "uBdoUi.h"

#include <QList>

// Why the shared rate tables may not be changed: the settings right, then an
// active administrator; empty when allowed.
QString BdoRatesDeniedReason(const TBdoAccess& AAccess);

enum TBdoPackagingEntryMode { pemEntry, pemRecycling, pemRate, pemBag, pemBagRate };

class TfrmBdoPackagingEntry : public TAppCodeForm {
  Q_OBJECT
public:
  // For pemEntry, pemRecycling and pemRate; a null repository raises
  // EArgumentNilException.
  TfrmBdoPackagingEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                        TBdoPackagingEntryMode AMode, const TBdoPackagingEntry& AEntry,
                        const TBdoRecyclingEntry& ARecycling, const TBdoPackagingRate& ARate);
  static TfrmBdoPackagingEntry* CreateBag(QWidget* AOwner, const TBdoContext& AContext,
                                          TBdoPackagingRepository* APackaging, const TBdoBagEntry& AEntry);
  static TfrmBdoPackagingEntry* CreateBagRate(QWidget* AOwner, const TBdoContext& AContext,
                                              TBdoPackagingRepository* APackaging, const TBdoBagRate& ARate,
                                              bool AIsNew);
  ~TfrmBdoPackagingEntry() override;

  // Modal; the saved record comes back into the caller's, true when saved.
  static bool ExecuteEntry(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                           TBdoPackagingEntry& AEntry);
  static bool ExecuteRecycling(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                               TBdoRecyclingEntry& AEntry);
  static bool ExecuteRate(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                          TBdoPackagingRate& ARate, bool AIsNew);
  static bool ExecuteBag(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                         TBdoBagEntry& AEntry);
  static bool ExecuteBagRate(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                             TBdoBagRate& ARate, bool AIsNew);

  // The click of "Zapisz".
  bool Save();
  TBdoPackagingEntry EditedEntry() const;
  TBdoRecyclingEntry EditedRecycling() const;
  TBdoPackagingRate EditedRate() const;
  TBdoBagEntry EditedBag() const;
  TBdoBagRate EditedBagRate() const;
  bool CanSave() const;
  QString DeniedReason() const;
  TBdoPackagingKind SelectedKind() const;
  void UpdateControls();

  TBdoPackagingEntryMode Mode() const { return FMode; }
  const TBdoPackagingEntry& Entry() const { return FEntry; }
  const TBdoRecyclingEntry& Recycling() const { return FRecycling; }
  const TBdoPackagingRate& Rate() const { return FRate; }
  const TBdoBagEntry& Bag() const { return FBag; }
  const TBdoBagRate& BagRate() const { return FBagRate; }
  bool IsNewRate() const { return FIsNewRate; }
  void SetIsNewRate(bool AValue);

  QLineEdit* StoreEdit() const { return FStore; }
  QComboBox* BagKindCombo() const { return FBagKind; }
  QComboBox* MovementCombo() const { return FMovement; }
  TAppNumberEdit* CountEdit() const { return FCount; }
  TAppDateEdit* DateEdit() const { return FDate; }
  TAppNumberEdit* YearEdit() const { return FYear; }
  QComboBox* KindCombo() const { return FKind; }
  QComboBox* DirectionCombo() const { return FDirection; }
  QCheckBox* ReusableCheck() const { return FReusable; }
  QLineEdit* NumberEdit() const { return FNumber; }
  TAppNumberEdit* MassEdit() const { return FMass; }
  QCheckBox* HasLevelCheck() const { return FHasLevel; }
  TAppNumberEdit* LevelEdit() const { return FLevel; }
  QCheckBox* HasRateCheck() const { return FHasRate; }
  TAppNumberEdit* RateEdit() const { return FRateEdit; }
  QLineEdit* DescriptionEdit() const { return FDescription; }
  QPushButton* SaveButton() const { return FSaveButton; }

private:
  TfrmBdoPackagingEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                        TBdoPackagingEntryMode AMode);
  void Build();
  void BuildEntry(TAppLayoutGroup* AGroup);
  void BuildRecycling(TAppLayoutGroup* AGroup);
  void BuildRate(TAppLayoutGroup* AGroup);
  void BuildBag(TAppLayoutGroup* AGroup);
  void BuildBagRate(TAppLayoutGroup* AGroup);
  void AddDateEdit(TAppLayoutGroup* AGroup, const QString& ACaption, const QDate& ADate);
  void AddKindCombo(TAppLayoutGroup* AParent, const QString& ACaption, bool AIncludeTotal,
                    TBdoPackagingKind AKind);
  void AddDescription(TAppLayoutGroup* AGroup, const QString& ACaption, const QString& AText);
  QDate EditedDate() const;
  QString CheckMessage() const;

  TBdoContext FContext;
  TBdoPackagingRepository* FPackaging;
  TBdoPackagingEntryMode FMode;
  TBdoPackagingEntry FEntry;
  TBdoRecyclingEntry FRecycling;
  TBdoPackagingRate FRate;
  TBdoBagEntry FBag;
  TBdoBagRate FBagRate;
  bool FIsNewRate = false;
  QList<TBdoPackagingKind> FKinds;
  QLineEdit* FStore = nullptr;
  QComboBox* FBagKind = nullptr;
  QComboBox* FMovement = nullptr;
  TAppNumberEdit* FCount = nullptr;
  TAppDateEdit* FDate = nullptr;
  TAppNumberEdit* FYear = nullptr;
  QComboBox* FKind = nullptr;
  QComboBox* FDirection = nullptr;
  QCheckBox* FReusable = nullptr;
  QLineEdit* FNumber = nullptr;
  TAppNumberEdit* FMass = nullptr;
  QCheckBox* FHasLevel = nullptr;
  TAppNumberEdit* FLevel = nullptr;
  QCheckBox* FHasRate = nullptr;
  TAppNumberEdit* FRateEdit = nullptr;
  QLineEdit* FDescription = nullptr;
  QPushButton* FSaveButton = nullptr;
};
