// Opens an engine window with a new document inside a host window, as a container would, and
// writes what it shows to a PNG file: engine_window_demo <png path>.
#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT IWN_FIRST = 1, IWN_LAST = 98;

// The host reports the engine's notifications as they arrive.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) >= IWN_FIRST && HIWORD(wParam) <= IWN_LAST)
    std::printf("notification %u from the engine window\n", unsigned(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_window_demo <png path>\n");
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
  HWND frame = CreateWindowExW(0, u"DemoHost", u"Engine window", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 360, 220, nullptr,
                               nullptr, nullptr, nullptr);
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | 0x300, 20, 20,
                                300, 160, frame, HMENU(INT_PTR(3232)), nullptr, nullptr);
  if (!editor) {
    std::fprintf(stderr, "no engine window\n");
    return 1;
  }
  SetPropW(editor, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  std::printf("engine window: %s\n", SendMessageW(editor, WM_USER + 266, 0, 0) == 1 ? "answers IWM_ISENGINE" : "?");
  std::printf("lines: %ld, units per inch: %ld\n", long(SendMessageW(editor, WM_USER + 78, 0, 0)),
              long(SendMessageW(editor, WM_USER + 303, 0, 0)));
  // Two paragraphs, wrapped at the window's width (a text width of 0 follows the window).
  const WCHAR* text =
      u"The engine keeps each paragraph filled to the width of its text area, breaking after the last "
      u"blank that fits.\r\nA second paragraph starts on a line of its own and wraps the same way.";
  SendMessageW(editor, WM_USER + 184, 0, LPARAM(text));   // IWM_REPLACESEL
  SendMessageW(editor, WM_USER + 580, 0, 0);              // IWM_SETTEXTWIDTHMILS 0: as wide as the window
  SendMessageW(editor, WM_USER + 45, 0, 0);               // IWM_CARETTODOCSTART
  std::printf("lines after wrapping: %ld\n", long(SendMessageW(editor, WM_USER + 78, 0, 0)));
  SetFocus(editor);  // the caret shows at the start of the document
  UpdateWindow(frame);
  InvalidateRect(editor, nullptr, TRUE);
  UpdateWindow(editor);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  // The document printed to the default PDF printer as the control layer prints a page: StartDoc
  // and StartPage here, IWM_PRINT operation 5 with a PrintPageRange (80 bytes: the DC at 0, the
  // first and last page at 44 and 46, an empty area the engine computes), EndPage and EndDoc.
  HDC printer = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"engine_window", nullptr, nullptr, 0};
  BYTE range[80]{};
  const WORD page = 1;
  std::memcpy(range, &printer, sizeof printer);
  std::memcpy(range + 44, &page, 2);
  std::memcpy(range + 46, &page, 2);
  bool printed = printer && StartDocW(printer, &doc) > 0 && StartPage(printer) > 0 &&
                 SendMessageW(editor, WM_USER + 161, 5, LPARAM(range)) == 1;   // IWM_PRINT
  if (printer) EndPage(printer), EndDoc(printer), DeleteDC(printer);
  std::printf("%s the document to engine_window.pdf in the print folder\n", printed ? "printed" : "could not print");
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
