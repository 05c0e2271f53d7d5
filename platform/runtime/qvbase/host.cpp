// The host allocator and the memory pools.
#include "qvbase.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

std::atomic<long> liveBlocks{0};
std::atomic<long> livePools{0};

struct Injection {
  std::mutex lock;
  std::atomic<bool> armed{false};  // read without the lock by every allocation
  unsigned long after = 0, count = 0;
};

Injection& TheInjection() {
  static Injection i;
  return i;
}

bool InjectedFailure() {
  Injection& i = TheInjection();
  if (!i.armed.load(std::memory_order_acquire)) return false;
  std::lock_guard guard(i.lock);
  if (i.count == 0) return false;
  if (i.after > 0) {
    --i.after;
    return false;
  }
  --i.count;
  i.armed = i.count > 0;
  return true;
}

// ---- pools

struct alignas(alignof(std::max_align_t)) BlockHeader {
  UINT64 tag;
  SIZE_T size;
};

// The blocks of a pool: an open-addressing set of their addresses, so that a block is added,
// found and removed without an allocation of its own.
class BlockSet {
 public:
  ~BlockSet() { std::free(slots_); }
  bool contains(BlockHeader* block) const { return slots_ && slots_[find(block)] == block; }
  // Room for one more block, so that `insert` cannot fail; false when memory is short.
  bool reserve() { return (used_ + 1) * 2 <= capacity_ || rehash(std::max<size_t>(16, (count_ + 1) * 4)); }
  void insert(BlockHeader* block) {
    size_t at = start(block), reuse = capacity_;
    for (; slots_[at]; at = next(at)) {
      if (slots_[at] == block) return;
      if (slots_[at] == removed() && reuse == capacity_) reuse = at;
    }
    if (reuse == capacity_) {
      reuse = at;
      ++used_;
    }
    slots_[reuse] = block;
    ++count_;
  }
  void erase(BlockHeader* block) {
    if (!slots_) return;
    size_t at = find(block);
    if (slots_[at] != block) return;
    slots_[at] = removed();
    --count_;
  }
  // Removes every block `condition` holds for and passes it to `release`.
  template <typename Condition, typename Release>
  void eraseIf(Condition condition, Release release) {
    for (size_t at = 0; at < capacity_; ++at)
      if (BlockHeader* block = slots_[at]; block && block != removed() && condition(block)) {
        slots_[at] = removed();
        --count_;
        release(block);
      }
  }

