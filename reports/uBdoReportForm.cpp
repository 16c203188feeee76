#include "uBdoReportForm.h"

#include "uAppClock.h"
#include "uAppError.h"
#include "uAppGridSearch.h"
#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoReportApi.h"
#include "uBdoReportTab.h"
#include "uBdoYears.h"

#include <QComboBox>

#include <algorithm>

namespace {

// The values are column positions, so they must follow the order of the AddGridColumn calls in the
// constructor. A column inserted in one place only would shift the values written by FillLineGrid.
enum : int { colNr, colCode, colDescription, colWhere, colMass, colStream, colExtended, colReclassification };

const QString NoLinesText = QStringLiteral("Brak odpadów - przelicz dział XI z kart ewidencji roku.");

TBdoReportTabTexts AnnualTexts() {
  TBdoReportTabTexts t;
  t.ListTabCaption = QStringLiteral("Sprawozdania w BDO");
  t.FillCaption = QStringLiteral("Wypełnij działy I i XI");
  t.GridHeight = 180;
  t.SubmittedWidth = 120;
  t.NewGroupCaption = QStringLiteral("Nowe sprawozdanie");
  t.Note =
      QStringLiteral("Program wypełnia działy wytwórcy (I i XI) sprawozdania w BDO; pozostałe działy (np. "
                     "zbieranie, przetwarzanie) uzupełnij w BDO. Sprawozdanie za rok składa się do 15 marca "
                     "roku następnego.");
  t.ListText = QStringLiteral("Sprawozdań za %1 r. w BDO: %2.");
  t.OfficeFailureSuffix =
      QStringLiteral(" Utwórz sprawozdanie w BDO (wybór urzędu) - program wypełni działy I i XI.");
  t.CreatedText = QStringLiteral("Utworzono sprawozdanie w BDO (wersja robocza). Wypełnij działy I i XI.");
  t.SubmitQuestion = QStringLiteral("Złożyć sprawozdanie o wytwarzanych odpadach za %1 r. w BDO? Po złożeniu "
                                    "sprawozdanie trafi do urzędu (%2) - zmiany tylko przez korektę.");
  t.UpoName = QStringLiteral("UPO sprawozdanie BDO %1 %2");
  return t;
}

TBdoReportTabClient AnnualClient(const TBdoContext& AContext) {
  // A factory, copied into each callback together with its own context. Submit and Upo name no
  // report themselves, so they must use the same client on which OpenReport was just called.
  const auto api = [AContext] {
    return std::make_unique<TBdoReportApi>(TBdoReportTab::ClientSettings(AContext), AContext.Transport);
  };
  TBdoReportTabClient c;
  c.Reports = [api](int AYear) { return api()->Reports(AYear); };
  c.NewReport = [api](int AYear, const QString& AOffice, const QString& AEmail, const QString& APhone) {
    return api()->NewReport(AYear, AOffice, AEmail, APhone);
  };
  c.Submit = [api](const QString& AReportId) {
    const auto client = api();
    client->OpenReport(AReportId);
    client->Submit();
  };
  c.Upo = [api](const QString& AReportId) {
    const auto client = api();
    client->OpenReport(AReportId);
    return client->Upo();
  };
  return c;
}

// Section XI is computed only from complete lists: what the register did
// not hand over would be missing from the report without a word.
void RequireComplete(bool AComplete, const QString& AList) {
  if (!AComplete)
    throw EBdoError(
        QStringLiteral("%1 pobrana z BDO jest niepełna - działu XI nie przeliczono; spróbuj ponownie "
                       "albo sprawdź karty w BDO.")
            .arg(AList));
}

// Nor from a card whose waste, or whether it was generated, is not known.
void RequireKnown(bool AKnown, const QString& AWhat) {
  // AWhat is joined directly to the verb, so it has to bring its own leading space or comma, as "
  // kodu odpadu karty ewidencji 5" or ", czy karta ewidencji 5..." do.
  if (!AKnown)
    throw EBdoError(
        QStringLiteral("BDO nie podało%1 - działu XI nie przeliczono; sprawdź kartę w BDO.").arg(AWhat));
}

// One flag of the waste of a card with its text, as the card's reads carry them.
struct TWasteFlag {
  // Flag and Text are the member names looked up in a card's Unread list, so their spelling must
  // match the names recorded there.
  const char* Flag;
  const char* Text;
  // Pointers to members let one loop handle both flags, reading and writing the same field in the
  // list item and in the card read.
  bool TBdoKeo::*Value;
  QString TBdoKeo::*Description;
  const char16_t* Whether; // what not knowing the flag leaves open
  const char16_t* What;    // what not knowing its text leaves open
};

const TWasteFlag WasteFlags[] = {
    {"WasteCodeExtended", "WasteCodeExtendedDescription", &TBdoKeo::WasteCodeExtended,
     &TBdoKeo::WasteCodeExtendedDescription, u", czy odpad karty ewidencji %1 ma kod „ex”",
     u" rodzaju odpadu „ex” karty ewidencji %1"},
    {"HazardousWasteReclassification", "HazardousWasteReclassificationDescription",
     &TBdoKeo::HazardousWasteReclassification, &TBdoKeo::HazardousWasteReclassificationDescription,
     u", czy karta ewidencji %1 dotyczy zmiany statusu odpadów niebezpiecznych",
     u" rodzaju odpadu po zmianie statusu karty ewidencji %1"},
};

// The card's "ex" and reclassification flags and texts go to its lines as the
// card read beside its entries gives them, else as its list item does; a
// flag neither carried, or one set whose text neither carried, is refused
// (the report would file the waste as ordinary, or without its kind).
void TakeWasteFlags(TBdoKeo& ACard, const TBdoCardRead<TBdoKeo>& ARead, bool& AIncomplete) {
  // A value of the card read counts only if the register sent the card and the member is not
  // listed as unread. Otherwise the field holds just a default, which must not pass for an answer.
  const auto carried = [&](const char* AMember) {
    return ARead.Sent && !BdoNotKnown(ARead.Card.Unread, AMember);
  };
  for (const TWasteFlag& f : WasteFlags) {
    if (carried(f.Flag))
      ACard.*f.Value = ARead.Card.*f.Value;
    // AIncomplete is set before the check throws, because the caller reads it after the failed
    // call to decide whether its old lines may stay.
    AIncomplete = !carried(f.Flag) && BdoNotKnown(ACard.Unread, f.Flag);
    RequireKnown(!AIncomplete, QString::fromUtf16(f.Whether).arg(ACard.CardNumber));
    // A flag that is off loses its text, even one the list item carried, so a line cannot show a
    // kind of waste for a flag it does not have.
    if (!(ACard.*f.Value)) {
      (ACard.*f.Description).clear();
      continue;
    }
    // Trimming makes a text of spaces count as missing. If the card read has the flag set but a
    // blank text and the list item says "oleje", the line gets "oleje"; if both are blank, the
    // card is refused.
    const QString text = TrimText(ARead.Card.*f.Description);
    if (carried(f.Text) && !text.isEmpty())
      ACard.*f.Description = text;
    else
      ACard.*f.Description = TrimText(ACard.*f.Description);
    AIncomplete = (ACard.*f.Description).isEmpty();
    RequireKnown(!AIncomplete, QString::fromUtf16(f.What).arg(ACard.CardNumber));
  }
}

// A flag of a line as its grid shows it: "tak" with its text, or "nie".
QString FlagCell(bool AValue, const QString& AText) {
  return AValue ? QStringLiteral("tak: ") + AText : QStringLiteral("nie");
}

} // namespace

