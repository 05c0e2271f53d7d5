// qvbase.dll: the services of the product's shared runtime library that the components import.
// Every export is found by name; the ordinals the components use map to the names through the
// module's name<->ordinal table (GetProcAddress with MAKEINTRESOURCEA).
#pragma once
#include "windows.h"

extern "C" {

// Host allocator (961, 963, 964): malloc semantics. HostAlloc(0) answers a unique block;
// HostRealloc(null, n) allocates; on failure HostRealloc answers null and keeps the block;
// HostFree(null) does nothing.
QV_EXPORT void* WINAPI HostAlloc(SIZE_T size);
QV_EXPORT void* WINAPI HostRealloc(void* block, SIZE_T size);
QV_EXPORT void WINAPI HostFree(void* block);

// Memory pools. A pool holds blocks under tags; tag 0 exists in every pool and HeapTagCreate
// makes new ones (never 0). Blocks are zero-filled, and the zeros extend over what a
// reallocation adds. HeapTagFree frees every block under a tag (the tag stays usable);
// HostHeapDestroy frees the pool with all its blocks. A handle that names no live pool, or a
// block of another pool, is refused (null or FALSE).
QV_EXPORT HANDLE WINAPI HostHeapCreate(DWORD flags);
QV_EXPORT UINT64 WINAPI HeapTagCreate(HANDLE pool);
QV_EXPORT void* WINAPI HeapAllocIn(HANDLE pool, UINT64 tag, SIZE_T size);  // 5
QV_EXPORT void* WINAPI HeapReallocIn(HANDLE pool, void* block, SIZE_T size);
QV_EXPORT WCHAR* WINAPI HeapStrDup(HANDLE pool, UINT64 tag, const WCHAR* text);
QV_EXPORT BOOL WINAPI HeapFreeIn(HANDLE pool, void* block);  // 6
QV_EXPORT BOOL WINAPI HeapTagFree(HANDLE pool, UINT64 tag);
QV_EXPORT BOOL WINAPI HostHeapDestroy(HANDLE pool);

// The first occurrence of `character` among the first `length` characters of `text` (84), or null.
QV_EXPORT WCHAR* WINAPI FindCharInText(const WCHAR* text, WCHAR character, INT length);
// Nonzero unless the setting RefusedLibraries lists the library's file name (108); the names
// there are separated by ';' or ',' and compared by base name, ignoring case.
QV_EXPORT BOOL WINAPI IsLibraryLoadAllowed(LPCWSTR fileName);
// Driver, device and port names of the default printer (546), each cut to fit `size` characters
// with its terminator (a null buffer is skipped); nonzero when the system has a default printer,
// else the buffers get empty texts.
QV_EXPORT BOOL WINAPI GetDefaultPrinterNames(LPWSTR driver, LPWSTR device, LPWSTR port, UINT size);

}  // extern "C"

namespace qv::host {

// Blocks of HostAlloc/HostRealloc not yet freed, and pools not yet destroyed, in this process:
// what tests read to show that a library "leaves no allocation behind".
QV_EXPORT long LiveAllocations();
QV_EXPORT long LivePools();
// Failure injection for the host allocator and the pools: the next `after` allocations succeed,
// the `count` after them fail; count 0 ends the injection.
QV_EXPORT void FailAllocations(unsigned long after, unsigned long count);

}  // namespace qv::host
