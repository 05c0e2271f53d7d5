// The interim body of the RTF export into memory: it answers as a failure. This file goes when
// the export into memory lands.
#include "downward.h"

namespace richpane {

HGLOBAL ExportDocumentToMemory(HWND, Document*, EditState*, TextHeap*, const Selection*, BOOL) { return nullptr; }

}  // namespace richpane
