/*
 * Tests conversion between code pages and UTF-16 in both directions, along with replacement
 * characters, error codes, lead bytes, charset translation and the C run-time conversions. ToWide
 * and ToBytes wrap the usual pair of calls, one to measure and one to convert, and check that both
 * agree on the length. The default ANSI and OEM pages come from settings, which are global, so the
 * fixture clears overrides after each test.
 */
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A count of 0 skips the second call and gives an empty string, so a failed conversion looks like
// an empty one. Tests that care about the reason call the API directly and read GetLastError.
std::u16string ToWide(UINT cp, std::string_view bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string out(size_t(n), u'\0');
  if (n) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n), n);
  }
  return out;
}

// used is passed to the measuring call as well as to the converting one, so the caller sees what
// the last call wrote.
std::string ToBytes(UINT cp, std::u16string_view text, DWORD flags = 0, LPCSTR defaultChar = nullptr,
                    BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), int(text.size()), nullptr, 0, defaultChar, used);
  std::string out(size_t(n), '\0');
  if (n) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), int(text.size()), out.data(), n, defaultChar, used), n);
  }
  return out;
}

struct CodePages : ::testing::Test {
  void TearDown() override { qv::settings::ClearOverrides(); }
};

TEST_F(CodePages, RoundTripsOfTheWindowsPages) {
  // Every row must convert both ways without loss. In page 932 the bytes 0x5C and 0x7E stay
  // backslash and tilde, and 0xB1 is a one-byte half-width kana, so the row mixes characters that
  // could be mistaken for parts of a pair.
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {1252, "\xE9\x80\x9F", u"\u00E9\u20AC\u0178"},
      {1252, "\x81\x8D", u"\u0081\u008D"},  // undefined bytes keep their C1 value
      {932, "\x82\xA0", u"\u3042"},
      {932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
      {932, "\xB1\x5C\x7E", u"\uFF71\\~"},
      {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {949, "\xC7\xD1", u"\uD55C"},
      {950, "\xA4\xA4", u"\u4E2D"},
      {1250, "\xB3", u"\u0142"},
      {1251, "\xC6", u"\u0416"},
      {1253, "\xD9", u"\u03A9"},
      {1254, "\xFE", u"\u015F"},
      {1255, "\xE0", u"\u05D0"},
      {1256, "\xDA", u"\u0639"},
      {1257, "\xE2", u"\u0101"},
      {1258, "\xF0", u"\u0111"},
      {874, "\xA1", u"\u0E01"},
      {437, "\x82\xDB", u"\u00E9\u2588"},
      {850, "\x82\x9B", u"\u00E9\u00F8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.text) << c.cp;
    // Starts as TRUE so that the check below proves the call cleared it.
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(c.cp, c.text, 0, nullptr, &used), c.bytes) << c.cp;
    EXPECT_FALSE(used) << c.cp;
  }
}

TEST_F(CodePages, MissingCharactersBecomeTheDefaultCharacter) {
  // Best fit swaps a missing character for a similar one, such as U+0100 for 'A', and does not
  // count as using the default character. WC_NO_BEST_FIT_CHARS turns that off, and the same letter
  // becomes '?'.
  struct Case {
    UINT cp;
    DWORD flags;
    std::u16string text;
    const char* defaultChar;
    std::string bytes;
    bool used;
  } cases[] = {
      {1252, 0, u"a\u4E00b", nullptr, "a?b", true},
      {1252, 0, u"\u4E00", "*", "*", true},
      {1252, 0, u"\u0100\u0141\uFF21", nullptr, "ALA", false},  // best fit
      {1252, WC_NO_BEST_FIT_CHARS, u"\u0100", nullptr, "?", true},
      {1252, 0, u"\U0001F600", nullptr, "?", true},  // a surrogate pair is one character
      {932, 0, u"\u0E01\u3042", nullptr, "?\x82\xA0", true},
      {936, 0, u"\u0E01", "?", "?", true},
      {437, 0, u"\u2019", nullptr, "'", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves it untouched fails the
    // test.
    BOOL used = !c.used;
    EXPECT_EQ(ToBytes(c.cp, c.text, c.flags, c.defaultChar, &used), c.bytes) << c.cp;
    EXPECT_EQ(bool(used), c.used) << c.cp;
  }
}

TEST_F(CodePages, Utf8ReplacesInvalidInputAndLoneSurrogates) {
  // The literal is split because a hex escape takes every hex digit that follows, and 'b' is one.
  // The cut-off sequence E2 82 yields a single U+FFFD, not one for each byte.
  EXPECT_EQ(ToWide(CP_UTF8,
                   "a\xFF"
                   "b\xE2\x82"),
            u"a\uFFFDb\uFFFD");
  // A low surrogate without its partner is written as EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  // The strict flag must judge the input bytes and not look for U+FFFD in the output.
  EXPECT_EQ(ToWide(CP_UTF8, "\xEF\xBF\xBD", MB_ERR_INVALID_CHARS), u"\uFFFD");  // a real U+FFFD is valid
  char16_t lone = 0xD800;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, &lone, 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  BOOL used;
  // UTF-8 can encode every character, so asking whether a default was used is an invalid parameter
  // here.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePages, LengthsSizesAndErrors) {
  char16_t out[8];
  // A length of -1 means the text runs to its terminator, which is then converted and counted; an
  // explicit length adds none.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);  // the NUL counts
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\0b", 3, out, 8), 3);     // embedded NUL converts
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"a\0b", 3));
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u00E9t\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
  // Six characters do not fit into three, and the result is 0 rather than the number that did fit.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, out, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, out, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A length of 0 is an error, unlike an empty text passed with -1.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, out, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_USEGLYPHCHARS, "a", 1, out, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x82", 2, out, 8), 0);  // lead byte at the end
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  // Without the strict flag the lone lead byte becomes U+30FB, the replacement used by page 932,
  // where UTF-8 uses U+FFFD.
  EXPECT_EQ(ToWide(932, "a\x82"), u"a\u30FB");
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_TRUE(IsValidCodePage(932));
}

