/*
 * Provides growable arrays in movable global memory, a pooled linked list of object pointers, and
 * helpers for 64-bit totals, text output, record sorting and block copies. An array insert first
 * makes room through GrowFor, then locks the block, shifts and copies, so element addresses hold
 * only while the block is locked. The list takes its nodes from blocks chained on the list and
 * recycles them through a free chain. Neither collection owns what its elements point to.
 */
#include "containers.h"

#include "qvbase.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// The key width of an array's flags, 0 when elements compare whole.
size_t KeyWidth(WORD flags) {
  // The narrowest key flag wins when several are set.
  if (flags & kArrayKey8) return 1;
  if (flags & kArrayKey16) return 2;
  if (flags & kArrayKey32) return 4;
  return 0;
}

// The key sits at the start of the element and is copied out with memcpy, so elements need no
// alignment. Widths other than 1 and 2 read four bytes.
DWORD KeyOf(const BYTE* element, size_t width) {
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  switch (width) {
    case 1: std::memcpy(&b, element, 1); return b;
    case 2: std::memcpy(&w, element, 2); return w;
    default: std::memcpy(&d, element, 4); return d;
  }
}

// First index whose key is not below the key (ordered insert puts a new element before equals).
WORD OrderedPosition(const GlobalArray* array, const BYTE* elements, const void* element) {
  // The scan is linear and expects the elements to be in order already: with keys 2, 5, 5, 9 a new
  // 5 gets position 1.
  size_t width = KeyWidth(array->flags);
  DWORD key = KeyOf(static_cast<const BYTE*>(element), width);
  WORD i = 0;
  while (i < array->count && KeyOf(elements + size_t(i) * array->elementSize, width) < key) ++i;
  return i;
}

// Makes room for one more element, allocating the block on first use or after the last element was
// removed. Capacity counts elements, not bytes. On failure the old block and capacity stay as they
// were.
bool GrowFor(GlobalArray* array) {
  if (!array->block) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size_t(array->elementSize) * array->growthStep);
    if (!block) return false;
    array->block = block;
    array->capacity = array->growthStep;
    return true;
  }
  // Growth starts while one element is still free: with capacity 4 and step 4, the insert at count
  // 3 already enlarges the block to 8.
  if (DWORD(array->count) + 1 < array->capacity) return true;
  DWORD capacity = array->capacity + array->growthStep;
  if (!GlobalReAlloc(array->block, size_t(array->elementSize) * capacity, GMEM_MOVEABLE)) return false;
  array->capacity = capacity;
  return true;
}

}  // namespace

WORD GlobalArrayInsert(GlobalArray* array, const void* element) {
  if (!GrowFor(array)) return kArrayFailed;
  BYTE* elements = static_cast<BYTE*>(GlobalLock(array->block));
  if (!elements) return kArrayFailed;
  // An ordered flag without a key flag gives nothing to compare, so the element is appended.
  WORD position = (array->flags & (kArrayOrdered | kArrayOrdered2)) && KeyWidth(array->flags)
                      ? OrderedPosition(array, elements, element)
                      : array->count;
  size_t size = array->elementSize;
  // The tail moves up before the copy; memmove is needed because source and target overlap.
  std::memmove(elements + (position + 1) * size, elements + position * size, (array->count - position) * size);
  std::memcpy(elements + position * size, element, size);
  ++array->count;
  GlobalUnlock(array->block);
  return position;
}

// Passes the address of the four-byte value, so the element size must not exceed 4.
WORD GlobalArrayInsertInt(GlobalArray* array, DWORD value) { return GlobalArrayInsert(array, &value); }

// Closes the gap by moving the tail down one element. The array must hold at least one element,
// and the indexes of all later elements drop by one.
WORD GlobalArrayRemoveAt(GlobalArray* array, WORD index) {
  if (index + 1 < array->count) {
    if (BYTE* elements = static_cast<BYTE*>(GlobalLock(array->block))) {
      size_t size = array->elementSize;
      std::memmove(elements + index * size, elements + (index + 1) * size, (array->count - index - 1) * size);
      GlobalUnlock(array->block);
    }
  }
  bool last = array->count == 1;
  --array->count;
  // An emptied array keeps no block; the next insert allocates a fresh one in GrowFor.
  if (last) {
    GlobalFree(array->block);
    array->block = nullptr;
  }
  return index;
}

// Compares the key alone when the array has one, so the probe may then be just a key; otherwise it
// must be a whole element. The first match wins, and an ordered array is searched from the start
// like any other.
WORD GlobalArrayFind(const GlobalArray* array, const void* probe) {
  if (!array->block || array->count == 0) return kArrayFailed;
  const BYTE* elements = static_cast<const BYTE*>(GlobalLock(array->block));
  if (!elements) return kArrayFailed;
  size_t width = KeyWidth(array->flags);
  WORD found = kArrayFailed;
  for (WORD i = 0; i < array->count && found == kArrayFailed; ++i) {
    const BYTE* element = elements + size_t(i) * array->elementSize;
    bool equal = width ? KeyOf(element, width) == KeyOf(static_cast<const BYTE*>(probe), width)
                       : std::memcmp(element, probe, array->elementSize) == 0;
    if (equal) found = i;
  }
  GlobalUnlock(array->block);
  return found;
}

