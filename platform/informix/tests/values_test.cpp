// Round trips of the value forms through their text forms and the conversion entry points.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "informix/esql.h"
#include "values.h"

namespace {

// Takes decimals, dates, datetimes, intervals and null markers from text to their structures and
// back, through both the client entry points and the ifx functions beneath them. Where a fast path
// stands beside a general one, the two are held against each other on the same texts, and the
// syntax check is held against a slow rule written out here. The tests share no state and run in
// any order. This helper reads a decimal and writes it at the given scale, putting a failure into
// the returned text as error or overflow, so one table can hold good and bad cases.
std::string DecimalRoundTrip(const char* text, int scale) {
  dec_t d;
  if (EsqlDecimalFromText(text, -1, &d) != 0) return "error";
  char out[80];
  // The length passed is one less than the buffer, which keeps a byte for the terminator that the
  // returned string depends on.
  if (EsqlDecimalToText(&d, out, 79, scale) != 0) return "overflow";
  return out;
}

}  // namespace

TEST(Values, DecimalText) {
  struct Case {
    const char* in;
    int scale;
    const char* out;
  };
  // Halves round away from zero, -0.005 to -0.01, and a carry may lengthen the number, 99.995 to
  // 100.00. Scale -1 keeps the digits as they are. Blanks around the number and an exponent are
  // accepted; a decimal comma and empty text are errors.
  const Case cases[] = {
      {"12.5", 2, "12.50"},    {"-0.005", 2, "-0.01"},
      {"0.004", 2, "0.00"},    {"123456789012345678901234567890.12", -1, "123456789012345678901234567890.12"},
      {"  42 ", 0, "42"},      {"1e3", 1, "1000.0"},
      {"-7.25", -1, "-7.25"},  {"0", 3, "0.000"},
      {"99.995", 2, "100.00"}, {".5", 1, "0.5"},
      {"12,5", 2, "error"},    {"abc", 2, "error"},
      {"", 2, "error"}};
  for (const Case& c : cases) EXPECT_EQ(DecimalRoundTrip(c.in, c.scale), c.out) << c.in;
  dec_t d;
  ASSERT_EQ(EsqlDecimalFromText("123456789", -1, &d), 0);
  char small[5];
  // Nine digits do not fit five bytes, which must be reported and not cut short.
  EXPECT_EQ(EsqlDecimalToText(&d, small, 5, 0), -1);
  // Digits are kept in pairs, base 100, aligned to the decimal point. With an odd count of integer
  // digits the first pair has a leading zero, so 123456789 becomes 1, 23, 45, 67, 89.
  EXPECT_EQ(d.dec_pos, 1);
  EXPECT_EQ(d.dec_exp, 5);  // 0.01 23 45 67 89 x 100^5
  EXPECT_EQ(d.dec_ndgts, 5);
  EXPECT_EQ(d.dec_dgts[0], 1);
  EXPECT_EQ(d.dec_dgts[4], 89);
  ASSERT_EQ(EsqlDecimalFromText("12.5xyz", 4, &d), 0);  // only the given length counts
}

