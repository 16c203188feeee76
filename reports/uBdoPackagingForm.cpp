/*
 * Runs the window where one year of a company's packaging, recycling documents and bag movements
 * is kept and settled, next to the shared rates. A year change passes MayLeaveYear and reaches
 * LoadYear, which reads the repository, fills the tabs and calls Recalculate; that shows a fresh
 * settlement and hands it to the report tab. The record tabs are specs of lambdas that reach back
 * through TabHost for rights, questions and reloads. FYearSettings is the row last read,
 * FShownSettings what the fields held when last filled; comparing the fields with the latter tells
 * whether edits are pending. Everything is built before the first LoadYear.
 */
#include "uBdoPackagingForm.h"

#include "uAppCheckList.h"
#include "uAppClock.h"
#include "uAppDateText.h"
#include "uAppGridGrouping.h"
#include "uAppGridSearch.h"
#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoPackagingEntryForm.h"
#include "uBdoProductReportTab.h"
#include "uBdoQuestions.h"
#include "uBdoYears.h"

#include <QSignalBlocker>

#include <cmath>

namespace {

// Column indexes of the quarter grid. They must follow the order of the column calls in BuildBody,
// because ShowBags addresses the cells by these numbers and a shifted column would receive its
// neighbour's values.
enum : int { qNr, qCaption, qLight, qOther, qRate, qFee, qDeadline };
// Column indexes of the settlement grid, tied in the same way to the column calls in BuildBody and
// to the cells written in ShowSettlement. A new column needs its constant at the same position in
// both places.
enum : int {
  lnNr,
  lnKind,
  lnYear,
  lnPrevious,
  lnBasis,
  lnRecycled,
  lnRequired,
  lnAchieved,
  lnRate,
  lnFee,
  lnDuty
};

// The last year offered in the year combo. Lowering it makes older years selectable; a year below
// it cannot be picked in the window.
constexpr int FirstListedYear = 2020;

// Mass columns show three decimals while AddMass keeps four, so a sum can contain a digit that the
// rows above it do not show.
const QString KgFormat = QStringLiteral(",0.000");
// Besides percentages this also formats the fee rates per kilogram and per bag, so a change here
// reaches those columns too.
const QString PercentFormat = QStringLiteral("0.00");
const QString MoneyFormat = QStringLiteral(",0.00");
const QString CountFormat = QStringLiteral(",0");

QString Money(double AValue) { return FormatBdoMoney(AValue, true); }

// Sums in whole ten-thousandths of a kilogram, each step rounded.
void AddMass(double& ATotal, double AMass) { ATotal = std::nearbyint(ATotal + AMass * 10000); }

// Turns a flag and a number into a cell value. With the flag false the result is an invalid
// QVariant, which keeps "no rate known" apart from a real rate of 0.
QVariant Optional(bool AHas, double AValue) { return AHas ? QVariant(AValue) : QVariant(); }

// Linear search by Id that returns the first match. Other fields are not compared, so a record is
// found again even after its date, kind or mass was changed.
template <typename T> int IndexById(const QList<T>& AItems, const T& AItem) {
  for (int i = 0; i < AItems.size(); ++i)
    if (AItems[i].Id == AItem.Id)
      return i;
  // Not found, for example because the list is empty or the record is no longer in it.
  return -1;
}

} // namespace

