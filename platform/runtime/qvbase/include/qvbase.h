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

#ifndef QV_KERNEL_ONLY
// Fonts (CreateFontFromLogFont is 279): a font handle the caller owns and deletes with
// DeleteObject, from a LOGFONTW or from the fourteen values of a font description (the
// arguments of CreateFontW, in that order).
extern "C" {
QV_EXPORT HFONT WINAPI CreateFontFromLogFont(const LOGFONTW* font);
QV_EXPORT HFONT WINAPI CreateFontFromFields(int height, int width, int escapement, int orientation, int weight,
                                            DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                            DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                            DWORD pitchAndFamily, LPCWSTR face);
}
#endif
