/*
 * Runs the municipal record card list and its editors against the fake BDO server, checking
 * captions, sums, questions and request bodies. Municipal cards and KPOK are seeded in Municipal
 * and KPO in Cards, and both have to be there before the window or editor that reads them.
 * Commands of the list open modal editors, whose steps wait in a TModalScript; other tests create
 * an editor directly and call Save on it. The latter cover saves that may have reached the
 * register in spite of an error, a stored card without a waste code, and the trimming of
 * descriptions.
 */
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uDoubtfulCreateKit.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoVariants.h"
#include "uModalKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

// The card itself is created, read, changed and deleted on this bare path, told apart by the HTTP
// method. That is why the helpers are often called with an empty tail.
const std::string KeokApi = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";

// Seeds both fake registers and reads back what was sent under KeokApi.
class BdoKeokList : public TBdoWindowFixture {
protected:
  // A municipal record card of the company's place of business.
  std::string AddCard(int AYear, const std::string& ANumber) {
    // Collecting is the only activity set. The commune comes both as a code and as a formatted
    // name, and the tests expect the name to be shown.
    TFakeJson card{{"Year", AYear},
                   {"CardNumber", ANumber},
                   {"WasteCodeId", 150101},
                   {"WasteCode", "15 01 01"},
                   {"IsWasteReceive", false},
                   {"IsWasteCollecting", true},
                   {"IsSalvage", false},
                   {"IsNeutralization", false},
                   {"WasteOriginTerytId", "1261011"},
                   {"WasteOriginAddressFormatted", "Kraków"},
                   {"InitialWasteMass", 1.25}};
    return Municipal.AddKeok(card, EupId);
  }

  // A confirmed KPOK of 2024 on which the company is the sender or the receiver.
  std::string ConfirmedKpok(bool AAsSender, const std::string& ANumber, const std::string& ACode,
                            double AMass) {
    // Year and confirmation day are fixed to 2024, so these cards suit a record card of 2024 only.
    TFakeJson card{{"CardNumber", ANumber},
                   {"Year", 2024},
                   {"CardSubtype", "RECEIVE"},
                   {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"WasteCode", ACode},
                   {"WasteMass", AMass},
                   {"ReceiveConfirmationTime", "2024-03-07T09:00:00.000+01:00"}};
    // With true the company hands the waste over, so the card is offered for collected entries.
    // With false it would be the receiver.
    card[AAsSender ? "SenderCompanyId" : "ReceiverCompanyId"] = OwnCompanyId;
    card[AAsSender ? "ReceiverName" : "SenderName"] = "Kontrahent " + ANumber;
    return Municipal.AddKpok(card);
  }

  std::string CompletedKpo(const std::string& ANumber, double AMass) {
    // The company is the receiver here. The code has no spaces and still has to match 15 01 01,
    // and the confirmation falls on 2 April, in summer time.
    TFakeJson card{{"CardNumber", ANumber},
                   {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                   {"WasteCode", "150101"},
                   {"WasteMass", AMass},
                   {"ReceiveConfirmationTime", "2024-04-02T10:00:00.000+02:00"},
                   {"ReceiverCompanyId", OwnCompanyId},
                   {"SenderName", "Nadawca " + ANumber}};
    return Cards.AddKpo(card);
  }

  std::string LastBody(const std::string& AMethod, const std::string& ATail) const {
    const auto sent = Server.RequestsTo(AMethod, KeokApi + ATail);
    return sent.empty() ? std::string("<none>") : sent.back().Body;
  }
  int KeokSent(const std::string& AMethod, const std::string& ATail) const {
    return Server.CountOf(AMethod, KeokApi + ATail);
  }

  // Reads the finished caption of a tab, with its count and total, and not the entries behind it.
  static QString Sum(const TfrmBdoKeokList& AList, TBdoKeokTab ATab) { return AList.FSums[ATab]->text(); }

  // Only KPO cards are seeded through this one; it works on the same Server as the window's
  // requests.
  TFakeBdoCards Cards{Server};
};

// qobject_cast gives null for a window of another class, so a step that met the wrong window is
// reported here.
template <typename T> T* As(QWidget* AModal) {
  auto* form = qobject_cast<T*>(AModal);
  EXPECT_NE(form, nullptr);
  return form;
}

} // namespace

