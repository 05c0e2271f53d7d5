// Fuzzes the picture readers with one input three ways: as a .BMP file, as a packed DIB (the
// check, the bitmap conversion and stretching) and as metafile bits.
#include "picture_drawing.h"

#include "test_folders.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The statics are built once, in this order, since each needs the one before. Widening byte by
// byte suits an ASCII path.
const std::u16string& ScratchPath() {
  static const qv::test::TempFolder folder("fuzz-richpane-dib");
  static const std::string path = folder.At("input.bmp");
  static const std::u16string wide(path.begin(), path.end());
  return wide;
}

void AsBmpFile(const uint8_t* data, size_t size) {
  std::string path(ScratchPath().begin(), ScratchPath().end());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  HGLOBAL dib = richpane::ReadBmpFile(reinterpret_cast<const WCHAR*>(ScratchPath().c_str()));
  // A block that the reader returns must pass the library's own check; the trap reports a mismatch
  // as a crash.
  if (dib && !richpane::IsUsableDib(dib)) __builtin_trap();
  if (dib) GlobalFree(dib);
  std::remove(path.c_str());
}

void AsPackedDib(const uint8_t* data, size_t size) {
  // Empty input still gets one byte, because a movable block of size 0 has no memory to lock.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return;
  if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
  HBITMAP bitmap = richpane::BitmapFromDib(block);
  if (bitmap) DeleteObject(bitmap);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, surface);
  richpane::StretchDib(dc, 0, 0, 16, 16, block, 0, 0, 8, 8);
  // The bitmap must leave the device context first, as GDI does not delete a selected one.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  GlobalFree(block);
}

void AsMetafile(const uint8_t* data, size_t size) {
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), data);
  if (!metafile) return;
  HGLOBAL picture = richpane::RebuildMetafile(metafile, 0, 0);
  if (picture) {
    // Freeing the METAFILEPICT block does not free the metafile it names, so that goes first,
    // while the block is locked.
    DeleteMetaFile(static_cast<METAFILEPICT*>(GlobalLock(picture))->hMF);
    GlobalUnlock(picture);
    GlobalFree(picture);
  }
  DeleteMetaFile(metafile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs above 1 MiB are skipped, which bounds the time and memory of one run.
  if (size > (1u << 20)) return 0;
  AsBmpFile(data, size);
  AsPackedDib(data, size);
  AsMetafile(data, size);
  return 0;
}
