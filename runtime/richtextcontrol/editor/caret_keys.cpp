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

LONG ColumnX(const EngineContext& ctx, CellPos pos, WORD column) {
  LockedLine line(ctx, pos);
  return ColumnToX(line.at(), pos, column);
}

void Recompute(const EngineContext& c, BOOL examine) {
  EditState* s = c.state;
  UpdateCaretFormat(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->caretLine, s->caretLineBlock,
                    s->caretLineOffset, examine, 0);
}

// Steps 1 to 3 of every arrow key: the modifiers read, notifications deferred, a field edit
// committed and a protected field left. False when the key must do nothing.
bool Prepare(const EngineContext& c, bool horizontal, bool* shift, bool* ctrl) {
  EditState* s = c.state;
  *shift = ShiftHeld(s);
  *ctrl = horizontal && CtrlHeld(s);
  s->stateFlags |= kStateDeferred;
  const WORD kind = s->caretRunKind;
  if (!CommitFieldEdit(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->displayFlags & kDisplayWrap) ||
      !LeaveProtectedField(EngineContext{c.window, c.document, s, c.heap, c.selection})) {
    s->stateFlags &= ~kStateDeferred;
    return false;
  }
  s->caretRunKind = kind;
  return true;
}

}  // namespace

void AnchorSelection(const EngineContext& c, OldCaret* prior) {
  EditState* s = c.state;
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretCell(s));
  if (s->caretColumn > UsableLength(CaretCell(s), line)) {
    s->caretColumn = UsableLength(CaretCell(s), line);
    s->caretX = ColumnX(c, CaretCell(s), s->caretColumn);
    prior->column = s->caretColumn, prior->x = s->caretX;
  }
  if (s->stateFlags & kStateSelection) return;
  c.selection->firstColumn = s->caretColumn, c.selection->firstLine = s->caretLine;
  c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
  s->stateFlags |= kStateSelection;
}

void FollowSelection(const EngineContext& c, const OldCaret* prior, bool shift) {
  EditState* s = c.state;
  if (shift) {
    c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
    InvertSelectionRange(c, prior, nullptr, 5);
  } else if (s->stateFlags & kStateSelection) {
    DropSelection(s, c.selection);
    RepaintView(c.window, s, 0);
  }
}

namespace {

// The end of every arrow key: an embedded window object reached reports at once, the bar follows,
// the deferral ends (the latched reports wait for the key's release).
void Finish(const EngineContext& c) {
  EditState* s = c.state;
  if (s->caretRunKind == kRunWindowObject && !(s->stateFlags & kStateSelection) &&
      !(s->modeFlags & kModeProtectedField) && !(s->windowFlags & kWindowXRemembered)) {
    UpdateWindow(c.window);
    SeekCaretRunAndFlush(EngineContext{c.window, c.document, s, c.heap, c.selection});
  }
  UpdateVScrollBar(c.window, s);
  s->stateFlags &= ~kStateDeferred;
}

// The caret's line changed: the horizontal rule may move the view (and repaints), and a line
// above or below the view scrolls in.
void KeepLineInView(const EngineContext& c, OldCaret* prior, bool shift, LONG height, bool above, bool below,
                    LONG passed) {
  EditState* s = c.state;
  const LONG before = KeepCaretInViewHorizontally(s);
  if (above) ScrollAfterDelete(c, prior, height, KeyState(shift));
  if (below) ScrollAfterInsert(c, prior, passed, height, KeyState(shift));
  if (before != s->horizontalOrigin && (s->stateFlags & kStateUpdates)) {
    RepaintView(c.window, s, 0);
    ReportHorizontalScroll(c.window, s, before);
  }
}

// Moves the caret to the previous visible line; false at the document's first line.
bool ToPreviousLine(const EngineContext& c, LONG* height) {
  EditState* s = c.state;
  CellPos pos = CaretCell(s);
  if (!StepToVisibleLine(c, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 0)) return false;
  SetCaretCell(s, pos);
  *height = LineHeightOf(ReadLineUnlocked(c.document, c.heap, pos));
  return true;
}

bool ToNextLine(const EngineContext& c, LONG* passed) {
  EditState* s = c.state;
  CellPos pos = CaretCell(s);
  LineRecord left = ReadLineUnlocked(c.document, c.heap, pos);
  if (pos == kLastLine) return false;
  if (!StepToVisibleLine(c, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 1)) return false;
  SetCaretCell(s, pos);
  *passed = LineHeightOf(left);
  return true;
}

// Ctrl+Left: back over blanks and marks to the start of the word before the caret, across lines.
// Answers the window y of the caret line's top, negative when it lies above the view.
LONG WordLeft(const EngineContext& c) {
  EditState* s = c.state;
  LONG y = s->caretY;
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretCell(s));
  LONG i = LONG(std::min<WORD>(s->caretColumn, UsableLength(CaretCell(s), line))) - 1;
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
    line = ReadLineUnlocked(c.document, c.heap, CaretCell(s));
    y -= h;
    i = LONG(line.charCount) - 1;
  }
  return y;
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
bool PassesField(const EngineContext& c, CellPos pos, WORD column) {
  if (c.state->displayFlags & kDisplayFieldFrames) return false;
  WORD start = 0;
  CellPos runPos{};
  if (!FindRunAtPosition(c.document, c.heap, pos, column, &start, &runPos)) return true;
  RunRecord run = ReadRunUnlocked(c.document, c.heap, runPos);
  auto* field = run.kind >= kRunFirstField ? static_cast<FieldRecord*>(TextHeapLock(c.heap, run.Object())) : nullptr;
  if (!field) return true;
  bool passes = !(field->attributes & kFieldShown);
  TextHeapUnlock(c.heap, run.Object());
  return passes;
}

