// The enumeration callbacks of the font choosers: sorted insertion into movable global blocks.
#include "font_lists.h"

#include <cstring>

namespace richpane {

namespace {

// Makes room for one row at `at` of a movable block of `count` rows; the locked row, or null when
// the block cannot grow (the block is then unchanged).
template <typename Row>
Row* InsertRow(HGLOBAL& block, WORD count, WORD at) {
  // The row comes back locked, so the caller must unlock the block. A failed GlobalReAlloc leaves
  // the old block valid, which is why `block` is replaced after the null check.
  SIZE_T bytes = SIZE_T(count + 1) * sizeof(Row);
  HGLOBAL grown = block ? GlobalReAlloc(block, bytes, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!grown) return nullptr;
  block = grown;
  Row* rows = static_cast<Row*>(GlobalLock(block));
  // With 5 rows and `at` 2, rows 2 to 4 move to 3 to 5; the regions overlap, hence memmove.
  std::memmove(rows + at + 1, rows + at, (count - at) * sizeof(Row));
  std::memset(rows + at, 0, sizeof(Row));
  return rows + at;
}

}  // namespace

WORD PixelsToQuarterPoints(WORD dpi, WORD height) {
  if (dpi == 0) return 0;
  // 13 pixels at 96 dpi give 975 hundredths, and the rest of 75 counts as three quarters: 9 * 4 +
  // 3 = 39. 12 pixels at 97 dpi give 890, whose rest of 90 rounds up to 36, a full 9 points.
  unsigned hundredths = unsigned(height) * 7200u / dpi;
  unsigned rest = hundredths % 100;
  unsigned quarters = rest < 13 ? 0 : rest < 38 ? 1 : rest < 63 ? 2 : rest < 88 ? 3 : 4;
  return WORD(hundredths / 100 * 4 + quarters);
}

int CALLBACK EnumFaceNamesProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM data) {
  auto& lists = *reinterpret_cast<FontChoiceLists*>(data);
  WORD at = 0;
  if (lists.faces) {
    auto* rows = static_cast<FaceListRow*>(GlobalLock(lists.faces));
    for (WORD i = 0; i < lists.faceCount; ++i) {
      int order = lstrcmpW(rows[i].faceName, font->lfFaceName);
      if (order == 0) {
        rows[i].fontTypes |= WORD(fontType);
        GlobalUnlock(lists.faces);
        return 1;
      }
      // `at` ends behind the last row that sorts before the new face, which keeps the list sorted.
      if (order < 0) at = WORD(i + 1);
    }
    GlobalUnlock(lists.faces);
  }
  FaceListRow* row = InsertRow<FaceListRow>(lists.faces, lists.faceCount, at);
  if (!row) return 0;
  row->fontTypes = WORD(fontType);
  row->raster = fontType & RASTER_FONTTYPE;
  std::memcpy(row->faceName, font->lfFaceName, sizeof row->faceName);
  row->faceName[LF_FACESIZE - 1] = 0;
  GlobalUnlock(lists.faces);
  ++lists.faceCount;
  return 1;
}

int CALLBACK EnumFontSizesProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data) {
  auto& lists = *reinterpret_cast<FontChoiceLists*>(data);
  WORD at = 0;
  if (lists.sizes) {
    auto* rows = static_cast<SizeListRow*>(GlobalLock(lists.sizes));
    for (WORD i = 0; i < lists.sizeCount; ++i) {
      // One row per height: a later font of the same height is dropped and enumeration goes on.
      if (rows[i].font.lfHeight == font->lfHeight) {
        GlobalUnlock(lists.sizes);
        return 1;
      }
      if (rows[i].font.lfHeight < font->lfHeight) at = WORD(i + 1);
    }
    GlobalUnlock(lists.sizes);
  }
  SizeListRow* row = InsertRow<SizeListRow>(lists.sizes, lists.sizeCount, at);
  if (!row) return 0;
  row->fontType = WORD(fontType);
  // Without the internal leading the cell height becomes the character height: 16 - 3 = 13 pixels,
  // or 39 quarter points at 96 dpi.
  row->quarterPoints =
      lists.screenFont ? PixelsToQuarterPoints(lists.screenDpi, WORD(metrics->tmHeight - metrics->tmInternalLeading))
                       : PixelsToQuarterPoints(lists.printerDpi, WORD(font->lfHeight));
  row->font = *font;
  row->font.lfWidth = 0;
  GlobalUnlock(lists.sizes);
  ++lists.sizeCount;
  return 1;
}

}  // namespace richpane
