// The key-down dispatcher: the modifiers read, the display-only and field-editing rules applied,
// and each engine key sent to its operation; Home and End are carried out here.
#include "keys.h"

#include "caret_format.h"
#include "cells.h"
#include "devices.h"
#include "editing.h"
#include "editor/downward.h"
#include "fields.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "tab_commands.h"

#include <algorithm>

namespace richpane {

namespace {

constexpr WORD VK_BACKSPACE = 8;
// Passed to LocateField to give the direction of the search.
constexpr WORD kFieldForward = 0x17, kFieldBackward = 0x16;

bool DisplayOnly(const EditState* s) { return s->modeFlags & kModeDisplayOnly; }
bool Ready(const EditState* s) { return s->stateFlags & kStateReady; }
bool FieldEditing(const EditState* s) { return s->stateFlags & kStateFieldEditing; }
// GetKeyState sets the high bit while a key is down, which makes the SHORT negative. It reports
// the state as of the message being handled, not of this instant.
bool Held(int key) { return GetKeyState(key) < 0; }
// A refused key still counts as handled, so the caller does not pass it on.
WORD Beep() {
  MessageBeep(0);
  return kKeyHandled;
}
// Turns an editing function's nonzero success into a key result; a failed operation stays distinct
// from a key that is not handled.
WORD Checked(int result) { return result ? kKeyHandled : kKeyFailed; }

// The WM_CHAR the key made leaves the queue unseen by the parent's offer and the character handler.
void RemoveKeyChar(HWND window) {
  MSG msg;
  // Filtered to WM_CHAR for this window, so other input stays queued. With no character waiting
  // the call returns at once and nothing happens.
  PeekMessageW(&msg, window, WM_CHAR, WM_CHAR, PM_REMOVE);
}

// One key press: the context and the caret as it stood before the key acted. FollowSelection and
// AnchorSelection need that older place, so `prior` must be taken before anything moves the caret.
struct Key {
  EngineContext c;
  OldCaret prior;
  EditState* s() const { return c.state; }
};

// Plain removal with Shift in a new window, removal to the clipboard without; mode flag 0x8000
// exchanges the two.
bool PlainRemoval(const EditState* s) { return Held(VK_SHIFT) != bool(s->modeFlags & kModeCutExchange); }

WORD RemoveSelection(const Key& k) {
  const EngineContext& c = k.c;
  if (PlainRemoval(c.state)) {
    int refused = 0;
    // `refused` has to be supplied but is not looked at; the return value alone decides the
    // result.
    return Checked(DeleteSelection(EngineContext{c.window, c.document, c.state, c.heap, c.selection}, 1, 1, &refused));
  }
  return Checked(CutSelection(EngineContext{c.window, c.document, c.state, c.heap, c.selection}, 1));
}

// The copy reports a failed rendering to the parent itself (IWN_OUTOFMEMORY), the clipboard
// left as it was.
void CopyToClipboard(const Key& k) {
  const EngineContext& c = k.c;
  OnCopy(EngineContext{c.window, c.document, c.state, c.heap, c.selection});
}

WORD Backspace(const Key& k) {
  EditState* s = k.s();
  // Done before the early exits. Otherwise the character 8 would still reach the character handler
  // after a refusal or a finished deletion.
  RemoveKeyChar(k.c.window);
  if (DisplayOnly(s)) return kKeyHandled;
  // The kind is tested before the selection, so Backspace with the caret on such an object beeps
  // even when text is selected. Delete tests in the other order.
  if (s->caretRunKind >= kRunLineDrawing || !Ready(s)) return Beep();
  if (s->stateFlags & kStateSelection) return RemoveSelection(k);
  const EngineContext& c = k.c;
  return Checked(DeleteCharBeforeCaret(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1));
}

WORD Delete(const Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  if (DisplayOnly(s)) return kKeyHandled;
  if (s->stateFlags & kStateSelection) return RemoveSelection(k);
  const WORD kind = s->caretRunKind;
  // Pictures pass this test because they can be deleted as objects further down.
  if ((kind >= kRunLineDrawing && kind != kRunPicture) || !Ready(s)) return Beep();
  // Without a selection, Delete with Shift or Ctrl does nothing and makes no sound.
  if (Held(VK_SHIFT) || Held(VK_CONTROL)) return kKeyHandled;
  if (kind < kRunLineDrawing)
    return Checked(DeleteCharAtCaret(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1));
  // Only a picture gets this far. It is copied before it is removed, unless the exchange flag
  // turns this into a plain deletion.
  if (!(s->modeFlags & kModeCutExchange)) CopyToClipboard(k);
  return Checked(DeleteObjectAtCaret(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1, 0));
}

// The next (with Shift the previous) input field: the caret is put on it. False when there is none.
bool CaretToNextField(const Key& k, bool backwards) {
  const EngineContext& c = k.c;
  WORD column = 0;
  DWORD line = 0;
  // `column` and `line` are used just after a successful search, so without a further field the
  // caret stays put.
  if (!LocateField(EngineContext{c.window, c.document, c.state, c.heap}, nullptr,
                   backwards ? kFieldBackward : kFieldForward, &column, &line))
    return false;
  SetCaretPosition(EngineContext{c.window, c.document, c.state, c.heap, c.selection}, column, LONG(line));
  return true;
}

// Ctrl+Tab in an open field edit: the text committed, the editor moved on to the next field.
void NextFieldEdit(const Key& k, bool backwards) {
  const EngineContext& c = k.c;
  EditState* s = c.state;
  BOOL redraw = 0;
  // If the text cannot be committed, the editor stays open on the same field and nothing moves.
  if (!CommitFieldEditText(EngineContext{c.window, c.document, s, c.heap, c.selection}, &redraw)) return;
  WORD column = 0;
  DWORD line = 0;
  // With no further field the text is already committed, but the editor stays open where it is.
  if (!LocateField(EngineContext{c.window, c.document, s, c.heap}, nullptr, backwards ? kFieldBackward : kFieldForward,
                   &column, &line))
    return;
  // The editor is closed and the old field redrawn, with the flag the commit gave back, before the
  // caret moves to the new one.
  EndFieldEdit(EngineContext{c.window, c.document, s, c.heap});
  DrawFieldText(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1, redraw);
  SetCaretPosition(EngineContext{c.window, c.document, s, c.heap, c.selection}, column, LONG(line));
  // The space takes the ordinary WM_CHAR path through the window, including the offer to the
  // parent.
  if (s->caretRunKind != kRunInRange) SendMessageW(c.window, WM_CHAR, 32, 0);
}

WORD Tab(const Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  // With a field edit open the character is left in the queue.
  if (!FieldEditing(s)) RemoveKeyChar(c.window);
  if (DisplayOnly(s)) return kKeyHandled;
  // Stays set on return while a field is edited; the other paths clear it at the end of the
  // function.
  s->stateFlags |= kStateDeferred;
  const bool ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
  if (FieldEditing(s)) {
    if (ctrl) NextFieldEdit(k, shift);
    return kKeyHandled;  // the key's release flushes what was deferred
  }
  WORD result = kKeyHandled;
  if (ctrl) {
    // The answer is ignored: Ctrl+Tab with no field to go to is silent and counts as handled.
    CaretToNextField(k, shift);
  } else if (Ready(s) && s->caretRunKind < kRunLineDrawing && !shift) {
    // The selection is dropped, not replaced: the selected text stays and the tab is inserted
    // beside it.
    if (s->stateFlags & kStateSelection) {
      DropSelection(s, c.selection);
      RepaintView(c.window, s, 0);
    }
    result = Checked(InsertTabCharacter(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1, 1));
  } else {
    MessageBeep(0);
  }
  s->stateFlags &= ~kStateDeferred;
  return result;
}

WORD Return(const Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  const bool ctrl = Held(VK_CONTROL);
  // Enter alone in a field edit accepts the text and breaks no paragraph, whether or not the
  // commit succeeds.
  if (!ctrl && FieldEditing(s)) {
    CommitFieldEdit(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->displayFlags & kDisplayWrap);
    return kKeyHandled;
  }
  // Ctrl+Enter needs an open field edit or the multi-line field mode; elsewhere it beeps.
  if (ctrl && !FieldEditing(s) && !(s->modeFlags & kModeMultiLineField)) return Beep();
  RemoveKeyChar(c.window);
  if (DisplayOnly(s)) return kKeyHandled;
  // Kept in a local, so the decision below rests on the kind from before the parent was told.
  const WORD kind = s->caretRunKind;
  // Enter on an object gives the same notices as a double click on it.
  if (kind == kRunPicture) NotifyParent(c.window, IWN_PICTUREDBLCLK, s);
  else if (kind == kRunWindowObject) SeekCaretRunA(nullptr, EngineContext{nullptr, c.document, s, c.heap});
  else if (kind >= 10) NotifyParent(c.window, IWN_FIELDDBLCLK, s);
  if (kind >= kRunLineDrawing || !Ready(s)) return kKeyHandled;
  // As with Tab, selected text is not replaced by the break.
  if (s->stateFlags & kStateSelection) {
    DropSelection(s, c.selection);
    RepaintView(c.window, s, 0);
  }
  // Shift changes just the last argument: 0 with it held, 1 without.
  return Checked(InsertParagraphBreak(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1, 1, 1,
                                      Held(VK_SHIFT) ? 0 : 1));
}

WORD Escape(const Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  if (FieldEditing(s)) {
    // There is no commit before this, unlike Return, so the edit ends without its text being
    // accepted here.
    EndFieldEdit(EngineContext{c.window, c.document, s, c.heap});
    DrawFieldText(EngineContext{c.window, c.document, s, c.heap, c.selection}, 0, 0);
  }
  // Not an alternative to the first test: one Escape can end a field edit and leave a protected
  // field.
  if (s->modeFlags & kModeProtectedField)
    LeaveProtectedField(EngineContext{c.window, c.document, s, c.heap, c.selection});
  return kKeyHandled;
}

WORD Insert(const Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  if (!Ready(s)) return kKeyHandled;
  PageMetricsRecord page;
  GetPageMetrics(s->deviceIndex, &page);
  // Tested before Ctrl, so Ctrl+Shift+Insert pastes as well. `page` is a local, so its metrics are
  // good for the length of this call.
  if (!DisplayOnly(s) && Held(VK_SHIFT))
    return Checked(OnPaste(EngineContext{c.window, c.document, s, c.heap, c.selection, &page.metrics}));
  if (DisplayOnlyWithoutCaret(s)) return kKeyHandled;
  if (!Held(VK_CONTROL)) {
    // Plain Insert does not switch the mode here; the parent is told the key was pressed and given
    // the current insert flag.
    if (!DisplayOnly(s)) NotifyParent(c.window, IWN_INSERTKEY, s, s->displayFlags & kDisplayInsert);
    return kKeyHandled;
  }
  // A picture at the caret can be copied without being selected; otherwise the parent hears that
  // there is nothing to copy.
  if (!(s->stateFlags & kStateSelection) && s->caretRunKind != kRunPicture) {
    NotifyParent(c.window, IWN_NOSELECTION, s);
    return kKeyHandled;
  }
  CopyToClipboard(k);
  ShowCaretPosition(c.window, s);
  return kKeyHandled;
}

// End or Home on the caret's line, after the caret moved: the selection and the view follow.
void FinishLineKey(const Key& k, bool shift, LONG before) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  // A changed origin, say from 0 to 120, means the whole view shifted sideways. The selection's
  // end is then set by hand and everything repainted, and FollowSelection is skipped.
  if (before != s->horizontalOrigin) {
    if (shift) c.selection->secondLine = s->caretLine, c.selection->secondColumn = s->caretColumn;
    else DropSelection(s, c.selection);
    // With updates off nothing is drawn or reported, but the selection has already been brought up
    // to date.
    if (s->stateFlags & kStateUpdates) {
      RepaintView(c.window, s, 0);
      ReportHorizontalScroll(c.window, s, before);
    }
    return;
  }
  FollowSelection(c, &k.prior, shift);
  UpdateHScrollBar(c.window, s);
}

// Ctrl+End and Ctrl+Home after the caret moved to the document's edge.
void FinishDocumentKey(const Key& k, bool shift, LONG before) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  if (shift) c.selection->secondLine = s->caretLine, c.selection->secondColumn = s->caretColumn;
  else DropSelection(s, c.selection);
  // Must come before the repaint and the report, since it can change the origin that is compared
  // with `before`.
  KeepCaretInViewHorizontally(s);
  if (s->stateFlags & kStateUpdates) {
    RepaintView(c.window, s, 0);
    ReportHorizontalScroll(c.window, s, before);
  }
  UpdateVScrollBar(c.window, s);
}

