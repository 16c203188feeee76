/*
 * Seals byte arrays into a self-describing encrypted container and opens them again. Encrypting
 * draws a fresh salt and nonce, builds the header, derives the key and seals the data with the
 * header bound to it; decrypting reads salt, nonce and iteration count back from the header, so
 * the caller supplies the secret or lets the installation's one be used. Both directions get their
 * key through one derivation step backed by a small process-wide cache under a mutex. Failures of
 * the crypto layer are turned into EFileEncryption.
 */
#include "uFileEncryption.h"

#include "uCrypto.h"
#include "uInstallationSettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

const char Magic[4] = {'V', 'Y', 'X', 'E'};

std::atomic<std::uint32_t> gWriteIterations{TFileEncryption::DefaultWriteIterations};

// Never returns, so a catch block that ends with it needs no return value. The code is cut to its
// low 32 bits and padded to eight hex digits: 5 prints as 0x00000005.
[[noreturn]] void RaiseCrypto(const ECryptoError& e) {
  throw EFileEncryption(QStringLiteral("Błąd szyfrowania (%1), kod 0x%2.")
                            .arg(e.Step())
                            .arg(static_cast<qulonglong>(e.Code() & 0xffffffffUL), 8, 16, QLatin1Char('0')));
}

void CheckDeriveArguments(std::size_t secretSize, std::uint32_t iterations, int keySize) {
  if (secretSize == 0)
    throw EFileEncryption(QStringLiteral("Sekret szyfrowania nie może być pusty."));
  if (iterations == 0)
    throw EFileEncryption(QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
  if (keySize <= 0)
    throw EFileEncryption(QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
}

const unsigned char* Bytes(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

// The keys derived in this run, the latest last, each under the digest of
// what it was derived from: the same secret, salt and count give the same
// key, and a derivation costs most of a second by design.
struct TKeptKey {
  // The digest stands in for the secret, so a cache entry holds no second copy of it.
  QByteArray Source;
  TSecureBytes Key;
};
constexpr std::size_t KeptKeyCount = 8;
// Guards gKeptKeys only; the two counters are atomic and are read without it.
std::mutex gKeptKeysLock;
std::deque<TKeptKey> gKeptKeys;
std::atomic<std::uint64_t> gDerivations{0};

// Hashes count, salt length, salt and secret in that order. The length prefix keeps different
// splits apart: salt "ab" with secret "c" and salt "a" with secret "bc" would otherwise give the
// same input.
QByteArray KeySource(const unsigned char* secret, std::size_t secretSize, const QByteArray& salt,
                     std::uint32_t iterations) {
  QByteArray input;
  // Reserves the exact final size, 56 bytes for a 16-byte salt and a 32-byte secret, so no append
  // reallocates and leaves a piece of the secret in freed memory.
  input.reserve(static_cast<qsizetype>(8 + salt.size() + secretSize));
  for (const std::uint32_t part : {iterations, static_cast<std::uint32_t>(salt.size())})
    for (int i = 0; i < 4; ++i)
      input.append(static_cast<char>((part >> (8 * i)) & 0xff));
  input.append(salt);
  input.append(reinterpret_cast<const char*>(secret), static_cast<qsizetype>(secretSize));
  const QByteArray digest = Crypto::Sha256(input);
  ZeroByteArray(input);
  return digest;
}

} // namespace

std::uint32_t TFileEncryption::WriteIterations() { return gWriteIterations.load(); }

void TFileEncryption::SetWriteIterations(std::uint32_t iterations) {
  // Out-of-range counts are pulled to the nearest bound, so 50,000 becomes 100,000. Existing
  // containers are unaffected, because they are read with the count in their own header.
  gWriteIterations.store(std::clamp(iterations, MinIterations, MaxIterations));
}

QByteArray TFileEncryption::RandomBytes(int count) {
  try {
    return Crypto::RandomBytes(count);
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
}

QByteArray TFileEncryption::Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt,
                                         std::uint32_t iterations, int keySize) {
  // Must come before the cast below: a negative keySize would turn into a huge allocation. Keys
  // derived here are neither cached nor counted in Derivations.
  CheckDeriveArguments(static_cast<std::size_t>(secret.size()), iterations, keySize);
  TSecureBytes key(static_cast<std::size_t>(keySize));
  try {
    Crypto::Pbkdf2Sha256(Bytes(secret), static_cast<std::size_t>(secret.size()), salt, iterations, key);
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
  return key.ToByteArray();
}

std::uint64_t TFileEncryption::Derivations() { return gDerivations.load(); }

void TFileEncryption::ForgetKeys() {
  const std::lock_guard<std::mutex> lock(gKeptKeysLock);
  gKeptKeys.clear();
}

void TFileEncryption::DeriveKey(const unsigned char* secret, std::size_t secretSize, const QByteArray& salt,
                                std::uint32_t iterations, TSecureBytes& key) {
  CheckDeriveArguments(secretSize, iterations, 32);
  QByteArray source;
  try {
    source = KeySource(secret, secretSize, salt, iterations);
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
  {
    // A hit copies the key out under the lock and leaves the entry where it is, so eviction
    // follows the order of derivation, not of use.
    const std::lock_guard<std::mutex> lock(gKeptKeysLock);
    for (const TKeptKey& kept : gKeptKeys)
      if (kept.Source == source) {
        key = kept.Key;
        return;
      }
  }
  // Derived outside the lock: another thread's read of another file does
  // not wait for this one.
  key = TSecureBytes(32);
  try {
    Crypto::Pbkdf2Sha256(secret, secretSize, salt, iterations, key);
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
  ++gDerivations;
  const std::lock_guard<std::mutex> lock(gKeptKeysLock);
  // Looks again because another thread may have stored the same key while this one was deriving.
  // Both derivations are counted, but one entry is kept.
  for (const TKeptKey& kept : gKeptKeys)
    if (kept.Source == source)
      return;
  gKeptKeys.push_back({source, key});
  // Drops the oldest entry: storing a ninth key removes the first.
  while (gKeptKeys.size() > KeptKeyCount)
    gKeptKeys.pop_front();
}

bool TFileEncryption::IsEncrypted(const QByteArray& data) {
  // The size test comes first so that memcmp has four bytes to read. A container of empty data is
  // exactly 53 bytes and passes; the version byte is left to DecryptRaw.
  return data.size() >= MinContainerSize && std::memcmp(data.constData(), Magic, 4) == 0;
}

// Salt and nonce must have their fixed sizes, since the reader cuts the header at fixed offsets: 4
// + 1 + 4 + 16 + 12 = 37 bytes.
QByteArray TFileEncryption::EncryptRaw(const QByteArray& data, const unsigned char* secret,
                                       std::size_t secretSize, const QByteArray& salt,
                                       const QByteArray& nonce, std::uint32_t iterations) {
  QByteArray header;
  header.reserve(HeaderSize);
  header.append(Magic, 4);
  header.append(char(1));
  // Lowest byte first: 600,000 (0x000927C0) is written as C0 27 09 00.
  for (int i = 0; i < 4; ++i)
    header.append(static_cast<char>((iterations >> (8 * i)) & 0xff));
  header.append(salt);
  header.append(nonce);

  TSecureBytes key;
  DeriveKey(secret, secretSize, salt, iterations, key);
  try {
    Crypto::TGcmResult sealed = Crypto::AesGcmEncrypt(key, nonce, header, data);
    return header + sealed.Tag + sealed.Ciphertext;
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
}

QByteArray TFileEncryption::DecryptRaw(const QByteArray& data, const unsigned char* secret,
                                       std::size_t secretSize) {
  if (!IsEncrypted(data))
    throw EFileEncryption(QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
  const int version = static_cast<unsigned char>(data[4]);
  if (version != 1)
    throw EFileEncryption(QStringLiteral("Nieobsługiwana wersja formatu szyfrowania: %1.").arg(version));
  std::uint32_t iterations = 0;
  // The cast to unsigned char prevents sign extension: a byte C0 taken as a signed char would set
  // all the higher bits of the count.
  for (int i = 0; i < 4; ++i)
    iterations |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[5 + i])) << (8 * i);
  // Checked before deriving, because the tag that vouches for the header can only be verified once
  // the key exists.
  if (iterations < MinIterations || iterations > MaxIterations)
    throw EFileEncryption(QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych."));

  const QByteArray header = data.left(HeaderSize);
  const QByteArray salt = data.mid(9, SaltSize);
  const QByteArray nonce = data.mid(25, NonceSize);
  const QByteArray tag = data.mid(HeaderSize, TagSize);
  const QByteArray ciphertext = data.mid(MinContainerSize);

  TSecureBytes key;
  DeriveKey(secret, secretSize, salt, iterations, key);
  try {
    return Crypto::AesGcmDecrypt(key, nonce, header, ciphertext, tag);
  } catch (const ECryptoTagMismatch&) {
    // A wrong secret and altered bytes both show up only as a tag mismatch, so the message names
    // all the causes.
    throw EFileEncryption(QStringLiteral("Nie można odszyfrować danych: plik jest uszkodzony, został "
                                         "zmodyfikowany lub klucz jest nieprawidłowy."));
  } catch (const ECryptoError& e) {
    RaiseCrypto(e);
  }
}

QByteArray TFileEncryption::Encrypt(const QByteArray& data, const QByteArray& secret) {
  // New random values on each call make equal data encrypt differently and keep a nonce from being
  // reused under one key, which GCM does not tolerate.
  const QByteArray salt = RandomBytes(SaltSize);
  const QByteArray nonce = RandomBytes(NonceSize);
  return EncryptRaw(data, Bytes(secret), static_cast<std::size_t>(secret.size()), salt, nonce,
                    WriteIterations());
}

QByteArray TFileEncryption::Decrypt(const QByteArray& data, const QByteArray& secret) {
  return DecryptRaw(data, Bytes(secret), static_cast<std::size_t>(secret.size()));
}

QByteArray TFileEncryption::EncryptWithParameters(const QByteArray& data, const QByteArray& secret,
                                                  const QByteArray& salt, const QByteArray& nonce,
                                                  std::uint32_t iterations) {
  if (salt.size() != SaltSize || nonce.size() != NonceSize)
    throw EArgumentException(QStringLiteral("Sól musi mieć 16 bajtów, a wektor 12 bajtów."));
  return EncryptRaw(data, Bytes(secret), static_cast<std::size_t>(secret.size()), salt, nonce, iterations);
}

QByteArray TFileEncryption::Encrypt(const QByteArray& data) {
  // The secret buffer zeroes itself on every exit, the failing ones included.
  const TSecureBytes secret = InstallationSettings::ContainerSecret();
  const QByteArray salt = RandomBytes(SaltSize);
  const QByteArray nonce = RandomBytes(NonceSize);
  return EncryptRaw(data, secret.data(), secret.size(), salt, nonce, WriteIterations());
}

QByteArray TFileEncryption::Decrypt(const QByteArray& data) {
  // The null secret is never read, since DecryptRaw repeats this test first and throws.
  if (!IsEncrypted(data))
    return DecryptRaw(data, nullptr, 0); // raises the format message before any secret is read
  const TSecureBytes secret = InstallationSettings::ContainerSecret();
  return DecryptRaw(data, secret.data(), secret.size());
}
