// The register's lists in their windows over every page variant of a list
// of three pages (the card lists of every kind, the record cards' entry
// tabs, the completed cards the entry editors offer): the rows shown are the
// register's rows, or the status line says, in the warning colour, that the
// list is incomplete.

#include "uAppTheme.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoMunicipalApi.h"
#include "uBdoPaging.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"
#include "uFakeBdoVariants.h"
#include "uSampleRecordCards.h"

#include <QComboBox>
#include <QStringList>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string Wr = "/api/WasteRegister";
const std::string KpoApi = Wr + "/WasteTransferCard/v1/Kpo";
const std::string KpokApi = Wr + "/WasteTransferCard/v1/Kpok";
const std::string KeoApi = Wr + "/WasteRecordCard/v1/Keo";
const std::string KeokApi = Wr + "/MunicipalWasteRecordCard/v1/Keok";

// 120 cards: three pages of 50.
constexpr int Count = 120;
// 120 cards make pages of 50, 50 and 20. Change it together with Count, as the page variants are
// built for this number of pages.
constexpr int Pages = 3;

// What a list window showed, and whether its status erred.
struct TShown {
  // The rows by id and what the status line says of them, in the form FakeListJudgement() takes.
  TFakeShownList List;
  bool Error = false;
};

// Copies all it needs out of the form, so the result stays usable after the window is gone.
TShown Shown(const TAppCodeForm& AForm, const QStringList& ARows) {
  TShown shown;
  shown.List.Rows = ARows;
  shown.List.Status = AForm.StatusText();
  // Needs both the warning state and the word for incomplete, so a warning about something else
  // does not pass for this one.
  shown.List.SaysIncomplete = AForm.StatusIsWarning() && shown.List.Status.contains(u"niepełna");
  // The colour is read from the label itself and kept apart from the wording, so that a right text
  // in a wrong colour is still noticed.
  shown.List.InIncompleteColour =
      AForm.StatusLabel()->palette().color(QPalette::WindowText) == WarningTextColor();
  shown.Error = AForm.StatusIsError();
  return shown;
}

// Reduces items to their ids in list order, which lets lists of different card types be compared
// in one way.
template <typename T, typename F> QStringList Rows(const QList<T>& AItems, F AId) {
  QStringList rows;
  for (const T& item : AItems)
    rows << AId(item);
  return rows;
}

template <typename T> QStringList EntryRows(const QList<T>& AEntries) {
  return Rows(AEntries, [](const T& AEntry) { return AEntry.Id; });
}

QStringList CardRows(const QList<TBdoKpoForKeo>& ACards) {
  return Rows(ACards, [](const TBdoKpoForKeo& ACard) { return ACard.KpoId; });
}

// Opens a list window over a plain list first, then over every page
// variant, and judges each, under a register that counts its pages from 1;
// then under one that counts them from 0 (whose base the program learns
// again at each opening) over the variants that tell its pages apart.
template <typename TVary, typename TOpen> int JudgeOverPageVariants(TFakeBdoServer& AServer,
                                                                    const std::string& AName, TVary AVary,
                                                                    TOpen AOpen, int ACount) {
  // The first opening runs over unchanged pages and gives the rows that later openings are
  // measured against. It has to show all ACount rows, or the comparison would rest on a short
  // list.
  AServer.SetFirstPageIndex(1);
  AVary(TFakePageVariant{});
  const TShown plain = AOpen();
  EXPECT_EQ(plain.List.Rows.size(), ACount) << AName << ": " << plain.List.Status.toStdString();
  int tried = 0;
  // Pages from 1 meet the full set of variants, pages from 0 the smaller choice made for that
  // base.
  for (const int first : {1, 0}) {
    AServer.SetFirstPageIndex(first);
    for (const TFakePageVariant& variant :
         first == 1 ? FakePageVariants(Pages) : FakeWindowVariantsFromZero(Pages)) {
      const std::string what = AName + ", pages from " + std::to_string(first) + ", " + variant.Name;
      AVary(variant);
      // The learned page base outlives a window. Without this, an opening would start from what
      // the previous variant had taught and not learn the base itself.
      ForgetBdoPageBases();
      const TShown shown = AOpen();
      ++tried;
      // A list cut short is a warning and not an error, so the error state fails under any
      // variant.
      EXPECT_FALSE(shown.Error) << what << ": " << shown.List.Status.toStdString();
      // An empty judgement means that the rows match the plain ones or that the window owned up to
      // the gap.
      EXPECT_EQ(FakeListJudgement(variant, shown.List, plain.List.Rows), "") << what;
    }
  }
  // Puts the base back for the next list, which shares the server. The returned count lets a test
  // notice that the variants were missing, since a loop over none would pass in silence.
  AServer.SetFirstPageIndex(1);
  return tried;
}

