// Typing: a character at the caret, paragraph breaks, an empty paragraph before the caret line.
#include "downward.h"
#include "edit_steps.h"
#include "editing.h"
#include "field_editor.h"
#include "rtc_control_record.h"
#include "undo_records.h"

#include "caret_format.h"
#include "cells.h"
#include "font_table.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/repaint.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "lines.h"
#include "paragraph_attributes.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Caps how many calls may pull typed-ahead characters since the last repair. At 100,
// TakeQueuedCharacters leaves the queue alone and the call repairs the layout itself, which bounds
// both the recursion and the time the view stays stale.
constexpr WORD kQueuedNestingLimit = 100;

// The caret as it stood before an edit. BreakLongLine puts most of it back after a silent break;
// the repair after typing compares line, lineCount and origin with the current state to see what
// must be redrawn or reported.
struct CaretSnapshot {
  DWORD lineCount, line;
  LONG origin;
  WORD column;
  LONG x;
  SHORT y;
  WORD runKind, font;
  BYTE style, colour;
};

// The initializer is positional, so its order must follow the member order of CaretSnapshot.
CaretSnapshot Snapshot(const EditState* s) {
  return {s->lineCount, s->caretLine,    s->horizontalOrigin, s->caretColumn, s->caretX,
          s->caretY,    s->caretRunKind, s->caretFont,        s->caretStyle,  s->caretColour};
}

// Restores the line number but not caretLineBlock and caretLineOffset, so the caller must point
// those at the matching line itself. lineCount and origin are left alone, because an edit made
// since then may really have changed them.
void PutBack(EditState* s, const CaretSnapshot& c) {
  s->caretColumn = c.column, s->caretX = c.x, s->caretY = c.y, s->caretLine = c.line;
  s->caretRunKind = c.runKind, s->caretFont = c.font, s->caretStyle = c.style, s->caretColour = c.colour;
}

// Typing into a protected line needs the permission or a tab range; list lines only take text in
// a tab range.
bool RefusesTyping(const EditState* s, const LineRecord& line) {
  if (s->caretRunKind == kRunInRange) return false;
  return ProtectedForTyping(s, line) || IsListLine(line);
}

// The selection goes before the character: deleted, cut, or with the pane flag clear only dropped.
int ClearSelectionForTyping(const EngineContext& ctx, int recordUndo) {
  EditState* s = ctx.state;
  if (!(s->stateFlags & kStateSelection)) return 1;
  // With the flag clear the selected text stays in the document and the character goes in at the
  // caret.
  if (!(s->windowFlags & kWindowTypingReplaces)) {
    DropSelection(s, ctx.selection);
    RepaintView(ctx.window, s, 0);
    return 1;
  }
  if (s->modeFlags & kModeCutExchange) return CutSelection(ctx, recordUndo);
  int refused = 0;
  return DeleteSelection(ctx, 1, recordUndo, &refused);
}

// Near the line-length limit the line is broken at the caret first. The character then ends the
// first half, or starts the second when the first half would keep kLongestLine characters.
int BreakLongLine(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s));
  // The larger of the two counts, because a caret beyond the text makes MakeRoom pad the line up
  // to the caret column.
  if (std::max(line.charCount, s->caretColumn) + kLineReserve < LONG(kLineTextLimit)) return 1;
  CaretSnapshot before = Snapshot(s);
  // The break neither repaints nor records undo. It leaves the caret at the start of the lower
  // half, which both branches below start from.
  if (!InsertParagraphBreak(ctx, 0, 1, 0, 1)) return 0;
  if (before.column < kLongestLine) {
    PutBack(s, before);
    // PutBack restored the line number, but block and offset still name the lower half, so its
    // predecessor is the line the restored column belongs to.
    CellPos upper = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)).Previous();
    s->caretLineBlock = upper.block, s->caretLineOffset = upper.offset;
  } else {
    // The caret stays at column 0 of the lower half. Its format is put back because the break may
    // have changed it; InsertParagraphBreak resets a run kind from kRunLineDrawing up to plain
    // text, for example.
    s->caretRunKind = before.runKind, s->caretFont = before.font;
    s->caretStyle = before.style, s->caretColour = before.colour;
  }
  RepaintView(ctx.window, s, 0);
  return 1;
}

