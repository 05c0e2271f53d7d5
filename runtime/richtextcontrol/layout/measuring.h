// Measuring one display line: its height above and below the baseline, and the extent of a text
// in one font (the content of input fields).
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// Recomputes the line's two heights from its runs, its spacing and a hard page break; the result
// is the change of their sum, for the caller's document height. With `remeasureFields` the line
// counts of the fields that show their own text are counted again first.
LONG MeasureLineHeight(const EngineContext& ctx, CellPos line, BOOL remeasureFields);

// A line's printed height (external leading, below and above the baseline, raised to its
// spacing in the printer's twelve points), the part its spacing added and its ascent; hidden
// lines measure 0. Null metrics: the window's.
struct LineMetrics {
  LONG height;
  WORD extra;
  WORD ascent;
};
LineMetrics MeasureLineMetrics(const EngineContext& ctx, CellPos line);
// Mode flag: lines flagged 0x2000 take their height.

// Character widths in one font: from the width tables below 256, else measured through the
// device (DCs and fonts made at most once, released with the object).
class CharWidth {
 public:
  CharWidth(Document* document, EditState* state, const FontMetrics* metrics) : d_(document), s_(state), m_(metrics) {}
  ~CharWidth();
  CharWidth(const CharWidth&) = delete;
  CharWidth& operator=(const CharWidth&) = delete;
  LONG Screen(WCHAR c);
  LONG Printer(WCHAR c);

 private:
  HDC ScreenDc();
  LONG Wide(WCHAR c, int half);
  LONG Extent(WCHAR c, HDC dc, HFONT& font, int half);
  Document* d_;
  EditState* s_;
  const FontMetrics* m_;
  HDC screen_ = nullptr;
  bool ownScreen_ = false;
  HFONT screenFont_ = nullptr, printerFont_ = nullptr;
};

struct TextExtent {
  LONG widestScreen, screenHeight, widestPrinter, printerHeight;
  BYTE lines;
};
// Lines end at carriage returns and wrap after a blank or hyphen (else before the character) when
// the printer width passes `printerLimit`.
TextExtent MeasureTextExtent(Document* document, EditState* state, const FontMetrics* metrics, const WCHAR* text,
                             int length, BYTE style, LONG printerLimit);

// Measuring modes of a segment.
inline constexpr WORD kMeasureCount = 0, kMeasureAdvances = 1, kMeasureHit = 2, kMeasureHitExtend = 3,
                      kMeasurePullUp = 4, kMeasureBreak = 8, kMeasureDecimal = 64;

struct SegmentMeasure {
  LONG screen, printer;  // widths
  WORD characters;
  WORD breakValue;  // or, in kMeasureDecimal, the decimal index (0xFFFF none)
  LONG decimalScreen, decimalPrinter;
};
// One text run (or the part from `startColumn`), from screen x and printer x reached before it;
// the limit is in screen pixels for the hit and advance modes, in printer pixels for the break
// modes. Mode kMeasureAdvances stores each character's screen advance in the document's
// character-width buffer.
SegmentMeasure MeasureTextRun(Document* document, EditState* state, const FontMetrics* metrics, LONG screenX,
                              LONG printerX, const LineRecord& line, const RunRecord& run, const WCHAR* text,
                              WORD startColumn, WORD count, LONG limit, WORD mode);

}  // namespace richpane
