/*
 * Implements critical sections on a heap-allocated recursive mutex whose address is kept in
 * DebugInfo. Initialization must come before any other call, and deletion frees the mutex, so no
 * thread may hold or use the section then. The owner and depth fields mirror the lock and do not
 * control it.
 */
#include "win32/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace {

std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
  return *static_cast<std::recursive_mutex*>(section->DebugInfo);
}

// Owner and depth are kept in the Windows fields for debuggers; only the owner writes them.
void Entered(LPCRITICAL_SECTION section) {
  if (++section->RecursionCount == 1) section->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(GetCurrentThreadId()));
  ++section->LockCount;
}

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  *section = CRITICAL_SECTION{};
  section->DebugInfo = new std::recursive_mutex;
  // -1 means free: the first entry makes it 0 and a second entry by the owner makes it 1.
  section->LockCount = -1;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  InitializeCriticalSection(section);
  section->SpinCount = spinCount;
  return TRUE;
}

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
  return InitializeCriticalSectionAndSpinCount(section, spinCount);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  MutexOf(section).lock();
  Entered(section);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!MutexOf(section).try_lock()) return FALSE;
  Entered(section);
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // The fields change before the unlock, because another thread may take the lock and write them
  // right after it.
  --section->LockCount;
  if (--section->RecursionCount == 0) section->OwningThread = nullptr;
  MutexOf(section).unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete &MutexOf(section);
  *section = CRITICAL_SECTION{};
}

DWORD WINAPI GetCurrentThreadId(void) { return DWORD(syscall(SYS_gettid)); }
DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

}  // extern "C"
