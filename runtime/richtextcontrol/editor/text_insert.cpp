// Text put into the document at the caret: cut into display lines by width or by the line-length
// limit as it goes in, so that the store keeps its line model without waiting for a reformat.
#include "text_insert.h"

#include "cells.h"
#include "devices.h"
#include "edit_steps.h"
#include "editing.h"
#include "engine_steps.h"
#include "font_table.h"
#include "caret_format.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/measuring.h"
#include "layout/view.h"
#include "lines.h"
#include "paragraph_attributes.h"
#include "run_editing.h"
#include "runs.h"
#include "tab_commands.h"
#include "text_heap.h"
#include "undo_records.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace richpane {

namespace {

constexpr LONG kLineCut = kLongestLine - 1;
constexpr WCHAR kCR = 13, kLF = 10, kBlank = 32;
constexpr WORD kWindowNoWaitCursor = kWindowFixedDc | kWindowHostLimitsText;
constexpr WORD kNewLineDropped = LINE_PAGEBREAK | 0x0040 | LINE_PAGEEND | LINE_TAGGED;

enum class Break { kNone, kSoft, kParagraph };

struct Piece {
  LONG from, count;
  Break after;
  LONG next;            // where the text goes on
  LONG width = 0;       // measured screen width, when the piece was not cut
  bool tabbed = false;  // holds a TAB, whose width the line's tab stops decide
};

// The store's placeholders (0 to 6) may not come in from outside: they go in as blanks.
WCHAR Shown(WCHAR c) { return c <= kCharWindowObject ? kBlank : c; }
bool EndsParagraph(WCHAR c) { return c == kCR || c == kLF; }

struct Insertion {
  HWND window;
  Document* d;
  EditState* s;
  TextHeap* heap;
  Selection* selection;
  const PageMetrics* metrics;
  const WCHAR* text;
  LONG length;
  LONG limit;
  bool measure;
  FontMetrics font;  // the caret font's, copied: the store's blocks move while lines are added
  WORD blanks = 0;   // N of a column block
  LONG blankWidth = 0;
  WORD above = 0, below = 0;
  AppendPoint* point = nullptr;  // an append's carried measure
  bool caretXCarried = false;    // the caret's new x, caretX, is known without measuring
  LONG caretX = 0;
  RunStart run{};  // where the caret line's walk over its runs begins, carried from the last append
};

CellPos CaretLinePos(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

// The next piece from `from`: up to a paragraph end, cut by width (from screen x) when measuring
// and by the line-length limit for a line already holding `held` characters.
Piece NextPiece(Insertion& in, CharWidth& widths, LONG from, LONG held, LONG x, bool firstPiece) {
  const WCHAR* const text = in.text;
  const LONG length = in.length, limit = in.limit;
  LONG end = from;
  while (end < length && !EndsParagraph(text[end])) ++end;
  Piece p{from, end - from, Break::kNone, end};
  if (end < length) {
    p.after = Break::kParagraph;
    p.next = end + 1 + (text[end] == kCR && end + 1 < length && text[end + 1] == kLF);
  }
  if (in.measure && p.count > 0) {
    LONG lastBreak = -1;
    const LONG start = x;
    for (LONG i = 0; i < p.count; ++i) {
      WCHAR c = Shown(text[from + i]);
      if (c == kCharTab) p.tabbed = true;
      x += widths.Screen(c);
      bool counts = firstPiece || i > 0;  // a middle line keeps its first character
      if (counts && (c == kBlank || c == u'-')) lastBreak = i;
      if (counts && x >= limit) {
        LONG cut = lastBreak >= 0 ? lastBreak + 1 : firstPiece ? 1 : i;
        if (cut < p.count) p = Piece{from, cut, Break::kSoft, from + cut};
        break;
      }
    }
    p.width = x - start;
  }
  if (held + p.count + kLineReserve >= LONG(kLineTextLimit)) {
    LONG cut = std::max<LONG>(0, kLineCut - held);
    p = Piece{from, cut, Break::kSoft, from + cut};
  }
  return p;
}

LineRecord Line(Insertion& in, CellPos pos) { return ReadLineUnlocked(in.d, in.heap, pos); }

// The line's height followed by the caret: a changed one makes the caret be made again.
void FollowCaretHeight(Insertion& in) {
  LineRecord line = Line(in, CaretLinePos(in.s));
  WORD height = WORD(line.heightAbove + line.heightBelow);
  if (height != in.s->caretHeight) {
    in.s->stateFlags |= kStateRecreateCaret;
    in.s->caretHeight = height;
  }
}

// Runs for `count` characters standing at `column`: one tab run per TAB, one text run per
// stretch without, in the caret format; `walk` (the caret line's) goes on from run to run.
BOOL AddRuns(Insertion& in, CellPos pos, WORD column, const WCHAR* chars, LONG count, bool followCaret,
             RunStart* walk) {
  EditState* s = in.s;
  WORD kept = s->caretColumn, keptKind = s->caretRunKind;
  BOOL ok = 1;
  for (LONG i = 0; i < count && ok;) {
    LONG n = 1;
    bool tab = chars[i] == kCharTab;
    if (!tab)
      while (i + n < count && chars[i + n] != kCharTab) ++n;
    s->caretRunKind = tab ? kRunTab : kRunText;
    s->caretColumn = WORD(column + i);
    ok = ExtendRunForInsert(EngineContext{in.window, in.d, s, in.heap}, pos, WORD(n), walk);
    if (ok && followCaret) FollowCaretHeight(in);
    i += n;
  }
  s->caretColumn = kept;
  s->caretRunKind = keptKind;
  return ok;
}

// Puts `blanks` blanks and then the piece into the line at `column` (its text grown first).
BOOL PutText(Insertion& in, CellPos pos, WORD column, WORD blanks, const Piece& piece, WCHAR* shown) {
  LineRecord line = Line(in, pos);
  DWORD added = DWORD(blanks) + DWORD(piece.count);
  TextHandle text = ReserveLineText(EngineContext{in.window, in.d, in.s, in.heap}, line.text, line.charCount + added);
  if (!text) return 0;
  auto* chars = static_cast<WCHAR*>(TextHeapLock(in.heap, text));
  if (!chars) return 0;
  std::memmove(chars + column + added, chars + column, (line.charCount - column) * sizeof(WCHAR));
  std::fill(chars + column, chars + column + blanks, kBlank);
  for (LONG i = 0; i < piece.count; ++i)
    shown[blanks + i] = chars[column + blanks + i] = Shown(in.text[piece.from + i]);
  std::fill(shown, shown + blanks, kBlank);
  TextHeapUnlock(in.heap, text);
  line = Line(in, pos);
  line.text = text;
  line.charCount = WORD(line.charCount + added);
  WriteLine(in.d, in.heap, pos, line);
  ReleaseLockCaches(in.d, in.heap);
  return 1;
}

// The piece and its runs at a column of an existing line.
BOOL InsertIntoLine(Insertion& in, CellPos pos, WORD column, WORD blanks, const Piece& piece, bool followCaret,
                    RunStart* walk = nullptr) {
  std::basic_string<WCHAR> shown(size_t(blanks + piece.count), kBlank);
  if (!PutText(in, pos, column, blanks, piece, shown.data())) return 0;
  return AddRuns(in, pos, column, shown.data(), LONG(shown.size()), followCaret, walk);
}

// Fills the caret line with blanks up to a caret standing beyond its end.
BOOL FillToCaret(Insertion& in, CellPos pos) {
  LineRecord line = Line(in, pos);
  WORD column = in.s->caretColumn;
  if (column <= line.charCount) return 1;
  WORD gap = WORD(column - line.charCount);
  Piece none{0, 0, Break::kNone, 0};
  std::basic_string<WCHAR> shown(gap, kBlank);  // PutText writes the gap's blanks here too
  WORD end = line.charCount;
  if (!PutText(in, pos, end, gap, none, shown.data())) return 0;
  return AdjustRunsAt(EngineContext{in.window, in.d, in.s, in.heap}, pos, end, SHORT(gap), FALSE);
}

// The caret's line moved down past a line of `height`: y follows while two such lines still fit.
void FollowCaretDown(EditState* s, LONG height) {
  if (s->caretY + 2 * height <= s->viewRect.bottom) s->caretY = SHORT(s->caretY + height);
}

// The caret line split at the caret; the caret stays on the first half with what it had, its y
// and the view offset too (the caret's move is counted once, at the end). -1 when the split was
// refused.
int SplitAtCaret(Insertion& in, Break after, bool moreParagraphs, TextHandle* paragraph) {
  EditState* s = in.s;
  const WORD column = s->caretColumn;
  const LONG x = s->caretX;
  const SHORT y = s->caretY;
  const DWORD number = s->caretLine;
  const WORD kind = s->caretRunKind;
  const DWORD lines = s->lineCount;
  const DWORD offsetLow = s->viewOffsetLow, offsetHigh = s->viewOffsetHigh;
  if (!InsertParagraphBreak(EngineContext{in.window, in.d, s, in.heap, in.selection, in.metrics}, 0, moreParagraphs, 0,
                            1))
    return 0;
  if (s->lineCount == lines) return -1;  // refused: nothing split
  CellPos second = CaretLinePos(s);
  CellPos first = Line(in, second).Previous();
  LineRecord head = Line(in, first);
  *paragraph = head.paragraphAttributes;
  if (after == Break::kSoft) {
    head.flags = WORD((head.flags | kLineEndNotParagraph) & ~kLineParagraphEnd);
    WriteLine(in.d, in.heap, first, head);
  }
  if (!moreParagraphs) {
    // One paragraph goes on over the lines that follow: they share its record.
    LineRecord tail = Line(in, second);
    tail.paragraphAttributes = head.paragraphAttributes;
    tail.flags = WORD(head.paragraphAttributes ? tail.flags | kLineHasAttributes : tail.flags & ~kLineHasAttributes);
    WriteLine(in.d, in.heap, second, tail);
  }
  ReleaseLockCaches(in.d, in.heap);
  s->caretLineBlock = first.block, s->caretLineOffset = first.offset;
  s->caretLine = number;
  s->caretColumn = column, s->caretX = x, s->caretY = y, s->caretRunKind = kind;
  s->viewOffsetLow = offsetLow, s->viewOffsetHigh = offsetHigh;
  return 1;
}

// A new line holding N blanks and the piece, linked before the caret line.
BOOL AddMiddleLine(Insertion& in, const Piece& piece, WORD startFlags, TextHandle paragraph) {
  EditState* s = in.s;
  CellPos caret = CaretLinePos(s), fresh;
  if (!LinkLineBefore(EngineContext{in.window, in.d, s, in.heap}, caret, caret, &fresh)) return 0;
  ++s->lineCount;
  ++s->caretLine;
  const LineRecord linked = Line(in, fresh);
  LineRecord line{};
  line.SetNext(linked.Next());
  line.SetPrevious(linked.Previous());
  line.untouched = linked.untouched;
  line.flags = WORD(startFlags & ~kNewLineDropped & ~kLineEndMask & ~kLineHasAttributes);
  if (paragraph) line.flags |= kLineHasAttributes;
  line.flags |= piece.after == Break::kSoft ? kLineEndNotParagraph : kLineParagraphEnd;
  line.paragraphAttributes = paragraph;
  WriteLine(in.d, in.heap, fresh, line);
  ReleaseLockCaches(in.d, in.heap);
  if (!InsertIntoLine(in, fresh, 0, in.blanks, piece, false)) return 0;
  // An empty paragraph (LF CR, or CR CR) still holds one run, in the caret format.
  if (in.blanks + piece.count == 0 && !ExtendRunForInsert(EngineContext{in.window, in.d, s, in.heap}, fresh, 0))
    return 0;
  // The runs measured the line in the caret font; its spacing decides the heights.
  line = Line(in, fresh);
  AddDocumentHeight(s, LONG(in.above + in.below) - (line.heightAbove + line.heightBelow));
  line.heightAbove = in.above, line.heightBelow = in.below;
  WriteLine(in.d, in.heap, fresh, line);
  ReleaseLockCaches(in.d, in.heap);
  FollowCaretDown(s, in.above + in.below);
  return 1;
}

// The caret onto the second half of its split line (after the first piece).
void CaretToSecondHalf(Insertion& in) {
  EditState* s = in.s;
  CellPos first = CaretLinePos(s);
  LineRecord head = Line(in, first);
  CellPos second = head.Next();
  s->caretLineBlock = second.block, s->caretLineOffset = second.offset;
  ++s->caretLine;
  s->caretColumn = 0;
  s->caretX = 0;
  FollowCaretDown(s, head.heightAbove + head.heightBelow);
}

bool ParagraphEndFrom(const Insertion& in, LONG from) {
  return std::any_of(in.text + from, in.text + in.length, EndsParagraph);
}

// The record of the paragraph that begins after a paragraph end at `next`: the caret line's own
// when it is the last one, else a copy of the first paragraph's.
BOOL NextParagraphRecord(Insertion& in, LONG next, TextHandle first, TextHandle* out) {
  if (!ParagraphEndFrom(in, next)) {
    *out = Line(in, CaretLinePos(in.s)).paragraphAttributes;
    return 1;
  }
  *out = 0;
  return !first || DuplicateParagraphAttributes(in.heap, first, out);
}

// The heights of new lines: the caret font's, raised to the caret line's spacing.
void NewLineHeights(Insertion& in, const LineRecord& caretLine) {
  in.above = WORD(in.font.half[kScreenHalf].text.tmAscent);
  in.below = WORD(in.font.half[kScreenHalf].text.tmDescent);
  LONG spaced = (caretLine.flags & kLineSpacing) == 0x100   ? in.s->baseLineHeight * 15 / 10
                : (caretLine.flags & kLineSpacing) == 0x200 ? in.s->baseLineHeight * 2
                                                            : 0;
  if (in.above + in.below < spaced) in.above = WORD(spaced - in.below);
}

// The caret's x from its column, y kept inside the text rectangle, the caret format and the view.
BOOL Finish(Insertion& in, SHORT startY) {
  EditState* s = in.s;
  CellPos caret = CaretLinePos(s);
  LONG height;
  if (in.caretXCarried) {
    s->caretX = in.caretX;
    assert(s->caretX == CaretColumnToX(EngineContext{nullptr, in.d, s, in.heap}));
    LineRecord line = Line(in, caret);
    height = line.heightAbove + line.heightBelow;
  } else {
    LockedLine locked(EngineContext{nullptr, in.d, s, in.heap}, caret, in.metrics);
    s->caretX = ColumnToX(locked.at(), caret, s->caretColumn);
    height = locked.line().heightAbove + locked.line().heightBelow;
  }
  if (s->caretY + height > s->viewRect.bottom) s->caretY = SHORT(std::max<LONG>(0, s->viewRect.bottom - height));
  if (in.point) in.point->caretX = s->caretX, in.point->origin = s->horizontalOrigin;
  UpdateCaretFormat(EngineContext{in.window, in.d, s, in.heap, in.selection, in.metrics}, s->caretLine, caret.block,
                    caret.offset, 1, 1, in.point && in.point->known ? &in.point->caretRun : nullptr);
  AddViewOffset(s, -(LONGLONG(s->caretY) - startY));
  if ((s->displayFlags & kDisplayWrap) &&
      ReformatFromLine(EngineContext{in.window, in.d, s, in.heap, in.selection, in.metrics}, 1) == -1)
    return 0;
  RestartPaginationAtCaret(s);
  RepaintView(in.window, s, 0);
  if (s->stateFlags & kStateUpdates) {
    UpdateVScrollBar(in.window, s);
    ShowCaretPosition(in.window, s);
  }
  return 1;
}

LONG MeasureToCaret(Insertion& in, CellPos caret) {
  LockedLine locked(EngineContext{nullptr, in.d, in.s, in.heap}, caret, in.metrics);
  return MeasureRunsToColumn(locked.at(), caret, in.s->caretColumn).screen;
}

// A line whose width up to the caret grows by exactly what is appended there: it ends its
// paragraph (so no wrap blank or justified blank is measured), shows blanks as blanks, and is not
// reformatted after the insert.
bool Carries(const Insertion& in, const LineRecord& line, WORD column) {
  return in.point && (line.flags & kLineEndMask) == kLineParagraphEnd &&
         !(in.s->displayFlags & (kDisplaySpacesShown | kDisplayWrap)) && column <= line.charCount;
}

// The width the insert starts from, carried from the last append where that holds.
LONG StartWidth(Insertion& in, CellPos caret, const LineRecord& line, bool* carried) {
  AppendPoint* point = in.point;
  *carried = Carries(in, line, in.s->caretColumn) && point->known && point->line == caret &&
             point->column == in.s->caretColumn;
  if (!point) return MeasureToCaret(in, caret);
  point->known = false;
  if (!*carried) {
    point->caretRun = CaretWalk{};
    return MeasureToCaret(in, caret);
  }
  in.run = point->run;
  assert(point->width == MeasureToCaret(in, caret));
  return point->width;
}

// Whether the caret's x is still the one the point took (no other move, no scroll), on a line
// whose alignment lets it grow by exactly what goes in after it (not right-aligned or centred).
bool CaretXGoesOn(const AppendPoint& old, const EditState* s, WORD lineFlags) {
  WORD alignment = lineFlags & kLineAlignment;
  return alignment != 1 && alignment != 2 && s->caretX == old.caretX && s->horizontalOrigin == old.origin;
}

// After an append that stayed on its line: where it ends, and the caret's x when the old one
// grows by the piece (a left-aligned line that had text before the caret).
void CarryAppend(Insertion& in, CellPos caret, const LineRecord& before, bool carried, LONG width, const Piece& piece) {
  EditState* s = in.s;
  if (!Carries(in, before, WORD(s->caretColumn - piece.count)) || piece.tabbed) return;
  const AppendPoint old = *in.point;
  *in.point = AppendPoint{true, caret, s->caretColumn, width + piece.width, 0, 0, in.run, old.caretRun};
  in.caretXCarried = carried && before.charCount > 0 && CaretXGoesOn(old, s, before.flags);
  in.caretX = s->caretX + piece.width;
}

// Steps 7 on: the text (length known, not empty) into the document at the caret.
BOOL InsertPieces(Insertion& in, bool columnBlock) {
  EditState* s = in.s;
  const SHORT startY = s->caretY;
  CellPos caret = CaretLinePos(s);
  LineRecord line = Line(in, caret);
  const WORD startFlags = line.flags;
  NewLineHeights(in, line);
  CharWidth widths(in.d, s, &in.font);
  if (columnBlock) {
    in.blankWidth = widths.Screen(kBlank);
    if (in.blankWidth > 0) in.blanks = WORD(std::clamp<LONG>(s->caretX / in.blankWidth, 0, kLineCut - 1));
    in.limit += in.blanks * in.blankWidth;
  }

  bool carried = false;
  const LONG x = StartWidth(in, caret, line, &carried);
  LONG held = std::max<LONG>(line.charCount, s->caretColumn);
  Piece piece = NextPiece(in, widths, 0, held, x, true);
  TextHandle paragraph = 0;
  if (piece.after != Break::kNone) {
    in.run = RunStart{};  // the split rewrites the caret line's runs
    // A line that may not be split takes none of the text.
    int split = SplitAtCaret(in, piece.after, ParagraphEndFrom(in, 0), &paragraph);
    if (split != 1) return split == -1 ? Finish(in, startY) : 0;
  }
  caret = CaretLinePos(s);
  if (!FillToCaret(in, caret) || !InsertIntoLine(in, caret, s->caretColumn, 0, piece, true, &in.run)) return 0;
  s->caretColumn = WORD(s->caretColumn + piece.count);
  if (piece.after == Break::kNone) {
    CarryAppend(in, caret, line, carried, x, piece);
    return Finish(in, startY);
  }

  const TextHandle first = paragraph;
  CaretToSecondHalf(in);
  if (piece.after == Break::kParagraph && !NextParagraphRecord(in, piece.next, first, &paragraph)) return 0;
  for (;;) {
    piece = NextPiece(in, widths, piece.next, in.blanks, in.blanks * in.blankWidth, false);
    if (piece.after == Break::kNone) break;
    if (piece.count == 0 && piece.after == Break::kSoft) piece = Piece{piece.from, 1, Break::kSoft, piece.from + 1};
    if (!AddMiddleLine(in, piece, startFlags, paragraph)) return 0;
    if (piece.after == Break::kParagraph && !NextParagraphRecord(in, piece.next, first, &paragraph)) return 0;
  }
  if (piece.count > 0) {
    if (!InsertIntoLine(in, CaretLinePos(s), 0, in.blanks, piece, true)) return 0;
    s->caretColumn = WORD(in.blanks + piece.count);
  }
  return Finish(in, startY);
}

LONG TextLength(const WCHAR* text) {
  LONG n = 0;
  while (text[n]) ++n;
  return n;
}

int InsertText(const EngineContext& ctx, LONG wrapWidth, int columnBlock, const WCHAR* text, LONG length, int measure,
               int recordUndo, AppendPoint* point) {
  EditState* state = ctx.state;
  HCURSOR kept = nullptr;
  bool wait = !(state->stateFlags & kStateMinimalEditor) && !(state->windowFlags & kWindowNoWaitCursor);
  // The shared system cursor keeps its handle, so it is looked up once.
  static const HCURSOR waitCursor = LoadCursorW(nullptr, IDC_WAIT);
  if (wait) kept = SetCursor(waitCursor);
  auto done = [&](int result) {
    if (wait) SetCursor(kept);
    return result;
  };
  if (state->caretRunKind > 4) state->caretRunKind = kRunText;
  MarkModified(ctx.window, state);
  if (state->stateFlags & kStateSelection) {
    const WORD updates = state->stateFlags & kStateUpdates;
    if (text) state->stateFlags &= ~kStateUpdates;
    int refused = 0;
    int deleted = DeleteSelection(ctx, 1, recordUndo, &refused);
    state->stateFlags |= updates;
    if (point) point->known = false;
    if (!deleted) return done(0);
  }
  const WORD startColumn = state->caretColumn;
  const DWORD startLine = state->caretLine;
  if (!text) return done(1);
  if (length < 0) length = TextLength(text);
  if (length == 0) return done(1);

  Insertion in{ctx.window, ctx.document, state, ctx.heap, ctx.selection, ctx.metrics, text,
               length,     wrapWidth,    false, {}};
  in.measure = measure || (state->displayFlags & kDisplayWrap);
  in.point = point;
  FontMetrics* font = ctx.document->fontTable ? ctx.document->fontTable->GetMetrics(state->caretFont) : nullptr;
  if (!font) return done(0);
  in.font = *font;
  ctx.document->fontTable->UnlockMetrics(state->caretFont);
  if (!InsertPieces(in, columnBlock != 0)) return done(0);
  if (RecordsUndo(ctx.document, state, recordUndo)) {
    const Selection block{startColumn, startLine, state->caretColumn, state->caretLine, nullptr};
    AddUndoRecord<CUndoBlockPaste>(ctx.document, &block);
  }
  return done(1);
}

}  // namespace

int InsertTextString(const EngineContext& ctx, LONG wrapWidth, int columnBlock, const WCHAR* text, LONG length,
                     int measure, int recordUndo) {
  return InsertText(ctx, wrapWidth, columnBlock, text, length, measure, recordUndo, nullptr);
}

int AppendTextString(const EngineContext& ctx, LONG wrapWidth, const WCHAR* text, LONG length, AppendPoint* point) {
  return InsertText(ctx, wrapWidth, 0, text, length, 1, 0, point);
}

BOOL AppendTab(const EngineContext& ctx, AppendPoint* point) {
  EditState* s = ctx.state;
  const CellPos caret = CaretLinePos(s);
  const AppendPoint old = *point;
  const bool goesOn = old.known && old.line == caret && old.column == s->caretColumn &&
                      CaretXGoesOn(old, s, ReadLineUnlocked(ctx.document, ctx.heap, caret).flags);
  point->known = false;
  if (!InsertTabCharacter(ctx, 0, 0)) return 0;
  // The tab's width is the caret's move; the runs only grew after the walks' runs.
  if (goesOn && CaretLinePos(s) == caret && s->caretColumn == old.column + 1 && s->horizontalOrigin == old.origin)
    *point = AppendPoint{
        true,    caret,       s->caretColumn, old.width + s->caretX - old.caretX, s->caretX, s->horizontalOrigin,
        old.run, old.caretRun};
  return 1;
}

LRESULT ReplaceSelectionMessage(const EngineCall& c) {
  EditState* s = c.state;
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  const PageMetrics& m = record.metrics;
  const auto* text = reinterpret_cast<const WCHAR*>(c.lParam);
  LONG length = c.wParam ? LONG(WORD(c.wParam)) : text ? TextLength(text) : 0;
  if (s->textWidth == 0 && length > 0) {
    s->textWidth = WORD(m.printable.right - m.printable.left);
    if (IsRectEmpty(&s->viewRect)) s->viewRect = m.printable;
  }
  LONG wrap = m.ratioX > 0 ? (LONG(s->textWidth) * 10000 + 5) / (m.ratioX * 10) : 0;
  if (!InsertTextString(EngineContext{c.window, c.document, s, s->heap, c.selection, &m}, wrap, c.wParam != 0, text,
                        length, 0, 1)) {
    s->stateFlags &= ~kStateReady;
    NotifyParent(c.window, IWN_OUTOFMEMORY, s);
    return 0;
  }
  return 1;
}

}  // namespace richpane
