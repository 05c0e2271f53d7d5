/*
 * Changes what a live view shows and brings the dependent state in EditState back in line. Turning
 * hidden lines on or off can leave the caret on a line no longer shown, so the caret, view origin
 * and caret format are settled before the repaint. Display-only mode ends picture sizing and the
 * selection and takes the caret away.
 */
#include "view_switches.h"

#include "caret.h"
#include "caret_format.h"
#include "cells.h"
#include "downward.h"
#include "view.h"
#include "layout/engine_message_ids.h"

namespace richpane {

using namespace engine_ids;

void RepaintWindow(HWND window, EditState* s) {
  if (s->suppliedPaintDc) {
    SendMessageW(window, IWM_PAINTRANGE, 0, 0);
    return;
  }
  InvalidateRect(window, nullptr, TRUE);
  // Sends WM_PAINT at once instead of waiting for the message queue to run empty.
  UpdateWindow(window);
}

void SetHiddenLinesVisible(const EngineContext& ctx, BOOL visible) {
  EditState* s = ctx.state;
  if ((s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField)) return;
  s->displayFlags = WORD(visible ? s->displayFlags | kDisplayHiddenLines : s->displayFlags & ~kDisplayHiddenLines);
  LineRecord caret = ReadLineUnlocked(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  // Tested after the flag has changed, so the new setting decides. The step rewrites the caret's
  // block, offset, line and page in place, and the old column means nothing on another line.
  if (!IsVisibleLine(s, caret) &&
      StepToVisibleLine(ctx, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine, &s->caretPage, TRUE))
    s->caretColumn = 0;
  KeepDocumentStartInView(ctx);
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
  RepaintWindow(ctx.window, s);
  UpdateCaret(ctx);
  ShowCaretPosition(ctx.window, s);
}

void SetDisplayOnly(const EngineContext& ctx, BOOL on) {
  EditState* s = ctx.state;
  const bool kept = s->modeFlags & kModeCaretWhenDisplayOnly;
  if (!on) {
    if (!(s->modeFlags & kModeDisplayOnly)) return;
    s->modeFlags &= ~kModeDisplayOnly;
    // Without focus no caret is made here, and a kept caret was not destroyed on the way in.
    if ((s->transientFlags & kTransientFocus) && !kept) {
      s->stateFlags |= kStateCaretShown | kStateRecreateCaret;
      UpdateCaret(ctx);
    }
    return;
  }
  if (s->modeFlags & kModeDisplayOnly) return;
  s->caretRunKind = 0;
  const bool sizing = s->transientFlags & kTransientPictureSizing;
  if (sizing) {
    SetClassLongPtrW(ctx.window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
    s->transientFlags &= ~kTransientPictureSizing;
    InvalidateLogicalRect(ctx.window, s, &s->pictureFrame);
  }
  const bool selected = s->stateFlags & kStateSelection;
  if (selected) {
    s->selectionMode = 0;
    DropSelection(s, ctx.selection);
  }
  s->modeFlags |= kModeDisplayOnly;
  if ((s->stateFlags & kStateCaretShown) && !kept) {
    s->stateFlags &= ~kStateCaretShown;
    if (!sizing) HideCaret(ctx.window);
    DestroyCaret();
  }
  // Needed only when a sizing frame or selection was on screen.
  if (sizing || selected) RepaintView(ctx.window, s, FALSE);
}

}  // namespace richpane
