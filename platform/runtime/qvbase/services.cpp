// Small services: text search, the library load policy and the default printer's names.
#include "qvbase.h"

#include "win32/printers.h"
#include "win32/settings.h"

#include <algorithm>

namespace {

// Offers independent helpers for text patterns, character search, library loading and the default
// printer. IsLibraryLoadAllowed walks a configured list, using Trim on each entry, and
// GetDefaultPrinterNames fills the caller's buffers through CopyName. HostPatternCore returns a
// new HostAlloc block, while FindCharInText points into the caller's text.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void CopyName(LPWSTR buffer, const std::u16string& name, UINT size) {
  if (!buffer || size == 0) return;
  // size includes the terminator: a 12-character name with size 8 keeps 7 characters.
  size_t count = std::min<size_t>(name.size(), size - 1);
  std::copy_n(name.begin(), count, buffer);
  buffer[count] = 0;
}

}  // namespace

extern "C" {

WCHAR* WINAPI HostPatternCore(const WCHAR* pattern) {
  if (!pattern) return nullptr;
  size_t n = 0;
  while (pattern[n]) ++n;
  auto* core = static_cast<WCHAR*>(HostAlloc((n + 1) * sizeof(WCHAR)));
  if (!core) return nullptr;
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    bool doubled = (pattern[i] == u'*' || pattern[i] == u'?') && pattern[i + 1] == pattern[i];
    if (pattern[i] == u'*' && !doubled) continue;
    core[out++] = pattern[i];
    if (doubled) ++i;
  }
  core[out] = 0;
  return core;
}

WCHAR* WINAPI FindCharInText(const WCHAR* text, WCHAR character, INT length) {
  if (!text || length <= 0) return nullptr;
  // The length alone bounds the search; a zero inside the text does not stop it.
  const WCHAR* found = std::find(text, text + length, character);
  return found == text + length ? nullptr : const_cast<WCHAR*>(found);
}

BOOL WINAPI IsLibraryLoadAllowed(LPCWSTR fileName) {
  if (!fileName) return FALSE;
  std::u16string name = qv::modules::FileNameOf(fileName);
  std::string refused = qv::settings::Get("RefusedLibraries");
  std::string_view list = refused;
  while (!list.empty()) {
    // Without another separator the entry runs to the end of the list.
    size_t end = std::min(list.find_first_of(";,"), list.size());
    std::string_view entry = Trim(list.substr(0, end));
    // Both sides are reduced to the file name and compared without case, so a folder in either one
    // has no effect.
    if (!entry.empty() && _wcsicmp(qv::modules::FileNameOf(qv::text::FromUtf8(entry)).c_str(), name.c_str()) == 0)
      return FALSE;
    // Clamped because the last entry has no separator to skip.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return TRUE;
}

BOOL WINAPI GetDefaultPrinterNames(LPWSTR driver, LPWSTR device, LPWSTR port, UINT size) {
  std::optional<qv::printers::Device> printer = qv::printers::Default();
  // Without a default printer the buffers receive empty texts, so they do not keep old contents.
  CopyName(driver, printer ? printer->driver : u"", size);
  CopyName(device, printer ? printer->name : u"", size);
  CopyName(port, printer ? printer->port : u"", size);
  return printer ? TRUE : FALSE;
}

}  // extern "C"
