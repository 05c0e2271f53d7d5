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

void FlushDeferredNotifications(HWND window, Document* document, EditState* state, TextHeap* heap) {
  state->stateFlags &= ~kStateDeferred;
  if (state->stateFlags & kStateTabLatched) {
    LineRecord caretLine = ReadLine(document, heap, CellPos{state->caretLineBlock, state->caretLineOffset});
    ReleaseLockCaches(document, heap);
    NotifyTabTable(window, document, state, heap, caretLine);
    state->stateFlags &= ~kStateTabLatched;
  }
  SendLatched(window, state, kLatchCharFormat, IWN_CHARFORMAT, kLatchCharFormat);
  SendLatched(window, state, kLatchAlignment, IWN_ALIGNMENT, kLatchAlignment);
  SendLatched(window, state, kLatchSpacing, IWN_SPACING, kLatchSpacing);
  if (state->transientFlags & kLatchFontFace)
    SendLatched(window, state, kLatchFontFace, IWN_FONTFACE, kLatchFontFace | kLatchFontSize);
  else SendLatched(window, state, kLatchFontSize, IWN_FONTSIZE, kLatchFontSize);
  if ((state->modeFlags & kModeSelectionChanged) && state->queuedNesting == 0) {
    NotifyParent(window, IWN_SELCHANGED, state);
    state->modeFlags &= ~kModeSelectionChanged;
  }
}

void NotifyTabTable(HWND window, Document*, EditState* state, TextHeap* heap, const LineRecord& line) {
  HGLOBAL copy = nullptr;
  if (!CopyParagraphAttributesToGlobal(nullptr, state, heap, line, &copy) || !copy) return;
  NotifyParent(window, IWN_TABSCHANGED, state, LONG_PTR(GlobalLock(copy)));
  GlobalUnlock(copy);
  GlobalFree(copy);
}

}  // namespace richpane
