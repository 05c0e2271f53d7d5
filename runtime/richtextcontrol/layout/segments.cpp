/*
 * Measures the pieces of a display line in screen and printer widths side by side. MeasureSegment
 * chooses by run kind: text goes to the text measurer, a tab to ResolveTabStop, an object gives
 * its stored width, and a field goes through MeasureFieldRun. Right, centred and decimal tabs
 * depend on what follows them, so ResolveTabStop calls MeasureTabSpan, which calls MeasureSegment
 * again for the later runs. That recursion stays one level deep because the span ends at the next
 * tab. Heap records and font metrics are locked only around their use, except in RunFonts, which
 * holds its metrics until Forget.
 */
#include "segments.h"
#include "downward.h"

#include "cells.h"
#include "field_table.h"
#include "font_table.h"
#include "paragraph_attributes.h"
#include "pictures.h"
#include "text_heap.h"

#include <algorithm>

namespace richpane {

namespace {

LONG Screen(const LineContext& at, LONG printer) { return PrinterToScreen(printer, at.page->ratioX); }

TabWidths GoTo(const LineContext& at, LONG q, LONG sx, LONG px) { return {Screen(at, q) - sx, q - px, 0}; }

// The ordinal (1 for the first) of the tab at `column` among the line's tabs up to it.
int TabOrdinal(const WCHAR* text, WORD column) { return int(std::count(text, text + column + 1, kCharTab)); }

// Widths when no stop applies: the next multiple of the default tab interval, on each grid.
TabWidths DefaultGrid(const LineContext& at, LONG sx, LONG px) {
  // Both values are raised to at least 1 because they are divisors below.
  LONG t = std::max<LONG>(1, at.state->defaultTab);
  LONG r = std::max<LONG>(1, at.page->ratioX);
  // The product is taken in 64 bits, as a large tab interval times 10000 would overflow a LONG. An
  // interval of 720 with a ratio of 15000 gives a screen step of 48.
  LONG ts = std::max<LONG>(1, LONG((LONGLONG(t) * 10000 + 5) / (LONGLONG(r) * 10)));
  // Each grid moves strictly forward: with steps of 48 and 720, screen x 100 advances 44 to 144
  // and printer x 1500 advances 660 to 2160. A position already on a multiple gets a whole step,
  // never zero.
  return {ts * (sx / ts + 1) - sx, t - px % t, 0};
}

}  // namespace

TabSpan MeasureTabSpan(const LineContext& at, LONG sx, LONG px, const RunRecord& tabRun, WORD column) {
  TabSpan span{0, 0, 0xFFFF, 0, 0};
  WORD lineLength = at.line->charCount, col = WORD(column + 1);
  bool decimalFound = false;
  // A zero offset ends the run chain, and the column check also stops the walk at the line's
  // character count.
  for (CellPos pos = tabRun.Next(); pos.offset != 0 && col < lineLength;) {
    RunRecord run = ReadRun(at.document, at.heap, pos);
    ReleaseLockCaches(at.document, at.heap);
    if (run.kind == kRunTab) break;
    LONG stop = 0;
    SegmentMeasure m = MeasureSegment(at, sx + span.screen, px + span.printer, pos, run, col, WORD(lineLength - col), 0,
                                      &stop, kMeasureDecimal);
    // Until a run really holds the decimal character, each later text run that reports a position
    // overwrites the earlier one. Text without a decimal character is therefore aligned at the
    // last position reported.
    if (m.breakValue != 0xFFFF && !decimalFound && (run.kind == kRunText || run.kind == kRunInRange)) {
      span.decimalIndex = WORD(col + m.breakValue);
      span.decimalScreen = span.screen + m.decimalScreen;
      span.decimalPrinter = span.printer + m.decimalPrinter;
      decimalFound = at.text[col + m.breakValue] == WCHAR(at.state->decimalChar);
    }
    span.screen += m.screen;
    span.printer += m.printer;
    // Counting at least one character keeps the column moving past a run that measured as empty.
    col = WORD(col + std::max<WORD>(m.characters, 1));
    pos = run.Next();
  }
  return span;
}

// Walks the paragraph's entries in stored order and returns at the first one that applies, so
// their order decides the result. When none applies, the left indent serves as a stop if it lies
// ahead, and then the default grid.
TabWidths ResolveTabStop(const LineContext& at, LONG sx, LONG px, CellPos, const RunRecord& tabRun, WORD column,
                         LONG screenAdjust, LONG printerAdjust) {
  WCHAR c = at.text ? at.text[column] : kCharTab;
  LONG m = 0;
  int columnStops = 0;
  size_t count = at.attributes ? at.attributes[0] : 0;
  auto bracketStart = [&](LONG q) {
    if (q <= px) return TabWidths{0, 0, 0};
    return TabWidths{Screen(at, q) - sx + screenAdjust, q - px + printerAdjust, 1};
  };
  for (size_t i = 0; i < count; ++i) {
    TabEntry e = TabEntryAt(at.attributes, i);
    LONG q = e.position;
    // The left indent is only remembered here. It affects the entries stored after it and the
    // fallback below the loop.
    if (e.kind == kIndentLeft) {
      m = q;
      continue;
    }
    if (e.kind == kIndentRight || e.kind == kIndentFirst) continue;
    // A tab still left of the indent goes to the indent, whatever position this entry has.
    if (e.kind <= kTabCentred && px < m) return GoTo(at, m, sx, px);
    if (e.kind == kTabRight || e.kind == kTabDecimal || e.kind == kTabCentred) {
      if (q <= px || c != kCharTab) continue;
      // With no run after the tab there is nothing to align, so the tab runs right up to the stop.
      if (tabRun.nextOffset == 0) return GoTo(at, q, sx, px);
      TabSpan span = MeasureTabSpan(at, sx, px, tabRun, column);
      LONG w = span.screen, p = span.printer;
      if (e.kind == kTabCentred) w /= 2, p /= 2;
      if (e.kind == kTabDecimal && span.decimalIndex != 0xFFFF) w = span.decimalScreen, p = span.decimalPrinter;
      // For a stop at 2000, a tab at 1500 leaves 500 units, so following text of 600 does not fit
      // and the tab shrinks to nothing. From 500 the same text leaves a tab of 900 when
      // right-aligned and 1200 when centred.
      if (p > q - px) return TabWidths{0, 0, 0};
      return TabWidths{Screen(at, q) - w - sx, q - p - px, 0};
    }
    // Column stops are matched by count: the line's second tab passes the first column stop and
    // takes the second, even if that one is already behind and the width becomes zero.
    if (e.kind == kColumnStop && c == kCharTab && ++columnStops >= TabOrdinal(at.text, column))
      return q > px ? GoTo(at, q, sx, px) : TabWidths{0, 0, 0};
    // Tested before the entries behind the position are skipped, so a bracket start whose stop has
    // been passed gets zero width instead of looking further.
    if (e.kind == kBracketStart && c == kCharRangeStart) return bracketStart(q);
    if (q <= px) continue;
    if (c == kCharTab && e.kind != kBracketStart && e.kind != kBracketEnd) return GoTo(at, q, sx, px);
    if (c == kCharRangeEnd && e.kind == kBracketEnd) return GoTo(at, q, sx, px);
  }
  if (px < m) return GoTo(at, m, sx, px);
  return DefaultGrid(at, sx, px);
}

FieldWidths MeasureFieldRun(const LineContext& at, const RunRecord& run, const FieldRecord* field,
                            const FontMetrics* metrics) {
  // A fixed-width or unbound field takes the width in its record; only a bound field without a
  // fixed width is measured by its value.
  if ((field->attributes & kFieldFixedWidth) || !(field->attributes & kFieldBound))
    return {Screen(at, field->width), field->width};
  FieldWidths w{0, 0};
  TextHandle handle = FieldValueById(at.document, at.state, run.kind);
  const auto* value = handle ? static_cast<const WCHAR*>(TextHeapLock(at.heap, handle)) : nullptr;
  int length = value ? lstrlenW(value) : 0;
  // A single-line field shows its value only up to the first carriage return, so only that part is
  // measured.
  if (value && !(field->attributes & kFieldMultiLine))
    length = int(std::find(value, value + length, WCHAR(13)) - value);
  TextExtent valueExtent{};
  if (value)
    valueExtent = MeasureTextExtent(at.document, at.state, metrics, value, length, field->head.style, 0x7FFFFFFF);
  if (at.state->displayFlags & kDisplayFieldNames) {  // names shown: the name on the screen, the value's room on paper
    // The field's name is stored directly behind its record, so the caller must keep the record
    // locked during this call.
    const auto* name = reinterpret_cast<const WCHAR*>(field + 1);
    w.screen = MeasureTextExtent(at.document, at.state, metrics, name, field->textLength, field->head.style, 0x7FFFFFFF)
                   .widestScreen;
    w.printer = valueExtent.widestPrinter;
  } else {
    w = {valueExtent.widestScreen, valueExtent.widestPrinter};
  }
  if (value) TextHeapUnlock(at.heap, handle);
  return w;
}

LONG MeasureFieldScreenWidth(const EngineContext& ctx, const LineRecord& line, const RunRecord& run,
                             const FieldRecord* field) {
  FontMetrics* m = ctx.document->fontTable ? ctx.document->fontTable->GetMetrics(field->head.font) : nullptr;
  if (!m) return 0;
  // Text and attributes may be null because MeasureFieldRun reads neither, but the page metrics
  // are needed for fixed-width and unbound fields.
  LineContext at{ctx.document, ctx.state, ctx.heap, ctx.metrics, nullptr, &line, nullptr};
  LONG width = MeasureFieldRun(at, run, field, m).screen;
  ctx.document->fontTable->UnlockMetrics(field->head.font);
  return width;
}

CharWidth* RunFonts::Add(WORD font) {
  // When all places are taken every font is let go at once, so a CharWidth pointer handed out
  // earlier must not be used after another font is asked for.
  if (used_ == kKept) Forget();
  FontMetrics* m = d_->fontTable ? d_->fontTable->GetMetrics(font) : nullptr;
  if (!m) return nullptr;
  fonts_[used_] = font;
  return &widths_[used_++].emplace(d_, s_, m);
}

void RunFonts::Forget() {
  for (int i = 0; i < used_; ++i) {
    // The CharWidth was built on the locked metrics, so it is destroyed before they are unlocked.
    widths_[i].reset();
    d_->fontTable->UnlockMetrics(fonts_[i]);
  }
  used_ = 0;
}

SegmentMeasure MeasureSegment(const LineContext& at, LONG sx, LONG px, CellPos runPos, const RunRecord& run,
                              WORD startColumn, WORD count, LONG limit, LONG* stop, WORD mode, LONG screenAdjust,
                              LONG printerAdjust, RunFonts* walkFonts) {
  SegmentMeasure r{0, 0, 1, 0, 0, 0};
  bool lastRun = run.nextOffset == 0;
  bool breakModes = mode == kMeasurePullUp || mode == kMeasureBreak;
  if (run.kind == kRunText || run.kind == kRunInRange) {
    FontTable* fonts = at.document->fontTable;
    FontMetrics* m = fonts ? fonts->GetMetrics(run.Font()) : nullptr;
    if (!m) return SegmentMeasure{};
    r = MeasureTextRun(at.document, at.state, m, sx, px, *at.line, run, at.text, startColumn, count, limit, mode);
    fonts->UnlockMetrics(run.Font());
    // The flag is cleared only when a break was found; otherwise the caller's value stands.
    if (breakModes && r.breakValue) *stop = 0;
    return r;
  }
  if (walkFonts && run.kind >= kRunLineDrawing) walkFonts->Forget();
  if (run.kind == kRunTab) {
    TabWidths t = ResolveTabStop(at, sx, px, runPos, run, startColumn, screenAdjust, printerAdjust);
    // Screen and printer positions round separately, so a stop ahead on the printer can fall
    // behind on the screen; the screen width is then held at zero.
    r.screen = std::max<LONG>(0, t.screen);
    r.printer = t.printer;
    if (breakModes) r.breakValue = 1;
    *stop = 0;
    return r;
  }
  if (run.kind < kRunLineDrawing) return r;
  const void* record = TextHeapLock(at.heap, run.Object());
  if (run.kind < kRunFirstField) {
    WORD width = record ? static_cast<const ObjectRecord*>(record)->width : 0;
    r.screen = width;
    // An object's stored width is a screen width: 48 with a ratio of 15000 becomes 720 on the
    // printer.
    r.printer = LONG(width) * at.page->ratioX / 1000;
  } else if (!record) {
    *stop = 1;
    return SegmentMeasure{};
  } else {
    const auto* field = static_cast<const FieldRecord*>(record);
    FontMetrics* m = at.document->fontTable ? at.document->fontTable->GetMetrics(field->head.font) : nullptr;
    FieldWidths w = m ? MeasureFieldRun(at, run, field, m) : FieldWidths{0, 0};
    if (m) at.document->fontTable->UnlockMetrics(field->head.font);
    r.screen = w.screen;
    r.printer = w.printer;
  }
  if (record) TextHeapUnlock(at.heap, run.Object());
  if (mode == kMeasureHit) {
    // An object or field is hit as a whole: unless the limit reaches its right edge, the walk
    // stops with an empty measure and the state notes the run kind. Here the limit is compared
    // with a screen x, in the field case below with a printer x.
    bool fits = limit >= sx + r.screen;
    if (!fits) {
      at.state->caretRunKind = run.kind;
      r = SegmentMeasure{};
    }
    *stop = fits ? 0 : 1;
    return r;
  }
  *stop = 1;
  if (run.kind < kRunFirstField) {
    if (mode == kMeasurePullUp) r.breakValue = lastRun ? 1 : 2;
    if (mode == kMeasureBreak) r.breakValue = 1;
  } else if (breakModes) {
    WCHAR next = startColumn + 1 < at.line->charCount && at.text ? at.text[startColumn + 1] : 0;
    // A comma or full stop straight after a field stays with it, as does anything when the field
    // is last or passes the limit. At printer x 1000, a width of 500 against a limit of 1400 gives
    // 1.
    bool separate = !lastRun && next != u',' && next != u'.' && px + r.printer <= limit;
    r.breakValue = separate ? 2 : 1;
  }
  return r;
}

}  // namespace richpane
