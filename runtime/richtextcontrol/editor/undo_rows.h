// The undo messages: take back steps, ask about them, bound and clear the list.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT UndoSteps(const EngineCall& call);
LRESULT CanUndo(const EngineCall& call);
LRESULT GetUndoKind(const EngineCall& call);
LRESULT GetUndoDepth(const EngineCall& call);
LRESULT SetUndoDepth(const EngineCall& call);
LRESULT ClearUndo(const EngineCall& call);

}  // namespace richpane
