// Operations whose bodies have not landed yet answer as a refusal: nothing changes.
#include "editing.h"

namespace richpane {

int InsertTypedChar(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, WORD, int) { return 1; }
int InsertParagraphBreak(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int, int, int, int) {
  return 1;
}
int InsertParagraphBefore(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*) { return 1; }
int DeleteCharAtCaret(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int) { return 1; }
int DeleteCharBeforeCaret(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int) { return 1; }
int DeleteObjectAtCaret(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int, int) { return 1; }
int DeleteSelection(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int, int, int* refused) {
  if (refused) *refused = 1;
  return 1;
}
int CutSelection(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, int) { return 0; }
LRESULT OnCopy(HWND, Document*, EditState*, TextHeap*, Selection*) { return 0; }

}  // namespace richpane
