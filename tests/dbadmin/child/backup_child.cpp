// A second program for the backup tests: backs up a SQLite file into an
// archive and, once the archive is written under its temporary name, says
// "1" on its output and waits there until it is killed.
//
//   backup_child <database file> <archive>

#include "uDbFileBackup.h"
#include "uDbFileOps.h"

#include <cstdio>
#include <unistd.h>

namespace {

class TStallingOps : public TDbFileOps {
public:
  void SyncFile(const QString& AFile) override {
    TDbFileOps::SyncFile(AFile);
    std::printf("1\n");
    std::fflush(stdout);
    for (;;)
      ::pause();
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  TStallingOps ops;
  SetDbFileOps(&ops);
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQLite");
  params.Database = QString::fromLocal8Bit(argv[1]);
  QString message;
  if (!TDbFileBackup::BackupDatabase(params, QString::fromLocal8Bit(argv[2]), message)) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 3;
  }
  return 0;
}
