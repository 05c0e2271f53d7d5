#include "view.h"

#include "text_output.h"

#include <algorithm>

namespace richpane {

namespace {

void InvalidateDeviceRect(HWND window, HDC dc, RECT rect) {
  LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
  UpdateWindow(window);
  InvalidateRect(window, &rect, FALSE);
}

// The view filled with the editor's background (the lines are not painted yet).
void FillView(HWND window, EditState* state, HDC dc) {
  HBRUSH brush;
  COLORREF colour;
  GetBackgroundBrush(window, dc, state, &brush, &colour);
  RECT view = state->viewRect;
  if (state->backgroundBitmap)
    DrawBackgroundBitmap(dc, &view, state->horizontalOrigin, LONGLONG(state->viewTopLow), state->backgroundBitmap,
                         brush);
  else
    FillRect(dc, &view, brush);
}

void FillPart(HDC dc, LONG left, LONG top, LONG right, LONG bottom, HBRUSH brush) {
  if (right <= left || bottom <= top) return;
  RECT part{left, top, right, bottom};
  FillRect(dc, &part, brush);
}

}  // namespace

void RepaintView(HWND window, EditState* state, BOOL whole) {
  if (state->suppliedPaintDc) {
    SendMessageW(window, IWM_PAINTRANGE, 0, 0);
    return;
  }
  if (whole) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return;
  }
  HDC dc = GetDC(window);
  POINT corner{state->viewRect.right, state->viewRect.bottom};
  LPtoDP(dc, &corner, 1);
  ReleaseDC(window, dc);
  RECT rect{0, 0, corner.x, corner.y};
  UpdateWindow(window);
  InvalidateRect(window, &rect, FALSE);
  UpdateWindow(window);
}

void InvalidateLogicalRect(HWND window, EditState* state, const RECT* rect) {
  if (state->suppliedPaintDc) {
    SendMessageW(window, IWM_PAINTRANGE, 0, LPARAM(rect));
    return;
  }
  HDC dc = GetDC(window);
  InvalidateDeviceRect(window, dc, *rect);
  if ((state->transientFlags & kTransientPictureSizing) && state->caretRunKind != 6 && state->caretRunKind != 7) {
    state->transientFlags &= ~kTransientPictureSizing;
    InvalidateDeviceRect(window, dc, state->pictureFrame);
  }
  ReleaseDC(window, dc);
  UpdateWindow(window);
}

void UpdateCaret(HWND, Document*, EditState*, TextHeap*) {}
void ShowCaretPosition(HWND, EditState*) {}

void RefreshAfterEdit(HWND, Document*, EditState* state, TextHeap*, BOOL) {
  state->stateFlags = WORD((state->stateFlags | kStateUpdates) & ~kStateDeferred);
}

LRESULT TogglePreview(HWND, Document*, EditState*, TextHeap*, Selection*, void*, void*) { return 0; }
void ApplyPageSetup(HWND, Document*, EditState*, TextHeap*, Selection*) {}

void OnPaint(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, HDC target) {
  if (target) {
    PaintIntoDc(window, document, state, heap, selection, target);
    return;
  }
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  FillView(window, state, dc);
  EndPaint(window, &paint);
}

void PaintIntoDc(HWND window, Document*, EditState* state, TextHeap*, Selection*, HDC dc) { FillView(window, state, dc); }

void PaintSuppliedDc(HWND window, Document*, EditState* state, TextHeap*, Selection*) {
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  FillView(window, state, state->suppliedPaintDc);
  EndPaint(window, &paint);
}

HPALETTE CreateDefaultPalette() {
  static constexpr BYTE kLevels8[8] = {0, 38, 75, 127, 147, 192, 219, 255};
  static constexpr BYTE kLevels4[4] = {0, 127, 192, 255};
  HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 1032);
  auto* palette = block ? static_cast<LOGPALETTE*>(LocalLock(block)) : nullptr;
  if (!palette) {
    if (block) LocalFree(block);
    return nullptr;
  }
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  for (int n = 0; n < 256; ++n)
    palette->palPalEntry[n] = PALETTEENTRY{kLevels8[n >> 5], kLevels8[(n >> 2) & 7], kLevels4[n & 3], 0};
  HPALETTE made = CreatePalette(palette);
  LocalUnlock(block);
  LocalFree(block);
  return made;
}

void DrawBackgroundBitmap(HDC dc, const RECT* rect, LONG xOffset, LONGLONG yPosition, HBITMAP bitmap, HBRUSH brush) {
  if (!bitmap) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  BITMAP size{};
  GetObjectW(bitmap, sizeof size, &size);
  HGDIOBJ old = SelectObject(source, bitmap);
  RECT r = *rect;
  FillPart(dc, r.left, r.top, std::min<LONG>(r.right, 0), r.bottom, brush);
  FillPart(dc, std::max<LONG>(r.left, 0), r.top, r.right, std::min<LONG>(r.bottom, 0), brush);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  LONG width = std::max<LONG>(0, std::min<LONG>(r.right, size.bmWidth - xOffset) - r.left);
  LONG height = std::max<LONG>(0, LONG(std::min<LONGLONG>(r.bottom, size.bmHeight - yPosition)) - r.top);
  if (width > 0 && height > 0)
    BitBlt(dc, r.left, r.top, width, height, source, r.left + xOffset, LONG(r.top + yPosition), SRCCOPY);
  FillPart(dc, r.left + width, r.top, r.right, r.bottom, brush);
  FillPart(dc, r.left, r.top + height, r.left + width, r.bottom, brush);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace richpane
