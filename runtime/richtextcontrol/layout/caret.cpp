/*
 * Moves the caret through the document's lines and builds selections from it. Lines form a ring of
 * records that a Walker follows from the caret, while the functions keep line number, page number
 * and pixel position in step with it. A move stores the line and column first, derives the caret's
 * x from them, scrolls sideways if needed, recomputes the caret's format and only then touches the
 * screen. Drawing and notices mostly depend on kStateUpdates, so positions stay right while
 * updates are off. The 64-bit view positions are kept as two 32-bit halves.
 */
#include "caret.h"

#include "caret_format.h"
#include "caret_states.h"
#include "cells.h"
#include "columns.h"
#include "downward.h"
#include "field_table.h"
#include "layout_observer.h"
#include "measuring.h"
#include "runs.h"
#include "scrolling.h"
#include "selection.h"
#include "view.h"

#include <algorithm>

namespace richpane {

namespace {

LONG Height(const LineRecord& l) { return LONG(l.heightAbove) + l.heightBelow; }
// The mark sits on the line that ends a page. Going down, the page number changes on leaving such
// a line; going up, on arriving at one.
bool EndsPage(const LineRecord& l) { return l.flags & (LINE_PAGEBREAK | LINE_PAGEEND); }
CellPos CaretPos(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
void SetCaretLine(EditState* s, CellPos p) { s->caretLineBlock = p.block, s->caretLineOffset = p.offset; }
// The lines form a ring, so the line after the last one is the first.
CellPos FirstLine(Document* d, TextHeap* heap) { return ReadLineUnlocked(d, heap, kLastLine).Next(); }
bool Updates(const EditState* s) { return s->stateFlags & kStateUpdates; }
bool Refused(const EditState* s) {
  return (s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField);
}
bool DisplayOnlyWithoutCaret(const EditState* s) {
  return (s->modeFlags & kModeDisplayOnly) && !(s->modeFlags & kModeCaretWhenDisplayOnly);
}
// The highest column the caret may take: the end mark of the last line is never passed.
WORD LastColumn(CellPos pos, const LineRecord& l) {
  // A last line with 5 characters gives 4, an empty one 0; on other lines the caret may stand
  // after all the characters.
  return pos == kLastLine && l.charCount ? WORD(l.charCount - 1) : l.charCount;
}
bool OutlineStop(const LineRecord& l) { return l.lineKind != 0 && l.lineKind != 2; }

void SetViewTop(EditState* s, LONGLONG top) {
  s->viewTopLow = DWORD(top), s->viewTopHigh = DWORD(ULONGLONG(top) >> 32);
}

void Recompute(const EngineContext& ctx) {
  EditState* s = ctx.state;
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
}

// The caret's first column on a line: after an empty input field that opens it.
WORD StartColumn(Document* d, TextHeap* heap, const LineRecord& l) { return IsEmptyFieldRun(d, heap, l) ? 1 : 0; }

// Inverts columns [from, to) of a line standing at window y; an empty line shows its mark.
void InvertColumns(HDC dc, const EngineContext& ctx, CellPos pos, LONG y, WORD from, WORD to) {
  LockedLine line(ctx, pos);
  // An empty line has no columns to measure, so the band runs from the line's left edge to its
  // right end.
  if (line.line().charCount == 0) {
    InvertLineBand(dc, ctx, pos, y, LineLeftEdge(ctx, pos), LineRightEnd(ctx, pos));
    return;
  }
  if (from < to) InvertLineBand(dc, ctx, pos, y, ColumnToX(line.at(), pos, from), ColumnToX(line.at(), pos, to));
}

// Holds a copy of the current line's record along with its position. Because the lines form a
// ring, Next must stop at the last line and Previous at the first; otherwise a walk would run
// round for good. A step that fails leaves position and record as they were.
struct Walker {
  Document* d;
  TextHeap* heap;
  CellPos pos;
  LineRecord line;
  CellPos first;
  bool Next() {
    if (pos == kLastLine) return false;
    // The neighbour is taken from the old record before the read replaces it.
    pos = line.Next(), line = ReadLineUnlocked(d, heap, pos);
    return true;
  }
  bool Previous() {
    if (pos == first) return false;
    pos = line.Previous(), line = ReadLineUnlocked(d, heap, pos);
    return true;
  }
};
Walker WalkFromCaret(const EngineContext& ctx) {
  return Walker{ctx.document, ctx.heap, CaretPos(ctx.state),
                ReadLineUnlocked(ctx.document, ctx.heap, CaretPos(ctx.state)), FirstLine(ctx.document, ctx.heap)};
}

}  // namespace

// A null selection clears the flags only. The segment list belongs to the selection and is set to
// null once freed. Nothing is repainted here, so callers redraw when the inverted text was on
// screen.
void DropSelection(EditState* s, Selection* selection) {
  s->stateFlags &= ~(kStateSelection | kStateColumnBlock);
  if (!selection) return;
  FreeSegments(selection->segments);
  selection->segments = nullptr;
}

LONGLONG ViewOffset(const EditState* s) { return LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow); }

// A negative offset is kept in two's complement over both halves: -1 is stored as 0xFFFFFFFF twice
// and read back as -1.
void AddViewOffset(EditState* s, LONGLONG delta) {
  LONGLONG v = ViewOffset(s) + delta;
  s->viewOffsetLow = DWORD(v), s->viewOffsetHigh = DWORD(ULONGLONG(v) >> 32);
}

bool IsVisibleLine(const EditState* s, const LineRecord& l) {
  return (l.flags & kLineLaidOut) && (!(l.flags & kLineHidden) || (s->displayFlags & kDisplayHiddenLines));
}

// The sum of origin and caretX, the caret's place in the document, is the same before and after.
// With a width of 300, origin 0 and caretX 350, the caret goes to 200 and the origin to 150,
// leaving a third of the view free on the right. Returns the old origin, which callers compare
// with the new one.
LONG KeepCaretInViewHorizontally(EditState* s) {
  LONG before = s->horizontalOrigin, d = s->caretX + before, w = s->viewRect.right;
  if (d >= before && d <= before + w) return before;
  if (d > w) {
    s->caretX = w - w / 3;
    s->horizontalOrigin = d - s->caretX;
  } else if (d < 0) {
    // A place within the first view's width brings the origin back to 0; one left of the
    // document's zero becomes the origin itself.
    s->horizontalOrigin = d, s->caretX = 0;
  } else {
    s->horizontalOrigin = 0, s->caretX = d;
  }
  return before;
}

// Takes the origin that KeepCaretInViewHorizontally returned, so it must be called after it; an
// unchanged origin sends nothing.
void ReportHorizontalScroll(HWND window, EditState* s, LONG before) {
  if (before == s->horizontalOrigin || !Updates(s)) return;
  NotifyParent(window, IWN_HSCROLLED, s, 0, s->viewRect.right, before - s->horizontalOrigin);
  UpdateHScrollBar(window, s);
}

bool LineStepByDistance(const EngineContext& ctx, LONG distance, LineStep* out, BOOL outline) {
  EditState* s = ctx.state;
  const bool stops = outline && (s->transientFlags & kTransientOutline);
  Walker w = WalkFromCaret(ctx);
  LineStep r{w.pos.block, w.pos.offset};
  LONG sum = 0, lines = 0, pages = 0;
  bool stopped = false;
  if (distance <= 0) {
    while (sum < -distance) {
      // Going up, the line is tested before it is left, so a stop line under the caret ends the
      // walk at once; going down, the test comes after the step.
      if (stops && OutlineStop(w.line)) {
        stopped = true;
        break;
      }
      if (!w.Previous()) break;
      --lines;
      if (EndsPage(w.line)) --pages;
      if (IsVisibleLine(s, w.line))
        sum += Height(w.line), r.block = w.pos.block, r.offset = w.pos.offset, r.lines = lines;
    }
    r.remainder = sum + distance;
  } else {
    if (IsVisibleLine(s, w.line)) sum = Height(w.line);
    r.lines = 1, lines = 1;
    bool inRange = stops && s->caretRunKind == kRunInRange;
    while (sum < distance && !(w.pos == kLastLine)) {
      if (EndsPage(w.line)) ++pages;
      w.Next();
      ++lines;
      // Hidden lines are walked over but add no height and do not become the result.
      if (IsVisibleLine(s, w.line))
        sum += Height(w.line), r.block = w.pos.block, r.offset = w.pos.offset, r.lines = lines;
      if (inRange || (stops && OutlineStop(w.line))) {
        stopped = true;
        break;
      }
    }
    r.remainder = sum - distance;
  }
  r.pages = pages;
  *out = r;
  return stopped;
}

// Adds to *pages and *height, so the caller must set both beforehand. Hidden lines use up count,
// but change the height only with allLines. Three visible lines of 20 give +60 going down and -60
// going up. Returns the lines walked, negative going up and fewer than asked at the document's
// edge.
LONG LineStepByCount(const EngineContext& ctx, LONG count, WORD* block, WORD* offset, LONG* pages, LONGLONG* height,
                     BOOL allLines) {
  Walker w = WalkFromCaret(ctx);
  CellPos result = w.pos;
  LONG moved = 0;
  if (count <= 0) {
    while (moved < -count && w.Previous()) {
      ++moved;
      if (EndsPage(w.line)) --*pages;
      if (allLines || IsVisibleLine(ctx.state, w.line)) *height -= Height(w.line), result = w.pos;
    }
    moved = -moved;
  } else {
    while (moved < count && !(w.pos == kLastLine)) {
      if (EndsPage(w.line)) ++*pages;
      bool counted = allLines || IsVisibleLine(ctx.state, w.line);
      if (counted) *height += Height(w.line);
      w.Next();
      ++moved;
      if (counted) result = w.pos;
    }
  }
  *block = result.block, *offset = result.offset;
  return moved;
}

// Takes at least one step, even from a visible line. The four values follow each step, so on false
// they describe the edge line where the walk ended, visible or not.
bool StepToVisibleLine(const EngineContext& ctx, WORD* block, WORD* offset, DWORD* lineNumber, WORD* page,
                       BOOL forwards) {
  Walker w{ctx.document, ctx.heap, CellPos{*block, *offset},
           ReadLineUnlocked(ctx.document, ctx.heap, CellPos{*block, *offset}), FirstLine(ctx.document, ctx.heap)};
  do {
    if (forwards) {
      // Read before the step, because Next replaces the record.
      bool ends = EndsPage(w.line);
      if (!w.Next()) return false;
      ++*lineNumber;
      if (ends) ++*page;
    } else {
      if (!w.Previous()) return false;
      --*lineNumber;
      if (EndsPage(w.line)) --*page;
    }
    *block = w.pos.block, *offset = w.pos.offset;
  } while (!IsVisibleLine(ctx.state, w.line));
  return true;
}

// Walks from the present caret line to the target, counting line and page on the way. It refuses
// while a field is being edited or a protected field holds the caret. A line number outside the
// document is taken to the nearest edge.
BOOL SetCaretPosition(const EngineContext& ctx, WORD column, LONG line) {
  EditState* s = ctx.state;
  if (Refused(s)) return 0;
  const LONG oldY = s->caretY;
  const DWORD target = DWORD(std::clamp<LONG>(line, 0, LONG(s->lineCount) - 1));
  const LONG bottom = s->viewRect.bottom;
  LONG y = s->caretY;
  bool scroll = false, repaint = false;
  Walker w = WalkFromCaret(ctx);
  if (target >= s->caretLine) {
    while (s->caretLine < target && !(w.pos == kLastLine)) {
      if (EndsPage(w.line)) ++s->caretPage;
      if (Updates(s) && IsVisibleLine(s, w.line)) {
        // With the bottom at 100 and lines of 20, two steps down from y 60 bring y to 100. The new
        // line does not fit there, so the check after the loop puts it back to 80 and asks for a
        // scroll.
        if (y + Height(w.line) > bottom) scroll = true;
        else y += Height(w.line);
      }
      w.Next();
      ++s->caretLine;
    }
    if (IsVisibleLine(s, w.line) && y + Height(w.line) > bottom) {
      y = std::max<LONG>(0, y - Height(w.line));
      scroll = true;
    }
  } else {
    while (s->caretLine > target && w.Previous()) {
      --s->caretLine;
      if (EndsPage(w.line)) --s->caretPage;
      if (Updates(s) && IsVisibleLine(s, w.line)) {
        if (y < Height(w.line)) y = 0, scroll = true;
        else y -= Height(w.line);
      }
    }
  }
  // CaretColumnToX gets only the context, so line and column must be stored before it is called.
  SetCaretLine(s, w.pos);
  s->caretY = SHORT(y);
  // Only the last line limits the column; on other lines the value is stored as given.
  s->caretColumn = w.pos == kLastLine ? std::min(column, LastColumn(w.pos, w.line)) : column;
  s->caretX = CaretColumnToX(ctx);
  LONG before = KeepCaretInViewHorizontally(s);
  repaint = before != s->horizontalOrigin;
  Recompute(ctx);
  if (s->stateFlags & kStateSelection) {
    DropSelection(s, ctx.selection);
    // The inverted text has to go, which updating the caret alone would not do.
    repaint = true;
  }
  // The offset changes against the caret's y: a move from 40 to 100 takes 60 off it.
  AddViewOffset(s, -(LONGLONG(s->caretY) - oldY));
  if (Updates(s)) {
    ReportHorizontalScroll(ctx.window, s, before);
    if (scroll || repaint) {
      ComputeViewOnlyScroll(ctx);
      RepaintView(ctx.window, s, 0);
    } else {
      UpdateCaret(ctx);
    }
    ShowCaretPosition(ctx.window, s);
    UpdateVScrollBar(ctx.window, s);
  }
  return 1;
}

// Selects from the caret to another point while the caret stays put. The meaning of columns
// depends on lines: at 0 it counts from the caret, above 0 from the start of the line reached, and
// below 0 from that line's end, so -3 on a line with last column 10 gives 7. Both at 0 just drops
// the old selection.
BOOL SelectFromCaret(const EngineContext& ctx, SHORT columns, LONG lines) {
  EditState* s = ctx.state;
  if (DisplayOnlyWithoutCaret(s)) return 0;
  if (s->stateFlags & kStateSelection) {
    DropSelection(s, ctx.selection);
    // Inverting twice restores the pixels, so the old selection must be off the screen before new
    // columns are inverted.
    RepaintView(ctx.window, s, 0);
  }
  s->stateFlags &= ~kStateColumnBlock;
  if (lines == 0 && columns == 0) return 1;
  Walker w = WalkFromCaret(ctx);
  const bool draw = Updates(s);
  HDC dc = draw ? GetDC(ctx.window) : nullptr;
  // The system caret is hidden while the lines are inverted, and the ShowCaret below must balance
  // this call.
  if (dc) HideCaret(ctx.window);
  LONG y = s->caretY, other = 0, reached = 0;
  bool ok = true;
  if (lines == 0) {
    other = LONG(s->caretColumn) + columns;
    // A target outside the line is refused, but only after the device context has been released
    // below.
    ok = other >= 0 && other <= LastColumn(w.pos, w.line);
    if (ok && dc && w.line.charCount)
      InvertColumns(dc, ctx, w.pos, y, WORD(std::min<LONG>(other, s->caretColumn)),
                    WORD(std::max<LONG>(other, s->caretColumn)));
  } else if (lines > 0) {
    if (dc) InvertColumns(dc, ctx, w.pos, y, s->caretColumn, LastColumn(w.pos, w.line));
    if (IsVisibleLine(s, w.line)) y += Height(w.line);
    while (reached < lines && w.Next()) {
      ++reached;
      other = std::clamp<LONG>(columns, 0, LastColumn(w.pos, w.line));
      bool last = reached == lines || w.pos == kLastLine;
      // Lines below the view are not drawn, but the walk goes on, because the selection's far end
      // has to be found.
      if (dc && y < s->viewRect.bottom)
        InvertColumns(dc, ctx, w.pos, y, 0, last ? WORD(other) : LastColumn(w.pos, w.line));
      if (IsVisibleLine(s, w.line)) y += Height(w.line);
    }
  } else {
    if (dc) InvertColumns(dc, ctx, w.pos, y, 0, s->caretColumn);
    while (reached > lines && w.Previous()) {
      --reached;
      if (IsVisibleLine(s, w.line)) y -= Height(w.line);
      other = std::clamp<LONG>(LONG(LastColumn(w.pos, w.line)) + columns, 0, LastColumn(w.pos, w.line));
      bool last = reached == lines;
      if (dc && y >= 0) InvertColumns(dc, ctx, w.pos, y, last ? WORD(other) : 0, LastColumn(w.pos, w.line));
    }
  }
  if (dc) {
    ShowCaret(ctx.window);
    ReleaseDC(ctx.window, dc);
  }
  if (!ok) return 0;
  ctx.selection->firstColumn = WORD(other), ctx.selection->firstLine = DWORD(LONG(s->caretLine) + reached);
  ctx.selection->secondColumn = s->caretColumn, ctx.selection->secondLine = s->caretLine;
  bool present = reached > 0 || reached < 0 || (columns > 0 ? other > s->caretColumn : other < s->caretColumn);
  if (present) s->stateFlags |= kStateSelection;
  else DropSelection(s, ctx.selection);
  Recompute(ctx);
  return 1;
}

// Field editing has to end first and may refuse, which leaves caret and selection untouched. The
// view is repainted at the document's start before SelectFromCaret inverts the lines on it.
BOOL SelectAll(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (DisplayOnlyWithoutCaret(s)) return 0;
  if (!LayoutObservers().fieldEditEnding(ctx, s->displayFlags & kDisplayWrap)) return 0;
  if (!LeaveProtectedField(ctx)) return 0;
  DropSelection(s, ctx.selection);
  CaretHome(ctx, 1);
  LONG before = KeepCaretInViewHorizontally(s);
  if (Updates(s)) {
    RepaintView(ctx.window, s, 0);
    ReportHorizontalScroll(ctx.window, s, before);
    UpdateVScrollBar(ctx.window, s);
    UpdateHScrollBar(ctx.window, s);
    ShowCaretPosition(ctx.window, s);
  }
  LineRecord last = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine);
  SelectFromCaret(ctx, SHORT(LastColumn(kLastLine, last)), LONG(s->lineCount) - 1);
  // The flag is tested because SelectFromCaret also returns 1 when there was nothing to select, as
  // in an empty document.
  return (s->stateFlags & kStateSelection) ? 1 : 0;
}

