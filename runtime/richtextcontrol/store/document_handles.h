// The registers of handles a document holds (its pictures, its windows).
#pragma once
#include "document_records.h"

namespace richpane {

// Sorted arrays of 4-byte handle values held by the document, made on first use.
BOOL RegisterDocumentHandle(GlobalArray** array, const void* handle);
void UnregisterDocumentHandle(GlobalArray* array, const void* handle);
// Gives back an array made by RegisterDocumentHandle.
void ReleaseDocumentHandles(GlobalArray** array);
// The document's pictures go with it: every registered DIB freed, every metafile deleted, and the
// two registers given back.
void FreeDocumentPictures(Document* document);

}  // namespace richpane
