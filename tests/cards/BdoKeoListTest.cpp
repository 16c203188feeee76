/*
 * Runs the record card list and its editors against a fake BDO server and checks what the user
 * reads as well as the JSON sent. Cards and Server share one state: tests seed cards or replace a
 * route, and this has to happen before the call that reads them. Editors open as modal windows, so
 * their steps are queued in a TModalScript before the list command that opens them. After each
 * command the tests compare the last request body, the sums of the pages and the status line. One
 * test covers the mass arithmetic alone, without a window.
 */
#include "uAppTheme.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

// Common prefix of the record card requests. The helpers append a tail to it, so tails start with
// a slash, as in "/KeoGenerated/create".
const std::string KeoApi = "/api/WasteRegister/WasteRecordCard/v1/Keo";

// Seeds the fake register and reads back what the window sent. Inside the tests the member Cards
// is the fake, while list.Cards() is what the window has loaded.
class BdoKeoList : public TBdoWindowFixture {
protected:
  // A record card of the company's place of business.
  std::string AddCard(int AYear, const std::string& ANumber) {
    // Only generating is set and the mass is 1.25; the test of the list rows expects exactly these
    // two values as "W" and 1.25. No description is given, so a description shown in the list has
    // to be filled in by the program.
    TFakeJson card{{"Year", AYear},           {"CardNumber", ANumber},     {"WasteCodeId", 150101},
                   {"WasteCode", "15 01 01"}, {"IsWasteGenerating", true}, {"IsWasteCollecting", false},
                   {"IsSalvage", false},      {"IsNeutralization", false}, {"WasteMass", 1.25}};
    return Cards.AddKeo(card, EupId);
  }

  // A completed transfer card of the company on one side, received on the day.
  std::string CompletedKpo(bool AAsSender, const std::string& ANumber, const std::string& ACode,
                           const std::string& AReceived, double AMass) {
    // The editors propose the mass and the day of ReceiveConfirmationTime as defaults, so both
    // values come back in the expected request bodies.
    TFakeJson card{{"CardNumber", ANumber},
                   {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"WasteCode", ACode},
                   {"WasteMass", AMass},
                   {"ReceiveConfirmationTime", AReceived}};
    // The company id goes on one side only and the other side gets just a name. A card seeded with
    // true is therefore offered when forwarding, one seeded with false when collecting. "KPO/1" as
    // sender gets the receiver "Kontrahent KPO/1".
    card[AAsSender ? "SenderCompanyId" : "ReceiverCompanyId"] = OwnCompanyId;
    card[AAsSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + ANumber;
    return Cards.AddKpo(card);
  }

  std::string LastBody(const std::string& AMethod, const std::string& ATail) const {
    const auto sent = Server.RequestsTo(AMethod, KeoApi + ATail);
    return sent.empty() ? std::string("<none>") : sent.back().Body;
  }
  // Counts from the start of the test, not from the last command; expected numbers include earlier
  // steps.
  int KeoSent(const std::string& AMethod, const std::string& ATail) const {
    return Server.CountOf(AMethod, KeoApi + ATail);
  }

  // The caption holds the number of entries and their total mass in one text, so one comparison
  // checks both.
  static QString Sum(const TfrmBdoKeoList& AList, TBdoKeoPage APage) { return AList.FSums[APage]->text(); }

  // Built on the same Server whose requests the helpers read, so seeded cards and recorded
  // requests belong together.
  TFakeBdoCards Cards{Server};
};

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void, and this one
// returns the form.
template <typename T> T* As(QWidget* AModal) {
  auto* form = qobject_cast<T*>(AModal);
  EXPECT_NE(form, nullptr);
  return form;
}

} // namespace