// Sets the editors up before the body, and loads data only after the body exists. An invalid
// AToday falls back to the application clock; a valid one lets the caller fix the date on which
// the initial year, the default dates and the list of years depend.
TfrmBdoPackaging::TfrmBdoPackaging(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - opakowania i torby na zakupy"), AContext.Subtitle()),
      FContext(AContext), FPackaging(std::make_unique<TBdoPackagingRepository>(AContext.Repository)),
      FToday(AToday.isValid() ? AToday : AppClock::Today()) {
  setObjectName(QStringLiteral("frmBdoPackaging"));
  // The editor lambdas hold this raw pointer and a copy of the context instead of the form. The
  // repository belongs to FPackaging, so an editor must not be kept and called after the form is
  // gone.
  TBdoPackagingRepository* packaging = FPackaging.get();
  const TBdoContext context = FContext;
  // The editors are replaceable function members: the tabs call whatever is assigned at that
  // moment, since their specs go through the member and not through a copy of it. By default each
  // opens the modal dialog and reports whether the record was saved.
  EntryEditor = [context, packaging](TBdoPackagingEntry& AEntry) {
    return TfrmBdoPackagingEntry::ExecuteEntry(context, packaging, AEntry);
  };
  RecyclingEditor = [context, packaging](TBdoRecyclingEntry& AEntry) {
    return TfrmBdoPackagingEntry::ExecuteRecycling(context, packaging, AEntry);
  };
  RateEditor = [context, packaging](TBdoPackagingRate& ARate, bool AIsNew) {
    return TfrmBdoPackagingEntry::ExecuteRate(context, packaging, ARate, AIsNew);
  };
  BagEditor = [context, packaging](TBdoBagEntry& AEntry) {
    return TfrmBdoPackagingEntry::ExecuteBag(context, packaging, AEntry);
  };
  BagRateEditor = [context, packaging](TBdoBagRate& ARate, bool AIsNew) {
    return TfrmBdoPackagingEntry::ExecuteBagRate(context, packaging, ARate, AIsNew);
  };
  // The one hook for the window's yes/no questions. It may be emptied, and the callers here then
  // take the answer as yes, so deletions and dropped edits go through without a question.
  Confirm = BdoAskConfirm();
  resize(BdoPackagingClientWidth, BdoPackagingClientHeight);
  BuildBody();
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  // Opens UpdateActions, which returns early until now because it touches buttons and tabs that
  // BuildBody creates. It has to be set before LoadYear, whose last steps enable or disable the
  // buttons.
  FBuilt = true;

  LoadYear();
  FReportTab->ClearReports();
  if (FContext.Access.CanView())
    SetStatus(
        QStringLiteral("Wpisz opakowania wprowadzone w roku i dokumenty DPR; rozliczenie i sprawozdanie - na "
                       "kolejnych zakładkach."),
        false);
  else
    SetStatus(QStringLiteral("Nie masz uprawnień do BDO."), true);
  AfterConstruction();
}

// Defined here, where the types held by the unique_ptr members are complete, as their destruction
// requires.
TfrmBdoPackaging::~TfrmBdoPackaging() = default;

// ---------------------------------------------------------------------------
// Building

TAppGrid* TfrmBdoPackaging::AddHintedGrid(TAppLayoutGroup* AParent, TAppGridView*& AView, int AHeight,
                                          const QString& AHint) {
  TAppGrid* grid = AddGrid(AParent, AView, AHeight);
  grid->setToolTip(AHint);
  return grid;
}

// Collects what a record tab needs from the window. The lambdas capture the form itself, so the
// tabs may not outlive it, and Reload reads the whole year again, not just the list of the tab
// that asked.
TBdoPackagingTabHost TfrmBdoPackaging::TabHost() {
  return {
      .Form = this,
      .Denied =
          [this](TBdoPackagingRight ARight, bool ADelete) {
            // For the rates ADelete plays no part, since one right covers changing and deleting
            // them; the other tabs distinguish the two. Both checks also write the reason to the
            // status line, so asking is visible to the user when the answer is "denied".
            return ARight == TBdoPackagingRight::Rates ? RatesDenied() : ChangeDenied(ADelete);
          },
      .RunDeletion = [this](const QString& AQuestion,
                            const std::function<void()>& ADelete) { return RunDeletion(AQuestion, ADelete); },
      .Reload = [this] { LoadYear(); },
      .UpdateActions = [this] { UpdateActions(); }};
}

// Creates the pages in the order in which they appear. The search and the keyed grids come after
// the pages because they take finished views, and the year combo is connected last of all.
void TfrmBdoPackaging::BuildBody() {
  TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
  QStringList years;
  // Newest year first, so index 0 is the current year and index 1 the previous one, which the
  // choice of the initial year relies on. If today lies before the first listed year the list
  // stays empty.
  for (int year = FToday.year(); year >= FirstListedYear; --year)
    years.append(QString::number(year));
  FYear = AddCombo(top, QStringLiteral("Rok:"), years, 100);
  // From January to March the previous year is opened, as its fee is due by 15 March. On 10 March
  // 2025 index 1 gives 2024, on 1 April 2025 index 0 gives 2025. With a single year in the list
  // there is no index 1, so index 0 is used even in January.
  if (!years.isEmpty())
    FYear->setCurrentIndex(FToday.month() <= 3 && years.size() > 1 ? 1 : 0);
  else
    FYear->setCurrentIndex(-1);
  FRecalculateButton = AddButton(
      top, QStringLiteral("Przelicz"), aiRefresh, [this] { RecalculateClick(); }, 0);

  FTabs = AddGroup(Body(), QString(), ldTabbed);
  FTabs->SetAlignVert(avClient);

  // 1 to 3: the records.
  BuildRecordTabs();

  // 4: the bag fee by quarter.
  TAppLayoutGroup* quarters = AddGroup(FTabs, QStringLiteral("Opłata za torby"), ldVertical);
  AddHintedGrid(
      quarters, FQuarterView, 220,
      QStringLiteral("Opłata recyklingowa - wpłata na rachunek marszałka do 15. dnia miesiąca po kwartale "
                     "(art. 40c)"));
  // This and the following calls must keep the order of the q constants. SetGridColumnFormat takes
  // the index that AddGridColumn returns, so the formats move along with the columns, but the
  // cells written by ShowBags do not.
  AddGridColumn(FQuarterView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FQuarterView, QStringLiteral("Kwartał"), TAppValueType::String, 140, false);
  SetGridColumnFormat(
      FQuarterView,
      AddGridColumn(FQuarterView, QStringLiteral("Wydane lekkie [szt.]"), TAppValueType::Integer, 140, false),
      CountFormat);
  SetGridColumnFormat(FQuarterView,
                      AddGridColumn(FQuarterView, QStringLiteral("Wydane pozostałe [szt.]"),
                                    TAppValueType::Integer, 150, false),
                      CountFormat);
  SetGridColumnFormat(
      FQuarterView,
      AddGridColumn(FQuarterView, QStringLiteral("Stawka [zł/szt.]"), TAppValueType::Float, 110, false),
      PercentFormat);
  SetGridColumnFormat(
      FQuarterView,
      AddGridColumn(FQuarterView, QStringLiteral("Opłata [zł]"), TAppValueType::Float, 110, false),
      MoneyFormat);
  AddGridDateColumn(FQuarterView, QStringLiteral("Termin wpłaty"), 110);

  // 5 and 6: the year's settings.
  BuildYearTabs();

  // 7: the settlement.
  FSettlementTab = AddGroup(FTabs, QStringLiteral("Rozliczenie"), ldVertical);
  TAppLayoutGroup* lines = AddPanel(FSettlementTab, ldVertical);
  lines->SetAlignVert(avClient);
  AddHintedGrid(lines, FLineView, 150, QStringLiteral("Rozliczenie roku (masy w kg)"));
  AddGridColumn(FLineView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FLineView, QStringLiteral("Rodzaj opakowań"), TAppValueType::String, 200, false);
  // The captions stand for lnYear, lnPrevious, lnBasis and lnRecycled, in that order. Swapping two
  // captions would put the right numbers under the wrong headings.
  for (const char* caption : {"Masa roku", "Rok poprzedni", "Podstawa", "Recykling"})
    SetGridColumnFormat(FLineView,
                        AddGridColumn(FLineView, QString::fromUtf8(caption), TAppValueType::Float, 95, false),
                        KgFormat);
  // These are lnRequired, lnAchieved and lnRate. The rate shares the two-decimal format of the
  // percentages.
  for (const char* caption : {"Wymagany [%]", "Osiągnięty [%]", "Stawka [zł/kg]"})
    SetGridColumnFormat(FLineView,
                        AddGridColumn(FLineView, QString::fromUtf8(caption), TAppValueType::Float, 90, false),
                        PercentFormat);
  SetGridColumnFormat(
      FLineView, AddGridColumn(FLineView, QStringLiteral("Opłata [zł]"), TAppValueType::Float, 100, false),
      MoneyFormat);
  AddGridColumn(FLineView, QStringLiteral("Obowiązek"), TAppValueType::String, 150, false);
  // ShowSettlement appends its own total row. A summary made by the grid would count that row
  // together with the rows it already sums up.
  DisableGridSummaries(FLineView);
  FSettlementSum = AddLabel(FSettlementTab, QString(), false);
  FSettlementSum->setWordWrap(true);

  // 8: the remarks.
  FWarningsTab = AddGroup(FTabs, QStringLiteral("Uwagi"), ldVertical);
  AddGrid(FWarningsTab, FWarningView, 220);
  AddRemarksColumns(FWarningView, 80);

  // 9 and 10: the product report in the register.
  FReportTab = new TBdoProductReportTab(this, FTabs, FContext);
  FBdoTab = FReportTab->FListTab;
  // The report tab asks for the year through a function, so it gets the combo's current choice and
  // not the year that was selected when the tab was built.
  FReportTab->Year = [this] { return SelectedYear(); };
  // The settings of the year as stored now, read with the entries: another
  // workstation may have changed them since the window read them.
  FReportTab->Recompute = [this] {
    // Recalculate, not LoadYear: the settlement is read again while the record lists and the typed
    // year settings stay untouched. It hands the result to the report tab through HandSettlements,
    // so the Data call that follows returns the new figures.
    Recalculate();
    return FReportTab->Data();
  };
  // Looks the page up by its group instead of a fixed number, so pages can be moved or inserted
  // without breaking the jump to the packaging entries.
  FReportTab->ShowEntries = [this] { FTabs->SelectPage(FTabs->IndexOf(FEntriesTab)); };
  // The window's hook as it stands at the moment of the question.
  FReportTab->Confirm = [this](const QString& AQuestion, const QString& AYesCaption) {
    // An empty hook counts as consent, as it does in MayLeaveYear and RunDeletion.
    return !Confirm || Confirm(AQuestion, AYesCaption);
  };

  // 11: the shared rates.
  BuildRateTab();

  // Takes the views themselves, so the entry, recycling, bag, report and rate pages must exist by
  // now; that is why the rate page is built before this line. The settlement, quarter, remark and
  // bag rate grids are left out of the search.
  FGridSearch = new TAppGridSearch(
      this, top,
      {FEntryList->View, FRecyclingList->View, FBagList->View, FReportTab->FReportView, FRateList->View},
      200);
  // These two grids are filled with computed rows rather than stored records, so they are driven
  // through a keyed filler with the number column as key, and not through a record tab.
  FLineKeys = std::make_unique<TBdoKeyedGrid>(FLineView, lnNr);
  FQuarterKeys = std::make_unique<TBdoKeyedGrid>(FQuarterView, qNr);

  // Connected after the initial setCurrentIndex, which would otherwise start YearPicked and load a
  // year into pages that do not exist yet.
  connect(FYear, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { YearPicked(); }); });
}

