/*
 * Classifies, case-maps and compares UTF-16 text by fixed tables and ranges, then builds the Win32
 * string calls and the char16_t run-time functions on top. ToUpper and ToLower are the base:
 * IsUpper, IsLower and IsAlpha ask whether a mapping changes the unit, and Compare and the
 * case-blind functions fold through ToLower. Text is handled one 16-bit unit at a time, so mapping
 * keeps its length and surrogates pass unchanged. Nothing here keeps state or reads a locale.
 * lstrcmpW orders text in linguistic levels, while wcscmp orders it by plain unit value.
 */
#include "win32/strings.h"

#include <climits>

namespace qv::text {
namespace {

// Upper/lower pairs where the upper case letter is even and the lower one follows it.
bool InEvenPairRange(WCHAR c) {
  // Bit 0 tells the two cases apart here, so clearing it gives upper case and setting it gives
  // lower case. 0x130 and 0x131 lie inside the first range but are not a pair; both mappers must
  // handle them before asking this.
  return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
         (c >= 0x490 && c <= 0x4BF) || (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF);
}
// Pairs where the upper case letter is odd.
bool InOddPairRange(WCHAR c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

struct CasePair {
  WCHAR upper, lower;
};
// Pairs whose distance fits no range rule. Two rows work upwards only: ToLower takes 0x39C and
// 0x3A3 through its Greek range to 0x3BC and 0x3C3 before it gets to this table, while 0xB5 and
// 0x3C2 still find their capitals here.
constexpr CasePair kSingles[] = {
    {0x178, 0xFF},  {0x39C, 0xB5},  {0x386, 0x3AC}, {0x388, 0x3AD}, {0x389, 0x3AE},
    {0x38A, 0x3AF}, {0x38C, 0x3CC}, {0x38E, 0x3CD}, {0x38F, 0x3CE}, {0x3A3, 0x3C2},
};

// Unaccented letters of U+00C0..U+017F; '.' marks a letter without one.
constexpr char kBase[] =
    "AAAAAA.CEEEEIIII"
    "DNOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiii"
    "dnooooo.ouuuuy.y"
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii..JjKk.LlLlLlL"
    "lLlNnNnNn...OoOo"
    "Oo..RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

bool InRange(WCHAR c, WCHAR first, WCHAR last) { return c >= first && c <= last; }

}  // namespace

bool IsSpace(WCHAR c) { return c == ' ' || InRange(c, 0x09, 0x0D); }
bool IsDigit(WCHAR c) { return InRange(c, '0', '9'); }
bool IsXDigit(WCHAR c) { return IsDigit(c) || InRange(c, 'a', 'f') || InRange(c, 'A', 'F'); }
bool IsCntrl(WCHAR c) { return c < 0x20 || c == 0x7F; }
bool IsPunct(WCHAR c) { return c > 0x20 && c < 0x7F && !IsDigit(c) && !IsAlpha(c); }

// The tests run from specific to general, and their order matters where ranges overlap. A unit
// that no rule covers comes back unchanged, which IsLower relies on.
WCHAR ToUpper(WCHAR c) {
  if (InRange(c, 'a', 'z')) return WCHAR(c - 0x20);
  if (c < 0x80) return c;
  // 0xF7 is the division sign in the middle of the Latin-1 small letters; shifting it would give
  // the multiplication sign 0xD7.
  if (InRange(c, 0xE0, 0xFE) && c != 0xF7) return WCHAR(c - 0x20);
  // Dotless 0x131 becomes a plain 'I' and dotted 0x130 is already a capital. The even-pair rule
  // below would otherwise turn 0x131 into 0x130.
  if (c == 0x130 || c == 0x131) return c == 0x131 ? 'I' : c;
  if (InEvenPairRange(c)) return WCHAR(c & ~1u);
  // In these ranges the capital is odd, so 0x13A goes down to 0x139 and 0x139 stays.
  if (InOddPairRange(c)) return (c & 1) ? c : WCHAR(c - 1);
  if (c == 0x17F) return 'S';
  // The final sigma 0x3C2 is left to the table, because 0x3C2 - 0x20 is 0x3A2, which is no letter.
  if (InRange(c, 0x3B1, 0x3C9) && c != 0x3C2) return WCHAR(c - 0x20);
  if (InRange(c, 0x430, 0x44F)) return WCHAR(c - 0x20);
  if (InRange(c, 0x450, 0x45F)) return WCHAR(c - 0x50);
  if (InRange(c, 0xFF41, 0xFF5A)) return WCHAR(c - 0x20);
  for (const CasePair& pair : kSingles)
    if (pair.lower == c) return pair.upper;
  return c;
}

WCHAR ToLower(WCHAR c) {
  if (InRange(c, 'A', 'Z')) return WCHAR(c + 0x20);
  if (c < 0x80) return c;
  if (InRange(c, 0xC0, 0xDE) && c != 0xD7) return WCHAR(c + 0x20);
  // Mirrors ToUpper: 0x130 becomes a plain 'i', so lowering it and raising it again gives 'I' and
  // not 0x130.
  if (c == 0x130 || c == 0x131) return c == 0x130 ? 'i' : c;
  if (InEvenPairRange(c)) return WCHAR(c | 1u);
  if (InOddPairRange(c)) return (c & 1) ? WCHAR(c + 1) : c;
  if (InRange(c, 0x391, 0x3A9) && c != 0x3A2) return WCHAR(c + 0x20);
  if (InRange(c, 0x410, 0x42F)) return WCHAR(c + 0x20);
  if (InRange(c, 0x400, 0x40F)) return WCHAR(c + 0x50);
  if (InRange(c, 0xFF21, 0xFF3A)) return WCHAR(c + 0x20);
  for (const CasePair& pair : kSingles)
    if (pair.upper == c) return pair.lower;
  return c;
}

bool IsUpper(WCHAR c) { return ToLower(c) != c; }
// The sharp s, 0xDF, has no single-unit capital, so ToUpper leaves it alone and it has to be named
// here.
bool IsLower(WCHAR c) { return ToUpper(c) != c || c == 0xDF; }

bool IsAlpha(WCHAR c) {
  if (c < 0x80) return InRange(c, 'A', 'Z') || InRange(c, 'a', 'z');
  // 0x138 and 0x149 are small letters without a capital that sit in the gaps between the pair
  // ranges. The ranges after them cover scripts without case, such as Hebrew, Arabic, Thai, kana,
  // Han and Hangul, which the case mappings cannot reveal.
  return IsUpper(c) || IsLower(c) || c == 0xAA || c == 0xBA || c == 0x138 || c == 0x149 || InRange(c, 0x5D0, 0x5EA) ||
         InRange(c, 0x620, 0x64A) || InRange(c, 0xE01, 0xE30) || InRange(c, 0x3041, 0x30FF) ||
         InRange(c, 0x3400, 0x4DBF) || InRange(c, 0x4E00, 0x9FFF) || InRange(c, 0xAC00, 0xD7A3) ||
         InRange(c, 0xFF66, 0xFF9F);
}
bool IsAlnum(WCHAR c) { return IsDigit(c) || IsAlpha(c); }

WCHAR BaseLetter(WCHAR c) {
  // The bounds test must come first, since it keeps the index within the 192 letters of kBase. For
  // example 0xE9 gives index 41, which holds 'e'.
  if (c < 0xC0 || c > 0x17F || kBase[c - 0xC0] == '.') return c;
  return WCHAR(kBase[c - 0xC0]);
}

namespace {

bool IgnoredAtFirst(WCHAR c) { return c == '-' || c == '\''; }

// Primary weight: symbols, then digits, then letters by their unaccented lower-case form,
// then everything else by code.
uint32_t PrimaryWeight(WCHAR c) {
  // The accent goes first and the case second, so 0xC9, 0xE9, 'E' and 'e' share the weight
  // 0x20065.
  WCHAR letter = ToLower(BaseLetter(c));
  // The bands are 0x10000 apart and a unit has 16 bits, so no value can spill into the next band:
  // '9' weighs 0x10039 and 'a' weighs 0x20061.
  if (IsDigit(c)) return 0x10000u + c;
  if (IsAlpha(c)) return 0x20000u + letter;
  if (c < 0x80 || IsCntrl(c)) return c;
  return 0x30000u + c;
}

std::u16string_view::size_type CountIgnored(std::u16string_view s) {
  std::u16string_view::size_type n = 0;
  for (WCHAR c : s) n += IgnoredAtFirst(c);
  return n;
}

int Sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares the two texts without their ignored characters, unit by unit through key.
template <typename Key>
int CompareLevel(std::u16string_view a, std::u16string_view b, Key key) {
  // The two positions move independently, because ignored characters may stand at different
  // places: "co-op" and "coop" meet as equal here.
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && IgnoredAtFirst(a[i])) ++i;
    while (j < b.size() && IgnoredAtFirst(b[j])) ++j;
    // The text that ends first sorts first, and two texts that end together are equal at this
    // level. Ignored characters at the end were skipped above and do not count as a remainder.
    if (i == a.size() || j == b.size()) return Sign(long(i == a.size() ? 0 : 1) - long(j == b.size() ? 0 : 1));
    long ka = long(key(a[i])), kb = long(key(b[j]));
    if (ka != kb) return Sign(ka - kb);
    ++i;
    ++j;
  }
}

}  // namespace