// Whether Ctrl+Shift+End may extend the selection to the document's end.
bool ExtendsToEnd(const Key& k) {
  EditState* s = k.s();
  CellPos pos = CaretCell(s);
  if (pos == kLastLine) return true;
  if (s->caretRunKind == kRunInRange) return false;
  LineRecord line = ReadLineUnlocked(k.c.document, k.c.heap, pos);
  // Walks forward from the line after the caret's. Kinds 0 and 2 are passed over, kind 1 allows
  // the selection and others refuse it: 0, 2, 1 gives true, 0, 3 gives false. Reaching the last
  // line also allows it, unless its own kind refuses first.
  do {
    pos = line.Next();
    line = ReadLineUnlocked(k.c.document, k.c.heap, pos);
    if (line.lineKind == 1) return true;
    if (line.lineKind != 0 && line.lineKind != 2) return false;
  } while (!(pos == kLastLine));
  return true;
}

// Whether Ctrl+Shift+Home may extend the selection to the document's start (outline mode only).
bool ExtendsToStart(const Key& k) {
  EditState* s = k.s();
  CellPos pos = CaretCell(s);
  // The lines form a ring, so the one after the last is the first.
  const CellPos first = ReadLineUnlocked(k.c.document, k.c.heap, kLastLine).Next();
  // Walks backward, beginning with the caret's own line. Kinds 0 and 2 are passed over; the first
  // other kind decides, and just 3 allows it: 0, 2, 3 gives true, 0, 1 gives false. The first line
  // is accepted whatever its kind, which also ends the walk.
  for (LineRecord line = ReadLineUnlocked(k.c.document, k.c.heap, pos);;
       pos = line.Previous(), line = ReadLineUnlocked(k.c.document, k.c.heap, pos)) {
    if (pos == first) return true;
    if (line.lineKind != 0 && line.lineKind != 2) return line.lineKind == 3;
  }
}

