#include "later_targets.h"

namespace richpane {

LONG WINAPI RTC_Print(HWND, HDC, PrintSpec*, LONG) { return -1; }

LONG ShowPropertySheet(HWND, RtcControlRecord*, PropertySheet) { return -1; }

INT_PTR RunReplaceFontDialog(HWND, FontDialogRecord*) { return 0; }

INT_PTR RunParagraphDialog(HWND, HWND) { return 0; }

INT_PTR RunFindCommand(RtcControlRecord*, WORD) { return 0; }

}  // namespace richpane
