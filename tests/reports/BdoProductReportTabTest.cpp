#include "uAppCodeForm.h"
#include "uBdoProductReportApi.h"
#include "uBdoProductReportTab.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoProductReport.h"
#include "uFakeBdoReports.h"
#include "uFakeShell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

const char* const MultiHint = " Opakowania wielomateriałowe i po środkach niebezpiecznych uzupełnij w BDO.";

TBdoPackagingEntry Entry(TBdoPackagingKind AKind, double AKg) {
  TBdoPackagingEntry entry;
  entry.EntryDate = QDate(2025, 5, 1);
  entry.Kind = AKind;
  entry.MassKg = AKg;
  return entry;
}

// The settlements of 2025 as the packaging window computes them from its records.
TBdoProductReportData Year(const QList<TBdoPackagingEntry>& AEntries, int ABagsIssued) {
  TBdoProductReportData data;
  data.YearSettings.Year = 2025;
  data.Settlement = SettlePackaging(2025, AEntries, {}, StatutoryPackagingRates(), data.YearSettings);
  data.BagSettlement.Year = 2025;
  data.BagSettlement.Purchased = {0, ABagsIssued, 0};
  data.BagSettlement.Issued = {0, ABagsIssued, 0};
  return data;
}

class BdoProductReportTab : public TBdoWindowFixture {
protected:
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Offices.Edit([](TFakeBdoReportState& AState) {
      AState.Offices = TFakeJson::array({TFakeJson{
          {"Id", FakeGuid(1, 0x75)}, {"OfficeName", "Urząd Marszałkowski Województwa Mazowieckiego"}}});
    });
    Products.Edit([](TFakeBdoProductReportState& AState) { AState.CompanyId = OwnCompanyId; });
    Form = std::make_unique<TAppCodeForm>(nullptr, QStringLiteral("Opakowania"), QString());
    TAppLayoutGroup* tabs = Form->AddGroup(Form->Body(), QString(), ldTabbed);
    Form->AddGroup(tabs, QStringLiteral("Opakowania"), ldVertical);
    Tab = new TBdoProductReportTab(Form.get(), tabs, Context());
    Tab->Year = [] { return 2025; };
    Tab->Confirm = BdoFixedConfirm(true, &Asked);
    Tab->Recompute = [this] {
      ++Recomputed;
      return Stored;
    };
    Tab->ShowEntries = [this] { ++EntriesShown; };
    Tab->ClearReports();
  }

  // A new report of the window's settlements, focused.
  std::string Create(const TBdoProductReportData& AData) {
    Stored = AData;
    Tab->SetSettlements(AData);
    EXPECT_TRUE(Tab->LoadOffices());
    EXPECT_TRUE(Tab->NewReport()) << Form->StatusText().toStdString();
    EXPECT_EQ(Form->StatusText(),
              u"Utworzono sprawozdanie produktowe w BDO (wersja robocza). Wypełnij dział I i II.");
    return Tab->Reports().value(Tab->SelectedReportIndex()).ReportId.toStdString();
  }

  TFakeBdoReports Offices{Server};
  TFakeBdoProductReports Products{Server};
  std::unique_ptr<TAppCodeForm> Form;
  TBdoProductReportTab* Tab = nullptr;
  TBdoProductReportData Stored;
  QStringList Asked;
  int Recomputed = 0;
  int EntriesShown = 0;
};

} // namespace

TEST_F(BdoProductReportTab, APackagingYearIsFilledSubmittedAndItsReceiptOpened) {
  const std::string id = Create(Year({Entry(bpkPlastic, 1200), Entry(bpkMulti, 40)}, 0));
  EXPECT_EQ(Products.Report(id).CompanyTypes, (std::vector<std::string>{"IntroducingPackagedProducts"}));
  EXPECT_EQ(Products.Report(id).Year, 2025);
  EXPECT_TRUE(Tab->FFillButton->isEnabled());

  ASSERT_TRUE(Tab->FillReport()) << Form->StatusText().toStdString();
  EXPECT_EQ(Recomputed, 1);
  const QString text = Form->StatusText();
  EXPECT_TRUE(
      text.startsWith(u"Wypełniono dział I i II sprawozdania w BDO: opakowania - Wypełniono wierszy: "))
      << text.toStdString();
  EXPECT_FALSE(text.contains(u"Torby"));
  EXPECT_TRUE(
      text.endsWith(QString::fromUtf8(MultiHint) + QStringLiteral(" Sprawdź sprawozdanie i złóż je.")))
      << text.toStdString();

  ASSERT_TRUE(Tab->SubmitReport());
  ASSERT_EQ(Asked.size(), 1);
  EXPECT_EQ(Asked[0],
            u"Złożyć sprawozdanie produktowe za 2025 r. w BDO? Po złożeniu sprawozdanie trafi do urzędu "
            u"(Urząd Marszałkowski Województwa Mazowieckiego) - zmiany tylko przez korektę.");
  EXPECT_EQ(Products.Report(id).Status, "Submitted");
  EXPECT_EQ(Form->StatusText(), u"Złożono sprawozdanie w BDO. Pobierz UPO, gdy BDO je wystawi.");
  ASSERT_TRUE(Tab->FUpoButton->isEnabled());

  TFakeShell shell;
  ASSERT_TRUE(Tab->DownloadUpo()) << Form->StatusText().toStdString();
  ASSERT_EQ(shell.Opened.size(), 1);
  EXPECT_EQ(QFileInfo(shell.Opened[0]).fileName(), QStringLiteral("UPO sprawozdanie produktowe BDO 2025 ") +
                                                       PrintoutFileName(Tab->Reports()[0].BusinessId) +
                                                       QStringLiteral(".pdf"));
}

