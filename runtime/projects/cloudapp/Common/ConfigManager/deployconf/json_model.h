// The JSON document model every configuration file passes through: 24-byte values in a chunked
// pool that is released only as a whole.
#pragma once

#include "win32/types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace deployconf {

namespace jsonflags {
constexpr uint16_t kNull = 0x0000;
constexpr uint16_t kFalse = 0x0001;
constexpr uint16_t kTrue = 0x0002;
constexpr uint16_t kObject = 0x0003;
constexpr uint16_t kArray = 0x0004;
constexpr uint16_t kString = 0x0405;
constexpr uint16_t kInlineString = 0x0C05;
constexpr uint16_t kInt32 = 0x0036;
constexpr uint16_t kUint32 = 0x0056;
constexpr uint16_t kInt64 = 0x0096;
constexpr uint16_t kUint64 = 0x0116;
constexpr uint16_t kDouble = 0x0216;
constexpr uint16_t kNumberText = 0x0406;
constexpr uint16_t kInlineNumberText = 0x0C06;
constexpr uint16_t kStored = 0x0400;
constexpr uint16_t kInline = 0x0800;
constexpr uint16_t kTextMask = 0x0406;
}  // namespace jsonflags

struct JsonMember;
class JsonPoolAllocator;

// Equal texts when ASCII letters are compared without regard to case, as member names are.
bool NameMatches(std::u16string_view member, std::u16string_view name);

// One value. Pool blocks carry no alignment beyond the 2 bytes that every (even-sized) block keeps,
// so the 8-byte fields are reached through memcpy.
class alignas(2) JsonValue {
 public:
  static constexpr size_t kInlineBytes = 14;  // at most 6 characters and the NUL

  uint16_t Flags() const { return Load<uint16_t>(16); }
  void SetFlags(uint16_t flags) { Store<uint16_t>(16, flags); }
  int Type() const { return Flags() & 7; }
  bool IsObject() const { return Flags() == jsonflags::kObject; }
  bool IsText() const { return Type() == 5 || (Flags() & jsonflags::kTextMask) == jsonflags::kTextMask; }
  bool IsInline() const { return (Flags() & jsonflags::kInline) != 0; }

  uint32_t Count() const { return Load<uint32_t>(8); }
  void SetCount(uint32_t n) { Store<uint32_t>(8, n); }
  uint32_t Second() const { return Load<uint32_t>(12); }
  void SetSecond(uint32_t n) { Store<uint32_t>(12, n); }
  void* Pointer() const { return Load<void*>(0); }
  void SetPointer(const void* p) { Store<const void*>(0, p); }

  int32_t Int32() const { return Load<int32_t>(0); }
  uint32_t Uint32() const { return Load<uint32_t>(0); }
  int64_t Int64() const { return Load<int64_t>(0); }
  uint64_t Uint64() const { return Load<uint64_t>(0); }
  double Double() const { return Load<double>(0); }
  template <class T>
  void SetNumber(uint16_t flags, T number) {
    Clear();
    Store<T>(0, number);
    SetFlags(flags);
  }

  // Characters of a string or NumberText (inline or in the pool) and their length in units.
  const WCHAR* Chars() const {
    return IsInline() ? reinterpret_cast<const WCHAR*>(bytes_) : static_cast<const WCHAR*>(Pointer());
  }
  uint32_t Length() const { return IsInline() ? bytes_[15] : Count(); }
  std::u16string_view Text() const { return {Chars(), Length()}; }

  JsonMember* Members() const { return static_cast<JsonMember*>(Pointer()); }
  JsonValue* Elements() const { return static_cast<JsonValue*>(Pointer()); }

  void Clear() { std::memset(bytes_, 0, sizeof bytes_); }
  void SetEmpty(uint16_t flags) {
    Clear();
    SetFlags(flags);
  }
  // Points the value at pool characters (flags 0x0405 or 0x0406), the reader's form.
  void SetStoredText(uint16_t flags, const WCHAR* chars, uint32_t length);
  // A string made through the builder: inline when it fits 14 bytes, else in the pool.
  void SetString(std::u16string_view text, JsonPoolAllocator& pool);

