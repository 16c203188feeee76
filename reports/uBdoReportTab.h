#pragma once
// The two tabs a report window keeps for the company's reports in the
// register: the reports of the year with the fill, submission and receipt of
// the focused one, and the new report addressed to a marshal office. The
// annual report and the product report share these tabs; what differs (the
// report client, the texts, the sizes and what a fill sends) is given by the
// window that holds them, so that both windows stay in step.
//
// Every register action makes its own client for the length of the action
// and runs its whole conversation inside RunBdoCall; its outcome goes to the
// window's status line.

#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoReport.h"
#include "uBdoUi.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class TAppCodeForm;
class TAppGridView;
class TAppLayoutGroup;

// The texts and sizes of one kind of report.
struct TBdoReportTabTexts {
  QString ListTabCaption;
  QString FillCaption;
  int GridHeight = 180;
  QString GridHint; // shown above the grid when not empty
  int SubmittedWidth = 120;
  QString NewGroupCaption;
  QString Note;
  QString ListText;            // %1 year, %2 count
  QString OfficeFailureSuffix; // added to the error of a failed office read
  QString CreatedText;
  QString SubmitQuestion; // %1 year, %2 office
  QString UpoName;        // %1 year, %2 report number
};

// The register calls of one kind of report. Each makes its own client and
// frees it; a failure raises with a Polish message.
struct TBdoReportTabClient {
  std::function<TBdoList<TBdoReportInfo>(int AYear)> Reports;
  // The new report's id.
  std::function<QString(int AYear, const QString& AOfficeId, const QString& AEmail, const QString& APhone)>
      NewReport;
  std::function<void(const QString& AReportId)> Submit;
  std::function<QByteArray(const QString& AReportId)> Upo;
};

class TBdoReportTab : public QObject {
  Q_OBJECT
public:
  // Builds the two tabs as the next pages of ATabs of the window AForm.
  TBdoReportTab(TAppCodeForm* AForm, TAppLayoutGroup* ATabs, const TBdoContext& AContext,
                TBdoReportTabTexts ATexts, TBdoReportTabClient AClient);
  ~TBdoReportTab() override;

  // The window's year of the reports.
  std::function<int()> Year;
  // Whether the window has what a fill sends.
  std::function<bool()> CanFill;
  // The fill of an editable report the user may change; true when done.
  std::function<bool(const TBdoReportInfo& AReport)> Fill;
  // Runs after the enabling of the buttons changed.
  std::function<void()> OnActionsChanged;
  TBdoConfirmFunc Confirm;

  bool LoadReports();
  bool LoadOffices();
  int SelectedReportIndex() const;
  bool SelectReport(int AIndex);
  bool NewReport();
  bool FillReport();
  bool SubmitReport();
  bool DownloadUpo();
  // Empties the list (a change of year).
  void ClearReports();
  void UpdateActions();

  // Reading from the register: the view and receive rights and complete
  // settings, the first refusal on the status line; true when allowed.
  static bool CheckReady(TAppCodeForm* AForm, const TBdoContext& AContext);
  // A change in the register: the change rights and complete settings.
  static bool CanChange(const TBdoContext& AContext);
  // The company's settings for a report client; incomplete ones raise.
  static TBdoSettings ClientSettings(const TBdoContext& AContext);

  const QList<TBdoReportInfo>& Reports() const { return FReports; }
  const QList<TBdoOffice>& Offices() const { return FOffices; }

  TAppLayoutGroup* FListTab = nullptr;
  TAppLayoutGroup* FNewTab = nullptr;
  TAppGridView* FReportView = nullptr;
  QComboBox* FOffice = nullptr;
  QLineEdit *FEmail = nullptr, *FPhone = nullptr;
  QPushButton *FLoadButton = nullptr, *FOfficesButton = nullptr, *FNewButton = nullptr,
              *FFillButton = nullptr, *FSubmitButton = nullptr, *FUpoButton = nullptr;

private:
  void FillReportGrid();
  bool Editable() const;
  int SelectedYear() const;

  TAppCodeForm* FForm;
  TBdoContext FContext;
  TBdoReportTabTexts FTexts;
  TBdoReportTabClient FClient;
  QList<TBdoReportInfo> FReports;
  QList<TBdoOffice> FOffices;
  std::unique_ptr<TBdoKeyedGrid> FKeys;
};
