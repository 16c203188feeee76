#include "uUser.h"

#include "uAppText.h"
#include "uCrypto.h"
#include "uFileEncryption.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::uint32_t> gPasswordIterations{DefaultPasswordIterations};

const QString& EmptyPasswordMessage() {
  static const QString text = QStringLiteral("Hasło nie może być puste.");
  return text;
}

bool DecodeBase64Strict(const QString& text, QByteArray& out) {
  const auto result = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!result || text.isEmpty())
    return false;
  // Only the characters of standard Base64 are allowed.
  for (QChar c : text)
    if (c.unicode() > 0x7f)
      return false;
  out = *result;
  return true;
}

} // namespace

std::uint32_t PasswordIterations() { return gPasswordIterations.load(); }

void SetPasswordIterations(std::uint32_t iterations) {
  gPasswordIterations.store(std::clamp(iterations, PasswordMinIterations, PasswordMaxIterations));
}

QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt,
                             std::uint32_t iterations) {
  QByteArray bytes = password.toUtf8();
  if (bytes.isEmpty())
    bytes = QByteArray(1, char(0xFF));
  QByteArray key = TFileEncryption::Pbkdf2Sha256(bytes, salt, iterations, 32);
  ZeroByteArray(bytes);
  return key;
}

QString LegacyPasswordHash(const QString& password) {
  return QString::fromLatin1(Crypto::Md5(password.toUtf8()).toHex());
}

bool SameBytes(const QByteArray& a, const QByteArray& b) { return Crypto::ConstantTimeEqual(a, b); }

QString FormatPasswordHash(const QString& password, const QByteArray& salt,
                           std::uint32_t iterations) {
  if (iterations < PasswordMinIterations || iterations > PasswordMaxIterations)
    throw EArgumentOutOfRangeException(QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie %1..%2.")
                                           .arg(PasswordMinIterations)
                                           .arg(PasswordMaxIterations));
  if (salt.size() < 8)
    throw EArgumentException(QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
  const QByteArray key = DerivePasswordKey(password, salt, iterations);
  return QStringLiteral("%1$%2$%3$%4")
      .arg(QString::fromLatin1(PasswordHashScheme))
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

QString HashPassword(const QString& password) {
  QString message;
  if (!ValidatePassword(password, message))
    throw EUserError(message);
  return FormatPasswordHash(password, TFileEncryption::RandomBytes(16), PasswordIterations());
}

bool ParsePasswordHash(const QString& hash, TPasswordHashParts& parts) {
  const QStringList items = TrimText(hash).split(QLatin1Char('$'));
  if (items.size() != 4)
    return false;
  if (items[0] != QLatin1String(PasswordHashScheme))
    return false;
  const QString& count = items[1];
  if (count.isEmpty() || count.size() > 9)
    return false;
  for (QChar c : count)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  const std::uint32_t iterations = count.toUInt();
  if (iterations < PasswordMinIterations || iterations > PasswordMaxIterations)
    return false;
  QByteArray salt, key;
  if (!DecodeBase64Strict(items[2], salt) || !DecodeBase64Strict(items[3], key))
    return false;
  if (salt.size() < 8 || key.size() != 32)
    return false;
  parts.Iterations = iterations;
  parts.Salt = salt;
  parts.Key = key;
  return true;
}

bool IsLegacyPasswordHash(const QString& storedHash) {
  const QString t = TrimText(storedHash);
  if (t.size() != 32)
    return false;
  for (QChar c : t) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
      return false;
  }
  return true;
}

bool IsValidPasswordHash(const QString& storedHash) {
  TPasswordHashParts parts;
  return IsLegacyPasswordHash(storedHash) || ParsePasswordHash(storedHash, parts);
}

bool VerifyPassword(const QString& password, const QString& storedHash) {
  if (IsLegacyPasswordHash(storedHash)) {
    const QByteArray expected = TrimText(storedHash).toLower().toLatin1();
    return SameBytes(LegacyPasswordHash(password).toLatin1(), expected);
  }
  TPasswordHashParts parts;
  if (!ParsePasswordHash(storedHash, parts))
    return false;
  return SameBytes(DerivePasswordKey(password, parts.Salt, parts.Iterations), parts.Key);
}

bool PasswordNeedsRehash(const QString& storedHash) {
  if (IsLegacyPasswordHash(storedHash))
    return true;
  TPasswordHashParts parts;
  if (!ParsePasswordHash(storedHash, parts))
    return true;
  return parts.Iterations < PasswordIterations();
}

bool ValidatePassword(const QString& password, QString& message) {
  if (password.isEmpty()) {
    message = EmptyPasswordMessage();
    return false;
  }
  message.clear();
  return true;
}
