#include "uAppTheme.h"
#include "uBdoPaging.h"
#include "uBdoQuestions.h"
#include "uBdoReportApi.h"
#include "uBdoReportForm.h"
#include "uBdoReportTab.h"
#include "uBdoWindowFixture.h"
#include "uDbQuery.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"
#include "uFakeBdoReports.h"
#include "uFakeBdoState.h"
#include "uFakeBdoVariants.h"
#include "uFakeShell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string KeoSearch = "/api/WasteRegister/WasteRecordCard/v1/Keo/search";
const std::string GeneratedSearch = "/api/WasteRegister/WasteRecordCard/v1/Keo/KeoGenerated/search";

std::string Rp(const std::string& APath) { return TFakeBdoReports::ReportPath(APath); }

class BdoReportForm : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Reports.Edit([](TFakeBdoReportState& AState) {
      AState.CompanyId = OwnCompanyId;
      AState.Offices =
          TFakeJson::array({TFakeJson{{"Id", FakeGuid(1, 0x75)},
                                      {"OfficeName", "Urząd Marszałkowski Województwa Mazowieckiego"}},
                            TFakeJson{{"Id", FakeGuid(2, 0x75)},
                                      {"OfficeName", "Urząd Marszałkowski Województwa Małopolskiego"}}});
      AState.Pkd =
          TFakeJson::array({{{"pkd_id", 4711}, {"symbol", "47.11.Z"}, {"description", "Sprzedaż"}},
                            {{"pkd_id", 5610}, {"symbol", "56.10.A"}, {"description", "Restauracje"}}});
    });
  }

  // A record card of the year of the report (2025) with one "generated" entry.
  std::string AddCard(int ACodeId, const char* ACode, bool AGenerating, double AInside, double AOutside) {
    const std::string id = Cards.AddKeo({{"Year", 2025},
                                         {"CardNumber", std::string("KEO/2025/") + ACode},
                                         {"WasteCodeId", ACodeId},
                                         {"WasteCode", ACode},
                                         {"IsWasteGenerating", AGenerating},
                                         {"IsWasteCollecting", !AGenerating}},
                                        EupId);
    if (AInside > 0 || AOutside > 0) {
      TBdoKeoGenerated entry;
      entry.KeoId = QString::fromStdString(id);
      entry.ManufactureDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0));
      entry.MassInstallation = AInside;
      entry.MassExcludingInstallation = AOutside;
      entry.InstallationName = QStringLiteral("Linia 1");
      Context().CreateApi()->CreateKeoGenerated(entry);
    }
    return id;
  }

  // Two cards of generated waste and one of collected waste.
  void AddYear() {
    YearIds = {AddCard(150102, "15 01 02", true, 1.5, 0.25), AddCard(200301, "20 03 01", true, 0, 3),
               AddCard(150101, "15 01 01", false, 0, 7)};
    Server.ClearRequests();
  }

  std::unique_ptr<TfrmBdoReport> Open(const TBdoAccess& AAccess = FullAccess()) {
    auto form = std::make_unique<TfrmBdoReport>(nullptr, Context(AAccess), Today);
    form->ReportTab()->Confirm = BdoFixedConfirm(true, &Asked);
    return form;
  }

  // A report created in the window and focused.
  static void CreateReport(TfrmBdoReport& AForm) {
    ASSERT_TRUE(AForm.LoadOffices());
    AForm.ReportTab()->FOffice->setCurrentIndex(1);
    ASSERT_TRUE(AForm.NewReport());
  }

  int FillWrites() const {
    return Server.CountOf("POST", Rp("/WoReport/v1/WoSection11T1/ProducedWasteInformation"));
  }

  TFakeBdoCards Cards{Server};
  TFakeBdoReports Reports{Server};
  QStringList Asked;
  // The cards of AddYear; the register lists the newest first.
  std::vector<std::string> YearIds;
};

// Section XI as the window shows it, one line a row.
QStringList LineRows(const TfrmBdoReport& AForm) {
  QStringList rows;
  for (const TBdoReportLine& line : AForm.Lines())
    rows << QStringLiteral("%1 %2: %3 Mg")
                .arg(line.WasteCode,
                     line.InInstallation ? QStringLiteral("w instalacji") : QStringLiteral("poza instalacją"),
                     FormatBdoMass(line.Mass, false));
  return rows;
}

// What the window made of section XI: the lines, or a refusal that says a
// list is incomplete, in the error colour, with no line left to fill in.
TFakeShownList ShownLines(const TfrmBdoReport& AForm) {
  TFakeShownList shown;
  shown.Rows = LineRows(AForm);
  shown.Status = AForm.StatusText();
  shown.SaysIncomplete = AForm.StatusIsError() && shown.Status.contains(u"jest niepełna") &&
                         AForm.Lines().isEmpty() && !AForm.ReportTab()->FFillButton->isEnabled();
  shown.InIncompleteColour = AForm.StatusLabel()->palette().color(QPalette::WindowText) == ErrorTextColor();
  return shown;
}

