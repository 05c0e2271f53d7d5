#include "test_support.h"

#include "text_encoding.h"
#include "win32/settings.h"

namespace deployconf::testing {
namespace {

struct Utf16Case {
  std::u16string wide;
  std::string bytes;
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
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.wide), c.bytes);
}

TEST(TextEncoding, Utf8ToUtf16) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"\u00e9", "\xC3\xA9"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\xFFFDz", "\xC3z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.wide);
}

class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::settings::Override("AnsiCodePage", "1252"); }
  void TearDown() override { qv::settings::Override("AnsiCodePage", std::nullopt); }
};

TEST_F(AnsiTest, Utf16ToAnsi) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"caf\u00e9", "caf\xE9"},
      {u"\u20ac", "\x80"},
      {u"\u4e00", "?"},                   // no place in the code page: its default character
      {std::u16string(u"a\0b", 3), "a"},  // stops at the NUL
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToAnsi(c.wide), c.bytes);
}

TEST_F(AnsiTest, AnsiToUtf16) {
  EXPECT_EQ(AnsiToUtf16(nullptr), u"");
  EXPECT_EQ(AnsiToUtf16(""), u"");
  EXPECT_EQ(AnsiToUtf16("caf\xE9"), u"caf\u00e9");
  EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20ac");
}

}  // namespace
}  // namespace deployconf::testing
