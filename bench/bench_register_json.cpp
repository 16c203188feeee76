// Reading a transfer card search answer: the answer parsed and every item read
// member by member with the register readers (names matched ignoring case,
// times converted to local time), against a bare ordered JSON parse of the
// same text. Pages hold 50 items; a whole list at most 10,000.

#include "uBdoApi.h"
#include "uBdoReaders.h"
#include "uBdoTransport.h"
#include "uBenchKit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// SearchAnswer writes the answer both benchmarks read: one through TBdoApi::ParseBody and
// KpoFromSearchItem into a list of cards, the other through TBdoJson::parse alone. The text is
// made before the timing, and the same item count gives the same text on both sides. The items
// vary by their number, so that the readers meet filled, empty and null members.
std::string SearchAnswer(int items) {
  TBdoJson list = TBdoJson::array();
  for (int i = 0; i < items; ++i) {
    // Adding to 10000000 keeps the first part at eight digits; item 42 gives "10000042".
    std::string id = std::to_string(10000000 + i) + "-0B3D-4C5E-9F70-1A2B3C4D5E6F";
    // Three cycles overlap: the status alternates, every third card has a null real transport
    // time, and every seventh has an empty receiver name with a person's name instead. Card 21 is
    // thus approved, has no real time and is received by a person.
    list.push_back({{"KpoId", id},
                    {"CardNumber", "KPO/00012345/2024/" + std::to_string(i)},
                    {"CardStatusCodeName", i % 2 ? "APPROVED" : "RECEIVE_CONFIRMATION"},
                    {"CardStatus", i % 2 ? "Zatwierdzona" : "Potwierdzenie przejęcia"},
                    {"Year", 2024},
                    {"SenderName", "Zakład Gospodarki Komunalnej Sp. z o.o."},
                    {"SenderFirstNameAndLastName", nullptr},
                    {"SenderEupName", "Oddział Kraków"},
                    {"ReceiverName", i % 7 ? "Przedsiębiorstwo Utylizacji Odpadów S.A." : ""},
                    {"ReceiverFirstAndLastName", i % 7 ? nullptr : TBdoJson("Jan Kowalski")},
                    {"ReceiverEupName", "Sortownia Nowa Huta"},
                    {"CarrierName", "Transport Ciężarowy Nowak"},
                    {"WasteCode", "15 01 01"},
                    {"WasteCodeDescription", "Opakowania z papieru i tektury"},
                    {"VehicleRegNumber", "KR 12345"},
                    {"PlannedTransportTime", "2024-03-05T14:30:00.000+01:00"},
                    {"RealTransportTime", i % 3 ? TBdoJson("2024-03-05T15:10:00.000+01:00") : TBdoJson()},
                    {"ReceiveConfirmationTime", "2024-03-06T09:00:00.000+01:00"},
                    {"KpoLastModifiedAt", "2024-03-06T09:00:12.345+01:00"},
                    {"WasteCodeExtended", false},
                    {"WasteCodeExtendedDescription", nullptr},
                    {"HazardousWasteReclassification", false},
                    {"HazardousWasteReclassificationDescription", nullptr},
                    {"WasteMass", 12.3456}});
  }
  // A single page whatever the count, so 10,000 items arrive in one text instead of 200 pages.
  const TBdoJson answer{{"Items", list},
                        {"PageNumber", 1},
                        {"TotalPagesNumber", 1},
                        {"TotalResultNumber", items},
                        {"HasNextPage", false}};
  return answer.dump();
}

void BM_RegisterReaders(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  TBdoHttpResponse response;
  response.StatusCode = 200;
  // The readers start from a QString, as a transport delivers it, while the bare parse starts from
  // the std::string itself.
  response.Body = QString::fromStdString(SearchAnswer(items));
  const QString operation = QStringLiteral("Wyszukiwanie kart przekazania odpadów");
  for (auto _ : state) {
    // Parsing is part of the timed work, so the ratio covers the parse plus the reading of the
    // members.
    const TBdoJson answer = TBdoApi::ParseBody(response, operation);
    QList<TBdoKpo> page;
    // Asks for "items" although the text has "Items", which works because names match ignoring
    // case. The pointer is used only while answer is alive.
    if (const TBdoJson* list = JsonArrayValue(answer, "items"))
      for (const TBdoJson& item : *list)
        if (item.is_object())
          page << KpoFromSearchItem(item, bcrSender);
    benchmark::DoNotOptimize(page);
    // A missing array or a skipped item that is not an object shows up here as a wrong count, so a
    // partial reading cannot pass as a fast one.
    if (page.size() != items)
      state.SkipWithError("the answer was not read");
  }
  // Reports items per second, which makes the runs with 50 and 10,000 items comparable.
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_RegisterReaders)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BareOrderedJsonParse(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::string text = SearchAnswer(items);
  for (auto _ : state) {
    TBdoJson answer = TBdoJson::parse(text);
    // Keeps the compiler from dropping a parse whose result nobody reads.
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_BareOrderedJsonParse)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each size is held against the bare parse of the same size: if 50 items parse in 300
// microseconds, reading them may take 600.
const bool registered = (BenchRatio("BM_RegisterReaders/50", "BM_BareOrderedJsonParse/50", 1.0, 2.0,
                                    "a page of 50 cards read against a bare parse"),
                         BenchRatio("BM_RegisterReaders/10000", "BM_BareOrderedJsonParse/10000", 1.0, 2.0,
                                    "a whole list of 10,000 cards read against a bare parse"),
                         true);

} // namespace
