#include "text_heap.h"

#include "containers.h"
#include "notify.h"
#include "qvbase.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace richpane {

namespace {

constexpr DWORD kNoFilePlace = 0xFFFFFFFF;

class BlockIndex;

// What the heap keeps beside each descriptor: the block's image, locked once for as long as the
// block holds memory, so that a piece's lock and unlock are no look-ups of the memory handle; and
// the block's place in the heap's index. The first block's entry holds the index.
struct BlockEntry {
  TextHeapBlock block;  // first: a descriptor's address is its entry's
  BYTE* image;          // null while the block holds no memory
  TextHeapBlock* previous;
  uint64_t rank;       // larger nearer the list's head
  WORD filedFree;      // the largest free under which the index files the block
  bool filedInMemory;  // whether the index counts it in memory
  BlockIndex* index;   // the first block's only
};

BlockEntry* EntryOf(TextHeapBlock* block) { return reinterpret_cast<BlockEntry*>(block); }
BYTE* ImageOf(TextHeapBlock* block) { return EntryOf(block)->image; }

bool InMemory(const TextHeapBlock* block) { return block->state == kBlockResident || block->state == kBlockLocked; }

// The block list's order and figures as sorted sets, so that neither the search for a block with
// room nor the choice of the block to swap out walks the list: the list runs by falling rank; the
// first block with room is the highest rank filed under a large enough largest free (a maximum
// tree over the largest free in its 4-byte steps, which chunk sizes always are); the victim is
// the lowest-ranked resident block among those in memory.
static_assert(kHeapBlockSize % 4 == 0);
class BlockIndex {
 public:
  explicit BlockIndex(WORD blockSize) {
    while (leaves_ <= size_t(blockSize / 4)) leaves_ *= 2;
    best_.assign(2 * leaves_, 0);
  }

  // The block, just linked at the list's head, gets the highest rank.
  void ToHead(TextHeapBlock* block) {
    Settle();
    if (EntryOf(block)->rank) Unfile(block);
    EntryOf(block)->rank = ++lastRank_;
    File(block);
  }

  // Files the block anew where its being in memory changed, and where its largest free changed
  // once the next search comes: a piece that grows step by step changes it at every step.
  void Update(TextHeapBlock* block) {
    BlockEntry* e = EntryOf(block);
    if (e->filedInMemory != InMemory(block)) {
      e->filedInMemory = !e->filedInMemory;
      if (e->filedInMemory) inMemory_.insert(e->rank);
      else inMemory_.erase(e->rank);
    }
    if (block == unsettled_) return;
    Settle();
    unsettled_ = block;
  }

  // The block nearest the head whose largest free is at least `need`, null when there is none.
  TextHeapBlock* FirstWithRoom(WORD need) {
    Settle();
    uint64_t rank = 0;
    for (size_t lo = need / 4 + leaves_, hi = 2 * leaves_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) rank = std::max(rank, best_[lo++]);
      if (hi & 1) rank = std::max(rank, best_[--hi]);
    }
    return rank ? byRank_.at(rank) : nullptr;
  }

  // The resident block nearest the tail; the few locked ones are skipped.
  TextHeapBlock* Victim() const {
    for (uint64_t rank : inMemory_)
      if (TextHeapBlock* block = byRank_.at(rank); block->state == kBlockResident) return block;
    return nullptr;
  }

 private:
  void File(TextHeapBlock* block) {
    BlockEntry* e = EntryOf(block);
    e->filedFree = block->largestFree;
    e->filedInMemory = InMemory(block);
    byRank_[e->rank] = block;
    if (e->filedInMemory) inMemory_.insert(e->rank);
    byFree_.insert({WORD(e->filedFree / 4), e->rank});
    Refresh(e->filedFree / 4);
  }

  void Settle() {
    TextHeapBlock* block = std::exchange(unsettled_, nullptr);
    if (!block) return;
    BlockEntry* e = EntryOf(block);
    WORD was = e->filedFree / 4;
    e->filedFree = block->largestFree;
    if (was == e->filedFree / 4) return;
    byFree_.erase({was, e->rank});
    Refresh(was);
    byFree_.insert({WORD(e->filedFree / 4), e->rank});
    Refresh(e->filedFree / 4);
  }

