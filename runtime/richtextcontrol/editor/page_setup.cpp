/*
 * Changes the text width, text height, standard tab and measurement unit of a live document. Each
 * measure is kept twice, in printer pixels for layout and in document units for storage, and a
 * setter fills both before anything is laid out. The width setters then share one path: tab table,
 * re-wrap if word wrap is on, pagination from the start. Callers may pass a context without
 * printer metrics; they are then fetched for the window's device.
 */
#include "page_setup.h"

#include "cells.h"
#include "devices.h"
#include "document_defaults.h"
#include "editor/downward.h"
#include "layout/downward.h"
#include "measures.h"
#include "paragraph_attributes.h"

#include <algorithm>

namespace richpane {
namespace {
constexpr WORD kDefaultStandardTab = 1500;

bool Refused(const EditState* s) {
  return (s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField);
}

// Both forms of the text width from its printer pixels.
void SetWidthPixels(EditState* s, const PageMetrics* m, LONG pixels) {
  s->textWidth = WORD(pixels);
  s->textWidthUnits = WORD(DeviceToUnitsX(s, m, pixels));
}

// Applies a width (0: the window's) once its forms are set: the tab table, the re-wrap and
// pagination from the start.
void ApplyTextWidth(const EngineContext& ctx) {
  // Pagination restarts last because page breaks depend on where the re-wrapped lines fall.
  EditState* s = ctx.state;
  LineRecord caret = ReadLine(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  ReleaseLockCaches(ctx.document, ctx.heap);
  NotifyTabTable(ctx, caret);
  if (s->displayFlags & kDisplayWrap) ReformatAllWithWait(ctx);
  RestartPagination(ctx.document, s);
}

// ratioX is in thousandths: a window 800 pixels wide at a ratio of 2000 gives 1600 printer pixels.
LONG WindowWidthPixels(const EditState* s, const PageMetrics* m) {
  return ScaleMirrored(s->viewRect.right, m->ratioX, 1000);
}

bool EndsParagraph(const LineRecord& line) { return (line.flags & kLineEndMask) == kLineParagraphEnd; }
bool HasAttributes(const LineRecord& line) { return (line.flags & kLineHasAttributes) && line.paragraphAttributes; }

// Byte 0 of the record is the entry count. The unit form is derived from the pixel position, which
// stays as it is: 300 pixels at 600 dpi become 720 in units of 1440. A record that cannot be
// locked is skipped.
void RescaleEntryUnits(TextHeap* heap, const LineRecord& line, WORD units, WORD dpi) {
  auto* record = static_cast<BYTE*>(TextHeapLock(heap, line.paragraphAttributes));
  if (!record) return;
  for (size_t i = 0; i < record[0]; ++i) {
    TabEntry e = TabEntryAt(record, i);
    e.unitPosition = ScaleMirrored(e.position, units, dpi);
    SetTabEntry(record, i, e);
  }
  TextHeapUnlock(heap, line.paragraphAttributes);
}

}  // namespace

void ChangeMeasurementUnit(const EngineContext& ctx, WORD units) {
  EditState* s = ctx.state;
  if (units == s->unitsPerInch || (units != 1000 && units != 1440 && units != 2540)) return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  PageMetricsRecord page;
  GetPageMetrics(s->deviceIndex, &page);
  const WORD old = s->unitsPerInch;
  // Going from 1000 to 1440 per inch turns a measure of 500 into 720; the pixel forms need no
  // change, as the physical size is the same.
  for (WORD* v :
       {&s->textWidthUnits, &s->textHeightUnits, &s->defaultTabUnits, &s->leftMarginUnits, &s->topMarginUnits})
    *v = WORD(ScaleMirrored(*v, units, old));
  s->unitsPerInch = units;
  // The lines form a ring: the one after kLastLine is the first.
  CellPos pos = ReadLine(ctx.document, ctx.heap, kLastLine).Next();
  for (;;) {
    LineRecord line = ReadLine(ctx.document, ctx.heap, pos);
    ReleaseLockCaches(ctx.document, ctx.heap);
    if (EndsParagraph(line) && HasAttributes(line)) RescaleEntryUnits(ctx.heap, line, units, page.metrics.dpiX);
    // Tested after the line is handled, so the last line is converted too and a document of one
    // line ends the loop.
    if (pos == kLastLine) break;
    pos = line.Next();
  }
  LineRecord caret = ReadLine(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (HasAttributes(caret)) NotifyTabTable(ctx, caret);
  SetCursor(previous);
}

void SetStandardTab(const EngineContext& ctx, WORD distance) {
  EditState* s = ctx.state;
  PageMetricsRecord page;
  GetPageMetrics(s->deviceIndex, &page);
  s->defaultTabUnits = distance ? distance : kDefaultStandardTab;
  // A short distance could round to 0 pixels, so the device form is held to at least 1.
  s->defaultTab = WORD(std::max<LONG>(UnitsToDeviceX(s, &page.metrics, s->defaultTabUnits), 1));
  NotifyParent(ctx.window, IWN_NEWDOCUMENT, s);
  if (s->displayFlags & kDisplayWrap)
    ReformatAllWithWait(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &page.metrics});
}

void SetTextWidth(const EngineContext& ctx, WORD width, BOOL screenPixels) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  if (Refused(s)) return;
  PageMetricsRecord own;
  // The fetched record is a local of this function, so the pointer stays valid through
  // ApplyTextWidth below.
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
  if (width == 0) {
    SetWidthPixels(s, metrics, WindowWidthPixels(s, metrics));
  } else if (screenPixels) {
    SetWidthPixels(s, metrics, ScaleMirrored(width, metrics->ratioX, 1000));
  } else {
    // The given units are stored as they came; converting them back from pixels would add a
    // rounding error.
    s->textWidth = WORD(UnitsToDeviceX(s, metrics, width));
    s->textWidthUnits = width;
  }
  ApplyTextWidth(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics});
}