// Room for one more character; blanks fill up to a caret beyond the text (before the end mark of
// the last line). The pad is answered, -1 when the text could not grow.
LONG MakeRoom(const EngineContext& ctx, CellPos pos) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  WORD usable = UsableLength(pos, line), column = ctx.state->caretColumn, count = line.charCount;
  WORD pad = column > usable ? WORD(column - usable) : 0;
  // Between multiples of 16 a free cell is taken for granted: a count of 17 returns here, while 0,
  // 16 or 32 go on to reserve. This relies on line texts being reserved in steps of 16 characters.
  if (!pad && count % 16) return 0;
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(count) + pad + 1);
  if (!text) return -1;
  line.text = text;
  if (pad) {
    auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, text));
    // What lies past the usable length moves behind the pad. With count 5, usable length 4 and the
    // caret at column 7, the pad is 3: the character at 4 moves to 7, blanks fill 4 to 6, and the
    // count becomes 8.
    std::memmove(chars + column, chars + usable, (count - usable) * sizeof(WCHAR));
    std::fill(chars + usable, chars + column, u' ');
    TextHeapUnlock(ctx.heap, text);
    line.charCount = WORD(count + pad);
  }
  // Written back even without a pad, since reserving may have answered a different text handle.
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return pad;
}

// In view-only scrolling a view away from the caret is anchored at it again.
void AnchorViewAtCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow);
  // An offset from minus the view's bottom up to 0 means the caret line is still within the view,
  // so nothing needs anchoring.
  if (!(s->modeFlags & kModeViewOnlyScrolling) || (offset <= 0 && offset >= -LONGLONG(s->viewRect.bottom))) return;
  LineStep step;
  // Steps up from the caret line by the caret's y to find the line that belongs at the view's top.
  LineStepByDistance(ctx, -LONG(s->caretY), &step, FALSE);
  s->viewOnlyTopBlock = step.block, s->viewOnlyTopOffset = step.offset;
  s->viewOnlyTopLine = DWORD(LONG(s->caretLine) + step.lines);
  // Leaves the offset at exactly -caretY, the value for a view that stands at the caret. With an
  // offset of 500 and a caret y of 40 it adds -540, giving -40.
  AddViewOffset(s, -offset - s->caretY);
  s->topLinePart = WORD(std::max<LONG>(step.remainder, 0));
  UpdateVScrollBar(ctx.window, s);
  RepaintView(ctx.window, s, 0);
}

// How the caret format differs from the run before the caret: 0x1 face, 0x2 size, 0x4 the rest.
int FormatDifference(const EngineContext& ctx, const RunRecord& run) {
  EditState* s = ctx.state;
  if (!run.IsObject()) {
    int difference = ctx.document->fontTable->CompareEntries(run.Font(), s->caretFont);
    if (run.Style() != s->caretStyle || run.kind != s->caretRunKind || run.Colour() != s->caretColour)
      difference |= 0x4;
    return difference;
  }
  // An object run keeps its font in the object's head. If the head can't be locked, the caret font
  // is compared with itself, so face and size count as equal.
  auto* head = static_cast<const ObjectHead*>(TextHeapLock(ctx.heap, run.Object()));
  WORD font = head ? head->font : s->caretFont;
  if (head) TextHeapUnlock(ctx.heap, run.Object());
  // The 0x4 is set for every object run, so AccountCharacter starts a new run after an object
  // instead of lengthening the object's own.
  return ctx.document->fontTable->CompareEntries(font, s->caretFont) | 0x4;
}

// The runs account for the new character: the run before the caret grows, or one in the caret
// format starts; in overwrite mode the character it replaces leaves them.
int AccountCharacter(const EngineContext& ctx, CellPos pos, bool replaces) {
  EditState* s = ctx.state;
  WORD start = 0;
  CellPos at{};
  // Looks up the run of the character before the caret, so typing at a run boundary continues the
  // left run. At column 0 there is none, and the line's first run is taken.
  FindRunAtPosition(ctx.document, ctx.heap, pos, WORD(s->caretColumn ? s->caretColumn - 1 : 0), &start, &at);
  RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, at);
  int difference = FormatDifference(ctx, run);
  if (!difference) {
    ++run.length;
    WriteRun(ctx.document, ctx.heap, at, run);
    ReleaseLockCaches(ctx.document, ctx.heap);
    // The grown run already counts the new character, so the replaced one has moved one column on
    // in the runs. With the caret at 3, it is taken out at column 4.
    return !replaces || AdjustRunsAt(ctx, pos, WORD(s->caretColumn + 1), -1, TRUE);
  }
  // Here the replaced character leaves before the new run is added, so it is still found at the
  // caret column itself.
  if (replaces && !AdjustRunsAt(ctx, pos, s->caretColumn, -1, TRUE)) return 0;
  if (!ExtendRunForInsert(ctx, pos, 1)) return 0;
  LONG height = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, pos));
  // A run in another font can change the line's height, and the caret must then be made again at
  // the new size.
  if (height != s->caretHeight) {
    s->caretHeight = WORD(height);
    s->stateFlags |= kStateRecreateCaret;
  }
  // A change of both face and size is reported as a face change alone; the remaining format
  // differences are reported independently of either.
  if (difference & 0x1) NotifyParent(ctx.window, IWN_FONTFACE, s);
  else if (difference & 0x2) NotifyParent(ctx.window, IWN_FONTSIZE, s);
  if (difference & 0x4) NotifyParent(ctx.window, IWN_CHARFORMAT, s);
  return 1;
}

