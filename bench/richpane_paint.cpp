// Drawing costs of an engine window, for bench/paint_flat.sh: a visible 600 x 400 engine window
// holding many wrapped paragraphs, the caret in the middle one, and one kind of operation
// repeated under callgrind: a typed key (key-down, character, key-up), a paste of one paragraph
// from the clipboard, or a full repaint of the window. Only the operations are counted.
// Usage: bench_richpane_paint <paragraphs> <key|paste|repaint> <synthetic|freetype>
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

const std::u16string kParagraph =
    u"the quick brown fox jumps over the lazy dog and runs far away into the woods "
    u"the quick brown fox jumps over the lazy dog and runs far away into the woods \r\n";

std::u16string Paragraphs(int count) {
  std::u16string text;
  text.reserve(kParagraph.size() * size_t(count));
  for (int i = 0; i < count; ++i) text += kParagraph;
  return text;
}

void PutOnClipboard(HWND owner, const std::u16string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  OpenClipboard(owner);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <paragraphs> <key|paste|repaint> <synthetic|freetype>\n", argv[0]);
    return 2;
  }
  const int paragraphs = std::atoi(argv[1]);
  const std::string operation = argv[2];
  const int repeats = operation == "key" ? 20 : 5;
  qv::settings::Override("FontProvider", argv[3]);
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
  const LRESULT lines = SendMessageW(editor, IWM_GETLINECOUNT, 0, 0);
  SendMessageW(editor, IWM_SETCARETPOS, 20, lines / 2);
  SetFocus(editor);
  if (operation == "paste") PutOnClipboard(frame, kParagraph);
  // Everything the set-up left to paint is painted before counting.
  UpdateWindow(frame);
  Pump();

  CALLGRIND_START_INSTRUMENTATION;
  for (int i = 0; i < repeats; ++i) {
    if (operation == "key") {
      SendMessageW(editor, WM_KEYDOWN, 'A', 1);
      SendMessageW(editor, WM_CHAR, u'a', 1);
      SendMessageW(editor, WM_KEYUP, 'A', LPARAM(0xC0000001));
    } else if (operation == "paste") {
      SendMessageW(editor, WM_PASTE, 0, 0);
    } else {
      InvalidateRect(editor, nullptr, TRUE);
    }
    UpdateWindow(editor);
    Pump();
  }
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("repeats %d; %d paragraphs: %ld lines before, %ld after\n", repeats, paragraphs, long(lines),
              long(SendMessageW(editor, IWM_GETLINECOUNT, 0, 0)));
  DestroyWindow(frame);
  FreeLibrary(library);
  return 0;
}
