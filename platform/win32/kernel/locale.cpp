/*
 * Derives the user's language from a setting or the environment and formats dates, times and a few
 * locale facts from it. The language and locale queries all lead to GetUserDefaultUILanguage,
 * which works the answer out again on each call. Date and time requests share FormatTime, which
 * validates, picks a picture, expands it element by element and hands the text to Deliver.
 * Failures set the last error and return 0.
 */
#include "win32/locale.h"

#include "kernel_text.h"

#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/settings.h"
#include "win32/strings.h"
#include "win32/time.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Territory {
  const char* code;
  WORD sublanguage;
};
struct Language {
  const char* code;
  WORD primary;
  // Used when the locale name has no territory or one that is not in the table.
  WORD defaultSublanguage;
  // Unfilled entries have a null code, which the lookup has to skip.
  Territory territories[7];
};

// POSIX language and territory codes -> Windows primary and sub-languages.
constexpr Language kLanguages[] = {
    {"zh", LANG_CHINESE, 2, {{"CN", 2}, {"TW", 1}, {"HK", 3}, {"SG", 4}, {"MO", 5}}},
    {"da", LANG_DANISH, 1, {}},
    {"de", LANG_GERMAN, 1, {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}}},
    {"en", LANG_ENGLISH, 1, {{"US", 1}, {"GB", 2}, {"AU", 3}, {"CA", 4}, {"NZ", 5}, {"IE", 6}, {"ZA", 7}}},
    {"es", LANG_SPANISH, 3, {{"ES", 3}, {"MX", 2}, {"GT", 4}, {"CR", 5}, {"PA", 6}, {"AR", 11}, {"CL", 13}}},
    {"fr", LANG_FRENCH, 1, {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}}},
    {"it", LANG_ITALIAN, 1, {{"IT", 1}, {"CH", 2}}},
    {"ja", LANG_JAPANESE, 1, {}},
    {"nl", LANG_DUTCH, 1, {{"NL", 1}, {"BE", 2}}},
    {"nb", LANG_NORWEGIAN, 1, {}},
    {"no", LANG_NORWEGIAN, 1, {}},
    {"nn", LANG_NORWEGIAN, 2, {}},
    {"sv", LANG_SWEDISH, 1, {{"SE", 1}, {"FI", 2}}},
};

constexpr LANGID kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The first variable that is set and not empty decides, in the POSIX order of precedence. If its
// language is unknown, the later ones are not tried.
LANGID LanguageFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return qv::locale::LanguageOfLocaleName(value);
  return kEnglishUs;
}

// Turns the placeholder identifiers into the user's locale; others, LOCALE_INVARIANT included,
// pass unchanged.
LCID Resolve(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL)
    return GetUserDefaultLCID();
  return locale;
}

bool IsUserLocale(LCID locale) { return Resolve(locale) == GetUserDefaultLCID(); }

// Copies a result with its terminator; a size of 0 asks for the size.
int Deliver(const std::u16string& text, LPWSTR out, int size) {
  int needed = int(text.size()) + 1;
  if (size == 0) return needed;
  // A buffer that is too small is left untouched, so no partial text is delivered.
  if (!out || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.c_str(), size_t(needed) * sizeof(WCHAR));
  return needed;
}

int FailWith(DWORD error) {
  SetLastError(error);
  return 0;
}

// Pads to a minimum and does not cut: 7 with two digits gives "07", 2024 with one gives "2024".
void AppendNumber(std::u16string& out, unsigned value, int digits) {
  std::u16string text = qv::text::FromUtf8(std::to_string(value));
  if (int(text.size()) < digits) out.append(size_t(digits) - text.size(), u'0');
  out += text;
}

enum class Kind { Date, Time };

// Appends one picture element of `count` letters; false when the picture is not supported.
bool AppendElement(std::u16string& out, char16_t letter, int count, const SYSTEMTIME& t, DWORD flags) {
  bool force24 = flags & TIME_FORCE24HOURFORMAT;
  switch (letter) {
    case u'd':
      // Three or more letters ask for day or month names, which are not supported.
      if (count > 2) return false;
      AppendNumber(out, t.wDay, count);
      return true;
    case u'M':
      if (count > 2) return false;
      AppendNumber(out, t.wMonth, count);
      return true;
    case u'y':
      // For 2005, "y" gives "5" and "yy" gives "05"; longer runs give "2005".
      if (count <= 2) AppendNumber(out, t.wYear % 100, count);
      else AppendNumber(out, t.wYear, 4);
      return true;
    case u'h':
      // On the 12-hour clock both 0 and 12 show as 12, and 15 shows as 3.
      if (force24) AppendNumber(out, t.wHour, count > 1 ? 2 : 1);
      else AppendNumber(out, t.wHour % 12 ? t.wHour % 12 : 12, count > 1 ? 2 : 1);
      return true;
    case u'H': AppendNumber(out, t.wHour, count > 1 ? 2 : 1); return true;
    case u'm': AppendNumber(out, t.wMinute, count > 1 ? 2 : 1); return true;
    case u's': AppendNumber(out, t.wSecond, count > 1 ? 2 : 1); return true;
    case u't': out += count > 1 ? (t.wHour < 12 ? u"AM" : u"PM") : (t.wHour < 12 ? u"A" : u"P"); return true;
    default: return false;
  }
}

