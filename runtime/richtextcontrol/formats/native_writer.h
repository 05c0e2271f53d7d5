// Writes one engine window's document in the native format, to a file or a new memory block.
#pragma once
#include "windows.h"

#include "records.h"
#include "editor/downward.h"
#include "text_heap.h"

#include <cstring>
#include "engine_context.h"

namespace richpane {

enum : WORD {
  kSaveFromFirstKindOne = 0x02,
  kSaveToMemory = 0x08,
  kSaveSelection = 0x10,
  kSavePrologue2 = 0x80,
};

// A handle field of a field table entry (FieldTableEntry, editor/downward.h), read by copy.
inline TextHandle EntryHandle(const BYTE (&bytes)[4]) {
  TextHandle handle;
  std::memcpy(&handle, bytes, sizeof handle);
  return handle;
}
inline void SetEntryHandle(BYTE (&bytes)[4], TextHandle handle) { std::memcpy(bytes, &handle, sizeof handle); }

// 0 written, -2 failure (the old file kept), -6 the target file is in use. target: the file
// name, or with kSaveToMemory the address of the caller's HGLOBAL slot.
LONG SaveNativeDocument(const EngineContext& ctx, WORD openStyle, const void* target, WORD options);

}  // namespace richpane
