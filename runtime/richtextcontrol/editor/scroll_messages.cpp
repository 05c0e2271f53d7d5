// The scroll bars' codes: the caret follows the bar, or in view-only scrolling only the view
// moves; while the vertical thumb is dragged a tip beside the bar shows its percentage.
#include "keys.h"

#include "downward.h"

#include "caret_format.h"
#include "cells.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/scrolling.h"
#include "layout/view.h"

#include <algorithm>

namespace richpane {

namespace {

// The most pixels one arrow step moves the view. Taller lines are passed in several steps, with
// topLinePart holding how far the top line is already hidden.
constexpr LONG kViewOnlyStep = 32;

// Where the tip of one kind of scrolling stands (window pixels).
struct ScrollTipRecord {
  // drawnY is where the face was last put on the screen, which tells ShowScrollTip what to restore
  // when y has changed.
  SHORT height, width, x, y, xCopy, drawnY;
};
// Size and position are kept here between tracking messages, while the bitmaps belong to the
// EditState.
ScrollTipRecord caretTip, viewOnlyTip;

CellPos TopLine(const EditState* s) { return {s->viewOnlyTopBlock, s->viewOnlyTopOffset}; }
void SetTopLine(EditState* s, CellPos p) { s->viewOnlyTopBlock = p.block, s->viewOnlyTopOffset = p.offset; }
bool FrameShown(const EditState* s) { return s->transientFlags & kTransientPictureSizing; }
LONG ViewportY(const EditState* s) { return -s->viewRect.top; }
DWORD LineAtPosition(const EditState* s, WORD position) {
  return s->lineCount ? DWORD(ULONGLONG(position) * (s->lineCount - 1) / 100) : 0;
}
UINT Percent(const EditState* s, DWORD line) {
  return s->lineCount ? UINT((ULONGLONG(line) + 1) * 100 / s->lineCount) : 100;
}

void DrawTipFace(HDC dc, const ScrollTipRecord& tip) {
  RECT r{0, 0, tip.width, tip.height};
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)),
       shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, light);
  // Two nested outlines inside the black frame, light at the left and top, shadow at the right and
  // bottom. LineTo leaves out its end point, so the end coordinates lie one pixel beyond the last
  // pixel wanted.
  for (int i = 1; i <= 2; ++i) {
    MoveToEx(dc, i, tip.height - 1 - i, nullptr);
    LineTo(dc, i, i);
    LineTo(dc, tip.width - i, i);
  }
  SelectObject(dc, shadow);
  for (int i = 1; i <= 2; ++i) {
    MoveToEx(dc, i, tip.height - 1 - i, nullptr);
    LineTo(dc, tip.width - 1 - i, tip.height - 1 - i);
    LineTo(dc, tip.width - 1 - i, i - 1);
  }
  // The pens must be out of the DC before they are deleted.
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(shadow);
}

// Copies between the window and a bitmap: `toWindow` restores, else the screen is saved.
void CopyStrip(HWND window, HBITMAP bitmap, RECT part, POINT at, bool toWindow) {
  // `part` is in bitmap coordinates and `at` is the matching corner in the window, whichever way
  // the copy goes.
  HDC dc = GetDC(window), memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  LONG w = part.right - part.left, h = part.bottom - part.top;
  if (toWindow) BitBlt(dc, at.x, at.y, w, h, memory, part.left, part.top, SRCCOPY);
  else BitBlt(memory, part.left, part.top, w, h, dc, at.x, at.y, SRCCOPY);
  // A bitmap can be selected into only one DC at a time, so it is released here for the next user.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, dc);
}

// The same as viewRect.bottom - viewRect.top, the whole height over which the tip may travel.
LONG StripHeight(const EditState* s) { return ViewportY(s) + s->viewRect.bottom; }