// Describes the entry, recycling and bag pages. A spec tells the generic tab how to read a cell,
// prefill a new record, open its dialog, delete it and word its messages. The Editor lambdas
// ignore the "is new" flag here, as these dialogs take the record alone; the rate dialogs need the
// flag.
void TfrmBdoPackaging::BuildRecordTabs() {
  FEntryList = std::make_unique<TBdoPackagingTab<TBdoPackagingEntry>>(
      TabHost(), FTabs,
      TBdoPackagingTabSpec<TBdoPackagingEntry>{
          .Caption = QStringLiteral("Opakowania"),
          .Hint = QStringLiteral("Opakowania, w których wprowadzono produkty do obrotu"),
          .HasSum = true,
          .KeyCaption = QStringLiteral("Id"),
          .Columns = {{QStringLiteral("Data"),
                       TAppValueType::DateTime,
                       100,
                       {},
                       [](const TBdoPackagingEntry& e) { return QVariant(e.EntryDate); }},
                      {QStringLiteral("Rodzaj opakowań"),
                       TAppValueType::String,
                       200,
                       {},
                       [](const TBdoPackagingEntry& e) { return QVariant(PackagingKindCaption(e.Kind)); }},
                      {QStringLiteral("Wpis"),
                       TAppValueType::String,
                       180,
                       {},
                       [](const TBdoPackagingEntry& e) {
                         return QVariant(PackagingDirectionCaption(e.Direction));
                       }},
                      {QStringLiteral("Opakowania"),
                       TAppValueType::String,
                       150,
                       {},
                       [](const TBdoPackagingEntry& e) {
                         return QVariant(e.Reusable ? QStringLiteral("wielokrotnego użytku")
                                                    : QStringLiteral("jednorazowe"));
                       }},
                      {QStringLiteral("Masa [kg]"), TAppValueType::Float, 110, KgFormat,
                       [](const TBdoPackagingEntry& e) { return QVariant(e.MassKg); }},
                      {QStringLiteral("Opis"),
                       TAppValueType::String,
                       300,
                       {},
                       [](const TBdoPackagingEntry& e) { return QVariant(e.Description); }}},
          .SumText =
              [this](const QList<TBdoPackagingEntry>& AEntries) {
                // An empty year gets its own sentence instead of three zero masses.
                if (AEntries.isEmpty())
                  return QStringLiteral("Brak wpisów ewidencji w %1 r.").arg(SelectedYear());
                // Both totals are held in ten-thousandths of a kilogram, the unit AddMass works
                // in, and must be divided by 10000 before display. Adding 0.1 kg and 0.2 kg gives
                // 1000, then 3000, and is shown as exactly 0.3 kg without the error that adding
                // the fractions directly could leave.
                double introduced = 0, exported = 0;
                // Whatever is not marked as exported counts as introduced, so a further direction
                // would land in the introduced sum unless it gets a branch here.
                for (const TBdoPackagingEntry& entry : AEntries)
                  AddMass(entry.Direction == bpdExported ? exported : introduced, entry.MassKg);
                // The mass of the year is introduced minus exported, subtracted while both are
                // still whole units. With 12.5 kg and 0.25 kg introduced and 2 kg exported the
                // totals are 127500 and 20000, shown as 12.75, 2 and 10.75 kg.
                return QStringLiteral("Wprowadzone do obrotu: %1, wywiezione: %2, masa roku: %3.")
                    .arg(FormatKg(introduced / 10000, true), FormatKg(exported / 10000, true),
                         FormatKg((introduced - exported) / 10000, true));
              },
          .NewRecord =
              [this] {
                TBdoPackagingEntry entry;
                entry.CompanyId = CompanyId();
                // Lies in the selected year, so a record saved with the proposed date belongs to
                // the year on screen.
                entry.EntryDate = DefaultDate();
                entry.Kind = bpkPlastic;
                return entry;
              },
          .Editor = [this](TBdoPackagingEntry& AEntry, bool) { return EntryEditor(AEntry); },
          .Remove =
              [this](const TBdoPackagingEntry& AEntry) { FPackaging->DeleteEntry(CompanyId(), AEntry.Id); },
          .IndexOf = &IndexById<TBdoPackagingEntry>,
          .AddedText =
              [](const TBdoPackagingEntry& e) {
                return QStringLiteral("Dodano wpis ewidencji: %1, %2.")
                    .arg(PackagingKindCaption(e.Kind), FormatKg(e.MassKg, true));
              },
          .SavedText =
              [](const TBdoPackagingEntry&) { return QStringLiteral("Zapisano wpis ewidencji opakowań."); },
          .DeleteQuestion =
              [](const TBdoPackagingEntry& e) {
                return QStringLiteral("Usunąć wpis ewidencji opakowań z %1 (%2, %3)?")
                    .arg(DateText(e.EntryDate), PackagingKindCaption(e.Kind), FormatKg(e.MassKg, true));
              },
          .DeletedText =
              [](const TBdoPackagingEntry&) { return QStringLiteral("Usunięto wpis ewidencji opakowań."); }});
  // Kept so that the report tab's ShowEntries can bring the user back to this page.
  FEntriesTab = FEntryList->Tab;

  FRecyclingList = std::make_unique<TBdoPackagingTab<TBdoRecyclingEntry>>(
      TabHost(), FTabs,
      TBdoPackagingTabSpec<TBdoRecyclingEntry>{
          .Caption = QStringLiteral("Recykling (DPR)"),
          .Hint = QStringLiteral("Dokumenty potwierdzające recykling (DPR / EDPR)"),
          .HasSum = true,
          .KeyCaption = QStringLiteral("Id"),
          .Columns = {{QStringLiteral("Data"),
                       TAppValueType::DateTime,
                       100,
                       {},
                       [](const TBdoRecyclingEntry& e) { return QVariant(e.DocumentDate); }},
                      {QStringLiteral("Numer dokumentu"),
                       TAppValueType::String,
                       180,
                       {},
                       [](const TBdoRecyclingEntry& e) { return QVariant(e.DocumentNumber); }},
                      {QStringLiteral("Rodzaj odpadów opakowaniowych"),
                       TAppValueType::String,
                       220,
                       {},
                       [](const TBdoRecyclingEntry& e) { return QVariant(PackagingKindCaption(e.Kind)); }},
                      {QStringLiteral("Masa [kg]"), TAppValueType::Float, 110, KgFormat,
                       [](const TBdoRecyclingEntry& e) { return QVariant(e.MassKg); }},
                      {QStringLiteral("Opis"),
                       TAppValueType::String,
                       300,
                       {},
                       [](const TBdoRecyclingEntry& e) { return QVariant(e.Description); }}},
          .SumText =
              [this](const QList<TBdoRecyclingEntry>& AEntries) {
                // Counted in ten-thousandths of a kilogram like the sums of the packaging entries,
                // hence the division by 10000 in the text below. An empty list simply yields a
                // mass of 0.
                double total = 0;
                for (const TBdoRecyclingEntry& entry : AEntries)
                  AddMass(total, entry.MassKg);
                return QStringLiteral(
                           "Masa poddana recyklingowi w %1 r.: %2. Recykling liczy się do poziomu, "
                           "gdy obowiązek wykonujesz samodzielnie (bez organizacji odzysku).")
                    .arg(SelectedYear())
                    .arg(FormatKg(total / 10000, true));
              },
          .NewRecord =
              [this] {
                TBdoRecyclingEntry entry;
                entry.CompanyId = CompanyId();
                entry.DocumentDate = DefaultDate();
                entry.Kind = bpkPlastic;
                return entry;
              },
          .Editor = [this](TBdoRecyclingEntry& AEntry, bool) { return RecyclingEditor(AEntry); },
          .Remove =
              [this](const TBdoRecyclingEntry& AEntry) {
                FPackaging->DeleteRecycling(CompanyId(), AEntry.Id);
              },
          .IndexOf = &IndexById<TBdoRecyclingEntry>,
          .AddedText =
              [](const TBdoRecyclingEntry& e) {
                return QStringLiteral("Dodano dokument %1.").arg(e.DocumentNumber);
              },
          .SavedText =
              [](const TBdoRecyclingEntry& e) {
                return QStringLiteral("Zapisano dokument %1.").arg(e.DocumentNumber);
              },
          .DeleteQuestion =
              [](const TBdoRecyclingEntry& e) {
                // The three-argument form of arg fills the places in one pass. A document number
                // typed by the user may contain a text such as "%2"; with chained calls the next
                // argument would be inserted into it.
                return QStringLiteral("Usunąć dokument %1 (%2, %3)?")
                    .arg(e.DocumentNumber, PackagingKindCaption(e.Kind), FormatKg(e.MassKg, true));
              },
          .DeletedText =
              [](const TBdoRecyclingEntry& e) {
                return QStringLiteral("Usunięto dokument %1.").arg(e.DocumentNumber);
              }});

  // This spec has a sum line but no SumText. ShowBags writes that line instead, because its
  // figures come from the bag settlement and not from adding up the listed rows.
  FBagList = std::make_unique<TBdoPackagingTab<TBdoBagEntry>>(
      TabHost(), FTabs,
      TBdoPackagingTabSpec<TBdoBagEntry>{
          .Caption = QStringLiteral("Torby"),
          .Hint = QStringLiteral("Ewidencja toreb z tworzywa sztucznego (art. 40f) - nabyte i wydane"),
          .Height = 100,
          .HasSum = true,
          .Columns = {{QStringLiteral("Data"),
                       TAppValueType::DateTime,
                       100,
                       {},
                       [](const TBdoBagEntry& e) { return QVariant(e.EntryDate); }},
                      {QStringLiteral("Jednostka handlu"),
                       TAppValueType::String,
                       180,
                       {},
                       [](const TBdoBagEntry& e) { return QVariant(e.StoreName); }},
                      {QStringLiteral("Rodzaj torby"),
                       TAppValueType::String,
                       230,
                       {},
                       [](const TBdoBagEntry& e) { return QVariant(BagKindCaption(e.Kind)); }},
                      {QStringLiteral("Wpis"),
                       TAppValueType::String,
                       190,
                       {},
                       [](const TBdoBagEntry& e) { return QVariant(BagMovementCaption(e.Movement)); }},
                      {QStringLiteral("Liczba [szt.]"), TAppValueType::Integer, 100, CountFormat,
                       [](const TBdoBagEntry& e) { return QVariant(e.Count); }},
                      {QStringLiteral("Opis"),
                       TAppValueType::String,
                       250,
                       {},
                       [](const TBdoBagEntry& e) { return QVariant(e.Description); }}},
          .NewRecord =
              [this] {
                TBdoBagEntry entry;
                entry.CompanyId = CompanyId();
                entry.EntryDate = DefaultDate();
                entry.Kind = bbkLight;
                entry.Movement = bbmIssued;
                // Proposes the store of the last entry in the loaded list, which saves typing when
                // several movements of one store are entered in a row. The check is required, as
                // QList::last must not be called on an empty list; the name then stays as the
                // record was created.
                if (!Bags().isEmpty())
                  entry.StoreName = Bags().last().StoreName;
                return entry;
              },
          .Editor = [this](TBdoBagEntry& AEntry, bool) { return BagEditor(AEntry); },
          .Remove =
              [this](const TBdoBagEntry& AEntry) { FPackaging->DeleteBagEntry(CompanyId(), AEntry.Id); },
          .IndexOf = &IndexById<TBdoBagEntry>,
          .AddedText =
              [](const TBdoBagEntry& e) {
                return QStringLiteral("Dodano wpis ewidencji toreb: %1, %2 szt.")
                    .arg(BagMovementCaption(e.Movement))
                    .arg(e.Count);
              },
          .SavedText = [](const TBdoBagEntry&) { return QStringLiteral("Zapisano wpis ewidencji toreb."); },
          .DeleteQuestion =
              [](const TBdoBagEntry& e) {
                return QStringLiteral("Usunąć wpis ewidencji toreb z %1 (%2, %3 szt.)?")
                    .arg(DateText(e.EntryDate), BagMovementCaption(e.Movement))
                    .arg(e.Count);
              },
          .DeletedText =
              [](const TBdoBagEntry&) { return QStringLiteral("Usunięto wpis ewidencji toreb."); }});
}