// The seeded card is of 2025 and the window opens on 2026; the tabs therefore show zero sums until
// the year is changed.
TEST_F(BdoKeokList, AYearWithoutCardsShowsEmptyTabsAndOnlyTheNewCardCommand) {
  AddCard(2025, "KEOK/2025/1");
  TfrmBdoKeokList list(nullptr, Context(), Today, true);
  EXPECT_EQ(list.windowTitle(), u"BDO - karty ewidencji odpadów komunalnych");
  ASSERT_EQ(list.FYear->count(), 7);
  EXPECT_EQ(list.FYear->itemText(0), u"2026");
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów komunalnych w 2026 r.: 0.");
  EXPECT_EQ(list.SelectedCardIndex(), -1);
  EXPECT_EQ(Sum(list, ktCollected), u"Wpisów: 0, odebrano razem 0,0000 Mg.");
  EXPECT_EQ(Sum(list, ktProcessed), u"Wpisów: 0, przetworzono razem 0,0000 Mg.");
  EXPECT_TRUE(list.FNewCardButton->isEnabled());
  // There are four kinds of entries, so index 3 is the last add button. None of these commands
  // makes sense without a focused card.
  for (QPushButton* button : {list.FEditCardButton, list.FDeleteCardButton, list.FPrintButton,
                              list.FAddButtons[0], list.FAddButtons[3]})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  EXPECT_FALSE(list.FTransferCardsButton->isHidden());

  // Moves from 2026 to 2025; the change of the index is enough to load the cards.
  list.FYear->setCurrentIndex(1);
  ASSERT_EQ(list.Cards().size(), 1);
  // The description comes from the local catalogue.
  EXPECT_EQ(list.Cards()[0].WasteCodeDescription, u"Opakowania z papieru i tektury");
  // The readable name is taken from the formatted address, not the code 1261011.
  EXPECT_EQ(list.Cards()[0].CommuneName, u"Kraków");
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów komunalnych w 2025 r.: 1.");
  EXPECT_EQ(list.SelectedCardIndex(), 0);
  EXPECT_TRUE(list.FPrintButton->isEnabled());
}

