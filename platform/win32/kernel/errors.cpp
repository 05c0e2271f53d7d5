#include "win32/errors.h"

#include <atomic>

namespace {
// Per thread, as on Windows. The library is loaded with the program, so the error can live in the
// static TLS block and every call skips the dynamic TLS lookup.
[[gnu::tls_model("initial-exec")]] thread_local DWORD lastError = NO_ERROR;
std::atomic<UINT> errorMode{0};  // per process
}  // namespace

extern "C" DWORD WINAPI GetLastError(void) { return lastError; }
extern "C" void WINAPI SetLastError(DWORD code) { lastError = code; }
extern "C" UINT WINAPI SetErrorMode(UINT mode) { return errorMode.exchange(mode); }
extern "C" UINT WINAPI GetErrorMode(void) { return errorMode.load(); }
