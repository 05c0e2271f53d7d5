/*
 * Edits and reads lines in place: it overwrites characters at the caret, switches a line's hard
 * page break, counts what a line shows and copies out the whole text. The functions take a line's
 * cell, read a copy of its record and, where formats or fields matter, copies of its runs. The two
 * editing commands mark the document modified and repaint from the caret line; the page break also
 * remeasures the line and restarts pagination. The counting and copying functions leave the caret
 * where it is.
 */
#include "line_commands.h"

#include "cells.h"
#include "editor/downward.h"
#include "layout/downward.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace richpane {

namespace {

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

// Copies the records out, so the list stays usable after the lock caches are released, once,
// behind the whole walk. An offset of 0 ends the chain, and a line whose first run has offset 0
// gives an empty list.
std::vector<RunRecord> RunsOf(Document* d, TextHeap* heap, const LineRecord& line) {
  std::vector<RunRecord> runs;
  for (CellPos pos = line.FirstRun(); pos.offset != 0;) {
    runs.push_back(ReadRun(d, heap, pos));
    pos = runs.back().Next();
  }
  ReleaseLockCaches(d, heap);
  return runs;
}

// A null handle or a failed lock gives a zeroed head, so the field counts as unbound and of length
// 0.
FieldRecord FieldHead(TextHeap* heap, TextHandle field) {
  FieldRecord head{};
  if (auto* bytes = field ? TextHeapLock(heap, field) : nullptr) {
    std::memcpy(&head, bytes, sizeof head);
    TextHeapUnlock(heap, field);
  }
  return head;
}

// The length up to the first zero character, or 8192 (16384 / 2) when none is found by then. A
// missing value or a failed lock counts as 0.
LONG ValueLength(const EngineContext& ctx, WORD id) {
  TextHandle value = FieldValueById(ctx.document, ctx.state, id);
  auto* chars = value ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, value)) : nullptr;
  if (!chars) return 0;
  constexpr LONG kMostChars = 16384 / 2;
  LONG n = LONG(std::find(chars, chars + kMostChars, WCHAR(0)) - chars);
  TextHeapUnlock(ctx.heap, value);
  return n;
}

// Only characters of text runs are overwritten: objects and fields keep their one character.
bool OnlyTextRuns(const std::vector<RunRecord>& runs, WORD from, WORD to) {
  WORD start = 0;
  for (const RunRecord& run : runs) {
    WORD end = WORD(start + run.length);
    // Both ranges are half open. With runs of 5 and 3 characters and the range 5 to 7, the first
    // run ends at 5 and is passed over, while the second (5 to 8) is checked.
    if (start < to && end > from && run.kind != kRunText && run.kind != kRunInRange) return false;
    start = end;
  }
  return true;
}

// Characters that would stand for an object, a bracket or a tab in a text run go in as blanks.
WCHAR StoredCharacter(WCHAR c) { return (c <= kCharWindowObject || c == kCharTab) ? WCHAR(' ') : c; }

// The context is rebuilt without the metrics member, so metrics the caller holds do not reach the
// repaint.
void RepaintCaretLine(const EngineContext& ctx, SHORT mode) {
  EditState* s = ctx.state;
  CellPos caret = CaretLine(s);
  ScrollAndRepaintRange(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, nullptr, caret.block,
                        caret.offset, s->caretY, 0, s->caretLine, mode);
}

}  // namespace

LRESULT OverwriteCharacters(const EngineContext& ctx, const WCHAR* characters, WORD count) {
  EditState* s = ctx.state;
  CellPos caret = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, caret);
  LONG usable = line.charCount - (caret == kLastLine ? 1 : 0);
  // The sum is a LONG and cannot wrap as two WORDs would. On a last line of 10 characters 9 are
  // usable: from column 7 a count of 2 fits (9), a count of 3 is refused (10).
  if (!characters || s->caretColumn + LONG(count) > usable) return 0;
  WORD from = s->caretColumn, to = WORD(from + count);
  // This test and the lock come before the first write, so a result of 0 leaves the text
  // untouched.
  if (!OnlyTextRuns(RunsOf(ctx.document, ctx.heap, line), from, to)) return 0;
  auto* text = count && line.text ? static_cast<WCHAR*>(TextHeapLock(ctx.heap, line.text)) : nullptr;
  if (count && !text) return 0;
  // One character replaces one character, so run lengths and the line's length stay valid and no
  // run needs rewriting.
  for (WORD i = 0; i < count; ++i) text[from + i] = StoredCharacter(characters[i]);
  if (text) TextHeapUnlock(ctx.heap, line.text);
  RepaintCaretLine(ctx, kRepaintLine);
  MarkModified(ctx.window, s);
  return 1;
}

