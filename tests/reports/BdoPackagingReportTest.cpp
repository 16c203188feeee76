/*
 * Takes the packaging window through a product report in BDO, with fake services answering on the
 * fixture's local server. Records entered in the window flow through its reload into the
 * settlement and the report tab; the commands then turn them into requests, whose bodies are
 * compared with the expected JSON. A report can be created after the offices are loaded and the
 * contact data typed, then filled and submitted. Clearing the recorded requests before a command
 * leaves just that command's traffic to check. The second test changes the year's settings behind
 * the open window and expects the fill to send the new state.
 */
#include "uAppGridSearch.h"
#include "uBdoPackagingForm.h"
#include "uBdoProductReportApi.h"
#include "uBdoProductReportTab.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoProductReport.h"
#include "uFakeBdoReports.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoPackagingReport : public TBdoWindowFixture {
protected:
  // The base set-up runs first, then the fakes get their data: one office to choose from, and the
  // company whose id the report requests have to carry.
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    Offices.Edit([this](TFakeBdoReportState& AState) {
      AState.Offices = TFakeJson::array(
          {TFakeJson{{"Id", OfficeId}, {"OfficeName", "Urząd Marszałkowski Województwa Mazowieckiego"}}});
    });
    Products.Edit([](TFakeBdoProductReportState& AState) { AState.CompanyId = OwnCompanyId; });
  }

  // Returns the bodies of the matching requests. Comparing the whole list therefore also checks
  // how many requests were sent.
  std::vector<std::string> Bodies(const char* AMethod, const char* APath) const {
    std::vector<std::string> out;
    for (const TFakeHttpRequest& request : Server.RequestsTo(AMethod, TFakeBdoProductReports::Path(APath)))
      out.push_back(request.Body);
    return out;
  }

  const std::string OfficeId = FakeGuid(1, 0x75);
  // Both fakes take the server by reference. It belongs to the base class, so it is constructed
  // before them and destroyed after them.
  TFakeBdoReports Offices{Server};
  TFakeBdoProductReports Products{Server};
};

} // namespace

