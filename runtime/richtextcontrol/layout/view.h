// Refreshing the view, the system caret, the status window's texts and the paint passes of an
// engine window (drawn by paint.cpp).
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "engine_message_ids.h"

namespace richpane {

// The host's status window: four panes (progress, column, line, page) in its client coordinates.
struct StatusPane {
  RECT rect;
  LONG hidden;
  HFONT font;
};
struct StatusPaneLayout {
  StatusPane panes[4];
};

// The host's pane layout, or null when there is no status window (a GDI object where the layout
// belongs, as a host that hands over the pane font sends, counts as none).
StatusPaneLayout* StatusLayout(const EditState* state);

// The progress labels of the library's string table.
inline constexpr UINT IDS_PROGRESS_LOAD = 20, IDS_PROGRESS_SAVE = 21, IDS_PROGRESS_FORMAT = 22,
                      IDS_PROGRESS_PAGINATE = 25, IDS_PROGRESS_PRINTER = 29, IDS_PROGRESS_COPY = 32,
                      IDS_PROGRESS_INSERT = 33;

// The colour of a window's class background brush (a brush or a system colour index + 1).
COLORREF ClassBackgroundColour(HWND window);

void RepaintView(HWND window, EditState* state, BOOL whole);
// The whole window at once: through IWM_PAINTRANGE when it draws into a supplied DC.
void RepaintWindow(HWND window, EditState* state);
void SetViewOrigin(const EngineContext& ctx, BOOL repaint, POINT origin);
void ShowProgressText(HWND window, EditState* state, ProgressRecord* progress, UINT stringId);
void ShowProgressPercent(HWND window, EditState* state, ProgressRecord* progress, UINT percent);
void ClearProgressText(HWND window, EditState* state, ProgressRecord* progress);
void InvalidateLogicalRect(HWND window, EditState* state, const RECT* rect);

// The mouse pointer for a point of the view (logical units): a sizing pointer over a frame's
// handle, the arrow in display-only mode, the margin pointer left of the text, else the text one.
HCURSOR SetCursorForMode(HWND window, EditState* state, POINT point);
// The position of the message being handled, in the window's logical units.
POINT MessagePosToLogical(HWND window, EditState* state);

void UpdateCaret(const EngineContext& ctx);
// (character right of the caret) << 8 | (character left of it), low 8 bits each; a line's end
// reads 13 after a paragraph and 10 at a line break.
WORD GetCharsAroundCaret(const EngineContext& ctx);
void ShowCaretPosition(HWND window, EditState* state);
// The redraw switch (WM_SETREDRAW): off pauses view updates and defers the notifications; on
// brings the view, the reports, the caret position display and the scroll bars up to date.
void RefreshAfterEdit(const EngineContext& ctx, BOOL on);
// The switch of IWM_PAINTOFFSCREEN: off may keep a snapshot of the window for the painter; on
// drops it and, with `refresh`, ends the pause as RefreshAfterEdit does.
void BeginBufferedRedraw(const EngineContext& ctx, BOOL on, WORD refresh, WORD snapshot);
void OnPaint(const EngineContext& ctx, HDC target);
void PaintIntoDc(const EngineContext& ctx, HDC dc);
void PaintSuppliedDc(const EngineContext& ctx);

// The library's 256-colour palette (a 3-3-2 colour cube), or null.
HPALETTE CreateDefaultPalette();
// The part of a background bitmap anchored at the document's origin that falls into `rect`,
// the rest filled with `brush`.
void DrawBackgroundBitmap(HDC dc, const RECT* rect, LONG xOffset, LONGLONG yPosition, HBITMAP bitmap, HBRUSH brush);

}  // namespace richpane
