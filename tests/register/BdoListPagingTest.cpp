// Every register list pages on one rule, over every page variant of a list
// of three pages and under either page base: what it read is the register's
// whole list, in order, or the list says it is incomplete (never a list cut
// short called complete).

#include "BdoServerFixture.h"
#include "uBdoMunicipalApi.h"
#include "uBdoPaging.h"
#include "uBdoProductReportApi.h"
#include "uBdoReportApi.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoFlow.h"
#include "uFakeBdoMunicipal.h"
#include "uFakeBdoPaging.h"
#include "uFakeBdoProductReport.h"
#include "uFakeBdoReports.h"

#include <QStringList>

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

// 120 items: three pages of 50.
constexpr int Count = 120;
constexpr int Pages = 3;

// What a list read gave: its ids in order and how it ended.
struct TRead {
  QStringList Ids;
  bool Complete = false;
  QString Stopped;
};

template <typename T, typename F> TRead Of(const TBdoList<T>& list, F id) {
  TRead read;
  for (const T& item : list.Items)
    read.Ids << id(item);
  read.Complete = list.Complete();
  read.Stopped = list.StoppedMessage();
  return read;
}

QString Id(int i) { return QString::fromStdString(FakeGuid(i + 1, 7)); }

class BdoListPaging : public TBdoServerTest {
public:
  using TBdoServerTest::Settings;
};

struct TList {
  const char* Name;
  std::string Method, Path;
  const char* IdMember;
  const char* Container; // the member holding the page; none when the answer is the page
  std::function<TRead(TBdoApi&)> Read;
  bool NeedsToken = true;
  bool GoesOnPastEmptyPages = false;
};

// Each of `ARead` is a row of `AAll`, in its order, once.
bool InOrder(const QStringList& ARead, const QStringList& AAll) {
  qsizetype at = 0;
  for (const QString& id : ARead) {
    at = AAll.indexOf(id, at);
    if (at < 0)
      return false;
    ++at;
  }
  return true;
}

template <typename T> TRead OfReports(const TBdoList<T>& list) {
  return Of(list, [](const T& AReport) { return AReport.ReportId; });
}

std::vector<TList> Lists() {
  const auto keo = [](const char* segment, const char* container, const char* idMember, auto read) {
    return TList{
        segment, "POST", KeoApi + "/" + segment + "/search", idMember, container, [read](TBdoApi& AApi) {
          return Of((AApi.*read)(Id(999), nullptr), [](const auto& AEntry) { return AEntry.Id; });
        }};
  };
  const auto keok = [](const char* segment, const char* container, const char* idMember, auto read) {
    return TList{
        segment, "POST", KeokApi + "/" + segment + "/search", idMember, container, [read](TBdoApi& AApi) {
          TBdoMunicipalApi municipal(&AApi);
          return Of((municipal.*read)(Id(999), nullptr), [](const auto& AEntry) { return AEntry.Id; });
        }};
  };
  return {
      {"KPO", "POST", KpoApi + "/sender/search", "KpoId", nullptr,
       [](TBdoApi& AApi) {
         return Of(AApi.SearchAllKpo(bcrSender, {}), [](const TBdoKpo& AKpo) { return AKpo.KpoId; });
       }},
      {"KPOK", "POST", KpokApi + "/sender/search", "KpokId", nullptr,
       [](TBdoApi& AApi) {
         TBdoMunicipalApi municipal(&AApi);
         return Of(municipal.SearchKpok(bcrSender, {}), [](const TBdoKpok& AKpok) { return AKpok.KpokId; });
       }},
      {"KEO", "POST", KeoApi + "/search", "KeoId", nullptr,
       [](TBdoApi& AApi) {
         return Of(AApi.SearchKeo(2026), [](const TBdoKeo& AKeo) { return AKeo.KeoId; });
       }},
      {"KEOK", "POST", KeokApi + "/search", "KeokId", nullptr,
       [](TBdoApi& AApi) {
         TBdoMunicipalApi municipal(&AApi);
         return Of(municipal.SearchKeok(2026), [](const TBdoKeok& AKeok) { return AKeok.KeokId; });
       }},
      {"completed KPO as sender", "GET", KpoApi + "/receivercards/sender", "KpoId", nullptr,
       [](TBdoApi& AApi) {
         return Of(AApi.KpoForKeo(0, false), [](const TBdoKpoForKeo& ACard) { return ACard.KpoId; });
       }},
      {"completed KPO as receiver", "GET", KpoApi + "/sendercards/receiver", "KpoId", nullptr,
       [](TBdoApi& AApi) {
         return Of(AApi.KpoForKeoAsReceiver(0, false),
                   [](const TBdoKpoForKeo& ACard) { return ACard.KpoId; });
       }},
      keo("KeoGenerated", "GeneratedKeos", "KeoGeneratedId", &TBdoApi::KeoGenerated),
      keo("KeoExcavated", "ExcavatedKeos", "KeoExcavatedId", &TBdoApi::KeoExcavated),
      keo("KeoForwarded", "ForwardedForwardedKeos", "KeoForwardedId", &TBdoApi::KeoForwarded),
      keo("KeoCollected", "CollectedKeos", "KeoCollectedId", &TBdoApi::KeoCollected),
      keo("KeoTreated", "TreatedKeos", "KeoTreatedId", &TBdoApi::KeoTreated),
      keok("collectedFromRealEstateOwner", "KeoksCollectedFromRealEstateOwner",
           "KeokCollectedFromRealEstateOwnerId", &TBdoMunicipalApi::KeokCollected),
      keok("received", "KeoksReceived", "KeokReceivedId", &TBdoMunicipalApi::KeokReceived),
      keok("transferred", "KeoksTransferred", "KeokTransferredId", &TBdoMunicipalApi::KeokTransferred),
      keok("processed", "KeoksProcessed", "KeokProcessedId", &TBdoMunicipalApi::KeokProcessed),
      {"places of the keys", "POST", Wr + "/v1/Auth/getEupList", "EupId", nullptr,
       [](TBdoApi&) {
         return Of(TBdoApi::GetEups(beTest, Q(TBdoServerTest::ClientId), Q(TBdoServerTest::Secret)),
                   [](const TBdoEup& AEup) { return AEup.EupId; });
       },
       false, true},
      {"annual reports", "POST", TFakeBdoReports::ReportPath(BdoReportApiPath::ReportList), "reportId",
       "reports", [](TBdoApi&) { return OfReports(TBdoReportApi(BdoListPaging::Settings()).Reports(2024)); },
       false},
      {"marshal offices", "GET", TFakeBdoReports::ProductPath(BdoReportApiPath::MarshallOffices), "Id",
       "PaginatedPage",
       [](TBdoApi&) {
         return Of(TBdoReportApi(BdoListPaging::Settings()).Offices(QStringLiteral("token")),
                   [](const TBdoOffice& AOffice) { return AOffice.Id; });
       },
       false},
      {"product reports", "POST", TFakeBdoProductReports::Path(BdoProductReportApiPath::ReportList),
       "ReportId", "PaginatedProductReportsItems",
       [](TBdoApi&) { return OfReports(TBdoProductReportApi(BdoListPaging::Settings()).Reports(2024)); },
       false},
  };
}

