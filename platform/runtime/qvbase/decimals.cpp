// The runtime's 16-byte decimal (a 96-bit magnitude with a scale of 0-28 and a sign) as text,
// and the release of lists the runtime hands over with a request.
#include <cstring>

#include "qvbase_db.h"

namespace {

using Magnitude = unsigned __int128;
// The first magnitude too large. As values stay below it, multiplying by ten and adding a digit
// can't overflow the 128 bits.
constexpr Magnitude kLimit = Magnitude(1) << 96;
constexpr int kMaxScale = 28;

// Copied byte for byte to and from the caller's decimal, so field order and sizes must stay.
struct Layout {
  WORD Reserved;
  BYTE Scale;
  BYTE Sign;  // 0x80 negative
  DWORD High;
  UINT64 Low;
};
static_assert(sizeof(Layout) == 16);

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
const WCHAR* SkipBlanks(const WCHAR* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  return text;
}

}  // namespace

extern "C" {

// Reads "-1.50" as magnitude 150, scale 2, sign 0x80. The target is written only at the end and
// stays unchanged on failure; a negative zero loses its sign.
void* WINAPI DecimalFromText(void* decimal, LPCWSTR text) {
  if (!decimal || !text) return nullptr;
  const WCHAR* c = SkipBlanks(text);
  bool negative = *c == u'-';
  if (*c == u'-' || *c == u'+') ++c;
  Magnitude value = 0;
  int scale = 0, digits = 0;
  bool point = false;
  for (; IsDigit(*c) || (*c == u'.' && !point); ++c) {
    if (*c == u'.') {
      point = true;
      continue;
    }
    ++digits;
    value = value * 10 + Magnitude(*c - u'0');
    if (value >= kLimit) return nullptr;
    if (point && ++scale > kMaxScale) return nullptr;
  }
  // At least one digit is required, and only blanks may follow.
  if (digits == 0 || *SkipBlanks(c)) return nullptr;
  Layout out = {0, BYTE(scale), BYTE(negative && value ? 0x80 : 0), DWORD(value >> 64), UINT64(value)};
  std::memcpy(decimal, &out, sizeof out);
  return decimal;
}

LPWSTR WINAPI DecimalToText(LPWSTR text, const void* decimal) {
  if (!text) return nullptr;
  text[0] = 0;
  if (!decimal) return text;
  Layout in;
  std::memcpy(&in, decimal, sizeof in);
  int scale = in.Scale > kMaxScale ? kMaxScale : in.Scale;
  Magnitude value = (Magnitude(in.High) << 64) | in.Low;
  // Digits come out lowest first. 29 digits, a point and a zero fit.
  WCHAR reversed[40];
  int n = 0;
  do {
    reversed[n++] = WCHAR(u'0' + int(value % 10));
    value /= 10;
    if (n == scale) reversed[n++] = u'.';
  } while (value || n <= scale);
  // For 5 at scale 2 the loop leaves "50.", so this zero completes 0.05.
  if (reversed[n - 1] == u'.') reversed[n++] = u'0';
  WCHAR* out = text;
  if (in.Sign & 0x80) *out++ = u'-';
  while (n) *out++ = reversed[--n];
  *out = 0;
  return text;
}

void WINAPI ReleaseSessionHandle(void*, void** handle) {
  if (!handle || !*handle) return;
  // The caller's pointer is cleared afterwards, so a second call does nothing.
  ListDestroy(static_cast<QvList*>(*handle));
  *handle = nullptr;
}

}  // extern "C"