void CaretHome(const EngineContext& ctx, BOOL recomputeFormat) {
  EditState* s = ctx.state;
  CellPos first = FirstLine(ctx.document, ctx.heap);
  SetCaretLine(s, first);
  s->caretColumn = StartColumn(ctx.document, ctx.heap, ReadLineUnlocked(ctx.document, ctx.heap, first));
  s->horizontalOrigin = 0;
  WORD column = s->caretColumn;
  // The x is measured at column 0 even when the caret's column is 1 behind an empty field, so the
  // column is put back afterwards.
  s->caretColumn = 0;
  s->caretX = CaretColumnToX(ctx);
  s->caretColumn = column;
  SetViewTop(s, 0);
  s->viewOnlyTopLine = 0, s->viewOnlyTopBlock = first.block, s->viewOnlyTopOffset = first.offset;
  s->caretPage = 0, s->caretLine = 0;
  // With updates off, the view offset and the caret's y keep their values, unless the view scrolls
  // on its own.
  if (Updates(s) || (s->modeFlags & kModeViewOnlyScrolling)) {
    s->viewOffsetLow = s->viewOffsetHigh = 0;
    s->topLinePart = 0, s->caretY = 0;
  }
  if (recomputeFormat) Recompute(ctx);
}

void CaretEnd(const EngineContext& ctx) {
  EditState* s = ctx.state;
  s->caretPage = WORD(s->pageCount ? s->pageCount - 1 : 0);
  SetCaretLine(s, kLastLine);
  s->caretLine = s->lineCount ? s->lineCount - 1 : 0;
  s->horizontalOrigin = 0;
  LONGLONG height = LONGLONG(ULONGLONG(s->documentHeightHigh) << 32 | s->documentHeightLow);
  // A height of 1000 in a view of 300 gives 700; a document shorter than the view stays at 0.
  SetViewTop(s, std::max<LONGLONG>(0, height - s->viewRect.bottom));
  LineRecord last = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine);
  if (s->modeFlags & kModeViewOnlyScrolling) {
    // The last line at the view's top: the top line's cell and the view's top go with its number.
    s->caretY = 0, s->viewOffsetLow = s->viewOffsetHigh = 0, s->topLinePart = 0;
    s->viewOnlyTopLine = s->caretLine, s->viewOnlyTopBlock = kLastLine.block, s->viewOnlyTopOffset = kLastLine.offset;
    SetViewTop(s, height - Height(last));
  } else if (Height(last) <= s->viewRect.bottom) {
    LineStep step;
    // Walks up from the last line, which must already be the caret's. With a view of 300, a last
    // line of 20 and only 100 of lines above it, the remainder is 100 - 280 = -180 and the caret's
    // y is 300 - 20 - 180 = 100. In a long document the remainder is not negative and y is 280.
    LineStepByDistance(ctx, Height(last) - s->viewRect.bottom, &step, 0);
    if (Updates(s)) s->caretY = SHORT(s->viewRect.bottom - Height(last) + std::min<LONG>(0, step.remainder));
  } else {
    s->caretY = 0;
  }
  s->caretColumn = LastColumn(kLastLine, last);
  Recompute(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection});
  s->caretX = CaretColumnToX(ctx);
}

