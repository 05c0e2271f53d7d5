/*
 * Checks texts that grow in a pool, letter case changed in place, and numbers shown through a
 * compiled format. An append may move its text, so each successful call's answer replaces the
 * pointer passed in. The number tests first compile a format into a record and then format through
 * that record, which carries the outcome of the compilation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

TEST(TextAppend, GrowsATextInThePoolUnderItsTag) {
  HANDLE pool = HostHeapCreate(0);
  UINT64 tag = HeapTagCreate(pool);
  WCHAR* text = TextAppendString(pool, tag, nullptr, u"execute procedure ");
  text = TextAppendString(pool, tag, text, u"p");
  text = TextAppendChar(pool, tag, text, u'(');
  text = TextAppendString(pool, tag, text, nullptr);
  text = TextAppendChar(pool, tag, text, u')');
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"execute procedure p()");
  // A long text grows past any first size.
  std::u16string expected = text;
  // Adds 5000 characters to the 21 already there, one reallocation per append.
  for (int i = 0; i < 500; ++i) {
    text = TextAppendString(pool, tag, text, u"0123456789");
    expected += u"0123456789";
  }
  EXPECT_EQ(std::u16string(text), expected);
  // Everything was made under the tag.
  EXPECT_TRUE(HeapTagFree(pool, tag));
  HostHeapDestroy(pool);
}

TEST(TextAppend, AFailedGrowthKeepsTheText) {
  HANDLE pool = HostHeapCreate(0);
  WCHAR* text = TextAppendString(pool, 0, nullptr, u"kept");
  // Each append asks for memory once, so two failures cover both calls. Their answers are not
  // assigned to text, which must still point to the old block.
  qv::host::FailAllocations(0, 2);
  EXPECT_EQ(TextAppendString(pool, 0, text, u" and more"), nullptr);
  EXPECT_EQ(TextAppendChar(pool, 0, text, u'!'), nullptr);
  qv::host::FailAllocations(0, 0);
  EXPECT_EQ(std::u16string(text), u"kept");
  HostHeapDestroy(pool);
}

TEST(ConvertTextCase, ChangesOnlyAsciiLettersByMode) {
  std::u16string text = u"  5 10:20:30.5 day TO Second \u00e9";
  EXPECT_EQ(std::u16string(ConvertTextCase(text.data(), 1)), u"  5 10:20:30.5 DAY TO SECOND \u00e9");
  EXPECT_EQ(std::u16string(ConvertTextCase(text.data(), 0)), u"  5 10:20:30.5 day to second \u00e9");
  // An unknown mode changes nothing; the text is in small letters because the call before
  // converted it in place.
  EXPECT_EQ(std::u16string(ConvertTextCase(text.data(), 7)), u"  5 10:20:30.5 day to second \u00e9");
  EXPECT_EQ(ConvertTextCase(nullptr, 1), nullptr);
}

std::u16string General(double value) {
  // The filler bytes make sure that a usable record comes from the compilation and not from memory
  // that happened to be zero.
  std::vector<unsigned char> compiled(kCompiledFormatBytes, 0xcc);
  EXPECT_TRUE(CompileDisplayFormat(u"[GENERAL]", compiled.data()));
  WCHAR out[64];
  EXPECT_GT(FormatNumberText(compiled.data(), value, out, 64), 0);
  return out;
}

TEST(DisplayFormat, GeneralNumbers) {
  // The exponent form starts below -4 or at 15: 0.00001 has exponent -5, and 1234567890123456 has
  // exponent 15 and is also rounded to 15 digits.
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {12.5, u"12.5"},
      {-3, u"-3"},
      {0.1, u"0.1"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-05"},
      {123456789012345.0, u"123456789012345"},
      {1234567890123456.0, u"1.23456789012346E+15"},
      {1.5e20, u"1.5E+20"},
      {double(0.1f), u"0.100000001490116"},
      {1.0 / 3, u"0.333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(General(c.value), c.text) << c.value;
}

TEST(DisplayFormat, OnlyTheGeneralFormatCompilesAndTheTextMustFit) {
  std::vector<unsigned char> compiled(kCompiledFormatBytes, 0xcc);
  EXPECT_TRUE(CompileDisplayFormat(u"[general]", compiled.data()));
  WCHAR small[4];
  // "12.5" needs five elements with its zero, so four are too few; "1.5" just fits and answers 3,
  // its length without the zero.
  EXPECT_EQ(FormatNumberText(compiled.data(), 12.5, small, 4), -1);
  EXPECT_EQ(FormatNumberText(compiled.data(), 1.5, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"1.5");
  EXPECT_FALSE(CompileDisplayFormat(u"#,##0.00", compiled.data()));
  // A refused format clears the record, so the general format compiled earlier no longer works
  // through it.
  EXPECT_EQ(compiled[0], 0);
  EXPECT_EQ(FormatNumberText(compiled.data(), 1.5, small, 4), -1);
  EXPECT_FALSE(CompileDisplayFormat(nullptr, compiled.data()));
}

}  // namespace
