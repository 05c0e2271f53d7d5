/*
 * Answers the Win32 time calls from the host's clocks, or from values held in one guarded record
 * once manual time has been set. Readings are milliseconds, either a tick or a count since 1970,
 * and the calendar and FILETIME forms are computed from those. The UTC offset can be fixed on its
 * own, whichever clock is in use. Under manual time Sleep returns at once and moves both values
 * forward, so waiting code sees time pass.
 */
#include "win32/time.h"

#include "guarded.h"
#include "win32/errors.h"

#include <time.h>

namespace {

// `tick` and `unixMs` are read only while `manual` is set; an empty `offset` means the host's time
// zone decides.
struct Clock {
  bool manual = false;
  ULONGLONG tick = 0;
  LONGLONG unixMs = 0;
  std::optional<int> offset;
};

qv::kernel::Guarded<Clock>& Shared() {
  static qv::kernel::Guarded<Clock> c;
  return c;
}

LONGLONG ReadClock(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return LONGLONG(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Days since 1970-01-01 to year, month and day of the proleptic Gregorian calendar.
void CivilFromDays(LONGLONG days, int* year, int* month, int* day) {
  days += 719468;
  // An era is 400 years of 146097 days. Subtracting 146096 first makes the truncating division
  // round down: day -1 lands in era -1 as day 146096.
  LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
  LONGLONG dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. Day 1460, the leap day closing the first four
  // years, gives 1459 / 365 = 3 and so stays in year 3.
  LONGLONG yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  LONGLONG dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March, which puts the leap day last. Day 31 gives month 1 and, after the
  // subtraction below, day 1: April 1st.
  LONGLONG mp = (5 * dayOfYear + 2) / 153;
  *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yearOfEra + era * 400 + (*month <= 2));
}

// The inverse: days since 1970-01-01 of a proleptic Gregorian date.
LONGLONG DaysFromCivil(int year, int month, int day) {
  // January and February belong to the year that began the March before. 1970-01-01 becomes year
  // 1969, day 306, and the sum comes out as 0.
  year -= month <= 2;
  LONGLONG era = (year >= 0 ? year : year - 399) / 400;
  LONGLONG yearOfEra = year - era * 400;
  LONGLONG dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  LONGLONG dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// FILETIME counts from 1601-01-01, 11644473600 seconds before 1970.
constexpr LONGLONG kFileTimeEpochMs = 11644473600000LL;
constexpr LONGLONG kFileTimeStepsPerMs = 10000;

// Rounds down where `/` rounds towards zero, so -1 ms falls in second -1 and the remainder stays
// positive before 1970.
LONGLONG FloorDiv(LONGLONG a, LONGLONG b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

namespace qv::clock {

// Mode and value are read under one lock, so a switch by SetManual is never seen half done.
ULONGLONG TickMilliseconds() {
  return Shared().Locked([](Clock& c) { return c.manual ? c.tick : ULONGLONG(ReadClock(CLOCK_MONOTONIC)); });
}

LONGLONG UnixMilliseconds() {
  return Shared().Locked([](Clock& c) { return c.manual ? c.unixMs : ReadClock(CLOCK_REALTIME); });
}

int UtcOffsetMinutes(LONGLONG unixMilliseconds) {
  // A fixed offset wins under the real clock too.
  if (auto fixed = Shared().Locked([](Clock& c) { return c.offset; })) return *fixed;
  time_t seconds = time_t(FloorDiv(unixMilliseconds, 1000));
  tm local{};
  localtime_r(&seconds, &local);
  return int(local.tm_gmtoff / 60);
}

void SetManual(ULONGLONG tick, LONGLONG unixMilliseconds) {
  Shared().Locked([&](Clock& c) {
    c.manual = true;
    c.tick = tick;
    c.unixMs = unixMilliseconds;
  });
}

void Advance(ULONGLONG milliseconds) {
  Shared().Locked([&](Clock& c) {
    c.tick += milliseconds;
    c.unixMs += LONGLONG(milliseconds);
  });
}

void SetReal() {
  Shared().Locked([](Clock& c) { c.manual = false; });
}
bool IsManual() {
  return Shared().Locked([](Clock& c) { return c.manual; });
}
void SetUtcOffset(std::optional<int> minutes) {
  Shared().Locked([&](Clock& c) { c.offset = minutes; });
}

SYSTEMTIME ToSystemTime(LONGLONG milliseconds) {
  LONGLONG days = FloorDiv(milliseconds, 86400000);
  // Lies in 0 to 86399999 also before 1970: -1 ms is day -1 at 23:59:59.999.
  LONGLONG inDay = milliseconds - days * 86400000;
  int year, month, day;
  CivilFromDays(days, &year, &month, &day);
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  // `days % 7` can be as low as -6; adding 11 keeps the sum positive. Day -1 gives 10 % 7 = 3, a
  // Wednesday.
  t.wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
  t.wHour = WORD(inDay / 3600000);
  t.wMinute = WORD(inDay / 60000 % 60);
  t.wSecond = WORD(inDay / 1000 % 60);
  t.wMilliseconds = WORD(inDay % 1000);
  return t;
}

bool ValidDate(const SYSTEMTIME& time) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1) return false;
  bool leap = (time.wYear % 4 == 0 && time.wYear % 100 != 0) || time.wYear % 400 == 0;
  return time.wDay <= kDays[time.wMonth - 1] + (time.wMonth == 2 && leap);
}

bool ValidTimeOfDay(const SYSTEMTIME& time) {
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// `wDayOfWeek` is ignored, and a field out of range gives nullopt instead of carrying over.
std::optional<LONGLONG> FromSystemTime(const SYSTEMTIME& time) {
  if (!ValidDate(time) || !ValidTimeOfDay(time)) return std::nullopt;
  LONGLONG days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  return days * 86400000 + time.wHour * 3600000LL + time.wMinute * 60000LL + time.wSecond * 1000LL + time.wMilliseconds;
}

}  // namespace qv::clock

extern "C" {

// Wraps to 0 after 2^32 ms, about 49.7 days.
DWORD WINAPI GetTickCount(void) { return DWORD(qv::clock::TickMilliseconds()); }
ULONGLONG WINAPI GetTickCount64(void) { return qv::clock::TickMilliseconds(); }

void WINAPI GetSystemTime(LPSYSTEMTIME time) { *time = qv::clock::ToSystemTime(qv::clock::UnixMilliseconds()); }

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  // One reading serves both the offset lookup and the result, so the two cannot disagree around a
  // clock change.
  LONGLONG now = qv::clock::UnixMilliseconds();
  *time = qv::clock::ToSystemTime(now + LONGLONG(qv::clock::UtcOffsetMinutes(now)) * 60000);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
  ULONGLONG steps = ULONGLONG(qv::clock::UnixMilliseconds() + kFileTimeEpochMs) * kFileTimeStepsPerMs;
  *time = FILETIME{DWORD(steps), DWORD(steps >> 32)};
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime) {
  std::optional<LONGLONG> ms = qv::clock::FromSystemTime(*time);
  if (!ms) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The sum cannot be negative, because ValidDate refuses years before 1601.
  ULONGLONG steps = ULONGLONG(*ms + kFileTimeEpochMs) * kFileTimeStepsPerMs;
  *fileTime = FILETIME{DWORD(steps), DWORD(steps >> 32)};
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME time) {
  ULONGLONG steps = ULONGLONG(fileTime->dwHighDateTime) << 32 | fileTime->dwLowDateTime;
  if (steps > 0x7FFFFFFFFFFFFFFFull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *time = qv::clock::ToSystemTime(LONGLONG(steps / kFileTimeStepsPerMs) - kFileTimeEpochMs);
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
  if (qv::clock::IsManual()) {
    qv::clock::Advance(milliseconds);
    return;
  }
  timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  // nanosleep writes the time left back into `wait`, so a sleep cut short by a signal goes on with
  // the rest.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // extern "C"
