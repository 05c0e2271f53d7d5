/*
 * Turns columns of a laid-out line into horizontal positions and points back into columns, keeping
 * screen and printer widths side by side. A measurement takes the line's edges from its paragraph
 * attributes, walks the runs from the indent while adding up segments, and allows for the shift of
 * right-aligned or centred lines. Justified lines first need BuildLinePositions, which spreads the
 * spare room over the blanks in a table in the document's work buffer, where JustifiedBlank finds
 * them by column. The LineContext passed around can come from a LockedLine, which keeps the line's
 * text and attributes locked while it lives.
 */
#include "columns.h"

#include "cells.h"
#include "devices.h"
#include "font_table.h"
#include "paragraph_attributes.h"
#include "pictures.h"
#include "qvbase.h"
#include "text_heap.h"

#include <algorithm>

namespace richpane {

namespace {

LONG Screen(const LineContext& at, LONG printer) { return PrinterToScreen(printer, at.page->ratioX); }

// The width of a blank in the run's font (an object's or field's font for those runs).
LONG BlankWidth(const LineContext& at, const RunRecord& run, int half) {
  // Objects and fields keep their font in the head of their heap block, so it has to be locked to
  // learn the font. Without a font table or metrics the blank counts as 0 wide.
  WORD font = run.Font();
  if (run.kind >= kRunLineDrawing) {
    const auto* head = static_cast<const ObjectHead*>(TextHeapLock(at.heap, run.Object()));
    font = head ? head->font : 0;
    if (head) TextHeapUnlock(at.heap, run.Object());
  }
  FontMetrics* m = at.document->fontTable ? at.document->fontTable->GetMetrics(font) : nullptr;
  if (!m) return 0;
  LONG width = m->half[half].widths[32];
  at.document->fontTable->UnlockMetrics(font);
  return width;
}

// Hands out its own copy of the run, which stays usable after the lock caches are released.
RunRecord RunAt(const LineContext& at, CellPos pos) {
  RunRecord run = ReadRun(at.document, at.heap, pos);
  ReleaseLockCaches(at.document, at.heap);
  return run;
}

bool IsLastLine(CellPos line) { return line == kLastLine; }

JustifyTable* Table(const LineContext& at) { return static_cast<JustifyTable*>(at.document->workBuffer); }

// Room for one more entry (128 at a time).
bool EntryRoom(const LineContext& at) {
  JustifyTable* table = Table(at);
  if (!table) return false;
  if (table->count < at.state->justifyCapacity) return true;
  WORD capacity = WORD(at.state->justifyCapacity + 128);
  void* grown = HostRealloc(table, offsetof(JustifyTable, entries) + size_t(capacity) * sizeof(JustifyEntry));
  if (!grown) return false;
  at.document->workBuffer = grown;
  at.state->justifyCapacity = capacity;
  return true;
}

// The content widths of a line for its alignment shift (the document's end mark not counted).
Widths ContentWidths(const LineContext& at, CellPos line) {
  WORD n = at.line->charCount;
  if (IsLastLine(line) && n > 0) --n;
  return MeasureRunsToColumn(at, line, n);
}

}  // namespace

// The table holds columns but not the line they belong to, so the answer is right only while the
// table was last built for this line. When false is returned the two outputs are left untouched.
bool JustifiedBlank(Document* document, const LineRecord& line, WORD column, LONG* screen, LONG* printer) {
  const auto* table = static_cast<const JustifyTable*>(document->workBuffer);
  if (!IsJustified(line) || !table) return false;
  for (WORD i = 0; i < table->count; ++i)
    if (table->entries[i].column == column) {
      *screen = table->entries[i].justifiedScreen;
      *printer = table->entries[i].justifiedPrinter;
      return true;
    }
  return false;
}

// Edges are in printer units. A line that follows a paragraph end takes the first-line indent, the
// others the left indent; without entries the edges are 0 and the text width. The indents sit
// among the tab entries, whose number is the record's first byte.
LineEdges EdgesOf(const LineContext& at, CellPos line) {
  LineRecord previous = ReadLine(at.document, at.heap, at.line->Previous());
  ReleaseLockCaches(at.document, at.heap);
  bool paragraphStart = (previous.flags & kLineEndMask) == kLineParagraphEnd;
  (void)line;
  LineEdges edges{0, at.state->textWidth};
  const BYTE* record = at.attributes;
  for (size_t i = 0, n = record ? record[0] : 0; i < n; ++i) {
    TabEntry e = TabEntryAt(record, i);
    if (e.kind == (paragraphStart ? kIndentFirst : kIndentLeft)) edges.indent = e.position;
    if (e.kind == kIndentRight) edges.right = e.position;
  }
  return edges;
}

// Returns widths without the indent, yet measures from it, because tab stops depend on where the
// text stands. At most n characters are counted, so n may end inside a run.
Widths MeasureRunsToColumn(const LineContext& at, CellPos line, WORD n) {
  LineEdges edges = EdgesOf(at, line);
  LONG sx = Screen(at, edges.indent), px = edges.indent;
  WORD measured = 0;
  RunFonts fonts(at.document, at.state);
  for (CellPos pos = at.line->FirstRun(); pos.offset != 0 && measured < n;) {
    RunRecord run = RunAt(at, pos);
    LONG stop = 0;
    SegmentMeasure m =
        MeasureWalkSegment(at, fonts, sx, px, pos, run, measured, WORD(n - measured), 0, &stop, kMeasureCount);
    sx += m.screen;
    px += m.printer;
    measured = WORD(measured + m.characters);
    // In the last run of a line that does not end a paragraph, a blank as the last measured
    // character takes no width; otherwise the space at a wrap would shift right-aligned and
    // centred text.
    bool blankAtWrap = run.nextOffset == 0 && (at.line->flags & kLineEndMask) != kLineParagraphEnd &&
                       run.kind == kRunText && measured > 0 && at.text && at.text[measured - 1] == 32;
    if (blankAtWrap) {
      sx -= BlankWidth(at, run, kScreenHalf);
      px -= BlankWidth(at, run, kPrinterHalf);
    }
    if (m.characters == 0) break;
    pos = run.Next();
  }
  return {sx - Screen(at, edges.indent), px - edges.indent};
}

namespace {

// Where a column lies from the line's indent: the runs measured up to it, each missing column a
// blank of the last run's font.
struct ColumnReach {
  LONG screen, printer;
  RunRecord last;
  WORD measured;
};
ColumnReach ReachColumn(const LineContext& at, CellPos line, LONG indent, WORD column) {
  ColumnReach r{Screen(at, indent), indent, {}, 0};
  if (column > 0 && at.line->charCount == 0) {
    RunRecord first = RunAt(at, at.line->FirstRun());
    r.screen += column * BlankWidth(at, first, kScreenHalf);
    r.printer += column * BlankWidth(at, first, kPrinterHalf);
  } else if (column > 0) {
    // Rebuilt for this line because the table may still describe another one.
    if (IsJustified(*at.line)) BuildLinePositions(at, line);
    RunFonts fonts(at.document, at.state);
    for (CellPos pos = at.line->FirstRun(); pos.offset != 0 && r.measured < column; pos = r.last.Next()) {
      r.last = RunAt(at, pos);
      LONG stop = 0;
      SegmentMeasure m = MeasureWalkSegment(at, fonts, r.screen, r.printer, pos, r.last, r.measured,
                                            WORD(column - r.measured), 0, &stop, kMeasureCount);
      r.screen += m.screen;
      r.printer += m.printer;
      r.measured = WORD(r.measured + m.characters);
    }
    // The column lies past the text: column 12 after 10 measured characters adds two blanks.
    if (r.measured < column) {
      r.screen += (column - r.measured) * BlankWidth(at, r.last, kScreenHalf);
      r.printer += (column - r.measured) * BlankWidth(at, r.last, kPrinterHalf);
    }
  }
  return r;
}

}  // namespace

// The column's printer position, with indent and alignment shift included; the shift is also
// handed out on its own.
LONG MeasureParagraph(const LineContext& at, CellPos line, WORD column, LONG* alignmentOffset) {
  LineEdges edges = EdgesOf(at, line);
  *alignmentOffset = 0;
  ColumnReach r = ReachColumn(at, line, edges.indent, column);
  const bool endsParagraph = (at.line->flags & kLineEndMask) == kLineParagraphEnd;
  // The blank that ends a wrapped line does not count.
  if (column > 0 && at.line->charCount > 0 && r.measured == column && r.last.nextOffset == 0 && !endsParagraph &&
      r.last.kind == kRunText && at.text && at.text[column - 1] == 32)
    r.printer -= BlankWidth(at, r.last, kPrinterHalf);
  const WORD alignment = at.line->flags & kLineAlignment;
  if (alignment != kLineAlignRight && alignment != kLineAlignCentred) return r.printer;
  // The whole line is measured by a nested call on a copy without alignment bits, so that call
  // returns before it gets here. With the right edge at 9000 and the line ending at 6000, the
  // shift is 2999 for right alignment and 1500 for centred. A line that is too wide gets a
  // negative shift.
  LineRecord plain = *at.line;
  plain.flags &= ~kLineAlignment;
  LineContext whole = at;
  whole.line = &plain;
  WORD count = at.line->charCount;
  if (IsLastLine(line) && count > 0) --count;
  LONG ignored;
  LONG offset = edges.right - MeasureParagraph(whole, line, count, &ignored);
  offset = alignment == kLineAlignRight ? offset - 1 : offset / 2;
  *alignmentOffset = offset;
  return r.printer + offset;
}

// The result is relative to the view, as the horizontal origin is taken off. With 500 units
// between the edges and content of 300, a right-aligned line moves by 199 and a centred one by
// 100; content that does not fit is not moved.
LONG ColumnToX(const LineContext& at, CellPos line, WORD column) {
  LineEdges edges = EdgesOf(at, line);
  LONG x = ReachColumn(at, line, edges.indent, column).screen;
  x -= at.state->horizontalOrigin;
  WORD alignment = at.line->flags & 0x0003;
  if (alignment == kLineAlignRight || alignment == kLineAlignCentred) {
    LONG w = ContentWidths(at, line).screen, a = Screen(at, edges.right - edges.indent);
    if (alignment == kLineAlignRight && w + 1 <= a) x += a - w - 1;
    if (alignment == kLineAlignCentred && w <= a) x += (a - w) / 2;
  }
  return x;
}

// at_ points into this object, at line_ and, when no metrics are given, at own_, so a context
// taken from it must not outlive it. A handle of 0 gives a null pointer for text or attributes.
LockedLine::LockedLine(const EngineContext& ctx, CellPos pos, const PageMetrics* metrics)
    : line_(ReadLine(ctx.document, ctx.heap, pos)), pos_(pos) {
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (!metrics) GetPageMetrics(ctx.state->deviceIndex, &own_), metrics = &own_.metrics;
  const auto* attributes =
      line_.paragraphAttributes ? static_cast<const BYTE*>(TextHeapLock(ctx.heap, line_.paragraphAttributes)) : nullptr;
  const auto* text = line_.text ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, line_.text)) : nullptr;
  at_ = LineContext{ctx.document, ctx.state, ctx.heap, metrics, attributes, &line_, text};
}

