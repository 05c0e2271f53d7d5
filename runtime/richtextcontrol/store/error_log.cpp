/*
 * Builds a log message from the parts the flags select: a string resource, then a decimal number,
 * then a text. The public fields hold the parts and FormatText joins them into result; it and
 * Reset take the same lock.
 */
#include "error_log.h"

#include "library.h"

namespace richpane {

namespace {

HostString Decimal(UINT64 magnitude, bool negative) {
  WCHAR digits[24];
  int n = 0;
  // Runs once even for 0, so that prints as one digit.
  do {
    digits[n++] = WCHAR(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  HostString out = negative ? HostString(u"-") : HostString();
  while (n) out += digits[--n];
  return out;
}

HostString NumberText(UINT64 number, DWORD flags) {
  if (flags & kLogUnsigned64) return Decimal(number, false);
  // With neither 64-bit flag only the low 32 bits count, as a signed value: 0xFFFFFFFF gives -1.
  INT64 value = (flags & kLogSigned64) ? INT64(number) : INT64(INT32(DWORD(number)));
  // Negating as unsigned keeps the lowest INT64 from overflowing.
  return Decimal(value < 0 ? 0 - UINT64(value) : UINT64(value), value < 0);
}

struct Guard {
  explicit Guard(CRITICAL_SECTION* s) : section(s) { EnterCriticalSection(section); }
  ~Guard() { LeaveCriticalSection(section); }
  CRITICAL_SECTION* section;
};

}  // namespace

CErrorLog::CErrorLog() {
  InitializeCriticalSection(&lock);
  Reset();
}

CErrorLog::~CErrorLog() { DeleteCriticalSection(&lock); }

void CErrorLog::Destroy(unsigned destroyFlags) {
  this->CErrorLog::~CErrorLog();
  if (destroyFlags & 1) HostFree(this);
}

void CErrorLog::Reset() {
  Guard guard(&lock);
  resourceId = 0;
  number = 0;
  text.clear();
  result.clear();
  flags = 0;
}

BOOL CErrorLog::FormatText() {
  Guard guard(&lock);
  HostString built;
  if (flags & kLogResource) {
    WCHAR message[1025];
    int length = LoadStringW(LibraryInstance(), UINT(resourceId), message, 1025);
    if (length == 0) return 0;
    built.assign(message, size_t(length));
  }
  if (flags & kLogNumber) built += NumberText(number, flags);
  if (flags & kLogAppendText) built += u' ' + text;
  // Replaces everything gathered so far, though a resource that fails to load has already ended
  // the call.
  if (flags & kLogTextReplaces) built = text;
  if (built.empty()) built = u"(null)";
  result = built;
  return 1;
}

CErrorLog& TheErrorLog() {
  static CErrorLog log;  // built before the library's start-up runs, destroyed at process exit
  return log;
}

}  // namespace richpane