// The order of construction matters: the line grid and its keys must exist before they are filled,
// and FReportTab stays null until the tabs before it are built. An invalid AToday is replaced by
// the program clock's date.
TfrmBdoReport::TfrmBdoReport(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - sprawozdanie o wytwarzanych odpadach"), AContext.Subtitle()),
      FContext(AContext), FToday(AToday.isValid() ? AToday : AppClock::Today()) {
  setObjectName(QStringLiteral("frmBdoReport"));
  resize(BdoReportClientWidth, BdoReportClientHeight);
  const TBdoSettings settings = FContext.Settings();

  TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
  const QStringList years = BdoYearItems(FToday.year(), false, false);
  FYear = AddCombo(top, QStringLiteral("Sprawozdanie za rok:"), years, 110);
  // Prefers the second item: three years give index 1, a single year gives 0 and an empty list
  // gives -1.
  FYear->setCurrentIndex(years.size() >= 2 ? 1 : (years.isEmpty() ? -1 : 0));
  // Connected only after the first choice is set, because YearChanged uses the line grid and the
  // report tab, which do not exist yet at this point.
  connect(FYear, &QComboBox::currentIndexChanged, this, Guarded([this] { YearChanged(); }));
  FRecalcButton = AddButton(
      top, QStringLiteral("Przelicz z kart ewidencji"), aiRefresh, [this] { Recalculate(); }, 0);

  FTabs = AddGroup(Body(), QString(), ldTabbed);
  FTabs->SetAlignHorz(ahClient);
  FTabs->SetAlignVert(avClient);

  FDataTab = AddGroup(FTabs, QStringLiteral("Dział I - miejsce"), ldVertical);
  TAppLayoutGroup* place =
      AddGroup(FDataTab, QStringLiteral("Dział I - miejsce prowadzenia działalności (wytwarzanie odpadów)"),
               ldVertical);
  // The "not chosen" text needs both the name and the id to be empty. Trimming removes the space
  // left at the end when the place has no address.
  FEupLabel = AddLabel(place,
                       settings.EupName.isEmpty() && settings.EupId.isEmpty()
                           ? QStringLiteral("Miejsce: nie wybrano (ustawienia BDO).")
                           : TrimText(QStringLiteral("Miejsce: ") + settings.EupName + QStringLiteral(" ") +
                                      settings.EupAddress),
                       false);
  FPkd = AddText(place, QStringLiteral("Kody PKD (rozdzielone przecinkami):"), 200, 300);
  FPkd->setText(settings.ReportPkd);
  TAppLayoutGroup* linearRow = AddPanel(place, ldHorizontal);
  FLinear = AddCheck(linearRow, QStringLiteral("Odpady z usług / obiektów liniowych - gmina wytworzenia:"));
  FTeryt = AddText(linearRow, QStringLiteral("TERYT:"), 20, 120);
  connect(FLinear, &QCheckBox::toggled, this, [this](bool AOn) { FTeryt->setEnabled(AOn); });

  FLinesTab = AddGroup(FTabs, QStringLiteral("Dział XI - wytworzone odpady"), ldVertical);
  FLinesTab->SetAlignVert(avClient);
  AddGrid(FLinesTab, FLineView, 220);
  AddGridColumn(FLineView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FLineView, QStringLiteral("Kod odpadu"), TAppValueType::String, 90, false);
  AddGridColumn(FLineView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String, 330, false);
  AddGridColumn(FLineView, QStringLiteral("Wytworzone"), TAppValueType::String, 130, false);
  AddGridColumn(FLineView, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 100, false);
  // Four decimals of a megagram show steps of 0.1 kg: 0.0125 is 12.5 kg.
  SetGridColumnFormat(FLineView, colMass, QStringLiteral("0.0000"));
  AddGridColumn(FLineView, QStringLiteral("Strumień odpadów"), TAppValueType::String, 300, false);
  AddGridColumn(FLineView, QStringLiteral("Kod „ex”"), TAppValueType::String, 140, false);
  AddGridColumn(FLineView, QStringLiteral("Zmiana statusu"), TAppValueType::String, 140, false);
  FLineKeys = std::make_unique<TBdoKeyedGrid>(FLineView, colNr);
  // The stream box edits the focused line, so it has to be reloaded whenever the focus moves.
  FLineKeys->OnFocusChanged = [this] { ShowLineStream(); };
  TAppLayoutGroup* streamRow = AddPanel(FLinesTab, ldHorizontal);
  // The items must stand in the numeric order of TBdoWasteStream, since an item's index is cast
  // straight to a stream and a stream's value is used as the index to show.
  FStream = AddCombo(
      streamRow, QStringLiteral("Strumień zaznaczonego odpadu:"),
      {WasteStreamName(bwsOther), WasteStreamName(bwsMunicipalGroup20), WasteStreamName(bwsMunicipalOther)},
      420);
  connect(FStream, &QComboBox::currentIndexChanged, this, Guarded([this](int AIndex) {
            // Index -1 means that nothing is chosen and is no stream value, so it must not reach
            // the cast.
            if (AIndex >= 0)
              SetLineStream(SelectedLineIndex(), static_cast<TBdoWasteStream>(AIndex));
          }));
  FSumLabel = AddSummaryLabel(streamRow);

  // The hooks assigned below tie the tab to this form: it asks for the year and whether there are
  // lines to write, and leaves the actual fill to FillSections.
  FReportTab = new TBdoReportTab(this, FTabs, FContext, AnnualTexts(), AnnualClient(FContext));
  FReportTab->Year = [this] { return SelectedYear(); };
  FReportTab->CanFill = [this] { return !FLines.isEmpty(); };
  FReportTab->Fill = [this](const TBdoReportInfo& AReport) { return FillSections(AReport); };
  FReportTab->OnActionsChanged = [this] { UpdateActions(); };

  // Created after the report tab because it searches that tab's grid as well as the line grid.
  FGridSearch = new TAppGridSearch(this, top, {FLineView, FReportTab->FReportView}, 200);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);

  // The toggled signal comes only with a change, so the initial state of the commune field has to
  // be set by hand.
  FTeryt->setEnabled(FLinear->isChecked());
  FillLineGrid();
  FReportTab->ClearReports();
  if (TBdoReportTab::CheckReady(this, FContext))
    SetStatus(QStringLiteral("Przelicz dział XI z kart ewidencji i pobierz sprawozdania z BDO."), false);
  UpdateActions();
  AfterConstruction();
}

