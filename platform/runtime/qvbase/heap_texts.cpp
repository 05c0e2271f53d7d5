// Texts made in a pool: the narrow, UTF-8 and UTF-16 forms, and trimming in place.
#include "qvbase.h"
#include "qvbase_db.h"

#include <cstring>
#include <string>

namespace {

// Converts texts into new blocks under the caller's pool and tag, and trims blanks inside an
// existing buffer. The converters answer null for a null text or when the pool gives no block, and
// the result lives until it, its tag or its pool is freed.
char* PoolNarrow(HANDLE pool, UINT64 tag, const std::string& text) {
  auto* copy = static_cast<char*>(HeapAllocIn(pool, tag, text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

extern "C" {

char* WINAPI HeapWideToNarrow(HANDLE pool, UINT64 tag, LPCWSTR text) {
  if (!text) return nullptr;
  // Length -1 makes the count include the terminator, so the second call writes a terminated text.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto* out = static_cast<char*>(HeapAllocIn(pool, tag, size_t(bytes)));
  if (out) WideCharToMultiByte(CP_ACP, 0, text, -1, out, bytes, nullptr, nullptr);
  return out;
}

char* WINAPI HeapWideToUtf8(HANDLE pool, UINT64 tag, LPCWSTR text) {
  return text ? PoolNarrow(pool, tag, qv::text::ToUtf8(text)) : nullptr;
}

WCHAR* WINAPI HeapUtf8ToWide(HANDLE pool, UINT64 tag, const char* text) {
  if (!text) return nullptr;
  std::u16string wide = qv::text::FromUtf8(text);
  auto* out = static_cast<WCHAR*>(HeapAllocIn(pool, tag, (wide.size() + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return out;
}

// Trailing spaces go in every mode, leading ones only in mode 1; tabs and line breaks stay.
WCHAR* WINAPI TrimText(WCHAR* text, int mode) {
  if (!text) return text;
  size_t length = qv::text::Length(text);
  while (length > 0 && text[length - 1] == u' ') --length;
  text[length] = 0;
  if (mode == 1) {
    size_t first = 0;
    while (first < length && text[first] == u' ') ++first;
    // The ranges can overlap, hence memmove. For "  ab " the length is 4 and first is 2, so 3
    // units move, the terminator among them.
    std::memmove(text, text + first, (length - first + 1) * sizeof(WCHAR));
  }
  return text;
}

}  // extern "C"
