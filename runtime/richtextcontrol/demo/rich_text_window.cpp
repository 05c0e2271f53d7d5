// A rich text window for a person: a QVRTC control with its tool bar, ruler and tab bar filling a
// top-level window titled "Quivane Rich Text", shown on the X display when there is one.
//   rich_text_window [--text-on-exit] [FILE]
// FILE (RTF, the native format or plain text) is loaded into the document; with --text-on-exit
// the document's plain text goes to standard output (UTF-8) when the window is closed.
#include "demo_container.h"

#include "windows.h"
#include "win32/strings.h"
#include "layout/engine_message_ids.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace richpane::engine_ids;

namespace {

constexpr int kContainerId = 1;

bool textOnExit = false;
HWND container = nullptr;

HWND Engine() { return FindWindowExW(container, nullptr, u"QV100RichTextEdit", nullptr); }

// The engine's whole text (the container's WM_GETTEXT answers the selection).
void PrintText() {
  HWND engine = Engine();
  int length = int(SendMessageW(engine, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(engine, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::string utf8 = qv::text::ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (container) MoveWindow(container, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (container) SetFocus(Engine() ? Engine() : container);
      return 0;
    case WM_CLOSE:
      if (textOnExit && Engine()) PrintText();
      DestroyWindow(frame);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

// RTF by its opening, the native format as binary bytes, text otherwise.
enum class Kind { Missing, Rtf, Native, Text };
Kind KindOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Kind::Missing;
  std::vector<char> head(512);
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  if (head.size() >= 5 && std::memcmp(head.data(), "{\\rtf", 5) == 0) return Kind::Rtf;
  for (char c : head)
    if (c == '\0') return Kind::Native;
  return Kind::Text;
}

bool Load(HMODULE library, const char* path) {
  using InsertProc = LONG(WINAPI*)(HWND, const WCHAR*, LONG, LONG);
  auto insert =
      reinterpret_cast<InsertProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_InsertDocument")));
  std::u16string name = qv::text::FromUtf8(path);
  switch (KindOf(path)) {
    case Kind::Missing: return false;
    case Kind::Rtf: return insert && insert(container, name.c_str(), 1, 3) == 1;
    case Kind::Native: return Engine() && SendMessageW(Engine(), IWM_LOADNATIVEFILE, 0, LPARAM(name.c_str()));
    case Kind::Text: return insert && insert(container, name.c_str(), 1, 1) == 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the keyboard's compose sequences follow the user's locale
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--text-on-exit") == 0) textOnExit = true;
    else if (!file && argv[i][0] != '-') file = argv[i];
    else {
      std::fprintf(stderr, "usage: rich_text_window [--text-on-exit] [FILE]\n");
      return 2;
    }
  }
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"QuivaneRichTextWindow";
  wc.hbrBackground = HBRUSH(INT_PTR(COLOR_BTNFACE + 1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, u"Quivane Rich Text", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 820, 600, nullptr, nullptr, nullptr, nullptr);
  demo::CreateParams p = demo::WithBars();
  RECT client;
  GetClientRect(frame, &client);
  container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, frame,
                              HMENU(INT_PTR(kContainerId)), nullptr, &p);
  if (!container) {
    std::fprintf(stderr, "the QVRTC control could not be made\n");
    return 1;
  }
  if (file && !Load(library, file)) std::fprintf(stderr, "could not load %s\n", file);
  ShowWindow(frame, SW_SHOWNORMAL);
  UpdateWindow(frame);
  SetFocus(Engine() ? Engine() : container);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  FreeLibrary(library);
  return int(m.wParam);
}
