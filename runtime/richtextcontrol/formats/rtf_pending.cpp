// Interim bodies of the RTF import from memory and the export into memory: they answer as a
// failure. This file goes when the RTF import and export land.
#include "downward.h"

namespace richpane {

int ImportFromMemory(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, HGLOBAL) { return 0; }
HGLOBAL ExportDocumentToMemory(HWND, Document*, EditState*, TextHeap*, const Selection*, BOOL) { return nullptr; }

}  // namespace richpane