TfrmBdoReport::~TfrmBdoReport() = default;

const QList<TBdoReportInfo>& TfrmBdoReport::Reports() const { return FReportTab->Reports(); }
const QList<TBdoOffice>& TfrmBdoReport::Offices() const { return FReportTab->Offices(); }

int TfrmBdoReport::SelectedYear() const {
  // If the box holds no number, the year before FToday is used: a date in 2025 gives 2024.
  bool ok = false;
  const int year = FYear->currentText().toInt(&ok);
  return ok ? year : FToday.year() - 1;
}

void TfrmBdoReport::SetYear(int AYear) {
  {
    // With the signals blocked, YearChanged runs exactly once, through the call below, whether or
    // not the index really changes. A year not in the list leaves no item chosen.
    const QSignalBlocker blocker(FYear);
    FYear->setCurrentIndex(FYear->findText(QString::number(AYear)));
  }
  YearChanged();
}

void TfrmBdoReport::YearChanged() {
  // Lines and listed reports are dropped together, so that lines computed for one year cannot be
  // filled into a report of another.
  FLines.clear();
  FillLineGrid();
  FReportTab->ClearReports();
}

void TfrmBdoReport::UpdateActions() {
  if (!FReportTab)
    return;
  SetControlEnabled(FRecalcButton, IsBdoSettingsComplete(NormalizeBdoSettings(FContext.Settings())));
}

