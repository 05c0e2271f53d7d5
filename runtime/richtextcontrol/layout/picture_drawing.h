// Pictures in their lines, and the conversions between their forms: packed DIBs (checked before
// every use), device bitmaps, METAFILEPICT blocks and .BMP files.
#pragma once
#include "document_records.h"
#include "paint.h"

#include <functional>

namespace richpane {

// A packed DIB that holds what its header promises: a 12-byte or at least 40-byte header, one
// plane, 1, 4, 8, 16, 24 or 32 bits, no compression but bit fields, a size within the drawing
// layer's bitmap limits, a colour table of at most 2^bits and 256 entries, and the rows inside
// the block.
bool IsUsableDib(HGLOBAL dib);
// The bytes such a DIB fills (header, masks, colour table and rows, whatever biSizeImage says);
// 0 for a DIB that fails the check.
SIZE_T CheckedDibSize(HGLOBAL dib);
// The colour table's bytes for a header (12-byte headers: 3-byte entries by bit count).
DWORD DibColorTableSize(const BITMAPINFOHEADER* header);

// The DC pictures are measured and drawn with: the fixed paint DC, the supplied one or the window's
// own (given back by ReleaseDrawing).
HDC DrawingDc(HWND window, const EditState* state);
void ReleaseDrawing(HWND window, const EditState* state, HDC dc);

HBITMAP CopyBitmap(HWND window, const EditState* state, HBITMAP bitmap);
HGLOBAL DibFromBitmap(HBITMAP bitmap);
HBITMAP BitmapFromDib(HGLOBAL dib);
// Source coordinates count from the DIB's top-left corner.
int StretchDib(HDC dc, int x, int y, int width, int height, HGLOBAL dib, int sx, int sy, int sw, int sh);
// A METAFILEPICT block holding a copy of the metafile; width and height 0 read the extents from
// the metafile's window-extent record.
HGLOBAL RebuildMetafile(HMETAFILE metafile, LONG width, LONG height);
// A packed DIB read from a .BMP file (with or without its file header), or null.
HGLOBAL ReadBmpFile(const WCHAR* path);

struct SegmentWidths {
  LONG screen, printer;
};
// Object segments draw clipped to their line rectangle (and the view): the clip box found before,
// for the restore.
RECT ClipSegmentToLine(const PaintContext& c, HDC dc, const RECT& rect);
void RestoreSegmentClip(const PaintContext& c, HDC dc, const RECT& found);
// A picture run inside its line rectangle; the line's parts above, below and (for the last run)
// right of it get the background.
SegmentWidths DrawPictureSegment(const PaintContext& c, HDC dc, const RECT& rect, const LineRecord& line,
                                 const PictureObject* picture, LONG x, LONG y, HBRUSH brush, bool lastRun);

// The kind-0 parts of a line-drawing object as lines in the black stock pen, each end placed by
// `at` from printer pixels off the object's top left; a chain that loops ends after 65536 parts.
void DrawLineDrawingParts(HDC dc, TextHeap* heap, const LineDrawingRecord& object,
                          const std::function<POINT(LONG x, LONG y)>& at);

}  // namespace richpane
