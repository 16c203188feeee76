#pragma once
// The tab in which a company keeps, year by year, what its product fee and
// its shopping-bag fee follow from: packaging put on the market, recycling
// documents, the year's settings and the bag movements, with the settlement
// of the product fee and its remarks, the bag fee by quarter, and the two
// rate tables that all companies share. Every load rewrites the window from
// the database, except the year's settings typed and not saved: a reload of
// their year keeps them.
//
// A user without the view right gets the window with empty lists and every
// command disabled: nothing of the company is read for him.

#include "uAppCodeForm.h"
#include "uBdoPackagingRecordTab.h"
#include "uBdoPackagingRepository.h"
#include "uBdoQuestions.h"
#include "uBdoReport.h"
#include "uBdoUi.h"

#include <QDate>
#include <QList>

#include <functional>
#include <memory>

class TAppCheckFilter;
class TAppGridSearch;
class TBdoKeyedGrid;
class TBdoProductReportTab;

using TBdoPackagingEntryEditorFunc = std::function<bool(TBdoPackagingEntry& AEntry)>;
using TBdoRecyclingEditorFunc = std::function<bool(TBdoRecyclingEntry& AEntry)>;
using TBdoRateEditorFunc = std::function<bool(TBdoPackagingRate& ARate, bool AIsNew)>;
using TBdoBagEditorFunc = std::function<bool(TBdoBagEntry& AEntry)>;
using TBdoBagRateEditorFunc = std::function<bool(TBdoBagRate& ARate, bool AIsNew)>;

inline constexpr int BdoPackagingClientWidth = 1100;
inline constexpr int BdoPackagingClientHeight = 660;

class TfrmBdoPackaging : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null: today.
  TfrmBdoPackaging(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = QDate());
  ~TfrmBdoPackaging() override;

  int SelectedYear() const;
  // Asks first when settings of the shown year were typed and not saved; a
  // "no" keeps the year and what was typed.
  void SetYear(int AYear);
  void LoadYear();
  void Recalculate();

  int SelectedEntryIndex() const;
  int SelectedRecyclingIndex() const;
  int SelectedRateIndex() const;
  int SelectedBagIndex() const;
  int SelectedBagRateIndex() const;
  bool SelectEntry(int AIndex);
  bool SelectRecycling(int AIndex);
  bool SelectRate(int AIndex);
  bool SelectBag(int AIndex);
  bool SelectBagRate(int AIndex);

  // Commands; true when something was saved or deleted.
  bool AddEntry();
  bool EditEntry();
  bool DeleteEntry();
  bool AddRecycling();
  bool EditRecycling();
  bool DeleteRecycling();
  bool AddBag();
  bool EditBag();
  bool DeleteBag();
  bool AddRate();
  bool EditRate();
  bool DeleteRate();
  bool AddBagRate();
  bool EditBagRate();
  bool DeleteBagRate();
  bool SaveYearSettings();
  TBdoPackagingYear EditedYearSettings() const;
  void UpdateActions();
  // True (with the refusal on the status line) when the change is not allowed.
  bool ChangeDenied(bool ADelete);
  void RecalculateClick();

  // The product reports in the register (the report tabs).
  bool LoadReports();
  bool LoadOffices();
  int SelectedReportIndex() const;
  bool SelectReport(int AIndex);
  bool NewReport();
  bool FillReport();
  bool SubmitReport();
  bool DownloadUpo();

  // Hooks.
  TBdoPackagingEntryEditorFunc EntryEditor;
  TBdoRecyclingEditorFunc RecyclingEditor;
  TBdoRateEditorFunc RateEditor;
  TBdoBagEditorFunc BagEditor;
  TBdoBagRateEditorFunc BagRateEditor;
  TBdoConfirmFunc Confirm;

  TBdoPackagingRepository* Packaging() const { return FPackaging.get(); }
  const QList<TBdoPackagingEntry>& Entries() const { return FEntryList->Records(); }
  const QList<TBdoRecyclingEntry>& Recycling() const { return FRecyclingList->Records(); }
  const QList<TBdoPackagingRate>& Rates() const { return FRateList->Records(); }
  const TBdoPackagingYear& YearSettings() const { return FYearSettings; }
  const TBdoPackagingSettlement& Settlement() const { return FSettlement; }
  const QList<TBdoBagEntry>& Bags() const { return FBagList->Records(); }
  const QList<TBdoBagRate>& BagRates() const { return FBagRateList->Records(); }
  const TBdoBagSettlement& BagSettlement() const { return FBagSettlement; }
  const QList<TBdoReportInfo>& Reports() const;
  const QList<TBdoOffice>& Offices() const;
  TBdoProductReportTab* ReportTab() const { return FReportTab; }

  TAppLayoutGroup* FTabs = nullptr;
  TAppLayoutGroup *FEntriesTab = nullptr, *FYearTab = nullptr, *FCampaignTab = nullptr,
                  *FSettlementTab = nullptr, *FWarningsTab = nullptr, *FBdoTab = nullptr;
  QComboBox* FYear = nullptr;
  // The lists of records: entries, recycling documents, bags, rates, bag rates.
  std::unique_ptr<TBdoPackagingTab<TBdoPackagingEntry>> FEntryList;
  std::unique_ptr<TBdoPackagingTab<TBdoRecyclingEntry>> FRecyclingList;
  std::unique_ptr<TBdoPackagingTab<TBdoBagEntry>> FBagList;
  std::unique_ptr<TBdoPackagingTab<TBdoPackagingRate>> FRateList;
  std::unique_ptr<TBdoPackagingTab<TBdoBagRate>> FBagRateList;
  TAppGridView *FLineView = nullptr, *FWarningView = nullptr, *FQuarterView = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
  TAppLabel* FSettlementSum = nullptr;
  QPushButton *FRecalculateButton = nullptr, *FSaveYearButton = nullptr, *FSaveCampaignButton = nullptr;
  QCheckBox* FExemption = nullptr;
  QLineEdit* FOrganization = nullptr;
  TAppCheckFilter* FOrganizationKinds = nullptr;
  QCheckBox* FOrganizationCampaigns = nullptr;
  TAppNumberEdit *FNetValue = nullptr, *FCampaignOwn = nullptr, *FCampaignTransferred = nullptr;
  QLineEdit* FCampaignDescription = nullptr;