TFakePageVariant FirstPageWithoutItems() {
  TFakePageVariant variant;
  variant.Change = TFakePageChange::NoItems;
  variant.Page = 1;
  return variant;
}

} // namespace

TEST_F(BdoReportForm, OpensOnThePreviousYearWithEmptyListsAndNothingRead) {
  const auto form = Open();
  EXPECT_EQ(form->FYear->count(), 7); // 2026 .. 2020
  EXPECT_EQ(form->SelectedYear(), 2025);
  EXPECT_EQ(form->StatusText(), u"Przelicz dział XI z kart ewidencji i pobierz sprawozdania z BDO.");
  EXPECT_EQ(form->FSumLabel->text(), u"Brak odpadów - przelicz dział XI z kart ewidencji roku.");
  EXPECT_EQ(form->FEupLabel->text(), u"Miejsce: Zakład główny Polna 1, 00-001 Warszawa");
  EXPECT_TRUE(form->FRecalcButton->isEnabled());
  for (QPushButton* button : {form->ReportTab()->FNewButton, form->ReportTab()->FFillButton,
                              form->ReportTab()->FSubmitButton, form->ReportTab()->FUpoButton})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  EXPECT_FALSE(form->FTeryt->isEnabled());
  form->FLinear->setChecked(true);
  EXPECT_TRUE(form->FTeryt->isEnabled());
  EXPECT_TRUE(Server.Requests().empty());

  // Before 2020 there is no year to choose.
  TfrmBdoReport early(nullptr, Context(), QDate(2019, 5, 1));
  EXPECT_EQ(early.FYear->count(), 0);
  EXPECT_EQ(early.SelectedYear(), 2018);
  TfrmBdoReport first(nullptr, Context(), QDate(2020, 5, 1));
  EXPECT_EQ(first.SelectedYear(), 2020);
}

// Without a date of its own the window takes today from the program's clock,
// as every other window does.
TEST_F(BdoReportForm, TodayComesFromTheProgramsClock) {
  Clock.Set(QDateTime(QDate(2031, 2, 1), QTime(9, 0), Qt::LocalTime));
  TfrmBdoReport form(nullptr, Context());
  EXPECT_EQ(form.FYear->itemText(0), u"2031");
  EXPECT_EQ(form.SelectedYear(), 2030);
}

