// Prints what the platform layer found on this machine: where its settings come from, the
// value of every listed setting, the UI language, the code pages, the registry and WIN.INI, the
// printers, the system folder and how module names resolve.
#include "windows.h"
#include "win32/printers.h"
#include "win32/settings.h"

#include <string.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string Utf8(std::u16string_view text) { return qv::text::ToUtf8(text); }

// An empty path stays empty and skips the conversion.
std::string WindowsForm(const std::string& posix) { return posix.empty() ? "" : Utf8(qv::paths::ToWindows(posix)); }

void PrintSettings() {
  std::printf("settings file: %s%s\n", qv::settings::FilePath().c_str(),
              std::filesystem::exists(qv::settings::FilePath()) ? "" : " (not present: defaults)");
  // Table sets the count along with returning the array.
  size_t count = 0;
  const qv::settings::Listed* table = qv::settings::Table(&count);
  for (size_t i = 0; i < count; ++i) {
    // The value of a secret setting is not printed: the line says only whether it is empty, equal
    // to the default or set to something else.
    std::string value = qv::settings::Get(table[i].name);
    // The name is passed with its length as the precision, so it needs no terminating NUL. It is
    // padded to 18 columns; a longer name is printed whole.
    std::printf("  %-18.*s = %s\n", int(table[i].name.size()), table[i].name.data(),
                value.empty()                    ? "(empty)"
                : !table[i].secret               ? value.c_str()
                : value == table[i].defaultValue ? "(set: the default)"
                                                 : "(set)");
    // Runs after printf has read the value. Unlike a plain memset before destruction,
    // explicit_bzero is not optimised away.
    explicit_bzero(value.data(), value.capacity());
  }
}

void PrintLanguage() {
  // Looked up by name in kernel32, as the signature check's message does.
  using Query = LANGID (*)();
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetUserDefaultUILanguage")));
  // Without the export the directly linked function answers, and the printed line says that the
  // lookup failed.
  LANGID language = query ? query() : GetUserDefaultUILanguage();
  // A LANGID keeps the primary language in its low 10 bits and the sub-language above them: 0x0409
  // gives primary 9 and sub-language 1.
  std::printf("UI language: 0x%04X (primary %u, sub-language %u)%s\n", unsigned(language),
              unsigned(PRIMARYLANGID(language)), unsigned(SUBLANGID(language)),
              query ? "" : " - GetUserDefaultUILanguage not found in kernel32");
  std::printf("ANSI code page: %u, OEM code page: %u\n", GetACP(), GetOEMCP());
}

// The installed runtime versions as the launcher reads them.
void PrintRegistry() {
  std::string file = qv::settings::Get("RegistryFile");
  std::printf("registry file: %s\n", file.empty() ? "(none)" : file.c_str());
  HKEY key = nullptr;
  // Zeroed because the results of the calls below are not kept: if the key does not open or the
  // value is missing, the first character is still 0 and "(none)" is printed.
  WCHAR versions[12288] = {};
  // The registry counts in bytes, not characters: 12288 characters of two bytes make 24576.
  DWORD size = sizeof(versions);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(versions), &size);
    RegCloseKey(key);
  }
  std::printf("  RuntimeVersion = %s\n", versions[0] ? Utf8(versions).c_str() : "(none)");
}

// The sections of WIN.INI.
void PrintProfile() {
  std::string file = qv::settings::Get("ProfileFile");
  std::printf("profile file (WIN.INI): %s\n", file.empty() ? "(none)" : file.c_str());
  WCHAR names[4096];
  // A null section name asks for the section names, each ended by a NUL, with one more NUL after
  // the last. The capacity and the result count characters.
  DWORD n = GetProfileStringW(nullptr, nullptr, u"", names, 4096);
  // Each step skips a name and its NUL: with "fonts" and "ports" the names start at 0 and 6, and
  // the loop ends at 12.
  for (const WCHAR* name = names; name < names + n && *name; name += qv::text::Length(name) + 1)
    std::printf("  [%s]\n", Utf8(name).c_str());
}

// An asterisk marks the default printer. The casts to long match the %ld conversions whatever the
// width of the fields' types.
void PrintPrinters() {
  std::vector<qv::printers::Device> devices = qv::printers::List();
  std::printf("printers:%s\n", devices.empty() ? " none (no printer mode)" : "");
  for (const qv::printers::Device& d : devices)
    std::printf("  %s%s: driver %s, port %s, %ldx%ld dpi, paper %d (%ldx%ld pixels), offset %ld,%ld, %s, PDF into %s\n",
                d.isDefault ? "* " : "  ", Utf8(d.name).c_str(), Utf8(d.driver).c_str(), Utf8(d.port).c_str(),
                long(d.dpiX), long(d.dpiY), d.paper, long(d.PhysicalWidth()), long(d.PhysicalHeight()), long(d.offsetX),
                long(d.offsetY), d.landscape ? "landscape" : "portrait",
                d.output.empty() ? "the print folder" : d.output.c_str());
}

// Resolves a fixed list of names to files first, then loads qvbase.dll alone to look at its
// exports.
void PrintModules() {
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::printf("executable: %s\n", Utf8(self).c_str());
  std::printf("system folder: %s\n", WindowsForm(qv::modules::SystemFolder()).c_str());
  std::printf("modules resolved (without loading):\n");
  for (const char16_t* name : {u"kernel32.dll", u"user32.dll", u"qvbase.dll", u"bcrypt.dll", u"VCRUNTIME140.dll",
                               u"VCRUNTIME140_1.dll", u"msvcp140.dll", u"qvrun.dll", u"qvtexts.dll"}) {
    // An empty result means that no file was found for the name.
    std::string file = qv::modules::Resolve(name);
    std::printf("  %-20s %s\n", Utf8(name).c_str(), file.empty() ? "(not found)" : WindowsForm(file).c_str());
  }
  // If the load fails the report ends here, without a line about the ordinal.
  HMODULE qvbase = LoadLibraryW(u"qvbase.dll");
  if (!qvbase) return;
  // MAKEINTRESOURCEA puts the number where the name pointer goes, and GetProcAddress takes such a
  // small value as an ordinal.
  bool byOrdinal = GetProcAddress(qvbase, MAKEINTRESOURCEA(961)) == GetProcAddress(qvbase, "HostAlloc");
  std::printf("qvbase.dll loaded as 0x%08lX; ordinal 961 is HostAlloc: %s\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(qvbase)), byOrdinal ? "yes" : "no");
  // Gives back the reference that LoadLibraryW took, after the handle has been printed.
  FreeLibrary(qvbase);
}

}  // namespace

// The sections do not depend on each other's results. The exit code is 0 whatever they find, so a
// caller has to read the printed report.
int main() {
  PrintSettings();
  PrintLanguage();
  PrintRegistry();
  PrintProfile();
  PrintPrinters();
  PrintModules();
  return 0;
}
