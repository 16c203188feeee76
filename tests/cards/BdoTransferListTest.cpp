// The transfer-card lists of both kinds (KPO, KPOK) on what they share: the
// rights, the settings, the decisions, the printouts, the reloads and the
// pages of the register's search.

#include "uAppTheme.h"
#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"
#include "uFakeBdoVariants.h"
#include "uFakeShell.h"
#include "uModalKit.h"

#include <QFileInfo>
#include <QPushButton>

#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

// Compile-time description of one kind for the list tests: the list and mode types, the paths, the
// words of the status line and the access to the fake register. TKpokKind has to match it member
// by member, because the tests below are written once against K.
struct TKpoKind {
  using TList = TfrmBdoKpoList;
  using TMode = TBdoKpoFormMode;
  static constexpr TMode View = kfmView;
  static constexpr TMode Planned = kfmPlanned;
  static inline const std::string Api = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
  // Only the end of the path, which the tests add to Api. PrintPath is a whole path because
  // printing belongs to another service.
  static inline const std::string ApprovePath = "/approve";
  static inline const std::string PrintPath = "/api/WasteRegister/DocumentService/v1/kpo/printingpage";
  // The texts are raw UTF-16 pointers so that they can be constexpr; the tests turn them into a
  // QString where they use them.
  static constexpr const char16_t* PrintName = u"KPO planowana";
  // The words the status line shows for the filter a list opens with: the sender's role and the
  // year 2026. They hold as long as the cards are read with that filter.
  static constexpr const char16_t* Filter = u"przekazujący, 2026";
  static constexpr const char16_t* Search = u"Wyszukiwanie kart przekazania odpadów: ";
  static QString Id(const TBdoKpo& ACard) { return ACard.KpoId; }
  // Nothing to add for this kind; it exists so that AddCard() can make the same call for both.
  static void Complete(TFakeJson&, int) {}
  // A card of a page that a test answers itself.
  static TFakeJson Item(int APage) {
    // The page number is part of the id, so cards of different pages count as different cards.
    return {{"KpoId", FakeGuid(APage, 7)}, {"CardStatusCodeName", "PLANNED"}};
  }
  static std::string Add(TFakeBdoCards& ACards, TFakeBdoMunicipal&, const TFakeJson& ACard) {
    return ACards.AddKpo(ACard);
  }
  static TFakeJson Stored(const TFakeBdoCards& ACards, const TFakeBdoMunicipal&, const std::string& AId) {
    return ACards.Kpo(AId);
  }
  static int Count(const TFakeBdoCards& ACards, const TFakeBdoMunicipal&) { return ACards.KpoCount(); }
};

// The KPOK counterpart, with its cards in the municipal fake register. It differs in more than
// names: its cards need a subtype and a year, its approval has another path end, and its filter
// text names the subtype too.
struct TKpokKind {
  using TList = TfrmBdoKpokList;
  using TMode = TBdoKpokFormMode;
  static constexpr TMode View = kkmView;
  static constexpr TMode Planned = kkmPlanned;
  static inline const std::string Api = "/api/WasteRegister/WasteTransferCard/v1/Kpok";
  static inline const std::string ApprovePath = "/approve/card";
  static inline const std::string PrintPath =
      "/api/WasteRegister/DocumentService/v1/kpok/receive/printingpage";
  static constexpr const char16_t* PrintName = u"KPOK planowana";
  static constexpr const char16_t* Filter = u"odbiór, przekazujący, 2026";
  static constexpr const char16_t* Search = u"Wyszukiwanie kart przekazania odpadów komunalnych: ";
  static QString Id(const TBdoKpok& ACard) { return ACard.KpokId; }
  // Adds what a KPOK has beyond the common fields. The subtype agrees with the "odbiór" of Filter,
  // and the year is given as a field of its own beside the transport time.
  static void Complete(TFakeJson& ACard, int AYear) {
    ACard["CardSubtype"] = "RECEIVE";
    ACard["ReceiverEupId"] = TBdoWindowFixture::ReceiverEupId;
    ACard["Year"] = AYear;
  }
  static TFakeJson Item(int APage) {
    // Carries the subtype as well, like the stored cards, since a page answered by a test bypasses
    // Complete().
    return {{"KpokId", FakeGuid(APage, 7)}, {"CardStatusCodeName", "PLANNED"}, {"CardSubtype", "RECEIVE"}};
  }
  static std::string Add(TFakeBdoCards&, TFakeBdoMunicipal& AMunicipal, const TFakeJson& ACard) {
    return AMunicipal.AddKpok(ACard);
  }
  static TFakeJson Stored(const TFakeBdoCards&, const TFakeBdoMunicipal& AMunicipal, const std::string& AId) {
    return AMunicipal.Kpok(AId);
  }
  static int Count(const TFakeBdoCards&, const TFakeBdoMunicipal& AMunicipal) {
    return AMunicipal.KpokCount();
  }
};