// Builds two pages that edit a single stored row. Both save buttons run the same SaveYearSettings,
// so pressing either one also saves what was typed on the other page.
void TfrmBdoPackaging::BuildYearTabs() {
  FYearTab = AddGroup(FTabs, QStringLiteral("Zwolnienie i organizacja"), ldVertical);
  FExemption =
      AddCheck(FYearTab, QStringLiteral("Korzystam ze zwolnienia (art. 6 ust. 3 ustawy o gospodarce "
                                        "opakowaniami) - opakowania w roku do 1 Mg, pomoc de minimis"));
  FExemption->setToolTip(
      QStringLiteral("Zwolnienie obejmuje recykling, opłatę produktową i kampanie edukacyjne; "
                     "zaświadczenia o pomocy de minimis i informacje składa się w BDO do 15 "
                     "marca."));
  TAppLayoutGroup* organization =
      AddGroup(FYearTab, QStringLiteral("Organizacja odzysku opakowań (art. 17 ust. 4 - umowa)"), ldVertical);
  TAppLayoutGroup* first = AddPanel(organization, ldHorizontal);
  FOrganization = AddText(first, QStringLiteral("Nazwa organizacji:"), 300, 0);
  // The check list knows its items by position only. Item i stands for entry i of
  // PackagingEntryKinds, and ShowYearSettings and EditedYearSettings count on the same order when
  // they translate ticks to kinds and back.
  QStringList kinds;
  for (TBdoPackagingKind kind : PackagingEntryKinds())
    kinds.append(PackagingKindCaption(kind));
  FOrganizationKinds =
      new TAppCheckFilter(this, first, QStringLiteral("Przejęte rodzaje opakowań:"), kinds, 420);
  FOrganizationKinds->Combo()->EmptyText = QStringLiteral("żaden - obowiązek samodzielnie");
  // Starts with no kind taken over by the organisation; the stored ticks are set later by
  // ShowYearSettings.
  FOrganizationKinds->SetAll(false);
  TAppLayoutGroup* second = AddPanel(organization, ldHorizontal);
  FOrganizationCampaigns =
      AddCheck(second, QStringLiteral("Kampanie edukacyjne prowadzi organizacja odzysku"));
  FSaveYearButton = AddButton(
      second, QStringLiteral("Zapisz ustawienia roku"), aiSave, [this] { SaveYearSettings(); }, 0);
  FindLayoutItem(FSaveYearButton)->SetAlignHorz(ahRight);
  // textChanged is also emitted when the program sets the text, not just on typing, which is why
  // ShowYearSettings blocks the signal while it fills this field.
  connect(FOrganization, &QLineEdit::textChanged, this,
          [this] { RunGuarded([this] { OrganizationChanged(); }); });

  // A page of its own for the campaign amounts, although they belong to the same year row as the
  // exemption and the organisation.
  FCampaignTab = AddGroup(FTabs, QStringLiteral("Kampanie"), ldVertical);
  TAppLayoutGroup* campaigns = AddGroup(
      FCampaignTab, QStringLiteral("Kampanie edukacyjne (art. 19 - co najmniej 2% wartości netto opakowań)"),
      ldVertical);
  TAppLayoutGroup* amounts = AddPanel(campaigns, ldHorizontal);
  FNetValue = AddNumber(amounts, QStringLiteral("Wartość netto opakowań z poprzedniego roku [zł]:"), 2, 140);
  FCampaignOwn = AddNumber(amounts, QStringLiteral("Środki własne [zł]:"), 2, 120);
  FCampaignTransferred = AddNumber(amounts, QStringLiteral("Przekazane marszałkowi [zł]:"), 2, 120);
  FCampaignDescription = AddText(campaigns, QStringLiteral("Sposób wykorzystania środków:"), 1000, 0);
  FSaveCampaignButton = AddButton(
      FCampaignTab, QStringLiteral("Zapisz ustawienia roku"), aiSave, [this] { SaveYearSettings(); }, 0);
}