int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  if (int r = CompareLevel(a, b, PrimaryWeight)) return r;
  // Plain letters weigh 0 and accented ones their lower-case code, so "resume" comes before the
  // same word with accents.
  if (int r = CompareLevel(a, b, [](WCHAR c) { return BaseLetter(c) == c ? 0 : int(ToLower(c)); })) return r;
  // Small letters weigh less than capitals, so "a" sorts before "A".
  if (!ignoreCase)
    if (int r = CompareLevel(a, b, [](WCHAR c) { return IsUpper(c) ? 1 : 0; })) return r;
  // The text with fewer hyphens and apostrophes comes first: "coop" before "co-op".
  if (auto ia = CountIgnored(a), ib = CountIgnored(b); ia != ib) return ia < ib ? -1 : 1;
  // Settles equal numbers of ignored characters that differ in place or kind, such as "a-b"
  // against "ab-". Folding is needed under ignoreCase, or case would decide after all.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    WCHAR ca = ignoreCase ? ToLower(a[i]) : a[i], cb = ignoreCase ? ToLower(b[i]) : b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return Sign(long(a.size()) - long(b.size()));
}

}  // namespace qv::text

using qv::text::ToLower;
using qv::text::ToUpper;

namespace {

// A null text becomes an empty one, so the lstrcmp functions treat null and "" as equal.
std::u16string_view ViewOf(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

template <typename Map>
DWORD MapBuffer(LPWSTR text, DWORD length, Map map) {
  for (DWORD i = 0; i < length; ++i) text[i] = map(text[i]);
  return length;
}

// CharUpperW/CharLowerW: a value below 64K is a single character.
template <typename Map>
LPWSTR MapCharOrText(LPWSTR text, Map map) {
  auto value = reinterpret_cast<ULONG_PTR>(text);
  // The address itself is the character, so it must not be dereferenced. The mapped character
  // returns the same way, and null yields null.
  if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(ULONG_PTR(map(WCHAR(value))));
  for (LPWSTR p = text; *p; ++p) *p = map(*p);
  return text;
}

template <typename Fold>
int CompareFolded(const char16_t* a, const char16_t* b, size_t count, Fold fold) {
  // Ends at count units or at a NUL common to both texts. If one text is shorter, its NUL differs
  // from the other's unit and the line below returns, so neither is read past its end. SIZE_MAX
  // serves as no limit.
  for (size_t i = 0; i < count; ++i) {
    int ca = fold(a[i]), cb = fold(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }
int AsciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }
int UnitLower(char16_t c) { return ToLower(c); }
int UnitSame(char16_t c) { return c; }

}  // namespace

extern "C" {

// Multiplies in 64 bits, where even the largest product, 2 to the power 62, fits. The quotient is
// rounded to nearest with halves away from zero, and -1 reports a zero denominator or an overflow,
// though it can also be a true result.
int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = (long long)number * numerator, divisor = denominator;
  bool negative = (product < 0) != (divisor < 0);
  unsigned long long a = product < 0 ? -product : product, d = divisor < 0 ? -divisor : divisor;
  // Rounding on magnitudes keeps both signs symmetric: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7
  // gives -4.
  unsigned long long q = (a + d / 2) / d;
  // The negative side reaches one further, so a result of exactly INT_MIN is accepted.
  if (q > (negative ? 2147483648ull : 2147483647ull)) return -1;
  return negative ? int(-(long long)q) : int(q);
}

int WINAPI lstrlenW(LPCWSTR text) { return text ? int(qv::text::Length(text)) : 0; }
int WINAPI lstrlenA(LPCSTR text) { return text ? int(std::char_traits<char>::length(text)) : 0; }
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return qv::text::Compare(ViewOf(a), ViewOf(b), false); }
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return qv::text::Compare(ViewOf(a), ViewOf(b), true); }

