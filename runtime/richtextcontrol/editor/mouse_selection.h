// The caret placed and the selection made with the mouse, and the word at the caret selected.
#pragma once
#include "document_records.h"
#include "layout/selection.h"
#include "engine_context.h"

namespace richpane {

// Mode flags of a click: the button went down in the text; a double click came.

// The caret to a point (logical units), scrolling at the edges while selecting; the display
// mode for InvertSelectionRange.
int CaretToPoint(const EngineContext& ctx, OldCaret* old, const PageMetrics* metrics, BOOL selecting, POINT point);
// The caret to the column nearest x on its line; nonzero when that column lies before the end.
int XToColumn(const EngineContext& ctx, BOOL selecting, LONG x, int* mode);
// 1 when a word was selected (without the blank after it).
int SelectWordOnly(const EngineContext& ctx);

}  // namespace richpane