// Each mass is rounded to a whole number of 0.0001 Mg before it is added, so the total always
// equals the sum of the rounded entries and carries no binary fraction error.
TEST_F(BdoKeoList, MassesAreSummedInWholeTenThousandthsAndWrittenExactly) {
  // The second case shows the order of the steps: 0.00004 rounds to 0 ticks twice and gives
  // 0,0000, whereas adding first would give 0.00008 and round up to 0,0001.
  const struct {
    std::vector<double> Masses;
    const char16_t* Text;
  } cases[] = {
      {{0.1, 0.2}, u"0,3000 Mg"},
      {{0.00004, 0.00004}, u"0,0000 Mg"},
      {{0.00015, 0.00025}, u"0,0004 Mg"}, // each to even: 0.0002 + 0.0002
      {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, u"1,0000 Mg"},
      {{123456.7891, 0.0009}, u"123456,7900 Mg"},
      {{-0.5, 0.25}, u"-0,2500 Mg"},
  };
  for (const auto& c : cases) {
    // The total is an integer: 0.1 and 0.2 become 1000 and 2000 ticks, together 3000, and
    // 123456.7891 with 0.0009 becomes 1234567891 + 9 = 1234567900.
    qint64 ticks = 0;
    for (double mass : c.Masses)
      ticks += BdoMassTicks(mass);
    // The last case gives -5000 + 2500 = -2500 ticks. Its whole part is 0, which has no sign of
    // its own, so the minus has to be written from the ticks.
    EXPECT_EQ(FormatBdoMassTicks(ticks), QString::fromUtf16(c.Text));
  }
}

// The only card belongs to 2025 while the window opens on 2026, so an empty list also proves that
// the year filters the cards.
TEST_F(BdoKeoList, AYearWithoutCardsShowsEmptyPagesAndOnlyTheNewCardCommand) {
  AddCard(2025, "KEO/2025/1");
  // With true as the last argument the cards are already read when the constructor returns. Tests
  // that pass false and need cards load them by SetYear or LoadCards.
  TfrmBdoKeoList list(nullptr, Context(), Today, true);
  EXPECT_EQ(list.windowTitle(), u"BDO - karty ewidencji odpadów");
  // Years run from the current one down to 2020, newest first: 2026 to 2020 makes seven items.
  ASSERT_EQ(list.FYear->count(), 7);
  EXPECT_EQ(list.FYear->itemText(0), u"2026");
  EXPECT_EQ(list.FYear->itemText(6), u"2020");
  EXPECT_EQ(list.SelectedYear(), 2026);
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów w 2026 r.: 0.");
  EXPECT_EQ(list.SelectedCardIndex(), -1);
  EXPECT_EQ(Sum(list, kpGenerated), u"Wpisów: 0, wytworzono razem 0,0000 Mg.");
  EXPECT_EQ(Sum(list, kpTreated), u"Wpisów: 0, przetworzono razem 0,0000 Mg.");
  EXPECT_TRUE(list.FNewCardButton->isEnabled());
  // These commands need a card or an entry to work on. The first and the last of the add buttons
  // stand for the row, and the streamed caption names the button that failed.
  for (QPushButton* button : {list.FEditCardButton, list.FDeleteCardButton, list.FPrintButton,
                              list.FAddButtons[0], list.FAddButtons[4], list.FEditGeneratedButton})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  // The municipal record card list is part of the program.
  EXPECT_FALSE(list.FMunicipalButton->isHidden());
  // A visible button is not enough; the handler behind it must be set as well.
  EXPECT_TRUE(static_cast<bool>(list.FOpenMunicipal));

  // Index 1 is 2025. Changing the combo box alone has to load that year, as no load is called
  // here.
  list.FYear->setCurrentIndex(1);
  ASSERT_EQ(list.Cards().size(), 1);
  EXPECT_EQ(list.Cards()[0].WasteCodeDescription, u"Opakowania z papieru i tektury");
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów w 2025 r.: 1.");
  // The first card is focused by the load itself, which is what enables the print command.
  EXPECT_EQ(list.SelectedCardIndex(), 0);
  EXPECT_TRUE(list.FPrintButton->isEnabled());

  // 2019 lies before the first year offered, so the combo box stays empty. SelectedYear then falls
  // back to the year of the given date instead of reading an item that does not exist.
  TfrmBdoKeoList old(nullptr, Context(), QDate(2019, 6, 1), false);
  EXPECT_EQ(old.FYear->count(), 0);
  EXPECT_EQ(old.SelectedYear(), 2019);
}

