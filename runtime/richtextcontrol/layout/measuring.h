// Measuring one display line: its height above and below the baseline, and the extent of a text
// in one font (the content of input fields).
#pragma once
#include "document_records.h"

namespace richpane {

// Recomputes the line's two heights from its runs, its spacing and a hard page break; the result
// is the change of their sum, for the caller's document height. With `remeasureFields` the line
// counts of the fields that show their own text are counted again first.
LONG MeasureLineHeight(Document* document, EditState* state, TextHeap* heap, CellPos line, BOOL remeasureFields);

struct TextExtent {
  LONG widestScreen, screenHeight, widestPrinter, printerHeight;
  BYTE lines;
};
// Lines end at carriage returns and wrap after a blank or hyphen (else before the character) when
// the printer width passes `printerLimit`.
TextExtent MeasureTextExtent(Document* document, EditState* state, const FontMetrics* metrics, const WCHAR* text,
                             int length, BYTE style, LONG printerLimit);

}  // namespace richpane
