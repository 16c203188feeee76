#pragma once
// The window in which a company prepares its annual report on generated
// waste in the register: section I (place of business, PKD codes, the
// commune of waste from services or linear facilities) and section XI, whose
// lines are never typed in but computed from the year's waste record cards
// and their "generated" entries as the register keeps them. The report tabs
// list, create, fill and submit the company's reports and fetch receipts.

#include "uAppCodeForm.h"
#include "uBdoReport.h"
#include "uBdoUi.h"

#include <QDate>
#include <QList>

#include <memory>

class TAppGridSearch;
class TBdoKeyedGrid;
class TBdoReportTab;

inline constexpr int BdoReportClientWidth = 1000;
inline constexpr int BdoReportClientHeight = 640;

class TfrmBdoReport : public TAppCodeForm {
  Q_OBJECT
public:
  // AToday null: the program clock's today.
  TfrmBdoReport(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = QDate());
  ~TfrmBdoReport() override;

  int SelectedYear() const;
  void SetYear(int AYear);
  bool Recalculate();
  int SelectedLineIndex() const;
  bool SelectLine(int AIndex);
  void SetLineStream(int AIndex, TBdoWasteStream AStream);
  TBdoAnnualReport EditedReport() const;

  // The register actions of the report tabs.
  bool LoadReports();
  bool LoadOffices();
  int SelectedReportIndex() const;
  bool SelectReport(int AIndex);
  bool NewReport();
  bool FillReport();
  bool SubmitReport();
  bool DownloadUpo();

  const QList<TBdoReportLine>& Lines() const { return FLines; }
  const QList<TBdoReportInfo>& Reports() const;
  const QList<TBdoOffice>& Offices() const;
  TBdoReportTab* ReportTab() const { return FReportTab; }

  TAppLayoutGroup *FTabs = nullptr, *FDataTab = nullptr, *FLinesTab = nullptr;
  QComboBox* FYear = nullptr;
  TAppLabel* FEupLabel = nullptr;
  QLineEdit* FPkd = nullptr;
  QCheckBox* FLinear = nullptr;
  QLineEdit* FTeryt = nullptr;
  TAppGridView* FLineView = nullptr;
  QComboBox* FStream = nullptr;
  TAppLabel* FSumLabel = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
  QPushButton* FRecalcButton = nullptr;

private:
  void FillLineGrid();
  void ShowLineStream();
  void UpdateActions();
  void YearChanged();
  bool FillSections(const TBdoReportInfo& AReport);

  TBdoContext FContext;
  QDate FToday;
  QList<TBdoReportLine> FLines;
  std::unique_ptr<TBdoKeyedGrid> FLineKeys;
  TBdoReportTab* FReportTab = nullptr;
};
