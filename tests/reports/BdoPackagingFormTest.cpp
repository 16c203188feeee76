/*
 * Drives the packaging window and its entry dialog against the fixture's database, without a user.
 * The tests call the window's commands, and its records come either from a scripted modal dialog,
 * from an editor hook that stands in for the dialog, or from a repository that writes past the
 * window. Afterwards they compare status text, grids, buttons and stored rows. A row written past
 * an open window needs a reload before the window shows it. Modal steps and hooks have to be set
 * before the command that uses them, and the tests that type keys need a shown, active window
 * first.
 */
#include "uBdoPackagingEntryForm.h"
#include "uBdoPackagingForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uBdoYears.h"
#include "uDbTestKit.h"
#include "uModalKit.h"

#include "uAppCheckList.h"
#include "uAppClock.h"
#include "uAppDateText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoPackagingForm : public TBdoWindowFixture {
protected:
  // An invalid date, which is the default, stands for the fixture's Today. That day lies in the
  // first quarter of 2026, so a window opened without a date starts on 2025.
  std::unique_ptr<TfrmBdoPackaging> Open(const TBdoAccess& AAccess = FullAccess(),
                                         const QDate& AToday = QDate()) {
    return std::make_unique<TfrmBdoPackaging>(nullptr, Context(AAccess), AToday.isValid() ? AToday : Today);
  }

  // Kind and Direction stay at the record's own defaults, plastic and introduced. The settlement
  // test relies on this when it stores an exported entry that has to count against plastic.
  TBdoPackagingEntry Entry(const QDate& ADate, double AMass) const {
    TBdoPackagingEntry entry;
    entry.CompanyId = Company.Id;
    entry.EntryDate = ADate;
    entry.MassKg = AMass;
    return entry;
  }

  // Saves a copy through a repository of its own, so the caller's record keeps its values and an
  // open window does not take part. Call LoadYear or RecalculateClick afterwards to see the row
  // there.
  void Store(TBdoPackagingEntry AEntry) {
    TBdoPackagingRepository packaging(Repo.get());
    packaging.SaveEntry(AEntry, Q("jan"));
  }

  static int Rows(TAppGridView* AView) { return TAppCodeForm::GridRowCount(AView); }
};

// Takes the access by value, so the caller's rights stay whole and just the returned copy lacks
// the permission in its Bdo set.
TBdoAccess Without(TBdoAccess AAccess, TUserPermission APermission) {
  AAccess.Bdo.Exclude(APermission);
  return AAccess;
}

} // namespace

// On 10 February 2026 the list holds 2020 to 2026, seven items, with 2025 selected; from 1 April
// the current year is selected. In January 2020 the year before would be 2019, which is not in the
// list, so 2020 stays selected. In 2019 the list is empty and SelectedYear still has to give a
// usable year, the one of the passed date.
TEST_F(BdoPackagingForm, TheYearListEndsIn2020AndTheFirstQuarterSelectsTheYearBefore) {
  const struct {
    QDate Today;
    int Items;
    QString Selected;
    int Year;
  } cases[] = {
      {QDate(2026, 2, 10), 7, Q("2025"), 2025},
      {QDate(2026, 4, 1), 7, Q("2026"), 2026},
      {QDate(2020, 1, 15), 1, Q("2020"), 2020},
      {QDate(2019, 6, 1), 0, QString(), 2019},
  };
  for (const auto& c : cases) {
    const auto form = Open(FullAccess(), c.Today);
    EXPECT_EQ(form->FYear->count(), c.Items);
    EXPECT_EQ(form->FYear->currentText(), c.Selected);
    EXPECT_EQ(form->SelectedYear(), c.Year);
    EXPECT_EQ(form->YearSettings().Year, c.Year);
    EXPECT_EQ(form->windowTitle().startsWith(Q("BDO - opakowania i torby na zakupy")), true);
  }
  const auto form = Open();
  // 2015 is not in the list, so the combo is left without a selection. SelectedYear then falls
  // back to the year of Today, 2026, and not to 2025, on which the window opened.
  form->SetYear(2015);
  EXPECT_EQ(form->FYear->currentIndex(), -1);
  EXPECT_EQ(form->SelectedYear(), 2026);
}

