// Page setup commands of a live document.
#pragma once
#include "document_records.h"

namespace richpane {

// Re-wraps the whole document under a wait cursor with word wrap on; refused unless the window
// is ready, no input field is edited and protected-field mode is off. A failure leaves the
// window not ready and reports IWN_OUTOFMEMORY.
void ReformatAllWithWait(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                         const PageMetrics* metrics);

}  // namespace richpane
