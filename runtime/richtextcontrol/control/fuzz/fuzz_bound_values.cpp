// Column names and values, computed-field names and expressions of any length and content from a
// data-presentation object, shared into a bound QVRTC control (on its own or hosted) and shown
// row by row; the document store must stay sound.
#include "container_proc.h"
#include "control_record.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "editor/window_proc.h"
#include "input_fields.h"
#include "library.h"
#include "qvgrid.h"
#include "splitter_pane.h"
#include "store_check.h"

#include "win32/settings.h"
#include "command_messages.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace richpane;
using namespace richpane::engine_ids;

// The window classes once. The data engine is the stand-in linked into this program and its two
// interfaces are made once: loading and unloading its module per input would leave the fuzzer
// counting in an unloaded module.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::settings::Override("FontProvider", "synthetic");
  qv::settings::Override("RefusedLibraries", "qvgrid.dll");
  struct Class {
    const WCHAR* name;
    WNDPROC procedure;
  } classes[] = {{u"FuzzHost", DefWindowProcW},
                 {u"QVRTC", RTC_WndProc},
                 {u"QV100RichTextEdit", InkweaveWndFn},
                 {u"QV100ToolsPane", SplitterPaneProc},
                 {u"QV80ProtectEdit", ProtectEditProc}};
  for (const Class& c : classes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = c.procedure;
    wc.cbWndExtra = 8;
    wc.lpszClassName = c.name;
    RegisterClassW(&wc);
  }
}

// The library's state for one input, bound to the linked data engine's interfaces.
struct LibraryForInput {
  LibraryForInput() {
    RegisterOnce();
    static void* const semantic = CreateSemanticFunctions();
    static void* const external = CreateExternalFunctions();
    LoadLibraryState();
    Library().semanticFunctions = semantic;
    Library().externalFunctions = external;
  }
  ~LibraryForInput() {
    Library().semanticFunctions = Library().externalFunctions = nullptr;
    UnloadLibraryState();
  }
};

// The input: a mode byte (bit 0 hosted, bits 1-3 the row count, bit 4 coloured columns, bits 5-7
// the column items' attribute bits 0x20, 0x40 and 0x80), then
// texts ended by 0xFFFF: up to three columns (a name, then a value per row), then up to two
// computed fields (a name, then an expression).
struct Input {
  bool hosted = false;
  qv::grid::DataObject object;
  std::vector<qv::grid::ComputeItem> computes;
  std::vector<qv::grid::Item> items;  // one per column, with the mode's attribute bits
};

Input InputOf(const uint8_t* data, size_t size) {
  Input in;
  const uint8_t mode = size ? data[0] : 0;
  in.hosted = mode & 1;
  in.object.rows = (mode >> 1) & 7;
  const COLORREF colour = (mode & 0x10) ? RGB(255, 0, 0) : 0;
  std::vector<std::u16string> texts(1);
  for (size_t at = 1; at + 1 < size; at += 2) {
    WCHAR c;
    std::memcpy(&c, data + at, sizeof c);
    if (c == 0xFFFF) texts.emplace_back();
    else texts.back().push_back(c);
  }
  size_t t = 0;
  for (int column = 0; column < 3 && t < texts.size(); ++column) {
    qv::grid::Column c(texts[t++], {}, colour);
    for (LONG row = 0; row < in.object.rows && t < texts.size(); ++row) c.values.push_back(texts[t++]);
    if (!c.values.empty()) c.newRowValue = c.values.front();
    in.items.emplace_back(c.name, WORD(mode & 0xE0), 300, nullptr);
    in.object.columns.push_back(std::move(c));
  }
  for (int computed = 0; computed < 2 && t + 1 < texts.size(); ++computed, t += 2)
    in.computes.emplace_back(texts[t], texts[t + 1]);
  return in;
}

// The document holds a field of each name, as a loaded document would.
void DocumentFields(HWND container, RtcControlRecord* r, const Input& in) {
  std::vector<std::u16string> names;
  for (const auto& c : in.object.columns) names.push_back(c.name);
  for (const auto& c : in.computes) names.push_back(c.name);
  WORD id = 20;
  for (const std::u16string& name : names) {
    const std::u16string braced = u"{" + name + u"}";
    BYTE record[16] = {};
    const WCHAR* text = braced.c_str();
    std::memcpy(record, &id, sizeof id);
    std::memcpy(record + 8, &text, sizeof text);
    if (SendMessageW(r->engineWindow, IWM_INSERTFIELD, 0, LPARAM(record))) ++id;
  }
  CollectInputFields(container, r, true);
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
  LibraryForInput library;
  Input in = InputOf(data, size);
  HWND host = CreateWindowExW(0, u"FuzzHost", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RtcCreateParams params{};
  params.unit = 1000;
  params.wordWrap = 1;
  params.hosted = in.hosted;
  params.computeItems = qv::grid::Chain(in.computes);
  params.columnItems = qv::grid::Chain(in.items);
  HWND container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD, 0, 0, 380, 280, host, nullptr, nullptr, &params);
  if (RtcControlRecord* r = RTC_UtilGetProp(container)) {
    SetWindowLongPtrW(container, 0, LONG_PTR(&in.object));
    if (in.hosted) {
      DocumentFields(container, r, in);
      SendMessageW(container, RTCD_SHAREDATA, 0, 0);  // from the hosting object
    } else {
      r->dataObject = &in.object;
      SendMessageW(container, RTCM_SHAREDATA, 0, 0);
    }
    CheckEngine(r->engineWindow);
    for (LONG row = 1; row <= in.object.rows + 1; ++row) {
      r->currentRow = row;
      RefreshRowFieldValues(container, r, true);
    }
    ApplyFieldAttributes(r);
    SendMessageW(container, RTCD_SETROW, 0, in.object.rows);  // a row's edit values
    SendMessageW(container, RTCD_RESET, 0, 0);
    CheckEngine(r->engineWindow);
    SetWindowLongPtrW(container, 0, 0);
  }
  DestroyWindow(host);
  return 0;
}
