// JSON writer: a UTF-8 file with a byte-order mark, or a UTF-16 text in the document's pool.
#include "json_writer.h"

#include "file_access.h"
#include "json_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace deployconf {
namespace {

// ---- FormatDouble (Grisu2)

struct DiyFp {
  // A number of value f * 2^e. The helpers below work in whole 64-bit integers, so no
  // floating-point rounding slips into the digits.
  uint64_t f;
  int e;
};

// Shifts the top set bit up to bit 63 and lowers the exponent to match, so that Multiply loses as
// little precision as it can. The significand must not be zero, as counting leading zeros of 0 is
// undefined.
DiyFp Normalize(DiyFp v) {
  const int shift = __builtin_clzll(v.f);
  return {v.f << shift, v.e - shift};
}

// Upper 64 bits of the product, rounded by bit 63 of the lower half.
DiyFp Multiply(DiyFp a, DiyFp b) {
  // The low 64 bits are dropped, which is why 64 is added to the exponent of the result.
  const unsigned __int128 product = static_cast<unsigned __int128>(a.f) * b.f;
  uint64_t high = uint64_t(product >> 64);
  if (uint64_t(product) & (uint64_t(1) << 63)) ++high;
  return {high, a.e + b.e + 64};
}

// 10^-348, 10^-340, ..., 10^340: 64-bit significand and binary exponent, rounded to nearest.
constexpr DiyFp kCachedPowers[87] = {
#include "cached_powers.inc"
};

constexpr uint32_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

constexpr uint64_t kPow10Wide[20] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

// Zero counts as one digit, which still gives the caller a pass of its loop. 1000 passes 9, 99 and
// 999 but not 9999, so it gives 4.
int CountDigits(uint32_t n) {
  int digits = 1;
  while (digits < 10 && n > kPow10[digits] - 1) ++digits;
  return digits;
}

// The digits were cut from the upper bound, so they may lie above the true value w. Each turn
// lowers the last digit by one while that stays within delta and brings the number closer to w.
// With rest 5, wpw 30, tenKappa 10 and delta 60, rest goes 5, 15, 25 and stops, as 35 is no closer
// to 30 than 25 is.
void RoundWeed(char* digits, int length, uint64_t delta, uint64_t rest, uint64_t tenKappa, uint64_t wpw) {
  while (rest < wpw && delta - rest >= tenKappa && (rest + tenKappa < wpw || wpw - rest > rest + tenKappa - wpw)) {
    --digits[length - 1];
    rest += tenKappa;
  }
}

void GenerateDigits(DiyFp w, DiyFp wp, uint64_t delta, char* digits, int* length, int* k) {
  const int shift = -wp.e;
  const uint64_t one = uint64_t(1) << shift;
  const uint64_t wpw = wp.f - w.f;
  uint32_t p1 = uint32_t(wp.f >> shift);
  uint64_t p2 = wp.f & (one - 1);
  int kappa = CountDigits(p1);
  *length = 0;
  while (kappa > 0) {
    const uint32_t divisor = kPow10[kappa - 1];
    const uint32_t d = p1 / divisor;
    p1 %= divisor;
    // Leading zeros are skipped; once a digit is stored, zeros count.
    if (d || *length) digits[(*length)++] = char('0' + d);
    --kappa;
    // What remains of wp below the digits taken so far, in the same scale as delta.
    const uint64_t rest = (uint64_t(p1) << shift) + p2;
    if (rest <= delta) {
      *k += kappa;
      RoundWeed(digits, *length, delta, rest, uint64_t(kPow10[kappa]) << shift, wpw);
      return;
    }
  }
  // The integral part is used up, so the digits now come from the fraction. Remainder and delta
  // grow tenfold together, which keeps them comparable.
  for (;;) {
    p2 *= 10;
    delta *= 10;
    const char d = char(p2 >> shift);
    if (d || *length) digits[(*length)++] = char('0' + d);
    p2 &= one - 1;
    --kappa;
    if (p2 < delta) {
      *k += kappa;
      const int index = -kappa;
      // wpw was not scaled in the loop, so it is multiplied here by 10 for each fraction digit
      // taken. Past the end of the table 0 is passed, which makes RoundWeed leave the digits as
      // they are.
      RoundWeed(digits, *length, delta, p2, one, index < 20 ? wpw * kPow10Wide[index] : 0);
      return;
    }
  }
}

// Gives digits and k such that digits * 10^k reads back as x. x must be finite and not zero, and
// its sign bit is ignored. For 1.0 the power 10^4 is chosen, k starts at -4, the digit "1" leaves
// kappa at 4, and k ends at 0.
void Grisu2(double x, char* digits, int* length, int* k) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = int((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  const uint64_t hidden = uint64_t(1) << 52;
  // A biased exponent of 0 marks a subnormal, which has no hidden bit and a fixed exponent. 1075
  // is the bias 1023 plus the 52 fraction bits.
  const DiyFp v = biased ? DiyFp{fraction | hidden, biased - 1075} : DiyFp{fraction, -1074};

  // The bounds are the midpoints to the neighbouring doubles; what lies between them reads back as
  // x. When the fraction bits are zero, the lower neighbour is taken as half as far away, hence
  // the quarter step in minus.
  const DiyFp plus = Normalize({(v.f << 1) + 1, v.e - 1});
  DiyFp minus = v.f == hidden ? DiyFp{(v.f << 2) - 1, v.e - 2} : DiyFp{(v.f << 1) - 1, v.e - 1};
  // Both bounds need the same exponent before their significands can be subtracted.
  minus.f <<= minus.e - plus.e;
  minus.e = plus.e;

  // The factor is log10(2), which turns the binary exponent into a decimal one. The 347 keeps dk
  // positive over the whole range of doubles, so truncating and adding one is a true ceiling, and
  // index stays between 6 and 84, inside the table.
  const double dk = (-61 - plus.e) * 0.30102999566398114 + 347;
  int ceiling = int(dk);
  if (dk - ceiling > 0.0) ++ceiling;
  const int index = (ceiling >> 3) + 1;
  *k = 348 - 8 * index;
  const DiyFp c = kCachedPowers[index];

  const DiyFp w = Multiply(Normalize(v), c);
  DiyFp wp = Multiply(plus, c);
  DiyFp wm = Multiply(minus, c);
  // The products are rounded and may be off by a unit, so the interval is narrowed by one at each
  // end. Digits found inside it are then still inside the exact one.
  ++wm.f;
  --wp.f;
  GenerateDigits(w, wp, wp.f - wm.f, digits, length, k);
}

void AppendText(DoubleText& out, const char* text) {
  while (*text) out.chars[out.length++] = *text++;
}

// Writes no plus sign and no padding: 22 gives "22" and -7 gives "-7". The tens test looks at the
// whole exponent, so the middle zero of 105 is kept.
void AppendExponent(DoubleText& out, int exponent) {
  if (exponent < 0) {
    out.chars[out.length++] = '-';
    exponent = -exponent;
  }
  if (exponent >= 100) out.chars[out.length++] = char('0' + exponent / 100);
  if (exponent >= 10) out.chars[out.length++] = char('0' + exponent / 10 % 10);
  out.chars[out.length++] = char('0' + exponent % 10);
}

// An integral form of more than 16 digits would read back as number text, not as a double, so
// such values take the exponent form.
constexpr int kIntegralDigits = 16;

// kk is where the decimal point falls, counted from the first digit. "15" with k 2 gives "1500.0",
// "1234" with k -2 gives "12.34", "5" with k -3 gives "0.005", and "1" with k 16 gives "1e16".
void LayOut(DoubleText& out, const char* digits, int n, int k) {
  const int kk = n + k;
  if (k >= 0 && kk <= kIntegralDigits) {
    for (int i = 0; i < n; ++i) out.chars[out.length++] = digits[i];
    for (int i = 0; i < k; ++i) out.chars[out.length++] = '0';
    // The point keeps a double apart from an integer in the text: 5 held as a double is written
    // "5.0".
    AppendText(out, ".0");
  } else if (k < 0 && kk > 0 && kk <= 21) {
    for (int i = 0; i < n; ++i) {
      if (i == kk) out.chars[out.length++] = '.';
      out.chars[out.length++] = digits[i];
    }
  } else if (kk > -6 && kk <= 0) {
    AppendText(out, "0.");
    for (int i = 0; i < -kk; ++i) out.chars[out.length++] = '0';
    for (int i = 0; i < n; ++i) out.chars[out.length++] = digits[i];
  } else {
    out.chars[out.length++] = digits[0];
    if (n > 1) {
      out.chars[out.length++] = '.';
      for (int i = 1; i < n; ++i) out.chars[out.length++] = digits[i];
    }
    out.chars[out.length++] = 'e';
    AppendExponent(out, kk - 1);
  }
}

}  // namespace

// Zero, NaN and the infinities are settled first because Grisu2 cannot take them. The sign is
// written here too, and negative zero keeps its own.
DoubleText FormatDouble(double x) {
  DoubleText out{};
  if (std::isnan(x)) {
    AppendText(out, "NaN");
  } else if (std::isinf(x)) {
    AppendText(out, x > 0 ? "Infinity" : "-Infinity");
  } else if (x == 0) {
    AppendText(out, std::signbit(x) ? "-0.0" : "0.0");
  } else {
    if (x < 0) {
      out.chars[out.length++] = '-';
      x = -x;
    }
    char digits[20];
    int n = 0, k = 0;
    Grisu2(x, digits, &n, &k);
    LayOut(out, digits, n, k);
  }
  out.chars[out.length] = 0;
  return out;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// How many leading units need no escape, found eight at a time where SSE2 is there; it may stop
// short of the first escape, never past it.
uint32_t PlainUnits(const WCHAR* chars, uint32_t length) {
  // Without SSE2 this stays 0 and the caller looks at every unit. With it, a tail of fewer than
  // eight units is left to the caller: 20 plain units give 16.
  uint32_t i = 0;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi16(0x20), quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= length; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
    // SSE2 has no unsigned 16-bit compare; the saturating subtraction gives 0 exactly when v is at
    // least 0x20.
    const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(space, v), zero);  // all ones: v >= 0x20
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
    if (_mm_movemask_epi8(_mm_andnot_si128(special, control)) != 0xFFFF) break;
  }
#endif
  return i;
}

