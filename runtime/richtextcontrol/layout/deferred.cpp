/*
 * Sends the parent window the reports that were parked as latch bits in the edit state while
 * notifications were deferred. The flush first leaves the deferred state, then works through the
 * tab report, the format reports and the selection change. Each bit is cleared after its send
 * returns.
 */
#include "downward.h"

#include "cells.h"
#include "paragraph_attributes.h"

namespace richpane {

namespace {

// Sends `code` when its latch is set and clears `cleared` (the latch, or more).
void SendLatched(HWND window, EditState* state, WORD latch, UINT code, WORD cleared) {
  if (!(state->transientFlags & latch)) return;
  NotifyParent(window, code, state);
  state->transientFlags &= ~cleared;
}

}  // namespace

void FlushDeferredNotifications(const EngineContext& ctx) {
  EditState* state = ctx.state;
  state->stateFlags &= ~kStateDeferred;
  if (state->stateFlags & kStateTabLatched) {
    LineRecord caretLine = ReadLine(ctx.document, ctx.heap, CellPos{state->caretLineBlock, state->caretLineOffset});
    // The line record is a copy, so the cached locks can be released before the parent's handler
    // runs.
    ReleaseLockCaches(ctx.document, ctx.heap);
    NotifyTabTable(ctx, caretLine);
    state->stateFlags &= ~kStateTabLatched;
  }
  SendLatched(ctx.window, state, kLatchCharFormat, IWN_CHARFORMAT, kLatchCharFormat);
  SendLatched(ctx.window, state, kLatchAlignment, IWN_ALIGNMENT, kLatchAlignment);
  SendLatched(ctx.window, state, kLatchSpacing, IWN_SPACING, kLatchSpacing);
  // A face report also clears the size latch, so one font change does not send IWN_FONTSIZE as
  // well.
  if (state->transientFlags & kLatchFontFace)
    SendLatched(ctx.window, state, kLatchFontFace, IWN_FONTFACE, kLatchFontFace | kLatchFontSize);
  else SendLatched(ctx.window, state, kLatchFontSize, IWN_FONTSIZE, kLatchFontSize);
  // While nesting is nonzero the bit stays set, and a later flush sends the report.
  if ((state->modeFlags & kModeSelectionChanged) && state->queuedNesting == 0) {
    NotifyParent(ctx.window, IWN_SELCHANGED, state);
    state->modeFlags &= ~kModeSelectionChanged;
  }
}

void NotifyTabTable(const EngineContext& ctx, const LineRecord& line) {
  HGLOBAL copy = nullptr;
  if (!CopyParagraphAttributesToGlobal(nullptr, ctx.state, ctx.heap, line, &copy) || !copy) return;
  NotifyParent(ctx.window, IWN_TABSCHANGED, ctx.state, LONG_PTR(GlobalLock(copy)));
  GlobalUnlock(copy);
  GlobalFree(copy);
}

}  // namespace richpane
