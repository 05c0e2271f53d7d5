/*
 * Changes the wrap width or page size of a live document and lays the text out again. Both setters
 * store each measure twice, in printer pixels and in units, and then run ApplyTextWidth, which
 * announces the tab table, re-wraps when word wrap is on and restarts pagination. The measures
 * must be set before that call, since the new layout depends on them.
 */
#include "page_setup.h"

#include "cells.h"
#include "devices.h"
#include "document_defaults.h"
#include "editor/downward.h"
#include "layout/downward.h"
#include "measures.h"

namespace richpane {
namespace {
constexpr WORD kDisplayWordWrap = 0x0002;
constexpr WORD kModeProtectedFields = 0x0080;

bool Refused(const EditState* s) { return (s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedFields); }

// Both forms of the text width from its printer pixels.
void SetWidthPixels(EditState* s, const PageMetrics* m, LONG pixels) {
  // The pixels are the given value here and the units are derived; a width given in units goes the
  // other way, so that it is kept exactly.
  s->textWidth = WORD(pixels);
  s->textWidthUnits = WORD(DeviceToUnitsX(s, m, pixels));
}

// Applies a width (0: the window's) once its forms are set: the tab table, the re-wrap and
// pagination from the start.
void ApplyTextWidth(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection,
                    const PageMetrics* m) {
  // The caret line is copied out before the lock caches are released, so it can still be used for
  // the tab notification.
  LineRecord caret = ReadLine(d, heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  ReleaseLockCaches(d, heap);
  NotifyTabTable(window, d, s, heap, caret);
  if (s->displayFlags & kDisplayWordWrap) ReformatAllWithWait(window, d, s, heap, selection, m);
  RestartPagination(d, s);
}

// ratioX is per mille: a view 800 pixels wide at ratio 6250 gives 5000 printer pixels.
LONG WindowWidthPixels(const EditState* s, const PageMetrics* m) { return ScaleMirrored(s->viewRect.right, m->ratioX, 1000); }

}  // namespace

void SetTextWidth(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection,
                  const PageMetrics* metrics, WORD width, BOOL screenPixels) {
  if (Refused(s)) return;
  PageMetricsRecord own;
  // The fallback metrics live on this stack frame, so the pointer must not be kept beyond the
  // call.
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
  if (width == 0) {
    SetWidthPixels(s, metrics, WindowWidthPixels(s, metrics));
  } else if (screenPixels) {
    SetWidthPixels(s, metrics, ScaleMirrored(width, metrics->ratioX, 1000));
  } else {
    s->textWidth = WORD(UnitsToDeviceX(s, metrics, width));
    s->textWidthUnits = width;
  }
  ApplyTextWidth(window, d, s, heap, selection, metrics);
}

void SetPageSize(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection,
                 const PageMetrics* metrics, LONG width, LONG height) {
  if (Refused(s)) return;
  PageMetricsRecord own;
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
  if (width == 0) {
    SetWidthPixels(s, metrics, WindowWidthPixels(s, metrics));
  } else {
    s->textWidthUnits = WORD(width);
    s->textWidth = WORD(UnitsToDeviceX(s, metrics, width));
  }
  // A height of 0 leaves the old height, whereas a width of 0 takes the window's.
  if (height) {
    s->textHeightUnits = WORD(height);
    s->textHeight = WORD(UnitsToDeviceY(s, metrics, height));
  }
  ApplyTextWidth(window, d, s, heap, selection, metrics);
  MarkModified(window, s);
}

void ReformatAllWithWait(HWND window, Document* d, EditState* s, TextHeap* heap, Selection* selection,
                         const PageMetrics* metrics) {
  if (!(s->stateFlags & kStateReady) || Refused(s)) return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const LONG origin = s->horizontalOrigin;
  const WORD display = s->displayFlags;
  // Wrapping is forced on for this run only; both exits put the saved flags back.
  s->displayFlags |= kDisplayWordWrap;
  CaretHome(window, d, s, heap, selection, metrics, 0);
  if (ReformatDocument(window, d, s, heap, selection, metrics) < 0) {
    SetCursor(previous);
    // Cleared before the report, so a re-wrap requested by the parent while it handles the report
    // is refused at the top.
    s->stateFlags &= WORD(~kStateReady);
    NotifyParent(window, IWN_OUTOFMEMORY, s);
    s->displayFlags = display;
    return;
  }
  CaretHome(window, d, s, heap, selection, metrics, 1);
  if (s->stateFlags & kStateUpdates) {
    RepaintView(window, s, 0);
    // The values are the band's left and right edges and the distance moved: from origin 120 to 0
    // the delta is 120.
    if (s->horizontalOrigin != origin)
      NotifyParent(window, IWN_HSCROLLED, s, 0, s->viewRect.right, origin - s->horizontalOrigin);
    UpdateVScrollBar(window, s);
    UpdateHScrollBar(window, s);
    ShowCaretPosition(window, s);
  }
  SetCursor(previous);
  s->displayFlags = display;
}

}  // namespace richpane