// AddCard() fills the fake register, List() opens a list on it and Asked collects the questions
// the list puts. Status() and Searches() then look at the server's side, so a test does not have
// to rely on what the list shows.
template <typename K> class BdoTransferList : public TBdoWindowFixture {
protected:
  using TList = typename K::TList;

  // A card of the own company in the role, in a status, transported in a year.
  std::string AddCard(TBdoCardRole ARole, const char* AStatus, int AYear, const char* ANumber = "") {
    // The own company takes one role and the others go to the usual partners. For bcrReceiver it
    // is the receiver, and ReceiverId stands as the sender, so such a card does not turn up in the
    // sender's list.
    const char* own = OwnCompanyId;
    TFakeJson card = {{"CardStatusCodeName", AStatus},
                      {"CardNumber", ANumber},
                      {"SenderCompanyId", ARole == bcrSender ? own : ReceiverId},
                      {"ReceiverCompanyId", ARole == bcrReceiver ? own : ReceiverId},
                      {"CarrierCompanyId", ARole == bcrCarrier ? own : CarrierId},
                      {"SenderName", ARole == bcrSender ? "Alfa" : "Odbiorca"},
                      {"WasteCodeId", 150101},
                      {"WasteCode", "15 01 01"},
                      {"WasteCodeDescription", "Opakowania z papieru i tektury"},
                      {"WasteMass", 2.5},
                      {"PlannedTransportTime", std::to_string(AYear) + "-03-01T08:00:00+01:00"}};
    // Runs after the common fields are set, so a kind can add to them or replace them before the
    // card is stored.
    K::Complete(card, AYear);
    return K::Add(Cards, Municipal, card);
  }

  // Questions are answered with a yes and noted in Asked from the start, so no question window
  // holds up a test. A test that needs a no sets its own answer afterwards.
  std::unique_ptr<TList> List(const TBdoAccess& AAccess = FullAccess(), bool ALoad = true) {
    auto list = std::make_unique<TList>(nullptr, Context(AAccess), Today, ALoad);
    list->Core().Confirm = BdoFixedConfirm(true, &Asked);
    return list;
  }

  // Only the BDO rights vary. The settings rights stay the same, so a refusal in these cases comes
  // from the BDO rights alone.
  static TBdoAccess Access(TUserPermissions ABdo) {
    TBdoAccess access;
    access.Bdo = ABdo;
    access.Settings = TUserPermissions{upView, upReceive};
    return access;
  }

  // Reads the status in the fake register, which shows whether an action took effect there and not
  // just in the list.
  QString Status(const std::string& AId) const {
    return QString::fromStdString(FakeStr(K::Stored(Cards, Municipal, AId), "CardStatusCodeName"));
  }
  // Counts the sender's searches only; a load under another role does not raise it.
  int Searches() const { return Server.CountOf("POST", K::Api + "/sender/search"); }
  // The status line after a plain load: two KPO cards give "Kart: 2 (przekazujący, 2026).".
  static QString Counted(int ACount) {
    return QStringLiteral("Kart: %1 (%2).").arg(ACount).arg(QString::fromUtf16(K::Filter));
  }

  TFakeBdoCards Cards{Server};
  // Filled by the answer List() puts in and never emptied by the fixture, so it gathers the
  // questions of the whole test.
  QStringList Asked;
};

