#include "win32/errors.h"

namespace {
thread_local DWORD lastError = NO_ERROR;  // per thread, as on Windows
}

extern "C" DWORD WINAPI GetLastError(void) { return lastError; }
extern "C" void WINAPI SetLastError(DWORD code) { lastError = code; }
