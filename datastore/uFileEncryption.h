#pragma once
// The program's encrypted container: AES-256-GCM under a key derived with
// PBKDF2-HMAC-SHA256 from a secret and a per-container salt.
//
// Layout: "VYXE", version 1, iteration count (uint32 LE), salt (16), nonce (12)
// - these 37 bytes are the additional authenticated data - then the tag (16)
// and the ciphertext (as long as the plaintext).

#include "uAppError.h"
#include "uSecureBytes.h"

#include <QByteArray>
#include <cstdint>

WASTRIX_DECLARE_ERROR(EFileEncryption, EAppError);

class TFileEncryption {
public:
  TFileEncryption() = delete;

  static constexpr std::uint32_t DefaultWriteIterations = 600000;
  static constexpr std::uint32_t MinIterations = 100000;
  // Readers take counts near what the program writes: a damaged count must
  // not cost seconds of derivation before the error.
  static constexpr std::uint32_t MaxIterations = 2000000;
  static constexpr int HeaderSize = 37;
  static constexpr int TagSize = 16;
  static constexpr int SaltSize = 16;
  static constexpr int NonceSize = 12;
  static constexpr int MinContainerSize = HeaderSize + TagSize; // 53

  // The iteration count of new containers: 600,000. Tests lower it to the
  // smallest count a reader accepts, because every derivation is slow under
  // the sanitizers; the value is clamped to what readers accept.
  static std::uint32_t WriteIterations();
  static void SetWriteIterations(std::uint32_t iterations);

  static QByteArray RandomBytes(int count);
  // How many container keys this run derived (each a full PBKDF2 run), and
  // forgetting the keys kept: a key once derived for a secret, salt and
  // count is kept for the run (a few of the latest), so that reading a file
  // again, or reading one just written, derives nothing.
  static std::uint64_t Derivations();
  static void ForgetKeys();
  static QByteArray Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, std::uint32_t iterations,
                                 int keySize);
  static bool IsEncrypted(const QByteArray& data);

  // Under the installation's container secret.
  static QByteArray Encrypt(const QByteArray& data);
  static QByteArray Decrypt(const QByteArray& data);

  static QByteArray Encrypt(const QByteArray& data, const QByteArray& secret);
  static QByteArray Decrypt(const QByteArray& data, const QByteArray& secret);

  // The container with a given salt, nonce and count, for tests that pin the layout.
  static QByteArray EncryptWithParameters(const QByteArray& data, const QByteArray& secret,
                                          const QByteArray& salt, const QByteArray& nonce,
                                          std::uint32_t iterations);

private:
  static QByteArray EncryptRaw(const QByteArray& data, const unsigned char* secret, std::size_t secretSize,
                               const QByteArray& salt, const QByteArray& nonce, std::uint32_t iterations);
  static QByteArray DecryptRaw(const QByteArray& data, const unsigned char* secret, std::size_t secretSize);
  // The kept key or a new derivation, which is then kept.
  static void DeriveKey(const unsigned char* secret, std::size_t secretSize, const QByteArray& salt,
                        std::uint32_t iterations, TSecureBytes& key);
};