// The right edge a wrapped line's caret may reach, in window pixels.
LONG WrapEdge(const EngineContext& c, CellPos pos) {
  LockedLine line(c, pos);
  return PrinterToScreen(EdgesOf(line.at(), pos).right, line.at().page->ratioX) - c.state->horizontalOrigin;
}

// The horizontal keep-in-view rule of the left and right keys on the caret's own line.
void KeepColumnInView(const EngineContext& c, bool left) {
  EditState* s = c.state;
  if (left && s->caretX < 0) {
    ScrollToCaret(c, nullptr, 0, kScrollLeft, -s->caretX, 0);
  } else if (!left && s->caretX > s->viewRect.right) {
    ScrollToCaret(c, nullptr, 0, kScrollRight, s->caretX - s->viewRect.right, 0);
  } else {
    return;
  }
  s->caretX = CaretColumnToX(c);
  UpdateHScrollBar(c.window, s);
}

// What a horizontal key did: the caret's line before it, whether the line it moved to lies outside
// the view (above for Left, below for Right), and the heights the view needs.
struct HorizontalMove {
  DWORD oldLine;
  bool moved = true, examine = false, outside = false;
  bool redrawn = false;  // the view moved to the caret line by a repaint
  LONG height = 0, passed = 0;
};

// Steps 1 to 4 of Left and Right; false when the key must do nothing.
bool BeginHorizontal(const EngineContext& c, OldCaret* prior, bool* shift, bool* ctrl) {
  c.state->leftRightStep = 1;
  if (!Prepare(c, true, shift, ctrl)) return false;
  if (*shift) AnchorSelection(c, prior);
  return true;
}

// The end of Left and Right: caret x and format, the view kept on the caret, the selection shown.
LONG EndHorizontal(const EngineContext& c, OldCaret* prior, bool shift, const HorizontalMove& m, bool left) {
  EditState* s = c.state;
  s->caretX = ColumnX(c, CaretCell(s), s->caretColumn);
  Recompute(c, m.examine);
  if (s->caretLine != m.oldLine) {
    if (!m.outside) AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
    KeepLineInView(c, prior, shift, m.height, left && m.outside, !left && m.outside, m.passed);
  } else {
    KeepColumnInView(c, left);
  }
  if (m.redrawn) {
    ComputeViewOnlyScroll(c);
    if (shift) c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
    else DropSelection(s, c.selection);
    RepaintView(c.window, s, 0);
  } else if (!m.outside) {
    FollowSelection(c, prior, shift);
  }
  Finish(c);
  return m.moved ? 1 : 0;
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

LONG CaretLeft(const EngineContext& ctx, OldCaret* prior) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  bool shift, ctrl;
  if (!BeginHorizontal(c, prior, &shift, &ctrl)) return 0;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
  HorizontalMove m{s->caretLine};
  if ((s->caretColumn == 0 && s->caretRunKind < kRunLineDrawing && !ctrl) || (ctrl && line.charCount == 0)) {
    m.moved = ToPreviousLine(c, &m.height);
    if (m.moved) {
      line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
      s->caretColumn = UsableLength(CaretCell(s), line);
      m.outside = s->caretY - m.height < 0;
      if (!m.outside) s->caretY = SHORT(s->caretY - m.height);
    }
  } else if (ctrl) {
    LONG y = WordLeft(c);
    m.redrawn = y < 0;  // words may lie lines above the view: it moves there at once
    if (m.redrawn) SetViewTop(s, ViewTop(s) + y), y = 0;
    s->caretY = SHORT(y);
    line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
  } else if (s->caretColumn > UsableLength(CaretCell(s), line)) {
    --s->caretColumn;
  } else if (s->caretRunKind < kRunLineDrawing) {
    WCHAR before = LineText(ctx.heap, line)[s->caretColumn - 1];
    if (IsBracket(before) && Outline(s)) {
      m.moved = false;
    } else {
      --s->caretColumn;
      m.examine = !shift && (before == kCharField || IsObjectChar(before));
    }
  } else {
    m.moved = false;
  }
  if (m.moved && s->caretColumn == 0 && IsEmptyFieldRun(ctx.document, ctx.heap, line)) s->caretColumn = 1;
  return EndHorizontal(c, prior, shift, m, true);
}

