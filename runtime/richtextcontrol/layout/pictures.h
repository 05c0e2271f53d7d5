// Picture records: the visible part of a picture and the unit conversions of the picture property
// operations (the document's handle registers are in downward.h).
#pragma once
#include "document_records.h"
#include "measures.h"

namespace richpane {

RECT PictureObjectRect(const RECT& box, const PictureObject* picture, LONG x, LONG y);
SIZE PictureVisibleExtent(const PictureObject* picture);

LONG UnitsToPrinter(LONG units, LONG dpi, LONG unitsPerInch);
LONG PrinterToUnits(LONG pixels, LONG dpi, LONG unitsPerInch);
LONG PrinterToScreen(LONG pixels, LONG ratio);
LONG ScreenToPrinter(LONG pixels, LONG ratio);

}  // namespace richpane
