// Delete, Backspace and objects at the caret: characters, line ends and pictures.
#include "downward.h"
#include "edit_steps.h"
#include "editing.h"
#include "field_editor.h"
#include "undo_records.h"

#include "caret_format.h"
#include "cells.h"
#include "containers.h"
#include "font_table.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/repaint.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "lines.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"

#include <cstring>

namespace richpane {

namespace {

struct Before {
  DWORD lineCount, line;
  SHORT y;
  LONG origin;
  LONG height;
};

Before Remember(const EngineContext& ctx) {
  EditState* s = ctx.state;
  return {s->lineCount, s->caretLine, s->caretY, s->horizontalOrigin,
          HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)))};
}

WCHAR CharAt(TextHeap* heap, const LineRecord& line, WORD column) {
  auto* chars = static_cast<const WCHAR*>(TextHeapLock(heap, line.text));
  WCHAR c = chars[column];
  TextHeapUnlock(heap, line.text);
  return c;
}

WORD RunKindAt(Document* d, TextHeap* heap, CellPos pos, WORD column) {
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(d, heap, pos, column, &start, &run);
  return ReadRunUnlocked(d, heap, run).kind;
}

// Overwrite mode turns characters of text runs into blanks; others go as in insert mode.
bool BlanksInOverwrite(const EngineContext& ctx, CellPos pos, WORD column) {
  if (Inserting(ctx.state)) return false;
  WORD kind = RunKindAt(ctx.document, ctx.heap, pos, column);
  return kind == kRunText || kind == kRunInRange;
}

void StoreBlank(Document* d, TextHeap* heap, CellPos pos, WORD column) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, line.text));
  chars[column] = u' ';
  TextHeapUnlock(heap, line.text);
}

// A text whose count fell to a multiple of 16 is shrunk to it; none is kept for an empty line.
BOOL ShrinkText(const EngineContext& ctx, CellPos pos) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (line.charCount % 16 || !line.text) return 1;
  if (line.charCount == 0) {
    TextHeapFree(ctx.heap, line.text);
    line.text = 0;
  } else {
    TextHandle text = ReserveLineText(ctx, line.text, line.charCount);
    if (!text) return 0;
    line.text = text;
  }
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

// One character out of the line's text and runs; the caret format read again.
BOOL RemoveChar(const EngineContext& ctx, CellPos pos, WORD column) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, line.text));
  std::memmove(chars + column, chars + column + 1, (line.charCount - column - 1) * sizeof(WCHAR));
  TextHeapUnlock(ctx.heap, line.text);
  --line.charCount;
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (!ShrinkText(ctx, pos)) return 0;
  if (!AdjustRunsAt(ctx, pos, column, -1, TRUE)) return 0;
  UpdateCaretFormat(ctx, ctx.state->caretLine, pos.block, pos.offset, 1, 0);
  return 1;
}

void PlaceCaretX(const EngineContext& ctx, const LineRecord& line) {
  if (!AdvancesByWidths(ctx.state, line)) ctx.state->caretX = CaretColumnToX(ctx);
}

// The cut rule: Shift or the cut exchange (one of them, not both) removes a picture uncopied.
void CopyPictureBeforeRemoval(const EngineContext& ctx) {
  bool shift = GetKeyState(VK_SHIFT) < 0, exchange = ctx.state->modeFlags & kModeCutExchange;
  if (shift != exchange) return;
  ctx.state->caretRunKind = kRunPicture;
  OnCopy(ctx);
}

// Blanks padded to the caret column at the end of the line's text.
BOOL PadLine(const EngineContext& ctx, CellPos pos, WORD pad) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(line.charCount) + pad);
  if (!text) return 0;
  auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, text));
  std::fill(chars + line.charCount, chars + line.charCount + pad, u' ');
  TextHeapUnlock(ctx.heap, text);
  WORD count = line.charCount;
  line.text = text;
  line.charCount = WORD(count + pad);
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return AdjustRunsAt(ctx, pos, count, SHORT(pad), FALSE);
}

