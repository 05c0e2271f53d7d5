// An AES-CBC reference for tests, independent of the module's EVP path: PKCS #7 padding done by
// hand and OpenSSL's one-shot AES_cbc_encrypt.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <string>
#include <vector>

namespace qv::testing {

using Bytes = std::vector<unsigned char>;

inline Bytes ReferenceCbcEncrypt(const Bytes& key, const Bytes& iv, Bytes plain, bool pad = true) {
  if (pad) plain.insert(plain.end(), 16 - plain.size() % 16, static_cast<unsigned char>(16 - plain.size() % 16));
  AES_KEY schedule;
  AES_set_encrypt_key(key.data(), int(key.size() * 8), &schedule);
  Bytes chaining = iv, out(plain.size());
  AES_cbc_encrypt(plain.data(), out.data(), plain.size(), &schedule, chaining.data(), AES_ENCRYPT);
  return out;
}

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace qv::testing