// Creates the tip's two bitmaps, the face and the saved background. The record's size, x and y
// must be set before; HideScrollTip deletes the bitmaps.
void MoveScrollTip(HWND window, EditState* s, ScrollTipRecord* tip) {
  HDC dc = GetDC(window);
  s->scrollTipFace = CreateCompatibleBitmap(dc, tip->width, tip->height);
  s->scrollTipBackground = CreateCompatibleBitmap(dc, tip->width, StripHeight(s));
  ReleaseDC(window, dc);
  if (!s->scrollTipFace || !s->scrollTipBackground) return;
  // The full strip is saved once, before the tip is first drawn, so any later position can be
  // restored from it. This holds only while the content under the tip stays still.
  CopyStrip(window, s->scrollTipBackground, RECT{0, 0, tip->width, StripHeight(s)}, POINT{tip->x, 0}, false);
  dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, s->scrollTipFace);
  DrawTipFace(memory, *tip);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  tip->drawnY = tip->y;
}

void ShowScrollTip(HWND window, EditState* s, ScrollTipRecord* tip, UINT percent) {
  if (!s->scrollTipFace || !s->scrollTipBackground) return;
  // Only the span covered by the old and new places is restored: a tip 50 high going from 100 to
  // 130 restores 100 to 180. Bitmap rows equal window rows, so `from` serves for both.
  LONG from = std::min(tip->drawnY, tip->y), to = std::max(tip->drawnY, tip->y) + tip->height;
  CopyStrip(window, s->scrollTipBackground, RECT{0, from, tip->width, to}, POINT{tip->x, from}, true);
  tip->drawnY = tip->y;
  HDC dc = GetDC(window), memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, s->scrollTipFace);
  // Three pixels are left at each side, one for the black frame and two for the bevel. Filling the
  // inside removes the previous number.
  RECT inside{3, 3, tip->width - 3, tip->height - 3};
  FillRect(memory, &inside, GetSysColorBrush(COLOR_BTNFACE));
  // Ten digits, a space, the percent sign and the terminator need 13 characters at most.
  WCHAR text[16];
  int n = wsprintfW(text, u"%u %%", percent);
  SIZE zero{};
  GetTextExtentPoint32W(memory, u"0", 1, &zero);
  SetTextAlign(memory, TA_CENTER);
  SetBkMode(memory, TRANSPARENT);
  TextOutW(memory, tip->width / 2, tip->height / 2 - zero.cy / 2, text, n);
  BitBlt(dc, tip->x, tip->y, tip->width, tip->height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, dc);
}

// May be called when no tip is up, as each bitmap is tested first. A null face also tells the next
// tracking message to set the tip up again.
void HideScrollTip(HWND window, EditState* s, ScrollTipRecord* tip) {
  if (s->scrollTipFace) DeleteObject(s->scrollTipFace);
  s->scrollTipFace = nullptr;
  if (!s->scrollTipBackground) return;
  CopyStrip(window, s->scrollTipBackground, RECT{0, 0, tip->width, StripHeight(s)}, POINT{tip->x, 0}, true);
  DeleteObject(s->scrollTipBackground);
  s->scrollTipBackground = nullptr;
}

// The tip beside the bar, set up at the first tracking message.
void SetUpTip(HWND window, EditState* s, ScrollTipRecord* tip) {
  tip->height = SHORT(2 * GetSystemMetrics(SM_CYVSCROLL) + GetSystemMetrics(SM_CYVTHUMB));
  tip->width = SHORT(2 * GetSystemMetrics(SM_CXHSCROLL) + GetSystemMetrics(SM_CXHTHUMB));
  tip->x = tip->xCopy = SHORT(s->viewRect.right - tip->width);
  MoveScrollTip(window, s, tip);
}

void PlaceTip(const EditState* s, ScrollTipRecord* tip, WORD position) {
  // The way the thumb can travel: the view height less both arrow buttons and the thumb. With a
  // track of 400 and viewRect.top at 0, position 25 puts the tip at 100.
  LONG track = s->viewRect.bottom + ViewportY(s) - 2 * GetSystemMetrics(SM_CYVSCROLL) - GetSystemMetrics(SM_CYVTHUMB);
  tip->y = SHORT(track * position / 100 - ViewportY(s));
}

