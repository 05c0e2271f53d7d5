// One engine window under a plain parent for the paste fuzz targets: a document of two
// paragraphs with the caret inside the first, made anew for every input.
#pragma once
#include "formats/converter.h"
#include "library.h"
#include "store_check.h"
#include "window_proc.h"

#include "win32/settings.h"

#include <cstdint>
#include <cstring>

namespace richpane::fuzz {

inline LRESULT CALLBACK EngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && !GetPropW(window, u"RTC_WindowID")) SetPropW(window, u"RTC_WindowID", HANDLE(3232));
  return InkweaveWndFn(window, message, wParam, lParam);
}

inline void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::settings::Override("FontProvider", "synthetic");
  auto add = [](const WCHAR* name, WNDPROC procedure, UINT style, int extra) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  };
  add(u"FuzzEngineParent", DefWindowProcW, 0, 0);
  add(u"QV100RichTextEdit", EngineProc, 0x4028, 8);
  add(u"QV100ToolsPane", DefWindowProcW, 0x400B, 8);
  add(u"QV80ProtectEdit", ProtectEditProc, 0x4020, 8);
  add(u"DEZID", ConverterWndProc, 0x4000, 8);
  // Each input loads and unloads the library's state; a module unloaded under the fuzzer would take
  // its coverage counters with it, and the data engine plays no part in what is fuzzed here.
  qv::settings::Override("RefusedLibraries", "qvgrid.dll");
}

struct EngineHarness {
  EngineHarness() {
    RegisterOnce();
    LoadLibraryState();
    parent =
        CreateWindowExW(0, u"FuzzEngineParent", u"", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x200, 0, 0, 400, 300, parent,
                             HMENU(INT_PTR(3232)), nullptr, nullptr);
    SendMessageW(editor, WM_SETTEXT, 0, LPARAM(u"first paragraph\r\nsecond"));
    SendMessageW(editor, 1069, 0, 0);  // the caret to the document's start
    SendMessageW(editor, WM_KEYDOWN, VK_RIGHT, 0);
  }
  ~EngineHarness() {
    DestroyWindow(parent);
    UnloadLibraryState();
  }
  EditWindowData* Data() const {
    auto block = HGLOBAL(GetWindowLongPtrW(editor, 0));
    auto* data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
    if (data) GlobalUnlock(block);
    return data;
  }
  // A sound store, and (when asked) a window still ready for editing.
  void Check(bool ready) const {
    EditWindowData* data = Data();
    if (!data) __builtin_trap();
    if (!CheckDocumentStore(&data->document, &data->state, data->state.heap).empty()) __builtin_trap();
    if (ready && !(data->state.stateFlags & kStateReady)) __builtin_trap();
  }
  HWND parent = nullptr, editor = nullptr;
};

inline HGLOBAL BlockOf(const uint8_t* bytes, size_t n) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n ? n : 1);
  if (block && n) std::memcpy(GlobalLock(block), bytes, n), GlobalUnlock(block);
  return block;
}

}  // namespace richpane::fuzz