// The steps build on each other: the card is created and edited, gets one entry on each tab, loses
// them again and can only then be deleted.
TEST_F(BdoKeokList, ACardWithEntriesOfEveryKindIsCreatedSummedAndDeletedFromTheList) {
  // KPOK/1 and KPOK/9 differ in waste code, so an editor that offers a single card proves the
  // filter. The id of KPOK/9 is not needed, as it must not be used.
  const std::string collectedKpok = ConfirmedKpok(true, "KPOK/1", "15 01 01", 0.1);
  ConfirmedKpok(true, "KPOK/9", "20 03 01", 9);
  const std::string receivedKpo = CompletedKpo("KPO/2", 0.2);
  TfrmBdoKeokList list(nullptr, Context(), Today, false);
  list.SetYear(2024);
  TestKit::TModalScript script;

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokCard>(AModal);
    EXPECT_EQ(form->windowTitle(), u"Nowa karta ewidencji odpadów komunalnych 2024");
    // A new card starts with collecting switched on, and the body below relies on it.
    EXPECT_TRUE(form->ActivityCheck(bkkCollecting)->isChecked());
    EXPECT_EQ(form->FWasteCode->text(), u"Kod odpadu: nie wybrano");
    EXPECT_EQ(form->FCommune->text(), u"Gmina pochodzenia odpadów: nie wybrano");
    // Takes the place of the catalogue window and returns true, as if the user had chosen this
    // code.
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
    // Sets the code only and leaves the name empty, so the caption has to fall back to "TERYT
    // 1261011".
    form->FCommunePick = [](TBdoCommune& ACommune) {
      ACommune.Id = QStringLiteral("1261011");
      return true;
    };
    EXPECT_TRUE(form->PickWasteCode());
    // Entered between the two choices on purpose: choosing the commune afterwards must not reset
    // the mass, which is checked again below.
    form->FInitialMass->SetValue(2.5);
    EXPECT_TRUE(form->PickCommune());
    EXPECT_EQ(form->FCommune->text(), u"Gmina pochodzenia odpadów: TERYT 1261011");
    EXPECT_EQ(form->FInitialMass->Value(), 2.5);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.NewCard());
  ASSERT_EQ(list.Cards().size(), 1);
  // Kept as a copy because the list is loaded again by each later command, while the number and id
  // are needed at the end.
  const TBdoKeok card = list.Cards()[0];
  const std::string id = card.KeokId.toStdString();
  // The whole text is compared, including member order, four decimals and the nulls for
  // descriptions that were not given.
  EXPECT_EQ(LastBody("POST", ""),
            R"({"InitialWasteMass":2.5000,"WasteCodeId":150101,"WasteOriginTerytId":"1261011",)"
            R"("IsWasteReceive":false,"IsWasteCollecting":true,"IsSalvage":false,"IsNeutralization":false,)"
            R"("WasteCodeExtended":false,"WasteCodeExtendedDescription":null,)"
            R"("HazardousWasteReclassification":false,"HazardousWasteReclassificationDescription":null})");
  // The entries of the new card are already loaded, so the add commands can follow directly.
  EXPECT_EQ(list.LoadedEntriesFor(), card.KeokId);

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokCard>(AModal);
    // The code of a stored card cannot be changed.
    EXPECT_FALSE(form->FWasteCodeButton->isEnabled());
    EXPECT_TRUE(form->windowTitle().startsWith(u"Karta ewidencji odpadów komunalnych KEOK/2024/"));
    form->ActivityCheck(bkkReceive)->setChecked(true);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.EditCard());
  // The card is read once before editing and written once after it.
  EXPECT_EQ(KeokSent("GET", ""), 1);
  EXPECT_EQ(KeokSent("PUT", ""), 1);
  EXPECT_EQ(list.Cards()[0].Activities, (TBdoKeokActivities{bkkReceive, bkkCollecting}));

  // Collected: only the KPOK of the card's code is offered, its mass taken.
  script.Then([&](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokEntry>(AModal);
    EXPECT_EQ(form->windowTitle(), u"Odebrane odpady komunalne");
    ASSERT_EQ(form->Cards().size(), 1);
    // KpoId holds the id of the offered card for either register; CardsKind tells whether it is a
    // KPO or a KPOK.
    EXPECT_EQ(form->Cards()[0].KpoId, QString::fromStdString(collectedKpok));
    EXPECT_EQ(form->CardsKind(), u"KPOK");
    EXPECT_EQ(form->FMass->Value(), 0.1);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddCollected());
  // This kind of entry sends no day of its own. The mass 0.1 comes from the chosen KPOK, as the
  // step typed nothing.
  EXPECT_EQ(LastBody("POST", "/collectedFromRealEstateOwner"), R"({"CollectedWasteMass":0.1000,"KeokId":")" +
                                                                   id + R"(","KpokId":")" + collectedKpok +
                                                                   R"(","AdditionalInfo":null})");

  // Received: a way without a card asks nothing; the KPO way lists the KPO cards.
  script.Then([&](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokEntry>(AModal);
    // The first way lists KPOK on which the company is the receiver. Both seeded ones name it as
    // sender, so the list is empty.
    EXPECT_EQ(form->CardsKind(), u"KPOK");
    EXPECT_TRUE(form->Cards().isEmpty());
    // Index 2 is a way without a card: the grid is switched off and no row counts as selected, so
    // no card id can slip into the entry.
    form->FWay->setCurrentIndex(2);
    EXPECT_FALSE(form->FGrid->isEnabled());
    EXPECT_EQ(form->SelectedCardIndex(), -1);
    // Going back to a way with cards has to load the other register, switch the grid on again and
    // take over mass and day of the card found.
    form->FWay->setCurrentIndex(1);
    EXPECT_TRUE(form->FGrid->isEnabled());
    EXPECT_EQ(form->CardsKind(), u"KPO");
    ASSERT_EQ(form->Cards().size(), 1);
    EXPECT_EQ(form->FMass->Value(), 0.2);
    EXPECT_EQ(form->FDate->Date(), QDate(2024, 4, 2));
    form->FMass->SetValue(0.2);
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddReceived());
  // Exactly one of the two card ids is filled and the other is null, in line with the way sent.
  // The day goes out as midnight in summer time.
  EXPECT_EQ(LastBody("POST", "/received"),
            R"({"ReceivedWasteMass":0.2000,"KeokId":")" + id + R"(","KpokId":null,"KpoId":")" + receivedKpo +
                R"(","CollectionWay":"BASED_ON_KPO_CARD","ReceiveDate":"2024-04-02T00:00:00.000+02:00",)"
                R"("AdditionalInfo":null,"InstallationName":null})");

  // Transferred to natural persons: no card, the date is required and sent.
  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokEntry>(AModal);
    // The day is locked under the first way and opens only for the way without a card, where no
    // card can supply it.
    EXPECT_FALSE(form->FDate->isEnabled());
    form->FWay->setCurrentIndex(2);
    EXPECT_TRUE(form->FDate->isEnabled());
    // An empty day makes Save return false and leaves the window open, so the same step can
    // correct it and save again.
    form->FDate->SetDate(QDate());
    form->FMass->SetValue(0.3);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), u"Podaj datę przekazania odpadów.");
    form->FDate->SetDate(QDate(2024, 6, 1));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddTransferred());
  // Checks only the part that depends on the way and the day; the whole body is printed if that
  // part is missing.
  EXPECT_NE(LastBody("POST", "/transferred")
                .find(R"("TransferToNaturalPersons":true,"OwnerExemptFromRecords":false,)"
                      R"("WasteCollectionDate":"2024-06-01T00:00:00.000+02:00")"),
            std::string::npos)
      << LastBody("POST", "/transferred");

  script.Then([](QWidget* AModal) {
    auto* form = As<TfrmBdoKeokEntry>(AModal);
    // As with the other register, the process has to be in the list before index 0 can be chosen.
    ASSERT_EQ(form->Processes().size(), 1);
    form->FProcess->setCurrentIndex(0);
    form->FMass->SetValue(0.4);
    form->FDate->SetDate(QDate(2024, 5, 6));
    EXPECT_TRUE(form->Save());
  });
  ASSERT_TRUE(list.AddProcessed());
  EXPECT_EQ(KeokSent("POST", "/processed"), 1);
  // Each queued step was used and no window came up without one.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);

  // The four masses 0.1 to 0.4 differ, so an entry that landed on the wrong tab would show in the
  // sums.
  EXPECT_EQ(Sum(list, ktCollected), u"Wpisów: 1, odebrano razem 0,1000 Mg.");
  EXPECT_EQ(Sum(list, ktReceived), u"Wpisów: 1, przyjęto razem 0,2000 Mg.");
  EXPECT_EQ(Sum(list, ktTransferred), u"Wpisów: 1, przekazano razem 0,3000 Mg.");
  EXPECT_EQ(Sum(list, ktProcessed), u"Wpisów: 1, przetworzono razem 0,4000 Mg.");
  ASSERT_EQ(list.CollectedEntries().size(), 1);
  EXPECT_EQ(list.CollectedEntries()[0].KpokCardNumber, u"KPOK/1");
  // The card cannot be deleted while it has entries.
  EXPECT_FALSE(list.FDeleteCardButton->isEnabled());

  QStringList asked;
  // Says yes to each question and keeps the texts in asked for the checks below.
  list.FConfirm = BdoFixedConfirm(true, &asked);
  // Takes the ids while the entries still exist; they are copied into the table before the loop
  // empties the tabs.
  const struct {
    bool (TfrmBdoKeokList::*Delete)();
    const char* Tail;
    const char* IdMember;
    QString Id;
  } deletes[] = {
      {&TfrmBdoKeokList::DeleteCollected, "/collectedFromRealEstateOwner",
       "KeokCollectedFromRealEstateOwnerId", list.CollectedEntries()[0].Id},
      {&TfrmBdoKeokList::DeleteReceived, "/received", "KeokReceivedId", list.ReceivedEntries()[0].Id},
      {&TfrmBdoKeokList::DeleteTransferred, "/transferred", "KeokTransferredId",
       list.TransferredEntries()[0].Id},
      {&TfrmBdoKeokList::DeleteProcessed, "/processed", "KeokProcessedId", list.ProcessedEntries()[0].Id},
  };
  for (const auto& d : deletes) {
    ASSERT_TRUE((list.*d.Delete)()) << d.Tail;
    // An entry is deleted on the same path on which it was created, with only the method and the
    // body differing.
    EXPECT_EQ(LastBody("DELETE", d.Tail),
              std::string("{\"") + d.IdMember + "\":\"" + d.Id.toStdString() + "\"}");
  }
  ASSERT_EQ(asked.size(), 4);
  // An entry based on a card is named by the card number. Without a card the way is written out,
  // and a processed entry shows its process.
  EXPECT_EQ(asked[0], u"Usunąć wpis „Odebrane odpady” (KPOK/1, 0,1000 Mg)?");
  EXPECT_EQ(asked[2], u"Usunąć wpis „Przekazane odpady” (Osobom fizycznym lub jednostkom niebędącym "
                      u"przedsiębiorcami, 0,3000 Mg)?");
  EXPECT_EQ(asked[3], u"Usunąć wpis „Przetwarzane odpady” (Recykling, 0,4000 Mg)?");
  EXPECT_EQ(Sum(list, ktProcessed), u"Wpisów: 0, przetworzono razem 0,0000 Mg.");
  // The last entry is gone, so the command is available again.
  ASSERT_TRUE(list.FDeleteCardButton->isEnabled());
  ASSERT_TRUE(list.DeleteCard());
  EXPECT_EQ(
      asked.last(),
      QStringLiteral("Usunąć kartę ewidencji odpadów komunalnych %1 (15 01 01) z BDO?").arg(card.CardNumber));
  EXPECT_EQ(LastBody("DELETE", ""), R"({"KeokId":")" + id + "\"}");
  // Confirms the deletion in the register and not only in the window's own list.
  EXPECT_EQ(Municipal.KeokCount(), 0);
  EXPECT_EQ(list.StatusText(), u"Kart ewidencji odpadów komunalnych w 2024 r.: 0.");
}

