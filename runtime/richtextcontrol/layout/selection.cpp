/*
 * Updates the selection highlight by inverting just the strip between the old caret and the
 * present one. InvertSelectionRange takes the upper of the two as the start of a Band, InvertBand
 * walks down from it, and the edge functions supply the ends of lines covered whole. The state
 * must already hold the new caret when this runs. As inversion undoes itself, a repeated call for
 * the same move would remove the highlight again.
 */
#include "selection.h"

#include "caret.h"
#include "cells.h"
#include "columns.h"
#include "font_table.h"

#include <algorithm>

namespace richpane {

namespace {

LONG Height(const LineRecord& l) { return LONG(l.heightAbove) + l.heightBelow; }

// One walk over the lines of a band, from the upper line to the lower one.
struct Band {
  CellPos upper;
  LONG upperY;
  DWORD lines;  // lines below the upper one down to the lower one
};

// Steps back one line at a time without testing for the document's start, so the count must not
// exceed the lines above.
CellPos LineAbove(Document* d, TextHeap* heap, CellPos from, DWORD count) {
  for (; count; --count) from = ReadLineUnlocked(d, heap, from).Previous();
  return from;
}

// Inverts a band: the upper line from upperFrom, the lines between whole, the lower line to lowerTo.
void InvertBand(HDC dc, const EngineContext& ctx, const Band& band, LONG upperFrom, LONG lowerTo, DWORD skipLine,
                DWORD upperNumber) {
  CellPos pos = band.upper;
  LONG y = band.upperY;
  // The count leaves out the upper line, so a band with 2 lines below it makes three passes.
  for (DWORD i = 0; i <= band.lines; ++i) {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    // The skipped line is not inverted, but its height still counts for the lines below it.
    if (upperNumber + i != skipLine) {
      LONG from = i == 0 ? upperFrom : LineLeftEdge(ctx, pos);
      LONG to = i == band.lines ? lowerTo : LineRightEnd(ctx, pos);
      InvertLineBand(dc, ctx, pos, y, from, to);
    }
    // Hidden lines take no room in the window, so they must not move y.
    if (IsVisibleLine(ctx.state, line)) y += Height(line);
    if (y >= ctx.state->viewRect.bottom) break;
    pos = line.Next();
  }
}

}  // namespace

LONG EmptyLineMarkWidth(Document* d, TextHeap* heap, CellPos linePos) {
  LineRecord line = ReadLineUnlocked(d, heap, linePos);
  if (line.firstRunOffset == 0 || !d->fontTable) return 0;
  RunRecord run = ReadRun(d, heap, line.FirstRun());
  ReleaseLockCaches(d, heap);
  WORD font = run.Font();
  if (run.IsObject()) {
    const auto* head = static_cast<const ObjectHead*>(TextHeapLock(heap, run.Object()));
    if (!head) return 0;
    // For an object the font comes from its own record, not from the run.
    font = head->font;
    TextHeapUnlock(heap, run.Object());
  }
  FontMetrics* m = d->fontTable->GetMetrics(font);
  if (!m) return 0;
  // As wide as the pilcrow the paint pass gives a selected empty line.
  LONG width = m->half[kScreenHalf].widths[182];
  d->fontTable->UnlockMetrics(font);
  return width;
}

LONG LineLeftEdge(const EngineContext& ctx, CellPos pos) {
  LockedLine line(ctx, pos);
  return ColumnToX(line.at(), pos, 0);
}

LONG LineRightEnd(const EngineContext& ctx, CellPos pos) {
  LockedLine line(ctx, pos);
  WORD count = line.line().charCount;
  // The document's last line ends in a mark that is not counted: 6 characters give the edge after
  // the fifth, and a line holding only the mark is treated as empty.
  if (pos == kLastLine && count) --count;
  if (count == 0) return ColumnToX(line.at(), pos, 0) + EmptyLineMarkWidth(ctx.document, ctx.heap, pos);
  return ColumnToX(line.at(), pos, count);
}

void InvertLineBand(HDC dc, const EngineContext& ctx, CellPos pos, LONG y, LONG fromX, LONG toX) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (!IsVisibleLine(ctx.state, line) || !(ctx.state->stateFlags & kStateUpdates)) return;
  // A line scrolled to the left can start at a negative x, which is cut to the window's edge.
  RECT band{std::max<LONG>(0, fromX), y, toX, y + Height(line)};
  if (band.left < band.right) InvertRect(dc, &band);
}

void InvertSelectionRange(const EngineContext& ctx, const OldCaret* old, const PageMetrics*, int mode) {
  EditState* s = ctx.state;
  HDC dc = GetDC(ctx.window);
  HideCaret(ctx.window);
  CellPos caret{s->caretLineBlock, s->caretLineOffset};
  // The value 0xFFFFFFFF stands for no line to skip.
  DWORD skip = mode == 7 && ctx.selection ? ctx.selection->firstLine : 0xFFFFFFFF;
  if (old->y < s->caretY && old->line < s->caretLine) {
    DWORD lines = s->caretLine - old->line;
    Band band{LineAbove(ctx.document, ctx.heap, caret, lines), old->y, lines};
    InvertBand(dc, ctx, band, old->x, s->caretX, skip, old->line);
  } else if (old->y > s->caretY && old->line > s->caretLine) {
    Band band{caret, s->caretY, old->line - s->caretLine};
    InvertBand(dc, ctx, band, s->caretX, old->x, skip, s->caretLine);
  } else if (old->x < s->caretX) {
    LONG from = mode == 3 ? 0 : old->x;
    LONG to = mode == 3 ? old->x : mode == 6 ? LineRightEnd(ctx, caret) : s->caretX;
    InvertLineBand(dc, ctx, caret, s->caretY, from, to);
  } else if (mode == 3 || mode == 5 || mode == 6) {
    // The caret moved left on its line, so the strip runs from the new x to the old one.
    InvertLineBand(dc, ctx, caret, s->caretY, std::max<LONG>(s->caretX, 0), old->x);
  }
  if (!(s->transientFlags & kTransientPictureSizing)) ShowCaret(ctx.window);
  ReleaseDC(ctx.window, dc);
}

}  // namespace richpane