// Needs the free cell from MakeRoom and the runs already adjusted by AccountCharacter, because it
// moves the caret column past the character.
void StoreCharacter(const EngineContext& ctx, CellPos pos, WCHAR character) {
  EditState* s = ctx.state;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  WORD column = s->caretColumn, count = line.charCount;
  // In overwrite mode a caret on the last cell of the last line still shifts, so that the end mark
  // there is not overwritten. With count 5 and column 4 the mark moves to 5 and the count becomes
  // 6.
  bool shifts = Inserting(s) || (pos == kLastLine && column + 1 == count);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, line.text));
  if (shifts) {
    std::memmove(chars + column + 1, chars + column, (count - column) * sizeof(WCHAR));
    ++line.charCount;
  } else if (column >= count) {
    // Overwriting at the end of a line appends, so the line grows; overwriting inside it leaves
    // the count as it is.
    ++line.charCount;
  }
  chars[column] = character;
  TextHeapUnlock(ctx.heap, line.text);
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  s->caretColumn = WORD(column + 1);
}

LONG CharacterWidth(Document* d, EditState* s, WCHAR character) {
  // The width table is used for codes below 256; the -1 makes the caller measure the line instead.
  if (character >= 256) return -1;
  FontMetrics* metrics = d->fontTable->GetMetrics(s->caretFont);
  return metrics ? metrics->half[0].widths[character] : -1;
}

void AdvanceCaretX(const EngineContext& ctx, const LineRecord& line, WCHAR character) {
  EditState* s = ctx.state;
  LONG width = AdvancesByWidths(s, line) ? CharacterWidth(ctx.document, s, character) : -1;
  // The fallback measures up to the caret column, so this must run after StoreCharacter has
  // advanced that column.
  s->caretX = width >= 0 ? s->caretX + width : CaretColumnToX(ctx);
}

bool ReadControlRecord(HWND container, RtcControlRecord* out) {
  const RtcControlRecord* record = ControlRecordOf(container);
  if (!record) return false;
  std::memcpy(out, record, sizeof *out);
  return true;
}

// The newest typed character goes again: one step of partial undo, or without an undo list a
// Backspace of its own.
void TakeBackTypedChar(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!ctx.document->undoList) {
    DeleteCharBeforeCaret(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, 0);
    return;
  }
  // Remembers whether the flag was already set, so that the undo step leaves it as it was found.
  WORD kept = s->windowFlags & kWindowPartialUndo;
  s->windowFlags |= kWindowPartialUndo;
  ctx.document->undoList->Undo(0, nullptr);
  s->windowFlags = WORD((s->windowFlags & ~kWindowPartialUndo) | kept);
}

// A character typed ahead passes the character handler's tests before it goes in.
int InsertQueuedChar(const EngineContext& ctx, const MSG& message, int recordUndo) {
  WORD character = WORD(message.wParam);
  // A nonzero answer from the parent swallows the character. That counts as success, as do the
  // control characters dropped below, so the loop draining the queue goes on.
  if (NotifyParent(ctx.window, IWN_CHAR, ctx.state, LONG_PTR(message.wParam), message.lParam)) return 1;
  if (character < 32 || character == 127) return 1;
  if (!InsertTypedChar(ctx, character, recordUndo)) return 0;
  ApplyHostTextLimits(ctx);
  return 1;
}

// InsertTypedChar answers 0 for kFailed and 1 for kRepairLater, and goes on to repair layout and
// view for kRepairNow.
enum class Queue { kFailed, kRepairLater, kRepairNow };

