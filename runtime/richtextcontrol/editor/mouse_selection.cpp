// Clicks and drags: the caret follows the mouse and only the band of text that changed is
// inverted; the drag loop takes this window's mouse messages itself until the button goes up or
// the window loses the capture.
#include "mouse_selection.h"

#include "caret_format.h"
#include "cells.h"
#include "downward.h"
#include "editing.h"
#include "engine_window.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/scrolling.h"
#include "layout/sizing_frame.h"
#include "layout/view.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cwctype>

namespace richpane {

namespace {

CellPos CaretPos(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

// True only with the display-only flag set and the caret flag clear; with both set the mouse still
// places a caret.
bool NoCaret(const EditState* s) {
  return (s->modeFlags & (kModeDisplayOnly | kModeCaretWhenDisplayOnly)) == kModeDisplayOnly;
}

// The last column the caret may take on a line: its length, before the end mark on the last one.
WORD LastColumn(CellPos pos, const LineRecord& line) {
  // The test for a positive count keeps an empty last line at 0 instead of wrapping to 65535.
  return pos == kLastLine && line.charCount > 0 ? WORD(line.charCount - 1) : line.charCount;
}
WORD CaretLastColumn(const EngineContext& ctx) {
  return LastColumn(CaretPos(ctx.state), ReadLineUnlocked(ctx.document, ctx.heap, CaretPos(ctx.state)));
}

// Mouse messages carry device units while the caret and view are kept in logical ones, so points
// are converted before they are compared.
POINT ToLogical(HWND window, const EditState* s, POINT p) {
  HDC dc = GetDrawingDc(window, s);
  DPtoLP(dc, &p, 1);
  ReleaseDrawingDc(window, s, dc);
  return p;
}

// Taken before the caret moves: InvertSelectionRange needs the old place to find the band between
// it and the new one.
OldCaret Remember(const EditState* s) {
  return {s->caretColumn, s->caretX, s->caretLine, s->caretY, s->horizontalOrigin};
}

// The second end is the moving one; the first end stays as the anchor of the selection.
void SecondEndAtCaret(const EditState* s, Selection* selection) {
  selection->secondColumn = s->caretColumn;
  selection->secondLine = s->caretLine;
}

bool EmptySelection(const Selection* sel) {
  return sel->firstColumn == sel->secondColumn && sel->firstLine == sel->secondLine;
}

void DropShownSelection(const EngineContext& ctx) {
  EditState* s = ctx.state;
  s->selectionMode = 0;
  DropSelection(s, ctx.selection);
  RepaintView(ctx.window, s, 0);
}

LONG LineHeight(const LineRecord& line) { return line.heightAbove + line.heightBelow; }

// The caret onto the line a walk reached, its top at `y`.
void CaretToStep(const EngineContext& ctx, const LineStep& step, LONG lines, LONG y) {
  EditState* s = ctx.state;
  // The cell is set first, since the height below is read through CaretPos. `lines` is passed
  // apart from the step because walks up and down count differently.
  s->caretLineBlock = step.block, s->caretLineOffset = step.offset;
  s->caretLine = DWORD(LONG(s->caretLine) + lines);
  s->caretPage = WORD(s->caretPage + step.pages);
  s->caretY = SHORT(y);
  s->caretHeight = WORD(LineHeight(ReadLineUnlocked(ctx.document, ctx.heap, CaretPos(s))));
}

// Lines reached by a walk down count the caret line as 1.
LONG LinesDown(const LineStep& step) { return step.lines - 1; }

// Letters, digits, '_' and '\'' make up a word.
bool InWord(WCHAR c) { return std::iswalnum(wint_t(c)) || c == u'_' || c == u'\''; }

// Returns 0 when the caret is at the line's usable end, there is no text or nothing is found
// around it. In "don't stop" column 2 gives 0 to 5, or 0 to 6 with the blank. Column 5, just
// behind the word, gives the same.
int SelectWord(const EngineContext& ctx, bool withBlank) {
  EditState* s = ctx.state;
  const CellPos pos = CaretPos(s);
  const LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  const WORD last = LastColumn(pos, line), column = s->caretColumn;
  if (column >= last || !line.text) return 0;
  const auto* text = static_cast<const WCHAR*>(TextHeapLock(ctx.heap, line.text));
  if (!text) return 0;
  WORD start = column, end = column;
  while (start > 0 && InWord(text[start - 1])) --start;
  while (end < last && InWord(text[end])) ++end;
  if (withBlank && end < last && text[end] == u' ') ++end;
  TextHeapUnlock(ctx.heap, line.text);
  if (end <= start) return 0;

  // Read before the flag is set below, as it decides later whether an old highlight has to be
  // painted away.
  const bool hadSelection = s->stateFlags & kStateSelection;
  s->caretColumn = end;
  s->caretX = CaretColumnToX(ctx);
  const LONG before = KeepCaretInViewHorizontally(s);
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine, pos.block,
                    pos.offset, 1, 0);
  ctx.selection->firstColumn = start, ctx.selection->firstLine = s->caretLine;
  SecondEndAtCaret(s, ctx.selection);
  // Clearing the column-block bit makes this a running selection even if the last one was a block.
  s->stateFlags = WORD((s->stateFlags | kStateSelection) & ~kStateColumnBlock);
  // With updates off the selection and caret are already complete in the state; only the drawing
  // is left out.
  if (!(s->stateFlags & kStateUpdates)) return 1;
  const bool moved = s->horizontalOrigin != before;
  if (moved) ReportHorizontalScroll(ctx.window, s, before);
  // After a scroll, or with an older selection on screen, inverting the word alone would leave
  // wrong highlights, so the whole view is repainted.
  if (moved || hadSelection) {
    RepaintView(ctx.window, s, 0);
  } else {
    OldCaret wordStart{start, 0, s->caretLine, s->caretY, s->horizontalOrigin};
    // CaretColumnToX works on the caret's own column, so the column is lent to the word's start
    // for one call and put back before the inversion.
    s->caretColumn = start;
    wordStart.x = CaretColumnToX(ctx);
    s->caretColumn = end;
    InvertSelectionRange(ctx, &wordStart, nullptr, 5);
    UpdateCaret(ctx);
  }
  ShowCaretPosition(ctx.window, s);
  UpdateVScrollBar(ctx.window, s);
  return 1;
}

// Selecting beyond the left or right edge: the caret to the edge column and the view scrolled.
void ScrollAtEdge(const EngineContext& ctx, OldCaret* old, const PageMetrics* m, bool right) {
  EditState* s = ctx.state;
  const WORD column = s->caretColumn;
  int mode = 0;
  // The x given is the view's edge, not the mouse's, so the selection advances by what is visible
  // before scrolling on.
  XToColumn(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m}, TRUE, right ? s->viewRect.right : 0,
            &mode);
  SecondEndAtCaret(s, ctx.selection);
  // Inverted before the scroll, while the old and new x still refer to the same origin.
  InvertSelectionRange(ctx, old, m, right ? 2 : 3);
  const LONG origin = s->horizontalOrigin;
  if (!right) ScrollToCaret(ctx, nullptr, s->caretY, kScrollLeft, s->caretX, 0);
  else if (s->caretColumn != column)
    ScrollToCaret(ctx, nullptr, s->caretY, kScrollRight, s->caretX - s->viewRect.right, 0);
  // The caret keeps its place in the text: when the origin goes from 100 to 140, an x of 600
  // becomes 560. `old` then takes the same x and origin.
  s->caretX -= s->horizontalOrigin - origin;
  old->x = s->caretX;
  old->origin = s->horizontalOrigin;
  UpdateHScrollBar(ctx.window, s);
}

// Picture sizing: the dragged handle moves the frame's edges, opposite edges 6 pixels apart.
void DragFrame(HWND window, EditState* s, POINT p) {
  static POINT lastMouse;  // library-wide, as the move handle needs it
  HDC dc = GetDrawingDc(window, s);
  // Drawing the XOR frame a second time removes it, so this call erases the old frame and the one
  // at the end draws the new one. The rectangle must not change before this call.
  XorPictureFrame(dc, s);
  p.x += s->grabOffsetX, p.y += s->grabOffsetY;
  RECT& f = s->pictureFrame;
  // The limit is taken from the opposite edge, so the frame cannot turn inside out: with the
  // bottom at 200 and the mouse at 198 the top stops at 194.
  auto top = [&] { f.top = std::min(p.y, f.bottom - 6); };
  auto bottom = [&] { f.bottom = std::max(p.y, f.top + 6); };
  auto rightEdge = [&] { f.right = std::max(p.x, f.left + 6); };
  auto left = [&] { f.left = std::min(p.x, f.right - 6); };
  switch (s->sizingHandle) {
    case 1: top(); break;
    case 2: rightEdge(); break;
    case 3: bottom(); break;
    case 4: left(); break;
    case 5: top(), rightEdge(); break;
    case 6: bottom(), rightEdge(); break;
    case 7: bottom(), left(); break;
    case 8: top(), left(); break;
    // Handle 9 moves the whole frame by the distance since the last call, which is why lastMouse
    // is stored for the other handles too.
    case 9: OffsetRect(&f, p.x - lastMouse.x, p.y - lastMouse.y); break;
  }
  lastMouse = p;
  XorPictureFrame(dc, s);
  ReleaseDrawingDc(window, s, dc);
}

// Picture sizing ends: the class cursor back, the frame's area repainted.
void LeavePictureSizing(HWND window, EditState* s) {
  s->caretRunKind = kRunText;
  // The cursor belongs to the window class and not to this window, so a changed one would show in
  // other windows of the class until it is put back.
  if (s->savedClassCursor) SetClassLongPtrW(window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
  s->transientFlags &= ~kTransientPictureSizing;
  InvalidateLogicalRect(window, s, &s->pictureFrame);
}

// True when the click ends in the picture frame.
bool ClickOnFrame(const EngineContext& ctx, POINT p) {
  EditState* s = ctx.state;
  const bool inside = PictureFrame::Contains(s, p);
  if (inside && UpdatePictureFrame(ctx)) {
    LONG dx = 0, dy = 0;
    s->sizingHandle = PictureFrame::HitTestHandle(s, p, &dx, &dy);
    s->grabOffsetX = dx, s->grabOffsetY = dy;
    if (s->sizingHandle >= 1 && s->sizingHandle <= 9) {
      HDC dc = GetDrawingDc(ctx.window, s);
      XorPictureFrame(dc, s);
      ReleaseDrawingDc(ctx.window, s, dc);
    }
    return true;
  }
  LeavePictureSizing(ctx.window, s);
  return inside;
}

// A click on an embedded window object goes on to its window, relative to the caret.
void ClickIntoWindowObject(const EngineContext& ctx, POINT p) {
  EditState* s = ctx.state;
  UpdateWindow(ctx.window);
  SeekCaretRunAndFlush(ctx);
  WORD start = 0;
  CellPos run{};
  if (!FindRunAtPosition(ctx.document, ctx.heap, CaretPos(s), s->caretColumn, &start, &run)) return;
  const RunRecord record = ReadRunUnlocked(ctx.document, ctx.heap, run);
  const auto* object = record.kind == kRunWindowObject && record.Object()
                           ? static_cast<const ObjectRecord*>(TextHeapLock(ctx.heap, record.Object()))
                           : nullptr;
  if (!object) return;
  // The handle is copied out and the object unlocked before the message is sent, so no heap lock
  // is held while the child's code runs.
  HWND child = HWND(object->Handle());
  TextHeapUnlock(ctx.heap, record.Object());
  // A click at (130, 60) with the caret at (100, 50) reaches the child as (30, 10).
  if (child) SendMessageW(child, WM_LBUTTONDOWN, 0, MAKELPARAM(p.x - s->caretX, p.y - s->caretY));
  SeekCaretRun(ctx);
}

// GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is
// VK_RBUTTON. A negative result means it is down now.
bool PrimaryButtonDown() { return GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0; }

}  // namespace

// Sets the caret's column and x on its present line; nonzero means the column lies before the last
// usable one. Mode 5 is a normal hit and 6 one pulled back: on a last line of 8 characters column
// 8 becomes 7.
int XToColumn(const EngineContext& ctx, BOOL selecting, LONG x, int* mode) {
  EditState* s = ctx.state;
  const CellPos pos = CaretPos(s);
  WORD last;
  {
    // The inner block ends the line's lock before UpdateCaretFormat runs; `last` is declared
    // outside because the return value needs it.
    LockedLine locked(ctx, pos, ctx.metrics);
    last = LastColumn(pos, locked.line());
    ColumnHit hit = ColumnAtX(locked.at(), pos, x, selecting && locked.line().lineKind == kRunInRange);
    s->caretColumn = hit.column;
    s->caretX = hit.columnX;
    *mode = 5;
    if (s->caretColumn > last) {
      s->caretColumn = last;
      s->caretX = ColumnToX(locked.at(), pos, last);
      *mode = 6;
    }
  }
  UpdateCaretFormat(ctx, s->caretLine, pos.block, pos.offset, 1, 0);
  return s->caretColumn < last;
}

// The result tells the caller what is left to draw. With 1, 2 and 3 the view was scrolled or its
// edge handled and the band is already inverted; with 5 and 6 the caller has to invert it.
int CaretToPoint(const EngineContext& ctx, OldCaret* old, const PageMetrics* m, BOOL selecting, POINT p) {
  EditState* s = ctx.state;
  const LONG width = s->viewRect.right;
  const bool left = p.x<0, right = p.x> width;
  p.x = std::clamp<LONG>(p.x, 0, width);
  // Left of the view there must be something scrolled off, and on the right the caret must not
  // have reached the edge yet; otherwise the clamped x is handled like a point inside.
  if (selecting && ((left && s->horizontalOrigin > 0) || (right && s->caretX < width))) {
    ScrollAtEdge(ctx, old, m, right);
    return right ? 2 : 3;
  }
  int mode = 0;
  LineStep step;
  if (selecting && p.y < 0 && s->caretLine > 0) {
    // The walk goes up to the view's top. With the caret at y 40 the distance is -40; at y 0 it is
    // -1, which is just enough to enter the line above.
    LineStepByDistance(ctx, -(s->caretY + (s->caretY == 0)), &step, 0);
    CaretToStep(ctx, step, step.lines, 0);
    XToColumn(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m}, selecting, p.x, &mode);
    SecondEndAtCaret(s, ctx.selection);
    InvertSelectionRange(ctx, old, m, 1);
    ScrollToCaret(ctx, nullptr, 0, kScrollUp, 0, 0);
    return 1;
  }
  if (selecting && p.y > s->viewRect.bottom && s->caretLine + 1 < s->lineCount) {
    const LONG distance = s->viewRect.bottom - s->caretY;
    LineStepByDistance(ctx, distance, &step, 0);
    const LONG passed =
        distance + step.remainder - LineHeight(ReadLineUnlocked(ctx.document, ctx.heap, {step.block, step.offset}));
    const SHORT y = s->caretY;
    CaretToStep(ctx, step, LinesDown(step), y);
    XToColumn(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m}, selecting, p.x, &mode);
    SecondEndAtCaret(s, ctx.selection);
    ScrollToCaret(ctx, nullptr, 0, kScrollDown, 0, passed);
    InvertSelectionRange(ctx, old, m, 1);
    return 1;
  }
  const LONG distance = p.y - s->caretY;
  LineStepByDistance(ctx, distance, &step, 0);
  if (distance <= 0) {
    // Going up, the remainder is the part of the line above the point. From y 100 to a point at 70
    // with a remainder of 10, the line's top is 100 - (10 + 30) = 60.
    CaretToStep(ctx, step, step.lines, s->caretY - (step.remainder - distance));
  } else {
    LONG h = LineHeight(ReadLineUnlocked(ctx.document, ctx.heap, {step.block, step.offset}));
    // Going down, the remainder is the part below the point: for a point at 130, a remainder of 8
    // and a height of 20, the top is 118.
    CaretToStep(ctx, step, LinesDown(step), p.y + step.remainder - h);
  }
  XToColumn(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m}, selecting, p.x, &mode);
  return mode;
}

