#include "text_encoding.h"

#include "win32/strings.h"

namespace deployconf {

// Ill-formed input becomes U+FFFD, as the platform's conversions do with flags 0.
std::string Utf16ToUtf8(const std::u16string& text) { return qv::text::ToUtf8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return qv::text::FromUtf8(text); }

}  // namespace deployconf
