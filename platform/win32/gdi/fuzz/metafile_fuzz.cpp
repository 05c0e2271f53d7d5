// Metafile bits from outside (RTF pictures, the clipboard) played into a small bitmap.
#include "win32/gdi.h"

namespace {
HDC target = nullptr;
}

// fontconfig keeps blocks of its parsed configuration where the leak checker run between inputs
// cannot see them; the layer releases them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The DC and the font machinery are made once, before the inputs, so that what they keep for
// the process is not taken for a leak of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = CreateCompatibleDC(nullptr);
  SelectObject(target, CreateBitmap(32, 32, 1, 32, nullptr));
  TEXTMETRICW tm;
  GetTextMetricsW(target, &tm);
  TextOutW(target, 0, 0, u"a", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), data);
  if (!metafile) return 0;
  PlayMetaFile(target, metafile);
  DeleteMetaFile(metafile);
  return 0;
}
