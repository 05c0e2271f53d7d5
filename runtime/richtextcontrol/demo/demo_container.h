// The host's side of a QVRTC container for the demonstration programs: the create record as the
// container reads it, and a frame holding one container with its bars.
#pragma once
#include "windows.h"

#include <cstddef>
#include <cstdio>

namespace demo {

struct CreateParams {
  DWORD fieldBackColor;
  LONG hScrollBar, vScrollBar, modified, wordWrap, reserved20, returnsVisible, spacesVisible, tabsVisible,
      fieldsVisible, fieldNamesVisible, rulerBar, tabBar, toolBar, headerFooter, popupMenu;
  const WCHAR *bodyRtf, *headerRtf, *footerRtf, *rtfFile;
  DWORD backColor;
  LONG undoDepth;
  BYTE reserved104[8];
  const WCHAR* pointerName;
  void *computeItems, *columnItems, *painterContext;
  LONG unit, hosted, displayOnly, fixedTextWidth, margins[4];
  const WCHAR* documentName;
  BYTE reserved184[16];
  LONG editControlMode, fixedPaintMode;
};
static_assert(sizeof(CreateParams) == 208 && offsetof(CreateParams, unit) == 144);

// Inches, word wrap, a vertical scroll bar, the ruler, tab bar, tool bar and context menu.
inline CreateParams WithBars() {
  CreateParams p{};
  p.unit = 1000;
  p.vScrollBar = p.wordWrap = p.rulerBar = p.tabBar = p.toolBar = p.popupMenu = 1;
  p.undoDepth = 20;
  p.backColor = 0xFFFFFF;
  p.fieldBackColor = 0xC0C0C0;
  return p;
}

// A top-level frame of the host's class (registered here) with the container 10 pixels in; the
// container is null when it could not be made.
struct Host {
  HWND frame = nullptr;
  HWND container = nullptr;
};
inline Host CreateHost(WNDPROC hostProc, CreateParams& p, int width, int height) {
  WNDCLASSW host{};
  host.lpfnWndProc = hostProc;
  host.lpszClassName = u"DemoHost";
  host.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClassW(&host);
  Host h;
  h.frame = CreateWindowExW(0, u"DemoHost", u"Container", WS_POPUP | WS_VISIBLE, 0, 0, width + 20, height + 20, nullptr,
                            nullptr, nullptr, nullptr);
  h.container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD | WS_VISIBLE, 10, 10, width, height, h.frame,
                                HMENU(INT_PTR(1)), nullptr, &p);
  if (!h.container || !GetPropW(h.container, u"RTC")) {
    std::fprintf(stderr, "no container\n");
    h.container = nullptr;
  }
  return h;
}

}  // namespace demo