// The line before `lower` goes: its cell freed, its height off the document.
void RemoveLineBefore(const EngineContext& ctx, CellPos lower) {
  BOOL pageFlag = 0;
  AddDocumentHeight(ctx.state, -UnlinkPreviousLine(ctx.document, ctx.heap, lower, &pageFlag));
  --ctx.state->lineCount;
}

void CaretTo(EditState* s, CellPos pos) { s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset; }

// Delete at or beyond the line's end: the next line's text comes up behind the caret line's
// (after blanks up to the caret), in the next line's record.
int JoinNextLine(const EngineContext& ctx, CellPos pos, int recordUndo) {
  EditState* s = ctx.state;
  LineRecord l = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  CellPos nextPos = l.Next();
  LineRecord n = ReadLineUnlocked(ctx.document, ctx.heap, nextPos);
  WORD gap = s->caretColumn > l.charCount && n.charCount ? WORD(s->caretColumn - l.charCount) : 0;
  if (DWORD(l.charCount) + gap + UsableLength(nextPos, n) > kLongestLine) return RefuseEdit();
  MarkModified(ctx.window, s);
  if (l.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) --s->pageCount;
  if (l.charCount || n.charCount) {
    if (RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoLineDelete>(ctx.document, LONG(0), gap);
    if (gap && !PadLine(ctx, pos, gap)) return 0;
    WORD moved = ReadLineUnlocked(ctx.document, ctx.heap, pos).charCount;
    if (moved && !MoveLineTextBack(ctx, nextPos, pos, 0, moved)) return 0;
  }
  RemoveLineBefore(ctx, nextPos);
  CaretTo(s, nextPos);
  PlaceCaretX(ctx, l);
  UpdateCaretFormat(ctx, s->caretLine, nextPos.block, nextPos.offset, 1, 0);
  return 1;
}

// Inside an in-place field editor: one that grows by its lines, or one line that widens.
bool GrowsWithLines(const EditState* s) {
  return (s->stateFlags & kStateMinimalEditor) && (s->modeFlags & kModeMultiLineField);
}
bool WidensWithText(const EditState* s) {
  return (s->stateFlags & kStateMinimalEditor) && (s->transientFlags & kTransientEditorGrows) &&
         !(s->modeFlags & kModeMultiLineField);
}

void RepaintCaretLine(const EngineContext& ctx, SHORT mode) {
  EditState* s = ctx.state;
  ScrollAndRepaintRange(ctx, nullptr, s->caretLineBlock, s->caretLineOffset, s->caretY, 0, s->caretLine, mode);
}

// A widening field editor repaints its one line and follows it instead of scrolling.
bool FollowWideningEditor(const EngineContext& ctx) {
  if (!WidensWithText(ctx.state)) return false;
  RepaintCaretLine(ctx, kRepaintLine);
  FollowFieldEditorLine(ctx);
  return true;
}

// Re-wrap and repaint after Delete; `moved` when lines joined or text came up.
int ShowAfterDelete(const EngineContext& ctx, const Before& before, bool joined, bool moved) {
  EditState* s = ctx.state;
  LONG changed = Wrapping(s) ? ReformatFromLine(ctx, 0) : 0;
  if (changed == -1) return 0;
  if (!changed) {
    if (joined) {
      RestartPaginationAtCaret(s);
      if (GrowsWithLines(s)) FollowFieldEditor(ctx);
    }
    if (!FollowWideningEditor(ctx)) {
      if (HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s))) == before.height)
        RepaintCaretLine(ctx, moved ? kRepaintToBottom : kRepaintLine);
      else RepaintView(ctx.window, s, 0);
    }
  }
  if (s->caretLine != before.line || s->lineCount != before.lineCount) UpdateVScrollBar(ctx.window, s);
  return 1;
}

