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

enum : int { entNr, entDate, entKind, entDirection, entReusable, entMass, entDescription };
enum : int { recNr, recDate, recNumber, recKind, recMass, recDescription };
enum : int { bagNr, bagDate, bagStore, bagKind, bagMovement, bagCount, bagDescription };
enum : int { qNr, qCaption, qLight, qOther, qRate, qFee, qDeadline };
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
enum : int { rtNr, rtYear, rtKind, rtLevel, rtRate, rtBy };
enum : int { brNr, brYear, brRate, brBy };

constexpr int FirstListedYear = 2020;

const QString KgFormat = QStringLiteral(",0.000");
const QString PercentFormat = QStringLiteral("0.00");
const QString MoneyFormat = QStringLiteral(",0.00");
const QString CountFormat = QStringLiteral(",0");

QString Money(double AValue) { return FormatBdoMoney(AValue, true); }

// Sums in whole ten-thousandths of a kilogram, each step rounded.
void AddMass(double& ATotal, double AMass) { ATotal = std::nearbyint(ATotal + AMass * 10000); }

void SetSummary(TAppLabel* ALabel, const QString& AText) {
  ALabel->setText(AText);
  ALabel->setToolTip(AText);
}

QVariant Optional(bool AHas, double AValue) { return AHas ? QVariant(AValue) : QVariant(); }

} // namespace

