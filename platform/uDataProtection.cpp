/*
 * Seals and opens small byte strings with AES-GCM under a key kept in a per-user file. Protect
 * reads that file and creates it when missing; Unprotect only reads it. Both rebuild the same
 * additional data from the header, description and entropy, so a blob opens only in the context it
 * was sealed for. The key is read anew for each call, and one mutex covers the read-or-create
 * step, while the cipher runs outside it.
 */
#include "uDataProtection.h"

#include "uAppPaths.h"
#include "uCrypto.h"
#include "uSecureBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Magic[4] = {'V', 'Y', 'X', 'P'};

QMutex gKeyMutex; // one creator per process; link() orders processes

QString ProtectedReadFailure(const QString& file, int err) {
  return QStringLiteral("Nie można odczytać pliku klucza ochrony danych \"%1\": %2")
      .arg(file, SystemErrorText(err));
}

QString CreateFailure(const QString& file, int err) {
  return QStringLiteral("Nie można utworzyć pliku klucza ochrony danych \"%1\": %2")
      .arg(file, SystemErrorText(err));
}

QString Damaged(const QString& file) {
  return QStringLiteral("Plik klucza ochrony danych \"%1\" jest uszkodzony. Przywróć go z kopii "
                        "albo usuń go (danych chronionych tym kluczem nie będzie można odczytać).")
      .arg(file);
}

// Only Missing lets Protect create a key. Unusable comes with a message in `problem`; Missing
// leaves `problem` as it was.
enum class TKeyState { Ok, Missing, Unusable };

TKeyState ReadKey(const QString& file, TSecureBytes& key, QString& problem) {
  const QByteArray path = QFile::encodeName(file);
  // O_NOFOLLOW makes a symbolic link in place of the key file fail to open, which ends as
  // Unusable.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT)
      return TKeyState::Missing;
    problem = ProtectedReadFailure(file, errno);
    return TKeyState::Unusable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = ProtectedReadFailure(file, errno);
    ::close(fd);
    return TKeyState::Unusable;
  }
  // Checked on the open descriptor, so the file examined is the one read. An empty or 31-byte file
  // counts as damaged.
  if (!S_ISREG(st.st_mode) || st.st_size != DataProtection::KeySize) {
    ::close(fd);
    problem = Damaged(file);
    return TKeyState::Unusable;
  }
  TSecureBytes buffer(DataProtection::KeySize);
  std::size_t got = 0;
  while (got < buffer.size()) {
    // read() may deliver less than asked: after 20 of 32 bytes, the next call asks for 12 at
    // offset 20.
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      problem = ProtectedReadFailure(file, errno);
      ::close(fd);
      return TKeyState::Unusable;
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != buffer.size()) {
    problem = Damaged(file);
    return TKeyState::Unusable;
  }
  // Assigned only once complete, so a failed read leaves the caller's key unchanged.
  key = std::move(buffer);
  return TKeyState::Ok;
}

