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
  UpdateWindow(window);
}

void SetHiddenLinesVisible(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, BOOL visible) {
  if ((s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField)) return;
  s->displayFlags = WORD(visible ? s->displayFlags | kDisplayHiddenLines : s->displayFlags & ~kDisplayHiddenLines);
  LineRecord caret = ReadLineUnlocked(d, heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  if (!IsVisibleLine(s, caret) &&
      StepToVisibleLine(d, s, heap, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine, &s->caretPage, TRUE))
    s->caretColumn = 0;
  KeepDocumentStartInView(d, s, heap);
  UpdateCaretFormat(window, d, s, heap, selection, nullptr, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  RepaintWindow(window, s);
  UpdateCaret(window, d, s, heap);
  ShowCaretPosition(window, s);
}

void SetDisplayOnly(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection, BOOL on) {
  const bool kept = s->modeFlags & kModeCaretWhenDisplayOnly;
  if (!on) {
    if (!(s->modeFlags & kModeDisplayOnly)) return;
    s->modeFlags &= ~kModeDisplayOnly;
    if ((s->transientFlags & kTransientFocus) && !kept) {
      s->stateFlags |= kStateCaretShown | kStateRecreateCaret;
      UpdateCaret(window, d, s, heap);
    }
    return;
  }
  if (s->modeFlags & kModeDisplayOnly) return;
  s->caretRunKind = 0;
  const bool sizing = s->transientFlags & kTransientPictureSizing;
  if (sizing) {
    SetClassLongPtrW(window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
    s->transientFlags &= ~kTransientPictureSizing;
    InvalidateLogicalRect(window, s, &s->pictureFrame);
  }
  const bool selected = s->stateFlags & kStateSelection;
  if (selected) {
    s->selectionMode = 0;
    DropSelection(s, selection);
  }
  s->modeFlags |= kModeDisplayOnly;
  if ((s->stateFlags & kStateCaretShown) && !kept) {
    s->stateFlags &= ~kStateCaretShown;
    if (!sizing) HideCaret(window);
    DestroyCaret();
  }
  if (sizing || selected) RepaintView(window, s, FALSE);
}

}  // namespace richpane