struct TList {
  const char* Name;
  std::string Method, Path;
  // Opens a new window at each call and returns what it showed; the window is closed again by
  // then.
  std::function<TShown()> Open;
};

class BdoListCompleteness : public TBdoWindowFixture {
protected:
  void AddCards() {
    // The own company is the sender, because the KPO and KPOK lists are read through the sender's
    // search.
    TFakeJson kpo = {{"CardStatusCodeName", "PLANNED"},
                     {"SenderCompanyId", OwnCompanyId},
                     {"ReceiverCompanyId", ReceiverId},
                     {"ReceiverEupId", ReceiverEupId},
                     {"CarrierCompanyId", CarrierId},
                     {"SenderName", "Alfa"},
                     {"WasteCodeId", 150101},
                     {"WasteCode", "15 01 01"},
                     {"WasteMass", 2.5},
                     {"PlannedTransportTime", "2026-03-01T08:00:00+01:00"}};
    Cards.AddKpos(kpo, Count);
    // The KPOK cards reuse the KPO values and add the subtype and year that the KPOK window
    // filters by when it opens.
    TFakeJson kpok = kpo;
    kpok["CardSubtype"] = "RECEIVE";
    kpok["Year"] = 2026;
    // Adds one card of each of the other three kinds per pass, so all four lists end up with Count
    // rows and share one expected number.
    for (int i = 0; i < Count; ++i) {
      kpok["CardNumber"] = "KPOK/" + std::to_string(i);
      Municipal.AddKpok(kpok);
      AddSampleKeo(Cards, std::to_string(i));
      AddSampleKeok(Municipal, std::to_string(i));
    }
  }

  // The method and path name the search whose pages are varied, and Open builds the window that
  // reads it. The lambdas use the fixture through this, so the result must not outlive it.
  std::vector<TList> Lists() {
    return {
        {"KPO", "POST", KpoApi + "/sender/search",
         [this] {
           TfrmBdoKpoList list(nullptr, Context(), Today, true);
           return Shown(list, Rows(list.Core().Items(), [](const TBdoKpo& ACard) { return ACard.KpoId; }));
         }},
        {"KPOK", "POST", KpokApi + "/sender/search",
         [this] {
           TfrmBdoKpokList list(nullptr, Context(), Today, true);
           return Shown(list, Rows(list.Core().Items(), [](const TBdoKpok& ACard) { return ACard.KpokId; }));
         }},
        {"KEO", "POST", KeoApi + "/search",
         [this] {
           TfrmBdoKeoList list(nullptr, Context(), Today, true);
           return Shown(list, Rows(list.Cards(), [](const TBdoKeo& ACard) { return ACard.KeoId; }));
         }},
        {"KEOK", "POST", KeokApi + "/search",
         [this] {
           TfrmBdoKeokList list(nullptr, Context(), Today, true);
           return Shown(list, Rows(list.Cards(), [](const TBdoKeok& ACard) { return ACard.KeokId; }));
         }},
    };
  }

  // Answers `AMethod` `APath` with `ACount` items of the route's whole shape,
  // each with its own `AIdMember`, on the pages the client asks for, through
  // `AVariant`; the page inside `AContainer` of the answer, when given.
  void ServeList(const std::string& AMethod, const std::string& APath, const char* AIdMember,
                 const char* AContainer, const TFakeJson& ASeeds, const TFakePageVariant& AVariant,
                 int ACount = Count) {
    // Starts from a complete answer of the route, so that members beyond the list are there as
    // well when the client reads it.
    const TFakeJson full = FakeFullAnswer(FakeContractRoute(AMethod, APath), ASeeds);
    std::string container;
    // Matches without regard to case and keeps the name as the answer spells it. With no container
    // given, the name stays empty and the page is the whole answer.
    for (const auto& [name, value] : full.items())
      if (AContainer && FakeLower(name) == FakeLower(AContainer))
        container = name;
    // The first item of the full answer is the pattern for all the others; they differ in their id
    // alone.
    const TFakeJson item = (container.empty() ? full : full[container])["Items"][0];
    const std::string idMember = AIdMember;
    // The item and the answer are captured by value, because the server calls these functions when
    // a window asks for a page, after ServeList() has returned.
    FakeServePages(
        Server, AMethod, APath, ACount,
        [item, idMember](int AIndex) {
          TFakeJson out = item;
          // Counts from 1: item 0 gets FakeGuid(1, 7) and item 119 gets FakeGuid(120, 7), so the
          // ids are distinct and the same at each opening.
          out[idMember] = FakeGuid(AIndex + 1, 7);
          return out;
        },
        AVariant,
        [full, container](TFakeJson APage) {
          if (container.empty())
            return APage;
          // Swaps the page into a copy of the full answer and leaves the members around it as they
          // were.
          TFakeJson out = full;
          out[container] = std::move(APage);
          return out;
        });
  }

