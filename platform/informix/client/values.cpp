/*
 * Converts decimals, dates, datetimes and intervals between text, plain C++ forms and the Informix
 * dec_t, dtime_t and intrvl_t. Decimal text becomes a normalized Decimal and then base-100 digit
 * pairs, with a short cut straight to the pairs for plain texts. A datetime or interval goes from
 * text to Fields, then to one Decimal made of the digits of its fields, and from there through the
 * same dec_t code; reading runs the steps backwards. The qualifier, an int packing digit count,
 * start unit and end unit, steers the steps over fields, so it has to be checked with
 * ValidQualifier before stored fields are split.
 */
#include "values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ifx {
namespace {

// Brings d to the form that CompareDecimals and AddDecimals rely on. Dropping a leading zero
// lowers the point by one, dropping a trailing zero leaves it: "00120" with point 3 becomes "12"
// with point 1, still 1.2. Zero becomes the default Decimal, so it loses its sign and point as
// well.
void Normalize(Decimal& d) {
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d = Decimal{};
    return;
  }
  d.digits.erase(0, lead);
  d.point -= int(lead);
  // A nonzero digit is known to exist here, so the search cannot come back empty.
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// Rounds `digits` (0.digits) to `keep` digits, half away from zero; returns the carry-out.
bool RoundDigits(std::string& digits, size_t keep) {
  if (digits.size() <= keep) return false;
  // With keep 0 the loop below does not run and this first dropped digit alone decides the
  // carry-out.
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  // The carry runs leftwards through nines and stops at the first other digit. If it leaves the
  // front, the kept digits are all zero and the caller has to put the 1 before them and move the
  // point.
  for (size_t i = keep; up && i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      up = false;
    }
  }
  return up;
}

// These tables share one index: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second, 6 fraction.
// The fraction is held in 1/100000 s whatever number of digits the qualifier shows, hence width 5
// and maximum 99999.
constexpr int kFieldWidth[7] = {4, 2, 2, 2, 2, 2, 5};
constexpr int64_t kFieldMax[7] = {9999, 12, 31, 23, 59, 59, 99999};
// The separator stands before the field of its index; the first field of a qualifier is written
// without one, so entry 0 is not used.
const char kSeparatorBefore[7] = {0, '-', '-', ' ', ':', ':', '.'};
const char* const kUnitNames[7] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "FRACTION"};