  JsonValue* AddMember(const JsonValue& name, const JsonValue& value, JsonPoolAllocator& pool);
  JsonValue* PushBack(const JsonValue& value, JsonPoolAllocator& pool);

 private:
  template <class T>
  T Load(size_t offset) const {
    T v;
    std::memcpy(&v, bytes_ + offset, sizeof v);
    return v;
  }
  template <class T>
  void Store(size_t offset, T v) {
    std::memcpy(bytes_ + offset, &v, sizeof v);
  }
  void Reserve(uint32_t elementBytes, JsonPoolAllocator& pool);

  unsigned char bytes_[24];
};
static_assert(sizeof(JsonValue) == 24);

struct JsonMember {
  JsonValue name;
  JsonValue value;
};
static_assert(sizeof(JsonMember) == 48);

// Chunk header; the data bytes follow it.
struct JsonChunk {
  size_t capacity;
  size_t free;
  JsonChunk* next;
  unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

// Memory mapped for the large chunks of one pool, handed out from the front and unmapped (or kept
// for the thread's next pool) with the pool. The header is at its start.
struct alignas(16) JsonRegion {
  size_t size;
  size_t used;
  JsonRegion* next;
  bool Holds(const void* p) const {
    return static_cast<const unsigned char*>(p) >= reinterpret_cast<const unsigned char*>(this) &&
           static_cast<const unsigned char*>(p) < reinterpret_cast<const unsigned char*>(this) + size;
  }
};

class JsonPoolAllocator {
 public:
  static constexpr size_t kChunkSize = 8192;
  static constexpr size_t kChunkLimit = 262144;
  // Chunks from this size on, the full-size regular ones among them, come from the pool's regions.
  static constexpr size_t kRegionChunk = kChunkLimit;

  JsonPoolAllocator() = default;
  JsonPoolAllocator(const JsonPoolAllocator&) = delete;
  JsonPoolAllocator& operator=(const JsonPoolAllocator&) = delete;
  ~JsonPoolAllocator() { FreeAll(); }

  void* Malloc(size_t n);
  void* Grow(void* block, size_t oldSize, size_t newSize);
  void FreeAll();
  // Unmaps the released regions kept for this thread's next document.
  static void FreeKeptRegions();
  // Takes a full chunk made elsewhere (free 0) into the list, as a large Malloc would have made it.
  void Adopt(JsonChunk* chunk) {
    chunk->next = chunks_;
    chunks_ = chunk;
  }

  // The bytes handed out from the pool's chunks so far.
  size_t UsedBytes() const;
  const JsonChunk* Chunks() const { return chunks_; }
  const JsonChunk* Current() const { return current_; }
  size_t ChunkSize() const { return chunkSize_; }

 private:
  JsonChunk* NewChunk(size_t capacity);
  void* RegionBlock(size_t bytes);
  // Grows a chunk that ends the used part of the newest region to `capacity`, where it has room.
  bool ExtendInRegion(JsonChunk* chunk, size_t capacity);

  // The first regular chunk lives in the pool itself, so a small document held on its caller's
  // stack takes no heap block; its bytes are left uninitialised.
  struct FirstChunk {
    JsonChunk header;
    unsigned char data[kChunkSize];
  };
  static_assert(offsetof(FirstChunk, data) == sizeof(JsonChunk));

  JsonChunk empty_{0, 0, nullptr};
  bool firstInUse_ = false;
  JsonRegion* regions_ = nullptr;
  JsonChunk* chunks_ = &empty_;
  JsonChunk* current_ = &empty_;
  size_t chunkSize_ = kChunkSize;
  size_t chunkLimit_ = kChunkLimit;
  FirstChunk first_;
};

// How many of the leading bytes a string takes as they are: ASCII from 0x20 except '"' and '\\'.
size_t PlainRun(const unsigned char* bytes, const unsigned char* end);
// Those bytes as 16-bit units.
void WidenAscii(WCHAR* out, const unsigned char* bytes, size_t n);

// Collects the units of one string at a time in reused 1024-unit blocks.
class JsonStringBuffer {
 public:
  static constexpr uint32_t kBlockUnits = 1024;
  struct Block {
    uint32_t capacity;
    uint32_t used;
    Block* next;
    WCHAR units[kBlockUnits];
  };

