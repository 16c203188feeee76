#pragma once
// The file work of backups and restores on Linux: moves that never replace,
// renames made durable (the file and its folder flushed), second links,
// deletions, writes and the free space, all through one replaceable object so
// that tests can make any single step fail or stop there; private working
// files; and whether another program still has a database open.

#include "uAppError.h"

#include <QString>

// A file operation failed; the message names the file and the system's reason.
WASTRIX_DECLARE_ERROR(EDbFileError, EAppError);

class TDbFileOps {
public:
  virtual ~TDbFileOps() = default;
  // Renames `AFrom` to `ATo`, failing when `ATo` exists; the folder is flushed.
  virtual void Move(const QString& AFrom, const QString& ATo);
  // Renames `AFrom` over `ATo` in one step; the folder is flushed.
  virtual void Replace(const QString& AFrom, const QString& ATo);
  // Deletes a file; a missing one is no error.
  virtual void Remove(const QString& AFile);
  // Flushes a file's content to disk.
  virtual void SyncFile(const QString& AFile);
  // Writes the whole block to the open file `AHandle` named `AFile`.
  virtual void Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize);
  // A second name `ATo` (which must not exist) for the file `AFrom`; the folder is flushed.
  virtual void Link(const QString& AFrom, const QString& ATo);
  // The bytes this user may still write in the folder; -1 when unknown.
  virtual qint64 FreeSpace(const QString& AFolder);
};

// The operations in use; tests put their own in place (nullptr: the real ones).
TDbFileOps& DbFileOps();
void SetDbFileOps(TDbFileOps* AOps);

// Deletes a file when the name is not empty and the file exists; raises EDbFileError.
void DbDeleteIfExists(const QString& AFile);
// True when any file or link of that name exists (also a dangling link).
bool DbFileExists(const QString& AFile);
// True when both names lead to one file (device and inode).
bool DbSameFile(const QString& A, const QString& B);
// The permission bits of a file, `ADefault` when it cannot be read.
unsigned DbFileMode(const QString& AFile, unsigned ADefault);

// A new file (failing when the name exists) with exactly the mode, whatever
// the umask, open for writing and locked (flock) for as long as the object
// lives, so that the clean-up of stale working files passes it over. When
// the object goes, the file and its "-wal", "-shm" and "-journal" are
// removed, unless Keep() said that the file was taken under another name,
// so no way out of the work that made it needs a clean-up of its own.
// Raises EDbFileError.
class TDbWorkingFile {
public:
  TDbWorkingFile(const QString& AFile, unsigned AMode);
  ~TDbWorkingFile();
  TDbWorkingFile(const TDbWorkingFile&) = delete;
  TDbWorkingFile& operator=(const TDbWorkingFile&) = delete;

  const QString& Name() const { return FFile; }
  int Handle() const { return FHandle; }
  // Writes the whole block at the end of what was written.
  void Write(const char* AData, qint64 ASize) { DbFileOps().Write(FHandle, FFile, AData, ASize); }
  // True when `AName` leads to this file (it was renamed there).
  bool IsAt(const QString& AName) const;
  void Keep() { FKept = true; }

private:
  QString FFile;
  int FHandle = -1;
  bool FKept = false;
};
// True when the file exists and a TDbWorkingFile (of any process) holds it.
bool DbWorkingFileHeld(const QString& AFile);

// True when a process, this one included, holds the file open (its
// descriptors under /proc), or another one holds SQLite's locks on the file
// or on its "-shm" companion (which also finds programs /proc does not show).
bool DbFileInUse(const QString& AFile);
// Only the lock probe of DbFileInUse.
bool DbSqliteLocksHeld(const QString& AFile);