TEST_F(BdoReportForm, AYearGoesFromTheCardsToTheReceipt) {
  AddYear();
  const auto form = Open();
  ASSERT_TRUE(form->Recalculate());
  EXPECT_EQ(form->StatusText(), u"Dział XI za 2025 r.: kart ewidencji 3, odpadów 3.");
  const QList<TBdoReportLine>& lines = form->Lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].WasteCode, u"15 01 02");
  EXPECT_TRUE(lines[0].InInstallation);
  EXPECT_EQ(lines[0].WasteCodeDescription, u"Opakowania z tworzyw sztucznych"); // from the local catalogue
  EXPECT_FALSE(lines[1].InInstallation);
  EXPECT_EQ(lines[2].WasteCode, u"20 03 01");
  EXPECT_EQ(lines[2].WasteCodeId, 200301); // not in the catalogue: the card's id
  EXPECT_EQ(lines[2].Stream, bwsMunicipalGroup20);
  EXPECT_EQ(form->FSumLabel->text(),
            u"Odpady wytworzone w instalacji: 1,5000 Mg, poza instalacją: 3,2500 Mg.");
  EXPECT_EQ(TAppCodeForm::GetGridValue(form->FLineView, 2, 5).toString(), u"Odpady komunalne (grupa 20)");

  // The user's stream of one line.
  ASSERT_TRUE(form->SelectLine(1));
  form->FStream->setCurrentIndex(2);
  EXPECT_EQ(form->Lines()[1].Stream, bwsMunicipalOther);
  EXPECT_EQ(TAppCodeForm::GetGridValue(form->FLineView, 1, 5).toString(),
            u"Ze strumienia odpadów komunalnych, inne niż z grupy 20");

  CreateReport(*form);
  EXPECT_EQ(form->StatusText(), u"Utworzono sprawozdanie w BDO (wersja robocza). Wypełnij działy I i XI.");
  ASSERT_EQ(form->Reports().size(), 1);
  const std::string id = form->Reports()[0].ReportId.toStdString();
  EXPECT_EQ(Reports.Report(id).OfficeId, FakeGuid(2, 0x75));
  EXPECT_EQ(form->SelectedReportIndex(), 0);
  EXPECT_TRUE(form->ReportTab()->FFillButton->isEnabled());
  EXPECT_FALSE(form->ReportTab()->FUpoButton->isEnabled());

  form->FPkd->setText(QStringLiteral("56.10.a; 47.11.Z"));
  ASSERT_TRUE(form->FillReport()) << form->StatusText().toStdString();
  EXPECT_EQ(form->StatusText(),
            u"Wypełniono działy I i XI sprawozdania w BDO (odpadów: 3). Sprawdź sprawozdanie i złóż je.");
  EXPECT_FALSE(form->StatusIsError());
  const TFakeBdoReport filled = Reports.Report(id);
  ASSERT_EQ(filled.Section1.size(), 1u);
  EXPECT_EQ(filled.Section1[0]["pkdIds"], TFakeJson::array({5610, 4711}));
  ASSERT_EQ(filled.Section11.size(), 1u);
  EXPECT_EQ(filled.Section11[0]["inInstallation"].size(), 1u);
  EXPECT_EQ(filled.Section11[0]["outsideInstallation"].size(), 2u);
  EXPECT_EQ(Repo->GetSettings(Company.Id).ReportPkd, u"56.10.A, 47.11.Z");

  ASSERT_TRUE(form->SubmitReport());
  ASSERT_EQ(Asked.size(), 1);
  EXPECT_EQ(Asked[0],
            u"Złożyć sprawozdanie o wytwarzanych odpadach za 2025 r. w BDO? Po złożeniu sprawozdanie "
            u"trafi do urzędu (Urząd Marszałkowski Województwa Małopolskiego) - zmiany tylko przez "
            u"korektę.");
  EXPECT_EQ(form->StatusText(), u"Złożono sprawozdanie w BDO. Pobierz UPO, gdy BDO je wystawi.");
  EXPECT_EQ(form->Reports()[0].Status, brsSubmitted);
  EXPECT_FALSE(form->ReportTab()->FSubmitButton->isEnabled());
  EXPECT_TRUE(form->ReportTab()->FUpoButton->isEnabled());

  TFakeShell shell;
  ASSERT_TRUE(form->DownloadUpo()) << form->StatusText().toStdString();
  ASSERT_EQ(shell.Opened.size(), 1);
  EXPECT_EQ(QFileInfo(shell.Opened[0]).fileName(), QStringLiteral("UPO sprawozdanie BDO 2025 ") +
                                                       PrintoutFileName(form->Reports()[0].BusinessId) +
                                                       QStringLiteral(".pdf"));
}

TEST_F(BdoReportForm, AnIncompleteListOfTheYearBlocksTheFill) {
  AddYear();
  const TFakeJson card{{"KeoId", FakeGuid(99, 0x6b)}, {"Year", 2025}, {"WasteCode", "15 01 02"}};
  struct TCase {
    const char* Name;
    std::function<void()> Script;
    const char16_t* List;
  } cases[] = {
      {"cards not an object",
       [&] { Server.Expect("POST", KeoSearch, TFakeHttpAnswer::Json(200, TFakeJson::array()).Odd()); },
       u"Lista kart ewidencji odpadów za 2025 r."},
      {"cards at the page cap",
       [&] {
         for (int page = 1; page <= BdoMaxPages; ++page)
           Server.Expect(
               "POST", KeoSearch,
               FakeContractAnswer("POST", KeoSearch, TFakeJson{{"Items", {card}}, {"HasNextPage", true}}));
       },
       u"Lista kart ewidencji odpadów za 2025 r."},
      {"entries not an object",
       [&] { Server.Expect("POST", GeneratedSearch, TFakeHttpAnswer::Json(200, "brak").Odd()); },
       u"Lista wpisów „Wytworzone” karty ewidencji KEO/2025/"},
      {"cards page with items of another type",
       [&] {
         Server.Expect(
             "POST", KeoSearch,
             TFakeHttpAnswer::Json(200, FakeWithRequired("POST", KeoSearch, {{"Items", "x"}})).Odd());
       },
       u"Lista kart ewidencji odpadów za 2025 r."},
      {"entries without their page",
       [&] { Server.Expect("POST", GeneratedSearch, TFakeHttpAnswer::Json(200, TFakeJson::object()).Odd()); },
       u"Lista wpisów „Wytworzone” karty ewidencji KEO/2025/"},
      {"an entry whose mass the register left out",
       [&] {
         Server.Expect("POST", GeneratedSearch,
                       TFakeHttpAnswer::Json(200, FakeFullAnswer(FakeContractRoute("POST", GeneratedSearch),
                                                                 {{"KeoId", YearIds.back()},
                                                                  {"WasteMassInstallation", nullptr}})));
       },
       u"Lista wpisów „Wytworzone” karty ewidencji KEO/2025/"},
      {"entries page with items of another type",
       [&] {
         Server.Expect(
             "POST", GeneratedSearch,
             TFakeHttpAnswer::Json(200, TFakeJson{{"KeoDto", TFakeJson::object()},
                                                  {"GeneratedKeos", {{"Items", 1}, {"HasNextPage", false}}}})
                 .Odd());
       },
       u"Lista wpisów „Wytworzone” karty ewidencji KEO/2025/"},
      // Pages the contract allows, without the items their count says.
      {"cards page without Items", [&] { FakeVaryPages(Server, "POST", KeoSearch, FirstPageWithoutItems()); },
       u"Lista kart ewidencji odpadów za 2025 r."},
      {"entries page without Items",
       [&] { FakeVaryPages(Server, "POST", GeneratedSearch, FirstPageWithoutItems(), "GeneratedKeos"); },
       u"Lista wpisów „Wytworzone” karty ewidencji KEO/2025/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.StopVarying();
    const auto form = Open();
    CreateReport(*form);
    form->FPkd->setText(QStringLiteral("47.11.Z"));
    ASSERT_TRUE(form->Recalculate());
    ASSERT_EQ(form->Lines().size(), 3);
    c.Script();
    EXPECT_FALSE(form->Recalculate());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(QString::fromUtf16(c.List)))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains(u"jest niepełna")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->Lines().isEmpty());
    EXPECT_FALSE(form->ReportTab()->FFillButton->isEnabled());
    const int writes = FillWrites();
    EXPECT_FALSE(form->FillReport());
    EXPECT_EQ(FillWrites(), writes);
    EXPECT_EQ(Server.PendingExpectations(), 0);
  }
}

