// A second program for the backup tests: backs up a SQLite file into an
// archive. With "stall", once the archive is written under its temporary name
// it says "1" on its output and waits there until it is killed; with "hold"
// it says "1" there and goes on when a line comes on its input. Without
// either it runs to its end; a refusal goes to the error output (exit 3).
//
//   backup_child <database file> <archive> [stall|hold]

#include "uDbFileBackup.h"
#include "uDbFileOps.h"
#include "uLogger.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class TStallingOps : public TDbFileOps {
public:
  explicit TStallingOps(bool AHold) : FHold(AHold) {}
  void SyncFile(const QString& AFile) override {
    TDbFileOps::SyncFile(AFile);
    std::printf("1\n");
    std::fflush(stdout);
    if (FHold) {
      char line[16];
      [[maybe_unused]] const char* got = std::fgets(line, sizeof line, stdin);
      return;
    }
    for (;;)
      ::pause();
  }

private:
  bool FHold;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4)
    return 2;
  const QString archive = QString::fromLocal8Bit(argv[2]);
  // The log goes beside the archive's folder.
  TLogSettings log;
  log.LogFolder = QFileInfo(QFileInfo(archive).absolutePath()).absolutePath();
  SetLogSettings(log);
  TStallingOps ops(argc == 4 && std::strcmp(argv[3], "hold") == 0);
  if (argc == 4)
    SetDbFileOps(&ops);
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQLite");
  params.Database = QString::fromLocal8Bit(argv[1]);
  QString message;
  const bool done = TDbFileBackup::BackupDatabase(params, archive, message);
  SetDbFileOps(nullptr);
  if (!done) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 3;
  }
  return 0;
}