using TKinds = ::testing::Types<TKpoKind, TKpokKind>;
TYPED_TEST_SUITE(BdoTransferList, TKinds);

} // namespace

// Each case opens a list on the same two cards with other rights, then checks the buttons, the
// refusals and the mode a card opens in. The buttons and the direct calls are checked apart, since
// a disabled button does not stop Execute().
TYPED_TEST(BdoTransferList, TheRightsEnableAndRefuseTheActionsAndChooseTheEditorsMode) {
  using K = TypeParam;
  this->AddCard(bcrSender, "PLANNED", 2026);
  this->AddCard(bcrSender, "CONFIRMATION_GENERATED", 2026, "KP/2026/4");
  // An empty refusal means the action is allowed, and the case then does not run it. In the third
  // case the right to delete is there but the right to send is not: deleting is refused with the
  // missing send right as the reason, and the card opens for viewing.
  const struct {
    const char* Name;
    TBdoAccess Access;
    // Enabled on the planned card, then on the card with its confirmation.
    bool Delete, Approve, Withdraw, Print;
    const QString DeleteRefusal, ApproveRefusal, PrintRefusal;
    typename K::TMode OpenMode; // of the planned card
  } cases[] = {
      {"view only", TBdoWindowFixture::ViewReceiveAccess(), false, false, false, false,
       MissingPermissionMessage(upDelete), QStringLiteral("Nie masz uprawnień do zmian w BDO."),
       MissingPermissionMessage(upPrint), K::View},
      {"edit without delete", this->Access({upView, upReceive, upAdd, upEdit, upSend, upPrint}), false, true,
       true, true, MissingPermissionMessage(upDelete), QString(), QString(), K::Planned},
      {"delete without send", this->Access({upView, upReceive, upAdd, upEdit, upDelete, upPrint}), false,
       false, false, true, MissingPermissionMessage(upSend), MissingPermissionMessage(upSend), QString(),
       K::View},
      {"no print", this->Access({upView, upReceive, upAdd, upEdit, upDelete, upSend}), true, true, true,
       false, QString(), QString(), MissingPermissionMessage(upPrint), K::Planned},
  };
  for (const auto& c : cases) {
    auto list = this->List(c.Access);
    auto& core = list->Core();
    // Replaces the yes from List(), so even a question that should not come up could not change
    // the two cards the next case needs.
    core.Confirm = BdoFixedConfirm(false);
    ASSERT_EQ(core.Items().size(), 2) << c.Name;
    // The card added second stands first. The checks rely on this order: the confirmation is
    // Items()[0] and the planned card Items()[1].
    ASSERT_EQ(core.Items()[0].Status, bcsConfirmationGenerated);
    // No card has been selected yet; the list focuses its first row after loading, and the buttons
    // already belong to it.
    EXPECT_EQ(core.ActionButton(bkaWithdraw)->isEnabled(), c.Withdraw) << c.Name;
    EXPECT_EQ(core.ActionButton(bkaPrintConfirmation)->isEnabled(), c.Print) << c.Name;
    if (!c.PrintRefusal.isEmpty()) {
      EXPECT_FALSE(core.Execute(bkaPrint)) << c.Name;
      EXPECT_EQ(list->StatusText(), c.PrintRefusal) << c.Name;
    }
    ASSERT_TRUE(core.SelectCard(K::Id(core.Items()[1])));
    EXPECT_EQ(core.ActionButton(bkaDelete)->isEnabled(), c.Delete) << c.Name;
    EXPECT_EQ(core.ActionButton(bkaApprove)->isEnabled(), c.Approve) << c.Name;
    const struct {
      TBdoKpoAction Action;
      const QString& Refusal;
    } runs[] = {{bkaDelete, c.DeleteRefusal}, {bkaApprove, c.ApproveRefusal}};
    for (const auto& r : runs) {
      if (r.Refusal.isEmpty())
        continue;
      // Emptied before each action, so the text checked below was set by this one and not left by
      // the action before.
      list->SetStatus(QString(), false);
      EXPECT_FALSE(core.Execute(r.Action)) << c.Name;
      EXPECT_EQ(list->StatusText(), r.Refusal) << c.Name;
      EXPECT_TRUE(list->StatusIsError());
    }
    // Opening: the mode follows the rights; a closed viewer reloads nothing.
    std::optional<typename K::TMode> mode;
    // Stands in for the editor window: it notes the mode and answers as if the card had been
    // saved. Because mode is an optional, an editor that was never called leaves it empty and
    // fails the comparison.
    core.Editor = [&](auto&, typename K::TMode AMode) {
      mode = AMode;
      return true;
    };
    const int searches = this->Searches();
    // The editor says true in every case, but OpenCard() passes that on only when the card was
    // open for changes.
    EXPECT_EQ(core.OpenCard(), c.OpenMode != K::View) << c.Name;
    EXPECT_EQ(mode, c.OpenMode) << c.Name;
    // An editor that could change the card is followed by one new search, a viewer by none.
    EXPECT_EQ(this->Searches(), searches + (c.OpenMode == K::View ? 0 : 1));
  }
  // These counts cover all four cases together: no refused action got as far as the server.
  EXPECT_EQ(this->Server.CountOf("DELETE", K::Api + "/delete"), 0);
  EXPECT_EQ(this->Server.CountOf("PUT", K::Api + K::ApprovePath), 0);
  EXPECT_EQ(this->Server.CountOf("GET", K::PrintPath), 0);
}

