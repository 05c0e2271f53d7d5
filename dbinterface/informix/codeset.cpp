#include "codeset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "informix/esql.h"
#include "qvbase.h"
#include "qvbase_db.h"

namespace {

constexpr int kUnknownWideCount = 32767;

bool UsesGls(const CodeSetConverter* c) { return c && c->UseGls && c->ClientUnicode; }
bool UsesUtf8(const CodeSetConverter* c) { return c && c->Fallback && c->Fallback->Utf8; }

void TrimIf(WCHAR* text, int trim) {
  if (trim && text) TrimText(text, 1);
}

// Characters of a narrow text in the client's locale, as the GLS library counts them.
int GlsCharacters(const char* text) {
  void* locale = EsqlClientLocale();
  LONG multibyte = 0;
  std::memcpy(&multibyte, static_cast<const char*>(locale) + 96, sizeof multibyte);
  if (multibyte) return gl_mbsbytes(locale, text) - gl_mb_loc_min(locale);
  return _ifx_gl_im_mbfslen(locale, text, -1);
}

// One client conversion into `out` of `outBytes`; answers the bytes written.
int Convert(CodeSetConverter* c, char* out, int outBytes, const char* to, const char* in, int inBytes,
            const char* from) {
  int state[2] = {1, 1};
  char* outCursor = out;
  char* inCursor = const_cast<char*>(in);
  int outLeft = outBytes, inLeft = inBytes;
  c->LastResult = EsqlConvertCodeset(state, &outCursor, &outLeft, to, &inCursor, &inLeft, from);
  return outBytes - outLeft;
}

void GlsToWide(CodeSetConverter* c, WCHAR* to, const char* from, int count) {
  int written = Convert(c, reinterpret_cast<char*>(to), 2 * count, c->UnicodeCodeSet, from, int(std::strlen(from)) + 1,
                        c->ClientCodeSet) /
                2;
  to[written < count ? written : count - 1] = 0;
}

void GlsToNarrow(CodeSetConverter* c, char* to, const WCHAR* from, int bytes) {
  int written = Convert(c, to, bytes, c->ClientCodeSet, reinterpret_cast<const char*>(from),
                        int(2 * qv::text::Length(from)), c->UnicodeCodeSet);
  to[written < bytes ? written : bytes - 1] = 0;
}

int GlsCount(const char* from, int count) { return count < 0 ? GlsCharacters(from) + 1 : count; }

// A UTF-8 text cut to at most `bytes` bytes without splitting a character.
size_t Utf8Cut(const char* text, size_t bytes) {
  size_t length = std::strlen(text);
  if (length <= bytes) return length;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80) --bytes;
  return bytes;
}

UINT AnsiCodePage(const CodeSetConverter* c) { return c ? c->AnsiCodePage : CP_ACP; }

