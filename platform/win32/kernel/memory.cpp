#include "win32/memory.h"

#include "win32/errors.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr uint32_t kFirstHandle = 0x10004;  // handles are multiples of 4, never small integers
constexpr unsigned char kFreedFill = 0xDD;

struct Block {
  unsigned char* data = nullptr;  // null while discarded
  SIZE_T size = 0;
  SIZE_T capacity = 0;
  UINT flags = 0;  // GMEM_MOVEABLE, GMEM_DISCARDABLE, GMEM_DDESHARE as allocated
  unsigned locks = 0;
  bool movable() const { return flags & GMEM_MOVEABLE; }
};

struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, Block> blocks;
  std::unordered_map<const void*, uint32_t> byAddress;
  uint32_t next = kFirstHandle;
  bool moveOnReAlloc = false;
  unsigned skip = 0, failures = 0;
  std::optional<SIZE_T> compact;
  std::optional<MEMORYSTATUS> status;
};

Table& table() {
  static Table t;
  return t;
}

uint32_t number(HGLOBAL handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }
HGLOBAL handleOf(uint32_t n) { return reinterpret_cast<HGLOBAL>(uintptr_t(n)); }

Block* find(Table& t, HGLOBAL handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  auto it = value <= UINT32_MAX ? t.blocks.find(uint32_t(value)) : t.blocks.end();
  if (it != t.blocks.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The injected failures come after the allowed allocations.
bool mayAllocate(Table& t) {
  if (t.skip) {
    --t.skip;
    return true;
  }
  if (t.failures) {
    --t.failures;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

unsigned char* allocate(Table& t, SIZE_T bytes) {
  if (!mayAllocate(t)) return nullptr;
  auto* data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (!data) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return data;
}

uint32_t freeNumber(Table& t) {
  while (t.next < kFirstHandle || t.blocks.count(t.next)) t.next += 4;  // wraps past 2^32
  uint32_t n = t.next;
  t.next += 4;
  return n;
}

void setData(Table& t, Block& block, uint32_t n, unsigned char* data, SIZE_T capacity) {
  if (block.data) t.byAddress.erase(block.data);
  block.data = data;
  block.capacity = capacity;
  if (data) t.byAddress[data] = n;
}

void release(Table& t, Block& block, uint32_t n) {
  unsigned char* old = block.data;
  setData(t, block, n, nullptr, 0);
  std::free(old);
}

HGLOBAL allocBlock(UINT flags, SIZE_T bytes) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block block;
  block.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE);
  uint32_t n = freeNumber(t);
  if (bytes || !block.movable()) {  // a movable block of 0 bytes starts discarded
    unsigned char* data = allocate(t, bytes);
    if (!data) return nullptr;
    if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes);
    setData(t, block, n, data, bytes ? bytes : 1);
    block.size = bytes;
  }
  t.blocks.emplace(n, block);
  return handleOf(n);
}

// Moves the block into new memory of `bytes`, keeping the contents that fit.
bool moveBlock(Table& t, Block& block, uint32_t n, SIZE_T bytes) {
  SIZE_T capacity = bytes ? bytes : 1;
  unsigned char* data;
  if (t.moveOnReAlloc || !block.data) {
    data = allocate(t, capacity);
    if (!data) return false;
    if (block.data) {
      std::memcpy(data, block.data, block.size < bytes ? block.size : bytes);
      std::memset(block.data, kFreedFill, block.capacity);
      release(t, block, n);
    }
  } else {
    if (!mayAllocate(t)) return false;
    data = static_cast<unsigned char*>(std::realloc(block.data, capacity));
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    t.byAddress.erase(block.data);
    block.data = nullptr;
  }
  setData(t, block, n, data, capacity);
  return true;
}

HGLOBAL reAllocBlock(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  if (!block) return nullptr;
  uint32_t n = number(handle);
  if (flags & GMEM_MODIFY) {
    if (flags & GMEM_MOVEABLE) block->flags |= GMEM_MOVEABLE;
    block->flags = (block->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return handle;
  }
  if (bytes == 0 && block->movable() && block->locks == 0) {  // discards the contents
    release(t, *block, n);
    block->size = 0;
    return handle;
  }
  bool mayMove = (block->movable() && block->locks == 0) || (flags & GMEM_MOVEABLE);
  SIZE_T oldSize = block->size;
  if (!block->data || bytes > block->capacity || (mayMove && t.moveOnReAlloc)) {
    if (!mayMove && block->data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // locked or fixed: only in place
      return nullptr;
    }
    if (!moveBlock(t, *block, n, bytes)) return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) && bytes > oldSize) std::memset(block->data + oldSize, 0, bytes - oldSize);
  block->size = bytes;
  return handle;
}

LPVOID lockBlock(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  if (!block) return nullptr;
  if (!block->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (block->movable() && block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL unlockBlock(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  if (!block) return FALSE;
  if (!block->movable()) return TRUE;  // a fixed block stays where it is
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T sizeOf(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  return block ? block->size : 0;
}

HGLOBAL freeBlock(HGLOBAL handle) {
  if (!handle) return nullptr;
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  if (!block) return handle;
  release(t, *block, number(handle));
  t.blocks.erase(number(handle));
  return nullptr;
}

UINT flagsOf(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Block* block = find(t, handle);
  if (!block) return GMEM_INVALID_HANDLE;
  UINT flags = block->locks | (block->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE));
  if (!block->data) flags |= GMEM_DISCARDED;
  return flags;
}

HGLOBAL handleOfAddress(LPCVOID address) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.byAddress.find(address);
  if (it != t.byAddress.end()) return handleOf(it->second);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

SIZE_T clampToSize(unsigned long long value) { return value > SIZE_MAX ? SIZE_MAX : SIZE_T(value); }

MEMORYSTATUS machineStatus() {
  MEMORYSTATUS status{};
  struct sysinfo info {};
  sysinfo(&info);
  unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  unsigned long long total = info.totalram * unit, available = (info.freeram + info.bufferram) * unit;
  status.dwMemoryLoad = total ? DWORD(100 - available * 100 / total) : 0;
  status.dwTotalPhys = clampToSize(total);
  status.dwAvailPhys = clampToSize(available);
  status.dwTotalPageFile = clampToSize(total + info.totalswap * unit);
  status.dwAvailPageFile = clampToSize(available + info.freeswap * unit);
  status.dwTotalVirtual = sizeof(void*) == 4 ? 0x7FFE0000u : clampToSize(0x7FFFFFFE0000ull);
  status.dwAvailVirtual = status.dwTotalVirtual;
  return status;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return allocBlock(flags, bytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) { return reAllocBlock(memory, bytes, flags); }
LPVOID WINAPI GlobalLock(HGLOBAL memory) { return lockBlock(memory); }
BOOL WINAPI GlobalUnlock(HGLOBAL memory) { return unlockBlock(memory); }
SIZE_T WINAPI GlobalSize(HGLOBAL memory) { return sizeOf(memory); }
HGLOBAL WINAPI GlobalFree(HGLOBAL memory) { return freeBlock(memory); }
UINT WINAPI GlobalFlags(HGLOBAL memory) { return flagsOf(memory); }
HGLOBAL WINAPI GlobalHandle(LPCVOID address) { return handleOfAddress(address); }
HGLOBAL WINAPI GlobalDiscard(HGLOBAL memory) { return reAllocBlock(memory, 0, GMEM_MOVEABLE); }

SIZE_T WINAPI GlobalCompact(DWORD) {
  Table& t = table();
  {
    std::lock_guard guard(t.lock);
    if (t.compact) return *t.compact;
  }
  return clampToSize((unsigned long long)sysconf(_SC_AVPHYS_PAGES) * (unsigned long long)sysconf(_SC_PAGESIZE));
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  Table& t = table();
  std::unique_lock guard(t.lock);
  std::optional<MEMORYSTATUS> injected = t.status;
  guard.unlock();
  *status = injected ? *injected : machineStatus();
  status->dwLength = sizeof(MEMORYSTATUS);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return allocBlock(flags, bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags) { return reAllocBlock(memory, bytes, flags); }
LPVOID WINAPI LocalLock(HLOCAL memory) { return lockBlock(memory); }
BOOL WINAPI LocalUnlock(HLOCAL memory) { return unlockBlock(memory); }
SIZE_T WINAPI LocalSize(HLOCAL memory) { return sizeOf(memory); }
HLOCAL WINAPI LocalFree(HLOCAL memory) { return freeBlock(memory); }
UINT WINAPI LocalFlags(HLOCAL memory) { return flagsOf(memory); }
HLOCAL WINAPI LocalHandle(LPCVOID address) { return handleOfAddress(address); }

}  // extern "C"

namespace qv::memory {

void SetMoveOnReAlloc(bool on) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  t.moveOnReAlloc = on;
}

void FailAllocations(unsigned skip, unsigned count) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  t.skip = count ? skip : 0;
  t.failures = count;
}

size_t LiveBlocks() {
  Table& t = table();
  std::lock_guard guard(t.lock);
  return t.blocks.size();
}

void SetCompactResult(std::optional<SIZE_T> bytes) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  t.compact = bytes;
}

void SetMemoryStatus(std::optional<MEMORYSTATUS> status) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  t.status = status;
}

}  // namespace qv::memory
