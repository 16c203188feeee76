// The message renderer on texts as large as the feed takes: one line of plain
// words, one line full of marks, and lines quoted sixteen levels deep, each
// at 1 MB and 8 MB. Eight times the text must take at most twice eight times
// the time, so that no message holds the window longer than its size asks.

#include "uAppMessage.h"
#include "uBenchKit.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

constexpr qsizetype Megabyte = 1000000;

// 0: one line of plain words, 1: one line of bold, italic, code, links and
// images, 2: lines quoted sixteen deep.
QString Text(int AKind, qsizetype ASize) {
  QString unit;
  if (AKind == 0)
    unit = QStringLiteral("słowo tekstu ");
  else if (AKind == 1)
    unit = QStringLiteral("**a** *b* `c` [d](https://vyx.pl/(e)) ![f](http://x.pl) https://g.pl/h. ");
  else
    unit = QString(TMessageHtmlBuilder::MaxQuoteDepth, u'>') + QStringLiteral(" cytat *z* odpowiedzi\n");
  return unit.repeated(ASize / unit.size());
}

void BM_RenderMessage(benchmark::State& state) {
  const QString text = Text(int(state.range(0)), state.range(1) * Megabyte);
  for (auto _ : state)
    benchmark::DoNotOptimize(TAppMessageText::MarkdownToHtml(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RenderMessage)->ArgsProduct({{0, 1, 2}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = (BenchRatio("BM_RenderMessage/0/8/iterations:3", "BM_RenderMessage/0/1/iterations:3",
                                    8.0, 2.0, "one line of plain words, 8 MB against 8 times 1 MB"),
                         BenchRatio("BM_RenderMessage/1/8/iterations:3", "BM_RenderMessage/1/1/iterations:3",
                                    8.0, 2.0, "one line full of marks, 8 MB against 8 times 1 MB"),
                         BenchRatio("BM_RenderMessage/2/8/iterations:3", "BM_RenderMessage/2/1/iterations:3",
                                    8.0, 2.0, "lines quoted 16 deep, 8 MB against 8 times 1 MB"),
                         true);

} // namespace
