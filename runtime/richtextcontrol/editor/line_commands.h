// Whole-line commands of the caret line (overwriting characters in place, the hard page break),
// a numbered line's character count as the host sees it, and the document's plain text.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// `count` characters from the caret column replaced in place, their formats kept: 1 done, 0 when
// they would reach the end mark or a character of an object or field.
LRESULT OverwriteCharacters(const EngineContext& ctx, const WCHAR* characters, WORD count);
// The new state of the caret line's hard page break (1 set, 0 cleared).
LRESULT TogglePageBreak(const EngineContext& ctx);
// Line `number` counted from 0: fields that show a value count its characters; the last line
// without its end mark.
LRESULT CountLineCharacters(const EngineContext& ctx, LONG number);
// Every line's text into `buffer` within `room` characters, terminated: the characters copied
// plus one.
DWORD WalkDocumentWithWait(const EngineContext& ctx, DWORD room, WCHAR* buffer);

}  // namespace richpane
