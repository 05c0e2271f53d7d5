// Time on the layer's one clock. By default it is the machine's (the tick count from the
// monotonic clock, the date from the system clock); tests switch it to a manual clock that they
// set and advance, and every time service (tick count, local and system time, Sleep, later the
// timers) follows it.
#pragma once
#include "win32/types.h"

#include <optional>

extern "C" {
DWORD WINAPI GetTickCount(void);
ULONGLONG WINAPI GetTickCount64(void);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
void WINAPI GetSystemTime(LPSYSTEMTIME time);
// On the manual clock Sleep advances the clock and returns at once.
void WINAPI Sleep(DWORD milliseconds);
// FILETIME: 100-nanosecond steps since 1601-01-01 UTC.
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME time);
}

namespace qv::clock {
// Milliseconds of the tick count (GetTickCount64) and of the wall clock since 1970-01-01 UTC.
ULONGLONG TickMilliseconds();
LONGLONG UnixMilliseconds();
// Local time minus UTC, in minutes, at the given wall-clock time.
int UtcOffsetMinutes(LONGLONG unixMilliseconds);

// Switches to the manual clock, reading `tick` and `unixMilliseconds` until advanced.
void SetManual(ULONGLONG tick, LONGLONG unixMilliseconds);
// Advances the manual clock (both readings) by `milliseconds`.
void Advance(ULONGLONG milliseconds);
// Back to the machine's clock.
void SetReal();
bool IsManual();
// Fixes the local time's offset from UTC (nullopt: the machine's time zone).
void SetUtcOffset(std::optional<int> minutes);

// The calendar form of a wall-clock time (milliseconds since 1970 in the time's own zone), and
// back; FromSystemTime answers nullopt for a date or time that does not exist.
SYSTEMTIME ToSystemTime(LONGLONG milliseconds);
std::optional<LONGLONG> FromSystemTime(const SYSTEMTIME& time);
// Whether the date fields (year 1601-30827), and the time-of-day fields, name a real moment.
bool ValidDate(const SYSTEMTIME& time);
bool ValidTimeOfDay(const SYSTEMTIME& time);
}  // namespace qv::clock
