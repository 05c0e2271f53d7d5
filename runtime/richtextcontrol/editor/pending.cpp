// Operations whose bodies have not landed yet answer as a refusal: nothing changes.
#include "editing.h"

namespace richpane {

int DeleteSelection(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int, int, int* refused) {
  if (refused) *refused = 1;
  return 1;
}
int CutSelection(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int) { return 0; }
LRESULT OnCopy(HWND, Document*, EditState*, TextHeap*, Selection*) { return 0; }
void OnLButtonDown(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, POINT) {}
void TrackMouseSelection(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, WPARAM, POINT) {}
int SelectWordAndBlank(HWND, Document*, EditState*, TextHeap*, Selection*) { return 0; }
BOOL StartFieldEdit(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, WORD) { return 0; }

}  // namespace richpane
