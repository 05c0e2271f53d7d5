// Run chains changed after the fact: characters inserted into or removed from a line's text
// accounted for in its runs.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// n characters inserted (n > 0) or removed (n < 0) at `position` of the line's text; with
// `remeasure` the line's heights are taken again and the document height follows.
BOOL AdjustRunsAt(const EngineContext& ctx, CellPos line, WORD position, SHORT n, BOOL remeasure);

// `count` characters into the line's text at `at`, its runs left as they are: 0 when the text
// cannot grow.
BOOL InsertTextAt(const EngineContext& ctx, CellPos line, WORD at, const WCHAR* added, WORD count);
// An object character (field, picture) at the caret column in a run of the caret format's kind
// holding `object`; a caret beyond the line's end (the last line's end mark not counted) gets
// blanks up to it first. 0 when the text or its runs cannot grow (the object's character is
// not left without its run).
BOOL InsertObjectAtCaret(const EngineContext& ctx, WCHAR character, TextHandle object);

}  // namespace richpane
