#pragma once
// What stopped restores and backups leave beside a database and in a backup
// folder, found and tidied; and the lock that keeps one restore of a
// database at a time.

#include "uDbFileBackupKit.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DbFileBackupKit {

// The lock of one database's restores, across processes and within one: a
// file beside the database locked (flock) while the object holds it. The
// holder removes the file before it lets go; a run that locked a file
// removed meanwhile finds another file under the name and tries again.
class TRestoreLock {
public:
  explicit TRestoreLock(const QString& ADatabase) : FFile(ADatabase + LockSuffix) {}
  ~TRestoreLock() {
    if (FHandle < 0)
      return;
    ::unlink(Native(FFile).constData());
    ::close(FHandle);
  }
  TRestoreLock(const TRestoreLock&) = delete;
  TRestoreLock& operator=(const TRestoreLock&) = delete;

  // False when another run holds the lock; raises EDbFileError when the
  // lock file cannot be made.
  bool Take() {
    for (;;) {
      const int fd = ::open(Native(FFile).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0)
        throw EDbFileError(QStringLiteral("Nie można utworzyć pliku blokady odtwarzania %1: %2")
                               .arg(FFile, SystemErrorText(errno)));
      int locked;
      do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
      while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
          return false;
        throw EDbFileError(
            QStringLiteral("Nie można zablokować pliku %1: %2").arg(FFile, SystemErrorText(error)));
      }
      struct stat own {
      }, named{};
      if (::fstat(fd, &own) == 0 && ::lstat(Native(FFile).constData(), &named) == 0 &&
          own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
        FHandle = fd;
        return true;
      }
      ::close(fd);
    }
  }

private:
  QString FFile;
  int FHandle = -1;
};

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
// Working files of killed backups into the folder (see the definition).
void RemoveStaleWorkingFiles(const QString& AFolder, const QString& ADatabaseFile);
// A working name of a restore, or one of its companions.
bool IsWorkingName(const QString& AFile);
// RecoverInterruptedRestore's work, for a caller that holds the restore lock.
QString TidyRestoreLeftovers(const QString& ADatabase);

} // namespace DbFileBackupKit
