// Texts built to be slow, against plain texts of the same size read the same
// way: a register error page of unclosed scripts or of entities (1 MB), a
// message line of unclosed bold marks (200 KB), and a connection list of
// 20,000 sections against 20 times one of 1,000. Each must stay within a few
// times its reference, so that none holds the window.

#include "uAppMessage.h"
#include "uBdoApi.h"
#include "uBdoTransport.h"
#include "uBenchKit.h"
#include "uDbConnectionConfig.h"
#include "uIniText.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <string>

namespace {

constexpr qsizetype PageSize = 1000000;

QString Page(int AKind) {
  const QString unit = AKind == 0   ? QStringLiteral("<script>")
                       : AKind == 1 ? QStringLiteral("&#65;")
                                    : QStringLiteral("Serwis niedostępny. ");
  return QStringLiteral("<html>") + unit.repeated(PageSize / unit.size());
}

void BM_ErrorPage(benchmark::State& state) {
  const TBdoHttpResponse response{503, Page(int(state.range(0)))};
  for (auto _ : state) {
    try {
      TBdoApi::CheckResponse(response, QStringLiteral("Operacja"));
      state.SkipWithError("an error page passed");
    } catch (const EBdoApiError& e) {
      benchmark::DoNotOptimize(e.Message());
    }
  }
}
// 0: unclosed scripts, 1: entities, 2: plain text (the reference)
BENCHMARK(BM_ErrorPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_InlineMarks(benchmark::State& state) {
  const QString unit = state.range(0) == 0 ? QStringLiteral("**a ") : QStringLiteral("abc ");
  const QString line = unit.repeated(50000);
  for (auto _ : state)
    benchmark::DoNotOptimize(TAppMessageText::InlineHtml(line));
}
// 0: unclosed bold marks, 1: plain words (the reference)
BENCHMARK(BM_InlineMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

QString ListFile(int ASections) {
  const QString file =
      QDir(QString::fromStdString(BenchRoot())).filePath(QStringLiteral("lista_%1.dat").arg(ASections));
  if (QFile::exists(file))
    return file;
  QString text = QStringLiteral("[General]\r\nDefault=Baza 1\r\n");
  for (int i = 0; i < ASections; ++i)
    text +=
        QStringLiteral("[Connection:Baza %1]\r\nProvider=SQLite\r\nDatabase=/srv/baza%1.db\r\n\r\n").arg(i);
  QFile out(file);
  if (out.open(QIODevice::WriteOnly))
    out.write(text.toUtf8());
  return file;
}

void BM_ConnectionList(benchmark::State& state) {
  const int sections = int(state.range(0));
  const QString file = ListFile(sections);
  for (auto _ : state) {
    TDbConnectionConfig config;
    config.LoadFromFile(file);
    if (config.Count() != sections)
      state.SkipWithError("the list was not read");
  }
}
BENCHMARK(BM_ConnectionList)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

const bool registered =
    (BenchRatio("BM_ErrorPage/0", "BM_ErrorPage/2", 1.0, 3.0, "1 MB of unclosed scripts against plain text"),
     BenchRatio("BM_ErrorPage/1", "BM_ErrorPage/2", 1.0, 3.0, "1 MB of entities against plain text"),
     BenchRatio("BM_InlineMarks/0", "BM_InlineMarks/1", 1.0, 5.0,
                "200 KB of unclosed bold marks against plain words"),
     BenchRatio("BM_ConnectionList/20000", "BM_ConnectionList/1000", 20.0, 2.0,
                "20,000 sections against 20 times 1,000"),
     true);

} // namespace
