/*
 * Answers the Replace Font request with 0 and opens no window.
 */
#include "later_targets.h"

namespace richpane {

INT_PTR RunReplaceFontDialog(HWND, FontDialogRecord*) { return 0; }

}  // namespace richpane
