/*
 * Builds the tab with the list of reports and the tab for a new one, and runs the register action
 * behind each button. LoadReports and LoadOffices copy the register's answers into FReports and
 * FOffices; grid rows and combo items follow the order of these lists, so an index picks the entry
 * to work on. NewReport and SubmitReport change the register first and then read the list again.
 * UpdateActions works out the enabled buttons from the user's rights, the settings and the
 * selection, and the actions make checks of their own before they call the register.
 */
#include "uBdoReportTab.h"

#include "uAppCodeForm.h"
#include "uAppText.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoReportApi.h"
#include "uBdoWindowChecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// These are the positions of the columns in the order the constructor adds them. A column inserted
// there must be inserted here at the same place, or values land under the wrong caption.
enum : int { tabColNr, tabColNumber, tabColYear, tabColStatus, tabColOffice, tabColSubmitted };

// The statuses for which UpdateActions offers the receipt.
bool ReceiptStatus(TBdoReportStatus AStatus) {
  return AStatus == brsSubmitted || AStatus == brsConfirmed || AStatus == brsCorrected;
}

// The status of a list read from the register: the count, and before it, in
// the warning colour, why the list is not the register's whole list.
template <typename T> void ShowListStatus(TAppCodeForm* AForm, const TBdoList<T>& AList, const QString& AWhat,
                                          const QString& ACount) {
  // A read that broke off takes precedence: when a list is both stopped and capped, just the
  // reason for the stop is shown. ACount is joined on after arg() has run, so a percent sign in it
  // is not taken for a placeholder.
  if (!AList.StoppedMessage().isEmpty())
    AForm->SetWarning(AList.StoppedMessage() + QStringLiteral(" Lista %1 jest niepełna. ").arg(AWhat) +
                      ACount);
  else if (AList.Capped)
    AForm->SetWarning(QStringLiteral("Lista %1 jest niepełna: odczytano z BDO tylko pierwsze %2 stron. ")
                          .arg(AWhat)
                          .arg(BdoReportMaxPages) +
                      ACount);
  else
    AForm->SetStatus(ACount, false);
}

} // namespace

