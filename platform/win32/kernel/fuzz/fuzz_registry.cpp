// Registry text files as the registry functions read and rewrite them.
#include "test_folders.h"
#include "win32/errors.h"
#include "win32/registry.h"
#include "win32/settings.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::test::TempFolder folder{"fuzz_registry"};
  // The override is set once, before any key is opened; later runs replace the contents of the
  // same file.
  static const std::string path = [] {
    qv::settings::Override("RegistryFile", folder.At("registry.txt"));
    return folder.At("registry.txt");
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  HKEY key = nullptr;
  // Inputs that do not yield this key end here, so the calls below need a file that parsed that
  // far.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\A", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    BYTE buffer[64];
    for (const char16_t* name : {u"", u"a", u"b"}) {
      // The size is both input and output, so it is reset for each name.
      DWORD type = 0, room = sizeof(buffer);
      RegQueryValueExW(key, name, nullptr, &type, buffer, &room);
    }
    // Changes follow the queries, which therefore see the input's own values. Results are ignored.
    DWORD value = 1;
    RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    RegDeleteValueW(key, u"a");
    RegCloseKey(key);
  }
  return 0;
}
