// What a signer's certificate must allow: code signing, or no extended key usage at all. The
// verifier refuses other signers (CERT_E_WRONG_USAGE); the signing tool warns before using one.
#pragma once

#include <openssl/x509.h>

namespace qv::trust {
bool AllowsCodeSigning(X509* signer);
}  // namespace qv::trust
