// What a signer's certificate must allow: code signing, or no extended key usage at all. The
// verifier refuses other signers (CERT_E_WRONG_USAGE); the signing tool warns before using one.
#pragma once

#include <openssl/x509.h>

#include <openssl/x509v3.h>

namespace qv::trust {
// Inline: the provider runs it with the OpenSSL it carries, the signing tool with the system's.
inline bool AllowsCodeSigning(X509* signer) {
  return !(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) ||
         (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN);
}
}  // namespace qv::trust
