// Typed characters, the key-down and system-key messages and the paging keys.
#include "keys.h"

#include "caret_format.h"
#include "cells.h"
#include "editing.h"
#include "editor/downward.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "undo_list.h"
#include "layout/engine_message_ids.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

// Turns typed characters and the paging keys into edits and caret moves on the shared EditState.
// OnChar refuses a character or dispatches it by the kind of run at the caret. Page Down and Page
// Up share one sequence: BeginPage defers notifications and anchors or drops the selection, the
// caret line is moved by a measured distance, FollowWithView shifts the view to match, and
// FinishPage chooses the column, refreshes the format and repaints. FollowWithView reads the
// height of the new line, so the caret cell must be moved before it. FinishPage comes last because
// it clears the deferral that BeginPage set.
constexpr WORD kCharNewParagraph = 14;

// A character the editor does not take: kept in the notification's value for the caller.
bool RefusesCharacters(const EditState* s) {
  return !(s->stateFlags & kStateReady) || (s->modeFlags & (kModeDisplayOnly | kModeProtectedField));
}

bool UndoStepWaits(const Document* d, const EditState* s) {
  return (s->modeFlags & kModeUndo) && d->undoList && d->undoList->Newest();
}

LRESULT TypeIntoText(const EngineContext& c, WORD character) {
  EditState* s = c.state;
  if (!InsertTypedChar(EngineContext{c.window, c.document, s, c.heap, c.selection}, character, 1))
    NotifyParent(c.window, IWN_OUTOFMEMORY, s);
  else ApplyHostTextLimits(c);
  // Reached after a failed insertion too, so the caret is updated and shown whatever the outcome.
  UpdateCaret(c);
  ShowCaretPosition(c.window, s);
  s->modeFlags &= ~kModeSelectionChanged;
  return 0;
}

// The paging keys' common start: Shift read, the x kept for vertical moves taken back,
// notifications deferred, the selection anchored (Shift) or dropped.
bool BeginPage(const EngineContext& c, OldCaret* prior) {
  EditState* s = c.state;
  const bool shift = ShiftHeld(s);
  // PlaceColumn ends by setting caretX to the x of the column it landed on. Starting again from
  // rememberedX keeps repeated page moves from drifting left after a short line.
  s->caretX = s->rememberedX;
  s->stateFlags |= kStateDeferred;
  *prior = PriorCaretOf(s);
  if (shift) AnchorSelection(c, prior);
  else DropSelection(s, c.selection);
  return shift;
}

// In view-only scrolling the caret may stand anywhere: Page Down starts from the view's top line.
// Answers the window y of that line's top.
LONG CaretToViewTop(const EngineContext& c) {
  EditState* s = c.state;
  WORD block = 0, offset = 0;
  LONG pages = 0;
  LONGLONG height = 0;
  LONG moved = LineStepByCount(c, LONG(s->viewOnlyTopLine) - LONG(s->caretLine), &block, &offset, &pages, &height, 1);
  s->caretLine = DWORD(LONG(s->caretLine) + moved);
  s->caretPage = WORD(s->caretPage + pages);
  SetCaretCell(s, CellPos{block, offset});
  return -LONG(s->topLinePart);
}

// One line further down (onto the next visible one); false at the last line.
bool StepDownOnce(const EngineContext& c) {
  EditState* s = c.state;
  // The cell is stepped in a copy, but caretLine and caretPage are passed by address, so callers
  // must not add the line again.
  CellPos pos = CaretCell(s);
  if (pos == kLastLine) return false;
  if (!StepToVisibleLine(c, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 1)) return false;
  SetCaretCell(s, pos);
  return true;
}

bool StepUpOnce(const EngineContext& c) {
  EditState* s = c.state;
  CellPos pos = CaretCell(s);
  if (!StepToVisibleLine(c, &pos.block, &pos.offset, &s->caretLine, &s->caretPage, 0)) return false;
  SetCaretCell(s, pos);
  return true;
}