// While a key-down waits, this window's characters typed ahead are taken out of the queue and
// inserted by nested calls; the repair then waits for a call that finds no key-down.
Queue TakeQueuedCharacters(const EngineContext& ctx, int recordUndo) {
  MSG message;
  // The key-down is only looked at, not removed. While it waits, more input is coming and a repair
  // now would soon be repeated; the call that finds no key-down does the repair once for the whole
  // burst.
  if (ctx.state->queuedNesting >= kQueuedNestingLimit ||
      !PeekMessageW(&message, ctx.window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
    return Queue::kRepairNow;
  // Not lowered when a nested call returns; RepairAfterTyping sets it back to 0. It therefore
  // counts calls since the last repair rather than the present depth.
  ++ctx.state->queuedNesting;
  while (PeekMessageW(&message, ctx.window, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    if (!InsertQueuedChar(ctx, message, recordUndo)) return Queue::kFailed;
  }
  return Queue::kRepairLater;
}

// The caret line lowered so that it shows at the view's bottom.
void LowerCaretLine(EditState* s, LONG height, bool* verticalBar) {
  // A line taller than the view is put at y 0, so that its top shows. In a view of 100 with a line
  // of 20, a caret y of 90 becomes 80 and the view offset grows by 10.
  SHORT y = SHORT(std::max<LONG>(ViewHeight(s) - height, 0));
  AddViewOffset(s, -(y - s->caretY));
  s->caretY = y;
  *verticalBar = true;
}

// Moves the origin for caret x and, with updates on, repaints and reports a moved origin.
void ShowCaretHorizontally(HWND w, EditState* s, LONG origin) {
  KeepCaretInViewHorizontally(s);
  if (!UpdatesOn(s)) return;
  RepaintView(w, s, 0);
  if (s->horizontalOrigin != origin) ReportHorizontalScroll(w, s, origin);
}

// The view after a typed character: the least repaint that shows it.
void ShowTypedCharacter(const EngineContext& ctx, LONG h0, const CaretSnapshot& before, bool* verticalBar) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  // h1 is the line's height now, h0 its height before the character. When they differ, the lines
  // below have moved and repainting this line alone is not enough.
  LONG h1 = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, pos)), bottom = ViewHeight(s), right = ViewWidth(s);
  auto repaintLine = [&] {
    ScrollAndRepaintRange(ctx, nullptr, pos.block, pos.offset, s->caretY, 0, s->caretLine, kRepaintLine);
  };
  if ((s->stateFlags & kStateMinimalEditor) && (s->transientFlags & kTransientEditorGrows)) {
    // A field editor that widens with its text follows the line instead of scrolling.
    repaintLine();
    FollowFieldEditorLine(ctx);
    return;
  }
  if (SHORT(s->caretX) < right) {
    KeepCaretInViewHorizontally(s);
    // A moved origin shifts every visible line sideways, so the whole view is repainted.
    if (s->horizontalOrigin != before.origin) {
      if (s->caretY + h1 > bottom) LowerCaretLine(s, h1, verticalBar);
      if (UpdatesOn(s)) RepaintView(ctx.window, s, 0), ReportHorizontalScroll(ctx.window, s, before.origin);
    } else if (s->caretY + h1 > bottom) {
      LowerCaretLine(s, h1, verticalBar);
      RepaintView(ctx.window, s, 0);
    } else if (h1 == h0) {
      repaintLine();
    } else {
      RepaintView(ctx.window, s, 0);
    }
  } else if (s->caretY + h1 > bottom) {
    // The line is lowered first, because the horizontal step after it does the repainting for both
    // moves.
    LowerCaretLine(s, h1, verticalBar);
    ShowCaretHorizontally(ctx.window, s, before.origin);
  } else if (h1 != h0) {
    ShowCaretHorizontally(ctx.window, s, before.origin);
  } else {
    repaintLine();
    LONG origin = s->horizontalOrigin;
    // Scrolls by the overshoot, then takes the origin's move off the caret's x, which is relative
    // to the view. With a right edge of 300 and x at 308, an origin moving from 0 to 8 brings x
    // back to 300.
    ScrollToCaret(ctx, nullptr, 0, kScrollRight, 0, s->caretX - right);
    s->caretX -= s->horizontalOrigin - origin;
    UpdateHScrollBar(ctx.window, s);
  }
}

