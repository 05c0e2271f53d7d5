// Text helpers shared by the file, environment, profile and registry services.
#pragma once
#include "ansi.h"

#include "win32/types.h"

#include <string>
#include <string_view>

namespace qv::kernel {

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

// Whether the text survives a round trip through the ANSI code page.
bool FitsAnsi(std::u16string_view text);

// Case-insensitive equality as Windows names compare (upper-case mapping per unit).
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace qv::kernel
