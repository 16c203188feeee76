#pragma once
// The company's municipal waste transfer cards as the register holds them,
// of one subtype, for one role of the company, one transport year and one
// status, with the details of the focused card and the actions its status,
// the role and the user's rights allow: a new card, the editor, the
// register's decisions and the printouts.

#include "uAppCodeForm.h"
#include "uBdoCardList.h"
#include "uBdoKpokForm.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class TAppGridSearch;
struct TBdoKpoActionData;

// The card editor: true when it sent the card to the register; the card
// then holds the card as sent.
using TBdoKpokEditorFunc = std::function<bool(TBdoKpok& AKpok, TBdoKpokFormMode AMode)>;
// The decision dialog: true when the decision was sent.
using TBdoKpokActionFunc = std::function<bool(const TBdoKpok& AKpok, TBdoKpoAction AAction)>;

inline constexpr int BdoKpokListClientWidth = 1180;
inline constexpr int BdoKpokListClientHeight = 640;

class TfrmBdoKpokList : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null means today; without ALoad the rights and settings are
  // tested but nothing is read.
  TfrmBdoKpokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = {}, bool ALoad = true);
  ~TfrmBdoKpokList() override;

  // The window under "BDO_KPOK"; an open one comes to the front with its own context.
  static void Open(const TBdoContext& AContext);

  void ThemeChanged() override;

  bool LoadCards(const QString& ASelectId);
  void SetFilter(TBdoKpokSubtype ASubtype, TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  TBdoKpokSubtype SelectedSubtype() const;
  int SelectedIndex() const;
  bool SelectCard(const QString& AKpokId);
  TBdoKpoActions SelectedActions() const;
  QPushButton* ActionButton(TBdoKpoAction AAction) const;

  bool NewCard();
  bool OpenCard();
  bool Execute(TBdoKpoAction AAction);
  bool EditSettings();

  const QList<TBdoKpok>& Items() const { return FItems; }
  TBdoCardListCore& Core() { return FCore; }
  // The window's municipal client; incomplete settings raise EBdoError.
  TBdoMunicipalApi& MunicipalApi() { return FCore.Client().Municipal(); }
  // The full card of a list element, fetched once between two loads.
  TBdoKpok CardDetails(int AIndex);

  TBdoKpokEditorFunc FEditor;
  TBdoKpokActionFunc FActionEditor;
  TBdoConfirmFunc FConfirm;
  std::function<bool()> FSettingsEditor;
  // Opens the municipal record card list.
  std::function<void(const TBdoContext&)> FRecordCards;

  QComboBox* FSubtype = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
  TAppLabel* FDetailsLabel = nullptr;
  QPushButton* FNewButton = nullptr;
  QPushButton* FOpenButton = nullptr;
  QPushButton* FRefreshButton = nullptr;
  QPushButton* FRecordCardsButton = nullptr;
  QPushButton* FSettingsButton = nullptr;

private:
  void FillGrid(const QString& ASelectId);
  void ShowDetails();
  void UpdateActions();
  bool RunAction(TBdoKpoAction AAction);
  // The full focused card; refusals and failures on the status line.
  bool FocusedDetails(TBdoKpok& ACard);
  bool Ask(const QString& AQuestion);
  void SendDecision(TBdoMunicipalApi& AApi, TBdoKpoAction AAction, const TBdoKpoActionData& AData);

  TBdoCardListCore FCore;
  TBdoCardListCore::TCommandButtons FCommands;
  QList<TBdoKpok> FItems;
  QHash<QString, TBdoKpok> FDetails;
};
