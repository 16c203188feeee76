// What the two record card lists (waste and municipal waste) do alike, tried
// once over both kinds.

#include "uBdoKeoListForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"
#include "uFakeBdoVariants.h"
#include "uFakeShell.h"
#include "uSampleRecordCards.h"

#include <QPushButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

// The tests run once for each kind below. The fixture is a template, so a test reaches its members
// through this-> and its kind through TypeParam. Municipal comes from the base class, while Cards
// is added here on the same fake server.
template <typename TKind> class BdoRecordCardLists : public TBdoWindowFixture {
protected:
  TFakeBdoCards Cards{Server};
};

// The waste record card list.
struct TKeoKind {
  using TList = TfrmBdoKeoList;
  static constexpr int ActivitiesColumn = 4;
  static constexpr int MassColumn = 5;
  // Both kinds take both fakes and use their own one, so that a test can call either kind with the
  // same arguments.
  static std::string Add(TFakeBdoCards& ACards, TFakeBdoMunicipal&, const std::string& ANumber) {
    return AddSampleKeo(ACards, ANumber);
  }
  static QString Id(const TBdoKeo& ACard) { return ACard.KeoId; }
  // Api has to stay above the members built from it: static members of a class are initialised in
  // the order of their definition.
  static inline const std::string Api = "/api/WasteRegister/WasteRecordCard/v1/Keo";
  static inline const char* IdMember = "KeoId";
  static inline const std::string Delete = Api + "/delete";
  static QString CountText(int AYear, int ACount) {
    return QStringLiteral("Kart ewidencji odpadów w %1 r.: %2.").arg(AYear).arg(ACount);
  }
  static std::string AddOfYear(TFakeBdoCards& ACards, TFakeBdoMunicipal&, int AYear,
                               const std::string& ANumber) {
    return ACards.AddKeo({{"Year", AYear}, {"CardNumber", ANumber}, {"WasteCode", "15 01 01"}},
                         TBdoWindowFixture::EupId);
  }
  // Tells whether the card handed back by the editor holds its year. SetId fills the year here, so
  // the message after a save can name it even when the list cannot be read again.
  static constexpr bool SavedYearKnown = true;
  static void SetId(TBdoKeo& ACard, const std::string& AId, int AYear) {
    ACard.KeoId = QString::fromStdString(AId);
    ACard.Year = AYear;
  }
  // The tab whose list fails in a test, and its answer once it arrives.
  static constexpr int FailingTab = kpForwarded;
  static inline const std::string FailingSearch = Api + "/KeoForwarded/search";
  static inline const char* FailingPage = "ForwardedForwardedKeos";
  // The tab the register keeps offering one more page of.
  static constexpr int CappedTab = kpGenerated;
  static inline const std::string CappedSearch = Api + "/KeoGenerated/search";
  // A page of one entry, its own on each page.
  static TFakeJson CappedAnswer(int page) {
    // The id is made from the page number, so the entries of different pages count as different
    // ones. The mass is kept tiny to give a sum that is easy to check: 200 pages of 0.0001 make
    // 0.0200.
    TFakeJson item{{"KeoGeneratedId", FakeGuid(page + 1, 7)},
                   {"WasteMassInstallation", 0.0001},
                   {"WasteMassExcludingInstallation", 0}};
    return {{"GeneratedKeos", {{"Items", {item}}, {"HasNextPage", true}}}};
  }
  static qsizetype CappedCount(const TList& AList) { return AList.GeneratedEntries().size(); }
  static inline const char16_t* CappedSum = u"Wpisów: 200, wytworzono razem 0,0200 Mg (niepełna lista).";
  static inline const char16_t* CappedCaption = u"Wytworzone";
  static constexpr int LastTab = kpTreated;
  static inline const std::string LastSearch = Api + "/KeoTreated/search";
  // The sum line of each tab without entries.
  static inline const std::vector<const char16_t*> EmptySums = {
      u"Wpisów: 0, wytworzono razem 0,0000 Mg.", u"Wpisów: 0, wydobyto ze składowiska razem 0,0000 Mg.",
      u"Wpisów: 0, przekazano razem 0,0000 Mg.", u"Wpisów: 0, przyjęto razem 0,0000 Mg.",
      u"Wpisów: 0, przetworzono razem 0,0000 Mg."};
  static bool AddLast(TList& AList) { return AList.AddTreated(); }
  // The first tab's editor hook, which gets a new entry.
  static bool AddFirst(TList& AList, const std::function<bool()>& AEditor) {
    // An empty function must not be wrapped: the lambda around it would count as a set hook and
    // throw when called. The function is captured by value because the list keeps the hook after
    // this call has returned.
    if (AEditor)
      AList.FGeneratedEditor = [AEditor](const TBdoKeo&, TBdoKeoGenerated& AEntry) {
        EXPECT_TRUE(AEntry.Id.isEmpty());
        return AEditor();
      };
    else
      AList.FGeneratedEditor = nullptr;
    return AList.AddGenerated();
  }
  // Another client's change of the card: its mass and one activity more.
  static void Change(TBdoApi& AApi, const QString& AId, double AMass) {
    // The card is read first and sent back whole, so that nothing but the fields set below differs
    // from what the register holds.
    TBdoKeo card = AApi.GetKeo(AId);
    card.WasteMass = AMass;
    card.Activities.Include(bkeSalvage);
    // No read carries the installation name: the other client gives its own.
    card.InstallationName = QStringLiteral("Linia 1");
    // The name now has a value of its own, so it is also taken out of the fields marked as unread
    // before the card is sent.
    card.Unread.remove(QStringLiteral("InstallationName"));
    AApi.UpdateKeo(card);
  }
};

