// Languages and locales. The UI language comes from the setting UiLanguage, else from the
// environment (LC_ALL, LC_MESSAGES, LANG); the user locale follows it. Date and time pictures
// are formatted on the layer's clock.
#pragma once
#include "win32/types.h"

#include <optional>
#include <string>
#include <string_view>

typedef DWORD LCTYPE;

#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_DANISH 0x06
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_NORWEGIAN 0x14
#define LANG_SWEDISH 0x1d
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_GERMAN 0x01
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define SUBLANG_NORWEGIAN_BOKMAL 0x01
#define SUBLANG_NORWEGIAN_NYNORSK 0x02
#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_RETURN_NUMBER 0x20000000u
#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u

extern "C" {
LANGID WINAPI GetUserDefaultUILanguage(void);
LANGID WINAPI GetSystemDefaultUILanguage(void);
LANGID WINAPI GetUserDefaultLangID(void);
LANGID WINAPI GetSystemDefaultLangID(void);
LCID WINAPI GetUserDefaultLCID(void);
LCID WINAPI GetSystemDefaultLCID(void);
LCID WINAPI GetThreadLocale(void);
// LOCALE_IDEFAULTANSICODEPAGE, LOCALE_IDEFAULTCODEPAGE and LOCALE_ILANGUAGE, as text or, with
// LOCALE_RETURN_NUMBER, as a DWORD in the buffer.
int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR out, int size);
// Pictures: d dd M MM y yy yyyy (date), h hh H HH m mm s ss t tt (time), text in '...' kept.
// A null time is the current local time; a null picture is the locale's short form.
int WINAPI GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);
int WINAPI GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);
}

namespace qv::locale {
// The LANGID of a POSIX locale name such as "de_CH.UTF-8"; English (US) when unknown.
LANGID LanguageOfLocaleName(const char* name);
// The value WIN.INI's [intl] section answers for a key the file does not name, from the language:
// sDecimal and iMeasure; none for other keys.
std::optional<std::u16string> IntlDefault(LANGID language, std::u16string_view key);
}  // namespace qv::locale
