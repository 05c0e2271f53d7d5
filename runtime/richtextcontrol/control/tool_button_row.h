// QV100ToolsButton: a row (or grid) of 3D buttons that behaves as one group of radio, optional
// radio, toggle or push buttons, reporting clicks to its parent.
#pragma once
#include "tool_button_records.h"

#include <vector>

namespace richpane {

struct ButtonGrid {
  int columns = 0, rows = 0;
  std::vector<RECT> rects;  // one per button, client pixels
};
// The rectangles of N buttons in a client area of W x H by the row style (fill or fixed size).
ButtonGrid LayoutToolButtons(int width, int height, int count, WORD style, int buttonWidth, int buttonHeight);

LRESULT CALLBACK ToolButtonRowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
