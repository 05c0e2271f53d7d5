// The arrow keys: the caret by a character, a word or a line, Shift extending the selection.
#include "keys.h"

#include "caret_format.h"
#include "cells.h"
#include "devices.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/pictures.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "runs.h"
#include "text_heap.h"
#include "editor/downward.h"

#include <algorithm>

namespace richpane {

namespace {

constexpr WORD kDisplayFieldFrames = 0x0100;
constexpr WORD kFieldBackground = 0x0020;

CellPos CaretPos(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
void SetCaretLine(EditState* s, CellPos p) { s->caretLineBlock = p.block, s->caretLineOffset = p.offset; }
LONG Height(const LineRecord& l) { return LONG(l.heightAbove) + l.heightBelow; }
// The usable length: the last line's end mark is never passed.
WORD Usable(CellPos pos, const LineRecord& l) { return pos == kLastLine && l.charCount ? WORD(l.charCount - 1) : l.charCount; }
bool IsWordChar(WCHAR c) { return IsCharAlphaNumericW(c) || c == u'_'; }
bool IsObjectChar(WCHAR c) { return c >= kCharPicture && c <= kCharWindowObject; }
bool IsBracket(WCHAR c) { return c == kCharRangeStart || c == kCharRangeEnd; }
bool Outline(const EditState* s) { return s->transientFlags & kTransientOutline; }
SHORT KeyState(bool shift) { return shift ? SHORT(0x8000) : 0; }

// The characters of a line, locked while it lives.
class LineText {
 public:
  LineText(TextHeap* heap, const LineRecord& line) : heap_(heap), handle_(line.text), count_(line.charCount) {
    text_ = handle_ ? static_cast<const WCHAR*>(TextHeapLock(heap, handle_)) : nullptr;
  }
  ~LineText() {
    if (text_) TextHeapUnlock(heap_, handle_);
  }
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;
  WCHAR operator[](LONG i) const { return text_ && i >= 0 && i < count_ ? text_[i] : 0; }

 private:
  TextHeap* heap_;
  TextHandle handle_;
  WORD count_;
  const WCHAR* text_;
};

LONG ColumnX(Document* d, EditState* s, TextHeap* heap, CellPos pos, WORD column) {
  LockedLine line(d, s, heap, pos);
  return ColumnToX(line.at(), pos, column);
}

void Recompute(const KeyContext& c, BOOL examine) {
  EditState* s = c.state;
  UpdateCaretFormat(c.window, c.document, s, c.heap, c.selection, nullptr, s->caretLine, s->caretLineBlock,
                    s->caretLineOffset, examine, 0);
}

// Steps 1 to 3 of every arrow key: the modifiers read, notifications deferred, a field edit
// committed and a protected field left. False when the key must do nothing.
bool Prepare(const KeyContext& c, bool horizontal, bool* shift, bool* ctrl) {
  EditState* s = c.state;
  *shift = ShiftHeld(s);
  *ctrl = horizontal && CtrlHeld(s);
  s->stateFlags |= kStateDeferred;
  const WORD kind = s->caretRunKind;
  if (!CommitFieldEdit(c.window, c.document, s, c.heap, c.selection, nullptr, s->displayFlags & kDisplayWrap) ||
      !LeaveProtectedField(c.window, c.document, s, c.heap, c.selection, nullptr)) {
    s->stateFlags &= ~kStateDeferred;
    return false;
  }
  s->caretRunKind = kind;
  return true;
}

}  // namespace

void AnchorSelection(const KeyContext& c, OldCaret* prior) {
  EditState* s = c.state;
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretPos(s));
  if (s->caretColumn > Usable(CaretPos(s), line)) {
    s->caretColumn = Usable(CaretPos(s), line);
    s->caretX = ColumnX(c.document, s, c.heap, CaretPos(s), s->caretColumn);
    prior->column = s->caretColumn, prior->x = s->caretX;
  }
  if (s->stateFlags & kStateSelection) return;
  c.selection->firstColumn = s->caretColumn, c.selection->firstLine = s->caretLine;
  c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
  s->stateFlags |= kStateSelection;
}

void FollowSelection(const KeyContext& c, const OldCaret* prior, bool shift) {
  EditState* s = c.state;
  if (shift) {
    c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
    InvertSelectionRange(c.window, c.document, s, c.heap, c.selection, prior, nullptr, 5);
  } else if (s->stateFlags & kStateSelection) {
    DropSelection(s, c.selection);
    RepaintView(c.window, s, 0);
  }
}

namespace {

// The end of every arrow key: an embedded window object reached reports at once, the bar follows,
// the deferral ends (the latched reports wait for the key's release).
void Finish(const KeyContext& c) {
  EditState* s = c.state;
  if (s->caretRunKind == kRunWindowObject && !(s->stateFlags & kStateSelection) &&
      !(s->modeFlags & kModeProtectedField) && !(s->windowFlags & kWindowXRemembered)) {
    UpdateWindow(c.window);
    SeekCaretRunAndFlush(c.window, c.document, s, c.heap, c.selection, nullptr);
  }
  UpdateVScrollBar(c.window, s);
  s->stateFlags &= ~kStateDeferred;
}

// The caret's line changed to the one at `pos`: a line above the view scrolls it in, else the
// horizontal rule may move the view (and repaints).
void KeepLineInView(const KeyContext& c, OldCaret* prior, bool shift, LONG height, bool above, bool below, LONG passed) {
  EditState* s = c.state;
  if (above) {
    ScrollAfterDelete(c.window, c.document, s, c.heap, c.selection, prior, height, KeyState(shift));
    return;
  }
  if (below) {
    ScrollAfterInsert(c.window, c.document, s, c.heap, c.selection, prior, passed, height, KeyState(shift));
    return;
  }
  LONG before = KeepCaretInViewHorizontally(s);
  if (before != s->horizontalOrigin && (s->stateFlags & kStateUpdates)) {
    RepaintView(c.window, s, 0);
    ReportHorizontalScroll(c.window, s, before);
  }
}

// Moves the caret to the previous visible line; false at the document's first line.
bool ToPreviousLine(const KeyContext& c, LONG* height) {
  EditState* s = c.state;
  CellPos pos = CaretPos(s);
  if (!StepToVisibleLine(c.document, s, c.heap, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 0)) return false;
  SetCaretLine(s, pos);
  *height = Height(ReadLineUnlocked(c.document, c.heap, pos));
  return true;
}

bool ToNextLine(const KeyContext& c, LONG* passed) {
  EditState* s = c.state;
  CellPos pos = CaretPos(s);
  LineRecord left = ReadLineUnlocked(c.document, c.heap, pos);
  if (pos == kLastLine) return false;
  if (!StepToVisibleLine(c.document, s, c.heap, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 1)) return false;
  SetCaretLine(s, pos);
  *passed = Height(left);
  return true;
}

// Ctrl+Left: back over blanks and marks to the start of the word before the caret, across lines.
// Answers whether the caret left its line upwards past the view's top.
bool WordLeft(const KeyContext& c) {
  EditState* s = c.state;
  bool scrolled = false;
  LONG y = s->caretY;
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretPos(s));
  LONG i = LONG(std::min<WORD>(s->caretColumn, Usable(CaretPos(s), line))) - 1;
  for (;;) {
    {
      LineText text(c.heap, line);
      while (i >= 0 && !IsWordChar(text[i])) --i;
      if (i >= 0) {
        while (i >= 0 && IsWordChar(text[i])) --i;
        s->caretColumn = WORD(i + 1);
        break;
      }
    }
    LONG h = 0;
    if (!ToPreviousLine(c, &h)) {
      s->caretColumn = 0;
      break;
    }
    line = ReadLineUnlocked(c.document, c.heap, CaretPos(s));
    if (y - h < 0) y = 0, scrolled = true;
    else y -= h;
    i = LONG(line.charCount) - 1;
  }
  s->caretY = SHORT(y);
  return scrolled;
}

// Ctrl+Right within a line: over the word, then over what follows it, to the next word or the end.
WORD WordRight(TextHeap* heap, const LineRecord& line, WORD usable, WORD column) {
  LineText text(heap, line);
  LONG i = column;
  while (i < usable && IsWordChar(text[i])) ++i;
  while (i < usable && !IsWordChar(text[i])) ++i;
  return WORD(i);
}

WORD FirstWordColumn(TextHeap* heap, const LineRecord& line, WORD usable, bool* found) {
  LineText text(heap, line);
  LONG i = 0;
  while (i < usable && !IsWordChar(text[i])) ++i;
  *found = i < usable;
  return WORD(*found ? i : 0);
}

// Whether Right may pass the field at the caret without Shift.
bool PassesField(const KeyContext& c, CellPos pos, WORD column) {
  if (c.state->displayFlags & kDisplayFieldFrames) return false;
  WORD start = 0;
  CellPos runPos{};
  if (!FindRunAtPosition(c.document, c.heap, pos, column, &start, &runPos)) return true;
  RunRecord run = ReadRunUnlocked(c.document, c.heap, runPos);
  auto* field = run.kind >= kRunFirstField ? static_cast<FieldRecord*>(TextHeapLock(c.heap, run.Object())) : nullptr;
  if (!field) return true;
  bool passes = !(field->attributes & kFieldBackground);
  TextHeapUnlock(c.heap, run.Object());
  return passes;
}

// The right edge a wrapped line's caret may reach, in window pixels.
LONG WrapEdge(const KeyContext& c, CellPos pos) {
  LockedLine line(c.document, c.state, c.heap, pos);
  return PrinterToScreen(EdgesOf(line.at(), pos).right, line.at().page->ratioX) - c.state->horizontalOrigin;
}

// The horizontal keep-in-view rule of the left and right keys on the caret's own line.
void KeepColumnInView(const KeyContext& c, bool left) {
  EditState* s = c.state;
  if (left && s->caretX < 0) {
    ScrollToCaret(c.window, nullptr, c.document, s, c.heap, c.selection, 0, kScrollLeft, -s->caretX, 0);
  } else if (!left && s->caretX > s->viewRect.right) {
    ScrollToCaret(c.window, nullptr, c.document, s, c.heap, c.selection, 0, kScrollRight, s->caretX - s->viewRect.right,
                  0);
  } else {
    return;
  }
  s->caretX = CaretColumnToX(c.document, s, c.heap);
  UpdateHScrollBar(c.window, s);
}

}  // namespace

