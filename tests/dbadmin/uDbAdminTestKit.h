#pragma once
// Helpers of the database administration tests: small SQLite files with rows
// to compare, zip archives written by hand, and file operations that fail at
// a chosen step.

#include "uDbConnectionConfig.h"
#include "uDbFileOps.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace DbAdminKit {

TDbConnectionParams SqliteParams(const QString& file);
// A database of the program (its version table and the log's module) with
// table "pozycja" (id, nazwa, ilosc) of `rows` rows whose names start with `tag`.
void MakeDatabase(const QString& file, int rows, const QString& tag);
// The same without the program's tables: any other SQLite database.
void MakeForeignDatabase(const QString& file, int rows, const QString& tag);
// Every row of "pozycja", in id order, as text.
QStringList Rows(const QString& file);
// A zip archive of named entries; `store` leaves them uncompressed.
void MakeZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries, bool store = false);
// The names of a zip's entries.
QStringList ZipEntries(const QString& archive);
// File names in a folder (hidden ones included), sorted.
QStringList Files(const QString& folder);
// What the program's log file got from the offset on.
QString LogSince(qint64 AStart);

// The sqlite3 shell holding a database open; its statements run as given.
class TSqliteShell {
public:
  explicit TSqliteShell(const QString& file);
  ~TSqliteShell();
  // Runs statements and waits for the line the shell prints after them.
  void Run(const QString& statements);

private:
  std::unique_ptr<QProcess> FProcess;
};

} // namespace DbAdminKit

// File operations that fail once at the call of `Op` whose file name ends with `Suffix`.
class TFailingFileOps : public TDbFileOps {
public:
  TFailingFileOps(QString AOp, QString ASuffix);
  ~TFailingFileOps() override;

  void Move(const QString& AFrom, const QString& ATo) override;
  void Replace(const QString& AFrom, const QString& ATo) override;
  void Remove(const QString& AFile) override;
  void SyncFile(const QString& AFile) override;
  void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) override;
  void Link(const QString& AFrom, const QString& ATo) override;

  bool Fired() const { return FFired; }

private:
  void Check(const QString& AOp, const QString& AFile);

  QString FOp;
  QString FSuffix;
  bool FFired = false;
};

// File operations that copy a folder (hard links kept as links) before each
// step and once more on demand: the folder as a process killed at that
// moment would leave it.
class TSnapshotFileOps : public TDbFileOps {
public:
  TSnapshotFileOps(QString AFolder, QString ASnapshots);
  ~TSnapshotFileOps() override;

  void Move(const QString& AFrom, const QString& ATo) override;
  void Replace(const QString& AFrom, const QString& ATo) override;
  void Remove(const QString& AFile) override;
  void SyncFile(const QString& AFile) override;
  void Link(const QString& AFrom, const QString& ATo) override;

  // Copies the folder now; the snapshot's folder, named after the step.
  QString Take(const QString& AStep);
  const QStringList& Snapshots() const { return FSnapshots; }

private:
  QString FFolder;
  QString FRoot;
  QStringList FSnapshots;
};

// File operations whose free space is a given number of bytes.
class TFreeSpaceFileOps : public TDbFileOps {
public:
  explicit TFreeSpaceFileOps(qint64 AFree);
  ~TFreeSpaceFileOps() override;
  qint64 FreeSpace(const QString&) override { return FFree; }
  // The bytes written through Write.
  qint64 Written() const { return FWritten; }
  void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) override;

private:
  qint64 FFree;
  qint64 FWritten = 0;
};