void MoveViewTop(EditState* s, LONGLONG delta) {
  LONGLONG v = LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow) + delta;
  s->viewTopLow = DWORD(v), s->viewTopHigh = DWORD(ULONGLONG(v) >> 32);
}

// The caret moved up onto the previous line of height `above`: F, whether its row moved on the
// screen, is answered.
bool CaretUpOver(const EngineContext& ctx, LONG above, bool joined) {
  EditState* s = ctx.state;
  bool moved = false;
  if (s->caretY >= above) {
    s->caretY = SHORT(s->caretY - above);
    moved = joined;
  } else if (!joined) {
    moved = true;
  } else {
    if (above > ViewHeight(s)) {
      s->caretY = 0;
    } else {
      LineStep step;
      LineStepByDistance(ctx, -LONG(s->caretY), &step, FALSE);
      if (step.remainder < 0) s->caretY = SHORT(s->caretY + step.remainder);
    }
    MoveViewTop(s, -above);
  }
  if (s->caretLine == 1 && s->caretY != 0) {
    s->caretY = 0;
    s->viewTopLow = s->viewTopHigh = 0;
    s->viewOffsetLow = s->viewOffsetHigh = 0;
    moved = true;
  }
  return moved;
}

// Backspace at column 0: the previous line's text joins the caret line's front (insert mode), or
// the caret goes to the previous line's end (overwrite mode). F is answered in *rowMoved.
int JoinPreviousLine(const EngineContext& ctx, CellPos pos, int recordUndo, bool* rowMoved) {
  EditState* s = ctx.state;
  LineRecord l = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  CellPos previousPos = l.Previous();
  LineRecord p = ReadLineUnlocked(ctx.document, ctx.heap, previousPos);
  if (ProtectedForTyping(s, p)) return RefuseEdit();
  bool joins = Inserting(s);
  if (joins && DWORD(p.charCount) + l.charCount > kLongestLine) return RefuseEdit();
  MarkModified(ctx.window, s);
  if (p.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) --s->caretPage;
  LONG above = HeightOf(p);
  if (!joins) {
    s->caretColumn = p.charCount;
    *rowMoved = CaretUpOver(ctx, above, false);
    CaretTo(s, previousPos);
  } else {
    if ((p.flags & kLineHasAttributes) && !(l.flags & kLineHasAttributes)) {
      l.paragraphAttributes = p.paragraphAttributes;
      l.flags |= kLineHasAttributes;
    }
    if (p.flags & LINE_PAGEBREAK) {
      if (l.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) --s->pageCount;
      l.flags = WORD((l.flags | LINE_PAGEBREAK) & ~LINE_PAGEEND);
    } else if (p.flags & LINE_PAGEEND) {
      --s->pageCount;
    }
    WriteLine(ctx.document, ctx.heap, pos, l);
    ReleaseLockCaches(ctx.document, ctx.heap);
    if (p.charCount) {
      s->caretColumn = p.charCount;
      if (!MoveLineTextBack(ctx, pos, previousPos, 0, p.charCount)) return 0;
    }
    if (RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoLineDelete>(ctx.document, LONG(1), WORD(0));
    RemoveLineBefore(ctx, pos);
    *rowMoved = CaretUpOver(ctx, above, true);
  }
  --s->caretLine;
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  s->caretX = CaretColumnToX(ctx);
  return 1;
}

// The least repaint after Backspace: the caret line (or down to the view's bottom when its row
// moved), scrolling back to a caret left of the view, or the whole view after an origin change.
void RepaintAfterBackspace(const EngineContext& ctx, const Before& before, bool heightChanged, bool rowMoved) {
  EditState* s = ctx.state;
  SHORT mode = rowMoved ? kRepaintToBottom : kRepaintLine;
  if (s->horizontalOrigin == before.origin && !heightChanged) {
    if (s->caretX < 0) {
      RepaintCaretLine(ctx, mode);
      LONG origin = s->horizontalOrigin;
      ScrollToCaret(ctx, nullptr, 0, kScrollLeft, 0, 0);
      s->caretX -= s->horizontalOrigin - origin;
    } else if (!Inserting(s) && rowMoved) {
      ScrollToCaret(ctx, nullptr, 0, kScrollUpNoTop, 0, 0);
    } else {
      RepaintCaretLine(ctx, mode);
    }
  } else if (UpdatesOn(s)) {
    RepaintView(ctx.window, s, 0);
    ReportHorizontalScroll(ctx.window, s, before.origin);
  }
}

// Re-wrap and repaint after Backspace; `joined` after a join or a move to the previous line, F in
// `rowMoved`.
int ShowAfterBackspace(const EngineContext& ctx, const Before& before, bool joined, bool rowMoved) {
  EditState* s = ctx.state;
  AddViewOffset(s, -(s->caretY - before.y));
  LONG changed = Wrapping(s) ? ReformatFromLine(ctx, 0) : 0;
  if (changed == -1) return 0;
  if (!changed) {
    bool heightChanged = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s))) != before.height;
    if (joined || heightChanged) {
      RestartPaginationAtCaret(s);
      if (UpdatesOn(s)) KeepCaretInViewHorizontally(s);
      if (GrowsWithLines(s)) FollowFieldEditor(ctx);
    }
    if (!FollowWideningEditor(ctx)) RepaintAfterBackspace(ctx, before, heightChanged, rowMoved);
  }
  if (s->caretLine != before.line || s->lineCount != before.lineCount) UpdateVScrollBar(ctx.window, s);
  if (s->horizontalOrigin != before.origin) UpdateHScrollBar(ctx.window, s);
  return 1;
}

