// Text files from outside: the input inserted as a text file into a live engine window, at the
// start and in the middle of a line; the store must be sound after every import.
#include "format_commands.h"
#include "engine_window.h"

#include "qvbase.h"

#include "win32/files.h"
#include "layout/engine_message_ids.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

using namespace richpane::engine_ids;

using namespace richpane;

namespace {

alignas(8) BYTE control[256];

// The host carries a control record, its heap at byte 128, set with the first input.
HWND Editor() {
  [[maybe_unused]] static const bool hosted = [] {
    HANDLE pool = HostHeapCreate(0);
    std::memcpy(control + 128, &pool, sizeof pool);
    return SetPropW(fuzz::EngineHost(), u"RTC", control);
  }();
  return fuzz::EngineWindow();
}

const std::string& InputFile() {
  static const std::string path = fuzz::InputPath("fuzz_text_import", ".txt");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND editor = Editor();
  std::ofstream(InputFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::u16string name = qv::paths::ToWindows(InputFile());
  SendMessageW(editor, IWM_LOADTEXTFILE, 0, LPARAM(name.c_str()));
  fuzz::CheckStore(editor);
  // Into the middle of the first line (the caret stays put where the line is shorter).
  SendMessageW(editor, IWM_SETCARETPOS, 1, 0);
  SendMessageW(editor, IWM_INSERTTEXTFILE, 0, LPARAM(name.c_str()));
  fuzz::CheckStore(editor);
  DestroyWindow(editor);
  return 0;
}
