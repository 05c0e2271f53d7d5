// The layout brought in line with the window's printer after it or the page setup changed.
#include "page_setup.h"
#include "view.h"

#include "cells.h"
#include "devices.h"
#include "layout/downward.h"
#include "pagination.h"
#include "font_table.h"
#include "measures.h"
#include "paragraph_attributes.h"
#include "preview.h"
#include "text_heap.h"

#include <algorithm>

namespace richpane {

namespace {

// Runs of a lower kind are passed over without locking their object.
constexpr WORD kFirstRescaledField = 10;

// The metrics carry the previous ratios beside the current ones, so a printer change shows as a
// difference on either axis.
bool PrinterChanged(const PageMetrics& m) { return m.ratioX != m.previousRatioX || m.ratioY != m.previousRatioY; }

// The device forms of the page measures from their document units at the new resolution.
void RecomputeDeviceMeasures(EditState* s, const PageMetrics& m) {
  // Document units are the source here, so repeating the step gives the same result: 1440 units at
  // 1440 per inch and 600 dpi are 600 pixels.
  const WORD upi = s->unitsPerInch;
  s->defaultTab = WORD(std::max<LONG>(1, ScaleMirrored(s->defaultTabUnits, m.dpiX, upi)));
  s->textWidth = WORD(ScaleMirrored(s->textWidthUnits, m.dpiX, upi));
  // Margins may be negative though stored in a WORD; the SHORT cast restores the sign before
  // scaling.
  s->leftMargin = WORD(ScaleMirrored(SHORT(s->leftMarginUnits), m.dpiX, upi));
  s->textHeight = WORD(ScaleMirrored(s->textHeightUnits, m.dpiY, upi));
  s->topMargin = WORD(ScaleMirrored(SHORT(s->topMarginUnits), m.dpiY, upi));
}

// A margin inside the printer's unprintable border moves out to it, in both units.
void KeepOutOfBorder(WORD* device, WORD* units, LONG offset, WORD dpi, WORD upi) {
  // Compared as signed, so a negative margin moves out as well. With an offset of 100 at 600 dpi
  // and 1440 units per inch, a margin of 50 becomes 100 pixels and 240 units.
  if (SHORT(*device) >= offset) return;
  *device = WORD(offset);
  *units = WORD(ScaleMirrored(offset, upi, dpi));
}

void RescaleFieldWidths(Document* d, TextHeap* heap, const LineRecord& line, const PageMetrics& m) {
  for (CellPos at = line.FirstRun(); at.offset != 0;) {
    RunRecord run = ReadRunUnlocked(d, heap, at);
    // The position advances before either skip below, so a continue cannot repeat the same run;
    // offset 0 ends the line.
    at = run.Next();
    if (run.kind < kFirstRescaledField) continue;
    auto* field = static_cast<FieldRecord*>(TextHeapLock(heap, run.Object()));
    if (!field) continue;
    // Scaled from its own old value: 300 becomes 600 when the ratio goes from 2000 to 4000. This
    // must run once per printer change, or the factor is applied again.
    field->width = WORD(ScaleMirrored(field->width, m.ratioX, m.previousRatioX));
    TextHeapUnlock(heap, run.Object());
  }
}

// The reverse of RescaleEntryUnits: the pixel position is rebuilt from the unit position, which
// does not change.
void RescaleTabPositions(TextHeap* heap, const LineRecord& line, const PageMetrics& m, WORD upi) {
  auto* record = static_cast<BYTE*>(TextHeapLock(heap, line.paragraphAttributes));
  if (!record) return;
  for (size_t i = 0; i < record[0]; ++i) {
    TabEntry e = TabEntryAt(record, i);
    e.position = ScaleMirrored(e.unitPosition, m.dpiX, upi);
    SetTabEntry(record, i, e);
  }
  TextHeapUnlock(heap, line.paragraphAttributes);
}

}  // namespace

// Field widths and the printer positions of tabs and indents follow a new printer.
void ReformatAllWithProgress(const EngineContext& ctx) {
  // Converts stored widths and positions but wraps nothing; the caller does that afterwards.
  // ctx.metrics must be set, since it is dereferenced for every line.
  EditState* s = ctx.state;
  ProgressRecord progress{};
  ShowProgressText(ctx.window, s, &progress, IDS_PROGRESS_PRINTER);
  const DWORD count = s->lineCount, step = std::max<DWORD>(1, count / 100);
  CellPos pos = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine).Next();
  for (DWORD i = 0; i < count; ++i) {
    // The 64-bit product keeps the percentage right for very large line counts, and count is not 0
    // inside the loop.
    if (i % step == 0) ShowProgressPercent(ctx.window, s, &progress, UINT(ULONGLONG(i) * 100 / count));
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    RescaleFieldWidths(ctx.document, ctx.heap, line, *ctx.metrics);
    if ((line.flags & kLineParagraphEnd) && (line.flags & kLineHasAttributes) && line.paragraphAttributes)
      RescaleTabPositions(ctx.heap, line, *ctx.metrics, s->unitsPerInch);
    pos = line.Next();
  }
  ClearProgressText(ctx.window, s, &progress);
}

// The order matters: page measures, fonts, margins, fields and tabs must all fit the new device
// before the text is wrapped against them. Wrapping is not tied to a printer change, since a moved
// margin or new font metrics can matter without one.
void ApplyPageSetup(const EngineContext& ctx) {
  EditState* s = ctx.state;
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  const PageMetrics& m = record.metrics;
  const bool changed = PrinterChanged(m);
  if (changed) RecomputeDeviceMeasures(s, m);
  if (ctx.document->fontTable) ctx.document->fontTable->RebuildMetrics();
  NotifyParent(ctx.window, IWN_FONTFACE, s);
  KeepOutOfBorder(&s->leftMargin, &s->leftMarginUnits, m.offsetX, m.dpiX, s->unitsPerInch);
  KeepOutOfBorder(&s->topMargin, &s->topMarginUnits, m.offsetY, m.dpiY, s->unitsPerInch);
  if (changed) ReformatAllWithProgress(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, &m});
  if (s->displayFlags & kDisplayWrap)
    ReformatDocument(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &m});
  NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset}));
  RestartPagination(ctx.document, s);
  // Comes last, so the preview is laid out from the re-wrapped text and the restarted pagination.
  if (s->previewWindow) RelayoutPreview(s->previewWindow);
}

}  // namespace richpane
