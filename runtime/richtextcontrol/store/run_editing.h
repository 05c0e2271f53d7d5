// Run chains changed after the fact: characters inserted into or removed from a line's text
// accounted for in its runs.
#pragma once
#include "document_records.h"

namespace richpane {

// n characters inserted (n > 0) or removed (n < 0) at `position` of the line's text; with
// `remeasure` the line's heights are taken again and the document height follows.
BOOL AdjustRunsAt(HWND window, Document* document, EditState* state, TextHeap* heap, CellPos line, WORD position,
                  SHORT n, BOOL remeasure);

}  // namespace richpane