TEST_F(CodePages, LeadBytesOf932) {
  // Values on both sides of each limit: lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC. The gap
  // between them holds the one-byte half-width kana, 0xA1 to 0xDF.
  struct Case {
    BYTE b;
    bool lead;
  } cases[] = {{0x40, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xA1, false},
               {0xDF, false}, {0xE0, true},  {0xEF, true}, {0xFC, true}, {0xFD, false}, {0xFF, false}};
  for (const Case& c : cases) EXPECT_EQ(bool(IsDBCSLeadByteEx(932, c.b)), c.lead) << int(c.b);
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  // The ranges are stored as pairs of first and last byte, and a pair of zeros ends the list.
  const BYTE ranges[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(std::memcmp(info.LeadByte, ranges, sizeof ranges), 0);
  ASSERT_TRUE(GetCPInfo(1252, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  EXPECT_EQ(info.LeadByte[0], 0);
  EXPECT_EQ(info.DefaultChar[0], '?');
  ASSERT_TRUE(GetCPInfo(936, &info));
  EXPECT_EQ(info.LeadByte[0], 0x81);
  EXPECT_EQ(info.LeadByte[1], 0xFE);
}

TEST_F(CodePages, AnsiAndOemCodePagesComeFromSettings) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
  char16_t out[16];
  // In a wide format %S takes a narrow string, which is converted through the current ANSI page.
  // The same conversion is repeated below under 932, where two bytes form one character.
  wsprintfW(out, u"[%S]", "\xE9");
  EXPECT_EQ(std::u16string(out), u"[\u00E9]");

  qv::settings::Override("AnsiCodePage", "932");
  qv::settings::Override("OemCodePage", "850");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 850u);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  EXPECT_EQ(ToWide(CP_ACP, "\x82\xA0"), u"\u3042");
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82"), u"\u00E9");
  wsprintfW(out, u"[%S]", "\x82\xA0");
  EXPECT_EQ(std::u16string(out), u"[\u3042]");
  // A value that is not a number falls back to the default page.
  qv::settings::Override("AnsiCodePage", "not a number");
  EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(CodePages, CharacterSetsTranslateToCodePages) {
  struct Case {
    UINT charset, codePage;
  } cases[] = {{ANSI_CHARSET, 1252},       {SHIFTJIS_CHARSET, 932},   {HANGUL_CHARSET, 949},   {GB2312_CHARSET, 936},
               {CHINESEBIG5_CHARSET, 950}, {GREEK_CHARSET, 1253},     {TURKISH_CHARSET, 1254}, {HEBREW_CHARSET, 1255},
               {ARABIC_CHARSET, 1256},     {BALTIC_CHARSET, 1257},    {RUSSIAN_CHARSET, 1251}, {THAI_CHARSET, 874},
               {EASTEUROPE_CHARSET, 1250}, {VIETNAMESE_CHARSET, 1258}};
  for (const Case& c : cases) {
    CHARSETINFO info{};
    // For a charset or code page source the number itself travels in the pointer argument and is
    // not an address.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(c.charset)), &info, TCI_SRCCHARSET));
    EXPECT_EQ(info.ciACP, c.codePage);
    CHARSETINFO back{};
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(c.codePage)), &back, TCI_SRCCODEPAGE));
    EXPECT_EQ(back.ciCharset, c.charset);
    // The signature found through the charset is fed back as a source, this time through a real
    // pointer, and must lead to the same charset.
    DWORD signature = info.fs.fsCsb[0];
    CHARSETINFO bySignature{};
    ASSERT_TRUE(TranslateCharsetInfo(&signature, &bySignature, TCI_SRCFONTSIG));
    EXPECT_EQ(bySignature.ciCharset, c.charset);
  }
  CHARSETINFO info{};
  // The default and OEM charsets stand for no fixed code page, so they cannot be translated.
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(DEFAULT_CHARSET)), &info, TCI_SRCCHARSET));
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(OEM_CHARSET)), &info, TCI_SRCCHARSET));
  ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(0x0411)), &info, TCI_SRCLOCALE));
  EXPECT_EQ(info.ciCharset, UINT(SHIFTJIS_CHARSET));
}

TEST_F(CodePages, CRunTimeConversionsOfTheCLocale) {
  char16_t wide[8];
  // In the C locale each byte maps to the unit of the same value, so 0xE9 becomes U+00E9. The
  // returned count leaves out the terminator.
  EXPECT_EQ(mbstowcs(wide, "0aF\xE9", 8), 4u);
  EXPECT_EQ(std::u16string(wide), u"0aF\u00E9");
  char narrow[8];
  EXPECT_EQ(wcstombs(narrow, u"ab\u00FF", 8), 3u);
  EXPECT_STREQ(narrow, "ab\xFF");
  // U+0100 is the first unit that does not fit into one byte; the whole conversion then fails with
  // -1.
  EXPECT_EQ(wcstombs(narrow, u"a\u0100", 8), size_t(-1));
  EXPECT_EQ(wctomb(narrow, u'\u3042'), -1);
  EXPECT_EQ(wctomb(narrow, u'x'), 1);
}

}  // namespace
