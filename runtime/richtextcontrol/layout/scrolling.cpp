#include "scrolling.h"

#include "caret.h"
#include "downward.h"
#include "view.h"

namespace richpane {

void UpdateVScrollBar(HWND window, EditState* s) {
  DWORD line = (s->modeFlags & kModeViewOnlyScrolling) ? s->viewOnlyTopLine : s->caretLine;
  DWORD position = s->lineCount < 2 ? 0 : line * 100 / (s->lineCount - 1);
  if (s->stateFlags & kStateOwnVerticalBar) {
    if (GetScrollPos(window, SB_VERT) != int(WORD(position))) SetScrollPos(window, SB_VERT, int(WORD(position)), TRUE);
  } else if (s->verticalScrollOwner) {
    LRESULT shown = NotifyParent(window, IWN_QUERYVSCROLLPOS, s);
    if (WORD(shown) != WORD(position)) NotifyParent(window, IWN_SETVSCROLLPOS, s, LONG_PTR(position));
  }
}

void UpdateHScrollBar(HWND window, EditState* s) {
  LONG position = s->horizontalOrigin;
  if (s->stateFlags & kStateOwnHorizontalBar) {
    if (GetScrollPos(window, SB_HORZ) != position) SetScrollPos(window, SB_HORZ, position, TRUE);
  } else if (s->horizontalScrollOwner) {
    LRESULT shown = NotifyParent(window, IWN_QUERYHSCROLLPOS, s);
    if (LONG(shown) != position) NotifyParent(window, IWN_SETHSCROLLPOS, s, position);
  }
}

void SetViewOnlyScroll(HWND window, Document* d, EditState* s, TextHeap* heap, BOOL on) {
  s->modeFlags = WORD(on ? s->modeFlags | kModeViewOnlyScrolling : s->modeFlags & ~kModeViewOnlyScrolling);
  if (on) {
    ComputeViewOnlyScroll(d, s, heap);
  } else {
    RepaintView(window, s, 0);
    s->stateFlags = WORD(GetFocus() == window ? s->stateFlags | kStateCaretShown : s->stateFlags & ~kStateCaretShown);
    s->stateFlags |= kStateRecreateCaret;
    UpdateCaret(window, d, s, heap);
  }
  UpdateVScrollBar(window, s);
}

void ComputeViewOnlyScroll(Document* d, EditState* s, TextHeap* heap) {
  if (!(s->modeFlags & kModeViewOnlyScrolling)) return;
  LineStep step;
  LineStepByDistance(d, s, heap, -s->caretY, &step, 0);
  s->viewOnlyTopBlock = step.block, s->viewOnlyTopOffset = step.offset;
  s->viewOnlyTopLine = DWORD(LONG(s->caretLine) + step.lines);
  LONGLONG offset = -LONGLONG(s->caretY);
  s->viewOffsetLow = DWORD(offset), s->viewOffsetHigh = DWORD(ULONGLONG(offset) >> 32);
  s->topLinePart = WORD(step.remainder > 0 ? step.remainder : 0);
}

}  // namespace richpane
