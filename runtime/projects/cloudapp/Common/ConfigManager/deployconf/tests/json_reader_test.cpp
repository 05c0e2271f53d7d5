/*
 * Checks the JSON reader through documents parsed from memory and from files. Two levels of result
 * are compared: the reader's own status, kept in lastResult, where 1 is success, and the coarser
 * answer of the parse calls, where 0 is success. Tables of inputs cover syntax errors, number
 * types and rounding, escapes, encodings and nesting. The same content is also fed in different
 * ways, as UTF-8 and UTF-16 or across file blocks, because the reader has separate paths for them
 * that must agree. A parsed value is then looked up in the root array or object and checked for
 * type and content.
 */
#include "test_support.h"

#include <cmath>
#include <random>
#include <vector>

namespace deployconf::testing {
namespace {

struct StatusCase {
  const char* text;
  int status;
};

// Reader status of each input, read from memory as UTF-8.
TEST(JsonReader, StatusCodes) {
  const StatusCase cases[] = {
      {"{}", 1},
      {"{}   \r\n\t", 1},
      {"", 2},
      {"  \n\r\n ", 2},
      {"{} x", 3},
      {"01", 3},
      {"[1,]", 4},
      {"[tru]", 4},
      {"[nul]", 4},
      {"[falsy]", 4},
      {"[.5]", 4},
      {"[+1]", 4},
      {"[Inf]", 4},
      {"[-x]", 4},
      {"{\"a\":}", 4},
      {"{,}", 5},
      {"{\"a\":1,}", 5},
      {"{\"a\" 1}", 6},
      {"{\"a\":1 \"b\":2}", 7},
      {"{\"a\":1", 7},
      {"[1 2]", 8},
      {"[1", 8},
      {"[\"\\u12G4\"]", 9},
      {"[\"\\ud800\"]", 10},
      {"[\"\\udc00\"]", 10},
      {"[\"\\ud800\\u0041\"]", 10},
      {"[\"\\ud800x\"]", 10},
      {"[\"\\ud800\\x\"]", 10},
      {"[\"\\ud800\\uZ000\"]", 9},
      {"[\"\\x\"]", 11},
      {"[\"abc", 12},
      {"[\"\t\"]", 13},
      {"[\"\xC0\x80\"]", 13},
      {"[1e309]", 14},
      {"[1.7976931348623159e308]", 14},  // rounds past the largest double
      {"[-1797693134862315810e290]", 14},
      {"[1.]", 15},
      {"[1e]", 16},
      {"[1e+]", 16},
  };
  for (const auto& c : cases) {
    // A new document for each case, so that neither a root nor a status is left over from the one
    // before.
    JsonDoc doc;
    EXPECT_EQ(ParseStatus(doc, c.text), c.status) << c.text;
  }
}

// ParseText answers 0 or 3, with 3 for a null text, a syntax error or a root of the wrong kind.
// ParseFile adds 1 for a path it cannot read, such as a missing file, a folder or null. The reason
// behind a 3 is found in lastResult.
TEST(JsonReader, ResultsOfParseTextAndFile) {
  ScratchFolder folder;
  JsonDoc doc;
  EXPECT_EQ(doc.ParseText(nullptr, 4), 3);
  EXPECT_EQ(doc.ParseText("[1]", 3), 0);
  EXPECT_EQ(doc.ParseText("{", 1), 3);
  // A number root parses, but a text must hold an object or array.
  EXPECT_EQ(doc.ParseText("5", 1), 3);
  // The reader itself succeeded, so lastResult is 1 and the new root is in place although the call
  // answered 3. A caller that looks only at root would take this for a good document.
  EXPECT_EQ(doc.lastResult, 1);
  ASSERT_NE(doc.root, nullptr);
  EXPECT_EQ(doc.root->Flags(), jsonflags::kInt32);
  EXPECT_EQ(doc.root->Int32(), 5);

  EXPECT_EQ(doc.ParseFile(folder.WideFile("missing.json").c_str()), 1);
  EXPECT_EQ(doc.ParseFile(qv::text::FromUtf8(folder.Path()).c_str()), 1);
  EXPECT_EQ(doc.ParseFile(nullptr), 1);
  WriteBytes(folder.File("number.json"), "5");
  EXPECT_EQ(doc.ParseFile(folder.WideFile("number.json").c_str()), 0);  // any root for files
  WriteBytes(folder.File("empty.json"), "");
  EXPECT_EQ(doc.ParseFile(folder.WideFile("empty.json").c_str()), 3);
  EXPECT_EQ(doc.lastResult, 2);
}

// A document can be parsed into again. The root is replaced only once a parse gets through; after
// a syntax error the earlier tree is still there to read.
TEST(JsonReader, FailedParseKeepsEarlierRoot) {
  JsonDoc doc;
  ASSERT_EQ(doc.ParseText("[1]", 3), 0);
  JsonValue* first = doc.root;
  EXPECT_EQ(doc.ParseText("[2", 2), 3);
  EXPECT_EQ(doc.root, first);
  ASSERT_EQ(doc.ParseText("{}", 2), 0);
  EXPECT_NE(doc.root, first);
  EXPECT_TRUE(doc.root->IsObject());
}

// A zero unit ends the input, and only the given byte length is read.
TEST(JsonReader, InputEndsAtZeroOrLimit) {
  JsonDoc doc;
  // The length of 11 covers all of the text, 3 + 1 + 7 bytes, so it is the zero and not the limit
  // that stops the reading.
  EXPECT_EQ(doc.ParseText("[1]\0garbage", 11), 0);
  EXPECT_EQ(doc.ParseText("[1]]]]", 3), 0);
  // With 2 bytes the reader sees an array that is never closed, hence status 8.
  EXPECT_EQ(doc.ParseText("[1]", 2), 3);
  EXPECT_EQ(doc.lastResult, 8);
}

// Makes no check of its own: the root must be an array with more than i elements.
const JsonValue& Element(const JsonDoc& doc, uint32_t i) { return doc.root->Elements()[i]; }

struct NumberCase {
  const char* text;
  uint16_t flags;
};

// An integer takes the first type that holds it, in the order int32, uint32, int64, uint64; a
// negative one skips the unsigned types. Just past 64 bits its digits are kept as text, while the
// one with 40 digits becomes a double. A fraction with 18 significant digits is kept as text too,
// unless an exponent follows: 1.23456789012345678e3 is a double.
TEST(JsonReader, NumberClassification) {
  const NumberCase cases[] = {
      {"0", jsonflags::kInt32},
      {"-0", jsonflags::kInt32},
      {"2147483647", jsonflags::kInt32},
      {"2147483648", jsonflags::kUint32},
      {"4294967295", jsonflags::kUint32},
      {"4294967296", jsonflags::kInt64},
      {"-2147483648", jsonflags::kInt32},
      {"-2147483649", jsonflags::kInt64},
      {"9223372036854775807", jsonflags::kInt64},
      {"9223372036854775808", jsonflags::kUint64},
      {"18446744073709551615", jsonflags::kUint64},
      {"18446744073709551616", jsonflags::kNumberText},
      {"-9223372036854775808", jsonflags::kInt64},
      {"-9223372036854775809", jsonflags::kNumberText},
      {"1234567890123456789012345678901234567890", jsonflags::kDouble},
      {"1.5", jsonflags::kDouble},
      {"1e2", jsonflags::kDouble},
      {"1E+2", jsonflags::kDouble},
      {"0.123456789012345678", jsonflags::kNumberText},
      {"12345678901234567.5", jsonflags::kNumberText},
      {"1.23456789012345678e3", jsonflags::kDouble},
      {"NaN", jsonflags::kDouble},
      {"-Infinity", jsonflags::kDouble},
  };
  for (const auto& c : cases) {
    JsonDoc doc;
    const std::string text = std::string("[") + c.text + "]";
    ASSERT_EQ(ParseStatus(doc, text), 1) << c.text;
    EXPECT_EQ(Element(doc, 0).Flags(), c.flags) << c.text;
  }
}

// Values at the edges of each type, each read with the accessor that fits its type.
TEST(JsonReader, IntegerValues) {
  JsonDoc doc;
  ASSERT_EQ(ParseStatus(doc, "[4294967295,-2147483648,-2147483649,18446744073709551615,-9223372036854775808]"), 1);
  EXPECT_EQ(Element(doc, 0).Uint32(), 4294967295u);
  EXPECT_EQ(Element(doc, 1).Int32(), INT32_MIN);
  EXPECT_EQ(Element(doc, 2).Int64(), -2147483649LL);
  EXPECT_EQ(Element(doc, 3).Uint64(), UINT64_MAX);
  EXPECT_EQ(Element(doc, 4).Int64(), INT64_MIN);
}

struct TextNumberCase {
  const char* text;
  const char16_t* kept;
};

TEST(JsonReader, NumbersKeptAsText) {
  const TextNumberCase cases[] = {
      {"18446744073709551616", u"18446744073709551616"},
      {"-9223372036854775809", u"-9223372036854775809"},
      {"0.123456789012345678", u"0.123456789012345678"},
      {"12345678901234567.5", u"12345678901234567.5"},
      {"12345678901234567890123", u"12345678901234567890123"},
      // Digits beyond 32 significant ones are dropped from the fraction.
      {"1.2345678901234567890123456789012345", u"1.2345678901234567890123456789012"},
  };
  for (const auto& c : cases) {
    JsonDoc doc;
    ASSERT_EQ(ParseStatus(doc, std::string("[") + c.text + "]"), 1) << c.text;
    const JsonValue& v = Element(doc, 0);
    ASSERT_EQ(v.Flags(), jsonflags::kNumberText) << c.text;
    EXPECT_EQ(v.Text(), std::u16string_view(c.kept)) << c.text;
    // Second() is the size in bytes with the closing zero: the 20 digits of the first case take 2
    // * 20 + 2 = 42.
    EXPECT_EQ(v.Second(), 2 * v.Count() + 2);
  }
}

struct DoubleCase {
  const char* text;
  double value;
};

// A number too small for a double becomes 0, as 1e-400 does, and is no error, while one too large
// is refused with status 14. Some expected values are written as a division of exact numbers,
// which rounds to the same nearest double as the decimal text should.
TEST(JsonReader, DoubleValues) {
  const DoubleCase cases[] = {
      {"1.5", 1.5},
      {"0.1", 1.0 / 10},
      {"1e2", 100.0},
      {"1E+2", 100.0},
      {"-2.5e-3", -2.5 / 1000},
      {"1e-400", 0.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1234567890123456789012345678901234567890", 1234567890123456789012345678901234567890.0},
      {"1.23456789012345678e3", 1234.56789012345678},
      {"0.000000000000000001", 1e-18},  // leading zeros of a fraction are no significant digits
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"1.7976931348623158e308", 1.7976931348623157e308},  // rounds to the largest double
      {"9007199254740993", 9007199254740992.0},            // 2^53 + 1 is int64, not a double
  };
  for (const auto& c : cases) {
    JsonDoc doc;
    ASSERT_EQ(ParseStatus(doc, std::string("[") + c.text + "]"), 1) << c.text;
    // Only the last case gets here: as an int64 it has no double to compare.
    if (Element(doc, 0).Flags() == jsonflags::kInt64) continue;
    ASSERT_EQ(Element(doc, 0).Flags(), jsonflags::kDouble) << c.text;
    EXPECT_EQ(Element(doc, 0).Double(), c.value) << c.text;  // correctly rounded, to the bit
  }
  JsonDoc doc;
  ASSERT_EQ(ParseStatus(doc, "[NaN,Infinity,-Infinity,-NaN]"), 1);
  // NaN compares unequal even to itself, so it needs isnan; the infinities can be compared
  // directly.
  EXPECT_TRUE(std::isnan(Element(doc, 0).Double()));
  EXPECT_EQ(Element(doc, 1).Double(), HUGE_VAL);
  EXPECT_EQ(Element(doc, 2).Double(), -HUGE_VAL);
  EXPECT_TRUE(std::isnan(Element(doc, 3).Double()));
}

// Zeros that open a fraction scale the number and count toward no digit limit, so the value
// survives however many there are: as the double it is, or as text with all its digits.
TEST(JsonReader, LeadingZerosOfAFractionKeepTheValue) {
  // With 310 zeros the digits alone would be a subnormal or zero. The exponent has to be combined
  // with the count of zeros before scaling: 1e-311 times 1e300 must give 1e-11 without losing
  // precision on the way.
  const std::string zeros40(40, '0'), zeros310(310, '0');
  const struct {
    std::string text;
    double value;      // when read as a double
    const char* kept;  // when read as text: the digits after the zeros
  } cases[] = {
      {"0." + zeros40 + "1", 1e-41, nullptr},
      {"0." + zeros40 + "1e5", 1e-36, nullptr},
      {"-0." + zeros40 + "25E+10", -2.5e-31, nullptr},
      {"0.0012345678901234567", 0.0012345678901234567, nullptr},
      {"0." + zeros310 + "1e300", 1e-11, nullptr},
      {"0." + zeros310 + "4", 4e-311, nullptr},         // a subnormal
      {"0." + zeros310 + zeros40 + "4", 0.0, nullptr},  // below the smallest subnormal
      {"0.0000", 0.0, nullptr},
      {"0." + zeros40 + "123456789012345678", 0, "123456789012345678"},
      {"-0." + zeros40 + "12345678901234567890123456789012345", 0, "12345678901234567890123456789012"},
  };
  for (const auto& c : cases) {
    JsonDoc doc;
    ASSERT_EQ(ParseStatus(doc, "[" + c.text + "]"), 1) << c.text;
    const JsonValue& v = Element(doc, 0);
    if (c.kept) {
      ASSERT_EQ(v.Flags(), jsonflags::kNumberText) << c.text;
      const std::string sign = c.text[0] == '-' ? "-" : "";
      // The zeros come back in full and use up none of the 32 digits: the last case has 35 digits
      // after its zeros and loses only the final 3.
      EXPECT_EQ(v.Text(), U16(sign + "0." + zeros40 + c.kept)) << c.text;
    } else {
      ASSERT_EQ(v.Flags(), jsonflags::kDouble) << c.text;
      EXPECT_EQ(v.Double(), c.value) << c.text;
    }
  }
}

struct StringCase {
  std::string text;  // inside the quotation marks
  std::u16string value;
};

// Escapes and raw UTF-8 must give the same UTF-16 text, with a surrogate pair for a character
// above U+FFFF. An escaped zero is a normal unit of a string, unlike a raw zero in the input, so
// its expected value is built with an explicit length.
TEST(JsonReader, StringsFromUtf8) {
  const StringCase cases[] = {
      {"\\u00e9", u"\u00e9"},
      {"\\ud83d\\ude00", u"\U0001F600"},
      {"\xC3\xA9", u"\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\\\"\\\\\\/\\b\\f\\n\\r\\t", u"\"\\/\b\f\n\r\t"},
      {"a\\u0000b", std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    JsonDoc doc;
    ASSERT_EQ(ParseStatus(doc, "[\"" + c.text + "\"]"), 1) << c.text;
    const JsonValue& v = Element(doc, 0);
    // The reader stores even a single character as kString and does not use the inline form that
    // SetString picks for short text.
    EXPECT_EQ(v.Flags(), jsonflags::kString);
    EXPECT_EQ(v.Text(), c.value) << c.text;
    // A closing zero follows the counted units, so the text can also be passed on as a
    // zero-terminated string.
    EXPECT_EQ(v.Chars()[v.Count()], 0);
  }
}

// Plain runs of every length up to a few 16-byte blocks, ended by each kind of special unit.
TEST(JsonReader, PlainRunsEndAtEveryOffset) {
  const std::pair<std::string, std::u16string> enders[] = {
      {"\\n", u"\n"}, {"\xC3\xA9", u"\u00e9"}, {"\x7F", u"\x7F"}, {"", u""}};
  // Lengths 0 to 49 cover three full 16-byte blocks and one unit more, so a run ends at each
  // position within a block.
  for (size_t length = 0; length < 50; ++length) {
    for (const auto& [raw, decoded] : enders) {
      const std::string run(length, 'r');
      JsonDoc doc;
      ASSERT_EQ(ParseStatus(doc, "[\"" + run + raw + "x\"]"), 1) << length;
      EXPECT_EQ(Element(doc, 0).Text(), std::u16string(length, u'r') + decoded + u"x") << length;
      // A control character and the end of the input must also be noticed wherever the run stops,
      // with a status of their own.
      EXPECT_EQ(ParseStatus(doc, "[\"" + run + "\x01\"]"), 13) << length;
      EXPECT_EQ(ParseStatus(doc, "[\"" + run), 12) << length;
    }
  }
}

// The sequences are stray continuation bytes, lead bytes without their continuation, overlong
// forms such as C0 80 for U+0000, an encoded surrogate (ED A0 80 is U+D800), a value past U+10FFFF
// (F4 90 80 80 is U+110000) and bytes that cannot occur in UTF-8. After the last one, cut short,
// the closing quotation mark stands where a third byte is due, and the status is still 13, not 12.
TEST(JsonReader, IllFormedUtf8GivesStatus13) {
  const char* sequences[] = {"\x80",
                             "\xBF",
                             "\xC0\x80",
                             "\xC1\xBF",
                             "\xC3",
                             "\xC3x",
                             "\xE0\x80\x80",
                             "\xED\xA0\x80",
                             "\xF0\x80\x80\x80",
                             "\xF4\x90\x80\x80",
                             "\xF5\x80\x80\x80",
                             "\xFF",
                             "\xE2\x82"};
  for (const char* s : sequences) {
    JsonDoc doc;
    EXPECT_EQ(ParseStatus(doc, std::string("[\"") + s + "\"]"), 13) << s;
  }
}

// Adds no byte order mark, so a test can use the same bytes with and without one.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  int status;
};

// Each input read from memory and, the same bytes, from a file.
TEST(JsonReader, Encodings) {
  const std::u16string json = u"{\"k\":\"\u00e9\U0001F600\"}";
  const std::string utf8 = "{\"k\":\"\xC3\xA9\xF0\x9F\x98\x80\"}";
  const EncodingCase cases[] = {
      {"utf-8", utf8, 1},
      {"utf-8 with mark", "\xEF\xBB\xBF" + utf8, 1},
      {"utf-16le", Utf16Bytes(json, false), 1},
      {"utf-16le with mark", "\xFF\xFE" + Utf16Bytes(json, false), 1},
      {"utf-16be", Utf16Bytes(json, true), 1},
      {"utf-16be with mark", "\xFE\xFF" + Utf16Bytes(json, true), 1},
      {"utf-8 mark only", "\xEF\xBB\xBF", 2},
      {"utf-16le mark only", "\xFF\xFE", 2},
      {"utf-16be mark only", "\xFE\xFF", 2},
      {"utf-16le lone high surrogate", Utf16Bytes(u"[\"\xD800\"]", false), 13},
      {"utf-16be lone low surrogate", Utf16Bytes(u"[\"\xDC00\"]", true), 13},
      {"utf-32le refused", std::string("\xFF\xFE\0\0{\0\0\0}\0\0\0", 12), 4},
      {"utf-32be refused", std::string("\0\0\xFE\xFF\0\0\0{\0\0\0}", 12), 4},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    JsonDoc doc;
    EXPECT_EQ(ParseStatus(doc, c.bytes), c.status) << c.name;
    if (c.status == 1) {
      EXPECT_EQ(doc.root->Members()[0].value.Text(), u"\u00e9\U0001F600") << c.name;
    }
    WriteBytes(folder.File("in.json"), c.bytes);
    JsonDoc fromFile;
    // The answer is ignored here because lastResult has the finer status, which must equal the one
    // from memory.
    fromFile.ParseFile(folder.WideFile("in.json").c_str());
    EXPECT_EQ(fromFile.lastResult, c.status) << c.name << " (file)";
    if (c.status == 1) {
      EXPECT_EQ(fromFile.root->Members()[0].value.Text(), u"\u00e9\U0001F600") << c.name;
    }
  }
}

// An odd last byte of UTF-16 input is the low (LE) or high (BE) byte of a last unit.
TEST(JsonReader, OddUtf16Tail) {
  JsonDoc doc;
  EXPECT_EQ(ParseStatus(doc, Utf16Bytes(u"[1]", false) + " "), 1);  // unit 0x0020, a space
  // U+2000 is a space in Unicode but not white space in JSON, so it counts as content after the
  // root.
  EXPECT_EQ(ParseStatus(doc, Utf16Bytes(u"[1]", true) + " "), 3);   // unit 0x2000
}

// Content that crosses the 1024-byte blocks of a file reads as from memory.
TEST(JsonReader, FileBlockBoundaries) {
  ScratchFolder folder;
  // The text starts 2 bytes into the file, so with a pad of 1021 the two bytes of the first
  // character lie at 1023 and 1024, on both sides of the boundary. Pads 1017 to 1019 split the
  // four-byte character that follows at different places.
  for (size_t pad : {1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 2040}) {
    // A multi-byte character and a surrogate pair straddle the boundary for some pad.
    const std::string utf8 = "[\"" + std::string(pad, 'a') + "\xC3\xA9\xF0\x9F\x98\x80\"]";
    WriteBytes(folder.File("b.json"), utf8);
    JsonDoc doc;
    ASSERT_EQ(doc.ParseFile(folder.WideFile("b.json").c_str()), 0) << pad;
    EXPECT_EQ(Element(doc, 0).Text(), std::u16string(pad, u'a') + u"\u00e9\U0001F600") << pad;

    // Mark, bracket and quotation mark take 6 bytes here, so a pad of 1016 puts the high surrogate
    // at 1022 and the low one at 1024, in the next block.
    const std::string utf16 = "\xFF\xFE" + Utf16Bytes(u"[\"" + std::u16string(pad / 2, u'b') + u"\U0001F600\"]", false);
    WriteBytes(folder.File("w.json"), utf16);
    JsonDoc wide;
    ASSERT_EQ(wide.ParseFile(folder.WideFile("w.json").c_str()), 0) << pad;
    EXPECT_EQ(Element(wide, 0).Text(), std::u16string(pad / 2, u'b') + u"\U0001F600") << pad;
  }
  // A file of exactly one block, and one whose string ends at the block's end.
  const std::string exact = "[\"" + std::string(1020, 'c') + "\"]";
  ASSERT_EQ(exact.size(), 1024u);
  WriteBytes(folder.File("exact.json"), exact);
  JsonDoc doc;
  EXPECT_EQ(doc.ParseFile(folder.WideFile("exact.json").c_str()), 0);
  // Without the last byte the string is closed but the array is not, giving 8; one byte less
  // leaves the string open as well, giving 12.
  WriteBytes(folder.File("cut.json"), exact.substr(0, 1023));
  EXPECT_EQ(doc.ParseFile(folder.WideFile("cut.json").c_str()), 3);
  EXPECT_EQ(doc.lastResult, 8);
  WriteBytes(folder.File("open.json"), exact.substr(0, 1022));
  doc.ParseFile(folder.WideFile("open.json").c_str());
  EXPECT_EQ(doc.lastResult, 12);
}

// Short numbers in UTF-8 are read in one pass; each must get the value and flags that the reading
// digit by digit gives it (the UTF-16 reader's way), also where a number meets a file block's end.
TEST(JsonReader, ShortNumbersReadAsDigitByDigit) {
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "7",
                                      "-7",
                                      "0.0",
                                      "-0.0",
                                      "0.5",
                                      "-0.000",
                                      "2147483647",
                                      "2147483648",
                                      "-2147483648",
                                      "-2147483649",
                                      "4294967295",
                                      "4294967296",
                                      "999999999999999",
                                      "-999999999999999",
                                      "1000000000000000",
                                      "0.000123",
                                      "123.456",
                                      "99999999.9999999",
                                      "9999999999999999.5",
                                      "0.1234567890123456",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "1.50",
                                      "100.0",
                                      "5e3",
                                      "0.5E-3"};
  // A fixed seed gives the same numbers in each run, so a failure can be repeated.
  std::mt19937_64 random(50);
  for (int i = 0; i < 2000; ++i) {
    std::string n = random() % 2 ? "-" : "";
    // The modulus is a power of ten from 1 to 10^16, which spreads the whole parts over all
    // lengths up to 16 digits rather than mostly long ones.
    n += std::to_string(random() % uint64_t(std::pow(10.0, double(random() % 17))));
    if (random() % 2) {
      n += '.';
      // Up to 24 fraction digits, so that some of the numbers are too long for the one pass and
      // some are kept as text.
      for (uint64_t f = 1 + random() % 24; f > 0; --f) n += char('0' + random() % 10);
    }
    numbers.push_back(n);
  }
  std::string utf8 = "[";
  for (const std::string& n : numbers) utf8 += (utf8.size() > 1 ? ", " : "") + n;
  utf8 += "]";