// Puts two record lists side by side on one page: levels and fee rates per packaging kind on the
// left, the bag fee on the right. Both carry the Rates right, so TabHost sends their checks to
// RatesDenied and UpdateActions gives them the rate right for editing as well as deleting.
void TfrmBdoPackaging::BuildRateTab() {
  TAppLayoutGroup* tab = AddGroup(FTabs, QStringLiteral("Stawki"), ldHorizontal);
  TAppLayoutGroup* left = AddPanel(tab, ldVertical);
  left->SetAlignVert(avClient);
  left->SetAlignHorz(ahClient);
  FRateList = std::make_unique<TBdoPackagingTab<TBdoPackagingRate>>(
      TabHost(), left,
      TBdoPackagingTabSpec<TBdoPackagingRate>{
          .Hint = QStringLiteral(
              "Stawki opłaty produktowej i wymagane poziomy recyklingu (od roku). Wartości "
              "początkowe: poziomy - rozporządzenie MKiŚ (Dz.U. 2021 poz. 2375) i załącznik nr 1 do "
              "ustawy (od 2030 r.), stawki - rozporządzenie MKiŚ (Dz.U. 2025 poz. 988), stawka "
              "maksymalna 4,50 zł/kg (art. 35 ust. 1), opłata za torbę 0,20 zł (Dz.U. 2019 poz. "
              "1639). Zmień je, gdy zmienią się przepisy."),
          .Right = TBdoPackagingRight::Rates,
          .Columns = {{QStringLiteral("Od roku"),
                       TAppValueType::Integer,
                       80,
                       {},
                       [](const TBdoPackagingRate& r) { return QVariant(r.Year); }},
                      {QStringLiteral("Rodzaj opakowań"),
                       TAppValueType::String,
                       220,
                       {},
                       [](const TBdoPackagingRate& r) { return QVariant(PackagingKindCaption(r.Kind)); }},
                      {QStringLiteral("Poziom recyklingu [%]"), TAppValueType::Float, 140, PercentFormat,
                       [](const TBdoPackagingRate& r) { return Optional(r.HasLevel, r.Level); }},
                      {QStringLiteral("Stawka [zł/kg]"), TAppValueType::Float, 110, PercentFormat,
                       [](const TBdoPackagingRate& r) { return Optional(r.HasRate, r.Rate); }},
                      {QStringLiteral("Zmienił"),
                       TAppValueType::String,
                       120,
                       {},
                       [](const TBdoPackagingRate& r) { return QVariant(r.ModifiedBy); }}},
          .NewRecord =
              [this] {
                // Proposes a row for the selected year that starts with the plastic level and rate
                // in force for it, so the user changes known values instead of typing from
                // nothing. The lookups write the number into the record and return whether one was
                // found, which becomes the matching Has flag.
                const int year = SelectedYear();
                TBdoPackagingRate rate = TBdoPackagingRate::Make(year, bpkPlastic, -1, -1);
                rate.HasLevel = PackagingLevelFor(Rates(), bpkPlastic, year, rate.Level);
                rate.HasRate = PackagingRateFor(Rates(), bpkPlastic, year, rate.Rate);
                return rate;
              },
          .Editor = [this](TBdoPackagingRate& ARate, bool AIsNew) { return RateEditor(ARate, AIsNew); },
          .Remove =
              [this](const TBdoPackagingRate& ARate) {
                // Rates are shared and have no company, unlike the records deleted on the other
                // pages. Year and kind together identify the row.
                FPackaging->DeleteRate(ARate.Year, ARate.Kind, FContext.UserName);
              },
          .IndexOf =
              [](const QList<TBdoPackagingRate>& ARates, const TBdoPackagingRate& ARate) {
                // Compares year and kind instead of an Id. If either changes, the row counts as a
                // different one.
                return IndexOfPackagingRate(ARates, ARate.Year, ARate.Kind);
              },
          .AddedText =
              [](const TBdoPackagingRate& r) {
                return QStringLiteral("Dodano stawkę i poziom: %1 od %2 r.")
                    .arg(PackagingKindCaption(r.Kind))
                    .arg(r.Year);
              },
          .SavedText =
              [](const TBdoPackagingRate& r) {
                return QStringLiteral("Zapisano stawkę i poziom: %1 od %2 r.")
                    .arg(PackagingKindCaption(r.Kind))
                    .arg(r.Year);
              },
          .DeleteQuestion =
              [](const TBdoPackagingRate& r) {
                // Warns of the reach of the deletion: a row is valid from its year onwards, so
                // removing the one for 2025 sends 2025 and the following years back to an earlier
                // row, up to the next year that has its own.
                return QStringLiteral("Usunąć stawkę i poziom „%1” od %2 r.? Rozliczenia lat od %3 r. użyją "
                                      "wartości z wcześniejszego roku.")
                    .arg(PackagingKindCaption(r.Kind))
                    .arg(r.Year)
                    .arg(r.Year);
              },
          .DeletedText =
              [](const TBdoPackagingRate& r) {
                return QStringLiteral("Usunięto stawkę i poziom: %1 od %2 r.")
                    .arg(PackagingKindCaption(r.Kind))
                    .arg(r.Year);
              }});
  TAppLayoutGroup* bags = AddGroup(tab, QStringLiteral("Opłata za torby (od roku)"), ldVertical);
  bags->SetAlignHorz(ahRight);
  bags->SetAlignVert(avClient);
  FBagRateList = std::make_unique<TBdoPackagingTab<TBdoBagRate>>(
      TabHost(), bags,
      TBdoPackagingTabSpec<TBdoBagRate>{
          .GridWidth = 360,
          .Right = TBdoPackagingRight::Rates,
          .Columns = {{QStringLiteral("Od roku"),
                       TAppValueType::Integer,
                       80,
                       {},
                       [](const TBdoBagRate& r) { return QVariant(r.Year); }},
                      {QStringLiteral("Stawka [zł/szt.]"), TAppValueType::Float, 120, PercentFormat,
                       [](const TBdoBagRate& r) { return QVariant(r.Rate); }},
                      {QStringLiteral("Zmienił"),
                       TAppValueType::String,
                       120,
                       {},
                       [](const TBdoBagRate& r) { return QVariant(r.ModifiedBy); }}},
          .NewRecord =
              [this] {
                // The new row starts at 0 and BagRateFor writes the rate found for the year
                // straight into it. The result of the lookup is not needed, since a bag rate has
                // no flag for a missing value.
                const int year = SelectedYear();
                TBdoBagRate rate = TBdoBagRate::Make(year, 0);
                BagRateFor(BagRates(), year, rate.Rate);
                return rate;
              },
          .Editor = [this](TBdoBagRate& ARate, bool AIsNew) { return BagRateEditor(ARate, AIsNew); },
          .Remove =
              [this](const TBdoBagRate& ARate) { FPackaging->DeleteBagRate(ARate.Year, FContext.UserName); },
          .IndexOf = [](const QList<TBdoBagRate>& ARates,
                        const TBdoBagRate& ARate) { return IndexOfBagRate(ARates, ARate.Year); },
          .AddedText =
              [](const TBdoBagRate& r) {
                return QStringLiteral("Dodano stawkę opłaty recyklingowej od %1 r.").arg(r.Year);
              },
          .SavedText =
              [](const TBdoBagRate& r) {
                return QStringLiteral("Zapisano stawkę opłaty recyklingowej od %1 r.").arg(r.Year);
              },
          .DeleteQuestion =
              [](const TBdoBagRate& r) {
                // The year is passed twice because the sentence names it twice, first as the row
                // to delete and then as the start of the years that fall back to an earlier rate.
                return QStringLiteral("Usunąć stawkę opłaty recyklingowej od %1 r.? Rozliczenia lat od %2 r. "
                                      "użyją stawki z wcześniejszego roku.")
                    .arg(r.Year)
                    .arg(r.Year);
              },
          .DeletedText =
              [](const TBdoBagRate& r) {
                return QStringLiteral("Usunięto stawkę opłaty recyklingowej od %1 r.").arg(r.Year);
              }});
}

// ---------------------------------------------------------------------------
// Loading and showing

int TfrmBdoPackaging::SelectedYear() const {
  // Reads the year from the combo's text. With nothing selected the text is empty, the conversion
  // fails and the current year is returned, so callers get a usable year in that case too.
  bool ok = false;
  const int year = FYear->currentText().toInt(&ok);
  return ok ? year : FToday.year();
}

// Changes the year from code. The question about unsaved settings comes before the combo is
// touched, so a refusal leaves nothing to restore.
void TfrmBdoPackaging::SetYear(int AYear) {
  if (!MayLeaveYear(AYear))
    return;
  {
    // Without the blocker the new index would start YearPicked, which would ask about the edits
    // again and load the year a second time, ahead of the YearChanged call below.
    const QSignalBlocker blocker(FYear);
    // findText returns -1 for a year that is not listed. The combo is then empty and SelectedYear
    // falls back to the current year.
    FYear->setCurrentIndex(FYear->findText(QString::number(AYear)));
  }
  YearChanged();
}

