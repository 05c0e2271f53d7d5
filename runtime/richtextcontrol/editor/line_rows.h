// The rows of the whole-line commands: overwriting at the caret, the hard page break and a
// line's character count.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT OverwriteTextRow(const EngineCall& c);
LRESULT TogglePageBreakRow(const EngineCall& c);
LRESULT LineCharCountRow(const EngineCall& c);

}  // namespace richpane