// Letters of the other kind are copied as plain text, so an "h" in a date picture stays an "h".
bool IsElement(Kind kind, char16_t c) {
  return kind == Kind::Date ? (c == u'd' || c == u'M' || c == u'y')
                            : (c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't');
}

// Time flags drop elements; the separator written before a dropped element goes with it.
bool Dropped(char16_t letter, DWORD flags) {
  if (letter == u's') return flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS);
  if (letter == u'm') return flags & TIME_NOMINUTESORSECONDS;
  // A 24-hour clock makes the AM/PM marker redundant, so forcing it drops the marker too.
  if (letter == u't') return flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT);
  return false;
}

bool FormatPicture(std::u16string_view picture, const SYSTEMTIME& t, Kind kind, DWORD flags, std::u16string& out) {
  // Output length after the last printed element, the point to return to when one is dropped. With
  // TIME_NOSECONDS, "h:mm:ss tt" at 15:04 reaches "3:04:", falls back to "3:04" and ends as "3:04
  // PM".
  size_t afterElement = 0;
  for (size_t i = 0; i < picture.size();) {
    char16_t c = picture[i];
    if (c == u'\'') {
      // Inside quotes, letters are literal and a doubled quote gives one quote. A missing closing
      // quote makes the rest of the picture literal.
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != u'\'') out += picture[i];
        else if (i + 1 < picture.size() && picture[i + 1] == u'\'') out += picture[++i];
        else break;
      }
      ++i;
      continue;
    }
    if (!IsElement(kind, c)) {
      out += c;
      ++i;
      continue;
    }
    // A run of the same letter is one element, and its length chooses the form.
    int count = 0;
    while (i < picture.size() && picture[i] == c) ++i, ++count;
    if (kind == Kind::Time && Dropped(c, flags)) {
      out.resize(afterElement);
      continue;
    }
    // Text may already have been appended on failure; FormatTime discards it.
    if (!AppendElement(out, c, count, t, flags)) return false;
    afterElement = out.size();
  }
  return true;
}

std::u16string DefaultPicture(LCID locale, Kind kind) {
  LANGID language = LANGIDFROMLCID(Resolve(locale));
  // Only US English defaults to the 12-hour clock; other English variants use 24 hours.
  if (kind == Kind::Time) return language == kEnglishUs ? u"h:mm:ss tt" : u"HH:mm:ss";
  switch (PRIMARYLANGID(language)) {
    case LANG_GERMAN:
    case LANG_NORWEGIAN: return u"dd.MM.yyyy";
    case LANG_ENGLISH: return language == kEnglishUs ? u"M/d/yyyy" : u"dd/MM/yyyy";
    case LANG_FRENCH:
    case LANG_ITALIAN:
    case LANG_SPANISH: return u"dd/MM/yyyy";
    case LANG_DUTCH: return u"d-M-yyyy";
    case LANG_DANISH: return u"dd-MM-yyyy";
    case LANG_JAPANESE: return u"yyyy/MM/dd";
    case LANG_CHINESE: return u"yyyy/M/d";
    default: return u"yyyy-MM-dd";
  }
}

int FormatTime(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size, Kind kind) {
  if (size < 0 || (size > 0 && !out)) return FailWith(ERROR_INVALID_PARAMETER);
  if (kind == Kind::Date && (flags & DATE_LONGDATE)) return FailWith(ERROR_INVALID_FLAGS);  // needs month names
  SYSTEMTIME now;
  if (!time) GetLocalTime(&now);
  // Refers to the caller's time or to the local copy, so now must live as long as t.
  const SYSTEMTIME& t = time ? *time : now;
  // Only the half being printed is checked, so a caller formatting a time need not fill in the
  // date.
  if (kind == Kind::Date ? !qv::clock::ValidDate(t) : !qv::clock::ValidTimeOfDay(t))
    return FailWith(ERROR_INVALID_PARAMETER);
  std::u16string text;
  // Kept in a named variable because the view passed below points into it.
  std::u16string fallback = picture ? std::u16string() : DefaultPicture(locale, kind);
  if (!FormatPicture(picture ? std::u16string_view(picture) : fallback, t, kind, flags, text))
    return FailWith(ERROR_INVALID_PARAMETER);
  return Deliver(text, out, size);
}

}  // namespace

