// The keyboard of an engine window: the caret keys, the key-down dispatcher, the paging keys, the
// character handler and the scroll-bar handlers.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "layout/line_breaking.h"  // kStateColumnBlock
#include "layout/selection.h"

namespace richpane {

// The caret line's cell, and a line's height (above and below its baseline).
inline CellPos CaretCell(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
inline void SetCaretCell(EditState* s, CellPos p) { s->caretLineBlock = p.block, s->caretLineOffset = p.offset; }
inline LONG LineHeightOf(const LineRecord& l) { return LONG(l.heightAbove) + l.heightBelow; }
// The 64-bit document y of the view's top edge.
inline LONGLONG ViewTop(const EditState* s) { return LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow); }
inline void SetViewTop(EditState* s, LONGLONG top) {
  s->viewTopLow = DWORD(top), s->viewTopHigh = DWORD(ULONGLONG(top) >> 32);
}

// The columns a caret may take on a line: the last line's end mark is never passed.
inline WORD UsableLength(CellPos pos, const LineRecord& l) {
  return pos == kLastLine && l.charCount ? WORD(l.charCount - 1) : l.charCount;
}

// The caret as it stood before a key, filled from the edit state.
OldCaret PriorCaretOf(const EditState* state);

// Arrow keys: 1 when the caret moved (the vertical ones: and the view did not scroll), else 0.
LONG CaretLeft(const EngineContext& ctx, OldCaret* prior);
LONG CaretRight(const EngineContext& ctx, OldCaret* prior);
LONG CaretUp(const EngineContext& ctx, OldCaret* prior);
LONG CaretDown(const EngineContext& ctx, OldCaret* prior);

inline constexpr WORD kKeyHandled = 1, kKeyNotHandled = 0, kKeyFailed = 0xFFFF;
// Non-system key-downs: 1 handled (also after a beep), 0 not an engine key, 0xFFFF failure.
WORD OnKeyDown(const EngineContext& ctx, WORD key);
// OnKeyDown with its result reported: out of memory to the parent, the caret re-placed after 1.
void OnKeyDownMessage(const EngineContext& ctx, WORD key);
// Alt+Backspace undoes one step; 0 then, else the default procedure's answer.
LRESULT OnSysKeyDown(const EngineContext& ctx, WPARAM wParam, LPARAM lParam);
void PageDown(const EngineContext& ctx);
void PageUp(const EngineContext& ctx);

// A typed character: 1 when it was not used, 0 when it was.
LRESULT OnChar(const EngineContext& ctx, WORD character);

// Scroll codes with their thumb position; the caret follows the bar, or in view-only scrolling
// only the view moves.
void OnVScroll(const EngineContext& ctx, WORD code, WORD position);
void OnHScroll(const EngineContext& ctx, WORD code, WORD position);
void OnVScrollViewOnly(const EngineContext& ctx, WORD code, WORD position);
void OnHScrollViewOnly(const EngineContext& ctx, WORD code, WORD position);

// With Shift: the caret column snaps to its line's length (`prior` follows) and a selection is
// anchored at the caret when there is none.
void AnchorSelection(const EngineContext& c, OldCaret* prior);
// After a move: with Shift the selection's moving end follows the caret and the band from `prior`
// is inverted; without it a selection is dropped and the view repainted.
void FollowSelection(const EngineContext& c, const OldCaret* prior, bool shift);

// Shift (and Ctrl) count as up in a display-only window without a caret.
bool ShiftHeld(const EditState* state);
bool CtrlHeld(const EditState* state);
bool DisplayOnlyWithoutCaret(const EditState* state);

// Flag bits of the keyboard's handling.

}  // namespace richpane