TEST_F(BdoProductReportTab, TheCompanyTypesAndTheFilledTablesFollowTheYearsData) {
  struct TCase {
    const char* Name;
    TBdoProductReportData Data;
    std::vector<std::string> Types;
    bool Packaging, Bags;
  } cases[] = {
      {"bags only", Year({}, 300), {"OfferingPlasticBags"}, false, true},
      {"both",
       Year({Entry(bpkPaper, 500)}, 300),
       {"IntroducingPackagedProducts", "OfferingPlasticBags"},
       true,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string id = Create(c.Data);
    EXPECT_EQ(Products.Report(id).CompanyTypes, c.Types);
    ASSERT_TRUE(Tab->FillReport()) << Form->StatusText().toStdString();
    const QString text = Form->StatusText();
    EXPECT_EQ(text.contains(u" opakowania - Wypełniono wierszy: "), c.Packaging) << text.toStdString();
    EXPECT_EQ(text.contains(u" Torby (tabela 4) - Wypełniono wierszy: "), c.Bags) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8(MultiHint)));
    EXPECT_TRUE(text.endsWith(u" Sprawdź sprawozdanie i złóż je."));
  }
}

TEST_F(BdoProductReportTab, TheFillTakesTheRecordsAsTheDatabaseHoldsThemAtThatMoment) {
  // Nothing in the records: a new report still declares packaging, and
  // the fill is refused with the entries brought to the front.
  const std::string id = Create(TBdoProductReportData());
  EXPECT_EQ(Products.Report(id).CompanyTypes, (std::vector<std::string>{"IntroducingPackagedProducts"}));
  EXPECT_FALSE(Tab->FFillButton->isEnabled());
  Server.ClearRequests();
  EXPECT_FALSE(Tab->FillReport());
  EXPECT_EQ(Form->StatusText(), u"Brak opakowań i toreb w ewidencji za 2025 r. - uzupełnij ewidencję.");
  EXPECT_EQ(EntriesShown, 1);
  EXPECT_TRUE(Server.Requests().empty());

  // Another user stores packaging meanwhile: the fill computes again and sends it.
  Stored = Year({Entry(bpkPlastic, 800)}, 0);
  ASSERT_TRUE(Tab->FillReport()) << Form->StatusText().toStdString();
  EXPECT_TRUE(Form->StatusText().contains(u" opakowania - "));
  EXPECT_TRUE(Tab->FFillButton->isEnabled());

  // A submitted report is not filled again.
  ASSERT_TRUE(Tab->SubmitReport());
  EXPECT_FALSE(Tab->FillReport());
}

// The bags fail after the packaging tables were written: the status line says
// both, as an error; bags alone failing say only their error.
TEST_F(BdoProductReportTab, AFillWhoseBagsFailAfterThePackagingSaysWhatWasWrittenAndWhatFailed) {
  struct TCase {
    const char* Name;
    TBdoProductReportData Data;
    bool Packaging;
  } cases[] = {
      {"both", Year({Entry(bpkPaper, 500)}, 300), true},
      {"bags only", Year({}, 300), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string id = Create(c.Data);
    // The register has lost table 4 of this report.
    Products.Edit([&](TFakeBdoProductReportState& AState) {
      AState.Find(id)->Tables.erase(BdoProductReportApiPath::Table4);
    });
    Server.ClearRequests();
    EXPECT_FALSE(Tab->FillReport());
    EXPECT_TRUE(Form->StatusIsError());
    const QString text = Form->StatusText();
    EXPECT_TRUE(text.contains(u"Nie znaleziono tabeli.")) << text.toStdString();
    EXPECT_EQ(Server.RequestsTo("PUT", TFakeBdoProductReports::Path(BdoProductReportApiPath::Table2)).size(),
              c.Packaging ? 1u : 0u);
    EXPECT_EQ(
        text.startsWith(u"Wypełniono dział I i II sprawozdania w BDO: opakowania - Wypełniono wierszy: "),
        c.Packaging)
        << text.toStdString();
    EXPECT_EQ(text.contains(u" Nie wypełniono toreb (tabela 4): "), c.Packaging) << text.toStdString();
    EXPECT_EQ(text.endsWith(u" Wypełnij sprawozdanie ponownie."), c.Packaging) << text.toStdString();
  }
}

} // namespace WASTRIX_TEST_UNIT
