// The packaging settlement over a year of entries and the section XI builder
// over a year of record cards are single passes: each should stay under 20 ms
// at the sizes below, and twice the input should take about twice the time.

#include "uBdoPackaging.h"
#include "uBdoReport.h"
#include "uBenchKit.h"

#include <benchmark/benchmark.h>

namespace {

// Each field is derived from the index with its own remainder and nothing is random, so every run
// settles the same rows, and the 10000-entry list is the start of the 20000-entry one.
QList<TBdoPackagingEntry> PackagingEntries(int count) {
  QList<TBdoPackagingEntry> entries;
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    TBdoPackagingEntry e;
    e.Id = i + 1;
    // One row in five falls in 2024, outside the year 2025 that is settled. The day stops at 28 so
    // that the date is valid in every month: i = 30 gives 2024-07-03.
    e.EntryDate = QDate(i % 5 == 0 ? 2024 : 2025, 1 + i % 12, 1 + i % 28);
    e.Kind = static_cast<TBdoPackagingKind>(1 + i % 9);
    e.Direction = i % 17 == 0 ? bpdExported : bpdIntroduced;
    e.Reusable = i % 3 == 0;
    // The masses run from 0.125 to 1373.75 and repeat after 1000 rows.
    e.MassKg = 0.125 + (i % 1000) * 1.375;
    entries.append(e);
  }
  return entries;
}

// The number of documents stays at 90, ten of each kind, whatever the benchmark's argument, so the
// ratio of the two sizes reflects the entries alone.
QList<TBdoRecyclingEntry> RecyclingEntries() {
  QList<TBdoRecyclingEntry> documents;
  for (int i = 0; i < 90; ++i) {
    TBdoRecyclingEntry r;
    r.DocumentDate = QDate(2025, 1 + i % 12, 10);
    r.DocumentNumber = QStringLiteral("DPR/%1").arg(i);
    r.Kind = static_cast<TBdoPackagingKind>(1 + i % 9);
    r.MassKg = 1000.5 + i;
    documents.append(r);
  }
  return documents;
}

void SettleEntries(benchmark::State& state) {
  // The inputs are built before the loop, so only the settlement itself is timed.
  const QList<TBdoPackagingEntry> entries = PackagingEntries(static_cast<int>(state.range(0)));
  const QList<TBdoRecyclingEntry> documents = RecyclingEntries();
  const QList<TBdoPackagingRate> rates = StatutoryPackagingRates();
  TBdoPackagingYear settings;
  settings.NetValue = 125000.50;
  for (auto _ : state)
    benchmark::DoNotOptimize(SettlePackaging(2025, entries, documents, rates, settings));
  state.SetLabel("goal under 20 ms at 10000 entries");
}
BENCHMARK(SettleEntries)->Name("BM_SettlePackaging")->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

QList<TBdoKeoWithEntries> RecordCards(int cards, int entriesPerCard) {
  QList<TBdoKeoWithEntries> list;
  list.reserve(cards);
  for (int c = 0; c < cards; ++c) {
    TBdoKeoWithEntries item;
    // Codes repeat every 700 cards, so at 2000 cards several cards share one waste code.
    const int code = c % 700;
    item.Card.KeoId = QStringLiteral("keo-%1").arg(c);
    item.Card.WasteCodeId = code + 1;
    // The three pairs are the digits of the code, each raised by one: 123 becomes "02 03 04".
    // Within the 700 codes no two texts are the same.
    item.Card.WasteCode = QStringLiteral("%1 %2 %3")
                              .arg(1 + code / 100, 2, 10, QLatin1Char('0'))
                              .arg(code / 10 % 10 + 1, 2, 10, QLatin1Char('0'))
                              .arg(code % 10 + 1, 2, 10, QLatin1Char('0'));
    item.Card.WasteCodeDescription = QStringLiteral("Odpady rodzaju %1").arg(code);
    item.Card.Activities = {bkeGenerating};
    for (int e = 0; e < entriesPerCard; ++e) {
      TBdoKeoGenerated g;
      g.MassInstallation = (e % 4) * 0.1234;
      g.MassExcludingInstallation = (e % 3) * 0.0567;
      item.Generated.append(g);
    }
    list.append(item);
  }
  return list;
}

void BuildSectionXI(benchmark::State& state) {
  const QList<TBdoKeoWithEntries> cards = RecordCards(static_cast<int>(state.range(0)), 50);
  for (auto _ : state)
    benchmark::DoNotOptimize(TBdoReportBuilder::Lines(cards));
  state.SetLabel("goal under 20 ms at 2000 cards x 50 entries");
}
BENCHMARK(BuildSectionXI)->Name("BM_ReportBuilder")->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The comma expression makes the calls during static initialisation, before main reads the list.
// The names must match the registered ones with their argument, as main skips a ratio whose runs
// it can't find. With a divisor of 2.0 and a goal of 1.3, 10 ms against 24 ms gives 24 / 20 = 1.2,
// which is met.
const bool registered = (BenchRatio("BM_SettlePackaging/20000", "BM_SettlePackaging/10000", 2.0, 1.3,
                                    "twice the entries, about twice the time"),
                         BenchRatio("BM_ReportBuilder/4000", "BM_ReportBuilder/2000", 2.0, 1.3,
                                    "twice the cards, about twice the time"),
                         true);

} // namespace
