// The scroll bars: the window's own or the host's, brought to the caret's (or in view-only
// scrolling the view's) position.
#pragma once
#include "document_records.h"

namespace richpane {

void UpdateVScrollBar(HWND window, EditState* state);
void UpdateHScrollBar(HWND window, EditState* state);
// View-only scrolling on or off: the scroll bars then move the view and leave the caret.
void SetViewOnlyScroll(HWND window, Document* document, EditState* state, TextHeap* heap, BOOL on);
// In view-only scrolling, the view's top line and the part of it above the view, from the caret.
void ComputeViewOnlyScroll(Document* document, EditState* state, TextHeap* heap);

}  // namespace richpane