// One card goes through its whole life, and the order matters: entries need the card, the edits
// need the entries, and the card can be deleted only once its entries are gone.
TEST_F(BdoKeoList, ACardWithEntriesOfEveryKindIsCreatedChangedAndDeletedFromTheList) {
  // The code is written without spaces here and with spaces in KPO/2. Both have to match the
  // card's code 15 01 01. The returned ids are kept because the request bodies must name them.
  const std::string sent = CompletedKpo(true, "KPO/1", "150101", "2024-03-07T09:00:00.000+01:00", 0.5);
  // Has another waste code and must not be offered; its id is not kept because no request may use
  // it.
  CompletedKpo(true, "KPO/9", "150102", "2024-03-08T09:00:00.000+01:00", 9);
  const std::string received =
      CompletedKpo(false, "KPO/2", "15 01 01", "2024-04-02T10:00:00.000+02:00", 0.75);
  TfrmBdoKeoList list(nullptr, Context(), Today, false);
  // 2024 is a past year seen from Today, which decides the default day of new entries further
  // down.
  list.SetYear(2024);
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów w 2024 r.: 0.");
  // A modal window blocks the command that opens it, so its step has to be queued first. Steps are
  // used in the order they were added, one for each window.
  TestKit::TModalScript script;

  // The card.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoCard>(AModal);
    EXPECT_EQ(form->windowTitle(), u"Nowa karta ewidencji odpadów 2024");
    // Replaces the choice of a waste code: it fills in the code and returns true, as if the user
    // had picked one, so no second window opens.
    form->FWasteCodePick = [](TBdoWasteCode& ACode) {
      ACode = {150101,
               QStringLiteral("15 01 01"),
               QStringLiteral("Opakowania z papieru i tektury"),
               false,
               3,
               1501,
               false};
      return true;
    };
    EXPECT_TRUE(form->PickWasteCode());
    // The spaces around the name are there on purpose; the body below must hold "Linia 1".
    form->FInstallation->setText(QStringLiteral(" Linia 1 "));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.NewCard());
  ASSERT_EQ(list.Cards().size(), 1);
  // A copy, because later commands reload list.Cards(). The id and the card number are still
  // needed when the card is deleted at the end.
  const TBdoKeo card = list.Cards()[0];
  const std::string id = card.KeoId.toStdString();
  // Compared as text, so the order of the members and the four decimals count too. Creating sends
  // the two missing descriptions as explicit nulls, unlike the update below.
  EXPECT_EQ(
      LastBody("POST", "/create"),
      R"({"WasteMass":0.0000,"WasteCodeId":150101,"IsWasteGenerating":true,"IsWasteCollecting":false,)"
      R"("IsSalvage":false,"IsNeutralization":false,"WasteCodeExtended":false,"WasteCodeExtendedDescription":null,)"
      R"("HazardousWasteReclassification":false,"HazardousWasteReclassificationDescription":null,)"
      R"("InstallationName":"Linia 1"})");
  // The new card is focused and its entries are loaded, so the add commands that follow work on it
  // without selecting it first.
  EXPECT_EQ(list.SelectedCardIndex(), 0);
  EXPECT_EQ(list.LoadedEntriesFor(), card.KeoId);
  EXPECT_EQ(card.WasteCodeDescription, u"Opakowania z papieru i tektury");

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoCard>(AModal);
    // The waste code is fixed once the card is stored; only its other data may change.
    EXPECT_FALSE(form->FWasteCodeButton->isEnabled());
    EXPECT_TRUE(form->windowTitle().startsWith(u"Karta ewidencji odpadów KEO/2024/"));
    form->ActivityCheck(bkeCollecting)->setChecked(true);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.EditCard());
  // Editing reads the card from the register first. Loading and creating did not use this request,
  // hence exactly one.
  EXPECT_EQ(KeoSent("GET", "/card"), 1);
  // The descriptions the register left null go back only once the user gives them.
  EXPECT_EQ(
      LastBody("PUT", "/update"),
      R"({"KeoId":")" + id +
          R"(","WasteMass":0.0000,"WasteCodeId":150101,"IsWasteGenerating":true,"IsWasteCollecting":true,)"
          R"("IsSalvage":false,"IsNeutralization":false,"WasteCodeExtended":false,)"
          R"("HazardousWasteReclassification":false,"InstallationName":"Linia 1"})");
  // Both activities are in the list again after the save, so the row follows the update.
  EXPECT_EQ(list.Cards()[0].Activities, (TBdoKeoActivities{bkeGenerating, bkeCollecting}));

  // Generated: masses that do not add up in binary floating point.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoEntry>(AModal);
    // The installation name is proposed from the card, which is why the entries below send "Linia
    // 1" without typing it.
    EXPECT_EQ(form->FInstallation->text(), u"Linia 1");
    form->FDate->SetDate(QDate(2024, 2, 1));
    form->FMassInstallation->SetValue(0.1);
    form->FMassOther->SetValue(0.2);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddGenerated());
  // Days go out as local midnight with the offset of that day: +01:00 in February, +02:00 for the
  // April and May entries further down.
  EXPECT_EQ(
      LastBody("POST", "/KeoGenerated/create"),
      R"({"KeoId":")" + id +
          R"(","WasteMassInstallation":0.1000,"WasteMassExcludingInstallation":0.2000,"InstallationName":"Linia 1",)"
          R"("WasteFromServices":false,"CommuneId":null,"ManufactureDate":"2024-02-01T00:00:00.000+01:00"})");
  // The entry has two mass fields and the page adds both: 1000 + 2000 ticks. As doubles, 0.1 + 0.2
  // would not be exactly 0.3.
  EXPECT_EQ(Sum(list, kpGenerated), u"Wpisów: 1, wytworzono razem 0,3000 Mg.");

  // Excavated: a past year starts on its last day.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoEntry>(AModal);
    EXPECT_EQ(form->FDate->Date(), QDate(2024, 12, 31));
    form->FMass->SetValue(1.5);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddExcavated());
  EXPECT_EQ(
      LastBody("POST", "/KeoExcavated/create"),
      R"({"KeoId":")" + id +
          R"(","WasteMassExcavated":1.5000,"InstallationName":"Linia 1","ExcavatedDate":"2024-12-31T00:00:00.000+01:00"})");

  // Forwarded on the transfer card of the same code: its mass and day are taken.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoEntry>(AModal);
    // Only KPO/1 is left of the three seeded cards: KPO/9 has another code, and on KPO/2 the
    // company is the receiver.
    ASSERT_EQ(form->Cards().size(), 1);
    EXPECT_EQ(form->SelectedCardIndex(), 0);
    EXPECT_EQ(form->FMass->Value(), 0.5);
    EXPECT_EQ(form->FDate->Date(), QDate(2024, 3, 7));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddForwarded());
  // The day of the transfer card is sent as midnight, not as its confirmation time of 09:00.
  EXPECT_EQ(LastBody("POST", "/KeoForwarded/create"),
            R"({"KeoId":")" + id + R"(","WasteMass":0.5000,"TransferWay":"BASED_ON_KPO_CARD","KpoId":")" +
                sent +
                R"(","KpokId":null,"TransportDate":"2024-03-07T00:00:00.000+01:00","AdditionalInfo":null})");
  // The request carried only the id of the transfer card, so the number shown comes from reading
  // the entries again after the save.
  ASSERT_EQ(list.ForwardedEntries().size(), 1);
  EXPECT_EQ(list.ForwardedEntries()[0].KpoCardNumber, u"KPO/1");

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoReceive>(AModal);
    // The direction is reversed here: only KPO/2 names the company as receiver.
    ASSERT_EQ(form->Cards().size(), 1);
    EXPECT_EQ(form->FMass->Value(), 0.75);
    form->FInfo->setText(QStringLiteral(" z magazynu "));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddCollected());
  EXPECT_EQ(
      LastBody("POST", "/KeoCollected/create"),
      R"({"KeoId":")" + id + R"(","CollectedMass":0.7500,"CollectionWay":"BASED_ON_KPO_CARD","KpoId":")" +
          received +
          R"(","KpokId":null,"CollectedDate":"2024-04-02T00:00:00.000+02:00","InstallationName":"Linia 1",)"
          R"("AdditionalInfo":"z magazynu"})");

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoReceive>(AModal);
    // The step sets the process, the mass and the day only. The R flag, the process id 3 and the
    // recycling flag in the body are worked out by the form.
    ASSERT_EQ(form->Processes().size(), 1);
    form->FProcess->setCurrentIndex(0);
    form->FMass->SetValue(0.2);
    form->FDate->SetDate(QDate(2024, 5, 6));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddTreated());
  EXPECT_EQ(
      LastBody("POST", "/KeoTreated/create"),
      R"({"KeoId":")" + id +
          R"(","TreatedWasteMass":0.2000,"ProcessR":true,"ProcessD":false,"WasteProcessId":3,"IsRecycle":true,)"
          R"("IsFillingUpDisadvantagedAreas":false,"IsPreparationForReUse":false,"IsAnotherRecoveryProcess":false,)"
          R"("IsNeutralization":false,"InstallationName":"Linia 1","WasteRecycleTime":"2024-05-06T00:00:00.000+02:00",)"
          R"("PcbContent":null})");
  // Each page adds up its own entries; a save on one page must not change the sum of another.
  EXPECT_EQ(Sum(list, kpExcavated), u"Wpisów: 1, wydobyto ze składowiska razem 1,5000 Mg.");
  EXPECT_EQ(Sum(list, kpForwarded), u"Wpisów: 1, przekazano razem 0,5000 Mg.");
  EXPECT_EQ(Sum(list, kpCollected), u"Wpisów: 1, przyjęto razem 0,7500 Mg.");
  EXPECT_EQ(Sum(list, kpTreated), u"Wpisów: 1, przetworzono razem 0,2000 Mg.");
  // A card with entries may not be deleted.
  EXPECT_FALSE(list.FDeleteCardButton->isEnabled());

  // A change of the generated entry updates it.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoEntry>(AModal);
    EXPECT_EQ(form->FDate->Date(), QDate(2024, 2, 1));
    // Zero is a real mass: it is sent as 0.0000, neither left out nor turned into null.
    form->FMassOther->SetValue(0);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.EditGenerated());
  // Read after the edit, because the update has to name the entry as the register knows it.
  const std::string generatedId = list.GeneratedEntries()[0].Id.toStdString();
  // Nor does the commune the register left null.
  EXPECT_EQ(
      LastBody("PUT", "/KeoGenerated/update"),
      R"({"KeoGeneratedId":")" + generatedId +
          R"(","WasteMassInstallation":0.1000,"WasteMassExcludingInstallation":0.0000,"InstallationName":"Linia 1",)"
          R"("WasteFromServices":false,"ManufactureDate":"2024-02-01T00:00:00.000+01:00"})");
  // Still one create, so the edit went out as an update and did not add a second entry.
  EXPECT_EQ(KeoSent("POST", "/KeoGenerated/create"), 1);
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeoEntry>(AModal);
    form->FMass->SetValue(2);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.EditExcavated());
  EXPECT_EQ(KeoSent("PUT", "/KeoExcavated/update"), 1);
  EXPECT_EQ(Sum(list, kpGenerated), u"Wpisów: 1, wytworzono razem 0,1000 Mg.");
  EXPECT_EQ(Sum(list, kpExcavated), u"Wpisów: 1, wydobyto ze składowiska razem 2,0000 Mg.");
  // No step may be left over and no further window may have come up. The deletions below ask
  // through FConfirm and need no steps.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);

  // Every entry deleted after its question, then the card.
  QStringList asked;
  // Answers yes to each question and notes its text in asked, so the wording can be checked
  // without a window.
  list.FConfirm = BdoFixedConfirm(true, &asked);
  // The ids are copied before the first deletion; afterwards the entry lists are empty and index 0
  // would no longer exist.
  const struct {
    bool (TfrmBdoKeoList::*Delete)();
    const char* Tail;
    const char* IdMember;
    QString Id;
  } deletes[] = {
      {&TfrmBdoKeoList::DeleteGenerated, "/KeoGenerated/delete", "KeoGeneratedId",
       list.GeneratedEntries()[0].Id},
      {&TfrmBdoKeoList::DeleteExcavated, "/KeoExcavated/delete", "KeoExcavatedId",
       list.ExcavatedEntries()[0].Id},
      {&TfrmBdoKeoList::DeleteForwarded, "/KeoForwarded/delete", "KeoForwardedId",
       list.ForwardedEntries()[0].Id},
      {&TfrmBdoKeoList::DeleteCollected, "/KeoCollected/delete", "KeoCollectedId",
       list.CollectedEntries()[0].Id},
      {&TfrmBdoKeoList::DeleteTreated, "/KeoTreated/delete", "KeoTreatedId", list.TreatedEntries()[0].Id},
  };
  for (const auto& d : deletes) {
    ASSERT_TRUE((list.*d.Delete)()) << d.Tail;
    // The id travels in the body, not in the path, and each kind of entry has its own member name
    // for it.
    EXPECT_EQ(LastBody("DELETE", d.Tail),
              std::string("{\"") + d.IdMember + "\":\"" + d.Id.toStdString() + "\"}");
  }
  // One question for each deletion. The size is asserted first because the texts below are read by
  // index.
  ASSERT_EQ(asked.size(), 5);
  // The mass is the one after the edit, 0.1 + 0. Generated entries are named by day, forwarded
  // ones by card number and treated ones by process.
  EXPECT_EQ(asked[0], u"Usunąć wpis „Wytworzone odpady” z 01.02.2024 (0,1000 Mg)?");
  EXPECT_EQ(asked[2], u"Usunąć wpis „Przekazane odpady” (KPO/1, 0,5000 Mg)?");
  EXPECT_EQ(asked[4], u"Usunąć wpis „Przetwarzane odpady” (Recykling, 0,2000 Mg)?");
  EXPECT_EQ(Sum(list, kpTreated), u"Wpisów: 0, przetworzono razem 0,0000 Mg.");
  // The card keeps the focus while its entries go, and with the last entry gone the delete command
  // becomes available.
  EXPECT_EQ(list.SelectedCardIndex(), 0);
  ASSERT_TRUE(list.FDeleteCardButton->isEnabled());
  ASSERT_TRUE(list.DeleteCard());
  EXPECT_EQ(asked.last(), QString::fromStdString("Usunąć kartę ewidencji odpadów " +
                                                 card.CardNumber.toStdString() + " (15 01 01) z BDO?"));
  EXPECT_EQ(LastBody("DELETE", "/delete"), R"({"KeoId":")" + id + "\"}");
  EXPECT_TRUE(list.Cards().isEmpty());
  // Asks the fake register itself, so the card is really deleted there and not only missing from
  // the window.
  EXPECT_EQ(Cards.KeoCount(), 0);
}

