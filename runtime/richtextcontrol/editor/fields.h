// Input fields: the field table of names and values, the field at the caret (its text, width,
// attributes and style byte), insertion, deletion, location and filling.
#pragma once
#include "downward.h"
#include "engine_context.h"

namespace richpane {

// Locate options.
inline constexpr WORD kLocateForward = 0x01;
inline constexpr WORD kLocateMarked = 0x02;
inline constexpr WORD kLocateShown = 0x10;
inline constexpr WORD kLocateStopAtEnd = 0x20;

// The table. The id of the entry of that name (without regard to case), else one above the
// highest id, at least 11 (10 without a table); a null name matches no entry.
WORD FieldIdForName(const EngineContext& ctx, const WCHAR* name);
BOOL DefineFieldName(const EngineContext& ctx, const WCHAR* name, LONG length, WORD id);
BOOL SetFieldData(const EngineContext& ctx, WORD id, const WCHAR* text, LONG length);
// The id of entry `index`, 0 beyond the table; the count of entries.
WORD FieldIdAt(Document* document, EditState* state, WORD index);
WORD FieldEntryCount(const EditState* state);
// The entry's value (`name` 0) or name text, 0 when the id is unknown or the entry has no value.
TextHandle FieldEntryText(Document* document, EditState* state, WORD id, BOOL name);

// Fields in the text.
BOOL InsertField(const EngineContext& ctx, const WCHAR* name, WORD id, BYTE style, BYTE colour, WORD flags, WORD font,
                 BOOL notify);
BOOL DeleteFieldAtCaret(const EngineContext& ctx);
BOOL StoreEditedFieldValue(const EngineContext& ctx, const WCHAR* text, BOOL bound);
BOOL FillFieldWithChar(const EngineContext& ctx, WCHAR character);
// Id of the field found (0 none) and the column and line of its character.
WORD LocateField(const EngineContext& ctx, const WORD* ids, WORD options, WORD* column, DWORD* line);

// The field (or, for the reads, the object) at the caret.
LONG GetFieldWidth(const EngineContext& ctx);
BOOL SetCaretFieldWidth(const EngineContext& ctx, LONG width, BOOL inUnits);
// `capacity` 0 copies the whole value (the buffer holds its length + 1); else at most
// capacity - 1 characters and the terminator.
LONG GetFieldText(const EngineContext& ctx, WCHAR* buffer, size_t capacity);
LONG GetFieldTextLength(const EngineContext& ctx);
WORD GetFieldAttrWord(const EngineContext& ctx);
BYTE GetFieldStyleByte(const EngineContext& ctx);
BOOL SetFieldStyleByte(const EngineContext& ctx, BYTE value);

// Attribute rules: mode 0 set, 1 add, 2 remove.
WORD MergeFieldAttrBits(WORD* word, WORD* hidden, WORD flags, int mode);
BOOL SetCaretFieldAttrs(const EngineContext& ctx, WORD flags, int mode);
BOOL SetFieldAttrs(const EngineContext& ctx, const WORD* ids, WORD flags, int mode);

}  // namespace richpane