// The register's base, and whether the program has learnt it before each
// read or knows it from the reads before.
struct TBase {
  const char* Name;
  int First;
  bool Forget;
};
const TBase Bases[] = {
    {"pages from 1", 1, true}, {"pages from 0, not known", 0, true}, {"pages from 0, learnt", 0, false}};

} // namespace

TEST_F(BdoListPaging, EveryListIsTheRegistersWholeListOrSaysItIsIncompleteOverEveryPageVariant) {
  QStringList all;
  for (int i = 0; i < Count; ++i)
    all << Id(i);
  int tried = 0;
  TBdoApi api(Settings());
  for (const TBase& base : Bases) {
    Server.SetFirstPageIndex(base.First);
    for (const TList& list : Lists()) {
      std::vector<TFakePageVariant> variants = FakePageVariants(Pages);
      // A base learnt reads the pages in their order, as from 1: the plain
      // list and a row met twice show it.
      if (!base.Forget)
        variants = {variants.front(), variants.back()};
      for (const TFakePageVariant& variant : variants) {
        const std::string what = std::string(base.Name) + ", " + list.Name + ", " + variant.Name;
        SCOPED_TRACE(what);
        if (base.Forget)
          ForgetBdoPageBases();
        const std::string idMember = list.IdMember;
        const std::string container = list.Container ? list.Container : "";
        FakeServePages(
            Server, list.Method, list.Path, Count,
            [idMember](int i) {
              return TFakeJson{{idMember, Id(i).toStdString()}};
            },
            variant,
            [container, list](TFakeJson APage) {
              if (container.empty())
                return APage;
              return list.Path.rfind(Wr, 0) == 0
                         ? FakeWithRequired(list.Method, list.Path, {{container, std::move(APage)}})
                         : TFakeJson{{container, std::move(APage)}};
            },
            list.NeedsToken);
        const TRead read = list.Read(api);
        ++tried;
        if (variant.LosesRows) {
          // Rows were lost on the way: the list says so in its words.
          EXPECT_FALSE(read.Complete)
              << what << ": " << read.Ids.size() << " of " << Count << " called complete";
          EXPECT_FALSE(read.Stopped.isEmpty()) << what;
        } else {
          EXPECT_TRUE(read.Complete) << what << ": " << S(read.Stopped);
          EXPECT_TRUE(read.Ids == all) << what << ": read " << read.Ids.size() << " of " << Count;
        }
        // What was read is always a part of the register's list, in its
        // order: its start, or for the key list, which reads on past an
        // empty page, rows of it each once.
        EXPECT_TRUE(list.GoesOnPastEmptyPages ? InOrder(read.Ids, all)
                                              : read.Ids == all.mid(0, read.Ids.size()))
            << what;
      }
    }
  }
  EXPECT_GT(tried, 800);
}