// ---------------------------------------------------------------------------
// Section XI

bool TfrmBdoReport::Recalculate() {
  // Reads all cards first and replaces FLines only after the whole call succeeds, so a failure
  // part way never leaves lines computed from some of the cards.
  if (!TBdoReportTab::CheckReady(this, FContext))
    return false;
  const int year = SelectedYear();
  QList<TBdoKeoWithEntries> cards;
  // Set just before each completeness check and false again once that check passes. After a failed
  // call it therefore tells a gap in the register's data, which clears the old lines, from another
  // error such as a broken connection, which keeps them.
  bool incomplete = false;
  const bool ok = RunBdoCall(
      this,
      [&] {
        const std::unique_ptr<TBdoApi> api = FContext.CreateApi();
        const TBdoList<TBdoKeo> found = api->SearchKeo(year);
        incomplete = !found.Complete();
        RequireComplete(found.Complete(), QStringLiteral("Lista kart ewidencji odpadów za %1 r.").arg(year));
        for (const TBdoKeo& item : found.Items) {
          // The list items carry no activities, mass or code id: those come
          // from the card the register sends beside its entries.
          TBdoCardRead<TBdoKeo> read;
          const TBdoList<TBdoKeoGenerated> generated = api->KeoGenerated(item.KeoId, &read);
          // An entry whose mass the register did not send would be left out of
          // its line: the list counts as incomplete.
          const bool massesKnown = std::all_of(
              generated.Items.cbegin(), generated.Items.cend(), [](const TBdoKeoGenerated& AEntry) {
                // Both masses must be present in each entry. A card with no entries passes, since
                // all_of is true for an empty list.
                return AEntry.MassInstallation && AEntry.MassExcludingInstallation;
              });
          incomplete = !generated.Complete() || !massesKnown;
          RequireComplete(!incomplete, QStringLiteral("Lista wpisów „Wytworzone” karty ewidencji %1 (%2)")
                                           .arg(item.CardNumber, item.WasteCode));
          // Starts as the list item and is then completed from the card read. If the register sent
          // no card, the list item's values stand alone.
          TBdoKeo card = item;
          if (read.Sent) {
            // A card the register says is not of generated waste adds
            // nothing; one it does not say it of cannot be told.
            if (!BdoNotKnown(read.Card.Unread, "IsWasteGenerating") &&
                !read.Card.Activities.Contains(bkeGenerating)) {
              // Kept without entries so that the card still counts in the number of cards shown in
              // the status.
              cards.append({card, {}});
              continue;
            }
            // Not knowing the activity matters only when there is something to add: a card with
            // three entries is refused, while one with none goes on because it adds no mass either
            // way.
            incomplete = BdoNotKnown(read.Card.Unread, "IsWasteGenerating") && !generated.Items.isEmpty();
            RequireKnown(
                !incomplete,
                QStringLiteral(", czy karta ewidencji %1 dotyczy wytwarzania odpadów").arg(item.CardNumber));
            card.Activities = read.Card.Activities;
            // An id of zero or less is not taken over, so it cannot overwrite the one from the
            // list item.
            if (read.Card.WasteCodeId > 0)
              card.WasteCodeId = read.Card.WasteCodeId;
            // Here the list item comes first and the card read only fills a gap, the reverse of
            // the order used for the id above and for the waste flags.
            if (card.WasteCode.isEmpty())
              card.WasteCode = read.Card.WasteCode;
          }
          // Flags are required only of cards with entries, as a card without any puts no waste
          // into the report that could be filed wrongly.
          if (!generated.Items.isEmpty())
            TakeWasteFlags(card, read, incomplete);
          // Lines are kept by their code: cards whose code is not known
          // would add up into one.
          incomplete = card.WasteCode.isEmpty() && !generated.Items.isEmpty();
          RequireKnown(!incomplete, QStringLiteral(" kodu odpadu karty ewidencji %1").arg(item.CardNumber));
          cards.append({card, generated.Items});
        }
      },
      QString());
  if (!ok) {
    // Lines of an incomplete year must not stay to be filled in.
    if (incomplete) {
      FLines.clear();
      FillLineGrid();
    }
    return false;
  }
  // Works purely on the collected cards, after the register calls have ended.
  QList<TBdoReportLine> lines = TBdoReportBuilder::Lines(cards);
  const QList<TBdoWasteCode> catalogue = FContext.Repository->WasteCodes();
  for (TBdoReportLine& line : lines) {
    // A code found in the local catalogue takes the catalogue's id, but its description is used
    // only where the cards gave none. A code not found keeps what the builder set.
    const int found = IndexOfWasteCode(catalogue, line.WasteCode);
    if (found < 0)
      continue;
    line.WasteCodeId = catalogue[found].Id;
    if (line.WasteCodeDescription.isEmpty())
      line.WasteCodeDescription = catalogue[found].Description;
  }
  // The whole list is replaced, so streams chosen by hand before a new calculation are lost.
  FLines = lines;
  FillLineGrid();
  SetStatus(QStringLiteral("Dział XI za %1 r.: kart ewidencji %2, odpadów %3.")
                .arg(year)
                .arg(cards.size())
                .arg(FLines.size()),
            false);
  return true;
}

