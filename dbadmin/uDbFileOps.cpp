/*
 * Carries out file steps through direct system calls and turns their failures into EDbFileError
 * with the system's reason. Code reaches the replaceable steps through DbFileOps(), which hands
 * out the installed object or the real one. TDbWorkingFile ties a new file to an flock held on its
 * descriptor, and DbWorkingFileHeld probes that lock from outside. DbFileInUse answers a different
 * question, whether a database is open, from /proc and from SQLite's own fcntl locks.
 */
#include "uDbFileOps.h"

#include "uAtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Null means the real operations. The pointer is not owned, so an installed object must live until
// it is taken out again.
std::atomic<TDbFileOps*> Installed{nullptr};

QByteArray NativeName(const QString& AFile) { return QFile::encodeName(AFile); }

[[noreturn]] void Raise(const QString& AText, int AError) {
  throw EDbFileError(AText + QStringLiteral(": ") + SystemErrorText(AError));
}

// Flushes a file or a folder, depending on the flags. A read-only descriptor is enough for fsync
// on Linux, and it is also the only way to open a folder.
void SyncPath(const QString& APath, int AFlags) {
  const int fd = ::open(NativeName(APath).constData(), AFlags | O_CLOEXEC);
  if (fd < 0)
    Raise(QStringLiteral("Nie można otworzyć %1").arg(APath), errno);
  if (::fsync(fd) != 0) {
    // Saved before close(), which may change errno.
    const int err = errno;
    ::close(fd);
    Raise(QStringLiteral("Nie można zapisać na dysk %1").arg(APath), err);
  }
  ::close(fd);
}

// A rename or a new link changes the folder's entry, not the file's content, so it is the folder
// that must reach the disk for the name to survive a crash.
void SyncFolderOf(const QString& AFile) { SyncPath(QFileInfo(AFile).absolutePath(), O_RDONLY | O_DIRECTORY); }

QString MoveText(const QString& AFrom, const QString& ATo) {
  return QStringLiteral("Nie można przenieść pliku %1 do %2").arg(AFrom, ATo);
}