  // The record cards of 2024 whose entries are based on completed cards.
  static TBdoKeo PickingKeo() {
    // Year and waste code agree with CompletedSeeds below; a card list narrowed to the record
    // card's year and code would otherwise come out empty.
    TBdoKeo keo;
    keo.KeoId = QString::fromStdString(FakeGuid(1, 0x6b));
    keo.Year = 2024;
    keo.CardNumber = QStringLiteral("KEO/2024/7");
    keo.WasteCodeId = 150110;
    keo.WasteCode = QStringLiteral("15 01 10*");
    keo.Activities = {bkeGenerating};
    return keo;
  }
  static TBdoKeok PickingKeok() {
    TBdoKeok keok = NewKeok(2024);
    keok.KeokId = QString::fromStdString(FakeGuid(2, 0x6b));
    keok.CardNumber = QStringLiteral("KEOK/2024/1");
    keok.WasteCode = QStringLiteral("15 01 10*");
    return keok;
  }
  // A completed card of their code, unused, received in their year.
  static inline const TFakeJson CompletedSeeds{{"WasteCode", "15 01 10*"},
                                               {"IsUsed", false},
                                               {"ReceiveConfirmationTime", "2024-05-01T08:00:00.000+02:00"}};

  // Bound to the base class's server, which exists by the time this member is built.
  TFakeBdoCards Cards{Server};
};

// The municipal editors open on the KPOK way; the user takes the KPO one.
TShown OnKpoWay(TfrmBdoKeokEntry& AForm) {
  // A key press acts as the user's choice does and also emits the combo's activated() signal,
  // which setCurrentIndex() would not.
  AForm.FWay->setFocus();
  QTest::keyClick(AForm.FWay, Qt::Key_Down);
  // Makes sure the key really moved the choice, as the rows would otherwise be those of the KPOK
  // way.
  EXPECT_EQ(AForm.FWay->currentIndex(), 1);
  return Shown(AForm, CardRows(AForm.Cards()));
}

} // namespace

TEST_F(BdoListCompleteness, EveryCardListShowsTheRegistersRowsOrSaysInTheWarningColourThatItIsIncomplete) {
  AddCards();
  int tried = 0;
  for (const TList& list : Lists())
    tried += JudgeOverPageVariants(
        Server, list.Name,
        [&](const TFakePageVariant& AVariant) {
          // Takes off the previous variant first, so that each opening meets a single one.
          Server.StopVarying();
          FakeVaryPages(Server, list.Method, list.Path, AVariant);
        },
        list.Open, Count);
  Server.StopVarying();
  // The four lists run the same variants, so the sum passes 100 from 26 variants each. It guards
  // against a variant list that has shrunk.
  EXPECT_GT(tried, 100);
}

