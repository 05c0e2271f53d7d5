/*
 * Works out how much of a picture shows once its offset is applied and where that part lands in a
 * box, and converts lengths between units, printer pixels and screen pixels. The rectangle takes
 * its size from the visible extent, so the two agree.
 */
#include "pictures.h"

#include "downward.h"

#include "qvbase.h"

#include <algorithm>

namespace richpane {

namespace {

LONG VisibleLength(LONG offset, LONG display, LONG natural) {
  // A positive offset shortens the displayed size, a negative one the natural size without looking
  // at the display size. With natural 80 and display 100, offset 30 gives 70 and offset -30 gives
  // 50.
  LONG visible = offset > 0   ? std::max<LONG>(0, display - offset)
                 : offset < 0 ? std::max<LONG>(0, natural + offset)
                              : display;
  return std::min(visible, natural);
}

}  // namespace

SIZE PictureVisibleExtent(const PictureObject* p) {
  if (!p) return SIZE{0, 0};
  return SIZE{VisibleLength(p->offsetX, p->displayWidth, p->naturalWidth),
              VisibleLength(p->offsetY, p->heightAbove + p->heightBelow, p->naturalHeight)};
}

RECT PictureObjectRect(const RECT& box, const PictureObject* p, LONG x, LONG y) {
  SIZE visible = PictureVisibleExtent(p);
  LONG width = std::min<LONG>(visible.cx, box.right - box.left);
  LONG height = std::min<LONG>(visible.cy, box.bottom - box.top);
  LONG ox = p ? p->offsetX : 0, oy = p ? p->offsetY : 0;
  // Only a positive offset moves the edge; a negative one has already shortened the extent.
  LONG left = std::max<LONG>(box.left, ox >= 0 ? x + ox : x);
  LONG top = std::max<LONG>(box.top, oy >= 0 ? y + oy : y);
  return RECT{left, top, left + width, top + height};
}

LONG UnitsToPrinter(LONG units, LONG dpi, LONG unitsPerInch) { return ScaleMirrored(units, dpi, unitsPerInch); }
LONG PrinterToUnits(LONG pixels, LONG dpi, LONG unitsPerInch) { return ScaleMirrored(pixels, unitsPerInch, dpi); }
LONG PrinterToScreen(LONG pixels, LONG ratio) { return ScaleMirrored(pixels, 1000, ratio); }
LONG ScreenToPrinter(LONG pixels, LONG ratio) { return ScaleMirrored(pixels, ratio, 1000); }

}  // namespace richpane
