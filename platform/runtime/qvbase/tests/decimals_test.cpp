/*
 * Converts texts to 16-byte decimals and back, and checks that what cannot be held exactly is
 * refused rather than rounded.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvbase_db.h"

namespace {

TEST(Decimals, TextRoundTrips) {
  // The largest value is 2^96 - 1 and the most decimals are 28. Minus zero loses its sign, and .5
  // gains a leading zero.
  const char16_t* const cases[][2] = {{u"12.5", u"12.5"},
                                      {u"-0.05", u"-0.05"},
                                      {u" 7 ", u"7"},
                                      {u"0", u"0"},
                                      {u"-0", u"0"},
                                      {u".5", u"0.5"},
                                      {u"79228162514264337593543950335", u"79228162514264337593543950335"},
                                      {u"1.0000000000000000000000000001", u"1.0000000000000000000000000001"}};
  for (const auto& c : cases) {
    unsigned char value[16];
    ASSERT_EQ(DecimalFromText(value, c[0]), value)
        << std::string(c[0], c[0] + std::char_traits<char16_t>::length(c[0]));
    WCHAR text[40];
    EXPECT_EQ(std::u16string(DecimalToText(text, value)), c[1]);
  }
}

TEST(Decimals, RefusesWhatDoesNotFit) {
  // One above the maximum and a 29th decimal fail, as do exponents.
  for (const char16_t* text :
       {u"", u"-", u"1.2.3", u"12a", u"79228162514264337593543950336", u"0.00000000000000000000000000001", u"1e5"}) {
    unsigned char value[16];
    EXPECT_EQ(DecimalFromText(value, text), nullptr);
  }
}

}  // namespace
