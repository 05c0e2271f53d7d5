// The engine's block heap: pieces of at most 32000 bytes in 32004-byte blocks of movable global
// memory, named by TextHandle ((block number << 16) | (chunk offset + 4)); at most 300 blocks in
// memory, the others in the heap's swap file. A piece holds a field value of 15999 characters
// and its terminator.
#pragma once
#include "records.h"

namespace richpane {

typedef DWORD TextHandle;

inline constexpr WORD kHeapBlockSize = 32004;
// The most characters a line's text piece holds, and the room editing keeps free in it: an edit
// or an import makes no line longer than kLongestLine, a longer paragraph goes on in a line of its own.
inline constexpr DWORD kLineTextLimit = 8192;
inline constexpr WORD kLineReserve = 16;
inline constexpr WORD kLongestLine = kLineTextLimit - kLineReserve;
inline constexpr WORD kHeapMaxResident = 300;
inline constexpr DWORD kHeapThreshold = 0x10000;
inline constexpr LONG kSwapFirstOffset = 128;
inline constexpr WORD kNoChunk = 0xFFFF;

enum TextHeapBlockState : WORD {
  kBlockResident = 1,
  kBlockSwappedOut = 2,
  kBlockEmpty = 3,
  kBlockLocked = 4,
  kBlockInDocumentFile = 5,
};

struct TextHeapBlock {
  TextHeapBlock* next;
  HGLOBAL memory;    // null while not in memory
  DWORD fileOffset;  // 0xFFFFFFFF until the block has a record in the file
  SHORT lockCount;
  WORD number;     // from 1
  WORD firstFree;  // kNoChunk when full
  SHORT freeBytes;
  WORD largestFree;
  WORD state;
};

// The heap's record as the store's initialisation leaves it: no blocks, swap file open at 128.
// 0 when the swap file could not be made (the heap then works in memory only).
BOOL TextHeapInit(TextHeap* heap, HWND window);

TextHandle TextHeapAlloc(TextHeap* heap, DWORD bytes);
TextHandle TextHeapRealloc(TextHeap* heap, TextHandle handle, DWORD bytes);
TextHandle TextHeapFree(TextHeap* heap, TextHandle handle);
void* TextHeapLock(TextHeap* heap, TextHandle handle);
void TextHeapUnlock(TextHeap* heap, TextHandle handle);
BOOL TextHeapFreeAll(TextHeap* heap);
BOOL TextHeapLoadDocumentBlocks(TextHeap* heap);

// Host memory for the native reader's buffers; requests of 65536 bytes or more fail.
void* AllocSmallBlock(void* context, DWORD flags, DWORD bytes);
void* ReallocSmallBlock(void* context, void* block, DWORD bytes, DWORD flags);

}  // namespace richpane