  void Unfile(TextHeapBlock* block) {
    const BlockEntry* e = EntryOf(block);
    byRank_.erase(e->rank);
    inMemory_.erase(e->rank);
    byFree_.erase({WORD(e->filedFree / 4), e->rank});
    Refresh(e->filedFree / 4);
  }

  // The tree's leaf of one step (the highest rank filed there) and the maxima above it.
  void Refresh(size_t step) {
    auto after = byFree_.lower_bound({WORD(step + 1), 0});
    bool any = after != byFree_.begin() && std::prev(after)->first == step;
    size_t at = step + leaves_;
    best_[at] = any ? std::prev(after)->second : 0;
    for (at /= 2; at; at /= 2) {
      uint64_t most = std::max(best_[2 * at], best_[2 * at + 1]);
      if (best_[at] == most) break;  // nor do the maxima above change
      best_[at] = most;
    }
  }

  uint64_t lastRank_ = 0;
  TextHeapBlock* unsettled_ = nullptr;  // its largest free may differ from the one it is filed under
  size_t leaves_ = 1;
  std::vector<uint64_t> best_;
  std::map<uint64_t, TextHeapBlock*> byRank_;
  std::set<uint64_t> inMemory_;
  std::set<std::pair<WORD, uint64_t>> byFree_;
};

BlockIndex* IndexOf(const TextHeap* heap) { return EntryOf(heap->blockTable[0])->index; }
void Refile(const TextHeap* heap, TextHeapBlock* block) { IndexOf(heap)->Update(block); }

// Gives the block `memory` and locks it for as long as the block keeps it; false when it cannot
// be locked (the block then holds nothing).
bool Hold(TextHeapBlock* block, HGLOBAL memory) {
  BYTE* image = static_cast<BYTE*>(GlobalLock(memory));
  block->memory = image ? memory : nullptr;
  EntryOf(block)->image = image;
  return image != nullptr;
}

// Takes the block's memory back from it, unlocked.
HGLOBAL LetGo(TextHeapBlock* block) {
  HGLOBAL memory = block->memory;
  if (EntryOf(block)->image) GlobalUnlock(memory);
  EntryOf(block)->image = nullptr;
  block->memory = nullptr;
  return memory;
}

// Chunk headers lie at any byte offset, so they are read and written through memcpy.
WORD Word(const BYTE* base, WORD offset) {
  WORD w;
  std::memcpy(&w, base + offset, 2);
  return w;
}
void SetWord(BYTE* base, WORD offset, WORD value) { std::memcpy(base + offset, &value, 2); }
WORD NextOf(const BYTE* base, WORD chunk) { return Word(base, chunk); }
WORD SizeOf(const BYTE* base, WORD chunk) { return Word(base, chunk + 2); }
void SetNext(BYTE* base, WORD chunk, WORD next) { SetWord(base, chunk, next); }
void SetSize(BYTE* base, WORD chunk, WORD size) { SetWord(base, chunk + 2, size); }

// Makes `prev`'s link (or the block's first-free offset without a prev) point at `target`.
void Link(TextHeapBlock* block, BYTE* base, WORD prev, WORD target) {
  if (prev == kNoChunk) block->firstFree = target;
  else SetNext(base, prev, target);
}

// Writes a free chunk's header at `at` and links it in after `prev`.
void PlaceFree(TextHeapBlock* block, BYTE* base, WORD prev, WORD at, WORD size, WORD next) {
  SetNext(base, at, next);
  SetSize(base, at, size);
  Link(block, base, prev, at);
}

// The free figures of a wholly free block: one chunk at offset 0.
void SetWhollyFree(const TextHeap* heap, TextHeapBlock* block) {
  block->firstFree = 0;
  block->freeBytes = SHORT(heap->blockSize);
  block->largestFree = heap->blockSize;
}

void ResetImage(TextHeap* heap, TextHeapBlock* block, BYTE* base) {
  SetNext(base, 0, kNoChunk);
  SetSize(base, 0, heap->blockSize);
  SetWhollyFree(heap, block);
}

