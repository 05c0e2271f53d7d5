// Byte text from outside (files, the clipboard, RTF) through every code page: the size query
// must match the conversion, and converting back must never overrun.
#include "win32/codepages.h"

#include <cstdlib>
#include <string>

namespace {
constexpr UINT kPages[] = {CP_UTF8, 1252, 932,  936,  949,  950, 1250, 1251, 1253,
                           1254,    1255, 1256, 1257, 1258, 874, 437,  850};
}

// The first byte picks the page and two bits of the second pick the flags; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  UINT page = kPages[data[0] % std::size(kPages)];
  DWORD flags = data[1] & 1 ? MB_ERR_INVALID_CHARS : 0;
  const char* text = reinterpret_cast<const char*>(data + 2);
  int length = int(size - 2);
  // A length of 0 is an error to the conversion functions, not an empty text.
  if (length == 0) return 0;
  int needed = MultiByteToWideChar(page, flags, text, length, nullptr, 0);
  // Strict decoding may refuse the bytes, which is a valid outcome and ends the run.
  if (needed <= 0) return 0;
  std::u16string wide(size_t(needed), u'\0');
  if (MultiByteToWideChar(page, flags, text, length, wide.data(), needed) != needed) std::abort();
  BOOL used = FALSE;
  // For UTF-8, Windows accepts neither a used-default pointer nor the best-fit flag.
  BOOL* usedDefault = page == CP_UTF8 ? nullptr : &used;
  DWORD back = data[1] & 2 ? WC_NO_BEST_FIT_CHARS : 0;
  if (page == CP_UTF8) back = 0;
  int bytes = WideCharToMultiByte(page, back, wide.data(), needed, nullptr, 0, nullptr, usedDefault);
  // At least one UTF-16 unit goes in, so no bytes out counts as a failure.
  if (bytes <= 0) std::abort();
  std::string narrow(size_t(bytes), '\0');
  if (WideCharToMultiByte(page, back, wide.data(), needed, narrow.data(), bytes, nullptr, usedDefault) != bytes)
    std::abort();
  return 0;
}
