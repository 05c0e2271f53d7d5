/*
 * Holds the memory and the building blocks of JSON documents. A document's pool hands out blocks
 * from chunks, large chunks are carved from mapped regions, and freed regions wait in a per-thread
 * list for the next document. Values are small headers whose long texts, members and elements live
 * in the pool, so they are copied and moved without touching their contents and last only as long
 * as the pool. The string buffer gathers a text of unknown length before it is copied to the pool,
 * and builder and containers assemble new trees from the same pieces.
 */
#include "json_model.h"

#include "win32/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace deployconf {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// ---- pool

namespace {

// Released regions, kept for the thread's next document up to 64 MB (what the C heap keeps at its
// top after large frees): one manifest parsed and written after another then writes pages already
// faulted in, instead of the memory going back to the system when a document goes and being
// faulted in again for the next one.
class KeptRegions {
 public:
  static constexpr size_t kLimit = size_t(64) << 20;
  ~KeptRegions() {
    FreeAll();
    alive_ = false;  // a pool released later in the thread's exit unmaps its regions
  }
  // A kept region of at least `bytes`, emptied; null when there is none.
  JsonRegion* Take(size_t bytes) {
    // First fit, not best fit. Walking the links instead of the regions lets a match be unlinked
    // without tracking its predecessor.
    for (JsonRegion** link = &head_; *link; link = &(*link)->next) {
      JsonRegion* region = *link;
      if (region->size >= bytes) {
        *link = region->next;
        kept_ -= region->size;
        // Only the fill mark goes back to just after the header; the old bytes stay, so blocks
        // from a reused region are not zeroed.
        region->used = sizeof(JsonRegion);
        region->next = nullptr;
        return region;
      }
    }
    return nullptr;
  }
  // Keeps the region, or unmaps it when the kept ones would pass the limit.
  void Release(JsonRegion* region) {
    if (alive_ && kept_ + region->size <= kLimit) {
      region->next = head_;
      head_ = region;
      kept_ += region->size;
    } else {
      qv::memory::UnmapRegion(region, region->size);
    }
  }
  void FreeAll() {
    while (JsonRegion* region = head_) {
      head_ = region->next;
      qv::memory::UnmapRegion(region, region->size);
    }
    // Resetting the total with the list lets the thread go on keeping regions after an explicit
    // FreeAll.
    kept_ = 0;
  }

 private:
  JsonRegion* head_ = nullptr;
  size_t kept_ = 0;
  bool alive_ = true;
};

// One list per thread, so no lock is needed; a region joins the list of the thread that releases
// it.
thread_local KeptRegions keptRegions;

// A fresh mapping of `bytes` (a multiple of 2 MB) aligned to 2 MB, with huge pages asked for.
JsonRegion* MapRegion(size_t bytes) {
  void* mapped = qv::memory::MapAlignedRegion(bytes, kHugePage);
  if (!mapped) throw std::bad_alloc();
  auto* region = static_cast<JsonRegion*>(mapped);
  *region = {bytes, sizeof(JsonRegion), nullptr};
  return region;
}

}  // namespace

// Affects the calling thread's kept regions only; regions still used by a pool are not in the
// list.
void JsonPoolAllocator::FreeKeptRegions() { keptRegions.FreeAll(); }

