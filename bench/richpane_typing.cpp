// Typing into an engine window whose document has many wrapped paragraphs, for bench/typing_flat.sh:
// 200 keys (key-down, character, key-up; words and blanks, so lines re-wrap) reach the window
// procedure with the caret in the middle paragraph, and only those keys are counted under
// callgrind. Usage: bench_richpane_typing <paragraphs> <keys|ahead>: "keys" sends each key and
// its character in turn, "ahead" posts them all first, so that characters wait behind key-downs.
#include "windows.h"
#include "win32/settings.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT IWM_GETLINECOUNT = WM_USER + 78, IWM_REPLACESEL = 1208, IWM_SETCARETPOS = 1225,
               IWM_SETWORDWRAP = 1233;
constexpr int kKeys = 200;

std::u16string Paragraphs(int count) {
  const std::u16string words = u"the quick brown fox jumps over the lazy dog and runs far away into the woods ";
  std::u16string text;
  for (int i = 0; i < count; ++i) text += words + words + u"\r\n";
  return text;
}

WPARAM KeyOf(char16_t c) { return c == u' ' ? VK_SPACE : WPARAM(c - u'a' + 'A'); }

void Deliver(bool post, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (post) PostMessageW(window, message, wParam, lParam);
  else SendMessageW(window, message, wParam, lParam);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <paragraphs> <keys|ahead>\n", argv[0]);
    return 2;
  }
  const int paragraphs = std::atoi(argv[1]);
  const bool ahead = std::strcmp(argv[2], "ahead") == 0;
  qv::settings::Override("FontProvider", "synthetic");
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  WNDCLASSW host{};
  host.lpfnWndProc = DefWindowProcW;
  host.lpszClassName = u"BenchHost";
  RegisterClassW(&host);
  HWND frame = CreateWindowExW(0, u"BenchHost", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                               nullptr, nullptr);
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x200, 0, 0, 600, 400, frame,
                                HMENU(INT_PTR(1)), nullptr, nullptr);
  if (!editor) {
    std::fprintf(stderr, "no engine window\n");
    return 1;
  }
  SendMessageW(editor, IWM_SETWORDWRAP, 1, 0);
  std::u16string text = Paragraphs(paragraphs);
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(text.c_str()));
  const LRESULT before = SendMessageW(editor, IWM_GETLINECOUNT, 0, 0);
  SendMessageW(editor, IWM_SETCARETPOS, 20, before / 2);
  SetFocus(editor);
  const std::u16string typed = u"lorem ipsum dolor sit amet ";
  std::u16string keys;
  for (int i = 0; i < kKeys; ++i) keys += typed[i % typed.size()];

  CALLGRIND_START_INSTRUMENTATION;
  for (char16_t c : keys) {
    Deliver(ahead, editor, WM_KEYDOWN, KeyOf(c), 1);
    Deliver(ahead, editor, WM_CHAR, c, 1);
    Deliver(ahead, editor, WM_KEYUP, KeyOf(c), LPARAM(0xC0000001));
  }
  Pump();
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("%d paragraphs: %ld lines before the keys, %ld after\n", paragraphs, long(before),
              long(SendMessageW(editor, IWM_GETLINECOUNT, 0, 0)));
  DestroyWindow(frame);
  FreeLibrary(library);
  return 0;
}
