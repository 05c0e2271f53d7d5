// The engine's one scaling rule: the magnitude as (|v| * num * 10 + 5) / (den * 10), the sign
// kept. The added 5 only rounds the last tenth, so the result is in effect truncated.
#pragma once
#include "windows.h"

namespace richpane {

inline LONG ScaleMirrored(LONG value, LONG numerator, LONG denominator) {
  if (denominator == 0) return 0;
  INT64 magnitude = value < 0 ? -INT64(value) : INT64(value);
  INT64 result = (magnitude * numerator * 10 + 5) / (INT64(denominator) * 10);
  return LONG(value < 0 ? -result : result);
}

}  // namespace richpane
