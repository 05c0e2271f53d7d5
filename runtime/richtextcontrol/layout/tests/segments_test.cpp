// Tab stops and segments, on lines built with the store's operations and the synthetic font.
#include "../../store/tests/store_fixture.h"

#include "paragraph_attributes.h"
#include "pictures.h"
#include "columns.h"
#include "segments.h"

#include <vector>

using namespace richpane;
using namespace richpane::store_test;

namespace {

struct Piece {
  std::u16string text;
  WORD kind;
};

class Segments : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    GetPageMetrics(s.deviceIndex, &page);
  }
  // A paragraph of the pieces, each a run of its kind in font 0.
  void Build(std::initializer_list<Piece> pieces) {
    pos = AddParagraph(kLastLine, u"");
    WORD column = 0;
    for (const Piece& p : pieces) {
      Type(pos, column, p.text, Format{p.kind, 0, 0, 0});
      column = WORD(column + p.text.size());
    }
    line = Line(pos);
    text = Text(pos);
  }
  void Stops(std::initializer_list<std::pair<LONG, BYTE>> stops) {
    record.assign(AttributesSize(stops.size()), 0);
    record[0] = BYTE(stops.size());
    size_t i = 0;
    for (auto [position, kind] : stops) SetTabEntry(record.data(), i++, TabEntry{position, 0, kind, {}});
  }
  LineContext At() {
    return {&d, &s, &heap, &page.metrics, record.empty() ? nullptr : record.data(), &line, text.data()};
  }
  // The tab run at `column`, with the widths of the text in front of it as the x reached.
  TabWidths Resolve(WORD column, LONG screenAdjust = 0, LONG printerAdjust = 0) {
    return ResolveAt(column, ScreenOf(text.substr(0, column)), PrinterOf(text.substr(0, column)), screenAdjust,
                     printerAdjust);
  }
  TabWidths ResolveAt(WORD column, LONG sx, LONG px, LONG screenAdjust = 0, LONG printerAdjust = 0) {
    CellPos at = line.FirstRun();
    RunRecord run = ReadRun(&d, &heap, at);
    for (WORD start = 0; start + run.length <= column;) {
      start = WORD(start + run.length);
      at = run.Next();
      run = ReadRun(&d, &heap, at);
    }
    ReleaseLockCaches(&d, &heap);
    return ResolveTabStop(At(), sx, px, at, run, column, screenAdjust, printerAdjust);
  }
  LONG PrinterOf(const std::u16string& t) { return Sum(t, kPrinterHalf); }
  LONG ScreenOf(const std::u16string& t) { return Sum(t, kScreenHalf); }
  LONG Sum(const std::u16string& t, int half) {
    FontMetrics* m = d.fontTable->GetMetrics(0);
    LONG w = 0;
    for (char16_t c : t) w += c == 9 || c < 4 ? 0 : m->half[half].widths[c];
    d.fontTable->UnlockMetrics(0);
    return w;
  }
  LONG Screen(LONG printer) { return PrinterToScreen(printer, page.metrics.ratioX); }
  void ExpectTo(const TabWidths& t, LONG q, WORD column) {
    EXPECT_EQ(t.printer, q - PrinterOf(text.substr(0, column)));
    EXPECT_EQ(t.screen, Screen(q) - ScreenOf(text.substr(0, column)));
  }

  PageMetricsRecord page{};
  std::vector<BYTE> record;
  CellPos pos{};
  LineRecord line{};
  std::u16string text;
};

TEST_F(Segments, LeftRightCentredAndDecimalStops) {
  Build({{u"ab", kRunText}, {u"\t", kRunTab}, {u"1.5", kRunText}});
  LONG px = PrinterOf(u"ab"), after = PrinterOf(u"1.5");
  Stops({{px + 500, kTabLeft}});
  ExpectTo(Resolve(2), px + 500, 2);
  Stops({{px + 500, kTabRight}});
  EXPECT_EQ(Resolve(2).printer, 500 - after);
  Stops({{px + 500, kTabCentred}});
  EXPECT_EQ(Resolve(2).printer, 500 - after / 2);
  s.decimalChar = '.';
  Stops({{px + 500, kTabDecimal}});
  EXPECT_EQ(Resolve(2).printer, 500 - PrinterOf(u"1"));  // the full stop stands at the stop
  Stops({{px + after / 2, kTabRight}});                  // the text does not fit before the stop
  TabWidths none = Resolve(2);
  EXPECT_EQ(none.printer, 0);
  EXPECT_EQ(none.screen, 0);
}

TEST_F(Segments, ATabAsTheLinesLastRunIsALeftTab) {
  Build({{u"ab", kRunText}, {u"\t", kRunTab}});
  LONG px = PrinterOf(u"ab");
  Stops({{px + 300, kTabRight}});
  ExpectTo(Resolve(2), px + 300, 2);
}