static size_t RegionBytes(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// Blocks are carved 16-byte aligned from the newest region; a new one is twice the size of the one
// before it (2 MB, 4 MB, ... up to 32 MB), or as large as the block needs.
void* JsonPoolAllocator::RegionBlock(size_t bytes) {
  bytes = RegionBytes(bytes);
  JsonRegion* region = regions_;
  // Only the newest region is tried. What is left in an older one is not used again until the pool
  // is freed.
  if (!region || region->size - region->used < bytes) {
    // Rounds block and header up to whole 2 MB units: a 3 MB block needs a region of 4 MB.
    const size_t least = (bytes + sizeof(JsonRegion) + kHugePage - 1) & ~(kHugePage - 1);
    const size_t wanted = region ? std::min<size_t>(region->size * 2, size_t(32) << 20) : kHugePage;
    // A kept region need only hold this block, so it may be smaller than the doubled size; the
    // next doubling then starts from its size.
    region = keptRegions.Take(least);
    if (!region) region = MapRegion(std::max(least, wanted));
    region->next = regions_;
    regions_ = region;
  }
  void* block = reinterpret_cast<unsigned char*>(region) + region->used;
  region->used += bytes;
  return block;
}

// Grows a chunk in place when it is the last block carved from the newest region and the region
// has room. Otherwise it changes nothing and returns false. The chunk's free count is left alone:
// Grow calls this with free at 0, so the added bytes count as used.
bool JsonPoolAllocator::ExtendInRegion(JsonChunk* chunk, size_t capacity) {
  JsonRegion* region = regions_;
  if (!region || !region->Holds(chunk)) return false;
  auto* base = reinterpret_cast<unsigned char*>(region);
  const size_t start = size_t(reinterpret_cast<unsigned char*>(chunk) - base);
  const size_t end = start + RegionBytes(sizeof(JsonChunk) + chunk->capacity);
  const size_t grown = start + RegionBytes(sizeof(JsonChunk) + capacity);
  // If the chunk's rounded end is not the fill mark, another block follows it and growing would
  // overwrite that block.
  if (end != region->used || grown > region->size) return false;
  region->used = grown;
  chunk->capacity = capacity;
  return true;
}

// Takes a chunk from one of three places: the one embedded in the pool, a region for large
// capacities, or malloc. FreeAll has to tell them apart again, as only the last may go to free.
JsonChunk* JsonPoolAllocator::NewChunk(size_t capacity) {
  JsonChunk* chunk = nullptr;
  if (capacity == kChunkSize && !firstInUse_) {
    chunk = &first_.header;
    firstInUse_ = true;
  } else if (capacity >= kRegionChunk) {
    chunk = static_cast<JsonChunk*>(RegionBlock(sizeof(JsonChunk) + capacity));
  } else if (!(chunk = static_cast<JsonChunk*>(std::malloc(sizeof(JsonChunk) + capacity)))) {
    throw std::bad_alloc();
  }
  chunk->capacity = capacity;
  chunk->free = capacity;
  // New chunks go to the front; the list ends at the empty_ sentinel, not at null.
  chunk->next = chunks_;
  chunks_ = chunk;
  return chunk;
}

// Free space is the chunk's tail: with capacity 100 and 60 free, the block starts at byte 40. The
// caller has checked that n fits. n is not rounded, which Grow relies on to recognise the last
// block by its end.
static void* TakeFrom(JsonChunk* chunk, size_t n) {
  void* block = chunk->Data() + (chunk->capacity - chunk->free);
  chunk->free -= n;
  return block;
}

void* JsonPoolAllocator::Malloc(size_t n) {
  if (current_->free >= n) return TakeFrom(current_, n);
  if (n >= chunkSize_) {
    // A large request gets a chunk of its own, so regular chunks are not wasted.
    JsonChunk* own = NewChunk(n);
    // Marked full so that the search below passes it by; current_ is not changed, so small
    // requests go on filling the regular chunk.
    own->free = 0;
    return own->Data();
  }
  // Older chunks may still have room, among them those that Grow gave up.
  for (JsonChunk* chunk = chunks_; chunk != &empty_; chunk = chunk->next) {
    if (chunk->free >= n) {
      current_ = chunk;
      return TakeFrom(chunk, n);
    }
  }
  // An empty pool does not double, so its first regular chunk has the size that fits the embedded
  // one. Since n is below chunkSize_ here, the new chunk always holds it.
  if (chunkSize_ < chunkLimit_ && chunks_ != &empty_) chunkSize_ *= 2;
  current_ = NewChunk(chunkSize_);
  return TakeFrom(current_, n);
}

// Enlarges a block, in place if possible, else by copying it. oldSize must be the size the block
// was last given and newSize must not be smaller, or the unsigned difference wraps.
void* JsonPoolAllocator::Grow(void* block, size_t oldSize, size_t newSize) {
  if (!block) return Malloc(newSize);
  auto* bytes = static_cast<unsigned char*>(block);
  if (oldSize < chunkSize_) {
    unsigned char* freeStart = current_->Data() + (current_->capacity - current_->free);
    // Only the block handed out last from the current chunk ends where the free space starts, so
    // it can simply take more of it.
    if (bytes + oldSize == freeStart && current_->free >= newSize - oldSize) {
      current_->free -= newSize - oldSize;
      return block;
    }
  } else {
    // A block that filled a chunk of its own grows with it where its region has room after it;
    // else it leaves that chunk free for later requests.
    for (JsonChunk* chunk = chunks_; chunk != &empty_; chunk = chunk->next) {
      if (chunk->Data() == bytes) {
        if (chunk->capacity == oldSize && chunk->free == 0) {
          if (ExtendInRegion(chunk, newSize)) return block;
          // The bytes are still intact for the copy below: the larger request does not fit this
          // chunk, so Malloc cannot hand it out first.
          chunk->free = chunk->capacity;
        }
        break;
      }
    }
  }
  void* grown = Malloc(newSize);
  std::memcpy(grown, block, oldSize);
  return grown;
}

size_t JsonPoolAllocator::UsedBytes() const {
  size_t used = 0;
  // Counts bytes handed out, without chunk headers or unused region space.
  for (const JsonChunk* chunk = chunks_; chunk != &empty_; chunk = chunk->next) used += chunk->capacity - chunk->free;
  return used;
}

void JsonPoolAllocator::FreeAll() {
  while (chunks_ != &empty_) {
    JsonChunk* next = chunks_->next;
    // Embedded and region chunks must not reach free. The check needs the region list, so chunks
    // are dropped before the regions are released.
    bool held = chunks_ == &first_.header;
    for (const JsonRegion* region = regions_; region && !held; region = region->next) held = region->Holds(chunks_);
    if (!held) std::free(chunks_);
    chunks_ = next;
  }
  while (JsonRegion* region = regions_) {
    regions_ = region->next;
    keptRegions.Release(region);
  }
  // Back to the starting state, so the pool can serve another document.
  current_ = &empty_;
  chunkSize_ = kChunkSize;
  firstInUse_ = false;
}

// ---- values

void JsonValue::SetStoredText(uint16_t flags, const WCHAR* chars, uint32_t length) {
  Clear();
  SetPointer(chars);
  SetCount(length);
  // For a text the second number is its size in bytes with the NUL; for arrays and objects,
  // Reserve keeps the capacity there.
  SetSecond(2 * length + 2);
  SetFlags(flags);
}

void JsonValue::SetString(std::u16string_view text, JsonPoolAllocator& pool) {
  const size_t bytes = 2 * text.size() + 2;
  // The limit includes the NUL, so three characters count as 8 bytes. Short texts stay inside the
  // value, with their length in byte 15, and cost no pool memory.
  if (bytes <= kInlineBytes) {
    Clear();
    std::memcpy(bytes_, text.data(), 2 * text.size());
    bytes_[15] = static_cast<unsigned char>(text.size());
    SetFlags(jsonflags::kInlineString);
    return;
  }
  auto* chars = static_cast<WCHAR*>(pool.Malloc(bytes));
  std::memcpy(chars, text.data(), 2 * text.size());
  chars[text.size()] = 0;
  SetStoredText(jsonflags::kString, chars, static_cast<uint32_t>(text.size()));
}

// Makes room for one more element; call it before each append. The first one allocates 16 slots,
// and a full array grows by half, rounded up: 16, 24, 36, 54. Growth can move the array, which
// invalidates pointers to its elements.
void JsonValue::Reserve(uint32_t elementBytes, JsonPoolAllocator& pool) {
  const uint32_t count = Count();
  const uint32_t capacity = Second();
  if (count == 0) {
    SetPointer(pool.Malloc(16 * elementBytes));
    SetSecond(16);
  } else if (count == capacity) {
    const uint32_t grown = capacity + (capacity + 1) / 2;
    SetPointer(pool.Grow(Pointer(), size_t(capacity) * elementBytes, size_t(grown) * elementBytes));
    SetSecond(grown);
  }
}

// Appends without looking for the same name; FindMember returns the first match, so a later
// duplicate stays hidden from it. The returned pointer holds until the array next grows.
JsonValue* JsonValue::AddMember(const JsonValue& name, const JsonValue& value, JsonPoolAllocator& pool) {
  Reserve(sizeof(JsonMember), pool);
  JsonMember& slot = Members()[Count()];
  slot.name = name;
  slot.value = value;
  SetCount(Count() + 1);
  return &slot.value;
}

JsonValue* JsonValue::PushBack(const JsonValue& value, JsonPoolAllocator& pool) {
  Reserve(sizeof(JsonValue), pool);
  JsonValue& slot = Elements()[Count()];
  slot = value;
  SetCount(Count() + 1);
  return &slot;
}

// ---- string buffer

static JsonStringBuffer::Block* NewBlock() {
  auto* block = static_cast<JsonStringBuffer::Block*>(std::malloc(sizeof(JsonStringBuffer::Block)));
  if (!block) throw std::bad_alloc();
  block->capacity = JsonStringBuffer::kBlockUnits;
  block->used = 0;
  block->next = nullptr;
  return block;
}

JsonStringBuffer::JsonStringBuffer() = default;

JsonStringBuffer::~JsonStringBuffer() {
  while (first_) {
    Block* next = first_->next;
    std::free(first_);
    first_ = next;
  }
}

// The first block is made for the first string that needs one: a document of plain strings only
// never touches it.
void JsonStringBuffer::Start() {
  if (!first_) first_ = NewBlock();
  finished_ = nullptr;
  // Blocks fill in order, so the first unused one ends the reset. They are kept for the next
  // string, and finished_ is cleared so that Finish does not return the previous text.
  for (Block* block = first_; block && block->used; block = block->next) block->used = 0;
  current_ = first_;
  total_ = 0;
}

void JsonStringBuffer::NextBlock() {
  if (!current_->next) current_->next = NewBlock();
  current_ = current_->next;
}

void JsonStringBuffer::AppendCodePoint(uint32_t c) {
  // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and
  // 0xDE00.
  if (c > 0xFFFF) {
    Append(static_cast<WCHAR>((c - 0x10000) / 0x400 + 0xD800));
    Append(static_cast<WCHAR>((c & 0x3FF) + 0xDC00));
  } else {
    Append(static_cast<WCHAR>(c));
  }
}

static bool IsPlain(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

size_t PlainRun(const unsigned char* bytes, const unsigned char* end) {
  const unsigned char* q = bytes;
#ifdef __SSE2__
  // Sixteen bytes at a time; a signed compare catches bytes below 0x20 and from 0x80 alike.
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first special byte: a
    // quote after two plain letters gives 2.
    if (const int mask = _mm_movemask_epi8(special)) return size_t(q - bytes) + unsigned(__builtin_ctz(unsigned(mask)));
    q += 16;
  }
#endif
  while (q < end && IsPlain(*q)) ++q;
  return size_t(q - bytes);
}

// Widens each byte to one unit; out must have room for n units.
void WidenAscii(WCHAR* out, const unsigned char* bytes, size_t n) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Interleaving with zeros puts a zero high byte after each character, so 0x41 becomes 0x0041;
    // the low and high halves fill eight units each.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < n; ++i) out[i] = bytes[i];
}

