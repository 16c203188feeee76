// The container's cost is its key derivation: Encrypt plus Decrypt of 4 KiB
// against two bare OpenSSL PBKDF2 runs of 600,000 iterations.

#include "uBenchKit.h"
#include "uFileEncryption.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

const QByteArray Secret(32, '\x5a');

void BM_FileEncryption_EncryptDecrypt4KiB(benchmark::State& state) {
  const QByteArray data(4096, 'x');
  for (auto _ : state) {
    const QByteArray sealed = TFileEncryption::Encrypt(data, Secret);
    benchmark::DoNotOptimize(TFileEncryption::Decrypt(sealed, Secret));
  }
}
BENCHMARK(BM_FileEncryption_EncryptDecrypt4KiB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BareOpenSslPbkdf2_600000(benchmark::State& state) {
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char key[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(Secret.constData(), static_cast<int>(Secret.size()), salt, sizeof salt, 600000,
                      EVP_sha256(), sizeof key, key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_BareOpenSslPbkdf2_600000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

const bool registered = (BenchRatio("BM_FileEncryption_EncryptDecrypt4KiB", "BM_BareOpenSslPbkdf2_600000",
                                    2.0, 1.05, "Encrypt and Decrypt derive one key each"),
                         true);

} // namespace
