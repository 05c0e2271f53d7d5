// The printers file parser over arbitrary text.
#include "win32/printers.h"
#include "win32/settings.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = [] {
    char name[] = "/tmp/fuzz-printers-file-XXXXXX";
    close(mkstemp(name));
    qv::settings::Override("PrintersFile", name);
    return std::string(name);
  }();
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  std::vector<qv::printers::Device> devices = qv::printers::List();
  std::optional<qv::printers::Device> chosen = qv::printers::Default();
  if (devices.empty() != !chosen) std::abort();
  for (const qv::printers::Device& d : devices) (void)(d.PhysicalWidth() + d.PhysicalHeight());
  return 0;
}
