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

Table& TheTable() {
  static Table t;
  return t;
}

uint32_t NumberOf(HGLOBAL handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }
HGLOBAL HandleOf(uint32_t n) { return reinterpret_cast<HGLOBAL>(uintptr_t(n)); }

Block* Find(Table& t, HGLOBAL handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  auto it = value <= UINT32_MAX ? t.blocks.find(uint32_t(value)) : t.blocks.end();
  if (it != t.blocks.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The injected failures come after the allowed allocations.
bool MayAllocate(Table& t) {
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

unsigned char* Allocate(Table& t, SIZE_T bytes) {
  if (!MayAllocate(t)) return nullptr;
  auto* data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (!data) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return data;
}

uint32_t FreeNumber(Table& t) {
  while (t.next < kFirstHandle || t.blocks.count(t.next)) t.next += 4;  // wraps past 2^32
  uint32_t n = t.next;
  t.next += 4;
  return n;
}

void SetData(Table& t, Block& block, uint32_t n, unsigned char* data, SIZE_T capacity) {
  if (block.data) t.byAddress.erase(block.data);
  block.data = data;
  block.capacity = capacity;
  if (data) t.byAddress[data] = n;
}

void Release(Table& t, Block& block, uint32_t n) {
  unsigned char* old = block.data;
  SetData(t, block, n, nullptr, 0);
  std::free(old);
}

HGLOBAL AllocBlock(UINT flags, SIZE_T bytes) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block block;
  block.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE);
  uint32_t n = FreeNumber(t);
  if (bytes || !block.movable()) {  // a movable block of 0 bytes starts discarded
    unsigned char* data = Allocate(t, bytes);
    if (!data) return nullptr;
    if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes);
    SetData(t, block, n, data, bytes ? bytes : 1);
    block.size = bytes;
  }
  t.blocks.emplace(n, block);
  return HandleOf(n);
}

// Moves the block into new memory of `bytes`, keeping the contents that fit.
bool MoveBlock(Table& t, Block& block, uint32_t n, SIZE_T bytes) {
  SIZE_T capacity = bytes ? bytes : 1;
  unsigned char* data;
  if (t.moveOnReAlloc || !block.data) {
    data = Allocate(t, capacity);
    if (!data) return false;
    if (block.data) {
      std::memcpy(data, block.data, block.size < bytes ? block.size : bytes);
      std::memset(block.data, kFreedFill, block.capacity);
      Release(t, block, n);
    }
  } else {
    if (!MayAllocate(t)) return false;
    data = static_cast<unsigned char*>(std::realloc(block.data, capacity));
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    t.byAddress.erase(block.data);
    block.data = nullptr;
  }
  SetData(t, block, n, data, capacity);
  return true;
}

HGLOBAL ReAllocBlock(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
  if (!block) return nullptr;
  uint32_t n = NumberOf(handle);
  if (flags & GMEM_MODIFY) {
    if (flags & GMEM_MOVEABLE) block->flags |= GMEM_MOVEABLE;
    block->flags = (block->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return handle;
  }
  if (bytes == 0 && block->movable() && block->locks == 0) {  // discards the contents
    Release(t, *block, n);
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
    if (!MoveBlock(t, *block, n, bytes)) return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) && bytes > oldSize) std::memset(block->data + oldSize, 0, bytes - oldSize);
  block->size = bytes;
  return handle;
}

