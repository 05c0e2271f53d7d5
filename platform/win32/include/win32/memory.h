// Global and local memory. Every block, fixed or movable, is reached through a handle from one
// process-wide table; handle numbers fit in 32 bits because callers keep them in 4-byte fields.
// GlobalLock answers a fixed block's address too (without counting), so code that always locks
// works for both kinds. GlobalSize answers exactly the size asked for. Global and Local blocks
// are the same kind, as on Win32.
#pragma once
#include "win32/types.h"

#include <optional>

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GMEM_NOTIFY 0x4000u
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72u
#define GMEM_INVALID_HANDLE 0x8000u
#define GMEM_DISCARDED 0x4000u
#define GMEM_LOCKCOUNT 0x00FFu
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_NOCOMPACT 0x0010u
#define LMEM_NODISCARD 0x0020u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LMEM_DISCARDABLE 0x0F00u
#define LMEM_VALID_FLAGS 0x0F72u
#define LMEM_INVALID_HANDLE 0x8000u
#define LMEM_DISCARDED 0x4000u
#define LMEM_LOCKCOUNT 0x00FFu
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

extern "C" {
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// The block moves only when it is unlocked and movable, or when flags hold GMEM_MOVEABLE;
// otherwise it is resized in place or the call fails. The handle stays the same.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
SIZE_T WINAPI GlobalSize(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);  // NULL on success
UINT WINAPI GlobalFlags(HGLOBAL memory);
HGLOBAL WINAPI GlobalHandle(LPCVOID address);  // the handle of a locked address
HGLOBAL WINAPI GlobalDiscard(HGLOBAL memory);
SIZE_T WINAPI GlobalCompact(DWORD minimumFree);
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags);
LPVOID WINAPI LocalLock(HLOCAL memory);
BOOL WINAPI LocalUnlock(HLOCAL memory);
SIZE_T WINAPI LocalSize(HLOCAL memory);
HLOCAL WINAPI LocalFree(HLOCAL memory);
UINT WINAPI LocalFlags(HLOCAL memory);
HLOCAL WINAPI LocalHandle(LPCVOID address);
}

namespace qv::memory {
// Anonymous zero-filled memory of `bytes` (a multiple of `alignment`, a power of two of at least
// a page) starting at a multiple of `alignment`, huge pages asked for; null when none could be had.
void* MapAlignedRegion(size_t bytes, size_t alignment);
// Gives back a region of MapAlignedRegion, or any whole pages of one.
void UnmapRegion(void* region, size_t bytes);
// Test mode: every reallocation that may move a block moves it (the old place is filled with
// 0xDD and freed), to show that no one keeps an address across a reallocation.
void SetMoveOnReAlloc(bool on);
// The next `skip` allocations succeed, then `count` of them fail (GlobalAlloc, LocalAlloc and
// reallocations that need new memory). FailAllocations(0, 0) ends the injection.
void FailAllocations(unsigned skip, unsigned count = 1);
// Live global and local blocks, for "leaves no allocation behind" checks.
size_t LiveBlocks();
// Values GlobalCompact and GlobalMemoryStatus answer; nullopt returns to the machine's values.
void SetCompactResult(std::optional<SIZE_T> bytes);
void SetMemoryStatus(std::optional<MEMORYSTATUS> status);
}  // namespace qv::memory
