/*
 * Draws lines, frames and bitmaps with GDI objects that are created for one call and deleted
 * before it returns.
 */
#include "drawing.h"

namespace richpane {

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  // The old pen goes back first, because a pen must not be deleted while a DC still has it
  // selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void FrameIn(HDC dc, RECT rect, int inset, COLORREF colour) {
  InflateRect(&rect, -inset, -inset);
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

void DrawBitmapRop(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop) {
  BITMAP bm{};
  // A null or unreadable bitmap draws nothing.
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, rop);
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace richpane
