// Clipboard blocks another program left: a DIB turned into a bitmap, text turned into the other
// text formats. Nothing may read past the block.
#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/user.h"

#include <cstring>
#include <iterator>

namespace {
constexpr UINT kAsked[][2] = {
    {CF_DIB, CF_BITMAP}, {CF_TEXT, CF_UNICODETEXT}, {CF_UNICODETEXT, CF_TEXT}, {CF_OEMTEXT, CF_UNICODETEXT}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const UINT* pair = kAsked[data[0] % std::size(kAsked)];
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size - 1);
  if (!block) return 0;
  if (size > 1) {
    memcpy(GlobalLock(block), data + 1, size - 1);
    GlobalUnlock(block);
  }
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(pair[0], block);
  GetClipboardData(pair[1]);
  EmptyClipboard();
  CloseClipboard();
  return 0;
}
