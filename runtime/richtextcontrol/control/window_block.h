// The data of a tool window: a movable local block whose handle sits in window extra bytes 0,
// locked for the length of one message (or any movable local block, locked while in scope).
#pragma once
#include "windows.h"

namespace richpane {

inline HLOCAL WindowBlock(HWND window) { return HLOCAL(GetWindowLongPtrW(window, 0)); }

template <typename Data>
class LockedBlock {
 public:
  explicit LockedBlock(HLOCAL handle) : handle_(handle) {
    data_ = handle_ ? static_cast<Data*>(LocalLock(handle_)) : nullptr;
  }
  explicit LockedBlock(HWND window) : LockedBlock(WindowBlock(window)) {}
  ~LockedBlock() {
    if (data_) LocalUnlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  Data* operator->() const { return data_; }
  Data& operator*() const { return *data_; }

 private:
  HLOCAL handle_;
  Data* data_;
};

// Makes a zeroed block of `bytes` the window's data; false (and no data) when it cannot.
inline bool AttachWindowBlock(HWND window, SIZE_T bytes) {
  HLOCAL handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
  SetWindowLongPtrW(window, 0, LONG_PTR(handle));
  return handle != nullptr;
}

inline void FreeWindowBlock(HWND window) {
  if (HLOCAL handle = WindowBlock(window)) LocalFree(handle);
  SetWindowLongPtrW(window, 0, 0);
}

}  // namespace richpane