void MoveCaretToDocumentEdge(const EngineContext& ctx, BOOL end) {
  EditState* s = ctx.state;
  // The selection goes even when the move itself is then refused.
  if (s->stateFlags & kStateSelection) {
    DropSelection(s, ctx.selection);
    RepaintView(ctx.window, s, 0);
  }
  if (Refused(s)) return;
  if (!end) {
    CaretHome(ctx, 1);
    // The document may open with hidden lines, so the caret moves on to the first visible one. The
    // mode is tested last because the step is needed in either mode, while the top line follows
    // only when the view scrolls on its own.
    if (!IsVisibleLine(s, ReadLineUnlocked(ctx.document, ctx.heap, CaretPos(s))) &&
        StepToVisibleLine(ctx, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine, &s->caretPage, 1) &&
        (s->modeFlags & kModeViewOnlyScrolling)) {
      s->viewOnlyTopBlock = s->caretLineBlock, s->viewOnlyTopOffset = s->caretLineOffset;
      s->viewOnlyTopLine = s->caretLine;
    }
  } else {
    CaretEnd(ctx);
  }
  LONG before = KeepCaretInViewHorizontally(s);
  RepaintView(ctx.window, s, 0);
  if (Updates(s)) {
    ReportHorizontalScroll(ctx.window, s, before);
    ShowCaretPosition(ctx.window, s);
    UpdateHScrollBar(ctx.window, s);
    UpdateVScrollBar(ctx.window, s);
  }
}

