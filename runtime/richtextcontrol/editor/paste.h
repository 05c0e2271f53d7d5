// Paste: the clipboard's formats in order of richness, and the block pairs that engine windows
// hand one another.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

struct PasteTarget {
  HWND window;
  Document* document;
  EditState* state;
  TextHeap* heap;
  Selection* selection;
  const PageMetrics* metrics;
};

// A paste may change the document: ready, no field edited in place, not display-only.
bool PasteAllowed(const EditState* state);

// The text area width in screen units, the wrap width of pasted text.
LONG WrapWidth(const EditState* state, const PageMetrics* metrics);
// A UTF-16 block's characters up to its terminator or its size, whichever comes first.
LONG BoundedTextLength(HGLOBAL block, const WCHAR* text);
// The text block at the caret: 1 done, 0 failure.
int PasteText(const PasteTarget& target, HANDLE block, int recordUndo);
// A native fragment with its text block: 1 done, 0 failure; a refused pair (or one without text)
// answers kFragmentRefused, or with `textOfRefused` goes in as its text block.
int PasteBlockPair(const PasteTarget& target, HANDLE text, HANDLE fragment, int recordUndo, bool textOfRefused);
// A failed insertion: no selection, the window not ready, the parent told.
void FailEdit(const EngineContext& ctx);

}  // namespace richpane
