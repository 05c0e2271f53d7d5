// The exports for the input fields, which the host names without braces, and for undo.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// Inserts a field with the attribute word (low 16 bits) at the caret; 1, or -1.
QV_EXPORT LONG WINAPI RTC_IFInsert(HWND container, LONG attributes, const WCHAR* name);
// A new value for the field; values of 16000 characters or more are refused. 1, or -1.
QV_EXPORT LONG WINAPI RTC_IFChangeData(HWND container, const WCHAR* name, const WCHAR* value);
// The field's value into the buffer (sized with RTC_IFGetDataLength); its length.
QV_EXPORT LONG WINAPI RTC_IFGetData(HWND container, const WCHAR* name, WCHAR* buffer);
QV_EXPORT LONG WINAPI RTC_IFGetDataLength(HWND container, const WCHAR* name);
// The caret field's name without braces, lower case (empty outside fields); 1.
QV_EXPORT LONG WINAPI RTC_IFGetCurrentName(HWND container, WCHAR* buffer);
// The caret field's stored name length with its braces; 0 outside fields.
QV_EXPORT LONG WINAPI RTC_IFGetCurrentNameLength(HWND container);
// Deletes the input field at the caret; 1, or -1 when none was deleted or without record.
QV_EXPORT LONG WINAPI RTC_IFDeleteCurrent(HWND container);
// Deletes every field of the name; 1, or -1 for a name no field was given.
QV_EXPORT LONG WINAPI RTC_IFDeleteAll(HWND container, const WCHAR* name);
// Moves the caret to a field of the name (any field for null): mode 1 forward, 3 forward from the
// end, 4 backward from the start, else backward. 1 when one was found, else -1.
QV_EXPORT LONG WINAPI RTC_IFLocate(HWND container, LONG mode, const WCHAR* name);
QV_EXPORT LONG WINAPI RTC_UNDOCanUndo(HWND container);
// Undoes steps + 1 steps; the engine's answer.
QV_EXPORT LONG WINAPI RTC_UNDOUndo(HWND container, LONG steps);
}

}  // namespace richpane