TEST_F(BdoPackagingForm, AnEmptyYearShowsItsSummariesAndFourQuarters) {
  const auto form = Open();
  form->SetYear(2024);
  EXPECT_EQ(form->FEntryList->Sum->text(), Q("Brak wpisów ewidencji w 2024 r."));
  EXPECT_EQ(
      form->FRecyclingList->Sum->text(),
      Q("Masa poddana recyklingowi w 2024 r.: %1. Recykling liczy się do poziomu, gdy obowiązek wykonujesz "
        "samodzielnie (bez organizacji odzysku).")
          .arg(FormatKg(0, true)));
  EXPECT_EQ(form->FBagList->Sum->text(), Q("Brak wpisów ewidencji toreb w 2024 r."));
  EXPECT_EQ(form->FSettlementSum->text(), Q("Brak opakowań w ewidencji za 2024 r. i rok poprzedni."));
  EXPECT_EQ(Rows(form->FQuarterView), 4);
  // The grid has one row more than the settlement has lines: the last one is the total over the
  // packaging kinds.
  EXPECT_EQ(Rows(form->FLineView), form->Settlement().Lines.size() + 1);
  // Rates are not records of the year, so their grid is filled even for a year without entries.
  EXPECT_GT(Rows(form->FRateList->View), 0);
  EXPECT_EQ(
      form->StatusText(),
      Q("Wpisz opakowania wprowadzone w roku i dokumenty DPR; rozliczenie i sprawozdanie - na kolejnych "
        "zakładkach."));
}

TEST_F(BdoPackagingForm, EntriesAddedEditedAndDeletedGiveTheSettlementOfTheYear) {
  const auto form = Open();
  form->SetYear(2024);
  // Added through the entry dialog.
  TestKit::TModalScript script;
  // Both steps are queued before the commands, because a modal dialog holds the calling code until
  // it closes. They run in the order of the openings: the first for AddEntry, the second for
  // AddRecycling. A failed ASSERT leaves just the lambda, not the test.
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoPackagingEntry*>(AModal);
    ASSERT_NE(dialog, nullptr);
    // 2024 is not the current year, so the dialog proposes its last day. A date outside the
    // selected year would keep the new row out of the list that the test checks next.
    EXPECT_EQ(dialog->DateEdit()->Date(), QDate(2024, 12, 31));
    EXPECT_EQ(dialog->SelectedKind(), bpkPlastic);
    dialog->MassEdit()->SetValue(1000);
    dialog->SaveButton()->click();
  });
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoPackagingEntry*>(AModal);
    ASSERT_NE(dialog, nullptr);
    dialog->NumberEdit()->setText(Q("DPR/7"));
    dialog->MassEdit()->SetValue(300);
    dialog->SaveButton()->click();
  });
  ASSERT_TRUE(form->AddEntry());
  EXPECT_EQ(form->StatusText(), Q("Dodano wpis ewidencji: Tworzywa sztuczne, %1.").arg(FormatKg(1000, true)));
  ASSERT_TRUE(form->AddRecycling());
  EXPECT_EQ(form->StatusText(), Q("Dodano dokument DPR/7."));
  // No step may be left over; otherwise one of the two commands returned without opening its
  // dialog.
  EXPECT_EQ(script.Pending(), 0);
  ASSERT_EQ(form->Entries().size(), 1);
  EXPECT_GT(form->Entries()[0].Id, 0);
  EXPECT_EQ(form->SelectedEntryIndex(), 0);

  // The 2024 example with the table's levels: plastic 45 %, total 63 %.
  EXPECT_EQ(form->Settlement().Fee, 1296.00);
  // 1000 kg introduced and 300 kg recycled: plastic needs 450 kg, so 150 kg are short, and at 2.70
  // per kg that is 405. The total needs 630 kg, 330 kg are short, which gives 891. Both parts are
  // due together: 405 + 891 = 1296.
  const QString money = FormatBdoMoney(405, true);
  EXPECT_EQ(
      form->FSettlementSum->text(),
      Q("Opłata produktowa za 2024 r.: za rodzaje opakowań %1, za opakowania razem %2, należna %3 - wpłata "
        "na "
        "rachunek marszałka województwa do 15 marca 2025 r. Minimalne środki na kampanie edukacyjne: %4.")
          .arg(money, FormatBdoMoney(891, true), FormatBdoMoney(1296, true),
               FormatBdoMoney(form->Settlement().CampaignMinimum, true)));
  // The total row comes last, so its index follows from the row count. Of the two columns checked,
  // 8 is empty in this row and 9 carries the 891 of the total.
  const int total = TAppCodeForm::GridRowCount(form->FLineView) - 1;
  EXPECT_EQ(TAppCodeForm::GetGridValue(form->FLineView, total, 1).toString(),
            Q("Razem (wszystkie opakowania)"));
  EXPECT_TRUE(TAppCodeForm::GetGridValue(form->FLineView, total, 8).isNull());
  EXPECT_EQ(TAppCodeForm::GetGridValue(form->FLineView, total, 9).toDouble(), 891.0);
  EXPECT_EQ(form->FEntryList->Sum->text(), Q("Wprowadzone do obrotu: %1, wywiezione: %2, masa roku: %1.")
                                               .arg(FormatKg(1000, true), FormatKg(0, true)));

  // Edited through the hook; the row stays focused by its id.
  form->EntryEditor = [this](TBdoPackagingEntry& AEntry) {
    AEntry.MassKg = 2000;
    TBdoPackagingRepository(Repo.get()).SaveEntry(AEntry, Q("jan"));
    return true;
  };
  ASSERT_TRUE(form->EditEntry());
  EXPECT_EQ(form->StatusText(), Q("Zapisano wpis ewidencji opakowań."));
  // With 2000 kg plastic is short by 900 - 300 = 600 kg, that is 1620, and the total by 1260 - 300
  // = 960 kg, that is 2592. Together they make 4212.
  EXPECT_EQ(form->Settlement().Fee, 4212.00);
  EXPECT_EQ(form->SelectedEntryIndex(), 0);

  // Exported packaging shows a negative year mass in the summary, not in the settlement.
  TBdoPackagingEntry exported = Entry(QDate(2024, 12, 1), 2500);
  exported.Direction = bpdExported;
  Store(exported);
  form->RecalculateClick();
  EXPECT_EQ(form->StatusText(), Q("Przeliczono rozliczenie 2024 r."));
  // 2000 kg introduced less 2500 kg exported is -500 kg. The summary shows the balance as it is,
  // while the settlement line stops at 0 so that no negative mass enters the fee.
  EXPECT_TRUE(form->FEntryList->Sum->text().endsWith(Q("masa roku: %1.").arg(FormatKg(-500, true))));
  EXPECT_EQ(PackagingSettlementLine(form->Settlement(), bpkPlastic).MassYear, 0);

  // Deleted after the question; a "no" changes nothing.
  QStringList asked;
  // This hook answers "no" and collects the question, so the wording can be compared and the two
  // entries have to be still there after the refused deletion.
  form->Confirm = BdoFixedConfirm(false, &asked);
  // Two entries are stored now and their order in the list is not taken for granted. The
  // introduced one is found by its direction, because the expected question names its date and its
  // 2000 kg.
  const int introduced = form->Entries()[0].Direction == bpdIntroduced ? 0 : 1;
  ASSERT_TRUE(form->SelectEntry(introduced));
  EXPECT_FALSE(form->DeleteEntry());
  EXPECT_EQ(asked.value(0), Q("Usunąć wpis ewidencji opakowań z %1 (Tworzywa sztuczne, %2)?")
                                .arg(DateText(QDate(2024, 12, 31)), FormatKg(2000, true)));
  EXPECT_EQ(form->Entries().size(), 2);
  // With the hook emptied DeleteEntry goes through, and the entry count falls from 2 to 1.
  form->Confirm = {};
  ASSERT_TRUE(form->DeleteEntry());
  EXPECT_EQ(form->StatusText(), Q("Usunięto wpis ewidencji opakowań."));
  EXPECT_EQ(form->Entries().size(), 1);
}