LONG BlankWidth(Document* d, EditState* s) {
  FontMetrics* metrics = d->fontTable->GetMetrics(s->caretFont);
  return metrics ? metrics->half[0].widths[32] : 0;
}

// The picture's object data with its own copy of the metafile, or of the DIB for a bitmap.
bool CopyPictureObject(TextHeap* heap, const RunRecord& run, PictureObject* out) {
  auto* picture = static_cast<const PictureObject*>(TextHeapLock(heap, run.Object()));
  if (!picture) return false;
  *out = *picture;
  TextHeapUnlock(heap, run.Object());
  if (out->Metafile()) {
    out->metafile = UINT64(ULONG_PTR(CopyMetaFileW(out->Metafile(), nullptr)));
    out->dib = 0;
    return out->metafile != 0;
  }
  out->dib = UINT64(ULONG_PTR(DuplicateGlobalBlock(out->Dib())));
  return out->dib != 0;
}

// Index of the first `c` in the line's characters from..limit - 1, or `limit`.
WORD Find(TextHeap* heap, const LineRecord& line, WCHAR c, WORD from, WORD limit) {
  if (!line.text) return limit;
  auto* chars = static_cast<const WCHAR*>(TextHeapLock(heap, line.text));
  WORD i = from;
  while (i < limit && chars[i] != c) ++i;
  TextHeapUnlock(heap, line.text);
  return i;
}

void MakeParagraphEnd(Document* d, TextHeap* heap, CellPos pos) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  line.flags = WORD((line.flags & ~kLineEndMask) | kLineParagraphEnd);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
}

// A line left with nothing but the two characters of its tab range goes (the document's last
// line stays).
void DropEmptyRangeLine(const EngineContext& ctx, CellPos pos) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (line.charCount == 2 && !(pos == kLastLine)) RemoveLineBefore(ctx, line.Next());
}

