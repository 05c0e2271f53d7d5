// The exports for the mouse pointer and the page margins.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// Upper-cases the name in place, shows its pointer and keeps a pool copy of it. 1, -1 without record.
QV_EXPORT LONG WINAPI RTC_SetCursor(HWND container, WCHAR* name);
// Four margins in document units: left, right, top, bottom.
QV_EXPORT LONG WINAPI RTC_GetMargins(HWND container, LONG* margins);
QV_EXPORT LONG WINAPI RTC_SetMargins(HWND container, const LONG* margins);
}

}  // namespace richpane
