// Process-wide state of the rich text library, filled when the library is loaded and released
// when it is unloaded, and its fixed exports.
#pragma once
#include "containers.h"
#include "windows.h"

namespace richpane {

struct LibraryState {
  int scrollBarWidth;  // SM_CXVSCROLL - 1
  WCHAR printPageCaption[256], printDocCaption[256], printDeviceCaption[256];
  GlobalArray* engineWindows;  // EngineWindowList
  HMODULE qvgrid;
  void* externalFunctions;
  void* semanticFunctions;
};

LibraryState& Library();

// The splitter cursors from this library's resources: horizontal, vertical, two-way.
struct SplitCursors {
  HCURSOR horizontal, vertical, twoWay;
};
// Loaded at the first request after the library is attached (the loader only knows the library's
// handle once the attach has returned) and destroyed at unload.
const SplitCursors& LibrarySplitCursors();
// This library's module handle (the executable's when the engine is linked into a program).
HINSTANCE LibraryInstance();

// The load steps after the window classes: captions, tables, cursors, qvgrid binding.
void LoadLibraryState();
// The unload steps: the cursors (between the tool and the engine classes), then the tables and
// qvgrid.
void UnloadLibraryCursors();
void UnloadLibraryState();

// Print jobs running in the process (the printing code counts them).
LONG& RunningPrintJobs();

inline constexpr LONG kInkweaveVersion = 0x400DF;

extern "C" {
QV_EXPORT void WINAPI WEP(int reason);
QV_EXPORT INT_PTR CALLBACK InkweaveDlgFn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LONG WINAPI InkweaveFlags();
QV_EXPORT LONG WINAPI InkweaveInfo();
QV_EXPORT LONG WINAPI InkweaveStyle();
QV_EXPORT LONG WINAPI InkweaveVersion();
QV_EXPORT void WINAPI PaginateFunc();
}

}  // namespace richpane
