// UTF-16 string services. qv::text holds the conversions the layer and the components use
// between UTF-16 and UTF-8 (invalid input becomes U+FFFD) and the character classes of the
// C locale on UTF-16 units. The Windows functions keep their names and Windows semantics; the
// C run-time style helpers on WCHAR are C++ overloads, so they never clash with glibc's
// wchar_t functions of the same name.
#pragma once
#include "win32/types.h"

#include <cstdarg>
#include <string>
#include <string_view>

namespace qv::text {
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// Length of a NUL-terminated UTF-16 text.
size_t Length(const WCHAR* text);

// Character classes as the C run time answers them on Windows: space, digit and punctuation are
// ASCII only; letters and case cover Latin, Greek, Cyrillic, the fullwidth forms and, for
// letters, the CJK, kana, Hangul, Hebrew, Arabic and Thai letters.
bool IsSpace(WCHAR c);
bool IsDigit(WCHAR c);
bool IsXDigit(WCHAR c);
bool IsAlpha(WCHAR c);
bool IsAlnum(WCHAR c);
bool IsUpper(WCHAR c);
bool IsLower(WCHAR c);
bool IsPunct(WCHAR c);
bool IsCntrl(WCHAR c);
WCHAR ToUpper(WCHAR c);
WCHAR ToLower(WCHAR c);
// The unaccented letter of a Latin letter with a diacritic (U+00C0..U+017F), else c itself.
WCHAR BaseLetter(WCHAR c);

// The order of lstrcmpW/lstrcmpiW (a word sort): '-' and '\'' are ignored at first; then
// symbols < digits < letters, letters by their unaccented lower-case form; then unaccented
// before accented; then (case-sensitive only) lower case before upper case; then the string with
// fewer ignored characters first. Answers -1, 0 or 1.
int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase);
}  // namespace qv::text

extern "C" {
// number x numerator / denominator from a 64-bit product, rounded half away from zero; -1 for a
// zero denominator or a result beyond 32 bits.
int WINAPI MulDiv(int number, int numerator, int denominator);
int WINAPI lstrlenW(LPCWSTR text);
int WINAPI lstrlenA(LPCSTR text);
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
LPWSTR WINAPI lstrcpyW(LPWSTR to, LPCWSTR from);
// Copies at most count - 1 characters and always terminates (count > 0).
LPWSTR WINAPI lstrcpynW(LPWSTR to, LPCWSTR from, int count);
LPWSTR WINAPI lstrcatW(LPWSTR to, LPCWSTR from);

// A pointer whose high word is 0 is one character in its low word, converted and returned.
LPWSTR WINAPI CharUpperW(LPWSTR text);
LPWSTR WINAPI CharLowerW(LPWSTR text);
DWORD WINAPI CharUpperBuffW(LPWSTR text, DWORD length);
DWORD WINAPI CharLowerBuffW(LPWSTR text, DWORD length);
LPWSTR WINAPI CharNextW(LPCWSTR text);
LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR current);
BOOL WINAPI IsCharAlphaW(WCHAR c);
BOOL WINAPI IsCharAlphaNumericW(WCHAR c);
BOOL WINAPI IsCharUpperW(WCHAR c);
BOOL WINAPI IsCharLowerW(WCHAR c);

// Windows formatting: in a wide format %s and %c take wide arguments (%S, %hs, %C narrow ones in
// the ANSI code page), %ld/%lu/%lx take 32-bit values, %I64d/%lld 64-bit ones, %p prints the
// pointer in upper-case hexadecimal digits of its full width. The output holds at most 1023
// characters and a terminator; the result is the number of characters stored.
int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...);
int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
// The narrow forms: %s narrow, %S and %ls wide.
int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...);
int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args);
}

// C run-time helpers on UTF-16 text with the Windows run time's behaviour.
size_t wcslen(const char16_t* text);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t count);
char16_t* wcscpy(char16_t* to, const char16_t* from);
char16_t* wcsncpy(char16_t* to, const char16_t* from, size_t count);  // pads with NULs
char16_t* wcscat(char16_t* to, const char16_t* from);
char16_t* wcsncat(char16_t* to, const char16_t* from, size_t count);
const char16_t* wcschr(const char16_t* text, char16_t c);
char16_t* wcschr(char16_t* text, char16_t c);
const char16_t* wcsrchr(const char16_t* text, char16_t c);
char16_t* wcsrchr(char16_t* text, char16_t c);
const char16_t* wcsstr(const char16_t* text, const char16_t* part);
char16_t* wcsstr(char16_t* text, const char16_t* part);
// Case-insensitive comparisons fold to lower case, as the Windows run time does.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count);
char16_t* _wcslwr(char16_t* text);
char16_t* _wcsupr(char16_t* text);
int _stricmp(const char* a, const char* b);  // ASCII folding
int _strnicmp(const char* a, const char* b, size_t count);
char* _strlwr(char* text);
char* _strupr(char* text);
// Leading blanks, an optional sign, decimal digits; anything else ends the number. No digits
// give 0; values beyond the 32-bit range give INT_MAX or INT_MIN.
int _wtoi(const char16_t* text);
LONG _wtol(const char16_t* text);

// Bounded formatting with the same conversions as wsprintfW, plus the floating-point ones.
// swprintf/vswprintf always terminate and answer -1 when the text did not fit.
int swprintf(char16_t* out, size_t count, const char16_t* format, ...);
int vswprintf(char16_t* out, size_t count, const char16_t* format, va_list args);
// _snwprintf stores at most count characters and terminates only when there is room; it answers
// -1 when the text was longer than count.
int _snwprintf(char16_t* out, size_t count, const char16_t* format, ...);
int _vsnwprintf(char16_t* out, size_t count, const char16_t* format, va_list args);
