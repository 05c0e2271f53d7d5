// The engine window the typing and drawing benches work in: richpane.dll loaded, a visible
// 700 x 500 frame holding a visible 600 x 400 engine window with word wrap on, the document
// `paragraphs` wrapped paragraphs of 152 characters (two lines each), the caret at column 20 of
// the middle line and the focus on the engine window.
#pragma once
#include "windows.h"

#include <cstdio>
#include <string>

namespace bench {

constexpr UINT IWM_GETLINECOUNT = WM_USER + 78, IWM_REPLACESEL = 1208, IWM_SETCARETPOS = 1225, IWM_SETWORDWRAP = 1233;

inline const std::u16string& Paragraph() {
  static const std::u16string words = u"the quick brown fox jumps over the lazy dog and runs far away into the woods ";
  static const std::u16string paragraph = words + words + u"\r\n";
  return paragraph;
}

struct EngineWindow {
  HMODULE library = nullptr;
  HWND frame = nullptr, editor = nullptr;
  LRESULT lines = 0;  // after loading the document
};

inline bool OpenEngineWindow(int paragraphs, EngineWindow& w) {
  w.library = LoadLibraryW(u"richpane.dll");
  if (!w.library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return false;
  }
  WNDCLASSW host{};
  host.lpfnWndProc = DefWindowProcW;
  host.lpszClassName = u"BenchHost";
  RegisterClassW(&host);
  w.frame = CreateWindowExW(0, u"BenchHost", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                            nullptr);
  w.editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x200, 0, 0, 600, 400, w.frame,
                             HMENU(INT_PTR(1)), nullptr, nullptr);
  if (!w.editor) {
    std::fprintf(stderr, "no engine window\n");
    return false;
  }
  SendMessageW(w.editor, IWM_SETWORDWRAP, 1, 0);
  std::u16string text;
  text.reserve(Paragraph().size() * size_t(paragraphs));
  for (int i = 0; i < paragraphs; ++i) text += Paragraph();
  SendMessageW(w.editor, IWM_REPLACESEL, 0, LPARAM(text.c_str()));
  w.lines = SendMessageW(w.editor, IWM_GETLINECOUNT, 0, 0);
  SendMessageW(w.editor, IWM_SETCARETPOS, 20, w.lines / 2);
  SetFocus(w.editor);
  return true;
}

inline void CloseEngineWindow(EngineWindow& w) {
  DestroyWindow(w.frame);
  FreeLibrary(w.library);
}

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

}  // namespace bench