TEST_F(BdoPackagingReport, TheWindowsRecordsAreReportedFromItsReportTabs) {
  // Today is 10 March 2026: the window opens on 2025.
  const auto form = std::make_unique<TfrmBdoPackaging>(nullptr, Context(), Today);
  TBdoProductReportTab* tab = form->ReportTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(form->FBdoTab, tab->FListTab);
  EXPECT_EQ(form->FTabs->IndexOf(tab->FListTab), 8);
  EXPECT_EQ(form->FTabs->IndexOf(tab->FNewTab), 9);
  EXPECT_TRUE(form->FGridSearch->HasView(tab->FReportView));
  // There is no report in the list yet, so there is nothing that could be filled.
  EXPECT_FALSE(tab->FFillButton->isEnabled());

  // Records added through the window reach the tab with the reload.
  form->EntryEditor = [&](TBdoPackagingEntry& AEntry) {
    // The hook leaves the proposed date as it is. It falls in the selected year 2025, so the mass
    // counts in that year's settlement.
    AEntry.MassKg = 1200;
    form->Packaging()->SaveEntry(AEntry, Q("jan"));
    return true;
  };
  form->BagEditor = [&](TBdoBagEntry& AEntry) {
    AEntry.Count = 300;
    form->Packaging()->SaveBagEntry(AEntry, Q("jan"));
    return true;
  };
  ASSERT_TRUE(form->AddEntry());
  ASSERT_TRUE(form->AddBag());
  EXPECT_EQ(PackagingSettlementLine(tab->Data().Settlement, bpkPlastic).MassYear, 1200);
  EXPECT_EQ(tab->Data().BagSettlement.Issued[bbkLight], 300);

  // A new report of both kinds, as typed in the window.
  ASSERT_TRUE(form->LoadOffices()) << form->StatusText().toStdString();
  // The spaces around the address are intended: the request below has to carry it trimmed.
  tab->FEmail->setText(Q(" biuro@alfa.pl "));
  tab->FPhone->setText(Q("22 123 45 67"));
  Server.ClearRequests();
  ASSERT_TRUE(form->NewReport()) << form->StatusText().toStdString();
  // One packaging entry and one bag entry make both company types appear. The text is compared as
  // it stands, so the order of the JSON keys matters too.
  EXPECT_EQ(
      Bodies("POST", BdoProductReportApiPath::NewReportToken),
      std::vector<std::string>{std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
                               R"(","Year":2025,"PublicAdministrationUnitId":")" + OfficeId +
                               R"(","CompanyId":")" + OwnCompanyId +
                               R"(","BusinessEmail":"biuro@alfa.pl","BusinessPhone":"22 123 45 67",)"
                               R"("CompanyTypes":["IntroducingPackagedProducts","OfferingPlasticBags"]})"});
  ASSERT_EQ(form->Reports().size(), 1);
  ASSERT_EQ(form->SelectedReportIndex(), 0);
  const std::string id = form->Reports()[0].ReportId.toStdString();
  EXPECT_TRUE(tab->FFillButton->isEnabled());

  // Another user stores paper meanwhile: the fill settles the year again.
  TBdoPackagingEntry paper;
  paper.CompanyId = Company.Id;
  paper.EntryDate = QDate(2025, 6, 1);
  paper.Kind = bpkPaper;
  paper.MassKg = 500;
  // Stored past the window and without a reload, so the 500 kg can reach the settlement just
  // through the fill itself.
  TBdoPackagingRepository(Repo.get()).SaveEntry(paper, Q("ewa"));
  Server.ClearRequests();
  ASSERT_TRUE(form->FillReport()) << form->StatusText().toStdString();
  EXPECT_EQ(PackagingSettlementLine(form->Settlement(), bpkPaper).MassYear, 500);
  const TFakeBdoProductReport filled = Products.Report(id);
  const TFakeJson& table2 = filled.Tables.at(BdoProductReportApiPath::Table2)["Items"];
  // The tables take tonnes while the entries hold kilograms: 1200 kg become 1.2 and 500 kg become
  // 0.5.
  EXPECT_DOUBLE_EQ(table2[0]["Data"]["TotalMass"].get<double>(), 1.2);
  EXPECT_DOUBLE_EQ(table2[1]["Data"]["TotalMass"].get<double>(), 0.5);
  // The 300 light bags go to Count30 of section 4.2. Sections 4.1 and 4.2 are marked as applying,
  // which gives the 2 filled rows named in the status; 4.3 goes back unmarked.
  EXPECT_EQ(Bodies("PUT", BdoProductReportApiPath::Table4),
            std::vector<std::string>{
                R"({"Items":[{"SectionCode":"4.1","Count15":0,"Count30":0,"CountOthers":0,"SectionIs":true},)"
                R"({"SectionCode":"4.2","Count15":0,"Count30":300,"CountOthers":0,"SectionIs":true},)"
                R"({"Count15":0,"Count30":0,"CountOthers":0,"SectionCode":"4.3","SectionIs":false}]})"});
  const QString text = form->StatusText();
  EXPECT_TRUE(
      text.startsWith(u"Wypełniono dział I i II sprawozdania w BDO: opakowania - Wypełniono wierszy: "))
      << text.toStdString();
  EXPECT_TRUE(text.contains(u" Torby (tabela 4) - Wypełniono wierszy: 2.")) << text.toStdString();

  // Submitted after the window's own question.
  QStringList asked;
  form->Confirm = BdoFixedConfirm(true, &asked);
  ASSERT_TRUE(form->SubmitReport()) << form->StatusText().toStdString();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith(u"Złożyć sprawozdanie produktowe za 2025 r. w BDO?"));
  // The fake service and the window's own list are checked separately, because the list has to
  // follow the submission without a new LoadReports.
  EXPECT_EQ(Products.Report(id).Status, "Submitted");
  EXPECT_EQ(form->Reports()[0].Status, brsSubmitted);
  EXPECT_EQ(form->StatusText(), u"Złożono sprawozdanie w BDO. Pobierz UPO, gdy BDO je wystawi.");
  EXPECT_TRUE(tab->FUpoButton->isEnabled());
  EXPECT_FALSE(tab->FFillButton->isEnabled());
  EXPECT_FALSE(tab->FSubmitButton->isEnabled());
  // The call passes by the disabled button: a submitted report is refused by the command as well.
  EXPECT_FALSE(form->FillReport());

  // Another year: the list goes, the offices stay; a year without records
  // is not filled and the entries come to the front.
  form->FYear->setCurrentIndex(form->FYear->findText(Q("2024")));
  EXPECT_TRUE(form->Reports().isEmpty());
  EXPECT_EQ(TAppCodeForm::GridRowCount(tab->FReportView), 0);
  EXPECT_EQ(form->Offices().size(), 1);
  Products.AddReport(2024);
  ASSERT_TRUE(form->LoadReports());
  EXPECT_EQ(form->StatusText(), u"Sprawozdań produktowych za 2024 r. w BDO: 1.");
  ASSERT_EQ(form->SelectedReportIndex(), 0);
  // The 2024 report can be submitted but not filled, since the window has no packaging or bags for
  // that year.
  EXPECT_FALSE(tab->FFillButton->isEnabled());
  EXPECT_TRUE(tab->FSubmitButton->isEnabled());
  // Brings the report page to the front, so that the jump to the entries after the refused fill
  // can be seen.
  form->FTabs->SelectPage(form->FTabs->IndexOf(form->FBdoTab));
  Server.ClearRequests();
  EXPECT_FALSE(form->FillReport());
  EXPECT_EQ(form->StatusText(), u"Brak opakowań i toreb w ewidencji za 2024 r. - uzupełnij ewidencję.");
  EXPECT_EQ(form->FTabs->SelectedPage(), form->FTabs->IndexOf(form->FEntriesTab));
  // The refusal comes before any traffic, so the report in BDO is not overwritten with empty
  // tables.
  EXPECT_TRUE(Server.Requests().empty());
}

