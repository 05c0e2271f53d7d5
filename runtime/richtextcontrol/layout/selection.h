// A selection change shown without repainting: the band between the old caret and the new one
// inverted line by line (inverting twice restores the text).
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// The caret as it stood before a move.
struct OldCaret {
  WORD column;
  LONG x;
  DWORD line;
  SHORT y;
  LONG origin;
};

// Display modes: below 5 nothing more to invert; 2 right of the text, 3 left of it, 5 an ordinary
// move, 6 the column clamped to the line's end, 7 a column block.
void InvertSelectionRange(const EngineContext& ctx, const OldCaret* old, const PageMetrics* metrics, int mode);
// The width an empty line shows selected: from the font of its first run (an object's own font).
LONG EmptyLineMarkWidth(Document* document, TextHeap* heap, CellPos line);
// Inverts [fromX, toX) of a visible line standing at window y (its height), left edge from 0.
void InvertLineBand(HDC dc, const EngineContext& ctx, CellPos line, LONG y, LONG fromX, LONG toX);
// The window x after a line's last character (before the end mark), an empty line's mark included.
LONG LineRightEnd(const EngineContext& ctx, CellPos line);
LONG LineLeftEdge(const EngineContext& ctx, CellPos line);

}  // namespace richpane
