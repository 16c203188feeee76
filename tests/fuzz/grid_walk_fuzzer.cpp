// libFuzzer target: the walk of user actions over a list window that
// tests/ui/AppGridWalkTest.cpp runs a few times with a seed, here driven by
// the fuzzer's bytes for as long as it is let run. A fault prints the walk
// and aborts. Built with -DWASTRIX_FUZZ=ON by clang; see tests/fuzz/README.

#include "GridWalk.h"

#include "uAppPaths.h"
#include "uAppTheme.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class TByteChoices : public TGridWalkChoices {
public:
  TByteChoices(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  unsigned Pick(unsigned count) override {
    unsigned value = Next();
    if (count > 256)
      value = value << 8 | Next();
    return value % count;
  }
  bool Exhausted() const override { return FAt >= FSize; }

private:
  unsigned Next() { return FAt < FSize ? FData[FAt++] : 0; }
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
};

std::string gRoot;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A home of its own: the walk stores list layouts in the settings.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/wastrix-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    std::abort();
  gRoot = pattern;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime", "/program"})
    QDir().mkpath(QString::fromStdString(gRoot + sub));
  ::setenv("HOME", (gRoot + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (gRoot + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (gRoot + "/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (gRoot + "/runtime").c_str(), 1);
  ::setenv("TZ", "Europe/Warsaw", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::tzset();
  // Never destroyed: at the end of the process the application would go
  // after the statics of Qt it still uses.
  new QApplication(*argc, *argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Vid Arividur"));
  QCoreApplication::setApplicationName(QStringLiteral("Wastrix"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(gRoot + "/config"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(gRoot + "/config"));
  AppPaths::SetProgramFileOverride(QString::fromStdString(gRoot + "/program/Wastrix"));
  InitializeAppearance();
  std::atexit([] { QDir(QString::fromStdString(gRoot)).removeRecursively(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TByteChoices choices(data, size);
  const std::string fault = RunGridWalk(choices, 1000);
  if (!fault.empty()) {
    std::fprintf(stderr, "grid walk: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
