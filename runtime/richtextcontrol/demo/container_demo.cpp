// Builds a document in a QVRTC container, as a host does: create parameters with the bars, the
// text through the edit messages, formatting through the command messages; the
// host prints the events it gets, the window goes to a PNG file and the document is printed
// through RTC_Print to the PDF printer (container.pdf in the print folder): container_demo <png path>.
#include "demo_container.h"

#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT RTCM_SETGENERAL = 3070, RTCM_QUERYVERSION = 3171, RTCGS_ALIGNMENT = 3153;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == 1)
    std::printf("event %u from the container\n", unsigned(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

void Replace(HWND container, const WCHAR* text) { SendMessageW(container, EM_REPLACESEL, 0, LPARAM(text)); }

// The host's print settings record (90 bytes, fields at their offsets): the job's name, one
// copy, collated; no DC is passed, so the control prints on its engine's printer.
bool PrintDocument(HMODULE library, HWND container) {
  using PrintProc = LONG(WINAPI*)(HWND, HDC, void*, LONG);
  auto print = reinterpret_cast<PrintProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_Print")));
  BYTE printSettings[90]{};
  const WCHAR* name = u"container";
  const SHORT copies = 1;
  const LONG collate = 1;
  std::memcpy(printSettings + 8, &name, sizeof name);
  std::memcpy(printSettings + 48, &copies, sizeof copies);
  std::memcpy(printSettings + 66, &collate, sizeof collate);
  return print && print(container, nullptr, printSettings, 0) == 1;
}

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
  demo::CreateParams p = demo::WithBars();
  demo::Host host = demo::CreateHost(HostProc, p, 500, 300);
  HWND frame = host.frame, container = host.container;
  if (!container) return 1;
  std::printf("container version %ld\n", long(SendMessageW(container, RTCM_QUERYVERSION, 0, 0)));
  Replace(container, u"A document built in a QVRTC container.\r");
  SendMessageW(container, RTCM_SETGENERAL, RTCGS_ALIGNMENT, 2);
  Replace(container, u"Centred through the general settings.");
  std::printf("lines: %ld\n", long(SendMessageW(container, EM_GETLINECOUNT, 0, 0)));
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  std::printf("%s the document through RTC_Print to container.pdf in the print folder\n",
              PrintDocument(library, container) ? "printed" : "could not print");
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
