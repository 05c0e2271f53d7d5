/*
 * Takes back single edits by running the opposite edit through the editor's own functions: typed
 * characters and line breaks are deleted, deleted characters, breaks, pictures and blocks are
 * inserted again. The usual path places the caret at the recorded position, edits there and puts
 * back the recorded caret format. A step that fails returns 0. Records that hold handles own them
 * until Destroy frees them or the document takes them over.
 */
#include "undo_records.h"

#include "caret_format.h"
#include "cells.h"
#include "editing.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/line_breaking.h"
#include "picture_insert.h"
#include "native_fragment.h"
#include "runs.h"
#include "tab_commands.h"
#include "text_heap.h"

namespace richpane {

namespace {

const PageMetrics* Metrics(const PageMetricsRecord* metrics) { return metrics ? &metrics->metrics : nullptr; }

// The column comes before the line here, as in SetCaretPosition, whereas RecordedPosition lists
// the line first.
BOOL PlaceCaret(const EngineContext& ctx, const PageMetricsRecord* metrics, WORD column, LONG line) {
  return SetCaretPosition(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection, Metrics(metrics)},
                          column, line);
}

// The format the record was made with, and its view y.
void RestoreFormat(const CUndoItem& record, EditState* state) {
  // Spacing and alignment are recorded as well, but they are left as they stand in the edit state.
  state->caretFont = record.font;
  state->caretStyle = record.style;
  state->caretColour = record.colour;
  state->caretY = record.viewY;
}

// Puts a removed character back before the caret's place and leaves the caret before it.
BOOL Reinsert(const EngineContext& ctx, const PageMetricsRecord* metrics, WCHAR character) {
  EditState* state = ctx.state;
  BOOL done =
      character == 9
          ? InsertTabCharacter(
                EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)}, 0, 0)
          : InsertTypedChar(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                            character, 0);
  if (!done) return 0;
  // The test keeps a caret at column 0 from being moved below it; caretX is derived from the
  // column and has to be computed again after the step back.
  if (state->caretColumn) --state->caretColumn;
  state->caretX = CaretColumnToX(ctx);
  return 1;
}

// The format of the run at the caret column: a text run's own, or the one in an object's record.
void TakeFormatAtCaret(const EngineContext& ctx) {
  EditState* state = ctx.state;
  CellPos line{state->caretLineBlock, state->caretLineOffset};
  WORD start = 0;
  CellPos at{};
  // When no run is found, the edit state keeps the format it had.
  if (!FindRunAtPosition(ctx.document, ctx.heap, line, state->caretColumn, &start, &at)) return;
  RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, at);
  if (!run.IsObject()) {
    state->caretStyle = run.Style(), state->caretColour = run.Colour(), state->caretFont = run.Font();
    return;
  }
  auto* head = static_cast<const ObjectHead*>(TextHeapLock(ctx.heap, run.Object()));
  // A failed lock leaves the format unchanged and needs no unlock; after a successful one the
  // three values are copied out before the record is unlocked.
  if (!head) return;
  state->caretStyle = head->style, state->caretColour = head->colour, state->caretFont = head->font;
  TextHeapUnlock(ctx.heap, run.Object());
}

}  // namespace

EditState* CUndoCharInsert::Record(CUndoList* list) {
  CUndoItem* newest = list->Newest();
  // A typed character joins the newest record if that one accepts it. A character that needed
  // padding blanks gets its own record, since blankCount describes the blanks before the first
  // character of a run. After a merge this object is destroyed, so the state is returned through
  // the list.
  if (newest && !blankCount && newest->Merge(list, this)) {
    Destroy(1);
    return list->State();
  }
  return CUndoItem::Record(list);
}

// Only a new typed character offers itself (a tab records without asking).
BOOL CUndoCharInsert::Merge(CUndoList* list, CUndoItem*) {
  const EditState* state = list->State();
  // The run must continue without a gap: a record at column 5 with count 3 accepts a character
  // only when the caret is at column 8 of the same line, and then counts 4. Moving the caret
  // elsewhere therefore starts a new step.
  if (LONG(state->caretLine) != line || state->caretColumn != column + count) return 0;
  ++count;
  return 1;
}

int CUndoCharInsert::GetKind() { return kUndoCharInsert; }

// Takes back the whole run at once, or one character per call when kWindowPartialUndo is set. With
// column 5, blankCount 2 and count 3, the full undo deletes five characters from column 3. The
// partial one deletes column 7, then 6, and with the last character three from column 3, so the
// padding goes too.
BOOL CUndoCharInsert::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  state->caretY = viewY;
  bool partial = state->windowFlags & kWindowPartialUndo;
  // The newest typed character, and with the last one the blanks padded before the first.
  WORD start = partial ? WORD(column + count - 1) : WORD(column - blankCount);
  WORD n = partial ? WORD(count == 1 ? 1 + blankCount : 1) : WORD(count + blankCount);
  if (partial && count == 1) start = WORD(column - blankCount);
  if (!PlaceCaret(ctx, metrics, start, line)) return 0;
  for (WORD i = 0; i < n; ++i) {
    // The caret stays at the start column, and each deletion brings the next character to it.
    if (!DeleteCharAtCaret(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                           0))
      return 0;
  }
  // The count drops only after all deletions succeeded. A partial undo that leaves it above 0
  // keeps the record on the list for the next step.
  count = partial ? WORD(count - 1) : 0;
  return 1;
}