// Each case opens a window with other rights and checks them twice: by the state of the buttons,
// and by calling the commands directly, since a disabled button alone does not stop a call from
// code.
TEST_F(BdoPackagingForm, RightsDecideWhatIsReadAndWhichCommandsAreEnabled) {
  // Dated in 2025, the year on which the window opens, so a window that may read shows exactly one
  // entry.
  Store(Entry(QDate(2025, 5, 1), 10));
  TBdoAccess notAdmin = FullAccess();
  notAdmin.Administrator = false;
  // The settings right without the administrator flag has a refusal text of its own. It comes from
  // the same function that the dialog uses, so the two places cannot drift apart unnoticed.
  const QString sharedRates = BdoRatesDeniedReason(notAdmin);
  const struct {
    const char* Name;
    TBdoAccess Access;
    bool Loaded, Add, Delete, Rates;
    QString RateRefusal;
  } cases[] = {
      {"full", FullAccess(), true, true, true, true, QString()},
      {"view", ViewReceiveAccess(), true, false, false, false,
       Q("Stawki i poziomy zmienia użytkownik z uprawnieniem do ustawień BDO.")},
      {"no view", TBdoAccess(), false, false, false, false,
       Q("Stawki i poziomy zmienia użytkownik z uprawnieniem do ustawień BDO.")},
      {"settings right without administrator", notAdmin, true, true, true, false, sharedRates},
      {"settings read only", SettingsReadOnlyAccess(), true, true, true, false,
       Q("Stawki i poziomy zmienia użytkownik z uprawnieniem do ustawień BDO.")},
      {"no delete", Without(FullAccess(), upDelete), true, true, false, true, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto form = Open(c.Access);
    EXPECT_EQ(form->Entries().size(), c.Loaded ? 1 : 0);
    EXPECT_EQ(Rows(form->FEntryList->View), c.Loaded ? 1 : 0);
    // Without the right to view the rates are not read either, although they belong to no company.
    EXPECT_EQ(Rows(form->FRateList->View) > 0, c.Loaded);
    EXPECT_EQ(form->StatusIsError(), !c.Loaded);
    if (!c.Loaded) {
      EXPECT_EQ(form->StatusText(), Q("Nie masz uprawnień do BDO."));
    }
    EXPECT_EQ(form->FRecalculateButton->isEnabled(), c.Loaded);
    for (QPushButton* button :
         {form->FEntryList->AddButton, form->FEntryList->EditButton, form->FRecyclingList->AddButton,
          form->FBagList->AddButton, form->FSaveYearButton, form->FSaveCampaignButton})
      EXPECT_EQ(button->isEnabled(), c.Add) << button->text().toStdString();
    EXPECT_EQ(form->FEntryList->DeleteButton->isEnabled(), c.Delete);
    // The rate buttons follow the settings right alone, the delete button too: in the "no delete"
    // case the entry list loses its delete button and the rate lists keep theirs.
    for (QPushButton* button :
         {form->FRateList->AddButton, form->FRateList->EditButton, form->FRateList->DeleteButton,
          form->FBagRateList->AddButton, form->FBagRateList->EditButton, form->FBagRateList->DeleteButton})
      EXPECT_EQ(button->isEnabled(), c.Rates) << button->text().toStdString();

    // Run anyway (a double click): the refusal, and no editor.
    int edited = 0;
    // Both hooks count their call and return false, as a cancelled dialog does, so nothing is
    // stored and a right that is missing shows as a call that did not happen.
    form->RateEditor = [&](TBdoPackagingRate&, bool) { return ++edited, false; };
    form->EntryEditor = [&](TBdoPackagingEntry&) { return ++edited, false; };
    form->AddRate();
    if (!c.Rates) {
      EXPECT_EQ(form->StatusText(), c.RateRefusal);
    }
    form->AddEntry();
    if (!c.Add) {
      EXPECT_EQ(form->StatusText(), Q("Nie masz uprawnień do zmian w BDO."));
    }
    // Full access gives 2 calls, "no delete" also 2, "settings read only" 1 and "view" 0.
    EXPECT_EQ(edited, int(c.Rates) + int(c.Add));
  }
}

// A past year gives its last day and the current year gives today. With 14 March 2026 the window
// opens on 2025, so the first three records are dated 31 December 2025, and the fourth, after the
// change to 2026, is dated 14 March.
TEST_F(BdoPackagingForm, NewRecordsAreDatedInTheSelectedYearAndBagsTakeTheLastTradeUnit) {
  const auto form = Open(FullAccess(), QDate(2026, 3, 14));
  QList<QDate> dates;
  // The question mark differs from an empty name, so the check below proves that the hook ran and
  // was given no store name while there were no bag entries.
  QString store = Q("?");
  form->EntryEditor = [&](TBdoPackagingEntry& AEntry) { return dates.append(AEntry.EntryDate), false; };
  form->RecyclingEditor = [&](TBdoRecyclingEntry& AEntry) {
    return dates.append(AEntry.DocumentDate), false;
  };
  form->BagEditor = [&](TBdoBagEntry& AEntry) {
    store = AEntry.StoreName;
    return dates.append(AEntry.EntryDate), false;
  };
  form->AddEntry();
  form->AddRecycling();
  form->AddBag();
  EXPECT_EQ(store, QString());
  form->SetYear(2026);
  form->AddEntry();
  // The outer parentheses keep the commas inside the braces from being read as separators between
  // macro arguments.
  EXPECT_EQ(dates, (QList<QDate>{QDate(2025, 12, 31), QDate(2025, 12, 31), QDate(2025, 12, 31),
                                 QDate(2026, 3, 14)}));

  TBdoPackagingRepository packaging(Repo.get());
  // Sklep B is saved first but carries the later day. The proposed unit therefore has to follow
  // the entry date; an order by saving would give Sklep A.
  for (const auto& [day, name] : {std::pair{2, "Sklep B"}, std::pair{1, "Sklep A"}}) {
    TBdoBagEntry bag;
    bag.CompanyId = Company.Id;
    bag.EntryDate = QDate(2026, 1, day);
    bag.StoreName = Q(name);
    bag.Movement = bbmIssued;
    bag.Count = 100;
    packaging.SaveBagEntry(bag, Q("jan"));
  }
  form->LoadYear();
  form->AddBag();
  EXPECT_EQ(store, Q("Sklep B"));
  // Both entries fall in January with 100 bags each, so the first quarter holds 200.
  EXPECT_EQ(form->BagSettlement().Quarters[0].Light, 200);
  EXPECT_TRUE(form->FBagList->Sum->text().startsWith(
      Q("Wydane w 2026 r.: lekkie 200, pozostałe 0, bardzo lekkie (bez "
        "opłaty) 0; opłata recyklingowa za rok: %1.")
          .arg(FormatBdoMoney(form->BagSettlement().Fee, true))));
}

TEST_F(BdoPackagingForm, YearSettingsAreCheckedSavedAndReloaded) {
  const auto form = Open();
  // A name made of spaces counts as no organisation. What depends on the organisation is disabled,
  // and ticks set from code are left out of the edited settings.
  form->FOrganization->setText(Q("   "));
  EXPECT_FALSE(form->FOrganizationKinds->Combo()->isEnabled());
  EXPECT_FALSE(form->FOrganizationCampaigns->isEnabled());
  form->FOrganizationKinds->SetChecked(0, true);
  form->FOrganizationCampaigns->setChecked(true);
  EXPECT_TRUE(form->EditedYearSettings().OrganizationKinds.IsEmpty());
  EXPECT_FALSE(form->EditedYearSettings().OrganizationCampaigns);

  // The save starts from the campaign page, so that the move to FYearTab after the refusal can be
  // seen.
  form->FTabs->SelectPage(form->FTabs->IndexOf(form->FCampaignTab));
  form->FCampaignOwn->SetValue(-5);
  EXPECT_FALSE(form->SaveYearSettings());
  EXPECT_EQ(form->StatusText(), Q("Kwoty nie mogą być ujemne."));
  EXPECT_EQ(form->FTabs->Tabs()->currentIndex(), form->FTabs->IndexOf(form->FYearTab));

  form->FCampaignOwn->SetValue(50);
  // The ticks set earlier stayed in their controls and were just ignored while the name was blank.
  // With a name the first ticked kind is read again and saved as plastic.
  form->FOrganization->setText(Q("Rekopol"));
  EXPECT_TRUE(form->FOrganizationKinds->Combo()->isEnabled());
  ASSERT_TRUE(form->SaveYearSettings());
  EXPECT_EQ(form->StatusText(), Q("Zapisano ustawienia 2025 r. - rozliczenie przeliczone."));
  EXPECT_EQ(form->YearSettings().Organization, Q("Rekopol"));
  EXPECT_TRUE(form->YearSettings().OrganizationKinds.Contains(bpkPlastic));
  EXPECT_EQ(form->YearSettings().ModifiedBy, Q("jan"));
  // One row after two attempts: the refused save with the negative amount left nothing in the
  // table.
  EXPECT_EQ(TestKit::SqlValue(*Db, Q("SELECT COUNT(*) FROM bdo_opakowanie_rok")).AsInt32(), 1);

  // Typed and not saved: a load of the same year keeps what was typed.
  form->FOrganization->setText(Q("Inna"));
  form->LoadYear();
  EXPECT_EQ(form->FOrganization->text(), Q("Inna"));
}

// Every command reloads the year; settings typed and not saved stay through a
// reload of their year and go only with a change of year.
TEST_F(BdoPackagingForm, TypedYearSettingsSurviveEveryReloadOfTheirYear) {
  const struct {
    const char* Name;
    std::function<void(TfrmBdoPackaging&)> Reload;
    bool Kept;
  } cases[] = {
      {"recalculated", [](TfrmBdoPackaging& f) { QTest::mouseClick(f.FRecalculateButton, Qt::LeftButton); },
       true},
      {"an entry added",
       [](TfrmBdoPackaging& f) { QTest::mouseClick(f.FEntryList->AddButton, Qt::LeftButton); }, true},
      {"an entry deleted",
       [](TfrmBdoPackaging& f) {
         ASSERT_TRUE(f.SelectEntry(0));
         QTest::mouseClick(f.FEntryList->DeleteButton, Qt::LeftButton);
       },
       true},
      {"the same year chosen again",
       [](TfrmBdoPackaging& f) {
         // SetYear from code does not move the focus. Taking it to the combo first lets the amount
         // edit lose it with the typed text inside, as it does when a user goes to the year list.
         f.FYear->setFocus();
         f.SetYear(f.SelectedYear());
       },
       true},
      {"another year and back",
       [](TfrmBdoPackaging& f) {
         // The year has to be kept before the first change, because SelectedYear follows the list.
         const int year = f.SelectedYear();
         f.SetYear(year - 1);
         f.SetYear(year);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one database, and those that keep the settings end with a save. Without this
    // the row of one case would be loaded by the next and break the count of 0 below.
    TestKit::ExecSql(*Db, Q("DELETE FROM bdo_opakowanie_rok"));
    const auto form = Open();
    // Gives the deletion case a row to select. It is stored past the window, hence the LoadYear
    // that follows.
    Store(Entry(QDate(form->SelectedYear(), 5, 1), 200));
    form->LoadYear();
    form->EntryEditor = [&](TBdoPackagingEntry& AEntry) {
      TBdoPackagingRepository(Repo.get()).SaveEntry(AEntry, Q("jan"));
      return true;
    };
    form->Confirm = [](const QString&, const QString&) { return true; };
    // Focus and typed keys reach the edits just in a shown, active window, so the test waits for
    // the activation before it types.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The page has to be in front before its edit takes the focus; an edit on a hidden page would
    // not receive the keys.
    form->FTabs->SelectPage(form->FTabs->IndexOf(form->FYearTab));
    form->FOrganization->setFocus();
    QTest::keyClicks(form->FOrganization, Q("Ekopak"));
    form->FTabs->SelectPage(form->FTabs->IndexOf(form->FCampaignTab));
    form->FNetValue->setFocus();
    // Selecting the shown amount makes the typed digits replace it instead of being added to it.
    form->FNetValue->selectAll();
    QTest::keyClicks(form->FNetValue, Q("1234"));
    c.Reload(*form);
    EXPECT_FALSE(form->StatusIsError()) << form->StatusText().toStdString();
    const TBdoPackagingYear shown = form->EditedYearSettings();
    EXPECT_EQ(shown.Organization, c.Kept ? Q("Ekopak") : QString());
    EXPECT_EQ(shown.NetValue, c.Kept ? 1234.0 : 0.0);
    EXPECT_EQ(form->FOrganizationKinds->Combo()->isEnabled(), c.Kept);
    // The typed settings stayed in the controls alone; a reload must not write them to the
    // database on the quiet.
    EXPECT_EQ(TestKit::SqlValue(*Db, Q("SELECT COUNT(*) FROM bdo_opakowanie_rok")).AsInt32(), 0);
    if (!c.Kept)
      continue;
    // What stayed is what is saved.
    ASSERT_TRUE(form->SaveYearSettings());
    EXPECT_EQ(form->YearSettings().Organization, Q("Ekopak"));
    EXPECT_EQ(form->YearSettings().NetValue, 1234.0);
    EXPECT_EQ(form->FOrganization->text(), Q("Ekopak"));
  }
}

// "Rok:" changed by the user with settings typed and not saved asks first: a
// "no" keeps the year and what was typed, a "yes" drops it; with nothing
// typed the year changes without a word.
TEST_F(BdoPackagingForm, ChangingTheYearAsksBeforeTypedSettingsAreDropped) {
  const auto form = Open();
  QStringList asked;
  bool answer = false;
  form->Confirm = [&](const QString& AQuestion, const QString& AYes) {
    // Question and caption of the "yes" button are joined into one string, so one comparison
    // covers both.
    asked.append(AQuestion + Q(" / ") + AYes);
    return answer;
  };
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const int year = form->SelectedYear();
  const auto pickAnotherYear = [&] {
    // The arrow key changes the year the way a user does, which is what raises the question. The
    // tests ask just for a different year, so they do not depend on the direction in which the
    // list is sorted.
    form->FYear->setFocus();
    QTest::keyClick(form->FYear, Qt::Key_Down);
  };
  pickAnotherYear();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_NE(form->SelectedYear(), year);
  form->SetYear(year);
  EXPECT_TRUE(asked.isEmpty());

  form->FTabs->SelectPage(form->FTabs->IndexOf(form->FYearTab));
  QTest::mouseClick(form->FExemption, Qt::LeftButton);
  form->FOrganization->setFocus();
  QTest::keyClicks(form->FOrganization, Q("Rekopol"));
  pickAnotherYear();
  const QString question =
      Q("Ustawienia %1 r. nie zostały zapisane. Zmienić rok i porzucić je? / Porzuć zmiany").arg(year);
  EXPECT_EQ(asked, QStringList{question});
  // After the "no" the combo has to be set back as well: the key had already moved it, and
  // otherwise list and data would show different years.
  EXPECT_EQ(form->SelectedYear(), year);
  EXPECT_EQ(form->FYear->currentText(), QString::number(year));
  EXPECT_TRUE(form->FExemption->isChecked());
  EXPECT_EQ(form->FOrganization->text(), Q("Rekopol"));

  answer = true;
  pickAnotherYear();
  EXPECT_EQ(asked, QStringList({question, question}));
  EXPECT_NE(form->SelectedYear(), year);
  // Coming back loads the year from the database, where it has no row, so the dropped tick and
  // name must not reappear.
  form->SetYear(year);
  EXPECT_EQ(asked.size(), 2);
  EXPECT_FALSE(form->FExemption->isChecked());
  EXPECT_TRUE(form->FOrganization->text().isEmpty());
  EXPECT_EQ(TestKit::SqlValue(*Db, Q("SELECT COUNT(*) FROM bdo_opakowanie_rok")).AsInt32(), 0);
}

TEST_F(BdoPackagingForm, RatesAreAddedFromTheRowsThatApplyAndAnExistingKeyIsRefused) {
  const auto form = Open();
  form->SetYear(2026);
  TBdoPackagingRate offered;
  // The hook runs the real dialog without showing it, so its own checks decide. The offer is
  // copied first, because a successful save overwrites ARate.
  form->RateEditor = [&](TBdoPackagingRate& ARate, bool AIsNew) {
    offered = ARate;
    EXPECT_TRUE(AIsNew);
    TfrmBdoPackagingEntry dialog(nullptr, Context(), form->Packaging(), pemRate, {}, {}, ARate);
    dialog.SetIsNewRate(true);
    EXPECT_TRUE(dialog.YearEdit()->isEnabled());
    EXPECT_TRUE(dialog.KindCombo()->isEnabled());
    if (!dialog.Save())
      return false;
    ARate = dialog.Rate();
    return true;
  };
  double level = 0, rate = 0;
  ASSERT_TRUE(PackagingLevelFor(form->Rates(), bpkPlastic, 2026, level));
  ASSERT_TRUE(PackagingRateFor(form->Rates(), bpkPlastic, 2026, rate));
  // Whether the table already has a plastic row for 2026 depends on the rates it is filled with.
  // The test takes both ways: a free key is added, a taken one is refused, and the offered values
  // are checked in either case.
  const bool existed = IndexOfPackagingRate(form->Rates(), 2026, bpkPlastic) >= 0;
  const bool added = form->AddRate();
  EXPECT_EQ(offered.Year, 2026);
  EXPECT_EQ(offered.Kind, bpkPlastic);
  EXPECT_EQ(offered.Level, level);
  EXPECT_EQ(offered.Rate, rate);
  if (!existed) {
    ASSERT_TRUE(added);
    EXPECT_EQ(form->StatusText(), Q("Dodano stawkę i poziom: Tworzywa sztuczne od 2026 r."));
    EXPECT_EQ(form->SelectedRateIndex(), IndexOfPackagingRate(form->Rates(), 2026, bpkPlastic));
  }
  // The row exists now: a second new row of that key is refused by the dialog.
  TfrmBdoPackagingEntry dialog(nullptr, Context(), form->Packaging(), pemRate, {}, {}, offered);
  // The offer still has the key 2026 and plastic. Marked as new, it must not overwrite the stored
  // row, so the save is refused.
  dialog.SetIsNewRate(true);
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.StatusText(),
            Q("Wiersz „Tworzywa sztuczne” od 2026 r. już jest - zmień go na liście stawek."));
  // An existing row keeps its key.
  dialog.SetIsNewRate(false);
  EXPECT_FALSE(dialog.YearEdit()->isEnabled());
  EXPECT_FALSE(dialog.KindCombo()->isEnabled());
  // A row may lack the level or the rate, but not both. Clearing the box also disables its edit.
  dialog.HasLevelCheck()->setChecked(false);
  dialog.HasRateCheck()->setChecked(false);
  EXPECT_FALSE(dialog.LevelEdit()->isEnabled());
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.StatusText(), Q("Podaj wymagany poziom recyklingu albo stawkę opłaty produktowej."));
}

TEST_F(BdoPackagingForm, TheDialogChecksItsRecordAndKeepsTheCallersRecordOnCancel) {
  TBdoPackagingRepository packaging(Repo.get());
  // The constructor itself refuses a missing repository, so no dialog exists that would fail
  // later, at the save.
  EXPECT_EQ(TestKit::RaisedMessage(
                [&] { TfrmBdoPackagingEntry dialog(nullptr, Context(), nullptr, pemEntry, {}, {}, {}); }),
            "Okno opakowań wymaga repozytorium opakowań BDO.");

  TBdoPackagingEntry entry;
  entry.Kind = bpkGlass;
  TfrmBdoPackagingEntry dialog(nullptr, Context(), &packaging, pemEntry, entry, {}, {});
  // The record has no date and no company and names glass. The dialog starts with today's date
  // from the application clock, takes the company from the context and selects plastic.
  EXPECT_EQ(dialog.DateEdit()->Date(), AppClock::Today());
  EXPECT_EQ(dialog.SelectedKind(), bpkPlastic);
  EXPECT_EQ(dialog.Entry().CompanyId, Company.Id);
  // 0.0004 kg is above zero as a number but is refused like zero.
  dialog.MassEdit()->SetValue(0.0004);
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.StatusText(), Q("Podaj masę opakowań w kilogramach - większą od zera."));
  // The mass is still wrong here, yet the message is about the date: the date is checked first.
  dialog.DateEdit()->Clear();
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(dialog.StatusText(), Q("Podaj datę wpisu."));
  EXPECT_EQ(dialog.Entry().Id, 0);

  const struct {
    double Rate;
    int Year;
    const char* Message;
  } bagRates[] = {
      {1.01, 2026, "Stawka opłaty recyklingowej - od 0 do 1 zł za sztukę (art. 40b ust. 1)."},
      {0.5, 2017, "Podaj rok od 2018 do 2100."},
      {1.00, 2040, ""},
  };
  for (const auto& c : bagRates) {
    std::unique_ptr<TfrmBdoPackagingEntry> bag(TfrmBdoPackagingEntry::CreateBagRate(
        nullptr, Context(), &packaging, TBdoBagRate::Make(c.Year, c.Rate), true));
    // A message whose first character is the terminator is empty, and that marks the rows whose
    // save has to succeed.
    EXPECT_EQ(bag->Save(), *c.Message == 0) << c.Year;
    if (*c.Message) {
      EXPECT_EQ(bag->StatusText(), Q(c.Message));
    }
  }
  EXPECT_EQ(IndexOfBagRate(packaging.BagRates(), 2040) >= 0, true);

  // A bag count typed beyond the bound (and beyond the range of int) is
  // refused with its own message; the bound itself is stored.
  const struct {
    const char* Typed;
    const char16_t* Message;
  } bagCounts[] = {
      {"3000000000", u"Liczba toreb w jednym wpisie może wynosić najwyżej 100\u00a0000\u00a0000 szt."},
      {"100000001", u"Liczba toreb w jednym wpisie może wynosić najwyżej 100\u00a0000\u00a0000 szt."},
      {"100000000", u""},
  };
  for (const auto& c : bagCounts) {
    SCOPED_TRACE(c.Typed);
    TBdoBagEntry bagEntry;
    bagEntry.EntryDate = QDate(2026, 2, 1);
    std::unique_ptr<TfrmBdoPackagingEntry> bag(
        TfrmBdoPackagingEntry::CreateBag(nullptr, Context(), &packaging, bagEntry));
    bag->CountEdit()->clear();
    QTest::keyClicks(bag->CountEdit(), Q(c.Typed));
    // The edit accepts the typed number, even 3000000000, so the refusal has to come from Save
    // with its own message.
    ASSERT_TRUE(bag->CountEdit()->Commit());
    EXPECT_EQ(bag->Save(), *c.Message == 0);
    if (*c.Message) {
      EXPECT_EQ(bag->StatusText(), QString::fromUtf16(c.Message));
    }
  }
  // Just the 100000000 bags were stored. The entry had no company set, so finding it under
  // Company.Id also shows that the dialog took the company from the context.
  EXPECT_EQ(packaging.BagEntries(Company.Id, 2026).size(), 1);

  // A failed save, then "Anuluj": the caller's record is as it was.
  TBdoRecyclingEntry document;
  document.DocumentNumber = Q("DPR/9");
  TestKit::TModalScript script;
  script.Then([](QWidget* AModal) {
    auto* form = qobject_cast<TfrmBdoPackagingEntry*>(AModal);
    ASSERT_NE(form, nullptr);
    // No mass was entered, so the save fails and the dialog stays open. The reject below is what
    // lets ExecuteRecycling return, with false.
    form->SaveButton()->click();
    EXPECT_EQ(form->StatusText(),
              Q("Podaj masę odpadów poddanych recyklingowi w kilogramach - większą od zera."));
    form->reject();
  });
  EXPECT_FALSE(TfrmBdoPackagingEntry::ExecuteRecycling(Context(), &packaging, document));
  EXPECT_EQ(document.Id, 0);
  EXPECT_EQ(document.DocumentNumber, Q("DPR/9"));

  // The shared rates: without an active administrator the dialog cannot save.
  TBdoAccess notAdmin = FullAccess();
  notAdmin.Administrator = false;
  std::unique_ptr<TfrmBdoPackagingEntry> rate(TfrmBdoPackagingEntry::CreateBagRate(
      nullptr, Context(notAdmin), &packaging, TBdoBagRate::Make(2041, 0.2), true));
  EXPECT_FALSE(rate->SaveButton()->isEnabled());
  EXPECT_EQ(rate->StatusText(), BdoRatesDeniedReason(notAdmin));
  // The disabled button is not the only barrier: Save called from code refuses as well, and no row
  // for 2041 appears.
  EXPECT_FALSE(rate->Save());
  EXPECT_LT(IndexOfBagRate(packaging.BagRates(), 2041), 0);
}

} // namespace WASTRIX_TEST_UNIT
