// The host allocator and the memory pools.
#include "qvbase.h"

#include <atomic>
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
  unsigned long after = 0, count = 0;
};

Injection& TheInjection() {
  static Injection i;
  return i;
}

bool InjectedFailure() {
  Injection& i = TheInjection();
  std::lock_guard guard(i.lock);
  if (i.count == 0) return false;
  if (i.after > 0) {
    --i.after;
    return false;
  }
  --i.count;
  return true;
}

// ---- pools

struct alignas(alignof(std::max_align_t)) BlockHeader {
  UINT64 tag;
  SIZE_T size;
};

// A pool knows its blocks, so that a stale or foreign block is refused without reading it.
struct Pool {
  std::mutex lock;
  std::unordered_set<BlockHeader*> blocks;
  UINT64 lastTag = 0;
};

struct PoolSet {
  std::mutex lock;
  std::unordered_set<Pool*> live;
};

PoolSet& Pools() {
  static PoolSet set;
  return set;
}

Pool* LivePool(HANDLE handle) {
  PoolSet& set = Pools();
  std::lock_guard guard(set.lock);
  auto* pool = static_cast<Pool*>(handle);
  return set.live.count(pool) ? pool : nullptr;
}

BlockHeader* HeaderOf(Pool* pool, void* block) {
  if (!block) return nullptr;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  return pool->blocks.count(header) ? header : nullptr;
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
  if (!block) return nullptr;
  SIZE_T oldSize = block->size;
  auto* moved = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (!moved) return nullptr;
  pool->blocks.erase(block);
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
  std::erase_if(pool->blocks, [&](BlockHeader* block) {
    if (block->tag != tag) return false;
    std::free(block);
    return true;
  });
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
    --livePools;
  }
  for (BlockHeader* block : pool->blocks) std::free(block);
  delete pool;
  return TRUE;
}

}  // extern "C"
