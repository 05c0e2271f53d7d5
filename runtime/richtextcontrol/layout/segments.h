// Measuring a display line segment by segment: one run (or the asked-for part of a text run),
// its widths on the screen and on the printer, and the tab stops a tab run goes to.
#pragma once
#include "measuring.h"

#include <optional>

namespace richpane {

// Where a segment stands: the line, its text, its paragraph record (or null) and the page.
struct LineContext {
  Document* document;
  EditState* state;
  TextHeap* heap;
  const PageMetrics* page;
  const BYTE* attributes;
  const LineRecord* line;
  const WCHAR* text;
};

// The widths of the fonts that one walk over a line's runs meets: each font's metrics locked once
// for the walk (a line's runs alternate between a few fonts) and let go when it ends, so that its
// characters beyond the width tables are measured once too.
class RunFonts {
 public:
  RunFonts(Document* document, EditState* state) : d_(document), s_(state) {}
  ~RunFonts() { Forget(); }
  RunFonts(const RunFonts&) = delete;
  RunFonts& operator=(const RunFonts&) = delete;
  // Null when the font's metrics cannot be had; such a font is asked again the next time.
  CharWidth* Of(WORD font) {
    for (int i = 0; i < used_; ++i)
      if (fonts_[i] == font) return &*widths_[i];
    return Add(font);
  }
  // An object or field run may measure through the font table.
  void Forget();

 private:
  CharWidth* Add(WORD font);
  static constexpr int kKept = 8;
  Document* d_;
  EditState* s_;
  int used_ = 0;
  WORD fonts_[kKept] = {};
  std::optional<CharWidth> widths_[kKept];
};

// `stop` is the caller's stop flag (see the modes); the adjustments are those a bracket start
// adds (0 but for painting). A walk over several runs (MeasureWalkSegment) hands its fonts, to
// be let go of before an object or field run.
SegmentMeasure MeasureSegment(const LineContext& at, LONG screenX, LONG printerX, CellPos runPos, const RunRecord& run,
                              WORD startColumn, WORD count, LONG limit, LONG* stop, WORD mode, LONG screenAdjust = 0,
                              LONG printerAdjust = 0, RunFonts* fonts = nullptr);

// A segment of a walk over a line's runs: a text run's (kinds 0 and 2) measured here in the walk's
// fonts, any other through MeasureSegment.
inline SegmentMeasure MeasureWalkSegment(const LineContext& at, RunFonts& fonts, LONG screenX, LONG printerX,
                                         CellPos runPos, const RunRecord& run, WORD startColumn, WORD count, LONG limit,
                                         LONG* stop, WORD mode) {
  if (run.kind != kRunText && run.kind != kRunInRange)
    return MeasureSegment(at, screenX, printerX, runPos, run, startColumn, count, limit, stop, mode, 0, 0, &fonts);
  CharWidth* widths = fonts.Of(run.Font());
  if (!widths) return SegmentMeasure{};
  SegmentMeasure r = MeasureTextRun(*widths, at.document, at.state, screenX, printerX, *at.line, run, at.text,
                                    startColumn, count, limit, mode);
  if ((mode == kMeasurePullUp || mode == kMeasureBreak) && r.breakValue) *stop = 0;
  return r;
}

struct FieldWidths {
  LONG screen, printer;
};
FieldWidths MeasureFieldRun(const LineContext& at, const RunRecord& run, const FieldRecord* field,
                            const FontMetrics* metrics);

struct TabWidths {
  LONG screen, printer;
  BOOL bracket;
};
// The tab (or bracket character) at `column`, standing at screen x and printer x.
TabWidths ResolveTabStop(const LineContext& at, LONG screenX, LONG printerX, CellPos tabRunPos, const RunRecord& tabRun,
                         WORD column, LONG screenAdjust, LONG printerAdjust);

struct TabSpan {
  LONG screen, printer;
  WORD decimalIndex;  // 0xFFFF none
  LONG decimalScreen, decimalPrinter;
};
// The runs after a tab run up to the next tab or the end of the line.
TabSpan MeasureTabSpan(const LineContext& at, LONG screenX, LONG printerX, const RunRecord& tabRun, WORD column);

}  // namespace richpane
