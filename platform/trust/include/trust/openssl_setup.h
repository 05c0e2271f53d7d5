// How the trust provider sets OpenSSL up when it is loaded: without OpenSSL's error texts (the
// provider answers in its own codes and clears OpenSSL's) and without an exit handler (the end of
// the process frees what it holds). Each is start-up work a launch with verification would pay.
// The machine's openssl.cnf is still read: its policy (a FIPS provider, say) applies to the check.
#pragma once

#include <openssl/crypto.h>

#include <cstdint>

namespace qv::trust {

inline constexpr uint64_t kOpenSslSetUp =
    OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT;

}  // namespace qv::trust