// Handles a choice made in the combo. The signal arrives after the combo has changed, so a refusal
// has to put the old year back, unlike in SetYear where the question comes first.
void TfrmBdoPackaging::YearPicked() {
  if (!MayLeaveYear(SelectedYear())) {
    const QSignalBlocker blocker(FYear);
    // FShownSettings still holds the year whose settings are on screen, which makes it the source
    // for the old selection. The blocker keeps this restoring step from being taken for another
    // choice.
    FYear->setCurrentIndex(FYear->findText(QString::number(FShownSettings.Year)));
    return;
  }
  YearChanged();
}

// Decides whether the window may move to another year. The question appears when the year differs
// from the one shown and the settings have unsaved edits; reloading the same year passes at once,
// because LoadYear keeps the edits then.
bool TfrmBdoPackaging::MayLeaveYear(int AYear) {
  if (AYear == FShownSettings.Year || !YearSettingsEdited())
    return true;
  return !Confirm ||
         Confirm(QStringLiteral("Ustawienia %1 r. nie zostały zapisane. Zmienić rok i porzucić je?")
                     .arg(FShownSettings.Year),
                 QStringLiteral("Porzuć zmiany"));
}

// The common end of SetYear and YearPicked, reached after the edits were found unchanged or given
// up.
void TfrmBdoPackaging::YearChanged() {
  // The reports of another year must be read again; the offices stay.
  FReportTab->ClearReports();
  LoadYear();
}

// Reads the selected year and refreshes the whole window. Whether typed settings are kept is
// decided before anything is read or shown, as the fields must still be compared with the settings
// they were filled from.
void TfrmBdoPackaging::LoadYear() {
  const int year = SelectedYear();
  // Settings typed and not saved stay through a reload of their own year.
  const bool keepEdits = FShownSettings.Year == year && YearSettingsEdited();
  // The lists are read into locals and shown further down. If one of the reads throws, the grids
  // keep their previous rows instead of ending up half refreshed.
  QList<TBdoPackagingEntry> entries;
  QList<TBdoRecyclingEntry> recycling;
  QList<TBdoPackagingRate> rates;
  QList<TBdoBagEntry> bags;
  QList<TBdoBagRate> bagRates;
  if (FContext.Access.CanView()) {
    entries = FPackaging->Entries(CompanyId(), year, year);
    recycling = FPackaging->RecyclingEntries(CompanyId(), year);
    rates = FPackaging->Rates();
    // Refreshed even when typed settings are kept on screen. EditedYearSettings starts from this
    // row, so values without a field in the window come from the latest stored state.
    FYearSettings = FPackaging->GetYear(CompanyId(), year);
    bags = FPackaging->BagEntries(CompanyId(), year);
    bagRates = FPackaging->BagRates();
  } else {
    // Nothing of the company is read for a user who may not see it.
    FYearSettings = TBdoPackagingYear();
    // The empty row still carries company and year, because Recalculate settles from it when the
    // user has no view right.
    FYearSettings.CompanyId = CompanyId();
    FYearSettings.Year = year;
  }
  FEntryList->Show(std::move(entries));
  FRecyclingList->Show(std::move(recycling));
  if (!keepEdits)
    ShowYearSettings();
  FRateList->Show(std::move(rates));
  FBagRateList->Show(std::move(bagRates));
  FBagList->Show(std::move(bags));
  // Has to follow the Show calls: ShowBags writes the sum line of the bag page, and UpdateActions,
  // reached from here, sets the buttons for the new contents.
  Recalculate();
}

// Works out the settlement and shows it. ReadYear takes its input from the repository and not from
// the fields, so settings that were typed but not saved do not influence the result.
void TfrmBdoPackaging::Recalculate() {
  const int year = SelectedYear();
  TBdoPackagingYearData data;
  if (FContext.Access.CanView()) {
    data = FPackaging->ReadYear(CompanyId(), year);
  } else {
    // Without the view right the settlement is made from empty lists. The grids and texts below
    // then go through their normal "no data" path and need no special case.
    data.YearSettings = FYearSettings;
    data.Settlement = SettlePackaging(year, {}, {}, {}, FYearSettings);
    // The leading :: picks the global function even where the class has a member of the same name.
    data.BagSettlement = ::SettleBags(year, {}, {});
  }
  // Both results are stored before the Show methods run, since those take no arguments and read
  // the members.
  FSettlement = data.Settlement;
  FBagSettlement = data.BagSettlement;
  ShowSettlement();
  ShowBags();
  // Passes on the same data that was just shown, so the report tab and the settlement page work
  // from one reading of the year. The Recompute callback depends on this step being finished when
  // Recalculate returns.
  HandSettlements(data);
}

void TfrmBdoPackaging::HandSettlements(const TBdoPackagingYearData& AData) {
  FReportTab->SetSettlements(AData);
}

// Copies FYearSettings into the fields and then records what the fields hold as the unedited
// state. LoadYear skips it while unsaved edits of the same year are on screen, as it would
// overwrite them.
void TfrmBdoPackaging::ShowYearSettings() {
  FExemption->setChecked(FYearSettings.Exemption);
  {
    // Holds back OrganizationChanged until the ticks are set as well; it is called once by hand
    // further down.
    const QSignalBlocker blocker(FOrganization);
    FOrganization->setText(FYearSettings.Organization);
  }
  const QList<TBdoPackagingKind> kinds = PackagingEntryKinds();
  for (int i = 0; i < kinds.size(); ++i)
    FOrganizationKinds->SetChecked(i, FYearSettings.OrganizationKinds.Contains(kinds[i]));
  FOrganizationCampaigns->setChecked(FYearSettings.OrganizationCampaigns);
  FNetValue->SetValue(FYearSettings.NetValue);
  FCampaignOwn->SetValue(FYearSettings.CampaignOwn);
  FCampaignTransferred->SetValue(FYearSettings.CampaignTransferred);
  FCampaignDescription->setText(FYearSettings.CampaignDescription);
  OrganizationChanged();
  // Taken from the fields and not from FYearSettings, so that clean-up in EditedYearSettings does
  // not look like an edit. A stored name " ABC " reads back as "ABC"; compared with the stored row
  // it would seem changed at once, and each change of year would raise the question.
  FShownSettings = EditedYearSettings();
}

// Tells whether the fields differ from what ShowYearSettings put there. LoadYear and MayLeaveYear
// rely on it, so a new settings field must be added to the comparison or its edits will be lost
// without a question.
bool TfrmBdoPackaging::YearSettingsEdited() const {
  const TBdoPackagingYear a = EditedYearSettings(), &b = FShownSettings;
  // A number typed and not yet taken counts too.
  for (const TAppNumberEdit* edit : {FNetValue, FCampaignOwn, FCampaignTransferred})
    if (edit->isModified())
      return true;
  // Company and year are left out on purpose of the comparison: in YearPicked the combo already
  // shows the new year, and that alone must not count as an edit.
  return a.Exemption != b.Exemption || a.Organization != b.Organization ||
         a.OrganizationKinds != b.OrganizationKinds || a.OrganizationCampaigns != b.OrganizationCampaigns ||
         a.NetValue != b.NetValue || a.CampaignOwn != b.CampaignOwn ||
         a.CampaignTransferred != b.CampaignTransferred || a.CampaignDescription != b.CampaignDescription;
}

// Follows the name of the organisation: without one there is nobody to take over kinds or
// campaigns, so both controls are disabled. Ticks are not cleared, so they come back when a name
// is typed again; meanwhile EditedYearSettings ignores them.
void TfrmBdoPackaging::OrganizationChanged() {
  const bool named = !TrimText(FOrganization->text()).isEmpty();
  SetControlEnabled(FOrganizationKinds->Combo(), named);
  SetControlEnabled(FOrganizationCampaigns, named);
}