void SetPageSize(const EngineContext& ctx, LONG width, LONG height) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  if (Refused(s)) return;
  PageMetricsRecord own;
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
  if (width == 0) {
    SetWidthPixels(s, metrics, WindowWidthPixels(s, metrics));
  } else {
    s->textWidthUnits = WORD(width);
    s->textWidth = WORD(UnitsToDeviceX(s, metrics, width));
  }
  // A height of 0 keeps the present height, unlike a width of 0, which takes the window's.
  if (height) {
    s->textHeightUnits = WORD(height);
    s->textHeight = WORD(UnitsToDeviceY(s, metrics, height));
  }
  ApplyTextWidth(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics});
  MarkModified(ctx.window, s);
}

void ReformatAllWithWait(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!(s->stateFlags & kStateReady) || Refused(s)) return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const LONG origin = s->horizontalOrigin;
  const WORD display = s->displayFlags;
  // Wrapping is forced on for the reformat only; both exits below put the caller's display flags
  // back.
  s->displayFlags |= kDisplayWrap;
  CaretHome(ctx, 0);
  if (ReformatDocument(ctx) < 0) {
    SetCursor(previous);
    // With the ready flag cleared, later calls return at the first test instead of working on a
    // half-wrapped document.
    s->stateFlags &= WORD(~kStateReady);
    NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
    s->displayFlags = display;
    return;
  }
  CaretHome(ctx, 1);
  if (s->stateFlags & kStateUpdates) {
    RepaintView(ctx.window, s, 0);
    // The parent gets the old origin minus the new one: moving from 120 to 0 reports 120.
    if (s->horizontalOrigin != origin)
      NotifyParent(ctx.window, IWN_HSCROLLED, s, 0, s->viewRect.right, origin - s->horizontalOrigin);
    UpdateVScrollBar(ctx.window, s);
    UpdateHScrollBar(ctx.window, s);
    ShowCaretPosition(ctx.window, s);
  }
  SetCursor(previous);
  s->displayFlags = display;
}

}  // namespace richpane
