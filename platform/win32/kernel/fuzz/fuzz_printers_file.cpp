// The printers file parser over arbitrary text.
#include "test_folders.h"
#include "win32/printers.h"
#include "win32/settings.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::test::TempFolder folder{"fuzz_printers_file"};
  // Built on the first run only, so the override is in place before the printers are first listed.
  static const std::string path = [] {
    qv::settings::Override("PrintersFile", folder.At("printers.ini"));
    return folder.At("printers.ini");
  }();
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  std::vector<qv::printers::Device> devices = qv::printers::List();
  std::optional<qv::printers::Device> chosen = qv::printers::Default();
  // A default must exist exactly when the list has devices; a mismatch either way aborts.
  if (devices.empty() != !chosen) std::abort();
  // The sums are discarded; the calls just run the size arithmetic on the parsed values.
  for (const qv::printers::Device& d : devices) (void)(d.PhysicalWidth() + d.PhysicalHeight());
  return 0;
}
