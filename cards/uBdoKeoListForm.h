/*
 * Gives the record card window its public commands and holds the state behind them. Card, entry
 * and button work is forwarded to FCore, a list core shared by template and told here which card
 * type, client and number of pages to use. The five kinds of entry have different types, so their
 * lists live in this class, while the core addresses them by the page numbers of TBdoKeoPage.
 * Widgets that exist once per page sit in arrays with the same index, and the bool commands return
 * the core's answer unchanged.
 */
#pragma once
// The company's waste record cards of one year as the register keeps them,
// and beside them the entries of the focused card in five tabs (generated,
// excavated, forwarded, collected, treated) with their sums; the commands
// that create, change, delete and print cards and entries through the card
// and entry editors.

#include "uAppCodeForm.h"
#include "uBdoApi.h"
#include "uBdoQuestions.h"
#include "uBdoRecordCardKit.h"
#include "uBdoUi.h"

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
// Has to equal the number of TBdoKeoPage values: kpTreated is 4, so five slots cover the indexes 0
// to 4. It sizes the per-page arrays and is a template argument of the core, so a new page needs
// the enum and this number changed together.
inline constexpr int BdoKeoPageCount = 5;

inline constexpr int BdoKeoListClientWidth = 1100;
inline constexpr int BdoKeoListClientHeight = 680;

class TfrmBdoKeoList : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null: the current date.
  TfrmBdoKeoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad);
  ~TfrmBdoKeoList() override;

  bool LoadCards(const QString& ASelectId) { return FCore.LoadCards(ASelectId); }
  bool LoadEntries() { return FCore.LoadEntries(); }
  bool SelectCard(const QString& AKeoId) { return FCore.SelectCard(AKeoId); }
  void SetYear(int AYear) { FCore.SetYear(AYear); }
  int SelectedYear() const { return FCore.SelectedYear(); }

  int SelectedCardIndex() const { return FCore.SelectedCardIndex(); }
  // Each of these getters names its own page to the core, so the answer concerns that page's
  // entries whichever tab is in front.
  int SelectedGeneratedIndex() const { return FCore.FocusedEntryIndex(kpGenerated); }
  int SelectedExcavatedIndex() const { return FCore.FocusedEntryIndex(kpExcavated); }
  int SelectedForwardedIndex() const { return FCore.FocusedEntryIndex(kpForwarded); }
  int SelectedCollectedIndex() const { return FCore.FocusedEntryIndex(kpCollected); }
  int SelectedTreatedIndex() const { return FCore.FocusedEntryIndex(kpTreated); }

  // Commands.
  bool NewCard() { return FCore.NewCard(); }
  bool EditCard() { return FCore.EditCard(); }
  bool DeleteCard() { return FCore.DeleteCard(); }
  bool PrintCard() { return FCore.PrintCard(); }
  bool AddGenerated() { return FCore.AddEntry(kpGenerated); }
  bool AddExcavated() { return FCore.AddEntry(kpExcavated); }
  bool AddForwarded() { return FCore.AddEntry(kpForwarded); }
  bool AddCollected() { return FCore.AddEntry(kpCollected); }
  bool AddTreated() { return FCore.AddEntry(kpTreated); }
  // Generated and excavated entries alone have an edit command and an edit button; the other three
  // kinds can be added and deleted here but not changed.
  bool EditGenerated() { return FCore.EditEntry(kpGenerated); }
  bool EditExcavated() { return FCore.EditEntry(kpExcavated); }
  bool DeleteGenerated() { return FCore.DeleteEntry(kpGenerated); }
  bool DeleteExcavated() { return FCore.DeleteEntry(kpExcavated); }
  bool DeleteForwarded() { return FCore.DeleteEntry(kpForwarded); }
  bool DeleteCollected() { return FCore.DeleteEntry(kpCollected); }
  bool DeleteTreated() { return FCore.DeleteEntry(kpTreated); }
  bool Refresh() { return FCore.Refresh(); }
  void OpenMunicipal() { FCore.OpenOtherList(); }

  void UpdateButtons() { FCore.UpdateButtons(); }
  bool CanChange() const { return FCore.CanChange(); }

  const QList<TBdoKeo>& Cards() const { return FCore.Cards(); }
  // The reference points into the form's own list, so it must not outlive the form, and its
  // content changes when the list is filled again.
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
  // The index is a TBdoKeoPage value, so FEntryViews[kpForwarded] and FSums[kpForwarded] both use
  // slot 2. The slots start as null.
  std::array<TAppGridView*, BdoKeoPageCount> FEntryViews{};
  std::array<TAppLabel*, BdoKeoPageCount> FSums{};
  QPushButton *FNewCardButton = nullptr, *FEditCardButton = nullptr, *FDeleteCardButton = nullptr,
              *FPrintButton = nullptr, *FRefreshButton = nullptr, *FMunicipalButton = nullptr;
  std::array<QPushButton*, BdoKeoPageCount> FAddButtons{};
  std::array<QPushButton*, BdoKeoPageCount> FDeleteButtons{};
  QPushButton *FEditGeneratedButton = nullptr, *FEditExcavatedButton = nullptr;

  // Hooks, set to the standard editors and question by the constructor.
  TBdoKeoCardEditorFunc FCardEditor;
  // An entry editor gets the card as const and hands its result back through AEntry, with true
  // meaning that the entry is to be used. A hook can be replaced after construction, since it is a
  // public member.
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
  void AddTabs();

  // Declared before the entry lists, so it is constructed before them and destroyed after them.
  // Its constructor may be given their addresses but must not read or fill them yet.
  TCore FCore;
  QList<TBdoKeoGenerated> FGenerated;
  QList<TBdoKeoExcavated> FExcavated;
  QList<TBdoKeoForwarded> FForwarded;
  QList<TBdoKeoCollected> FCollected;
  QList<TBdoKeoTreated> FTreated;
};
