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
  // The 0 for a line without text or an index past its end counts as neither forced nor blank, so
  // callers can test the result directly.
  if (!line.text || index >= line.charCount) return 0;
  WCHAR c = static_cast<const WCHAR*>(TextHeapLock(heap, line.text))[index];
  TextHeapUnlock(heap, line.text);
  return c;
}

// Moves `count` characters of `source` from `from` to `to` of `target` (the text only).
BOOL MoveChars(const EngineContext& ctx, CellPos target, CellPos source, WORD to, WORD from, WORD count) {
  LineRecord t = ReadLineUnlocked(ctx.document, ctx.heap, target);
  // Example: 2 characters taken from 0 of "cdgh" to 2 of "abef" leave "abcdef" and "gh". The
  // reservation may answer with another handle, so the record takes it over before the text is
  // locked.
  TextHandle grown = ReserveLineText(ctx, t.text, DWORD(t.charCount) + count);
  if (!grown) return 0;
  t.text = grown;
  LineRecord src = ReadLineUnlocked(ctx.document, ctx.heap, source);
  WORD taken = std::min(src.charCount, count);
  auto* tc = static_cast<WCHAR*>(TextHeapLock(ctx.heap, t.text));
  std::memmove(tc + to + count, tc + to, (t.charCount - to) * sizeof(WCHAR));
  if (taken) {
    auto* sc = static_cast<WCHAR*>(TextHeapLock(ctx.heap, src.text));
    std::memcpy(tc + to, sc + from, taken * sizeof(WCHAR));
    std::memmove(sc + from, sc + from + taken, (src.charCount - from - taken) * sizeof(WCHAR));
    TextHeapUnlock(ctx.heap, src.text);
  }
  TextHeapUnlock(ctx.heap, t.text);
  // The target grows by `count` even when the source held fewer characters; with an empty source
  // this only opens room at `to`.
  t.charCount = WORD(t.charCount + count);
  Put(ctx.document, ctx.heap, target, t);
  src.charCount = WORD(src.charCount - taken);
  // An emptied source keeps its text handle; only its count goes to 0.
  if (src.charCount) {
    TextHandle shrunk = ReserveLineText(ctx, src.text, src.charCount);
    if (!shrunk) return 0;
    src.text = shrunk;
  }
  Put(ctx.document, ctx.heap, source, src);
  return 1;
}