void RemovePictureFrame(HWND window, EditState* s) {
  if (!FrameShown(s)) return;
  SetClassLongPtrW(window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
  // From here FrameShown is false, so the caret may be shown again at the end of a scroll.
  s->transientFlags &= ~kTransientPictureSizing;
  InvalidateLogicalRect(window, s, &s->pictureFrame);
}

// Paints at once and without erasing the background, so the new view stands before the caller
// updates the scroll bars. A supplied paint DC goes through RepaintView instead.
void Repaint(HWND window, EditState* s) {
  if (s->suppliedPaintDc) {
    RepaintView(window, s, 0);
    return;
  }
  UpdateWindow(window);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// Finds the column under caretX in the caret's line, limited to the usable length, so the caret
// cell must already be the new line. Unless keepX is set, caretX then snaps to the start of that
// column.
void CaretColumnAtX(const EngineContext& c, bool keepX) {
  EditState* s = c.state;
  LockedLine line(c, CaretCell(s));
  WORD column =
      std::min(ColumnAtX(line.at(), CaretCell(s), s->caretX, 0).column, UsableLength(CaretCell(s), line.line()));
  s->caretColumn = column;
  if (!keepX) s->caretX = ColumnToX(line.at(), CaretCell(s), column);
}

void RecomputeFormat(const EngineContext& c) {
  EditState* s = c.state;
  UpdateCaretFormat(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->caretLine, s->caretLineBlock,
                    s->caretLineOffset, 1, 0);
}

// The caret to the line the thumb stands for; `live` while tracking (no y fix, no repaint).
void CaretToThumbLine(const EngineContext& c, DWORD target, bool live) {
  EditState* s = c.state;
  // Shift extends the selection only when the thumb is released; while tracking, the selection is
  // dropped.
  const bool shift = !live && ShiftHeld(s);
  // Taken before the caret moves, as AnchorSelection needs the old place.
  OldCaret prior = PriorCaretOf(s);
  if (shift) AnchorSelection(c, &prior);
  WORD block = 0, offset = 0;
  LONG pages = 0;
  LONGLONG height = 0;
  LONG moved = LineStepByCount(c, LONG(target) - LONG(s->caretLine), &block, &offset, &pages, &height, 0);
  // The count returned is added, not the one asked for, so the line number stays in step with the
  // cell reached.
  s->caretLine = DWORD(LONG(s->caretLine) + moved);
  s->caretPage = WORD(s->caretPage + pages);
  SetCaretCell(s, CellPos{block, offset});
  // The view moves by the same height as the caret, which leaves caretY as it was.
  SetViewTop(s, std::max<LONGLONG>(0, ViewTop(s) + height));
  if (!live) {
    LineStep step;
    LineStepByDistance(c, -s->caretY, &step, 0);
    // A walk up by caretY that leaves a remainder shifts caret and view together: with caretY 120
    // and a remainder of -30, caretY becomes 90 and the view top drops by 30, but not below 0.
    if (step.remainder < 0) {
      s->caretY = SHORT(s->caretY + step.remainder);
      SetViewTop(s, std::max<LONGLONG>(0, ViewTop(s) + step.remainder));
    }
    // The line reached may reach below the view: it is lifted until it fits (or starts at the top).
    const LONG lowest =
        std::max<LONG>(0, s->viewRect.bottom - LineHeightOf(ReadLineUnlocked(c.document, c.heap, CaretCell(s))));
    if (s->caretY > lowest) {
      SetViewTop(s, ViewTop(s) + s->caretY - lowest);
      s->caretY = SHORT(lowest);
    }
    // Rebuilt from zero as minus caretY, since the caret line it is measured from has changed.
    s->viewOffsetLow = s->viewOffsetHigh = 0;
    AddViewOffset(s, -LONGLONG(s->caretY));
  }
  CaretColumnAtX(c, false);
  RecomputeFormat(c);
  if (shift) c.selection->secondLine = s->caretLine, c.selection->secondColumn = s->caretColumn;
  else DropSelection(c.state, c.selection);
  if (live) {
    ShowCaretPosition(c.window, s);
    return;
  }
  // Ends the deferral that ThumbTrack starts when it puts up the tip.
  s->stateFlags |= kStateCaretShown;
  s->stateFlags &= ~kStateDeferred;
  LONG before = KeepCaretInViewHorizontally(s);
  Repaint(c.window, s);
  ReportHorizontalScroll(c.window, s, before);
  UpdateHScrollBar(c.window, s);
  UpdateVScrollBar(c.window, s);
}

void LineArrows(const EngineContext& c, bool down) {
  EditState* s = c.state;
  // The x is remembered once for a run of arrow steps, so passing a short line does not lose the
  // original column. SB_ENDSCROLL clears the flag.
  if (!(s->windowFlags & kWindowXRemembered)) {
    s->rememberedX = s->caretX;
    s->windowFlags |= kWindowXRemembered;
  }
  for (;;) {
    // Read anew in each pass, as the step before has moved the caret. A nonzero result asks for
    // another step.
    OldCaret prior = PriorCaretOf(s);
    LONG r = down ? CaretDown(c, &prior) : CaretUp(c, &prior);
    if (!r) break;
  }
}

void ThumbTrack(const EngineContext& c, WORD position) {
  EditState* s = c.state;
  // Comes before SetUpTip, which takes the tip's y as the place first drawn.
  PlaceTip(s, &caretTip, position);
  // Without the tip the caret follows the thumb at once; with it only the percentage changes, and
  // the caret moves at SB_THUMBPOSITION.
  if (!(s->windowFlags & kWindowScrollTip)) {
    CaretToThumbLine(c, LineAtPosition(s, position), true);
    return;
  }
  DWORD line = LineAtPosition(s, position);
  if (!s->scrollTipFace) {
    s->stateFlags &= ~kStateCaretShown;
    // Hidden before SetUpTip saves the background, so that the caret is not caught in the saved
    // strip.
    HideCaret(c.window);
    s->stateFlags |= kStateDeferred;
    SetUpTip(c.window, s, &caretTip);
    // The first message shows the line the caret is on, later ones the line the thumb stands for.
    line = s->caretLine;
  }
  ShowScrollTip(c.window, s, &caretTip, Percent(s, line));
}

// The window content moved by `amount` pixels (down when positive) in view-only scrolling.
void ShiftViewContent(const EngineContext& c, LONG amount) {
  EditState* s = c.state;
  // Content moving down means the view top moves up, hence the opposite sign here and in the view
  // offset.
  SetViewTop(s, ViewTop(s) - amount);
  AddViewOffset(s, -amount);
  RECT view = s->viewRect;
  HDC dc = GetDC(c.window);
  // Only pixels are moved and no update area is asked for, so the uncovered band is worked out and
  // invalidated below.
  ScrollDC(dc, 0, amount, &view, &view, nullptr, nullptr);
  ReleaseDC(c.window, dc);
  if (s->stateFlags & kStateFieldEditing) MoveFieldEditor(s->fieldEditor, 0, amount);
  NotifyParent(c.window, IWN_VSCROLLED, s, s->viewRect.top, s->viewRect.bottom, amount);
  // For a view from 0 to 600, an amount of 32 uncovers 0 to 32 and -32 uncovers 568 to 600. The
  // limits keep the band inside the view for larger amounts.
  RECT band = view;
  if (amount > 0) band.bottom = std::min(view.bottom, view.top + amount);
  else band.top = std::max(view.top, view.bottom + amount);
  // Set only around this one call, so other invalidations are not taken for scrolling.
  s->transientFlags |= kTransientScrolling;
  InvalidateLogicalRect(c.window, s, &band);
  s->transientFlags &= ~kTransientScrolling;
  if (s->modeFlags & kModeProtectedField) SeekCaretRunB(c);
}

void ViewLineUp(const EngineContext& c) {
  EditState* s = c.state;
  LONG amount;
  if (s->topLinePart) {
    amount = std::min<LONG>(s->topLinePart, kViewOnlyStep);
    s->topLinePart = WORD(s->topLinePart - amount);
  } else {
    // Already at the very start, so nothing is shifted.
    if (s->viewOnlyTopLine == 0) return;
    LineRecord top = ReadLineUnlocked(c.document, c.heap, TopLine(s));
    SetTopLine(s, top.Previous());
    --s->viewOnlyTopLine;
    LONG h = LineHeightOf(ReadLineUnlocked(c.document, c.heap, TopLine(s)));
    amount = std::min(h, kViewOnlyStep);
    s->topLinePart = WORD(h - amount);
  }
  ShiftViewContent(c, amount);
}

void ViewLineDown(const EngineContext& c) {
  EditState* s = c.state;
  // The last line may become the top line, but the view goes no further.
  if (TopLine(s) == kLastLine) return;
  LineRecord top = ReadLineUnlocked(c.document, c.heap, TopLine(s));
  // `rest` is what still shows of the top line: one 50 high goes in steps of 32 and 18, and the
  // second makes the next line the top.
  LONG rest = LineHeightOf(top) - s->topLinePart, amount;
  if (rest <= kViewOnlyStep) {  // a rest of a full step too: the line must not stay top with nothing shown
    amount = rest;
    SetTopLine(s, top.Next());
    ++s->viewOnlyTopLine;
    s->topLinePart = 0;
  } else {
    amount = kViewOnlyStep;
    s->topLinePart = WORD(s->topLinePart + amount);
  }
  ShiftViewContent(c, -amount);
}

// Moves the view's top line by whole lines: `lines` of them, or (`byHeight`) as many as one view
// height holds in the direction of `lines`. The view follows the height passed.
void MoveTopLine(const EngineContext& c, LONG lines, bool byHeight) {
  EditState* s = c.state;
  // The lines form a ring, so the one after the last is the first.
  const CellPos first = ReadLineUnlocked(c.document, c.heap, kLastLine).Next();
  const bool down = lines > 0;
  // Pixels when going by height, otherwise a number of lines.
  const LONG limit = byHeight ? s->viewRect.bottom : std::abs(lines);
  CellPos pos = TopLine(s);
  LineRecord line = ReadLineUnlocked(c.document, c.heap, pos);
  // The view ends at the start of a line, so the hidden part is given back: with 10 hidden, two
  // lines of 20 down pass 30 pixels, and two up pass -50.
  LONGLONG passed = -LONGLONG(s->topLinePart);
  LONG moved = 0, sum = 0;
  while (byHeight || moved < limit) {
    if (down ? pos == kLastLine : pos == first) break;
    CellPos next = down ? line.Next() : line.Previous();
    LineRecord entered = ReadLineUnlocked(c.document, c.heap, next);
    // Going down passes the line being left, going up the one being entered.
    LONG h = LineHeightOf(down ? line : entered);
    // With a view of 600 and lines of 250, two lines fit and the third stops the loop. The first
    // line is taken whatever its height, so a line taller than the view cannot block paging.
    if (byHeight && moved > 0 && sum + h > limit) break;
    sum += h;
    passed += down ? h : -h;
    pos = next, line = entered;
    ++moved;
  }
  // When no line was passed but part of the top line is hidden, the code goes on and aligns the
  // view to that line's start.
  if (moved == 0 && s->topLinePart == 0) return;
  SetTopLine(s, pos);
  s->viewOnlyTopLine = DWORD(LONG(s->viewOnlyTopLine) + (down ? moved : -moved));
  s->topLinePart = 0;
  SetViewTop(s, std::max<LONGLONG>(0, ViewTop(s) + passed));
  AddViewOffset(s, passed);
}

}  // namespace

void OnVScroll(const EngineContext& ctx, WORD code, WORD position) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  RemovePictureFrame(ctx.window, s);
  switch (code) {
    case SB_LINEUP: LineArrows(c, false); break;
    case SB_LINEDOWN: LineArrows(c, true); break;
    // Paging takes the path of the page keys, so the bar and the keyboard act alike.
    case SB_PAGEUP: OnKeyDown(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, VK_PRIOR); break;
    case SB_PAGEDOWN: OnKeyDown(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, VK_NEXT); break;
    case SB_THUMBTRACK: ThumbTrack(c, position); break;
    case SB_THUMBPOSITION:
      // The saved strip goes back before the view moves; later it would cover the new content with
      // old pixels.
      HideScrollTip(ctx.window, s, &caretTip);
      CaretToThumbLine(c, LineAtPosition(s, position), false);
      if (!FrameShown(s)) ShowCaret(ctx.window);
      break;
    case SB_ENDSCROLL:
      // The run of arrow steps is over, so the next one remembers its own x.
      s->windowFlags &= ~kWindowXRemembered;
      FlushDeferredNotifications(ctx);
      break;
    default: break;
  }
}

