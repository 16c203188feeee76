// The main of every test binary: the tests run in a fresh temporary home, with
// the settings, the program folder and the time zone pinned, so that no test
// touches the real user's files.

#include "uAppPaths.h"
#if __has_include("uDatabase.h")
#include "uDatabase.h"
#define WASTRIX_TEST_HAS_DATASTORE
#endif
#include "uFileEncryption.h"
#include "uTestKit.h"
#if __has_include("uUser.h")
#include "uUser.h"
#define WASTRIX_TEST_HAS_ACCOUNTS 1
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QSettings>

#ifdef WASTRIX_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string MakeRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/wastrix-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    pattern = "/tmp/wastrix-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      std::abort();
  }
  return pattern;
}

void MakeDir(const std::string& path) { ::mkdir(path.c_str(), 0700); }

} // namespace

int main(int argc, char** argv) {
  const std::string root = MakeRoot();
  const std::string home = root + "/home";
  MakeDir(home);
  for (const char* sub : {"/config", "/data", "/cache", "/runtime", "/tmp", "/program"})
    MakeDir(root + sub);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);
  ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  ::setenv("TZ", "Europe/Warsaw", 1);
  // Window tests run offscreen unless a run on a real display asks for its
  // platform (tests/kit/run-with-window-manager).
  const char* platform = std::getenv("WASTRIX_TEST_PLATFORM");
  ::setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("SESSION_MANAGER");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::tzset();

  ::testing::InitGoogleTest(&argc, argv);
#ifdef WASTRIX_TEST_WIDGETS
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  QCoreApplication::setOrganizationName(QStringLiteral("Vid Arividur"));
  QCoreApplication::setApplicationName(QStringLiteral("Wastrix"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root + "/config"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(root + "/config"));

  TestKit::SetRoot(QString::fromStdString(root));
  AppPaths::SetProgramFileOverride(QString::fromStdString(root + "/program/Wastrix"));

  // Key derivations are slow under the sanitizers: new containers and password
  // hashes use the smallest counts their readers accept. Tests of the real
  // counts set them back with TRealIterations.
  TFileEncryption::SetWriteIterations(TFileEncryption::MinIterations);
#ifdef WASTRIX_TEST_HAS_ACCOUNTS
  SetPasswordIterations(PasswordMinIterations);
#endif
#ifdef WASTRIX_TEST_HAS_DATASTORE
  // A named SQL Server instance is never looked up on the network.
  SqlServerInstanceLookupHook = nullptr;
#endif

  const int rc = RUN_ALL_TESTS();

  if (!std::getenv("WASTRIX_KEEP_TEST_HOME"))
    QDir(QString::fromStdString(root)).removeRecursively();
  return rc;
}
