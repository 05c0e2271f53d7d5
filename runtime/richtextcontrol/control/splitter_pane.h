// The splitter bar between a header or footer editor and the rest of its engine window.
#pragma once
#include "document_records.h"

namespace richpane {

inline constexpr UINT PNN_SPLITDONE = 1;           // WM_COMMAND code: a drag ended
inline constexpr UINT PNM_GETSPLIT = WM_USER + 1;  // the split position, unsigned 16 bits

LRESULT CALLBACK SplitterPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
