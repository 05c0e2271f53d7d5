// JSON reader: encoding detection, recursive descent over 16-bit units, status codes 1-16.
#include "file_access.h"
#include "json_model.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

namespace deployconf {
namespace {

enum Status {
  kOk = 1,
  kNoValue = 2,
  kTrailing = 3,
  kInvalidValue = 4,
  kMemberName = 5,
  kColon = 6,
  kObjectSeparator = 7,
  kArraySeparator = 8,
  kHexDigit = 9,
  kSurrogate = 10,
  kEscape = 11,
  kUnterminated = 12,
  kBadCharacter = 13,
  kNumberRange = 14,
  kFractionDigit = 15,
  kExponentDigit = 16,
};

// Deeper nesting is refused as an invalid value, so a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 512;

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32 };

Encoding Detect(const unsigned char* data, size_t available, size_t* skip) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < available; ++i) b[i] = data[i];
  *skip = 0;
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    *skip = 3;
    return Encoding::Utf8;
  }
  // Only a complete UTF-32 mark counts: FF FE alone is a UTF-16LE file holding just its mark.
  if (available >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                         (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
    *skip = 4;
    return Encoding::Utf32;
  }
  if (b[0] == 0xFF && (b[1] == 0xFE || b[1] == 0xFF)) {
    *skip = 2;
    return Encoding::Utf16LE;
  }
  if (b[0] == 0xFE && b[1] == 0xFF) {
    *skip = 2;
    return Encoding::Utf16BE;
  }
  if (b[0] != 0 && b[1] == 0) return Encoding::Utf16LE;
  if (b[0] == 0 && b[1] != 0) return Encoding::Utf16BE;
  return Encoding::Utf8;
}

struct MemoryBytes {
  const unsigned char* pos;
  const unsigned char* limit;
  const unsigned char* Head() const { return pos; }
  size_t Available() const { return size_t(limit - pos); }
  void Skip(size_t n) { pos += n < Available() ? n : Available(); }
  unsigned Next() { return pos < limit ? *pos++ : 0; }
  // The bytes after the current unit that can be taken without a refill.
  const unsigned char* Cursor() const { return pos; }
  const unsigned char* End() const { return limit; }
  void Advance(size_t n) { pos += n; }
};

// Reads the file in 1024-byte blocks; after the last data a 0 stands for the end of input.
class FileBytes {
 public:
  static constexpr size_t kBlock = 1024;
  explicit FileBytes(files::InputFile& file) : file_(file) { Fill(); }
  const unsigned char* Head() const { return buffer_; }
  size_t Available() const { return size_; }
  void Skip(size_t n) { pos_ = n < size_ ? n : size_; }
  unsigned Next() { return pos_ < size_ ? buffer_[pos_++] : Refill(); }
  const unsigned char* Cursor() const { return buffer_ + pos_; }
  const unsigned char* End() const { return buffer_ + size_; }
  void Advance(size_t n) { pos_ += n; }

 private:
  void Fill() {
    size_ = file_.Read(buffer_, kBlock);
    pos_ = 0;
    if (size_ < kBlock) {
      eof_ = true;
      buffer_[size_] = 0;
    }
  }
  unsigned Refill() {
    if (eof_) return 0;
    Fill();
    return size_ ? buffer_[pos_++] : 0;
  }

  files::InputFile& file_;
  unsigned char buffer_[kBlock + 1] = {};
  size_t size_ = 0;
  size_t pos_ = 0;
  bool eof_ = false;
};

template <class Bytes, Encoding E>
struct Units {
  static constexpr bool kBytewise = E == Encoding::Utf8;
  Bytes& bytes;
  uint16_t Fetch() {
    if constexpr (E == Encoding::Utf8) {
      return uint16_t(bytes.Next());
    } else {
      const unsigned first = bytes.Next();
      const unsigned second = bytes.Next();
      return E == Encoding::Utf16LE ? uint16_t(first | second << 8) : uint16_t(first << 8 | second);
    }
  }
};

