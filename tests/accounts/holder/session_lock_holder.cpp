// A second program for the session lock tests: takes the lock of one user on
// a SQLite file, says "1" (taken) or "0" on its output, then waits until its
// input ends or it is killed.
//
//   session_lock_holder <database file> <product> <user id> <computer>

#include "uDbConnection.h"
#include "uLogger.h"
#include "uUserSessionLock.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  TLogSettings log = LogSettings();
  log.LogToFile = false;
  SetLogSettings(log);
  RegisterUserSessionMigrations(TDbMigrator::Global());

  TDbConnection connection;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = QString::fromLocal8Bit(argv[1]);
  connection.SetSettings(settings);
  int taken = 0;
  try {
    connection.Connect();
    TUserSessionLock lock(&connection, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[4]));
    TUserSessionInfo info;
    taken = lock.Acquire(std::atoi(argv[3]), info) ? 1 : 0;
    std::printf("%d\n", taken);
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  return 0;
}