// Re-wrap, pagination and view after one or more typed characters.
int RepairAfterTyping(const EngineContext& ctx, LONG h0, const CaretSnapshot& before) {
  EditState* s = ctx.state;
  s->queuedNesting = 0;
  bool verticalBar = false;
  // A changed wrap (nonzero) skips the pagination restart and the one-line repaint below; -1 means
  // the reformat failed.
  LONG changed = Wrapping(s) ? ReformatFromLine(ctx, 0) : 0;
  if (changed == -1) return 0;
  if (!changed) {
    RestartPaginationAtCaret(s);
    ShowTypedCharacter(ctx, h0, before, &verticalBar);
  }
  if (verticalBar || s->caretLine != before.line || s->lineCount != before.lineCount) UpdateVScrollBar(ctx.window, s);
  return 1;
}

}  // namespace

// Works on text that already holds the new character. Exceeding the plain text limit takes that
// character back; exceeding the RTF length limit just notifies the parent. A limit of 0 or less is
// not checked.
void ApplyHostTextLimits(const EngineContext& ctx) {
  if (!(ctx.state->windowFlags & kWindowHostLimitsText)) return;
  HWND container = GetParent(ctx.window);
  RtcControlRecord record;
  if (ReadControlRecord(container, &record) && record.plainTextLimit() > 0 &&
      SendMessageW(record.engineWindow, WM_GETTEXTLENGTH, 0, 0) > record.plainTextLimit())
    TakeBackTypedChar(ctx);
  // The record is read afresh, since messages and possibly an undo have run since the first copy,
  // and the RTF length is asked for after any character was taken back.
  if (ReadControlRecord(container, &record) && record.maxTextLength() > 0 &&
      SendMessageW(container, RTCM_GETRTFLENGTH, 0, 0) > record.maxTextLength())
    NotifyParent(ctx.window, IWN_TEXTLIMIT, ctx.state);
}

// Answers 1 because a refused edit is handled, not failed; 0 is kept for edits that could not be
// carried out.
int RefuseEdit() {
  MessageBeep(0);
  return 1;
}

// The order matters: refusal is tested before anything changes, a long line is broken before the
// caret line is read, and runs are accounted before the text is stored, since storing moves the
// caret column that the run step relies on.
int InsertTypedChar(const EngineContext& ctx, WORD character, int recordUndo) {
  EditState* s = ctx.state;
  // Taken before the selection goes, so that lines lost with it also count as a change when the
  // scroll bar is updated.
  CaretSnapshot before = Snapshot(s);
  if (RefusesTyping(s, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)))) return RefuseEdit();
  if (!ClearSelectionForTyping(ctx, recordUndo)) return 0;
  MarkModified(ctx.window, s);
  if (!BreakLongLine(ctx)) return 0;
  // Read after the break, which may have left the caret on a different line.
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  const LONG h0 = HeightOf(line);
  const WORD usable = UsableLength(pos, line);
  const bool replaces = !Inserting(s) && s->caretColumn < usable;
  LONG pad = MakeRoom(ctx, pos);
  if (pad < 0) return 0;
  AnchorViewAtCaret(ctx);
  // Recorded while the caret still stands where the character will go. The pad goes along because
  // those blanks belong to the same edit.
  if (RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoCharInsert>(ctx.document, WORD(pad));
  // Accounts the blanks from MakeRoom in the runs, starting where the text used to end: a caret at
  // 7 with a pad of 3 starts at column 4.
  if (pad && !AdjustRunsAt(ctx, pos, WORD(s->caretColumn - pad), SHORT(pad), FALSE)) return 0;
  if (!AccountCharacter(ctx, pos, replaces)) return 0;
  StoreCharacter(ctx, pos, character);
  AdvanceCaretX(ctx, ReadLineUnlocked(ctx.document, ctx.heap, pos), character);
  Queue queue = TakeQueuedCharacters(ctx, recordUndo);
  if (queue != Queue::kRepairNow) return queue == Queue::kRepairLater;
  return RepairAfterTyping(ctx, h0, before);
}

}  // namespace richpane