TfrmBdoPackaging::TfrmBdoPackaging(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - opakowania i torby na zakupy"), AContext.Subtitle()),
      FContext(AContext), FPackaging(std::make_unique<TBdoPackagingRepository>(AContext.Repository)),
      FToday(AToday.isValid() ? AToday : AppClock::Today()) {
  setObjectName(QStringLiteral("frmBdoPackaging"));
  TBdoPackagingRepository* packaging = FPackaging.get();
  const TBdoContext context = FContext;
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
  Confirm = BdoAskConfirm();
  resize(BdoPackagingClientWidth, BdoPackagingClientHeight);
  BuildBody();
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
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

TfrmBdoPackaging::~TfrmBdoPackaging() = default;

// ---------------------------------------------------------------------------
// Building

TAppGrid* TfrmBdoPackaging::AddHintedGrid(TAppLayoutGroup* AParent, TAppGridView*& AView, int AHeight,
                                          const QString& AHint) {
  TAppGrid* grid = AddGrid(AParent, AView, AHeight);
  if (!AHint.isEmpty())
    grid->setToolTip(AHint);
  return grid;
}

void TfrmBdoPackaging::AddRecordButtons(TAppLayoutGroup* ARow, QPushButton*& AAdd, QPushButton*& AEdit,
                                        QPushButton*& ADelete, std::function<void()> AOnAdd,
                                        std::function<void()> AOnEdit, std::function<void()> AOnDelete) {
  AAdd = AddButton(ARow, QStringLiteral("Dodaj"), aiAdd, std::move(AOnAdd), 0);
  AEdit = AddButton(ARow, QStringLiteral("Zmień"), aiEdit, std::move(AOnEdit), 0);
  ADelete = AddButton(ARow, QStringLiteral("Usuń"), aiDelete, std::move(AOnDelete), 0);
}

void TfrmBdoPackaging::BuildRecordTab(const QString& ACaption, TAppGridView*& AView, int AHeight,
                                      const QString& AHint, QPushButton*& AAdd, QPushButton*& AEdit,
                                      QPushButton*& ADelete, TAppLabel** ASum, std::function<void()> AOnAdd,
                                      std::function<void()> AOnEdit, std::function<void()> AOnDelete,
                                      TAppLayoutGroup** ATab) {
  TAppLayoutGroup* tab = AddGroup(FTabs, ACaption, ldVertical);
  if (ATab)
    *ATab = tab;
  TAppLayoutGroup* row = AddPanel(tab, ldHorizontal);
  AddRecordButtons(row, AAdd, AEdit, ADelete, std::move(AOnAdd), AOnEdit, std::move(AOnDelete));
  if (ASum)
    *ASum = AddSummaryLabel(row);
  TAppLayoutGroup* panel = AddPanel(tab, ldVertical);
  panel->SetAlignVert(avClient);
  AddHintedGrid(panel, AView, AHeight, AHint);
  AView->OnCellDblClick = [AOnEdit](int, int) {
    RunGuarded([&] { AOnEdit(); });
    return true;
  };
}

void TfrmBdoPackaging::BuildBody() {
  TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
  QStringList years;
  for (int year = FToday.year(); year >= FirstListedYear; --year)
    years.append(QString::number(year));
  FYear = AddCombo(top, QStringLiteral("Rok:"), years, 100);
  if (!years.isEmpty())
    FYear->setCurrentIndex(FToday.month() <= 3 && years.size() > 1 ? 1 : 0);
  else
    FYear->setCurrentIndex(-1);
  FRecalculateButton = AddButton(
      top, QStringLiteral("Przelicz"), aiRefresh, [this] { RecalculateClick(); }, 0);

  FTabs = AddGroup(Body(), QString(), ldTabbed);
  FTabs->SetAlignVert(avClient);

  // 1 to 3: the records.
  BuildRecordTab(
      QStringLiteral("Opakowania"), FEntryView, 220,
      QStringLiteral("Opakowania, w których wprowadzono produkty do obrotu"), FAddEntryButton,
      FEditEntryButton, FDeleteEntryButton, &FEntrySum, [this] { AddEntry(); }, [this] { EditEntry(); },
      [this] { DeleteEntry(); }, &FEntriesTab);
  AddGridColumn(FEntryView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridDateColumn(FEntryView, QStringLiteral("Data"), 100);
  AddGridColumn(FEntryView, QStringLiteral("Rodzaj opakowań"), TAppValueType::String, 200, false);
  AddGridColumn(FEntryView, QStringLiteral("Wpis"), TAppValueType::String, 180, false);
  AddGridColumn(FEntryView, QStringLiteral("Opakowania"), TAppValueType::String, 150, false);
  SetGridColumnFormat(
      FEntryView, AddGridColumn(FEntryView, QStringLiteral("Masa [kg]"), TAppValueType::Float, 110, false),
      KgFormat);
  AddGridColumn(FEntryView, QStringLiteral("Opis"), TAppValueType::String, 300, false);

  BuildRecordTab(
      QStringLiteral("Recykling (DPR)"), FRecyclingView, 220,
      QStringLiteral("Dokumenty potwierdzające recykling (DPR / EDPR)"), FAddRecyclingButton,
      FEditRecyclingButton, FDeleteRecyclingButton, &FRecyclingSum, [this] { AddRecycling(); },
      [this] { EditRecycling(); }, [this] { DeleteRecycling(); }, nullptr);
  AddGridColumn(FRecyclingView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridDateColumn(FRecyclingView, QStringLiteral("Data"), 100);
  AddGridColumn(FRecyclingView, QStringLiteral("Numer dokumentu"), TAppValueType::String, 180, false);
  AddGridColumn(FRecyclingView, QStringLiteral("Rodzaj odpadów opakowaniowych"), TAppValueType::String, 220,
                false);
  SetGridColumnFormat(
      FRecyclingView,
      AddGridColumn(FRecyclingView, QStringLiteral("Masa [kg]"), TAppValueType::Float, 110, false), KgFormat);
  AddGridColumn(FRecyclingView, QStringLiteral("Opis"), TAppValueType::String, 300, false);

  BuildRecordTab(
      QStringLiteral("Torby"), FBagView, 100,
      QStringLiteral("Ewidencja toreb z tworzywa sztucznego (art. 40f) - nabyte i wydane"), FAddBagButton,
      FEditBagButton, FDeleteBagButton, &FBagSum, [this] { AddBag(); }, [this] { EditBag(); },
      [this] { DeleteBag(); }, nullptr);
  AddGridColumn(FBagView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridDateColumn(FBagView, QStringLiteral("Data"), 100);
  AddGridColumn(FBagView, QStringLiteral("Jednostka handlu"), TAppValueType::String, 180, false);
  AddGridColumn(FBagView, QStringLiteral("Rodzaj torby"), TAppValueType::String, 230, false);
  AddGridColumn(FBagView, QStringLiteral("Wpis"), TAppValueType::String, 190, false);
  SetGridColumnFormat(
      FBagView, AddGridColumn(FBagView, QStringLiteral("Liczba [szt.]"), TAppValueType::Integer, 100, false),
      CountFormat);
  AddGridColumn(FBagView, QStringLiteral("Opis"), TAppValueType::String, 250, false);

  // 4: the bag fee by quarter.
  TAppLayoutGroup* quarters = AddGroup(FTabs, QStringLiteral("Opłata za torby"), ldVertical);
  AddHintedGrid(
      quarters, FQuarterView, 220,
      QStringLiteral("Opłata recyklingowa - wpłata na rachunek marszałka do 15. dnia miesiąca po kwartale "
                     "(art. 40c)"));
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
  for (const char* caption : {"Masa roku", "Rok poprzedni", "Podstawa", "Recykling"})
    SetGridColumnFormat(FLineView,
                        AddGridColumn(FLineView, QString::fromUtf8(caption), TAppValueType::Float, 95, false),
                        KgFormat);
  for (const char* caption : {"Wymagany [%]", "Osiągnięty [%]", "Stawka [zł/kg]"})
    SetGridColumnFormat(FLineView,
                        AddGridColumn(FLineView, QString::fromUtf8(caption), TAppValueType::Float, 90, false),
                        PercentFormat);
  SetGridColumnFormat(
      FLineView, AddGridColumn(FLineView, QStringLiteral("Opłata [zł]"), TAppValueType::Float, 100, false),
      MoneyFormat);
  AddGridColumn(FLineView, QStringLiteral("Obowiązek"), TAppValueType::String, 150, false);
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
  FReportTab->Year = [this] { return SelectedYear(); };
  // The settings of the year as stored now, read with the entries: another
  // workstation may have changed them since the window read them.
  FReportTab->Recompute = [this] {
    Recalculate();
    return FReportTab->Data();
  };
  FReportTab->ShowEntries = [this] { FTabs->SelectPage(FTabs->IndexOf(FEntriesTab)); };
  // The window's hook as it stands at the moment of the question.
  FReportTab->Confirm = [this](const QString& AQuestion, const QString& AYesCaption) {
    return !Confirm || Confirm(AQuestion, AYesCaption);
  };

  // 11: the shared rates.
  BuildRateTab();

  FGridSearch = new TAppGridSearch(
      this, top, {FEntryView, FRecyclingView, FBagView, FReportTab->FReportView, FRateView}, 200);

  FEntryKeys = std::make_unique<TBdoKeyedGrid>(FEntryView, entNr);
  FRecyclingKeys = std::make_unique<TBdoKeyedGrid>(FRecyclingView, recNr);
  FBagKeys = std::make_unique<TBdoKeyedGrid>(FBagView, bagNr);
  FRateKeys = std::make_unique<TBdoKeyedGrid>(FRateView, rtNr);
  FBagRateKeys = std::make_unique<TBdoKeyedGrid>(FBagRateView, brNr);
  FLineKeys = std::make_unique<TBdoKeyedGrid>(FLineView, lnNr);
  FQuarterKeys = std::make_unique<TBdoKeyedGrid>(FQuarterView, qNr);
  for (TBdoKeyedGrid* keys :
       {FEntryKeys.get(), FRecyclingKeys.get(), FBagKeys.get(), FRateKeys.get(), FBagRateKeys.get()})
    keys->OnFocusChanged = [this] { UpdateActions(); };

  connect(FYear, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { YearChanged(); }); });
}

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
  QStringList kinds;
  for (TBdoPackagingKind kind : PackagingEntryKinds())
    kinds.append(PackagingKindCaption(kind));
  FOrganizationKinds =
      new TAppCheckFilter(this, first, QStringLiteral("Przejęte rodzaje opakowań:"), kinds, 420);
  FOrganizationKinds->Combo()->EmptyText = QStringLiteral("żaden - obowiązek samodzielnie");
  FOrganizationKinds->SetAll(false);
  TAppLayoutGroup* second = AddPanel(organization, ldHorizontal);
  FOrganizationCampaigns =
      AddCheck(second, QStringLiteral("Kampanie edukacyjne prowadzi organizacja odzysku"));
  FSaveYearButton = AddButton(
      second, QStringLiteral("Zapisz ustawienia roku"), aiSave, [this] { SaveYearSettings(); }, 0);
  FindLayoutItem(FSaveYearButton)->SetAlignHorz(ahRight);
  connect(FOrganization, &QLineEdit::textChanged, this,
          [this] { RunGuarded([this] { OrganizationChanged(); }); });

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

void TfrmBdoPackaging::BuildRateTab() {
  TAppLayoutGroup* tab = AddGroup(FTabs, QStringLiteral("Stawki"), ldHorizontal);
  TAppLayoutGroup* left = AddPanel(tab, ldVertical);
  left->SetAlignVert(avClient);
  left->SetAlignHorz(ahClient);
  TAppLayoutGroup* rateRow = AddPanel(left, ldHorizontal);
  AddRecordButtons(
      rateRow, FAddRateButton, FEditRateButton, FDeleteRateButton, [this] { AddRate(); },
      [this] { EditRate(); }, [this] { DeleteRate(); });
  AddHintedGrid(
      left, FRateView, 220,
      QStringLiteral("Stawki opłaty produktowej i wymagane poziomy recyklingu (od roku). Wartości "
                     "początkowe: poziomy - rozporządzenie MKiŚ (Dz.U. 2021 poz. 2375) i załącznik nr 1 do "
                     "ustawy (od 2030 r.), stawki - rozporządzenie MKiŚ (Dz.U. 2025 poz. 988), stawka "
                     "maksymalna 4,50 zł/kg (art. 35 ust. 1), opłata za torbę 0,20 zł (Dz.U. 2019 poz. "
                     "1639). Zmień je, gdy zmienią się przepisy."));
  AddGridColumn(FRateView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FRateView, QStringLiteral("Od roku"), TAppValueType::Integer, 80, false);
  AddGridColumn(FRateView, QStringLiteral("Rodzaj opakowań"), TAppValueType::String, 220, false);
  SetGridColumnFormat(
      FRateView,
      AddGridColumn(FRateView, QStringLiteral("Poziom recyklingu [%]"), TAppValueType::Float, 140, false),
      PercentFormat);
  SetGridColumnFormat(
      FRateView, AddGridColumn(FRateView, QStringLiteral("Stawka [zł/kg]"), TAppValueType::Float, 110, false),
      PercentFormat);
  AddGridColumn(FRateView, QStringLiteral("Zmienił"), TAppValueType::String, 120, false);
  FRateView->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { EditRate(); });
    return true;
  };

  TAppLayoutGroup* bags = AddGroup(tab, QStringLiteral("Opłata za torby (od roku)"), ldVertical);
  bags->SetAlignHorz(ahRight);
  bags->SetAlignVert(avClient);
  TAppLayoutGroup* bagRow = AddPanel(bags, ldHorizontal);
  AddRecordButtons(
      bagRow, FAddBagRateButton, FEditBagRateButton, FDeleteBagRateButton, [this] { AddBagRate(); },
      [this] { EditBagRate(); }, [this] { DeleteBagRate(); });
  TAppGrid* grid = AddHintedGrid(bags, FBagRateView, 220, QString());
  grid->setFixedWidth(360);
  AddGridColumn(FBagRateView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FBagRateView, QStringLiteral("Od roku"), TAppValueType::Integer, 80, false);
  SetGridColumnFormat(
      FBagRateView,
      AddGridColumn(FBagRateView, QStringLiteral("Stawka [zł/szt.]"), TAppValueType::Float, 120, false),
      PercentFormat);
  AddGridColumn(FBagRateView, QStringLiteral("Zmienił"), TAppValueType::String, 120, false);
  FBagRateView->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { EditBagRate(); });
    return true;
  };
}

