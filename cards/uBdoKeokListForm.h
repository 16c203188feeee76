#pragma once
// The company's municipal waste record cards of one year as the register
// keeps them, and beside them the entries of the focused card in four tabs
// (collected from real-estate owners, received, transferred, processed) with
// their sums; the commands that create, change, delete and print cards and
// add and delete entries through the card and entry editors.

#include "uAppCodeForm.h"
#include "uAppGridSearch.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoRecordCardKit.h"
#include "uBdoUi.h"

#include <QDate>
#include <QList>

#include <array>
#include <functional>
#include <memory>

using TBdoKeokCardEditorFunc = std::function<bool(TBdoKeok& AKeok)>;
using TBdoKeokCollectedEditorFunc = std::function<bool(const TBdoKeok& AKeok, TBdoKeokCollected& AEntry)>;
using TBdoKeokReceivedEditorFunc = std::function<bool(const TBdoKeok& AKeok, TBdoKeokReceived& AEntry)>;
using TBdoKeokTransferredEditorFunc = std::function<bool(const TBdoKeok& AKeok, TBdoKeokTransferred& AEntry)>;
using TBdoKeokProcessedEditorFunc = std::function<bool(const TBdoKeok& AKeok, TBdoKeokProcessed& AEntry)>;
using TBdoKeokListOpenFunc = std::function<void(const TBdoContext& AContext)>;

// The entry tabs in their order.
enum TBdoKeokTab { ktCollected, ktReceived, ktTransferred, ktProcessed };
inline constexpr int BdoKeokTabCount = 4;

inline constexpr int BdoKeokListClientWidth = 1100;
inline constexpr int BdoKeokListClientHeight = 680;

class TfrmBdoKeokList : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null: the current date.
  TfrmBdoKeokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad);
  ~TfrmBdoKeokList() override;

  // The list as the tab "BDO_KEOK", or that tab brought forward.
  static void Open(const TBdoContext& AContext);

  bool LoadCards(const QString& ASelectId);
  bool LoadEntries();
  bool SelectCard(const QString& AKeokId);
  void SetYear(int AYear);
  int SelectedYear() const;

  int SelectedCardIndex() const;
  int SelectedCollectedIndex() const;
  int SelectedReceivedIndex() const;
  int SelectedTransferredIndex() const;
  int SelectedProcessedIndex() const;

  // Commands.
  bool NewCard();
  bool EditCard();
  bool DeleteCard();
  bool PrintCard();
  bool AddCollected();
  bool AddReceived();
  bool AddTransferred();
  bool AddProcessed();
  bool DeleteCollected();
  bool DeleteReceived();
  bool DeleteTransferred();
  bool DeleteProcessed();
  bool Refresh();
  void OpenTransferCards();

  void UpdateButtons();
  bool CanChange() const;
  // The window's municipal client inside a guarded call: null with the error
  // on the status line.
  TBdoMunicipalApi* GuardedApi() { return FCore.GuardedApi(); }

  const QList<TBdoKeok>& Cards() const { return FCore.Cards(); }
  const QList<TBdoKeokCollected>& CollectedEntries() const { return FCollected; }
  const QList<TBdoKeokReceived>& ReceivedEntries() const { return FReceived; }
  const QList<TBdoKeokTransferred>& TransferredEntries() const { return FTransferred; }
  const QList<TBdoKeokProcessed>& ProcessedEntries() const { return FProcessed; }
  const QString& LoadedEntriesFor() const { return FCore.LoadedEntriesFor(); }

  QComboBox* FYear = nullptr;
  TAppGrid* FCardGrid = nullptr;
  TAppGridView* FCardView = nullptr;
  TAppLayoutGroup* FTabs = nullptr;
  std::array<TAppGridView*, BdoKeokTabCount> FEntryViews{};
  std::array<TAppLabel*, BdoKeokTabCount> FSums{};
  QPushButton *FNewCardButton = nullptr, *FEditCardButton = nullptr, *FDeleteCardButton = nullptr,
              *FPrintButton = nullptr, *FRefreshButton = nullptr, *FTransferCardsButton = nullptr;
  std::array<QPushButton*, BdoKeokTabCount> FAddButtons{};
  std::array<QPushButton*, BdoKeokTabCount> FDeleteButtons{};

  // Hooks, set to the standard editors and question by the constructor.
  TBdoKeokCardEditorFunc FCardEditor;
  TBdoKeokCollectedEditorFunc FCollectedEditor;
  TBdoKeokReceivedEditorFunc FReceivedEditor;
  TBdoKeokTransferredEditorFunc FTransferredEditor;
  TBdoKeokProcessedEditorFunc FProcessedEditor;
  TBdoConfirmFunc FConfirm;
  // The municipal transfer card list; its button shows only while it is set.
  TBdoKeokListOpenFunc FOpenTransferCards;

private:
  using TCore = TBdoRecordCardListCore<TBdoKeok, TBdoMunicipalApi, BdoKeokTabCount>;
  void BuildLayout();
  void AddEntryTab(TBdoKeokTab ATab);
  void FillCardRow(int AIndex);
  void FillEntries();
  void ShowSum(TBdoKeokTab ATab, int ACount, qint64 ATicks);
  int SelectedEntryIndex(TBdoKeokTab ATab) const;
  const TBdoKeok* FocusedCard() const { return FCore.FocusedCard(); }
  bool AddEntry(TBdoKeokTab ATab, const std::function<bool(const TBdoKeok&)>& AEditor);
  bool DeleteEntry(TBdoKeokTab ATab, int AIndex, const QString& AFirstValue, double AMass, const QString& AId,
                   const std::function<void(TBdoMunicipalApi&, const QString&)>& ADelete);

  TCore FCore;
  const TBdoContext& FContext;
  QList<TBdoKeokCollected> FCollected;
  QList<TBdoKeokReceived> FReceived;
  QList<TBdoKeokTransferred> FTransferred;
  QList<TBdoKeokProcessed> FProcessed;
  TAppGridSearch* FGridSearch = nullptr;
};
