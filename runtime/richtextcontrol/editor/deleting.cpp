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

constexpr WCHAR kFieldChar = 1, kRangeStart = 2, kRangeEnd = 3, kPictureChar = 4, kWindowChar = 6;

struct Before {
  DWORD lineCount, line;
  SHORT y;
  LONG origin;
  LONG height;
};

Before Remember(Document* d, EditState* s, TextHeap* heap) {
  return {s->lineCount, s->caretLine, s->caretY, s->horizontalOrigin,
          HeightOf(ReadLineUnlocked(d, heap, CaretLine(s)))};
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
bool BlanksInOverwrite(Document* d, EditState* s, TextHeap* heap, CellPos pos, WORD column) {
  if (Inserting(s)) return false;
  WORD kind = RunKindAt(d, heap, pos, column);
  return kind == kRunText || kind == kRunInRange;
}

void StoreBlank(Document* d, TextHeap* heap, CellPos pos, WORD column) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, line.text));
  chars[column] = u' ';
  TextHeapUnlock(heap, line.text);
}

// A text whose count fell to a multiple of 16 is shrunk to it; none is kept for an empty line.
BOOL ShrinkText(HWND w, Document* d, EditState* s, TextHeap* heap, CellPos pos) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (line.charCount % 16 || !line.text) return 1;
  if (line.charCount == 0) {
    TextHeapFree(heap, line.text);
    line.text = 0;
  } else {
    TextHandle text = ReserveLineText(EngineContext{w, d, s, heap}, line.text, line.charCount);
    if (!text) return 0;
    line.text = text;
  }
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
  return 1;
}

// One character out of the line's text and runs; the caret format read again.
BOOL RemoveChar(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m, CellPos pos,
                WORD column) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, line.text));
  std::memmove(chars + column, chars + column + 1, (line.charCount - column - 1) * sizeof(WCHAR));
  TextHeapUnlock(heap, line.text);
  --line.charCount;
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
  if (!ShrinkText(w, d, s, heap, pos)) return 0;
  if (!AdjustRunsAt(EngineContext{w, d, s, heap}, pos, column, -1, TRUE)) return 0;
  UpdateCaretFormat(EngineContext{w, d, s, heap, sel, m}, s->caretLine, pos.block, pos.offset, 1, 0);
  return 1;
}

void PlaceCaretX(Document* d, EditState* s, TextHeap* heap, const LineRecord& line) {
  if (!AdvancesByWidths(s, line)) s->caretX = CaretColumnToX(d, s, heap);
}

// The cut rule: Shift or the cut exchange (one of them, not both) removes a picture uncopied.
void CopyPictureBeforeRemoval(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel) {
  bool shift = GetKeyState(VK_SHIFT) < 0, exchange = s->modeFlags & kModeCutExchange;
  if (shift != exchange) return;
  s->caretRunKind = kRunPicture;
  OnCopy(w, d, s, heap, sel);
}

// Blanks padded to the caret column at the end of the line's text.
BOOL PadLine(HWND w, Document* d, EditState* s, TextHeap* heap, CellPos pos, WORD pad) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  TextHandle text = ReserveLineText(EngineContext{w, d, s, heap}, line.text, DWORD(line.charCount) + pad);
  if (!text) return 0;
  auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, text));
  std::fill(chars + line.charCount, chars + line.charCount + pad, u' ');
  TextHeapUnlock(heap, text);
  WORD count = line.charCount;
  line.text = text;
  line.charCount = WORD(count + pad);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
  return AdjustRunsAt(EngineContext{w, d, s, heap}, pos, count, SHORT(pad), FALSE);
}

// The line before `lower` goes: its cell freed, its height off the document.
void RemoveLineBefore(Document* d, EditState* s, TextHeap* heap, CellPos lower) {
  BOOL pageFlag = 0;
  AddDocumentHeight(s, -UnlinkPreviousLine(d, heap, lower, &pageFlag));
  --s->lineCount;
}

void CaretTo(EditState* s, CellPos pos) { s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset; }

