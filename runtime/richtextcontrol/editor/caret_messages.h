// The engine messages that read the caret and the selection, select words, read lines, put a
// tab or a paragraph in from the host and replay its keys.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT GetSelectionRange(const EngineCall& c);
LRESULT GetSelectionAnchor(const EngineCall& c);
LRESULT SelectWordAtCaret(const EngineCall& c);
LRESULT SelectWordMessage(const EngineCall& c);
LRESULT GetLineText(const EngineCall& c);
LRESULT GetLineTextFromCaret(const EngineCall& c);
LRESULT GetLineLength(const EngineCall& c);
LRESULT InsertTabMessage(const EngineCall& c);
LRESULT GetCaretXUnits(const EngineCall& c);
LRESULT AppendParagraph(const EngineCall& c);
// Keys replayed by the host: straight to the key handlers, not offered to the parent first.
LRESULT ReplayChar(const EngineCall& c);
LRESULT ReplayKeyDown(const EngineCall& c);
LRESULT ReplaySysKeyDown(const EngineCall& c);

}  // namespace richpane
