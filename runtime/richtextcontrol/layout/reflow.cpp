// Moving text and runs between neighbouring display lines, with the caret, the selection, the
// undo list and the document height following.
#include "line_breaking.h"

#include "caret.h"
#include "cells.h"
#include "downward.h"
#include "layout_observer.h"
#include "lines.h"
#include "measuring.h"
#include "runs.h"

#include <algorithm>
#include <cstring>

namespace richpane {
namespace {

void Put(Document* d, TextHeap* heap, CellPos pos, const LineRecord& line) {
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
}

bool IsForcedChar(WCHAR c) { return c == 1 || c == 4 || c == 5 || c == 6; }
bool IsBlank(WCHAR c) { return c == u' '; }

WCHAR CharAt(TextHeap* heap, const LineRecord& line, WORD index) {
  if (!line.text || index >= line.charCount) return 0;
  WCHAR c = static_cast<const WCHAR*>(TextHeapLock(heap, line.text))[index];
  TextHeapUnlock(heap, line.text);
  return c;
}

// Moves `count` characters of `source` from `from` to `to` of `target` (the text only).
BOOL MoveChars(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos target, CellPos source, WORD to,
               WORD from, WORD count) {
  LineRecord t = ReadLineUnlocked(d, heap, target);
  TextHandle grown = ReserveLineText(EngineContext{window, d, s, heap}, t.text, DWORD(t.charCount) + count);
  if (!grown) return 0;
  t.text = grown;
  LineRecord src = ReadLineUnlocked(d, heap, source);
  WORD taken = std::min(src.charCount, count);
  auto* tc = static_cast<WCHAR*>(TextHeapLock(heap, t.text));
  std::memmove(tc + to + count, tc + to, (t.charCount - to) * sizeof(WCHAR));
  if (taken) {
    auto* sc = static_cast<WCHAR*>(TextHeapLock(heap, src.text));
    std::memcpy(tc + to, sc + from, taken * sizeof(WCHAR));
    std::memmove(sc + from, sc + from + taken, (src.charCount - from - taken) * sizeof(WCHAR));
    TextHeapUnlock(heap, src.text);
  }
  TextHeapUnlock(heap, t.text);
  t.charCount = WORD(t.charCount + count);
  Put(d, heap, target, t);
  src.charCount = WORD(src.charCount - taken);
  if (src.charCount) {
    TextHandle shrunk = ReserveLineText(EngineContext{window, d, s, heap}, src.text, src.charCount);
    if (!shrunk) return 0;
    src.text = shrunk;
  }
  Put(d, heap, source, src);
  return 1;
}

// Splits the text run holding character `position` - 1 of the line so that a run ends there;
// the result is that run (or none when position is 0).
BOOL RunEndingAt(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos line, WORD position, CellPos* out) {
  *out = {0, 0};
  if (position == 0) return 1;
  WORD start = 0;
  CellPos run;
  if (!FindRunAtPosition(d, heap, line, WORD(position - 1), &start, &run)) return 1;
  RunRecord r = ReadRun(d, heap, run);
  ReleaseLockCaches(d, heap);
  if ((r.kind == kRunText || r.kind == kRunInRange) && start + r.length != position &&
      !SplitRunAt(EngineContext{window, d, s, heap}, line, run, WORD(position - start)))
    return 0;
  *out = run;
  return 1;
}

void SetRunNext(Document* d, TextHeap* heap, CellPos run, CellPos next) {
  RunRecord r = ReadRun(d, heap, run);
  r.SetNext(next);
  WriteRun(d, heap, run, r);
  ReleaseLockCaches(d, heap);
}
CellPos RunNext(Document* d, TextHeap* heap, CellPos run) {
  RunRecord r = ReadRun(d, heap, run);
  ReleaseLockCaches(d, heap);
  return r.Next();
}

// The chain first..last goes in after `after` of `target` (at its head when `after` is none);
// an empty text run it lands on is dropped by the merge.
void LinkChain(Document* d, TextHeap* heap, CellPos target, CellPos after, CellPos first, CellPos last) {
  LineRecord t = ReadLineUnlocked(d, heap, target);
  if (after.offset) {
    SetRunNext(d, heap, last, RunNext(d, heap, after));
    SetRunNext(d, heap, after, first);
    MergeRunWithNext(d, heap, target, after);
  } else {
    SetRunNext(d, heap, last, t.FirstRun());
    t.SetFirstRun(first);
    Put(d, heap, target, t);
    if (RunNext(d, heap, last).offset) MergeRunWithNext(d, heap, target, last);
  }
}

void Remeasure(Document* d, EditState* s, TextHeap* heap, CellPos a, CellPos b) {
  AddDocumentHeight(s, MeasureLineHeight(d, s, heap, a, FALSE));
  AddDocumentHeight(s, MeasureLineHeight(d, s, heap, b, FALSE));
}

void AddViewOffset(EditState* s, LONG delta) {
  uint64_t v = (uint64_t(s->viewOffsetHigh) << 32 | s->viewOffsetLow) + uint64_t(int64_t(delta));
  s->viewOffsetLow = DWORD(v);
  s->viewOffsetHigh = DWORD(v >> 32);
}

LONG HeightOf(const LineRecord& line) { return LONG(line.heightAbove) + line.heightBelow; }

// Everything of two lines but their links changes places.
void ExchangeContents(Document* d, TextHeap* heap, CellPos a, CellPos b) {
  LineRecord la = ReadLineUnlocked(d, heap, a), lb = ReadLineUnlocked(d, heap, b);
  LineRecord na = lb, nb = la;
  na.SetNext(la.Next()), na.SetPrevious(la.Previous());
  nb.SetNext(lb.Next()), nb.SetPrevious(lb.Previous());
  Put(d, heap, a, na);
  Put(d, heap, b, nb);
}

// The caret one line up: its offset below the view's top, the view offset and its number.
void CaretLineUp(EditState* s, LONG height, bool pageEnd) {
  if (s->caretY >= height) {
    s->caretY = SHORT(s->caretY - height);
    AddViewOffset(s, height);
  }
  if (s->caretLine) --s->caretLine;
  if (pageEnd && s->caretPage) --s->caretPage;
}

void NotifyUndoOfJoin(Document* d, EditState* s, const WrapState& before, WORD n, WORD lu, BOOL removed) {
  if (s->modeFlags & kModeUndo) LayoutObservers().linesJoined(d, LONG(before.line), n, lu, removed);
}

}  // namespace

BOOL MoveLineText(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos target, CellPos source, WORD p,
                  WORD n) {
  WORD m = std::min(ReadLineUnlocked(d, heap, source).charCount, n);
  if (!MoveChars(window, d, s, heap, target, source, p, 0, n)) return 0;
  if (n > 0 && m > 0) {
    // Run splits read only the runs, which still cover the moved characters.
    CellPos last, after;
    if (!RunEndingAt(window, d, s, heap, source, m, &last)) return 0;
    if (!RunEndingAt(window, d, s, heap, target, p, &after)) return 0;
    LineRecord now = ReadLineUnlocked(d, heap, source);
    CellPos first = now.FirstRun();
    now.SetFirstRun(RunNext(d, heap, last));
    Put(d, heap, source, now);
    LinkChain(d, heap, target, after, first, last);
  }
  Remeasure(d, s, heap, target, source);
  return 1;
}

BOOL MoveLineTextBack(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos target, CellPos source,
                      WORD start, WORD n) {
  return MoveLineRange(window, d, s, heap, target, 0, source, start, n);
}

BOOL MoveLineRange(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos target, WORD insertAt,
                   CellPos source, WORD start, WORD n) {
  LineRecord src = ReadLineUnlocked(d, heap, source);
  WORD m = std::min<WORD>(WORD(src.charCount - std::min(start, src.charCount)), n);
  CellPos before{0, 0}, last{0, 0}, after{0, 0};
  if (n > 0 && m > 0) {
    if (!RunEndingAt(window, d, s, heap, source, start, &before)) return 0;
    if (!RunEndingAt(window, d, s, heap, source, WORD(start + m), &last)) return 0;
    if (!RunEndingAt(window, d, s, heap, target, insertAt, &after)) return 0;
  }
  if (ReadLineUnlocked(d, heap, target).charCount + n > 0 &&
      !MoveChars(window, d, s, heap, target, source, insertAt, start, n))
    return 0;
  if (n > 0 && m > 0) {
    LineRecord now = ReadLineUnlocked(d, heap, source);
    CellPos first = before.offset ? RunNext(d, heap, before) : now.FirstRun();
    CellPos rest = RunNext(d, heap, last);
    if (before.offset) {
      SetRunNext(d, heap, before, rest);
    } else {
      now.SetFirstRun(rest);
      Put(d, heap, source, now);
    }
    LinkChain(d, heap, target, after, first, last);
  }
  Remeasure(d, s, heap, target, source);
  return 1;
}

BOOL JoinLineRecords(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* sel, WrapState* wrap,
                     CellPos upper, CellPos* lower) {
  const WrapState before = *wrap;
  LineRecord u = ReadLineUnlocked(d, heap, upper), l = ReadLineUnlocked(d, heap, *lower);
  const WORD lu = u.charCount, n = std::min(wrap->breakColumn, l.charCount);
  bool forced = false;
  if (l.charCount) {
    WCHAR at = CharAt(heap, l, n == l.charCount ? WORD(n - 1) : n);
    forced = IsForcedChar(at) || (!IsBlank(at) && n > 0 && IsForcedChar(CharAt(heap, l, WORD(n - 1))));
    if (!MoveLineText(window, d, s, heap, upper, *lower, lu, n)) return 0;
  }
  u = ReadLineUnlocked(d, heap, upper);
  u.flags &= WORD(~kLineEndNotParagraph);
  if (!(wrap->flags & kWrapPullInsideWord) && !forced) u.flags |= kLineEndNotParagraph;
  Put(d, heap, upper, u);
  l = ReadLineUnlocked(d, heap, *lower);
  const DWORD lowerNumber = wrap->line;
  const bool removed = l.charCount == 0;
  if (removed) {
    CellPos kept = upper, emptied = *lower;
    if (*lower == kLastLine) {
      ExchangeContents(d, heap, upper, *lower);
      LineRecord last = ReadLineUnlocked(d, heap, kLastLine);
      last.flags = WORD((last.flags & ~kLineEndNotParagraph) | kLineParagraphEnd);
      Put(d, heap, kLastLine, last);
      if (CellPos{s->caretLineBlock, s->caretLineOffset} == upper) s->caretLineBlock = 0, s->caretLineOffset = 0;
      kept = kLastLine, emptied = upper;
      *lower = {0, 0};
    } else {
      if (CellPos{s->caretLineBlock, s->caretLineOffset} == *lower)
        s->caretLineBlock = upper.block, s->caretLineOffset = upper.offset;
      *lower = upper;
      if (l.flags & kLineParagraphEnd) {
        u = ReadLineUnlocked(d, heap, upper);
        u.flags = WORD((u.flags & ~kLineEndMask) | (l.flags & kLineEndMask));
        Put(d, heap, upper, u);
      }
    }
    if (s->caretLine == lowerNumber) s->caretColumn = WORD(s->caretColumn + lu);
    if (sel->firstLine == lowerNumber) sel->firstColumn = WORD(sel->firstColumn + lu);
    if (sel->secondLine == lowerNumber) sel->secondColumn = WORD(sel->secondColumn + lu);
    LineRecord keptLine = ReadLineUnlocked(d, heap, kept), emptyLine = ReadLineUnlocked(d, heap, emptied);
    if (emptyLine.lineKind == 8) {
      keptLine.lineKind = keptLine.lineKind == 7 ? 5 : 8;
      Put(d, heap, kept, keptLine);
    }
    bool pageEnd = emptyLine.flags & (LINE_PAGEEND | LINE_PAGEBREAK);
    if (pageEnd && s->pageCount) --s->pageCount;
    --wrap->line;
    if (wrap->line < s->caretLine) CaretLineUp(s, HeightOf(emptyLine), pageEnd);
    if (sel->firstLine > wrap->line) --sel->firstLine;
    if (sel->secondLine > wrap->line) --sel->secondLine;
    BOOL pageFlag = FALSE;
    AddDocumentHeight(s, -UnlinkPreviousLine(d, heap, emptyLine.Next(), &pageFlag));
    --s->lineCount;
  } else {
    if (s->caretLine == lowerNumber) {
      if (s->caretColumn < n) {
        s->caretColumn = WORD(s->caretColumn + lu);
        s->caretLineBlock = upper.block, s->caretLineOffset = upper.offset;
        CaretLineUp(s, HeightOf(ReadLineUnlocked(d, heap, upper)), false);
      } else {
        s->caretColumn = WORD(s->caretColumn - n);
      }
    }
    auto follow = [&](DWORD& line, WORD& column) {
      if (line != lowerNumber) return;
      if (column < n) --line, column = WORD(column + lu);
      else column = WORD(column - n);
    };
    follow(sel->firstLine, sel->firstColumn);
    follow(sel->secondLine, sel->secondColumn);
  }
  NotifyUndoOfJoin(d, s, before, n, lu, removed);
  wrap->flags |= kWrapChanged;
  return 1;
}

BOOL SplitLineRecord(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* sel, WrapState* wrap,
                     CellPos lower, CellPos upper, BOOL exchange) {
  LineRecord u = ReadLineUnlocked(d, heap, upper);
  const WORD k = std::min(wrap->breakColumn, u.charCount);
  wrap->breakColumn = k;
  const WORD t = WORD(u.charCount - k);
  wrap->flags = WORD(t > k ? wrap->flags | kWrapMovedMore : wrap->flags & ~kWrapMovedMore);
  bool forced = false;
  if (k < u.charCount && !(wrap->flags & kWrapWordCut)) {
    WCHAR previous = k ? CharAt(heap, u, WORD(k - 1)) : 0;
    forced = IsForcedChar(previous) || (!IsBlank(previous) && CharAt(heap, u, k) == 1);
  }
  if (!MoveLineTextBack(window, d, s, heap, lower, upper, k, t)) return 0;
  u = ReadLineUnlocked(d, heap, upper);
  u.flags &= WORD(~kLineEndMask);
  if (!(wrap->flags & kWrapWordCut) && !forced) u.flags |= kLineEndNotParagraph;
  Put(d, heap, upper, u);
  if (exchange) ExchangeContents(d, heap, upper, lower);
  u = ReadLineUnlocked(d, heap, upper);
  LineRecord l = ReadLineUnlocked(d, heap, lower);
  const bool uIsLast = upper == kLastLine;
  // The caret follows a line that moves down in the view, unless it would leave the view.
  auto caretDown = [&] {
    bool leaves = s->caretY + HeightOf(u) + HeightOf(l) > s->viewRect.bottom - s->viewRect.top &&
                  !(s->modeFlags & kModeFieldEditorFollows);
    if (!leaves) {
      s->caretY = SHORT(s->caretY + HeightOf(u));
      AddViewOffset(s, -HeightOf(u));
    }
  };
  if (wrap->flags & kWrapContinuation) {
    if (wrap->line < s->caretLine) {
      caretDown();
      ++s->caretLine;
    }
    if (sel->firstLine > wrap->line) ++sel->firstLine;
    if (sel->secondLine > wrap->line) ++sel->secondLine;
  }
  if (s->caretLine == wrap->line) {
    if (s->caretColumn > k) {
      caretDown();
      if (u.flags & (LINE_PAGEEND | LINE_PAGEBREAK)) ++s->caretPage;
      ++s->caretLine;
      s->caretColumn = WORD(s->caretColumn - k);
      if (!uIsLast) s->caretLineBlock = lower.block, s->caretLineOffset = lower.offset;
      if (!(l.flags & kLineLaidOut)) {
        SetCaretPosition(EngineContext{window, d, s, heap, sel}, s->caretColumn, LONG(s->caretLine));
        return 1;
      }
    } else if (uIsLast) {
      s->caretLineBlock = lower.block, s->caretLineOffset = lower.offset;
    }
  } else if (s->caretLine == wrap->line + 1) {
    s->caretColumn = WORD(s->caretColumn + t);
  }
  auto follow = [&](DWORD& line, WORD& column) {
    if (line == wrap->line && column > k) ++line, column = WORD(column - k);
    else if (line == wrap->line + 1) column = WORD(column + t);
  };
  follow(sel->firstLine, sel->firstColumn);
  follow(sel->secondLine, sel->secondColumn);
  if (s->modeFlags & kModeUndo) LayoutObservers().lineSplit(d, LONG(wrap->line), wrap->breakColumn, wrap->flags, t);
  return 1;
}

BOOL InsertContinuationLine(HWND window, Document* d, EditState* s, TextHeap* heap, WrapState*, CellPos line,
                            CellPos* insertion, BOOL* insertedBefore) {
  LineRecord x = ReadLineUnlocked(d, heap, line);
  *insertedBefore = 0;
  if (line == kLastLine) *insertion = {0, 0}, *insertedBefore = 1;
  LineRecord at = ReadLineUnlocked(d, heap, *insertion);
  WORD flags = WORD(x.flags & (kLineAlignment | kLineSpacing | kLineEndMask | kLineHasAttributes));
  if ((at.flags & kLineLaidOut) && !(at.flags & kLineHidden)) flags |= kLineLaidOut;
  BYTE kind = x.lineKind;
  if (x.lineKind == 5) x.lineKind = 7;
  else if (x.lineKind == 8) x.lineKind = 0;
  Put(d, heap, line, x);
  if (!InsertEmptyLine(EngineContext{window, d, s, heap}, insertion, x.paragraphAttributes, flags)) return 0;
  LineRecord added = ReadLineUnlocked(d, heap, *insertion);
  added.level = x.level;
  if (kind == 5 || kind == 8) added.lineKind = 8;
  Put(d, heap, *insertion, added);
  return 1;
}

}  // namespace richpane
