// Reads a native document into one engine window's document: replacing it, inserted at the
// caret, or only its input-field records.
#pragma once
#include "windows.h"

#include "document_records.h"
#include "engine_context.h"

namespace richpane {

enum : WORD {
  kReadFromMemory = 0x08,
  kReadFieldData = 0x20,
  kReadSkipFields = 0x40,
};

// One font of the document being read, resolved to the font table at its first use.
struct StoredFontItem {
  SHORT index;  // -1 until resolved
  WORD carried;
  CharFormat reference;
  CharFormat screen;
  BYTE style;
  BYTE screenGiven;
  BYTE carried2[2];
};
static_assert(sizeof(StoredFontItem) == 208 && offsetof(StoredFontItem, reference) == 4 &&
              offsetof(StoredFontItem, screen) == 104 && offsetof(StoredFontItem, style) == 204);

// source: the file name, or with kReadFromMemory the movable block. 0 read; 0xFFFF the source or
// its head cannot be read, 0xFFFC not a native document, 0xFFFD too new (nothing changed);
// 0x1FFFF the read failed after records had been applied (what stays is a sound store).
DWORD ReadNativeDocument(const EngineContext& ctx, const void* source, BOOL insert, WORD flags);

// The font table index of an item (-1 for none), found or added once; a font that cannot be had
// gives 0 and IWN_FONTERROR.
SHORT ResolveStoredFont(const EngineContext& ctx, StoredFontItem* item);

}  // namespace richpane
