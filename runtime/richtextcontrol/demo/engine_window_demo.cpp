// Opens an engine window with a new document inside a host window, as a container would, and
// writes what it shows to a PNG file: engine_window_demo <png path>; then copies a paragraph into
// a second engine window through the clipboard.
#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT IWN_FIRST = 1, IWN_LAST = 98;

// The host reports the engine's notifications as they arrive.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) >= IWN_FIRST && HIWORD(wParam) <= IWN_LAST)
    std::printf("notification %u from the engine window\n", unsigned(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

// A paragraph typed into one engine window, copied through the clipboard and pasted into a second.
void CopyParagraphBetweenWindows(HWND frame, HWND source) {
  HWND target = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x300, 20, 20, 300, 160, frame,
                                HMENU(INT_PTR(3232)), nullptr, nullptr);
  SetPropW(target, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  SendMessageW(source, WM_SETTEXT, 0, LPARAM(u"A paragraph copied from one engine window.\r\n"));
  SendMessageW(source, WM_USER + 195, 0, 0);   // IWM_SELECTALL
  SendMessageW(source, WM_COPY, 0, 0);
  SendMessageW(target, WM_PASTE, 0, 0);
  WCHAR text[128] = {};
  SendMessageW(target, WM_GETTEXT, 128, LPARAM(text));
  std::string shown;
  for (const WCHAR* c = text; *c; ++c) shown += *c < 128 && *c >= 32 ? char(*c) : '|';
  std::printf("pasted into the second engine window: \"%s\"\n", shown.c_str());
  DestroyWindow(target);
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
  SetFocus(editor);  // the caret shows at the start of the document
  UpdateWindow(frame);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  CopyParagraphBetweenWindows(frame, editor);
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
