/*
 * Rewrites the alignment, spacing and flag bits of a range of lines, then brings heights, caret
 * and view back in step. The range comes from the selection or the caret line; each line's flags
 * pass through a pure bit function and are written back, with the line measured again on request.
 * The caret's x, the caret format and the view position are derived only after the last line,
 * because they depend on the lines just written.
 */
#include "paragraph_flags.h"

#include "caret.h"
#include "caret_format.h"
#include "cells.h"
#include "columns.h"
#include "measuring.h"
#include "runs.h"
#include "sizing_frame.h"
#include "downward.h"
#include "view.h"

namespace richpane {

namespace {

constexpr WORD kSpacingBits = 0x0300, kFlagBits = kLineProtected | kLineHostHidden;

bool EndsParagraph(const LineRecord& line) { return (line.flags & kLineEndMask) == kLineParagraphEnd; }

struct LineRange {
  CellPos top, bottom;
};

// The selection's lines (the lower one left out when the selection ends at its column 0), or the
// caret line; widened to whole paragraphs on request.
LineRange ChooseLines(Document* d, EditState* s, TextHeap* heap, const Selection* sel, BOOL whole) {
  const CellPos caret{s->caretLineBlock, s->caretLineOffset};
  LineRange r{caret, caret};
  if (sel && (s->stateFlags & kStateSelection) && sel->firstLine != sel->secondLine) {
    const LONG difference = LONG(sel->secondLine) - LONG(sel->firstLine);  // > 0: the first end is above
    WORD block = caret.block, offset = caret.offset;
    LONG pages = 0;
    LONGLONG height = 0;
    LineStepByCount(EngineContext{nullptr, d, s, heap}, -difference, &block, &offset, &pages, &height, TRUE);
    const CellPos other{block, offset};
    r = difference > 0 ? LineRange{other, caret} : LineRange{caret, other};
    WORD lowerColumn = difference > 0 ? sel->secondColumn : sel->firstColumn;
    if (lowerColumn == 0 && !whole) r.bottom = ReadLineUnlocked(d, heap, r.bottom).Previous();
  }
  if (whole) {
    const CellPos first = ReadLineUnlocked(d, heap, kLastLine).Next();
    // Lines form a ring in which the last line's Next is the first, so the walk up must stop there
    // or it would wrap to the document's end.
    while (!(r.top == first)) {
      CellPos previous = ReadLineUnlocked(d, heap, r.top).Previous();
      if (EndsParagraph(ReadLineUnlocked(d, heap, previous))) break;
      r.top = previous;
    }
    while (!(r.bottom == kLastLine) && !EndsParagraph(ReadLineUnlocked(d, heap, r.bottom)))
      r.bottom = ReadLineUnlocked(d, heap, r.bottom).Next();
  }
  return r;
}

}  // namespace

void KeepViewBelowDocumentStart(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LineStep step;
  // A negative remainder is the part of the caret's y with no lines above it: -20 at y 100 moves
  // the caret to 80, and the view offset grows by 20.
  LineStepByDistance(ctx, -LONG(s->caretY), &step, 0);
  if (step.remainder >= 0) return;
  s->caretY = SHORT(s->caretY + step.remainder);
  AddViewOffset(s, -LONGLONG(step.remainder));
}

WORD SetParagraphFlagBits(WORD flags, WORD value, int mode) {
  switch (mode) {
    case 0:
      return WORD((flags & ~(kLineAlignment | kSpacingBits | kFlagBits)) |
                  (value & (kLineAlignment | kSpacingBits | kFlagBits)));
    case 1: return WORD(flags | (value & kParagraphFlagMask));
    case 2: return WORD(flags & ~(value & kParagraphFlagMask));
    case 3: return WORD((flags & ~kLineAlignment) | (value & kLineAlignment));
    // Replaces one field and keeps the rest: flags 0x0101 with value 0x0203 become 0x0201.
    case 4: return WORD((flags & ~kSpacingBits) | (value & kSpacingBits));
    default: return flags;
  }
}

void ApplyParagraphFlags(const EngineContext& ctx, WORD value, int mode, BOOL remeasure, BOOL wholeParagraphs) {
  EditState* s = ctx.state;
  const LONG before = s->horizontalOrigin;
  LineRange range = ChooseLines(ctx.document, s, ctx.heap, ctx.selection, wholeParagraphs);
  for (CellPos pos = range.top;; pos = ReadLineUnlocked(ctx.document, ctx.heap, pos).Next()) {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    line.flags = SetParagraphFlagBits(line.flags, value, mode);
    WriteLine(ctx.document, ctx.heap, pos, line);
    ReleaseLockCaches(ctx.document, ctx.heap);
    if (remeasure) AddDocumentHeight(s, MeasureLineHeight(ctx, pos, 1));
    // The second test keeps the loop from wrapping round the ring past the last line.
    if (pos == range.bottom || pos == kLastLine) break;
  }
  s->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  if (remeasure) KeepViewBelowDocumentStart(ctx);
  KeepCaretInViewHorizontally(s);
  if (s->transientFlags & kTransientPictureSizing) UpdatePictureFrame(ctx);
  if (s->stateFlags & kStateUpdates) {
    ReportHorizontalScroll(ctx.window, s, before);
    RepaintView(ctx.window, s, FALSE);
  }
}

}  // namespace richpane
