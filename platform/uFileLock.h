#pragma once
// A lock between programs, and between threads of one, held on a lock file:
// an open file description lock (the kernel drops it when the holder dies),
// so that asking whether it is held never takes it from anyone. The lock
// makes its file exclusively (O_EXCL), private (0600) and marked as a lock
// file, and removes it when it lets go. A file of another kind found under
// the name is locked as it is and never removed: only a file a lock made
// goes, also one a killed holder left behind.

#include "uAppError.h"

#include <QString>

// The lock file could not be made or locked; the message names the file.
WASTRIX_DECLARE_ERROR(EFileLockError, EAppError);

class TFileLock {
public:
  explicit TFileLock(QString AFile) : FFile(std::move(AFile)) {}
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock when nobody holds it, waiting at most `APatienceMs` for a
  // holder that only looks in (a clean-up holds it for moments); false when
  // another holder has it. Raises EFileLockError.
  bool TryTake(int APatienceMs = 250);
  // Takes the lock, waiting for the holder. Raises EFileLockError.
  void Take();
  // Lets go; the lock file goes first when a lock made it.
  void Release();
  bool Held() const { return FHandle >= 0; }
  const QString& FileName() const { return FFile; }

  // True when a holder has the lock of that file now.
  static bool IsHeld(const QString& AFile);
  // True when the file is one a lock made (and may go when nobody holds it).
  static bool IsLockFile(const QString& AFile);

private:
  bool Acquire(bool AWait);

  QString FFile;
  int FHandle = -1;
  bool FOwn = false;
};
