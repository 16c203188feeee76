#pragma once
// The cryptography the program uses, on OpenSSL 3. Failures raise ECryptoError
// naming the OpenSSL step and its error code.

#include "uAppError.h"
#include "uSecureBytes.h"

#include <QByteArray>
#include <cstdint>

class ECryptoError : public EAppError {
public:
  ECryptoError(QString step, unsigned long code);
  const char* ClassName() const noexcept override { return "ECryptoError"; }
  const QString& Step() const noexcept { return FStep; }
  unsigned long Code() const noexcept { return FCode; }

private:
  QString FStep;
  unsigned long FCode;
};

// The AES-GCM tag did not match: the data was altered or the key is wrong.
WASTRIX_DECLARE_ERROR(ECryptoTagMismatch, EAppError);

namespace Crypto {

void FillRandom(unsigned char* buffer, std::size_t count);
QByteArray RandomBytes(int count);

// PBKDF2-HMAC-SHA256 into `out` (its size is the key size).
void Pbkdf2Sha256(const unsigned char* secret, std::size_t secretSize, const QByteArray& salt,
                  std::uint32_t iterations, TSecureBytes& out);

struct TGcmResult {
  QByteArray Ciphertext;
  QByteArray Tag; // 16 bytes
};

TGcmResult AesGcmEncrypt(const TSecureBytes& key, const QByteArray& nonce, const QByteArray& aad,
                         const QByteArray& plaintext);
// Raises ECryptoTagMismatch when the tag does not match.
QByteArray AesGcmDecrypt(const TSecureBytes& key, const QByteArray& nonce, const QByteArray& aad,
                         const QByteArray& ciphertext, const QByteArray& tag);

QByteArray Sha256(const QByteArray& data);
QByteArray Md5(const QByteArray& data);

// ECDSA over P-256 with SHA-256. The public key is X and Y and the signature
// R and S, 32 bytes each, big-endian. False when the signature does not hold,
// a size is wrong or the key is no point of the curve.
bool EcdsaP256Verify(const QByteArray& publicKeyXY, const QByteArray& data, const QByteArray& signatureRS);

// Compares two byte strings visiting every byte; false when the lengths differ.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) noexcept;

} // namespace Crypto
