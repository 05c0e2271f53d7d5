/*
 * Tests ticks, calendar conversion, date and time formatting and locale queries against a manual
 * clock. The fixture sets a fixed instant and an offset of UTC+1 before each test, so expected
 * values do not depend on the machine's time or zone. Clock, offset and setting overrides are
 * global to the process, and TearDown resets them so that nothing leaks into the next test.
 */
#include "win32/locale.h"
#include "win32/settings.h"
#include "win32/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// 2024-02-29 13:05:09.250 UTC, a Thursday.
constexpr LONGLONG kLeapDay = 1709211909250LL;

struct ClockTest : ::testing::Test {
  void SetUp() override {
    // The tick count starts 0x100 short of the 32-bit wrap, so a short Sleep crosses it.
    qv::clock::SetManual(0xFFFFFF00ull, kLeapDay);
    qv::clock::SetUtcOffset(60);
  }
  void TearDown() override {
    qv::clock::SetReal();
    qv::clock::SetUtcOffset(std::nullopt);
    qv::settings::ClearOverrides();
  }
};

TEST_F(ClockTest, ManualClockDrivesTicksAndTime) {
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  Sleep(0x200);  // advances without waiting; the 32-bit tick wraps
  EXPECT_EQ(GetTickCount(), 0x100u);
  // The 64-bit count keeps the carry that the 32-bit one drops: 0xFFFFFF00 + 0x200 = 0x100000100.
  EXPECT_EQ(GetTickCount64(), 0x100000100ull);
  qv::clock::Advance(1000);
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wMonth, 2);
  EXPECT_EQ(utc.wDay, 29);
  EXPECT_EQ(utc.wDayOfWeek, 4);
  EXPECT_EQ(utc.wHour, 13);
  EXPECT_EQ(utc.wMinute, 5);
  // The calendar time moves along with the ticks: 9.250 s + 0.512 s + 1.000 s = 10.762 s.
  EXPECT_EQ(utc.wSecond, 10);
  EXPECT_EQ(utc.wMilliseconds, 762);  // 250 + 0x200 + 1000 ms
  EXPECT_EQ(local.wHour, 14);
}

TEST_F(ClockTest, CalendarConversion) {
  // Milliseconds count from 1970. The negative case needs rounding down to the day before, 2000 is
  // a leap year although it is a century, and the last case is the final second of year 9999.
  // Weekdays count from Sunday as 0.
  struct Case {
    LONGLONG ms;
    WORD year, month, day, dayOfWeek;
  } cases[] = {{0, 1970, 1, 1, 4},
               {-86400000, 1969, 12, 31, 3},
               {951782400000LL, 2000, 2, 29, 2},
               {253402300799000LL, 9999, 12, 31, 5}};
  for (const Case& c : cases) {
    SYSTEMTIME t = qv::clock::ToSystemTime(c.ms);
    EXPECT_EQ(t.wYear, c.year);
    EXPECT_EQ(t.wMonth, c.month);
    EXPECT_EQ(t.wDay, c.day);
    EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
  }
}

TEST_F(ClockTest, FileTimesFollowTheClock) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&now, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wMilliseconds, 250);
  // The third field is the weekday and the fourth the day. The second value says Sunday although
  // 1970-01-01 was a Thursday, and the conversion still succeeds; the way back yields the true
  // weekday, 4.
  SYSTEMTIME epoch{1601, 1, 1, 1, 0, 0, 0, 0}, unix{1970, 1, 0, 1, 0, 0, 0, 0};
  FILETIME f;
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &f));
  EXPECT_EQ(f.dwLowDateTime | f.dwHighDateTime, 0u);
  ASSERT_TRUE(SystemTimeToFileTime(&unix, &f));
  // File times count 100 ns steps from 1601, and 1970 is 11644473600 seconds later.
  EXPECT_EQ(ULONGLONG(f.dwHighDateTime) << 32 | f.dwLowDateTime, 116444736000000000ull);
  ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
  EXPECT_EQ(back.wDayOfWeek, 4);
  SYSTEMTIME invalid{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&invalid, &f));
  // The high half sets the top bit, which makes the 64-bit value negative when read as signed;
  // such times are refused.
  FILETIME tooLate{0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &back));
}

// The returned count includes the terminator, hence n - 1. 0 means failure and is shown as
// "<fail>", which keeps it apart from an empty result. 1031 is 0x0407, German.
std::u16string Date(const SYSTEMTIME* t, LPCWSTR picture, LCID lcid = 1031) {
  WCHAR out[64];
  int n = GetDateFormatW(lcid, 0, t, picture, out, 64);
  return n ? std::u16string(out, size_t(n - 1)) : u"<fail>";
}
std::u16string TimeText(const SYSTEMTIME* t, LPCWSTR picture, DWORD flags = 0, LCID lcid = 1031) {
  WCHAR out[64];
  int n = GetTimeFormatW(lcid, flags, t, picture, out, 64);
  return n ? std::u16string(out, size_t(n - 1)) : u"<fail>";
}

