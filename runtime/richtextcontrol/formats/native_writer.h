// Writes one engine window's document in the native format, to a file or a new memory block.
#pragma once
#include "windows.h"

#include "records.h"
#include "text_heap.h"

namespace richpane {

enum : WORD {
  kSaveFromFirstKindOne = 0x02,
  kSaveToMemory = 0x08,
  kSaveSelection = 0x10,
  kSavePrologue2 = 0x80,
};

// The entry of the field table: id, value text and name (both heap texts with a terminator).
#pragma pack(push, 1)
struct FieldTableEntry {
  SHORT id;
  TextHandle value;
  TextHandle name;
  BYTE carried[2];
};
#pragma pack(pop)
static_assert(sizeof(FieldTableEntry) == 12);

// 0 written, -2 failure (the old file kept), -6 the target file is in use. target: the file
// name, or with kSaveToMemory the address of the caller's HGLOBAL slot.
LONG SaveNativeDocument(HWND window, Document* document, EditState* state, TextHeap* heap, const Selection* selection,
                        WORD openStyle, const void* target, WORD options);

}  // namespace richpane