// Column 4 holds the activities and column 5 the mass. Both stay empty until the card itself has
// been read, because a guessed 0 could not be told from a real mass.
TEST_F(BdoKeoList, ListRowsShowActivitiesAndMassOnlyFromAReadOfTheCard) {
  const std::string first = AddCard(2026, "KEO/2026/1");
  const std::string second = AddCard(2026, "KEO/2026/2");
  TfrmBdoKeoList list(nullptr, Context(), Today, false);
  // The id names the card to focus after loading, here the second one.
  ASSERT_TRUE(list.LoadCards(QString::fromStdString(second)));
  // Looks the row up by id at each call, so the checks do not depend on the order of the rows and
  // still hold after a reload. An unknown id gives -1.
  const auto row = [&](const std::string& AId) {
    for (int i = 0; i < list.Cards().size(); ++i)
      if (list.Cards()[i].KeoId == QString::fromStdString(AId))
        return i;
    return -1;
  };
  // The focused card's entry lists brought its read; the other card is not known yet.
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(second), 4).toString(), u"W");
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(second), 5).toDouble(), 1.25);
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(first), 4).toString(), u"");
  EXPECT_TRUE(TAppCodeForm::GetGridValue(list.FCardView, row(first), 5).isNull());

  // A read without the mass leaves the mass unknown, never 0.
  Server.AddRoute("POST", KeoApi + "/KeoGenerated/search", [first](const TFakeHttpRequest&, TFakeBdoState&) {
    // The answer carries the card next to an empty but complete page of entries. It names the
    // activities and leaves out WasteMass, which is the point of the case.
    return TFakeHttpAnswer::Json(
        200, {{"KeoDto",
               {{"KeoId", first},
                {"IsWasteGenerating", false},
                {"IsWasteCollecting", true},
                {"IsSalvage", false},
                {"IsNeutralization", false}}},
              {"GeneratedKeos", {{"Items", TFakeJson::array()}, {"HasNextPage", false}}}});
  });
  // Selecting the card runs the entry searches, and the replaced answer fills the activities of
  // its row.
  ASSERT_TRUE(list.SelectCard(QString::fromStdString(first)));
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(first), 4).toString(), u"Zb");
  EXPECT_TRUE(TAppCodeForm::GetGridValue(list.FCardView, row(first), 5).isNull());
  // A reload keeps the focused card's read alone: the other waits for a read of its own.
  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(first), 4).toString(), u"Zb");
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, row(second), 4).toString(), u"");
  EXPECT_TRUE(TAppCodeForm::GetGridValue(list.FCardView, row(second), 5).isNull());
}

