/*
 * Holds one process-wide record of the bitmaps and the palette, with a count of the windows that
 * use them. CountEngineWindow and UncountEngineWindow must be called in pairs, as the handles die
 * with the last window.
 */
#include "engine_shared.h"

#include "library.h"
#include "mark_bitmaps.h"
#include "view.h"

namespace richpane {

namespace {

EngineShared shared{};

}  // namespace

EngineShared& Shared() { return shared; }
HBITMAP TabMarkBitmap() { return shared.tabMark; }
HBITMAP LineMarkBitmap() { return shared.lineMark; }
HPALETTE DefaultPalette() { return shared.palette; }

void CountEngineWindow() {
  if (shared.windows++ > 0) return;
  shared.tabMark = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(kTabMarkBitmap));
  shared.lineMark = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(kLineMarkBitmap));
  shared.palette = CreateDefaultPalette();
}

void UncountEngineWindow() {
  // A surplus call at zero is ignored, so the count cannot go negative.
  if (shared.windows <= 0 || --shared.windows > 0) return;
  for (HGDIOBJ object : {HGDIOBJ(shared.tabMark), HGDIOBJ(shared.lineMark), HGDIOBJ(shared.palette)})
    if (object) DeleteObject(object);
  shared = EngineShared{};
}

}  // namespace richpane
