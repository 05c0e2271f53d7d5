#include "engine_steps.h"

#include "cells.h"
#include "layout/downward.h"
#include "undo_records.h"

#include <set>

namespace richpane {

namespace {

std::set<const Document*>& Borrowers() {
  static std::set<const Document*> documents;
  return documents;
}

}  // namespace

void RestartPagination(Document* document, EditState* state) {
  LineRecord last = ReadLine(document, state->heap, kLastLine);
  ReleaseLockCaches(document, state->heap);
  PaginationState& p = state->pagination;
  p.restartBlock = last.nextBlock;
  p.restartOffset = last.nextOffset;
  p.restartLine = 0;
  p.page = 0;
  p.lastLineToRepaint = -1;
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
}

void RestartPaginationAtCaret(EditState* state) {
  PaginationState& p = state->pagination;
  // A restart point at the document's last line has paginated everything, whatever its number
  // says after lines were added before it.
  const bool atEnd = CellPos{p.restartBlock, p.restartOffset} == kLastLine;
  if (state->caretLine > p.restartLine && !(p.flags & kPaginationComplete) && !atEnd) return;
  p.restartBlock = state->caretLineBlock;
  p.restartOffset = state->caretLineOffset;
  p.restartLine = state->caretLine;
  p.page = state->caretPage;
  p.lastLineToRepaint = -1;
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
}

void RecordTabInsert(Document* document, WORD blanks) { AddUndoRecord<CUndoTabInsert>(document, blanks); }

void BorrowFieldTable(HWND, Document* document, EditState* state, HGLOBAL table, WORD size) {
  bool borrowed = Borrowers().count(document);
  if (document->fieldTable && document->fieldTable != table && !borrowed) GlobalFree(document->fieldTable);
  document->fieldTable = table;
  state->fieldTableSize = size;
  Borrowers().insert(document);
}

bool ReturnBorrowedFieldTable(Document* document) {
  if (!Borrowers().erase(document)) return false;
  document->fieldTable = nullptr;
  return true;
}

}  // namespace richpane