// ---- sinks

// The file sink stores bytes in a 1024-byte buffer and writes it out when 1023 are pending.
class FileSink {
 public:
  // Lets JsonWriter choose between the UTF-8 and the UTF-16 path at compile time.
  static constexpr bool kText = false;
  explicit FileSink(files::ReplacingOutput& output) : output_(output) {}
  void Put(unsigned char byte) {
    if (pending_ == 1023) Flush();
    buffer_[pending_++] = byte;
  }
  // A failed write is remembered while the walk goes on, so the caller must ask Failed() after the
  // last flush. Bytes still pending reach the output only through this call.
  void Flush() {
    if (pending_ && !output_.Write(buffer_, pending_)) failed_ = true;
    pending_ = 0;
  }
  bool Failed() const { return failed_; }

 private:
  files::ReplacingOutput& output_;
  unsigned char buffer_[1024];
  size_t pending_ = 0;
  bool failed_ = false;
};

// The text sink keeps UTF-16 units in the document's pool.
class TextSink {
 public:
  static constexpr bool kText = true;
  // The first room holds at least `firstUnits`.
  TextSink(JsonPoolAllocator& pool, size_t firstUnits) : pool_(pool), firstUnits_(std::max<size_t>(firstUnits, 1024)) {}
  void Put(WCHAR unit) { *Claim(1) = unit; }
  // Room for the next n units, grown through the same steps as n single units would take.
  WCHAR* Claim(size_t n) {
    // Capacities count units and the pool counts bytes, hence the doubling below. The steps run
    // 1024, 1536, 2304 when the first room is 1024. Growing may move the units, so a pointer from
    // Claim has to be used up before the next Claim or Put.
    while (capacity_ - size_ < n) {
      const size_t capacity = capacity_ ? capacity_ + (capacity_ + 1) / 2 : firstUnits_;
      units_ = static_cast<WCHAR*>(pool_.Grow(units_, capacity_ * 2, capacity * 2));
      capacity_ = capacity;
    }
    WCHAR* at = units_ + size_;
    size_ += n;
    return at;
  }
  void Flush() {}
  // Null before the first unit is put, and without a closing NUL unless the caller puts one.
  const WCHAR* Units() const { return units_; }

