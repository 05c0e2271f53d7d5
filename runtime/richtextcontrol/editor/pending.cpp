// Operations whose bodies have not landed yet answer as a refusal: nothing changes.
#include "editing.h"

namespace richpane {

BOOL StartFieldEdit(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, WORD) { return 0; }
BOOL CommitFieldEditText(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, BOOL*) { return 0; }
void EndFieldEdit(HWND, Document*, EditState*, TextHeap*, const PageMetrics*) {}
void DrawFieldText(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, BOOL, BOOL) {}

}  // namespace richpane