// The window is the QObject parent, so the tab is deleted with it at the latest. The button
// handlers capture this and rely on that lifetime.
TBdoReportTab::TBdoReportTab(TAppCodeForm* AForm, TAppLayoutGroup* ATabs, const TBdoContext& AContext,
                             TBdoReportTabTexts ATexts, TBdoReportTabClient AClient)
    : QObject(AForm), FForm(AForm), FContext(AContext), FTexts(std::move(ATexts)),
      FClient(std::move(AClient)) {
  // The window may put another question here; SubmitReport skips the question when Confirm is
  // empty.
  Confirm = BdoAskConfirm();

  FListTab = FForm->AddGroup(ATabs, FTexts.ListTabCaption, ldVertical);
  TAppLayoutGroup* buttons = FForm->AddPanel(FListTab, ldHorizontal);
  FLoadButton = FForm->AddButton(
      buttons, QStringLiteral("Pobierz sprawozdania z BDO"), aiDownload, [this] { LoadReports(); }, 0);
  FFillButton = FForm->AddButton(
      buttons, FTexts.FillCaption, aiEdit, [this] { FillReport(); }, 0);
  FSubmitButton = FForm->AddButton(
      buttons, QStringLiteral("Złóż sprawozdanie"), aiOk, [this] { SubmitReport(); }, 0);
  FUpoButton = FForm->AddButton(
      buttons, QStringLiteral("Pobierz UPO"), aiPrint, [this] { DownloadUpo(); }, 0);
  TAppLayoutGroup* gridPanel = FForm->AddPanel(FListTab, ldVertical);
  gridPanel->SetAlignVert(avClient);
  TAppGrid* grid = FForm->AddGrid(gridPanel, FReportView, FTexts.GridHeight);
  if (!FTexts.GridHint.isEmpty())
    grid->setToolTip(FTexts.GridHint);
  TAppCodeForm::AddGridColumn(FReportView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(FReportView, QStringLiteral("Numer"), TAppValueType::String, 150, false);
  TAppCodeForm::AddGridColumn(FReportView, QStringLiteral("Rok"), TAppValueType::Integer, 60, false);
  TAppCodeForm::AddGridColumn(FReportView, QStringLiteral("Status"), TAppValueType::String, 140, false);
  TAppCodeForm::AddGridColumn(FReportView, QStringLiteral("Urząd"), TAppValueType::String, 300, false);
  TAppCodeForm::AddGridDateTimeColumn(FReportView, QStringLiteral("Złożono"), FTexts.SubmittedWidth);
  // FKeys is told the Nr column, the one column FillReportGrid does not write itself.
  FKeys = std::make_unique<TBdoKeyedGrid>(FReportView, tabColNr);
  // Fill, submission and receipt depend on the focused report, so a move of the focus recalculates
  // the buttons.
  FKeys->OnFocusChanged = [this] { UpdateActions(); };

  FNewTab = FForm->AddGroup(ATabs, QStringLiteral("Nowe sprawozdanie"), ldVertical);
  TAppLayoutGroup* group = FForm->AddGroup(FNewTab, FTexts.NewGroupCaption, ldVertical);
  TAppLayoutGroup* officeRow = FForm->AddPanel(group, ldHorizontal);
  // The combo starts without items, so its index is -1 and NewReport refuses until LoadOffices has
  // filled it.
  FOffice = FForm->AddCombo(officeRow, QStringLiteral("Urząd marszałkowski:"), {}, 420);
  FOfficesButton = FForm->AddButton(
      officeRow, QStringLiteral("Pobierz urzędy z BDO"), aiDownload, [this] { LoadOffices(); }, 0);
  TAppLayoutGroup* contactRow = FForm->AddPanel(group, ldHorizontal);
  FEmail = FForm->AddText(contactRow, QStringLiteral("E-mail:"), 255, 240);
  // The company's e-mail and phone are just a proposal: NewReport sends what the fields hold at
  // that moment.
  FEmail->setText(FContext.Company.Email);
  FPhone = FForm->AddText(contactRow, QStringLiteral("Telefon:"), 20, 140);
  FPhone->setText(FContext.Company.Phone);
  FNewButton = FForm->AddButton(
      contactRow, QStringLiteral("Utwórz sprawozdanie w BDO"), aiAdd, [this] { NewReport(); }, 0);
  FForm->AddLabel(FNewTab, FTexts.Note, true)->setWordWrap(true);
  // Connected last because UpdateActions uses FKeys and the buttons of both tabs, which must exist
  // by then.
  connect(FOffice, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });
}

TBdoReportTab::~TBdoReportTab() = default;

// ---------------------------------------------------------------------------
// Checks

bool TBdoReportTab::CheckReady(TAppCodeForm* AForm, const TBdoContext& AContext) {
  return CheckBdoLoad(AForm, AContext);
}

// Gets no form and so reports nothing itself, which lets UpdateActions ask it at each change of
// focus. NewReport words the refusal on its own.
bool TBdoReportTab::CanChange(const TBdoContext& AContext) {
  return AContext.Access.CanEdit() && IsBdoSettingsComplete(NormalizeBdoSettings(AContext.Settings()));
}

TBdoSettings TBdoReportTab::ClientSettings(const TBdoContext& AContext) {
  const TBdoSettings settings = AContext.Settings();
  // The normalized copy serves the check alone; the caller receives the settings as the context
  // gave them.
  const QString missing = ValidateBdoSettings(NormalizeBdoSettings(settings));
  if (!missing.isEmpty())
    throw EBdoError(QStringLiteral("Ustawienia BDO są niekompletne: ") + missing);
  return settings;
}

// Gives 0 as long as the window has not set Year; LoadReports and NewReport pass that value on.
int TBdoReportTab::SelectedYear() const { return Year ? Year() : 0; }

// ---------------------------------------------------------------------------
// The list

