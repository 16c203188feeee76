#pragma once
// One entry of a waste record card written into the register: waste
// generated (new or changed), waste excavated from a landfill (new or
// changed), or waste forwarded to another holder (new only), the last one on
// the basis of a completed transfer card chosen from a list. The dialog checks
// the entry and sends it through the caller's client.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"

#include <QComboBox>
#include <QList>

#include <cstddef>
#include <functional>
#include <memory>

class TBdoKeyedGrid;

class TBdoCompletedCardList;

enum TBdoKeoEntryMode { kemGenerated, kemForwarded, kemExcavated };

// The completed card an entry's way is based on: a KPO, a KPOK, or none.
enum TBdoWayCardKind { bwcNone, bwcKpo, bwcKpok };

inline constexpr const char16_t* BdoKeoEntryNeedsApi =
    u"Wpis karty ewidencji odpadów wymaga klienta API BDO.";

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
  // The stored generated entry read by its id where its list left out what
  // counts; the refusal of the read, or empty.
  QString ReadGeneratedById();
  void BuildExcavated();
  void BuildForwarded();
  TBdoTransferWay ChosenWay() const;

  TBdoContext FContext;
  TBdoApi* FApi;
  TBdoKeo FKeo;
  TBdoKeoEntryMode FMode;
  TBdoKeoGenerated FGenerated;
  TBdoKeoForwarded FForwarded;
  TBdoKeoExcavated FExcavated;
  std::unique_ptr<TBdoCompletedCardList> FCards;
  TBdoWayCardKind FCardsKind = bwcNone; // of the cards shown
  TBdoDoubtfulCreate FCreate;
};

// What the entry and receive editors share: the subtitle naming the card, the
// day of a date edit as sent (midnight; null when empty), and the completed
// transfer cards of the card's waste code (only the digits of the codes are
// compared; a card without digits in its code takes every card).
QString BdoKeoEntrySubtitle(const TBdoKeo& AKeo);
QDateTime BdoEditedDay(const TAppDateEdit* AEdit);
QList<TBdoKpoForKeo> BdoCardsOfWasteCode(const QList<TBdoKpoForKeo>& ACards, const QString& AWasteCode);
TBdoWayCardKind BdoWayCardKind(TBdoTransferWay AWay);
TBdoWayCardKind BdoWayCardKind(TBdoCollectionWay AWay);
// The completed cards of AKind (not bwcNone) into ACards: of the company as
// the sender, or with AAsReceiver as the receiver, of the card's year and
// waste code. AEmptyMessage takes the kind's words ("przekazania odpadów",
// with "komunalnych" for KPOK), the code and the year.
// AShown is the kind of the cards then shown: AKind when they arrived, else
// bwcNone. For bwcNone nothing is read (true); without a list, false.
bool BdoLoadWayCards(TAppCodeForm* AForm, TBdoCompletedCardList* ACards, TBdoApi* AApi, const TBdoKeo& AKeo,
                     TBdoWayCardKind AKind, bool AAsReceiver, const QString& AEmptyMessage,
                     TBdoWayCardKind& AShown);
// The way chosen in a combo that lists AWays; the first when none is.
template <typename TWay, std::size_t N> TWay BdoChosenWay(const QComboBox* ACombo, const TWay (&AWays)[N]) {
  const int index = ACombo ? ACombo->currentIndex() : -1;
  return index >= 0 && index < int(N) ? AWays[index] : AWays[0];
}
// The chosen card (AIndex of ACards, the cards of AKind) into the entry's id
// of that kind and its number; nothing for bwcNone or no card.
template <typename TEntry>
void BdoTakeWayCard(TEntry& AEntry, TBdoWayCardKind AKind, const QList<TBdoKpoForKeo>& ACards, int AIndex) {
  AEntry.KpoId.clear();
  AEntry.KpokId.clear();
  AEntry.KpoCardNumber.clear();
  if (AKind == bwcNone || AIndex < 0 || AIndex >= ACards.size())
    return;
  (AKind == bwcKpo ? AEntry.KpoId : AEntry.KpokId) = ACards[AIndex].KpoId;
  AEntry.KpoCardNumber = ACards[AIndex].CardNumber;
}

// The completed transfer cards an entry can be based on, in the dialog's
// grid: the number, the other party, code, mass and time of receipt (each
// empty where the register did not send it). Each time a card becomes the
// chosen one, its mass goes to AMass (left empty, "nieznana", when not sent)
// and, when it was received, its day to ADate.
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
  bool Load(TAppCodeForm* AForm, const TFetch& AFetch, const QString& AWasteCode,
            const QString& AEmptyMessage);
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
  QString FWarning; // the incomplete list's warning this list last put on the status line
  bool FSenderName;
  TAppNumberEdit* FMass;
  TAppDateEdit* FDate;
};
