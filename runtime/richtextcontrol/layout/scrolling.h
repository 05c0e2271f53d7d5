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

// Scroll kinds: 2 right and 3 left by a third of the rectangle; 4 (0 without the view top) after
// the caret moved down past a line of `distance` pixels, 5 (1) after it moved up.
inline constexpr WORD kScrollDownNoTop = 0, kScrollUpNoTop = 1, kScrollRight = 2, kScrollLeft = 3, kScrollDown = 4,
                      kScrollUp = 5;
// Brings the caret line into view by scrolling the rectangle (the view without one).
void ScrollToCaret(HWND window, const RECT* rect, Document* document, EditState* state, TextHeap* heap,
                   Selection* selection, LONG y, WORD kind, LONG minimumStep, LONG distance);

}  // namespace richpane
