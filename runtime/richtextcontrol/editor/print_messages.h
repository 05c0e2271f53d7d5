// The engine message rows of printing.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT PrintMessage(const EngineCall& c);
LRESULT NextPrintElementMessage(const EngineCall& c);
LRESULT OutputPrintElementMessage(const EngineCall& c);
LRESULT GetPrintRectMessage(const EngineCall& c);
LRESULT LayoutHeadFootBandsMessage(const EngineCall& c);
LRESULT PrintAbortDialogMessage(const EngineCall& c);
LRESULT SetPrintProgressMessage(const EngineCall& c);
LRESULT ShowPreviewMessage(const EngineCall& c);
LRESULT ShowPreviewExMessage(const EngineCall& c);
LRESULT IsPreviewMessage(const EngineCall& c);

// Typing, keys and the clipboard are refused while the window (or its body editor) prints.
bool RefusedWhilePrinting(const EditState* state, UINT message);

}  // namespace richpane