// Section XI over every page variant of the year's card list and of a card's
// entry list, each of three pages, under a register counting its pages from
// 1, and over those that tell its pages apart under one counting from 0: the
// lines of every card and entry, or a refusal that says which list is
// incomplete.
TEST_F(BdoReportForm, SectionXiIsComputedFromTheRegistersWholeListsOrRefused) {
  constexpr int Count = 120; // three pages of 50
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  for (int i = 0; i < Count; ++i) {
    const std::string code = QStringLiteral("16 %1 %2")
                                 .arg(1 + i / 50, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 50, 2, 10, QLatin1Char('0'))
                                 .toStdString();
    TBdoKeoGenerated entry;
    entry.KeoId = QString::fromStdString(Cards.AddKeo({{"Year", 2025},
                                                       {"CardNumber", "KEO/2025/" + std::to_string(i)},
                                                       {"WasteCodeId", 160000 + i},
                                                       {"WasteCode", code},
                                                       {"IsWasteGenerating", true}},
                                                      EupId));
    entry.ManufactureDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0));
    entry.InstallationName = QStringLiteral("Linia 1");
    entry.MassExcludingInstallation = 0;
    // The first card's entries fill three pages, each its own part of the line.
    for (int k = 0; k < (i == 0 ? Count : 1); ++k) {
      entry.MassInstallation = 0.001 * (k + 1);
      api->CreateKeoGenerated(entry);
    }
  }
  const struct {
    const char* Name;
    std::string Path;
    const char* Container;
  } lists[] = {{"cards", KeoSearch, ""}, {"entries", GeneratedSearch, "GeneratedKeos"}};
  for (const auto& list : lists) {
    const auto recalculate = [&](const TFakePageVariant& AVariant) {
      Server.StopVarying();
      FakeVaryPages(Server, "POST", list.Path, AVariant, list.Container);
      const auto form = Open();
      form->FRecalcButton->click();
      return ShownLines(*form);
    };
    Server.SetFirstPageIndex(1);
    const TFakeShownList plain = recalculate(TFakePageVariant{});
    ASSERT_EQ(plain.Rows.size(), Count) << plain.Status.toStdString();
    for (const int first : {1, 0}) {
      Server.SetFirstPageIndex(first);
      for (const TFakePageVariant& variant :
           first == 1 ? FakePageVariants(3) : FakeWindowVariantsFromZero(3)) {
        ForgetBdoPageBases();
        EXPECT_EQ(FakeListJudgement(variant, recalculate(variant), plain.Rows), "")
            << list.Name << ", pages from " << first << ", " << variant.Name;
      }
    }
  }
  Server.StopVarying();
}