// A wrongly shaped answer must not pass for an empty year: the list stays empty, but the status
// line says it is incomplete.
TEST_F(BdoKeoList, AnAnswerThatIsNoPageLeavesTheListIncompleteInTheWarningColour) {
  const std::string id = AddCard(2026, "KEO/2026/1");
  const QString malformed = QStringLiteral(
      "Wyszukiwanie kart ewidencji odpadów: BDO zwróciło odpowiedź w nieoczekiwanym formacie.");
  // Three bodies that are valid JSON in the wrong shape: an object in place of the list, the text
  // "false" in place of a flag, and a bare array without the page around it.
  const struct {
    const char* Name;
    TFakeJson Answer;
  } cases[] = {
      {"items not a list", {{"Items", TFakeJson::object()}, {"HasNextPage", false}}},
      {"paging not a flag", {{"Items", TFakeJson::array()}, {"HasNextPage", "false"}}},
      {"no object", TFakeJson::array({{{"KeoId", id}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Copied so that the route's lambda owns its answer; the route outlives this turn of the loop.
    const TFakeJson answer = c.Answer;
    Server.AddRoute("POST", KeoApi + "/search", [answer](const TFakeHttpRequest&, TFakeBdoState&) {
      return TFakeHttpAnswer::Json(200, answer).Odd();
    });
    // Created after the route is set, because the constructor already sends the search.
    TfrmBdoKeoList list(nullptr, Context(), Today, true);
    EXPECT_TRUE(list.Cards().isEmpty());
    EXPECT_EQ(list.StatusText(),
              malformed + QStringLiteral(" Lista kart jest niepełna. Kart ewidencji odpadów w 2026 r.: 0."));
    // Incomplete data is a warning, not an error, so the text colour is checked as well as the
    // flag.
    EXPECT_FALSE(list.StatusIsError());
    EXPECT_EQ(list.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  }

  // A page the contract allows without its items is the last, empty page.
  for (const TFakeJson& page :
       {TFakeJson{{"Items", nullptr}, {"HasNextPage", false}}, TFakeJson{{"HasNextPage", false}}}) {
    // Items may be null or missing. Both count as zero cards and must leave no warning behind.
    Server.AddRoute("POST", KeoApi + "/search", [page](const TFakeHttpRequest&, TFakeBdoState&) {
      return FakeContractAnswer("POST", KeoApi + "/search", page);
    });
    TfrmBdoKeoList list(nullptr, Context(), Today, true);
    EXPECT_TRUE(list.Cards().isEmpty());
    EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów w 2026 r.: 0.");
    EXPECT_NE(list.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  }

  // An entry answer without its page's wrapper.
  Server.AddRoute("POST", KeoApi + "/search", [id](const TFakeHttpRequest&, TFakeBdoState&) {
    // Uses the id of the seeded card, so the fake can answer the entry searches that are not
    // replaced, and only the treated page fails.
    TFakeJson item{{"KeoId", id}, {"Year", 2026}, {"CardNumber", "KEO/2026/1"}, {"WasteCode", "15 01 01"}};
    return FakeContractAnswer("POST", KeoApi + "/search", {{"Items", {item}}, {"HasNextPage", false}});
  });
  Server.AddRoute("POST", KeoApi + "/KeoTreated/search", [](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Json(200, {{"RecycleSum", 0}}).Odd();
  });
  TfrmBdoKeoList list(nullptr, Context(), Today, true);
  ASSERT_EQ(list.SelectedCardIndex(), 0);
  // The page marks its own sum as incomplete, so a total of 0 is not taken for the true one.
  EXPECT_EQ(Sum(list, kpTreated), u"Wpisów: 0, przetworzono razem 0,0000 Mg (niepełna lista).");
  // The status line joins three parts: what went wrong, which list is incomplete, and the card
  // count, which is still right.
  EXPECT_EQ(list.StatusText(),
            u"Pobieranie wpisów „Przetwarzane odpady”: BDO zwróciło odpowiedź w nieoczekiwanym "
            u"formacie. Lista wpisów „Przetwarzane” jest niepełna. Kart ewidencji odpadów w 2026 r.: 1.");
  EXPECT_EQ(list.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

// The secret is removed while the window is open, so the editors and the reload have to notice it
// on their next use, not only at the start.
TEST_F(BdoKeoList, SettingsThatAreIncompleteAskToCompleteThemAndEndEveryEditorOnTheStatusLine) {
  AddCard(2026, "KEO/2026/1");
  TfrmBdoKeoList list(nullptr, Context(), Today, true);
  // The card is loaded while the settings are still complete; the editors below need one to work
  // on.
  ASSERT_EQ(list.SelectedCardIndex(), 0);
  const TBdoKeo card = list.Cards()[0];
  TBdoSettings settings = CompleteSettings();
  settings.ClientSecret.clear();
  StoreSettings(settings);

  // Changed elsewhere while the list is open: the editors' client is taken in
  // the guarded call.
  TBdoKeo copy = card;
  // No modal step is queued, so the call has to end before a window opens. It returns false and
  // reports on the status line instead of throwing out of the command.
  EXPECT_FALSE(list.FCardEditor(copy));
  EXPECT_TRUE(list.StatusText().startsWith(u"Ustawienia BDO są niekompletne: "))
      << list.StatusText().toStdString();
  EXPECT_TRUE(list.StatusIsError());
  TBdoKeoGenerated generated;
  EXPECT_FALSE(list.FGeneratedEditor(card, generated));
  TBdoKeoTreated treated;
  EXPECT_FALSE(list.FTreatedEditor(card, treated));
  EXPECT_TRUE(list.StatusIsError());

  // Reloading words it differently from the editors: it names the missing field and asks the user
  // to fill it in.
  EXPECT_FALSE(list.Refresh());
  EXPECT_EQ(list.StatusText(),
            u"Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  // A window opened with the same settings shows that request at once and stays usable, with an
  // empty list.
  TfrmBdoKeoList incomplete(nullptr, Context(), Today, true);
  EXPECT_EQ(incomplete.StatusText(),
            u"Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  EXPECT_TRUE(incomplete.Cards().isEmpty());
}

} // namespace WASTRIX_TEST_UNIT