LONG CaretRight(const EngineContext& ctx, OldCaret* prior) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  bool shift, ctrl;
  if (!BeginHorizontal(c, prior, &shift, &ctrl)) return 0;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
  const WORD usable = UsableLength(CaretCell(s), line);
  HorizontalMove m{s->caretLine};
  bool cross = false;
  if (s->caretRunKind >= kRunLineDrawing && s->caretColumn < usable) {
    ++s->caretColumn;
  } else if (ctrl && s->caretColumn < usable) {
    s->caretColumn = WordRight(ctx.heap, line, usable, s->caretColumn);
  } else if (s->caretColumn >= usable) {
    if (CaretCell(s) == kLastLine) m.moved = false;
    else if (shift || ctrl) cross = true;
    else if (!(s->displayFlags & kDisplayWrap)) ++s->caretColumn;
    else if (s->caretX >= WrapEdge(c, CaretCell(s))) cross = true;
    else ++s->caretColumn;
  } else {
    WCHAR at = LineText(ctx.heap, line)[s->caretColumn];
    bool step = true;
    if (IsBracket(at)) step = !Outline(s);
    else if (at == kCharField) step = shift || PassesField(c, CaretCell(s), s->caretColumn), m.examine = !step;
    else if (IsObjectChar(at)) step = shift, m.examine = !shift;
    if (step) ++s->caretColumn;
    else m.moved = false;
  }
  if (cross) {
    m.moved = ToNextLine(c, &m.passed);
    if (m.moved) {
      line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
      s->caretColumn = 0;
      bool found = !ctrl;
      while (!found) {
        s->caretColumn = FirstWordColumn(ctx.heap, line, UsableLength(CaretCell(s), line), &found);
        LONG more = 0;
        if (found || !ToNextLine(c, &more)) break;
        m.passed += more;
        line = ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s));
      }
      m.height = LineHeightOf(line);
      m.outside = s->caretY + m.passed + m.height > s->viewRect.bottom;
      if (!m.outside) s->caretY = SHORT(s->caretY + m.passed);
    }
  }
  return EndHorizontal(c, prior, shift, m, false);
}

namespace {

// The column at the remembered x on the caret line (the last line before its end mark); with
// Shift a column beyond the length snaps to it.
void PlaceAtRememberedX(const EngineContext& c) {
  EditState* s = c.state;
  LockedLine line(c, CaretCell(s));
  ColumnHit hit = ColumnAtX(line.at(), CaretCell(s), s->caretX, 0);
  s->caretColumn = std::min(hit.column, UsableLength(CaretCell(s), line.line()));
  s->caretX = ColumnToX(line.at(), CaretCell(s), s->caretColumn);
}

// The end of a vertical move: the caret y, the view offset and the selection display, or the
// scroll that brings the new line into view. Answers 1 when nothing scrolled.
LONG SettleVertical(const EngineContext& c, OldCaret* prior, bool shift, LONG newY, LONG height, bool down,
                    LONG passed) {
  EditState* s = c.state;
  const LONG before = KeepCaretInViewHorizontally(s);
  const bool outside = down ? newY + height > s->viewRect.bottom : newY < 0;
  LONG result = 1;
  if (before == s->horizontalOrigin) {
    if (outside) {
      if (down) ScrollAfterInsert(c, prior, passed, height, KeyState(shift));
      else ScrollAfterDelete(c, prior, height, KeyState(shift));
      return 0;
    }
    s->caretY = SHORT(newY);
    AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
    FollowSelection(c, prior, shift);
    return 1;
  }
  if (outside) {
    const LONG wanted = newY, lowest = s->viewRect.bottom - height;
    newY = down ? std::max<LONG>(0, passed < height ? lowest : std::min(newY - height, lowest)) : 0;
    SetViewTop(s, ViewTop(s) + wanted - newY);  // the view moves as the line was clamped
    result = 0;
  }
  s->caretY = SHORT(newY);
  if (shift) c.selection->secondColumn = s->caretColumn, c.selection->secondLine = s->caretLine;
  else DropSelection(s, c.selection);
  AddViewOffset(s, -(LONGLONG(s->caretY) - prior->y));
  if (s->stateFlags & kStateUpdates) {
    RepaintView(c.window, s, 0);
    ReportHorizontalScroll(c.window, s, before);
  }
  return result;
}

LONG CaretVertical(const EngineContext& c, OldCaret* prior, bool down) {
  EditState* s = c.state;
  CellPos start = CaretCell(s);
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
  LineRecord line = ReadLineUnlocked(c.document, c.heap, CaretCell(s));
  height = LineHeightOf(line);
  PlaceAtRememberedX(c);
  s->caretRunKind = 0;
  Recompute(c, !(s->stateFlags & kStateSelection));
  LONG newY = down ? s->caretY + passed : s->caretY - height;
  LONG result = SettleVertical(c, prior, shift, newY, height, down, passed);
  Finish(c);
  return result;
}

}  // namespace

LONG CaretDown(const EngineContext& ctx, OldCaret* prior) {
  return CaretVertical(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, prior, true);
}

LONG CaretUp(const EngineContext& ctx, OldCaret* prior) {
  return CaretVertical(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, prior, false);
}

}  // namespace richpane
