// The content side of a new document store: its last line with the first run, the font and
// colour tables and the document defaults; and their release with the document.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

BOOL InitDocumentContent(const EngineContext& ctx, const PageMetricsRecord* metrics);
void FreeDocumentContent(Document* document, TextHeap* heap);

}  // namespace richpane
