#include "scrolling.h"

#include "downward.h"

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

}  // namespace richpane
