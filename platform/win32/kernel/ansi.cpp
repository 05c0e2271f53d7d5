/*
 * Maps each byte to the UTF-16 unit of equal value, and back with '?' for units above 0xFF.
 */
#include "ansi.h"

namespace qv::kernel {

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  for (char c : text) out += char16_t(static_cast<unsigned char>(c));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x100 ? char(c) : '?';
  return out;
}

}  // namespace qv::kernel
