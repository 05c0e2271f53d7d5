// Putting the document on a device context: the lines inside the clip box, each with its runs,
// marks, page-break rule and selection.
#pragma once
#include "document_records.h"

namespace richpane {

// The engine's context of one pass.
struct PaintContext {
  HWND window;
  Document* document;
  EditState* state;
  TextHeap* heap;
  Selection* selection;
  const PageMetrics* page;
};

// One display line into `rect` (its top is y, its height the line's); left and right bound
// what is drawn.
void DrawLine(const PaintContext& c, HDC dc, const RECT& rect, CellPos line, LONG y, DWORD lineNumber, HBRUSH brush,
              COLORREF background);

// The lines of the view into `dc` with its viewport origin at (x, y) for the call.
void PaintIntoDcAt(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, HDC dc,
                   LONG x, LONG y);
// Every line from the view's top line to the end; the y below the last one (32 bits: a rendered
// document may be taller than 32767 pixels).
LONG PaintIntoDcRange(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, HDC dc);

}  // namespace richpane
