// The pen, frame and bitmap strokes the tool windows and dialogs draw with.
#pragma once
#include "windows.h"

namespace richpane {

// A one-pixel line from (x1, y1) up to, not including, (x2, y2).
void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
// A one-pixel frame on the rectangle made smaller by `inset` on every side.
void FrameIn(HDC dc, RECT rect, int inset, COLORREF colour);
// Copies a bitmap at its own size through a compatible memory DC with the raster operation.
void DrawBitmapRop(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop);

}  // namespace richpane
