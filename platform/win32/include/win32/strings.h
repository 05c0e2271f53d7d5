// UTF-16 string services. qv::text holds the conversions the layer and the components use
// between UTF-16 and UTF-8 (invalid input becomes U+FFFD).
#pragma once
#include "win32/types.h"

#include <string>
#include <string_view>

namespace qv::text {
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// Length of a NUL-terminated UTF-16 text.
size_t Length(const WCHAR* text);
}  // namespace qv::text
