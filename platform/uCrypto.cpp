/*
 * Wraps OpenSSL for random bytes, key derivation, AES-256-GCM, digests and P-256 signature checks,
 * with Qt byte arrays and TSecureBytes at the border. Each call builds its own OpenSSL context and
 * frees it through a unique_ptr, so nothing is shared between calls except OpenSSL's error queue.
 * Failed steps go through Fail, which empties that queue and throws ECryptoError with the step's
 * name. Two outcomes are reported differently: a GCM tag that does not match throws
 * ECryptoTagMismatch, and a signature that does not verify returns false.
 */
#include "uCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>

// The base class is built before the members, so the message still reads `step` before it is moved
// into FStep. The code is cut to 32 bits and padded to eight hex digits: 0x1A appears as
// 0x0000001a.
ECryptoError::ECryptoError(QString step, unsigned long code)
    : EAppError(QStringLiteral("Błąd kryptograficzny (%1), kod 0x%2.")
                    .arg(step)
                    .arg(static_cast<qulonglong>(code & 0xffffffffUL), 8, 16, QLatin1Char('0'))),
      FStep(std::move(step)), FCode(code) {}

namespace {

// Takes the oldest entry of this thread's error queue and drops the rest, so that a later failure
// does not report them. The code is 0 when the queue is empty.
[[noreturn]] void Fail(const char* step) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  throw ECryptoError(QString::fromLatin1(step), code);
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

CipherCtx NewCipherCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    Fail("EVP_CIPHER_CTX_new");
  return ctx;
}

const unsigned char* U(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

int IntSize(const QByteArray& a) { return static_cast<int>(a.size()); }

// The buffer fits the largest digest OpenSSL has; outLen gives the real length, 32 bytes for
// SHA-256 and 16 for MD5.
QByteArray Digest(const EVP_MD* md, const QByteArray& data, const char* step) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int outLen = 0;
  if (EVP_Digest(data.constData(), static_cast<std::size_t>(data.size()), out, &outLen, md, nullptr) != 1)
    Fail(step);
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outLen));
}

} // namespace

namespace Crypto {

void FillRandom(unsigned char* buffer, std::size_t count) {
  while (count > 0) {
    // RAND_bytes takes an int, so the request is split into pieces of at most 1 MiB: 2.5 MiB takes
    // three calls.
    const int chunk = static_cast<int>(std::min<std::size_t>(count, 1u << 20));
    if (RAND_bytes(buffer, chunk) != 1)
      Fail("RAND_bytes");
    buffer += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
}

QByteArray RandomBytes(int count) {
  if (count < 1)
    return {};
  QByteArray out(count, '\0');
  FillRandom(reinterpret_cast<unsigned char*>(out.data()), static_cast<std::size_t>(count));
  return out;
}

// The caller sizes `out` beforehand: its size is the number of bytes derived.
void Pbkdf2Sha256(const unsigned char* secret, std::size_t secretSize, const QByteArray& salt,
                  std::uint32_t iterations, TSecureBytes& out) {
  // OpenSSL takes these as int. A secret size that turned into -1 would make it measure the secret
  // with strlen, so larger values are refused first, with code 0 as OpenSSL was not called.
  if (iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      secretSize > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw ECryptoError(QStringLiteral("PKCS5_PBKDF2_HMAC"), 0);
  static const unsigned char empty = 0;
  // An empty secret or salt is passed as a valid pointer with length 0.
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secretSize ? secret : &empty),
                        static_cast<int>(secretSize), salt.isEmpty() ? &empty : U(salt), IntSize(salt),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()),
                        out.data()) != 1)
    Fail("PKCS5_PBKDF2_HMAC");
}

// The ciphertext is as long as the plaintext, and the 16-byte tag is returned beside it. The
// caller must never use a nonce twice with the same key, as GCM then loses both its secrecy and
// its authentication.
TGcmResult AesGcmEncrypt(const TSecureBytes& key, const QByteArray& nonce, const QByteArray& aad,
                         const QByteArray& plaintext) {
  CipherCtx ctx = NewCipherCtx();
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
    Fail("EVP_EncryptInit_ex AES-256-GCM");
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded, because the nonce is read with the length set here.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, IntSize(nonce), nullptr) != 1)
    Fail("EVP_CTRL_GCM_SET_IVLEN");
  if (key.size() != 32 || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), U(nonce)) != 1)
    Fail("EVP_EncryptInit_ex key");
  int len = 0;
  // A null output marks the data as authenticated only. It must go in before the plaintext, and
  // decryption needs the same bytes for the tag to match.
  if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), IntSize(aad)) != 1)
    Fail("EVP_EncryptUpdate AAD");
  TGcmResult result;
  result.Ciphertext.resize(plaintext.size());
  int written = 0;
  if (!plaintext.isEmpty()) {
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(result.Ciphertext.data()), &len,
                          U(plaintext), IntSize(plaintext)) != 1)
      Fail("EVP_EncryptUpdate");
    // `len` is overwritten by the next call, so the count of ciphertext bytes is kept apart.
    written = len;
  }
  unsigned char tail[16];
  // GCM has no padding and adds no bytes here, but the tag can be read only after this call.
  if (EVP_EncryptFinal_ex(ctx.get(), tail, &len) != 1)
    Fail("EVP_EncryptFinal_ex");
  result.Ciphertext.resize(written);
  result.Tag.resize(16);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, result.Tag.data()) != 1)
    Fail("EVP_CTRL_GCM_GET_TAG");
  return result;
}

