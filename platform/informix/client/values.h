// Value forms of the client: decimals, dates, datetimes and intervals, their text forms and the
// way the database file stores them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "informix/esql.h"

namespace ifx {

// 0.digits x 10^point, digits without leading or trailing zeros ("" is zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};
std::optional<Decimal> ParseDecimal(std::string_view text);
// Fixed text with `scale` fraction digits (rounded half away from zero); scale < 0: all digits.
std::string FormatDecimal(const Decimal& value, int scale);
// The shortest text that reads back as the same double (15 digits, else 17).
std::string FloatText(double value);
// -1, 0, 1 as a is below, equal to or above b.
int CompareDecimals(const Decimal& a, const Decimal& b);
Decimal AddDecimals(const Decimal& a, const Decimal& b);
bool ToDec(const Decimal& value, dec_t* out);
// A plain decimal text ([-]digits[.digits], at most 31 significant digits) straight into a
// dec_t; false for any other text, which ParseDecimal and ToDec then take.
bool PlainTextToDec(std::string_view text, dec_t* out);
// The bytes of eight characters that are not digits, as their high bits (no carry crosses a byte).
inline uint64_t NotDigits(uint64_t word) {
  constexpr uint64_t kZeros = 0x3030303030303030, kLow7 = 0x7f7f7f7f7f7f7f7f, kTen = 0x7676767676767676;
  uint64_t t = word ^ kZeros;
  return (((t & kLow7) + kTen) | t) & 0x8080808080808080;
}

// [-|+]digits[.digits], a digit at least: eight characters at a time, the last eight overlapping
// those before them.
inline bool PlainSyntax(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  if (at < end && (*at == '-' || *at == '+')) ++at;
  size_t body = size_t(end - at);
  bool point = false;
  // One point among the marked bytes, and only it.
  auto takes = [&point](const char* word, uint64_t marks) {
    if (!marks) return true;
    if (point || (marks & (marks - 1)) || word[__builtin_ctzll(marks) / 8] != '.') return false;
    return point = true;
  };
  if (body < 8) {
    for (const char* p = at; p < end; ++p)
      if (unsigned(*p - '0') > 9 && !takes(p, 0x80)) return false;
  } else {
    uint64_t word;
    const char* p = at;
    for (; end - p > 8; p += 8) {
      std::memcpy(&word, p, sizeof word);
      if (!takes(p, NotDigits(word))) return false;
    }
    std::memcpy(&word, end - 8, sizeof word);
    if (!takes(end - 8, NotDigits(word) & (~uint64_t(0) << (8 * (8 - (end - p)))))) return false;
  }
  return body > (point ? 1u : 0u);
}

// Whether a text of plain syntax holds no more digits nor leading zeros than a dec_t takes.
bool LongPlainFits(std::string_view text);
// Whether PlainTextToDec takes the text: up to 31 characters hold neither more digits nor more
// leading zeros than a dec_t takes.
inline bool IsPlainDecimal(std::string_view text) {
  return PlainSyntax(text) && (text.size() <= 31 || LongPlainFits(text));
}
Decimal FromDec(const dec_t& value);
bool DecIsNull(const dec_t& value);

// Dates: days since 1899-12-31.
int32_t DateFromCivil(int year, int month, int day);
inline void CivilFromDate(int32_t date, int* year, int* month, int* day) {
  // Days since 0000-03-01 (day 719468 before 1970-01-01, itself day 25568), moved by whole
  // 400-year eras so that every date counts from zero, split into centuries, years of the century
  // and days of the year by multiplications and shifts (Euclidean affine functions, Neri and
  // Schneider); the year starts in March.
  constexpr uint64_t kEras = 14700;
  uint64_t n = uint64_t(int64_t(date) + 719468 - 25568) + kEras * 146097;
  uint64_t n1 = 4 * n + 3;
  uint64_t century = n1 / 146097;
  auto ofCentury = uint32_t(n1 % 146097 / 4);
  uint64_t p2 = uint64_t(2939745) * (4 * ofCentury + 3);
  auto ofYear = uint32_t(p2) / 2939745 / 4;  // days since March 1
  uint32_t n3 = 2141 * ofYear + 197913;
  bool nextYear = ofYear >= 306;  // January and February end the year that starts in March
  *year = int(int64_t(100 * century + (p2 >> 32)) - int64_t(kEras * 400) + nextYear);
  *month = int(nextYear ? (n3 >> 16) - 12 : n3 >> 16);
  *day = int((n3 & 0xffff) / 2141 + 1);
}
bool ValidCivil(int year, int month, int day);

// Datetime and interval fields: year, month, day, hour, minute, second, fraction (5 digits).
struct Fields {
  int64_t f[7] = {0, 0, 0, 0, 0, 0, 0};
  bool negative = false;  // intervals only
};
int FieldIndex(int unit);  // TU_* -> 0..6
// Qualifier for the start and end units of a datetime (year has 4 digits) or an interval whose
// first field has `firstDigits` digits; end >= TU_F1 carries the fraction digit count.
int DatetimeQualifier(int start, int end);
int IntervalQualifier(int start, int end, int firstDigits);
bool ValidQualifier(int qualifier, bool interval);

// Text forms: "YYYY-MM-DD hh:mm:ss.fffff" for the qualifier's fields.
bool ParseDatetimeText(std::string_view text, int qualifier, Fields* out);
std::string FormatDatetimeText(const Fields& value, int qualifier);
bool ParseIntervalText(std::string_view text, int qualifier, Fields* out);
std::string FormatIntervalText(const Fields& value, int qualifier);

bool ToDtime(const Fields& value, int qualifier, dtime_t* out);
bool FromDtime(const dtime_t& value, Fields* out);
bool ToIntrvl(const Fields& value, int qualifier, intrvl_t* out);
bool FromIntrvl(const intrvl_t& value, Fields* out);
// Fields of the current local time (fraction in 1/100000 s).
Fields Now();
// Fills the fields outside the source qualifier: larger ones from now, smaller ones from zero.
Fields ExtendFields(const Fields& value, int fromQualifier, int toQualifier);

// Stored forms: a datetime as its canonical text, an interval as a count of months (year-month
// class) or of 1/100000 seconds (day-fraction class).
int64_t IntervalUnits(const Fields& value, int qualifier);
Fields IntervalFromUnits(int64_t units, int qualifier);

// Qualifier from Informix text such as "YEAR TO FRACTION(5)" or "DAY(3) TO DAY"; 0 when invalid.
int ParseQualifierText(std::string_view text, bool interval);

}  // namespace ifx