// Here the rounding error would come from adding two entries, not two fields of one entry: 1000 +
// 2000 ticks give 0,3000.
TEST_F(BdoKeokList, TwoSmallMassesOfATabAddUpExactly) {
  AddCard(2026, "KEOK/2026/1");
  Server.AddRoute("POST", KeokApi + "/received/search", [](const TFakeHttpRequest&, TFakeBdoState&) {
    // HasNextPage is false, so the two entries are the complete list and the caption carries no
    // note about missing ones.
    TFakeJson items{{{"KeokReceivedId", FakeGuid(1, 7)}, {"ReceivedWasteMass", 0.1}},
                    {{"KeokReceivedId", FakeGuid(2, 7)}, {"ReceivedWasteMass", 0.2}}};
    return FakeContractAnswer("POST", KeokApi + "/received/search",
                              {{"KeoksReceived", {{"Items", items}, {"HasNextPage", false}}}});
  });
  TfrmBdoKeokList list(nullptr, Context(), Today, true);
  EXPECT_EQ(Sum(list, ktReceived), u"Wpisów: 2, przyjęto razem 0,3000 Mg.");
}

// If a create fails without a clear answer, the record may exist all the same, and sending it
// again could store it twice. The editor therefore asks before it repeats the request.
TEST_F(BdoKeokList, ADoubtfulCreateAsksBeforeItIsSentAgain) {
  // Gives the entry editor one KPOK to offer; without it there would be no card to base the entry
  // on.
  const std::string kpok = ConfirmedKpok(true, "KPOK/1", "15 01 01", 0.1);
  const std::string keok = AddCard(2024, "KEOK/2024/7");
  struct TCase {
    const char* Name;
    // Used twice: to make the request fail on this path and to count what was sent there.
    std::string Path;
    std::function<bool(TBdoMunicipalApi&, const TBdoConfirmFunc&)> Run;
  };
  // Built by hand with the id, year and code only, which is enough for the editor to find the
  // matching KPOK.
  TBdoKeok card;
  card.KeokId = QString::fromStdString(keok);
  card.Year = 2024;
  card.WasteCode = QStringLiteral("15 01 01");
  // Code and commune are filled in so that Save reaches the server and does not stop at a missing
  // field.
  TBdoKeok fresh = NewKeok(2024);
  fresh.WasteCodeId = 150101;
  fresh.CommuneId = QStringLiteral("1261011");
  const TCase cases[] = {
      {"card", KeokApi,
       [&](TBdoMunicipalApi& AApi, const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeokCard form(nullptr, Context(), &AApi, fresh);
         form.FConfirm = AConfirm;
         // The first Save sends at once, without a question, and fails. From then on
         // CreateMayExist is true and the status warns that the card may have been stored.
         const bool first = form.Save();
         EXPECT_FALSE(first);
         EXPECT_TRUE(form.CreateMayExist());
         EXPECT_TRUE(form.StatusText().startsWith(u"Karta mogła zostać zapisana w BDO mimo błędu."));
         // The second Save runs because the first returns false: its question is answered no. The
         // next question is answered yes, the request goes out and is refused, so the result is
         // false.
         return form.Save() || form.Save();
       }},
      {"entry", KeokApi + "/collectedFromRealEstateOwner",
       [&](TBdoMunicipalApi& AApi, const TBdoConfirmFunc& AConfirm) {
         TfrmBdoKeokEntry form(nullptr, Context(), &AApi, card, kekCollected);
         form.FConfirm = AConfirm;
         EXPECT_EQ(form.Cards().size(), 1);
         // The same sequence for an entry: first a failure without a question, then the warning,
         // then two saves that ask.
         EXPECT_FALSE(form.Save());
         EXPECT_TRUE(form.CreateMayExist());
         EXPECT_TRUE(form.StatusText().startsWith(u"Wpis mógł zostać zapisany w BDO mimo błędu."));
         return form.Save() || form.Save();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own client. TBdoMunicipalApi is given a plain pointer to it, so the
    // client is declared first and outlives it.
    const std::unique_ptr<TBdoApi> api = Context().CreateApi();
    TBdoMunicipalApi municipal(api.get());
    // The first request on the path fails and a later one is refused, so none of the saves can
    // succeed.
    FailOnceThenRefuse(Server, c.Path);
    QStringList asked;
    EXPECT_FALSE(c.Run(municipal, NoThenYes(asked)));
    // The first question answered no sent nothing; the second sent once more.
    EXPECT_EQ(asked.size(), 2);
    // One request from the first Save and one after the yes. A third would mean that the answer no
    // was ignored.
    EXPECT_EQ(Server.CountOf("POST", c.Path), 2);
  }
}

// The code of a stored card is locked, so the user cannot choose one here. The message therefore
// explains how to get the catalogue instead of asking for a code.
TEST_F(BdoKeokList, AStoredCardWithoutACodeSaysHowToGetTheCatalogue) {
  // NewKeok gives an empty card; the id set next makes it a stored one, and the waste code is left
  // out on purpose.
  TBdoKeok card = NewKeok(2024);
  card.KeokId = QStringLiteral("00000000-0000-4000-8000-000000000001");
  card.CardNumber = QStringLiteral("KEOK/2024/1");
  card.CommuneId = QStringLiteral("1261011");
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  TBdoMunicipalApi municipal(api.get());
  TfrmBdoKeokCard form(nullptr, Context(), &municipal, card);
  EXPECT_FALSE(form.FWasteCodeButton->isEnabled());
  EXPECT_EQ(form.FWasteCode->text(), u"Kod odpadu: nie wybrano");
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(),
            u"Kod odpadu karty nie występuje w lokalnym katalogu - pobierz katalog odpadów "
            u"(Ustawienia BDO, Sprawdź połączenie).");
  EXPECT_TRUE(form.StatusIsError());
  // The refusal comes from the form itself, so nothing was sent.
  EXPECT_EQ(KeokSent("PUT", ""), 0);
}

// The commune in column 4 comes with the list and is known for both cards. Activities in column 5
// and mass in column 6 need a read of the card itself, which only the focused one has had.
TEST_F(BdoKeokList, ListRowsShowActivitiesAndMassOnlyFromAReadOfTheCard) {
  const std::string first = AddCard(2026, "KEOK/2026/1");
  const std::string second = AddCard(2026, "KEOK/2026/2");
  TfrmBdoKeokList list(nullptr, Context(), Today, false);
  ASSERT_TRUE(list.LoadCards(QString::fromStdString(second)));
  const int focused = list.SelectedCardIndex();
  ASSERT_GE(focused, 0);
  // With two cards the other row is 1 minus the focused one, 0 for 1 and 1 for 0, so the order of
  // the rows does not matter.
  const int other = 1 - focused;
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, focused, 4).toString(), u"Kraków");
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, focused, 5).toString(),
            KeokActivityName(bkkCollecting));
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, focused, 6).toDouble(), 1.25);
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, other, 4).toString(), u"Kraków");
  EXPECT_EQ(TAppCodeForm::GetGridValue(list.FCardView, other, 5).toString(), u"");
  // An unread mass is null and not 0, so it cannot be mistaken for a real value.
  EXPECT_TRUE(TAppCodeForm::GetGridValue(list.FCardView, other, 6).isNull());
}

