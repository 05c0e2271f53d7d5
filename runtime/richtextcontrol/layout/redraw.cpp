#include "downward.h"
#include "paint.h"
#include "scrolling.h"
#include "view.h"

namespace richpane {

namespace {

void Pause(EditState* s) {
  s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
  s->savedHorizontalOrigin = s->horizontalOrigin;
}

void BringUpToDate(HWND window, Document* d, EditState* s, TextHeap* heap) {
  RepaintView(window, s, FALSE);
  FlushDeferredNotifications(window, d, s, heap);
  ShowCaretPosition(window, s);
  if (s->horizontalOrigin != s->savedHorizontalOrigin) {
    NotifyParent(window, IWN_HSCROLLED, s, 0, s->viewRect.right,
                 LONG_PTR(SHORT(s->savedHorizontalOrigin - s->horizontalOrigin)));
    UpdateHScrollBar(window, s);
  }
  UpdateVScrollBar(window, s);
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
    SelectObject(memory, old);
    s->offscreenBitmap = bitmap;
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(window, own);
}

}  // namespace

void KeepDocumentStartInView(Document* d, EditState* s, TextHeap* heap) {
  LONG remainder = -FindViewTopLine(d, s, heap).y;
  if (remainder >= 0) return;
  s->caretY = SHORT(s->caretY + remainder);
  LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow) - remainder;
  s->viewOffsetLow = DWORD(offset);
  s->viewOffsetHigh = DWORD(ULONGLONG(offset) >> 32);
}

void RefreshAfterEdit(HWND window, Document* d, EditState* s, TextHeap* heap, BOOL on) {
  if (!on) {
    Pause(s);
    return;
  }
  s->stateFlags |= kStateUpdates;
  KeepDocumentStartInView(d, s, heap);
  BringUpToDate(window, d, s, heap);
}

void BeginBufferedRedraw(HWND window, Document* d, EditState* s, TextHeap* heap, BOOL on, WORD refresh, WORD snapshot) {
  if (!on) {
    if (snapshot) TakeSnapshot(window, s);
    Pause(s);
    return;
  }
  DropSnapshot(s);
  s->stateFlags |= kStateUpdates;
  KeepDocumentStartInView(d, s, heap);
  if (refresh) BringUpToDate(window, d, s, heap);
}

}  // namespace richpane