TEST_F(Segments, AHangingFirstLineGoesToAStopBeforeTheIndentElseToTheIndent) {
  Build({{u"a", kRunText}, {u"\t", kRunTab}, {u"b", kRunText}});
  LONG px = PrinterOf(u"a");
  Stops({{px + 100, kTabLeft}, {px + 400, kIndentLeft}, {px + 900, kTabLeft}});
  ExpectTo(Resolve(1), px + 100, 1);
  Stops({{px + 400, kIndentLeft}, {px + 900, kTabLeft}});
  ExpectTo(Resolve(1), px + 400, 1);
}

TEST_F(Segments, ColumnStopsTakeTabsInTurn) {
  Build({{u"a", kRunText}, {u"\t", kRunTab}, {u"b", kRunText}, {u"\t", kRunTab}, {u"c", kRunText}});
  LONG px1 = PrinterOf(u"a");
  Stops({{px1 + 200, kColumnStop}, {px1 + 800, kColumnStop}});
  ExpectTo(Resolve(1), px1 + 200, 1);  // the first tab, the first column stop
  LONG px2 = px1 + 200 + PrinterOf(u"b"), sx2 = Screen(px1 + 200) + ScreenOf(u"b");
  TabWidths second = ResolveAt(3, sx2, px2);  // the second tab, the second stop
  EXPECT_EQ(second.printer, px1 + 800 - px2);
  EXPECT_EQ(second.screen, Screen(px1 + 800) - sx2);
  // An earlier column stop still right of the x reached takes the second tab first.
  EXPECT_EQ(ResolveAt(3, 0, px1).printer, 200);
  // The second stop already passed: the tab does not jump on.
  TabWidths late = ResolveAt(3, Screen(px1 + 900), px1 + 900);
  EXPECT_EQ(late.printer, 0);
  EXPECT_EQ(late.screen, 0);
}

TEST_F(Segments, ABracketStartTakesItsStopAndTheAdjustments) {
  Build({{u"a", kRunText}, {u"\x02", kRunTab}, {u"b", kRunText}});
  LONG px = PrinterOf(u"a");
  Stops({{px + 250, kBracketStart}});
  TabWidths t = Resolve(1, 3, 7);
  EXPECT_TRUE(t.bracket);
  EXPECT_EQ(t.printer, 250 + 7);
  EXPECT_EQ(t.screen, Screen(px + 250) - ScreenOf(u"a") + 3);
}

TEST_F(Segments, BeyondTheLastStopTheDefaultGridOnEachSide) {
  Build({{u"abc", kRunText}, {u"\t", kRunTab}, {u"d", kRunText}});
  LONG px = PrinterOf(u"abc"), sx = ScreenOf(u"abc"), t = s.defaultTab;
  TabWidths w = Resolve(3);
  EXPECT_EQ(w.printer, t - px % t);
  LONG ts = std::max<LONG>(1, LONG((LONGLONG(t) * 10000 + 5) / (LONGLONG(page.metrics.ratioX) * 10)));
  EXPECT_EQ(w.screen, ts * (sx / ts + 1) - sx);
}

TEST_F(Segments, AFieldFollowedByACommaStaysWithIt) {
  Build({{u"a", kRunText}});
  TextHandle handle = TextHeapAlloc(&heap, sizeof(FieldRecord));
  auto* field = static_cast<FieldRecord*>(TextHeapLock(&heap, handle));
  *field = FieldRecord{ObjectHead{0, 0, 0}, 120, 0, 0, 1, 0};
  TextHeapUnlock(&heap, handle);
  RunRecord run{};
  run.kind = kRunFirstField;
  run.length = 1;
  run.SetObject(handle);
  run.nextOffset = 40;  // not the line's last run
  text = u"x,y";
  line.charCount = 3;
  LONG stop = 0;
  SegmentMeasure m = MeasureSegment(At(), 0, 0, CellPos{0, 0}, run, 0, 1, 10000, &stop, kMeasureBreak);
  EXPECT_EQ(m.breakValue, 1);
  EXPECT_EQ(m.printer, 120);
  EXPECT_EQ(stop, 1);
  text = u"x y";
  EXPECT_EQ(MeasureSegment(At(), 0, 0, CellPos{0, 0}, run, 0, 1, 10000, &stop, kMeasureBreak).breakValue, 2);
  TextHeapFree(&heap, handle);
}

}  // namespace

