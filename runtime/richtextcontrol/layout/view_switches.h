// Switches of what a live document shows: hidden lines, and display-only mode.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// Display flag: lines flagged hidden are painted and take space.

// Refused while a field is edited or in protected-field mode. A caret on a line that becomes
// hidden moves to the next visible line; the view keeps the caret in it and is repainted.
void SetHiddenLinesVisible(const EngineContext& ctx, BOOL visible);
// On: picture sizing ends, the selection goes and the caret is taken away unless it is kept in
// display-only mode. Off: the caret comes back when it is wanted.
void SetDisplayOnly(const EngineContext& ctx, BOOL on);

}  // namespace richpane
