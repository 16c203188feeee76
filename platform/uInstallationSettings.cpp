#include "uInstallationSettings.h"

#include "uAppPaths.h"
#include "uAppText.h"
#include "uAtomicFile.h"
#include "uCrypto.h"
#include "uFileLock.h"
#include "uIniText.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QMutex gInstallationMutex; // one writer per process; the lock file orders processes

const char* const DefaultBdoHostProduction = "rejestr-bdo.mos.gov.pl";
const char* const DefaultBdoHostTest = "test-bdo.mos.gov.pl";
// The vendor's link to the SQL Server 2022 Express web installer.
const char* const DefaultSqlExpressInstallerUrl =
    "https://go.microsoft.com/fwlink/p/?linkid=2216019&clcid=0x409&culture=en-us&country=us";

QString ReadFailure(const QString& file, int err) {
  return QStringLiteral("Nie można odczytać pliku ustawień instalacji \"%1\": %2")
      .arg(file, SystemErrorText(err));
}

QString DamagedValue(const QString& file, const QString& key) {
  return QStringLiteral("Plik ustawień instalacji \"%1\" jest uszkodzony: nieprawidłowa wartość \"%2\". "
                        "Przywróć plik z kopii lub usuń tę wartość.")
      .arg(file, key);
}

// The document, or an empty one when the file does not exist; `raw` gets the
// text itself. A file that exists and cannot be read raises, and so does a link
// to nothing, which a new file must not replace.
TIniDocument Load(const QString& file, QString* raw = nullptr) {
  if (!QFileInfo::exists(file)) {
    if (QFileInfo(file).isSymLink())
      throw EInstallationSettings(
          QStringLiteral("Plik ustawień instalacji \"%1\" jest dowiązaniem do pliku, który nie "
                         "istnieje. Przywróć plik lub usuń dowiązanie.")
              .arg(file));
    return {};
  }
  const QByteArray path = QFile::encodeName(file);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EInstallationSettings(ReadFailure(file, errno));
  QByteArray bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int err = errno;
      ::close(fd);
      throw EInstallationSettings(ReadFailure(file, err));
    }
    if (n == 0)
      break;
    bytes.append(buf, n);
  }
  ::close(fd);
  const QString text = DecodeTextWithBom(bytes);
  const bool badText = text.contains(QChar::ReplacementCharacter) || text.contains(QChar(0));
  TIniDocument doc = TIniDocument::Parse(text);
  ZeroByteArray(bytes);
  if (raw)
    *raw = text;
  // Text that is not ours must not be replaced by a freshly generated file.
  if (badText || (!TrimText(text).isEmpty() && !doc.Find(QString::fromLatin1(InstallationSettings::Section))))
    throw EInstallationSettings(
        QStringLiteral("Plik ustawień instalacji \"%1\" jest uszkodzony. Przywróć go z kopii.").arg(file));
  return doc;
}

// Serialises writers across processes for the time of a read-modify-write;
// where no lock file can be made, the write goes on without it.
class TWriteLock {
public:
  explicit TWriteLock(const QString& file) : FLock(file + QStringLiteral(".lock")) {
    try {
      FLock.Take();
    } catch (const EFileLockError&) {
    }
  }

private:
  TFileLock FLock;
};

QString GeneratePassword() {
  // No look-alike characters: the password is read off a file and typed in.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  const int alphabetSize = static_cast<int>(sizeof alphabet) - 1;
  QString out;
  while (out.size() < 16) {
    const QByteArray r = Crypto::RandomBytes(32);
    for (char c : r) {
      const int v = static_cast<unsigned char>(c);
      if (v < 256 - 256 % alphabetSize && out.size() < 16)
        out.append(QLatin1Char(alphabet[v % alphabetSize]));
    }
  }
  return out;
}