namespace richpane {

namespace {

// What a break hands back to InsertParagraphBreak: the two heights decide how far the caret moves
// down and whether both lines still fit, and fullRepaint rules out the partial repaint.
struct Split {
  LONG upperHeight, lowerHeight;
  bool fullRepaint;
};

// Line kinds of the two halves, by the kind of the line that was split.
void SplitLineKinds(LineRecord* upper, LineRecord* lower, bool* fullRepaint) {
  // Both halves arrive with the same kind, so a half that a case doesn't name keeps it: splitting
  // a 7 gives 7 and 0, splitting an 8 gives 0 and 8.
  switch (lower->lineKind) {
    case 5: upper->lineKind = 7, lower->lineKind = 8; break;
    case 7: lower->lineKind = 0; break;
    case 8: upper->lineKind = 0, *fullRepaint = true; break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6: lower->lineKind = 2; break;
    default: break;
  }
}

// The paragraph's attributes: the upper half takes the line's record, the lower half a copy (or
// none). Answers the copy.
TextHandle SplitAttributes(TextHeap* heap, LineRecord* upper, LineRecord* lower, int copyAttributes) {
  if (!(lower->flags & kLineHasAttributes)) return 0;
  upper->flags |= kLineHasAttributes;
  upper->paragraphAttributes = lower->paragraphAttributes;
  TextHandle copy = 0;
  // Without a copy, whether unwanted or failed, the lower half ends up with neither handle nor
  // flag, so the two keep agreeing and the record stays with the upper half.
  if (!copyAttributes || !DuplicateParagraphAttributes(heap, lower->paragraphAttributes, &copy)) copy = 0;
  lower->paragraphAttributes = copy;
  if (!copy) lower->flags &= ~kLineHasAttributes;
  return copy;
}

// The rest of the paragraph below the split, the lines that shared the line's record or had none,
// takes the lower half's copy.
void ShareCopyDown(Document* d, TextHeap* heap, CellPos pos, TextHandle copy) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  // Stops after the line that ends the paragraph, or at the last line of the document.
  while ((line.flags & kLineEndMask) != kLineParagraphEnd && !(pos == kLastLine)) {
    pos = line.Next();
    line = ReadLineUnlocked(d, heap, pos);
    if (!(line.flags & kLineHasAttributes) && line.paragraphAttributes) continue;
    line.paragraphAttributes = copy;
    line.flags |= kLineHasAttributes;
    WriteLine(d, heap, pos, line);
    ReleaseLockCaches(d, heap);
  }
}

// The caret line split at the caret into a new line above (the text before the caret) and the
// line itself, which keeps the rest and the caret. 0 when memory ran out.
int SplitCaretLine(const EngineContext& ctx, int copyAttributes, int paragraphEnd, Split* out) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord o = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  if (!(pos == kLastLine) && IsListLine(o) &&
      !(ReadLineUnlocked(ctx.document, ctx.heap, o.Next()).flags & kLineLaidOut)) {
    // Setting the caret again may change where its line is stored or what it holds, so position
    // and record are both read anew.
    SetCaretPosition(ctx, s->caretColumn, LONG(s->caretLine));
    out->fullRepaint = true;
    pos = CaretLine(s);
    o = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  }
  MarkModified(ctx.window, s);
  CellPos upperPos;
  // The new line becomes the upper half. The old line keeps its place in the store, its ending and
  // the text after the caret, so less has to be rewritten.
  if (!LinkLineBefore(ctx, pos, pos, &upperPos)) return 0;
  // Linking changed the line's own links; writing back the earlier copy would undo that.
  o = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  LineRecord n = ReadLineUnlocked(ctx.document, ctx.heap, upperPos);
  n.heightAbove = n.heightBelow = 0;
  n.paragraphAttributes = n.text = 0;
  n.charCount = 0;
  // The page and tag flags stay with the lower half, which keeps the original line's end. The
  // upper half gets its own ending, a paragraph end or a mere line end as the caller asks.
  n.flags = WORD((o.flags & ~(LINE_PAGEBREAK | 0x0040 | LINE_PAGEEND | LINE_TAGGED) & ~kLineEndMask) |
                 (paragraphEnd ? kLineParagraphEnd : kLineEndMask));
  n.level = o.level, n.lineKind = o.lineKind;
  // The list moves to the upper half, so that the two lines don't both hold it.
  n.extraList = o.extraList;
  o.extraList = 0;
  SplitLineKinds(&n, &o, &out->fullRepaint);
  TextHandle copy = SplitAttributes(ctx.heap, &n, &o, copyAttributes);
  WriteLine(ctx.document, ctx.heap, upperPos, n);
  WriteLine(ctx.document, ctx.heap, pos, o);
  ReleaseLockCaches(ctx.document, ctx.heap);
  ++s->lineCount;
  // A caret beyond the text splits at the text's end, and the last line's end mark stays in the
  // lower half.
  WORD c = std::min(s->caretColumn, UsableLength(pos, o));
  if (c == 0) {
    // Even an empty line holds one run, in the caret format, from which its height is then
    // measured.
    if (!ExtendRunForInsert(ctx, upperPos, 0)) return 0;
    AddDocumentHeight(s, MeasureLineHeight(ctx, upperPos, FALSE));
  } else {
    if (!MoveLineText(ctx, upperPos, pos, 0, c)) return 0;
    // Moving the whole text up can leave the lower half without runs; it gets an empty one for the
    // same reason.
    if (!ReadLineUnlocked(ctx.document, ctx.heap, pos).firstRunOffset && !ExtendRunForInsert(ctx, pos, 0)) return 0;
  }
  LONG height = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, pos));
  if (height != s->caretHeight) s->caretHeight = WORD(height), s->stateFlags |= kStateRecreateCaret;
  s->caretColumn = 0;
  s->horizontalOrigin = 0;
  s->caretX = CaretColumnToX(ctx);
  if (copy && (ReadLineUnlocked(ctx.document, ctx.heap, pos).flags & kLineEndMask) != kLineParagraphEnd)
    ShareCopyDown(ctx.document, ctx.heap, pos, copy);
  out->upperHeight = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, upperPos));
  out->lowerHeight = height;
  return 1;
}

