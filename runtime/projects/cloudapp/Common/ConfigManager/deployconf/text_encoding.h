// Conversions between the library's UTF-16 strings and byte strings in UTF-8 or the system's
// ANSI code page. None fails: text that cannot be converted gives an empty string.
#pragma once

#include <string>

namespace deployconf {

std::string Utf16ToUtf8(const std::u16string& text);  // the whole string, NUL units included
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToAnsi(const std::u16string& text);  // up to the first NUL
std::u16string AnsiToUtf16(const char* text);         // null or NUL-terminated

}  // namespace deployconf