// The caret moved from a line standing at window y `startY` to one whose top is `moved` pixels
// further down: the view moves as far, kept inside the document, and the caret line stays inside
// the view.
void FollowWithView(const EngineContext& c, LONGLONG moved, LONG startY) {
  EditState* s = c.state;
  const LONG bottom = s->viewRect.bottom;
  const LONG h = LineHeightOf(ReadLineUnlocked(c.document, c.heap, CaretCell(s)));
  // Document coordinates: ViewTop plus startY is where the old line stood, and moved leads from
  // there to the new line's top.
  const LONGLONG lineTop = ViewTop(s) + startY + moved;
  const LONGLONG highest =
      std::max<LONGLONG>(0, LONGLONG(ULONGLONG(s->documentHeightHigh) << 32 | s->documentHeightLow) - bottom);
  // The aim is to keep the line at window y startY. With view top 1000, startY 200 and moved 500,
  // lineTop is 1700 and the wanted top 1500. In a document 1800 high with a view of 400, highest
  // is 1400, so top becomes 1400 and y 300.
  LONGLONG top = std::clamp<LONGLONG>(lineTop - startY, 0, highest);
  LONG y = LONG(lineTop - top);
  // A line taller than the view would give a negative bottom - h, so it is placed with its top at
  // 0.
  if (y + h > bottom) y = std::max<LONG>(0, bottom - h), top = lineTop - y;
  if (y < 0) y = 0, top = lineTop;
  if (top < 0) top = 0, y = LONG(lineTop);  // the document's start stays at the view's top
  SetViewTop(s, top);
  s->caretY = SHORT(y);
  // Zeroed first, so that adding -y sets the offset outright instead of accumulating on the old
  // one.
  s->viewOffsetLow = s->viewOffsetHigh = 0;
  AddViewOffset(s, -LONGLONG(y));
  ComputeViewOnlyScroll(c);
}

// The column on the caret's new line nearest to the kept x.
void PlaceColumn(const EngineContext& c, bool shift, bool holdBeforeEndMark) {
  EditState* s = c.state;
  LockedLine line(c, CaretCell(s));
  const WORD length = line.line().charCount;
  // caretColumn still belongs to the old line here. With Shift, column 30 on a line of 12
  // characters becomes 12 without a hit test; otherwise the kept x decides.
  if (shift && s->caretColumn > length) {
    s->caretColumn = length;
  } else {
    s->caretColumn = ColumnAtX(line.at(), CaretCell(s), s->caretX, 0).column;
  }
  if (holdBeforeEndMark) s->caretColumn = std::min(s->caretColumn, UsableLength(CaretCell(s), line.line()));
  if (s->caretColumn == 0 && IsEmptyFieldRun(c.document, c.heap, line.line())) s->caretColumn = 1;
  s->caretX = ColumnToX(line.at(), CaretCell(s), s->caretColumn);
}

void FinishPage(const EngineContext& c, bool shift, bool holdBeforeEndMark, bool repaint, const OldCaret& prior) {
  EditState* s = c.state;
  PlaceColumn(c, shift, holdBeforeEndMark);
  KeepCaretInViewHorizontally(s);  // a short line reached may stand left of the view
  UpdateCaretFormat(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->caretLine, s->caretLineBlock,
                    s->caretLineOffset, 1, 0);
  // The anchor end was fixed in BeginPage; this moves the other end to the final column, so it has
  // to follow PlaceColumn.
  if (s->stateFlags & kStateSelection)
    c.selection->secondLine = s->caretLine, c.selection->secondColumn = s->caretColumn;
  if (repaint) {
    RepaintView(c.window, s, 0);
    UpdateVScrollBar(c.window, s);
    // The reported distance is old origin minus new: a view going from 120 back to 0 reports 120.
    if (prior.origin != s->horizontalOrigin) {
      NotifyParent(c.window, IWN_HSCROLLED, s, 0, s->viewRect.right, prior.origin - s->horizontalOrigin);
      UpdateHScrollBar(c.window, s);
    }
  }
  s->stateFlags &= ~kStateDeferred;
}

}  // namespace

LRESULT OnChar(const EngineContext& ctx, WORD character) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  if (RefusesCharacters(s)) {
    s->notification.value = character;
    return 1;
  }
  // Tested before the control characters, because 14 is below 32 and would be turned away there.
  if (character == kCharNewParagraph) {
    if (!InsertParagraphBefore(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection})) {
      // With the ready flag down, RefusesCharacters turns away the characters that follow.
      s->stateFlags &= ~kStateReady;
      NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
    }
    return 0;
  }
  if (character < 32 || character == 127) return 1;
  // The tests rely on the numeric order of the run kinds: text kinds come first, then kinds that
  // refuse typing, then the window object, then the kinds whose typing starts a field edit.
  const WORD kind = s->caretRunKind;
  if (kind < kRunLineDrawing) return TypeIntoText(c, character);
  if (kind < kRunWindowObject) return 1;
  if (kind == kRunWindowObject) {
    SeekCaretRunAndFlush(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection});
    SeekCaretRun(ctx);
    return 0;
  }
  StartFieldEdit(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, character);
  return 0;
}