 private:
  JsonPoolAllocator& pool_;
  WCHAR* units_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t firstUnits_;
};

// Escape letter per unit below 256: 0 none, 'u' the \u00XX form, else the letter after '\'.
constexpr auto kEscapes = [] {
  struct Table {
    char letter[256];
  } table{};
  // The short forms below overwrite some of these entries, so this loop has to come first.
  for (int c = 0; c < 0x20; ++c) table.letter[c] = 'u';
  table.letter[0x08] = 'b';
  table.letter[0x09] = 't';
  table.letter[0x0A] = 'n';
  table.letter[0x0C] = 'f';
  table.letter[0x0D] = 'r';
  table.letter[0x22] = '"';
  table.letter[0x5C] = '\\';
  return table;
}();

// One open object or array. The count covers names as well as values, so its parity in an object
// tells which comes next.
struct Level {
  uint8_t inObject;
  uint32_t count;
};
static_assert(sizeof(Level) == 8);

// Walks the tree by recursion. Each value first has Prefix write the separator its place calls
// for, then writes itself; a container pushes a level for its contents and drops it by lowering
// depth_.
template <class Sink>
class JsonWriter {
 public:
  explicit JsonWriter(Sink& sink) : sink_(sink) {}

  // A null pointer gives false before anything is put.
  bool WriteValue(const JsonValue* value) {
    if (!value) return false;
    Prefix();
    const uint16_t flags = value->Flags();
    switch (value->Type()) {
      case 0: PutAscii("null"); break;
      case 1: PutAscii("false"); break;
      case 2: PutAscii("true"); break;
      case 3: {
        sink_.Put('{');
        Push(true);
        const JsonMember* members = value->Members();
        for (uint32_t i = 0, n = value->Count(); i < n; ++i) {
          // A name goes through WriteValue like any value, which gives it quoting, escapes and its
          // turn in the level's count.
          if (!WriteValue(&members[i].name) || !WriteValue(&members[i].value)) return false;
        }
        --depth_;
        sink_.Put('}');
        break;
      }
      case 4: {
        sink_.Put('[');
        Push(false);
        const JsonValue* elements = value->Elements();
        for (uint32_t i = 0, n = value->Count(); i < n; ++i) {
          if (!WriteValue(&elements[i])) return false;
        }
        --depth_;
        sink_.Put(']');
        break;
      }
      case 5: PutQuoted(value->Chars(), value->Length()); break;
      default: PutNumber(*value, flags); break;
    }
    // Only the outermost value gets back to depth 0, so nested ones do not flush.
    if (depth_ == 0) sink_.Flush();
    return true;
  }

