// The exports for the mouse pointer, the character format at the caret, the paragraph format and
// the page margins.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// Shows the pointer of the name (upper-cased in a copy; null: "ARROW!") and keeps a pool copy of
// the upper-case name. 1, -1 without record.
QV_EXPORT LONG WINAPI RTC_SetCursor(HWND container, const WCHAR* name);
// One style bit of the caret format: 1 set, 0 clear.
QV_EXPORT LONG WINAPI RTC_GetTextBold(HWND container);
QV_EXPORT LONG WINAPI RTC_GetTextUnderline(HWND container);
QV_EXPORT LONG WINAPI RTC_GetTextItalic(HWND container);
QV_EXPORT LONG WINAPI RTC_GetTextStrikeOut(HWND container);
QV_EXPORT LONG WINAPI RTC_GetTextSubscript(HWND container);
QV_EXPORT LONG WINAPI RTC_GetTextSuperscript(HWND container);
// The caret font's colour.
QV_EXPORT COLORREF WINAPI RTC_GetTextColor(HWND container);
// The colour of the selection or the caret format, the style unchanged. 1.
QV_EXPORT LONG WINAPI RTC_SetTextColor(HWND container, COLORREF colour);
// Each nonzero argument sets its style, each zero one clears it; the colour stays. 1.
QV_EXPORT LONG WINAPI RTC_SetTextStyle(HWND container, LONG bold, LONG underline, LONG subscript, LONG superscript,
                                       LONG italic, LONG strikeOut);
// 0 left, 1 right, 2 centred, 3 justified.
QV_EXPORT LONG WINAPI RTC_GetAlignment(HWND container);
QV_EXPORT LONG WINAPI RTC_SetAlignment(HWND container, LONG alignment);
// 0 single, 1 one and a half, 2 double.
QV_EXPORT LONG WINAPI RTC_GetSpacing(HWND container);
QV_EXPORT LONG WINAPI RTC_SetSpacing(HWND container, LONG spacing);
// The caret paragraph's indents in document units: kind 1 right, 2 left, 3 first line (from the
// left indent). Get answers 0 when the paragraph has no table; set answers 1.
QV_EXPORT LONG WINAPI RTC_GetParagraphSetting(HWND container, LONG kind);
QV_EXPORT LONG WINAPI RTC_SetParagraphSetting(HWND container, LONG kind, LONG value);
// Four margins in document units: left, right, top, bottom. Get answers the bottom margin; set
// raises left and top to the printer's offset and keeps each in 0..65535.
QV_EXPORT LONG WINAPI RTC_GetMargins(HWND container, LONG* margins);
QV_EXPORT LONG WINAPI RTC_SetMargins(HWND container, const LONG* margins);
}

}  // namespace richpane