OldCaret PriorCaretOf(const EditState* s) {
  return OldCaret{s->caretColumn, s->caretX, s->caretLine, s->caretY, s->horizontalOrigin};
}

bool DisplayOnlyWithoutCaret(const EditState* s) {
  return (s->modeFlags & kModeDisplayOnly) && !(s->modeFlags & kModeCaretWhenDisplayOnly);
}
bool ShiftHeld(const EditState* s) { return !DisplayOnlyWithoutCaret(s) && GetKeyState(VK_SHIFT) < 0; }
bool CtrlHeld(const EditState* s) { return !DisplayOnlyWithoutCaret(s) && GetKeyState(VK_CONTROL) < 0; }

LONG CaretLeft(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, OldCaret* prior) {
  const KeyContext c{window, d, s, heap, selection};
  bool shift, ctrl;
  if (!Prepare(c, true, &shift, &ctrl)) return 0;
  if (shift) AnchorSelection(c, prior);
  LineRecord line = ReadLineUnlocked(d, heap, CaretPos(s));
  const DWORD oldLine = s->caretLine;
  bool examine = false, above = false, moved = true;
  LONG height = 0;
  if ((s->caretColumn == 0 && s->caretRunKind < kRunLineDrawing && !ctrl) || (ctrl && line.charCount == 0)) {
    moved = ToPreviousLine(c, &height);
    if (moved) {
      line = ReadLineUnlocked(d, heap, CaretPos(s));
      s->caretColumn = Usable(CaretPos(s), line);
      above = s->caretY - height < 0;
      if (!above) s->caretY = SHORT(s->caretY - height);
    }
  } else if (ctrl) {
    above = WordLeft(c);
    line = ReadLineUnlocked(d, heap, CaretPos(s));
  } else if (s->caretColumn > Usable(CaretPos(s), line)) {
    --s->caretColumn;
  } else if (s->caretRunKind < kRunLineDrawing) {
    WCHAR before = LineText(heap, line)[s->caretColumn - 1];
    if (IsBracket(before) && Outline(s)) {
      moved = false;
    } else {
      --s->caretColumn;
      examine = !shift && (before == kCharField || IsObjectChar(before));
    }
  } else {
    moved = false;
  }
  if (moved && s->caretColumn == 0 && IsEmptyFieldRun(d, heap, line)) s->caretColumn = 1;
  s->caretX = ColumnX(d, s, heap, CaretPos(s), s->caretColumn);
  Recompute(c, examine);
  if (s->caretLine != oldLine) {
    AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
    KeepLineInView(c, prior, shift, height, above, false, 0);
  } else {
    KeepColumnInView(c, true);
  }
  if (!above) FollowSelection(c, prior, shift);
  Finish(c);
  return moved ? 1 : 0;
}