std::string AnsiOf(const CodeSetConverter* c, const WCHAR* text) {
  int bytes = WideCharToMultiByte(AnsiCodePage(c), 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 1), '\0');
  if (bytes > 0) WideCharToMultiByte(AnsiCodePage(c), 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::u16string WideOfAnsi(const CodeSetConverter* c, const char* text) {
  int count = MultiByteToWideChar(AnsiCodePage(c), 0, text, -1, nullptr, 0);
  std::u16string out(size_t(count > 0 ? count : 1), u'\0');
  if (count > 0) MultiByteToWideChar(AnsiCodePage(c), 0, text, -1, out.data(), count);
  out.resize(qv::text::Length(out.c_str()));
  return out;
}

// ASCII is the same in UTF-8 and every ANSI code page: such texts are copied as they are, at
// most `room` characters and a NUL. False, with nothing promised about `to`, for any other text.
bool AsciiToWide(WCHAR* to, const char* from, size_t room) {
  size_t n = strnlen(from, room);
  unsigned char high = 0;  // one test for the whole text, so that the copy is a plain loop
  for (size_t i = 0; i < n; ++i) {
    high |= static_cast<unsigned char>(from[i]);
    to[i] = WCHAR(static_cast<unsigned char>(from[i]));
  }
  to[n] = 0;
  return high < 0x80;
}

// The ASCII text of at most `n` bytes (an earlier NUL ends it), sixteen bytes and then eight at a
// time while they hold neither a high byte nor a NUL; the characters written, or -1 at a high byte.
constexpr UINT64 kHighBits = 0x8080808080808080ULL, kOnes = 0x0101010101010101ULL;
using Bytes8 = unsigned char __attribute__((vector_size(8)));
using Wide8 = WCHAR __attribute__((vector_size(16)));
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// Sixteen bytes widened when they hold neither a high byte nor a NUL; false writes nothing. Each
// half is its bytes interleaved with zeros, in a register of its own.
inline bool Widen16(WCHAR* to, const char* from) {
  Bytes16 bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  auto stops = (bytes == 0) | (bytes > 0x7f);
  UINT64 halves[2];
  std::memcpy(halves, &stops, sizeof halves);
  if (halves[0] | halves[1]) return false;
  const Bytes16 zero = {};
  Bytes16 low = __builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  Bytes16 high = __builtin_shufflevector(bytes, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  std::memcpy(to, &low, sizeof low);
  std::memcpy(to + 8, &high, sizeof high);
  return true;
}

// Zeros over `count` characters: up to sixteen in two stores that may overlap, without a call.
inline void ZeroCharacters(WCHAR* to, size_t count) {
  auto* bytes = reinterpret_cast<char*>(to);
  size_t n = count * sizeof(WCHAR);
  if (n >= 16 && n <= 32) {
    const Bytes16 zero = {};
    std::memcpy(bytes, &zero, sizeof zero);
    std::memcpy(bytes + n - 16, &zero, sizeof zero);
  } else if (n >= 8 && n < 16) {
    const UINT64 zero = 0;
    std::memcpy(bytes, &zero, sizeof zero);
    std::memcpy(bytes + n - 8, &zero, sizeof zero);
  } else {
    std::memset(bytes, 0, n);
  }
}

ptrdiff_t WidenAscii(WCHAR* to, const char* from, size_t n) {
  size_t i = 0;
  if (n >= 16) {
    for (; i + 16 <= n && Widen16(to + i, from + i); i += 16) {
    }
    // Fewer than sixteen left: the last sixteen, over characters already written the same.
    if (i < n && i + 16 > n && Widen16(to + n - 16, from + n - 16)) return ptrdiff_t(n);
  }
  for (UINT64 word; i + 8 <= n; i += 8) {
    std::memcpy(&word, from + i, sizeof word);
    if ((word & kHighBits) || ((word - kOnes) & ~word & kHighBits)) break;
    Bytes8 bytes;
    std::memcpy(&bytes, &word, sizeof bytes);
    Wide8 wide = __builtin_convertvector(bytes, Wide8);
    std::memcpy(to + i, &wide, sizeof wide);
  }
  for (; i < n && from[i]; ++i) {
    auto byte = static_cast<unsigned char>(from[i]);
    if (byte >= 0x80) return -1;
    to[i] = byte;
  }
  return ptrdiff_t(i);
}

bool AsciiToNarrow(char* to, const WCHAR* from, size_t room) {
  size_t n = 0;
  for (; n < room && from[n]; ++n) {
    if (from[n] >= 0x80) return false;
    to[n] = char(from[n]);
  }
  to[n] = 0;
  return true;
}

void CopyCut(WCHAR* to, const std::u16string& from, int count) {
  size_t n = std::min(from.size(), size_t(count - 1));
  std::memcpy(to, from.data(), n * sizeof(WCHAR));
  to[n] = 0;
}

void CopyCut(char* to, const char* from, size_t n) {
  std::memcpy(to, from, n);
  to[n] = 0;
}

int NarrowBytes(const WCHAR* from, int bytes, int extra) {
  return bytes < 0 ? int(3 * qv::text::Length(from)) + extra : bytes;
}

}  // namespace

CodeSetConverter* CreateConverter(HANDLE heap, LONG utf8, LONG useGls, const char* clientLocale) {
  auto* converter = static_cast<CodeSetConverter*>(HostAlloc(sizeof(CodeSetConverter)));
  if (!converter) return nullptr;
  auto* fallback = static_cast<FallbackConverter*>(HostAlloc(sizeof(FallbackConverter)));
  if (fallback) *fallback = FallbackConverter{heap, utf8, 0};
  *converter = CodeSetConverter{fallback, heap, 0, useGls, nullptr, nullptr, 0, GetACP()};
  if (useGls) {
    const char* dot = clientLocale ? std::strchr(clientLocale, '.') : nullptr;
    converter->ClientCodeSet = dot ? dot + 1 : "1252";
    converter->UnicodeCodeSet = "unicode";
  }
  return converter;
}

void DestroyConverter(CodeSetConverter* converter) {
  if (!converter) return;
  HostFree(converter->Fallback);
  HostFree(converter);
}

void MarkClientUnicode(CodeSetConverter* converter) { converter->ClientUnicode = 1; }

namespace {

// The fallback conversions into a caller's buffer of `room` characters or bytes.
void FallbackToWide(CodeSetConverter* c, WCHAR* to, const char* from, int room) {
  if (AsciiToWide(to, from, size_t(room) - 1)) return;
  if (UsesUtf8(c)) {
    WCHAR* wide = HeapUtf8ToWide(c->Fallback->Heap, 0, from);
    CopyCut(to, wide ? std::u16string(wide) : std::u16string(), room);
    HeapFreeIn(c->Fallback->Heap, wide);
  } else {
    CopyCut(to, WideOfAnsi(c, from), room);
  }
}

void FallbackToNarrow(CodeSetConverter* c, char* to, const WCHAR* from, int bytes) {
  if (AsciiToNarrow(to, from, size_t(NarrowBytes(from, bytes, 1)) - 1)) return;
  if (UsesUtf8(c)) {
    char* utf8 = HeapWideToUtf8(c->Fallback->Heap, 0, from);
    CopyCut(to, utf8 ? utf8 : "", utf8 ? Utf8Cut(utf8, size_t(NarrowBytes(from, bytes, 1) - 1)) : 0);
    HeapFreeIn(c->Fallback->Heap, utf8);
  } else {
    std::string ansi = AnsiOf(c, from);
    CopyCut(to, ansi.c_str(), std::min(ansi.size(), size_t(NarrowBytes(from, bytes, 2) - 1)));
  }
}

}  // namespace

void ToWide(CodeSetConverter* c, WCHAR* to, const char* from, int count, int trim) {
  if (!from || !to || count == 0) return;
  if (UsesGls(c)) GlsToWide(c, to, from, GlsCount(from, count));
  else FallbackToWide(c, to, from, count < 0 ? kUnknownWideCount : count);
  TrimIf(to, trim);
}

void ToWideZeroed(CodeSetConverter* c, WCHAR* to, const char* from, size_t length, int count) {
  // ASCII reads the same through every conversion but the client's own.
  ptrdiff_t n = UsesGls(c) ? -1 : WidenAscii(to, from, std::min(length, size_t(count) - 1));
  if (n >= 0) return ZeroCharacters(to + n, size_t(count) - size_t(n));
  std::memset(to, 0, size_t(count) * sizeof(WCHAR));
  ToWide(c, to, from, count, 0);
}

WCHAR* ToWideN(CodeSetConverter* c, const char* from, int count, int trim) {
  if (!from) return nullptr;
  WCHAR* out = nullptr;
  if (UsesGls(c)) {
    int n = GlsCount(from, count);
    out = n > 0 ? static_cast<WCHAR*>(HeapAllocIn(c->Heap, 0, SIZE_T(2 * n))) : nullptr;
    if (out) GlsToWide(c, out, from, n);
  } else if (UsesUtf8(c)) {
    out = HeapUtf8ToWide(c->Fallback->Heap, 0, from);
    if (out && count > 0 && qv::text::Length(out) > size_t(count - 1)) out[count - 1] = 0;
  } else if (c && c->Fallback) {
    int n = count < 0 ? int(std::strlen(from)) + 10 : count;
    out = n > 0 ? static_cast<WCHAR*>(HeapAllocIn(c->Fallback->Heap, 0, SIZE_T(n) * sizeof(WCHAR))) : nullptr;
    if (out) CopyCut(out, WideOfAnsi(c, from), n);
  }
  TrimIf(out, trim);
  return out;
}

void ToNarrowInto(CodeSetConverter* c, char* to, const WCHAR* from, int bytes) {
  if (!from || !to || bytes == 0) return;
  if (UsesGls(c)) GlsToNarrow(c, to, from, NarrowBytes(from, bytes, 1));
  else FallbackToNarrow(c, to, from, bytes);
}

char* ToNarrow(CodeSetConverter* c, const WCHAR* from, int bytes) {
  if (!from) return nullptr;
  if (UsesGls(c)) {
    int n = NarrowBytes(from, bytes, 1);
    auto* out = n > 0 ? static_cast<char*>(HeapAllocIn(c->Heap, 0, SIZE_T(n))) : nullptr;
    if (out) GlsToNarrow(c, out, from, n);
    return out;
  }
  if (!c || !c->Fallback) return nullptr;
  if (c->Fallback->Utf8) return HeapWideToUtf8(c->Fallback->Heap, 0, from);
  int n = NarrowBytes(from, bytes, 2);
  auto* out = n > 0 ? static_cast<char*>(HeapAllocIn(c->Fallback->Heap, 0, SIZE_T(n))) : nullptr;
  if (out) {
    std::string ansi = AnsiOf(c, from);
    CopyCut(out, ansi.c_str(), std::min(ansi.size(), size_t(n - 1)));
  }
  return out;
}

void FreeConverted(CodeSetConverter* c, void* text) {
  if (c && text) HeapFreeIn(c->Heap, text);
}
