// Conversions between UTF-16 and the ANSI code page (GetACP) for the layer's own use.
#pragma once
#include <string>
#include <string_view>

namespace qv::kernel {
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
}  // namespace qv::kernel
