// The container's cost is its key derivation, against bare OpenSSL PBKDF2
// runs of 600,000 iterations: a write derives one key, the read of what was
// written takes the kept key, a cold read derives one, and a second read of
// a file derives none.

#include "uBenchKit.h"
#include "uFileEncryption.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

// The loops seal or open the same 4,096 bytes under one fixed 32-byte secret, and the last one
// runs only the derivation with that secret as password. TFileEncryption keeps derived keys
// between calls, so what a loop measures depends on whether a key is already kept when its timing
// runs. BenchRatio sets the limits relative to the bare derivation, not as absolute times.
const QByteArray Secret(32, '\x5a');

void BM_FileEncryption_EncryptDecrypt4KiB(benchmark::State& state) {
  const QByteArray data(4096, 'x');
  for (auto _ : state) {
    const QByteArray sealed = TFileEncryption::Encrypt(data, Secret);
    benchmark::DoNotOptimize(TFileEncryption::Decrypt(sealed, Secret));
  }
}
BENCHMARK(BM_FileEncryption_EncryptDecrypt4KiB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FileEncryption_ColdDecrypt4KiB(benchmark::State& state) {
  const QByteArray sealed = TFileEncryption::Encrypt(QByteArray(4096, 'x'), Secret);
  for (auto _ : state) {
    state.PauseTiming();
    // Needed in every iteration: the first read would otherwise leave its key behind and later
    // ones would time no derivation.
    TFileEncryption::ForgetKeys();
    state.ResumeTiming();
    benchmark::DoNotOptimize(TFileEncryption::Decrypt(sealed, Secret));
  }
}
BENCHMARK(BM_FileEncryption_ColdDecrypt4KiB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FileEncryption_SecondDecrypt4KiB(benchmark::State& state) {
  const QByteArray sealed = TFileEncryption::Encrypt(QByteArray(4096, 'x'), Secret);
  // An untimed read first, so that the loop starts with the key already kept.
  TFileEncryption::Decrypt(sealed, Secret);
  for (auto _ : state)
    benchmark::DoNotOptimize(TFileEncryption::Decrypt(sealed, Secret));
}
BENCHMARK(BM_FileEncryption_SecondDecrypt4KiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BareOpenSslPbkdf2_600000(benchmark::State& state) {
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char key[32];
  for (auto _ : state) {
    // 32 bytes is exactly one SHA-256 output, so PBKDF2 runs its rounds for a single block; a
    // longer key would need a second block and double the reference.
    PKCS5_PBKDF2_HMAC(Secret.constData(), static_cast<int>(Secret.size()), salt, sizeof salt, 600000,
                      EVP_sha256(), sizeof key, key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_BareOpenSslPbkdf2_600000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// If the reference takes 200 ms, the first two may take 210 ms and the second read 2 ms.
const bool registered =
    (BenchRatio("BM_FileEncryption_EncryptDecrypt4KiB", "BM_BareOpenSslPbkdf2_600000", 1.0, 1.05,
                "a write derives one key; the read of what it wrote derives none"),
     BenchRatio("BM_FileEncryption_ColdDecrypt4KiB", "BM_BareOpenSslPbkdf2_600000", 1.0, 1.05,
                "a cold read derives one key"),
     BenchRatio("BM_FileEncryption_SecondDecrypt4KiB", "BM_BareOpenSslPbkdf2_600000", 1.0, 0.01,
                "a key derived in the run is not derived again"),
     true);

} // namespace
