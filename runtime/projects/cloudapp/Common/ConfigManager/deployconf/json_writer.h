// Compact JSON output of a builder's tree, and the double formatting it uses.
#pragma once

namespace deployconf {

struct DoubleText {
  char chars[26];  // at most 25 characters and a NUL
  int length;
};

// Grisu2 digits in the shortest layout; NaN, Infinity, -Infinity, 0.0 and -0.0 as words.
DoubleText FormatDouble(double x);

}  // namespace deployconf
