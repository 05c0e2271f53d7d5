// A fresh engine window for each input of a reader fuzz target, under one host made with the
// first; the store is checked after each read and a fault stops the run with its list.
#pragma once
#include "library.h"
#include "store_check.h"
#include "window_proc.h"

#include "test_folders.h"
#include "win32/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace richpane::fuzz {

inline HWND EngineHost() {
  static HWND host = nullptr;
  if (!host) {
    qv::settings::Override("FontProvider", "synthetic");
    WNDCLASSW wc{};
    wc.style = 0x4028;
    wc.lpfnWndProc = InkweaveWndFn;
    wc.cbWndExtra = 8;
    wc.lpszClassName = u"QV100RichTextEdit";
    RegisterClassW(&wc);
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FuzzHost";
    RegisterClassW(&wc);
    LoadLibraryState();
    host = CreateWindowExW(0, u"FuzzHost", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // The library's tables go at the end; the host stays with the window system's own.
    std::atexit(UnloadLibraryState);
  }
  return host;
}

inline HWND EngineWindow() {
  return CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, EngineHost(),
                         HMENU(INT_PTR(3232)), nullptr, nullptr);
}

inline void CheckStore(HWND editor) {
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(editor, 0));
  auto* data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
  if (!data) return;
  std::string faults = CheckDocumentStore(&data->document, &data->state, &data->heap);
  GlobalUnlock(block);
  if (faults.empty()) return;
  std::fputs(faults.c_str(), stderr);
  std::abort();
}

// A file in this process's own temporary folder, for readers that take a file name.
inline std::string InputPath(const std::string& stem, const std::string& extension) {
  static const qv::test::TempFolder folder("richpane-fuzz");
  return folder.At(stem + extension);
}

}  // namespace richpane::fuzz