void OnKeyDownMessage(const EngineContext& ctx, WORD key) {
  WORD result = OnKeyDown(ctx, key);
  if (result == kKeyFailed || result == 0xFFFE) {
    NotifyParent(ctx.window, IWN_OUTOFMEMORY, ctx.state);
  } else if (result == kKeyHandled) {
    UpdateCaret(ctx);
    ShowCaretPosition(ctx.window, ctx.state);
  }
}

LRESULT OnSysKeyDown(const EngineContext& ctx, WPARAM wParam, LPARAM lParam) {
  if (wParam != VK_BACK) return DefWindowProcW(ctx.window, WM_SYSKEYDOWN, wParam, lParam);
  if (UndoStepWaits(ctx.document, ctx.state)) {
    SendMessageW(ctx.window, IWM_UNDO, 0, 0);  // commits a pending field edit first
    return 0;
  }
  MessageBeep(0);
  return DefWindowProcW(ctx.window, WM_SYSKEYDOWN, wParam, lParam);
}

void PageDown(const EngineContext& ctx) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  if (CaretCell(s) == kLastLine) {
    NotifyParent(ctx.window, IWN_PAGEDOWNATEND, s);
    return;
  }
  OldCaret prior;
  const bool shift = BeginPage(c, &prior);
  const LONG bottom = s->viewRect.bottom;
  LONG startY = s->caretY;
  if (s->modeFlags & kModeViewOnlyScrolling) startY = CaretToViewTop(c);
  LineStep step;
  LineStepByDistance(ctx, bottom, &step, shift);
  LONGLONG moved = 0;
  if (step.lines > 1) {
    const LONG reached = LineHeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CellPos{step.block, step.offset}));
    // moved measures to the top of the reached line, so its height comes off: remainder 10, view
    // 400 and line height 20 give 390.
    moved = LONGLONG(step.remainder) + bottom - reached;
    s->caretLine += DWORD(step.lines - 1);
    s->caretPage = WORD(s->caretPage + step.pages);
    SetCaretCell(s, CellPos{step.block, step.offset});
    if (step.remainder > 0 && !(CaretCell(s) == kLastLine) && reached > bottom && StepDownOnce(c)) moved += reached;
  } else {
    LONG height = LineHeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s)));
    if (StepDownOnce(c)) moved = height;
  }
  FollowWithView(c, moved, startY);
  if (CaretCell(s) == kLastLine) NotifyParent(ctx.window, IWN_PAGEDOWNATEND, s);
  FinishPage(c, shift, true, s->stateFlags & kStateUpdates, prior);
}

void PageUp(const EngineContext& ctx) {
  EditState* s = ctx.state;
  const EngineContext c{ctx.window, ctx.document, s, ctx.heap, ctx.selection};
  if (s->caretLine == 0) return;
  OldCaret prior;
  const bool shift = BeginPage(c, &prior);
  const LONG bottom = s->viewRect.bottom;
  LONG height = LineHeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s)));
  LONGLONG moved = 0;
  // A line that fills the view leaves no distance to measure back over, so the caret first goes
  // one line up and the height is read again for the choice below.
  if (height >= bottom && StepUpOnce(c)) {
    height = LineHeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s)));
    moved -= height;
  }
  if (height < bottom) {
    LineStep step;
    LineStepByDistance(ctx, -(bottom - height), &step, shift);
    if (step.lines < 0) {
      s->caretLine = DWORD(LONG(s->caretLine) + step.lines);
      s->caretPage = WORD(s->caretPage + step.pages);
      SetCaretCell(s, CellPos{step.block, step.offset});
      // With a view of 400, a line of 20 and remainder 5, the step was asked for 380 and moved
      // becomes -385.
      moved -= LONGLONG(step.remainder) + (bottom - height);
    }
  } else if (s->caretLine != 0 && StepUpOnce(c)) {
    moved -= LineHeightOf(ReadLineUnlocked(ctx.document, ctx.heap, CaretCell(s)));
  }
  FollowWithView(c, moved, prior.y);
  FinishPage(c, shift, false, true, prior);
}

}  // namespace richpane