// One list is taken through printing, deleting, withdrawing and rejecting, so the steps depend on
// each other: the delete leaves the approved card focused, and the withdrawal then acts on it.
TYPED_TEST(BdoTransferList, DeletesWithdrawsRejectsAndPrintsUnderTheNameOfTheNumber) {
  using K = TypeParam;
  // An approved card that has no number yet.
  const std::string approved = this->AddCard(bcrSender, "APPROVED", 2026);
  const std::string planned = this->AddCard(bcrSender, "PLANNED", 2026);
  // The own company receives this card, so the sender's list shows two of the three cards, and
  // this one appears only after the filter is changed.
  const std::string received = this->AddCard(bcrReceiver, "CONFIRMATION_GENERATED", 2026, "KP/2026/2");
  auto list = this->List();
  auto& core = list->Core();
  // Stands in for the system's opening of files and notes each path in Opened, so no viewer starts
  // during the test.
  TFakeShell shell;
  ASSERT_TRUE(core.SelectCard(QString::fromStdString(approved)));
  ASSERT_TRUE(core.Execute(bkaPrint)) << list->StatusText().toStdString();
  ASSERT_EQ(shell.Opened.size(), 1);
  // Without a number to use, the file name starts with the kind's own words from PrintName.
  EXPECT_TRUE(QFileInfo(shell.Opened[0]).fileName().startsWith(QString::fromUtf16(K::PrintName)));
  EXPECT_EQ(this->Server.CountOf("GET", K::PrintPath), 1);
  // A printout leaves the list and its status line.
  EXPECT_EQ(list->StatusText(), this->Counted(2));
  // A printout that could not be opened says so until the next one opens.
  shell.Succeeds = false;
  EXPECT_FALSE(core.Execute(bkaPrint));
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_TRUE(list->StatusText().endsWith(u"ale nie znaleziono programu, który otwiera takie pliki."))
      << list->StatusText().toStdString();
  shell.Succeeds = true;
  EXPECT_TRUE(core.Execute(bkaPrint));
  EXPECT_FALSE(list->StatusIsError());
  // The next printout that opens clears the old error and leaves the line empty; the count of the
  // cards does not come back.
  EXPECT_TRUE(list->StatusText().isEmpty()) << list->StatusText().toStdString();

  ASSERT_TRUE(core.SelectCard(QString::fromStdString(planned)));
  // No on the question sends nothing.
  core.Confirm = BdoFixedConfirm(false);
  EXPECT_FALSE(core.Execute(bkaDelete));
  EXPECT_EQ(this->Server.CountOf("DELETE", K::Api + "/delete"), 0);
  // The no before was given without a list to note it in, so Asked holds just the one question
  // asked from here on.
  core.Confirm = BdoFixedConfirm(true, &this->Asked);
  ASSERT_TRUE(core.Execute(bkaDelete));
  EXPECT_EQ(this->Asked, QStringList{QStringLiteral("Usunąć kartę planowaną z BDO?")});
  // Three cards were added and one deleted; the received card counts too, although the list does
  // not show it.
  EXPECT_EQ(K::Count(this->Cards, this->Municipal), 2);
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Usuń kartę planowaną.");
  // The focus moves to the one card left, the approved one. The refusal checked next depends on
  // it, as an approved card cannot be approved again.
  EXPECT_EQ(core.SelectedIndex(), 0);
  // An action the status does not allow is refused before anything is sent.
  EXPECT_FALSE(core.Execute(bkaApprove));
  EXPECT_EQ(list->StatusText(),
            u"Działanie „Zatwierdź” nie jest dostępne dla karty o statusie „Zatwierdzona”.");
  EXPECT_TRUE(list->StatusIsError());

  TestKit::TModalScript script;
  // Queued before Execute(), which does not return while the dialog is open; the step has to be
  // waiting when the window appears.
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
    ASSERT_NE(dialog, nullptr);
    // The dialog is given a reason before it is saved.
    dialog->WithdrawCheck(bwrMistake)->setChecked(true);
    EXPECT_TRUE(dialog->Save());
  });
  ASSERT_TRUE(core.Execute(bkaWithdraw)) << list->StatusText().toStdString();
  EXPECT_EQ(this->Status(approved), u"WITHDRAWN");
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Wycofaj.");

  // The withdrawn card leaves the view here. With the receiver's role the received card is the
  // only row, so the rejection below needs no SelectCard().
  core.SetFilter(bcrReceiver, 2026, bcsUnknown);
  core.LoadCards(QString());
  script.Then([](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmBdoKpoAction*>(AModal);
    ASSERT_NE(dialog, nullptr);
    dialog->RejectCheck(brrVehicle)->setChecked(true);
    EXPECT_TRUE(dialog->Save());
  });
  ASSERT_TRUE(core.Execute(bkaReject)) << list->StatusText().toStdString();
  EXPECT_EQ(this->Status(received), u"REJECTED");
  EXPECT_EQ(list->StatusText(), u"Wykonano w BDO: Odrzuć.");
  // Both queued steps were used and no other window came up, so each action opened exactly its own
  // dialog.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
}

