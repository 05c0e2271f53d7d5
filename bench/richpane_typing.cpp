// Typing into an engine window whose document has many wrapped paragraphs, for bench/typing_flat.sh:
// 200 keys (key-down, character, key-up; words and blanks, so lines re-wrap) reach the window
// procedure with the caret in the middle paragraph, and only those keys are counted under
// callgrind. Usage: bench_richpane_typing <paragraphs> <keys|ahead>; "ahead" types the keys as a
// person does faster than they are handled, so that characters wait behind key-downs.
#include "library.h"
#include "records.h"
#include "window_proc.h"

#include "qvbase.h"
#include "win32/settings.h"
#include "win32/user_test.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace richpane;

namespace {

constexpr UINT IWM_REPLACESEL = 1208, IWM_SETCARETPOS = 1225;
constexpr int kKeys = 200;

void Register(const WCHAR* name, WNDPROC procedure, UINT style) {
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.cbWndExtra = 8;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

EditState* StateOf(HWND editor) {
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(editor, 0));
  auto* data = static_cast<EditWindowData*>(GlobalLock(block));
  GlobalUnlock(block);  // a block stays where it is until it is reallocated
  return &data->state;
}

std::u16string Paragraphs(int count) {
  const std::u16string words = u"the quick brown fox jumps over the lazy dog and runs far away into the woods ";
  std::u16string text;
  for (int i = 0; i < count; ++i) text += words + words + u"\r\n";
  return text;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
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
  Register(u"BenchParent", DefWindowProcW, 0);
  Register(u"QV100RichTextEdit", InkweaveWndFn, 0x4028);
  Register(u"QV100ToolsPane", DefWindowProcW, 0x400B);
  Register(u"QV80ProtectEdit", ProtectEditProc, 0x4020);
  LoadLibraryState();
  HWND parent = CreateWindowExW(0, u"BenchParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                                nullptr, nullptr);
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x200, 0, 0, 600, 400, parent,
                                HMENU(INT_PTR(1)), nullptr, nullptr);
  EditState* s = StateOf(editor);
  s->displayFlags |= 0x0002;  // word wrap
  std::u16string text = Paragraphs(paragraphs);
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(text.c_str()));
  SendMessageW(editor, IWM_SETCARETPOS, 20, LPARAM(s->lineCount / 2));
  SetFocus(editor);
  const std::u16string typed = u"lorem ipsum dolor sit amet ";
  std::u16string keys;
  for (int i = 0; i < kKeys; ++i) keys += typed[i % typed.size()];

  const DWORD linesBefore = s->lineCount;
  CALLGRIND_START_INSTRUMENTATION;
  if (ahead) {
    qv::user::Type(keys);
    Pump();
  } else {
    for (char16_t c : keys) {
      WPARAM key = c == u' ' ? VK_SPACE : WPARAM(c - u'a' + 'A');
      SendMessageW(editor, WM_KEYDOWN, key, 1);
      SendMessageW(editor, WM_CHAR, c, 1);
      SendMessageW(editor, WM_KEYUP, key, 0xC0000001);
    }
  }
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("%d paragraphs: %lu lines before the keys, %lu after; caret at %u of line %lu\n", paragraphs,
              static_cast<unsigned long>(linesBefore), static_cast<unsigned long>(s->lineCount), s->caretColumn,
              static_cast<unsigned long>(s->caretLine));
  DestroyWindow(parent);
  UnloadLibraryState();
  return 0;
}