// Each entry tab of both record card lists, its list of the focused card
// paged alone.
TEST_F(BdoListCompleteness,
       EveryEntryTabShowsTheRegistersEntriesOrSaysInTheWarningColourThatTheyAreIncomplete) {
  // One card of each kind is all the register holds, so it is the one focused when a list opens
  // and the one whose entries are read. Its ids go into the served answers.
  const TFakeJson seeds{{"KeoId", AddSampleKeo(Cards)}, {"KeokId", AddSampleKeok(Municipal)}};
  using TKeoRows = QStringList (*)(const TfrmBdoKeoList&);
  using TKeokRows = QStringList (*)(const TfrmBdoKeokList&);
  // Each row sets one of KeoRows and KeokRows and leaves the other null; that choice decides both
  // the route and the window to open.
  const struct {
    const char* Segment;
    const char* Container;
    const char* IdMember;
    TKeoRows KeoRows;
    TKeokRows KeokRows;
  } tabs[] = {
      {"KeoGenerated", "GeneratedKeos", "KeoGeneratedId",
       [](const TfrmBdoKeoList& AList) { return EntryRows(AList.GeneratedEntries()); }, nullptr},
      {"KeoExcavated", "ExcavatedKeos", "KeoExcavatedId",
       [](const TfrmBdoKeoList& AList) { return EntryRows(AList.ExcavatedEntries()); }, nullptr},
      {"KeoForwarded", "ForwardedForwardedKeos", "KeoForwardedId",
       [](const TfrmBdoKeoList& AList) { return EntryRows(AList.ForwardedEntries()); }, nullptr},
      {"KeoCollected", "CollectedKeos", "KeoCollectedId",
       [](const TfrmBdoKeoList& AList) { return EntryRows(AList.CollectedEntries()); }, nullptr},
      {"KeoTreated", "TreatedKeos", "KeoTreatedId",
       [](const TfrmBdoKeoList& AList) { return EntryRows(AList.TreatedEntries()); }, nullptr},
      {"collectedFromRealEstateOwner", "KeoksCollectedFromRealEstateOwner",
       "KeokCollectedFromRealEstateOwnerId", nullptr,
       [](const TfrmBdoKeokList& AList) { return EntryRows(AList.CollectedEntries()); }},
      {"received", "KeoksReceived", "KeokReceivedId", nullptr,
       [](const TfrmBdoKeokList& AList) { return EntryRows(AList.ReceivedEntries()); }},
      {"transferred", "KeoksTransferred", "KeokTransferredId", nullptr,
       [](const TfrmBdoKeokList& AList) { return EntryRows(AList.TransferredEntries()); }},
      {"processed", "KeoksProcessed", "KeokProcessedId", nullptr,
       [](const TfrmBdoKeokList& AList) { return EntryRows(AList.ProcessedEntries()); }},
  };
  int tried = 0;
  for (const auto& tab : tabs) {
    const std::string path = (tab.KeoRows ? KeoApi : KeokApi) + "/" + tab.Segment + "/search";
    tried += JudgeOverPageVariants(
        Server, tab.Segment,
        [&](const TFakePageVariant& AVariant) {
          // Served anew for each variant, with the page inside the tab's own container.
          ServeList("POST", path, tab.IdMember, tab.Container, seeds, AVariant);
        },
        [&] {
          if (tab.KeoRows) {
            TfrmBdoKeoList list(nullptr, Context(), Today, true);
            return Shown(list, tab.KeoRows(list));
          }
          TfrmBdoKeokList list(nullptr, Context(), Today, true);
          return Shown(list, tab.KeokRows(list));
        },
        Count);
    // The other tabs are read beside it: each empty.
    ServeList("POST", path, tab.IdMember, tab.Container, seeds, TFakePageVariant{}, 0);
  }
  // Nine tabs over the same variants: 9 x 28 = 252, so at least 28 variants each are needed to
  // pass 250.
  EXPECT_GT(tried, 250);
}

// The completed transfer cards each entry editor with a card list offers,
// on the way that takes a transfer card.
TEST_F(BdoListCompleteness,
       EveryCompletedCardListShowsTheRegistersCardsOrSaysInTheWarningColourThatItIsIncomplete) {
  // The API object comes before the municipal one that holds its pointer. Locals go in reverse
  // order, so it stays valid for that object and for the forms opened below.
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  TBdoMunicipalApi municipal(api.get());
  const TBdoKeo keo = PickingKeo();
  const TBdoKeok keok = PickingKeok();
  // Two routes serve four editors: cards the own company sent for the forwarded and transferred
  // entries, cards it received for the collected and received ones. Sharing a route does no harm,
  // because each opening is served afresh.
  const struct {
    const char* Name;
    std::string Path;
    std::function<TShown()> Open;
  } editors[] = {
      {"KEO forwarded", KpoApi + "/receivercards/sender",
       [&] {
         // The KEO editors list transfer cards as soon as they open, whereas the KEOK ones further
         // down first have to be moved to that way.
         TfrmBdoKeoEntry form(nullptr, Context(), api.get(), keo, kemForwarded, TBdoKeoGenerated());
         return Shown(form, CardRows(form.Cards()));
       }},
      {"KEO collected", KpoApi + "/sendercards/receiver",
       [&] {
         TfrmBdoKeoReceive form(nullptr, Context(), api.get(), keo, krmCollected);
         return Shown(form, CardRows(form.Cards()));
       }},
      {"KEOK received", KpoApi + "/sendercards/receiver",
       [&] {
         TfrmBdoKeokEntry form(nullptr, Context(), &municipal, keok, kekReceived);
         return OnKpoWay(form);
       }},
      {"KEOK transferred", KpoApi + "/receivercards/sender",
       [&] {
         TfrmBdoKeokEntry form(nullptr, Context(), &municipal, keok, kekTransferred);
         return OnKpoWay(form);
       }},
  };
  int tried = 0;
  for (const auto& editor : editors)
    tried += JudgeOverPageVariants(
        Server, editor.Name,
        [&](const TFakePageVariant& AVariant) {
          // No container here: the page is the answer itself.
          ServeList("GET", editor.Path, "KpoId", nullptr, CompletedSeeds, AVariant);
        },
        editor.Open, Count);
  EXPECT_GT(tried, 100);
}

