#include "page_setup.h"

#include "layout/downward.h"

namespace richpane {
namespace {
constexpr WORD kDisplayWordWrap = 0x0002;
constexpr WORD kModeProtectedFields = 0x0080;
}  // namespace

void ReformatAllWithWait(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection,
                         const PageMetrics* metrics) {
  if (!(s->stateFlags & kStateReady) || (s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedFields))
    return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const LONG origin = s->horizontalOrigin;
  const WORD display = s->displayFlags;
  s->displayFlags |= kDisplayWordWrap;
  CaretHome(window, d, s, heap, selection, metrics, 0);
  if (ReformatDocument(window, d, s, heap, selection, metrics) < 0) {
    SetCursor(previous);
    s->stateFlags &= WORD(~kStateReady);
    NotifyParent(window, IWN_OUTOFMEMORY, s);
    s->displayFlags = display;
    return;
  }
  CaretHome(window, d, s, heap, selection, metrics, 1);
  if (s->stateFlags & kStateUpdates) {
    RepaintView(window, s, 0);
    if (s->horizontalOrigin != origin)
      NotifyParent(window, IWN_HSCROLLED, s, 0, s->viewRect.right, origin - s->horizontalOrigin);
    UpdateVScrollBar(window, s);
    UpdateHScrollBar(window, s);
    ShowCaretPosition(window, s);
  }
  SetCursor(previous);
  s->displayFlags = display;
}

}  // namespace richpane
