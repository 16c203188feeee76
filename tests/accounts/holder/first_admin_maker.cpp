// A second program for the first start on a new database: says "R" when it is
// connected, waits for a line on its input, then creates the default administrator when the user table is
// empty and says "1" (created) or "0" (found one) on its output.
//
//   first_admin_maker <database file> <program file, for its installation settings>

#include "uAppPaths.h"
#include "uDbConnection.h"
#include "uLogger.h"
#include "uUserRepository.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  TLogSettings log = LogSettings();
  log.LogToFile = false;
  SetLogSettings(log);
  AppPaths::SetProgramFileOverride(QString::fromLocal8Bit(argv[2]));

  TDbConnection connection;
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = QString::fromLocal8Bit(argv[1]);
  connection.SetSettings(settings);
  try {
    connection.Connect();
    TUserRepository users(&connection);
    std::printf("R\n");
    std::fflush(stdout);
    char buffer[8];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
      return 4;
    std::printf("%d\n", users.EnsureDefaultAdmin() ? 1 : 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  return 0;
}
