// Code-set conversion of non-ASCII text with the Informix code-set names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "informix/esql.h"

namespace {

// Converts through EsqlConvertCodeset; "error" when it fails.
std::string Convert(const std::string& text, const char* from, const char* to) {
  // Both pointers and both lengths are passed by address, so the call can move them on as it
  // works. The count it returns is in bytes.
  char out[256];
  char* outAt = out;
  int outLength = sizeof out;
  std::string input = text;
  char* inAt = input.data();
  int inLength = int(input.size());
  int state[2] = {1, 1};
  int n = EsqlConvertCodeset(state, &outAt, &outLength, to, &inAt, &inLength, from);
  if (n < 0) return "error";
  // A successful conversion must use up the whole input, and the returned count must agree with
  // the room taken from the output buffer.
  EXPECT_EQ(inLength, 0);
  EXPECT_EQ(n, int(sizeof out) - outLength);
  // The string is built from the count, because unicode output holds zero bytes that would end a C
  // string early.
  return std::string(out, size_t(n));
}

}  // namespace

TEST(CodeSets, NonAsciiTextBetweenCodeSets) {
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac";  // Grüße €
  const std::string cp1252 =
      "Gr\xfc\xdf"
      "e \x80";
  EXPECT_EQ(Convert(utf8, "utf8", "1252"), cp1252);
  // A code set may be named by number in decimal or hexadecimal: 57372 is 0xe01c, the utf8 set
  // here, and 1252 is 0x04e4.
  EXPECT_EQ(Convert(cp1252, "CP1252", "57372"), utf8);
  EXPECT_EQ(Convert(cp1252, "04e4", "e01c"), utf8);
  EXPECT_EQ(Convert(utf8, "utf8", "8859-1"), "error");  // no euro sign in Latin-1
  EXPECT_EQ(Convert("Gr\xfc\xdf"
                    "e",
                    "8859-1", "utf8"),
            "Gr\xc3\xbc\xc3\x9f"
            "e");
  std::string wide = Convert(cp1252, "1252", "unicode");
  // Seven characters take two bytes each. The low byte comes first, so the third character,
  // U+00FC, stands at offset 4 as fc 00.
  ASSERT_EQ(wide.size(), 14u);
  EXPECT_EQ(wide.substr(4, 2), std::string("\xfc\x00", 2));
  EXPECT_EQ(wide.substr(12, 2), std::string("\xac\x20", 2));  // U+20AC
  EXPECT_EQ(Convert(wide, "unicode", "1252"), cp1252);
  EXPECT_EQ(Convert("x", "klingon", "utf8"), "error");
  // The answer is room for a result in bytes, not an exact size: 10 gives 40 in one direction and
  // 5 in the other. An unknown name gives -1.
  EXPECT_EQ(EsqlConvertedLength("unicode", "1252", 10), 40);
  EXPECT_EQ(EsqlConvertedLength("1252", "unicode", 10), 5);
  EXPECT_EQ(EsqlConvertedLength("nope", "unicode", 10), -1);
}

TEST(CodeSets, ClientLocaleAndCharacterCounts) {
  const char* text =
      "Gr\xc3\xbc\xc3\x9f"
      "e";
  EsqlPutEnv("CLIENT_LOCALE=en_us.1252");
  void* locale = EsqlClientLocale();
  int32_t singleByte;
  std::memcpy(&singleByte, static_cast<char*>(locale) + 96, sizeof singleByte);
  EXPECT_EQ(singleByte, 1);
  EXPECT_EQ(gl_mbsbytes(locale, "abc") - gl_mb_loc_min(locale), 3);
  // The text is G, r, two letters of two bytes each, and e: seven bytes. A single-byte locale
  // counts seven characters, UTF-8 counts five.
  EXPECT_EQ(_ifx_gl_im_mbfslen(locale, text, -1), 7);
  EsqlPutEnv("CLIENT_LOCALE=en_us.utf8");
  locale = EsqlClientLocale();
  std::memcpy(&singleByte, static_cast<char*>(locale) + 96, sizeof singleByte);
  EXPECT_EQ(singleByte, 0);
  EXPECT_EQ(_ifx_gl_im_mbfslen(locale, text, -1), 5);
  // An empty value clears the setting, so that tests run later in this process do not inherit it.
  EsqlPutEnv("CLIENT_LOCALE=");
}
