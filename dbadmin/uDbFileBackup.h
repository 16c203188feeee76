#pragma once
// Backups of a SQLite database file into zip archives named after the
// database and the time, the list of a database's backups in a folder, and
// the restore of a database file from such an archive or a plain copy.
//
// Every archive is written under a temporary name in its folder, flushed and
// renamed into place, so a failed or interrupted write never leaves or
// removes a file under a backup name; every file these steps make is private
// (0600; a restored database takes the mode of the one it replaces). A
// restore keeps the database under a second name and moves its "-wal",
// "-shm" and "-journal" files aside, so SQLite never replays an old journal
// into the restored file, and renames the new file over the database in one
// step, so the database's name always holds a whole database; the next start
// or restore tidies what a stopped one left.

#include "uDbConnection.h"
#include "uDbConnectionConfig.h"
#include "uDbMaintenance.h"

#include <QList>

#include <memory>

class TDbWorkingFile;

class TDbFileBackup {
public:
  static bool IsSqlite(const QString& AProvider);
  // The file's name without folder and extension.
  static QString DatabaseBaseName(const QString& ADatabaseFile);
  // "Kopie" in the folder of the database file (made absolute).
  static QString DefaultBackupDirectory(const QString& ADatabaseFile);
  static QString ResolveBackupDirectory(const QString& AFolder, const QString& ADatabaseFile);
  static QString BackupFileName(const QString& AFolder, const QString& ADatabaseFile, const QDateTime& ATime,
                                const QString& ATag = QString());
  // True when the name (folder ignored) is a backup name of the database with
  // a valid time; the time is null otherwise.
  static bool TryParseBackupTime(const QString& AFileName, const QString& ADatabaseFile, QDateTime& ATime);
  // True when the zip's one entry is named like the database file (besides
  // it only that entry's own "-wal", "-shm" or "-journal"), so that archives
  // of another database of the same base name in the folder are left alone.
  static bool IsArchiveOfDatabase(const QString& AArchive, const QString& ADatabaseFile);
  // The folder's backups of the database, newest first; raises EDbFileError
  // when the folder cannot be listed.
  static QList<TDbBackupInfo> GetBackupHistory(const QString& AFolder, const QString& ADatabaseFile);
  // The newest backup's time, null when there is none; raises like GetBackupHistory.
  static QDateTime LastBackupTime(const QString& AFolder, const QString& ADatabaseFile);
  static bool IsSqliteFile(const QString& AFile);

  // Never raises.
  static bool BackupDatabase(const TDbConnectionParams& AParams, const QString& AArchive, QString& AMessage);
  // Tidies what a stopped restore left beside the database and says so in
  // the log; the text logged, empty when there was nothing to do. With the
  // database at its name every leftover goes (a finished restore's old
  // database is in its safety archive; a swap that never happened gets the
  // companions it moved aside back). With the name empty, only a database
  // kept aside whole by a swap that did not finish is put back; anything
  // else stays for the user (see MissingDatabaseNote). Passes over a
  // restore that runs now. Never raises.
  static QString RecoverInterruptedRestore(const QString& ADatabaseFile);
  // Removes the working files that killed backups into the folder left
  // (a safety archive's ".part" among them). Never raises.
  static void RemoveStaleBackupFiles(const QString& AFolder, const QString& ADatabaseFile);
  // For a database file that is missing: the sentence that names the files
  // of an interrupted restore beside it; empty when there are none.
  static QString MissingDatabaseNote(const QString& ADatabaseFile);
  // Never raises.
  static TDbRestoreResult RestoreDatabase(const TDbConnectionParams& AParams, const QString& ABackupFile,
                                          const QString& ASafetyFolder,
                                          const TDbMaintenanceProgress& AProgress = {});

  // A private connection to an existing file, owned by the caller.
  static std::unique_ptr<TDbConnection> OpenConnection(const TDbConnectionParams& AParams,
                                                       const QString& ADatabaseFile);
  static void DeleteIfExists(const QString& AFile);
  static bool FileInUse(const QString& AFile);
  // The problems "PRAGMA quick_check" names, joined by "; "; empty when none.
  static QString QuickCheck(TDbConnection& AConnection);
  // The current file (checkpointed first when SQLite can open it) with its
  // companions into a new archive; raises on failure, leaving no archive.
  static void ZipDatabaseFile(const QString& AArchive, const QString& ADatabaseFile);
  // The database of an archive into the target file (with the entry's "-wal"
  // and "-journal" beside it when the archive holds them); false with the
  // message when the archive is no zip, is damaged, is plainly no backup (far
  // more entries than one has, no SQLite file among its first entries), holds
  // an entry longer than it says, or would not fit on the disk. Only the
  // chosen entry is written; write errors raise.
  static bool ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                              const QString& ATargetFile, QString& AMessage);
  // The same into a working file made under the target's name, held in
  // ATarget, so that it goes with ATarget unless kept.
  static bool ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                              const QString& ATargetFile, std::unique_ptr<TDbWorkingFile>& ATarget,
                              QString& AMessage);
};