void TBdoReportTab::FillReportGrid() {
  // Row i shows FReports[i], so FReports must hold the new list before this runs, as it does in
  // both callers.
  FKeys->Fill(static_cast<int>(FReports.size()), [this](int i) {
    const TBdoReportInfo& report = FReports[i];
    TAppCodeForm::SetGridValue(FReportView, i, tabColNumber, report.BusinessId);
    TAppCodeForm::SetGridValue(FReportView, i, tabColYear, report.Year);
    // The register's own wording is preferred; the program's name for the status fills in when
    // that text is empty.
    TAppCodeForm::SetGridValue(FReportView, i, tabColStatus,
                               report.StatusText.isEmpty() ? ReportStatusName(report.Status)
                                                           : report.StatusText);
    TAppCodeForm::SetGridValue(FReportView, i, tabColOffice, report.OfficeName);
    TAppCodeForm::SetGridDate(FReportView, i, tabColSubmitted, report.SubmittedAt);
  });
}

void TBdoReportTab::ClearReports() {
  FReports.clear();
  FillReportGrid();
}

int TBdoReportTab::SelectedReportIndex() const {
  const int index = FKeys->FocusedIndex();
  // An index past the end becomes -1: a focus on 3 with two reports gives -1. A -1 from FKeys
  // passes the comparison and is returned as it is, so callers need to test just for a negative
  // index.
  return index < FReports.size() ? index : -1;
}

bool TBdoReportTab::SelectReport(int AIndex) {
  // The range is tested first, so FocusIndex is not asked for a row outside the list.
  const bool found = AIndex >= 0 && AIndex < FReports.size() && FKeys->FocusIndex(AIndex);
  UpdateActions();
  return found;
}

bool TBdoReportTab::Editable() const {
  const int index = SelectedReportIndex();
  return index >= 0 && ReportStatusEditable(FReports[index].Status);
}

void TBdoReportTab::UpdateActions() {
  const bool change = CanChange(FContext);
  const int office = FOffice->currentIndex();
  FForm->SetControlEnabled(FNewButton, change && office >= 0 && office < FOffices.size());
  // A window that has not set CanFill counts as having nothing to fill.
  FForm->SetControlEnabled(FFillButton, change && Editable() && CanFill && CanFill());
  FForm->SetControlEnabled(FSubmitButton, change && Editable());
  const int index = SelectedReportIndex();
  // The receipt depends on the right to send, not on CanChange, and DownloadUpo asks for the same
  // right.
  FForm->SetControlEnabled(FUpoButton,
                           FContext.Access.CanSend() && index >= 0 && ReceiptStatus(FReports[index].Status));
  if (OnActionsChanged)
    OnActionsChanged();
}

bool TBdoReportTab::LoadReports() {
  if (!CheckReady(FForm, FContext))
    return false;
  // The year is taken once, so the request and the status text speak of the same year even if the
  // window's choice changes.
  const int year = SelectedYear();
  TBdoList<TBdoReportInfo> reports;
  // The answer goes to a local list first: after a failure FReports and the grid still show the
  // earlier reports.
  if (!RunBdoCall(
          FForm, [&] { reports = FClient.Reports(year); }, QString()))
    return false;
  FReports = reports.Items;
  FillReportGrid();
  ShowListStatus(FForm, reports, QStringLiteral("sprawozdań"),
                 FTexts.ListText.arg(year).arg(FReports.size()));
  return true;
}

bool TBdoReportTab::LoadOffices() {
  if (!CheckReady(FForm, FContext))
    return false;
  TBdoList<TBdoOffice> offices;
  // The offices are the register's one dictionary, read with the token of
  // the place of business.
  if (!RunBdoCall(
          FForm,
          [&] {
            const std::unique_ptr<TBdoApi> api = FContext.CreateApi();
            TBdoReportApi reports(FContext.Settings(), FContext.Transport);
            // The token is read after Authenticate, which has to obtain it first.
            api->Authenticate();
            offices = reports.Offices(api->Token());
          },
          QString())) {
    // RunBdoCall has already put its error on the status line, so the suffix is added to the text
    // found there.
    if (!FTexts.OfficeFailureSuffix.isEmpty())
      FForm->SetStatus(FForm->StatusText() + FTexts.OfficeFailureSuffix, true);
    return false;
  }
  FOffices = offices.Items;
  {
    // Without the blocker, clear() and the first addItem() would fire currentIndexChanged and run
    // UpdateActions on a half-filled combo beside the complete FOffices. The call after the refill
    // makes up for the silenced signals.
    const QSignalBlocker blocker(FOffice);
    FOffice->clear();
    for (const TBdoOffice& office : FOffices)
      FOffice->addItem(office.Name);
    // The first office replaces any earlier choice. An empty list gives -1, which disables the
    // button for a new report.
    FOffice->setCurrentIndex(FOffices.isEmpty() ? -1 : 0);
  }
  ShowListStatus(FForm, offices, QStringLiteral("urzędów"),
                 QStringLiteral("Pobrano urzędy marszałkowskie: %1.").arg(FOffices.size()));
  UpdateActions();
  return true;
}

