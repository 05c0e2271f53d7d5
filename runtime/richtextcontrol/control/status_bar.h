// QV100ToolsStatus: the host's status bar, a main text area and up to ten fixed-width panes, with
// an overlay text that covers the whole bar (progress messages).
#pragma once
#include "windows.h"

namespace richpane {

inline constexpr UINT TSM_SETBOUNDARY = WM_USER + 1, TSM_ADDPANE = WM_USER + 2, TSM_SETPANETEXT = WM_USER + 3,
                      TSM_SHOWTEXT = WM_USER + 4, TSM_CLEARTEXT = WM_USER + 5, TSM_GETHEIGHT = WM_USER + 6,
                      TSM_SETMAINTEXT = WM_USER + 7;
inline constexpr int kStatusPanes = 10, kPaneTextUnits = 20, kStatusTextUnits = 256;

LRESULT CALLBACK StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