bool IsHex(const QString& text, qsizetype length) {
  if (text.size() != length)
    return false;
  for (QChar c : text)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
          (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
          (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
      return false;
  return true;
}

// The text with the key set; every other line of it is kept.
void Store(const QString& file, QString& text, const QString& key, const QString& value) {
  const QString folder = QFileInfo(file).absolutePath();
  if (!AppPaths::EnsureFolder(folder))
    throw EInstallationSettings(
        QStringLiteral("Nie można utworzyć katalogu ustawień instalacji \"%1\".").arg(folder));
  QString updated = SetIniValue(text, QString::fromLatin1(InstallationSettings::Section), key, value);
  QByteArray bytes = updated.toUtf8();
  text.fill(QLatin1Char(' '));
  updated.fill(QLatin1Char(' '));
  QString error;
  const bool ok = AtomicFile::TryWrite(file, bytes, &error, 0600);
  ZeroByteArray(bytes);
  if (!ok)
    throw EInstallationSettings(QStringLiteral("Nie można zapisać pliku ustawień instalacji: %1").arg(error));
}

// Reads a value; when missing, `make` generates it and it is stored under the
// file lock (another program may have stored one meanwhile: that one wins).
QString ValueOrGenerate(const char* key, const std::function<QString()>& make,
                        const std::function<bool(const QString&)>& valid) {
  QMutexLocker guard(&gInstallationMutex);
  const QString file = InstallationSettings::FileName();
  const QString k = QString::fromLatin1(key);
  {
    TIniDocument doc = Load(file);
    const TIniSection* s = doc.Find(QString::fromLatin1(InstallationSettings::Section));
    if (s && s->Has(k)) {
      const QString v = s->Value(k);
      if (!valid(v))
        throw EInstallationSettings(DamagedValue(file, k));
      return v;
    }
  }
  const TWriteLock lock(file);
  QString text;
  TIniDocument doc = Load(file, &text);
  TIniSection& s = doc.Ensure(QString::fromLatin1(InstallationSettings::Section));
  if (s.Has(k)) {
    const QString v = s.Value(k);
    if (!valid(v))
      throw EInstallationSettings(DamagedValue(file, k));
    return v;
  }
  const QString v = make();
  Store(file, text, k, v);
  return v;
}

QString PlainValue(const char* key, const char* fallback = "") {
  QMutexLocker guard(&gInstallationMutex);
  const QString file = InstallationSettings::FileName();
  const TIniDocument doc = Load(file);
  const TIniSection* s = doc.Find(QString::fromLatin1(InstallationSettings::Section));
  const QString v = s ? TrimText(s->Value(QString::fromLatin1(key))) : QString();
  return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

} // namespace

namespace InstallationSettings {

QString FileName() {
  // Settings that lie beside the program are read there even when its folder
  // is not writable: a new secret elsewhere would lock out the files sealed
  // with theirs. Only new settings go to the fallback folder.
  return AppPaths::KeptBesideProgram(QString::fromLatin1(FileBaseName));
}

TSecureBytes ContainerSecret() {
  QString hex = ValueOrGenerate(
      KeyContainerSecret,
      [] {
        const QByteArray raw = Crypto::RandomBytes(32);
        QByteArray h = raw.toHex();
        const QString out = QString::fromLatin1(h);
        QByteArray r = raw;
        ZeroByteArray(r);
        ZeroByteArray(h);
        return out;
      },
      [](const QString& v) { return IsHex(TrimText(v), 64); });
  QByteArray latin = TrimText(hex).toLatin1();
  QByteArray raw = QByteArray::fromHex(latin);
  TSecureBytes secret = TSecureBytes::FromByteArray(raw);
  ZeroByteArray(raw);
  ZeroByteArray(latin);
  hex.fill(QLatin1Char('0'));
  return secret;
}

QString InitialAdminPassword() {
  return TrimText(ValueOrGenerate(KeyInitialAdminPassword, GeneratePassword,
                                  [](const QString& v) { return TrimText(v).size() >= 12; }));
}

QString BdoHost(bool testEnvironment) {
  return testEnvironment ? PlainValue(KeyBdoHostTest, DefaultBdoHostTest)
                         : PlainValue(KeyBdoHostProduction, DefaultBdoHostProduction);
}

QString MessageServiceUrl() { return PlainValue(KeyMessageServiceUrl); }

QString MessageServiceToken() { return PlainValue(KeyMessageServiceToken); }

QByteArray MessagePublicKey() {
  const QString hex = PlainValue(KeyMessagePublicKey);
  if (hex.isEmpty())
    return {};
  if (!IsHex(hex, 128))
    throw EInstallationSettings(DamagedValue(FileName(), QString::fromLatin1(KeyMessagePublicKey)));
  return QByteArray::fromHex(hex.toLatin1());
}

QString SqlExpressInstallerUrl() {
  return PlainValue(KeySqlExpressInstallerUrl, DefaultSqlExpressInstallerUrl);
}

QString RawValue(const QString& key) { return PlainValue(key.toLatin1().constData()); }

void SetValue(const QString& key, const QString& value) {
  if (HasControlCharacter(key) || HasControlCharacter(value) || key.contains(QLatin1Char('=')))
    throw EInstallationSettings(
        QStringLiteral("Nieprawidłowa wartość ustawienia instalacji \"%1\".").arg(key));
  QMutexLocker guard(&gInstallationMutex);
  const QString file = FileName();
  const TWriteLock lock(file);
  QString text;
  Load(file, &text);
  Store(file, text, key, value);
}

} // namespace InstallationSettings
