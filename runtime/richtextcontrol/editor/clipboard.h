// The selection on the Windows clipboard: its rendering into a text block and the native
// fragment, copy, cut, clear, delayed rendering, the owner display in a clipboard viewer, and the
// plain text of the document for WM_GETTEXT.
#pragma once
#include "document_records.h"
#include "engine_call.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kClipViewerId = 0xCAE;  // RTCID_CLIPVIEW
inline constexpr DWORD kFragmentMark = 0x7FFF;
inline constexpr DWORD kFragmentVersion = 0x000400DF;
inline constexpr size_t kFragmentHead = 52;
inline constexpr size_t kFragmentFont = 100;
inline constexpr size_t kPieceHead = 10;

// What a rendering produced; every handle may be null.
struct RenderedBlocks {
  HGLOBAL text = nullptr;
  HGLOBAL fragment = nullptr;
  HGLOBAL rtf = nullptr;
  HBITMAP bitmap = nullptr;
  HGLOBAL metafilePicture = nullptr;
  HGLOBAL dib = nullptr;
};

// Null outputs are not asked for; the picture outputs are filled only when all three are asked.
int RenderSelection(const EngineContext& ctx, HGLOBAL* text, HGLOBAL* fragment, HGLOBAL* rtf, HBITMAP* bitmap,
                    HGLOBAL* metafilePicture, HGLOBAL* dib, int dropColumnBlock);
// Frees what a rendering produced (the metafile inside a METAFILEPICT too).
void FreeRenderedBlocks(RenderedBlocks* blocks);

// The clipboard viewer child over `rect`: 1 when it was created now.
int PaintClipboardViewer(HWND window, EditState* state, const RECT* rect);
BOOL RenderAllClipboardFormats(HWND window, EditState* state);

// The clipboard, owner-display and text messages of the standard-message handler; `handled`
// is cleared for messages that are none of them.
LRESULT HandleClipboardMessage(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
// WM_COMMAND from the clipboard viewer child mapped onto the viewer's scroll bars.
LRESULT OnClipViewerNotify(EditState* state, WORD code);

// Rows IWM_COPYSELECTION and IWM_GETSELTEXT.
LRESULT CopySelectionRow(const EngineCall& c);
LRESULT GetSelTextRow(const EngineCall& c);

}  // namespace richpane