// Delete at or beyond the line's end: the next line's text comes up behind the caret line's
// (after blanks up to the caret), in the next line's record.
int JoinNextLine(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m, CellPos pos,
                 int recordUndo) {
  LineRecord l = ReadLineUnlocked(d, heap, pos);
  CellPos nextPos = l.Next();
  LineRecord n = ReadLineUnlocked(d, heap, nextPos);
  WORD gap = s->caretColumn > l.charCount && n.charCount ? WORD(s->caretColumn - l.charCount) : 0;
  if (DWORD(l.charCount) + gap + UsableLength(nextPos, n) > kLongestLine) return RefuseEdit();
  MarkModified(w, s);
  if (l.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) --s->pageCount;
  if (l.charCount || n.charCount) {
    if (RecordsUndo(d, s, recordUndo)) AddUndoRecord<CUndoLineDelete>(d, LONG(0), gap);
    if (gap && !PadLine(w, d, s, heap, pos, gap)) return 0;
    WORD moved = ReadLineUnlocked(d, heap, pos).charCount;
    if (moved && !MoveLineTextBack(w, d, s, heap, nextPos, pos, 0, moved)) return 0;
  }
  RemoveLineBefore(d, s, heap, nextPos);
  CaretTo(s, nextPos);
  PlaceCaretX(d, s, heap, l);
  UpdateCaretFormat(EngineContext{w, d, s, heap, sel, m}, s->caretLine, nextPos.block, nextPos.offset, 1, 0);
  return 1;
}

// Inside an in-place field editor: one that grows by its lines, or one line that widens.
bool GrowsWithLines(const EditState* s) {
  return (s->stateFlags & kStateMinimalEditor) && (s->modeFlags & kModeFieldEditorFollows);
}
bool WidensWithText(const EditState* s) {
  return (s->stateFlags & kStateMinimalEditor) && (s->transientFlags & kTransientEditorGrows) &&
         !(s->modeFlags & kModeFieldEditorFollows);
}

void RepaintCaretLine(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                      SHORT mode) {
  ScrollAndRepaintRange(w, nullptr, d, s, heap, sel, m, s->caretLineBlock, s->caretLineOffset, s->caretY, 0,
                        s->caretLine, mode);
}

// A widening field editor repaints its one line and follows it instead of scrolling.
bool FollowWideningEditor(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m) {
  if (!WidensWithText(s)) return false;
  RepaintCaretLine(w, d, s, heap, sel, m, kRepaintLine);
  FollowFieldEditorLine(w, d, s, heap);
  return true;
}

// Re-wrap and repaint after Delete; `moved` when lines joined or text came up.
int ShowAfterDelete(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                    const Before& before, bool joined, bool moved) {
  LONG changed = Wrapping(s) ? ReformatFromLine(w, d, s, heap, sel, m, 0) : 0;
  if (changed == -1) return 0;
  if (!changed) {
    if (joined) {
      RestartPaginationAtCaret(s);
      if (GrowsWithLines(s)) FollowFieldEditor(w, d, s, heap);
    }
    if (!FollowWideningEditor(w, d, s, heap, sel, m)) {
      if (HeightOf(ReadLineUnlocked(d, heap, CaretLine(s))) == before.height)
        RepaintCaretLine(w, d, s, heap, sel, m, moved ? kRepaintToBottom : kRepaintLine);
      else RepaintView(w, s, 0);
    }
  }
  if (s->caretLine != before.line || s->lineCount != before.lineCount) UpdateVScrollBar(w, s);
  return 1;
}

void MoveViewTop(EditState* s, LONGLONG delta) {
  LONGLONG v = LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow) + delta;
  s->viewTopLow = DWORD(v), s->viewTopHigh = DWORD(ULONGLONG(v) >> 32);
}

