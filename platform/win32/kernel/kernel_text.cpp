/*
 * Carries text between callers and the services: widening narrow arguments, answering into sized
 * buffers and comparing names.
 */
#include "kernel_text.h"

#include "win32/strings.h"

#include <cstring>

namespace qv::kernel {

WideArg::WideArg(const char* text) : value(text ? AnsiToWide(text) : std::u16string()), null(text == nullptr) {}

DWORD AnswerText(std::u16string_view text, DWORD size, WCHAR* buffer) {
  // The size includes the terminator, so a text of 4 units needs 5; with 4 it returns 5.
  if (text.size() >= size || !buffer) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = u'\0';
  return DWORD(text.size());
}

bool FitsAnsi(std::u16string_view text) { return AnsiToWide(WideToAnsi(text)) == text; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Mapping is per unit, so texts of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && qv::text::ToUpper(a[i]) != qv::text::ToUpper(b[i])) return false;
  return true;
}

}  // namespace qv::kernel
