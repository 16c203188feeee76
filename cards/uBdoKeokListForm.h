#pragma once
// The company's municipal waste record cards of one year as the register
// keeps them, and beside them the entries of the focused card in four tabs
// (collected from real-estate owners, received, transferred, processed) with
// their sums; the commands that create, change, delete and print cards and
// add and delete entries through the card and entry editors.

#include "uAppCodeForm.h"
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

  bool LoadCards(const QString& ASelectId) { return FCore.LoadCards(ASelectId); }
  bool LoadEntries() { return FCore.LoadEntries(); }
  bool SelectCard(const QString& AKeokId) { return FCore.SelectCard(AKeokId); }
  void SetYear(int AYear) { FCore.SetYear(AYear); }
  int SelectedYear() const { return FCore.SelectedYear(); }

  int SelectedCardIndex() const { return FCore.SelectedCardIndex(); }
  int SelectedCollectedIndex() const { return FCore.FocusedEntryIndex(ktCollected); }
  int SelectedReceivedIndex() const { return FCore.FocusedEntryIndex(ktReceived); }
  int SelectedTransferredIndex() const { return FCore.FocusedEntryIndex(ktTransferred); }
  int SelectedProcessedIndex() const { return FCore.FocusedEntryIndex(ktProcessed); }

  // Commands.
  bool NewCard() { return FCore.NewCard(); }
  bool EditCard() { return FCore.EditCard(); }
  bool DeleteCard() { return FCore.DeleteCard(); }
  bool PrintCard() { return FCore.PrintCard(); }
  bool AddCollected() { return FCore.AddEntry(ktCollected); }
  bool AddReceived() { return FCore.AddEntry(ktReceived); }
  bool AddTransferred() { return FCore.AddEntry(ktTransferred); }
  bool AddProcessed() { return FCore.AddEntry(ktProcessed); }
  bool DeleteCollected() { return FCore.DeleteEntry(ktCollected); }
  bool DeleteReceived() { return FCore.DeleteEntry(ktReceived); }
  bool DeleteTransferred() { return FCore.DeleteEntry(ktTransferred); }
  bool DeleteProcessed() { return FCore.DeleteEntry(ktProcessed); }
  bool Refresh() { return FCore.Refresh(); }
  void OpenTransferCards() { FCore.OpenOtherList(); }

  void UpdateButtons() { FCore.UpdateButtons(); }
  bool CanChange() const { return FCore.CanChange(); }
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
  void AddTabs();

  TCore FCore;
  QList<TBdoKeokCollected> FCollected;
  QList<TBdoKeokReceived> FReceived;
  QList<TBdoKeokTransferred> FTransferred;
  QList<TBdoKeokProcessed> FProcessed;
};
