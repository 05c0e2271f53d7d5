#include "scrolling.h"

#include "caret.h"
#include "caret_format.h"
#include "cells.h"
#include "downward.h"
#include "layout_observer.h"
#include "selection.h"
#include "view.h"

#include <algorithm>

namespace richpane {

void UpdateVScrollBar(HWND window, EditState* s) {
  DWORD line = (s->modeFlags & kModeViewOnlyScrolling) ? s->viewOnlyTopLine : s->caretLine;
  DWORD position = s->lineCount < 2 ? 0 : line * 100 / (s->lineCount - 1);
  if (s->stateFlags & kStateOwnVerticalBar) {
    if (GetScrollPos(window, SB_VERT) != int(WORD(position))) SetScrollPos(window, SB_VERT, int(WORD(position)), TRUE);
  } else if (s->verticalScrollOwner) {
    LRESULT shown = NotifyParent(window, IWN_QUERYVSCROLLPOS, s);
    if (WORD(shown) != WORD(position)) NotifyParent(window, IWN_SETVSCROLLPOS, s, LONG_PTR(position));
  }
}

void UpdateHScrollBar(HWND window, EditState* s) {
  LONG position = s->horizontalOrigin;
  if (s->stateFlags & kStateOwnHorizontalBar) {
    if (GetScrollPos(window, SB_HORZ) != position) SetScrollPos(window, SB_HORZ, position, TRUE);
  } else if (s->horizontalScrollOwner) {
    LRESULT shown = NotifyParent(window, IWN_QUERYHSCROLLPOS, s);
    if (LONG(shown) != position) NotifyParent(window, IWN_SETHSCROLLPOS, s, position);
  }
}

void SetViewOnlyScroll(const EngineContext& ctx, BOOL on) {
  EditState* s = ctx.state;
  s->modeFlags = WORD(on ? s->modeFlags | kModeViewOnlyScrolling : s->modeFlags & ~kModeViewOnlyScrolling);
  if (on) {
    ComputeViewOnlyScroll(ctx);
  } else {
    RepaintView(ctx.window, s, 0);
    s->stateFlags =
        WORD(GetFocus() == ctx.window ? s->stateFlags | kStateCaretShown : s->stateFlags & ~kStateCaretShown);
    s->stateFlags |= kStateRecreateCaret;
    UpdateCaret(ctx);
  }
  UpdateVScrollBar(ctx.window, s);
}

namespace {

// The view's top line found by walking up from the caret line by the caret's y.
void PlaceViewTop(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LineStep step;
  LineStepByDistance(ctx, -s->caretY, &step, 0);
  s->viewOnlyTopBlock = step.block, s->viewOnlyTopOffset = step.offset;
  s->viewOnlyTopLine = DWORD(LONG(s->caretLine) + step.lines);
  s->topLinePart = WORD(step.remainder > 0 ? step.remainder : 0);
}

void AddToViewTop(EditState* s, LONGLONG delta) {
  LONGLONG v = LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow) + delta;
  s->viewTopLow = DWORD(v), s->viewTopHigh = DWORD(ULONGLONG(v) >> 32);
}

LONG CaretLineHeight(const EngineContext& ctx) {
  LineRecord line = ReadLine(ctx.document, ctx.heap, CellPos{ctx.state->caretLineBlock, ctx.state->caretLineOffset});
  ReleaseLockCaches(ctx.document, ctx.heap);
  return LONG(line.heightAbove) + line.heightBelow;
}

// The amount the content moves up after the caret stepped down past a line of height `passed`.
LONG DownAmount(EditState* s, const RECT& r, LONG y0, LONG passed, LONG h) {
  LONG b = s->viewRect.bottom, y = s->caretY, o;
  if (passed <= b && passed < h) {
    if (h > b) o = y + passed, s->caretY = 0;
    else o = h - (r.bottom - y0 - passed), s->caretY = SHORT(b - h);
  } else if (passed <= b) {
    if (y + h + passed < b) o = h, s->caretY = SHORT(y + passed - h);
    else o = h + y - b + passed, s->caretY = SHORT(std::max<LONG>(0, b - h));
  } else if (h <= b) {
    o = h + y - b + passed, s->caretY = SHORT(b - h);
  } else {
    o = passed;
  }
  return o;
}

// The amount the content moves down after the caret stepped up.
LONG UpAmount(const EngineContext& ctx, WORD kind, LONG h) {
  EditState* s = ctx.state;
  const bool viewOnly = s->modeFlags & kModeViewOnlyScrolling;
  LONG o;
  if (h > s->viewRect.bottom) {
    o = h - s->caretY;
    s->viewOnlyTopBlock = s->caretLineBlock, s->viewOnlyTopOffset = s->caretLineOffset;
    s->viewOnlyTopLine = s->caretLine;
    s->caretY = 0, s->topLinePart = 0;
  } else {
    o = h;
    if (s->caretY + h > s->viewRect.bottom) {
      // Entered where the line left stood, a taller line would reach below the view.
      o = s->viewRect.bottom - s->caretY;
      s->caretY = SHORT(s->viewRect.bottom - h);
    }
    if (viewOnly && s->topLinePart) o = s->topLinePart, s->caretY = 0, s->topLinePart = 0;
    else if (viewOnly) PlaceViewTop(ctx);
  }
  if (kind == kScrollUp) {
    LineStep step;
    LineStepByDistance(ctx, -(s->caretY + o), &step, 0);
    if (step.remainder < 0) {
      // The document's start comes into view: all that lay above the view moves in, and the
      // caret line lands where the document puts it (not always at the top).
      const LONG toTop = o - s->caretY;
      o = LONG(std::max<LONGLONG>(toTop, LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow)));
      s->caretY = SHORT(o - toTop), s->topLinePart = 0;
      s->viewTopLow = s->viewTopHigh = 0;
    } else {
      AddToViewTop(s, -o);
    }
  }
  return o;
}

