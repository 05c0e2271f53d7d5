// What modules register about themselves from their static constructors (resource tables, the
// reserved string section, name<->ordinal tables), kept per loaded ELF object so that a module
// handle finds its own data and never a dependency's.
#pragma once
#include "win32/types.h"

#include <vector>

namespace qv::modules::detail {

enum class DataKind { Ordinals, Resources, ReservedStrings };

struct Piece {
  const void* data;
  size_t count;
};

// `data` must lie in the registering module's image: its address names the module.
void Register(DataKind kind, const void* data, size_t count);
void Unregister(const void* data);
// Every piece of `kind` registered by the module behind `module`, in registration order.
std::vector<Piece> Find(HMODULE module, DataKind kind);

}  // namespace qv::modules::detail
