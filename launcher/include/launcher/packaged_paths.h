// The scramble of the launcher's packaged folder list (string resource 1009): character i is
// combined by exclusive or with the low 16 bits of entry i mod 5. The build tool that writes
// the resource and the launcher that reads it share this table.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kPackagedPathsScramble[5] = {0x5A3C9E17u, 0x0000C3A5u, 0x7E2B4D91u, 0x00001F6Cu, 0x3B8E62D4u};

inline std::u16string ScramblePackagedPaths(std::u16string text) {
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(text[i] ^ (kPackagedPathsScramble[i % 5] & 0xFFFF));
  return text;
}