TextHeapBlock* Descriptor(const TextHeap* heap, TextHandle handle) {
  WORD number = WORD(handle >> 16);
  if (number == 0 || number > heap->blockCount || !heap->blockTable) return nullptr;
  return heap->blockTable[number - 1];
}

bool InFile(const TextHeapBlock* block) {
  return block->state == kBlockSwappedOut || block->state == kBlockInDocumentFile;
}

// Links the block (unlinked, or not yet in the list) in at the head.
void LinkAtHead(TextHeap* heap, TextHeapBlock* block) {
  block->next = heap->blocks;
  if (heap->blocks) EntryOf(heap->blocks)->previous = block;
  EntryOf(block)->previous = nullptr;
  heap->blocks = block;
  IndexOf(heap)->ToHead(block);
}

void MoveToHead(TextHeap* heap, TextHeapBlock* block) {
  if (heap->blocks == block) return;
  TextHeapBlock* before = EntryOf(block)->previous;
  before->next = block->next;
  if (block->next) EntryOf(block->next)->previous = before;
  LinkAtHead(heap, block);
}

// A block's record in its file is its size as a u16 and then its image; it is written and read
// with one call each where a copy can be had, as every swapped block costs those calls.
bool WriteRecord(LONG file, const BYTE* image, WORD size) {
  const UINT bytes = UINT(size) + 2;
  std::unique_ptr<BYTE[]> record(new (std::nothrow) BYTE[bytes]);
  if (!record)
    return _lwrite(file, reinterpret_cast<LPCSTR>(&size), 2) == 2 &&
           _lwrite(file, reinterpret_cast<LPCSTR>(image), size) == size;
  std::memcpy(record.get(), &size, 2);
  std::memcpy(record.get() + 2, image, size);
  return _lwrite(file, reinterpret_cast<LPCSTR>(record.get()), bytes) == bytes;
}

// The size word read back is not used.
bool ReadRecord(LONG file, BYTE* image, WORD size) {
  const UINT bytes = UINT(size) + 2;
  std::unique_ptr<BYTE[]> record(new (std::nothrow) BYTE[bytes]);
  if (!record) {
    WORD ignored;
    return _lread(file, &ignored, 2) == 2 && _lread(file, image, size) == size;
  }
  if (_lread(file, record.get(), bytes) != bytes) return false;
  std::memcpy(image, record.get() + 2, size);
  return true;
}

HGLOBAL SwapOut(TextHeap* heap, TextHeapBlock* block) {
  if (block->fileOffset == kNoFilePlace) {
    block->fileOffset = DWORD(heap->nextSwapOffset);
    heap->nextSwapOffset += heap->blockSize + 2;
  }
  if (heap->swapFile == HFILE_ERROR || _llseek(heap->swapFile, LONG(block->fileOffset), 0) != LONG(block->fileOffset))
    return nullptr;
  const BYTE* image = ImageOf(block);
  if (!image) return nullptr;
  if (!WriteRecord(heap->swapFile, image, heap->blockSize)) {
    NotifyParent(heap->window, IWN_SWAPWRITEERROR, nullptr);
    return nullptr;
  }
  HGLOBAL memory = LetGo(block);
  block->state = kBlockSwappedOut;
  if (heap->residentCount) --heap->residentCount;
  Refile(heap, block);
  return memory;
}

HGLOBAL SwapOutVictim(TextHeap* heap) {
  TextHeapBlock* victim = heap->blockCount ? IndexOf(heap)->Victim() : nullptr;
  return victim ? SwapOut(heap, victim) : nullptr;
}

HGLOBAL BlockMemory(TextHeap* heap) {
  SIZE_T available = heap->lowMemory ? GlobalCompact(0) : SIZE_T(heap->threshold) + 1;
  if (heap->residentCount < kHeapMaxResident && available > heap->threshold) {
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, heap->blockSize)) return memory;
    heap->lowMemory = 1;
    if (heap->residentCount <= 2) {
      NotifyParent(heap->window, IWN_OUTOFMEMORY, nullptr);
      return nullptr;
    }
    return SwapOutVictim(heap);
  }
  if (available >= SIZE_T(heap->threshold) * 2) heap->lowMemory = 0;
  if (HGLOBAL memory = SwapOutVictim(heap)) return memory;
  return GlobalAlloc(GMEM_MOVEABLE, heap->blockSize);
}

