// What the store announces to the layout above it. The store knows the layout only through this
// table: the layout fills it and registers it when an engine window is created, before the first
// document is built.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

struct StoreObserver {
  // A line's runs changed: its heights are taken again; the change of their sum, for the
  // document height.
  LONG (*lineChanged)(const EngineContext& context, CellPos line, BOOL remeasureFields);
  // The caret stands on a new line (block, offset) of the document: the caret format follows it.
  using CaretMoved = void(const EngineContext& context, DWORD caretLine, WORD lineBlock, WORD lineOffset, BOOL examine,
                          BOOL keepFormat);
  CaretMoved* caretMoved;
};

// The table stays the caller's; a later registration replaces an earlier one.
void RegisterStoreObserver(const StoreObserver* observer);
const StoreObserver& Observer();

}  // namespace richpane