// Unlocks just what the constructor managed to lock.
LockedLine::~LockedLine() {
  if (at_.text) TextHeapUnlock(at_.heap, line_.text);
  if (at_.attributes) TextHeapUnlock(at_.heap, line_.paragraphAttributes);
  ReleaseLockCaches(at_.document, at_.heap);
}

LONG CaretColumnToX(const EngineContext& ctx) {
  EditState* state = ctx.state;
  LockedLine caret(ctx, CellPos{state->caretLineBlock, state->caretLineOffset});
  return ColumnToX(caret.at(), caret.pos(), state->caretColumn);
}

namespace {

// The screen and printer widths of the character before `column` in a text run (a blank as the
// middle dot while blanks are shown).
Widths LastCharWidths(const LineContext& at, const RunRecord& run, WORD column) {
  WCHAR c = at.text[column - 1];
  if (c == 32 && (at.state->displayFlags & kDisplaySpacesShown)) c = 183;
  FontMetrics* m = at.document->fontTable->GetMetrics(run.Font());
  if (!m) return {0, 0};
  CharWidth width(at.document, at.state, m);
  Widths w{width.Screen(c), width.Printer(c)};
  at.document->fontTable->UnlockMetrics(run.Font());
  return w;
}

}  // namespace

ColumnHit ColumnAtX(const LineContext& at, CellPos line, LONG x, BOOL extend) {
  LineEdges edges = EdgesOf(at, line);
  LONG sx = Screen(at, edges.indent), px = edges.indent, target = x + at.state->horizontalOrigin;
  ColumnHit hit{0, 0, 0, 0, 0};
  WORD alignment = at.line->flags & 0x0003;
  if (alignment == kLineAlignRight || alignment == kLineAlignCentred) {
    Widths w = ContentWidths(at, line);
    LONG a = Screen(at, edges.right - edges.indent), ap = edges.right - edges.indent;
    if (alignment == kLineAlignRight) {
      hit.screenShift = a < w.screen + 1 ? 0 : a - w.screen - 1;
      hit.printerShift = ap < w.printer + 1 ? 0 : ap - w.printer - 1;
    } else {
      hit.screenShift = a < w.screen ? 0 : (a - w.screen) / 2;
      hit.printerShift = ap < w.printer ? 0 : (ap - w.printer) / 2;
    }
    // The shift comes off the target rather than being added to the runs, so the walk can start at
    // the plain indent; columnX gets it back at the end.
    target -= hit.screenShift;
  }
  if (IsJustified(*at.line)) BuildLinePositions(at, line);
  WORD column = 0;
  SegmentMeasure lastSegment{};
  RunRecord last{};
  for (CellPos pos = at.line->FirstRun(); pos.offset != 0; pos = last.Next()) {
    last = RunAt(at, pos);
    LONG stop = 0;
    lastSegment =
        MeasureSegment(at, sx, px, pos, last, column, 0xFFFF, target, &stop, extend ? kMeasureHitExtend : kMeasureHit);
    sx += lastSegment.screen;
    px += lastSegment.printer;
    column = WORD(column + lastSegment.characters);
    if (sx >= target || stop) break;
  }
  // The nearer side of the character under the point: for text its own width decides, for other
  // segments (a tab, an object) the segment's.
  bool text = last.kind == kRunText || last.kind == kRunInRange;
  bool givesBack = column > 0 && at.line->charCount > 0 && lastSegment.characters > 0;
  Widths lastChar =
      text && givesBack ? LastCharWidths(at, last, column) : Widths{lastSegment.screen, lastSegment.printer};
  // Within half a character of its right side the column stays behind the character. For one from
  // 100 to 110, a target of 105 leaves 5 and keeps it, while 104 leaves 6 and gives it back, so
  // the position becomes 100. Past the line's end the difference is negative and the end is kept.
  // With `extend` the character is given back on either half.
  bool keep = !extend && sx - target <= lastChar.screen / 2;
  if (!keep && givesBack) {
    if (text) {
      sx -= lastChar.screen;
      px -= lastChar.printer;
      --column;
    } else if (!(last.kind == kRunTab && at.text[column - 1] == 2)) {
      sx -= lastSegment.screen;
      px -= lastSegment.printer;
      column = WORD(std::max<int>(0, column - lastSegment.characters));
    }
  }
  hit.column = column;
  hit.columnX = sx - at.state->horizontalOrigin + hit.screenShift;
  // Unlike columnX, this leaves the alignment shift out; callers find it in printerShift.
  hit.printerX = px;
  return hit;
}