// Splits the text run holding character `position` - 1 of the line so that a run ends there;
// the result is that run (or none when position is 0).
BOOL RunEndingAt(const EngineContext& ctx, CellPos line, WORD position, CellPos* out) {
  *out = {0, 0};
  // None together with success stands for "before the first run"; LinkChain and MoveLineRange then
  // work at the head of the chain.
  if (position == 0) return 1;
  WORD start = 0;
  CellPos run;
  if (!FindRunAtPosition(ctx.document, ctx.heap, line, WORD(position - 1), &start, &run)) return 1;
  RunRecord r = ReadRun(ctx.document, ctx.heap, run);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // A run starting at 4 with length 6 and a position of 7 is cut after 3 characters, so `run` then
  // covers 4 to 6. Runs of other kinds are not cut and come back whole.
  if ((r.kind == kRunText || r.kind == kRunInRange) && start + r.length != position &&
      !SplitRunAt(ctx, line, run, WORD(position - start)))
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
    // The old successor of `after` is hung behind `last` first; in the other order the rest of the
    // target's chain would be lost.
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

void Remeasure(const EngineContext& ctx, CellPos a, CellPos b) {
  AddDocumentHeight(ctx.state, MeasureLineHeight(ctx, a, FALSE));
  AddDocumentHeight(ctx.state, MeasureLineHeight(ctx, b, FALSE));
}

void AddViewOffset(EditState* s, LONG delta) {
  // The offset lies in two 32-bit halves. The sign extension lets the unsigned addition borrow
  // from the high half: high 1, low 0 and a delta of -1 give high 0, low 0xFFFFFFFF.
  uint64_t v = (uint64_t(s->viewOffsetHigh) << 32 | s->viewOffsetLow) + uint64_t(int64_t(delta));
  s->viewOffsetLow = DWORD(v);
  s->viewOffsetHigh = DWORD(v >> 32);
}

LONG HeightOf(const LineRecord& line) { return LONG(line.heightAbove) + line.heightBelow; }

// Everything of two lines but their links changes places.
void ExchangeContents(Document* d, TextHeap* heap, CellPos a, CellPos b) {
  LineRecord la = ReadLineUnlocked(d, heap, a), lb = ReadLineUnlocked(d, heap, b);
  LineRecord na = lb, nb = la;
  // Each cell keeps its own place in the chain, so the neighbours' links stay valid. This is how
  // kLastLine can take other contents while staying the last cell.
  na.SetNext(la.Next()), na.SetPrevious(la.Previous());
  nb.SetNext(lb.Next()), nb.SetPrevious(lb.Previous());
  Put(d, heap, a, na);
  Put(d, heap, b, nb);
}

// The caret one line up: its offset below the view's top, the view offset and its number.
void CaretLineUp(EditState* s, LONG height, bool pageEnd) {
  // What caretY loses the view offset gains, so their sum stays the same: caretY 30 and height 20
  // give 10 and an offset 20 larger. With the caret nearer the top than `height`, neither moves.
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

BOOL MoveLineText(const EngineContext& ctx, CellPos target, CellPos source, WORD p, WORD n) {
  // Counted before MoveChars, which lowers the source's charCount.
  WORD m = std::min(ReadLineUnlocked(ctx.document, ctx.heap, source).charCount, n);
  if (!MoveChars(ctx, target, source, p, 0, n)) return 0;
  if (n > 0 && m > 0) {
    // Run splits read only the runs, which still cover the moved characters.
    CellPos last, after;
    if (!RunEndingAt(ctx, source, m, &last)) return 0;
    if (!RunEndingAt(ctx, target, p, &after)) return 0;
    LineRecord now = ReadLineUnlocked(ctx.document, ctx.heap, source);
    CellPos first = now.FirstRun();
    // The source's chain is set to begin behind `last` while that link is still intact; LinkChain
    // overwrites it next.
    now.SetFirstRun(RunNext(ctx.document, ctx.heap, last));
    Put(ctx.document, ctx.heap, source, now);
    LinkChain(ctx.document, ctx.heap, target, after, first, last);
  }
  Remeasure(ctx, target, source);
  return 1;
}

BOOL MoveLineTextBack(const EngineContext& ctx, CellPos target, CellPos source, WORD start, WORD n) {
  return MoveLineRange(ctx, target, 0, source, start, n);
}

BOOL MoveLineRange(const EngineContext& ctx, CellPos target, WORD insertAt, CellPos source, WORD start, WORD n) {
  LineRecord src = ReadLineUnlocked(ctx.document, ctx.heap, source);
  // Only characters that exist have runs to move: with 10 characters, start 7 and n 5, m is 3.
  WORD m = std::min<WORD>(WORD(src.charCount - std::min(start, src.charCount)), n);
  CellPos before{0, 0}, last{0, 0}, after{0, 0};
  if (n > 0 && m > 0) {
    // The cut at `start` has to come before the one at the end. In a single run of 10 with start 3
    // and m 4, cutting at 7 first would make `last` the run 0 to 6, and the cut at 3 would then
    // shorten that same run to 0 to 2.
    if (!RunEndingAt(ctx, source, start, &before)) return 0;
    if (!RunEndingAt(ctx, source, WORD(start + m), &last)) return 0;
    if (!RunEndingAt(ctx, target, insertAt, &after)) return 0;
  }
  if (ReadLineUnlocked(ctx.document, ctx.heap, target).charCount + n > 0 &&
      !MoveChars(ctx, target, source, insertAt, start, n))
    return 0;
  if (n > 0 && m > 0) {
    LineRecord now = ReadLineUnlocked(ctx.document, ctx.heap, source);
    CellPos first = before.offset ? RunNext(ctx.document, ctx.heap, before) : now.FirstRun();
    // Read before LinkChain gives `last` a new successor; otherwise the source would lose the runs
    // behind the moved range.
    CellPos rest = RunNext(ctx.document, ctx.heap, last);
    if (before.offset) {
      SetRunNext(ctx.document, ctx.heap, before, rest);
    } else {
      now.SetFirstRun(rest);
      Put(ctx.document, ctx.heap, source, now);
    }
    LinkChain(ctx.document, ctx.heap, target, after, first, last);
  }
  Remeasure(ctx, target, source);
  return 1;
}

// Pulls the first breakColumn characters of the lower line, numbered wrap->line, to the end of the
// upper one. If that empties the lower line, one record is unlinked and the line numbers close up;
// otherwise only the boundary between the two moves. Afterwards `*lower` is the upper cell when an
// ordinary line was removed, {0, 0} when the last line was emptied, and unchanged otherwise.
BOOL JoinLineRecords(const EngineContext& ctx, WrapState* wrap, CellPos upper, CellPos* lower) {
  EditState* s = ctx.state;
  // wrap->line is lowered when a line goes, but the undo observer is given the number from before.
  const WrapState before = *wrap;
  LineRecord u = ReadLineUnlocked(ctx.document, ctx.heap, upper), l = ReadLineUnlocked(ctx.document, ctx.heap, *lower);
  const WORD lu = u.charCount, n = std::min(wrap->breakColumn, l.charCount);
  bool forced = false;
  if (l.charCount) {
    // The break is judged by the character behind it, or by the last character when the whole line
    // moves. One of the forced codes there, or just before it when the character there is no
    // blank, makes the break forced.
    WCHAR at = CharAt(ctx.heap, l, n == l.charCount ? WORD(n - 1) : n);
    forced = IsForcedChar(at) || (!IsBlank(at) && n > 0 && IsForcedChar(CharAt(ctx.heap, l, WORD(n - 1))));
    if (!MoveLineText(ctx, upper, *lower, lu, n)) return 0;
  }
  u = ReadLineUnlocked(ctx.document, ctx.heap, upper);
  u.flags &= WORD(~kLineEndNotParagraph);
  if (!(wrap->flags & kWrapPullInsideWord) && !forced) u.flags |= kLineEndNotParagraph;
  Put(ctx.document, ctx.heap, upper, u);
  l = ReadLineUnlocked(ctx.document, ctx.heap, *lower);
  const DWORD lowerNumber = wrap->line;
  const bool removed = l.charCount == 0;
  if (removed) {
    CellPos kept = upper, emptied = *lower;
    // The kLastLine cell has to stay in the chain, so the joined contents are swapped into it and
    // the upper cell is unlinked instead.
    if (*lower == kLastLine) {
      ExchangeContents(ctx.document, ctx.heap, upper, *lower);
      LineRecord last = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine);
      last.flags = WORD((last.flags & ~kLineEndNotParagraph) | kLineParagraphEnd);
      Put(ctx.document, ctx.heap, kLastLine, last);
      if (CellPos{s->caretLineBlock, s->caretLineOffset} == upper) s->caretLineBlock = 0, s->caretLineOffset = 0;
      kept = kLastLine, emptied = upper;
      *lower = {0, 0};
    } else {
      if (CellPos{s->caretLineBlock, s->caretLineOffset} == *lower)
        s->caretLineBlock = upper.block, s->caretLineOffset = upper.offset;
      *lower = upper;
      // The paragraph end would vanish with the emptied record, so the upper line takes over its
      // end flags.
      if (l.flags & kLineParagraphEnd) {
        u = ReadLineUnlocked(ctx.document, ctx.heap, upper);
        u.flags = WORD((u.flags & ~kLineEndMask) | (l.flags & kLineEndMask));
        Put(ctx.document, ctx.heap, upper, u);
      }
    }
    // Positions on the removed line now lie behind the upper line's old text: column 3 with lu 12
    // becomes 15. This needs the old line numbers, so it comes before they are lowered.
    if (s->caretLine == lowerNumber) s->caretColumn = WORD(s->caretColumn + lu);
    if (ctx.selection->firstLine == lowerNumber) ctx.selection->firstColumn = WORD(ctx.selection->firstColumn + lu);
    if (ctx.selection->secondLine == lowerNumber) ctx.selection->secondColumn = WORD(ctx.selection->secondColumn + lu);
    LineRecord keptLine = ReadLineUnlocked(ctx.document, ctx.heap, kept),
               emptyLine = ReadLineUnlocked(ctx.document, ctx.heap, emptied);
    // The reverse of the kinds given by InsertContinuationLine: 7 followed by 8 becomes 5 again,
    // and anything else followed by 8 becomes 8.
    if (emptyLine.lineKind == 8) {
      keptLine.lineKind = keptLine.lineKind == 7 ? 5 : 8;
      Put(ctx.document, ctx.heap, kept, keptLine);
    }
    bool pageEnd = emptyLine.flags & (LINE_PAGEEND | LINE_PAGEBREAK);
    if (pageEnd && s->pageCount) --s->pageCount;
    // From here wrap->line is the upper line's number, so "greater than" below takes in the
    // removed line as well as those after it.
    --wrap->line;
    if (wrap->line < s->caretLine) CaretLineUp(s, HeightOf(emptyLine), pageEnd);
    if (ctx.selection->firstLine > wrap->line) --ctx.selection->firstLine;
    if (ctx.selection->secondLine > wrap->line) --ctx.selection->secondLine;
    BOOL pageFlag = FALSE;
    // The record is unlinked through its successor. There is one, because `emptied` is not the
    // last line after the exchange above.
    AddDocumentHeight(s, -UnlinkPreviousLine(ctx.document, ctx.heap, emptyLine.Next(), &pageFlag));
    --s->lineCount;
  } else {
    if (s->caretLine == lowerNumber) {
      // With n 5 and lu 10, column 2 goes up to column 12 of the upper line and column 7 becomes
      // 2. Column 5 stays on the lower line as column 0.
      if (s->caretColumn < n) {
        s->caretColumn = WORD(s->caretColumn + lu);
        s->caretLineBlock = upper.block, s->caretLineOffset = upper.offset;
        CaretLineUp(s, HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, upper)), false);
      } else {
        s->caretColumn = WORD(s->caretColumn - n);
      }
    }
    // The selection's two ends move by the same rule as the caret, each on its own.
    auto follow = [&](DWORD& line, WORD& column) {
      if (line != lowerNumber) return;
      if (column < n) --line, column = WORD(column + lu);
      else column = WORD(column - n);
    };
    follow(ctx.selection->firstLine, ctx.selection->firstColumn);
    follow(ctx.selection->secondLine, ctx.selection->secondColumn);
  }
  NotifyUndoOfJoin(ctx.document, s, before, n, lu, removed);
  wrap->flags |= kWrapChanged;
  return 1;
}

