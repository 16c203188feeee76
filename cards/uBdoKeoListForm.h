#pragma once
// The company's waste record cards of one year as the register keeps them,
// and beside them the entries of the focused card in five tabs (generated,
// excavated, forwarded, collected, treated) with their sums; the commands
// that create, change, delete and print cards and entries through the card
// and entry editors.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoUi.h"
#include "uAppGridSearch.h"
#include "uBdoRecordCardKit.h"
#include "uBdoQuestions.h"

#include <QDate>
#include <QList>

#include <array>
#include <functional>
#include <memory>

using TBdoKeoCardEditorFunc = std::function<bool(TBdoKeo& AKeo)>;
using TBdoKeoGeneratedEditorFunc = std::function<bool(const TBdoKeo& AKeo, TBdoKeoGenerated& AEntry)>;
using TBdoKeoExcavatedEditorFunc = std::function<bool(const TBdoKeo& AKeo, TBdoKeoExcavated& AEntry)>;
using TBdoKeoForwardedEditorFunc = std::function<bool(const TBdoKeo& AKeo, TBdoKeoForwarded& AEntry)>;
using TBdoKeoCollectedEditorFunc = std::function<bool(const TBdoKeo& AKeo, TBdoKeoCollected& AEntry)>;
using TBdoKeoTreatedEditorFunc = std::function<bool(const TBdoKeo& AKeo, TBdoKeoTreated& AEntry)>;
using TBdoKeoListOpenFunc = std::function<void(const TBdoContext& AContext)>;

// The entry pages in tab order.
enum TBdoKeoPage { kpGenerated, kpExcavated, kpForwarded, kpCollected, kpTreated };
inline constexpr int BdoKeoPageCount = 5;

inline constexpr int BdoKeoListClientWidth = 1100;
inline constexpr int BdoKeoListClientHeight = 680;

class TfrmBdoKeoList : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null: the current date.
  TfrmBdoKeoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad);
  ~TfrmBdoKeoList() override;

  bool LoadCards(const QString& ASelectId);
  bool LoadEntries();
  bool SelectCard(const QString& AKeoId);
  void SetYear(int AYear);
  int SelectedYear() const;

  int SelectedCardIndex() const;
  int SelectedGeneratedIndex() const;
  int SelectedExcavatedIndex() const;
  int SelectedForwardedIndex() const;
  int SelectedCollectedIndex() const;
  int SelectedTreatedIndex() const;

  // Commands.
  bool NewCard();
  bool EditCard();
  bool DeleteCard();
  bool PrintCard();
  bool AddGenerated();
  bool AddExcavated();
  bool AddForwarded();
  bool AddCollected();
  bool AddTreated();
  bool EditGenerated();
  bool EditExcavated();
  bool DeleteGenerated();
  bool DeleteExcavated();
  bool DeleteForwarded();
  bool DeleteCollected();
  bool DeleteTreated();
  bool Refresh();
  void OpenMunicipal();

  void UpdateButtons();
  bool CanChange() const;

  const QList<TBdoKeo>& Cards() const { return FCore.Cards(); }
  const QList<TBdoKeoGenerated>& GeneratedEntries() const { return FGenerated; }
  const QList<TBdoKeoExcavated>& ExcavatedEntries() const { return FExcavated; }
  const QList<TBdoKeoForwarded>& ForwardedEntries() const { return FForwarded; }
  const QList<TBdoKeoCollected>& CollectedEntries() const { return FCollected; }
  const QList<TBdoKeoTreated>& TreatedEntries() const { return FTreated; }
  const QString& LoadedEntriesFor() const { return FCore.LoadedEntriesFor(); }
  QDate Today() const { return FCore.Today(); }

  QComboBox* FYear = nullptr;
  TAppGrid* FCardGrid = nullptr;
  TAppGridView* FCardView = nullptr;
  TAppLayoutGroup* FTabs = nullptr;
  std::array<TAppGridView*, BdoKeoPageCount> FEntryViews{};
  std::array<TAppLabel*, BdoKeoPageCount> FSums{};
  QPushButton *FNewCardButton = nullptr, *FEditCardButton = nullptr, *FDeleteCardButton = nullptr,
              *FPrintButton = nullptr, *FRefreshButton = nullptr, *FMunicipalButton = nullptr;
  std::array<QPushButton*, BdoKeoPageCount> FAddButtons{};
  std::array<QPushButton*, BdoKeoPageCount> FDeleteButtons{};
  QPushButton *FEditGeneratedButton = nullptr, *FEditExcavatedButton = nullptr;

  // Hooks, set to the standard editors and question by the constructor.
  TBdoKeoCardEditorFunc FCardEditor;
  TBdoKeoGeneratedEditorFunc FGeneratedEditor;
  TBdoKeoExcavatedEditorFunc FExcavatedEditor;
  TBdoKeoForwardedEditorFunc FForwardedEditor;
  TBdoKeoCollectedEditorFunc FCollectedEditor;
  TBdoKeoTreatedEditorFunc FTreatedEditor;
  TBdoConfirmFunc FConfirm;
  // The municipal record card list; its button shows only while it is set.
  TBdoKeoListOpenFunc FOpenMunicipal;

private:
  using TCore = TBdoRecordCardListCore<TBdoKeo, TBdoApi, BdoKeoPageCount>;
  TBdoApi* GuardedApi() { return FCore.GuardedApi(); }
  void BuildLayout();
  void BuildPage(TBdoKeoPage APage, const QString& ACaption);
  void FillCardRow(int AIndex);
  void FillEntries();
  void ShowSum(TBdoKeoPage APage, int ACount, qint64 ATicks);
  int SelectedEntryIndex(TBdoKeoPage APage) const;
  const TBdoKeo* FocusedCard() const { return FCore.FocusedCard(); }
  bool DeleteEntry(TBdoKeoPage APage, const QString& AQuestion, const QString& AId,
                   const std::function<void(TBdoApi&, const QString&)>& ADelete);

  TCore FCore;
  const TBdoContext& FContext;
  QList<TBdoKeoGenerated> FGenerated;
  QList<TBdoKeoExcavated> FExcavated;
  QList<TBdoKeoForwarded> FForwarded;
  QList<TBdoKeoCollected> FCollected;
  QList<TBdoKeoTreated> FTreated;
  TAppGridSearch* FGridSearch = nullptr;
};