// One block that grows in place where the allocator can: a parse holds the stack's current block
// only, not every smaller one it outgrew. Room for a chunk header stays in front of the values,
// so that the root container's values can become its chunk without a copy.
class JsonValueStack {
 public:
  JsonValueStack() = default;
  JsonValueStack(const JsonValueStack&) = delete;
  JsonValueStack& operator=(const JsonValueStack&) = delete;
  ~JsonValueStack() { std::free(block_); }

  JsonValue* Push() {
    if (count_ == capacity_) Grow();
    return &data_[count_++];
  }
  // True once the values have left the stack's first room for a block of their own.
  bool InBlock() const { return block_ != nullptr; }
  JsonValue* At(size_t i) { return &data_[i]; }
  size_t Count() const { return count_; }
  void Truncate(size_t n) { count_ = n; }

  // The values from `first` to the top, moved to the front of the block (InBlock), which becomes
  // a full chunk of just their size; the stack starts empty again.
  JsonChunk* ReleaseAsChunk(size_t first) {
    const size_t bytes = (count_ - first) * sizeof(JsonValue);
    auto* chunk = static_cast<JsonChunk*>(block_);
    std::memmove(chunk->Data(), data_ + first, bytes);
    if (void* shrunk = std::realloc(block_, sizeof(JsonChunk) + bytes)) chunk = static_cast<JsonChunk*>(shrunk);
    *chunk = {bytes, 0, nullptr};
    block_ = nullptr;
    data_ = first_;
    count_ = 0;
    capacity_ = kFirstRoom;
    return chunk;
  }

 private:
  // Small documents stay in this room on the parse's own stack and touch no fresh heap page.
  static constexpr size_t kFirstRoom = 128;

  void Grow() {
    const size_t capacity = block_ ? capacity_ + (capacity_ + 1) / 2 : 1024;
    const size_t bytes = sizeof(JsonChunk) + capacity * sizeof(JsonValue);
    void* grown = std::realloc(block_, bytes);
    if (!grown) throw std::bad_alloc();
    auto* data = reinterpret_cast<JsonValue*>(static_cast<JsonChunk*>(grown)->Data());
    if (!block_) std::memcpy(data, first_, count_ * sizeof(JsonValue));
    block_ = grown;
    data_ = data;
    capacity_ = capacity;
  }

  void* block_ = nullptr;
  JsonValue first_[kFirstRoom];
  JsonValue* data_ = first_;
  size_t count_ = 0;
  size_t capacity_ = kFirstRoom;
};

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

