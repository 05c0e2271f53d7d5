// Compact JSON output of a builder's tree, and the double formatting it uses.
#pragma once

namespace deployconf {

struct DoubleText {
  char chars[26];  // at most 25 characters and a NUL
  int length;
};

// Grisu2 digits, laid out plainly (1.5, 100.0, 0.001) or with an exponent (1e21, 1.5e-7);
// NaN, Infinity, -Infinity, 0.0 and -0.0 as they are.
DoubleText FormatDouble(double x);

}  // namespace deployconf