namespace qv::locale {

// Splits a POSIX name and looks up both parts: "de_CH.UTF-8" gives "de" and "CH", hence German
// with sublanguage 2. A null name or an unlisted language such as "C" gives US English.
LANGID LanguageOfLocaleName(const char* name) {
  std::string text = name ? name : "";
  std::string code = text.substr(0, text.find_first_of("_.@"));
  for (char& c : code) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string territory;
  // Without an encoding or modifier the computed length is huge, and substr then takes the rest of
  // the text.
  if (size_t underscore = text.find('_'); underscore != std::string::npos)
    territory = text.substr(underscore + 1, text.find_first_of(".@", underscore) - underscore - 1);
  for (const Language& language : kLanguages) {
    if (code != language.code) continue;
    // The null check must come first, as comparing a string with a null pointer is undefined.
    for (const Territory& t : language.territories)
      if (t.code && territory == t.code) return MAKELANGID(language.primary, t.sublanguage);
    return MAKELANGID(language.primary, language.defaultSublanguage);
  }
  return kEnglishUs;
}

// Supplies defaults for two keys, matched without regard to case; an empty result means there is
// no default for the key.
std::optional<std::u16string> IntlDefault(LANGID language, std::u16string_view key) {
  const WORD primary = PRIMARYLANGID(language);
  if (qv::kernel::EqualNoCase(key, u"sDecimal"))
    return primary == LANG_ENGLISH || primary == LANG_JAPANESE || primary == LANG_CHINESE ? u"." : u",";
  // "1" stands for US measurements and "0" for metric.
  if (qv::kernel::EqualNoCase(key, u"iMeasure")) return language == kEnglishUs ? u"1" : u"0";
  return std::nullopt;
}

}  // namespace qv::locale

extern "C" {

LANGID WINAPI GetUserDefaultUILanguage(void) {
  long setting = qv::settings::GetInt("UiLanguage");
  // A setting outside 1 to 0xFFFF cannot be a LANGID and falls back to the environment.
  return setting > 0 && setting <= 0xFFFF ? LANGID(setting) : LanguageFromEnvironment();
}

LANGID WINAPI GetSystemDefaultUILanguage(void) { return GetUserDefaultUILanguage(); }
LANGID WINAPI GetUserDefaultLangID(void) { return GetUserDefaultUILanguage(); }
LANGID WINAPI GetSystemDefaultLangID(void) { return GetUserDefaultUILanguage(); }
LCID WINAPI GetUserDefaultLCID(void) { return MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT); }
LCID WINAPI GetSystemDefaultLCID(void) { return GetUserDefaultLCID(); }
LCID WINAPI GetThreadLocale(void) { return GetUserDefaultLCID(); }

int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR out, int size) {
  if (size < 0 || (size > 0 && !out)) return FailWith(ERROR_INVALID_PARAMETER);
  LANGID language = LANGIDFROMLCID(Resolve(locale));
  // Tested on the original argument, since the invariant locale has fixed code pages whatever the
  // user's language.
  bool invariant = locale == LOCALE_INVARIANT;
  DWORD value;
  // The two modifier bits are masked out so that they do not affect which fact is chosen.
  switch (type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER)) {
    case LOCALE_IDEFAULTANSICODEPAGE:
      // For the user's own locale the answer is the active code page, so it agrees with GetACP;
      // other locales derive it from their language.
      value = invariant ? 1252 : IsUserLocale(locale) ? GetACP() : qv::codepages::AnsiCodePageOf(language);
      break;
    case LOCALE_IDEFAULTCODEPAGE:
      value = invariant ? 437 : IsUserLocale(locale) ? GetOEMCP() : qv::codepages::OemCodePageOf(language);
      break;
    case LOCALE_ILANGUAGE: value = language; break;
    default: return FailWith(ERROR_INVALID_FLAGS);
  }
  if (type & LOCALE_RETURN_NUMBER) {
    // The size is counted in WCHARs, so a 4-byte number takes 4 / 2 = 2 of them.
    constexpr int kUnits = sizeof(DWORD) / sizeof(WCHAR);
    if (size == 0) return kUnits;
    if (size < kUnits) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    // Copied as bytes because the buffer need only be aligned for WCHAR.
    std::memcpy(out, &value, sizeof value);
    return kUnits;
  }
  char text[16];
  // A language prints as four hex digits, US English as "0409", and a code page as decimal, such
  // as "1252".
  std::snprintf(text, sizeof text, (type & ~(LOCALE_NOUSEROVERRIDE)) == LOCALE_ILANGUAGE ? "%04x" : "%u",
                unsigned(value));
  return Deliver(qv::text::FromUtf8(text), out, size);
}

int WINAPI GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
  return FormatTime(locale, flags, time, picture, out, size, Kind::Date);
}

int WINAPI GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
  return FormatTime(locale, flags, time, picture, out, size, Kind::Time);
}

}  // extern "C"