LPWSTR WINAPI lstrcpyW(LPWSTR to, LPCWSTR from) {
  if (!to || !from) return nullptr;
  return wcscpy(to, from);
}

// count includes the terminator: with 4, "Arial" is cut to "Ari". A count of 0 writes nothing and
// returns to; a negative count or a null pointer returns null.
LPWSTR WINAPI lstrcpynW(LPWSTR to, LPCWSTR from, int count) {
  if (!to || !from || count <= 0) return count == 0 ? to : nullptr;
  int i = 0;
  for (; i < count - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
  return to;
}

LPWSTR WINAPI lstrcatW(LPWSTR to, LPCWSTR from) {
  if (!to || !from) return nullptr;
  return wcscat(to, from);
}

LPWSTR WINAPI CharUpperW(LPWSTR text) { return MapCharOrText(text, ToUpper); }
LPWSTR WINAPI CharLowerW(LPWSTR text) { return MapCharOrText(text, ToLower); }
DWORD WINAPI CharUpperBuffW(LPWSTR text, DWORD length) { return text ? MapBuffer(text, length, ToUpper) : 0; }
DWORD WINAPI CharLowerBuffW(LPWSTR text, DWORD length) { return text ? MapBuffer(text, length, ToLower) : 0; }
// Stays on the terminator at the end of the text. It steps by one unit, so a surrogate pair takes
// two calls.
LPWSTR WINAPI CharNextW(LPCWSTR text) { return const_cast<LPWSTR>(*text ? text + 1 : text); }
LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR current) {
  return const_cast<LPWSTR>(current > start ? current - 1 : start);
}
BOOL WINAPI IsCharAlphaW(WCHAR c) { return qv::text::IsAlpha(c); }
BOOL WINAPI IsCharAlphaNumericW(WCHAR c) { return qv::text::IsAlnum(c); }
BOOL WINAPI IsCharUpperW(WCHAR c) { return qv::text::IsUpper(c); }
BOOL WINAPI IsCharLowerW(WCHAR c) { return qv::text::IsLower(c); }

}  // extern "C"

