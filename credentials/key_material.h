// The key material: the CredentialKey and CredentialIv settings (defaults: the values every
// installation used so far, so stored ciphertext decrypts), unless CredentialKeyFile names an
// owner-only key file: then the key comes from that file alone (its IV may come from the
// settings) and a file that cannot give it fails every call. Both are derived once and again only when a
// setting or the key file may have changed.
#pragma once

#include "win32/types.h"

namespace qvseal {
constexpr DWORD kKeyLength = 32;
constexpr DWORD kIvLength = 16;
// False when a configured key file is refused or unreadable, or a value is not exact hex.
bool ReadCredentialKey(BYTE (&key)[kKeyLength]);
bool ReadCredentialIv(BYTE (&iv)[kIvLength]);

// One export call: its key and IV come from one look at the key file.
class KeyMaterialScope {
 public:
  KeyMaterialScope();
  ~KeyMaterialScope();
  KeyMaterialScope(const KeyMaterialScope&) = delete;
  KeyMaterialScope& operator=(const KeyMaterialScope&) = delete;
};
}  // namespace qvseal
