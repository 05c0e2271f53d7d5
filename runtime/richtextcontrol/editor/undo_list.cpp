/*
 * Keeps the steps a document can take back as a newest-first list bounded by a depth. Add lets a
 * record capture the caret state and link itself in, then trims the oldest; Undo runs the newest
 * record and drops it once it is spent. While Undo runs, busy makes Add discard what it is given,
 * so edits made by a record do not become new steps. Line splits and joins move the positions in
 * the newest record and drop the older ones.
 */
#include "undo_list.h"

#include "downward.h"
#include "layout/view.h"

namespace richpane {

namespace {
constexpr LONG kUndoNodesPerBlock = 10;
}  // namespace

EditState* CUndoItem::Record(CUndoList* list) {
  EditState* state = list->State();
  line = LONG(state->caretLine);
  column = state->caretColumn;
  viewY = state->caretY;
  font = state->caretFont;
  style = state->caretStyle;
  colour = state->caretColour;
  spacing = state->caretSpacing;
  alignment = state->caretAlignment;
  list->Link(this);
  return state;
}

BOOL CUndoItem::Merge(CUndoList*, CUndoItem*) { return 0; }
void FollowLineInsert(RecordedPosition at, const LineChange& change, LONG n, bool countInserted) {
  if (countInserted && (change.flags & kLineChangeInserted) && change.line < at.line) ++at.line;
  if (at.line == change.line && at.column > change.column) {
    ++at.line;
    at.column = WORD(at.column - change.column);
  } else if (at.line == change.line + 1) {
    at.column = WORD(at.column + n);
  }
}

void FollowLineRemove(RecordedPosition at, LONG l, LONG a, LONG b, LONG c, BOOL wholeLine) {
  if (wholeLine) {
    if (at.line == l) at.column = WORD(at.column + (b - c));
    if (l > 0 && at.line >= l) --at.line;
  } else if (at.line == l) {
    if (at.column >= a + c) {
      at.column = WORD(at.column - a);
    } else {
      --at.line;
      at.column = WORD(at.column + b - c);
    }
  }
}

void CUndoItem::AdjustForLineInsert(const LineChange& change, LONG count) {
  FollowLineInsert({line, column}, change, count, true);
}

void CUndoItem::AdjustForLineRemove(LONG l, LONG a, LONG b, LONG c, BOOL wholeLine) {
  FollowLineRemove({line, column}, l, a, b, c, wholeLine);
}
BOOL CUndoItem::IsSpent() { return undone; }

CUndoList::CUndoList(const EngineContext& ctx)
    : FObList(kUndoNodesPerBlock), context{ctx.document, ctx.state, ctx.heap, ctx.selection, ctx.window} {}

void CUndoList::Destroy(unsigned flags) {
  Clear();
  this->~CUndoList();
  if (flags & 1) GlobalOperatorDelete(this);
}

void CUndoList::Link(CUndoItem* record) {
  if (!AddHead(record)) record->Destroy(1);
}

void CUndoList::Add(CUndoItem* record) {
  if (!record) return;
  if (busy) {
    record->Destroy(1);
    return;
  }
  // This call may destroy the record, through a failed Link or a merge, so it must not be used
  // afterwards.
  record->Record(this);
  TrimTo(depth_);
}

BOOL CUndoList::Undo(LONG n, const PageMetricsRecord* metrics) {
  CUndoItem* record = Newest();
  if (!record) return 0;
  busy = 1;
  EditState* state = context.state;
  state->stateFlags = WORD((state->stateFlags & ~kStateUpdates) | kStateDeferred);
  state->savedHorizontalOrigin = state->horizontalOrigin;
  BOOL result = 0;
  for (;;) {
    result =
        record->Undo(EngineContext{context.window, context.document, state, context.heap, context.selection}, metrics);
    if (record->IsSpent()) {
      RemoveHead();
      record->Destroy(1);
    }
    // An n of 2 allows three passes. A record that succeeded but is not spent is still the newest
    // and runs again.
    if (!result || n-- == 0 || !(record = Newest())) break;
  }
  RefreshAfterEdit(EngineContext{context.window, context.document, state, context.heap}, 1);
  busy = 0;
  return result;
}

CUndoItem* CUndoList::Newest() const { return static_cast<CUndoItem*>(Head()); }

void CUndoList::TrimTo(LONG count) {
  while (Count() > count) static_cast<CUndoItem*>(RemoveTail())->Destroy(1);
}

void CUndoList::Clear() {
  TrimTo(0);
  RemoveAll();
}

void CUndoList::SetDepth(LONG depth) {
  // The depth is narrowed to SHORT before the test, so 0 and 40000 (which becomes -25536) both
  // give 1.
  depth_ = SHORT(depth) < 1 ? 1 : SHORT(depth);
  TrimTo(depth_);
}

void CUndoList::TrimToOne() { TrimTo(1); }

void AdjustUndoForLineInsert(Document* document, LONG line, LONG column, WORD flags, LONG moved) {
  CUndoItem* newest = document->undoList ? document->undoList->Newest() : nullptr;
  if (!newest) return;
  newest->AdjustForLineInsert(LineChange{line, WORD(column), flags}, moved);
  // Only the newest record has followed the split; the older ones still hold positions from before
  // it.
  document->undoList->TrimToOne();
}

void AdjustUndoForLineRemove(Document* document, LONG line, LONG count, LONG upperLength, BOOL removed) {
  CUndoItem* newest = document->undoList ? document->undoList->Newest() : nullptr;
  if (!newest) return;
  newest->AdjustForLineRemove(line, count, upperLength, 0, removed);
  document->undoList->TrimToOne();
}

}  // namespace richpane
