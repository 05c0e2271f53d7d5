// The engine context: one engine window and the records its operations work on, passed as one
// argument instead of a run of parameters.
#pragma once
#include "records.h"

namespace richpane {

struct EngineContext {
  HWND window = nullptr;
  Document* document = nullptr;
  EditState* state = nullptr;
  TextHeap* heap = nullptr;
  Selection* selection = nullptr;
  const PageMetrics* metrics = nullptr;  // null: the measures of the window's device
};

}  // namespace richpane