void GlobalArrayInitIntArray(GlobalArray* array) {
  *array = GlobalArray{};
  array->elementSize = 4;
  array->flags = kArrayKey32;
  // With a step of 1 the block is enlarged by a single element at a time.
  array->growthStep = 1;
  array->capacity = 1;
  array->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 4);
}

void GlobalArrayRelease(GlobalArray* array) {
  if (array->block) {
    // Each counted lock is undone before the block is freed, so pointers obtained earlier are
    // invalid from here on.
    for (; array->lockCount > 0; --array->lockCount) GlobalUnlock(array->block);
    GlobalFree(array->block);
  }
  array->block = nullptr;
  array->locked = nullptr;
  array->count = 0;
}

void* GlobalOperatorNew(size_t bytes) { return HostAlloc(bytes); }
void GlobalOperatorDelete(void* pointer) { HostFree(pointer); }

// Bit 0 of the flags also gives the memory back; without it the object is torn down in place and
// the caller keeps the storage.
void FObject::Destroy(unsigned flags) {
  this->FObject::~FObject();  // this class's own part: slot 0 is the interface's destroy
  if (flags & 1) GlobalOperatorDelete(this);
}

void FObList::Destroy(unsigned flags) {
  // The destructor is defaulted and releases no node blocks, so they have to go first.
  RemoveAll();
  this->FObList::~FObList();
  if (flags & 1) GlobalOperatorDelete(this);
}

namespace {
// Stands in front of each block of nodes and chains the blocks, so that RemoveAll can free them
// without walking the nodes.
struct NodeBlockHeader {
  NodeBlockHeader* next;
  DWORD count;
  DWORD zero;
};
static_assert(sizeof(NodeBlockHeader) == 16);
}  // namespace

// Drops all nodes by freeing their blocks; the objects are not destroyed. The list is empty
// afterwards and can be filled again.
void FObList::RemoveAll() {
  head_ = tail_ = free_ = nullptr;
  count_ = 0;
  for (auto* block = static_cast<NodeBlockHeader*>(blocks_); block;) {
    // The link is read before the block holding it is freed.
    NodeBlockHeader* next = block->next;
    HostFree(block);
    block = next;
  }
  blocks_ = nullptr;
}

// Takes a node from the free chain, adding a block when the chain is empty. The node is already
// counted but linked only forward; the caller must set its object and the neighbouring links. A
// block size of zero or less yields null.
FObNode* FObList::NewNode(FObNode* next) {
  if (!free_) {
    if (nodesPerBlock_ <= 0) return nullptr;
    auto* block = static_cast<NodeBlockHeader*>(HostAlloc(sizeof(NodeBlockHeader) + sizeof(FObNode) * nodesPerBlock_));
    if (!block) return nullptr;
    *block = {static_cast<NodeBlockHeader*>(blocks_), DWORD(nodesPerBlock_), 0};
    blocks_ = block;
    auto* nodes = reinterpret_cast<FObNode*>(block + 1);
    // Chained from the back, so nodes are handed out in ascending address order.
    for (LONG i = nodesPerBlock_ - 1; i >= 0; --i) {
      nodes[i].next = free_;
      free_ = &nodes[i];
    }
  }
  FObNode* node = free_;
  free_ = node->next;
  node->next = next;
  node->previous = nullptr;
  node->object = nullptr;
  ++count_;
  return node;
}

bool FObList::AddHead(FObject* object) {
  FObNode* node = NewNode(head_);
  if (!node) return false;
  node->object = object;
  if (head_) head_->previous = node;
  head_ = node;
  if (!tail_) tail_ = node;
  return true;
}

FObject* FObList::RemoveTail() {
  FObNode* node = tail_;
  if (!node) return nullptr;
  tail_ = node->previous;
  if (tail_) tail_->next = nullptr;
  else head_ = nullptr;
  // Recycling overwrites only the next link, so the object can still be read for the return.
  node->next = free_;
  free_ = node;
  --count_;
  return node->object;
}

// A negative index ends the walk at once and answers the head.
FObject* FObList::At(LONG index) const {
  FObNode* node = head_;
  while (node && index-- > 0) node = node->next;
  return node ? node->object : nullptr;
}

FObject* FObList::RemoveHead() {
  FObNode* node = head_;
  if (!node) return nullptr;
  head_ = node->next;
  if (head_) head_->previous = nullptr;
  else tail_ = nullptr;
  node->next = free_;
  free_ = node;
  --count_;
  return node->object;
}

// The value is sign-extended first, so a negative one borrows from the high half: -1 added to low
// 0, high 1 gives low 0xFFFFFFFF, high 0. The total is complete before anything is stored, so
// destination and source may be the same pair, as in AddToCharTotal.
DWORD* Add64(DWORD* destination, LONG value, const DWORD* source) {
  UINT64 total = (UINT64(source[1]) << 32 | source[0]) + UINT64(INT64(value));
  destination[0] = DWORD(total);
  destination[1] = DWORD(total >> 32);
  return destination;
}

