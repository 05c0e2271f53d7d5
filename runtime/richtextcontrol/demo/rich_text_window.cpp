// A rich text window for a person: a QVRTC control with its tool bar, ruler, tab bar and status
// bar filling a top-level window titled "Quivane Rich Text", shown on the X display when there is one.
//   rich_text_window [--text-on-exit] [FILE]
// FILE (RTF, the native format or plain text) is loaded into the document; with --text-on-exit
// the document's plain text goes to standard output (UTF-8) when the window is closed.
#include "rich_text_frame.h"

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the keyboard's compose sequences follow the user's locale
  const char* file = nullptr;
  bool textOnExit = false;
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
  bool loaded = false;
  demo::RichTextWindow window = demo::CreateRichTextWindow(library, file, textOnExit, loaded);
  if (!window.frame) {
    std::fprintf(stderr, "the QVRTC control could not be made\n");
    return 1;
  }
  if (file && !loaded) std::fprintf(stderr, "could not load %s\n", file);
  ShowWindow(window.frame, SW_SHOWNORMAL);
  UpdateWindow(window.frame);
  SetFocus(window.frame);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  FreeLibrary(library);
  return int(m.wParam);
}