 private:
  // A freed slot that searches walk past; never a block's address (blocks are aligned).
  static BlockHeader* removed() { return reinterpret_cast<BlockHeader*>(uintptr_t(1)); }
  size_t start(BlockHeader* block) const {
    return size_t((uintptr_t(block) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (capacity_ - 1);
  }
  size_t next(size_t at) const { return (at + 1) & (capacity_ - 1); }
  // The slot holding `block`, else the empty slot that ends its search.
  size_t find(BlockHeader* block) const {
    size_t at = start(block);
    while (slots_[at] && slots_[at] != block) at = next(at);
    return at;
  }
  bool rehash(size_t wanted) {
    size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    auto** slots = static_cast<BlockHeader**>(std::calloc(capacity, sizeof(BlockHeader*)));
    if (!slots) return false;
    BlockHeader** old = slots_;
    size_t oldCapacity = capacity_;
    slots_ = slots, capacity_ = capacity, used_ = count_;
    for (size_t at = 0; at < oldCapacity; ++at)
      if (BlockHeader* block = old[at]; block && block != removed()) {
        size_t to = start(block);
        while (slots_[to]) to = next(to);
        slots_[to] = block;
      }
    std::free(old);
    return true;
  }
  BlockHeader** slots_ = nullptr;
  size_t capacity_ = 0, count_ = 0, used_ = 0;  // used_: slots holding a block or a freed mark
};

// A pool knows its blocks, so that a stale or foreign block is refused without reading it.
struct Pool {
  std::mutex lock;
  BlockSet blocks;
  UINT64 lastTag = 0;
};

struct PoolSet {
  std::mutex lock;
  std::unordered_set<Pool*> live;
  std::atomic<unsigned long> destroyed{0};  // pools destroyed so far
};

PoolSet& Pools() {
  static PoolSet set;
  return set;
}

// The thread's last pool found live, valid while no pool has been destroyed since.
struct LastPool {
  const void* handle = nullptr;
  unsigned long destroyed = 0;
};
thread_local LastPool lastPool;

Pool* LivePool(HANDLE handle) {
  PoolSet& set = Pools();
  auto* pool = static_cast<Pool*>(handle);
  unsigned long destroyed = set.destroyed.load(std::memory_order_acquire);
  if (handle && lastPool.handle == handle && lastPool.destroyed == destroyed) return pool;
  std::lock_guard guard(set.lock);
  if (!set.live.count(pool)) return nullptr;
  lastPool = {handle, set.destroyed.load(std::memory_order_relaxed)};
  return pool;
}

BlockHeader* HeaderOf(Pool* pool, void* block) {
  if (!block) return nullptr;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  return pool->blocks.contains(header) ? header : nullptr;
}

}  // namespace

namespace qv::host {

long LiveAllocations() { return liveBlocks.load(); }
long LivePools() { return livePools.load(); }

void FailAllocations(unsigned long after, unsigned long count) {
  Injection& i = TheInjection();
  std::lock_guard guard(i.lock);
  i.after = after;
  i.count = count;
  i.armed = count > 0;
}

}  // namespace qv::host

extern "C" {

void* WINAPI HostAlloc(SIZE_T size) {
  if (InjectedFailure()) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block) ++liveBlocks;
  return block;
}

void* WINAPI HostRealloc(void* block, SIZE_T size) {
  if (!block) return HostAlloc(size);
  if (InjectedFailure()) return nullptr;
  return std::realloc(block, size ? size : 1);
}

void WINAPI HostFree(void* block) {
  if (!block) return;
  std::free(block);
  --liveBlocks;
}

HANDLE WINAPI HostHeapCreate(DWORD) {
  if (InjectedFailure()) return nullptr;
  auto* pool = new (std::nothrow) Pool;
  if (!pool) return nullptr;
  PoolSet& set = Pools();
  std::lock_guard guard(set.lock);
  set.live.insert(pool);
  ++livePools;
  return pool;
}

UINT64 WINAPI HeapTagCreate(HANDLE handle) {
  Pool* pool = LivePool(handle);
  if (!pool) return 0;
  std::lock_guard guard(pool->lock);
  return ++pool->lastTag;
}

void* WINAPI HeapAllocIn(HANDLE handle, UINT64 tag, SIZE_T size) {
  Pool* pool = LivePool(handle);
  if (!pool || size > SIZE_MAX - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
  if (!block) return nullptr;
  block->tag = tag;
  block->size = size;
  std::lock_guard guard(pool->lock);
  if (!pool->blocks.reserve()) {
    std::free(block);
    return nullptr;
  }
  pool->blocks.insert(block);
  return block + 1;
}

void* WINAPI HeapReallocIn(HANDLE handle, void* data, SIZE_T size) {
  Pool* pool = LivePool(handle);
  if (!pool) return nullptr;
  if (!data) return HeapAllocIn(handle, 0, size);
  if (size > SIZE_MAX - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  std::lock_guard guard(pool->lock);
  BlockHeader* block = HeaderOf(pool, data);
  if (!block || !pool->blocks.reserve()) return nullptr;
  SIZE_T oldSize = block->size;
  // Out of the set before realloc, which ends the old pointer's life; back in when it fails.
  pool->blocks.erase(block);
  auto* moved = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (!moved) {
    pool->blocks.insert(block);
    return nullptr;
  }
  pool->blocks.insert(moved);
  if (size > oldSize) std::memset(reinterpret_cast<char*>(moved + 1) + oldSize, 0, size - oldSize);
  moved->size = size;
  return moved + 1;
}

WCHAR* WINAPI HeapStrDup(HANDLE pool, UINT64 tag, const WCHAR* text) {
  if (!text) return nullptr;
  size_t bytes = (qv::text::Length(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(HeapAllocIn(pool, tag, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

BOOL WINAPI HeapFreeIn(HANDLE handle, void* data) {
  Pool* pool = LivePool(handle);
  if (!pool) return FALSE;
  std::lock_guard guard(pool->lock);
  BlockHeader* block = HeaderOf(pool, data);
  if (!block) return FALSE;
  pool->blocks.erase(block);
  std::free(block);
  return TRUE;
}

BOOL WINAPI HeapTagFree(HANDLE handle, UINT64 tag) {
  Pool* pool = LivePool(handle);
  if (!pool) return FALSE;
  std::lock_guard guard(pool->lock);
  pool->blocks.eraseIf([&](BlockHeader* block) { return block->tag == tag; },
                       [](BlockHeader* block) { std::free(block); });
  return TRUE;
}

BOOL WINAPI HostHeapDestroy(HANDLE handle) {
  Pool* pool = nullptr;
  {
    PoolSet& set = Pools();
    std::lock_guard guard(set.lock);
    auto it = set.live.find(static_cast<Pool*>(handle));
    if (it == set.live.end()) return FALSE;
    pool = *it;
    set.live.erase(it);
    ++set.destroyed;
    --livePools;
  }
  pool->blocks.eraseIf([](BlockHeader*) { return true; }, [](BlockHeader* block) { std::free(block); });
  delete pool;
  return TRUE;
}

}  // extern "C"