// The municipal waste record card list.
struct TKeokKind {
  using TList = TfrmBdoKeokList;
  static constexpr int ActivitiesColumn = 5;
  static constexpr int MassColumn = 6;
  static std::string Add(TFakeBdoCards&, TFakeBdoMunicipal& AMunicipal, const std::string& ANumber) {
    return AddSampleKeok(AMunicipal, ANumber);
  }
  static QString Id(const TBdoKeok& ACard) { return ACard.KeokId; }
  static inline const std::string Api = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";
  static inline const char* IdMember = "KeokId";
  // A municipal card is deleted at the address of the cards itself, without a suffix; the DELETE
  // count of the rights test uses this path.
  static inline const std::string Delete = Api;
  static QString CountText(int AYear, int ACount) {
    return QStringLiteral("Kart ewidencji odpadów komunalnych w %1 r.: %2.").arg(AYear).arg(ACount);
  }
  static std::string AddOfYear(TFakeBdoCards&, TFakeBdoMunicipal& AMunicipal, int AYear,
                               const std::string& ANumber) {
    return AMunicipal.AddKeok({{"Year", AYear}, {"CardNumber", ANumber}, {"WasteCode", "15 01 01"}},
                              TBdoWindowFixture::EupId);
  }
  // The register's answer names no year: the card is read for it.
  static constexpr bool SavedYearKnown = false;
  // The year is dropped on purpose: the card stays as a create leaves it, and the list has to find
  // the year by itself.
  static void SetId(TBdoKeok& ACard, const std::string& AId, int) {
    ACard.KeokId = QString::fromStdString(AId);
  }
  static constexpr int FailingTab = ktReceived;
  static inline const std::string FailingSearch = Api + "/received/search";
  static inline const char* FailingPage = "KeoksReceived";
  static constexpr int CappedTab = ktProcessed;
  static inline const std::string CappedSearch = Api + "/processed/search";
  static TFakeJson CappedAnswer(int page) {
    // As for the other kind, there is one entry for each page with an id of its own, and 200 times
    // 0.0001 gives the 0,0200 of CappedSum.
    TFakeJson item{{"KeokProcessedId", FakeGuid(page + 1, 7)}, {"ProcessedWasteMass", 0.0001}};
    return {{"KeoksProcessed", {{"Items", {item}}, {"HasNextPage", true}}}};
  }
  static qsizetype CappedCount(const TList& AList) { return AList.ProcessedEntries().size(); }
  static inline const char16_t* CappedSum = u"Wpisów: 200, przetworzono razem 0,0200 Mg (niepełna lista).";
  static inline const char16_t* CappedCaption = u"Przetwarzane";
  static constexpr int LastTab = ktProcessed;
  static inline const std::string LastSearch = Api + "/processed/search";
  static inline const std::vector<const char16_t*> EmptySums = {
      u"Wpisów: 0, odebrano razem 0,0000 Mg.", u"Wpisów: 0, przyjęto razem 0,0000 Mg.",
      u"Wpisów: 0, przekazano razem 0,0000 Mg.", u"Wpisów: 0, przetworzono razem 0,0000 Mg."};
  static bool AddLast(TList& AList) { return AList.AddProcessed(); }
  static bool AddFirst(TList& AList, const std::function<bool()>& AEditor) {
    // The same care as in the other kind: an empty function becomes an unset hook, and a set one
    // is copied into the lambda.
    if (AEditor)
      AList.FCollectedEditor = [AEditor](const TBdoKeok&, TBdoKeokCollected& AEntry) {
        EXPECT_TRUE(AEntry.Id.isEmpty());
        return AEditor();
      };
    else
      AList.FCollectedEditor = nullptr;
    return AList.AddCollected();
  }
  // Reads, changes and sends back the card like its counterpart above, but the mass of a municipal
  // card is InitialWasteMass, and there is no unread field to fill in.
  static void Change(TBdoApi& AApi, const QString& AId, double AMass) {
    TBdoMunicipalApi municipal(&AApi);
    TBdoKeok card = municipal.GetKeok(AId);
    card.InitialWasteMass = AMass;
    card.Activities.Include(bkkSalvage);
    municipal.UpdateKeok(card);
  }
};

