#include "panes.h"

#include "engine_window.h"

namespace richpane {

namespace {

constexpr DWORD kChildStyleSharedHeap = 0x20, kChildStyleViewer = 0x80, kChildStyleInputOffers = 0x100,
                kChildStyleUndo = 0x200;

HWND CreateChild(HWND window, const WCHAR* className, DWORD style, int id, void* parameter) {
  auto instance = HINSTANCE(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  HWND child = CreateWindowExW(0, className, u"", style, 0, 0, 0, 0, window, HMENU(INT_PTR(id)), instance, parameter);
  if (child) SetPropW(child, u"RTC_WindowID", HANDLE(INT_PTR(id)));
  return child;
}

DWORD EditorStyle(const EditState* state) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | WS_HSCROLL | kChildStyleSharedHeap;
  if (state->modeFlags & kModeInputNotifications) style |= kChildStyleInputOffers;
  if (state->modeFlags & kModeUndo) style |= kChildStyleUndo;
  if (state->transientFlags & 0x4000) style |= kChildStyleViewer;
  return style;
}

}  // namespace

void CreateHeaderFooterPanes(HWND window, Document*, EditState* state, TextHeap* heap) {
  state->splitterPosition = -1;
  DWORD style = EditorStyle(state);
  state->headerEditor = CreateChild(window, u"QV100RichTextEdit", style, RTCID_HEADER, heap);
  state->footerEditor = CreateChild(window, u"QV100RichTextEdit", style, RTCID_FOOTER, heap);
  if (!IsWindow(state->splitterPane))
    state->splitterPane = CreateChild(window, u"QV100ToolsPane", WS_CHILD | WS_BORDER, RTCID_PANE, nullptr);
}

void LayoutHeaderFooterPanes(EditState*, LONG, LONG) {}

}  // namespace richpane