void TfrmBdoReport::FillLineGrid() {
  // Line i of FLines is written to row i of the grid. SetLineStream relies on this when it
  // rewrites a single cell.
  FLineKeys->Fill(static_cast<int>(FLines.size()), [this](int i) {
    const TBdoReportLine& line = FLines[i];
    SetGridValue(FLineView, i, colCode, line.WasteCode);
    SetGridValue(FLineView, i, colDescription, line.WasteCodeDescription);
    SetGridValue(FLineView, i, colWhere,
                 line.InInstallation ? QStringLiteral("w instalacji") : QStringLiteral("poza instalacją"));
    SetGridValue(FLineView, i, colMass, line.Mass);
    SetGridValue(FLineView, i, colStream, WasteStreamName(line.Stream));
    SetGridValue(FLineView, i, colExtended,
                 FlagCell(line.WasteCodeExtended, line.WasteCodeExtendedDescription));
    SetGridValue(
        FLineView, i, colReclassification,
        FlagCell(line.HazardousWasteReclassification, line.HazardousWasteReclassificationDescription));
  });
  const QString sums = FLines.isEmpty()
                           ? NoLinesText
                           : QStringLiteral("Odpady wytworzone w instalacji: %1, poza instalacją: %2.")
                                 .arg(FormatBdoMass(ReportLinesMass(FLines, true), true),
                                      FormatBdoMass(ReportLinesMass(FLines, false), true));
  FSumLabel->setText(sums);
  FSumLabel->setToolTip(sums);
  ShowLineStream();
  // Whether a report can be filled depends on FLines being non-empty, so the tab's actions are
  // refreshed after each change of the list.
  if (FReportTab)
    FReportTab->UpdateActions();
}

