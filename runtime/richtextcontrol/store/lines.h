// The document's ring of display lines in line blocks, their text and the text length.
#pragma once
#include "cells.h"

namespace richpane {

BOOL AllocLineCell(HWND window, Document* document, EditState* state, TextHeap* heap, CellPos hint, CellPos* out);
BOOL LinkLineBefore(HWND window, Document* document, EditState* state, TextHeap* heap, CellPos hint, CellPos line,
                    CellPos* out);
// A new empty line before *line, which then names the new line.
BOOL InsertEmptyLine(HWND window, Document* document, EditState* state, TextHeap* heap, CellPos* line,
                     TextHandle paragraphAttributes, WORD flags);
// Removes the line before `line`; the result is its height. The caller lowers the line count.
LONG UnlinkPreviousLine(Document* document, TextHeap* heap, CellPos line, BOOL* pageFlag);
// The text piece for `length` characters in steps of 16; 0 on failure.
TextHandle ReserveLineText(HWND window, Document* document, EditState* state, TextHeap* heap, TextHandle text,
                           DWORD length);
LONG CopyLineText(Document* document, EditState* state, TextHeap* heap, WCHAR* buffer, LONG length, WORD column);
void ForEachLine(HWND window, Document* document, EditState* state, TextHeap* heap, BOOL paragraphEnd);
DWORD GetDocumentLength(Document* document, TextHeap* heap);

// The last line of a new store, in cell 0 of line block 0: the end mark (its run comes once the
// fonts exist).
BOOL InitLastLine(HWND window, Document* document, EditState* state, TextHeap* heap);

}  // namespace richpane
