// Operations whose bodies have not landed yet answer as a refusal: nothing changes.
#include "editing.h"

namespace richpane {

int OnPaste(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*) { return 1; }

}  // namespace richpane