// ---------------------------------------------------------------------------
// Loading and showing

int TfrmBdoPackaging::SelectedYear() const {
  bool ok = false;
  const int year = FYear->currentText().toInt(&ok);
  return ok ? year : FToday.year();
}

void TfrmBdoPackaging::SetYear(int AYear) {
  {
    const QSignalBlocker blocker(FYear);
    FYear->setCurrentIndex(FYear->findText(QString::number(AYear)));
  }
  YearChanged();
}

void TfrmBdoPackaging::YearChanged() {
  // The reports of another year must be read again; the offices stay.
  FReportTab->ClearReports();
  LoadYear();
}

void TfrmBdoPackaging::LoadYear() {
  const int year = SelectedYear();
  if (FContext.Access.CanView()) {
    FEntries = FPackaging->Entries(CompanyId(), year, year);
    FRecycling = FPackaging->RecyclingEntries(CompanyId(), year);
    FRates = FPackaging->Rates();
    FYearSettings = FPackaging->GetYear(CompanyId(), year);
    FBags = FPackaging->BagEntries(CompanyId(), year);
    FBagRates = FPackaging->BagRates();
  } else {
    // Nothing of the company is read for a user who may not see it.
    FEntries.clear();
    FRecycling.clear();
    FRates.clear();
    FYearSettings = TBdoPackagingYear();
    FYearSettings.CompanyId = CompanyId();
    FYearSettings.Year = year;
    FBags.clear();
    FBagRates.clear();
  }
  FillEntryGrid();
  FillRecyclingGrid();
  ShowYearSettings();
  FillRateGrid();
  FillBagRateGrid();
  Recalculate();
}