// Mirrors AesGcmEncrypt with the same order of calls. The decrypted bytes are unverified until
// EVP_DecryptFinal_ex accepts the tag, so they must not leave this method earlier.
QByteArray AesGcmDecrypt(const TSecureBytes& key, const QByteArray& nonce, const QByteArray& aad,
                         const QByteArray& ciphertext, const QByteArray& tag) {
  CipherCtx ctx = NewCipherCtx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
    Fail("EVP_DecryptInit_ex AES-256-GCM");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, IntSize(nonce), nullptr) != 1)
    Fail("EVP_CTRL_GCM_SET_IVLEN");
  if (key.size() != 32 || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), U(nonce)) != 1)
    Fail("EVP_DecryptInit_ex key");
  int len = 0;
  if (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), IntSize(aad)) != 1)
    Fail("EVP_DecryptUpdate AAD");
  QByteArray plain(ciphertext.size(), '\0');
  int written = 0;
  if (!ciphertext.isEmpty()) {
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, U(ciphertext),
                          IntSize(ciphertext)) != 1)
      Fail("EVP_DecryptUpdate");
    written = len;
  }
  // The control call wants a writable pointer, hence the copy. A tag of another length ends in
  // ECryptoError, not in a tag mismatch.
  QByteArray tagCopy = tag;
  if (tagCopy.size() != 16 || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1)
    Fail("EVP_CTRL_GCM_SET_TAG");
  unsigned char tail[16];
  if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1) {
    ERR_clear_error();
    // The unverified plaintext is wiped before the exception leaves; a changed nonce, AAD,
    // ciphertext or tag, or a wrong key, ends here.
    ZeroByteArray(plain);
    throw ECryptoTagMismatch(QStringLiteral("Znacznik uwierzytelnienia AES-GCM nie pasuje."));
  }
  plain.resize(written);
  return plain;
}

QByteArray Sha256(const QByteArray& data) { return Digest(EVP_sha256(), data, "EVP_Digest SHA256"); }

QByteArray Md5(const QByteArray& data) { return Digest(EVP_md5(), data, "EVP_Digest MD5"); }

// Takes the raw forms: X and Y, then R and S, each 32 bytes big-endian. `data` is the message
// itself, as the verification hashes it with SHA-256. Wrong sizes and a key OpenSSL rejects give
// false.
bool EcdsaP256Verify(const QByteArray& publicKeyXY, const QByteArray& data, const QByteArray& signatureRS) {
  if (publicKeyXY.size() != 64 || signatureRS.size() != 64)
    return false;
  // The byte 0x04 marks an uncompressed point, making 65 bytes in all.
  const QByteArray point = QByteArray(1, '\x04') + publicKeyXY;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.constData()),
                                        static_cast<std::size_t>(point.size())),
      OSSL_PARAM_construct_end()};
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> keyCtx(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY* rawKey = nullptr;
  if (!keyCtx || EVP_PKEY_fromdata_init(keyCtx.get()) != 1 ||
      EVP_PKEY_fromdata(keyCtx.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    ERR_clear_error();
    return false;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(rawKey, &EVP_PKEY_free);

  // OpenSSL checks DER: R and S become an ECDSA-Sig-Value.
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), &ECDSA_SIG_free);
  BIGNUM* r = BN_bin2bn(U(signatureRS), 32, nullptr);
  BIGNUM* s = BN_bin2bn(U(signatureRS) + 32, 32, nullptr);
  // On success `sig` owns both numbers and frees them; on failure they are still ours and are
  // freed below.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    Fail("ECDSA_SIG_set0");
  }
  unsigned char* der = nullptr;
  // With `der` null, i2d allocates the buffer itself, which derOwner then releases.
  const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
  if (derSize <= 0)
    Fail("i2d_ECDSA_SIG");
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
      der, [](unsigned char* p) { OPENSSL_free(p); });

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    Fail("EVP_DigestVerifyInit");
  const int verified = EVP_DigestVerify(md.get(), der, static_cast<std::size_t>(derSize), U(data),
                                        static_cast<std::size_t>(data.size()));
  // A rejected signature may leave entries in the error queue; without this a later Fail could
  // report them as its own.
  ERR_clear_error();
  // 0 means a wrong signature and a negative value an error, so only 1 counts as verified.
  return verified == 1;
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not show where the contents differ. 0x41 against 0x43 leaves 0x02 in `diff`, and no later byte
// can clear it. Different lengths return at once.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) noexcept {
  if (a.size() != b.size())
    return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

} // namespace Crypto
