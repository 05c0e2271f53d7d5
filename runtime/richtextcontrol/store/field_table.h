// The document's table of input field values and names.
#pragma once
#include "document_records.h"

namespace richpane {

// One 12-byte entry of a document's field table (the handles stand at odd offsets).
struct FieldTableEntry {
  SHORT id;
  BYTE value[4];  // TextHandle of the value text
  BYTE name[4];   // TextHandle of the name
  BYTE reserved[2];
};
static_assert(sizeof(FieldTableEntry) == 12);

// The value text (UTF-16, zero-terminated) of the field with the given id, 0 when the field
// table has none.
TextHandle FieldValueById(Document* document, EditState* state, WORD id);
// True when the line's first run is a field that shows its own text and has width 0.
bool IsEmptyFieldRun(Document* document, TextHeap* heap, const LineRecord& line);

}  // namespace richpane
