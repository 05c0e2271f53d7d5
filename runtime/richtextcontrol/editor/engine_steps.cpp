/*
 * Keeps one process-wide set of the documents whose field table belongs to another editor, so that
 * releasing a store drops such a handle and does not free it.
 */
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

void RecordTabInsert(Document* document, WORD blanks) { AddUndoRecord<CUndoTabInsert>(document, blanks); }

void BorrowFieldTable(const EngineContext& ctx, HGLOBAL table, WORD size) {
  bool borrowed = Borrowers().count(ctx.document);
  // Receiving the same handle again, or replacing a borrowed one, frees nothing.
  if (ctx.document->fieldTable && ctx.document->fieldTable != table && !borrowed) GlobalFree(ctx.document->fieldTable);
  ctx.document->fieldTable = table;
  ctx.state->fieldTableSize = size;
  Borrowers().insert(ctx.document);
}

bool ReturnBorrowedFieldTable(Document* document) {
  if (!Borrowers().erase(document)) return false;
  document->fieldTable = nullptr;
  return true;
}

}  // namespace richpane