TEST(Values, DecimalArithmeticAndOrderAreExact) {
  struct Case {
    const char *a, *b, *sum;
    int order;
  };
  // The first rows need more digits than a double holds, so arithmetic through floating point
  // would fail them. The others cover a carry into a 33rd digit, a zero sum that must lose its
  // sign and decimals, equality despite trailing zeros, and negatives, where the larger magnitude
  // is the smaller number.
  const Case cases[] = {
      {"1234567890123456789.12", "1234567890123456789.11", "2469135780246913578.23", 1},
      {"99999999999999999999999999999999", "1", "100000000000000000000000000000000", 1},
      {"-0.5", "0.25", "-0.25", -1},
      {"10", "-10.000", "0", 1},
      {"0.1", "0.10", "0.2", 0},
      {"-3", "-12.5", "-15.5", 1},
      {"0", "-0.001", "-0.001", 1},
      {"12345678901234567890123456789012", "12345678901234567890123456789013", "24691357802469135780246913578025", -1}};
  for (const Case& c : cases) {
    ifx::Decimal a = *ifx::ParseDecimal(c.a), b = *ifx::ParseDecimal(c.b);
    EXPECT_EQ(ifx::FormatDecimal(ifx::AddDecimals(a, b), -1), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(ifx::CompareDecimals(a, b), c.order) << c.a << " <=> " << c.b;
    // Swapping the operands must exactly negate the result, so the comparison has to return -1, 0
    // or 1 and not just any value of the right sign.
    EXPECT_EQ(ifx::CompareDecimals(b, a), -c.order) << c.b << " <=> " << c.a;
  }
}

// The plain-text shortcut makes the same dec_t as the general parse, or leaves the text to it.
TEST(Values, PlainDecimalTextsGiveTheGeneralDecimal) {
  const char* plain[] = {"0",
                         "-0.00",
                         "12.50",
                         "-7.25",
                         "0.05",
                         "1200",
                         "1234567890123456789.12",
                         "0.000001",
                         "99999999999999999999999999999.5",
                         ".5",
                         "-120.010",
                         "7."};
  for (const char* text : plain) {
    dec_t fast, general;
    ASSERT_TRUE(ifx::PlainTextToDec(text, &fast)) << text;
    ASSERT_TRUE(ifx::ToDec(*ifx::ParseDecimal(text), &general)) << text;
    // Both structures start uninitialised and are compared whole, so each path has to write every
    // byte, the unused digit places included, and to agree on the form of zero.
    EXPECT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << text;
  }
  // A refusal does not make the text invalid: 1e3 and blanks around a number are left for the
  // general parse. The last text has 32 significant digits, one past the limit.
  const char* others[] = {"", "-", ".", "1e3", " 12", "12 ", "1.2.3", "abc", "12345678901234567890123456789012"};
  for (const char* text : others) {
    dec_t d;
    EXPECT_FALSE(ifx::PlainTextToDec(text, &d)) << text;
  }
}

// What the fetch leaves in place as a plain decimal is what the shortcut takes, the long texts
// (significant digits past 31, leading zeros past an exponent a dec_t holds) included.
TEST(Values, PlainDecimalsAreTheTextsTheShortcutTakes) {
  std::vector<std::string> texts = {"0",   "-0.00", "12.50", ".5",  "7.",  "+3", "",     "-",  ".",
                                    "1e3", " 12",   "1.2.3", "abc", "--1", "1-", "1.-2", "+.", "-.5"};
  // Lengths on both sides of the 31-digit limit, as bare digits, behind zeros after the point, and
  // between leading zeros and a zero fraction, where the zeros must be judged alike by both
  // functions.
  for (int digits : {30, 31, 32, 40}) {
    texts.push_back(std::string(size_t(digits), '9'));
    texts.push_back("0.00" + std::string(size_t(digits), '1'));
    texts.push_back("-000" + std::string(size_t(digits), '2') + ".000");
  }
  // Two decimal zeros make one step of the base-100 exponent, so 128 zeros are 64 steps. The
  // counts around it try odd and even positions on either side.
  for (int zeros : {120, 127, 128, 129, 130, 131, 200}) {
    texts.push_back("0." + std::string(size_t(zeros), '0') + "5");
    texts.push_back("-." + std::string(size_t(zeros), '0') + "12");
  }
  for (const std::string& text : texts) {
    dec_t d;
    // Only agreement is required, whichever the answer. A text called plain but refused by the
    // shortcut would fail, and so would the reverse.
    EXPECT_EQ(ifx::IsPlainDecimal(text), ifx::PlainTextToDec(text, &d)) << text;
  }
}

// The syntax read character by character: [-|+]digits[.digits], a digit at least.
bool PlainByRule(const std::string& text) {
  size_t at = 0, digits = 0;
  // The end of the text is tested before the character is read, and at is captured by reference,
  // so each call looks at the current position.
  auto digit = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  for (; digit(); ++at) ++digits;
  if (at < text.size() && text[at] == '.')
    for (++at; digit(); ++at) ++digits;
  // Both conditions are needed: a lone point or sign has no digit, and 1.2.3 stops at its second
  // point with text left over. 7. and .5 pass, since digits on either side are enough.
  return digits > 0 && at == text.size();
}

// Every text of up to eleven characters from digits, a point, a sign and a byte above 127 (a
// digit's with the high bit): the checks that read eight characters at a time, and the last
// eight over those before them, see each character once.
TEST(Values, PlainSyntaxOfEveryShortText) {
  const char alphabet[] = {'7', '.', '-', char(0xb7)};
  for (size_t length = 0; length <= 11; ++length) {
    std::string text(length, '7');
    // n is read as a base-4 number with two bits for each character, so counting to 4 to the power
    // of length gives each text once. With length 2, n = 6 has the digits 2 and 1 from the low
    // end, which makes the text -. here. Length 0 gives the empty text once.
    for (size_t n = 0, count = size_t(1) << (2 * length); n < count; ++n) {
      for (size_t k = 0; k < length; ++k) text[k] = alphabet[(n >> (2 * k)) & 3];
      ASSERT_EQ(ifx::IsPlainDecimal(text), PlainByRule(text)) << text;
    }
  }
}

TEST(Values, Dates) {
  int32_t date = 0;
  // The mask has no separators, yet text with dashes and text without them must give the same day.
  ASSERT_EQ(EsqlDateFromFormattedText(&date, "yyyymmdd", "2024-03-05"), 0);
  EXPECT_EQ(date, 45355);  // days since 1899-12-31
  int32_t same = 0;
  ASSERT_EQ(EsqlDateFromFormattedText(&same, "yyyymmdd", "20240305"), 0);
  EXPECT_EQ(same, date);
  char text[32];
  ASSERT_EQ(EsqlFormatDate(date, "yyyy dd mm", text), 0);
  EXPECT_STREQ(text, "2024 05 03");
  // Day 0 is itself a date, and numbers below it count backwards, so -1 is 30 December 1899, shown
  // with a two-digit year.
  ASSERT_EQ(EsqlFormatDate(0, "ddd mmm dd yyyy", text), 0);
  EXPECT_STREQ(text, "Sun Dec 31 1899");
  ASSERT_EQ(EsqlFormatDate(-1, "mm/dd/yy", text), 0);
  EXPECT_STREQ(text, "12/30/99");
  // A day the month does not have and a month that does not exist are told apart, as -1206 and
  // -1205.
  EXPECT_EQ(EsqlDateFromFormattedText(&date, "yyyymmdd", "2023-02-29"), -1206);
  EXPECT_EQ(EsqlDateFromFormattedText(&date, "yyyymmdd", "2023-13-01"), -1205);
  // The ends are 1 January of year 1 and 31 December 9999; between them stand 1 January 1900, 1
  // January 2000 and 1 March 2024, the day after a leap day.
  for (int32_t d : {-693594, 1, 36525, 45351, 2958464}) {
    int y, m, dd;
    ifx::CivilFromDate(d, &y, &m, &dd);
    EXPECT_EQ(ifx::DateFromCivil(y, m, dd), d);
  }
}

// Day numbers split into their civil dates across the eras and at both ends of the range: each
// day follows the one before it, and the dates read back as their numbers.
TEST(Values, EveryDayNumberSplitsIntoItsCivilDate) {
  // The calendar worked out step by step, with no day numbers involved, so it can't share an error
  // with the conversion it checks.
  auto next = [](int y, int m, int d) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int last = m == 2 && leap ? 29 : kDays[m - 1];
    if (d < last) return std::array<int, 3>{y, m, d + 1};
    return m < 12 ? std::array<int, 3>{y, m + 1, 1} : std::array<int, 3>{y + 1, 1, 1};
  };
  // Each start gives up to four million days, nearly eleven thousand years. The day counter is 64
  // bits wide because the last range ends at INT32_MAX, and the increment past it would overflow
  // an int32_t.
  for (int64_t start : {int64_t(INT32_MIN), int64_t(-1000000), int64_t(INT32_MAX) - 1000000}) {
    int y, m, d;
    ifx::CivilFromDate(int32_t(start), &y, &m, &d);
    for (int64_t day = start + 1; day <= start + 4000000 && day <= INT32_MAX; ++day) {
      // The expected date comes from the previous day's result, so it has to be computed before
      // the next call overwrites y, m and d.
      std::array<int, 3> expected = next(y, m, d);
      ifx::CivilFromDate(int32_t(day), &y, &m, &d);
      ASSERT_EQ((std::array<int, 3>{y, m, d}), expected) << day;
      // The way back is tried on every 997th day and on the very last one, which keeps millions of
      // steps quick.
      if (day % 997 == 0 || day == INT32_MAX) {
        ASSERT_EQ(ifx::DateFromCivil(y, m, d), day);
      }
    }
  }
  // The chain above proves only that each step is right; this fixed day ties the numbers to the
  // calendar.
  int y, m, d;
  ifx::CivilFromDate(0, &y, &m, &d);
  EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{1899, 12, 31}));
}