WORD End(Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  const bool shift = ShiftHeld(s), ctrl = Held(VK_CONTROL);
  // Taken before the caret moves, since the finishing functions compare it with the new origin.
  const LONG before = s->horizontalOrigin;
  if (!ctrl) {
    CaretToLineEnd(EngineContext{c.window, c.document, s, c.heap, c.selection}, nullptr, s->caretLineBlock,
                   s->caretLineOffset, s->caretLine, shift ? SHORT(0x8000) : 0);
    FinishLineKey(k, shift, before);
    return kKeyHandled;
  }
  if (shift) {
    AnchorSelection(c, &k.prior);
    // Asked before CaretEnd, so a refusal leaves the caret where it was.
    if (!ExtendsToEnd(k)) return Beep();
  }
  CaretEnd(EngineContext{c.window, c.document, s, c.heap, c.selection});
  FinishDocumentKey(k, shift, before);
  return kKeyHandled;
}

WORD Home(Key& k) {
  EditState* s = k.s();
  const EngineContext& c = k.c;
  const bool shift = ShiftHeld(s), ctrl = Held(VK_CONTROL);
  const LONG before = s->horizontalOrigin;
  if (shift) AnchorSelection(c, &k.prior);
  if (!ctrl) {
    CaretToLineStart(EngineContext{c.window, c.document, s, c.heap, c.selection}, s->caretLineBlock,
                     s->caretLineOffset);
    // Run before FinishLineKey, which tells from the changed origin whether the view has to be
    // repainted.
    KeepCaretInViewHorizontally(s);
    FinishLineKey(k, shift, before);
    return kKeyHandled;
  }
  if (shift && (s->transientFlags & kTransientOutline) && !ExtendsToStart(k)) return Beep();
  CaretHome(EngineContext{c.window, c.document, s, c.heap, c.selection}, 1);
  // The first line may be hidden, in which case the caret steps on to a visible one. The chain
  // makes the body run just when that step succeeded and scrolling is view-only; the view's top
  // then has to follow the caret.
  if (!IsVisibleLine(s, ReadLineUnlocked(c.document, c.heap, CaretCell(s))) &&
      StepToVisibleLine(EngineContext{nullptr, c.document, s, c.heap}, &s->caretLineBlock, &s->caretLineOffset,
                        &s->caretLine, &s->caretPage, 1) &&
      (s->modeFlags & kModeViewOnlyScrolling)) {
    s->viewOnlyTopBlock = s->caretLineBlock, s->viewOnlyTopOffset = s->caretLineOffset;
    s->viewOnlyTopLine = s->caretLine;
  }
  FinishDocumentKey(k, shift, before);
  return kKeyHandled;
}

