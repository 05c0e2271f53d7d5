// The header and footer editors of a body editor and the splitter between them.
#pragma once
#include "document_records.h"
#include "downward.h"
#include "engine_call.h"
#include "engine_context.h"

namespace richpane {

// Creates the two child editors (hidden, sharing the body's heap) and, once, the splitter.
void CreateHeaderFooterPanes(const EngineContext& ctx);
// Gives a child editor the body's settings; the answer of the last message.
LRESULT CopySettingsToChild(HWND window, HWND child, Document* document, EditState* state);
// Places the three children in the client area while header and footer editing is on.
void LayoutHeaderFooterPanes(EditState* state, LONG width, LONG height);
// WM_COMMAND from the child editors and the splitter.
LRESULT OnHeaderFooterNotify(HWND window, EditState* state, int id, UINT code, HWND control);
// A child's notification passed to the body's parent as the body's own, while editing is on.
LRESULT ForwardChildNotification(HWND window, EditState* state, UINT code);

// The header and footer rows of the engine's messages.
LRESULT ShowHeadFoot(const EngineCall& c);
LRESULT IsHeadFootActive(const EngineCall& c);
LRESULT GetHeadFootWindows(const EngineCall& c);

}  // namespace richpane
