// Prints what the platform layer found on this machine: where its settings come from and the
// value of every listed setting, the UI language and code pages, the registry and profile files,
// the system folder, the printers and how module names resolve.
#include "windows.h"
#include "win32/printers.h"
#include "win32/settings.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string utf8(std::u16string_view text) { return qv::text::ToUtf8(text); }

std::string windowsForm(const std::string& posix) { return posix.empty() ? "" : utf8(qv::paths::ToWindows(posix)); }

void printSettings() {
  std::printf("settings file: %s%s\n", qv::settings::FilePath().c_str(),
              std::filesystem::exists(qv::settings::FilePath()) ? "" : " (not present: defaults)");
  size_t count = 0;
  const qv::settings::Listed* table = qv::settings::Table(&count);
  for (size_t i = 0; i < count; ++i) {
    std::string value = qv::settings::Get(table[i].name);
    std::printf("  %-18.*s = %s\n", int(table[i].name.size()), table[i].name.data(),
                value.empty() ? "(empty)" : value.c_str());
  }
}

void printLanguage() {
  // Looked up by name in kernel32, as the signature check's message does.
  using Query = LANGID (*)();
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetUserDefaultUILanguage")));
  LANGID language = query ? query() : 0;
  std::printf("\nUI language: 0x%04X (primary language %u)%s\n", language, PRIMARYLANGID(language),
              query ? "" : " - GetUserDefaultUILanguage not found in kernel32");
  std::printf("code pages: ANSI %u, OEM %u\n", GetACP(), GetOEMCP());
}

void printFile(const char* label, const char* setting) {
  std::string path = qv::settings::Get(setting);
  const char* state = path.empty() ? "not configured" : std::filesystem::is_regular_file(path) ? "read" : "missing";
  std::printf("%s: %s (%s)\n", label, path.empty() ? "-" : path.c_str(), state);
}

void printPrinters() {
  std::vector<qv::printers::Device> devices = qv::printers::List();
  std::printf("\nprinters: %s\n", devices.empty() ? "none (no printer mode)" : "");
  for (const qv::printers::Device& d : devices)
    std::printf("  %s%s: driver %s, port %s, %ldx%ld dpi, paper %d (%ldx%ld pixels), offset %ld,%ld, %s%s\n",
                d.isDefault ? "* " : "  ", utf8(d.name).c_str(), utf8(d.driver).c_str(), utf8(d.port).c_str(),
                long(d.dpiX), long(d.dpiY), d.paper, long(d.PhysicalWidth()), long(d.PhysicalHeight()),
                long(d.offsetX), long(d.offsetY), d.landscape ? "landscape" : "portrait",
                d.output.empty() ? ", PDF into the print folder" : (", PDF into " + d.output).c_str());
}

void printModules() {
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::printf("\nexecutable: %s\n", utf8(self).c_str());
  std::printf("system folder: %s\n", windowsForm(qv::modules::SystemFolder()).c_str());
  std::printf("modules resolved (without loading):\n");
  for (const char16_t* name : {u"kernel32.dll", u"user32.dll", u"qvbase.dll", u"bcrypt.dll", u"VCRUNTIME140.dll",
                               u"VCRUNTIME140_1.dll", u"msvcp140.dll", u"qvrun.dll", u"qvtexts.dll"}) {
    std::string file = qv::modules::Resolve(name);
    std::printf("  %-20s %s\n", utf8(name).c_str(), file.empty() ? "(not found)" : windowsForm(file).c_str());
  }
  HMODULE qvbase = LoadLibraryW(u"qvbase.dll");
  if (!qvbase) return;
  bool byOrdinal = GetProcAddress(qvbase, MAKEINTRESOURCEA(961)) == GetProcAddress(qvbase, "HostAlloc");
  std::printf("qvbase.dll loaded as 0x%08lX; ordinal 961 is HostAlloc: %s\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(qvbase)), byOrdinal ? "yes" : "no");
  FreeLibrary(qvbase);
}

}  // namespace

int main() {
  printSettings();
  printLanguage();
  printFile("registry file", "RegistryFile");
  printFile("profile file (WIN.INI)", "ProfileFile");
  printPrinters();
  printModules();
  return 0;
}