void OnLButtonDown(const EngineContext& ctx, POINT point) {
  EditState* s = ctx.state;
  if (s->previewWindow || NoCaret(s) || (s->modeFlags & kModeButtonDown)) return;
  POINT p = ToLogical(ctx.window, s, point);
  // Comes before focus, capture and flags are touched: when the field edit cannot be committed,
  // the click is dropped with no state to undo.
  if (!CommitFieldEdit(ctx, s->displayFlags & kDisplayWrap)) return;
  SetFocus(ctx.window);
  SetCapture(ctx.window);
  // This flag, with the double-click flag clear, is what later lets TrackMouseSelection enter its
  // drag loop.
  s->modeFlags = WORD((s->modeFlags & ~kModeDoubleClick) | kModeButtonDown);
  if ((s->transientFlags & kTransientPictureSizing) && ClickOnFrame(ctx, p)) return;

  const bool shift = GetKeyState(VK_SHIFT) < 0;
  if (shift) {
    // The caret may stand beyond the line's text; it is pulled back first so that the anchor and
    // the inverted band start at a real column.
    if (s->caretColumn > CaretLastColumn(ctx)) {
      s->caretColumn = CaretLastColumn(ctx);
      s->caretX = CaretColumnToX(ctx);
    }
    // An existing selection keeps its anchor and only its second end moves; otherwise the anchor
    // is the caret's place before the click.
    if (!(s->stateFlags & kStateSelection)) {
      ctx.selection->firstColumn = s->caretColumn, ctx.selection->firstLine = s->caretLine;
      s->stateFlags |= kStateSelection;
    }
  } else if (s->stateFlags & kStateSelection) {
    DropShownSelection(ctx);
  }
  OldCaret old = Remember(s);
  int mode = CaretToPoint(ctx, &old, ctx.metrics, shift, p);
  // Modes 1 to 3 were inverted inside CaretToPoint; inverting again would take the highlight off.
  if (shift && (mode == 5 || mode == 6)) InvertSelectionRange(ctx, &old, ctx.metrics, mode);
  SecondEndAtCaret(s, ctx.selection);
  // Without Shift both ends meet at the caret: an empty selection that serves as the anchor if a
  // drag follows.
  if (!shift) ctx.selection->firstColumn = s->caretColumn, ctx.selection->firstLine = s->caretLine;
  if (s->caretRunKind == kRunWindowObject) ClickIntoWindowObject(ctx, p);
  else if (!(s->transientFlags & kTransientPictureSizing)) UpdateCaret(ctx);
  ShowCaretPosition(ctx.window, s);
  UpdateVScrollBar(ctx.window, s);
}