int HexValue(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class In, bool kUtf16>
class Parser {
 public:
  Parser(In in, JsonReader& reader) : in_(in), pool_(reader.pool), strings_(reader.strings) {}

  int Run(JsonDoc& doc) {
    auto* rootSlot = static_cast<JsonValue*>(pool_.Malloc(sizeof(JsonValue)));
    rootSlot->Clear();
    Next();
    SkipWhitespace();
    if (c_ == 0) return kNoValue;
    if (const int status = ParseValue(); status != kOk) return status;
    SkipWhitespace();
    if (c_ != 0) return kTrailing;
    *rootSlot = *stack_.At(0);
    doc.root = rootSlot;
    return kOk;
  }

 private:
  void Next() { c_ = in_.Fetch(); }
  void SkipWhitespace() {
    while (c_ == ' ' || c_ == '\t' || c_ == '\n' || c_ == '\r') Next();
  }

  int ParseValue() {
    switch (c_) {
      case '"': {
        const WCHAR* chars = nullptr;
        uint32_t length = 0;
        if (const int status = ParseString(&chars, &length); status != kOk) return status;
        stack_.Push()->SetStoredText(jsonflags::kString, chars, length);
        return kOk;
      }
      case '[': return ParseArray();
      case '{': return ParseObject();
      case 't': return ParseWord(u"true", jsonflags::kTrue);
      case 'f': return ParseWord(u"false", jsonflags::kFalse);
      case 'n': return ParseWord(u"null", jsonflags::kNull);
      default: return ParseNumber();
    }
  }

  // The current unit must be each unit of the word in turn.
  bool Expect(const char16_t* word) {
    for (; *word; ++word) {
      if (c_ != *word) return false;
      Next();
    }
    return true;
  }

  int ParseWord(const char16_t* word, uint16_t flags) {
    if (!Expect(word)) return kInvalidValue;
    stack_.Push()->SetEmpty(flags);
    return kOk;
  }

  // Moves the values above `base` off the stack into a pool block and gives it to the container
  // at `base`; each entry is `entryBytes` long and made of `perEntry` stack values.
  void CloseContainer(size_t base, size_t entryBytes, size_t perEntry) {
    const size_t values = stack_.Count() - base - 1;
    const uint32_t entries = uint32_t(values / perEntry);
    void* block = nullptr;
    if (base == 0 && entries * entryBytes >= pool_.ChunkSize() && stack_.InBlock()) {
      // The root's values would get a chunk of their own anyway: the stack's block becomes it.
      const JsonValue root = *stack_.At(0);
      JsonChunk* chunk = stack_.ReleaseAsChunk(1);
      pool_.Adopt(chunk);
      block = chunk->Data();
      *stack_.Push() = root;
    } else if (entries) {
      block = pool_.Malloc(entries * entryBytes);
      std::memcpy(block, stack_.At(base + 1), values * sizeof(JsonValue));
    }
    stack_.Truncate(base + 1);
    JsonValue* container = stack_.At(base);
    container->SetPointer(block);
    container->SetCount(entries);
    container->SetSecond(entries);
  }

  int ParseArray() {
    if (++depth_ > kMaxDepth) return kInvalidValue;
    Next();
    const size_t base = stack_.Count();
    stack_.Push()->SetEmpty(jsonflags::kArray);
    SkipWhitespace();
    if (c_ == ']') {
      Next();
    } else {
      for (;;) {
        if (const int status = ParseValue(); status != kOk) return status;
        SkipWhitespace();
        const uint16_t u = c_;
        Next();
        if (u == ']') break;
        if (u != ',') return kArraySeparator;
        SkipWhitespace();
      }
    }
    CloseContainer(base, sizeof(JsonValue), 1);
    --depth_;
    return kOk;
  }

  int ParseObject() {
    if (++depth_ > kMaxDepth) return kInvalidValue;
    Next();
    const size_t base = stack_.Count();
    stack_.Push()->SetEmpty(jsonflags::kObject);
    SkipWhitespace();
    if (c_ == '}') {
      Next();
    } else {
      for (;;) {
        if (c_ != '"') return kMemberName;
        if (const int status = ParseValue(); status != kOk) return status;
        SkipWhitespace();
        if (c_ != ':') return kColon;
        Next();
        SkipWhitespace();
        if (const int status = ParseValue(); status != kOk) return status;
        SkipWhitespace();
        const uint16_t u = c_;
        Next();
        if (u == '}') break;
        if (u != ',') return kObjectSeparator;
        SkipWhitespace();
      }
    }
    CloseContainer(base, sizeof(JsonMember), 2);
    --depth_;
    return kOk;
  }

  int ParseHex4(uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(c_);
      if (digit < 0) return kHexDigit;
      *value = *value << 4 | uint32_t(digit);
      Next();
    }
    return kOk;
  }

  int ParseEscape() {
    const uint16_t e = c_;
    Next();
    switch (e) {
      case '"': strings_.Append(u'"'); return kOk;
      case '\\': strings_.Append(u'\\'); return kOk;
      case '/': strings_.Append(u'/'); return kOk;
      case 'b': strings_.Append(0x08); return kOk;
      case 'f': strings_.Append(0x0C); return kOk;
      case 'n': strings_.Append(0x0A); return kOk;
      case 'r': strings_.Append(0x0D); return kOk;
      case 't': strings_.Append(0x09); return kOk;
      case 'u': break;
      default: return kEscape;
    }
    uint32_t high = 0;
    if (const int status = ParseHex4(&high); status != kOk) return status;
    if (high >= 0xDC00 && high <= 0xDFFF) return kSurrogate;
    if (high >= 0xD800 && high <= 0xDBFF) {
      if (c_ != '\\') return kSurrogate;
      Next();
      if (c_ != 'u') return kSurrogate;
      Next();
      uint32_t low = 0;
      if (const int status = ParseHex4(&low); status != kOk) return status;
      if (low < 0xDC00 || low > 0xDFFF) return kSurrogate;
      strings_.AppendCodePoint(0x10000 + ((high - 0xD800) * 0x400) + (low - 0xDC00));
      return kOk;
    }
    strings_.Append(WCHAR(high));
    return kOk;
  }

  // Accepts exactly the well-formed sequences; the announced continuation bytes are taken
  // before the decision.
  int ParseUtf8Sequence() {
    const uint32_t lead = c_;
    int need;
    uint32_t code;
    uint32_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return kBadCharacter;
    }
    bool wellFormed = true;
    for (int i = 0; i < need; ++i) {
      Next();
      if (c_ < low || c_ > high) wellFormed = false;
      code = code << 6 | (c_ & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    Next();
    if (!wellFormed) return kBadCharacter;
    strings_.AppendCodePoint(code);
    return kOk;
  }

  int ParseString(const WCHAR** chars, uint32_t* length) {
    if constexpr (In::kBytewise) {
      if (TakePlainString(chars, length)) return kOk;
    }
    strings_.Start();
    Next();
    for (;;) {
      const uint16_t c = c_;
      if (c == '"') {
        *chars = strings_.Finish(pool_);
        *length = strings_.Total();
        Next();
        return kOk;
      }
      if (c == '\\') {
        Next();
        if (const int status = ParseEscape(); status != kOk) return status;
      } else if (c == 0) {
        return kUnterminated;
      } else if (c < 0x20) {
        return kBadCharacter;
      } else if (!kUtf16 && c >= 0x80) {
        if (const int status = ParseUtf8Sequence(); status != kOk) return status;
      } else if (kUtf16 && c >= 0xD800 && c <= 0xDFFF) {
        if (c >= 0xDC00) return kBadCharacter;
        Next();
        if (c_ < 0xDC00 || c_ > 0xDFFF) return kBadCharacter;
        strings_.Append(c);
        strings_.Append(c_);
        Next();
      } else {
        strings_.Append(c);
        if constexpr (In::kBytewise) TakePlainRun();
        Next();
      }
    }
  }

  // A string of plain bytes only, closed within the bytes at hand, goes to the pool in one go,
  // without the collecting buffer; the current unit is its opening quote.
  bool TakePlainString(const WCHAR** chars, uint32_t* length) {
    const unsigned char* start = in_.bytes.Cursor();
    const unsigned char* end = in_.bytes.End();
    const size_t n = PlainRun(start, end);
    if (start + n == end || start[n] != '"') return false;
    auto* out = static_cast<WCHAR*>(pool_.Malloc((n + 1) * 2));
    WidenAscii(out, start, n);
    out[n] = 0;
    *chars = out;
    *length = uint32_t(n);
    in_.bytes.Advance(n + 1);
    Next();
    return true;
  }

  // Takes the plain ASCII bytes that follow the current unit in one go; the unit after them
  // becomes current with the next fetch.
  void TakePlainRun() { in_.bytes.Advance(strings_.AppendPlain(in_.bytes.Cursor(), in_.bytes.End())); }

  int ParseNumber();
  bool TakeShortNumber();

  In in_;
  uint16_t c_ = 0;
  JsonPoolAllocator& pool_;
  JsonStringBuffer& strings_;
  JsonValueStack stack_;
  int depth_ = 0;
};

// The powers of ten that a double holds exactly.
constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Every significant digit of a number and the power of ten they are scaled by, for a correctly
// rounded double. Leading zeros only scale; past kKept digits a nonzero one is remembered, which
// is all that rounding needs of them.
class DecimalDigits {
 public:
  void Add(unsigned digit, bool fraction) {
    if (count_ == 0 && digit == 0) {
      scale_ -= fraction;
      return;
    }
    if (count_ < kKept) {
      digits_[count_++] = char8_t(digit);
      scale_ -= fraction;
    } else {
      dropped_ |= digit != 0;
      scale_ += !fraction;
    }
  }
  bool Significant() const { return count_ != 0; }
  // The value times 10^e; false when it exceeds the largest double.
  bool ToDouble(int64_t e, double* x) const;

 private:
  static constexpr int kKept = 800;  // more than a double's longest exact decimal expansion
  char8_t digits_[kKept];            // digit values; not a char type, so stores to it alias nothing else
  int count_ = 0;
  int64_t scale_ = 0;
  bool dropped_ = false;
};

bool DecimalDigits::ToDouble(int64_t e, double* x) const {
  if (count_ == 0) {
    *x = 0;
    return true;
  }
  const int64_t p = std::clamp<int64_t>(scale_ + e, -1000000, 1000000);
  // Both factors exact: the one rounding of the division or product is the correct one.
  if (count_ <= 15 && !dropped_ && p >= -22 && p <= 22) {
    uint64_t value = 0;
    for (int i = 0; i < count_; ++i) value = value * 10 + digits_[i];
    *x = p < 0 ? double(value) / kExact[-p] : double(value) * kExact[p];
    return true;
  }
  char text[kKept + 32];
  for (int i = 0; i < count_; ++i) text[i] = char('0' + digits_[i]);
  char* end = text + count_;
  int64_t exponent = p;
  if (dropped_) {
    *end++ = '1';
    --exponent;
  }
  end += std::snprintf(end, 24, "e%lld", static_cast<long long>(exponent));
  const auto [stop, error] = std::from_chars(text, end, *x);
  if (error == std::errc::result_out_of_range) {
    if (count_ + exponent > 0) return false;
    *x = 0;
  }
  return *x <= DBL_MAX;
}

// The number being read: exact integers in A (32 bits) and B (64 bits), long ones as text, the
// rest as a double.
struct NumberState {
  static constexpr int kTextDigits = 32;
  bool negative = false;
  uint32_t a = 0;
  uint64_t b = 0;
  bool usedB = false;
  bool isDouble = false;
  std::u16string text;  // without the sign; the number is text while it holds a unit
  bool pointInText = false;
  int significant = 0;
  int exponent10 = 0;  // f: 0 or negative
  DecimalDigits digits;

  bool IsText() const { return !text.empty(); }
  int TextDigits() const { return int(text.size()) - (pointInText ? 1 : 0); }
  void AppendDigits(uint64_t value) { text += std::u16string(DecimalText(value)); }
  // The digits of B with a point before its last -f digits, at least one digit before it.
  void AppendWithPoint(uint64_t value, int fractionDigits) {
    const std::u16string all = DecimalText(value);
    const int n = int(all.size());
    const int whole = n - fractionDigits;
    text += whole <= 0 ? std::u16string(u"0") : all.substr(0, size_t(whole));
    text += u'.';
    if (fractionDigits > n) text.append(size_t(fractionDigits - n), u'0');
    text += whole <= 0 ? all : all.substr(size_t(whole));
    pointInText = true;
  }
  void BecomeDouble() {
    text.clear();
    pointInText = false;
    isDouble = true;
  }
  static std::u16string DecimalText(uint64_t value) {
    char digits[20];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::u16string(static_cast<const char*>(digits), end);
  }
};

// A number of at most 15 significant digits, without exponent, that ends within the bytes at hand
// is read in one pass: it gets the value and flags that the reading digit by digit gives it.
template <class In, bool kUtf16>
bool Parser<In, kUtf16>::TakeShortNumber() {
  const unsigned char* const start = in_.bytes.Cursor();
  const unsigned char* const end = in_.bytes.End();
  const unsigned char* q = start;
  const bool negative = c_ == '-';
  unsigned first = c_;
  if (negative) {
    if (q == end) return false;
    first = *q++;
  }
  if (!IsDigit(uint16_t(first))) return false;
  uint64_t value = first - '0';
  int significant = first != '0';
  if (first != '0') {
    while (q < end && IsDigit(*q)) {
      value = value * 10 + unsigned(*q++ - '0');
      if (++significant > 15) return false;
    }
  }
  int fraction = 0;
  if (q < end && *q == '.') {
    ++q;
    for (; q < end && IsDigit(*q); ++q) {
      const unsigned digit = unsigned(*q - '0');
      value = value * 10 + digit;
      significant += significant || digit;  // zeros before the first significant digit only scale
      if (significant > 15 || ++fraction > 22) return false;
    }
    if (fraction == 0) return false;
  }
  if (q == end || IsDigit(*q) || *q == '.' || *q == 'e' || *q == 'E') return false;
  JsonValue* v = stack_.Push();
  if (fraction) {
    const double x = double(value) / kExact[fraction];
    v->SetNumber(jsonflags::kDouble, negative ? -x : x);
  } else if (value <= (negative ? 2147483648u : 4294967295u)) {
    const uint32_t a = uint32_t(value);
    if (negative) {
      v->SetNumber(jsonflags::kInt32, int32_t(0u - a));
    } else if (a >= 0x80000000u) {
      v->SetNumber(jsonflags::kUint32, a);
    } else {
      v->SetNumber(jsonflags::kInt32, int32_t(a));
    }
  } else {
    v->SetNumber(jsonflags::kInt64, negative ? int64_t(0 - value) : int64_t(value));
  }
  in_.bytes.Advance(size_t(q - start));
  Next();
  return true;
}

template <class In, bool kUtf16>
int Parser<In, kUtf16>::ParseNumber() {
  if constexpr (In::kBytewise) {
    if (TakeShortNumber()) return kOk;
  }
  NumberState n;
  if (c_ == '-') {
    n.negative = true;
    Next();
  }
  if (c_ == 'N' || c_ == 'I') {
    const bool nan = c_ == 'N';
    Next();
    if (!Expect(nan ? u"aN" : u"nfinity")) return kInvalidValue;
    const double inf = std::numeric_limits<double>::infinity();
    stack_.Push()->SetNumber(jsonflags::kDouble, nan          ? std::numeric_limits<double>::quiet_NaN()
                                                 : n.negative ? -inf
                                                              : inf);
    return kOk;
  }
  if (!IsDigit(c_)) return kInvalidValue;

  if (c_ == '0') {
    Next();
  } else {
    const uint32_t boundA = n.negative ? 214748364u : 429496729u;
    const unsigned lastA = n.negative ? 8 : 5;
    const uint64_t boundB = n.negative ? 922337203685477580ull : 1844674407370955161ull;
    const unsigned lastB = n.negative ? 8 : 5;
    while (IsDigit(c_)) {
      const unsigned digit = c_ - '0';
      ++n.significant;
      n.digits.Add(digit, false);
      Next();
      if (!n.usedB) {
        if (n.a < boundA || (n.a == boundA && digit <= lastA)) {
          n.a = n.a * 10 + digit;
          continue;
        }
        n.b = n.a;
        n.usedB = true;
      }
      if (!n.IsText() && !n.isDouble) {
        if (n.b < boundB || (n.b == boundB && digit <= lastB)) {
          n.b = n.b * 10 + digit;
          continue;
        }
        n.AppendDigits(n.b);
      }
      if (n.IsText() && n.TextDigits() < NumberState::kTextDigits) {
        n.text += WCHAR('0' + digit);
      } else if (n.IsText()) {
        n.BecomeDouble();
      }
    }
  }

  if (c_ == '.') {
    Next();
    if (!IsDigit(c_)) return kFractionDigit;
    if (n.b == 0) n.b = n.a;
    while (IsDigit(c_)) {
      const unsigned digit = c_ - '0';
      Next();
      // Zeros before the first significant digit only move the point.
      const bool leadingZero = !n.digits.Significant() && digit == 0;
      n.digits.Add(digit, true);
      if (leadingZero) {
        --n.exponent10;
        continue;
      }
      if (n.significant < 17) {
        n.b = n.b * 10 + digit;
      } else if (n.significant < NumberState::kTextDigits) {
        if (!n.IsText()) {
          n.AppendWithPoint(n.b, -n.exponent10);
        } else if (!n.pointInText) {
          n.text += u'.';
          n.pointInText = true;
        }
        n.text += WCHAR('0' + digit);
      } else {
        continue;  // beyond 32 significant digits
      }
      ++n.significant;
      --n.exponent10;
    }
    if (!n.IsText()) n.isDouble = true;
  }

  int e = 0;
  if (c_ == 'e' || c_ == 'E') {
    Next();
    bool negativeExponent = false;
    if (c_ == '+') {
      Next();
    } else if (c_ == '-') {
      negativeExponent = true;
      Next();
    }
    if (!IsDigit(c_)) return kExponentDigit;
    n.BecomeDouble();
    const int f = n.exponent10;
    while (IsDigit(c_)) {
      const int digit = c_ - '0';
      Next();
      if (!negativeExponent) {
        e = e * 10 + digit;
        if (e > 308 - f) return kNumberRange;
      } else if (e <= (f + 2147483639) / 10) {
        e = e * 10 + digit;
      }
    }
    if (negativeExponent) e = -e;
  }

  if (n.IsText()) {
    const size_t length = n.text.size() + (n.negative ? 1 : 0);
    auto* chars = static_cast<WCHAR*>(pool_.Malloc((length + 1) * 2));
    if (n.negative) chars[0] = u'-';
    std::memcpy(chars + (n.negative ? 1 : 0), n.text.data(), n.text.size() * 2);
    chars[length] = 0;
    stack_.Push()->SetStoredText(jsonflags::kNumberText, chars, uint32_t(length));
  } else if (!n.isDouble) {
    JsonValue* v = stack_.Push();
    if (n.usedB) {
      if (n.negative) {
        v->SetNumber(jsonflags::kInt64, int64_t(0 - n.b));
      } else if (n.b >= (uint64_t(1) << 63)) {
        v->SetNumber(jsonflags::kUint64, n.b);
      } else {
        v->SetNumber(jsonflags::kInt64, int64_t(n.b));
      }
    } else if (n.negative) {
      v->SetNumber(jsonflags::kInt32, int32_t(0u - n.a));
    } else if (n.a >= 0x80000000u) {
      v->SetNumber(jsonflags::kUint32, n.a);
    } else {
      v->SetNumber(jsonflags::kInt32, int32_t(n.a));
    }
  } else {
    double x = 0;
    if (!n.digits.ToDouble(e, &x)) return kNumberRange;
    stack_.Push()->SetNumber(jsonflags::kDouble, n.negative ? -x : x);
  }
  return kOk;
}

template <class Bytes>
int Parse(Bytes& bytes, JsonDoc& doc) {
  size_t skip = 0;
  const Encoding encoding = Detect(bytes.Head(), bytes.Available(), &skip);
  bytes.Skip(skip);
  switch (encoding) {
    case Encoding::Utf8: return Parser<Units<Bytes, Encoding::Utf8>, false>({bytes}, doc.reader).Run(doc);
    case Encoding::Utf16LE: return Parser<Units<Bytes, Encoding::Utf16LE>, true>({bytes}, doc.reader).Run(doc);
    case Encoding::Utf16BE: return Parser<Units<Bytes, Encoding::Utf16BE>, true>({bytes}, doc.reader).Run(doc);
    case Encoding::Utf32: break;
  }
  return kInvalidValue;  // no UTF-32 decoding: such input is refused
}

}  // namespace

int JsonDoc::ParseFile(const WCHAR* path) {
  files::InputFile file;
  if (!file.Open(path)) return 1;
  FileBytes bytes(file);
  reader.status = lastResult = Parse(bytes, *this);
  return reader.status == kOk ? 0 : 3;
}

int JsonDoc::ParseText(const void* text, size_t byteLength) {
  if (!text) return 3;
  const auto* start = static_cast<const unsigned char*>(text);
  MemoryBytes bytes{start, start + byteLength};
  reader.status = lastResult = Parse(bytes, *this);
  if (reader.status != kOk) return 3;
  const int type = root->Type();
  return type == 3 || type == 4 ? 0 : 3;
}

}  // namespace deployconf
