// Comparison that ignores the case of ASCII letters only, as names and paths are compared here.
#pragma once

#include <string>
#include <string_view>

namespace deployconf {

inline char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

inline bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The text with its ASCII letters in lower case, a key that equal names share.
inline std::u16string FoldedAscii(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = AsciiLower(c);
  return folded;
}

}  // namespace deployconf
