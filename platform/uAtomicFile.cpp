/*
 * Replaces files by way of a locked temporary file, and renames files without overwriting.
 * TryWrite first clears abandoned temporaries through RemoveStaleIn, then creates, locks, fills,
 * flushes and renames its own; Write turns its failure into an exception. The lock is what ties
 * the two halves together: the cleanup of one process tells from it which temporaries still belong
 * to a running writer. System errors travel as errno values, so each is saved before a cleanup
 * call can change it.
 */
#include "uAtomicFile.h"

#include "uAppError.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new temporary file has no lock yet between mkostemp and flock. The age test covers that gap: a
// file changed 4 seconds ago stays even when nobody locks it.
constexpr time_t StaleAfterSeconds = 10;

QString SaveMessage(const QString& fileName, int err) {
  return QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(fileName, SystemErrorText(err));
}

// write may take only part of the data: of 10000 bytes it may accept 4096, and the loop goes on
// with the other 5904. On false, errno still holds the reason for the caller.
bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// "." + target + "." + the six characters mkostemp puts in place of XXXXXX;
// with `copies`, also those of the target's copies ("<target>.bak",
// "<target>.1.bak").
bool IsTemporaryName(const char* entry, const QByteArray& prefix, bool copies) {
  const std::size_t length = std::strlen(entry);
  const std::size_t least = std::size_t(prefix.size()) + 6;
  // For the target "a.ini" the prefix ".a.ini." has 7 characters, so ".a.ini.Xy12Zq" (13) fits
  // exactly. ".a.ini.bak.Xy12Zq" (17) passes only with `copies`, as it has a dot right before its
  // last six characters.
  if (length < least || (length > least && (!copies || entry[length - 7] != '.')) ||
      std::strncmp(entry, prefix.constData(), prefix.size()) != 0)
    return false;
  for (const char* c = entry + length - 6; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)))
      return false;
  return true;
}

// Temporary files of the target left by writes that were killed midway. A
// writer holds a lock on its temporary file until it is renamed; a file
// nobody locks and not brand new has lost its writer.
void RemoveStaleIn(const QString& folder, const QString& targetName, bool copies) {
  const QByteArray prefix = QFile::encodeName(QStringLiteral(".") + targetName + QStringLiteral("."));
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir)
    return;
  const int dirFd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix, copies))
      continue;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of a matching name from
    // hanging the open.
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st {};
    // The lock is tried last, so only a regular, old enough file of this user is ever locked here.
    // LOCK_NB makes a file still held by its writer fail the test instead of waiting.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       now - st.st_mtime >= StaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

} // namespace

namespace AtomicFile {

bool TryWrite(const QString& fileName, const QByteArray& data, QString* error, unsigned mode) {
  const QFileInfo target(fileName);
  const QString folder = target.absolutePath();
  QByteArray pattern =
      QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  auto fail = [&](int err) {
    if (error)
      *error = SaveMessage(fileName, err);
    return false;
  };

  RemoveStaleIn(folder, target.fileName(), false);
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(errno);
  ::flock(fd, LOCK_EX); // ours until renamed: not stale to another writer
  // mkostemp has written the real name into `pattern` by now; a copy taken earlier would still end
  // in XXXXXX.
  const QByteArray tempName = pattern;
  auto discard = [&](int err) {
    ::close(fd);
    ::unlink(tempName.constData());
    return fail(err);
  };

  // mkostemp creates the file as 0600; fchmod sets the asked mode exactly, without the umask,
  // before any content is written.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
    return discard(errno);
  if (!WriteAll(fd, data.constData(), data.size()))
    return discard(errno);
  if (::fsync(fd) != 0)
    return discard(errno);
  // The descriptor is given up even when close fails, so this branch only unlinks; discard would
  // close it a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tempName.constData());
    return fail(err);
  }
  const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
  if (::rename(tempName.constData(), targetName.constData()) != 0) {
    const int err = errno;
    ::unlink(tempName.constData());
    return fail(err);
  }
  // The rename is durable only once the folder entry is on disk.
  const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place here, so a folder that cannot be opened or flushed does
  // not turn the result into a failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void RemoveStaleTemporaries(const QString& fileName) {
  const QFileInfo target(fileName);
  RemoveStaleIn(target.absolutePath(), target.fileName(), true);
}

int LinkRenameNoReplace(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  // link fails with EEXIST when the target name is taken, which gives the no-replace rule. For a
  // moment both names lead to the file; if the old one cannot be removed, the new one is taken
  // back.
  if (::link(source.constData(), target.constData()) != 0)
    return errno;
  if (::unlink(source.constData()) != 0) {
    const int err = errno;
    ::unlink(target.constData());
    return err;
  }
  return 0;
}

int RenameNoReplace(const QString& from, const QString& to) {
  if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                  RENAME_NOREPLACE) == 0)
    return 0;
  // EINVAL means the file system does not support the flag, ENOSYS that the kernel lacks the call.
  // Any other error, EEXIST included, is the final answer.
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  return LinkRenameNoReplace(from, to);
}

void Write(const QString& fileName, const QByteArray& data, unsigned mode) {
  QString error;
  if (!TryWrite(fileName, data, &error, mode))
    throw EFileWriteError(error);
}

} // namespace AtomicFile
