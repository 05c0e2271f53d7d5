/*
 * Checks the wide-string functions against tables of inputs and expected answers: sorting,
 * copying, case mapping, character classes, number parsing, searching, and MulDiv's scaling of
 * integers. Each test stands alone and keeps its data in local arrays, and loops add the failing
 * entry to the message.
 */
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

TEST(WideStrings, LstrcmpSortsAsAWordSort) {
  // Each entry sorts strictly before the next one.
  std::vector<std::u16string> order = {u"",       u"!",  u"1",      u"10",    u"9",     u"a",     u"A",
                                       u"ab",     u"aB", u"co",     u"coop",  u"co-op", u"e",     u"\u00E9",
                                       u"\u00C9", u"ez", u"Tahoma", u"Times", u"z",     u"\u4E00"};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_LT(lstrcmpW(order[i].c_str(), order[i + 1].c_str()), 0) << i;
    EXPECT_GT(lstrcmpW(order[i + 1].c_str(), order[i].c_str()), 0) << i;
  }
  EXPECT_EQ(lstrcmpW(u"Arial", u"Arial"), 0);
  EXPECT_EQ(lstrcmpiW(u"Arial", u"ARIAL"), 0);
  EXPECT_LT(lstrcmpiW(u"arial", u"Courier"), 0);
  // Ignoring case does not ignore accents.
  EXPECT_NE(lstrcmpiW(u"\u00E9", u"e"), 0);
  EXPECT_EQ(lstrcmpiW(u"\u00E9", u"\u00C9"), 0);
  EXPECT_EQ(lstrcmpW(nullptr, u""), 0);
}

TEST(WideStrings, CopiesAndLengths) {
  char16_t buffer[8];
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The count includes the terminator, so 5 leaves four characters.
  lstrcpynW(buffer, u"abcdefghij", 5);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  lstrcpyW(buffer, u"ab");
  lstrcatW(buffer, u"cd");
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  char16_t padded[5] = {u'#', u'#', u'#', u'#', u'#'};
  // The rest of the count is filled with zeros: "ab" and two zeros make 4, and the fifth element
  // must keep its '#'. The comparison gives its lengths because the text has zeros inside.
  wcsncpy(padded, u"ab", 4);
  EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"ab\0\0#", 5));
}

// The distance between the cases varies: 32 for 'a', 1 for U+0101, and U+00FF has its capital
// outside Latin-1 at U+0178. No single offset would pass.
TEST(WideStrings, CaseMappingCoversLatinGreekCyrillic) {
  struct Case {
    char16_t lower, upper;
  } cases[] = {{u'a', u'A'},           {u'\u00E9', u'\u00C9'}, {u'\u00FF', u'\u0178'}, {u'\u0101', u'\u0100'},
               {u'\u013A', u'\u0139'}, {u'\u017E', u'\u017D'}, {u'\u03B1', u'\u0391'}, {u'\u0436', u'\u0416'},
               {u'\u0451', u'\u0401'}, {u'\uFF41', u'\uFF21'}, {u'\u1EA1', u'\u1EA0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(qv::text::ToUpper(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(qv::text::ToLower(c.upper), c.lower) << int(c.upper);
  }
  // The sharp s has no capital of one character, and the division sign is no letter although it
  // lies among the small letters. Both come back unchanged.
  EXPECT_EQ(qv::text::ToUpper(u'\u00DF'), u'\u00DF');
  EXPECT_EQ(qv::text::ToUpper(u'\u00F7'), u'\u00F7');
  EXPECT_EQ(qv::text::ToLower(u'\u0130'), u'i');
  EXPECT_EQ(qv::text::ToUpper(u'\u0131'), u'I');

  char16_t text[] = u"Gr\u00FC\u00DFe";
  // The text is changed in place and its own address is returned.
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"GR\u00DC\u00DFE");
  // The count limits the change: two units that are already capitals stay so, then three become
  // small, and the final E is not reached.
  EXPECT_EQ(CharUpperBuffW(text, 2), 2u);
  EXPECT_EQ(CharLowerBuffW(text, 3), 3u);
  EXPECT_EQ(std::u16string(text), u"gr\u00FC\u00DFE");
  // A value below 64K is one character, not a pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(u'q')))), uintptr_t(u'Q'));
}

