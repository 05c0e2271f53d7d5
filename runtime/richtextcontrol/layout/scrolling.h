// The scroll bars: the window's own or the host's, brought to the caret's (or in view-only
// scrolling the view's) position.
#pragma once
#include "downward.h"  // the scroll kinds
#include "engine_context.h"

namespace richpane {

void UpdateVScrollBar(HWND window, EditState* state);
void UpdateHScrollBar(HWND window, EditState* state);
// View-only scrolling on or off: the scroll bars then move the view and leave the caret.
void SetViewOnlyScroll(const EngineContext& ctx, BOOL on);
// In view-only scrolling, the view's top line and the part of it above the view, from the caret.
void ComputeViewOnlyScroll(const EngineContext& ctx);

// Brings the caret line into view by scrolling the rectangle (the view without one).
void ScrollToCaret(const EngineContext& ctx, const RECT* rect, LONG y, WORD kind, LONG minimumStep, LONG distance);

struct OldCaret;
// The caret stepped down past a line of height `passed` onto one of height `height` that does not
// fit: with Shift the highlight grows, with a selection it goes, else the view scrolls.
void ScrollAfterInsert(const EngineContext& ctx, OldCaret* prior, LONG passed, LONG height, SHORT keyState);
// The caret stepped up onto a line (of height `height`) above the view.
void ScrollAfterDelete(const EngineContext& ctx, OldCaret* prior, LONG height, SHORT keyState);

}  // namespace richpane
