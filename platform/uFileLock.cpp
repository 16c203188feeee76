#include "uFileLock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What a lock writes into the file it makes. A file still empty is one a
// lock made and had no time to mark.
constexpr char LockMark[] = "Plik blokady programu Wastrix.\n";
constexpr qsizetype LockMarkSize = sizeof LockMark - 1;

QByteArray Native(const QString& AFile) { return QFile::encodeName(AFile); }

struct flock WholeFile(short AType) {
  struct flock lock {};
  lock.l_type = AType;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool IsMarked(int AFd) {
  struct stat info {};
  if (::fstat(AFd, &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (info.st_size == 0)
    return true;
  if (info.st_size != LockMarkSize)
    return false;
  char content[LockMarkSize];
  return ::pread(AFd, content, LockMarkSize, 0) == LockMarkSize &&
         std::equal(content, content + LockMarkSize, LockMark);
}

// The descriptor still names the file under the name: a holder that let go
// may have removed it meanwhile, and a lock on a removed file locks nothing.
bool StillNamed(int AFd, const QString& AFile) {
  struct stat own {
  }, named{};
  return ::fstat(AFd, &own) == 0 && ::lstat(Native(AFile).constData(), &named) == 0 &&
         own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

} // namespace

bool TFileLock::Acquire(bool AWait) {
  const QByteArray name = Native(FFile);
  for (;;) {
    bool made = true;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT)
        continue;
    }
    if (fd < 0)
      throw EFileLockError(
          QStringLiteral("Nie można utworzyć pliku blokady %1: %2").arg(FFile, SystemErrorText(errno)));
    struct flock lock = WholeFile(F_WRLCK);
    int result;
    do
      result = ::fcntl(fd, AWait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EAGAIN || error == EACCES)
        return false;
      throw EFileLockError(
          QStringLiteral("Nie można zablokować pliku %1: %2").arg(FFile, SystemErrorText(error)));
    }
    if (!StillNamed(fd, FFile)) {
      ::close(fd);
      continue;
    }
    if (made) {
      // open() takes the umask off; a mark that cannot be written leaves the
      // file empty, which still reads as a lock's.
      ::fchmod(fd, 0600);
      [[maybe_unused]] const ssize_t written = ::write(fd, LockMark, LockMarkSize);
    }
    FOwn = made || IsMarked(fd);
    FHandle = fd;
    return true;
  }
}

bool TFileLock::TryTake(int APatienceMs) {
  if (Held())
    return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(APatienceMs);
  for (;;) {
    if (Acquire(false))
      return true;
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TFileLock::Take() {
  if (!Held())
    Acquire(true);
}

void TFileLock::Release() {
  if (FHandle < 0)
    return;
  // Removed while still held: nobody takes the lock of a file on its way out.
  if (FOwn && StillNamed(FHandle, FFile))
    ::unlink(Native(FFile).constData());
  ::close(FHandle);
  FHandle = -1;
  FOwn = false;
}

bool TFileLock::IsHeld(const QString& AFile) {
  const int fd = ::open(Native(AFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct flock probe = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool TFileLock::IsLockFile(const QString& AFile) {
  const int fd = ::open(Native(AFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool marked = IsMarked(fd);
  ::close(fd);
  return marked;
}