// Overwrite mode: Return only takes the caret to the start of the next line.
void CaretToNextLine(const EngineContext& ctx, Split* out) {
  EditState* s = ctx.state;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s));
  MarkModified(ctx.window, s);
  // Leaving a line that closes a page puts the caret on the next page.
  if (line.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) ++s->caretPage;
  out->upperHeight = HeightOf(line);
  // The caller comes here only when the caret is not on the last line, so a next line exists. The
  // caret's line number is raised in InsertParagraphBreak, for this path and the split alike.
  CellPos next = line.Next();
  s->caretLineBlock = next.block, s->caretLineOffset = next.offset;
  s->caretColumn = 0;
  s->horizontalOrigin = 0;
  s->caretX = CaretColumnToX(ctx);
  out->lowerHeight = HeightOf(ReadLineUnlocked(ctx.document, ctx.heap, next));
}

}  // namespace

int InsertParagraphBreak(const EngineContext& ctx, int updateView, int copyAttributes, int recordUndo,
                         int paragraphEnd) {
  EditState* s = ctx.state;
  const DWORD lineCount = s->lineCount, caretLine = s->caretLine;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  // A refusal answers 1 like a success. A caller that must know, as SplitAtCaret does, compares
  // lineCount before and after.
  if (ProtectedForTyping(s, line)) return RefuseEdit();
  if (s->caretRunKind >= kRunLineDrawing) s->caretRunKind = kRunText;
  const LONG h0 = HeightOf(line), origin = s->horizontalOrigin;
  // On the last line there is no next line to go to, so even overwrite mode splits there.
  const bool splits = Inserting(s) || pos == kLastLine;
  Split split{0, 0, false};
  if (!splits) {
    CaretToNextLine(ctx, &split);
  } else {
    if (!SplitCaretLine(ctx, copyAttributes, paragraphEnd, &split)) return 0;
    CellPos upper = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)).Previous();
    if (updateView)
      ScrollAndRepaintRange(ctx, nullptr, upper.block, upper.offset, s->caretY, 0, caretLine, kRepaintLine);
  }
  ++s->caretLine;
  if ((s->stateFlags & kStateMinimalEditor) && (s->modeFlags & kModeMultiLineField)) {
    // A multi-line in-place field editor grows by the line just made.
    const SHORT y = s->caretY;
    // The caret's y is moved just for this call and then put back, because the fit test below
    // counts from the old y.
    s->caretY = SHORT(y + split.upperHeight);
    FollowFieldEditor(ctx);
    s->caretY = y;
  }
  // Both halves must fit from the old y. With y 60, heights of 20 and a view of 100 the sum is
  // exactly 100 and the caret moves to 80; from y 61 it stays, and the view scrolls up instead.
  bool below = s->caretY + split.upperHeight + split.lowerHeight > ViewHeight(s);
  if (!below) {
    s->caretY = SHORT(s->caretY + split.upperHeight);
    AddViewOffset(s, -split.upperHeight);
  }
  if (splits && RecordsUndo(ctx.document, s, recordUndo)) AddUndoRecord<CUndoLineInsert>(ctx.document);
  if (updateView && (below || splits)) {
    LONG changed = Wrapping(s) ? ReformatFromLine(ctx, 0) : 0;
    if (changed == -1) return 0;
    if (!changed) {
      KeepCaretInViewHorizontally(s);
      RestartPaginationAtCaret(s);
      // The partial repaint holds only if the upper line kept its height, the origin did not move
      // and no line kind asked for more; otherwise lines outside its range would show stale
      // content.
      if (s->horizontalOrigin == origin && split.upperHeight == h0 && !split.fullRepaint)
        ScrollAndRepaintRange(ctx, nullptr, s->caretLineBlock, s->caretLineOffset, s->caretY, 0, s->caretLine,
                              below ? kRepaintScrollUp : kRepaintAboveCaret);
      else RepaintView(ctx.window, s, 0);
    }
  }
  if (UpdatesOn(s)) {
    if (s->caretLine != caretLine || s->lineCount != lineCount) UpdateVScrollBar(ctx.window, s);
    if (s->horizontalOrigin != origin) ReportHorizontalScroll(ctx.window, s, origin);
  }
  return 1;
}

