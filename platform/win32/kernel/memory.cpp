#include "win32/memory.h"

#include "win32/errors.h"

#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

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

// Slots live in chunks that never move and are kept until exit, so GlobalLock and its kin reach a
// slot without the mutex; chunks are made on demand under the mutex.
constexpr uint32_t kChunkShift = 12, kChunkSlots = 1u << kChunkShift, kChunks = kSlots / kChunkSlots;

// A slot's state word: the lock count, kHeld while a reallocation or free changes the block, the
// flags the block keeps, and an epoch that every such change advances, so a lock that read the
// block before the change fails its compare-exchange and reads again (the epoch wraps after about
// a million changes, far more than can come between a lock's two reads).
constexpr uint32_t kLockCount = GMEM_LOCKCOUNT, kHeld = kLockCount + 1;
constexpr uint32_t kMovable = kHeld << 1, kDiscardable = kHeld << 2, kShared = kHeld << 3, kEpoch = kHeld << 4;
constexpr uint32_t kKeptBits = kMovable | kDiscardable | kShared;
constexpr struct {
  UINT flag;
  uint32_t bit;
} kKeptFlags[] = {{GMEM_MOVEABLE, kMovable}, {GMEM_DISCARDABLE, kDiscardable}, {GMEM_DDESHARE, kShared}};

uint32_t StateBitsOf(UINT flags) {
  uint32_t bits = 0;
  for (auto [flag, bit] : kKeptFlags)
    if (flags & flag) bits |= bit;
  return bits;
}

UINT FlagsOfState(uint32_t state) {
  UINT flags = 0;
  for (auto [flag, bit] : kKeptFlags)
    if (state & bit) flags |= flag;
  return flags;
}

// What the calls without the mutex read, written under the mutex (the state word's count also by
// Lock and Unlock). Stores release and loads acquire, so a reader that sees one field of a change
// sees the hold that came before it. Slots are small so that many share a cache line.
struct Slot {
  std::atomic<uint32_t> generation{0};  // the live handle's generation; 0 while free
  std::atomic<uint32_t> state{0};
  std::atomic<unsigned char*> data{nullptr};  // null while discarded
};

// The rest of a slot, apart so that the slots stay dense.
struct SlotRest {
  std::atomic<SIZE_T> size{0};  // read by GlobalSize without the mutex
  SIZE_T capacity = 0;
  uint32_t lastGeneration = 0;
  uint32_t nextFree = kNoSlot;
};

struct Chunk {
  Slot slots[kChunkSlots];
  SlotRest rests[kChunkSlots];
};

constinit std::atomic<Chunk*> gChunks[kChunks] = {};

