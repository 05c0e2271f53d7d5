// The host allocator of qvbase: every block of the library comes from it.
#pragma once

#include "qvbase.h"

#include <string.h>

namespace qvseal {
// Gives back a block that held plaintext or key material, wiped first.
inline void HostFreeWiped(void* block, size_t size) {
  if (!block) return;
  explicit_bzero(block, size);
  HostFree(block);
}
}  // namespace qvseal