// Moves the rectangle's content; the result is the band it uncovers (all of it when repainted).
RECT ScrollBits(HWND window, const RECT& r, LONG dx, LONG dy, bool repaintAll) {
  RECT band = r;
  if (repaintAll) return band;
  HDC dc = GetDC(window);
  ScrollDC(dc, dx, dy, &r, &r, nullptr, nullptr);
  ReleaseDC(window, dc);
  if (dy < 0) band.top = std::max(r.top, r.bottom + dy);
  if (dy > 0) band.bottom = std::min(r.bottom, r.top + dy);
  if (dx < 0) band.left = std::max(r.left, r.right + dx);
  if (dx > 0) band.right = std::min(r.right, r.left + dx);
  return band;
}

void InvalidateBand(HWND window, EditState* s, RECT band) {
  s->transientFlags |= kTransientScrolling;
  InvalidateLogicalRect(window, s, &band);
  s->transientFlags &= ~kTransientScrolling;
}

}  // namespace

void ComputeViewOnlyScroll(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!(s->modeFlags & kModeViewOnlyScrolling)) return;
  PlaceViewTop(ctx);
  s->viewOffsetLow = s->viewOffsetHigh = 0;
  AddViewOffset(s, -LONGLONG(s->caretY));
}

void ScrollToCaret(const EngineContext& ctx, const RECT* rect, LONG y0, WORD kind, LONG minimumStep, LONG distance) {
  EditState* s = ctx.state;
  if (!(s->stateFlags & kStateUpdates)) return;
  const bool frame = s->transientFlags & kTransientPictureSizing;
  HideCaret(ctx.window);
  const RECT r = rect ? *rect : s->viewRect;
  if (kind == kScrollRight || kind == kScrollLeft) {
    LONG step = std::max<LONG>(minimumStep, (r.right - r.left) / 3);
    if (kind == kScrollLeft) step = std::min(step, s->horizontalOrigin);
    LONG dx = kind == kScrollRight ? -step : step;
    s->horizontalOrigin -= dx;
    if (frame) OffsetRect(&s->pictureFrame, dx, 0);
    if (s->stateFlags & kStateFieldEditing) LayoutObservers().viewScrolled(s->fieldEditor, dx, 0);
    InvalidateBand(ctx.window, s, ScrollBits(ctx.window, r, dx, 0, false));
    NotifyParent(ctx.window, IWN_HSCROLLED, s, r.left, r.right, dx);
  } else {
    const LONG oldY = s->caretY, h = CaretLineHeight(ctx);
    const bool down = kind == kScrollDown || kind == kScrollDownNoTop;
    LONG dy;
    if (down) {
      LONG o = DownAmount(s, r, y0, distance, h);
      if (s->modeFlags & kModeViewOnlyScrolling) PlaceViewTop(ctx);
      if (kind == kScrollDown) AddToViewTop(s, o);
      dy = -o;
    } else {
      dy = UpAmount(ctx, kind, h);
    }
    AddViewOffset(s, -(LONGLONG(s->caretY) - oldY));
    bool repaintAll = (kind == kScrollDownNoTop || kind == kScrollUpNoTop) && s->backgroundBitmap;
    RECT band = ScrollBits(ctx.window, r, 0, dy, repaintAll);
    NotifyParent(ctx.window, IWN_VSCROLLED, s, r.top, r.bottom, dy);
    if (frame) OffsetRect(&s->pictureFrame, 0, dy);
    if (s->stateFlags & kStateFieldEditing) LayoutObservers().viewScrolled(s->fieldEditor, 0, dy);
    InvalidateBand(ctx.window, s, band);
  }
  if (s->modeFlags & kModeProtectedField) SeekCaretRunB(ctx);
  if (!frame) ShowCaret(ctx.window);
}