// Gives 1 for zero or a negative n.
int64_t Pow10(int n) {
  int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Takes digit characters only, without checking them; empty text gives 0.
int64_t Digits(const std::string& text) {
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// End units above TU_SECOND carry the fraction's digit count as an offset from 10, so an end of 13
// means three digits.
int FractionDigits(int qualifier) { return TU_END(qualifier) > TU_SECOND ? TU_END(qualifier) - 10 : 0; }
int FirstIndex(int qualifier) { return FieldIndex(TU_START(qualifier)); }
int LastIndex(int qualifier) { return FieldIndex(TU_END(qualifier)); }

// Digits taken by the fields after the first one. It reads only the start and end units, so it
// also works on a qualifier whose digit count is not filled in yet.
int TrailingDigits(int qualifier) {
  int sum = 0;
  for (int i = FirstIndex(qualifier) + 1; i <= LastIndex(qualifier); ++i) sum += i == 6 ? FractionDigits(qualifier) : 2;
  return sum;
}

// Width of the first field as the qualifier's digit count gives it.
int FirstWidth(int qualifier) {
  int first = TU_LEN(qualifier) - TrailingDigits(qualifier);
  return FirstIndex(qualifier) == 6 ? FractionDigits(qualifier) : first;
}

void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// Stops after maxDigits even if more digits follow, and leaves them for the caller, whose next
// separator or end check then fails. The limit also keeps the value from overflowing.
bool ReadDigits(std::string_view text, size_t& at, int maxDigits, int64_t* value, int* count) {
  *value = 0;
  *count = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && *count < maxDigits) {
    *value = *value * 10 + (text[at++] - '0');
    ++*count;
  }
  return *count > 0;
}

// Shared parse of datetime and interval texts: the qualifier's fields with their separators.
bool ParseFields(std::string_view text, int qualifier, bool interval, Fields* out) {
  *out = Fields{};
  size_t at = 0;
  SkipBlanks(text, at);
  // Only intervals take a sign, and it applies to the whole value, not to the first field alone.
  if (interval && at < text.size() && (text[at] == '-' || text[at] == '+')) {
    out->negative = text[at++] == '-';
    SkipBlanks(text, at);
  }
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  for (int i = first; i <= last; ++i) {
    if (i > first) {
      char sep = kSeparatorBefore[i];
      if (at >= text.size()) return false;
      // Between day and hour either a blank or a T is taken, and more blanks may follow; the other
      // separators must match exactly.
      if (sep == ' ') {
        if (text[at] != ' ' && text[at] != 'T') return false;
        SkipBlanks(text, ++at);
      } else if (text[at++] != sep) {
        return false;
      }
    }
    // An interval's first field is read with up to nine digits whatever its qualifier says;
    // ValidIntervalFields then holds it to the declared width.
    int width = i == first ? (interval ? 9 : kFieldWidth[i]) : (i == 6 ? 5 : 2);
    int64_t value;
    int count;
    if (!ReadDigits(text, at, width, &value, &count)) return false;
    // Fraction digits count from the left: ".5" is read as 5 with count 1 and becomes 50000, half
    // a second in 1/100000 s.
    if (i == 6) value *= Pow10(5 - count);
    out->f[i] = value;
  }
  SkipBlanks(text, at);
  return at == text.size();
}

// Checks each field's own range first, then the day against its month where both are present.
// Without a year the check uses 2000, a leap year, so that February 29 is accepted.
bool ValidDatetimeFields(const Fields& v, int qualifier) {
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  for (int i = first; i <= last; ++i) {
    int64_t min = (i == 1 || i == 2) ? 1 : 0;
    if (v.f[i] < min || v.f[i] > kFieldMax[i]) return false;
  }
  if (first <= 0 && last >= 2) return ValidCivil(int(v.f[0]), int(v.f[1]), int(v.f[2]));
  if (first <= 1 && last >= 2) return ValidCivil(2000, int(v.f[1]), int(v.f[2]));
  return true;
}

bool ValidIntervalFields(const Fields& v, int qualifier) {
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  // Limits for fields after the first, which must stay below one unit of the field before them.
  // Month and hour have limits of 11 and 23; day has no use for one, since a valid interval does
  // not have it after the first field.
  static constexpr int64_t kLimit[7] = {0, 11, 0, 23, 59, 59, 99999};
  for (int i = first + 1; i <= last; ++i)
    if (v.f[i] > kLimit[i]) return false;
  return v.f[first] < Pow10(FirstWidth(qualifier));
}

// The fields as one decimal: the digits of every field, the point before the fraction.
Decimal FieldsToDecimal(const Fields& v, int qualifier) {
  Decimal d;
  d.negative = v.negative;
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  std::string digits;
  for (int i = first; i <= last; ++i) {
    // The fraction is cut, not rounded, to the qualifier's digits: 12345 under FRACTION(3) gives
    // 123.
    std::string part = std::to_string(i == 6 ? v.f[i] / Pow10(5 - FractionDigits(qualifier)) : v.f[i]);
    int width = i == first ? FirstWidth(qualifier) : (i == 6 ? FractionDigits(qualifier) : 2);
    // The zero padding keeps every later field at its fixed place; without it DecimalToFields
    // could not split the digits again.
    if (int(part.size()) < width) part.insert(0, width - part.size(), '0');
    if (i < 6) d.point += int(part.size());
    digits += part;
  }
  d.digits = digits;
  Normalize(d);
  if (d.digits.empty()) d.negative = false;
  return d;
}

// Splits the number from the right: fields after the first have fixed widths and the first takes
// what is left. Under DAY TO SECOND the number 500 is padded to 000500, which gives hour 0, minute
// 5, second 0 and an empty first part, read as day 0.
bool DecimalToFields(const Decimal& d, int qualifier, Fields* out) {
  *out = Fields{};
  out->negative = d.negative;
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  int frac = FractionDigits(qualifier);
  // Formatting brings back the zeros that normalizing removed. The sign is left out here because
  // it is already kept in out.
  std::string text = FormatDecimal(Decimal{false, d.digits, d.point}, last == 6 ? frac : 0);
  size_t dot = text.find('.');
  std::string intPart = text.substr(0, dot);
  std::string fracPart = dot == std::string::npos ? "" : text.substr(dot + 1);
  int trailing = 0;
  for (int i = first + 1; i <= last && i < 6; ++i) trailing += 2;
  if (first == 6) {
    fracPart = intPart == "0" ? fracPart : intPart + fracPart;
    intPart = "0";
  }
  if (int(intPart.size()) < trailing) intPart.insert(0, trailing - intPart.size(), '0');
  // A value with more digits than its qualifier holds is not a value of that qualifier.
  if (intPart.size() > size_t(trailing + std::max(FirstWidth(qualifier), first == 6 ? 0 : 9))) return false;
  size_t firstLen = intPart.size() - trailing;
  size_t pos = 0;
  for (int i = first; i <= last && i < 6; ++i) {
    size_t len = i == first ? firstLen : 2;
    out->f[i] = len ? Digits(intPart.substr(pos, len)) : 0;
    pos += len;
  }
  if (fracPart.size() > 5) return false;
  // Scales the qualifier's fraction digits back to 1/100000 s, so "123" becomes 12300.
  if (last == 6) out->f[6] = fracPart.empty() ? 0 : Digits(fracPart) * Pow10(5 - int(fracPart.size()));
  return true;
}

std::string FormatFields(const Fields& v, int qualifier, bool interval) {
  std::string out;
  int first = FirstIndex(qualifier), last = LastIndex(qualifier);
  for (int i = first; i <= last; ++i) {
    if (i > first) out += kSeparatorBefore[i];
    // An interval's first field uses the width its qualifier declares, since that width varies; a
    // datetime's fields have set widths.
    int width = i == first && interval ? FirstWidth(qualifier) : (i == 6 ? FractionDigits(qualifier) : kFieldWidth[i]);
    int64_t value = i == 6 ? v.f[6] / Pow10(5 - FractionDigits(qualifier)) : v.f[i];
    std::string part = std::to_string(value);
    if (i == first && interval) {
      // The minus goes in before the blank padding, so it stands next to the digits and counts in
      // the width: -5 days 4 hours under DAY(3) TO HOUR gives " -5 04".
      if (v.negative) part.insert(0, "-");
      if (int(part.size()) < width) part.insert(0, width - part.size(), ' ');
    } else if (int(part.size()) < width) {
      part.insert(0, width - part.size(), '0');
    }
    out += part;
  }
  return out;
}

}  // namespace