void TfrmBdoPackaging::Recalculate() {
  const int year = SelectedYear();
  TBdoPackagingYearData data;
  if (FContext.Access.CanView()) {
    data = FPackaging->ReadYear(CompanyId(), year);
  } else {
    data.YearSettings = FYearSettings;
    data.Settlement = SettlePackaging(year, {}, {}, {}, FYearSettings);
    data.BagSettlement = ::SettleBags(year, {}, {});
  }
  FSettlement = data.Settlement;
  FBagSettlement = data.BagSettlement;
  ShowSettlement();
  ShowBags();
  HandSettlements(data);
}

void TfrmBdoPackaging::HandSettlements(const TBdoPackagingYearData& AData) {
  FReportTab->SetSettlements(AData);
}

void TfrmBdoPackaging::FillEntryGrid() {
  double introduced = 0, exported = 0;
  FEntryKeys->Fill(static_cast<int>(FEntries.size()), [&](int i) {
    const TBdoPackagingEntry& entry = FEntries[i];
    SetGridDate(FEntryView, i, entDate, entry.EntryDate);
    SetGridValue(FEntryView, i, entKind, PackagingKindCaption(entry.Kind));
    SetGridValue(FEntryView, i, entDirection, PackagingDirectionCaption(entry.Direction));
    SetGridValue(FEntryView, i, entReusable,
                 entry.Reusable ? QStringLiteral("wielokrotnego użytku") : QStringLiteral("jednorazowe"));
    SetGridValue(FEntryView, i, entMass, entry.MassKg);
    SetGridValue(FEntryView, i, entDescription, entry.Description);
    AddMass(entry.Direction == bpdExported ? exported : introduced, entry.MassKg);
  });
  if (FEntries.isEmpty())
    SetSummary(FEntrySum, QStringLiteral("Brak wpisów ewidencji w %1 r.").arg(SelectedYear()));
  else
    SetSummary(FEntrySum, QStringLiteral("Wprowadzone do obrotu: %1, wywiezione: %2, masa roku: %3.")
                              .arg(FormatKg(introduced / 10000, true), FormatKg(exported / 10000, true),
                                   FormatKg((introduced - exported) / 10000, true)));
  UpdateActions();
}

void TfrmBdoPackaging::FillRecyclingGrid() {
  double total = 0;
  FRecyclingKeys->Fill(static_cast<int>(FRecycling.size()), [&](int i) {
    const TBdoRecyclingEntry& entry = FRecycling[i];
    SetGridDate(FRecyclingView, i, recDate, entry.DocumentDate);
    SetGridValue(FRecyclingView, i, recNumber, entry.DocumentNumber);
    SetGridValue(FRecyclingView, i, recKind, PackagingKindCaption(entry.Kind));
    SetGridValue(FRecyclingView, i, recMass, entry.MassKg);
    SetGridValue(FRecyclingView, i, recDescription, entry.Description);
    AddMass(total, entry.MassKg);
  });
  SetSummary(FRecyclingSum,
             QStringLiteral("Masa poddana recyklingowi w %1 r.: %2. Recykling liczy się do poziomu, "
                            "gdy obowiązek wykonujesz samodzielnie (bez organizacji odzysku).")
                 .arg(SelectedYear())
                 .arg(FormatKg(total / 10000, true)));
  UpdateActions();
}

