#include "win32/memory.h"

#include "win32/errors.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A handle is a slot of the table and the slot's generation: (generation << 24) | (slot << 2).
// The generation is never 0, so handles are multiples of 4 and never small integers; a freed
// slot goes to the back of the free queue and comes back with the next generation, so a stale
// handle stays invalid until its slot has been reused 255 times.
constexpr unsigned kSlotShift = 2, kGenerationShift = 24;
constexpr uint32_t kSlots = 1u << (kGenerationShift - kSlotShift);
constexpr uint32_t kGenerations = 1u << (32 - kGenerationShift);
constexpr uint32_t kNoSlot = UINT32_MAX;
constexpr unsigned char kFreedFill = 0xDD;

struct Block {
  unsigned char* data = nullptr;  // null while discarded
  SIZE_T size = 0;
  SIZE_T capacity = 0;
  UINT flags = 0;  // GMEM_MOVEABLE, GMEM_DISCARDABLE, GMEM_DDESHARE as allocated
  unsigned locks = 0;
  bool movable() const { return flags & GMEM_MOVEABLE; }
};

struct Slot {
  Block block;
  uint32_t generation = 0;  // the live handle's generation; 0 while free
  uint32_t lastGeneration = 0;
  uint32_t nextFree = kNoSlot;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  uint32_t firstFree = kNoSlot, lastFree = kNoSlot;
  size_t live = 0;
  std::unordered_map<const void*, uint32_t> byAddress;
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
uint32_t SlotOf(uint32_t n) { return (n >> kSlotShift) & (kSlots - 1); }
uint32_t NumberOfSlot(const Table& t, uint32_t slot) {
  return t.slots[slot].generation << kGenerationShift | slot << kSlotShift;
}

Block* Find(Table& t, HGLOBAL handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  uint32_t n = uint32_t(value), slot = SlotOf(n);
  if (value <= UINT32_MAX && n % (1u << kSlotShift) == 0 && slot < t.slots.size() &&
      t.slots[slot].generation != 0 && t.slots[slot].generation == n >> kGenerationShift)
    return &t.slots[slot].block;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// A slot for a new block: the longest free one, or a new one while the table has room.
std::optional<uint32_t> TakeSlot(Table& t) {
  uint32_t slot = t.firstFree;
  if (slot != kNoSlot) {
    t.firstFree = t.slots[slot].nextFree;
    if (t.firstFree == kNoSlot) t.lastFree = kNoSlot;
  } else if (t.slots.size() < kSlots) {
    slot = uint32_t(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
  Slot& s = t.slots[slot];
  s.generation = s.lastGeneration % (kGenerations - 1) + 1;
  s.nextFree = kNoSlot;
  ++t.live;
  return slot;
}

void FreeSlot(Table& t, uint32_t slot) {
  Slot& s = t.slots[slot];
  s.block = Block{};
  s.lastGeneration = s.generation;
  s.generation = 0;
  if (t.lastFree == kNoSlot) t.firstFree = slot;
  else t.slots[t.lastFree].nextFree = slot;
  t.lastFree = slot;
  --t.live;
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
  UINT kept = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE);
  unsigned char* data = nullptr;
  if (bytes || !(kept & GMEM_MOVEABLE)) {  // a movable block of 0 bytes starts discarded
    data = Allocate(t, bytes);
    if (!data) return nullptr;
    if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes);
  }
  std::optional<uint32_t> slot = TakeSlot(t);
  if (!slot) {
    std::free(data);
    return nullptr;
  }
  uint32_t n = NumberOfSlot(t, *slot);
  Block& block = t.slots[*slot].block;
  block.flags = kept;
  if (data) SetData(t, block, n, data, bytes ? bytes : 1);
  block.size = bytes;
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
  FreeSlot(t, SlotOf(NumberOf(handle)));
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

// What the kernel can give without swapping: free memory and the caches it can reclaim. sysinfo's
// free memory leaves the page cache out, so a machine that has read many files would look full.
unsigned long long AvailableMemory(const struct sysinfo& info, unsigned long long unit) {
  if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo)) found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(meminfo);
    if (found) return kilobytes * 1024;
  }
  return (info.freeram + info.bufferram) * unit;
}

MEMORYSTATUS MachineStatus() {
  MEMORYSTATUS status{};
  struct sysinfo info {};
  sysinfo(&info);
  unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  unsigned long long total = info.totalram * unit, available = std::min(AvailableMemory(info, unit), total);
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
  return t.live;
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