LONG CaretRight(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, OldCaret* prior) {
  const KeyContext c{window, d, s, heap, selection};
  bool shift, ctrl;
  if (!Prepare(c, true, &shift, &ctrl)) return 0;
  if (shift) AnchorSelection(c, prior);
  LineRecord line = ReadLineUnlocked(d, heap, CaretPos(s));
  const DWORD oldLine = s->caretLine;
  const WORD usable = Usable(CaretPos(s), line);
  bool examine = false, below = false, moved = true, cross = false;
  LONG passed = 0;
  if (s->caretRunKind >= kRunLineDrawing && s->caretColumn < usable) {
    ++s->caretColumn;
  } else if (ctrl && s->caretColumn < usable) {
    s->caretColumn = WordRight(heap, line, usable, s->caretColumn);
  } else if (s->caretColumn >= usable) {
    if (CaretPos(s) == kLastLine) moved = false;
    else if (shift || ctrl) cross = true;
    else if (!(s->displayFlags & kDisplayWrap)) ++s->caretColumn;
    else if (s->caretX >= WrapEdge(c, CaretPos(s))) cross = true;
    else ++s->caretColumn;
  } else {
    WCHAR at = LineText(heap, line)[s->caretColumn];
    bool step = true;
    if (IsBracket(at)) step = !Outline(s);
    else if (at == kCharField) step = shift || PassesField(c, CaretPos(s), s->caretColumn), examine = !step;
    else if (IsObjectChar(at)) step = shift, examine = !shift;
    if (step) ++s->caretColumn;
    else moved = false;
  }
  if (cross) {
    moved = ToNextLine(c, &passed);
    if (moved) {
      line = ReadLineUnlocked(d, heap, CaretPos(s));
      s->caretColumn = 0;
      if (ctrl) {
        bool found = false;
        while (true) {
          s->caretColumn = FirstWordColumn(heap, line, Usable(CaretPos(s), line), &found);
          LONG more = 0;
          if (found || !ToNextLine(c, &more)) break;
          passed += more;
          line = ReadLineUnlocked(d, heap, CaretPos(s));
        }
      }
      LONG h = Height(line);
      below = s->caretY + passed + h > s->viewRect.bottom;
      if (!below) s->caretY = SHORT(s->caretY + passed);
    }
  }
  s->caretX = ColumnX(d, s, heap, CaretPos(s), s->caretColumn);
  Recompute(c, examine);
  if (s->caretLine != oldLine) {
    if (!below) AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
    KeepLineInView(c, prior, shift, Height(line), false, below, passed);
  } else {
    KeepColumnInView(c, false);
  }
  if (!below) FollowSelection(c, prior, shift);
  Finish(c);
  return moved ? 1 : 0;
}

