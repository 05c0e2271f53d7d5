/*
 * Looks up a field's value text in the document's field table and tests whether a line starts with
 * an empty field.
 */
#include "field_table.h"

#include "cells.h"
#include "text_heap.h"

#include <cstring>

namespace richpane {

TextHandle FieldValueById(Document* document, EditState* state, WORD id) {
  if (!document->fieldTable) return 0;
  const auto* entries = static_cast<const FieldTableEntry*>(GlobalLock(document->fieldTable));
  if (!entries) return 0;
  TextHandle value = 0;
  // The byte size becomes a count of 12-byte entries. A matching entry with a zero handle does not
  // end the search.
  for (size_t i = 0, n = state->fieldTableSize / sizeof(FieldTableEntry); i < n && !value; ++i)
    if (WORD(entries[i].id) == id) std::memcpy(&value, entries[i].value, sizeof value);
  GlobalUnlock(document->fieldTable);
  return value;
}

bool IsEmptyFieldRun(Document* document, TextHeap* heap, const LineRecord& line) {
  if (line.firstRunOffset == 0) return false;
  RunRecord run = ReadRun(document, heap, line.FirstRun());
  ReleaseLockCaches(document, heap);
  // Only runs of kind 8 and up are followed to a field record through Object().
  if (run.kind < 8) return false;
  const auto* field = static_cast<const FieldRecord*>(TextHeapLock(heap, run.Object()));
  if (!field) return false;
  bool empty = !(field->attributes & kFieldBound) && field->width == 0;
  TextHeapUnlock(heap, run.Object());
  return empty;
}

}  // namespace richpane
