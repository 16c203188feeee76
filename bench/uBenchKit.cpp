// The main of every benchmark: a private temporary home (the benchmarks write
// settings and databases), the Polish time zone, then Google Benchmark.

#include "uBenchKit.h"
#include "uAppPaths.h"

#include <benchmark/benchmark.h>

#include <QDir>

#ifdef WASTRIX_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::string gBenchRoot;

struct TRatio {
  std::string Name, Reference, Note;
  double Divisor, Goal;
};
std::vector<TRatio>& Ratios() {
  static std::vector<TRatio> ratios;
  return ratios;
}

struct TFigureRatio {
  double Value, Reference, Goal;
  std::string Note;
};
std::map<std::string, TFigureRatio>& FigureRatios() {
  static std::map<std::string, TFigureRatio> ratios;
  return ratios;
}

// The console output, plus the real time per iteration of every run by name.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  TRatioReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// The real time per iteration of one run, printing nothing.
class TQuietReporter : public benchmark::BenchmarkReporter {
public:
  double Time = -1;
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        Time = r.GetAdjustedRealTime();
  }
};

// One more run of the benchmark named exactly `name`; -1 when it did not run.
double RunOnce(const std::string& name) {
  std::string pattern = "^";
  for (const char c : name) {
    if (std::strchr("\\^$.|?*+()[]{}", c))
      pattern += '\\';
    pattern += c;
  }
  TQuietReporter quiet;
  benchmark::RunSpecifiedBenchmarks(&quiet, pattern + "$");
  return quiet.Time;
}

// A ratio's two sides run in turn, pair after pair, the side that starts a
// pair changing from one pair to the next: the machine's speed changes while
// a benchmark runs, and a ratio of two runs far apart measures that change.
constexpr int RatioPairs = 7;

struct TPairedRatio {
  double Median, Lowest, Highest;
};

std::optional<TPairedRatio> MeasureSideBySide(const std::string& name, const std::string& reference,
                                              double divisor) {
  std::vector<double> ratios;
  for (int pair = 0; pair < RatioPairs; ++pair) {
    double a, b;
    if (pair % 2 == 0) {
      a = RunOnce(name);
      b = RunOnce(reference);
    } else {
      b = RunOnce(reference);
      a = RunOnce(name);
    }
    if (a < 0 || b <= 0)
      return std::nullopt;
    ratios.push_back(a / (divisor * b));
  }
  std::sort(ratios.begin(), ratios.end());
  return TPairedRatio{ratios[ratios.size() / 2], ratios.front(), ratios.back()};
}
} // namespace

void BenchRatio(const std::string& name, const std::string& reference, double divisor, double goal,
                const std::string& note) {
  Ratios().push_back({name, reference, note, divisor, goal});
}

void BenchFigureRatio(const std::string& name, double value, double reference, double goal,
                      const std::string& note) {
  FigureRatios()[name] = {value, reference, goal, note};
}

std::string BenchRoot() { return gBenchRoot; }

int main(int argc, char** argv) {
  std::string root = "/tmp/wastrix-bench-XXXXXX";
  if (!::mkdtemp(root.data()))
    return 1;
  gBenchRoot = root;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime", "/program", "/tmp"})
    ::mkdir((root + sub).c_str(), 0700);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  ::setenv("TZ", "Europe/Warsaw", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::tzset();
#ifdef WASTRIX_BENCH_WIDGETS
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  AppPaths::SetProgramFileOverride(QString::fromStdString(root + "/program/Wastrix"));
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const TRatio& r : Ratios()) {
    // A name matches itself or itself followed by "/" and the run's arguments.
    auto find = [&](const std::string& name) -> std::string {
      for (const auto& [key, time] : reporter.Times)
        if (key == name || key.rfind(name + "/", 0) == 0)
          return key;
      return {};
    };
    const std::string a = find(r.Name), b = find(r.Reference);
    if (a.empty() || b.empty())
      continue;
    const std::optional<TPairedRatio> ratio = MeasureSideBySide(a, b, r.Divisor);
    if (!ratio)
      continue;
    char divisor[32] = "";
    if (r.Divisor != 1.0)
      std::snprintf(divisor, sizeof divisor, "%g x ", r.Divisor);
    std::printf("ratio %s / (%s%s) = %.3f (median of %d pairs run in turn, spread %.3f to %.3f), "
                "goal at most %.2f: %s%s%s\n",
                r.Name.c_str(), divisor, r.Reference.c_str(), ratio->Median, RatioPairs, ratio->Lowest,
                ratio->Highest, r.Goal, ratio->Median <= r.Goal ? "met" : "NOT met",
                r.Note.empty() ? "" : "; ", r.Note.c_str());
  }
  for (const auto& [name, r] : FigureRatios()) {
    if (r.Reference <= 0)
      continue;
    const double ratio = r.Value / r.Reference;
    std::printf("ratio %s = %.3f (%.0f / %.0f), goal at most %.2f: %s%s%s\n", name.c_str(), ratio, r.Value,
                r.Reference, r.Goal, ratio <= r.Goal ? "met" : "NOT met", r.Note.empty() ? "" : "; ",
                r.Note.c_str());
  }
  benchmark::Shutdown();
  QDir(QString::fromStdString(root)).removeRecursively();
  return 0;
}
