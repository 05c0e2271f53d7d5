// The trusted roots and revocation lists of one trust store folder (trust/config.h).
#pragma once

#include "trust/openssl_ptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::trust {

// The files of a store folder: each name with its bytes, as they were read.
using FolderContent = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class TrustStore {
 public:
  // An empty or unreadable folder gives a store that trusts nothing.
  static TrustStore Load(const std::string& folder);
  static TrustStore FromContent(const FolderContent& files);

  X509_STORE* Roots() const { return roots_.get(); }
  const std::vector<CrlPtr>& Crls() const { return crls_; }

 private:
  StorePtr roots_;
  std::vector<CrlPtr> crls_;
};

// The store of the trust configuration (trust/config.h) as it stands now: read once, and again
// only when the configuration or a file of the store folder has changed.
std::shared_ptr<const TrustStore> CurrentTrustStore();

}  // namespace qv::trust