// The caret moved up onto the previous line of height `above`: F, whether its row moved on the
// screen, is answered.
bool CaretUpOver(Document* d, EditState* s, TextHeap* heap, LONG above, bool joined) {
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
      LineStepByDistance(d, s, heap, -LONG(s->caretY), &step, FALSE);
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
int JoinPreviousLine(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                     CellPos pos, int recordUndo, bool* rowMoved) {
  LineRecord l = ReadLineUnlocked(d, heap, pos);
  CellPos previousPos = l.Previous();
  LineRecord p = ReadLineUnlocked(d, heap, previousPos);
  if (ProtectedForTyping(s, p)) return RefuseEdit();
  bool joins = Inserting(s);
  if (joins && DWORD(p.charCount) + l.charCount > kLongestLine) return RefuseEdit();
  MarkModified(w, s);
  if (p.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) --s->caretPage;
  LONG above = HeightOf(p);
  if (!joins) {
    s->caretColumn = p.charCount;
    *rowMoved = CaretUpOver(d, s, heap, above, false);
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
    WriteLine(d, heap, pos, l);
    ReleaseLockCaches(d, heap);
    if (p.charCount) {
      s->caretColumn = p.charCount;
      if (!MoveLineTextBack(w, d, s, heap, pos, previousPos, 0, p.charCount)) return 0;
    }
    if (RecordsUndo(d, s, recordUndo)) AddUndoRecord<CUndoLineDelete>(d, LONG(1), WORD(0));
    RemoveLineBefore(d, s, heap, pos);
    *rowMoved = CaretUpOver(d, s, heap, above, true);
  }
  --s->caretLine;
  UpdateCaretFormat(EngineContext{w, d, s, heap, sel, m}, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  s->caretX = CaretColumnToX(d, s, heap);
  return 1;
}

// The least repaint after Backspace: the caret line (or down to the view's bottom when its row
// moved), scrolling back to a caret left of the view, or the whole view after an origin change.
void RepaintAfterBackspace(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                           const Before& before, bool heightChanged, bool rowMoved) {
  SHORT mode = rowMoved ? kRepaintToBottom : kRepaintLine;
  if (s->horizontalOrigin == before.origin && !heightChanged) {
    if (s->caretX < 0) {
      RepaintCaretLine(w, d, s, heap, sel, m, mode);
      LONG origin = s->horizontalOrigin;
      ScrollToCaret(w, nullptr, d, s, heap, sel, 0, kScrollLeft, 0, 0);
      s->caretX -= s->horizontalOrigin - origin;
    } else if (!Inserting(s) && rowMoved) {
      ScrollToCaret(w, nullptr, d, s, heap, sel, 0, kScrollUpNoTop, 0, 0);
    } else {
      RepaintCaretLine(w, d, s, heap, sel, m, mode);
    }
  } else if (UpdatesOn(s)) {
    RepaintView(w, s, 0);
    ReportHorizontalScroll(w, s, before.origin);
  }
}

// Re-wrap and repaint after Backspace; `joined` after a join or a move to the previous line, F in
// `rowMoved`.
int ShowAfterBackspace(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                       const Before& before, bool joined, bool rowMoved) {
  AddViewOffset(s, -(s->caretY - before.y));
  LONG changed = Wrapping(s) ? ReformatFromLine(w, d, s, heap, sel, m, 0) : 0;
  if (changed == -1) return 0;
  if (!changed) {
    bool heightChanged = HeightOf(ReadLineUnlocked(d, heap, CaretLine(s))) != before.height;
    if (joined || heightChanged) {
      RestartPaginationAtCaret(s);
      if (UpdatesOn(s)) KeepCaretInViewHorizontally(s);
      if (GrowsWithLines(s)) FollowFieldEditor(w, d, s, heap);
    }
    if (!FollowWideningEditor(w, d, s, heap, sel, m))
      RepaintAfterBackspace(w, d, s, heap, sel, m, before, heightChanged, rowMoved);
  }
  if (s->caretLine != before.line || s->lineCount != before.lineCount) UpdateVScrollBar(w, s);
  if (s->horizontalOrigin != before.origin) UpdateHScrollBar(w, s);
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
void DropEmptyRangeLine(Document* d, EditState* s, TextHeap* heap, CellPos pos) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (line.charCount == 2 && !(pos == kLastLine)) RemoveLineBefore(d, s, heap, line.Next());
}

// Delete on the end of a tab range: the text of the range that starts the next line comes up
// into this one. 1 also when nothing moved; *moved tells whether text came.
int PullRangeFromNextLine(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                          CellPos pos, bool* moved) {
  if (pos == kLastLine) return 1;
  LineRecord l = ReadLineUnlocked(d, heap, pos);
  CellPos nextPos = l.Next();
  LineRecord n = ReadLineUnlocked(d, heap, nextPos);
  WORD usable = UsableLength(nextPos, n);
  WORD i = n.charCount ? Find(heap, n, kRangeStart, 0, WORD(n.charCount - 1)) : 0;
  if (!n.charCount || i >= n.charCount - 1) return 1;
  WORD count = WORD(Find(heap, n, kRangeEnd, WORD(i + 1), usable) - (i + 1));
  if (DWORD(l.charCount) + count > kLongestLine) return RefuseEdit();
  MarkModified(w, s);
  if (s->caretColumn == i + 1) {
    l.flags = n.flags;
    WriteLine(d, heap, pos, l);
    ReleaseLockCaches(d, heap);
  } else if (n.flags & kLineParagraphEnd) {
    MakeParagraphEnd(d, heap, pos);
  }
  if (!count) return 1;
  if (!MoveLineRange(w, d, s, heap, pos, s->caretColumn, nextPos, WORD(i + 1), count)) return 0;
  UpdateCaretFormat(EngineContext{w, d, s, heap, sel, m}, s->caretLine, pos.block, pos.offset, 1, 0);
  PlaceCaretX(d, s, heap, ReadLineUnlocked(d, heap, pos));
  if (i == 0) DropEmptyRangeLine(d, s, heap, nextPos);
  *moved = true;
  return 1;
}

// Backspace right after the start of a tab range: its text goes to the previous line's range.
int PushRangeToPreviousLine(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                            CellPos pos, bool* rowMoved) {
  if (s->caretLine == 0) return 1;
  LineRecord l = ReadLineUnlocked(d, heap, pos);
  CellPos previousPos = l.Previous();
  LineRecord p = ReadLineUnlocked(d, heap, previousPos);
  if (ProtectedForTyping(s, p)) return RefuseEdit();
  const WORD column = s->caretColumn;
  WORD count = WORD(Find(heap, l, kRangeEnd, column, UsableLength(pos, l)) - column);
  WORD j = p.charCount <= 1 ? 0 : Find(heap, p, kRangeEnd, 0, WORD(p.charCount - 1));
  if (DWORD(p.charCount) + count > kLongestLine) return RefuseEdit();
  MarkModified(w, s);
  if (l.flags & kLineParagraphEnd) MakeParagraphEnd(d, heap, previousPos);
  if (count) {
    if (!p.charCount) return 1;
    if (!MoveLineRange(w, d, s, heap, previousPos, j, pos, column, count)) return 0;
  }
  --s->caretLine;
  LONG above = HeightOf(p);
  if (s->caretY >= above) {
    s->caretY = SHORT(s->caretY - above);
    *rowMoved = true;
  }
  if (column == 1) DropEmptyRangeLine(d, s, heap, pos);
  CaretTo(s, previousPos);
  s->caretColumn = j;
  s->caretX = CaretColumnToX(d, s, heap);
  UpdateCaretFormat(EngineContext{w, d, s, heap, sel, m}, s->caretLine, previousPos.block, previousPos.offset, 1, 0);
  return 1;
}

}  // namespace

int DeleteCharAtCaret(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                      int recordUndo) {
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  const Before before = Remember(d, s, heap);
  const WORD column = s->caretColumn;
  bool joined = false;
  if (column < UsableLength(pos, line)) {
    WCHAR c = CharAt(heap, line, column);
    if (c == kPictureChar) {
      CopyPictureBeforeRemoval(w, d, s, heap, sel);
      MarkModified(w, s);
      return DeleteObjectAtCaret(w, d, s, heap, sel, m, recordUndo, 0);
    }
    if (c == kRangeEnd && Inserting(s)) {
      bool moved = false;
      if (!PullRangeFromNextLine(w, d, s, heap, sel, m, pos, &moved)) return 0;
      return !moved || ShowAfterDelete(w, d, s, heap, sel, m, before, false, true);
    }
    if (c == kFieldChar || c == kRangeStart || c == kWindowChar || c == kRangeEnd) return 1;
    MarkModified(w, s);
    if (BlanksInOverwrite(d, s, heap, pos, column) && column + 1 != line.charCount) {
      StoreBlank(d, heap, pos, column);
    } else {
      if (RecordsUndo(d, s, recordUndo)) AddUndoRecord<CUndoCharDelete>(d, c);
      if (!RemoveChar(w, d, s, heap, sel, m, pos, column)) return 0;
    }
    PlaceCaretX(d, s, heap, line);
  } else if (Inserting(s) && !(pos == kLastLine)) {
    DWORD lineCount = s->lineCount;
    if (!JoinNextLine(w, d, s, heap, sel, m, pos, recordUndo)) return 0;
    joined = s->lineCount != lineCount;
    if (!joined) return 1;
  }
  return ShowAfterDelete(w, d, s, heap, sel, m, before, joined, joined);
}

int DeleteCharBeforeCaret(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                          int recordUndo) {
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  const Before before = Remember(d, s, heap);
  const WORD column = s->caretColumn, usable = UsableLength(pos, line);
  bool joined = false, rowMoved = false;
  if (column > usable) {
    MarkModified(w, s);
    --s->caretColumn;
    s->caretX -= BlankWidth(d, s);
  } else if (column > 0) {
    WORD kind = RunKindAt(d, heap, pos, WORD(column - 1));
    if (kind == kRunPicture) {
      --s->caretColumn;
      CopyPictureBeforeRemoval(w, d, s, heap, sel);
      MarkModified(w, s);
      return DeleteObjectAtCaret(w, d, s, heap, sel, m, recordUndo, 1);
    }
    if (kind >= kRunLineDrawing) return 1;
    WCHAR c = CharAt(heap, line, WORD(column - 1));
    if (c == kRangeStart) {
      DWORD caretLine = s->caretLine;
      if (!PushRangeToPreviousLine(w, d, s, heap, sel, m, pos, &rowMoved)) return 0;
      return s->caretLine == caretLine || ShowAfterBackspace(w, d, s, heap, sel, m, before, false, rowMoved);
    }
    MarkModified(w, s);
    if (BlanksInOverwrite(d, s, heap, pos, WORD(column - 1)) && column != line.charCount) {
      --s->caretColumn;
      StoreBlank(d, heap, pos, s->caretColumn);
    } else {
      if (RecordsUndo(d, s, recordUndo)) AddUndoRecord<CUndoBackSpace>(d, c);
      --s->caretColumn;
      if (!RemoveChar(w, d, s, heap, sel, m, pos, s->caretColumn)) return 0;
    }
    s->caretX = CaretColumnToX(d, s, heap);
  } else if (s->caretLine > 0) {
    DWORD caretLine = s->caretLine;
    if (!JoinPreviousLine(w, d, s, heap, sel, m, pos, recordUndo, &rowMoved)) return 0;
    joined = s->caretLine != caretLine;
    if (!joined) return 1;
  }
  return ShowAfterBackspace(w, d, s, heap, sel, m, before, joined, rowMoved);
}

int DeleteObjectAtCaret(HWND w, Document* d, EditState* s, TextHeap* heap, Selection* sel, const PageMetrics* m,
                        int recordUndo, int beforeCaret) {
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  MarkModified(w, s);
  const Before before = Remember(d, s, heap);
  if (s->caretColumn >= UsableLength(pos, line)) return 1;
  WORD start = 0;
  CellPos at{};
  FindRunAtPosition(d, heap, pos, s->caretColumn, &start, &at);
  RunRecord run = ReadRunUnlocked(d, heap, at);
  PictureObject copy;
  if (run.kind == kRunPicture && RecordsUndo(d, s, recordUndo) && CopyPictureObject(heap, run, &copy))
    AddUndoRecord<CUndoBitmapDelete>(d, copy, LONG(beforeCaret));
  if (!RemoveChar(w, d, s, heap, sel, m, pos, s->caretColumn)) return 0;
  PlaceCaretX(d, s, heap, line);
  return ShowAfterDelete(w, d, s, heap, sel, m, before, false, false);
}

}  // namespace richpane