// The remaining count decides here, not the undone flag, which this class's Undo does not set.
BOOL CUndoCharInsert::IsSpent() { return count == 0; }

// Going straight to the base skips the merge attempt, so a tab is linked in as a step of its own.
EditState* CUndoTabInsert::Record(CUndoList* list) { return CUndoItem::Record(list); }
// Refusing here makes a character typed after the tab start a new record.
BOOL CUndoTabInsert::Merge(CUndoList*, CUndoItem*) { return 0; }

int CUndoLineInsert::GetKind() { return kUndoLineInsert; }

BOOL CUndoLineInsert::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  state->caretY = viewY;
  if (!PlaceCaret(ctx, metrics, column, line)) return 0;
  undone = DeleteCharBeforeCaret(
      EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)}, 0);
  // The format is put back whether or not the deletion succeeded; the result depends on the
  // deletion alone.
  RestoreFormat(*this, state);
  return undone;
}

BOOL CUndoLineInsertBefore::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  state->caretY = viewY;
  // The character to delete sits at the start of the recorded line, so the caret goes to column 0
  // first and returns to the recorded column after the deletion.
  if (!PlaceCaret(ctx, metrics, 0, line)) return 0;
  if (!DeleteCharAtCaret(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)}, 0))
    return 0;
  if (!PlaceCaret(ctx, metrics, column, line)) return 0;
  RestoreFormat(*this, state);
  return undone = 1;
}

EditState* CUndoCharDelete::Record(CUndoList* list) {
  Document* document = list->context.document;
  // This must come before the base Record, which copies the caret format from the edit state: the
  // record then holds the format of the character at the caret, not the one set for typing.
  TakeFormatAtCaret(EngineContext{nullptr, document, list->State(), list->context.heap});
  return CUndoItem::Record(list);
}

int CUndoCharDelete::GetKind() { return kUndoCharDelete; }

BOOL CUndoCharDelete::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  if (!PlaceCaret(ctx, metrics, column, line)) return 0;
  RestoreFormat(*this, ctx.state);
  return undone = Reinsert(ctx, metrics, character);
}

int CUndoBackSpace::GetKind() { return kUndoBackSpace; }

BOOL CUndoBackSpace::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  // The recorded column lies behind the erased character: recorded at 6, it goes back in at column
  // 5. The column must be at least 1, since 0 would wrap to 65535.
  if (!PlaceCaret(ctx, metrics, WORD(column - 1), line)) return 0;
  RestoreFormat(*this, ctx.state);
  return undone = Reinsert(ctx, metrics, character);
}

int CUndoLineDelete::GetKind() { return kUndoLineDelete; }

BOOL CUndoLineDelete::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  ctx.state->caretY = viewY;
  // With before set, the break goes into the line above the recorded one.
  if (!PlaceCaret(ctx, metrics, column, before ? line - 1 : line)) return 0;
  if (!InsertParagraphBreak(
          EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection, Metrics(metrics)}, 0, 1, 0, 1))
    return 0;
  // Padded blanks are dropped only when before is not set.
  return undone = before || DropPaddedBlanks(ctx, metrics);
}

// The blanks the join padded the line with end it again; the caret stays where it was recorded.
BOOL CUndoLineDelete::DropPaddedBlanks(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  // With column 12 and blankCount 4, the caret goes to column 8 and four deletions there remove
  // columns 8 to 11. A blankCount of 0 deletes nothing.
  if (!PlaceCaret(ctx, metrics, WORD(column - blankCount), line)) return 0;
  for (WORD i = 0; i < blankCount; ++i) {
    if (!DeleteCharAtCaret(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                           0))
      return 0;
  }
  if (!PlaceCaret(ctx, metrics, column, line)) return 0;
  state->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                    state->caretLine, state->caretLineBlock, state->caretLineOffset, 1, 0);
  return 1;
}

// Frees the picture handles the record still holds; the metafile needs DeleteMetaFile, while the
// bitmap is a global memory block.
void CUndoBitmapDelete::Destroy(unsigned flags) {
  if (object.Metafile()) DeleteMetaFile(object.Metafile());
  if (object.Dib()) GlobalFree(object.Dib());
  this->~CUndoBitmapDelete();
  if (flags & 1) GlobalOperatorDelete(this);
}

