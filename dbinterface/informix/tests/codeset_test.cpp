/*
 * Drives the converters that turn client text into UTF-16 and back, over four ways of working: the
 * ANSI code page, UTF-8, the client library's own conversion, and a plain copy for ASCII. The
 * fixture makes each converter on a heap of its own and destroys it before that heap goes. Its two
 * helpers copy a converted text into a standard string and hand the original back to the converter
 * at once, so tests compare plain values. Other tests call the conversions on local buffers to
 * check room, cutting and what is left untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "codeset.h"
#include "qvbase.h"

namespace {

class CodeSets : public ::testing::Test {
 protected:
  void SetUp() override { heap_ = HostHeapCreate(0); }
  // Converters were created on heap_, so they have to go before the heap does.
  void TearDown() override {
    for (CodeSetConverter* c : made_) DestroyConverter(c);
    HostHeapDestroy(heap_);
  }
  // The fixture keeps the converter and destroys it in TearDown; a test must not destroy what it
  // gets here. With connected set the converter is marked as after a successful connect, which the
  // GLS path needs besides its flag.
  CodeSetConverter* Make(LONG utf8, LONG useGls, const char* locale, bool connected) {
    CodeSetConverter* c = CreateConverter(heap_, utf8, useGls, locale);
    if (connected) MarkClientUnicode(c);
    made_.push_back(c);
    return c;
  }
  // A null result becomes the text "<null>", so a failed conversion shows up as a mismatch instead
  // of building a string from a null pointer.
  std::string Narrow(CodeSetConverter* c, const char16_t* text, int bytes = -1) {
    char* out = ToNarrow(c, text, bytes);
    std::string result = out ? out : "<null>";
    FreeConverted(c, out);
    return result;
  }
  std::u16string Wide(CodeSetConverter* c, const char* text, int count = -1, int trim = 0) {
    WCHAR* out = ToWideN(c, text, count, trim);
    std::u16string result = out ? out : u"<null>";
    FreeConverted(c, out);
    return result;
  }
  HANDLE heap_ = nullptr;
  std::vector<CodeSetConverter*> made_;
};

TEST_F(CodeSets, ThePathFollowsTheFlags) {
  struct Case {
    LONG utf8, useGls;
    bool connected;
    const char* euro;
  } cases[] = {
      {0, 1, false, "\x80"},          // GLS needs the connect too: ANSI code page 1252
      {0, 1, true, "\xa4"},           // the client's conversion into 8859-15
      {1, 0, false, "\xe2\x82\xac"},  // UTF-8
      {0, 0, true, "\x80"},
  };
  for (const Case& c : cases) {
    // The locale is the same in each row, so the differing euro bytes come from the flags alone:
    // 8859-15 has the sign at 0xA4, code page 1252 at 0x80.
    CodeSetConverter* converter = Make(c.utf8, c.useGls, "en_us.8859-15", c.connected);
    EXPECT_EQ(Narrow(converter, u"a\u20ac"), std::string("a") + c.euro) << c.utf8 << c.useGls << c.connected;
    EXPECT_EQ(Wide(converter, (std::string("a") + c.euro).c_str()), u"a\u20ac") << c.utf8 << c.useGls << c.connected;
  }
}

// A text is copied as ASCII only when no byte has its high bit, wherever the byte stands.
TEST_F(CodeSets, OneHighByteAnywhereLeavesTheAsciiCopy) {
  CodeSetConverter* utf8 = Make(1, 0, "en_us.8859-15", false);
  CodeSetConverter* ansi = Make(0, 0, "en_us.8859-15", true);
  // Twenty letters are one sixteen-byte step and a rest of four, so the inserted byte lands in the
  // step, at its edge and in the rest.
  const std::string plain = "abcdefghijklmnopqrst";
  const std::u16string wide = u"abcdefghijklmnopqrst";
  EXPECT_EQ(Wide(utf8, plain.c_str()), wide);
  // The bound is inclusive: at 20 the euro sign is appended after the last letter.
  for (size_t at = 0; at <= plain.size(); ++at) {
    std::u16string expected = wide.substr(0, at) + u"\u20ac" + wide.substr(at);
    EXPECT_EQ(Wide(utf8, (plain.substr(0, at) + "\xe2\x82\xac" + plain.substr(at)).c_str()), expected) << at;
    EXPECT_EQ(Wide(ansi, (plain.substr(0, at) + "\x80" + plain.substr(at)).c_str()), expected) << at;
  }
}

// Into a zeroed buffer, a text reads as ToWide reads it into one zeroed first: ASCII of every
// length up to the buffer's room and past it, a NUL or a high byte anywhere, on every path; the
// larger room takes texts of several sixteen-byte steps.
TEST_F(CodeSets, ATextIntoAZeroedBufferReadsAsToWideHasIt) {
  CodeSetConverter* converters[] = {Make(0, 0, nullptr, false), Make(1, 0, nullptr, false),
                                    Make(0, 1, "en_us.utf8", true)};
  for (size_t room : {24, 64})
    for (CodeSetConverter* c : converters)
      for (size_t length = 0; length <= room + 16; ++length)
        for (size_t at = 0; at <= length; ++at)
          for (char odd : {'\0', '\xe9', 'x'}) {
            std::string text(length, 'a');
            for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
            if (at < length) text[at] = odd;
            // The question marks make unwritten places visible: the whole room is compared, so
            // everything behind the text has to be zeroed by ToWideZeroed itself.
            std::u16string fast(room, u'?'), expected(room, u'\0');
            ToWideZeroed(c, fast.data(), text.c_str(), text.size(), int(room));
            ToWide(c, expected.data(), text.c_str(), int(room), 0);
            ASSERT_EQ(fast, expected) << "room " << room << ", length " << length << ", "
                                      << int(static_cast<unsigned char>(odd)) << " at " << at;
          }
}

TEST_F(CodeSets, ClientCodeSetFromTheLocale) {
  // The code set is what follows the dot of the locale. Without a dot or without a locale it falls
  // back to 1252, and without GLS it stays null.
  EXPECT_STREQ(Make(0, 1, "en_us.8859-15", false)->ClientCodeSet, "8859-15");
  EXPECT_STREQ(Make(0, 1, "en_us", false)->ClientCodeSet, "1252");
  EXPECT_STREQ(Make(0, 1, nullptr, false)->ClientCodeSet, "1252");
  EXPECT_EQ(Make(0, 0, "en_us.8859-15", false)->ClientCodeSet, nullptr);
}

TEST_F(CodeSets, CountsCutTheResult) {
  for (bool utf8 : {false, true}) {
    for (bool gls : {false, true}) {
      CodeSetConverter* c = Make(utf8, gls, "en_us.8859-1", gls);
      // The count includes the terminator: 5 gives four letters, and the buffers of 4 below hold
      // three.
      EXPECT_EQ(Wide(c, "abcdefgh", 5), u"abcd") << utf8 << gls;
      WCHAR wide[4];
      ToWide(c, wide, "abcdefgh", 4, 0);
      EXPECT_EQ(std::u16string(wide), u"abc") << utf8 << gls;
      char narrow[4];
      ToNarrowInto(c, narrow, u"abcdefgh", 4);
      EXPECT_STREQ(narrow, "abc") << utf8 << gls;
    }
  }
}

TEST_F(CodeSets, Utf8IsNeverCutInsideACharacter) {
  CodeSetConverter* c = Make(1, 0, "en_us.utf8", false);
  char narrow[4];
  // The euro sign takes three bytes in UTF-8. A room of 3 leaves two beside the terminator, so
  // after "a" a single byte of it would fit; the character is dropped whole.
  ToNarrowInto(c, narrow, u"a\u20ac", 3);
  EXPECT_STREQ(narrow, "a");
}

TEST_F(CodeSets, TrimFlagAndNullTexts) {
  CodeSetConverter* c = Make(0, 0, nullptr, false);
  EXPECT_EQ(Wide(c, "  ab  ", -1, 1), u"ab");
  // The earlier content shows that a null text leaves the buffer as it was rather than emptying
  // it.
  WCHAR wide[8] = u"keep";
  ToWide(c, wide, nullptr, 8, 0);
  EXPECT_EQ(std::u16string(wide), u"keep");
  EXPECT_EQ(ToWideN(c, nullptr, -1, 0), nullptr);
  EXPECT_EQ(ToNarrow(c, nullptr, -1), nullptr);
  FreeConverted(c, nullptr);
}

TEST_F(CodeSets, DestructionLeavesNothingBehind) {
  long before = qv::host::LiveAllocations();
  // CreateConverter is called directly because a converter from Make would be destroyed a second
  // time in TearDown.
  DestroyConverter(CreateConverter(heap_, 0, 1, "en_us.8859-1"));
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

}  // namespace