// The line passed in has to be the caret's own, since the format is computed with the state's
// caretLine number.
void CaretToLineStart(const EngineContext& ctx, WORD lineBlock, WORD lineOffset) {
  EditState* s = ctx.state;
  CellPos pos{lineBlock, lineOffset};
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (s->caretRunKind == kRunInRange) {
    const auto* text = line.text ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, line.text)) : nullptr;
    const WCHAR* opening = text ? std::find(text, text + line.charCount, kCharRangeStart) : nullptr;
    // The caret goes just behind the opening mark: with the mark at index 2 the column is 3.
    // Without a mark on this line the column stays as it is.
    if (opening && opening != text + line.charCount) s->caretColumn = WORD(opening - text + 1);
    if (text) TextHeapUnlock(ctx.heap, line.text);
  } else {
    s->caretColumn = StartColumn(ctx.document, ctx.heap, line);
  }
  LockedLine locked(ctx, pos, ctx.metrics);
  s->caretX = ColumnToX(locked.at(), pos, s->caretRunKind == kRunInRange ? s->caretColumn : 0);
  UpdateCaretFormat(ctx, s->caretLine, lineBlock, lineOffset, 1, 0);
}

void CaretToLineEnd(const EngineContext& ctx, CaretColumn* out, WORD lineBlock, WORD lineOffset, DWORD line,
                    SHORT keyState) {
  EditState* s = ctx.state;
  CellPos pos{lineBlock, lineOffset};
  LineRecord record = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  const bool shift = keyState & SHORT(0x8000);
  // Must run before the column changes, because it records the old column as the selection's fixed
  // end. A selection that already exists keeps its own.
  auto startSelection = [&] {
    if (!shift || (s->stateFlags & kStateSelection)) return;
    ctx.selection->firstColumn = s->caretColumn, ctx.selection->firstLine = line;
    s->stateFlags |= kStateSelection;
  };
  if (record.charCount) {
    // The stored column can lie beyond the line's text, and the selection must not start there.
    if (shift && s->caretColumn > record.charCount) s->caretColumn = record.charCount;
    startSelection();
    s->caretColumn = LastColumn(pos, record);
    LockedLine locked(ctx, pos);
    s->caretX = ColumnToX(locked.at(), pos, s->caretColumn);
    KeepCaretInViewHorizontally(s);
  } else {
    s->caretColumn = 0;
    s->horizontalOrigin = 0;
    startSelection();
  }
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, line, lineBlock, lineOffset, 1,
                    0);
  if (out) *out = CaretColumn{s->caretColumn, s->caretX};
}

