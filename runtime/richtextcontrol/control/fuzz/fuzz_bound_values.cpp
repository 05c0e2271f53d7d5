// Column names and values of any length and content from a data-presentation object, shared
// into a bound QVRTC control and refreshed row by row; the document store must stay sound.
#include "container_proc.h"
#include "control_record.h"
#include "data_binding.h"
#include "editor/window_proc.h"
#include "library.h"
#include "qvgrid.h"
#include "splitter_pane.h"
#include "store_check.h"

#include "win32/settings.h"

#include <cstdint>
#include <cstring>

namespace {

using namespace richpane;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::settings::Override("FontProvider", "synthetic");
  struct Class {
    const WCHAR* name;
    WNDPROC procedure;
  } classes[] = {{u"FuzzHost", DefWindowProcW}, {u"QVRTC", RTC_WndProc}, {u"QV100RichTextEdit", InkweaveWndFn},
                 {u"QV100ToolsPane", SplitterPaneProc}, {u"QV80ProtectEdit", ProtectEditProc}};
  for (const Class& c : classes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = c.procedure;
    wc.cbWndExtra = 8;
    wc.lpszClassName = c.name;
    RegisterClassW(&wc);
  }
  LoadLibraryState();
}

// The input as the object: a row count, then texts ended by 0xFFFF (a name, then its values) up
// to three columns.
qv::grid::DataObject ObjectOf(const uint8_t* data, size_t size) {
  qv::grid::DataObject object;
  size_t at = 0;
  object.rows = size ? LONG(data[at++] % 5) : 0;
  std::u16string text;
  auto flush = [&] {
    if (object.columns.empty() || object.columns.back().values.size() >= size_t(object.rows)) {
      if (object.columns.size() == 3) return;
      object.columns.push_back({text, {}});
    } else {
      object.columns.back().values.push_back(text);
    }
    text.clear();
  };
  for (; at + 1 < size; at += 2) {
    WCHAR c;
    std::memcpy(&c, data + at, sizeof c);
    if (c == 0xFFFF)
      flush();
    else
      text.push_back(c == 0 ? u' ' : c);
  }
  flush();
  return object;
}

void CheckEngine(HWND engine) {
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(engine, 0));
  auto* d = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
  if (!d) return;
  const bool sound = CheckDocumentStore(&d->document, &d->state, d->state.heap).empty();
  GlobalUnlock(block);
  if (!sound) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  qv::grid::DataObject object = ObjectOf(data, size);
  HWND host = CreateWindowExW(0, u"FuzzHost", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RtcCreateParams params{};
  params.unit = 1000;
  params.wordWrap = 1;
  HWND container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD, 0, 0, 380, 280, host, nullptr, nullptr, &params);
  if (RtcControlRecord* r = RTC_UtilGetProp(container)) {
    RTC_GFShareData(container, &object);
    for (LONG row = 1; row <= object.rows + 1; ++row) {
      r->currentRow = row;
      RefreshRowFieldValues(container, r, true);
    }
    CheckEngine(r->engineWindow);
  }
  DestroyWindow(host);
  return 0;
}
