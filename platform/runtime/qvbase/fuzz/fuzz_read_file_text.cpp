// ReadFileText over arbitrary file bytes: the first byte picks the piece size, the detection and
// the ANSI code page; every piece must fit the buffer and the reading must end.
#include "qvbase.h"
#include "test_folders.h"

#include "win32/settings.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::test::TempFolder folder{"fuzz_read_file_text"};
  static const std::string path = folder.At("text");
  if (size == 0) return 0;
  INT chunk = 2 + data[0] % 16;
  qv::settings::Override("AnsiCodePage", (data[0] & 0x40) ? "932" : "1252");
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);
  OFSTRUCTW record;
  HFILE file = OpenFileWide(qv::paths::ToWindows(path).c_str(), &record, OF_READ);
  if (file == HFILE_ERROR) std::abort();
  std::vector<WCHAR> buffer(static_cast<size_t>(chunk));
  DWORD state = 0;
  size_t total = 0;
  while (INT count = ReadFileText(nullptr, 0, file, buffer.data(), chunk, 0, &state, data[0] >> 7)) {
    if (count < 0 || count > chunk) std::abort();
    total += size_t(count);
    if (total > 2 * size + 8) std::abort();  // never more units than bytes, give or take a mark
  }
  _lclose(file);
  return 0;
}
