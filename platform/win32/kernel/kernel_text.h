// Text helpers shared by the file, environment, profile and registry services.
#pragma once
#include "win32/types.h"

#include <string>
#include <string_view>

namespace qv::kernel {

// The ANSI code page (setting AnsiCodePage). A byte the code page does not define reads as the
// character of the same number; a character it cannot hold is written as "?" and sets *lossy.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text, bool* lossy = nullptr);
// NULL stays NULL: the A entry points pass their optional texts through this.
struct WideArg {
  explicit WideArg(const char* text);
  const WCHAR* get() const { return null ? nullptr : value.c_str(); }
  std::u16string value;
  bool null;
};

// The Windows answer protocol for text into a caller's buffer: the length without the NUL when
// it fits, else the size needed including the NUL (the buffer is then left alone).
DWORD AnswerText(std::u16string_view text, DWORD size, WCHAR* buffer);

// Case-insensitive equality as Windows names compare (simple upper-case mapping per unit).
char16_t UpperUnit(char16_t unit);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace qv::kernel