// In view-only scrolling the bars move the view and leave the caret's y as it was: a key acts from
// where the caret line really stands, and a caret line scrolled out of sight brings the view back
// (Page Down starts from the view's top line instead).
void CaretBackInView(const EngineContext& c) {
  EditState* s = c.state;
  if (!(s->modeFlags & kModeViewOnlyScrolling)) return;
  // Joins two 32-bit halves into a signed number: 0xFFFFFFFF and 0xFFFFFFB0 give -80.
  const LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow);
  // Zero or negative puts the caret line at or below the view's top: -80 with a bottom of 300 is
  // in sight, and caretY becomes 80. The bottom also bounds the value before it is cast to SHORT.
  if (offset <= 0 && -offset <= s->viewRect.bottom) {
    s->caretY = SHORT(-offset);
    return;
  }
  // The line's place in the document: a view top of 1000 and an offset of 400 give 600.
  const LONGLONG lineTop = ViewTop(s) - offset;
  const LONG lowest = s->viewRect.bottom - LineHeightOf(ReadLineUnlocked(c.document, c.heap, CaretCell(s)));
  // Keeps the old y where the whole line fits. With a bottom of 300, a line height of 20 and a y
  // of 290 it becomes 280, and a line at 600 then puts the view's top at 320. The outer max gives
  // 0 for a line taller than the view.
  s->caretY = SHORT(std::max<LONG>(0, std::min<LONG>(s->caretY, lowest)));
  SetViewTop(s, lineTop - s->caretY);
  // The new top must be set first, as the scroll state, the bar and the repaint follow from it.
  ComputeViewOnlyScroll(c);
  UpdateVScrollBar(c.window, s);
  RepaintView(c.window, s, 0);
}

}  // namespace

