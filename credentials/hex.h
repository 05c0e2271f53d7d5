#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qvseal {
// Value of one hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), -1 for any other character.
inline int HexDigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// Writes each byte as two lower-case digits, high nibble first, without a terminator: one store
// of a ready pair of UTF-16 units per byte.
inline void WriteHex(const unsigned char* bytes, size_t count, char16_t* out) {
  static_assert(std::endian::native == std::endian::little);
  static constexpr std::array<uint32_t, 256> kPairs = [] {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<uint32_t, 256> pairs{};
    for (unsigned b = 0; b < 256; ++b) pairs[b] = uint32_t(kDigits[b >> 4]) | uint32_t(kDigits[b & 15]) << 16;
    return pairs;
  }();
  for (size_t i = 0; i < count; ++i) std::memcpy(out + 2 * i, &kPairs[bytes[i]], sizeof(uint32_t));
}
}  // namespace qvseal
