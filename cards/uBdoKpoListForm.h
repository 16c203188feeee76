#pragma once
// The company's waste transfer cards as the register holds them, for one
// role of the company, one transport year and one status, with the details
// of the focused card and the actions its status, the role and the user's
// rights allow: a new card, the editor, the register's decisions and the
// printouts.

#include "uAppCodeForm.h"
#include "uBdoCardList.h"
#include "uBdoKpoForm.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class TAppGridSearch;

// The card editor: true when it saved the card in the register; the card
// then holds the saved card.
using TBdoKpoEditorFunc = std::function<bool(TBdoKpo& AKpo, TBdoKpoFormMode AMode)>;
// The decision dialog: true when the decision was sent.
using TBdoKpoActionFunc = std::function<bool(const TBdoKpo& AKpo, TBdoKpoAction AAction)>;

inline constexpr int BdoKpoListClientWidth = 1180;
inline constexpr int BdoKpoListClientHeight = 640;

class TfrmBdoKpoList : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null means today; without ALoad the rights and settings are
  // tested but nothing is read.
  TfrmBdoKpoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = {}, bool ALoad = true);
  ~TfrmBdoKpoList() override;

  void ThemeChanged() override;

  bool LoadCards(const QString& ASelectId);
  void SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  int SelectedIndex() const;
  bool SelectCard(const QString& AKpoId);
  TBdoKpoActions SelectedActions() const;
  QPushButton* ActionButton(TBdoKpoAction AAction) const;

  bool NewCard();
  bool OpenCard();
  bool Execute(TBdoKpoAction AAction);
  bool EditSettings();

  const QList<TBdoKpo>& Items() const { return FItems; }
  TBdoCardListCore& Core() { return FCore; }
  // The full card of a list element, fetched once between two loads.
  TBdoKpo CardDetails(int AIndex);

  TBdoKpoEditorFunc FEditor;
  TBdoKpoActionFunc FActionEditor;
  TBdoConfirmFunc FConfirm;
  std::function<bool()> FSettingsEditor;
  // Opens the municipal card list; its button shows only while it is set.
  std::function<void(const TBdoContext&)> FMunicipalList;

  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
  TAppLabel* FDetailsLabel = nullptr;
  QPushButton* FNewButton = nullptr;
  QPushButton* FOpenButton = nullptr;
  QPushButton* FRefreshButton = nullptr;
  QPushButton* FMunicipalButton = nullptr;
  QPushButton* FSettingsButton = nullptr;

private:
  void FillGrid(const QString& ASelectId);
  void ShowDetails();
  void UpdateActions();
  bool RunAction(TBdoKpoAction AAction);
  // The full focused card; refusals and failures on the status line.
  bool FocusedDetails(TBdoKpo& ACard);
  bool Ask(const QString& AQuestion);

  TBdoCardListCore FCore;
  TBdoCardListCore::TCommandButtons FCommands;
  QList<TBdoKpo> FItems;
  QHash<QString, TBdoKpo> FDetails;
};