// Takes the whole text or nothing: blanks around the number, a sign, a point at either end of the
// digits and an exponent are allowed, anything left over gives nullopt. "12.5e3" has digits 125,
// two of them before the point, and exponent 3, so the point is 5 and the value 12500.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  Decimal d;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) d.negative = text[at++] == '-';
  std::string digits;
  int intDigits = 0;
  bool seenPoint = false, any = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
      any = true;
      if (!seenPoint) ++intDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value;
    int count;
    // At most four exponent digits are read; a fifth stays in the text and makes the end check
    // fail, which keeps the exponent small enough for an int.
    if (!ReadDigits(text, at, 4, &value, &count)) return std::nullopt;
    exponent = int(negative ? -value : value);
  }
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at != text.size()) return std::nullopt;
  d.digits = digits;
  d.point = intDigits + exponent;
  Normalize(d);
  if (d.digits.empty()) d.negative = false;
  return d;
}

std::string FloatText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  // Fifteen digits give the tidy text for values such as 0.1; the value is read back to see
  // whether that lost anything, and seventeen digits are enough for any finite double.
  if (std::strtod(buffer, nullptr) != value) std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
  bool zeroA = a.digits.empty(), zeroB = b.digits.empty();
  // Zero gets sign 0, whatever its negative flag says, so it sorts between negative and positive
  // values.
  int signA = zeroA ? 0 : a.negative ? -1 : 1, signB = zeroB ? 0 : b.negative ? -1 : 1;
  if (signA != signB || signA == 0) return signA < signB ? -1 : signA > signB ? 1 : 0;
  // Normalized digits have no leading or trailing zeros: the point, then the digits decide.
  int magnitude = a.point != b.point ? (a.point < b.point ? -1 : 1) : a.digits.compare(b.digits);
  // The string comparison may return any positive or negative number, so it is brought to -1, 0 or
  // 1 before the sign turns it round for negative values.
  magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
  return signA * magnitude;
}

