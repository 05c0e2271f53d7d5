// The engine message that puts a text in place of the selection.
#pragma once
#include "engine_call.h"

namespace richpane {

// IWM_REPLACESEL: wParam the length (0: up to the terminator; nonzero also makes a column
// block), lParam the text.
LRESULT ReplaceSelectionMessage(const EngineCall& c);

}  // namespace richpane