int TfrmBdoReport::SelectedLineIndex() const {
  const int index = FLineKeys->FocusedIndex();
  // FLines may already be shorter than the grid, for instance when YearChanged has cleared it but
  // not yet refilled the rows. Such a stale index becomes -1, and a missing focus stays -1.
  return index < FLines.size() ? index : -1;
}

bool TfrmBdoReport::SelectLine(int AIndex) {
  // The range is tested first, so the grid is never asked to focus a line that does not exist. The
  // stream box is refreshed below even when the selection fails.
  const bool found = AIndex >= 0 && AIndex < FLines.size() && FLineKeys->FocusIndex(AIndex);
  ShowLineStream();
  return found;
}

void TfrmBdoReport::ShowLineStream() {
  const int index = SelectedLineIndex();
  {
    // Blocked because showing a line's stream is not an edit: otherwise the change would come back
    // through SetLineStream as if the user had made it.
    const QSignalBlocker blocker(FStream);
    FStream->setCurrentIndex(index >= 0 ? static_cast<int>(FLines[index].Stream) : -1);
  }
  FStream->setEnabled(index >= 0);
}

void TfrmBdoReport::SetLineStream(int AIndex, TBdoWasteStream AStream) {
  // Also absorbs the -1 that SelectedLineIndex returns when no line is selected.
  if (AIndex < 0 || AIndex >= FLines.size())
    return;
  FLines[AIndex].Stream = AStream;
  // One cell is enough here, since the sums depend on the masses and not on the stream.
  SetGridValue(FLineView, AIndex, colStream, WasteStreamName(AStream));
}