WORD OnKeyDown(const EngineContext& ctx, WORD key) {
  EditState* state = ctx.state;
  // Runs before the snapshot on the next line, so that `prior` is taken from the caret as
  // corrected here.
  if (key != VK_NEXT) CaretBackInView(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection});
  Key k{EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection}, PriorCaretOf(state)};
  switch (key) {
    case VK_LEFT: CaretLeft(ctx, &k.prior); return kKeyHandled;
    case VK_UP: CaretUp(ctx, &k.prior); return kKeyHandled;
    case VK_RIGHT: CaretRight(ctx, &k.prior); return kKeyHandled;
    case VK_DOWN: CaretDown(ctx, &k.prior); return kKeyHandled;
    case VK_PRIOR: PageUp(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection}); return kKeyHandled;
    case VK_NEXT: PageDown(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection}); return kKeyHandled;
    case VK_END: return End(k);
    case VK_HOME: return Home(k);
    case VK_BACKSPACE: return Backspace(k);
    case VK_DELETE: return Delete(k);
    case VK_TAB: return Tab(k);
    case VK_RETURN: return Return(k);
    case VK_ESCAPE: return Escape(k);
    case VK_INSERT: return Insert(k);
    // Lets the caller tell a key the engine has no operation for from one that was refused or
    // failed.
    default: return kKeyNotHandled;
  }
}

}  // namespace richpane