TEST(Values, DatetimeTextAndExtend) {
  struct Case {
    const char* qualifier;
    const char* text;
  };
  const Case cases[] = {{"year to fraction(5)", "2024-02-29 13:05:09.12345"},
                        {"year to second", "1999-12-31 23:59:59"},
                        {"year to day", "2024-03-05"},
                        {"hour to fraction(5)", "07:08:09.12345"},
                        {"hour to minute", "23:59"},
                        {"month to day", "02-29"},
                        {"fraction to fraction(3)", "123"},
                        {"year to fraction(2)", "2000-01-01 00:00:00.50"}};
  for (const Case& c : cases) {
    dtime_t dt{};
    // The qualifier has to be set before the text is read, since it decides which fields are
    // expected. 0 means that it was not understood.
    dt.dt_qual = int16_t(ifx::ParseQualifierText(c.qualifier, false));
    ASSERT_NE(dt.dt_qual, 0) << c.qualifier;
    ASSERT_EQ(EsqlDatetimeFromText(c.text, &dt), 0) << c.text;
    char out[64];
    ASSERT_EQ(EsqlDatetimeToText(&dt, out), 0);
    EXPECT_STREQ(out, c.text);
  }
  dtime_t in{}, out{};
  // Fourteen digits: four for the year and two for each of the five other fields.
  in.dt_qual = int16_t(TU_ENCODE(14, TU_YEAR, TU_SECOND));
  ASSERT_EQ(EsqlDatetimeFromText("2024-02-29 13:05:09", &in), 0);
  // The receiving value carries the wanted qualifier before the call. 4879 is 19 * 256 + 0 * 16 +
  // 15, year to fraction(5), so five zeros are added to the seconds.
  out.dt_qual = 4879;
  ASSERT_EQ(EsqlExtendDatetime(&in, &out), 0);
  char text[64];
  EsqlDatetimeToText(&out, text);
  EXPECT_STREQ(text, "2024-02-29 13:05:09.00000");
  out = dtime_t{};
  // 2927 is hour to fraction(5), so the date fields are dropped while the fraction is filled with
  // zeros.
  out.dt_qual = 2927;
  ASSERT_EQ(EsqlExtendDatetime(&in, &out), 0);
  EsqlDatetimeToText(&out, text);
  EXPECT_STREQ(text, "13:05:09.00000");
  dtime_t bad{};
  bad.dt_qual = 4879;
  // A leap day in a common year, hour 24 and text left over after a complete value are all
  // refused.
  EXPECT_NE(EsqlDatetimeFromText("2023-02-29 00:00:00.00000", &bad), 0);
  EXPECT_NE(EsqlDatetimeFromText("2024-01-01 24:00:00.00000", &bad), 0);
  EXPECT_NE(EsqlDatetimeFromText("2024-01-01 10:00:00.00000 x", &bad), 0);
}