struct Table {
  std::mutex lock;
  uint32_t slotCount = 0;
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

constexpr auto kLoad = std::memory_order_acquire;
constexpr auto kStore = std::memory_order_release;

uint32_t NumberOf(HGLOBAL handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }
HGLOBAL HandleOf(uint32_t n) { return reinterpret_cast<HGLOBAL>(uintptr_t(n)); }
uint32_t SlotOf(uint32_t n) { return (n >> kSlotShift) & (kSlots - 1); }
uint32_t NumberOfSlot(uint32_t generation, uint32_t slot) {
  return generation << kGenerationShift | slot << kSlotShift;
}
Chunk* ChunkOf(uint32_t slot) { return gChunks[slot >> kChunkShift].load(kLoad); }
uint32_t InChunk(uint32_t slot) { return slot & (kChunkSlots - 1); }
Slot& SlotAt(uint32_t slot) { return ChunkOf(slot)->slots[InChunk(slot)]; }
SlotRest& RestAt(uint32_t slot) { return ChunkOf(slot)->rests[InChunk(slot)]; }
SlotRest& RestOf(uint32_t n) { return RestAt(SlotOf(n)); }

// The lock calls' paths run inline down to the slot; what is rare stays out of line.
#define QV_INLINE [[gnu::always_inline]] inline

[[gnu::noinline, gnu::cold]] Slot* InvalidHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

QV_INLINE Slot* Find(HGLOBAL handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  uint32_t n = uint32_t(value), slot = SlotOf(n);
  Chunk* chunk = value <= UINT32_MAX && n % (1u << kSlotShift) == 0 ? ChunkOf(slot) : nullptr;
  if (chunk) {
    Slot& s = chunk->slots[InChunk(slot)];
    uint32_t generation = s.generation.load(kLoad);
    if (generation != 0 && generation == n >> kGenerationShift) return &s;
  }
  return InvalidHandle();
}

// Holds a block for a change under the mutex. Lock, Unlock and Flags of a held block wait for the
// mutex, so the count does not change meanwhile; the hold puts the state back, with the flags it
// was given, in the next epoch.
class Hold {
 public:
  explicit Hold(Slot& s) : slot_(s), state_(s.state.fetch_or(kHeld, std::memory_order_acq_rel)) {}
  ~Hold() { slot_.state.store(state_ + kEpoch, kStore); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  unsigned locks() const { return state_ & kLockCount; }
  UINT flags() const { return FlagsOfState(state_); }
  void SetFlags(UINT flags) { state_ = (state_ & ~kKeptBits) | StateBitsOf(flags); }
  void Clear() { state_ &= ~(kLockCount | kKeptBits); }  // the slot's next block starts afresh

 private:
  Slot& slot_;
  uint32_t state_;
};

// Runs a call that reads the table without the mutex. The call answers false while the block is
// held; it then runs again under the mutex, where no block is held. (The result is an out
// parameter: a returned std::optional of a pointer goes through the stack and stalls the load.)
template <class Result, class Call>
[[gnu::noinline]] Result UnderTheMutex(Call call) {
  std::lock_guard guard(TheTable().lock);
  Result result;
  call(result);
  return result;
}

template <class Result, class Call>
QV_INLINE Result WithoutTheMutex(Call call) {
  Result result;
  return call(result) ? result : UnderTheMutex<Result>(call);
}

void NewChunkIfFull(const Table& t) {
  if (t.slotCount % kChunkSlots == 0) gChunks[t.slotCount >> kChunkShift].store(new Chunk, kStore);
}

// A slot for a new block: the longest free one, or a new one while the table has room.
std::optional<uint32_t> TakeSlot(Table& t) {
  uint32_t slot = t.firstFree;
  if (slot != kNoSlot) {
    t.firstFree = RestAt(slot).nextFree;
    if (t.firstFree == kNoSlot) t.lastFree = kNoSlot;
  } else if (t.slotCount < kSlots) {
    NewChunkIfFull(t);
    slot = t.slotCount++;
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
  RestAt(slot).nextFree = kNoSlot;
  ++t.live;
  return slot;
}

void FreeSlot(Table& t, uint32_t slot) {
  Slot& s = SlotAt(slot);
  SlotRest& rest = RestAt(slot);
  rest.lastGeneration = s.generation.load(kLoad);
  s.generation.store(0, kStore);
  rest.size.store(0, kStore);
  if (t.lastFree == kNoSlot) t.firstFree = slot;
  else RestAt(t.lastFree).nextFree = slot;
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

// The old address leaves the map (it may already be given back by realloc: only its value is used).
void SetData(Table& t, Slot& s, uint32_t n, unsigned char* data, SIZE_T capacity) {
  if (unsigned char* old = s.data.load(kLoad)) t.byAddress.erase(old);
  s.data.store(data, kStore);
  RestOf(n).capacity = capacity;
  if (data) t.byAddress[data] = n;
}

void Release(Table& t, Slot& s, uint32_t n) {
  unsigned char* old = s.data.load(kLoad);
  SetData(t, s, n, nullptr, 0);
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
  Slot& s = SlotAt(*slot);
  uint32_t generation = RestAt(*slot).lastGeneration % (kGenerations - 1) + 1;
  uint32_t n = NumberOfSlot(generation, *slot);
  {
    Hold hold(s);
    hold.SetFlags(kept);
    if (data) SetData(t, s, n, data, bytes ? bytes : 1);
    RestOf(n).size.store(bytes, kStore);
  }
  s.generation.store(generation, kStore);  // last: the handle is valid once the block is whole
  return HandleOf(n);
}

// Moves the block into new memory of `bytes`, keeping the contents that fit. The block's address
// goes from the old memory to the new without passing through null, which would read as discarded.
bool MoveBlock(Table& t, Slot& s, uint32_t n, SIZE_T bytes) {
  SIZE_T capacity = bytes ? bytes : 1;
  SlotRest& rest = RestOf(n);
  unsigned char* old = s.data.load(kLoad);
  unsigned char* data;
  if (t.moveOnReAlloc || !old) {
    data = Allocate(t, capacity);
    if (!data) return false;
    if (old) {
      SIZE_T size = rest.size.load(kLoad);
      std::memcpy(data, old, size < bytes ? size : bytes);
      std::memset(old, kFreedFill, rest.capacity);
    }
    SetData(t, s, n, data, capacity);
    std::free(old);
    return true;
  }
  if (!MayAllocate(t)) return false;
  data = static_cast<unsigned char*>(std::realloc(old, capacity));
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SetData(t, s, n, data, capacity);
  return true;
}

bool ReShape(Table& t, Slot& s, uint32_t n, SIZE_T bytes, UINT flags, Hold& hold) {
  UINT kept = hold.flags();
  if (flags & GMEM_MODIFY) {
    if (flags & GMEM_MOVEABLE) kept |= GMEM_MOVEABLE;
    hold.SetFlags((kept & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE));
    return true;
  }
  SlotRest& rest = RestOf(n);
  bool movable = kept & GMEM_MOVEABLE;
  if (bytes == 0 && movable && hold.locks() == 0) {  // discards the contents
    Release(t, s, n);
    rest.size.store(0, kStore);
    return true;
  }
  bool mayMove = (movable && hold.locks() == 0) || (flags & GMEM_MOVEABLE);
  SIZE_T oldSize = rest.size.load(kLoad);
  unsigned char* data = s.data.load(kLoad);
  if (!data || bytes > rest.capacity || (mayMove && t.moveOnReAlloc)) {
    if (!mayMove && data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // locked or fixed: only in place
      return false;
    }
    if (!MoveBlock(t, s, n, bytes)) return false;
  }
  if ((flags & GMEM_ZEROINIT) && bytes > oldSize) std::memset(s.data.load(kLoad) + oldSize, 0, bytes - oldSize);
  rest.size.store(bytes, kStore);
  return true;
}

HGLOBAL ReAllocBlock(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Slot* s = Find(handle);
  if (!s) return nullptr;
  Hold hold(*s);
  return ReShape(t, *s, NumberOf(handle), bytes, flags, hold) ? handle : nullptr;
}

// Puts the new count in the state word if it still is `state`. While the process has one thread
// no other can change the word meanwhile (and only this one could start another), so a plain
// store does: the locked compare-exchange is a full barrier that costs as much as the mutex did.
QV_INLINE bool Exchange(Slot& s, uint32_t& state, uint32_t count) {
  if (!__libc_single_threaded) return s.state.compare_exchange_weak(state, count, std::memory_order_acq_rel, kLoad);
  s.state.store(count, kStore);
  return true;
}

// The compare-exchange counts the lock only if no change came between reading the block and it;
// the address read before it is then the block's.
QV_INLINE bool TryLock(HGLOBAL handle, LPVOID& result) {
  result = nullptr;
  Slot* s = Find(handle);
  if (!s) return true;
  for (uint32_t state = s->state.load(kLoad);;) {
    if (state & kHeld) return false;
    unsigned char* data = s->data.load(kLoad);
    if (!data) {
      SetLastError(ERROR_DISCARDED);
      return true;
    }
    result = data;
    if (!(state & kMovable) || (state & kLockCount) == GMEM_LOCKCOUNT) return true;
    if (Exchange(*s, state, state + 1)) return true;
  }
}

QV_INLINE bool TryUnlock(HGLOBAL handle, BOOL& result) {
  result = FALSE;
  Slot* s = Find(handle);
  if (!s) return true;
  for (uint32_t state = s->state.load(kLoad);;) {
    if (state & kHeld) return false;
    if (!(state & kMovable)) {
      result = TRUE;  // a fixed block stays where it is
      return true;
    }
    if ((state & kLockCount) == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return true;
    }
    // Releases what was written through the address to a later move or free of the block.
    if (!Exchange(*s, state, state - 1)) continue;
    result = (state & kLockCount) > 1;
    if (!result) SetLastError(NO_ERROR);
    return true;
  }
}

// The address is taken with the state only if the state word did not change while it was read.
QV_INLINE bool TryFlags(HGLOBAL handle, UINT& result) {
  result = GMEM_INVALID_HANDLE;
  Slot* s = Find(handle);
  if (!s) return true;
  for (;;) {
    uint32_t state = s->state.load(kLoad);
    if (state & kHeld) return false;
    result = (state & kLockCount) | (FlagsOfState(state) & (GMEM_DISCARDABLE | GMEM_DDESHARE));
    if (!s->data.load(kLoad)) result |= GMEM_DISCARDED;
    if (s->state.load(kLoad) == state) return true;
  }
}

QV_INLINE LPVOID LockBlock(HGLOBAL handle) {
  return WithoutTheMutex<LPVOID>([handle](LPVOID& result) { return TryLock(handle, result); });
}

QV_INLINE BOOL UnlockBlock(HGLOBAL handle) {
  return WithoutTheMutex<BOOL>([handle](BOOL& result) { return TryUnlock(handle, result); });
}

QV_INLINE UINT FlagsOf(HGLOBAL handle) {
  return WithoutTheMutex<UINT>([handle](UINT& result) { return TryFlags(handle, result); });
}

// The size is one word, written once per change.
SIZE_T SizeOf(HGLOBAL handle) { return Find(handle) ? RestOf(NumberOf(handle)).size.load(kLoad) : 0; }

HGLOBAL FreeBlock(HGLOBAL handle) {
  if (!handle) return nullptr;
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  Slot* s = Find(handle);
  if (!s) return handle;
  Hold hold(*s);
  Release(t, *s, NumberOf(handle));
  FreeSlot(t, SlotOf(NumberOf(handle)));
  hold.Clear();
  return nullptr;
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
    while (!found && std::fgets(line, sizeof line, meminfo))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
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
// Maps one alignment more than asked and gives back the parts before and after the aligned run.
void* MapAlignedRegion(size_t bytes, size_t alignment) {
  if (bytes > SIZE_MAX - alignment) return nullptr;
  void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t tail = start + bytes + alignment - (aligned + bytes))
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapRegion(void* region, size_t bytes) { munmap(region, bytes); }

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