void TrackMouseSelection(const EngineContext& ctx, WPARAM keyState, POINT point) {
  EditState* s = ctx.state;
  if (NoCaret(s)) return;
  POINT p = ToLogical(ctx.window, s, point);
  if (s->transientFlags & kTransientPictureSizing) {
    LONG dx = 0, dy = 0;
    // With no button down only the handle under the mouse is noted; with one held the handle stays
    // fixed and the frame follows.
    if (!(keyState & (MK_LBUTTON | MK_RBUTTON))) s->sizingHandle = PictureFrame::HitTestHandle(s, p, &dx, &dy);
    else if (s->sizingHandle >= 1 && s->sizingHandle <= 9) DragFrame(ctx.window, s, p);
    return;
  }
  // The button's present state is asked as well, since a move message may be handled after the
  // button has already gone up.
  if ((s->stateFlags & kStateFieldEditing) ||
      (s->modeFlags & (kModeButtonDown | kModeDoubleClick)) != kModeButtonDown || !PrimaryButtonDown())
    return;
  // Kept to tell, after the host has been notified, whether the window still has the same engine
  // data.
  const HGLOBAL block = HGLOBAL(GetWindowLongPtrW(ctx.window, 0));
  s->stateFlags |= kStateDeferred;
  MSG up{};
  bool moved = true;
  for (;;) {
    s->stateFlags |= kStateSelection;
    if (EmptySelection(ctx.selection) && s->caretColumn > CaretLastColumn(ctx)) {
      s->caretColumn = CaretLastColumn(ctx);
      ctx.selection->firstColumn = ctx.selection->secondColumn = s->caretColumn;
    }
    OldCaret old = Remember(s);
    // A caret x beyond the line's text is cut to the line's right end, so the band does not start
    // in empty space.
    old.x = std::min(s->caretX, LineRightEnd(ctx, CaretPos(s)));
    SetCursor(SetCursorForMode(ctx.window, s, p));
    int mode = CaretToPoint(ctx, &old, ctx.metrics, TRUE, p);
    // With the mouse at rest and neither x nor origin changed there is no band, and inverting is
    // skipped. The modes below 5 have done it themselves.
    if ((moved || old.origin != s->horizontalOrigin || old.x != s->caretX) && mode >= 5)
      InvertSelectionRange(ctx, &old, ctx.metrics, mode);
    SecondEndAtCaret(s, ctx.selection);
    UpdateCaret(ctx);
    ShowCaretPosition(ctx.window, s);
    if (s->caretLine != old.line) UpdateVScrollBar(ctx.window, s);

    // The capture lost (the up message then goes elsewhere) ends the drag as a release would.
    if (GetCapture() != ctx.window) break;
    MSG msg;
    // Does not wait: without a message the loop runs again with the same point, which keeps the
    // view scrolling while the mouse rests outside it. Other mouse messages in this range are
    // removed and dropped.
    moved = PeekMessageW(&msg, ctx.window, WM_MOUSEMOVE, WM_MOUSEHWHEEL, PM_REMOVE);
    if (moved && msg.message == WM_LBUTTONUP) {
      up = msg;
      break;
    }
    if (moved && msg.message == WM_MOUSEMOVE) {
      // The casts to SHORT keep the sign: a mouse 10 pixels left of the window arrives as 65526
      // and must become -10.
      p = ToLogical(ctx.window, s, POINT{SHORT(LOWORD(msg.lParam)), SHORT(HIWORD(msg.lParam))});
      NotifyParent(ctx.window, IWN_MOUSEMOVE, s, LONG_PTR(msg.wParam), LONG_PTR(msg.lParam));
    }
  }
  // A press and release on one spot leaves both ends equal, so no selection remains.
  if (EmptySelection(ctx.selection)) DropSelection(s, ctx.selection);
  // After a lost capture `up` is still zeroed, so the host is notified with 0 for both values.
  NotifyParent(ctx.window, IWN_LBUTTONUP, s, LONG_PTR(up.wParam), LONG_PTR(up.lParam));
  // The host may destroy the window or replace its data during the notification; `s` could then be
  // gone, so nothing after this test may run.
  if (HGLOBAL(GetWindowLongPtrW(ctx.window, 0)) != block) return;
  ReleaseCapture();
  s->modeFlags &= ~kModeButtonDown;
  // Cleared before the flush, so that notifications held back during the drag can go out.
  s->stateFlags &= ~kStateDeferred;
  FlushDeferredNotifications(ctx);
}

int SelectWordAndBlank(const EngineContext& ctx) { return SelectWord(ctx, true); }

int SelectWordOnly(const EngineContext& ctx) { return SelectWord(ctx, false); }

}  // namespace richpane
