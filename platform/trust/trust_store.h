// The trusted roots and revocation lists of one trust store folder (trust/config.h).
#pragma once

#include "trust/openssl_ptr.h"

#include <string>
#include <vector>

namespace qv::trust {

class TrustStore {
 public:
  // An empty or unreadable folder gives a store that trusts nothing.
  static TrustStore Load(const std::string& folder);

  X509_STORE* Roots() const { return roots_.get(); }
  const std::vector<CrlPtr>& Crls() const { return crls_; }

 private:
  StorePtr roots_;
  std::vector<CrlPtr> crls_;
};

}  // namespace qv::trust
