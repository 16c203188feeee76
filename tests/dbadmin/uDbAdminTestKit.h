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
// A database with table "pozycja" (id, nazwa, ilosc) of `rows` rows whose names start with `tag`.
void MakeDatabase(const QString& file, int rows, const QString& tag);
// Every row of "pozycja", in id order, as text.
QStringList Rows(const QString& file);
// A zip archive of named entries; `store` leaves them uncompressed.
void MakeZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries,
             bool store = false);
// The names of a zip's entries.
QStringList ZipEntries(const QString& archive);
// File names in a folder (hidden ones included), sorted.
QStringList Files(const QString& folder);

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
  void Write(QFile& AFile, const char* AData, qint64 ASize) override;

  bool Fired() const { return FFired; }

private:
  void Check(const QString& AOp, const QString& AFile);

  QString FOp;
  QString FSuffix;
  bool FFired = false;
};
