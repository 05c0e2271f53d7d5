// The header and footer editors of a body editor and the splitter between them.
#pragma once
#include "document_records.h"

namespace richpane {

// Creates the two child editors (hidden, sharing the body's heap) and, once, the splitter.
void CreateHeaderFooterPanes(HWND window, Document* document, EditState* state, TextHeap* heap);
// Places the three children in the client area while header and footer editing is on.
void LayoutHeaderFooterPanes(EditState* state, LONG width, LONG height);

}  // namespace richpane