bool SwapIn(TextHeap* heap, TextHeapBlock* block) {
  LONG file = block->state == kBlockInDocumentFile ? heap->documentFile : heap->swapFile;
  if (file == HFILE_ERROR || _llseek(file, LONG(block->fileOffset), 0) != LONG(block->fileOffset)) return false;
  if (!ReadRecord(file, ImageOf(block), heap->blockSize)) return false;
  block->state = kBlockResident;
  ++heap->residentCount;
  return true;
}

// A block whose image cannot be read back gives its memory up again and stays in the file, so
// that nothing uses an image that was never read.
bool BringIn(TextHeap* heap, TextHeapBlock* block) {
  HGLOBAL memory = BlockMemory(heap);
  if (!memory) return false;
  if (Hold(block, memory) && SwapIn(heap, block)) {
    Refile(heap, block);
    return true;
  }
  LetGo(block);
  GlobalFree(memory);
  return false;
}

bool Revive(TextHeap* heap, TextHeapBlock* block) {
  HGLOBAL memory = BlockMemory(heap);
  if (!memory || !Hold(block, memory)) {
    if (memory) GlobalFree(memory);
    return false;
  }
  ResetImage(heap, block, ImageOf(block));
  block->state = kBlockResident;
  block->lockCount = 0;
  ++heap->residentCount;
  Refile(heap, block);
  return true;
}

TextHeapBlock* NewBlock(TextHeap* heap) {
  auto* entry = static_cast<BlockEntry*>(HostAlloc(sizeof(BlockEntry)));
  auto** table = static_cast<TextHeapBlock**>(HostAlloc(sizeof(TextHeapBlock*) * (heap->blockCount + 1)));
  BlockIndex* index = entry && table && !heap->blockCount ? new (std::nothrow) BlockIndex(heap->blockSize) : nullptr;
  HGLOBAL memory = entry && table && (index || heap->blockCount) ? BlockMemory(heap) : nullptr;
  TextHeapBlock* block = entry ? &entry->block : nullptr;
  if (!memory || !Hold(block, memory)) {
    if (memory) GlobalFree(memory);
    delete index;
    HostFree(table);
    HostFree(entry);
    return nullptr;
  }
  *block = TextHeapBlock{heap->blocks, memory, kNoFilePlace, 0, WORD(heap->blockCount + 1), 0, 0, 0, kBlockResident};
  entry->previous = nullptr;
  entry->rank = 0;
  entry->index = index;
  ResetImage(heap, block, ImageOf(block));
  if (heap->blockCount) std::memcpy(table, heap->blockTable, sizeof(TextHeapBlock*) * heap->blockCount);
  table[heap->blockCount] = block;
  HostFree(heap->blockTable);
  heap->blockTable = table;
  ++heap->blockCount;
  ++heap->residentCount;
  LinkAtHead(heap, block);
  return block;
}

TextHeapBlock* FindBlock(TextHeap* heap, WORD need) {
  TextHeapBlock* block = heap->blockCount ? IndexOf(heap)->FirstWithRoom(need) : nullptr;
  if (!block) return NewBlock(heap);
  if (InMemory(block)) return block;
  if (InFile(block)) return BringIn(heap, block) ? block : nullptr;
  return Revive(heap, block) ? block : nullptr;
}

// Merges touching free chunks and recomputes the largest free chunk.
void Coalesce(TextHeapBlock* block, BYTE* base) {
  WORD largest = 0;
  for (WORD chunk = block->firstFree; chunk != kNoChunk; chunk = NextOf(base, chunk)) {
    for (WORD next = NextOf(base, chunk); next != kNoChunk && chunk + SizeOf(base, chunk) == next;
         next = NextOf(base, chunk)) {
      SetSize(base, chunk, WORD(SizeOf(base, chunk) + SizeOf(base, next)));
      SetNext(base, chunk, NextOf(base, next));
    }
    largest = std::max(largest, SizeOf(base, chunk));
  }
  block->largestFree = largest;
}