namespace {

// The caret line, which stood at window y `from`, is shown at `to` by a repaint: the view's top
// and offset follow, so that the view keeps standing where the lines are drawn.
void PlaceCaretLineWithoutScroll(EditState* s, LONG from, LONG to) {
  AddToViewTop(s, from - to);
  AddViewOffset(s, -(LONGLONG(to) - s->caretY));
  s->caretY = SHORT(to);
}

// With Shift the selection's moving end follows the caret and the band between is inverted.
void ExtendHighlight(const EngineContext& ctx, OldCaret* prior, LONG priorShift) {
  ctx.selection->secondLine = ctx.state->caretLine, ctx.selection->secondColumn = ctx.state->caretColumn;
  prior->y = SHORT(prior->y + priorShift);
  InvertSelectionRange(ctx, prior, nullptr, 5);
}

}  // namespace

void ScrollAfterInsert(const EngineContext& ctx, OldCaret* prior, LONG passed, LONG height, SHORT keyState) {
  EditState* s = ctx.state;
  const bool shift = keyState & SHORT(0x8000);
  if (!shift && (s->stateFlags & kStateSelection)) {
    const LONG top = s->caretY + passed;  // where the caret line stood before the view moved
    // Never below the view's bottom edge (the line passed may have reached beyond it); a line
    // taller than the view starts at its top.
    const LONG lowest = s->viewRect.bottom - height;
    PlaceCaretLineWithoutScroll(s, top, std::max<LONG>(0, passed < height ? lowest : std::min(top - height, lowest)));
    ComputeViewOnlyScroll(ctx);
    DropSelection(s, ctx.selection);
    RepaintView(ctx.window, s, 0);
    return;
  }
  // The y argument is where the caret stood: a line taller than the one passed moves up by what
  // of it lies below the view.
  ScrollToCaret(ctx, nullptr, s->caretY, kScrollDown, 0, passed);
  if (shift) ExtendHighlight(ctx, prior, -passed);
}

void ScrollAfterDelete(const EngineContext& ctx, OldCaret* prior, LONG height, SHORT keyState) {
  EditState* s = ctx.state;
  const bool shift = keyState & SHORT(0x8000);
  if (!shift && (s->stateFlags & kStateSelection)) {
    const LONG to = std::max<LONG>(0, std::min<LONG>(s->caretY, s->viewRect.bottom - height));
    PlaceCaretLineWithoutScroll(s, s->caretY - height, s->caretLine == 0 ? 0 : to);
    ComputeViewOnlyScroll(ctx);
    DropSelection(s, ctx.selection);
    RepaintView(ctx.window, s, 0);
    return;
  }
  ScrollToCaret(ctx, nullptr, 0, kScrollUp, 0, 0);
  if (shift) ExtendHighlight(ctx, prior, height);
}

}  // namespace richpane