LPVOID LockBlock(HGLOBAL handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
  if (!block) return nullptr;
  if (!block->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (block->movable() && block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL UnlockBlock(HGLOBAL handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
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

SIZE_T SizeOf(HGLOBAL handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
  return block ? block->size : 0;
}

HGLOBAL FreeBlock(HGLOBAL handle) {
  if (!handle) return nullptr;
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
  if (!block) return handle;
  Release(t, *block, NumberOf(handle));
  t.blocks.erase(NumberOf(handle));
  return nullptr;
}

UINT FlagsOf(HGLOBAL handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Block* block = Find(t, handle);
  if (!block) return GMEM_INVALID_HANDLE;
  UINT flags = block->locks | (block->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE));
  if (!block->data) flags |= GMEM_DISCARDED;
  return flags;
}

HGLOBAL HandleOfAddress(LPCVOID address) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  auto it = t.byAddress.find(address);
  if (it != t.byAddress.end()) return HandleOf(it->second);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

SIZE_T ClampToSize(unsigned long long value) { return value > SIZE_MAX ? SIZE_MAX : SIZE_T(value); }

MEMORYSTATUS MachineStatus() {
  MEMORYSTATUS status{};
  struct sysinfo info {};
  sysinfo(&info);
  unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  unsigned long long total = info.totalram * unit, available = (info.freeram + info.bufferram) * unit;
  status.dwMemoryLoad = total ? DWORD(100 - available * 100 / total) : 0;
  status.dwTotalPhys = ClampToSize(total);
  status.dwAvailPhys = ClampToSize(available);
  status.dwTotalPageFile = ClampToSize(total + info.totalswap * unit);
  status.dwAvailPageFile = ClampToSize(available + info.freeswap * unit);
  status.dwTotalVirtual = sizeof(void*) == 4 ? 0x7FFE0000u : ClampToSize(0x7FFFFFFE0000ull);
  status.dwAvailVirtual = status.dwTotalVirtual;
  return status;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return AllocBlock(flags, bytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) { return ReAllocBlock(memory, bytes, flags); }
LPVOID WINAPI GlobalLock(HGLOBAL memory) { return LockBlock(memory); }
BOOL WINAPI GlobalUnlock(HGLOBAL memory) { return UnlockBlock(memory); }
SIZE_T WINAPI GlobalSize(HGLOBAL memory) { return SizeOf(memory); }
HGLOBAL WINAPI GlobalFree(HGLOBAL memory) { return FreeBlock(memory); }
UINT WINAPI GlobalFlags(HGLOBAL memory) { return FlagsOf(memory); }
HGLOBAL WINAPI GlobalHandle(LPCVOID address) { return HandleOfAddress(address); }
HGLOBAL WINAPI GlobalDiscard(HGLOBAL memory) { return ReAllocBlock(memory, 0, GMEM_MOVEABLE); }

SIZE_T WINAPI GlobalCompact(DWORD) {
  Table& t = TheTable();
  {
    std::lock_guard guard(t.lock);
    if (t.compact) return *t.compact;
  }
  return ClampToSize((unsigned long long)sysconf(_SC_AVPHYS_PAGES) * (unsigned long long)sysconf(_SC_PAGESIZE));
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  Table& t = TheTable();
  std::unique_lock guard(t.lock);
  std::optional<MEMORYSTATUS> injected = t.status;
  guard.unlock();
  *status = injected ? *injected : MachineStatus();
  status->dwLength = sizeof(MEMORYSTATUS);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return AllocBlock(flags, bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags) { return ReAllocBlock(memory, bytes, flags); }
LPVOID WINAPI LocalLock(HLOCAL memory) { return LockBlock(memory); }
BOOL WINAPI LocalUnlock(HLOCAL memory) { return UnlockBlock(memory); }
SIZE_T WINAPI LocalSize(HLOCAL memory) { return SizeOf(memory); }
HLOCAL WINAPI LocalFree(HLOCAL memory) { return FreeBlock(memory); }
UINT WINAPI LocalFlags(HLOCAL memory) { return FlagsOf(memory); }
HLOCAL WINAPI LocalHandle(LPCVOID address) { return HandleOfAddress(address); }

}  // extern "C"

namespace qv::memory {

void SetMoveOnReAlloc(bool on) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.moveOnReAlloc = on;
}

void FailAllocations(unsigned skip, unsigned count) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.skip = count ? skip : 0;
  t.failures = count;
}

size_t LiveBlocks() {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  return t.blocks.size();
}

void SetCompactResult(std::optional<SIZE_T> bytes) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.compact = bytes;
}

void SetMemoryStatus(std::optional<MEMORYSTATUS> status) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.status = status;
}

}  // namespace qv::memory