// A card the register lists twice by id, its count met, is counted once.
TEST_F(BdoReportForm, ACardListedTwiceIsCountedOnce) {
  AddYear();
  const auto form = Open();
  ASSERT_TRUE(form->Recalculate());
  const QStringList plain = LineRows(*form);
  for (const int first : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "pages from " << first);
    Server.SetFirstPageIndex(first);
    Server.VaryAnswers("POST", KeoSearch, [](TFakeHttpAnswer& AAnswer) {
      TFakeJson page = TFakeJson::parse(AAnswer.Body);
      if (!page["Items"].empty())
        page["Items"].push_back(page["Items"][0]);
      AAnswer.Body = page.dump();
    });
    form->FRecalcButton->click();
    EXPECT_EQ(form->StatusText(), u"Dział XI za 2025 r.: kart ewidencji 3, odpadów 3.");
    EXPECT_EQ(LineRows(*form), plain);
    Server.StopVarying();
  }
}

namespace {

// How one read gives a flag of the card's waste and its text.
enum TFlagSent { fsSet, fsSetWithoutText, fsCleared, fsNull, fsLeftOut };

void PutFlag(TFakeJson& AObject, const char* AFlag, const char* AText, TFlagSent ASent, const char* AWords) {
  switch (ASent) {
  case fsSet:
    AObject[AFlag] = true;
    AObject[AText] = AWords;
    break;
  case fsSetWithoutText:
    AObject[AFlag] = true;
    AObject[AText] = nullptr;
    break;
  case fsCleared:
    AObject[AFlag] = false;
    AObject[AText] = nullptr;
    break;
  case fsNull:
    AObject[AFlag] = nullptr;
    AObject[AText] = nullptr;
    break;
  case fsLeftOut:
    AObject.erase(AFlag);
    AObject.erase(AText);
    break;
  }
}

bool Carries(TFlagSent ASent) { return ASent == fsSet || ASent == fsSetWithoutText || ASent == fsCleared; }

// Each flag and text of the card's list item (KEO search) and of the card
// read beside its entries as given.
void SendFlags(TFakeBdoServer& AServer, const char* AFlag, const char* AText, TFlagSent AList,
               TFlagSent ACard) {
  AServer.VaryAnswers("POST", KeoSearch, [=](TFakeHttpAnswer& AAnswer) {
    TFakeJson page = TFakeJson::parse(AAnswer.Body);
    for (TFakeJson& item : page["Items"])
      PutFlag(item, AFlag, AText, AList, "z listy");
    AAnswer.Body = page.dump();
  });
  AServer.VaryAnswers("POST", GeneratedSearch, [=](TFakeHttpAnswer& AAnswer) {
    TFakeJson answer = TFakeJson::parse(AAnswer.Body);
    PutFlag(answer["KeoDto"], AFlag, AText, ACard, "z karty");
    AAnswer.Body = answer.dump();
  });
}

} // namespace

// Section XI takes a card's "ex" and reclassification flags and texts from
// the card read beside its entries, else from its list item; where neither
// carries a flag, or a flag set without its text, the recalculation is
// refused in the error colour, with no line left. The line grid shows them.
TEST_F(BdoReportForm, SectionXiTakesTheWasteFlagsOfTheCardReadOrRefusesWhereNoReadCarriesThem) {
  AddCard(150102, "15 01 02", true, 1.5, 0);
  const struct {
    const char* Flag;
    const char* Text;
    int Column;
    bool TBdoReportLine::*Value;
    QString TBdoReportLine::*Description;
    const char16_t* NoFlag;
    const char16_t* NoText;
  } flags[] = {
      {"WasteCodeExtended", "WasteCodeExtendedDescription", 6, &TBdoReportLine::WasteCodeExtended,
       &TBdoReportLine::WasteCodeExtendedDescription,
       u"BDO nie podało, czy odpad karty ewidencji KEO/2025/15 01 02 ma kod „ex” - działu XI nie "
       u"przeliczono; "
       u"sprawdź kartę w BDO.",
       u"BDO nie podało rodzaju odpadu „ex” karty ewidencji KEO/2025/15 01 02 - działu XI nie przeliczono; "
       u"sprawdź kartę w BDO."},
      {"HazardousWasteReclassification", "HazardousWasteReclassificationDescription", 7,
       &TBdoReportLine::HazardousWasteReclassification,
       &TBdoReportLine::HazardousWasteReclassificationDescription,
       u"BDO nie podało, czy karta ewidencji KEO/2025/15 01 02 dotyczy zmiany statusu odpadów "
       u"niebezpiecznych - działu XI nie przeliczono; sprawdź kartę w BDO.",
       u"BDO nie podało rodzaju odpadu po zmianie statusu karty ewidencji KEO/2025/15 01 02 - działu XI nie "
       u"przeliczono; sprawdź kartę w BDO."},
  };
  const TFlagSent sents[] = {fsSet, fsSetWithoutText, fsCleared, fsNull, fsLeftOut};
  const auto form = Open();
  for (const auto& f : flags)
    for (const TFlagSent list : sents)
      for (const TFlagSent card : sents) {
        SCOPED_TRACE(testing::Message() << f.Flag << ", list " << list << ", card read " << card);
        SendFlags(Server, f.Flag, f.Text, list, card);
        form->FRecalcButton->click();
        const TFlagSent decides = Carries(card) ? card : list;
        const bool value = decides == fsSet || decides == fsSetWithoutText;
        const QString text = card == fsSet   ? QStringLiteral("z karty")
                             : list == fsSet ? QStringLiteral("z listy")
                                             : QString();
        if (!Carries(decides) || (value && text.isEmpty())) {
          EXPECT_EQ(form->StatusText(), QString::fromUtf16(Carries(decides) ? f.NoText : f.NoFlag));
          EXPECT_TRUE(form->StatusIsError());
          EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ErrorTextColor());
          EXPECT_TRUE(form->Lines().isEmpty());
          continue;
        }
        ASSERT_EQ(form->Lines().size(), 1) << form->StatusText().toStdString();
        const TBdoReportLine& line = form->Lines()[0];
        EXPECT_EQ(line.*f.Value, value);
        EXPECT_EQ(line.*f.Description, value ? text : QString());
        EXPECT_EQ(TAppCodeForm::GetGridValue(form->FLineView, 0, f.Column).toString(),
                  value ? QStringLiteral("tak: ") + text : QStringLiteral("nie"));
      }
  Server.StopVarying();
}

