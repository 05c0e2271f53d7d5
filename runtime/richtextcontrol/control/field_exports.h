// The exports for the input fields.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// Deletes the input field at the caret; 1, or -1 when none was deleted or without record.
QV_EXPORT LONG WINAPI RTC_IFDeleteCurrent(HWND container);
}

}  // namespace richpane
