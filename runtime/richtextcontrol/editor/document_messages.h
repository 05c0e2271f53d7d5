// The document's own engine messages (a new document, its information texts, block and RTF
// exchange through movable memory) and the standard edit window's text and font messages.
#pragma once
#include "engine_call.h"
#include "engine_context.h"

namespace richpane {

// IWM_GETDOCINFO's record: the caller owns the blocks.
struct DocumentInfoCopy {
  HGLOBAL texts[9];  // information texts, creation date, last save, further date; null when empty
  DWORD saveCounter;
  DWORD version;
};
static_assert(offsetof(DocumentInfoCopy, saveCounter) == 9 * sizeof(HGLOBAL));

LRESULT NewDocumentRow(const EngineCall& c);
LRESULT GetDocInfoRow(const EngineCall& c);
LRESULT SetDocInfoRow(const EngineCall& c);
LRESULT PasteBlockRow(const EngineCall& c);
LRESULT CanCopyRow(const EngineCall& c);
LRESULT CanPasteRow(const EngineCall& c);
LRESULT CopyRtfRow(const EngineCall& c);
LRESULT CopyAllRtfRow(const EngineCall& c);
LRESULT PasteRtfRow(const EngineCall& c);

// WM_SETTEXT replaces the whole document by the text; WM_GETFONT the caret font's handle.
LRESULT OnSetText(const EngineContext& ctx, const WCHAR* text);
LRESULT OnGetFont(Document* document, EditState* state);

}  // namespace richpane