// Delete on the end of a tab range: the text of the range that starts the next line comes up
// into this one. 1 also when nothing moved; *moved tells whether text came.
int PullRangeFromNextLine(const EngineContext& ctx, CellPos pos, bool* moved) {
  EditState* s = ctx.state;
  if (pos == kLastLine) return 1;
  LineRecord l = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  CellPos nextPos = l.Next();
  LineRecord n = ReadLineUnlocked(ctx.document, ctx.heap, nextPos);
  WORD usable = UsableLength(nextPos, n);
  WORD i = n.charCount ? Find(ctx.heap, n, kCharRangeStart, 0, WORD(n.charCount - 1)) : 0;
  if (!n.charCount || i >= n.charCount - 1) return 1;
  WORD count = WORD(Find(ctx.heap, n, kCharRangeEnd, WORD(i + 1), usable) - (i + 1));
  if (DWORD(l.charCount) + count > kLongestLine) return RefuseEdit();
  MarkModified(ctx.window, s);
  if (s->caretColumn == i + 1) {
    l.flags = n.flags;
    WriteLine(ctx.document, ctx.heap, pos, l);
    ReleaseLockCaches(ctx.document, ctx.heap);
  } else if (n.flags & kLineParagraphEnd) {
    MakeParagraphEnd(ctx.document, ctx.heap, pos);
  }
  if (!count) return 1;
  if (!MoveLineRange(ctx, pos, s->caretColumn, nextPos, WORD(i + 1), count)) return 0;
  UpdateCaretFormat(ctx, s->caretLine, pos.block, pos.offset, 1, 0);
  PlaceCaretX(ctx, ReadLineUnlocked(ctx.document, ctx.heap, pos));
  if (i == 0) DropEmptyRangeLine(ctx, nextPos);
  *moved = true;
  return 1;
}

// Backspace right after the start of a tab range: its text goes to the previous line's range.
int PushRangeToPreviousLine(const EngineContext& ctx, CellPos pos, bool* rowMoved) {
  EditState* s = ctx.state;
  if (s->caretLine == 0) return 1;
  LineRecord l = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  CellPos previousPos = l.Previous();
  LineRecord p = ReadLineUnlocked(ctx.document, ctx.heap, previousPos);
  if (ProtectedForTyping(s, p)) return RefuseEdit();
  const WORD column = s->caretColumn;
  WORD count = WORD(Find(ctx.heap, l, kCharRangeEnd, column, UsableLength(pos, l)) - column);
  WORD j = p.charCount <= 1 ? 0 : Find(ctx.heap, p, kCharRangeEnd, 0, WORD(p.charCount - 1));
  if (DWORD(p.charCount) + count > kLongestLine) return RefuseEdit();
  MarkModified(ctx.window, s);
  if (l.flags & kLineParagraphEnd) MakeParagraphEnd(ctx.document, ctx.heap, previousPos);
  if (count) {
    if (!p.charCount) return 1;
    if (!MoveLineRange(ctx, previousPos, j, pos, column, count)) return 0;
  }
  --s->caretLine;
  LONG above = HeightOf(p);
  if (s->caretY >= above) {
    s->caretY = SHORT(s->caretY - above);
    *rowMoved = true;
  }
  if (column == 1) DropEmptyRangeLine(ctx, pos);
  CaretTo(s, previousPos);
  s->caretColumn = j;
  s->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(ctx, s->caretLine, previousPos.block, previousPos.offset, 1, 0);
  return 1;
}

}  // namespace

