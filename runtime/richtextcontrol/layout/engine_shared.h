// What all engine windows of the library share: their count, and the mark bitmaps and palette
// loaded for the first and freed with the last.
#pragma once
#include "windows.h"

namespace richpane {

struct EngineShared {
  int windows;
  HBITMAP tabMark, lineMark;
  HPALETTE palette;
};
EngineShared& Shared();
void CountEngineWindow();
void UncountEngineWindow();
// The tab mark and the line-break mark (null while no engine window exists).
HBITMAP TabMarkBitmap();
HBITMAP LineMarkBitmap();
// The library's default palette, or null.
HPALETTE DefaultPalette();

}  // namespace richpane