// First adds up natural widths from the indent and notes the blanks, then shares out the room
// left. The table is emptied before anything else, so a line without characters leaves no entries
// from an earlier line.
void BuildLinePositions(const LineContext& at, CellPos line) {
  JustifyTable* table = Table(at);
  if (!table) return;
  *table = JustifyTable{};
  if (at.line->charCount == 0) return;
  LineEdges edges = EdgesOf(at, line);
  LONG sx = 0, px = 0;
  WORD column = 0;
  for (CellPos pos = at.line->FirstRun(); pos.offset != 0;) {
    RunRecord run = RunAt(at, pos);
    if (run.kind == kRunTab) {
      table = Table(at);
      // Blanks before a tab keep their natural width, since stretching them would move text that
      // the tab has placed. Only those after the last tab are collected.
      table->count = 0;
      table->blankScreen = table->blankPrinter = 0;
      TabWidths t = ResolveTabStop(at, Screen(at, edges.indent) + sx, edges.indent + px, pos, run, column, 0, 0);
      sx += std::max<LONG>(0, t.screen);
      px += t.printer;
      ++column;
    } else if (run.kind != kRunText && run.kind != kRunInRange) {
      LONG stop = 0;
      SegmentMeasure m = MeasureSegment(at, sx, px, pos, run, column, 1, 0, &stop, kMeasureCount);
      sx += m.screen;
      px += m.printer;
      ++column;
    } else {
      FontMetrics* m = at.document->fontTable->GetMetrics(run.Font());
      if (!m) break;
      CharWidth width(at.document, at.state, m);
      for (WORD i = 0; i < run.length; ++i, ++column) {
        WCHAR c = at.text[column];
        if (run.kind == kRunInRange && column + 1 < at.line->charCount && at.text[column + 1] == kCharRangeEnd) {
          // The break skips the loop's own ++column, so the jump is made here: from start + i to
          // start + length.
          column = WORD(column + run.length - i);  // the range's last character keeps its width
          break;
        }
        bool lastBlank = column + 1 == at.line->charCount && c == 32;
        // The blank at the line's end gets neither width nor entry, so the last word can reach the
        // right edge.
        if (lastBlank) continue;
        LONG screen = width.Screen(c), printer = width.Printer(c);
        if (c == 32) {
          if (!EntryRoom(at)) {
            at.document->fontTable->UnlockMetrics(run.Font());
            return;
          }
          table = Table(at);
          // Justified widths start out equal to the natural ones, so if a later entry finds no
          // room and the function returns early, lookups still give usable widths.
          table->entries[table->count++] = JustifyEntry{screen, screen, printer, printer, column, {}};
          table->blankScreen += screen;
          table->blankPrinter += printer;
        }
        sx += screen;
        px += printer;
      }
      at.document->fontTable->UnlockMetrics(run.Font());
    }
    pos = run.Next();
  }
  table = Table(at);
  // Without blanks there is nothing to stretch, and the last entry adjusted below would not exist.
  if (table->count == 0) return;
  LONG available = edges.right - edges.indent;
  table->extraPrinter = available - px;
  table->extraScreen = std::max<LONG>(0, Screen(at, available) - sx);
  LONG targetScreen = table->extraScreen + table->blankScreen;
  LONG targetPrinter = available + table->blankPrinter - px;
  LONG sumScreen = 0, sumPrinter = 0;
  for (WORD i = 0; i < table->count; ++i) {
    JustifyEntry& e = table->entries[i];
    // Each blank gets its share by natural width, rounded to the nearest unit. Say the line
    // measures 180 with three blanks of 10, and 200 are available: the blanks must fill 50, and
    // each gets (50 * 10 * 10 / 30 + 5) / 10 = 17. The 64-bit product avoids overflow, and the
    // divisor of at least 1 covers blanks of no width.
    e.justifiedScreen =
        LONG((LONGLONG(targetScreen) * e.naturalScreen * 10 / std::max<LONG>(1, table->blankScreen) + 5) / 10);
    e.justifiedPrinter =
        LONG((LONGLONG(targetPrinter) * e.naturalPrinter * 10 / std::max<LONG>(1, table->blankPrinter) + 5) / 10);
    sumScreen += e.justifiedScreen;
    sumPrinter += e.justifiedPrinter;
  }
  // Rounding may miss the target, so the last blank takes the difference: three times 17 makes 51,
  // and the last one becomes 16.
  table->entries[table->count - 1].justifiedScreen += targetScreen - sumScreen;
  table->entries[table->count - 1].justifiedPrinter += targetPrinter - sumPrinter;
}

// The lines form a ring, so the walk starts at the last line and ends when it comes round to it; a
// document of one line is measured once. Indents are not part of the result, nor is the end mark
// on the last line. The line is unlocked before the next one is locked.
LONG WidestLineWidth(const EngineContext& ctx) {
  LONG widest = 0;
  CellPos pos = kLastLine;
  do {
    LockedLine line(ctx, pos, ctx.metrics);
    WORD count = pos == kLastLine && line.line().charCount ? WORD(line.line().charCount - 1) : line.line().charCount;
    widest = std::max(widest, MeasureRunsToColumn(line.at(), pos, count).screen);
    pos = line.line().Next();
  } while (!(pos == kLastLine));
  return widest;
}

}  // namespace richpane
