// The scroll bars: the window's own or the host's, brought to the caret's (or in view-only
// scrolling the view's) position.
#pragma once
#include "document_records.h"

namespace richpane {

void UpdateVScrollBar(HWND window, EditState* state);
void UpdateHScrollBar(HWND window, EditState* state);

}  // namespace richpane
