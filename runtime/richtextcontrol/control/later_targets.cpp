#include "later_targets.h"

namespace richpane {

LONG WINAPI RTC_Print(HWND, HDC, PrintSpec*, LONG) { return -1; }

INT_PTR RunReplaceFontDialog(HWND, FontDialogRecord*) { return 0; }

}  // namespace richpane