LRESULT TogglePageBreak(const EngineContext& ctx) {
  EditState* s = ctx.state;
  MarkModified(ctx.window, s);
  CellPos caret = CaretLine(s);
  LineRecord line = ReadLine(ctx.document, ctx.heap, caret);
  // A hard break has already been counted as a page, so clearing it takes one page off, and the
  // page-end mark goes with it.
  if (line.flags & LINE_PAGEBREAK) {
    line.flags &= WORD(~(LINE_PAGEBREAK | LINE_PAGEEND));
    --s->pageCount;
  } else {
    // A line that already ended a page was counted then. Making its break hard leaves pageCount
    // alone; a line with neither flag adds 1.
    if (!(line.flags & LINE_PAGEEND)) ++s->pageCount;
    line.flags = WORD((line.flags & ~LINE_PAGEEND) | LINE_PAGEBREAK);
  }
  // The flags must be stored before measuring, because MeasureLineHeight is given the cell and not
  // this local copy.
  WriteLine(ctx.document, ctx.heap, caret, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  AddDocumentHeight(s, MeasureLineHeight(ctx, caret, FALSE));
  // Read again because the copy above predates the measuring; the caret height and the return
  // value come from this fresh record.
  line = ReadLineUnlocked(ctx.document, ctx.heap, caret);
  s->caretHeight = WORD(line.heightAbove + line.heightBelow);
  s->stateFlags |= kStateRecreateCaret;
  RestartPaginationAtCaret(s);
  RepaintCaretLine(ctx, kRepaintToBottom);
  UpdateCaret(ctx);
  ShowCaretPosition(ctx.window, s);
  return (line.flags & LINE_PAGEBREAK) ? 1 : 0;
}

LRESULT CountLineCharacters(const EngineContext& ctx, LONG number) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  // The walk starts at the caret line and goes up for a negative difference. It moves only the
  // local `pos`; the page and height sums are not used.
  if (number != LONG(s->caretLine)) {
    LONG pages = 0;
    LONGLONG height = 0;
    LineStepByCount(ctx, number - LONG(s->caretLine), &pos.block, &pos.offset, &pages, &height, 1);
  }
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  std::vector<RunRecord> runs = RunsOf(ctx.document, ctx.heap, line);
  // For fields the run's kind is also the id under which the value is looked up.
  auto showsValue = [&](const RunRecord& r) {
    return r.kind >= kRunFirstField && (FieldHead(ctx.heap, r.Object()).attributes & kFieldBound);
  };
  LONG count = line.charCount;
  // Without a bound field the stored charCount is the answer. Otherwise the runs are summed: 5
  // text characters and a bound field with a 12-character value give 17, or 16 on the last line.
  if (std::any_of(runs.begin(), runs.end(), showsValue)) {
    count = 0;
    for (const RunRecord& r : runs) {
      if (r.kind < kRunLineDrawing) count += r.length;
      else if (showsValue(r)) count += ValueLength(ctx, r.kind);
      else if (r.kind >= kRunFirstField) count += FieldHead(ctx.heap, r.Object()).textLength;
    }
  }
  return pos == kLastLine ? count - 1 : count;
}

DWORD WalkDocumentWithWait(const EngineContext& ctx, DWORD room, WCHAR* buffer) {
  HCURSOR previous = nullptr;
  bool wait = !(ctx.state->stateFlags & kStateMinimalEditor);
  if (wait) previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  DWORD total = 0;
  WCHAR* cursor = buffer;
  // The lines form a ring: the one after the last is the first. The loop tests for the last line
  // before copying it, so that line is still included.
  CellPos pos = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine).Next();
  for (bool last = false; !last;) {
    last = pos == kLastLine;
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    LONG count = line.charCount - (last ? 1 : 0);
    // `room` is cut to the largest LONG for the call, and `cursor` is passed by address so that
    // the next line continues behind this one. The terminator is not taken off `room`, so the
    // caller must keep space for it.
    LONG written = CopySelectionLines(ctx, &cursor, pos, count, LONG(std::min<DWORD>(room, 0x7FFFFFFF)));
    room -= DWORD(written);
    total += DWORD(written);
    pos = line.Next();
  }
  *cursor = 0;
  if (wait) SetCursor(previous);
  return total + 1;
}

}  // namespace richpane