void TfrmBdoPackaging::ShowYearSettings() {
  FExemption->setChecked(FYearSettings.Exemption);
  {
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
}

void TfrmBdoPackaging::OrganizationChanged() {
  const bool named = !TrimText(FOrganization->text()).isEmpty();
  SetControlEnabled(FOrganizationKinds->Combo(), named);
  SetControlEnabled(FOrganizationCampaigns, named);
}

void TfrmBdoPackaging::FillRateGrid() {
  FRateKeys->Fill(static_cast<int>(FRates.size()), [this](int i) {
    const TBdoPackagingRate& rate = FRates[i];
    SetGridValue(FRateView, i, rtYear, rate.Year);
    SetGridValue(FRateView, i, rtKind, PackagingKindCaption(rate.Kind));
    SetGridValue(FRateView, i, rtLevel, Optional(rate.HasLevel, rate.Level));
    SetGridValue(FRateView, i, rtRate, Optional(rate.HasRate, rate.Rate));
    SetGridValue(FRateView, i, rtBy, rate.ModifiedBy);
  });
  UpdateActions();
}

void TfrmBdoPackaging::FillBagRateGrid() {
  FBagRateKeys->Fill(static_cast<int>(FBagRates.size()), [this](int i) {
    SetGridValue(FBagRateView, i, brYear, FBagRates[i].Year);
    SetGridValue(FBagRateView, i, brRate, FBagRates[i].Rate);
    SetGridValue(FBagRateView, i, brBy, FBagRates[i].ModifiedBy);
  });
  UpdateActions();
}

void TfrmBdoPackaging::ShowSettlement() {
  const int count = static_cast<int>(FSettlement.Lines.size());
  FLineKeys->Fill(
      count + 1,
      [&](int i) {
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
        SetGridValue(FLineView, i, lnAchieved, Optional(line.MassBasis > 0, line.AchievedLevel));
        SetGridValue(FLineView, i, lnRate, Optional(line.HasRate && !total, line.Rate));
        SetGridValue(FLineView, i, lnFee, line.Fee);
        SetGridValue(FLineView, i, lnDuty,
                     line.ByOrganization ? QStringLiteral("organizacja odzysku")
                     : total             ? QStringLiteral("razem (bez organizacji)")
                                         : QStringLiteral("samodzielnie"));
      },
      -1, false);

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

  QStringList kinds;
  for (qsizetype i = 0; i < FSettlement.Warnings.size(); ++i)
    kinds.append(QStringLiteral("Uwaga"));
  FillRemarksGrid(FWarningView, kinds, FSettlement.Warnings);
  FWarningsTab->SetCaption(
      FSettlement.Warnings.isEmpty()
          ? QStringLiteral("Uwagi")
          : QStringLiteral("%1 (%2)").arg(QStringLiteral("Uwagi")).arg(FSettlement.Warnings.size()));
  UpdateActions();
}

void TfrmBdoPackaging::ShowBags() {
  FBagKeys->Fill(static_cast<int>(FBags.size()), [this](int i) {
    const TBdoBagEntry& bag = FBags[i];
    SetGridDate(FBagView, i, bagDate, bag.EntryDate);
    SetGridValue(FBagView, i, bagStore, bag.StoreName);
    SetGridValue(FBagView, i, bagKind, BagKindCaption(bag.Kind));
    SetGridValue(FBagView, i, bagMovement, BagMovementCaption(bag.Movement));
    SetGridValue(FBagView, i, bagCount, bag.Count);
    SetGridValue(FBagView, i, bagDescription, bag.Description);
  });
  FQuarterKeys->Fill(
      4,
      [this](int i) {
        const TBdoBagQuarter& quarter = FBagSettlement.Quarters[i];
        SetGridValue(FQuarterView, i, qNr, i + 1);
        SetGridValue(FQuarterView, i, qCaption, BagQuarterCaption(quarter, FBagSettlement.Year));
        SetGridValue(FQuarterView, i, qLight, quarter.Light);
        SetGridValue(FQuarterView, i, qOther, quarter.Other);
        SetGridValue(FQuarterView, i, qRate, Optional(quarter.HasRate, quarter.Rate));
        SetGridValue(FQuarterView, i, qFee, quarter.Fee);
        SetGridDate(FQuarterView, i, qDeadline, quarter.Deadline);
      },
      -1, false);
  const TBdoBagSettlement& s = FBagSettlement;
  if (s.HasData())
    SetSummary(FBagSum,
               TrimText(QStringLiteral("Wydane w %1 r.: lekkie %2, pozostałe %3, bardzo lekkie (bez opłaty) "
                                       "%4; opłata recyklingowa za rok: %5.")
                            .arg(s.Year)
                            .arg(s.Issued[bbkLight])
                            .arg(s.Issued[bbkOther])
                            .arg(s.Issued[bbkVeryLight])
                            .arg(Money(s.Fee)) +
                        u' ' + s.WarningsText()));
  else
    SetSummary(FBagSum, QStringLiteral("Brak wpisów ewidencji toreb w %1 r.").arg(s.Year));
  UpdateActions();
}

const QList<TBdoReportInfo>& TfrmBdoPackaging::Reports() const { return FReportTab->Reports(); }
const QList<TBdoOffice>& TfrmBdoPackaging::Offices() const { return FReportTab->Offices(); }

// ---------------------------------------------------------------------------
// Selection

int TfrmBdoPackaging::SelectedEntryIndex() const { return FEntryKeys->FocusedIndex(); }
int TfrmBdoPackaging::SelectedRecyclingIndex() const { return FRecyclingKeys->FocusedIndex(); }
int TfrmBdoPackaging::SelectedRateIndex() const { return FRateKeys->FocusedIndex(); }
int TfrmBdoPackaging::SelectedBagIndex() const { return FBagKeys->FocusedIndex(); }
int TfrmBdoPackaging::SelectedBagRateIndex() const { return FBagRateKeys->FocusedIndex(); }

namespace {

bool SelectKeyed(TBdoKeyedGrid& AKeys, int AIndex, int ACount) {
  return AIndex >= 0 && AIndex < ACount && AKeys.FocusIndex(AIndex);
}

template <typename T, typename F> int IndexWhere(const QList<T>& AItems, F&& AMatch) {
  for (int i = 0; i < AItems.size(); ++i)
    if (AMatch(AItems[i]))
      return i;
  return -1;
}

} // namespace

bool TfrmBdoPackaging::SelectEntry(int AIndex) {
  const bool found = SelectKeyed(*FEntryKeys, AIndex, static_cast<int>(FEntries.size()));
  UpdateActions();
  return found;
}

bool TfrmBdoPackaging::SelectRecycling(int AIndex) {
  const bool found = SelectKeyed(*FRecyclingKeys, AIndex, static_cast<int>(FRecycling.size()));
  UpdateActions();
  return found;
}

bool TfrmBdoPackaging::SelectRate(int AIndex) {
  const bool found = SelectKeyed(*FRateKeys, AIndex, static_cast<int>(FRates.size()));
  UpdateActions();
  return found;
}

bool TfrmBdoPackaging::SelectBag(int AIndex) {
  const bool found = SelectKeyed(*FBagKeys, AIndex, static_cast<int>(FBags.size()));
  UpdateActions();
  return found;
}

bool TfrmBdoPackaging::SelectBagRate(int AIndex) {
  const bool found = SelectKeyed(*FBagRateKeys, AIndex, static_cast<int>(FBagRates.size()));
  UpdateActions();
  return found;
}

// ---------------------------------------------------------------------------
// Commands

void TfrmBdoPackaging::UpdateActions() {
  if (!FBuilt)
    return;
  const TBdoAccess& access = FContext.Access;
  // Without the view right nothing was loaded and nothing may be done.
  const bool view = access.CanView();
  const bool edit = view && access.CanEditData();
  const bool remove = view && access.CanDeleteData();
  const bool rates = view && access.CanEditRates();
  for (QPushButton* button :
       {FAddEntryButton, FAddRecyclingButton, FAddBagButton, FSaveYearButton, FSaveCampaignButton})
    SetControlEnabled(button, edit);
  SetControlEnabled(FEditEntryButton, edit && SelectedEntryIndex() >= 0);
  SetControlEnabled(FEditRecyclingButton, edit && SelectedRecyclingIndex() >= 0);
  SetControlEnabled(FEditBagButton, edit && SelectedBagIndex() >= 0);
  SetControlEnabled(FDeleteEntryButton, remove && SelectedEntryIndex() >= 0);
  SetControlEnabled(FDeleteRecyclingButton, remove && SelectedRecyclingIndex() >= 0);
  SetControlEnabled(FDeleteBagButton, remove && SelectedBagIndex() >= 0);
  SetControlEnabled(FAddRateButton, rates);
  SetControlEnabled(FAddBagRateButton, rates);
  SetControlEnabled(FEditRateButton, rates && SelectedRateIndex() >= 0);
  SetControlEnabled(FDeleteRateButton, rates && SelectedRateIndex() >= 0);
  SetControlEnabled(FEditBagRateButton, rates && SelectedBagRateIndex() >= 0);
  SetControlEnabled(FDeleteBagRateButton, rates && SelectedBagRateIndex() >= 0);
  SetControlEnabled(FRecalculateButton, view);
  FReportTab->UpdateActions();
}

bool TfrmBdoPackaging::ChangeDenied(bool ADelete) {
  const TBdoAccess& access = FContext.Access;
  if (access.CanView() && (ADelete ? access.CanDeleteData() : access.CanEditData()))
    return false;
  SetStatus(QStringLiteral("Nie masz uprawnień do zmian w BDO."), true);
  return true;
}

bool TfrmBdoPackaging::RatesDenied() {
  const QString reason =
      FContext.Access.CanView() ? BdoRatesDeniedReason(FContext.Access) : BdoRatesDeniedReason(TBdoAccess());
  if (reason.isEmpty())
    return false;
  SetStatus(reason, true);
  return true;
}

QDate TfrmBdoPackaging::DefaultDate() const {
  const int year = SelectedYear();
  return FToday.year() == year ? FToday : QDate(year, 12, 31);
}

bool TfrmBdoPackaging::RunDeletion(const QString& AQuestion, const std::function<void()>& ADelete) {
  if (Confirm && !Confirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  return RunBdoCall(this, ADelete, QString());
}

bool TfrmBdoPackaging::AddEntry() {
  if (ChangeDenied(false))
    return false;
  TBdoPackagingEntry entry;
  entry.CompanyId = CompanyId();
  entry.EntryDate = DefaultDate();
  entry.Kind = bpkPlastic;
  if (!EntryEditor(entry))
    return false;
  LoadYear();
  SelectEntry(IndexWhere(FEntries, [&](const TBdoPackagingEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Dodano wpis ewidencji: %1, %2.")
                .arg(PackagingKindCaption(entry.Kind), FormatKg(entry.MassKg, true)),
            false);
  return true;
}

bool TfrmBdoPackaging::EditEntry() {
  const int index = SelectedEntryIndex();
  if (index < 0 || ChangeDenied(false))
    return false;
  TBdoPackagingEntry entry = FEntries[index];
  if (!EntryEditor(entry))
    return false;
  LoadYear();
  SelectEntry(IndexWhere(FEntries, [&](const TBdoPackagingEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Zapisano wpis ewidencji opakowań."), false);
  return true;
}

bool TfrmBdoPackaging::DeleteEntry() {
  const int index = SelectedEntryIndex();
  if (index < 0 || ChangeDenied(true))
    return false;
  const TBdoPackagingEntry entry = FEntries[index];
  if (!RunDeletion(
          QStringLiteral("Usunąć wpis ewidencji opakowań z %1 (%2, %3)?")
              .arg(DateText(entry.EntryDate), PackagingKindCaption(entry.Kind), FormatKg(entry.MassKg, true)),
          [&] { FPackaging->DeleteEntry(CompanyId(), entry.Id); }))
    return false;
  LoadYear();
  SetStatus(QStringLiteral("Usunięto wpis ewidencji opakowań."), false);
  return true;
}

bool TfrmBdoPackaging::AddRecycling() {
  if (ChangeDenied(false))
    return false;
  TBdoRecyclingEntry entry;
  entry.CompanyId = CompanyId();
  entry.DocumentDate = DefaultDate();
  entry.Kind = bpkPlastic;
  if (!RecyclingEditor(entry))
    return false;
  LoadYear();
  SelectRecycling(IndexWhere(FRecycling, [&](const TBdoRecyclingEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Dodano dokument %1.").arg(entry.DocumentNumber), false);
  return true;
}

bool TfrmBdoPackaging::EditRecycling() {
  const int index = SelectedRecyclingIndex();
  if (index < 0 || ChangeDenied(false))
    return false;
  TBdoRecyclingEntry entry = FRecycling[index];
  if (!RecyclingEditor(entry))
    return false;
  LoadYear();
  SelectRecycling(IndexWhere(FRecycling, [&](const TBdoRecyclingEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Zapisano dokument %1.").arg(entry.DocumentNumber), false);
  return true;
}

bool TfrmBdoPackaging::DeleteRecycling() {
  const int index = SelectedRecyclingIndex();
  if (index < 0 || ChangeDenied(true))
    return false;
  const TBdoRecyclingEntry entry = FRecycling[index];
  if (!RunDeletion(
          QStringLiteral("Usunąć dokument %1 (%2, %3)?")
              .arg(entry.DocumentNumber, PackagingKindCaption(entry.Kind), FormatKg(entry.MassKg, true)),
          [&] { FPackaging->DeleteRecycling(CompanyId(), entry.Id); }))
    return false;
  LoadYear();
  SetStatus(QStringLiteral("Usunięto dokument %1.").arg(entry.DocumentNumber), false);
  return true;
}

bool TfrmBdoPackaging::AddBag() {
  if (ChangeDenied(false))
    return false;
  TBdoBagEntry entry;
  entry.CompanyId = CompanyId();
  entry.EntryDate = DefaultDate();
  entry.Kind = bbkLight;
  entry.Movement = bbmIssued;
  if (!FBags.isEmpty())
    entry.StoreName = FBags.last().StoreName;
  if (!BagEditor(entry))
    return false;
  LoadYear();
  SelectBag(IndexWhere(FBags, [&](const TBdoBagEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Dodano wpis ewidencji toreb: %1, %2 szt.")
                .arg(BagMovementCaption(entry.Movement))
                .arg(entry.Count),
            false);
  return true;
}

bool TfrmBdoPackaging::EditBag() {
  const int index = SelectedBagIndex();
  if (index < 0 || ChangeDenied(false))
    return false;
  TBdoBagEntry entry = FBags[index];
  if (!BagEditor(entry))
    return false;
  LoadYear();
  SelectBag(IndexWhere(FBags, [&](const TBdoBagEntry& e) { return e.Id == entry.Id; }));
  SetStatus(QStringLiteral("Zapisano wpis ewidencji toreb."), false);
  return true;
}

bool TfrmBdoPackaging::DeleteBag() {
  const int index = SelectedBagIndex();
  if (index < 0 || ChangeDenied(true))
    return false;
  const TBdoBagEntry entry = FBags[index];
  if (!RunDeletion(QStringLiteral("Usunąć wpis ewidencji toreb z %1 (%2, %3 szt.)?")
                       .arg(DateText(entry.EntryDate), BagMovementCaption(entry.Movement))
                       .arg(entry.Count),
                   [&] { FPackaging->DeleteBagEntry(CompanyId(), entry.Id); }))
    return false;
  LoadYear();
  SetStatus(QStringLiteral("Usunięto wpis ewidencji toreb."), false);
  return true;
}

bool TfrmBdoPackaging::AddRate() {
  if (RatesDenied())
    return false;
  const int year = SelectedYear();
  TBdoPackagingRate rate = TBdoPackagingRate::Make(year, bpkPlastic, -1, -1);
  rate.HasLevel = PackagingLevelFor(FRates, bpkPlastic, year, rate.Level);
  rate.HasRate = PackagingRateFor(FRates, bpkPlastic, year, rate.Rate);
  if (!RateEditor(rate, true))
    return false;
  LoadYear();
  SelectRate(IndexOfPackagingRate(FRates, rate.Year, rate.Kind));
  SetStatus(QStringLiteral("Dodano stawkę i poziom: %1 od %2 r.")
                .arg(PackagingKindCaption(rate.Kind))
                .arg(rate.Year),
            false);
  return true;
}

bool TfrmBdoPackaging::EditRate() {
  const int index = SelectedRateIndex();
  if (index < 0 || RatesDenied())
    return false;
  TBdoPackagingRate rate = FRates[index];
  if (!RateEditor(rate, false))
    return false;
  LoadYear();
  SelectRate(IndexOfPackagingRate(FRates, rate.Year, rate.Kind));
  SetStatus(QStringLiteral("Zapisano stawkę i poziom: %1 od %2 r.")
                .arg(PackagingKindCaption(rate.Kind))
                .arg(rate.Year),
            false);
  return true;
}

bool TfrmBdoPackaging::DeleteRate() {
  const int index = SelectedRateIndex();
  if (index < 0 || RatesDenied())
    return false;
  const TBdoPackagingRate rate = FRates[index];
  if (!RunDeletion(
          QStringLiteral("Usunąć stawkę i poziom „%1” od %2 r.? Rozliczenia lat od %3 r. użyją wartości z "
                         "wcześniejszego roku.")
              .arg(PackagingKindCaption(rate.Kind))
              .arg(rate.Year)
              .arg(rate.Year),
          [&] { FPackaging->DeleteRate(rate.Year, rate.Kind, FContext.UserName); }))
    return false;
  LoadYear();
  SetStatus(QStringLiteral("Usunięto stawkę i poziom: %1 od %2 r.")
                .arg(PackagingKindCaption(rate.Kind))
                .arg(rate.Year),
            false);
  return true;
}

bool TfrmBdoPackaging::AddBagRate() {
  if (RatesDenied())
    return false;
  const int year = SelectedYear();
  TBdoBagRate rate = TBdoBagRate::Make(year, 0);
  BagRateFor(FBagRates, year, rate.Rate);
  if (!BagRateEditor(rate, true))
    return false;
  LoadYear();
  SelectBagRate(IndexOfBagRate(FBagRates, rate.Year));
  SetStatus(QStringLiteral("Dodano stawkę opłaty recyklingowej od %1 r.").arg(rate.Year), false);
  return true;
}

bool TfrmBdoPackaging::EditBagRate() {
  const int index = SelectedBagRateIndex();
  if (index < 0 || RatesDenied())
    return false;
  TBdoBagRate rate = FBagRates[index];
  if (!BagRateEditor(rate, false))
    return false;
  LoadYear();
  SelectBagRate(IndexOfBagRate(FBagRates, rate.Year));
  SetStatus(QStringLiteral("Zapisano stawkę opłaty recyklingowej od %1 r.").arg(rate.Year), false);
  return true;
}

bool TfrmBdoPackaging::DeleteBagRate() {
  const int index = SelectedBagRateIndex();
  if (index < 0 || RatesDenied())
    return false;
  const TBdoBagRate rate = FBagRates[index];
  if (!RunDeletion(
          QStringLiteral("Usunąć stawkę opłaty recyklingowej od %1 r.? Rozliczenia lat od %2 r. użyją "
                         "stawki z wcześniejszego roku.")
              .arg(rate.Year)
              .arg(rate.Year),
          [&] { FPackaging->DeleteBagRate(rate.Year, FContext.UserName); }))
    return false;
  LoadYear();
  SetStatus(QStringLiteral("Usunięto stawkę opłaty recyklingowej od %1 r.").arg(rate.Year), false);
  return true;
}

TBdoPackagingYear TfrmBdoPackaging::EditedYearSettings() const {
  TBdoPackagingYear year = FYearSettings;
  year.CompanyId = CompanyId();
  year.Year = SelectedYear();
  year.Exemption = FExemption->isChecked();
  year.Organization = TrimText(FOrganization->text());
  year.OrganizationKinds = TBdoPackagingKinds();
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

bool TfrmBdoPackaging::SaveYearSettings() {
  if (ChangeDenied(false))
    return false;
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
  LoadYear();
  SetStatus(QStringLiteral("Zapisano ustawienia %1 r. - rozliczenie przeliczone.").arg(year.Year), false);
  return true;
}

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