void ReleaseLock(TextHeapBlock* block) {
  if (block->lockCount > 0 && --block->lockCount == 0) block->state = kBlockResident;
}

// Takes the first chunk of at least `need` bytes out of the free list (split when more than
// 4 bytes would be left); answers its offset.
WORD TakeChunk(TextHeapBlock* block, BYTE* base, WORD need) {
  WORD prev = kNoChunk, taken = kNoChunk, takenSize = 0;
  for (WORD chunk = block->firstFree; chunk != kNoChunk && taken == kNoChunk;) {
    WORD size = SizeOf(base, chunk), next = NextOf(base, chunk);
    if (size >= need) {
      taken = chunk;
      takenSize = size;
      if (size > need + 4) {
        PlaceFree(block, base, prev, WORD(chunk + need), WORD(size - need), next);
        SetSize(base, chunk, need);
        block->freeBytes = SHORT(block->freeBytes - need);
      } else {
        Link(block, base, prev, next);
        block->freeBytes = SHORT(block->freeBytes - size);
      }
    } else {
      prev = chunk;
      chunk = next;
    }
  }
  // The list was coalesced and taking merges nothing: only a chunk as large as the largest
  // makes the largest be looked for again.
  if (takenSize >= block->largestFree) Coalesce(block, base);
  return taken;
}

bool ValidSize(const TextHeap* heap, DWORD bytes) { return bytes != 0 && bytes + 4 <= heap->blockSize; }

// A piece with its 4-byte head, in whole 4-byte steps, so that every piece's records (fonts'
// metrics, objects) lie 4-aligned.
WORD ChunkFor(DWORD bytes) { return WORD((bytes + 4 + 3) & ~3u); }

// The free chunks around an allocated one: the last before it and the first after it.
void Neighbours(const TextHeapBlock* block, const BYTE* base, WORD chunk, WORD* prev, WORD* next) {
  *prev = kNoChunk;
  *next = block->firstFree;
  while (*next != kNoChunk && *next < chunk) {
    *prev = *next;
    *next = NextOf(base, *next);
  }
}

// A free chunk just placed or grown at `at`, in a list coalesced but around it, merges with the
// free chunk right after it when they touch; the largest free takes its size into account. What
// coalescing the whole list would do, as nothing else can touch.
void MergeWithNext(TextHeapBlock* block, BYTE* base, WORD at) {
  WORD next = NextOf(base, at);
  if (next != kNoChunk && at + SizeOf(base, at) == next) {
    SetSize(base, at, WORD(SizeOf(base, at) + SizeOf(base, next)));
    SetNext(base, at, NextOf(base, next));
  }
  block->largestFree = std::max(block->largestFree, SizeOf(base, at));
}

// Resizes in place when it can, leaving the free list coalesced and the largest free exact.
bool ResizeInPlace(TextHeapBlock* block, BYTE* base, WORD chunk, WORD need) {
  WORD size = SizeOf(base, chunk), prev, next;
  Neighbours(block, base, chunk, &prev, &next);
  if (need <= size) {
    if (size - need > 4) {
      PlaceFree(block, base, prev, WORD(chunk + need), WORD(size - need), next);
      block->freeBytes = SHORT(block->freeBytes + size - need);
      SetSize(base, chunk, need);
      MergeWithNext(block, base, WORD(chunk + need));
    }
    return true;
  }
  WORD more = WORD(need - size);
  if (next == kNoChunk || next != chunk + size || SizeOf(base, next) < more) return false;
  WORD nextSize = SizeOf(base, next), after = NextOf(base, next);
  if (nextSize - more > 4) {
    // The free chunk moves up; its predecessor's link follows it.
    PlaceFree(block, base, prev, WORD(next + more), WORD(nextSize - more), after);
    SetSize(base, chunk, need);
    block->freeBytes = SHORT(block->freeBytes - more);
  } else {
    Link(block, base, prev, after);
    SetSize(base, chunk, WORD(size + nextSize));
    block->freeBytes = SHORT(block->freeBytes - nextSize);
  }
  // The chunk that shrank or went may have been the largest.
  if (nextSize >= block->largestFree) Coalesce(block, base);
  return true;
}

