// The engine messages of the text area's right and bottom margins, the printer and its device
// contexts, the print position and the active pane.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT GetTextWidth(const EngineCall& c);
LRESULT GetPrintableSize(const EngineCall& c);
LRESULT SetRightBottomMargins(const EngineCall& c);
LRESULT GetRightBottomMargins(const EngineCall& c);
LRESULT GetPrintingOffset(const EngineCall& c);
LRESULT GetClipSize(const EngineCall& c);
LRESULT SetPrinter(const EngineCall& c);
LRESULT GetDevMode(const EngineCall& c);
LRESULT GetPrintPos(const EngineCall& c);
LRESULT SetActivePane(const EngineCall& c);
LRESULT GetActivePane(const EngineCall& c);
// While a print preview is shown, the DC its print job draws into.
HDC PreviewOutputDc(const EditState* state);

}  // namespace richpane
