/*
 * Gives a new width to the chosen input fields of a document and brings the layout into line with
 * it. The width becomes clamped printer pixels, is stored field by field, and each line touched
 * has its height measured again. Then the document is wrapped anew, and the caret, its format, the
 * sizing frame and the view follow, since they depend on the new line breaks. A wait cursor covers
 * the work.
 */
#include "field_widths.h"

#include "caret_format.h"
#include "cells.h"
#include "columns.h"
#include "devices.h"
#include "downward.h"
#include "line_breaking.h"
#include "measuring.h"
#include "pictures.h"
#include "runs.h"
#include "sizing_frame.h"
#include "text_heap.h"
#include "view.h"

#include <algorithm>

namespace richpane {

namespace {

// ids[0] is the count: with {2, 70, 75} the search covers ids[1] and ids[2], and a count of 0
// finds nothing.
bool Listed(const WORD* ids, WORD kind) { return std::find(ids + 1, ids + 1 + ids[0], kind) != ids + 1 + ids[0]; }

// The listed fields of one line take the width; true when one did.
bool SetLineFieldWidths(Document* d, TextHeap* heap, CellPos line, const WORD* ids, WORD width) {
  bool changed = false;
  for (CellPos pos = ReadLine(d, heap, line).FirstRun(); pos.offset != 0;) {
    RunRecord r = ReadRun(d, heap, pos);
    // The run is a copy, so its position and object handle stay usable after the caches are
    // released.
    ReleaseLockCaches(d, heap);
    if (r.kind >= kRunFirstHostField && Listed(ids, r.kind)) {
      if (auto* field = static_cast<FieldRecord*>(TextHeapLock(heap, r.Object()))) {
        // A field bound to the table without a fixed width keeps the width of its value.
        if ((field->attributes & (kFieldBound | kFieldFixedWidth)) != kFieldBound) field->width = width, changed = true;
        TextHeapUnlock(heap, r.Object());
      }
    }
    pos = r.Next();
  }
  ReleaseLockCaches(d, heap);
  return changed;
}

}  // namespace

void RecomputeFieldWidths(const EngineContext& ctx, const WORD* ids, LONG width, BOOL inUnits) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  PageMetricsRecord own;
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
  LONG pixels = inUnits ? UnitsToPrinter(width, metrics->dpiX, s->unitsPerInch) : width;
  // The field stores a WORD: 70000 pixels become 65535, and a negative width becomes 0.
  WORD stored = WORD(std::clamp<LONG>(pixels, 0, 0xFFFF));
  // The lines form a ring, so the one after kLastLine is the document's first.
  for (CellPos pos = ReadLine(ctx.document, ctx.heap, kLastLine).Next(); pos != kLastLine;
       pos = ReadLine(ctx.document, ctx.heap, pos).Next()) {
    ReleaseLockCaches(ctx.document, ctx.heap);
    if (SetLineFieldWidths(ctx.document, ctx.heap, pos, ids, stored))
      AddDocumentHeight(s, MeasureLineHeight(ctx, pos, 1));
  }
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (CellPos{s->caretLineBlock, s->caretLineOffset} == kLastLine) {
    WORD last = ReadLine(ctx.document, ctx.heap, kLastLine).charCount;
    ReleaseLockCaches(ctx.document, ctx.heap);
    // The last line's count includes its end mark, so the caret may stand at most before it: with
    // 5 characters, at column 4.
    s->caretColumn = std::min<WORD>(s->caretColumn, WORD(last ? last - 1 : 0));
  }
  ReformatDocument(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics});
  // Taken after the wrap, because the caret's line may have changed.
  s->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
  if (s->transientFlags & kTransientPictureSizing)
    UpdatePictureFrame(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, metrics});
  NotifyParent(ctx.window, IWN_FIELDWIDTH, s, inUnits ? width : PrinterToUnits(pixels, metrics->dpiX, s->unitsPerInch));
  if (s->stateFlags & kStateUpdates) {
    RepaintView(ctx.window, s, 0);
    UpdateCaret(ctx);
    ShowCaretPosition(ctx.window, s);
    UpdateVScrollBar(ctx.window, s);
  }
  SetCursor(previousCursor);
}

}  // namespace richpane
