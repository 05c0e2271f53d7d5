// The process's table of kernel handles. Each kind of kernel object derives from KernelObject;
// CloseHandle removes the entry and the object ends when its last user lets go of it.
#pragma once
#include "win32/types.h"

#include <memory>

namespace qv::kernel {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// A new handle: a multiple of 4 that fits in 32 bits, never 0 or INVALID_HANDLE_VALUE.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> Find(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace qv::kernel
