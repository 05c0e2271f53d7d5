// The six formats a paste reads, filled from one input (a table of six u16 sizes, then the
// blocks in rank order), then WM_PASTE into a live engine window: the store stays sound.
#include "engine_harness.h"

#include "layout/picture_drawing.h"

using namespace richpane;

namespace {

// The metafile of a METAFILEPICT block: mapping mode and extents from the block's first bytes.
HGLOBAL MetafilePict(const uint8_t* bytes, size_t n) {
  if (n < 12) return nullptr;
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(n - 12), bytes + 12);
  if (!metafile) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
  auto* pict = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (!pict) {
    DeleteMetaFile(metafile);
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(&pict->mm, bytes, 4);
  std::memcpy(&pict->xExt, bytes + 4, 4);
  std::memcpy(&pict->yExt, bytes + 8, 4);
  pict->hMF = metafile;
  GlobalUnlock(block);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  fuzz::EngineHarness harness;
  UINT formats[6] = {RegisterClipboardFormatW(u"Inkweave"),
                     RegisterClipboardFormatW(u"Rich Text Format"),
                     CF_UNICODETEXT,
                     CF_DIB,
                     CF_BITMAP,
                     CF_METAFILEPICT};
  size_t at = 12;
  OpenClipboard(nullptr);
  EmptyClipboard();
  for (int rank = 0; rank < 6; ++rank) {
    size_t n = std::min<size_t>(size - at, size_t(data[2 * rank] | data[2 * rank + 1] << 8));
    const uint8_t* bytes = data + at;
    at += n;
    if (n == 0) continue;
    HANDLE h = nullptr;
    if (formats[rank] == CF_BITMAP) {
      HGLOBAL dib = fuzz::BlockOf(bytes, n);
      h = BitmapFromDib(dib);
      GlobalFree(dib);
    } else if (formats[rank] == CF_METAFILEPICT) {
      h = MetafilePict(bytes, n);
    } else {
      h = fuzz::BlockOf(bytes, n);
    }
    if (h) SetClipboardData(formats[rank], h);
  }
  CloseClipboard();
  SendMessageW(harness.editor, WM_PASTE, 0, 0);
  harness.Check(false);
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  return 0;
}
