// What the layout offers the store below it.
#pragma once
#include "document_handles.h"
#include "document_records.h"
#include "notify.h"
#include "engine_context.h"

namespace richpane {

// Ends a deferral of notifications: the parked tab report (for the caret's paragraph now), the
// latched format reports once each in a fixed order, then IWN_SELCHANGED unless queued
// characters are still being inserted.
void FlushDeferredNotifications(const EngineContext& ctx);
// IWN_TABSCHANGED with a copy of the line's paragraph attributes, valid during the send.
void NotifyTabTable(const EngineContext& ctx, const LineRecord& line);

// The screen width of an input field run as the line shows it (MeasureFieldRun in its font).
LONG MeasureFieldScreenWidth(const EngineContext& ctx, const LineRecord& line, const RunRecord& run,
                             const FieldRecord* field);

// The whole document re-wrapped (1 changed, 0 not, -1 out of memory), the caret to its line's
// start, and the view's updates, for the page setup commands.
LONG ReformatDocument(const EngineContext& ctx);
LONG ReformatSelection(const EngineContext& ctx);
// 1 changed, 0 nothing changed, -1 out of memory; the whole paragraph or from the caret line.
LONG ReformatFromLine(const EngineContext& ctx, WORD wholeParagraph);
// The caret's x from its column; the lines a walk from the caret line moved (negative upwards).
LONG CaretColumnToX(const EngineContext& ctx);
LONG LineStepByCount(const EngineContext& ctx, LONG count, WORD* block, WORD* offset, LONG* pages, LONGLONG* height,
                     BOOL allLines);
// The 64-bit view offset moved by `delta`.
void AddViewOffset(EditState* state, LONGLONG delta);
// Less above the caret line than the caret's y: the caret moves up so that the document's start
// stands at the view's top.
void KeepDocumentStartInView(const EngineContext& ctx);
void CaretHome(const EngineContext& ctx, BOOL recomputeFormat);
void RepaintView(HWND window, EditState* state, BOOL whole);
inline constexpr SHORT kRepaintLine = -1, kRepaintToBottom = -2, kRepaintAboveCaret = -3, kRepaintScrollUp = -4;
// Repaints by mode from the line at (block, cell), whose top is y in the view, from x on.
void ScrollAndRepaintRange(const EngineContext& ctx, const RECT* area, WORD lineBlock, WORD lineCell, LONG y, LONG x,
                           DWORD lineNumber, SHORT mode);
// Scroll kinds: 2 right and 3 left by a third of the rectangle; 4 (0 without the view top) after
// the caret moved down past a line of `distance` pixels, 5 (1) after it moved up.
inline constexpr WORD kScrollDownNoTop = 0, kScrollUpNoTop = 1, kScrollRight = 2, kScrollLeft = 3, kScrollDown = 4,
                      kScrollUp = 5;
void ScrollToCaret(const EngineContext& ctx, const RECT* rect, LONG y, WORD kind, LONG minimumStep, LONG distance);
// The line's heights taken again; the change of their sum, for the document height.
LONG MeasureLineHeight(const EngineContext& ctx, CellPos line, BOOL remeasureFields);
void UpdateVScrollBar(HWND window, EditState* state);
void UpdateHScrollBar(HWND window, EditState* state);
void ShowCaretPosition(HWND window, EditState* state);
void UpdateCaret(const EngineContext& ctx);

}  // namespace richpane