// Appends the plain bytes up to the first special one or the end and returns how many it took,
// leaving quotes, escapes and non-ASCII bytes to the caller.
size_t JsonStringBuffer::AppendPlain(const unsigned char* bytes, const unsigned char* end) {
  const unsigned char* p = bytes;
  for (;;) {
    if (current_->used == current_->capacity) NextBlock();
    const size_t room = current_->capacity - current_->used;
    const size_t limit = size_t(end - p) < room ? size_t(end - p) : room;
    const size_t n = PlainRun(p, p + limit);
    WidenAscii(current_->units + current_->used, p, n);
    current_->used += uint32_t(n);
    total_ += uint32_t(n);
    p += n;
    // A run shorter than the limit met a special byte. A full run with input left means the block
    // is full, so the loop goes on in the next one.
    if (n < limit || p == end) return size_t(p - bytes);
  }
}

const WCHAR* JsonStringBuffer::Finish(JsonPoolAllocator& pool) {
  // Repeated calls share one pool copy until Start begins a new string.
  if (finished_) return finished_;
  auto* chars = static_cast<WCHAR*>(pool.Malloc((size_t(total_) + 1) * 2));
  WCHAR* out = chars;
  for (Block* block = first_; block && block->used; block = block->next) {
    std::memcpy(out, block->units, block->used * sizeof(WCHAR));
    out += block->used;
  }
  *out = 0;
  finished_ = chars;
  return chars;
}

