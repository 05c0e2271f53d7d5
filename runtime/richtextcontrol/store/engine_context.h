// The engine context: one engine window and the records its operations work on, passed as one
// argument instead of a run of parameters.
#pragma once
#include "records.h"

namespace richpane {

struct EngineContext {
  HWND window;
  Document* document;
  EditState* state;
  TextHeap* heap;
  Selection* selection;
  const PageMetrics* metrics;  // null: the measures of the window's device
};

}  // namespace richpane