// What the register gets: the flags and texts of the card read, where the
// list leaves them out or null.
TEST_F(BdoReportForm, TheFillSendsTheWasteFlagsOfTheCardRead) {
  AddCard(150102, "15 01 02", true, 1.5, 0);
  Server.VaryAnswers("POST", KeoSearch, [](TFakeHttpAnswer& AAnswer) {
    TFakeJson page = TFakeJson::parse(AAnswer.Body);
    for (TFakeJson& item : page["Items"]) {
      PutFlag(item, "WasteCodeExtended", "WasteCodeExtendedDescription", fsNull, "");
      PutFlag(item, "HazardousWasteReclassification", "HazardousWasteReclassificationDescription", fsLeftOut,
              "");
    }
    AAnswer.Body = page.dump();
  });
  Server.VaryAnswers("POST", GeneratedSearch, [](TFakeHttpAnswer& AAnswer) {
    TFakeJson answer = TFakeJson::parse(AAnswer.Body);
    PutFlag(answer["KeoDto"], "WasteCodeExtended", "WasteCodeExtendedDescription", fsSet, "Folia rolnicza");
    PutFlag(answer["KeoDto"], "HazardousWasteReclassification", "HazardousWasteReclassificationDescription",
            fsSet, "Opakowania po oczyszczeniu");
    AAnswer.Body = answer.dump();
  });
  const auto form = Open();
  CreateReport(*form);
  form->FPkd->setText(QStringLiteral("47.11.Z"));
  ASSERT_TRUE(form->Recalculate()) << form->StatusText().toStdString();
  ASSERT_TRUE(form->FillReport()) << form->StatusText().toStdString();
  const TFakeBdoReport filled = Reports.Report(form->Reports()[0].ReportId.toStdString());
  ASSERT_EQ(filled.Section11.size(), 1u);
  ASSERT_EQ(filled.Section11[0]["inInstallation"].size(), 1u);
  const TFakeJson& line = filled.Section11[0]["inInstallation"][0];
  EXPECT_EQ(line["isExCode"], true);
  EXPECT_EQ(line["exCode"], "Folia rolnicza");
  EXPECT_EQ(line["changedOtherTypeToHazardous"], true);
  EXPECT_EQ(line["changedOnOtherType"], "Opakowania po oczyszczeniu");
  Server.StopVarying();
}