  JsonDoc bytes, wide, file;
  ASSERT_EQ(ParseStatus(bytes, utf8), 1);
  // The same text in UTF-16 serves as the reference that the other two documents are compared
  // with.
  const std::string utf16 = Utf16Bytes(U16(utf8), false);
  ASSERT_EQ(ParseStatus(wide, utf16), 1);
  ScratchFolder folder;
  WriteBytes(folder.File("n.json"), utf8);
  ASSERT_EQ(file.ParseFile(folder.WideFile("n.json").c_str()), 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    for (JsonDoc* doc : {&bytes, &file}) {
      const JsonValue& v = Element(*doc, i);
      const JsonValue& w = Element(wide, i);
      // Flags first, since they decide how the value may be read; a mismatch ends the test before
      // the contents are compared.
      ASSERT_EQ(v.Flags(), w.Flags()) << numbers[i];
      if (v.IsText()) {
        EXPECT_EQ(v.Text(), w.Text()) << numbers[i];
      } else {
        EXPECT_EQ(v.Uint64(), w.Uint64()) << numbers[i];
      }
    }
  }
  // Inside an array the 0 is a complete number and the 1 stands where a comma or bracket is due,
  // so this is 8, while 01 at the root gives 3.
  EXPECT_EQ(ParseStatus(bytes, "[01]"), 8);
  EXPECT_EQ(ParseStatus(bytes, "[1.]"), 15);
  EXPECT_EQ(ParseStatus(bytes, "[-]"), 4);
}

TEST(JsonReader, ContainersAndOrder) {
  JsonDoc doc;
  ASSERT_EQ(ParseStatus(doc, "{\"a\":[1,[],{}],\"a\":null,\"b\":true}"), 1);
  const JsonValue* root = doc.root;
  ASSERT_EQ(root->Count(), 3u);
  // The reader sets the capacity to exactly the number of members, where a container filled by
  // AddMember starts with room for 16.
  EXPECT_EQ(root->Second(), 3u);
  const JsonMember* m = root->Members();
  EXPECT_EQ(m[0].name.Text(), u"a");
  EXPECT_EQ(m[1].name.Text(), u"a");  // repeated keys are kept
  EXPECT_EQ(m[1].value.Flags(), jsonflags::kNull);
  EXPECT_EQ(m[2].value.Flags(), jsonflags::kTrue);
  const JsonValue& list = m[0].value;
  ASSERT_EQ(list.Flags(), jsonflags::kArray);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Elements()[1].Flags(), jsonflags::kArray);
  EXPECT_EQ(list.Elements()[1].Count(), 0u);
  // An empty container has no storage at all, so code that walks it must go by Count() and not by
  // the pointer.
  EXPECT_EQ(list.Elements()[1].Pointer(), nullptr);
  EXPECT_TRUE(list.Elements()[2].IsObject());
}

