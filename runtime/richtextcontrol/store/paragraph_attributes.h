// A paragraph's shared record of tab stops, indents, bracket markers and column stops.
#pragma once
#include "document_records.h"

namespace richpane {

TabEntry TabEntryAt(const BYTE* record, size_t index);
void SetTabEntry(BYTE* record, size_t index, const TabEntry& entry);

BOOL RepositionTabEntry(BYTE* record, size_t index, LONG oldPosition, LONG newPosition, LONG newUnitPosition);
BOOL DuplicateParagraphAttributes(TextHeap* heap, TextHandle handle, TextHandle* out);
// The host's copy of a line's record, with left, first-line and right indents when it has none;
// fails, and the count never wraps, when the three would take it past 255.
BOOL CopyParagraphAttributesToGlobal(void* ignored, const EditState* state, TextHeap* heap, const LineRecord& line,
                                     HGLOBAL* out);

}  // namespace richpane
