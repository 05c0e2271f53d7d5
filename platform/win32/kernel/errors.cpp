#include "win32/errors.h"

#include <atomic>

namespace {
thread_local DWORD lastError = NO_ERROR;  // per thread, as on Windows
std::atomic<UINT> errorMode{0};           // per process
}

extern "C" DWORD WINAPI GetLastError(void) { return lastError; }
extern "C" void WINAPI SetLastError(DWORD code) { lastError = code; }
extern "C" UINT WINAPI SetErrorMode(UINT mode) { return errorMode.exchange(mode); }
extern "C" UINT WINAPI GetErrorMode(void) { return errorMode.load(); }
