#pragma once
// The file work of backups and restores on Linux: moves that never replace,
// renames made durable (the file and its folder flushed), deletions and
// writes, all through one replaceable object so that tests can make any
// single step fail; and whether another program still has a database open.

#include "uAppError.h"

#include <QString>

class QFile;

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
  // Writes the whole block to an open file.
  virtual void Write(QFile& AFile, const char* AData, qint64 ASize);
};

// The operations in use; tests put their own in place (nullptr: the real ones).
TDbFileOps& DbFileOps();
void SetDbFileOps(TDbFileOps* AOps);

// Deletes a file when the name is not empty and the file exists; raises EDbFileError.
void DbDeleteIfExists(const QString& AFile);
// True when any file or link of that name exists (also a dangling link).
bool DbFileExists(const QString& AFile);

// True when a process, this one included, holds the file open (its
// descriptors under /proc), or another one holds SQLite's locks on the file
// or on its "-shm" companion (which also finds programs /proc does not show).
bool DbFileInUse(const QString& AFile);
// Only the lock probe of DbFileInUse.
bool DbSqliteLocksHeld(const QString& AFile);
