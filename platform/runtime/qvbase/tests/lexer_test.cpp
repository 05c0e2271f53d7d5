/*
 * Drives the lexer through its handle: open on a text, pull tokens until the end kind comes back,
 * perhaps give one back, then close. The helper runs a whole text through that loop and returns
 * plain comparable values, so the table test can state complete token streams. The other tests
 * step through the handle by hand to pin down push-back, the private copy of the text and a failed
 * allocation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qvbase.h"

namespace {

struct Read {
  INT kind;
  std::u16string text;
  LONG value;
  bool operator==(const Read&) const = default;
};

std::vector<Read> Tokens(const char16_t* text) {
  HANDLE lexer = LexerOpen(text);
  EXPECT_NE(lexer, nullptr);
  std::vector<Read> read;
  QV_TOKEN token;
  // A token carries an offset and a length, not its characters, so the text is cut from the
  // caller's string. In " 12 - 034 " the first token starts at 1 with length 2, which gives "12".
  while (LexerNextToken(lexer, &token) != QV_TOKEN_END)
    read.push_back({token.kind, std::u16string(text + token.start, size_t(token.length)), token.value});
  EXPECT_TRUE(LexerAtEnd(lexer));
  LexerClose(lexer);
  return read;
}

TEST(Lexer, SplitsNumbersSeparatorsAndOtherRuns) {
  struct Case {
    const char16_t* text;
    std::vector<Read> tokens;
  };
  // Blanks part tokens but produce none, and a digit ends a run of other characters, so "y9" is
  // two tokens. Leading zeros stay in the text while the value is 34, and a number too large for
  // the value stops at 0x7FFFFFFF.
  const Case cases[] = {
      {u"", {}},
      {u"  ", {}},
      {u"1-3,7",
       {{QV_TOKEN_NUMBER, u"1", 1},
        {QV_TOKEN_DASH, u"-", 0},
        {QV_TOKEN_NUMBER, u"3", 3},
        {QV_TOKEN_COMMA, u",", 0},
        {QV_TOKEN_NUMBER, u"7", 7}}},
      {u" 12 - 034 ", {{QV_TOKEN_NUMBER, u"12", 12}, {QV_TOKEN_DASH, u"-", 0}, {QV_TOKEN_NUMBER, u"034", 34}}},
      {u"abc", {{QV_TOKEN_OTHER, u"abc", 0}}},
      {u"2x,y9",
       {{QV_TOKEN_NUMBER, u"2", 2},
        {QV_TOKEN_OTHER, u"x", 0},
        {QV_TOKEN_COMMA, u",", 0},
        {QV_TOKEN_OTHER, u"y", 0},
        {QV_TOKEN_NUMBER, u"9", 9}}},
      {u"--", {{QV_TOKEN_DASH, u"-", 0}, {QV_TOKEN_DASH, u"-", 0}}},
      {u"99999999999999999999", {{QV_TOKEN_NUMBER, u"99999999999999999999", 0x7FFFFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
}

TEST(Lexer, APushedBackTokenComesAgainOnce) {
  HANDLE lexer = LexerOpen(u"4 x");
  QV_TOKEN token;
  ASSERT_EQ(LexerNextToken(lexer, &token), QV_TOKEN_NUMBER);
  ASSERT_EQ(LexerNextToken(lexer, &token), QV_TOKEN_OTHER);
  // The end is reported as soon as the last token is read, before QV_TOKEN_END has been returned;
  // a push-back undoes it.
  EXPECT_TRUE(LexerAtEnd(lexer));
  EXPECT_TRUE(LexerPushBack(lexer));
  EXPECT_FALSE(LexerPushBack(lexer));  // only the last token
  EXPECT_FALSE(LexerAtEnd(lexer));
  ASSERT_EQ(LexerNextToken(lexer, &token), QV_TOKEN_OTHER);
  EXPECT_EQ(token.start, 2);
  EXPECT_EQ(LexerNextToken(lexer, &token), QV_TOKEN_END);
  EXPECT_FALSE(LexerPushBack(lexer));  // the end is not a token to give back
  LexerClose(lexer);
}

TEST(Lexer, CopiesItsTextAndFreesItOnClose) {
  long before = qv::host::LiveAllocations();
  std::u16string text = u"5";
  HANDLE lexer = LexerOpen(text.c_str());
  // If the lexer read the caller's buffer, the first token would now be of the other kind.
  text[0] = u'x';
  QV_TOKEN token;
  EXPECT_EQ(LexerNextToken(lexer, &token), QV_TOKEN_NUMBER);
  EXPECT_EQ(token.value, 5);
  LexerClose(lexer);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
  // A null text reads as empty; without memory there is no lexer.
  lexer = LexerOpen(nullptr);
  EXPECT_TRUE(LexerAtEnd(lexer));
  LexerClose(lexer);
  qv::host::FailAllocations(0, 1);
  EXPECT_EQ(LexerOpen(u"1"), nullptr);
  qv::host::FailAllocations(0, 0);
}

}  // namespace
