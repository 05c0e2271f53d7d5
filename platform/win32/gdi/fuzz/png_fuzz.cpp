// PNG files another program put on the clipboard, read as DIBs; what a file makes must be a whole
// DIB that the clipboard can make a bitmap of.
#include "win32/gdi.h"
#include "win32/gdi_test.h"
#include "window_surface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dib = qv::gdi::PngPackedDib(data, size);
  if (dib.empty()) return 0;
  HBITMAP bitmap = qv::gdi::BitmapFromPackedDib(dib.data(), dib.size(), false);
  if (!bitmap) std::abort();
  DeleteObject(bitmap);
  return 0;
}
