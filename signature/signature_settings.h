#pragma once

#include "signature/verify_signature.h"

#include <array>

// 40 lower-case hexadecimal digits each; compared exactly.
extern const std::array<const char*, 4> kBuiltInPinnedSigners;