namespace {

// The column at the remembered x on the caret line (the last line before its end mark); with
// Shift a column beyond the length snaps to it.
void PlaceAtRememberedX(const KeyContext& c) {
  EditState* s = c.state;
  LockedLine line(c.document, s, c.heap, CaretPos(s));
  ColumnHit hit = ColumnAtX(line.at(), CaretPos(s), s->caretX, 0);
  s->caretColumn = std::min(hit.column, Usable(CaretPos(s), line.line()));
  s->caretX = ColumnToX(line.at(), CaretPos(s), s->caretColumn);
}

// The end of a vertical move: the caret y, the view offset and the selection display, or the
// scroll that brings the new line into view. Answers 1 when nothing scrolled.
LONG SettleVertical(const KeyContext& c, OldCaret* prior, bool shift, LONG newY, LONG height, bool down, LONG passed) {
  EditState* s = c.state;
  const LONG before = KeepCaretInViewHorizontally(s);
  const bool outside = down ? newY + height > s->viewRect.bottom : newY < 0;
  LONG result = 1;
  if (before == s->horizontalOrigin) {
    if (outside) {
      if (down) ScrollAfterInsert(c.window, c.document, s, c.heap, c.selection, prior, passed, height, KeyState(shift));
      else ScrollAfterDelete(c.window, c.document, s, c.heap, c.selection, prior, height, KeyState(shift));
      return 0;
    }
    s->caretY = SHORT(newY);
    AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
    FollowSelection(c, prior, shift);
    return 1;
  }
  if (outside) {
    newY = down ? (passed < height ? s->viewRect.bottom - height : std::max<LONG>(0, newY - height)) : 0;
    result = 0;
  }
  s->caretY = SHORT(std::max<LONG>(0, newY));
  if (shift) c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
  else DropSelection(s, c.selection);
  AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
  if (s->stateFlags & kStateUpdates) {
    RepaintView(c.window, s, 0);
    ReportHorizontalScroll(c.window, s, before);
  }
  return result;
}

LONG CaretVertical(const KeyContext& c, OldCaret* prior, bool down) {
  EditState* s = c.state;
  CellPos start = CaretPos(s);
  if (down ? start == kLastLine : s->caretLine == 0) return 0;
  bool shift, ctrl;
  if (!Prepare(c, false, &shift, &ctrl)) return 0;
  s->caretX = s->rememberedX;
  if (shift) AnchorSelection(c, prior);
  LineRecord here = ReadLineUnlocked(c.document, c.heap, start);
  if (shift && Outline(s)) {
    auto outlineLine = [](const LineRecord& l) { return l.lineKind != 0 && l.lineKind != 2; };
    bool stays = down ? s->caretRunKind == kRunInRange || outlineLine(ReadLineUnlocked(c.document, c.heap, here.Next()))
                      : outlineLine(here);
    if (stays) {
      if (s->caretRunKind == kRunInRange) PlaceAtRememberedX(c);
      Finish(c);
      return 0;
    }
  }
  LONG passed = 0, height = 0;
  bool moved = down ? ToNextLine(c, &passed) : ToPreviousLine(c, &height);
  if (!moved) {
    Finish(c);
    return 0;
  }
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretPos(s));
  height = Height(line);
  PlaceAtRememberedX(c);
  s->caretRunKind = 0;
  Recompute(c, !(s->stateFlags & kStateSelection));
  LONG newY = down ? s->caretY + passed : s->caretY - height;
  LONG result = SettleVertical(c, prior, shift, newY, height, down, passed);
  Finish(c);
  return result;
}

}  // namespace

LONG CaretDown(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, OldCaret* prior) {
  return CaretVertical(KeyContext{window, d, s, heap, selection}, prior, true);
}

LONG CaretUp(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, OldCaret* prior) {
  return CaretVertical(KeyContext{window, d, s, heap, selection}, prior, false);
}

}  // namespace richpane
