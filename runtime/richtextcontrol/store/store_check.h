// Consistency of a document's store: ring links, free cells and their counts, run chains that
// cover each line's characters, control characters in runs of their kind, the last line in
// cell 0 of block 0. Tests call it after every operation.
#pragma once
#include "document_records.h"

#include <string>

namespace richpane {

// A character of a line's text in a run of the given kind: tabs and range marks in tab runs,
// object characters in runs of their object's kind, text in text runs.
bool CharFitsRunKind(WCHAR c, WORD kind);

// Empty when the store is sound, else one line per fault found.
std::string CheckDocumentStore(Document* document, const EditState* state, TextHeap* heap);

}  // namespace richpane
