// The exports for the caret and the selection.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// 1-based column and line of the caret; -1 without record.
QV_EXPORT LONG WINAPI RTC_SelectedColumn(HWND container);
QV_EXPORT LONG WINAPI RTC_SelectedLine(HWND container);
// Characters selected (the field's text at the caret without selection); 0 when none.
QV_EXPORT LONG WINAPI RTC_SelectedLength(HWND container);
// A selection from the caret over `columns` and `lines`; answers the selected length.
QV_EXPORT LONG WINAPI RTC_SelectText(HWND container, LONG columns, LONG lines);
}

}  // namespace richpane
