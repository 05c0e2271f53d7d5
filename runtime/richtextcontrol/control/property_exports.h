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
QV_EXPORT LONG WINAPI RTC_Attr_InputFieldBackColor(HWND container, DWORD* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_BackColor(HWND container, DWORD* value, LONG set);
// The print document name: set keeps a copy, get copies it into the buffer (empty when none).
QV_EXPORT LONG WINAPI RTC_Attr_DocumentName(HWND container, WCHAR* value, LONG set);
// A print margin by index: 1 right, 2 left, 3 top, 4 bottom; other indexes do nothing.
QV_EXPORT LONG WINAPI RTC_Attr_Margin(HWND container, LONG* value, LONG index, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_Modified(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_WordWrap(HWND container, LONG* value, LONG set);
// Pictures are never shown as frames: get stores 0; answers 0 also without record.
QV_EXPORT LONG WINAPI RTC_Attr_PictureFrame(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_InputFieldsVisible(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_InputFieldNamesVisible(HWND container, LONG* value, LONG set);
// The pointer name: set keeps a copy and shows its pointer, get copies it into the buffer.
QV_EXPORT LONG WINAPI RTC_Attr_Pointer(HWND container, WCHAR* value, LONG set);
// The bars: a nonzero value creates the bar (once), 0 destroys it; get answers 1 when it exists.
QV_EXPORT LONG WINAPI RTC_Attr_RulerBar(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_ToolBar(HWND container, LONG* value, LONG set);
// Set does nothing; get answers 1 when a header editor exists.
QV_EXPORT LONG WINAPI RTC_Attr_HeaderFooter(HWND container, LONG* value, LONG set);
// Answers 0 also without record.
QV_EXPORT LONG WINAPI RTC_Attr_UndoDepth(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_PopMenu(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_ReadOnly(HWND container, LONG* value, LONG set);
// Set rebuilds the engine window's style and frame.
QV_EXPORT LONG WINAPI RTC_Attr_HScrollBar(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_VScrollBar(HWND container, LONG* value, LONG set);
QV_EXPORT LONG WINAPI RTC_Attr_Unit(HWND container, LONG* value, LONG set);
// The text after the last '.' (at most 3 characters) into `out`; answers the name just after them.
QV_EXPORT const WCHAR* WINAPI RTC_GetExtension(const WCHAR* name, WCHAR* out);
}

// A new unit to the engine, the tab bar, the ruler and, when hosted, the bound object.
void ApplyControlUnit(const RtcControlRecord* record, LONG unit);

// The tab-stop bar, in the accessors' form; it gets the engine's unit and the caret paragraph's tabs.
LONG WINAPI SetTabBar(HWND container, LONG* value, LONG set);

}  // namespace richpane