namespace {

class Columns : public Segments {
 protected:
  LONG X(WORD column) { return ColumnToX(At(), pos, column); }
  void SetLineFlags(WORD flags) {
    line = Line(pos);
    line.flags = WORD((line.flags & ~0x001B) | flags);
    PutLine(pos, line);
  }
};

TEST_F(Columns, ColumnsAndPositionsRoundTrip) {
  Build({{u"ab", kRunText}, {u"cd", kRunText}});
  s.horizontalOrigin = 3;
  EXPECT_EQ(X(0), -3);
  for (WORD column = 0; column <= 4; ++column) {
    LONG x = X(column);
    EXPECT_EQ(x, ScreenOf(text.substr(0, column)) - 3) << column;
    ColumnHit hit = ColumnAtX(At(), pos, x, FALSE);
    EXPECT_EQ(hit.column, column) << column;
    EXPECT_EQ(hit.columnX, x) << column;
  }
  EXPECT_EQ(ColumnAtX(At(), pos, 5000, FALSE).column, 4);  // beyond the end: the line length
}

// A point goes to the nearer side of the character under it, however long its run is.
TEST_F(Columns, APointTakesTheNearerSideOfItsCharacter) {
  Build({{u"abcdefgh", kRunText}});
  for (WORD column = 0; column < 8; ++column) {
    LONG left = X(column), right = X(WORD(column + 1)), half = (right - left) / 2;
    ASSERT_GE(right - left, 4) << column;
    EXPECT_EQ(ColumnAtX(At(), pos, left + 1, FALSE).column, column) << column;
    EXPECT_EQ(ColumnAtX(At(), pos, right - half + 1, FALSE).column, column + 1) << column;
  }
}

TEST_F(Columns, BeyondTheEndInBlankWidths) {
  Build({{u"abc", kRunText}});
  EXPECT_EQ(X(5), X(3) + 2 * ScreenOf(u" "));
  ColumnHit far = ColumnAtX(At(), pos, X(3) + 2 * ScreenOf(u" "), TRUE);
  EXPECT_GE(far.column, 4);  // with the extend flag a column beyond the line
}

TEST_F(Columns, TheFirstLineOfAParagraphTakesTheFirstLineIndent) {
  Build({{u"ab", kRunText}});
  Stops({{300, kIndentFirst}, {600, kIndentLeft}});
  EXPECT_EQ(X(0), Screen(300));
  LineRecord previous = Line(line.Previous());
  previous.flags = WORD((previous.flags & ~kLineEndMask) | kLineEndNotParagraph);  // a wrapped line before
  PutLine(line.Previous(), previous);
  line = Line(pos);
  EXPECT_EQ(X(0), Screen(600));
}

TEST_F(Columns, RightAndCentredLinesShiftByTheSpareWidth) {
  Build({{u"abc", kRunText}});
  LONG w = ScreenOf(u"abc");
  struct Case {
    WORD alignment;
    LONG spare;  // screen pixels between the content and the right edge
    LONG shift;
  };
  for (Case c : {Case{1, 0, 0}, Case{1, 5, 4}, Case{2, 5, 2}, Case{2, 0, 0}}) {
    SetLineFlags(WORD(c.alignment | kLineParagraphEnd));
    LONG right = ScreenToPrinter(w + c.spare, page.metrics.ratioX);
    while (Screen(right) < w + c.spare) ++right;
    while (Screen(right) > w + c.spare) --right;
    Stops({{right, kIndentRight}});
    EXPECT_EQ(X(0), c.shift) << c.alignment << " " << c.spare;
  }
}

// A new document has measured no justified line yet: its blanks keep their own widths.
TEST_F(Columns, AJustifiedLineOfANewDocumentMeasuresItsOwnBlanks) {
  Build({{u"ab cd ef ", kRunText}});
  SetLineFlags(WORD(3 | kLineEndNotParagraph));
  EXPECT_EQ(static_cast<const JustifyTable*>(d.workBuffer)->count, 0);
  EXPECT_EQ(MeasureRunsToColumn(At(), pos, 8).printer, PrinterOf(u"ab cd ef"));
}

TEST_F(Columns, JustifiedBlanksAddUpToTheTarget) {
  Build({{u"ab cd ef ", kRunText}});
  SetLineFlags(WORD(3 | kLineEndNotParagraph));
  LONG right = PrinterOf(u"ab cd ef") + 101;
  Stops({{right, kIndentRight}});
  BuildLinePositions(At(), pos);
  const auto* table = static_cast<const JustifyTable*>(d.workBuffer);
  ASSERT_EQ(table->count, 2);  // the blank at the wrap is not stretched
  LONG printerSum = table->entries[0].justifiedPrinter + table->entries[1].justifiedPrinter;
  EXPECT_EQ(printerSum, 2 * PrinterOf(u" ") + 101);
  EXPECT_EQ(table->entries[1].column, 5);
  // The line's end lies at the right edge once the blanks are stretched.
  Widths all = MeasureRunsToColumn(At(), pos, 8);
  EXPECT_EQ(all.printer, right);
}

}  // namespace
