// The trust configuration file: which folder holds the trust store and, optionally, which four
// signer thumbprints a deployment pins in place of the built-in ones. Its path is the setting
// TrustConfigFile (never from the environment). Format, one "Name = value" a line, '#' or ';'
// starting a comment line:
//
//   TrustStore = /etc/quivane/trust     (relative paths are taken from the file's folder)
//   PinnedSigners = <40 hex>, <40 hex>, <40 hex>, <40 hex>
//
// The trust store folder holds the trusted roots as *.crt files and the certificate revocation
// lists as *.crl files, each PEM or DER. Intermediate certificates travel in the signatures.
// The file, the folder and those files count only when no one but the user or root can change
// them (qv::files::ReadProtectedFile, IsProtectedFolder).
#pragma once

#include "win32/types.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::trust {

struct TrustConfig {
  std::string storeFolder;  // empty: no trust store, nothing is trusted
  // The deployment's pinned signers as written (compared exactly, so case matters); nothing
  // when the file does not name them. A list of other than four entries pins nothing.
  std::optional<std::vector<std::string>> pinnedSigners;
  bool operator==(const TrustConfig&) const = default;
};

// The file named by TrustConfigFile; a missing setting or file gives an empty config. The file
// is parsed once, and again only when the setting or the file has changed.
TrustConfig LoadTrustConfig();

}  // namespace qv::trust

// LoadTrustConfig by a name that GetProcAddress finds, for modules that load the provider at run
// time (the caller is built with this same header).
extern "C" QV_EXPORT void QvLoadTrustConfig(qv::trust::TrustConfig* config);