// Gives the block's memory back when every byte is free; the block keeps its number.
void EmptyIfFree(TextHeap* heap, TextHeapBlock* block) {
  if (block->freeBytes != SHORT(heap->blockSize)) return;
  HGLOBAL memory = LetGo(block);
  if (GlobalFree(memory)) {
    Hold(block, memory);
    return;
  }
  block->state = kBlockEmpty;
  block->lockCount = 0;
  SetWhollyFree(heap, block);
  if (heap->residentCount) --heap->residentCount;
}

}  // namespace

BOOL TextHeapInit(TextHeap* heap, HWND window) {
  *heap = TextHeap{};
  heap->swapFile = HFILE_ERROR;
  heap->documentFile = HFILE_ERROR;
  heap->nextSwapOffset = kSwapFirstOffset;
  heap->threshold = kHeapThreshold;
  heap->blockSize = kHeapBlockSize;
  heap->window = window;
  WCHAR folder[260];
  if (!GetTempPathW(260, folder) || !GetTempFileNameW(folder, u"IW", 0, heap->swapFileName)) return FALSE;
  OFSTRUCTW record{};
  heap->swapFile = OpenFileWide(heap->swapFileName, &record, OF_CREATE | OF_READWRITE);
  if (heap->swapFile == HFILE_ERROR) {
    OpenFileWide(heap->swapFileName, &record, OF_DELETE);  // the name GetTempFileNameW made
    return FALSE;
  }
  _llseek(heap->swapFile, kSwapFirstOffset, 0);
  return TRUE;
}

TextHandle TextHeapAlloc(TextHeap* heap, DWORD bytes) {
  if (!ValidSize(heap, bytes)) return 0;
  WORD need = ChunkFor(bytes);
  TextHeapBlock* block = FindBlock(heap, need);
  BYTE* base = block ? ImageOf(block) : nullptr;
  if (!base) return 0;
  WORD chunk = TakeChunk(block, base, need);
  Refile(heap, block);
  return chunk == kNoChunk ? 0 : (DWORD(block->number) << 16) | DWORD(chunk + 4);
}

TextHandle TextHeapRealloc(TextHeap* heap, TextHandle handle, DWORD bytes) {
  TextHeapBlock* block = Descriptor(heap, handle);
  if (!block || !ValidSize(heap, bytes) || block->state == kBlockEmpty) return 0;
  if (InFile(block) && !BringIn(heap, block)) return 0;
  BYTE* base = ImageOf(block);
  if (!base) return 0;
  ++block->lockCount;
  block->state = kBlockLocked;
  WORD chunk = WORD((handle & 0xFFFF) - 4), size = SizeOf(base, chunk), need = ChunkFor(bytes);
  // A chunk that fits as it is keeps its place; the free list is coalesced already.
  if (need <= size && size - need <= 4) {
    ReleaseLock(block);
    return handle;
  }
  if (ResizeInPlace(block, base, chunk, need)) {
    Refile(heap, block);
    ReleaseLock(block);
    return handle;
  }
  TextHandle moved = TextHeapAlloc(heap, bytes);
  if (moved) {
    std::memcpy(TextHeapLock(heap, moved), base + chunk + 4, size - 4u);
    TextHeapUnlock(heap, moved);
  }
  ReleaseLock(block);
  if (moved) TextHeapFree(heap, handle);
  return moved;
}

// A piece whose block is in the file is brought in and freed, so that its space comes back.
TextHandle TextHeapFree(TextHeap* heap, TextHandle handle) {
  if (handle == 0) return 0;
  TextHeapBlock* block = Descriptor(heap, handle);
  if (!block || block->state == kBlockEmpty) return handle;
  if (InFile(block) && !BringIn(heap, block)) return handle;
  BYTE* base = ImageOf(block);
  if (!base) return handle;
  WORD chunk = WORD((handle & 0xFFFF) - 4), size = SizeOf(base, chunk), prev, next;
  Neighbours(block, base, chunk, &prev, &next);
  PlaceFree(block, base, prev, chunk, size, next);
  block->freeBytes = SHORT(block->freeBytes + size);
  MergeWithNext(block, base, chunk);
  if (prev != kNoChunk && prev + SizeOf(base, prev) == chunk) MergeWithNext(block, base, prev);
  EmptyIfFree(heap, block);
  Refile(heap, block);
  return 0;
}

