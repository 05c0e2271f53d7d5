// Placing the caret and keeping it in view, selections made from the caret, and the walks from
// the caret line by distance, by count and to the next visible line.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// Refused (0) while a field is edited or in protected-field mode.
BOOL SetCaretPosition(const EngineContext& ctx, WORD column, LONG line);
// 0 in display-only mode without a caret, or when a target on the caret line lies outside it.
BOOL SelectFromCaret(const EngineContext& ctx, SHORT columns, LONG lines);
// 1 when a selection exists afterwards.
BOOL SelectAll(const EngineContext& ctx);
void MoveCaretToDocumentEdge(const EngineContext& ctx, BOOL end);
void CaretHome(const EngineContext& ctx, BOOL recomputeFormat);
void CaretEnd(const EngineContext& ctx);
void CaretToLineStart(const EngineContext& ctx, WORD lineBlock, WORD lineOffset);
struct CaretColumn {
  WORD column;
  LONG x;
};
void CaretToLineEnd(const EngineContext& ctx, CaretColumn* out, WORD lineBlock, WORD lineOffset, DWORD line,
                    SHORT keyState);
BOOL LeaveProtectedField(const EngineContext& ctx);

// The caret's document x kept inside the view (two thirds across when it lies beyond); the
// horizontal origin before the change.
LONG KeepCaretInViewHorizontally(EditState* state);
// IWN_HSCROLLED and the bar, when the origin moved from `before` and the view updates.
void ReportHorizontalScroll(HWND window, EditState* state, LONG before);

// Where a walk from the caret line ended.
struct LineStep {
  WORD block = 0, offset = 0;
  LONG remainder = 0;
  LONG lines = 0;
  LONG pages = 0;
};
// Upwards for a distance of 0 or less; true when an outline line stopped the walk.
bool LineStepByDistance(const EngineContext& ctx, LONG distance, LineStep* out, BOOL outline);
// The lines moved (negative upwards); `height` follows the lines counted.
LONG LineStepByCount(const EngineContext& ctx, LONG count, WORD* block, WORD* offset, LONG* pages, LONGLONG* height,
                     BOOL allLines);
bool StepToVisibleLine(const EngineContext& ctx, WORD* block, WORD* offset, DWORD* lineNumber, WORD* page,
                       BOOL forwards);

// No selection any more: its flags cleared and its further segments freed.
void DropSelection(EditState* state, Selection* selection);
// The 64-bit view offset (the view's top less the caret line's top), and moved by `delta`.
LONGLONG ViewOffset(const EditState* state);
void AddViewOffset(EditState* state, LONGLONG delta);

// A line counts for the view when laid out and not hidden (unless hidden lines are shown).
bool IsVisibleLine(const EditState* state, const LineRecord& line);

}  // namespace richpane
