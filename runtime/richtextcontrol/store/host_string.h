// Text and containers of the library on the host allocator, as every allocation of the library is.
#pragma once
#include "qvbase.h"

#include <map>
#include <new>
#include <string>

namespace richpane {

template <class T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() = default;
  template <class U>
  HostAllocator(const HostAllocator<U>&) {}
  T* allocate(size_t n) {
    if (void* p = HostAlloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { HostFree(p); }
  template <class U>
  bool operator==(const HostAllocator<U>&) const {
    return true;
  }
};

using HostString = std::basic_string<WCHAR, std::char_traits<WCHAR>, HostAllocator<WCHAR>>;
template <class K, class V>
using HostMap = std::map<K, V, std::less<K>, HostAllocator<std::pair<const K, V>>>;

}  // namespace richpane
