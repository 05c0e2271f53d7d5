/*
 * Builds the content of a new document in order of dependence (last line, font and colour tables,
 * defaults, the run of the end mark), then reports the first caret position to the observer; the
 * release clears each pointer it gives back.
 */
#include "document_content.h"

#include "colour_table.h"
#include "document_defaults.h"
#include "font_table.h"
#include "lines.h"
#include "runs.h"
#include "document_handles.h"
#include "store_observer.h"
#include "qvbase.h"

namespace richpane {

BOOL InitDocumentContent(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  if (!InitLastLine(ctx)) return 0;
  ctx.document->fontTable = FontTable::Create(ctx);
  if (!ctx.document->fontTable || !InitColourTable(ctx.document, state)) return 0;
  // The defaults look up the caret font in the font table, so the table must exist by now.
  if (!InitDocumentDefaults(ctx, metrics, FALSE)) return 0;
  // The end mark gets its run in the caret format; its heights are the document's.
  state->documentHeightLow = state->documentHeightHigh = 0;
  if (!ExtendRunForInsert(ctx, kLastLine, 1)) return 0;
  // A copy, so its heights can still be read after the lock caches are released.
  LineRecord last = ReadLine(ctx.document, ctx.heap, kLastLine);
  ReleaseLockCaches(ctx.document, ctx.heap);
  state->caretMetric = 0;
  state->caretHeight = WORD(last.heightAbove + last.heightBelow);
  state->caretWidth = 2;
  Observer().caretMoved(
      EngineContext{ctx.window, ctx.document, state, ctx.heap, nullptr, metrics ? &metrics->metrics : nullptr}, 0, 0, 0,
      1, 0);
  state->documentHeightLow = last.heightAbove + last.heightBelow;
  return 1;
}

void FreeDocumentContent(Document* d, TextHeap*) {
  if (d->fontTable) d->fontTable->Release();
  d->fontTable = nullptr;
  HostFree(d->colourTable);
  d->colourTable = nullptr;
  FreeDocumentPictures(d);
  // Gives back the register only; the windows listed in it are not destroyed here.
  ReleaseDocumentHandles(&d->windowObjects);
}

}  // namespace richpane