// First the reload after a successful action fails, then the register offers more pages than the
// list reads. The first is shown as an error, the second as a warning.
TYPED_TEST(BdoTransferList, AFailedReloadIsSaidBesideTheSuccessAndACappedListWarnsInItsColour) {
  using K = TypeParam;
  const std::string id = this->AddCard(bcrSender, "PLANNED", 2026);
  auto list = this->List();
  auto& core = list->Core();
  ASSERT_EQ(core.Items().size(), 1);
  const std::string search = K::Api + "/sender/search";
  // Replaced only after the list has loaded, so that there is a row to keep when the next search
  // fails.
  this->Server.AddRoute("POST", search, [](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Message(500, "Awaria wyszukiwania");
  });
  // The result tells about the approval, not about the reload: it stays true although the search
  // that follows fails.
  ASSERT_TRUE(core.Execute(bkaApprove));
  // The question repeats the card's own data: the mass 2.5 is written "2,5000" with a comma and
  // four decimals.
  EXPECT_EQ(this->Asked,
            QStringList{QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer "
                                       "i będzie widoczna dla przejmującego i transportującego (masa "
                                       "2,5000 Mg, kod 15 01 01).")});
  EXPECT_EQ(this->Status(id), u"APPROVED");
  EXPECT_TRUE(
      list->StatusText().startsWith(QStringLiteral("Wykonano w BDO: Zatwierdź. Nie udało się odświeżyć "
                                                   "listy: ") +
                                    QString::fromUtf16(K::Search)))
      << list->StatusText().toStdString();
  EXPECT_TRUE(list->StatusIsError());
  // The rows from before stay.
  EXPECT_EQ(core.Items().size(), 1);

  this->Server.AddRoute("POST", search, [](const TFakeHttpRequest& ARequest, TFakeBdoState& AState) {
    // Every page offers one more card and another page.
    const int page = FakePageOf(ARequest.Json()).first;
    // The total of 1000 has to stay above BdoMaxPages, or the register would run out of pages
    // before the list stops asking.
    return TFakeHttpAnswer::Json(
        200, FakePageAnswer(
                 1000, page, 1, [page](int) { return K::Item(page); }, AState.FirstPageIndex));
  });
  core.Buttons().Refresh->click();
  // With one card to a page, the limit on pages is also the number of cards read.
  ASSERT_EQ(core.Items().size(), BdoMaxPages);
  // %1 stands twice in the text; one arg() call fills both places, and the next one fills %2.
  EXPECT_EQ(list->StatusText(), QStringLiteral("Wyświetlono pierwsze %1 kart - zawęź filtr. Kart: %1 (%2).")
                                    .arg(BdoMaxPages)
                                    .arg(QString::fromUtf16(K::Filter)));
  // A capped list is not an error: StatusIsError() stays false and only the colour tells it from a
  // plain count.
  EXPECT_FALSE(list->StatusIsError());
  EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  // A change of appearance keeps the warning's colour.
  list->ThemeChanged();
  EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