TEST(WideStrings, CharacterClassesOfTheCLocale) {
  // Blanks and digits are those of ASCII, so the no-break space and the full-width 7 do not count,
  // while letters outside ASCII are alphabetic. The multiplication sign belongs to none of the
  // four classes.
  struct Case {
    char16_t c;
    bool space, digit, alpha, punct;
  } cases[] = {
      {u' ', true, false, false, false},       {u'\t', true, false, false, false},
      {u'\u00A0', false, false, false, false}, {u'7', false, true, false, false},
      {u'\uFF17', false, false, false, false}, {u'x', false, false, true, false},
      {u'\u00E9', false, false, true, false},  {u'\u3042', false, false, true, false},
      {u';', false, false, false, true},       {u'\u00D7', false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::text::IsSpace(c.c), c.space) << int(c.c);
    EXPECT_EQ(qv::text::IsDigit(c.c), c.digit) << int(c.c);
    EXPECT_EQ(qv::text::IsAlpha(c.c), c.alpha) << int(c.c);
    EXPECT_EQ(qv::text::IsPunct(c.c), c.punct) << int(c.c);
  }
  EXPECT_TRUE(IsCharAlphaNumericW(u'5'));
  EXPECT_TRUE(IsCharUpperW(u'\u00C9'));
  EXPECT_TRUE(IsCharLowerW(u'\u00E9'));
}

TEST(WideStrings, WtoiRule) {
  // Blanks and one sign may come first, then digits up to the first other character: "  \t-17x"
  // gives -17, and "- 1" gives 0 as a blank follows the sign. Values out of range stop at INT_MAX
  // or INT_MIN. A no-break space is not skipped.
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"42", 42},
      {u"  \t-17x", -17},
      {u"+8", 8},
      {u"x1", 0},
      {u"", 0},
      {u"- 1", 0},
      {u"99999999999", INT_MAX},
      {u"-99999999999", INT_MIN},
      {u"2147483647", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"\u00A012", 0},
      {u"0080", 80},
  };
  for (const Case& c : cases) EXPECT_EQ(_wtoi(c.text), c.value) << qv::text::ToUtf8(c.text);
  EXPECT_EQ(_wtol(u" 65536"), 65536);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(WideStrings, SearchAndCaseInsensitiveCompare) {
  const char16_t* path = u"C:\\apps\\x64\\QVRUN.dll";
  EXPECT_EQ(wcschr(path, u'\\'), path + 2);
  EXPECT_EQ(wcsrchr(path, u'\\'), path + 11);
  EXPECT_EQ(wcsstr(path, u"x64"), path + 8);
  EXPECT_EQ(wcsstr(path, u"x86"), nullptr);
  // The terminator belongs to the text searched, so looking for it finds the end rather than
  // nothing.
  EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
  EXPECT_EQ(_wcsicmp(u"QVRUN.DLL", u"qvrun.dll"), 0);
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
  EXPECT_LT(_wcsicmp(u"_", u"a"), 0);  // folds to lower case, so '_' sorts before letters
  // Six characters cover "PUBLIC"; the differing seventh is not compared.
  EXPECT_EQ(_wcsnicmp(u"PUBLICx", u"publicY", 6), 0);
  EXPECT_EQ(_stricmp("True", "TRUE"), 0);
  char narrow[] = "MiXeD";
  EXPECT_STREQ(_strlwr(narrow), "mixed");
  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  EXPECT_EQ(wcsncmp(u"abc", u"abd", 2), 0);
}

}  // namespace

namespace {

TEST(WideStrings, MulDivRoundsAWideProductHalfAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  // 5*3/2 is 7.5 and gives 8, and with one negative sign -8; 7*1/4 is 1.75 and gives 2. A zero
  // denominator and a result beyond 32 bits both give -1.
  const Case cases[] = {{20, 144, 96, 30},
                        {5, 3, 2, 8},
                        {-5, 3, 2, -8},
                        {5, -3, 2, -8},
                        {-5, -3, -2, -8},
                        {7, 1, 4, 2},
                        {70000, 70000, 70000, 70000},  // product beyond 32 bits
                        {1, 1, 0, -1},
                        {INT_MAX, 2, 1, -1},
                        {INT_MIN, 1, 1, INT_MIN},
                        {3, 1, 3, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << "*" << c.numerator << "/" << c.denominator;
}

}  // namespace