TEST_F(ClockTest, DateAndTimePictures) {
  SYSTEMTIME t{2007, 3, 0, 4, 21, 7, 5, 0};
  // Half past midnight, to check that hour 0 reads as 12 on the 12-hour clock.
  SYSTEMTIME morning{2007, 3, 0, 4, 0, 30, 0, 0};
  // A doubled quote inside quoted text gives one quote, and a null picture takes the locale's own
  // format. TIME_NOSECONDS also drops the separator before the seconds; TIME_FORCE24HOURFORMAT
  // turns hh into 21 and removes the marker along with its space.
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {Date(&t, u"yyyy-MM-dd"), u"2007-03-04"},
      {Date(&t, u"d.M.yy"), u"4.3.07"},
      {Date(&t, u"y"), u"7"},
      {Date(&t, u"'Tag' dd 'o''clock'"), u"Tag 04 o'clock"},
      {Date(&t, nullptr), u"04.03.2007"},
      {Date(&t, nullptr, 0x409), u"3/4/2007"},
      {TimeText(&t, u"hh.mm.ss"), u"09.07.05"},  // 12-hour clock
      {TimeText(&t, u"HH:mm:ss"), u"21:07:05"},
      {TimeText(&t, u"h:m:s tt"), u"9:7:5 PM"},
      {TimeText(&morning, u"hh.mm.ss t"), u"12.30.00 A"},
      {TimeText(&t, u"hh:mm:ss", TIME_NOSECONDS), u"09:07"},
      {TimeText(&t, u"hh:mm:ss tt", TIME_FORCE24HOURFORMAT), u"21:07:05"},
      {TimeText(&t, nullptr), u"21:07:05"},
      {TimeText(&t, nullptr, 0, 0x409), u"9:07:05 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(ClockTest, FormatsTheClockAndChecksArguments) {
  EXPECT_EQ(Date(nullptr, u"yyyy-MM-dd"), u"2024-02-29");
  EXPECT_EQ(TimeText(nullptr, u"HH.mm.ss"), u"14.05.09");  // local time, UTC+1
  // A null buffer of size 0 asks for the needed size: ten characters and the terminator.
  EXPECT_EQ(GetDateFormatW(1031, 0, nullptr, u"yyyy-MM-dd", nullptr, 0), 11);
  WCHAR small[5];
  // Five units cannot hold those eleven, so the call fails instead of cutting the text.
  EXPECT_EQ(GetDateFormatW(1031, 0, nullptr, u"yyyy-MM-dd", small, 5), 0);
  SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_EQ(Date(&bad, u"yyyy"), u"<fail>");
  // Hour 24 is out of range for a time, while the date part is valid.
  SYSTEMTIME late{2023, 1, 0, 1, 24, 0, 0, 0};
  EXPECT_EQ(TimeText(&late, u"HH"), u"<fail>");
  EXPECT_EQ(Date(&late, u"yyyy"), u"2023");  // a date ignores the time fields
}

TEST_F(ClockTest, UiLanguageFromSettingOrLocaleName) {
  // The encoding after '.' and the modifier after '@' do not matter, but the country does: de_DE
  // and de_CH differ. "C", "POSIX", the empty name and a language outside the supported set, here
  // pl_PL, give US English, 0x0409.
  struct Case {
    const char* name;
    LANGID language;
  } cases[] = {{"zh_CN.UTF-8", 0x0804}, {"zh_TW", 0x0404}, {"da_DK.UTF-8", 0x0406},
               {"de_DE.UTF-8", 0x0407}, {"de_CH", 0x0807}, {"en_US.UTF-8", 0x0409},
               {"en_GB", 0x0809},       {"es_ES", 0x0C0A}, {"fr_FR@euro", 0x040C},
               {"fr_CA", 0x0C0C},       {"it_IT", 0x0410}, {"ja_JP.eucJP", 0x0411},
               {"nl_NL", 0x0413},       {"nb_NO", 0x0414}, {"nn_NO", 0x0814},
               {"no", 0x0414},          {"sv_SE", 0x041D}, {"C", 0x0409},
               {"POSIX", 0x0409},       {"pl_PL", 0x0409}, {"", 0x0409}};
  for (const Case& c : cases) EXPECT_EQ(qv::locale::LanguageOfLocaleName(c.name), c.language) << c.name;

  qv::settings::Override("UiLanguage", "0x0411");
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  // The primary language is the low ten bits: 0x0411 leaves 0x11.
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_JAPANESE);
  // The setting is accepted in decimal as well as in hexadecimal; 1031 equals 0x0407.
  qv::settings::Override("UiLanguage", "1031");
  EXPECT_EQ(GetUserDefaultUILanguage(), 1031);
  EXPECT_EQ(GetUserDefaultLCID(), 1031u);
}

TEST_F(ClockTest, LocaleCodePages) {
  auto info = [](LCID lcid, LCTYPE type) {
    WCHAR out[16];
    int n = GetLocaleInfoW(lcid, type, out, 16);
    return n ? std::u16string(out, size_t(n - 1)) : u"<fail>";
  };
  // The override applies to the default locales. It stays in force below, where explicitly named
  // other locales still report their own pages.
  qv::settings::Override("AnsiCodePage", "932");
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), u"932");
  EXPECT_EQ(info(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE), u"437");
  qv::settings::Override("UiLanguage", "1031");
  EXPECT_EQ(info(0x0419, LOCALE_IDEFAULTANSICODEPAGE), u"1251");
  EXPECT_EQ(info(0x0804, LOCALE_IDEFAULTANSICODEPAGE), u"936");
  EXPECT_EQ(info(0x0404, LOCALE_IDEFAULTANSICODEPAGE), u"950");
  EXPECT_EQ(info(0x0412, LOCALE_IDEFAULTANSICODEPAGE), u"949");
  EXPECT_EQ(info(0x040C, LOCALE_IDEFAULTCODEPAGE), u"850");  // not the user locale: its own page
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), u"0407");
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD, but its size is still counted in
  // WCHARs, so four bytes are passed and returned as 2.
  EXPECT_EQ(
      GetLocaleInfoW(0x0411, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2),
      2);
  EXPECT_EQ(number, 932u);
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, 0x12345), u"<fail>");
}

}  // namespace
