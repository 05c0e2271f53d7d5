// Native documents from outside: the input read as a memory document into a live engine window
// in replace, insert and field-data modes, with its version word as given and as that of both
// readers; the store must be sound after every read, whatever the read answered.
#include "format_commands.h"
#include "engine_window.h"

#include "native_records.h"
#include "native_reader.h"
#include "layout/engine_message_ids.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace richpane;
using namespace richpane::engine_ids;

namespace {

void Read(HWND editor, const std::string& bytes, UINT message, WPARAM wParam) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size()), GlobalUnlock(block);
  SendMessageW(editor, message, wParam, LPARAM(block));
  GlobalFree(block);
  fuzz::CheckStore(editor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND editor = fuzz::EngineWindow();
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
