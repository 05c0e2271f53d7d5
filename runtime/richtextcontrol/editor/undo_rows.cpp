/*
 * Answers the undo messages by passing them to the document's undo list, which holds the records.
 */
#include "undo_rows.h"

#include "downward.h"
#include "edit_steps.h"
#include "layout/caret.h"
#include "undo_list.h"

namespace richpane {

// If either step before the undo fails, nothing is taken back and the answer is 0.
LRESULT UndoSteps(const EngineCall& c) {
  EditState* s = c.state;
  if (!CommitFieldEdit(c, Wrapping(s))) return 0;
  if (!LeaveProtectedField(c)) return 0;
  return c.document->undoList->Undo(LONG(WORD(c.wParam)), nullptr);
}

LRESULT CanUndo(const EngineCall& c) { return !c.state->previewWindow && c.document->undoList->Newest(); }

LRESULT GetUndoKind(const EngineCall& c) {
  // Read as signed 16 bits: 65535 becomes -1, which finds no record and answers -1.
  SHORT index = SHORT(c.wParam);
  CUndoItem* record = index >= 0 ? c.document->undoList->At(index) : nullptr;
  return record ? record->GetKind() : -1;
}

LRESULT GetUndoDepth(const EngineCall& c) { return c.document->undoList->Depth(); }

LRESULT SetUndoDepth(const EngineCall& c) {
  c.document->undoList->SetDepth(LONG(WORD(c.wParam)));
  return 0;
}

LRESULT ClearUndo(const EngineCall& c) {
  if (c.document && c.document->undoList) c.document->undoList->Clear();
  return 0;
}

}  // namespace richpane
