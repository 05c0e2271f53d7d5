// Measures of one printed line for a print job: its height, indents and start x in the print
// state, the look-ahead over the printed page, the item at the print position, and multi-line
// text within a width.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// Printer x of `column` of `line` on paper; null metrics: the window's.
LONG MeasureParagraph(const EngineContext& ctx, CellPos line, WORD column, LONG* alignmentOffset);
// The print state takes the line as print line, its height, offset, baseline, indents, first run
// and start x.
void MeasureLineForPrint(const EngineContext& ctx, CellPos line);

inline constexpr BYTE kPageGoesOn = 0, kPageFull = 1, kPageHardBreak = 3, kPageTaggedLine = 4;
// Whether the rest of a keep-together group still fits the printed page; sets the markers.
BYTE FindTaggedLinesOnPage(const EngineContext& ctx);
// IWN_ITEMINFO for the print line (its answer), 0 without a print line.
LRESULT DescribeItemAtPosition(const EngineContext& ctx);

// Text within `width`: lines end at carriage returns and wrap after a blank or hyphen (else
// before the character); alignment 2 puts the lines that end by themselves at the right edge.
// Without widths the text goes out in one piece.
void DrawMultilineText(WORD alignment, LONG width, HDC dc, LONG x, LONG y, const WCHAR* text, int count,
                       LONG lineHeight, const INT* widths);

}  // namespace richpane
