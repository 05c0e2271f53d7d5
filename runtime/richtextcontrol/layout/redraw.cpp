/*
 * Pauses painting of an engine window during edits and catches up afterwards. Switching off clears
 * kStateUpdates and notes the horizontal origin; switching on sets the flag again, corrects the
 * start of the view, then repaints, sends the deferred notifications and updates the caret and
 * scroll bars. BeginBufferedRedraw can also keep a bitmap of the window for the paused time, and
 * can resume without that catching up.
 */
#include "downward.h"
#include "paint.h"
#include "scrolling.h"
#include "view.h"

namespace richpane {

namespace {

void Pause(EditState* s) {
  s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
  // BringUpToDate compares with this origin, so a single IWN_HSCROLLED reports the whole shift
  // made during the pause.
  s->savedHorizontalOrigin = s->horizontalOrigin;
}

void BringUpToDate(const EngineContext& ctx) {
  EditState* s = ctx.state;
  RepaintView(ctx.window, s, FALSE);
  FlushDeferredNotifications(ctx);
  ShowCaretPosition(ctx.window, s);
  if (s->horizontalOrigin != s->savedHorizontalOrigin) {
    NotifyParent(ctx.window, IWN_HSCROLLED, s, 0, s->viewRect.right,
                 LONG_PTR(SHORT(s->savedHorizontalOrigin - s->horizontalOrigin)));
    UpdateHScrollBar(ctx.window, s);
  }
  UpdateVScrollBar(ctx.window, s);
}

void DropSnapshot(EditState* s) {
  if (s->offscreenBitmap) DeleteObject(s->offscreenBitmap);
  s->offscreenBitmap = nullptr;
}

// The window's present picture, for the painter while updates are paused.
void TakeSnapshot(HWND window, EditState* s) {
  DropSnapshot(s);
  RECT client;
  GetClientRect(window, &client);
  HDC own = GetDC(window);
  HDC memory = CreateCompatibleDC(own);
  HBITMAP bitmap = memory ? CreateBitmap(client.right, client.bottom, UINT(GetDeviceCaps(own, PLANES)),
                                         UINT(GetDeviceCaps(own, BITSPIXEL)), nullptr)
                          : nullptr;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, own, 0, 0, SRCCOPY);
    // The bitmap outlives the memory DC, so it is deselected before that DC is deleted.
    SelectObject(memory, old);
    s->offscreenBitmap = bitmap;
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(window, own);
}

}  // namespace

void KeepDocumentStartInView(const EngineContext& ctx) {
  EditState* s = ctx.state;
  // With a top line at y 12 the remainder is -12: caretY drops by 12 and the view offset grows by
  // 12. A y of 0 or less changes nothing.
  LONG remainder = -FindViewTopLine(ctx).y;
  if (remainder >= 0) return;
  s->caretY = SHORT(s->caretY + remainder);
  LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow) - remainder;
  s->viewOffsetLow = DWORD(offset);
  s->viewOffsetHigh = DWORD(ULONGLONG(offset) >> 32);
}

void RefreshAfterEdit(const EngineContext& ctx, BOOL on) {
  EditState* s = ctx.state;
  if (!on) {
    Pause(s);
    return;
  }
  s->stateFlags |= kStateUpdates;
  KeepDocumentStartInView(ctx);
  BringUpToDate(ctx);
}

void BeginBufferedRedraw(const EngineContext& ctx, BOOL on, WORD refresh, WORD snapshot) {
  EditState* s = ctx.state;
  if (!on) {
    if (snapshot) TakeSnapshot(ctx.window, s);
    Pause(s);
    return;
  }
  DropSnapshot(s);
  s->stateFlags |= kStateUpdates;
  KeepDocumentStartInView(ctx);
  if (refresh) BringUpToDate(ctx);
}

}  // namespace richpane