// Nesting is bounded at 512 levels; a deeper document is an invalid value.
TEST(JsonReader, NestingDepthIsBounded) {
  JsonDoc doc;
  EXPECT_EQ(ParseStatus(doc, std::string(512, '[') + std::string(512, ']')), 1);
  // One level more than allowed gives the status of an invalid value, for arrays here and for
  // objects below.
  EXPECT_EQ(ParseStatus(doc, std::string(513, '[') + std::string(513, ']')), 4);
  std::string objects;
  for (int i = 0; i < 513; ++i) objects += "{\"a\":";
  objects += "1" + std::string(513, '}');
  EXPECT_EQ(ParseStatus(doc, objects), 4);
  // These brackets are never closed, yet the status is 4 and not 8: reading stops at the depth
  // limit, long before the end of the input, so its length cannot drive the nesting.
  EXPECT_EQ(ParseStatus(doc, std::string(100000, '[')), 4);
}

// The value stack grows past its first 1024 values.
TEST(JsonReader, LargeArrays) {
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",";
  text += "\"" + std::string(5000, 'x') + "\"]";
  JsonDoc doc;
  ASSERT_EQ(ParseStatus(doc, text), 1);
  ASSERT_EQ(doc.root->Count(), 5001u);
  EXPECT_EQ(Element(doc, 4999).Int32(), 4999);
  EXPECT_EQ(Element(doc, 5000).Count(), 5000u);
}

}  // namespace
}  // namespace deployconf::testing
