// RTF from outside: the input read as an RTF file and, unit per byte, as RTF text in a memory
// block without a terminating 0, by a converter window under a parent that takes its events;
// then, terminated, imported into a live engine window, whose store must stay sound.
#include "converter.h"
#include "engine_window.h"
#include "rtf_import.h"

#include "win32/files.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

using namespace richpane;

LOGFONTW font;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
  WORD event = HIWORD(wParam);
  LPARAM data = SendMessageW(HWND(lParam), CVM_GETEVENTDATA, 0, 0);
  if (event == CVE_TEXT) {
    auto* run = reinterpret_cast<const ConverterRunRecord*>(data);
    volatile WCHAR sum = 0;
    for (int i = 0; run->text && i < run->count; ++i) sum = WCHAR(sum + run->text[i]);
  }
  if (event == CVE_FONTSELECT) {
    // Alternate single- and double-byte character sets by font number.
    int number = reinterpret_cast<const ConverterRunRecord*>(data)->font;
    font.lfCharSet = number % 2 ? SHIFTJIS_CHARSET : ANSI_CHARSET;
    return LRESULT(&font);
  }
  return 0;
}

HWND Parent() {
  static HWND parent = nullptr;
  if (!parent) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ConverterWndProc;
    wc.cbWndExtra = 8;
    wc.lpszClassName = u"DEZID";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = ParentProc;
    wc.cbWndExtra = 0;
    wc.lpszClassName = u"FuzzParent";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"FuzzParent", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  return parent;
}

HWND Converter() {
  return CreateWindowExW(0, u"DEZID", u"", WS_CHILD, 0, 0, 0, 0, Parent(), HMENU(INT_PTR(0xCAD)), nullptr, nullptr);
}

// Text widened unit per byte into a memory block, with a terminating 0 when asked (and always for
// no text, so that the block is never empty).
HGLOBAL Units(const uint8_t* data, size_t size, bool terminated) {
  terminated = terminated || size == 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (size + terminated) * sizeof(WCHAR));
  auto* units = static_cast<WCHAR*>(GlobalLock(block));
  for (size_t i = 0; i < size; ++i) units[i] = data[i];
  if (terminated) units[size] = 0;
  GlobalUnlock(block);
  return block;
}

// The terminated text imported at the caret of a fresh engine window, under a host of its own: the
// converter's logging parent would take its notifications for events.
void Import(const uint8_t* data, size_t size) {
  HWND editor = fuzz::EngineWindow();
  HGLOBAL text = Units(data, size, true);
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(editor, 0));
  if (auto* w = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr) {
    ImportFromMemory(EngineContext{editor, &w->document, &w->state, &w->heap, &w->selection}, text);
    GlobalUnlock(block);
    fuzz::CheckStore(editor);
  }
  GlobalFree(text);
  DestroyWindow(editor);
}

const std::string& InputFile() {
  static const std::string path = fuzz::InputPath("fuzz_rtf_reader", ".rtf");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(InputFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  HWND converter = Converter();
  std::u16string name = qv::paths::ToWindows(InputFile());
  SendMessageW(converter, CVM_READFILE, 0, LPARAM(name.c_str()));
  DestroyWindow(converter);

  HGLOBAL block = Units(data, size, false);
  converter = Converter();
  SendMessageW(converter, CVM_READMEMORY, 0, LPARAM(GlobalLock(block)));
  DestroyWindow(converter);
  GlobalUnlock(block);
  GlobalFree(block);
  Import(data, size);
  return 0;
}
