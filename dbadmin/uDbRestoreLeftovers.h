#pragma once
// What stopped restores and backups leave beside a database and in a backup
// folder, found and tidied; and the lock that keeps one restore of a
// database at a time.

#include "uDbFileBackupKit.h"
#include "uFileLock.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace DbFileBackupKit {

// The lock of one database's restores, across processes and within one:
// held for a whole restore and for the start's tidying.
inline QString RestoreLockName(const QString& ADatabase) { return ADatabase + LockSuffix; }

// What restores of the database may have left beside it: the staged copy
// ("<db>.odtwarzana"), the sets kept aside by a swap ("<db>.poprzednia",
// "<db>.poprzednia.2", ...) and aside copies being made ("<aside>.kopiowana"),
// each with its companions; full names, sorted.
struct TRestoreLeftovers {
  QStringList Staged;
  // Each set's main name with the names of the set that exist.
  QMap<QString, QStringList> Sets;
  QStringList Copies;

  bool IsEmpty() const { return Staged.isEmpty() && Sets.isEmpty() && Copies.isEmpty(); }
  QStringList All() const {
    QStringList all = Staged + Copies;
    for (const QStringList& set : Sets)
      all += set;
    all.sort();
    return all;
  }
};

TRestoreLeftovers FindRestoreLeftovers(const QString& ADatabase);
// Working files of killed backups into the folder (see the definition); a
// caller that holds the lock of `AHeldArchive` has that archive's removed too.
void RemoveStaleWorkingFiles(const QString& AFolder, const QString& ADatabaseFile,
                             const QString& AHeldArchive = QString());
// A name a backup into a folder works under, of any database: never a backup.
bool IsBackupWorkingName(const QString& AFile);
// The lock a backup holds for its archive's name, while it works.
QString ArchiveLockName(const QString& AArchive);
// A working name of a restore, or one of its companions.
bool IsWorkingName(const QString& AFile);
// RecoverInterruptedRestore's work, for a caller that holds the restore lock.
QString TidyRestoreLeftovers(const QString& ADatabase);

} // namespace DbFileBackupKit