void AddToCharTotal(DWORD* pair, LONG value) { Add64(pair, value, pair); }

BOOL WriteTextChunk(HANDLE pool, UINT64 poolTag, HFILE file, const WCHAR* text, INT count, INT textCode) {
  if (count <= 0) return FALSE;
  // Two bytes per character plus room for the terminator; the source text itself need not be
  // terminated.
  auto* copy = static_cast<WCHAR*>(HeapAllocIn(pool, poolTag, size_t(count) * 2 + 4));
  if (!copy) return FALSE;
  std::memcpy(copy, text, size_t(count) * 2);
  copy[count] = 0;
  DWORD state = 0;
  BOOL written = WriteFileText(pool, file, copy, count, &state, 0, textCode);
  HeapFreeIn(pool, copy);
  return written;
}

namespace {

// A record is six DWORDs, 24 bytes, and its first DWORD is the sort key.
constexpr size_t kRecordWords = 6;

DWORD Key(const DWORD* records, ptrdiff_t i) { return records[i * kRecordWords]; }

// Swapping a record with itself is skipped because swap_ranges does not allow overlapping ranges.
void SwapRecords(DWORD* records, ptrdiff_t a, ptrdiff_t b) {
  if (a != b)
    std::swap_ranges(records + a * kRecordWords, records + (a + 1) * kRecordWords, records + b * kRecordWords);
}

void InsertionSort(DWORD* records, ptrdiff_t first, ptrdiff_t last) {
  for (ptrdiff_t i = first + 1; i <= last; ++i)
    for (ptrdiff_t j = i; j > first && Key(records, j - 1) > Key(records, j); --j) SwapRecords(records, j - 1, j);
}

// Median of three into the first place (the second and the last then bound the scans), then a
// partition around it; answers the pivot's final place.
ptrdiff_t Partition(DWORD* records, ptrdiff_t first, ptrdiff_t last) {
  // The middle record becomes the candidate pivot, which keeps already sorted input from splitting
  // badly.
  SwapRecords(records, first, first + (last - first) / 2);
  if (Key(records, first + 1) > Key(records, last)) SwapRecords(records, first + 1, last);
  if (Key(records, first) > Key(records, last)) SwapRecords(records, first, last);
  if (Key(records, first + 1) > Key(records, first)) SwapRecords(records, first + 1, first);
  DWORD pivot = Key(records, first);
  ptrdiff_t up = first + 1, down = last;
  for (;;) {
    // Both scans step before they compare and stop on equal keys, so neither can run past its
    // bound and runs of equal keys are split evenly.
    do ++up;
    while (Key(records, up) < pivot);
    do --down;
    while (Key(records, down) > pivot);
    if (down < up) break;
    SwapRecords(records, up, down);
  }
  // The record at down is not above the pivot, so it may go to the first place.
  SwapRecords(records, first, down);
  return down;
}

}  // namespace

// Sorts ascending by unsigned key, in place and without recursion. Records with equal keys may
// change their order. A count of 0 gives the range 0 to -1 and returns at once.
void SortBlockRecords(DWORD* records, size_t count) {
  struct Range {
    ptrdiff_t first, last;
  };
  Range stack[20];  // the larger part waits, so the stack holds at most log2(count) ranges
  size_t depth = 0;
  Range range{0, ptrdiff_t(count) - 1};
  for (;;) {
    // Ranges of up to seven records are left to the insertion sort.
    while (range.last - range.first + 1 > 7) {
      ptrdiff_t pivot = Partition(records, range.first, range.last);
      Range lower{range.first, pivot - 1}, upper{pivot + 1, range.last};
      bool lowerSmaller = pivot - range.first < range.last - pivot;
      // With a pivot at 3 in the range 0 to 9, the part 4 to 9 waits and 0 to 2 is handled next.
      stack[depth++] = lowerSmaller ? upper : lower;
      range = lowerSmaller ? lower : upper;
    }
    if (range.last > range.first) InsertionSort(records, range.first, range.last);
    if (depth == 0) return;
    range = stack[--depth];
  }
}

// The two 32-byte areas must not overlap.
void SwapBytes32(void* a, void* b) {
  std::swap_ranges(static_cast<BYTE*>(a), static_cast<BYTE*>(a) + 32, static_cast<BYTE*>(b));
}

// The copy is a new movable block that the caller must free; null means the source could not be
// locked or memory ran out. GlobalSize may exceed the size once requested, and the whole of it is
// copied.
HGLOBAL DuplicateGlobalBlock(HGLOBAL block) {
  const void* source = GlobalLock(block);
  if (!source) return nullptr;
  SIZE_T size = GlobalSize(block);
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (void* target = copy ? GlobalLock(copy) : nullptr) {
    std::memcpy(target, source, size);
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(block);
  return copy;
}

}  // namespace richpane
