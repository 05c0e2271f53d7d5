// The width of input fields by id, set from the host or from a dragged sizing frame.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// Sets the width of every input field whose id is in `ids` (a count, then the ids); the width is
// in printer pixels, or in document units when `inUnits` is set. The document is laid out again,
// a shown sizing frame rebuilt, IWN_FIELDWIDTH sent and the view repainted.
void RecomputeFieldWidths(const EngineContext& ctx, const WORD* ids, LONG width, BOOL inUnits);

}  // namespace richpane
