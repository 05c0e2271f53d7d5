// Text files from outside: the input inserted as a text file into a live engine window, at the
// start and in the middle of a line; the store must be sound after every import.
#include "downward.h"

#include "library.h"
#include "qvbase.h"
#include "store_check.h"
#include "window_proc.h"

#include "win32/files.h"
#include "win32/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace richpane;

namespace {

alignas(8) BYTE control[256];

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
    HANDLE pool = HostHeapCreate(0);
    std::memcpy(control + 128, &pool, sizeof pool);
    SetPropW(parent, u"RTC", control);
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

const std::string& InputFile() {
  static std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_text_import_" + std::to_string(getpid()) + ".txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND editor = Editor();
  std::ofstream(InputFile(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::u16string name = qv::paths::ToWindows(InputFile());
  SendMessageW(editor, IWM_LOADTEXTFILE, 0, LPARAM(name.c_str()));
  CheckStore(editor);
  // Into the middle of the first line (the caret stays put where the line is shorter).
  constexpr UINT IWM_SETCARETPOS = 1225;
  SendMessageW(editor, IWM_SETCARETPOS, 1, 0);
  SendMessageW(editor, IWM_INSERTTEXTFILE, 0, LPARAM(name.c_str()));
  CheckStore(editor);
  DestroyWindow(editor);
  return 0;
}
