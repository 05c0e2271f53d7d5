// The document's ring of display lines in line blocks, their text and the text length.
#pragma once
#include "cells.h"
#include "engine_context.h"

namespace richpane {

BOOL AllocLineCell(const EngineContext& ctx, CellPos hint, CellPos* out);
BOOL LinkLineBefore(const EngineContext& ctx, CellPos hint, CellPos line, CellPos* out);
// A new empty line before *line, which then names the new line.
BOOL InsertEmptyLine(const EngineContext& ctx, CellPos* line, TextHandle paragraphAttributes, WORD flags);
// Removes the line before `line`; the result is its height. The caller lowers the line count.
LONG UnlinkPreviousLine(Document* document, TextHeap* heap, CellPos line, BOOL* pageFlag);
// The text piece for `length` characters in steps of 16; 0 on failure.
TextHandle ReserveLineText(const EngineContext& ctx, TextHandle text, DWORD length);
LONG CopyLineText(const EngineContext& ctx, WCHAR* buffer, LONG length, WORD column);
void ForEachLine(const EngineContext& ctx, BOOL paragraphEnd);
DWORD GetDocumentLength(Document* document, TextHeap* heap);

// The last line of a new store, in cell 0 of line block 0: the end mark (its run comes once the
// fonts exist).
BOOL InitLastLine(const EngineContext& ctx);

}  // namespace richpane
