#include "uAtomicFile.h"

#include "uAppError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SaveMessage(const QString& fileName, int err) {
  return QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(fileName, SystemErrorText(err));
}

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

  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(errno);
  const QByteArray tempName = pattern;
  auto discard = [&](int err) {
    ::close(fd);
    ::unlink(tempName.constData());
    return fail(err);
  };

  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
    return discard(errno);
  if (!WriteAll(fd, data.constData(), data.size()))
    return discard(errno);
  if (::fsync(fd) != 0)
    return discard(errno);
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
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void Write(const QString& fileName, const QByteArray& data, unsigned mode) {
  QString error;
  if (!TryWrite(fileName, data, &error, mode))
    throw EFileWriteError(error);
}

} // namespace AtomicFile