// Moves the upper line's text from breakColumn on to the head of the lower line, then carries the
// caret, selection and undo list along. The lower line is either a fresh continuation
// (kWrapContinuation) or the line that already followed; only the former changes line numbers.
BOOL SplitLineRecord(const EngineContext& ctx, WrapState* wrap, CellPos lower, CellPos upper, BOOL exchange) {
  EditState* s = ctx.state;
  LineRecord u = ReadLineUnlocked(ctx.document, ctx.heap, upper);
  const WORD k = std::min(wrap->breakColumn, u.charCount);
  // The clamped column is stored back because the undo observer is given it at the end.
  wrap->breakColumn = k;
  const WORD t = WORD(u.charCount - k);
  wrap->flags = WORD(t > k ? wrap->flags | kWrapMovedMore : wrap->flags & ~kWrapMovedMore);
  bool forced = false;
  if (k < u.charCount && !(wrap->flags & kWrapWordCut)) {
    WCHAR previous = k ? CharAt(ctx.heap, u, WORD(k - 1)) : 0;
    forced = IsForcedChar(previous) || (!IsBlank(previous) && CharAt(ctx.heap, u, k) == 1);
  }
  if (!MoveLineTextBack(ctx, lower, upper, k, t)) return 0;
  u = ReadLineUnlocked(ctx.document, ctx.heap, upper);
  // The upper line now ends in a wrap, so its old end flags go; a continuation line got its own
  // copy of them in InsertContinuationLine.
  u.flags &= WORD(~kLineEndMask);
  if (!(wrap->flags & kWrapWordCut) && !forced) u.flags |= kLineEndNotParagraph;
  Put(ctx.document, ctx.heap, upper, u);
  // For a last line the new cell lies before it. The tail was moved into that new cell, so the
  // swap puts the head there and the tail back into the last one.
  if (exchange) ExchangeContents(ctx.document, ctx.heap, upper, lower);
  u = ReadLineUnlocked(ctx.document, ctx.heap, upper);
  LineRecord l = ReadLineUnlocked(ctx.document, ctx.heap, lower);
  const bool uIsLast = upper == kLastLine;
  // The caret follows a line that moves down in the view, unless it would leave the view.
  auto caretDown = [&] {
    bool leaves = s->caretY + HeightOf(u) + HeightOf(l) > s->viewRect.bottom - s->viewRect.top &&
                  !(s->modeFlags & kModeMultiLineField);
    if (!leaves) {
      s->caretY = SHORT(s->caretY + HeightOf(u));
      // The offset shrinks by what caretY gains, the mirror image of CaretLineUp.
      AddViewOffset(s, -HeightOf(u));
    }
  };
  // A new line pushes every later number up by one. Without one the numbers stay, and only columns
  // on the next line shift.
  if (wrap->flags & kWrapContinuation) {
    if (wrap->line < s->caretLine) {
      caretDown();
      ++s->caretLine;
    }
    if (ctx.selection->firstLine > wrap->line) ++ctx.selection->firstLine;
    if (ctx.selection->secondLine > wrap->line) ++ctx.selection->secondLine;
  }
  if (s->caretLine == wrap->line) {
    // With k 12, column 15 becomes column 3 of the next line, while column 12 stays at the end of
    // this one.
    if (s->caretColumn > k) {
      caretDown();
      if (u.flags & (LINE_PAGEEND | LINE_PAGEBREAK)) ++s->caretPage;
      ++s->caretLine;
      s->caretColumn = WORD(s->caretColumn - k);
      // When the upper cell is the last line it holds the tail after the exchange, so a caret in
      // the tail keeps its cell and one in the head changes to `lower`.
      if (!uIsLast) s->caretLineBlock = lower.block, s->caretLineOffset = lower.offset;
      if (!(l.flags & kLineLaidOut)) {
        SetCaretPosition(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretColumn,
                         LONG(s->caretLine));
        return 1;
      }
    } else if (uIsLast) {
      s->caretLineBlock = lower.block, s->caretLineOffset = lower.offset;
    }
  } else if (s->caretLine == wrap->line + 1) {
    // The t moved characters now stand before the next line's own text. A caret below a new
    // continuation line was already renumbered past this case.
    s->caretColumn = WORD(s->caretColumn + t);
  }
  auto follow = [&](DWORD& line, WORD& column) {
    if (line == wrap->line && column > k) ++line, column = WORD(column - k);
    else if (line == wrap->line + 1) column = WORD(column + t);
  };
  follow(ctx.selection->firstLine, ctx.selection->firstColumn);
  follow(ctx.selection->secondLine, ctx.selection->secondColumn);
  if (s->modeFlags & kModeUndo)
    LayoutObservers().lineSplit(ctx.document, LONG(wrap->line), wrap->breakColumn, wrap->flags, t);
  return 1;
}

