// Builds a document in a QVRTC container, as a host does: create parameters with the bars, the
// text through the edit messages, formatting through the command messages; the
// host prints the events it gets and the window goes to a PNG file: container_demo <png path>.
#include "windows.h"
#include "win32/gdi_test.h"

#include <cstddef>
#include <cstdio>

namespace {

// The host's create record, laid out as the container reads it.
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

constexpr UINT RTCM_SETGENERAL = 3070, RTCM_QUERYVERSION = 3171, RTCGS_ALIGNMENT = 3153;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == 1)
    std::printf("event %u from the container\n", unsigned(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

void Replace(HWND container, const WCHAR* text) { SendMessageW(container, EM_REPLACESEL, 0, LPARAM(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: container_demo <png path>\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  WNDCLASSW host{};
  host.lpfnWndProc = HostProc;
  host.lpszClassName = u"DemoHost";
  host.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClassW(&host);
  HWND frame = CreateWindowExW(0, u"DemoHost", u"Container", WS_POPUP | WS_VISIBLE, 0, 0, 520, 320, nullptr, nullptr,
                               nullptr, nullptr);
  CreateParams p{};
  p.unit = 1000;
  p.vScrollBar = p.wordWrap = p.rulerBar = p.tabBar = p.toolBar = p.popupMenu = 1;
  p.undoDepth = 20;
  p.backColor = 0xFFFFFF;
  p.fieldBackColor = 0xC0C0C0;
  HWND container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 500, 300, frame, HMENU(INT_PTR(1)),
                                   nullptr, &p);
  if (!container || !GetPropW(container, u"RTC")) {
    std::fprintf(stderr, "no container\n");
    return 1;
  }
  std::printf("container version %ld\n", long(SendMessageW(container, RTCM_QUERYVERSION, 0, 0)));
  Replace(container, u"A document built in a QVRTC container.\r");
  SendMessageW(container, RTCM_SETGENERAL, RTCGS_ALIGNMENT, 2);
  Replace(container, u"Centred through the general settings.");
  std::printf("lines: %ld\n", long(SendMessageW(container, EM_GETLINECOUNT, 0, 0)));
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