int InsertParagraphBefore(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  const BYTE level = line.level, kind = line.lineKind;
  // Refused only when the line above is protected too. An unprotected line above, or the
  // document's start, leaves room for a new paragraph before a protected line.
  if (ProtectedForTyping(s, line) && s->caretLine > 0 &&
      ProtectedForTyping(s, ReadLineUnlocked(ctx.document, ctx.heap, line.Previous())))
    return RefuseEdit();
  if (RecordsUndo(ctx.document, s, 1)) AddUndoRecord<CUndoLineInsertBefore>(ctx.document);
  DropSelection(s, ctx.selection);
  MarkModified(ctx.window, s);
  WORD flags = WORD((line.flags & (kLineAlignment | kLineSpacing | kLineParagraphEnd)) | kLineLaidOut);
  TextHandle attributes = 0;
  // If the copy fails, the new line goes in without a paragraph record and without the flag.
  if (line.paragraphAttributes && DuplicateParagraphAttributes(ctx.heap, line.paragraphAttributes, &attributes))
    flags |= kLineHasAttributes;
  // pos goes in as the caret line's position and is used from here on as the new line's.
  if (!InsertEmptyLine(ctx, &pos, attributes, flags)) return 0;
  LineRecord fresh = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  // For kinds 1 and 6 the new line belongs one level up: level 3 gives kind 2 at level 2, level 0
  // gives kind 0 at level 0. Other nonzero kinds keep their level.
  if (kind == 1 || kind == 6) {
    fresh.lineKind = level >= 1 ? 2 : 0;
    fresh.level = level >= 1 ? BYTE(level - 1) : 0;
  } else if (kind != 0) {
    fresh.level = level;
    fresh.lineKind = kind == 8 ? 0 : 2;
  }
  WriteLine(ctx.document, ctx.heap, pos, fresh);
  ReleaseLockCaches(ctx.document, ctx.heap);
  AddDocumentHeight(s, MeasureLineHeight(ctx, pos, FALSE));
  s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset;
  {
    LockedLine locked(ctx, pos, ctx.metrics);
    // Places the caret at the column nearest its old x, then snaps x to that column. The inner
    // scope lets the line lock go before the caret format is updated.
    ColumnHit hit = ColumnAtX(locked.at(), pos, s->caretX, FALSE);
    s->caretColumn = hit.column;
    s->caretX = hit.columnX;
  }
  UpdateCaretFormat(ctx, s->caretLine, pos.block, pos.offset, 1, 0);
  if (UpdatesOn(s)) {
    RepaintView(ctx.window, s, 0);
    UpdateVScrollBar(ctx.window, s);
  }
  return 1;
}

// Adds one blank whose run has the given kind, so that the run and not the character says what it
// stands for. Caret x, undo and repainting are left to the caller.
int InsertBlankAtCaret(const EngineContext& ctx, WORD runKind, BOOL markModified) {
  EditState* s = ctx.state;
  if (markModified) MarkModified(ctx.window, s);
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(line.charCount) + 1);
  if (!text) return 0;
  // A caret beyond the text is drawn back to its end instead of padding: at column 9 in a line of
  // 5, the blank goes in at 5 and the caret ends at 6.
  WORD column = std::min(s->caretColumn, line.charCount);
  auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, text));
  std::memmove(chars + column + 1, chars + column, (line.charCount - column) * sizeof(WCHAR));
  chars[column] = u' ';
  TextHeapUnlock(ctx.heap, text);
  line.text = text;
  ++line.charCount;
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // Must be set before the run is added, because the run takes its kind from the caret format; the
  // caret column moves on only after that.
  s->caretRunKind = runKind;
  if (!ExtendRunForInsert(ctx, pos, 1)) return 0;
  s->caretColumn = WORD(column + 1);
  return 1;
}

}  // namespace richpane
