// Metafile bits from outside (RTF pictures, the clipboard) played into a small bitmap.
#include "win32/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC dc = [] {
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, CreateBitmap(32, 32, 1, 32, nullptr));
    return memory;
  }();
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), data);
  if (!metafile) return 0;
  PlayMetaFile(dc, metafile);
  DeleteMetaFile(metafile);
  return 0;
}
