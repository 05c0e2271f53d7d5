// The engine window's procedure and its two handlers: standard messages (below WM_USER) and the
// engine's own messages.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

extern "C" {
QV_EXPORT LRESULT CALLBACK InkweaveWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LRESULT CALLBACK ProtectEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

// Where a message goes from the procedure while a pane is active.
enum class Routing : BYTE { kHere, kForwarded, kMirrored };
Routing RoutingOf(UINT message);

// `slot` holds the data block's handle for the procedure: WM_CREATE fills it, WM_NCDESTROY
// empties it. The context holds only the window when the window has no block.
LRESULT HandleStandardMessage(HGLOBAL* slot, const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EngineMessageProc(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, SearchState* search,
                          DWORD* resultPair);

// WM_NCDESTROY marks the block; it is released (ReleaseEngineData, then freed) when the window's
// outermost message returns, so that a window destroyed inside one of its own messages leaves
// the handlers further out a block to finish with.
void MarkForRelease(HGLOBAL block);
void ReleaseEngineData(HWND window, EditWindowData* data);

}  // namespace richpane