  JsonStringBuffer();
  JsonStringBuffer(const JsonStringBuffer&) = delete;
  JsonStringBuffer& operator=(const JsonStringBuffer&) = delete;
  ~JsonStringBuffer();

  void Start();
  void Append(WCHAR unit) {
    if (current_->used == current_->capacity) NextBlock();
    current_->units[current_->used++] = unit;
    ++total_;
  }
  void AppendCodePoint(uint32_t c);
  // Appends the leading plain bytes (see PlainRun); returns how many there were.
  size_t AppendPlain(const unsigned char* bytes, const unsigned char* end);
  const WCHAR* Finish(JsonPoolAllocator& pool);
  uint32_t Total() const { return total_; }

 private:
  void NextBlock();

  Block* first_ = nullptr;
  Block* current_ = nullptr;
  uint32_t total_ = 0;
  const WCHAR* finished_ = nullptr;
};

// The reader state a document owns for its life.
struct JsonReader {
  JsonPoolAllocator pool;
  JsonStringBuffer strings;
  int status = 1;
};

class JsonDoc {
 public:
  JsonDoc();  // not defaulted here: a value-initialised document would zero the pool's first chunk
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;

  int ParseFile(const WCHAR* path);
  int ParseText(const void* text, size_t byteLength);
  int FindMember(const JsonValue* object, std::u16string_view name, uint32_t* index);
  const WCHAR* GetString(const JsonValue* object, std::u16string_view name);
  int TryGetString(const JsonValue* object, std::u16string_view name, const WCHAR** text);

  JsonPoolAllocator& Pool() { return reader.pool; }

  JsonReader reader;
  JsonValue* root = nullptr;
  int lastResult = 0;
};

class JsonBuilder {
 public:
  JsonBuilder();                       // over a new document it owns
  explicit JsonBuilder(JsonDoc* doc);  // over a document another object owns
  JsonBuilder(const JsonBuilder&) = delete;
  JsonBuilder& operator=(const JsonBuilder&) = delete;
  ~JsonBuilder();

  JsonValue* BeginRoot();
  int SaveFile(const WCHAR* path);
  const WCHAR* ToText();
  JsonPoolAllocator& Pool() { return doc->Pool(); }

  JsonDoc* doc;
  bool ownsDoc;
  JsonValue* root = nullptr;

 private:
  JsonValue rootSlot_{};
};

// A cursor over one object or array while a writer fills it.
class JsonContainer {
 public:
  JsonContainer(JsonBuilder& builder, uint16_t emptyFlags);  // nested: fills its own value
  JsonContainer(JsonBuilder& builder, JsonValue* target);    // e.g. the builder's root
  JsonContainer(const JsonContainer&) = delete;
  JsonContainer& operator=(const JsonContainer&) = delete;

  JsonValue* AddString(std::u16string_view name, std::u16string_view text);
  JsonValue* AddBool(std::u16string_view name, bool flag);
  JsonValue* AddInt(std::u16string_view name, int32_t number);
  JsonValue* AddValue(std::u16string_view name, JsonContainer& child);
  JsonValue* AddNull(std::u16string_view name);
  JsonValue* PushString(std::u16string_view text);
  JsonValue* PushInt(int32_t number);
  JsonValue* PushValue(JsonContainer& child);

  JsonValue* Target() const { return target_; }
  JsonBuilder& Builder() const { return builder_; }

 private:
  JsonValue* Add(std::u16string_view name, const JsonValue& value);

  JsonBuilder& builder_;
  JsonValue value_{};
  JsonValue* target_;
};

}  // namespace deployconf