// A page offered by the one before it that comes without its items, or with
// items of another type, leaves the list incomplete in the warning colour.
TYPED_TEST(BdoTransferList, AnOfferedPageWithoutItsItemsOrWithItemsOfAnotherTypeLeavesTheListIncomplete) {
  using K = TypeParam;
  // The same first page is followed by each of the two faulty second pages. Each case has a text
  // of its own, and the checks also make sure that the text of the other case is absent.
  for (const bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "items of another type" : "no items");
    const std::string search = K::Api + "/sender/search";
    this->Server.AddRoute(
        "POST", search, [odd, search](const TFakeHttpRequest& ARequest, TFakeBdoState& AState) {
          const int page = FakePageOf(ARequest.Json()).first;
          // Page 1 is answered properly with one card of two, so the fault comes only on the page
          // the first one has announced.
          if (page > 1)
            return odd ? TFakeHttpAnswer::Json(200, TFakeJson{{"Items", "x"}, {"HasNextPage", false}}).Odd()
                       : FakeContractAnswer("POST", search, TFakeJson{{"HasNextPage", false}});
          return TFakeHttpAnswer::Json(
              200, FakePageAnswer(
                       2, page, 1, [](int) { return K::Item(1); }, AState.FirstPageIndex));
        });
    auto list = this->List();
    // The card of the good first page is kept, although the page after it could not be used.
    ASSERT_EQ(list->Core().Items().size(), 1);
    EXPECT_EQ(list->StatusText().contains(u"nieoczekiwanym formacie"), odd)
        << list->StatusText().toStdString();
    // Page 1 brought one card and named a total of two, which gives the "1 z 2" of the text.
    EXPECT_EQ(list->StatusText().contains(u"BDO nie przesłało całej listy (odczytano pozycji: 1 z 2)."), !odd)
        << list->StatusText().toStdString();
    EXPECT_TRUE(list->StatusText().contains(u"Lista kart jest niepełna."))
        << list->StatusText().toStdString();
    EXPECT_FALSE(list->StatusIsError());
    EXPECT_EQ(list->StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  }
}