 private:
  void Prefix() {
    if (depth_ == 0) return;
    Level& top = levels_[depth_ - 1];
    // In an object an odd count means a name was just written. For {"a":1,"b":2} the counts 0, 1,
    // 2, 3 give nothing, ':', ',' and ':'.
    if (top.count > 0) sink_.Put(top.inObject && (top.count & 1) ? ':' : ',');
    ++top.count;
  }

  void Push(bool inObject) {
    if (depth_ == capacity_) {
      // Past the first room, the levels move to the writer's pool, 1024 at first.
      const bool first = levels_ == firstRoom_;
      const size_t capacity = first ? 1024 : capacity_ + (capacity_ + 1) / 2;
      auto* grown = static_cast<Level*>(
          pool_.Grow(first ? nullptr : levels_, first ? 0 : capacity_ * sizeof(Level), capacity * sizeof(Level)));
      // The first room is part of this object and not a pool block, so Grow is given null and the
      // old levels are copied by hand.
      if (first) std::memcpy(grown, firstRoom_, sizeof firstRoom_);
      levels_ = grown;
      capacity_ = capacity;
    }
    levels_[depth_++] = Level{uint8_t(inObject), 0};
  }

  void PutAscii(const char* text, size_t n) {
    if constexpr (Sink::kText) {
      WCHAR* out = sink_.Claim(n);
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    } else {
      for (size_t i = 0; i < n; ++i) sink_.Put(static_cast<unsigned char>(text[i]));
    }
  }
  template <size_t N>
  void PutAscii(const char (&text)[N]) {
    // Leaves off the literal's closing NUL.
    PutAscii(text, N - 1);
  }

