// Native documents from outside: the input read as a memory document into a live engine window
// in replace, insert and field-data modes, with its version word as given and as that of both
// readers; the store must be sound after every read, whatever the read answered.
#include "downward.h"

#include "library.h"
#include "native_records.h"
#include "native_reader.h"
#include "store_check.h"
#include "window_proc.h"

#include "win32/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace richpane;

namespace {

// A fresh engine window for each input, under one parent.
HWND parent = nullptr;

HWND Editor() {
  if (!parent) {
    qv::settings::Override("FontProvider", "synthetic");
    WNDCLASSW wc{};
    wc.style = 0x4028;
    wc.lpfnWndProc = InkweaveWndFn;
    wc.cbWndExtra = 8;
    wc.lpszClassName = u"QV100RichTextEdit";
    RegisterClassW(&wc);
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FuzzParent";
    RegisterClassW(&wc);
    LoadLibraryState();
    parent = CreateWindowExW(0, u"FuzzParent", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // The library's tables go at the end; the parent stays with the window system's own.
    std::atexit(UnloadLibraryState);
  }
  return CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent,
                         HMENU(INT_PTR(3232)), nullptr, nullptr);
}

void CheckStore(HWND editor) {
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(editor, 0));
  auto* data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
  if (!data) return;
  std::string faults = CheckDocumentStore(&data->document, &data->state, &data->heap);
  GlobalUnlock(block);
  if (faults.empty()) return;
  std::fputs(faults.c_str(), stderr);
  std::abort();
}

void Read(HWND editor, const std::string& bytes, UINT message, WPARAM wParam) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size()), GlobalUnlock(block);
  SendMessageW(editor, message, wParam, LPARAM(block));
  GlobalFree(block);
  CheckStore(editor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND editor = Editor();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string versions[3] = {input, input, input};
  // The version word stands at byte 8 of a head record.
  if (size >= 12) {
    DWORD old = NativeVersion(1, 12), current = kNativeVersion;
    std::memcpy(versions[1].data() + 8, &old, 4);
    std::memcpy(versions[2].data() + 8, &current, 4);
  }
  for (const std::string& bytes : versions) {
    Read(editor, bytes, IWM_LOADNATIVEFILE2, 0);
    Read(editor, bytes, IWM_INSERTNATIVEFILE2, 0);
    Read(editor, bytes, IWM_READFIELDDATA, kReadFromMemory);
  }
  DestroyWindow(editor);
  return 0;
}