// ---- document queries

bool NameMatches(std::u16string_view member, std::u16string_view name) {
  if (member.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const WCHAR a = name[i], b = member[i];
    if (a == b) continue;
    const bool letter = (a >= u'A' && a <= u'Z') || (a >= u'a' && a <= u'z');
    // Flipping bit 0x20 swaps the case of ASCII letters only. Without the letter test, "[" (0x5B)
    // would match "{" (0x7B).
    if (!letter || b != (a ^ 0x20)) return false;
  }
  return true;
}

// Returns 1 with the index of the first match, -1 when the name is absent, -3 for a value that is
// no object and -4 for null. An absent name still leaves lastResult at 1, so callers must use the
// return value; index is written only on a match.
int JsonDoc::FindMember(const JsonValue* object, std::u16string_view name, uint32_t* index) {
  if (!object) return lastResult = -4;
  if (!object->IsObject()) return lastResult = -3;
  lastResult = 1;
  const JsonMember* members = object->Members();
  for (uint32_t i = 0, n = object->Count(); i < n; ++i) {
    if (NameMatches(members[i].name.Text(), name)) {
      *index = i;
      return 1;
    }
  }
  return -1;
}

const WCHAR* JsonDoc::GetString(const JsonValue* object, std::u16string_view name) {
  // TryGetString writes the text only on success, so this empty text is the answer for each
  // failure.
  const WCHAR* text = u"";
  TryGetString(object, name, &text);
  return text;
}

