// Repainting straight after an edit, without waiting for WM_PAINT, and the XOR bar.
#pragma once
#include "downward.h"  // the repaint modes
#include "engine_context.h"

namespace richpane {

// Repaints by mode from the line at (block, cell), whose top is y in the view, from x on; a null
// area is the view rectangle, a null page the window's device.
void ScrollAndRepaintRange(const EngineContext& ctx, const RECT* area, WORD lineBlock, WORD lineCell, LONG y, LONG x,
                           DWORD lineNumber, SHORT mode);

// A bar of four 32-bit fields: left, top, right (inclusive) and height.
struct XorBar {
  LONG left, top, right, height;
};
// Inverted with the gray stock brush: drawing the same bar twice restores the pixels.
void DrawXorFrame(HDC dc, const XorBar& bar);

}  // namespace richpane
