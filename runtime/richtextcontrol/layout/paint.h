// Putting the document on a device context: the lines inside the clip box, each with its runs,
// marks, page-break rule and selection.
#pragma once
#include "document_records.h"
#include "engine_context.h"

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

// The view's top line: the stored one in view-only scrolling, else found by walking up from the
// caret line until the heights entered cover the caret's y; y is where it starts in the view
// (above 0 when the document's start came first).
struct ViewTopLine {
  CellPos pos;
  DWORD number;
  LONG y;
};
ViewTopLine FindViewTopLine(const EngineContext& ctx);
bool TakesSpace(const EditState* state, const LineRecord& line);
// The background behind `r`: the background bitmap where one is set, else the brush (none for
// a null brush).
void FillBackground(const PaintContext& c, HDC dc, RECT r, HBRUSH brush);

// The lines of the view into `dc` with its viewport origin at (x, y) for the call.
void PaintIntoDcAt(const EngineContext& ctx, HDC dc, LONG x, LONG y);
// Every line from the view's top line to the end; the y below the last one. The lines are
// summed in 32 bits and the 16-bit answer saturates at 32767 for a taller text.
SHORT PaintIntoDcRange(const EngineContext& ctx, HDC dc);

}  // namespace richpane
