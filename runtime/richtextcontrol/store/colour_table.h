// The document's colour table: COLORREF entries, only ever appended; runs hold u8 indexes.
#pragma once
#include "records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr BYTE kNoColourEntry = 255;

// Frees an existing table and makes the 16 default colours; 0 without memory.
BOOL InitColourTable(Document* document, EditState* state);
// The colour of an index; an index at or beyond the count (255 included) reads as entry 0.
COLORREF ColourAt(const Document* document, const EditState* state, BYTE index);
// The first equal entry, else the first whose nearest device colour matches, else 255.
BYTE ColorToIndex(const EngineContext& ctx, COLORREF colour);

}  // namespace richpane
