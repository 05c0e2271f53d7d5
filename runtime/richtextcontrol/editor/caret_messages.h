// The engine messages that read the caret and the selection, select words, read lines and put a
// tab or a paragraph in from the host.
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

}  // namespace richpane