void* TextHeapLock(TextHeap* heap, TextHandle handle) {
  TextHeapBlock* block = handle ? Descriptor(heap, handle) : nullptr;
  if (!block || block->state == kBlockEmpty) return nullptr;
  if (InFile(block)) {
    if (!BringIn(heap, block)) return nullptr;
    MoveToHead(heap, block);
  }
  BYTE* base = ImageOf(block);
  if (!base) return nullptr;
  ++block->lockCount;
  block->state = kBlockLocked;
  return base + (handle & 0xFFFF);
}

void TextHeapUnlock(TextHeap* heap, TextHandle handle) {
  TextHeapBlock* block = handle ? Descriptor(heap, handle) : nullptr;
  if (block && block->state == kBlockLocked) ReleaseLock(block);
}

BOOL TextHeapFreeAll(TextHeap* heap) {
  if (heap->blockCount) delete IndexOf(heap);
  for (TextHeapBlock* block = heap->blocks; block;) {
    TextHeapBlock* next = block->next;
    if (block->memory) GlobalFree(LetGo(block));
    HostFree(EntryOf(block));
    block = next;
  }
  HostFree(heap->blockTable);
  heap->blocks = nullptr;
  heap->blockTable = nullptr;
  heap->blockCount = 0;
  heap->residentCount = 0;
  heap->freeAllMark = 0;
  if (heap->workMemory) heap->workMemory = GlobalFree(heap->workMemory);
  if (heap->documentFile != HFILE_ERROR) _lclose(heap->documentFile);
  heap->documentFile = HFILE_ERROR;
  if (heap->swapFile == HFILE_ERROR) return TRUE;
  _lclose(heap->swapFile);
  heap->swapFile = HFILE_ERROR;
  OFSTRUCTW record{};
  return OpenFileWide(heap->swapFileName, &record, OF_DELETE) >= 0;
}

BOOL TextHeapLoadDocumentBlocks(TextHeap* heap) {
  // Six 32-bit words, as the record sort takes them: file offset, state, memory, descriptor.
  struct Place {
    DWORD fileOffset;
    DWORD state;
    DWORD memory[2];
    DWORD block[2];
  };
  static_assert(sizeof(Place) == 24);
  HGLOBAL work = GlobalAlloc(GMEM_MOVEABLE, sizeof(Place) * std::max<WORD>(heap->blockCount, 1));
  auto* places = work ? static_cast<Place*>(GlobalLock(work)) : nullptr;
  if (!places) {
    if (work) GlobalFree(work);
    return FALSE;
  }
  size_t count = 0;
  for (TextHeapBlock* block = heap->blocks; block; block = block->next) {
    if (block->fileOffset == kNoFilePlace) {
      block->fileOffset = DWORD(heap->nextSwapOffset);
      heap->nextSwapOffset += heap->blockSize + 2;
    }
    Place& place = places[count++];
    place = Place{block->fileOffset, block->state, {}, {}};
    std::memcpy(place.memory, &block->memory, sizeof(block->memory));
    std::memcpy(place.block, &block, sizeof(block));
  }
  SortBlockRecords(&places[0].fileOffset, count);
  for (size_t i = 0; i < count; ++i) {
    TextHeapBlock* block;
    std::memcpy(&block, places[i].block, sizeof(block));
    if (block->state != kBlockInDocumentFile) continue;
    TextHandle any = DWORD(block->number) << 16;
    if (TextHeapLock(heap, any)) TextHeapUnlock(heap, any);
  }
  GlobalUnlock(work);
  GlobalFree(work);
  return TRUE;
}

void* AllocSmallBlock(void*, DWORD, DWORD bytes) { return bytes <= 0xFFFF ? HostAlloc(bytes) : nullptr; }

void* ReallocSmallBlock(void*, void* block, DWORD bytes, DWORD) {
  return bytes <= 0xFFFF ? HostRealloc(block, bytes) : nullptr;
}

}  // namespace richpane
