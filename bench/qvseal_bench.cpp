// QV_SEAL_EncryptToHexStr beside the same work done directly with OpenSSL's EVP interface (AES-256-
// CBC with PKCS #7 padding, then lower-case hexadecimal), with the default key and with a key file.
#include "qvseal.h"
#include "win32/settings.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <string>

namespace {

const char16_t kPassword[] = u"Profile-Passw0rd!";

const unsigned char kKey[32] = {0x5e, 0x0c, 0x9a, 0x71, 0xd4, 0xb8, 0x32, 0x6f, 0xe1, 0xa0, 0x7c,
                                0x5d, 0x93, 0xb4, 0xf2, 0x68, 0x0d, 0x7e, 0x1c, 0x4a, 0x9b, 0x35,
                                0xf6, 0x08, 0x2e, 0xc7, 0xd1, 0xb9, 0x4a, 0x6f, 0x3e, 0x05};
const unsigned char kIv[16] = {0xb7, 0x1e, 0x04, 0xc9, 0xa2, 0x5d, 0x8f, 0x36,
                               0xe0, 0x94, 0x3a, 0x7c, 0x5b, 0x1d, 0x62, 0xf8};

// The way a program that encrypts often uses OpenSSL 3: the cipher fetched once (an implicit
// fetch, EVP_aes_256_cbc(), looks the algorithm up by name at every initialisation), a context a
// call.
void Evp(benchmark::State& state) {
  const auto* input = reinterpret_cast<const unsigned char*>(kPassword);
  int inputSize = int(std::char_traits<char16_t>::length(kPassword) * 2);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  for (auto _ : state) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    unsigned char out[64];
    int n = 0, last = 0;
    EVP_EncryptInit_ex(context, cipher, nullptr, kKey, kIv);
    EVP_EncryptUpdate(context, out, &n, input, inputSize);
    EVP_EncryptFinal_ex(context, out + n, &last);
    EVP_CIPHER_CTX_free(context);
    static const char kDigits[] = "0123456789abcdef";
    char16_t hex[129];
    for (int i = 0; i < n + last; ++i) {
      hex[2 * i] = char16_t(kDigits[out[i] >> 4]);
      hex[2 * i + 1] = char16_t(kDigits[out[i] & 15]);
    }
    hex[2 * (n + last)] = 0;
    benchmark::DoNotOptimize(hex);
  }
  EVP_CIPHER_free(cipher);
}
BENCHMARK(Evp);

void Qvseal(benchmark::State& state) {
  WCHAR buffer[256];
  for (auto _ : state) benchmark::DoNotOptimize(QV_SEAL_EncryptToHexStr(kPassword, 256, buffer));
}

void Qvseal_DefaultKey(benchmark::State& state) {
  qv::settings::Override("CredentialKeyFile", "");
  Qvseal(state);
}
BENCHMARK(Qvseal_DefaultKey);

// The key file comes from QVSEAL_BENCH_KEY_FILE (an owner-only file; bench/launch_and_seal
// writes one).
void Qvseal_KeyFile(benchmark::State& state) {
  const char* file = std::getenv("QVSEAL_BENCH_KEY_FILE");
  if (!file) {
    state.SkipWithError("QVSEAL_BENCH_KEY_FILE is not set");
    return;
  }
  qv::settings::Override("CredentialKeyFile", file);
  WCHAR buffer[256];
  if (QV_SEAL_EncryptToHexStr(kPassword, 256, buffer) < 0) {
    state.SkipWithError("the key file is refused");
    return;
  }
  Qvseal(state);
  qv::settings::Override("CredentialKeyFile", std::nullopt);
}
BENCHMARK(Qvseal_KeyFile);

}  // namespace

BENCHMARK_MAIN();