using TKinds = ::testing::Types<TKeoKind, TKeokKind>;
TYPED_TEST_SUITE(BdoRecordCardLists, TKinds);

} // namespace

// "Odśwież" after another client changed the cards: the focused card is read
// again, the other card's activities and mass are no longer shown from its
// earlier read but wait for a read of their own.
TYPED_TEST(BdoRecordCardLists, AReloadAfterAnotherClientChangedTheCardsShowsNoEarlierRead) {
  using TKind = TypeParam;
  const std::string first = TKind::Add(this->Cards, this->Municipal, "1");
  const std::string second = TKind::Add(this->Cards, this->Municipal, "2");
  // The last argument keeps the constructor from loading, so the test decides when the first
  // search is sent. With true the cards are there as soon as the list is built.
  typename TKind::TList list(nullptr, this->Context(), this->Today, false);
  ASSERT_TRUE(list.LoadCards(QString::fromStdString(first)));
  // Looks the card up by its id, since its place in the list is not what is tested and may differ
  // after a reload. A card that is missing gives -1.
  const auto row = [&](const std::string& AId) {
    for (int i = 0; i < list.Cards().size(); ++i)
      if (TKind::Id(list.Cards()[i]) == QString::fromStdString(AId))
        return i;
    return -1;
  };
  // Reads the value from the grid and not from the card, as the test is about what the user sees.
  const auto cell = [&](const std::string& AId, int AColumn) {
    return TAppCodeForm::GetGridValue(list.FCardView, row(AId), AColumn);
  };
  // Both cards read once, the first focused again.
  ASSERT_TRUE(list.SelectCard(QString::fromStdString(second)));
  ASSERT_TRUE(list.SelectCard(QString::fromStdString(first)));
  const QString before = cell(second, TKind::ActivitiesColumn).toString();
  EXPECT_FALSE(before.isEmpty());
  // The sample card of either kind weighs 1.25. The changes below use 2 and 3, so the number in a
  // cell tells which card and which read it came from.
  EXPECT_EQ(cell(second, TKind::MassColumn).toDouble(), 1.25);

  const std::unique_ptr<TBdoApi> other = this->Context().CreateApi();
  // The change goes through an API object of its own, so the list has no way to learn of it before
  // it is reloaded.
  TKind::Change(*other, QString::fromStdString(first), 2);
  TKind::Change(*other, QString::fromStdString(second), 3);
  list.FRefreshButton->click();
  ASSERT_FALSE(list.StatusIsError()) << list.StatusText().toStdString();
  EXPECT_EQ(TKind::Id(list.Cards()[list.SelectedCardIndex()]), QString::fromStdString(first));
  EXPECT_EQ(cell(first, TKind::MassColumn).toDouble(), 2);
  EXPECT_EQ(cell(second, TKind::ActivitiesColumn).toString(), u"");
  EXPECT_TRUE(cell(second, TKind::MassColumn).isNull());

  ASSERT_TRUE(list.SelectCard(QString::fromStdString(second)));
  EXPECT_EQ(cell(second, TKind::MassColumn).toDouble(), 3);
  // The other client added one activity, so the text must differ from the one read at first.
  EXPECT_NE(cell(second, TKind::ActivitiesColumn).toString(), before);
}