// Another workstation hands the campaigns to a recovery organisation after
// the window read the year: the fill sends table 8.1 as the database holds
// the year then, the minimum and the own campaigns alike.
TEST_F(BdoPackagingReport, TheFillReadsTheYearsSettingsAgainWithTheEntries) {
  // This repository plays the other workstation: it writes to the same database but tells the open
  // window nothing.
  TBdoPackagingRepository packaging(Repo.get());
  TBdoPackagingYear settings;
  settings.CompanyId = Company.Id;
  settings.Year = 2025;
  settings.NetValue = 200000;
  settings.CampaignOwn = 150;
  settings.CampaignDescription = Q("Ulotki w sklepach");
  packaging.SaveYear(settings, Q("jan"));
  TBdoPackagingEntry plastic;
  plastic.CompanyId = Company.Id;
  plastic.EntryDate = QDate(2025, 4, 1);
  plastic.Kind = bpkPlastic;
  plastic.MassKg = 1200;
  packaging.SaveEntry(plastic, Q("jan"));

  const auto form = std::make_unique<TfrmBdoPackaging>(nullptr, Context(), Today);
  ASSERT_EQ(form->SelectedYear(), 2025);
  // Proves that the window had read the old state, with 150 of own campaigns, before the settings
  // change.
  EXPECT_EQ(form->YearSettings().CampaignOwn, 150);
  ASSERT_TRUE(form->LoadOffices()) << form->StatusText().toStdString();
  form->ReportTab()->FEmail->setText(Q("biuro@alfa.pl"));
  form->ReportTab()->FPhone->setText(Q("22 123 45 67"));
  ASSERT_TRUE(form->NewReport()) << form->StatusText().toStdString();
  ASSERT_EQ(form->SelectedReportIndex(), 0);

  // The net value of 200000 and the 150 stay in the record. Just the organisation and its campaign
  // flag are new, so the zeros below have to come from the flag and not from missing amounts.
  settings.Organization = Q("Rekopol Organizacja Odzysku");
  settings.OrganizationCampaigns = true;
  packaging.SaveYear(settings, Q("ewa"));
  Server.ClearRequests();
  ASSERT_TRUE(form->FillReport()) << form->StatusText().toStdString();
  const std::vector<std::string> bodies = Bodies("PUT", BdoProductReportApiPath::Table81);
  // Has to stop the test when no request was sent, because the next line reads the first body.
  ASSERT_EQ(bodies.size(), 1u);
  const TFakeJson row = TFakeJson::parse(bodies[0])["Items"][0];
  // The organisation runs the campaigns now, so the amounts are sent as 0, the description as null
  // and the section as not applying.
  EXPECT_EQ(row["Funds1"].get<double>(), 0);
  EXPECT_EQ(row["Funds2"].get<double>(), 0);
  EXPECT_EQ(row["Funds3"].get<double>(), 0);
  EXPECT_TRUE(row["Desc"].is_null());
  EXPECT_FALSE(row["SectionIs"].get<bool>());
  // The tab's data holds the new name, so the fill refreshed the settings in the window too and
  // not just in the request.
  EXPECT_EQ(form->ReportTab()->Data().YearSettings.Organization, u"Rekopol Organizacja Odzysku");
}

} // namespace WASTRIX_TEST_UNIT