// The card the editor hands back after a save holds the descriptions as they
// were sent: trimmed.
TEST_F(BdoKeokList, TheSavedCardHoldsItsDescriptionsTrimmed) {
  const std::string id = AddCard(2024, "KEOK/2024/7");
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  TBdoMunicipalApi municipal(api.get());
  // Read through the API, so this card has its register id and is saved as an update, while the
  // second one is saved as a create. Both ways must trim alike.
  TBdoKeok stored = municipal.GetKeok(QString::fromStdString(id));
  TBdoKeok fresh = NewKeok(2024);
  fresh.WasteCodeId = 150101;
  fresh.CommuneId = QStringLiteral("1261011");
  for (const TBdoKeok& card : {stored, fresh}) {
    SCOPED_TRACE(KeokIsNew(card) ? "new" : "stored");
    TfrmBdoKeokCard form(nullptr, Context(), &municipal, card);
    // Real clicks and key events are used so that the widgets' own signals run, as they do for a
    // user.
    form.FDescriptions.Extended->click();
    form.FDescriptions.Reclassification->click();
    QTest::keyClicks(form.FDescriptions.ExtendedText, QStringLiteral("  inny rodzaj "));
    QTest::keyClicks(form.FDescriptions.ReclassificationText, QStringLiteral(" po zmianie  "));
    form.FSaveButton->click();
    // The window is not run modally; its result alone shows that the save succeeded, and on
    // failure the status line gives the reason.
    ASSERT_EQ(form.result(), mrOk) << form.StatusText().toStdString();
    // Only the outer spaces go: "  inny rodzaj " becomes "inny rodzaj", with the space between the
    // words kept.
    EXPECT_EQ(form.Keok().WasteCodeExtendedDescription, u"inny rodzaj");
    EXPECT_EQ(form.Keok().HazardousWasteReclassificationDescription, u"po zmianie");
  }
}

} // namespace WASTRIX_TEST_UNIT
