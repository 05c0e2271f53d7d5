// Texts grown in a pool, the case of a text, and numbers shown in a display format.
#include "qvbase.h"
#include "qvbase_db.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kGeneralFormat[] = "[GENERAL]";
constexpr DWORD kCompiledGeneral = 0x4c524e47;  // the record's tag of the general format
constexpr int kGeneralDigits = 15;

// A text of the pool with `count` more characters appended; the old text stays valid when it
// cannot grow.
WCHAR* Append(HANDLE pool, UINT64 tag, WCHAR* text, const WCHAR* more, size_t count) {
  size_t length = text ? qv::text::Length(text) : 0;
  SIZE_T bytes = (length + count + 1) * sizeof(WCHAR);
  auto* grown = static_cast<WCHAR*>(text ? HeapReallocIn(pool, text, bytes) : HeapAllocIn(pool, tag, bytes));
  if (!grown) return nullptr;
  std::memcpy(grown + length, more, count * sizeof(WCHAR));
  grown[length + count] = 0;
  return grown;
}

bool IsGeneral(LPCWSTR format) {
  if (!format) return false;
  size_t i = 0;
  for (; kGeneralFormat[i]; ++i) {
    WCHAR c = format[i];
    if (c >= u'a' && c <= u'z') c = WCHAR(c - u'a' + u'A');
    if (c != WCHAR(kGeneralFormat[i])) return false;
  }
  return format[i] == 0;
}

// The general form: at most 15 significant digits without trailing zeros, the exponent form
// ("1.5E+20") when the exponent is below -4 or at least 15; always a point, never a grouping.
std::string General(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity";
  char text[48];
  std::snprintf(text, sizeof text, "%.*G", kGeneralDigits, value);
  return text;
}

}  // namespace

extern "C" {

WCHAR* WINAPI TextAppendString(HANDLE pool, UINT64 tag, WCHAR* text, LPCWSTR more) {
  if (!more) more = u"";
  return Append(pool, tag, text, more, qv::text::Length(more));
}

WCHAR* WINAPI TextAppendChar(HANDLE pool, UINT64 tag, WCHAR* text, WCHAR character) {
  return Append(pool, tag, text, &character, 1);
}

WCHAR* WINAPI ConvertTextCase(WCHAR* text, int mode) {
  if (!text || (mode != 0 && mode != 1)) return text;
  for (WCHAR* c = text; *c; ++c) {
    if (mode == 1 && *c >= u'a' && *c <= u'z') *c = WCHAR(*c - u'a' + u'A');
    if (mode == 0 && *c >= u'A' && *c <= u'Z') *c = WCHAR(*c - u'A' + u'a');
  }
  return text;
}

BOOL WINAPI CompileDisplayFormat(LPCWSTR format, void* compiled) {
  if (!compiled) return FALSE;
  std::memset(compiled, 0, kCompiledFormatBytes);
  if (!IsGeneral(format)) return FALSE;
  std::memcpy(compiled, &kCompiledGeneral, sizeof kCompiledGeneral);
  return TRUE;
}

INT WINAPI FormatNumberText(const void* compiled, double value, LPWSTR out, INT capacity) {
  if (!compiled || !out || capacity <= 0) return -1;
  DWORD kind;
  std::memcpy(&kind, compiled, sizeof kind);
  out[0] = 0;
  if (kind != kCompiledGeneral) return -1;
  std::string text = General(value);
  if (int(text.size()) >= capacity) return -1;
  for (size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  return INT(text.size());
}

}  // extern "C"