// The sayings of a list cut short, in the operation's words.
TEST_F(BdoListPaging, AListCutShortSaysHowManyOfHowManyItRead) {
  TFakePageVariant variant;
  variant.Change = TFakePageChange::NoItems;
  variant.Page = 2;
  FakeServePages(
      Server, "POST", KpoApi + "/sender/search", Count,
      [](int i) {
        return TFakeJson{{"KpoId", Id(i).toStdString()}};
      },
      variant);
  TBdoApi api(Settings());
  const TBdoList<TBdoKpo> cards = api.SearchAllKpo(bcrSender, {});
  EXPECT_EQ(cards.Items.size(), 50);
  EXPECT_FALSE(cards.Complete());
  EXPECT_EQ(cards.StoppedMessage(), u"Wyszukiwanie kart przekazania odpadów: BDO nie przesłało całej listy "
                                    u"(odczytano pozycji: 50 z 120).");
  EXPECT_EQ(Server.CountOf("POST", KpoApi + "/sender/search"), 2);
}

} // namespace WASTRIX_TEST_UNIT

namespace WASTRIX_TEST_UNIT {

namespace {

// The page indexes of the requests to `path`, in order.
std::vector<int> IndexesAsked(const TFakeBdoServer& AServer, const std::string& AMethod,
                              const std::string& APath) {
  std::vector<int> indexes;
  for (const TFakeHttpRequest& request : AServer.RequestsTo(AMethod, APath))
    indexes.push_back(AMethod == "GET" ? std::atoi(request.Param("PaginationParameters.Page.Index").c_str())
                                       : FakePageOf(request.Json()).first);
  return indexes;
}

QStringList Whole(int ACount) {
  QStringList ids;
  for (int i = 0; i < ACount; ++i)
    ids << Id(i);
  return ids;
}

} // namespace

// A list asks index 1 first. A register that shows a page before it counts
// from 0: index 0 is read as well and the list follows on from there, no
// page asked twice; the next list of that register starts at 0.
TEST_F(BdoListPaging, AListAsksIndexOneFirstAndFollowsARegisterCountingFromZeroAskingNoPageTwice) {
  const std::string path = KpoApi + "/sender/search";
  const struct {
    int First;
    int Count;
    std::vector<int> Asked, AskedNext;
  } cases[] = {
      {1, 0, {1}, {1}},
      {1, 30, {1}, {1}},
      {1, 50, {1}, {1}},
      {1, 120, {1, 2, 3}, {1, 2, 3}},
      {0, 0, {1, 0}, {0}},
      {0, 30, {1, 0}, {0}},
      {0, 50, {1, 0}, {0}},
      {0, 51, {1, 0}, {0, 1}},
      {0, 120, {1, 0, 2}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pages from " << c.First << ", " << c.Count << " cards");
    Server.SetFirstPageIndex(c.First);
    FakeServePages(
        Server, "POST", path, c.Count,
        [](int i) {
          return TFakeJson{{"KpoId", Id(i).toStdString()}};
        },
        TFakePageVariant{});
    TBdoApi api(Settings());
    for (const std::vector<int>& asked : {c.Asked, c.AskedNext}) {
      Server.ClearRequests();
      const TRead read = Of(api.SearchAllKpo(bcrSender, {}), [](const TBdoKpo& AKpo) { return AKpo.KpoId; });
      EXPECT_TRUE(read.Complete) << S(read.Stopped);
      EXPECT_EQ(read.Ids, Whole(c.Count));
      EXPECT_EQ(IndexesAsked(Server, "POST", path), asked);
    }
  }
}

// A page that leaves "HasNextPage" out says by its counters that more
// follow, counted from either base.
TEST_F(BdoListPaging, APageWithoutItsFlagWhosePageCountIsAboveItsNumberHasMoreAfterIt) {
  const std::string path = KpoApi + "/sender/search";
  for (const int first : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "pages from " << first);
    Server.SetFirstPageIndex(first);
    TFakePageVariant variant;
    variant.Change = TFakePageChange::NoNextFlag;
    for (variant.Page = 1; variant.Page <= Pages; ++variant.Page) {
      variant.OffContract = true;
      FakeServePages(
          Server, "POST", path, Count,
          [](int i) {
            return TFakeJson{{"KpoId", Id(i).toStdString()}};
          },
          variant);
      TBdoApi api(Settings());
      const TRead read = Of(api.SearchAllKpo(bcrSender, {}), [](const TBdoKpo& AKpo) { return AKpo.KpoId; });
      EXPECT_TRUE(read.Complete) << "page " << variant.Page << ": " << S(read.Stopped);
      EXPECT_EQ(read.Ids, Whole(Count)) << "page " << variant.Page;
    }
  }
}

// The completed municipal cards come as a bare array, which says nothing of
// its base: the base learnt from the register's pages leads, and where none
// is known index 0 is read beside index 1, its rows taken once.
TEST_F(BdoListPaging, ABareArrayFollowsTheLearntBaseOrReadsIndexZeroBesideIndexOne) {
  const std::string path = KpokApi + "/sendercards/receiver";
  TFakeBdoMunicipal municipal(Server);
  int count = 0;
  Server.AddRoute("POST", path, [&count](const TFakeHttpRequest& ARequest, TFakeBdoState& AState) {
    const auto [index, size] = FakePageOf(ARequest.Json());
    const TFakePageSpan span = FakePageSpan(count, index, size, AState.FirstPageIndex);
    TFakeJson page = TFakeJson::array();
    for (int i = span.Begin; i < span.End; ++i)
      page.push_back({{"KpokId", Id(i).toStdString()}, {"IsUsed", false}});
    return TFakeHttpAnswer::Json(200, page);
  });
  const struct {
    int First;
    bool Learnt;
    int Count;
    std::vector<int> Asked;
  } cases[] = {
      {1, true, 30, {1}},
      {1, true, 120, {1, 2, 3}},
      {0, true, 30, {0}},
      {0, true, 50, {0, 1}},
      {0, true, 120, {0, 1, 2}},
      {1, false, 30, {1, 0}},
      {1, false, 120, {1, 0, 2, 3}},
      {0, false, 0, {1, 0}},
      {0, false, 30, {1, 0}},
      {0, false, 120, {1, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pages from " << c.First << (c.Learnt ? ", learnt, " : ", not known, ")
                                    << c.Count << " cards");
    Server.SetFirstPageIndex(c.First);
    count = c.Count;
    TBdoApi api(Settings());
    TBdoMunicipalApi client(&api);
    if (c.Learnt)
      client.SearchKeok(2026);
    Server.ClearRequests();
    const TRead read =
        Of(client.KpokForKeokAsReceiver(0), [](const TBdoKpoForKeo& ACard) { return ACard.KpoId; });
    EXPECT_TRUE(read.Complete) << S(read.Stopped);
    EXPECT_EQ(read.Ids, Whole(c.Count));
    EXPECT_EQ(IndexesAsked(Server, "POST", path), c.Asked);
  }
}

// A row the register lists twice, its list having moved between two page
// reads, is one row; the list is whole only where its count is met.
TEST_F(BdoListPaging, ARowListedTwiceByIdIsOneRow) {
  const std::string path = KeoApi + "/search";
  for (const int first : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "pages from " << first);
    Server.SetFirstPageIndex(first);
    for (const int total : {Count, Count + 1}) {
      // The second page begins with the first page's last row again; a
      // count one above says a row went unread.
      Server.AddRoute("POST", path, [total](const TFakeHttpRequest& ARequest, TFakeBdoState& AState) {
        const auto [index, size] = FakePageOf(ARequest.Json());
        const int place = std::max(index, AState.FirstPageIndex) - AState.FirstPageIndex;
        TFakeJson page = FakePageAnswer(
            Count, index, size,
            [](int i) {
              return TFakeJson{{"KeoId", Id(i).toStdString()}};
            },
            AState.FirstPageIndex);
        if (place == 1)
          page["Items"].insert(page["Items"].begin(), TFakeJson{{"KeoId", Id(49).toStdString()}});
        page["TotalResultNumber"] = total;
        return TFakeHttpAnswer::Json(200, page);
      });
      TBdoApi api(Settings());
      const TRead read = Of(api.SearchKeo(2026), [](const TBdoKeo& AKeo) { return AKeo.KeoId; });
      EXPECT_EQ(read.Ids, Whole(Count));
      EXPECT_EQ(read.Complete, total == Count) << S(read.Stopped);
      if (total != Count) {
        EXPECT_EQ(read.Stopped, u"Wyszukiwanie kart ewidencji odpadów: BDO nie przesłało całej listy "
                                u"(odczytano pozycji: 120 z 121).");
      }
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