// Adds an empty line of the same paragraph for SplitLineRecord to fill. `*insertion` names the
// place on entry and the new line on return.
BOOL InsertContinuationLine(const EngineContext& ctx, WrapState*, CellPos line, CellPos* insertion,
                            BOOL* insertedBefore) {
  LineRecord x = ReadLineUnlocked(ctx.document, ctx.heap, line);
  *insertedBefore = 0;
  if (line == kLastLine) *insertion = {0, 0}, *insertedBefore = 1;
  LineRecord at = ReadLineUnlocked(ctx.document, ctx.heap, *insertion);
  WORD flags = WORD(x.flags & (kLineAlignment | kLineSpacing | kLineEndMask | kLineHasAttributes));
  // The new line counts as laid out only if the line at the insertion place is laid out and not
  // hidden.
  if ((at.flags & kLineLaidOut) && !(at.flags & kLineHidden)) flags |= kLineLaidOut;
  BYTE kind = x.lineKind;
  // Kind 5 splits into 7 and 8, and kind 8 into 0 and 8, so the 8 moves on to the added line.
  if (x.lineKind == 5) x.lineKind = 7;
  else if (x.lineKind == 8) x.lineKind = 0;
  // Stored before the insertion, since writing this copy later would put the old links back.
  Put(ctx.document, ctx.heap, line, x);
  if (!InsertEmptyLine(ctx, insertion, x.paragraphAttributes, flags)) return 0;
  LineRecord added = ReadLineUnlocked(ctx.document, ctx.heap, *insertion);
  added.level = x.level;
  if (kind == 5 || kind == 8) added.lineKind = 8;
  Put(ctx.document, ctx.heap, *insertion, added);
  return 1;
}

}  // namespace richpane
