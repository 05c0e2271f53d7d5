// Opens an engine window with a new document inside a host window, as a container would, and
// writes what it shows to a PNG file: engine_window_demo <png path>.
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
  // The document saved as a native file and loaded into a second window.
  std::string saved = std::string(argv[1]) + ".iwd";
  std::u16string name = u"C:";
  for (char c : saved) name += c == '/' ? u'\\' : char16_t(c);
  LRESULT wrote = SendMessageW(editor, WM_USER + 191 /* IWM_SAVENATIVEFILE */, 0x1042, LPARAM(name.c_str()));
  HWND second = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | 0x300, 0, 0, 300, 160, frame,
                                HMENU(INT_PTR(3233)), nullptr, nullptr);
  LRESULT loaded = SendMessageW(second, WM_USER + 132 /* IWM_LOADNATIVEFILE */, 0, LPARAM(name.c_str()));
  std::printf("saved as a native file: %s; loaded into a second window: %s, lines: %ld\n", wrote ? "yes" : "no",
              loaded ? "yes" : "no", long(SendMessageW(second, WM_USER + 78, 0, 0)));
  DestroyWindow(second);
  SetFocus(editor);  // the caret shows at the start of the document
  UpdateWindow(frame);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
