// The control's property accessors and the host colour decoding.
#pragma once
#include "control_records.h"

namespace richpane {

// The host's "transparent" flag; kept only by the background accessor.
inline constexpr DWORD kTransparentColor = 0x20000000;

// A host colour code as a COLORREF: system colours by flag or index, else the low 24 bits.
COLORREF DecodeHostColor(DWORD code);

extern "C" {
// Accessor form: with `set` the value is applied, else the current one is stored through the
// pointer; 0, or -1 without record.
QV_EXPORT LONG WINAPI RTC_Attr_BackColor(HWND container, DWORD* value, LONG set);
// The bars: a nonzero value creates the bar (once), 0 destroys it; get answers 1 when it exists.
QV_EXPORT LONG WINAPI RTC_Attr_RulerBar(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_ToolBar(HWND container, LONG* value, LONG set);
// The text after the last '.' (at most 3 characters) into `out`; answers the name just after them.
QV_EXPORT const WCHAR* WINAPI RTC_GetExtension(const WCHAR* name, WCHAR* out);
}

// The tab-stop bar, in the accessors' form; it gets the engine's unit and the caret paragraph's tabs.
LONG WINAPI SetTabBar(HWND container, LONG* value, LONG set);

}  // namespace richpane