namespace {

void HorizontalScroll(const EngineContext& c, WORD code, WORD position, bool moveCaret) {
  EditState* s = c.state;
  const LONG old = s->horizontalOrigin, range = s->horizontalRange, width = s->viewRect.right;
  const bool line = code == SB_LINELEFT || code == SB_LINERIGHT;
  switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
      // At either end the arrow does nothing, and the selection is kept.
      if (code == SB_LINELEFT ? old < 1 : old >= range) return;
      if (s->stateFlags & kStateSelection) {
        DropSelection(s, c.selection);
        RepaintView(c.window, s, 0);
      }
      HideCaret(c.window);
      ScrollToCaret(c, nullptr, 0, code == SB_LINELEFT ? kScrollLeft : kScrollRight, 0, 0);
      break;
    // Page steps stop at the ends: with a range of 1000, a width of 400 and an origin of 800, left
    // gives 400 and right gives 1000.
    case SB_PAGELEFT: s->horizontalOrigin = old - width > 0 ? old - width : 0; break;
    case SB_PAGERIGHT: s->horizontalOrigin = old + width < range ? old + width : range; break;
    case SB_THUMBPOSITION:
    // Here the position is the origin itself, not a percentage as for the vertical thumb.
    case SB_THUMBTRACK: s->horizontalOrigin = std::min<LONG>(position, range); break;
    default: return;
  }
  if (!line) {
    DropSelection(s, c.selection);
    // Reported as the way the content moves: going from 200 to 600 gives -400.
    NotifyParent(c.window, IWN_HSCROLLED, s, 0, s->viewRect.right, old - s->horizontalOrigin);
  }
  const bool tracking = code == SB_THUMBTRACK;
  if (moveCaret && old != s->horizontalOrigin && !(s->modeFlags & kModeProtectedField) &&
      !(s->stateFlags & kStateFieldEditing)) {
    // The column is found again for the moved origin; while tracking, caretX is left alone and
    // snaps to a column only in the other cases.
    CaretColumnAtX(c, tracking);
    RecomputeFormat(c);
  }
  if (line) {
    UpdateHScrollBar(c.window, s);
    if (!FrameShown(s)) ShowCaret(c.window);
  } else if (tracking) {
    // Tracking does not repaint the view or update the bar here; SB_THUMBPOSITION does both.
    ShowCaretPosition(c.window, s);
  } else {
    RepaintView(c.window, s, 0);
    UpdateHScrollBar(c.window, s);
  }
}

}  // namespace

