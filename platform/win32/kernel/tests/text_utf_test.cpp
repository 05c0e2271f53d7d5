/*
 * Checks the UTF-8 and UTF-16 converters in both directions against exact code units, with
 * malformed input expected to turn into U+FFFD instead of failing.
 */
#include "win32/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtf, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFFz", u"a\uFFFDz"},
      {"\xE2\x82z", u"\uFFFDz"},                // truncated sequence: one replacement
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong lead is invalid on its own
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD"},
  };
  // The raw input is printed on a mismatch to tell which table row failed.
  for (const Case& c : cases) EXPECT_EQ(qv::text::FromUtf8(c.in), c.out) << c.in;
}

TEST(TextUtf, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(qv::text::ToUtf8(u"\U0001F600x"), "\xF0\x9F\x98\x80x");
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(qv::text::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(qv::text::ToUtf8(u"\u00E9"), "\xC3\xA9");
}

}  // namespace
