#include "win32/time.h"

#include <time.h>

#include <mutex>

namespace {

struct Clock {
  std::mutex lock;
  bool manual = false;
  ULONGLONG tick = 0;
  LONGLONG unixMs = 0;
  std::optional<int> offset;
};

// One state for the process; `locked` runs `use` on the clock under its lock.
Clock& state() {
  static Clock c;
  return c;
}

template <typename Use>
auto locked(Use use) {
  Clock& c = state();
  std::lock_guard guard(c.lock);
  return use(c);
}

LONGLONG readClock(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return LONGLONG(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Days since 1970-01-01 to year, month and day of the proleptic Gregorian calendar.
void civilFromDays(LONGLONG days, int* year, int* month, int* day) {
  days += 719468;
  LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
  LONGLONG dayOfEra = days - era * 146097;
  LONGLONG yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  LONGLONG dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  LONGLONG mp = (5 * dayOfYear + 2) / 153;
  *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yearOfEra + era * 400 + (*month <= 2));
}

LONGLONG floorDiv(LONGLONG a, LONGLONG b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

namespace qv::clock {

ULONGLONG TickMilliseconds() {
  return locked([](Clock& c) { return c.manual ? c.tick : ULONGLONG(readClock(CLOCK_MONOTONIC)); });
}

LONGLONG UnixMilliseconds() {
  return locked([](Clock& c) { return c.manual ? c.unixMs : readClock(CLOCK_REALTIME); });
}

int UtcOffsetMinutes(LONGLONG unixMilliseconds) {
  if (auto fixed = locked([](Clock& c) { return c.offset; })) return *fixed;
  time_t seconds = time_t(floorDiv(unixMilliseconds, 1000));
  tm local{};
  localtime_r(&seconds, &local);
  return int(local.tm_gmtoff / 60);
}

void SetManual(ULONGLONG tick, LONGLONG unixMilliseconds) {
  locked([&](Clock& c) {
    c.manual = true;
    c.tick = tick;
    c.unixMs = unixMilliseconds;
  });
}

void Advance(ULONGLONG milliseconds) {
  locked([&](Clock& c) {
    c.tick += milliseconds;
    c.unixMs += LONGLONG(milliseconds);
  });
}

void SetReal() { locked([](Clock& c) { c.manual = false; }); }
bool IsManual() { return locked([](Clock& c) { return c.manual; }); }
void SetUtcOffset(std::optional<int> minutes) { locked([&](Clock& c) { c.offset = minutes; }); }

SYSTEMTIME ToSystemTime(LONGLONG milliseconds) {
  LONGLONG days = floorDiv(milliseconds, 86400000);
  LONGLONG inDay = milliseconds - days * 86400000;
  int year, month, day;
  civilFromDays(days, &year, &month, &day);
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  t.wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
  t.wHour = WORD(inDay / 3600000);
  t.wMinute = WORD(inDay / 60000 % 60);
  t.wSecond = WORD(inDay / 1000 % 60);
  t.wMilliseconds = WORD(inDay % 1000);
  return t;
}

}  // namespace qv::clock

extern "C" {

DWORD WINAPI GetTickCount(void) { return DWORD(qv::clock::TickMilliseconds()); }
ULONGLONG WINAPI GetTickCount64(void) { return qv::clock::TickMilliseconds(); }

void WINAPI GetSystemTime(LPSYSTEMTIME time) { *time = qv::clock::ToSystemTime(qv::clock::UnixMilliseconds()); }

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  LONGLONG now = qv::clock::UnixMilliseconds();
  *time = qv::clock::ToSystemTime(now + LONGLONG(qv::clock::UtcOffsetMinutes(now)) * 60000);
}

void WINAPI Sleep(DWORD milliseconds) {
  if (qv::clock::IsManual()) {
    qv::clock::Advance(milliseconds);
    return;
  }
  timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // extern "C"