  template <class Unsigned>
  void PutDecimal(bool negative, Unsigned magnitude) {
    // Room for the 20 digits of the largest 64-bit value and a sign. Digits come out lowest first
    // and are reversed below; the do loop makes 0 print as "0".
    char digits[21];
    int n = 0;
    do {
      digits[n++] = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (negative) digits[n++] = '-';
    char text[21];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    PutAscii(text, size_t(n));
  }

  void PutNumber(const JsonValue& value, uint16_t flags) {
    // A number kept as text is copied unit by unit without quotes, so its digits stay as they
    // were.
    if ((flags & jsonflags::kTextMask) == jsonflags::kTextMask) {
      const WCHAR* chars = value.Chars();
      for (uint32_t i = 0, n = value.Length(); i < n; ++i) sink_.Put(chars[i]);
    } else if (flags == jsonflags::kDouble) {
      const DoubleText text = FormatDouble(value.Double());
      PutAscii(text.chars, size_t(text.length));
    } else if (flags == jsonflags::kInt32) {
      const int32_t n = value.Int32();
      // Negating in unsigned arithmetic also works for the lowest value: -2147483648 gives the
      // magnitude 2147483648, where signed negation would overflow.
      PutDecimal(n < 0, n < 0 ? 0u - uint32_t(n) : uint32_t(n));
    } else if (flags == jsonflags::kUint32) {
      PutDecimal(false, value.Uint32());
    } else if (flags == jsonflags::kInt64) {
      const int64_t n = value.Int64();
      PutDecimal(n < 0, n < 0 ? 0ull - uint64_t(n) : uint64_t(n));
    } else {
      PutDecimal(false, value.Uint64());
    }
  }

  // Splits a code point into one to four bytes, six bits to each trailing byte: U+00E9 gives C3 A9
  // and U+20AC gives E2 82 AC.
  void PutUtf8(uint32_t c) {
    if (c < 0x80) {
      sink_.Put(uint8_t(c));
    } else if (c < 0x800) {
      sink_.Put(uint8_t(0xC0 | c >> 6));
      sink_.Put(uint8_t(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      sink_.Put(uint8_t(0xE0 | c >> 12));
      sink_.Put(uint8_t(0x80 | ((c >> 6) & 0x3F)));
      sink_.Put(uint8_t(0x80 | (c & 0x3F)));
    } else {
      sink_.Put(uint8_t(0xF0 | c >> 18));
      sink_.Put(uint8_t(0x80 | ((c >> 12) & 0x3F)));
      sink_.Put(uint8_t(0x80 | ((c >> 6) & 0x3F)));
      sink_.Put(uint8_t(0x80 | (c & 0x3F)));
    }
  }

  void PutEscape(char letter, WCHAR c) {
    sink_.Put('\\');
    sink_.Put(uint8_t(letter));
    if (letter == 'u') {
      PutAscii("00", 2);
      sink_.Put(uint8_t(kHexDigits[c >> 4]));
      sink_.Put(uint8_t(kHexDigits[c & 15]));
    }
  }

  // Units are copied straight into room claimed for the whole quoted string, whose length the
  // escapes tell beforehand.
  void PutQuotedText(const WCHAR* chars, uint32_t length) {
    size_t escaped = 0;
    for (uint32_t i = PlainUnits(chars, length); i < length; ++i) {
      const WCHAR c = chars[i];
      if (c < 256 && kEscapes.letter[c]) escaped += kEscapes.letter[c] == 'u' ? 5 : 1;
    }
    // The claim must match what is written below to the unit, or the next text would start in the
    // wrong place. A line feed, a quote and the unit 0x01 give 3 + 7 + 2 = 12.
    WCHAR* out = sink_.Claim(length + escaped + 2);
    *out++ = u'"';
    if (!escaped) {
      std::memcpy(out, chars, length * sizeof(WCHAR));
      out += length;
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        const WCHAR c = chars[i];
        const char letter = c < 256 ? kEscapes.letter[c] : 0;
        if (!letter) {
          *out++ = c;
          continue;
        }
        *out++ = u'\\';
        *out++ = WCHAR(letter);
        if (letter == 'u') {
          *out++ = u'0';
          *out++ = u'0';
          *out++ = WCHAR(kHexDigits[c >> 4]);
          *out++ = WCHAR(kHexDigits[c & 15]);
        }
      }
    }
    *out = u'"';
  }

  // Written by its length: a NUL unit inside the string is escaped, not an end.
  void PutQuoted(const WCHAR* chars, uint32_t length) {
    if constexpr (Sink::kText) {
      PutQuotedText(chars, length);
    } else {
      PutQuotedUtf8(chars, length);
    }
  }

  void PutQuotedUtf8(const WCHAR* chars, uint32_t length) {
    sink_.Put('"');
    for (uint32_t i = 0; i < length; ++i) {
      const WCHAR c = chars[i];
      if (c < 256 && kEscapes.letter[c]) {
        PutEscape(kEscapes.letter[c], c);
      } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
        // Joins a surrogate pair and steps over its second unit: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = U+1F600.
        PutUtf8(0x10000 + ((c - 0xD800) * 0x400) + (chars[++i] - 0xDC00));
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        break;  // a lone surrogate has no UTF-8 form: the content ends here
      } else {
        PutUtf8(c);
      }
    }
    // Reached after the early break as well, so the string is closed in either case.
    sink_.Put('"');
  }

  // The levels of a shallow tree stay on the writer's own stack, with no heap block to fault in.
  static constexpr size_t kFirstRoom = 32;

  Sink& sink_;
  JsonPoolAllocator pool_;
  Level firstRoom_[kFirstRoom];
  // Points into this same object at first, so a memberwise copy of a writer would use the room of
  // the one it was copied from.
  Level* levels_ = firstRoom_;
  size_t depth_ = 0;
  size_t capacity_ = kFirstRoom;
};

}  // namespace