// Fills the settlement grid, the summary sentence and the remarks from FSettlement, which
// Recalculate must have set before.
void TfrmBdoPackaging::ShowSettlement() {
  const int count = static_cast<int>(FSettlement.Lines.size());
  FLineKeys->Fill(
      count + 1,
      [&](int i) {
        // One row more than there are lines: with 7 lines, rows 0 to 6 are the kinds and row 7 is
        // the total. The test also keeps Lines from being read past its end.
        const bool total = i == count;
        const TBdoPackagingLine& line = total ? FSettlement.Total : FSettlement.Lines[i];
        SetGridValue(FLineView, i, lnKind,
                     total ? QStringLiteral("Razem (wszystkie opakowania)")
                           : PackagingKindCaption(line.Kind));
        SetGridValue(FLineView, i, lnYear, line.MassYear);
        SetGridValue(FLineView, i, lnPrevious, line.MassPrevious);
        SetGridValue(FLineView, i, lnBasis, line.MassBasis);
        SetGridValue(FLineView, i, lnRecycled, line.RecycledMass);
        SetGridValue(FLineView, i, lnRequired, Optional(line.HasLevel, line.RequiredLevel));
        // A level is a share of the basis, so with a basis of 0 the cell stays without a value
        // instead of showing a percentage that has no meaning.
        SetGridValue(FLineView, i, lnAchieved, Optional(line.MassBasis > 0, line.AchievedLevel));
        // The total row gets no rate even when the line has one, while its required level and fee
        // are shown.
        SetGridValue(FLineView, i, lnRate, Optional(line.HasRate && !total, line.Rate));
        SetGridValue(FLineView, i, lnFee, line.Fee);
        // The organisation is tested before the total, so a total line marked ByOrganization would
        // be worded like a single kind. Among the rest, the total row states that it leaves out
        // what the organisation has taken over.
        SetGridValue(FLineView, i, lnDuty,
                     line.ByOrganization ? QStringLiteral("organizacja odzysku")
                     : total             ? QStringLiteral("razem (bez organizacji)")
                                         : QStringLiteral("samodzielnie"));
      },
      -1, false);

  // Picks one of three sentences, and the order matters: a year without data says so even if the
  // exemption is set, and an exempt year shows the aid value instead of a fee. In the last case
  // the deadline falls in the next year, so a settlement of 2024 names 15 March 2025.
  const int year = FSettlement.Year;
  QString text;
  if (!PackagingSettlementHasData(FSettlement))
    text = QStringLiteral("Brak opakowań w ewidencji za %1 r. i rok poprzedni.").arg(year);
  else if (FSettlement.Exempt)
    text = QStringLiteral(
               "Zwolnienie (art. 6 ust. 3): opakowania w %1 r. - %2 (do 1 Mg) - bez opłaty produktowej i "
               "kampanii edukacyjnych. Wartość pomocy de minimis: %3.")
               .arg(year)
               .arg(FormatKg(FSettlement.TotalMassYear, true), Money(FSettlement.DeMinimis));
  else
    text = QStringLiteral(
               "Opłata produktowa za %1 r.: za rodzaje opakowań %2, za opakowania razem %3, należna %4 - "
               "wpłata na rachunek marszałka województwa do 15 marca %5 r. Minimalne środki na kampanie "
               "edukacyjne: %6.")
               .arg(year)
               .arg(Money(FSettlement.MaterialFee), Money(FSettlement.TotalFee), Money(FSettlement.Fee))
               .arg(year + 1)
               .arg(Money(FSettlement.CampaignMinimum));
  FSettlementSum->setText(text);

  // The remarks grid takes two lists that run in parallel, so the kind column needs one "Uwaga"
  // for each warning.
  QStringList kinds;
  for (qsizetype i = 0; i < FSettlement.Warnings.size(); ++i)
    kinds.append(QStringLiteral("Uwaga"));
  FillRemarksGrid(FWarningView, kinds, FSettlement.Warnings);
  // The number of warnings goes into the caption, for example "Uwagi (3)", so they are noticed
  // from the other pages as well.
  FWarningsTab->SetCaption(
      FSettlement.Warnings.isEmpty()
          ? QStringLiteral("Uwagi")
          : QStringLiteral("%1 (%2)").arg(QStringLiteral("Uwagi")).arg(FSettlement.Warnings.size()));
  UpdateActions();
}

// Shows the four quarters of FBagSettlement and writes the sum line of the bag page, which has no
// sum text of its own.
void TfrmBdoPackaging::ShowBags() {
  FQuarterKeys->Fill(
      4,
      [this](int i) {
        const TBdoBagQuarter& quarter = FBagSettlement.Quarters[i];
        SetGridValue(FQuarterView, i, qNr, i + 1);
        SetGridValue(FQuarterView, i, qCaption, BagQuarterCaption(quarter, FBagSettlement.Year));
        SetGridValue(FQuarterView, i, qLight, quarter.Light);
        SetGridValue(FQuarterView, i, qOther, quarter.Other);
        // A quarter without a known rate shows no rate, although its fee is still written as a
        // number.
        SetGridValue(FQuarterView, i, qRate, Optional(quarter.HasRate, quarter.Rate));
        SetGridValue(FQuarterView, i, qFee, quarter.Fee);
        SetGridDate(FQuarterView, i, qDeadline, quarter.Deadline);
      },
      -1, false);
  const TBdoBagSettlement& s = FBagSettlement;
  // Very light bags are listed but marked as free of the fee. Warnings are appended after a space,
  // and TrimText removes that space again when there are none.
  if (s.HasData())
    FBagList->ShowSum(
        TrimText(QStringLiteral("Wydane w %1 r.: lekkie %2, pozostałe %3, bardzo lekkie (bez opłaty) "
                                "%4; opłata recyklingowa za rok: %5.")
                     .arg(s.Year)
                     .arg(s.Issued[bbkLight])
                     .arg(s.Issued[bbkOther])
                     .arg(s.Issued[bbkVeryLight])
                     .arg(Money(s.Fee)) +
                 u' ' + s.WarningsText()));
  else
    FBagList->ShowSum(QStringLiteral("Brak wpisów ewidencji toreb w %1 r.").arg(s.Year));
  UpdateActions();
}

const QList<TBdoReportInfo>& TfrmBdoPackaging::Reports() const { return FReportTab->Reports(); }
const QList<TBdoOffice>& TfrmBdoPackaging::Offices() const { return FReportTab->Offices(); }

// ---------------------------------------------------------------------------
// Selection

int TfrmBdoPackaging::SelectedEntryIndex() const { return FEntryList->SelectedIndex(); }
int TfrmBdoPackaging::SelectedRecyclingIndex() const { return FRecyclingList->SelectedIndex(); }
int TfrmBdoPackaging::SelectedRateIndex() const { return FRateList->SelectedIndex(); }
int TfrmBdoPackaging::SelectedBagIndex() const { return FBagList->SelectedIndex(); }
int TfrmBdoPackaging::SelectedBagRateIndex() const { return FBagRateList->SelectedIndex(); }
bool TfrmBdoPackaging::SelectEntry(int AIndex) { return FEntryList->Select(AIndex); }
bool TfrmBdoPackaging::SelectRecycling(int AIndex) { return FRecyclingList->Select(AIndex); }
bool TfrmBdoPackaging::SelectRate(int AIndex) { return FRateList->Select(AIndex); }
bool TfrmBdoPackaging::SelectBag(int AIndex) { return FBagList->Select(AIndex); }
bool TfrmBdoPackaging::SelectBagRate(int AIndex) { return FBagRateList->Select(AIndex); }

// ---------------------------------------------------------------------------
// Commands