// On false, errno still holds the error of write(), and CreateKey reports it.
bool WriteAllProtected(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a fresh key to a temporary file and links it into place: link()
// never replaces, so of two programs creating the key at once one wins and
// the other reads the winner's key.
void CreateKey(const QString& file, TSecureBytes& key) {
  const QString folder = QFileInfo(file).absolutePath();
  if (!AppPaths::EnsureFolder(folder, 0700))
    throw EDataProtection(QStringLiteral("Nie można utworzyć katalogu \"%1\".").arg(folder));

  TSecureBytes fresh(DataProtection::KeySize);
  try {
    Crypto::FillRandom(fresh.data(), fresh.size());
  } catch (const ECryptoError& e) {
    throw EDataProtection(e.Message());
  }

  // The temporary file sits in the key's own folder because a hard link cannot cross file systems.
  // mkostemp() writes the chosen name back into `temp`.
  QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(file).fileName() +
                                      QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    throw EDataProtection(CreateFailure(file, errno));
  int err = 0;
  // The chain stops at the first failure, which keeps its errno. fsync() comes before link(), so
  // the final name never refers to a key not yet flushed.
  if (::fchmod(fd, 0600) != 0 || !WriteAllProtected(fd, fresh.data(), fresh.size()) || ::fsync(fd) != 0)
    err = errno;
  if (::close(fd) != 0 && err == 0)
    err = errno;
  if (err == 0 && ::link(temp.constData(), QFile::encodeName(file).constData()) != 0)
    err = errno;
  ::unlink(temp.constData());

  // The fresh key is dropped here. If the other file has vanished again, ReadKey returns Missing
  // with no message, hence the fallback text.
  if (err == EEXIST) {
    QString problem;
    if (ReadKey(file, key, problem) != TKeyState::Ok)
      throw EDataProtection(problem.isEmpty() ? Damaged(file) : problem);
    return;
  }
  if (err != 0)
    throw EDataProtection(CreateFailure(file, err));
  // Flushing the folder makes the new name durable. This is best effort: the key is already in
  // place, so failure is ignored.
  const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  key = std::move(fresh);
}

QByteArray Header() {
  QByteArray h(Magic, 4);
  h.append(static_cast<char>(DataProtection::Version));
  return h;
}

// The header, the description with its length in front (so that no
// description and entropy pair reads as another), then the entropy.
QByteArray AdditionalData(const QString& description, const QByteArray& entropy) {
  const QByteArray text = description.toUtf8();
  QByteArray aad = Header();
  // The length counts UTF-8 bytes, low byte first. "ab" with entropy "c" starts 2,0,0,0 and "a"
  // with "bc" starts 1,0,0,0, though both continue with "abc".
  const auto length = static_cast<quint32>(text.size());
  for (int i = 0; i < 4; ++i)
    aad.append(static_cast<char>((length >> (8 * i)) & 0xff));
  aad.append(text);
  aad.append(entropy);
  return aad;
}

} // namespace

namespace DataProtection {

QString KeyFileName() { return AppPaths::UserConfigFolder() + QStringLiteral("/OchronaDanych.key"); }

QByteArray Protect(const QByteArray& plain, const QString& description, const QByteArray& entropy) {
  const QString file = KeyFileName();
  TSecureBytes key;
  {
    // Held across reading and creating, so two threads cannot both find the key missing and create
    // one.
    QMutexLocker lock(&gKeyMutex);
    QString problem;
    switch (ReadKey(file, key, problem)) {
    case TKeyState::Ok: break;
    case TKeyState::Missing: CreateKey(file, key); break;
    case TKeyState::Unusable: throw EDataProtection(problem);
    }
  }
  try {
    // Each blob needs a new nonce, since GCM loses its protection when one repeats under the same
    // key.
    const QByteArray nonce = Crypto::RandomBytes(NonceSize);
    const Crypto::TGcmResult sealed =
        Crypto::AesGcmEncrypt(key, nonce, AdditionalData(description, entropy), plain);
    // Unprotect cuts at these offsets: nonce at 5, tag at 17, ciphertext at 33. Empty input gives
    // exactly MinBlobSize, 33 bytes.
    return Header() + nonce + sealed.Tag + sealed.Ciphertext;
  } catch (const ECryptoError& e) {
    throw EDataProtection(e.Message());
  }
}

bool Unprotect(const QByteArray& blob, const QString& description, const QByteArray& entropy,
               QByteArray& plain) {
  // Emptied before any check, so every false return leaves it empty; `plain` must therefore not be
  // the object passed as `blob`.
  ZeroByteArray(plain);
  plain.clear();
  // The size test comes first because the later tests and slices rely on it.
  if (blob.size() < MinBlobSize || std::memcmp(blob.constData(), Magic, 4) != 0 ||
      static_cast<unsigned char>(blob[4]) != Version)
    return false;
  TSecureBytes key;
  {
    QMutexLocker lock(&gKeyMutex);
    QString problem;
    if (ReadKey(KeyFileName(), key, problem) != TKeyState::Ok)
      return false;
  }
  try {
    plain = Crypto::AesGcmDecrypt(key, blob.mid(HeaderSize, NonceSize), AdditionalData(description, entropy),
                                  blob.mid(HeaderSize + NonceSize + TagSize),
                                  blob.mid(HeaderSize + NonceSize, TagSize));
    return true;
  } catch (const EAppError&) {
    return false;
  }
}

} // namespace DataProtection