private:
  void BuildBody();
  TBdoPackagingTabHost TabHost();
  void BuildRecordTabs();
  void BuildYearTabs();
  void BuildRateTab();
  TAppGrid* AddHintedGrid(TAppLayoutGroup* AParent, TAppGridView*& AView, int AHeight, const QString& AHint);
  void ShowYearSettings();
  bool YearSettingsEdited() const;
  void ShowSettlement();
  void ShowBags();
  // The settlements the report tabs fill from.
  void HandSettlements(const TBdoPackagingYearData& AData);
  void YearChanged();
  // "Rok:" changed by the user: asked as SetYear asks, a "no" puts the shown
  // year back.
  void YearPicked();
  // Whether the shown year may give way to AYear: asked when its typed
  // settings would be lost.
  bool MayLeaveYear(int AYear);
  void OrganizationChanged();
  QDate DefaultDate() const;
  // Runs a deletion after the question; true when it was done.
  bool RunDeletion(const QString& AQuestion, const std::function<void()>& ADelete);
  bool RatesDenied();
  int CompanyId() const { return FContext.Company.Id; }

  TBdoContext FContext;
  std::unique_ptr<TBdoPackagingRepository> FPackaging;
  QDate FToday;
  TBdoPackagingYear FYearSettings;
  // The year's settings as the editors were last filled.
  TBdoPackagingYear FShownSettings;
  TBdoPackagingSettlement FSettlement;
  TBdoBagSettlement FBagSettlement;
  std::unique_ptr<TBdoKeyedGrid> FLineKeys, FQuarterKeys;
  TBdoProductReportTab* FReportTab = nullptr;
  bool FBuilt = false;
};
