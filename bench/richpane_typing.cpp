// Typing into an engine window whose document has many wrapped paragraphs, for bench/typing_flat.sh:
// 200 keys (key-down, character, key-up; words and blanks, so lines re-wrap) reach the window
// procedure with the caret in the middle paragraph, and only those keys are counted under
// callgrind. Usage: bench_richpane_typing <paragraphs> <keys|ahead>: "keys" sends each key and
// its character in turn, "ahead" posts them all first, so that characters wait behind key-downs.
#include "engine_window.h"
#include "win32/settings.h"

#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kKeys = 200;

WPARAM KeyOf(char16_t c) { return c == u' ' ? VK_SPACE : WPARAM(c - u'a' + 'A'); }

void Deliver(bool post, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (post) PostMessageW(window, message, wParam, lParam);
  else SendMessageW(window, message, wParam, lParam);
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
  bench::EngineWindow w;
  if (!bench::OpenEngineWindow(paragraphs, w)) return 1;
  HWND editor = w.editor;
  const std::u16string typed = u"lorem ipsum dolor sit amet ";
  std::u16string keys;
  for (int i = 0; i < kKeys; ++i) keys += typed[i % typed.size()];

  CALLGRIND_START_INSTRUMENTATION;
  for (char16_t c : keys) {
    Deliver(ahead, editor, WM_KEYDOWN, KeyOf(c), 1);
    Deliver(ahead, editor, WM_CHAR, c, 1);
    Deliver(ahead, editor, WM_KEYUP, KeyOf(c), LPARAM(0xC0000001));
  }
  bench::Pump();
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("%d paragraphs: %ld lines before the keys, %ld after\n", paragraphs, long(w.lines),
              long(SendMessageW(editor, bench::IWM_GETLINECOUNT, 0, 0)));
  bench::CloseEngineWindow(w);
  return 0;
}
