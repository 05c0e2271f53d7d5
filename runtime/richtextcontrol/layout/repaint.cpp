/*
 * Repaints lines directly on a device context after an edit, in one of four ways chosen by the
 * mode. ScrollAndRepaintRange settles the DC, the page metrics and the background, gathers them in
 * a Repaint and passes it to the routine for that mode. These walk the line chain and draw through
 * Repaint; two of them also scroll the view, and the scroll-up mode updates the stored caret and
 * view positions itself.
 */
#include "repaint.h"

#include "cells.h"
#include "devices.h"
#include "downward.h"
#include "paint.h"
#include "text_output.h"
#include "view.h"

#include <algorithm>

namespace richpane {

namespace {

struct Repaint {
  PaintContext c;
  HDC dc;
  RECT area;
  HBRUSH brush;
  COLORREF colour;

  LineRecord Line(CellPos pos) const {
    LineRecord line = ReadLine(c.document, c.heap, pos);
    ReleaseLockCaches(c.document, c.heap);
    return line;
  }
  LONG Height(const LineRecord& line) const {
    // Lines that take no space count as 0 high, so the lines after them close up.
    return TakesSpace(c.state, line) ? LONG(line.heightAbove) + line.heightBelow : 0;
  }
  void Draw(CellPos pos, LONG y, DWORD number, LONG left, LONG bottom) const {
    RECT rect{left, y, area.right, bottom};
    DrawLine(c, dc, rect, pos, y, number, brush, colour);
  }
  void Draw(CellPos pos, LONG y, DWORD number, LONG left) const { Draw(pos, y, number, left, y + Height(Line(pos))); }
};

// Modes -1 and -2: the line, and in -2 every following one down to the area's bottom.
void RepaintDown(const Repaint& r, CellPos pos, LONG y, LONG x, DWORD number, bool toBottom) {
  while (y < r.area.bottom) {
    LineRecord line = r.Line(pos);
    // An x beyond the right edge skips only the first line, as x is 0 for those that follow.
    if (x <= r.area.right) r.Draw(pos, y, number, r.area.left);
    if (pos == kLastLine) {
      if (toBottom) FillBackground(r.c, r.dc, {r.area.left, y + r.Height(line), r.area.right, r.area.bottom}, r.brush);
      return;
    }
    if (!toBottom) return;
    y += r.Height(line);
    pos = line.Next();
    ++number;
    x = 0;
  }
}

// Mode -3: the one or two lines above the new caret line, each ending where the next begins (the
// rectangle kept inside the window), then the view scrolled to the caret.
void RepaintAboveCaret(const Repaint& r, LONG y) {
  EditState* s = r.c.state;
  LONG left = std::max<LONG>(r.area.left, 0);
  // The line before `pos` drawn so that it ends at `bottom`; its height.
  auto drawEndingAt = [&](CellPos pos, LONG bottom, DWORD number, CellPos* drawn) {
    *drawn = r.Line(pos).Previous();
    LONG height = r.Height(r.Line(*drawn));
    // Only the rectangle is cut at the window's top, not the line's own position: bottom 12 and
    // height 20 give a rectangle from 0 and a line at -8.
    RECT rect{left, std::max<LONG>(bottom - height, 0), r.area.right, bottom};
    DrawLine(r.c, r.dc, rect, *drawn, bottom - height, number, r.brush, r.colour);
    return height;
  };
  if (y > 0 && s->caretLine > 0) {
    CellPos first{}, second{};
    LONG height = drawEndingAt(CellPos{s->caretLineBlock, s->caretLineOffset}, y, s->caretLine - 1, &first);
    // The second line above is drawn only if the first one left room over it.
    if (y > height && s->caretLine > 1) {
      drawEndingAt(first, y - height, s->caretLine - 2, &second);
      y -= height;
    }
  }
  ScrollToCaret(EngineContext{r.c.window, r.c.document, s, r.c.heap, r.c.selection}, &r.area, y, kScrollUpNoTop, 0, 0);
}

// Mode -4: P (the given line's predecessor) at y, the area scrolled up, the given line drawn
// at its new place.
void RepaintScrollingUp(const Repaint& r, CellPos given, LONG y, DWORD number) {
  EditState* s = r.c.state;
  LineRecord lineL = r.Line(given);
  CellPos previous = lineL.Previous();
  LONG hP = r.Height(r.Line(previous)), hL = r.Height(lineL), c = s->caretY, b = s->viewRect.bottom;
  LONG left = std::max<LONG>(r.area.left, 0);
  r.Draw(previous, y, number, left);
  bool overflow = hP + c > b;
  LONG scroll = overflow ? c + hP + hL - b : hL, shift = overflow ? b - c - hL : hP - hL;
  RECT uncovered{};
  ScrollDC(r.dc, 0, -scroll, &r.area, &r.area, nullptr, &uncovered);
  NotifyParent(r.c.window, IWN_VSCROLLED, s, r.area.top, y, -scroll);
  // The parent's handler may have ended the window, so its engine slot is checked before the state
  // is used again.
  if (!GetWindowLongPtrW(r.c.window, 0)) return;
  LONG lineY = y;
  if (hL < hP) {
    s->caretY = SHORT(s->caretY + shift);
    LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow) - shift;
    s->viewOffsetLow = DWORD(offset);
    s->viewOffsetHigh = DWORD(ULONGLONG(offset) >> 32);
    lineY = y + shift;
  }
  r.Draw(given, lineY, number + 1, left);
  // The stored view top follows the pixels by the same distance, keeping later painting in step
  // with the scrolled picture.
  LONGLONG top = LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow) + scroll;
  s->viewTopLow = DWORD(top);
  s->viewTopHigh = DWORD(ULONGLONG(top) >> 32);
  InvalidateLogicalRect(r.c.window, s, &uncovered);
  LONG bottomL = lineY + hL;
  // With a background bitmap the line below is drawn at once, down to the bottom of the view.
  if (s->backgroundBitmap && bottomL < s->viewRect.bottom && given != kLastLine)
    r.Draw(lineL.Next(), bottomL, number + 2, left, s->viewRect.bottom);
}

}  // namespace

