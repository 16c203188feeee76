#pragma once
// Helpers shared by the tests: the temporary root of the run, temporary
// folders, file helpers and a fake clock.

#include "uScopedHook.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestKit {

// The temporary root the test main made for this process.
QString Root();
void SetRoot(const QString& root);
// The folder that stands for the program's own folder ("beside the program").
QString ProgramFolder();

// Writes a file (folders created), raising a test failure on error.
void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);
// Permission bits of a file (st_mode & 07777), or -1.
int FileMode(const QString& path);
// Names in a folder, hidden ones included.
QStringList FolderEntries(const QString& folder);

} // namespace TestKit

// A fresh folder under the test root, removed with the object.
class TTempDir {
public:
  TTempDir();
  QString Path() const { return FDir->path(); }
  QString File(const QString& name) const { return FDir->filePath(name); }

private:
  std::unique_ptr<QTemporaryDir> FDir;
};

// Puts the real iteration counts of containers (and password hashes, where the
// test binary has them) in place for the life of the object.
class TRealIterations {
public:
  TRealIterations();
  ~TRealIterations();
  TRealIterations(const TRealIterations&) = delete;
  TRealIterations& operator=(const TRealIterations&) = delete;

private:
  unsigned FContainer;
  unsigned FPassword;
};

// Stops the program's clock at a given time; moves only when told to.
// The clock that was in place comes back when the object is destroyed.
class TFakeClock {
public:
  explicit TFakeClock(const QDateTime& start);

  QDateTime Now() const;
  void Set(const QDateTime& value);
  void AdvanceMs(qint64 ms);
  void AdvanceSeconds(qint64 s) { AdvanceMs(s * 1000); }

private:
  struct TState;
  std::shared_ptr<TState> FState;
  TScopedHook FSource;
};