// The fill judged by the register's state over every answer of each read it
// goes through (the cards and entries behind section XI, the report list,
// the report's token, the PKD dictionary, sections I and XI as they stand):
// a refill the user commands, and the submission after it, leave the report
// as a plain refill and submission do, or the refill is refused in the error
// colour with nothing written; so too where the register clears what an
// update of section I leaves out.
TEST_F(BdoReportForm, ARefillOverEveryAnswerOfItsReadsEndsAsAPlainRefillOrChangesNothing) {
  AddYear();
  {
    const auto form = Open();
    CreateReport(*form);
  }
  const auto writes = [this] {
    int count = 0;
    for (const TFakeHttpRequest& request : Server.Requests())
      count += request.Method != "GET" && request.Path.find("/WoReport/") != std::string::npos;
    return count;
  };
  // The user's fill in a new window: the reports read (the first focused),
  // section XI computed, the PKD code typed, the fill commanded where the
  // window offers it and, once done, the report submitted.
  struct TFill {
    QString Status;
    bool Error = false;
    bool Offered = false;
    bool Done = false;
  };
  const auto fill = [this](bool ASubmit) {
    const auto form = Open();
    form->ReportTab()->FLoadButton->click();
    form->FRecalcButton->click();
    QTest::keyClick(form->FPkd, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->FPkd, QStringLiteral("47.11.Z"));
    TFill done;
    done.Offered = form->ReportTab()->FFillButton->isEnabled();
    form->ReportTab()->FFillButton->click();
    done.Done = form->StatusText().startsWith(u"Wypełniono działy I i XI");
    if (done.Done && ASubmit)
      form->ReportTab()->FSubmitButton->click();
    done.Status = form->StatusText();
    done.Error = form->StatusIsError();
    return done;
  };
  ASSERT_TRUE(fill(false).Done); // the report holds both sections
  const TFakeBdoReportState saved = Reports.State();
  const TFakeRegisterState before = TFakeRegisterState::Take(&Cards, &Municipal, &Reports);
  const auto restore = [&] { Reports.Edit([&](TFakeBdoReportState& AState) { AState = saved; }); };
  struct TRead {
    const char* Name;
    std::string Method, Path;
    bool InContract;
    TFakeJson Sample = nullptr; // the answer of a plain refill, for a read outside the contract
  };
  TRead reads[] = {
      {"cards", "POST", KeoSearch, true},
      {"entries", "POST", GeneratedSearch, true},
      {"reports", "POST", Rp(BdoReportApiPath::ReportList), false},
      {"token", "POST", Rp(BdoReportApiPath::ExistingReportToken), false},
      {"PKD", "GET", Rp(BdoReportApiPath::PkdSearch), false},
      {"section I", "GET", Rp(BdoReportApiPath::Section1), false},
      {"section XI", "GET", Rp(BdoReportApiPath::Section11), false},
  };
  for (TRead& read : reads)
    if (!read.InContract)
      Server.VaryAnswers(read.Method, read.Path, [&read](TFakeHttpAnswer& AAnswer) {
        read.Sample = TFakeJson::parse(AAnswer.Body, nullptr, false);
      });
  // A plain refill and submission: what every one must come to.
  ASSERT_TRUE(fill(true).Done);
  Server.StopVarying();
  const TFakeRegisterState refilled = TFakeRegisterState::Take(&Cards, &Municipal, &Reports);
  ASSERT_EQ(refilled.Value()["Reports"][0]["Section11"].size(), 1u);
  ASSERT_EQ(refilled.Value()["Reports"][0]["Status"], "Submitted");
  // The same under a register that counts its pages from 0: every list of
  // the refill read whole.
  Server.SetFirstPageIndex(0);
  restore();
  EXPECT_TRUE(fill(true).Done);
  EXPECT_EQ(TFakeRegisterState::Describe(
                refilled.ChangesTo(TFakeRegisterState::Take(&Cards, &Municipal, &Reports))),
            "");
  Server.SetFirstPageIndex(1);
  int tried = 0;
  for (TFakeUpdateMode mode : FakeUpdateModes)
    for (const TRead& read : reads) {
      const auto run = [&](const TFakeAnswerVariant&) {
        restore();
        const TFill done = fill(true);
        const std::string status = done.Status.toStdString();
        const TFakeRegisterState after = TFakeRegisterState::Take(&Cards, &Municipal, &Reports);
        if (done.Done) {
          EXPECT_EQ(TFakeRegisterState::Describe(refilled.ChangesTo(after)), "") << status;
        } else {
          // Refused where the user asked, in the error colour.
          EXPECT_TRUE(!done.Offered || done.Error) << status;
          EXPECT_EQ(TFakeRegisterState::Describe(before.ChangesTo(after)), "") << status;
          EXPECT_EQ(writes(), 0) << status;
        }
      };
      tried += read.InContract
                   ? FakeForEachVariant(Server, mode, read.Name, read.Method, read.Path, run)
                   : FakeForEachVariant(
                         Server, read.Name + std::string(" (") + FakeUpdateModeName(mode) + ")", read.Method,
                         read.Path, FakeVariantsUnder(mode, FakeMemberVariants(read.Sample)), run);
    }
  EXPECT_GT(tried, 100);
}

