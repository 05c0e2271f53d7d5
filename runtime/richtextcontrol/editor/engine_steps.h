// What the engine messages share: the tail steps and the field table an editor borrows (the
// unit conversions of the interface are the layout's UnitsToPrinter, PrinterToUnits and
// ScreenToPrinter).
#pragma once
#include "document_records.h"
#include "downward.h"  // RestartPagination, RestartPaginationAtCaret
#include "engine_context.h"

namespace richpane {

// A field table received from another editor (IWM_SETFIELDTABLE) is used, never freed; a table
// of the editor's own that it replaces is freed now.
void BorrowFieldTable(const EngineContext& ctx, HGLOBAL table, WORD size);
// Forgets the borrowed table before the store is released (true when there was one).
bool ReturnBorrowedFieldTable(Document* document);

}  // namespace richpane