int DeleteCharAtCaret(const EngineContext& ctx, int recordUndo) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  const Before before = Remember(ctx);
  const WORD column = s->caretColumn;
  bool joined = false;
  if (column < UsableLength(pos, line)) {
    WCHAR c = CharAt(ctx.heap, line, column);
    if (c == kCharPicture) {
      CopyPictureBeforeRemoval(ctx);
      MarkModified(ctx.window, s);
      return DeleteObjectAtCaret(ctx, recordUndo, 0);
    }
    if (c == kCharRangeEnd && Inserting(s)) {
      bool moved = false;
      if (!PullRangeFromNextLine(ctx, pos, &moved)) return 0;
      return !moved || ShowAfterDelete(ctx, before, false, true);
    }
    if (c == kCharField || c == kCharRangeStart || c == kCharWindowObject || c == kCharRangeEnd) return 1;
    MarkModified(ctx.window, s);
    if (BlanksInOverwrite(ctx, pos, column) && column + 1 != line.charCount) {
      StoreBlank(ctx.document, ctx.heap, pos, column);
    } else {
      if (RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoCharDelete>(ctx.document, c);
      if (!RemoveChar(ctx, pos, column)) return 0;
    }
    PlaceCaretX(ctx, line);
  } else if (Inserting(s) && !(pos == kLastLine)) {
    DWORD lineCount = s->lineCount;
    if (!JoinNextLine(ctx, pos, recordUndo)) return 0;
    joined = s->lineCount != lineCount;
    if (!joined) return 1;
  }
  return ShowAfterDelete(ctx, before, joined, joined);
}

int DeleteCharBeforeCaret(const EngineContext& ctx, int recordUndo) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  const Before before = Remember(ctx);
  const WORD column = s->caretColumn, usable = UsableLength(pos, line);
  bool joined = false, rowMoved = false;
  if (column > usable) {
    MarkModified(ctx.window, s);
    --s->caretColumn;
    s->caretX -= BlankWidth(ctx.document, s);
  } else if (column > 0) {
    WORD kind = RunKindAt(ctx.document, ctx.heap, pos, WORD(column - 1));
    if (kind == kRunPicture) {
      --s->caretColumn;
      CopyPictureBeforeRemoval(ctx);
      MarkModified(ctx.window, s);
      return DeleteObjectAtCaret(ctx, recordUndo, 1);
    }
    if (kind >= kRunLineDrawing) return 1;
    WCHAR c = CharAt(ctx.heap, line, WORD(column - 1));
    if (c == kCharRangeStart) {
      DWORD caretLine = s->caretLine;
      if (!PushRangeToPreviousLine(ctx, pos, &rowMoved)) return 0;
      return s->caretLine == caretLine || ShowAfterBackspace(ctx, before, false, rowMoved);
    }
    MarkModified(ctx.window, s);
    if (BlanksInOverwrite(ctx, pos, WORD(column - 1)) && column != line.charCount) {
      --s->caretColumn;
      StoreBlank(ctx.document, ctx.heap, pos, s->caretColumn);
    } else {
      if (RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoBackSpace>(ctx.document, c);
      --s->caretColumn;
      if (!RemoveChar(ctx, pos, s->caretColumn)) return 0;
    }
    s->caretX = CaretColumnToX(ctx);
  } else if (s->caretLine > 0) {
    DWORD caretLine = s->caretLine;
    if (!JoinPreviousLine(ctx, pos, recordUndo, &rowMoved)) return 0;
    joined = s->caretLine != caretLine;
    if (!joined) return 1;
  }
  return ShowAfterBackspace(ctx, before, joined, rowMoved);
}

int DeleteObjectAtCaret(const EngineContext& ctx, int recordUndo, int beforeCaret) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  MarkModified(ctx.window, s);
  const Before before = Remember(ctx);
  if (s->caretColumn >= UsableLength(pos, line)) return 1;
  WORD start = 0;
  CellPos at{};
  FindRunAtPosition(ctx.document, ctx.heap, pos, s->caretColumn, &start, &at);
  RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, at);
  PictureObject copy;
  if (run.kind == kRunPicture && RecordsUndo(ctx.document, s, recordUndo) && CopyPictureObject(ctx.heap, run, &copy))
    AddUndoRecord<CUndoBitmapDelete>(ctx.document, copy, LONG(beforeCaret));
  if (!RemoveChar(ctx, pos, s->caretColumn)) return 0;
  PlaceCaretX(ctx, line);
  return ShowAfterDelete(ctx, before, false, false);
}

}  // namespace richpane