TEST_F(BdoReportForm, AFillWhoseLocalSaveFailsIsReportedDoneNamingThePkdCodes) {
  AddYear();
  const auto form = Open();
  CreateReport(*form);
  ASSERT_TRUE(form->Recalculate());
  form->FPkd->setText(QStringLiteral("47.11.Z"));
  TDbQuery(*Db, QStringLiteral("CREATE TRIGGER pkd_refused BEFORE UPDATE OF pkd ON bdo_ustawienie "
                               "BEGIN SELECT RAISE(ABORT, 'zapis zablokowany'); END"))
      .ExecSQL();
  EXPECT_TRUE(form->FillReport());
  const QString text = form->StatusText();
  EXPECT_TRUE(
      text.startsWith(u"Wypełniono działy I i XI sprawozdania w BDO (odpadów: 3). Sprawdź sprawozdanie i "
                      u"złóż je. Nie zapisano kodów PKD w programie: "))
      << text.toStdString();
  EXPECT_TRUE(text.contains(u"zapis zablokowany")) << text.toStdString();
  EXPECT_EQ(Reports.Report(form->Reports()[0].ReportId.toStdString()).Section11.size(), 1u);
  EXPECT_TRUE(Repo->GetSettings(Company.Id).ReportPkd.isEmpty());
}

TEST_F(BdoReportForm, RefusalsComeBeforeAnyRegisterCall) {
  AddYear();
  {
    // A report that cannot be filled: the check of the report switches to section I.
    const auto form = Open();
    CreateReport(*form);
    ASSERT_TRUE(form->Recalculate());
    form->FPkd->clear();
    form->FTabs->SelectPage(3);
    EXPECT_FALSE(form->FillReport());
    EXPECT_EQ(form->StatusText(),
              u"Podaj kod PKD działalności, w której wytwarzane są odpady (np. 47.11.Z).");
    EXPECT_EQ(form->FTabs->SelectedPage(), form->FTabs->IndexOf(form->FDataTab));
    EXPECT_EQ(FillWrites(), 0);
    // Answering no leaves everything as it was.
    form->ReportTab()->Confirm = BdoFixedConfirm(false);
    EXPECT_FALSE(form->SubmitReport());
    EXPECT_EQ(Reports.Report(form->Reports()[0].ReportId.toStdString()).Status, "Draft");

    // The receipt is a read: with settings no longer complete the reading
    // checks refuse it before the send right is looked at.
    Reports.Edit([&](TFakeBdoReportState& AState) { AState.Reports[0].Status = "Submitted"; });
    ASSERT_TRUE(form->LoadReports());
    TBdoSettings settings = CompleteSettings();
    settings.EupId.clear();
    StoreSettings(settings);
    Server.ClearRequests();
    EXPECT_FALSE(form->DownloadUpo());
    EXPECT_TRUE(form->StatusText().startsWith(u"Uzupełnij ustawienia BDO: "))
        << form->StatusText().toStdString();
    EXPECT_TRUE(Server.Requests().empty());
    StoreSettings(CompleteSettings());
  }
  {
    // Reading without the change rights; creating is refused.
    const auto form = Open(ViewReceiveAccess());
    ASSERT_TRUE(form->LoadOffices());
    EXPECT_FALSE(form->ReportTab()->FNewButton->isEnabled());
    EXPECT_FALSE(form->NewReport());
    EXPECT_EQ(form->StatusText(), u"Nie masz uprawnień do zmian w BDO.");
    EXPECT_TRUE(form->LoadReports());
    EXPECT_EQ(form->StatusText(), u"Sprawozdań za 2025 r. w BDO: 1.");
  }
  {
    // A failed office read says how to go on.
    Server.Expect(
        "GET",
        TFakeBdoReports::ProductPath("/ProductReport/Dictionary/v1/PublicAdministrationUnit/MarshallOffice"),
        TFakeHttpAnswer::Message(500, "Awaria"));
    const auto form = Open();
    EXPECT_FALSE(form->LoadOffices());
    EXPECT_TRUE(form->StatusText().endsWith(
        u" Utwórz sprawozdanie w BDO (wybór urzędu) - program wypełni działy I i XI."))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->Offices().isEmpty());
  }
}

TEST_F(BdoReportForm, AChangeOfYearEmptiesTheLinesAndTheReports) {
  AddYear();
  const auto form = Open();
  ASSERT_TRUE(form->Recalculate());
  ASSERT_TRUE(form->LoadOffices());
  CreateReport(*form);
  form->FYear->setCurrentIndex(0);
  EXPECT_EQ(form->SelectedYear(), 2026);
  EXPECT_TRUE(form->Lines().isEmpty());
  EXPECT_TRUE(form->Reports().isEmpty());
  EXPECT_EQ(form->Offices().size(), 2);
  EXPECT_FALSE(form->ReportTab()->FFillButton->isEnabled());
  ASSERT_TRUE(form->Recalculate());
  EXPECT_EQ(form->StatusText(), u"Dział XI za 2026 r.: kart ewidencji 0, odpadów 0.");
}

} // namespace WASTRIX_TEST_UNIT