// ---------------------------------------------------------------------------
// Actions

bool TBdoReportTab::NewReport() {
  if (!CanChange(FContext)) {
    // CanChange fails for two reasons: with the right to edit present, incomplete settings are the
    // one left.
    FForm->SetStatus(FContext.Access.CanEdit() ? QStringLiteral("Uzupełnij ustawienia BDO.")
                                               : FContext.Access.ReadOnlyReason(),
                     true);
    return false;
  }
  const int office = FOffice->currentIndex();
  if (office < 0 || office >= FOffices.size()) {
    FForm->SetStatus(
        QStringLiteral("Pobierz urzędy z BDO i wybierz urząd marszałkowski - adresata sprawozdania."), true);
    return false;
  }
  const int year = SelectedYear();
  const QString officeId = FOffices[office].Id;
  const QString email = TrimText(FEmail->text());
  const QString phone = TrimText(FPhone->text());
  QString id;
  if (!RunBdoCall(
          FForm, [&] { id = FClient.NewReport(year, officeId, email, phone); }, QString()))
    return false;
  // The report exists in the register by now, so the result stays true even when this reading
  // fails.
  LoadReports();
  // When the list does not contain the new id, for instance because the reading was cut short, no
  // report is selected here.
  for (int i = 0; i < FReports.size(); ++i)
    if (FReports[i].ReportId == id)
      SelectReport(i);
  FForm->SetStatus(FTexts.CreatedText, false);
  return true;
}

bool TBdoReportTab::FillReport() {
  const int index = SelectedReportIndex();
  if (index < 0 || !CanChange(FContext))
    return false;
  // A copy, because a reference into FReports would dangle if the Fill callback loaded the list
  // again.
  const TBdoReportInfo report = FReports[index];
  if (!ReportStatusEditable(report.Status)) {
    FForm->SetStatus(QStringLiteral("Sprawozdania o statusie „%1” nie można zmieniać.")
                         .arg(ReportStatusName(report.Status)),
                     true);
    return false;
  }
  return Fill && Fill(report);
}

bool TBdoReportTab::SubmitReport() {
  const int index = SelectedReportIndex();
  if (index < 0 || !CanChange(FContext) || !ReportStatusEditable(FReports[index].Status))
    return false;
  const TBdoReportInfo report = FReports[index];
  // Asked before the register is called, so a refusal leaves the report as it was.
  if (Confirm &&
      !Confirm(FTexts.SubmitQuestion.arg(report.Year).arg(report.OfficeName), QStringLiteral("Złóż")))
    return false;
  if (!RunBdoCall(
          FForm, [&] { FClient.Submit(report.ReportId); }, QString()))
    return false;
  LoadReports();
  // Set after LoadReports, which writes its own count to the same status line.
  FForm->SetStatus(QStringLiteral("Złożono sprawozdanie w BDO. Pobierz UPO, gdy BDO je wystawi."), false);
  return true;
}

bool TBdoReportTab::DownloadUpo() {
  const int index = SelectedReportIndex();
  if (index < 0)
    return false;
  // The receipt is a read from the register: the reading checks come first.
  if (!CheckReady(FForm, FContext))
    return false;
  if (!FContext.Access.CanSend()) {
    FForm->SetStatus(MissingPermissionMessage(upSend), true);
    return false;
  }
  const TBdoReportInfo report = FReports[index];
  return RunBdoCall(
      FForm,
      [&] {
        // Opening the document is part of the guarded call, so a failure there is handled like a
        // failed download.
        const QByteArray bytes = FClient.Upo(report.ReportId);
        OpenBdoDocument(FTexts.UpoName.arg(report.Year).arg(report.BusinessId), bytes);
      },
      QString());
}