// Ends the caret's stay in a protected field and returns 1 whether or not there was one. Clearing
// the mode flag is what lets SetCaretPosition and MoveCaretToDocumentEdge work again.
BOOL LeaveProtectedField(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!(s->modeFlags & kModeProtectedField)) return 1;
  // Raised around the steps that let go of the field's object, and cleared once the mode is off.
  s->stateFlags |= kStateChildDestroying;
  SeekCaretRun(ctx);
  s->caretObject = nullptr;
  s->modeFlags &= ~kModeProtectedField;
  s->stateFlags &= ~kStateChildDestroying;
  s->stateFlags |= kStateCaretShown | kStateRecreateCaret;
  s->caretX = CaretColumnToX(ctx);
  // The line is measured again now that the field is closed, and the result goes into the
  // document's height.
  AddDocumentHeight(s, MeasureLineHeight(ctx, CaretPos(s), 0));
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 0, 1);
  NotifyParent(ctx.window, IWN_FONTFACE, s);
  LONG before = KeepCaretInViewHorizontally(s);
  if (before != s->horizontalOrigin && Updates(s)) {
    RepaintView(ctx.window, s, 0);
    ReportHorizontalScroll(ctx.window, s, before);
  }
  SetFocus(ctx.window);
  return 1;
}

}  // namespace richpane