void ScrollAndRepaintRange(const EngineContext& ctx, const RECT* area, WORD lineBlock, WORD lineCell, LONG y, LONG x,
                           DWORD number, SHORT mode) {
  EditState* s = ctx.state;
  const PageMetrics* page = ctx.metrics;
  // While RefreshAfterEdit or BeginBufferedRedraw has updates paused, nothing is drawn.
  if (!(s->stateFlags & kStateUpdates)) return;
  HideCaret(ctx.window);
  // Only a DC fetched here is released; the fixed and the supplied one belong to others.
  bool own = !(s->windowFlags & kWindowFixedDc) && !s->suppliedPaintDc;
  HDC dc = (s->windowFlags & kWindowFixedDc) ? s->fixedPaintDc
           : s->suppliedPaintDc              ? s->suppliedPaintDc
                                             : GetDC(ctx.window);
  // `page` may point into this record, so it has to live until the drawing is done.
  PageMetricsRecord metrics{};
  if (!page) {
    GetPageMetrics(s->deviceIndex, &metrics);
    page = &metrics.metrics;
  }
  Repaint r{{ctx.window, ctx.document, s, ctx.heap, ctx.selection, page}, dc, area ? *area : s->viewRect, nullptr, 0};
  GetBackgroundBrush(ctx.window, dc, s, &r.brush, &r.colour);
  CellPos line{lineBlock, lineCell};
  if (mode == kRepaintLine || mode == kRepaintToBottom) RepaintDown(r, line, y, x, number, mode == kRepaintToBottom);
  else if (mode == kRepaintAboveCaret) RepaintAboveCaret(r, y);
  else if (mode == kRepaintScrollUp) RepaintScrollingUp(r, line, y, number);
  if (own) ReleaseDC(ctx.window, dc);
  if (!(s->transientFlags & kTransientPictureSizing)) ShowCaret(ctx.window);
}

void DrawXorFrame(HDC dc, const XorBar& bar) {
  HGDIOBJ previous = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  // `right` is inclusive, hence the + 1: left 10 and right 19 make a bar 10 wide.
  PatBlt(dc, bar.left, bar.top, bar.right - bar.left + 1, bar.height, PATINVERT);
  SelectObject(dc, previous);
}

}  // namespace richpane