TBdoAnnualReport TfrmBdoReport::EditedReport() const {
  // Gathers a snapshot from three sources: the place from the settings, PKD codes and commune from
  // this form's fields, and the e-mail and phone from the report tab's fields.
  const TBdoSettings settings = FContext.Settings();
  TBdoAnnualReport report;
  report.Year = SelectedYear();
  report.EupId = settings.EupId;
  report.EupName = settings.EupName;
  report.PkdSymbols = SplitPkdSymbols(FPkd->text());
  report.LinearFacilities = FLinear->isChecked();
  // The disabled field may still hold a code typed earlier, so it is taken only while the box is
  // checked.
  report.CommuneTeryt = report.LinearFacilities ? TrimText(FTeryt->text()) : QString();
  report.BusinessEmail = TrimText(FReportTab->FEmail->text());
  report.BusinessPhone = TrimText(FReportTab->FPhone->text());
  report.Lines = FLines;
  return report;
}

// ---------------------------------------------------------------------------
// Register actions

bool TfrmBdoReport::LoadReports() { return FReportTab->LoadReports(); }
bool TfrmBdoReport::LoadOffices() { return FReportTab->LoadOffices(); }
int TfrmBdoReport::SelectedReportIndex() const { return FReportTab->SelectedReportIndex(); }
bool TfrmBdoReport::SelectReport(int AIndex) { return FReportTab->SelectReport(AIndex); }
bool TfrmBdoReport::NewReport() { return FReportTab->NewReport(); }
bool TfrmBdoReport::FillReport() { return FReportTab->FillReport(); }
bool TfrmBdoReport::SubmitReport() { return FReportTab->SubmitReport(); }
bool TfrmBdoReport::DownloadUpo() { return FReportTab->DownloadUpo(); }

bool TfrmBdoReport::FillSections(const TBdoReportInfo& AReport) {
  // One snapshot is validated, written, counted and used for saving the PKD codes, so these steps
  // cannot disagree if a field changes meanwhile.
  const TBdoAnnualReport report = EditedReport();
  if (const QString problem = ValidateAnnualReport(report); !problem.isEmpty()) {
    SetStatus(problem, true);
    FTabs->SelectPage(FTabs->IndexOf(FDataTab));
    return false;
  }
  if (!RunBdoCall(
          this,
          [&] {
            TBdoReportApi api(TBdoReportTab::ClientSettings(FContext), FContext.Transport);
            // The report has to be opened on this client before FillReport, which is given the
            // contents but not the report's id.
            api.OpenReport(AReport.ReportId);
            api.FillReport(report);
          },
          QString()))
    return false;
  QString text = QStringLiteral("Wypełniono działy I i XI sprawozdania w BDO (odpadów: %1). Sprawdź "
                                "sprawozdanie i złóż je.")
                     .arg(report.Lines.size());
  // The register holds the fill already; a failed local save only loses
  // the codes offered next time.
  QString pkdError;
  try {
    FContext.Repository->SaveReportPkd(FContext.Company.Id, PkdSymbolsText(report), FContext.UserName);
  } catch (const EAbort&) {
    // An abort is passed on and does not become part of the status text.
    throw;
  } catch (const std::exception& e) {
    pkdError = ExceptionMessage(e);
  }
  if (!pkdError.isEmpty())
    text += QStringLiteral(" Nie zapisano kodów PKD w programie: %1").arg(pkdError);
  // A failed local save turns the status into an error, yet the result stays true because the
  // report itself was filled.
  SetStatus(text, !pkdError.isEmpty());
  return true;
}
