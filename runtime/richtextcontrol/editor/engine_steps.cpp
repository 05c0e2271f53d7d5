#include "engine_steps.h"

#include "cells.h"
#include "layout/downward.h"

#include <set>

namespace richpane {

namespace {

LONG Scale(LONGLONG value, LONGLONG numerator, LONGLONG denominator) {
  if (denominator == 0) return 0;
  return LONG(value >= 0 ? (value * numerator + 5) / denominator : -((5 - value * numerator) / denominator));
}

std::set<const Document*>& Borrowers() {
  static std::set<const Document*> documents;
  return documents;
}

}  // namespace

LONG DocumentToDevice(LONG value, LONG dpi, LONG unitsPerInch) {
  return Scale(value, LONGLONG(dpi) * 10, LONGLONG(unitsPerInch) * 10);
}
LONG DeviceToDocument(LONG value, LONG dpi, LONG unitsPerInch) {
  return Scale(value, LONGLONG(unitsPerInch) * 10, LONGLONG(dpi) * 10);
}
LONG ScreenToPrinterX(LONG x, LONG ratio) { return Scale(x, LONGLONG(ratio) * 10, 10000); }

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
  if (state->caretLine > p.restartLine && !(p.flags & kPaginationComplete)) return;
  p.restartBlock = state->caretLineBlock;
  p.restartOffset = state->caretLineOffset;
  p.restartLine = state->caretLine;
  p.page = state->caretPage;
  p.lastLineToRepaint = -1;
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
}

void MarkModified(HWND window, EditState* state) {
  if ((state->modeFlags & kModeInputNotifications) && !(state->stateFlags & kStateModified))
    NotifyParent(window, IWN_MODIFIED, state);
  state->stateFlags |= kStateModified;
}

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