TYPED_TEST(BdoRecordCardLists, TheRightsDecideEveryCommandBothWhenEnabledAndWhenRun) {
  using TKind = TypeParam;
  TKind::Add(this->Cards, this->Municipal, "1");
  TFakeShell shell;
  // Takes one right out of the BDO set of an otherwise full access, so a refusal can be traced to
  // that right.
  const auto without = [](TUserPermission APermission) {
    TBdoAccess access = TBdoAccess::Full();
    access.Bdo.Exclude(APermission);
    return access;
  };
  // The three flags say which commands may be used. An empty refusal leaves the message unchecked:
  // in "view and receive" the delete must fail, but its text is not compared.
  const struct {
    const char* Name;
    TBdoAccess Access;
    bool Change, Delete, Print;
    QString DeleteRefusal, PrintRefusal;
  } cases[] = {
      {"every right", this->FullAccess(), true, true, true, {}, {}},
      {"view and receive",
       this->ViewReceiveAccess(),
       false,
       false,
       false,
       {},
       MissingPermissionMessage(upPrint)},
      {"no send", this->AddWithoutSendAccess(), false, false, false, {}, MissingPermissionMessage(upPrint)},
      {"no delete", without(upDelete), true, false, true, MissingPermissionMessage(upDelete), {}},
      {"no print", without(upPrint), true, true, false, {}, MissingPermissionMessage(upPrint)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    typename TKind::TList list(nullptr, this->Context(c.Access), this->Today, true);
    ASSERT_EQ(list.SelectedCardIndex(), 0);
    EXPECT_EQ(list.FNewCardButton->isEnabled(), c.Change);
    EXPECT_EQ(list.FEditCardButton->isEnabled(), c.Change);
    // The button of the first tab stands for the others here; how the tabs can differ is checked
    // in the test of the failed entry list.
    EXPECT_EQ(list.FAddButtons[0]->isEnabled(), c.Change);
    EXPECT_EQ(list.FDeleteCardButton->isEnabled(), c.Delete);
    EXPECT_EQ(list.FPrintButton->isEnabled(), c.Print);
    EXPECT_TRUE(list.FRefreshButton->isEnabled());

    // The question is answered with "no", so DeleteCard gives false even to a user who may delete.
    // That is why the refusal is told by its message and not by the result.
    list.FConfirm = BdoFixedConfirm(false);
    EXPECT_FALSE(list.DeleteCard());
    if (!c.DeleteRefusal.isEmpty()) {
      EXPECT_EQ(list.StatusText(), c.DeleteRefusal);
      EXPECT_TRUE(list.StatusIsError());
    }
    // One shell serves all the cases, so the files opened are counted as a difference: 1 more when
    // printing is allowed, otherwise 0.
    const qsizetype before = shell.Opened.size();
    EXPECT_EQ(list.PrintCard(), c.Print);
    EXPECT_EQ(shell.Opened.size() - before, c.Print ? 1 : 0);
    if (!c.PrintRefusal.isEmpty()) {
      EXPECT_EQ(list.StatusText(), c.PrintRefusal);
    }
    // NewCard is run just where it must refuse. No FCardEditor is set in this test to stand in for
    // the window it would open.
    if (!c.Change) {
      EXPECT_FALSE(list.NewCard());
      EXPECT_EQ(list.StatusText(), c.Access.ReadOnlyReason());
    }
  }
  // Counted over all the cases together: neither a missing right nor a "no" to the question may
  // let a DELETE out.
  EXPECT_EQ(this->Server.CountOf("DELETE", TKind::Delete), 0);

  // A default access holds no right at all. The list is told to load at once and must still stay
  // empty, with the reason in the status.
  typename TKind::TList none(nullptr, this->Context(TBdoAccess()), this->Today, true);
  EXPECT_EQ(none.StatusText(), u"Nie masz uprawnień do BDO.");
  EXPECT_TRUE(none.Cards().isEmpty());
}

TYPED_TEST(BdoRecordCardLists, AFocusedCardLoadsItsEntriesOnceAndACancelledEditorReloadsNothing) {
  using TKind = TypeParam;
  const std::string first = TKind::Add(this->Cards, this->Municipal, "1");
  const std::string second = TKind::Add(this->Cards, this->Municipal, "2");
  // The search of the last tab stands for a whole load of the entries. The count goes 1 after the
  // load, stays 1 when the focused card is selected again, and becomes 2 for the other card.
  const auto sent = [this](const std::string& APath) { return this->Server.CountOf("POST", APath); };
  typename TKind::TList list(nullptr, this->Context(), this->Today, false);
  // The id as another client may write it.
  ASSERT_TRUE(list.LoadCards(QStringLiteral("{%1}").arg(QString::fromStdString(first).toUpper())));
  // The id was given in capitals and braces; the focused card still carries the plain id, so the
  // two forms are matched as one.
  EXPECT_EQ(TKind::Id(list.Cards()[list.SelectedCardIndex()]), QString::fromStdString(first));
  EXPECT_EQ(sent(TKind::LastSearch), 1);
  EXPECT_TRUE(list.SelectCard(QString::fromStdString(first)));
  EXPECT_EQ(sent(TKind::LastSearch), 1);
  EXPECT_TRUE(list.SelectCard(QString::fromStdString(second)));
  EXPECT_EQ(sent(TKind::LastSearch), 2);
  // An id that is not in the list is refused instead of moving the focus to some other card.
  EXPECT_FALSE(list.SelectCard(QStringLiteral("nie-ma")));

  int called = 0;
  // Taken just before the add, so that a reload of the cards after the cancelled editor would show
  // as a difference.
  const int searches = sent(TKind::Api + "/search");
  EXPECT_FALSE(TKind::AddFirst(list, [&called] {
    ++called;
    return false;
  }));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(sent(TKind::Api + "/search"), searches);
  EXPECT_FALSE(TKind::AddFirst(list, nullptr));
}

TYPED_TEST(BdoRecordCardLists,
           AnEntryListThatFailedMarksItsTabsUntilAReloadAndCappedListsSayTheyAreIncomplete) {
  using TKind = TypeParam;
  const std::string id = TKind::Add(this->Cards, this->Municipal, "1");
  int failures = 1;
  this->Server.AddRoute("POST", TKind::FailingSearch, [&failures](const TFakeHttpRequest&, TFakeBdoState&) {
    // The first request finds 1 and fails; the second finds 0 and gets an empty page, as do the
    // later ones. The answer changes without replacing the route.
    if (failures-- > 0)
      return TFakeHttpAnswer::Message(500, "Awaria rejestru.");
    return FakeContractAnswer(
        "POST", TKind::FailingSearch,
        {{TKind::FailingPage, {{"Items", TFakeJson::array()}, {"HasNextPage", false}}}});
  });
  typename TKind::TList list(nullptr, this->Context(), this->Today, false);
  // No card has been loaded yet, so there is nothing to read entries for.
  EXPECT_FALSE(list.LoadEntries());
  ASSERT_TRUE(list.LoadCards(QString()));
  // The count replaced the error, but the tabs that did not arrive say so.
  EXPECT_EQ(list.StatusText(), TKind::CountText(2026, 1));
  // The tabs in front of the failed one did arrive, yet the card does not count as loaded. A later
  // reload therefore reads its entries again.
  EXPECT_TRUE(list.LoadedEntriesFor().isEmpty());
  for (int tab = 0; tab < static_cast<int>(list.FSums.size()); ++tab) {
    SCOPED_TRACE(tab);
    // The tabs are read in order and the first failure ends the reading, so those behind the
    // failed tab are marked as well.
    const bool failed = tab >= TKind::FailingTab;
    EXPECT_EQ(list.FSums[tab]->text(),
              QString::fromUtf16(failed ? u"Nie pobrano wpisów - odśwież." : TKind::EmptySums[tab]));
    EXPECT_EQ(list.FAddButtons[tab]->isEnabled(), !failed);
  }
  // The command itself refuses, not just its disabled button: a tab whose entries are unknown
  // takes no new one.
  EXPECT_FALSE(TKind::AddLast(list));

  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(list.LoadedEntriesFor(), QString::fromStdString(id));
  EXPECT_EQ(list.FSums[TKind::LastTab]->text(), QString::fromUtf16(TKind::EmptySums[TKind::LastTab]));
  EXPECT_TRUE(list.FAddButtons[TKind::LastTab]->isEnabled());

  // The register always offers one more page.
  this->Server.AddRoute("POST", TKind::CappedSearch, [](const TFakeHttpRequest& request, TFakeBdoState&) {
    return FakeContractAnswer("POST", TKind::CappedSearch,
                              TKind::CappedAnswer(FakePageOf(request.Json()).first));
  });
  ASSERT_TRUE(list.Refresh());
  // Each page holds one entry, so the number of entries equals the number of pages read, and the
  // endless offer of a next page is cut off at the limit.
  EXPECT_EQ(TKind::CappedCount(list), BdoMaxPages);
  for (int tab = 0; tab < static_cast<int>(list.FSums.size()); ++tab)
    EXPECT_EQ(list.FSums[tab]->text(),
              QString::fromUtf16(tab == TKind::CappedTab ? TKind::CappedSum : TKind::EmptySums[tab]));
  EXPECT_EQ(list.StatusText(),
            QStringLiteral("Wyświetlono tylko pierwsze wpisy karty („%1”) - lista jest niepełna. ")
                    .arg(QString::fromUtf16(TKind::CappedCaption)) +
                TKind::CountText(2026, 1));
  // An incomplete list is a note in front of the count, not an error.
  EXPECT_FALSE(list.StatusIsError());

  // So does the card list.
  this->Server.AddRoute(
      "POST", TKind::Api + "/search", [id](const TFakeHttpRequest& request, TFakeBdoState&) {
        // The first page gives the id of the real card, so the focused card still has entries to
        // load; the later pages get made-up ids, each different. One card a page gives 200 cards
        // at the page limit.
        const int page = FakePageOf(request.Json()).first;
        TFakeJson item{
            {TKind::IdMember, page == 1 ? id : FakeGuid(page, 8)}, {"Year", 2026}, {"CardNumber", "1"}};
        return FakeContractAnswer("POST", TKind::Api + "/search", {{"Items", {item}}, {"HasNextPage", true}});
      });
  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(list.Cards().size(), BdoMaxPages);
  // Both reasons, the cards' first, then the entries'.
  EXPECT_EQ(
      list.StatusText(),
      QStringLiteral("Wyświetlono pierwsze 200 kart - zawęź filtr. Wyświetlono tylko pierwsze wpisy karty "
                     "(„%1”) - lista jest niepełna. ")
              .arg(QString::fromUtf16(TKind::CappedCaption)) +
          TKind::CountText(2026, 200));
}

TYPED_TEST(BdoRecordCardLists, ANewCardOfAnotherYearIsShownUnderItsYearAndAFailedReloadSaysItWasSaved) {
  using TKind = TypeParam;
  TKind::Add(this->Cards, this->Municipal, "1");
  typename TKind::TList list(nullptr, this->Context(), this->Today, true);
  ASSERT_EQ(list.SelectedYear(), 2026);
  ASSERT_EQ(list.Cards().size(), 1);
  std::string id;
  // Stands in for the editor window: it puts the card into the fake register and hands its id
  // back, as a successful create would. The parameter is auto because the two kinds have different
  // card types.
  list.FCardEditor = [&](auto& ACard) {
    id = TKind::AddOfYear(this->Cards, this->Municipal, 2024, "7");
    TKind::SetId(ACard, id, 2024);
    return true;
  };
  ASSERT_TRUE(list.NewCard());
  // The list moves to the year of the new card, as the card would not appear among those of 2026.
  // The municipal kind gets here without a year from the editor.
  EXPECT_EQ(list.SelectedYear(), 2024);
  ASSERT_EQ(list.SelectedCardIndex(), 0);
  EXPECT_EQ(TKind::Id(list.Cards()[0]), QString::fromStdString(id));
  EXPECT_EQ(list.StatusText(),
            QStringLiteral("Zapisano kartę w BDO pod rokiem 2024. ") + TKind::CountText(2024, 1));

  list.SetYear(2026);
  ASSERT_EQ(list.SelectedYear(), 2026);
  // A failed change of the year puts the year box back on the year shown.
  this->Server.AddRoute("POST", TKind::Api + "/search", [](const TFakeHttpRequest&, TFakeBdoState&) {
    return TFakeHttpAnswer::Message(503, "Przerwa techniczna.");
  });
  // Index 2 must be a year other than the one shown, since a combo box reports no change when the
  // same index is set again. The failed search then has to undo the choice in the box and leave
  // the cards as they were.
  list.FYear->setCurrentIndex(2);
  EXPECT_TRUE(list.StatusIsError());
  EXPECT_EQ(list.FYear->currentText(), u"2026");
  EXPECT_EQ(list.SelectedYear(), 2026);
  EXPECT_EQ(list.Cards().size(), 1);
  // The same holds for a year set by code: the search still answers 503, so 2026 stays.
  list.SetYear(2023);
  EXPECT_EQ(list.SelectedYear(), 2026);

  // A new card is prepared for the year shown.
  int year = 0;
  // Returning false is a cancelled editor, so nothing is saved or reloaded; the hook just notes
  // the year it was given. The 0 set before would show that it was not called.
  list.FCardEditor = [&year](auto& ACard) {
    year = ACard.Year;
    return false;
  };
  EXPECT_FALSE(list.NewCard());
  EXPECT_EQ(year, 2026);

  // A reload that fails says that the card was saved.
  list.FCardEditor = [&](auto& ACard) {
    // The card goes straight into the fake's data, which the failing search route does not hinder.
    // So the save succeeds while the reload after it meets the 503.
    id = TKind::AddOfYear(this->Cards, this->Municipal, 2024, "8");
    TKind::SetId(ACard, id, 2024);
    return true;
  };
  // The result is true although the reload fails, because the card is in the register; a false
  // here would invite the user to enter it twice.
  ASSERT_TRUE(list.NewCard());
  // Without the list the year is said only as the editor's card holds it.
  const QString saved = TKind::SavedYearKnown ? QStringLiteral("Zapisano kartę w BDO pod rokiem 2024.")
                                              : QStringLiteral("Zapisano kartę w BDO.");
  EXPECT_TRUE(list.StatusText().startsWith(
      saved + QStringLiteral(" Nie udało się odczytać listy ponownie: Wyszukiwanie kart ewidencji odpadów")))
      << list.StatusText().toStdString();
  EXPECT_TRUE(list.StatusIsError());
  // The year moves together with a list that arrived. As none did, the year shown stays that of
  // the old cards.
  EXPECT_EQ(list.SelectedYear(), 2026);
}

} // namespace WASTRIX_TEST_UNIT
