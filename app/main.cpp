// The main program block: the application object, the start, the main window's
// message loop, and the release of the session with the restart after a restore.

#include "uAppBackgroundJob.h"
#include "uAppLogo.h"
#include "uAppStartup.h"
#include "uAppWindowServices.h"
#include "uDbBackupForm.h"
#include "uDbConnectionForm.h"
#include "uDbMigrations.h"
#include "uLogger.h"
#include "uProgramMigrations.h"
#include "uWastrixProgramApp.h"
#include "uWastrixProgramMainForm.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

bool EnvironmentSet(const char* AName) {
  const char* value = std::getenv(AName);
  return value && *value;
}

// Qt ends the process without a word when its platform cannot reach a
// display; say so plainly first. Platforms that need no display pass.
bool DisplayAvailable(int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0)
      platform = argv[i + 1];
  platform = platform.split(':').first();
  const bool x11 = EnvironmentSet("DISPLAY");
  const bool wayland = EnvironmentSet("WAYLAND_DISPLAY");
  if (platform.isEmpty())
    return x11 || wayland;
  if (platform == "xcb")
    return x11;
  if (platform.startsWith("wayland"))
    return wayland;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable(argc, argv)) {
    std::fputs("Wastrix: brak ekranu - program potrzebuje środowiska graficznego "
               "(nie ustawiono zmiennej DISPLAY ani WAYLAND_DISPLAY).\n",
               stderr);
    return 1;
  }
  TAppApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Vid Arividur"));
  QCoreApplication::setApplicationName(QStringLiteral("Wastrix"));
  // The desktop entry of the installed program: the desktop matches the
  // program's windows to its name and icon through it.
  QGuiApplication::setDesktopFileName(QStringLiteral(WASTRIX_DESKTOP_ID));
  // Title bars and the task switcher take the window's own icon, not the
  // entry's.
  QApplication::setWindowIcon(ProgramIcon(QStringLiteral(WASTRIX_DESKTOP_ID)));
  // Not Qt's display name: the X11 platform would append it to every title.
  SetApplicationTitle(QString::fromUtf16(TWastrixProgramApp::ProgramTitle));
  // The installation's check: the start as far as the settings, then where
  // the program keeps its files, and nothing else.
  if (QCoreApplication::arguments().contains(QStringLiteral("--check-settings"))) {
    TWastrixProgramSession session;
    QString report;
    const bool read = TWastrixProgramApp::CheckSettings(session, report);
    std::fputs(report.toUtf8().constData(), read ? stdout : stderr);
    TWastrixProgramApp::ReleaseSession(session);
    return read ? 0 : 1;
  }
  RegisterProgramMigrations(TDbMigrator::Global());
  // The start's editor opens before anybody has logged in.
  DbConnectionEditorHook = [](const QString& AFileName) {
    return TfrmDbConnection::Execute(AFileName, TAdministratorCheck::BeforeLogin());
  };

  TWastrixProgramSession session;
  std::exception_ptr escaped;
  try {
    if (TWastrixProgramApp::Run(session)) {
      TfrmWastrixProgramMain main;
      main.FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
      main.FAutoBackupAtClose = &TWastrixProgramApp::AutoBackupAtClose;
      main.FExecuteConnections = &TfrmDbConnection::Execute;
      main.Initialize(session);
      main.show();
      QApplication::exec();
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  // No worker may outlive the session it works beside: what can stop is
  // cancelled, the rest is waited for, within a bound.
  if (!TAppBackgroundJobs::EndAll())
    LogWarning(QStringLiteral("Program zamknięto przed zakończeniem pracy w tle."));
  TWastrixProgramApp::ReleaseSession(session);
  TWastrixProgramApp::RestartIfRequested();
  if (escaped) {
    TAppStartup::ShowException(escaped);
    return 1;
  }
  return 0;
}