int JsonDoc::TryGetString(const JsonValue* object, std::u16string_view name, const WCHAR** text) {
  uint32_t index = 0;
  const int found = FindMember(object, name, &index);
  if (found != 1) return found;
  const JsonValue& value = object->Members()[index].value;
  // A member of another type gives -3, though lastResult stays 1 from the search.
  if (!value.IsText()) return -3;
  *text = value.Chars();
  return 1;
}

JsonDoc::JsonDoc() {}

// ---- builder and containers

JsonBuilder::JsonBuilder() : doc(new JsonDoc), ownsDoc(true) {}

// The document is borrowed: it must outlive the builder, which does not delete it.
JsonBuilder::JsonBuilder(JsonDoc* existing) : doc(existing), ownsDoc(false) {}

JsonBuilder::~JsonBuilder() {
  if (ownsDoc) delete doc;
}

JsonValue* JsonBuilder::BeginRoot() {
  // A root set by the caller is reused, and its old content is dropped by the reset to an empty
  // object.
  if (!root) root = &rootSlot_;
  root->SetEmpty(jsonflags::kObject);
  return root;
}

// Builds a detached value, which joins the tree when a parent takes it through AddValue or
// PushValue.
JsonContainer::JsonContainer(JsonBuilder& builder, uint16_t emptyFlags) : builder_(builder), target_(&value_) {
  value_.SetEmpty(emptyFlags);
}

// Writes straight into an existing value, so that value must not move while the container is in
// use.
JsonContainer::JsonContainer(JsonBuilder& builder, JsonValue* target) : builder_(builder), target_(target) {}

JsonValue* JsonContainer::Add(std::u16string_view name, const JsonValue& value) {
  JsonValue nameValue;
  // The name is copied into the value or the pool, so the caller's text may be temporary.
  nameValue.SetString(name, builder_.Pool());
  return target_->AddMember(nameValue, value, builder_.Pool());
}

JsonValue* JsonContainer::AddString(std::u16string_view name, std::u16string_view text) {
  JsonValue value;
  value.SetString(text, builder_.Pool());
  return Add(name, value);
}

JsonValue* JsonContainer::AddBool(std::u16string_view name, bool flag) {
  JsonValue value;
  value.SetEmpty(flag ? jsonflags::kTrue : jsonflags::kFalse);
  return Add(name, value);
}

JsonValue* JsonContainer::AddInt(std::u16string_view name, int32_t number) {
  JsonValue value;
  value.SetNumber(jsonflags::kInt32, number);
  return Add(name, value);
}

JsonValue* JsonContainer::AddValue(std::u16string_view name, JsonContainer& child) {
  // Only the header moves; the child's members stay where they are in the pool. Clearing the child
  // leaves one owner, and what is added to it later does not reach the parent.
  const JsonValue moved = *child.target_;
  child.target_->Clear();
  return Add(name, moved);
}

JsonValue* JsonContainer::AddNull(std::u16string_view name) {
  JsonValue value;
  value.SetEmpty(jsonflags::kNull);
  return Add(name, value);
}

JsonValue* JsonContainer::PushInt(int32_t number) {
  JsonValue value;
  value.SetNumber(jsonflags::kInt32, number);
  return target_->PushBack(value, builder_.Pool());
}

JsonValue* JsonContainer::PushValue(JsonContainer& child) {
  // Moves the child as AddValue does, so its contents must come from a pool that lives as long as
  // this one.
  const JsonValue moved = *child.target_;
  child.target_->Clear();
  return target_->PushBack(moved, builder_.Pool());
}

JsonValue* JsonContainer::PushString(std::u16string_view text) {
  JsonValue value;
  value.SetString(text, builder_.Pool());
  return target_->PushBack(value, builder_.Pool());
}

}  // namespace deployconf