void TfrmBdoPackaging::UpdateActions() {
  // Pages and buttons do not exist before BuildBody has finished, so calls made during
  // construction end here.
  if (!FBuilt)
    return;
  const TBdoAccess& access = FContext.Access;
  // Without the view right nothing was loaded and nothing may be done.
  const bool view = access.CanView();
  // The view right is a condition for the other rights: a user who may edit but not view gets
  // disabled buttons, as there is nothing loaded to edit.
  const bool edit = view && access.CanEditData();
  const bool remove = view && access.CanDeleteData();
  const bool rates = view && access.CanEditRates();
  for (QPushButton* button : {FSaveYearButton, FSaveCampaignButton})
    SetControlEnabled(button, edit);
  // The lists are instances of different templates, so the type of the braces is spelled out to
  // bring them to their common base. A user with the edit right but without the delete right gets
  // Add and Edit enabled and Delete disabled; the two rate lists pass one right for both.
  for (TBdoPackagingRecordTab* list : std::initializer_list<TBdoPackagingRecordTab*>{
           FEntryList.get(), FRecyclingList.get(), FBagList.get(), FRateList.get(), FBagRateList.get()})
    if (list->Right() == TBdoPackagingRight::Rates)
      list->UpdateButtons(rates, rates);
    else
      list->UpdateButtons(edit, remove);
  SetControlEnabled(FRecalculateButton, view);
  FReportTab->UpdateActions();
}

// Returns true when the change is refused, and then also shows why. It is asked again when a
// command runs, since SaveYearSettings can be called without going through a disabled button.
bool TfrmBdoPackaging::ChangeDenied(bool ADelete) {
  const TBdoAccess& access = FContext.Access;
  if (access.CanView() && (ADelete ? access.CanDeleteData() : access.CanEditData()))
    return false;
  SetStatus(QStringLiteral("Nie masz uprawnień do zmian w BDO."), true);
  return true;
}

// Returns true when rates may not be changed. Without the view right the reason is asked for a
// default TBdoAccess instead of the user's own, so a rate right held without the view right does
// not count.
bool TfrmBdoPackaging::RatesDenied() {
  const QString reason =
      FContext.Access.CanView() ? BdoRatesDeniedReason(FContext.Access) : BdoRatesDeniedReason(TBdoAccess());
  if (reason.isEmpty())
    return false;
  SetStatus(reason, true);
  return true;
}

// The date proposed for new records: today within the current year, otherwise 31 December of the
// selected one. On 14 May 2025 the year 2025 gives 14 May 2025 and 2024 gives 31 December 2024. A
// plain "today" would put the record into a year that is not on screen.
QDate TfrmBdoPackaging::DefaultDate() const {
  const int year = SelectedYear();
  return FToday.year() == year ? FToday : QDate(year, 12, 31);
}

// Asks first and deletes through RunBdoCall afterwards. False means that the user refused or that
// the call did not succeed, so the caller must not report a deletion in either case.
bool TfrmBdoPackaging::RunDeletion(const QString& AQuestion, const std::function<void()>& ADelete) {
  if (Confirm && !Confirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  return RunBdoCall(this, ADelete, QString());
}

bool TfrmBdoPackaging::AddEntry() { return FEntryList->Add(); }
bool TfrmBdoPackaging::EditEntry() { return FEntryList->Edit(); }
bool TfrmBdoPackaging::DeleteEntry() { return FEntryList->Delete(); }
bool TfrmBdoPackaging::AddRecycling() { return FRecyclingList->Add(); }
bool TfrmBdoPackaging::EditRecycling() { return FRecyclingList->Edit(); }
bool TfrmBdoPackaging::DeleteRecycling() { return FRecyclingList->Delete(); }
bool TfrmBdoPackaging::AddBag() { return FBagList->Add(); }
bool TfrmBdoPackaging::EditBag() { return FBagList->Edit(); }
bool TfrmBdoPackaging::DeleteBag() { return FBagList->Delete(); }
bool TfrmBdoPackaging::AddRate() { return FRateList->Add(); }
bool TfrmBdoPackaging::EditRate() { return FRateList->Edit(); }
bool TfrmBdoPackaging::DeleteRate() { return FRateList->Delete(); }
bool TfrmBdoPackaging::AddBagRate() { return FBagRateList->Add(); }
bool TfrmBdoPackaging::EditBagRate() { return FBagRateList->Edit(); }
bool TfrmBdoPackaging::DeleteBagRate() { return FBagRateList->Delete(); }

// Reads the fields into a complete year record. It starts from the stored row, so values that have
// no field here survive a save, and it is used for saving as well as for detecting edits, so both
// see the same cleaned values.
TBdoPackagingYear TfrmBdoPackaging::EditedYearSettings() const {
  TBdoPackagingYear year = FYearSettings;
  year.CompanyId = CompanyId();
  year.Year = SelectedYear();
  year.Exemption = FExemption->isChecked();
  year.Organization = TrimText(FOrganization->text());
  // Emptied first and refilled from the ticks, because the copied row still holds the stored kinds
  // and a tick that was removed would otherwise have no effect.
  year.OrganizationKinds = TBdoPackagingKinds();
  // Kinds count only together with an organisation. If the name is cleared while two kinds are
  // ticked, the record has no kinds, and the campaign flag below drops out under the same rule.
  if (!year.Organization.isEmpty()) {
    const QList<TBdoPackagingKind> kinds = PackagingEntryKinds();
    for (int i = 0; i < kinds.size(); ++i)
      if (FOrganizationKinds->Checked(i))
        year.OrganizationKinds.Include(kinds[i]);
  }
  year.OrganizationCampaigns = !year.Organization.isEmpty() && FOrganizationCampaigns->isChecked();
  year.NetValue = FNetValue->Value();
  year.CampaignOwn = FCampaignOwn->Value();
  year.CampaignTransferred = FCampaignTransferred->Value();
  year.CampaignDescription = TrimText(FCampaignDescription->text());
  return year;
}

// Checks the right, validates, stores and reloads, and stops at the first step that fails. Until
// the reload the typed values stay in the fields, so the user can correct them and save again.
bool TfrmBdoPackaging::SaveYearSettings() {
  if (ChangeDenied(false))
    return false;
  // Taken once, so that the record validated is the one stored, and its year is still at hand for
  // the message after the reload.
  const TBdoPackagingYear year = EditedYearSettings();
  const QString message = ValidatePackagingYear(year);
  if (!message.isEmpty()) {
    SetStatus(message, true);
    FTabs->SelectPage(FTabs->IndexOf(FYearTab));
    return false;
  }
  if (!RunBdoCall(
          this, [&] { FPackaging->SaveYear(year, FContext.UserName); }, QString()))
    return false;
  // What is stored now is shown, as another workstation may have saved too.
  FShownSettings = TBdoPackagingYear();
  // LoadYear keeps typed values when the shown settings carry the selected year, which is why that
  // record is emptied before this call. The fields are then filled from the stored row, and the
  // settlement takes the saved settings into account.
  LoadYear();
  SetStatus(QStringLiteral("Zapisano ustawienia %1 r. - rozliczenie przeliczone.").arg(year.Year), false);
  return true;
}

// Reads the lists again as well as the settlement, so records saved at another workstation appear
// too. Typed but unsaved year settings stay in their fields and are not part of the recalculated
// result.
void TfrmBdoPackaging::RecalculateClick() {
  if (!FContext.Access.CanView()) {
    SetStatus(QStringLiteral("Nie masz uprawnień do BDO."), true);
    return;
  }
  LoadYear();
  SetStatus(QStringLiteral("Przeliczono rozliczenie %1 r.").arg(SelectedYear()), false);
}

// ---------------------------------------------------------------------------
// The product reports

bool TfrmBdoPackaging::LoadReports() { return FReportTab->LoadReports(); }
bool TfrmBdoPackaging::LoadOffices() { return FReportTab->LoadOffices(); }
int TfrmBdoPackaging::SelectedReportIndex() const { return FReportTab->SelectedReportIndex(); }
bool TfrmBdoPackaging::SelectReport(int AIndex) { return FReportTab->SelectReport(AIndex); }
bool TfrmBdoPackaging::NewReport() { return FReportTab->NewReport(); }
bool TfrmBdoPackaging::FillReport() { return FReportTab->FillReport(); }
bool TfrmBdoPackaging::SubmitReport() { return FReportTab->SubmitReport(); }
bool TfrmBdoPackaging::DownloadUpo() { return FReportTab->DownloadUpo(); }
