// The face and size lists of the font choosers (the tool bar and the font dialog), filled by the
// EnumFontFamiliesExW callbacks here. The callers own the record and its blocks.
#pragma once
#include "windows.h"

#include <cstddef>

namespace richpane {

struct FaceListRow {
  WORD fontTypes;  // RASTER_/DEVICE_/TRUETYPE_FONTTYPE, ORed over every report of the face
  WORD unused;
  DWORD raster;  // the raster bit of the report that first added the face
  WCHAR faceName[LF_FACESIZE];
};
static_assert(sizeof(FaceListRow) == 72);
static_assert(offsetof(FaceListRow, raster) == 4 && offsetof(FaceListRow, faceName) == 8);

struct SizeListRow {
  WORD fontType;
  WORD unused1;
  WORD quarterPoints;
  WORD unused2;
  LOGFONTW font;  // as reported, lfWidth 0
  DWORD unused3;  // kept 0
};
static_assert(sizeof(SizeListRow) == 104);
static_assert(offsetof(SizeListRow, quarterPoints) == 4 && offsetof(SizeListRow, font) == 8 &&
              offsetof(SizeListRow, unused3) == 100);

struct FontChoiceLists {
  HGLOBAL faces;  // movable block of FaceListRow, sorted by lstrcmpW
  HGLOBAL sizes;  // movable block of SizeListRow, sorted by lfHeight
  WORD faceCount;
  WORD sizeCount;
  WORD screenDpi;   // LOGPIXELSY of the screen
  WORD printerDpi;  // LOGPIXELSY of the printer (the screen's without one)
  WORD printerTextCaps;
  int chosenFace;  // -1 none
  int screenFont;  // sizes of a screen (raster) face: measured by character height
};

// Hundredths of a point rounded to quarter points: below 13 down, then .25, .5, .75, and from 88
// up to the next point.
WORD PixelsToQuarterPoints(WORD dpi, WORD height);

// lParam is a FontChoiceLists. Both answer 1 to go on, 0 when the list block cannot grow.
int CALLBACK EnumFaceNamesProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM lists);
int CALLBACK EnumFontSizesProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM lists);

}  // namespace richpane