namespace {

// |d| x 10^scale as decimal digits; `scale` is at least the count of digits after the point.
std::string ScaledDigits(const Decimal& d, int scale) {
  return d.digits + std::string(size_t(std::max(d.point + scale - int(d.digits.size()), 0)), '0');
}

// A longer string counts as larger, which holds only without leading zeros; normalized digits
// provide that.
int CompareMagnitudes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// a + b or a - b (a >= b) over digit strings of any length.
std::string AddMagnitudes(const std::string& a, const std::string& b, bool subtract) {
  std::string out;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    int digit = subtract ? x - y - carry : x + y + carry;
    carry = subtract ? digit < 0 : digit > 9;
    // Adding 10 first keeps the remainder right for a negative digit: 3 - 7 is -4, which gives 6
    // and a borrow.
    out.push_back(char('0' + (digit + 10) % 10));
  }
  if (carry && !subtract) out.push_back('1');
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

// Lines both values up as whole numbers at a common scale, then adds or subtracts magnitudes. For
// 12.5 + -0.75 the scale is 2, so 1250 - 75 = 1175, and four digits less scale 2 put the point
// after 11. Both inputs have to be normalized.
Decimal AddDecimals(const Decimal& a, const Decimal& b) {
  if (a.digits.empty()) return b;
  if (b.digits.empty()) return a;
  int scale = std::max({int(a.digits.size()) - a.point, int(b.digits.size()) - b.point, 0});
  std::string x = ScaledDigits(a, scale), y = ScaledDigits(b, scale);
  Decimal sum;
  if (a.negative == b.negative) {
    sum.digits = AddMagnitudes(x, y, false);
    sum.negative = a.negative;
  } else {
    bool aLarger = CompareMagnitudes(x, y) >= 0;
    sum.digits = aLarger ? AddMagnitudes(x, y, true) : AddMagnitudes(y, x, true);
    sum.negative = aLarger ? a.negative : b.negative;
  }
  // Taken from the digit count before Normalize, so leading zeros of a difference and the extra
  // digit of a carry are both accounted for.
  sum.point = int(sum.digits.size()) - scale;
  Normalize(sum);
  return sum;
}

std::string FormatDecimal(const Decimal& value, int scale) {
  std::string digits = value.digits;
  int point = value.point;
  if (scale >= 0) {
    // Keep the digits up to `scale` places after the point.
    int keep = point + scale;
    // The first digit lies more than one place beyond the last one kept, so the value rounds to
    // zero.
    if (keep < 0) {
      digits.clear();
    } else if (RoundDigits(digits, size_t(keep))) {
      // Rounding 9.96 to one place turns 99 into 00 with a carry; the 1 in front and the moved
      // point make it 10.0.
      digits.insert(0, "1");
      ++point;
    }
  }
  int count = int(digits.size());
  int fracCount = scale >= 0 ? scale : std::max(0, count - point);
  // Places outside the stored digits read as zero. This supplies the zeros after the point of a
  // small value, where the index is negative, and those that fill up the integer part or the
  // scale.
  auto digit = [&](int index) { return index >= 0 && index < count ? digits[size_t(index)] : '0'; };
  std::string out;
  out.reserve(size_t(std::max(point, 1) + fracCount + 2));
  // A value that rounds to zero is written without a minus.
  if (value.negative && digits.find_first_not_of('0') != std::string::npos) out += '-';
  if (point <= 0) out += '0';
  for (int i = 0; i < point; ++i) out += digit(i);
  if (fracCount > 0) out += '.';
  for (int i = 0; i < fracCount; ++i) out += digit(point + i);
  return out;
}

// Packs the digits in pairs, one base-100 digit a byte, with an exponent that counts pairs. False
// means the exponent is out of range; out then holds no usable value.
bool ToDec(const Decimal& value, dec_t* out) {
  std::memset(out, 0, sizeof *out);
  out->dec_pos = value.negative ? 0 : 1;
  if (value.digits.empty()) return true;
  std::string digits = value.digits;
  int point = value.point;
  // A pair may not straddle the point, so an odd point gets a zero in front: 123.4 has point 3 and
  // becomes 01 23 40 with exponent 2.
  if (point % 2 != 0) {
    digits.insert(0, "0");
    ++point;
  }
  // Sixteen pairs is the most that is stored. This has to follow the padding, since the zero in
  // front takes one of the 32 places.
  if (RoundDigits(digits, 32)) {
    // All kept digits were nines, so the value is now 1 x 10^point, which is the pair 01 with the
    // exponent one pair higher.
    digits = "01";
    point += 2;
  }
  if (digits.size() % 2) digits += '0';
  if (point / 2 > 63 || point / 2 < -64) return false;
  int pairs = int(digits.size() / 2);
  out->dec_exp = int16_t(point / 2);
  for (int i = 0; i < pairs; ++i) out->dec_dgts[i] = char((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'));
  while (pairs > 0 && out->dec_dgts[pairs - 1] == 0) --pairs;
  // The first pair must not be zero; for each one dropped the exponent goes down by one.
  // Normalized digits do not reach this, as their first pair is nonzero.
  int lead = 0;
  while (lead < pairs && out->dec_dgts[lead] == 0) ++lead;
  if (lead) {
    std::memmove(out->dec_dgts, out->dec_dgts + lead, pairs - lead);
    std::memset(out->dec_dgts + pairs - lead, 0, lead);
    out->dec_exp = int16_t(out->dec_exp - lead);
    pairs -= lead;
  }
  out->dec_ndgts = int16_t(pairs);
  return true;
}

namespace {

// The significant digits of a plain decimal text as numbers from index 1 (index 0 is the zero put
// first when the point would fall inside a base-100 pair), their count without trailing zeros and
// the point's place after the first of them.
struct PlainDigits {
  bool negative = false;
  int count = 0, point = 0;  // the point even: moved past the zero put first when `shift`
  int shift = 0;
  // Room for the zero at index 0, up to 31 digits and the zero that PlainTextToDec puts after them
  // to complete the last pair.
  char digits[34];
};

// The digits of a text of plain syntax; false past 31 significant digits or for an exponent no
// dec_t holds.
bool ScanPlainDigits(std::string_view text, PlainDigits* out) {
  const char* at = text.data();
  const char* end = at + text.size();
  if (*at == '-' || *at == '+') out->negative = *at++ == '-';
  out->digits[0] = 0;
  int count = 0, point = 0;
  bool seenPoint = false;
  for (; at < end; ++at) {
    unsigned digit = unsigned(*at - '0');
    if (digit > 9) {
      seenPoint = true;
      continue;
    }
    // A 32nd digit is refused even if it is a trailing zero, because trailing zeros are removed
    // only after the loop.
    if (count == 31) return false;
    if (count == 0 && digit == 0) {
      point -= seenPoint;  // a leading zero after the point
      continue;
    }
    out->digits[1 + count++] = char(digit);
    point += !seenPoint;
  }
  while (count > 0 && out->digits[count] == 0) --count;
  out->count = count;
  // For 0.05 the point is -1, so the zero at index 0 joins in, the point becomes 0 and the pair is
  // 05.
  out->shift = point % 2 != 0 ? 1 : 0;
  out->point = point + out->shift;
  // Zero fits however many zeros its text has, so the exponent range matters only when there are
  // digits.
  return !count || (out->point / 2 <= 63 && out->point / 2 >= -64);
}

}  // namespace

bool LongPlainFits(std::string_view text) {
  PlainDigits scanned;
  return ScanPlainDigits(text, &scanned);
}

bool PlainTextToDec(std::string_view text, dec_t* out) {
  PlainDigits d;
  // The syntax check has to come first, since the scan relies on it.
  if (!PlainSyntax(text) || !ScanPlainDigits(text, &d)) return false;
  std::memset(out, 0, sizeof *out);
  // Zero is stored as positive, even from "-0", just as ToDec stores a normalized zero.
  out->dec_pos = d.negative && d.count ? 0 : 1;
  if (!d.count) return true;
  const char* first = d.digits + 1 - d.shift;
  int length = d.count + d.shift;
  // With an odd length the last pair reads one place past the digits, and this gives it a zero.
  d.digits[1 + d.count] = 0;
  int pairs = (length + 1) / 2;
  out->dec_exp = int16_t(d.point / 2);
  out->dec_ndgts = int16_t(pairs);
  for (int i = 0; i < pairs; ++i) out->dec_dgts[i] = char(first[2 * i] * 10 + first[2 * i + 1]);
  return true;
}

// Does not look for null: a null dec_t would come out as an ordinary number, so callers ask
// DecIsNull first.
Decimal FromDec(const dec_t& value) {
  Decimal d;
  d.negative = value.dec_pos == 0;
  for (int i = 0; i < value.dec_ndgts && i < 16; ++i) {
    int pair = static_cast<unsigned char>(value.dec_dgts[i]) % 100;
    d.digits += char('0' + pair / 10);
    d.digits += char('0' + pair % 10);
  }
  d.point = value.dec_exp * 2;
  Normalize(d);
  if (d.digits.empty()) d.negative = false;
  return d;
}

bool DecIsNull(const dec_t& value) { return value.dec_pos == -1; }

// Days-from-civil of the proleptic Gregorian calendar, shifted to day 0 = 1899-12-31.
int32_t DateFromCivil(int year, int month, int day) {
  auto days = [](int64_t y, int64_t m, int64_t d) {
    // Years start in March here, so the leap day is the last day of its year and January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero; taking off 399 first makes it round down for negative
    // years.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
  };
  // Subtracting the base date makes 1900-01-01 day 1. The arguments are not checked; ValidCivil
  // does that.
  return int32_t(days(year, month, day) - days(1899, 12, 31));
}

bool ValidCivil(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

int FieldIndex(int unit) { return unit <= TU_SECOND ? unit / 2 : 6; }

// The digit count follows from the units alone: YEAR TO SECOND has 4 + 5 x 2 = 14, and FRACTION(3)
// at the end makes it 17.
int DatetimeQualifier(int start, int end) {
  int digits = 0;
  for (int i = FieldIndex(start); i <= FieldIndex(end); ++i)
    digits += i == 6 ? (end > TU_SECOND ? end - 10 : 0) : kFieldWidth[i];
  return TU_ENCODE(digits, start, end);
}

int IntervalQualifier(int start, int end, int firstDigits) {
  // TrailingDigits needs only the units, so a count of zero serves until the real one is known.
  int q = TU_ENCODE(0, start, end);
  return TU_ENCODE(firstDigits + TrailingDigits(q), start, end);
}

bool ValidQualifier(int qualifier, bool interval) {
  int start = TU_START(qualifier), end = TU_END(qualifier);
  bool startOk = start <= TU_SECOND ? start % 2 == 0 : start == TU_FRAC;
  bool endOk = end <= TU_SECOND ? end % 2 == 0 : end <= TU_F5;
  if (!startOk || !endOk || FieldIndex(start) > FieldIndex(end)) return false;
  if (start == TU_FRAC && end <= TU_SECOND) return false;
  // A datetime has just one right digit count for its units, so the whole number has to match.
  if (!interval) return qualifier == DatetimeQualifier(start, end);
  bool yearMonth = end <= TU_MONTH;
  // Months have no fixed number of days, so an interval is either year to month or day to
  // fraction, and one such as MONTH TO DAY is refused.
  if (!yearMonth && start < TU_DAY) return false;
  int first = FirstWidth(qualifier);
  return first >= 1 && first <= 9;
}

bool ParseDatetimeText(std::string_view text, int qualifier, Fields* out) {
  return ValidQualifier(qualifier, false) && ParseFields(text, qualifier, false, out) &&
         ValidDatetimeFields(*out, qualifier);
}

std::string FormatDatetimeText(const Fields& value, int qualifier) { return FormatFields(value, qualifier, false); }

bool ParseIntervalText(std::string_view text, int qualifier, Fields* out) {
  return ValidQualifier(qualifier, true) && ParseFields(text, qualifier, true, out) &&
         ValidIntervalFields(*out, qualifier);
}

std::string FormatIntervalText(const Fields& value, int qualifier) { return FormatFields(value, qualifier, true); }

bool ToDtime(const Fields& value, int qualifier, dtime_t* out) {
  out->dt_qual = int16_t(qualifier);
  return ToDec(FieldsToDecimal(value, qualifier), &out->dt_dec);
}

bool FromDtime(const dtime_t& value, Fields* out) {
  // The qualifier is checked before it is used to split digits, and null before FromDec would read
  // it as a number. Both cases return false.
  if (!ValidQualifier(value.dt_qual, false) || DecIsNull(value.dt_dec)) return false;
  return DecimalToFields(FromDec(value.dt_dec), value.dt_qual, out);
}

bool ToIntrvl(const Fields& value, int qualifier, intrvl_t* out) {
  out->in_qual = int16_t(qualifier);
  return ToDec(FieldsToDecimal(value, qualifier), &out->in_dec);
}

bool FromIntrvl(const intrvl_t& value, Fields* out) {
  if (!ValidQualifier(value.in_qual, true) || DecIsNull(value.in_dec)) return false;
  return DecimalToFields(FromDec(value.in_dec), value.in_qual, out);
}

Fields Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  Fields f;
  f.f[0] = local.tm_year + 1900;
  f.f[1] = local.tm_mon + 1;
  f.f[2] = local.tm_mday;
  f.f[3] = local.tm_hour;
  f.f[4] = local.tm_min;
  f.f[5] = local.tm_sec;
  // From nanoseconds to 1/100000 s, cut rather than rounded.
  f.f[6] = ts.tv_nsec / 10000;
  return f;
}

Fields ExtendFields(const Fields& value, int fromQualifier, int toQualifier) {
  Fields now = Now(), out;
  int first = FirstIndex(fromQualifier), last = LastIndex(fromQualifier);
  for (int i = 0; i < 7; ++i) {
    // The clock is read once above, so the fields taken from it belong to the same moment.
    if (i < first) out.f[i] = now.f[i];
    else if (i <= last) out.f[i] = value.f[i];
    else out.f[i] = (i == 1 || i == 2) ? 1 : 0;
  }
  if (LastIndex(toQualifier) == 6) {
    int64_t unit = Pow10(5 - FractionDigits(toQualifier));
    // Cuts the digits the target cannot show: for FRACTION(3) the unit is 100 and 12345 becomes
    // 12300.
    out.f[6] -= out.f[6] % unit;
  }
  return out;
}

// Sums every field of its class, including those outside the qualifier, so these must be zero.
// Nine digits of days give about 8.64 x 10^18, which still fits in an int64_t.
int64_t IntervalUnits(const Fields& v, int qualifier) {
  int64_t units;
  if (TU_END(qualifier) <= TU_MONTH) {
    units = v.f[0] * 12 + v.f[1];
  } else {
    units = ((((v.f[2] * 24 + v.f[3]) * 60 + v.f[4]) * 60 + v.f[5]) * 100000) + v.f[6];
  }
  return v.negative ? -units : units;
}

// The first field takes all that larger units would hold: 90 minutes give 1 and 30 under HOUR TO
// MINUTE, but 90 and 0 under MINUTE TO SECOND. The qualifier must be a valid interval, as the
// scales for year and month are zero and would be divided by.
Fields IntervalFromUnits(int64_t units, int qualifier) {
  Fields v;
  v.negative = units < 0;
  // The magnitude is formed in unsigned arithmetic because the lowest int64_t has no positive
  // counterpart.
  uint64_t u = units < 0 ? 0 - uint64_t(units) : uint64_t(units);
  int first = FirstIndex(qualifier);
  if (TU_END(qualifier) <= TU_MONTH) {
    if (first == 0) {
      v.f[0] = int64_t(u / 12);
      v.f[1] = int64_t(u % 12);
    } else {
      v.f[1] = int64_t(u);
    }
    return v;
  }
  static constexpr int64_t kScale[7] = {0, 0, 8640000000, 360000000, 6000000, 100000, 1};
  for (int i = first; i <= 6; ++i) {
    v.f[i] = int64_t(u / uint64_t(kScale[i]));
    u %= uint64_t(kScale[i]);
  }
  int last = LastIndex(qualifier);
  // What is left below the last field is dropped, so the value is cut towards zero.
  for (int i = last + 1; i <= 6; ++i) v.f[i] = 0;
  if (last == 6) v.f[6] -= v.f[6] % Pow10(5 - FractionDigits(qualifier));
  return v;
}

int ParseQualifierText(std::string_view text, bool interval) {
  // unit [ ( n ) ] [ TO unit [ ( n ) ] ]
  std::string upper;
  for (char c : text) upper += char(std::toupper(static_cast<unsigned char>(c)));
  size_t at = 0;
  auto word = [&](std::string* out) {
    while (at < upper.size() && upper[at] == ' ') ++at;
    size_t start = at;
    while (at < upper.size() && std::isalpha(static_cast<unsigned char>(upper[at]))) ++at;
    *out = upper.substr(start, at - start);
    return !out->empty();
  };
  // Can fail after moving the position, so both callers put it back. A broken "(" then stays in
  // the text and makes the final length check return 0.
  auto number = [&](int* out) {
    while (at < upper.size() && upper[at] == ' ') ++at;
    if (at >= upper.size() || upper[at] != '(') return false;
    ++at;
    while (at < upper.size() && upper[at] == ' ') ++at;
    int64_t value;
    int count;
    if (!ReadDigits(upper, at, 2, &value, &count)) return false;
    while (at < upper.size() && upper[at] == ' ') ++at;
    if (at >= upper.size() || upper[at] != ')') return false;
    ++at;
    *out = int(value);
    return true;
  };
  auto unitOf = [](const std::string& name) {
    for (int i = 0; i < 7; ++i)
      if (name == kUnitNames[i]) return i;
    return -1;
  };
  std::string first, second;
  if (!word(&first)) return 0;
  int startIndex = unitOf(first);
  if (startIndex < 0) return 0;
  int startDigits = -1;
  size_t save = at;
  if (!number(&startDigits)) {
    at = save;
    startDigits = -1;
  }
  // A unit alone, such as FRACTION(5), is both start and end, and its number serves for both.
  int endIndex = startIndex, endDigits = startDigits;
  save = at;
  std::string to;
  if (word(&to)) {
    if (to != "TO" || !word(&second)) return 0;
    endIndex = unitOf(second);
    if (endIndex < 0) return 0;
    endDigits = -1;
    size_t mark = at;
    if (!number(&endDigits)) {
      at = mark;
      endDigits = -1;
    }
  } else {
    at = save;
  }
  while (at < upper.size() && upper[at] == ' ') ++at;
  if (at != upper.size()) return 0;
  int start = startIndex == 6 ? TU_FRAC : startIndex * 2;
  // FRACTION without a number means three digits, so its end unit is 13.
  int end = endIndex == 6 ? 10 + (endDigits > 0 ? endDigits : 3) : endIndex * 2;
  if (endIndex == 6 && endDigits > 5) return 0;
  int q;
  if (interval) {
    // Without a number the first field of an interval has four digits for YEAR and two for the
    // other units.
    int firstDigits = startDigits > 0 ? startDigits : (startIndex == 0 ? 4 : 2);
    if (startIndex == 6) firstDigits = end - 10;
    q = IntervalQualifier(start, end, startIndex == 6 ? 0 : firstDigits);
    // An interval that starts at the fraction has no other field, so its digit count is simply
    // that of the fraction.
    if (startIndex == 6) q = TU_ENCODE(end - 10, start, end);
  } else {
    q = DatetimeQualifier(start, end);
  }
  // Zero can stand for failure because a valid qualifier has a digit count of at least 1.
  return ValidQualifier(q, interval) ? q : 0;
}

}  // namespace ifx
