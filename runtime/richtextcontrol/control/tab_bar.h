// QV100ToolsTab: the strip under the ruler showing the caret paragraph's tab stops and indents as
// markers that the user sets, moves and removes with the mouse.
#pragma once
#include "windows.h"

namespace richpane {

inline constexpr UINT TABM_HIDELEFTINDENT = WM_USER + 1, TABM_HIDELEFTINDENT2 = WM_USER + 2,
                      TABM_HIDERIGHTINDENT = WM_USER + 3, TABM_GETLEFTINDENT = WM_USER + 4,
                      TABM_GETRIGHTINDENT = WM_USER + 5, TABM_GETDROP = WM_USER + 6, TABM_SETLEFTINDENT = WM_USER + 9,
                      TABM_SETLEFTINDENT2 = WM_USER + 10, TABM_SETRIGHTINDENT = WM_USER + 11,
                      TABM_ADDMARKER = WM_USER + 12, TABM_SETMARKERS = WM_USER + 13, TABM_SETOFFSET = WM_USER + 14,
                      TABM_SETENGINEVALUES = WM_USER + 15, TABM_SCROLL = WM_USER + 16, TABM_GETORIGIN = WM_USER + 17,
                      TABM_SETUNIT = WM_USER + 18, TABM_GETPOSITION = WM_USER + 19, TABM_GETKIND = WM_USER + 20,
                      TABM_SETNEWKIND = WM_USER + 21, TABM_GETSTDTAB = WM_USER + 22, TABM_SETSTDTAB = WM_USER + 23,
                      TABM_GETFIRSTINDENT = WM_USER + 24;
inline constexpr WORD TABN_INSERTED = 1, TABN_MOVED = 2, TABN_DELETED = 3, TABN_TRACK = 4, TABN_SCROLLED = 7,
                      TABN_REFUSED = 255;
inline constexpr BYTE kNoMarkerKind = 255;

// Answered by the query messages.
struct TabReply {
  int value;     // document units
  DWORD engine;  // the engine's value for the marker
};

// Snaps a scale position in pixels to the unit's step (a quarter centimetre for 2540, a
// sixteenth of an inch for 1000); the snapped units go to *units, the answer is in pixels.
int SnapToUnitStep(int pixels, int unit, int pixelsPerInch, int* units);

LRESULT CALLBACK TabBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