int CUndoBitmapDelete::GetKind() { return kUndoBitmapDelete; }

// Putting a picture back needs the picture insertion; until it exists the record stays.
BOOL CUndoBitmapDelete::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  if (!PlaceCaret(ctx, metrics, column, line)) return 0;
  RestoreFormat(*this, state);
  // Put back behind a Backspace the caret stands after the picture again.
  if (!InsertPictureRecord(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                           &object, BOOL(beforeCaret)))
    return 0;
  // Clearing both handles keeps Destroy from freeing what the document now uses.
  object.metafile = object.dib = 0;  // the document's now
  state->caretX = CaretColumnToX(ctx);
  return 1;
}

// The two ends are kept in the selection's order, so A may lie after B in the text.
CUndoBlockItem::CUndoBlockItem(const Selection* selection)
    : columnA(selection->firstColumn),
      lineA(LONG(selection->firstLine)),
      columnB(selection->secondColumn),
      lineB(LONG(selection->secondLine)),
      segments(selection->segments) {}

void CUndoBlockItem::AdjustForLineInsert(const LineChange& change, LONG count) {
  CUndoItem::AdjustForLineInsert(change, count);
  // The block's ends pass false where the recorded caret passes true, so the inserted-line flag
  // does not move them down.
  FollowLineInsert({lineA, columnA}, change, count, false);
  FollowLineInsert({lineB, columnB}, change, count, false);
}

void CUndoBlockItem::AdjustForLineRemove(LONG l, LONG a, LONG b, LONG c, BOOL wholeLine) {
  CUndoItem::AdjustForLineRemove(l, a, b, c, wholeLine);
  FollowLineRemove({lineA, columnA}, l, a, b, c, wholeLine);
  FollowLineRemove({lineB, columnB}, l, a, b, c, wholeLine);
}

void CUndoBlockItem::RestoreSelection(Selection* selection) const {
  selection->firstColumn = columnA, selection->firstLine = DWORD(lineA);
  selection->secondColumn = columnB, selection->secondLine = DWORD(lineB);
  selection->segments = nullptr;
}

// With copy set the record owns duplicates and the caller keeps its handles. Otherwise it takes
// over the handles passed in, and the caller must not free them, because Destroy does.
CUndoBlockClear::CUndoBlockClear(HGLOBAL fragment, HGLOBAL text, const Selection* selection, LONG columnBlockFlag,
                                 BOOL copy)
    : CUndoBlockItem(selection), columnBlock(columnBlockFlag) {
  fragmentBlock = copy ? DuplicateGlobalBlock(fragment) : fragment;
  textBlock = copy ? DuplicateGlobalBlock(text) : text;
}

void CUndoBlockClear::Destroy(unsigned flags) {
  if (fragmentBlock) GlobalFree(fragmentBlock);
  if (textBlock) GlobalFree(textBlock);
  this->CUndoBlockClear::~CUndoBlockClear();
  if (flags & 1) GlobalOperatorDelete(this);
}

int CUndoBlockClear::GetKind() { return kUndoBlockClear; }

// The saved pair goes back in at the block's earlier end, neither deleting nor recording; the
// block is selected again.
BOOL CUndoBlockClear::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  if (!fragmentBlock || !textBlock) return 0;
  bool aFirst = lineA < lineB || (lineA == lineB && columnA <= columnB);
  if (!PlaceCaret(ctx, metrics, aFirst ? columnA : columnB, aFirst ? lineA : lineB)) return 0;
  // The text block comes before the fragment block here, the reverse of the constructor's order.
  // Any result other than 1 counts as failure.
  if (InsertNativeFragment(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)},
                           textBlock, fragmentBlock, 0, 0) != 1)
    return 0;
  // The caret goes to end B even if the text went in there.
  if (!PlaceCaret(ctx, metrics, columnB, lineB)) return 0;
  RestoreSelection(ctx.selection);
  state->stateFlags |= kStateSelection;
  if (columnBlock) state->stateFlags |= kStateColumnBlock;
  RestoreFormat(*this, state);
  return undone = 1;
}

int CUndoBlockCut::GetKind() { return kUndoBlockCut; }

int CUndoBlockPaste::GetKind() { return kUndoBlockPaste; }

BOOL CUndoBlockPaste::Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  if (!PlaceCaret(ctx, metrics, columnB, lineB)) return 0;
  // The pasted range reaches DeleteSelection through the selection and the state flags, so both
  // are set before the call.
  RestoreSelection(ctx.selection);
  state->stateFlags |= kStateSelection | kStateColumnBlock;
  int refused = 0;
  // Success takes both a nonzero result and refused still at 0.
  if (!DeleteSelection(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, Metrics(metrics)}, 1, 0,
                       &refused) ||
      refused)
    return 0;
  RestoreFormat(*this, state);
  return undone = 1;
}

}  // namespace richpane
