// The standard messages of the user's input: keys, characters, mouse buttons and movement, mouse
// activation, the scroll bars, the input language, the children's colours and commands.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// True when the message is one of these (its answer in `result`); false leaves it to the caller.
bool HandleInputMessage(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// WM_CHAR: offered to the parent (a nonzero answer swallows it), then the character handler; 1
// when the character was not used.
LRESULT OnCharMessage(const EngineContext& ctx, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
