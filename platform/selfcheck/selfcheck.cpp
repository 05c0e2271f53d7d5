// Prints what the platform layer found on this machine: where its settings come from, the
// value of every listed setting, the UI language and the code pages.
#include "win32/codepages.h"
#include "win32/locale.h"
#include "win32/settings.h"

#include <cstdio>

int main() {
  std::printf("settings file: %s\n", qv::settings::FilePath().c_str());
  size_t count = 0;
  const qv::settings::Listed* table = qv::settings::Table(&count);
  for (size_t i = 0; i < count; ++i) {
    std::string value = qv::settings::Get(table[i].name);
    std::printf("  %-16.*s = %s\n", int(table[i].name.size()), table[i].name.data(),
                value.empty() ? "(empty)" : value.c_str());
  }
  LANGID language = GetUserDefaultUILanguage();
  std::printf("UI language: 0x%04X (primary %u, sub-language %u)\n", unsigned(language),
              unsigned(PRIMARYLANGID(language)), unsigned(SUBLANGID(language)));
  std::printf("ANSI code page: %u, OEM code page: %u\n", GetACP(), GetOEMCP());
  return 0;
}
