// Critical sections (recursive for the owning thread, as on Windows) and the Interlocked family
// on 32-bit LONG values and pointers.
#pragma once
#include "win32/types.h"

#include <memory>
#include <optional>
#include <vector>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// The Windows layout, so that callers can allocate one themselves; DebugInfo holds the layer's
// recursive mutex.
typedef struct _RTL_CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

static_assert(sizeof(CRITICAL_SECTION) == (sizeof(void*) == 8 ? 40 : 24));

extern "C" {
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD flags);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
DWORD WINAPI GetCurrentThreadId(void);
DWORD WINAPI GetCurrentProcessId(void);

// Events, unnamed (a name is refused with ERROR_NOT_SUPPORTED): a manual-reset event stays
// signalled until ResetEvent, an automatic one until one wait takes it.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Each answers the new value, except Exchange, CompareExchange and ExchangeAdd, which answer the
// value before.
inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
}

namespace qv::kernel {
class Event;
}

namespace qv::sync {

// A wait on the kernel's waitable handles (events) beside what else a thread waits for: while it
// lives, a handle that becomes signalled writes to wakeFd (an eventfd), so that a poll on it wakes.
class HandleWait {
 public:
  // A handle that is no waitable object leaves the wait invalid, with ERROR_INVALID_HANDLE.
  HandleWait(const HANDLE* handles, DWORD count, int wakeFd);
  ~HandleWait();
  HandleWait(const HandleWait&) = delete;
  HandleWait& operator=(const HandleWait&) = delete;
  bool Valid() const { return valid_; }
  // Whether the wait is satisfied now: one handle signalled, or with all every one of them.
  bool Ready(bool all) const;
  // When it is, takes what the wait takes (an automatic event is reset) and answers the index of
  // the first signalled handle (0 with all); nullopt when it is not.
  std::optional<DWORD> Take(bool all);

 private:
  std::vector<std::shared_ptr<qv::kernel::Event>> events_;
  int wakeFd_;
  bool valid_ = true;
};

}  // namespace qv::sync
