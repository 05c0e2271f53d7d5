// Prints what the platform layer found on this machine: where its settings come from, the
// value of every listed setting, the UI language, the code pages, the registry and WIN.INI.
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/locale.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <cstdio>
#include <string>

namespace {

// The installed runtime versions as the launcher reads them.
void printRegistry() {
  std::string file = qv::settings::Get("RegistryFile");
  std::printf("registry file: %s\n", file.empty() ? "(none)" : file.c_str());
  HKEY key = nullptr;
  WCHAR versions[12288] = {};
  DWORD size = sizeof(versions);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(versions),
                     &size);
    RegCloseKey(key);
  }
  std::printf("  RuntimeVersion = %s\n", versions[0] ? qv::text::ToUtf8(versions).c_str() : "(none)");
}

// The sections of WIN.INI.
void printProfile() {
  std::string file = qv::settings::Get("ProfileFile");
  std::printf("profile file (WIN.INI): %s\n", file.empty() ? "(none)" : file.c_str());
  WCHAR names[4096];
  DWORD n = GetProfileStringW(nullptr, nullptr, u"", names, 4096);
  for (const WCHAR* name = names; name < names + n && *name; name += qv::text::Length(name) + 1)
    std::printf("  [%s]\n", qv::text::ToUtf8(name).c_str());
}

}  // namespace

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
  printRegistry();
  printProfile();
  return 0;
}
