// QV100ToolsRuler: a measuring scale in centimetres, inches or points along the top (or side) of
// a rich text control, scrolled with the editor. It only draws.
#pragma once
#include "windows.h"

#include <vector>

namespace richpane {

inline constexpr DWORD RLS_INCH = 0x10, RLS_CM = 0x20, RLS_POINTS = 0x40, RLS_HORZ = 0x80, RLS_VERT = 0x100;
inline constexpr UINT RLM_SCROLL = WM_USER + 1, RLM_SETORIGIN = WM_USER + 2, RLM_SCROLL2 = WM_USER + 3,
                      RLM_SETUNIT = WM_USER + 4, RLM_SETWRAP = WM_USER + 5, RLM_SETSIDE = WM_USER + 6;
inline constexpr WORD RLN_DBLCLK = 1, RLN_RDBLCLK = 2;
// Unit codes.
inline constexpr int kRulerCentimetres = 20, kRulerInches = 10, kRulerPoints = 5;

enum class TickKind { Subdivision, Major, Half };
struct RulerTick {
  int at;  // pixels along the ruler from the window's edge
  TickKind kind;
};
struct RulerLabel {
  int at;  // the major tick's position
  int number;
};
struct RulerMarks {
  std::vector<RulerTick> ticks;
  std::vector<RulerLabel> labels;
};
// The ticks and numbers of the scale over the pixels from..to of the window.
RulerMarks MeasureRulerScale(int unitCode, int pixelsPerInch, int origin, int wrap, int from, int to);

LRESULT CALLBACK RulerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
