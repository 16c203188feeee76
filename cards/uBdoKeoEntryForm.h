#pragma once
// One entry of a waste record card written into the register: waste
// generated (new or changed), waste excavated from a landfill (new or
// changed), or waste forwarded to another holder (new only), the last one on
// the basis of a completed transfer card chosen from a list. The dialog checks
// the entry and sends it through the caller's client.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoUi.h"
#include "uBdoWindowKit.h"

#include <QList>

#include <functional>
#include <memory>

class TBdoKeyedGrid;

class TBdoCompletedCardList;

enum TBdoKeoEntryMode { kemGenerated, kemForwarded, kemExcavated };

inline constexpr const char16_t* BdoKeoEntryNeedsApi = u"Wpis karty ewidencji odpadów wymaga klienta API BDO.";

class TfrmBdoKeoEntry : public TAppCodeForm {
  Q_OBJECT
public:
  // Generated and forwarded modes; a null client raises EArgumentNilException.
  TfrmBdoKeoEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                  TBdoKeoEntryMode AMode, const TBdoKeoGenerated& AGenerated);
  // The excavated mode.
  TfrmBdoKeoEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                  const TBdoKeoExcavated& AEntry);
  ~TfrmBdoKeoEntry() override;

  // Modal; true when the register took the entry, which AEntry then holds.
  static bool ExecuteGenerated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                               TBdoKeoGenerated& AEntry);
  static bool ExecuteExcavated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                               TBdoKeoExcavated& AEntry);
  static bool ExecuteForwarded(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                               TBdoKeoForwarded& AEntry);

  bool LoadCards();
  int SelectedCardIndex() const;
  bool SelectCard(int AIndex);
  TBdoKeoGenerated EditedGenerated() const;
  TBdoKeoForwarded EditedForwarded() const;
  TBdoKeoExcavated EditedExcavated() const;
  bool Save();
  void UpdateControls();

  TBdoKeoEntryMode Mode() const { return FMode; }
  const TBdoKeoGenerated& Generated() const { return FGenerated; }
  const TBdoKeoForwarded& Forwarded() const { return FForwarded; }
  const TBdoKeoExcavated& Excavated() const { return FExcavated; }
  const QList<TBdoKpoForKeo>& Cards() const;
  // The last create failed so that the entry may still have been made.
  bool CreateMayExist() const { return FCreate.MayExist(); }

  TBdoConfirmFunc FConfirm;
  TAppDateEdit* FDate = nullptr;
  TAppNumberEdit* FMassInstallation = nullptr;
  TAppNumberEdit* FMassOther = nullptr;
  QLineEdit* FInstallation = nullptr;
  QCheckBox* FServices = nullptr;
  QLineEdit* FCommune = nullptr;
  QComboBox* FWay = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  TAppNumberEdit* FMass = nullptr;
  QLineEdit* FInfo = nullptr;
  QPushButton* FSaveButton = nullptr;

private:
  void Build(const TBdoKeo& AKeo);
  void BuildGenerated();
  void BuildExcavated();
  void BuildForwarded();

  TBdoContext FContext;
  TBdoApi* FApi;
  TBdoKeo FKeo;
  TBdoKeoEntryMode FMode;
  TBdoKeoGenerated FGenerated;
  TBdoKeoForwarded FForwarded;
  TBdoKeoExcavated FExcavated;
  std::unique_ptr<TBdoCompletedCardList> FCards;
  TBdoDoubtfulCreate FCreate;
};

// What the entry and receive editors share: the subtitle naming the card, the
// day of a date edit as sent (midnight; null when empty), and the completed
// transfer cards of the card's waste code (only the digits of the codes are
// compared; a card without digits in its code takes every card).
QString BdoKeoEntrySubtitle(const TBdoKeo& AKeo);
QDateTime BdoEditedDay(const TAppDateEdit* AEdit);
QList<TBdoKpoForKeo> BdoCardsOfWasteCode(const QList<TBdoKpoForKeo>& ACards, const QString& AWasteCode);

// The completed transfer cards an entry can be based on, in the dialog's
// grid: the number, the other party, code, mass and time of receipt. Each
// time a card becomes the chosen one, its mass goes to AMass and, when it was
// received, its day to ADate.
class TBdoCompletedCardList {
public:
  // Adds the columns to AView; the party column is captioned APartyCaption
  // and shows the sender's name when ASenderName, otherwise the receiver's.
  // ADate may be null.
  TBdoCompletedCardList(TAppGridView* AView, const QString& APartyCaption, bool ASenderName,
                        TAppNumberEdit* AMass, TAppDateEdit* ADate);
  ~TBdoCompletedCardList();
  TBdoCompletedCardList(const TBdoCompletedCardList&) = delete;
  TBdoCompletedCardList& operator=(const TBdoCompletedCardList&) = delete;

  using TFetch = std::function<TBdoList<TBdoKpoForKeo>()>;
  // AFetch runs inside RunBdoCall on AForm; the cards of AKeo's waste code
  // are kept; the grid is filled (empty after a failure) and its first card
  // chosen. A list cut short (the page cap, a page in another shape) says so
  // in the warning colour, whatever is left; a complete list without a card
  // shows AEmptyMessage.
  bool Load(TAppCodeForm* AForm, const TFetch& AFetch, const TBdoKeo& AKeo, const QString& AEmptyMessage);
  bool Load(TAppCodeForm* AForm, const TFetch& AFetch, const QString& AWasteCode, const QString& AEmptyMessage);
  // Empties the grid without asking the register.
  void Clear();
  int SelectedIndex() const;
  bool Select(int AIndex);
  const QList<TBdoKpoForKeo>& Cards() const { return FCards; }

private:
  void Show();
  void Chosen();

  std::unique_ptr<TBdoKeyedGrid> FKeyed;
  QList<TBdoKpoForKeo> FCards;
  bool FSenderName;
  TAppNumberEdit* FMass;
  TAppDateEdit* FDate;
};
