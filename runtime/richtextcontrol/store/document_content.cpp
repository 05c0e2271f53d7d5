#include "document_content.h"

#include "colour_table.h"
#include "document_defaults.h"
#include "font_table.h"
#include "lines.h"
#include "layout/downward.h"
#include "qvbase.h"

namespace richpane {

BOOL InitDocumentContent(HWND window, Document* d, EditState* state, TextHeap* heap, const PageMetricsRecord* metrics) {
  if (!InitLastLine(window, d, state, heap)) return 0;
  d->fontTable = FontTable::Create(window, d, state, heap);
  if (!d->fontTable || !InitColourTable(d, state)) return 0;
  return InitDocumentDefaults(window, d, state, heap, metrics, FALSE);
}

void FreeDocumentContent(Document* d, TextHeap*) {
  if (d->fontTable) d->fontTable->Release();
  d->fontTable = nullptr;
  HostFree(d->colourTable);
  d->colourTable = nullptr;
  ReleaseDocumentHandles(&d->metafiles);
  ReleaseDocumentHandles(&d->dibs);
  ReleaseDocumentHandles(&d->windowObjects);
}

}  // namespace richpane