// Returns 5 when the path cannot be replaced, 3 for a null root or a failed write, and otherwise
// the code of Begin or Commit. The path is checked first, so 5 wins over a null root.
int JsonBuilder::SaveFile(const WCHAR* path) {
  if (files::ReplacingOutput::CheckReplaceable(path) != 0) return 5;
  // Nothing is written for a null root, so the old file stays.
  if (!root) return 3;
  files::ReplacingOutput output;
  if (const int begun = output.Begin(path); begun != 0) return begun;
  FileSink sink(output);
  for (unsigned char byte : {0xEF, 0xBB, 0xBF}) sink.Put(byte);
  JsonWriter<FileSink> writer(sink);
  const bool written = writer.WriteValue(root);
  // The writer has already flushed after a full walk. The last bytes must be out before Failed()
  // is asked, and Commit runs only when every write succeeded.
  sink.Flush();
  if (!written || sink.Failed()) return 3;
  return output.Commit();
}

// Null for a null root. The text lives in the document's pool, so it must not be used after that
// pool is gone.
const WCHAR* JsonBuilder::ToText() {
  if (!root) return nullptr;
  // The UTF-16 text of a tree takes about the bytes the tree does: claimed at once, a large text
  // is not moved to a larger region as it grows.
  TextSink sink(Pool(), Pool().UsedBytes() / sizeof(WCHAR));
  JsonWriter<TextSink> writer(sink);
  writer.WriteValue(root);
  // The writer puts no end mark, so the closing NUL is added here, after the whole tree.
  sink.Put(0);
  return sink.Units();
}

}  // namespace deployconf
