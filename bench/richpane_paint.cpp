// Drawing costs of an engine window (engine_window.h), for bench/paint_flat.sh: one kind of
// operation repeated under callgrind: a typed key (key-down, character, key-up), a paste of one
// paragraph from the clipboard, or a full repaint of the engine window. Only the operations are
// counted. Usage: bench_richpane_paint <paragraphs> <key|paste|repaint> <synthetic|freetype>
#include "engine_window.h"
#include "win32/settings.h"

#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>

namespace {

void PutOnClipboard(HWND owner, const std::u16string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  OpenClipboard(owner);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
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
  bench::EngineWindow w;
  if (!bench::OpenEngineWindow(paragraphs, w)) return 1;
  if (operation == "paste") PutOnClipboard(w.frame, bench::Paragraph());
  // Everything the set-up left to paint is painted before counting.
  UpdateWindow(w.frame);
  bench::Pump();

  CALLGRIND_START_INSTRUMENTATION;
  for (int i = 0; i < repeats; ++i) {
    if (operation == "key") {
      SendMessageW(w.editor, WM_KEYDOWN, 'A', 1);
      SendMessageW(w.editor, WM_CHAR, u'a', 1);
      SendMessageW(w.editor, WM_KEYUP, 'A', LPARAM(0xC0000001));
    } else if (operation == "paste") {
      SendMessageW(w.editor, WM_PASTE, 0, 0);
    } else {
      InvalidateRect(w.editor, nullptr, TRUE);
    }
    UpdateWindow(w.editor);
    bench::Pump();
  }
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("repeats %d; %d paragraphs: %ld lines before, %ld after\n", repeats, paragraphs, long(w.lines),
              long(SendMessageW(w.editor, bench::IWM_GETLINECOUNT, 0, 0)));
  bench::CloseEngineWindow(w);
  return 0;
}