// Whether another process holds a lock within [AStart, AStart + ALength) of the file.
bool LockHeld(const QString& AFile, off_t AStart, off_t ALength) {
  const int fd = ::open(NativeName(AFile).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct flock probe {};
  // A write lock conflicts with read and write locks alike, so the probe finds both. F_GETLK takes
  // no lock; it sets l_type to F_UNLCK when nothing conflicts, and it does not report locks of
  // this very process.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = AStart;
  probe.l_len = ALength;
  const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// Compares device and inode instead of names, so a file opened under another hard link or before a
// rename is found too. False also covers a missing file and an unreadable /proc.
bool OpenByAnyProcess(const QString& AFile) {
  struct stat target {};
  if (::stat(NativeName(AFile).constData(), &target) != 0)
    return false;
  DIR* proc = ::opendir("/proc");
  if (!proc)
    return false;
  bool found = false;
  while (!found) {
    const dirent* process = ::readdir(proc);
    if (!process)
      break;
    // Process folders are named by their number; other entries of /proc are passed over.
    if (process->d_name[0] < '0' || process->d_name[0] > '9')
      continue;
    const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (!fds)
      continue; // gone, or not ours to see
    while (const dirent* entry = ::readdir(fds)) {
      if (entry->d_name[0] == '.')
        continue;
      struct stat open {};
      // stat() follows the descriptor's link to the open file itself, which works even after that
      // file was renamed.
      if (::stat((fdFolder + '/' + entry->d_name).c_str(), &open) == 0 && open.st_dev == target.st_dev &&
          open.st_ino == target.st_ino) {
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

} // namespace

void TDbFileOps::Move(const QString& AFrom, const QString& ATo) {
  // The result is zero on success and otherwise the error number, so errno is not consulted here.
  if (const int err = AtomicFile::RenameNoReplace(AFrom, ATo))
    Raise(MoveText(AFrom, ATo), err);
  SyncFolderOf(ATo);
  // A move between folders changes two of them, and both must be flushed; within one folder the
  // first flush covers it.
  if (QFileInfo(AFrom).absolutePath() != QFileInfo(ATo).absolutePath())
    SyncFolderOf(AFrom);
}

void TDbFileOps::Replace(const QString& AFrom, const QString& ATo) {
  if (::rename(NativeName(AFrom).constData(), NativeName(ATo).constData()) != 0)
    Raise(MoveText(AFrom, ATo), errno);
  SyncFolderOf(ATo);
}

void TDbFileOps::Remove(const QString& AFile) {
  if (::unlink(NativeName(AFile).constData()) != 0 && errno != ENOENT)
    Raise(QStringLiteral("Nie można usunąć pliku %1").arg(AFile), errno);
}

void TDbFileOps::SyncFile(const QString& AFile) { SyncPath(AFile, O_RDONLY); }

void TDbFileOps::Write(int AHandle, const QString& AFile, const char* AData, qint64 ASize) {
  while (ASize > 0) {
    // write() may take only part of the block: of 100 bytes it may accept 60, and the next round
    // then offers the remaining 40. An interrupted call is repeated with nothing advanced.
    const ssize_t written = ::write(AHandle, AData, static_cast<size_t>(ASize));
    if (written < 0 && errno == EINTR)
      continue;
    // Zero bytes written sets no errno, so it is reported as a full disk; without this case the
    // loop would never end.
    if (written <= 0)
      Raise(QStringLiteral("Nie można zapisać pliku %1").arg(AFile), written < 0 ? errno : ENOSPC);
    AData += written;
    ASize -= written;
  }
}

void TDbFileOps::Link(const QString& AFrom, const QString& ATo) {
  if (::link(NativeName(AFrom).constData(), NativeName(ATo).constData()) != 0)
    Raise(QStringLiteral("Nie można utworzyć dowiązania %1 do pliku %2").arg(ATo, AFrom), errno);
  SyncFolderOf(ATo);
}

qint64 TDbFileOps::FreeSpace(const QString& AFolder) {
  struct statvfs info {};
  if (::statvfs(NativeName(AFolder).constData(), &info) != 0)
    return -1;
  // f_bavail leaves out the blocks reserved for root, unlike f_bfree. With 1000 such blocks of
  // 4096 bytes the result is 4096000.
  return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

TDbFileOps& DbFileOps() {
  static TDbFileOps real;
  TDbFileOps* ops = Installed.load();
  return ops ? *ops : real;
}

void SetDbFileOps(TDbFileOps* AOps) { Installed.store(AOps); }

bool DbFileExists(const QString& AFile) {
  struct stat info {};
  return ::lstat(NativeName(AFile).constData(), &info) == 0;
}

bool DbSameFile(const QString& A, const QString& B) {
  struct stat a {
  }, b{};
  return ::stat(NativeName(A).constData(), &a) == 0 && ::stat(NativeName(B).constData(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

unsigned DbFileMode(const QString& AFile, unsigned ADefault) {
  struct stat info {};
  // The mask strips the file type and keeps the permission, set-id and sticky bits: 0100644
  // becomes 0644.
  return ::stat(NativeName(AFile).constData(), &info) == 0 ? info.st_mode & 07777 : ADefault;
}

TDbWorkingFile::TDbWorkingFile(const QString& AFile, unsigned AMode) : FFile(AFile) {
  // O_EXCL makes an existing name, even a dangling link, an error, so nobody else's file is
  // overwritten. Starting at 0600 keeps the file private until fchmod sets the wanted mode.
  FHandle = ::open(NativeName(AFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FHandle < 0)
    Raise(QStringLiteral("Nie można utworzyć pliku %1").arg(AFile), errno);
  // open() takes the umask off; the mode is set as asked.
  if (::flock(FHandle, LOCK_EX) != 0 || ::fchmod(FHandle, static_cast<mode_t>(AMode)) != 0) {
    // A constructor that throws gets no destructor call, so the descriptor and the new file must
    // be cleaned up here.
    const int err = errno;
    ::close(FHandle);
    ::unlink(NativeName(AFile).constData());
    Raise(QStringLiteral("Nie można utworzyć pliku %1").arg(AFile), err);
  }
}

TDbWorkingFile::~TDbWorkingFile() {
  // Removed while still locked: no clean-up of another process takes it for stale meanwhile.
  if (!FKept) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      // Caught inside the loop, so one failed deletion does not stop the others and no exception
      // leaves the destructor.
      try {
        DbDeleteIfExists(FFile + QLatin1String(suffix));
      } catch (const std::exception&) {
        // What stays is a stale working file for the next run's clean-up.
      }
    }
  }
  ::close(FHandle);
}

// Asks the open descriptor for the file's identity, so the answer holds after a rename, when FFile
// no longer names the file.
bool TDbWorkingFile::IsAt(const QString& AName) const {
  struct stat own {
  }, named{};
  return ::fstat(FHandle, &own) == 0 && ::stat(NativeName(AName).constData(), &named) == 0 &&
         own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

bool DbWorkingFileHeld(const QString& AFile) {
  // O_NONBLOCK keeps the open from hanging on a pipe of that name.
  const int fd = ::open(NativeName(AFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  // flock locks belong to the open descriptor, so a working file of this same process counts as
  // held too. If the lock is free, the probe takes it briefly and close() gives it back.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void DbDeleteIfExists(const QString& AFile) {
  if (!AFile.isEmpty() && DbFileExists(AFile))
    DbFileOps().Remove(AFile);
}

bool DbSqliteLocksHeld(const QString& AFile) {
  // SQLite's lock bytes of the database (pending, reserved, shared), and of
  // "-shm" the WAL locks and the byte every open WAL connection holds.
  constexpr off_t PendingByte = 0x40000000;
  // The 512 bytes are one pending, one reserved and 510 shared lock bytes.
  if (LockHeld(AFile, PendingByte, 512))
    return true;
  const QString shm = AFile + QStringLiteral("-shm");
  return QFileInfo::exists(shm) && LockHeld(shm, 120, 9);
}

bool DbFileInUse(const QString& AFile) {
  // The scan comes first: closing a descriptor of our own on a file this
  // process had open would drop its SQLite locks.
  return OpenByAnyProcess(AFile) || DbSqliteLocksHeld(AFile);
}