TEST(Values, IntervalsAndQualifiers) {
  struct Case {
    const char* qualifier;
    int encoded;
    const char* text;
  };
  // The leading field is padded with blanks to its precision, three places for day(3) and four for
  // a year, and may exceed its usual range: 25 hours stay 25 hours. In the last case the 11 digits
  // are four fields of two and a fraction of three, whose end code is 13.
  const Case cases[] = {{"day(3) to day", 836, "  5"},
                        {"day(3) to day", 836, "-12"},
                        {"hour to second", TU_ENCODE(6, TU_HOUR, TU_SECOND), "25:00:01"},
                        {"year to month", TU_ENCODE(6, TU_YEAR, TU_MONTH), "  12-11"},
                        {"day to fraction(3)", TU_ENCODE(11, TU_DAY, 13), " 1 02:03:04.500"}};
  for (const Case& c : cases) {
    int q = ifx::ParseQualifierText(c.qualifier, true);
    EXPECT_EQ(q, c.encoded) << c.qualifier;
    ifx::Fields f;
    ASSERT_TRUE(ifx::ParseIntervalText(c.text, q, &f)) << c.text;
    intrvl_t iv;
    ASSERT_TRUE(ifx::ToIntrvl(f, q, &iv));
    char out[64];
    ASSERT_EQ(EsqlIntervalToText(&iv, out), 0);
    EXPECT_STREQ(out, c.text);
    // The stored form (units) gives the same value back.
    EXPECT_EQ(ifx::FormatIntervalText(ifx::IntervalFromUnits(ifx::IntervalUnits(f, q), q), q), c.text);
  }
  EXPECT_EQ(ifx::ParseQualifierText("YEAR TO FRACTION(5)", false), 4879);
  EXPECT_EQ(ifx::ParseQualifierText("hour to fraction(5)", false), 2927);
  // Qualifiers must run from the larger unit to the smaller one.
  EXPECT_EQ(ifx::ParseQualifierText("day to year", false), 0);
  EXPECT_EQ(ifx::ParseQualifierText("month to hour", true), 0);  // crosses the two interval classes
}

TEST(Values, NullMarkers) {
  struct Case {
    int type;
    size_t size;
  };
  const Case cases[] = {{CCHARTYPE, 8},     {CSHORTTYPE, 2}, {CLONGTYPE, 4},  {CDOUBLETYPE, 8},
                        {CDECIMALTYPE, 22}, {CDATETYPE, 4},  {CDTIMETYPE, 24}};
  for (const Case& c : cases) {
    // The cell is aligned and large enough for the widest type in the table, the 24-byte datetime.
    alignas(8) char cell[32];
    // Bytes of 1 make a value that is not null in any of these types, so the first check can't
    // pass or fail by what the stack held.
    std::memset(cell, 1, sizeof cell);
    EXPECT_EQ(EsqlIsNull(c.type, cell), 0) << c.type;
    ASSERT_EQ(EsqlSetNull(c.type, cell), 0);
    EXPECT_EQ(EsqlIsNull(c.type, cell), 1) << c.type;
  }
}
