// A second program for the restore tests: restores a SQLite file and kills
// itself (SIGKILL, nothing flushed or tidied) just before the file operation
// of the given number, counted from 1 over every move, rename, link,
// removal, flush and write of the restore. With 0 it runs to its end and
// prints the number of operations it made.
//
//   restore_child <database file> <backup file> <safety folder> <stop at> [nolinks]
//
// "nolinks" makes every second link fail, as on a file system without them.

#include "uDbFileBackup.h"
#include "uDbFileOps.h"
#include "uDbMigrations.h"
#include "uLogger.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class TKillingOps : public TDbFileOps {
public:
  TKillingOps(long AStopAt, bool ANoLinks) : FStopAt(AStopAt), FNoLinks(ANoLinks) {}

  void Move(const QString& AFrom, const QString& ATo) override {
    Step();
    TDbFileOps::Move(AFrom, ATo);
  }
  void Replace(const QString& AFrom, const QString& ATo) override {
    Step();
    TDbFileOps::Replace(AFrom, ATo);
  }
  void Remove(const QString& AFile) override {
    Step();
    TDbFileOps::Remove(AFile);
  }
  void SyncFile(const QString& AFile) override {
    Step();
    TDbFileOps::SyncFile(AFile);
  }
  void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) override {
    Step();
    TDbFileOps::Write(AHandle, AFile, AData, ASize);
  }
  void Link(const QString& AFrom, const QString& ATo) override {
    Step();
    if (FNoLinks)
      throw EDbFileError(QStringLiteral("Nie można utworzyć dowiązania %1: brak dowiązań").arg(ATo));
    TDbFileOps::Link(AFrom, ATo);
  }

  long Steps() const { return FSteps; }

private:
  void Step() {
    if (++FSteps == FStopAt)
      ::kill(::getpid(), SIGKILL);
  }

  long FStopAt;
  bool FNoLinks;
  long FSteps = 0;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6)
    return 2;
  // The log goes beside the safety folder; the program knows the log's module as at its start.
  TLogSettings log;
  log.LogFolder = QFileInfo(QString::fromLocal8Bit(argv[3])).absolutePath();
  SetLogSettings(log);
  RegisterLogMigrations(TDbMigrator::Global());
  TKillingOps ops(std::strtol(argv[4], nullptr, 10), argc == 6);
  SetDbFileOps(&ops);
  TDbConnectionParams params;
  params.Provider = QStringLiteral("SQLite");
  params.Database = QString::fromLocal8Bit(argv[1]);
  const TDbRestoreResult result = TDbFileBackup::RestoreDatabase(params, QString::fromLocal8Bit(argv[2]),
                                                                 QString::fromLocal8Bit(argv[3]));
  SetDbFileOps(nullptr);
  if (!result.Success) {
    std::fprintf(stderr, "%s\n", result.Message.toUtf8().constData());
    return 3;
  }
  std::printf("%ld\n", ops.Steps());
  return 0;
}
