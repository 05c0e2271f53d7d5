// Packed DIBs from outside (BMP files, the clipboard, RTF pictures) made into bitmaps.
#include "win32/gdi.h"
#include "win32/gdi_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (HBITMAP bitmap = qv::gdi::BitmapFromPackedDib(data, size, size % 2 == 0)) DeleteObject(bitmap);
  return 0;
}
