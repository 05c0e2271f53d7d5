// Column positions and hit testing within a display line, the widths of its content and the
// stretched blanks of a justified line.
#pragma once
#include "segments.h"
#include "engine_context.h"

namespace richpane {

// The Document's justification table (its work buffer), for the justified line measured last.
struct JustifyEntry {
  LONG naturalScreen, justifiedScreen, naturalPrinter, justifiedPrinter;
  WORD column;
  BYTE padding[2];
};
struct JustifyTable {
  LONG blankScreen, extraScreen, blankPrinter, extraPrinter;
  WORD count;
  BYTE padding[2];
  JustifyEntry entries[1];
};
static_assert(sizeof(JustifyEntry) == 20 && offsetof(JustifyTable, entries) == 20);

// A line's indent (first-line indent on a paragraph's first line) and right edge, printer pixels.
struct LineEdges {
  LONG indent, right;
};
LineEdges EdgesOf(const LineContext& at, CellPos line);

struct Widths {
  LONG screen, printer;
};
// The first n characters of the line, measured from its indent.
Widths MeasureRunsToColumn(const LineContext& at, CellPos line, WORD n);
// Window x (horizontal origin subtracted) of the character at `column`; beyond the end of the
// line in blank widths.
LONG ColumnToX(const LineContext& at, CellPos line, WORD column);

// A line read with its text and paragraph record locked, for the measuring above (the page
// metrics those of the window's device entry unless given).
class LockedLine {
 public:
  LockedLine(const EngineContext& ctx, CellPos pos, const PageMetrics* metrics = nullptr);
  ~LockedLine();
  LockedLine(const LockedLine&) = delete;
  LockedLine& operator=(const LockedLine&) = delete;
  const LineContext& at() const { return at_; }
  const LineRecord& line() const { return line_; }
  CellPos pos() const { return pos_; }

 private:
  LineRecord line_;
  CellPos pos_;
  PageMetricsRecord own_;
  LineContext at_;
};

// The largest screen width of any line's content (the last line without its end mark).
LONG WidestLineWidth(const EngineContext& ctx);

// The caret's window x from its column on the caret line.
LONG CaretColumnToX(const EngineContext& ctx);

// Printer x of `column` on paper, its indent and alignment included; the alignment's shift goes
// to *alignmentOffset.
LONG MeasureParagraph(const LineContext& at, CellPos line, WORD column, LONG* alignmentOffset);

struct ColumnHit {
  WORD column;
  LONG columnX, printerX;
  LONG screenShift, printerShift;
};
ColumnHit ColumnAtX(const LineContext& at, CellPos line, LONG x, BOOL extend);
// Fills the justification table for a justified line (LINE_FLAGS & 0x13 == 3).
void BuildLinePositions(const LineContext& at, CellPos line);
inline bool IsJustified(const LineRecord& line) { return (line.flags & 0x13) == kLineJustified; }
// The stretched widths of the blank at `column` when the line is justified and the table holds it.
bool JustifiedBlank(Document* document, const LineRecord& line, WORD column, LONG* screen, LONG* printer);

}  // namespace richpane
