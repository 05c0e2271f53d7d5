#include "undo_list.h"

#include "downward.h"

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
void CUndoItem::AdjustForLineInsert(LONG, LONG) {}
void CUndoItem::AdjustForLineRemove(LONG, LONG, LONG, LONG, BOOL) {}
BOOL CUndoItem::IsSpent() { return 1; }

CUndoList::CUndoList(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection)
    : FObList(kUndoNodesPerBlock), context{document, state, heap, selection, window} {}

void CUndoList::Destroy(unsigned flags) {
  Clear();
  this->~CUndoList();
  if (flags & 1) GlobalOperatorDelete(this);
}

void CUndoList::Link(CUndoItem* record) {
  if (!AddHead(record)) record->Destroy(1);
}

void CUndoList::Add(CUndoItem* record) {
  if (busy) {
    record->Destroy(1);
    return;
  }
  record->Record(this);
  TrimTo(depth_);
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
  depth_ = SHORT(depth) < 1 ? 1 : SHORT(depth);
  TrimTo(depth_);
}

void CUndoList::TrimToOne() { TrimTo(1); }

void AdjustUndoForLineInsert(Document* document, LONG line, LONG column) {
  CUndoItem* newest = document->undoList ? document->undoList->Newest() : nullptr;
  if (!newest) return;
  newest->AdjustForLineInsert(line, column);
  document->undoList->TrimToOne();
}

void AdjustUndoForLineRemove(Document* document, LONG line, LONG count, LONG upperLength, BOOL removed, BOOL forced) {
  CUndoItem* newest = document->undoList ? document->undoList->Newest() : nullptr;
  if (!newest) return;
  newest->AdjustForLineRemove(line, count, upperLength, removed, forced);
  document->undoList->TrimToOne();
}

}  // namespace richpane
