// The host allocator of qvbase: every block of the library comes from it.
#pragma once

#include <cstddef>
#include <string.h>

extern "C" void* HostAlloc(size_t size);
extern "C" void HostFree(void* block);

namespace qvseal {
// Gives back a block that held plaintext or key material, wiped first.
inline void HostFreeWiped(void* block, size_t size) {
  if (!block) return;
  explicit_bzero(block, size);
  HostFree(block);
}
}  // namespace qvseal