// Three lists in turn: one without the right to receive, one with everything, whose settings are
// then edited, and one opened after the secret was removed.
TYPED_TEST(BdoTransferList, IncompleteSettingsOrNoReceiveRightReadNothingAndNewSettingsTakeANewClient) {
  this->AddCard(bcrSender, "PLANNED", 2026);
  TBdoAccess noReceive;
  // No settings rights are given either, which is why the settings button is hidden on this list
  // and shown on the next.
  noReceive.Bdo = TUserPermissions{upView};
  auto denied = this->List(noReceive);
  EXPECT_EQ(denied->StatusText(), MissingPermissionMessage(upReceive));
  EXPECT_TRUE(denied->Core().Items().isEmpty());
  EXPECT_FALSE(denied->Core().ActionButton(bkaPrint)->isEnabled());
  EXPECT_TRUE(denied->Core().Buttons().Settings->isHidden());

  auto list = this->List();
  ASSERT_EQ(list->Core().Items().size(), 1);
  EXPECT_FALSE(list->Core().Buttons().Settings->isHidden());
  EXPECT_EQ(list->Core().Client().Made(), 1);
  // Answers as if the settings had been saved. Nothing in them has changed, yet the list still has
  // to make a second client and read its rows again.
  list->Core().SettingsEditor = [] { return true; };
  ASSERT_TRUE(list->Core().EditSettings());
  EXPECT_EQ(list->Core().Client().Made(), 2);
  EXPECT_EQ(list->Core().Items().size(), 1);

  TBdoSettings settings = this->CompleteSettings();
  settings.ClientSecret.clear();
  this->StoreSettings(settings);
  // Taken after the earlier lists have searched, so an unchanged number means that the incomplete
  // list sent none.
  const int searches = this->Searches();
  auto incomplete = this->List();
  EXPECT_EQ(incomplete->StatusText(),
            u"Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  EXPECT_TRUE(incomplete->StatusIsError());
  EXPECT_EQ(this->Searches(), searches);
  EXPECT_FALSE(incomplete->Core().Buttons().New->isEnabled());
}

// The list is opened with complete settings, and the secret is removed from the store behind it.
// Nothing tells the list, so the check has to come when an action starts.
TYPED_TEST(BdoTransferList, SettingsEmptiedElsewhereWhileTheListIsOpenStopEachActionOnTheStatusLine) {
  const std::string approved = this->AddCard(bcrSender, "APPROVED", 2026, "KP/2026/1");
  auto list = this->List();
  auto& core = list->Core();
  ASSERT_EQ(core.Items().size(), 1);
  // The card's details are read while the settings are complete.
  ASSERT_TRUE(core.SelectCard(QString::fromStdString(approved)));
  TBdoSettings settings = this->CompleteSettings();
  settings.ClientSecret.clear();
  this->StoreSettings(settings);
  TestKit::TModalScript script; // no editor, dialog or error window may open
  for (QPushButton* button : {core.Buttons().Open, core.ActionButton(bkaWithdraw)}) {
    list->SetStatus(QString(), false);
    // The buttons stay enabled because the list has not looked at the settings since; it is the
    // click that finds them incomplete.
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
    // An action words this differently from a load, which says "Uzupełnij ustawienia BDO" with the
    // same reason behind it.
    EXPECT_EQ(list->StatusText(),
              u"Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.")
        << button->text().toStdString();
    EXPECT_TRUE(list->StatusIsError());
  }
  // Withdrawing normally opens a dialog, so no window at all shows that the settings are checked
  // before it is built.
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(this->Status(approved), u"APPROVED");
}

// With settings made incomplete elsewhere, "Odśwież" keeps the rows beside the
// red reason, and no action asks its question before the settings stop it.
TYPED_TEST(BdoTransferList, IncompleteSettingsKeepTheRowsAndStopEachActionBeforeItsQuestion) {
  const std::string planned = this->AddCard(bcrSender, "PLANNED", 2026);
  const std::string approved = this->AddCard(bcrSender, "APPROVED", 2026, "KP/2026/3");
  auto list = this->List();
  auto& core = list->Core();
  ASSERT_EQ(core.Items().size(), 2);
  ASSERT_TRUE(core.SelectCard(QString::fromStdString(planned)));
  // Taken before the settings change, so that the text after the failed refresh can be compared
  // with it.
  const QString details = core.DetailsLabel()->text();
  TBdoSettings settings = this->CompleteSettings();
  settings.ClientSecret.clear();
  this->StoreSettings(settings);
  core.Buttons().Refresh->click();
  EXPECT_EQ(list->StatusText(),
            u"Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  EXPECT_TRUE(list->StatusIsError());
  EXPECT_EQ(core.Items().size(), 2);
  // The items and the rows of the grid are counted apart, since either could be emptied without
  // the other.
  EXPECT_EQ(TAppCodeForm::GridRowCount(core.View()), 2);
  EXPECT_EQ(core.DetailsLabel()->text(), details);
  // Each action is one the status of its card allows, so the refusal can come only from the
  // settings and not from the status.
  const struct {
    const std::string& Card;
    TBdoKpoAction Action;
  } cases[] = {{planned, bkaDelete}, {planned, bkaApprove}, {approved, bkaGenerateConfirmation}};
  for (const auto& c : cases) {
    ASSERT_TRUE(core.SelectCard(QString::fromStdString(c.Card)));
    list->SetStatus(QString(), false);
    EXPECT_FALSE(core.Execute(c.Action)) << KpoActionCaption(c.Action).toStdString();
    EXPECT_EQ(list->StatusText(),
              u"Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.");
    EXPECT_TRUE(list->StatusIsError());
  }
  // List() answers yes to each question and notes it. An empty list therefore shows that the
  // settings stopped the actions before they asked.
  EXPECT_TRUE(this->Asked.isEmpty()) << this->Asked.join(u'|').toStdString();
  EXPECT_EQ(this->Status(approved), u"APPROVED");
  // Another filter's rows are not these: they go.
  core.RoleCombo()->setCurrentIndex(1);
  EXPECT_TRUE(core.Items().isEmpty());
}

// The quick search that hides the focused card takes its details and its
// buttons with it; the card found again brings them back.
TYPED_TEST(BdoTransferList, TheDetailsAndButtonsFollowTheFocusedRowThroughTheQuickSearch) {
  using K = TypeParam;
  this->AddCard(bcrSender, "PLANNED", 2026, "");
  const std::string other = this->AddCard(bcrSender, "APPROVED", 2026, "KP/2026/77");
  auto list = this->List();
  auto& core = list->Core();
  ASSERT_EQ(core.Items().size(), 2);
  ASSERT_TRUE(core.SelectCard(QString::fromStdString(other)));
  EXPECT_TRUE(core.DetailsLabel()->text().startsWith(u"Karta KP/2026/77"))
      << core.DetailsLabel()->text().toStdString();
  EXPECT_TRUE(core.Buttons().Open->isEnabled());
  EXPECT_TRUE(core.ActionButton(bkaWithdraw)->isEnabled());
  // The searches build on each other: the first hides both cards, the empty one brings the rows
  // back, and the last leaves only the approved card. After the second the approved card need not
  // be focused again, so it is not marked as shown.
  const struct {
    const char16_t* Text;
    bool Shown; // the focused card stays in the list
  } searches[] = {{u"nie ma takiej karty", false}, {u"", false}, {u"KP/2026/77", true}};
  for (const auto& s : searches) {
    core.GridSearch()->SetText(QString::fromUtf16(s.Text));
    // Read before any card is selected, so it tells what the search itself did to the focus.
    const int index = core.SelectedIndex();
    SCOPED_TRACE(QString::fromUtf16(s.Text).toStdString());
    if (s.Shown) {
      // Focus the card the search left, as the user does with a click.
      ASSERT_TRUE(core.SelectCard(QString::fromStdString(other)));
      EXPECT_TRUE(core.DetailsLabel()->text().startsWith(u"Karta KP/2026/77"));
      EXPECT_TRUE(core.ActionButton(bkaWithdraw)->isEnabled());
      continue;
    }
    // Withdrawing is possible for the approved card but not for the planned one, so the button
    // tells whose row the list took as focused.
    if (index >= 0) {
      // Whatever row is focused, the details and the buttons are its own.
      EXPECT_EQ(core.ActionButton(bkaWithdraw)->isEnabled(),
                K::Id(core.Items()[index]).toStdString() == other);
      continue;
    }
    EXPECT_TRUE(core.DetailsLabel()->text().isEmpty()) << core.DetailsLabel()->text().toStdString();
    EXPECT_FALSE(core.Buttons().Open->isEnabled());
    EXPECT_FALSE(core.ActionButton(bkaWithdraw)->isEnabled());
    // With no row focused, the action is also refused when called directly, and the status line
    // asks the user to select a card.
    EXPECT_FALSE(core.Execute(bkaWithdraw));
    EXPECT_EQ(list->StatusText(), u"Zaznacz kartę na liście.");
  }
}

} // namespace WASTRIX_TEST_UNIT
