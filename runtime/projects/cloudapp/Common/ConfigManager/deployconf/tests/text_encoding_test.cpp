#include "test_support.h"

#include "text_encoding.h"

namespace deployconf::testing {
namespace {

struct Utf16Case {
  std::u16string wide;
  std::string utf8;
};

TEST(TextEncoding, Utf16ToUtf8) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"\u00e9", "\xC3\xA9"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // NUL units are converted too
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\xD800", "a\xEF\xBF\xBD"},
      {u"\xDC00z", "\xEF\xBF\xBDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
}

TEST(TextEncoding, Utf8ToUtf16) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"\u00e9", "\xC3\xA9"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\xFFFDz", "\xC3z"},
      {u"\xFFFD\xFFFD", "\xC0\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
}

}  // namespace
}  // namespace deployconf::testing
