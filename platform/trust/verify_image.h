// The decision of the trust provider on the bytes of one file.
#pragma once

#include "trust_store.h"
#include "wintrust.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qv::trust {

struct Verdict {
  HRESULT result = TRUST_E_FAIL;
  // On success the DER certificates of the signer's chain: the signer first, the root last.
  std::vector<std::vector<uint8_t>> chain;
};

// The file must end in a signature block whose only signer signed every byte before it; the
// signer's chain must lead to a root of the store with every certificate valid now; with
// wholeChainRevocation every certificate but the root needs a current list of its issuer in
// the store that does not name it.
Verdict VerifyImage(std::span<const uint8_t> image, const TrustStore& store, bool wholeChainRevocation);

}  // namespace qv::trust