size_t wcslen(const char16_t* text) { return qv::text::Length(text); }
int wcscmp(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, SIZE_MAX, UnitSame); }
int wcsncmp(const char16_t* a, const char16_t* b, size_t count) { return CompareFolded(a, b, count, UnitSame); }
int _wcsicmp(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, SIZE_MAX, UnitLower); }
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count) { return CompareFolded(a, b, count, UnitLower); }

char16_t* wcscpy(char16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from[i]; ++i) to[i] = from[i];
  to[i] = 0;
  return to;
}

// Pads the rest of the count with zeros. If from has count units or more, no terminator is
// written.
char16_t* wcsncpy(char16_t* to, const char16_t* from, size_t count) {
  size_t i = 0;
  for (; i < count && from[i]; ++i) to[i] = from[i];
  for (; i < count; ++i) to[i] = 0;
  return to;
}

char16_t* wcscat(char16_t* to, const char16_t* from) {
  wcscpy(to + wcslen(to), from);
  return to;
}

// Writes up to count units and then a terminator, so to needs room for count + 1 units after its
// present end.
char16_t* wcsncat(char16_t* to, const char16_t* from, size_t count) {
  char16_t* end = to + wcslen(to);
  size_t i = 0;
  for (; i < count && from[i]; ++i) end[i] = from[i];
  end[i] = 0;
  return to;
}

const char16_t* wcschr(const char16_t* text, char16_t c) {
  for (;; ++text) {
    // Testing for c before the end lets a search for 0 return the terminator's address.
    if (*text == c) return text;
    if (!*text) return nullptr;
  }
}
char16_t* wcschr(char16_t* text, char16_t c) {
  // The cast selects the const overload; without it this function would call itself.
  return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(text), c));
}

const char16_t* wcsrchr(const char16_t* text, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++text) {
    if (*text == c) found = text;
    if (!*text) return found;
  }
}
char16_t* wcsrchr(char16_t* text, char16_t c) {
  return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(text), c));
}

const char16_t* wcsstr(const char16_t* text, const char16_t* part) {
  // An empty part is found at position 0, so the result is then text itself.
  auto found = std::u16string_view(text).find(part);
  return found == std::u16string_view::npos ? nullptr : text + found;
}
char16_t* wcsstr(char16_t* text, const char16_t* part) {
  return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(text), part));
}

char16_t* _wcslwr(char16_t* text) { return CharLowerW(text); }
char16_t* _wcsupr(char16_t* text) { return CharUpperW(text); }

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Going through unsigned char makes bytes from 0x80 up sort after ASCII instead of becoming
    // negative. Folding covers A to Z only.
    int ca = AsciiLower(static_cast<unsigned char>(a[i])), cb = AsciiLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}
char* _strlwr(char* text) {
  for (char* p = text; *p; ++p) *p = char(AsciiLower(static_cast<unsigned char>(*p)));
  return text;
}
char* _strupr(char* text) {
  for (char* p = text; *p; ++p) *p = char(AsciiUpper(static_cast<unsigned char>(*p)));
  return text;
}

int _wtoi(const char16_t* text) { return _wtol(text); }

// Skips leading spaces, takes at most one sign and stops at the first non-digit, so " -12x" gives
// -12 and text without digits gives 0.
LONG _wtol(const char16_t* text) {
  if (!text) return 0;
  while (qv::text::IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; qv::text::IsDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    // Capping at 2147483648 in every round keeps a long run of digits from overflowing value. One
    // above INT_MAX is enough, since negated it is exactly INT_MIN and positive it is cut to
    // INT_MAX.
    if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;  // saturates below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return LONG(value);
}