void OnHScroll(const EngineContext& ctx, WORD code, WORD position) {
  HorizontalScroll(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, code, position, true);
}

void OnHScrollViewOnly(const EngineContext& ctx, WORD code, WORD position) {
  // With false, the caret's column and format are not worked out again for the new origin.
  HorizontalScroll(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, code, position, false);
}

void OnVScrollViewOnly(const EngineContext& ctx, WORD code, WORD position) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  switch (code) {
    case SB_LINEUP: ViewLineUp(c); break;
    case SB_LINEDOWN: ViewLineDown(c); break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
      // By height only the sign of the count matters, as the number of lines comes from the view.
      MoveTopLine(c, code == SB_PAGEDOWN ? 1 : -1, true);
      RepaintView(ctx.window, s, 0);
      break;
    case SB_THUMBPOSITION:
      HideScrollTip(ctx.window, s, &viewOnlyTip);
      // The target is turned into a distance from the present top line; a distance of 0 only
      // aligns that line to its start.
      MoveTopLine(c, LONG(LineAtPosition(s, position)) - LONG(s->viewOnlyTopLine), false);
      RepaintView(ctx.window, s, 0);
      UpdateHScrollBar(ctx.window, s);
      UpdateVScrollBar(ctx.window, s);
      return;
    case SB_THUMBTRACK: {
      PlaceTip(s, &viewOnlyTip, position);
      DWORD line = LineAtPosition(s, position);
      if (!s->scrollTipFace) {
        SetUpTip(ctx.window, s, &viewOnlyTip);
        // The first message shows the present top line, not yet the one under the thumb.
        line = s->viewOnlyTopLine;
      }
      ShowScrollTip(ctx.window, s, &viewOnlyTip, Percent(s, line));
      return;
    }
    default: return;
  }
  // Reached by the arrow and page codes only; the thumb codes and all others have returned above.
  UpdateCaret(ctx);
  UpdateVScrollBar(ctx.window, s);
  if (!FrameShown(s)) ShowCaret(ctx.window);
}

}  // namespace richpane