// The user goes from a way whose card list came cut short to one whose list
// comes whole: the warning goes with the list it was about.
TEST_F(BdoListCompleteness, AWholeCardListAfterOneCutShortNoLongerSaysItIsIncomplete) {
  // Fits the record card of PickingKeok() in waste code and year and has the own company as
  // receiver, so the KPOK way offers exactly this card.
  Municipal.AddKpok({{"CardNumber", "KPOK/2024/1"},
                     {"CardStatusCodeName", "TRANSPORT_CONFIRMATION"},
                     {"WasteCode", "15 01 10*"},
                     {"Year", 2024},
                     {"WasteMass", 0.4},
                     {"ReceiveConfirmationTime", "2024-05-01T08:00:00.000+02:00"},
                     {"ReceiverCompanyId", OwnCompanyId},
                     {"SenderName", "Kontrahent"}});
  // Page 2 of three arrives without its items, while the other pages are left alone.
  TFakePageVariant cut;
  cut.Change = TFakePageChange::NoItems;
  cut.Page = 2;
  ServeList("GET", KpoApi + "/sendercards/receiver", "KpoId", nullptr, CompletedSeeds, cut);
  const std::unique_ptr<TBdoApi> api = Context().CreateApi();
  TBdoMunicipalApi municipal(api.get());
  TfrmBdoKeokEntry form(nullptr, Context(), &municipal, PickingKeok(), kekReceived);
  // The form starts on the KPOK way, whose list is whole; the cut one is not shown until the way
  // changes.
  ASSERT_EQ(form.Cards().size(), 1) << form.StatusText().toStdString();
  const TShown kpo = OnKpoWay(form);
  // Just the first page. The 20 cards of page 3 are not added after the gap, which would have made
  // 70.
  EXPECT_EQ(kpo.List.Rows.size(), 50);
  EXPECT_TRUE(kpo.List.SaysIncomplete) << kpo.List.Status.toStdString();
  // Back to the first way, whose single card came whole.
  QTest::keyClick(form.FWay, Qt::Key_Up);
  const TShown kpok = Shown(form, CardRows(form.Cards()));
  EXPECT_EQ(kpok.List.Rows.size(), 1);
  // Wording and colour are checked apart, since either could be left over from the list before.
  EXPECT_FALSE(kpok.List.SaysIncomplete) << kpok.List.Status.toStdString();
  EXPECT_FALSE(kpok.List.InIncompleteColour) << kpok.List.Status.toStdString();
}

// Fixes the exact wording for one variant, where the tests above accept any status line that says
// the list is incomplete.
TEST_F(BdoListCompleteness, AKpoListOfThreePagesWhosePageTwoHasNoItemsIsIncompleteInTheWarningColour) {
  AddCards();
  TFakePageVariant variant;
  variant.Change = TFakePageChange::NoItems;
  variant.Page = 2;
  FakeVaryPages(Server, "POST", KpoApi + "/sender/search", variant);
  TfrmBdoKpoList list(nullptr, Context(), Today, true);
  EXPECT_EQ(list.Core().Items().size(), 50);
  // Names the 50 rows read out of 120 before the usual count of cards. The comparison stops at the
  // bracket, because the filter's description follows there.
  EXPECT_TRUE(list.StatusText().startsWith(
      u"Wyszukiwanie kart przekazania odpadów: BDO nie przesłało całej listy (odczytano pozycji: 50 z 120). "
      u"Lista kart jest niepełna. Kart: 50 ("))
      << list.StatusText().toStdString();
  // The rows that did arrive stay usable, so the state is a warning in its own colour and not an
  // error.
  EXPECT_FALSE(list.StatusIsError());
  EXPECT_EQ(list.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
}

} // namespace WASTRIX_TEST_UNIT
