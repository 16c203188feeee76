// Every register list pages on one rule, over every page variant of a list
// of three pages: what it read is the register's whole list, in order, or
// the list says it is incomplete (never a list cut short called complete).

#include "BdoServerFixture.h"
#include "uBdoMunicipalApi.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"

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

struct TList {
  const char* Name;
  std::string Method, Path;
  const char* IdMember;
  const char* Container; // the member holding the page; none when the answer is the page
  std::function<TRead(TBdoApi&)> Read;
};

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
  };
}

class BdoListPaging : public TBdoServerTest {};

} // namespace

TEST_F(BdoListPaging, EveryListIsTheRegistersWholeListOrSaysItIsIncompleteOverEveryPageVariant) {
  QStringList all;
  for (int i = 0; i < Count; ++i)
    all << Id(i);
  int tried = 0;
  for (const TList& list : Lists()) {
    for (const TFakePageVariant& variant : FakePageVariants(Pages)) {
      const std::string what = std::string(list.Name) + ", " + variant.Name;
      SCOPED_TRACE(what);
      const std::string idMember = list.IdMember;
      const std::string container = list.Container ? list.Container : "";
      FakeServePages(
          Server, list.Method, list.Path, Count,
          [idMember](int i) {
            return TFakeJson{{idMember, Id(i).toStdString()}};
          },
          variant,
          [container, list](TFakeJson APage) {
            return container.empty()
                       ? APage
                       : FakeWithRequired(list.Method, list.Path, {{container, std::move(APage)}});
          });
      TBdoApi api(Settings());
      const TRead read = list.Read(api);
      ++tried;
      if (variant.LosesRows) {
        // Rows were lost on the way: the list says so in its words.
        EXPECT_FALSE(read.Complete) << what << ": " << read.Ids.size() << " of " << Count
                                    << " called complete";
        EXPECT_FALSE(read.Stopped.isEmpty()) << what;
      } else {
        EXPECT_TRUE(read.Complete) << what << ": " << S(read.Stopped);
        EXPECT_EQ(read.Ids, all) << what << ": read " << read.Ids.size() << " of " << Count;
      }
      // What was read is always a part of the register's list, in its order.
      EXPECT_EQ(read.Ids, all.mid(0, read.Ids.size())) << what;
    }
  }
  EXPECT_GT(tried, 200);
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
