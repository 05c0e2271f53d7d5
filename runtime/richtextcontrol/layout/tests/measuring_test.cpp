// Line heights and text extents, with the synthetic font's metrics.
#include "../../store/tests/store_fixture.h"

#include "containers.h"
#include "field_table.h"
#include "columns.h"
#include "measuring.h"

#include <cstring>

using namespace richpane;
using namespace richpane::store_test;

namespace {

class Measuring : public StoreFixture {
 protected:
  FontMetrics* Metrics(WORD font) { return d.fontTable->GetMetrics(font); }
  void Unlock(WORD font) { d.fontTable->UnlockMetrics(font); }
  LONG Printer(const FontMetrics* m, const std::u16string& text) {
    LONG w = 0;
    for (char16_t c : text) w += m->half[kPrinterHalf].widths[c];
    return w;
  }
  TEXTMETRICW Screen(WORD font) {
    TEXTMETRICW t = Metrics(font)->half[kScreenHalf].text;
    Unlock(font);
    return t;
  }
  void SetFlags(CellPos pos, WORD flags) {
    LineRecord line = Line(pos);
    line.flags = WORD(line.flags | flags);
    PutLine(pos, line);
  }
  LONG Height(CellPos pos) { return Line(pos).heightAbove + Line(pos).heightBelow; }
};

TEST_F(Measuring, TextWrapsAfterTheLastBlankThatFits) {
  FontMetrics* m = Metrics(0);
  std::u16string text = u"ab cd";
  LONG limit = Printer(m, u"ab c");
  TextExtent e = MeasureTextExtent(&d, &s, m, text.data(), int(text.size()), 0, limit);
  EXPECT_EQ(e.lines, 2);  // the second line starts at c
  EXPECT_EQ(e.widestPrinter, std::max(Printer(m, u"ab "), Printer(m, u"cd")));
  const TEXTMETRICW& t = m->half[kScreenHalf].text;
  EXPECT_EQ(e.screenHeight, (t.tmAscent + t.tmDescent) * 2);
  std::u16string lines = u"ab\r\ncd\r\nefgh";
  e = MeasureTextExtent(&d, &s, m, lines.data(), int(lines.size()), 0, 0x7FFFFFFF);
  EXPECT_EQ(e.lines, 3);  // line feeds count for nothing
  EXPECT_EQ(e.widestPrinter, Printer(m, u"efgh"));
  std::u16string word = u"abcdef";
  e = MeasureTextExtent(&d, &s, m, word.data(), int(word.size()), 0, Printer(m, u"abc"));
  EXPECT_EQ(e.lines, 2);  // no blank: wrapped before the character that does not fit
  EXPECT_EQ(e.widestPrinter, Printer(m, u"abc"));
  Unlock(0);
}

TEST_F(Measuring, SpacingAndPageBreaksRaiseTheLine) {
  CellPos line = AddParagraph(kLastLine, u"text");
  LONG natural = Height(line);
  ASSERT_GT(natural, 0);
  EXPECT_EQ(MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, FALSE), 0);
  s.baseLineHeight = 21;
  SetFlags(line, 0x0100);  // one and a half
  EXPECT_EQ(MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, FALSE), 31 - natural);
  EXPECT_EQ(Height(line), 31);
  EXPECT_EQ(Line(line).heightBelow, Screen(0).tmDescent);  // the room goes above
  s.baseLineHeight = 8;                                    // 12 is less than the text needs
  EXPECT_EQ(MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, FALSE), natural - 31);
  SetFlags(line, LINE_PAGEBREAK);
  EXPECT_EQ(MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, FALSE), 3);
}

TEST_F(Measuring, AFieldOfThreeLinesHasTwoLineHeightsAndADescentBelow) {
  CellPos line = AddParagraph(kLastLine, u"");
  TextHandle record = TextHeapAlloc(&heap, sizeof(FieldRecord));
  auto* field = static_cast<FieldRecord*>(TextHeapLock(&heap, record));
  *field = FieldRecord{ObjectHead{0, 0, 0}, 100, 0, 0x0100 | kFieldBound, 3, 0};
  TextHeapUnlock(&heap, record);
  RunRecord run = ReadRun(&d, &heap, Line(line).FirstRun());
  run.kind = 8;
  run.length = 1;
  run.SetObject(record);
  WriteRun(&d, &heap, Line(line).FirstRun(), run);
  ReleaseLockCaches(&d, &heap);
  MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, FALSE);  // its stored count
  TEXTMETRICW t = Screen(0);
  EXPECT_EQ(Line(line).heightAbove, t.tmAscent);
  EXPECT_EQ(Line(line).heightBelow, 2 * t.tmAscent + 3 * t.tmDescent);
  MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line,
                    TRUE);  // counted again: the field table has no value for it
  EXPECT_EQ(Line(line).heightBelow, t.tmDescent);
  field = static_cast<FieldRecord*>(TextHeapLock(&heap, record));
  field->attributes = 0;  // a single-line field
  TextHeapUnlock(&heap, record);
  MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, TRUE);
  EXPECT_EQ(Line(line).heightBelow, t.tmDescent);
  // A multi-line field showing its own text counts its lines at its width: "ab cd" in two.
  FontMetrics* m = Metrics(0);
  LONG width = Printer(m, u"ab c");
  Unlock(0);
  TextHandle own = TextHeapAlloc(&heap, sizeof(FieldRecord) + 10);
  field = static_cast<FieldRecord*>(TextHeapLock(&heap, own));
  *field = FieldRecord{ObjectHead{0, 0, 0}, WORD(width), 5, 0x0100, 1, 0};
  std::memcpy(field + 1, u"ab cd", 10);
  TextHeapUnlock(&heap, own);
  run.SetObject(own);
  WriteRun(&d, &heap, Line(line).FirstRun(), run);
  ReleaseLockCaches(&d, &heap);
  MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, TRUE);
  EXPECT_EQ(Line(line).heightBelow, t.tmAscent + 2 * t.tmDescent);
  TextHeapFree(&heap, own);
  // Bound to the field table (id 8 = the run's kind): the value's three lines count.
  TextHandle value = TextHeapAlloc(&heap, 12);
  std::memcpy(TextHeapLock(&heap, value), u"a\rb\rc", 12);
  TextHeapUnlock(&heap, value);
  HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2 * sizeof(FieldTableEntry));
  auto* entries = static_cast<FieldTableEntry*>(GlobalLock(table));
  entries[1].id = 8;
  std::memcpy(entries[1].value, &value, 4);
  GlobalUnlock(table);
  std::swap(table, d.fieldTable);
  WORD size = s.fieldTableSize;
  s.fieldTableSize = 2 * sizeof(FieldTableEntry);
  EXPECT_EQ(FieldValueById(&d, &s, 8), value);
  EXPECT_EQ(FieldValueById(&d, &s, 9), 0u);
  run.SetObject(record);
  WriteRun(&d, &heap, Line(line).FirstRun(), run);
  ReleaseLockCaches(&d, &heap);
  field = static_cast<FieldRecord*>(TextHeapLock(&heap, record));
  field->attributes = 0x0100 | kFieldBound;
  TextHeapUnlock(&heap, record);
  MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, TRUE);
  EXPECT_EQ(Line(line).heightBelow, 2 * t.tmAscent + 3 * t.tmDescent);
  EXPECT_FALSE(IsEmptyFieldRun(&d, &heap, Line(line)));  // bound
  std::swap(table, d.fieldTable);
  s.fieldTableSize = size;
  GlobalFree(table);
  TextHeapFree(&heap, value);
  field = static_cast<FieldRecord*>(TextHeapLock(&heap, record));
  field->attributes = 0;
  field->width = 0;
  TextHeapUnlock(&heap, record);
  EXPECT_TRUE(IsEmptyFieldRun(&d, &heap, Line(line)));  // unbound, width 0
  run.kind = 0;
  run.length = 0;
  run.format[0] = run.format[1] = run.format[2] = run.format[3] = 0;
  WriteRun(&d, &heap, Line(line).FirstRun(), run);
  ReleaseLockCaches(&d, &heap);
  TextHeapFree(&heap, record);
}

}  // namespace

namespace {

class TextRuns : public Measuring {
 protected:
  // A run over the whole of `text` in font 0, alone on its line.
  SegmentMeasure Measure(const std::u16string& text, WORD start, WORD count, LONG limit, WORD mode, LONG printerX = 0) {
    LineRecord line{};
    line.charCount = WORD(text.size());
    RunRecord run{};
    run.length = WORD(text.size() - start);
    FontMetrics* m = Metrics(0);
    SegmentMeasure r = MeasureTextRun(&d, &s, m, 0, printerX, line, run, text.data(), start, count, limit, mode);
    Unlock(0);
    return r;
  }
  LONG ScreenOf(const std::u16string& text) {
    FontMetrics* m = Metrics(0);
    LONG w = 0;
    for (char16_t c : text) w += m->half[kScreenHalf].widths[c];
    Unlock(0);
    return w;
  }
  LONG PrinterOf(const std::u16string& text) {
    FontMetrics* m = Metrics(0);
    LONG w = Printer(m, text);
    Unlock(0);
    return w;
  }
};

TEST_F(TextRuns, CountingMeasuresAtMostTheCount) {
  SegmentMeasure r = Measure(u"abcde", 0, 3, 0, kMeasureCount);
  EXPECT_EQ(r.characters, 3);
  EXPECT_EQ(r.screen, ScreenOf(u"abc"));
  EXPECT_EQ(r.printer, PrinterOf(u"abc"));
  EXPECT_EQ(Measure(u"abcde", 0, 9, 0, kMeasureCount).characters, 5);
  EXPECT_EQ(Measure(u"abcde", 0, 3, 0, 65).characters, 0);  // above 64: nothing
  s.displayFlags |= 0x0040;                                 // blanks shown as middle dots
  EXPECT_EQ(Measure(u"a b", 0, 3, 0, kMeasureCount).screen, ScreenOf(u"a\u00B7b"));
}

struct Decimal {
  const char16_t* text;
  WORD index;
  const char16_t* before;  // the text left of the recorded x
};

TEST_F(TextRuns, TheDecimalModeFindsTheDecimalAfterADigitOrTheLastDigit) {
  s.decimalChar = '.';
  for (Decimal c : {Decimal{u"12.50", 2, u"12"}, Decimal{u"1250", 3, u"1250"}, Decimal{u".5", 0, u""},
                    Decimal{u"ab", 0xFFFF, u""}}) {
    SegmentMeasure r = Measure(c.text, 0, 10, 0, kMeasureDecimal);
    EXPECT_EQ(r.breakValue, c.index) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(r.decimalPrinter, PrinterOf(c.before));
    EXPECT_EQ(r.decimalScreen, ScreenOf(c.before));
  }
}

TEST_F(TextRuns, HitTestingStopsAtTheCharacterThatReachesTheLimit) {
  LONG limit = ScreenOf(u"ab") + 1;
  EXPECT_EQ(Measure(u"abcd", 0, 0, limit, kMeasureHit).characters, 3);
  EXPECT_EQ(Measure(u"ab", 0, 0, 1000, kMeasureHit).characters, 2);  // the end of the line
  SegmentMeasure extended = Measure(u"ab", 0, 0, ScreenOf(u"ab   "), kMeasureHitExtend);
  EXPECT_EQ(extended.characters, 5);  // on in blank widths
  EXPECT_EQ(extended.screen, ScreenOf(u"ab   "));
}

TEST_F(TextRuns, BreakModesOfferPlacesAfterBlanksAndHyphens) {
  LONG limit = PrinterOf(u"ab c");
  SegmentMeasure r = Measure(u"ab cd", 0, 0, limit, kMeasureBreak);
  EXPECT_EQ(r.characters, 3);
  EXPECT_EQ(r.breakValue, 4);  // three characters may stay, the blank with them
  r = Measure(u"x-yz", 0, 0, PrinterOf(u"x-y"), kMeasureBreak);
  EXPECT_EQ(r.breakValue, 3);  // the hyphen still fitted
  r = Measure(u"x-yz", 0, 0, PrinterOf(u"x-y"), kMeasurePullUp);
  EXPECT_EQ(r.breakValue, 3);  // reported at the character after the hyphen
  r = Measure(u"wide", 0, 0, 1, kMeasureBreak);
  EXPECT_EQ(r.characters, 1);  // a line takes at least one character
  r = Measure(u"wide", 3, 0, 1, kMeasureBreak);
  EXPECT_EQ(r.characters, 0);  // except the line's last
}

TEST_F(TextRuns, AdvancesGoToTheGrowingWidthBuffer) {
  std::u16string text(200, u'm');
  s.charWidthCapacity = 128;
  SegmentMeasure r = Measure(text, 0, 200, 100000, kMeasureAdvances);
  EXPECT_EQ(r.characters, 200);
  EXPECT_EQ(s.charWidthCapacity, 256);
  EXPECT_EQ(d.charWidths[199], ScreenOf(u"m"));
}

TEST(Add64, CarriesAndBorrowsIntoTheHighHalf) {
  DWORD source[2] = {0, 1}, out[2];
  Add64(out, -1, source);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0u);
  DWORD high[2] = {0xFFFFFFFF, 0};
  Add64(high, 1, high);
  EXPECT_EQ(high[0], 0u);
  EXPECT_EQ(high[1], 1u);
}

}  // namespace

namespace {

using DeviceWidths = Measuring;

// From 256 on there is no width table: the character is measured through the device. The
// synthetic font gives it the advance of a digit (six tenths of the height), on the screen and on
// the printer alike.
TEST_F(DeviceWidths, CharactersFrom256OnAreMeasuredThroughTheDevice) {
  FontMetrics* m = d.fontTable->GetMetrics(0);
  ASSERT_NE(m, nullptr);
  {
    CharWidth width(&d, &s, m);
    for (WCHAR c : {WCHAR(0x0100), WCHAR(0x0416), WCHAR(0x4E2D)}) {
      EXPECT_EQ(width.Screen(c), m->half[kScreenHalf].widths[u'0']) << int(c);
      EXPECT_EQ(width.Printer(c), m->half[kPrinterHalf].widths[u'0']) << int(c);
      EXPECT_NE(width.Printer(c), width.Screen(c));  // 600 dpi against 96
    }
    EXPECT_EQ(width.Screen(u'a'), m->half[kScreenHalf].widths[u'a']);
  }
  d.fontTable->UnlockMetrics(0);
}

TEST_F(DeviceWidths, TheWidestLineLeavesTheEndMarkOut) {
  AddParagraph(kLastLine, u"ab");
  AddParagraph(kLastLine, u"abcd");
  AddParagraph(kLastLine, u"a");
  FontMetrics* m = d.fontTable->GetMetrics(0);
  ASSERT_NE(m, nullptr);
  LONG abcd = 0;
  for (WCHAR c : std::u16string(u"abcd")) abcd += m->half[kScreenHalf].widths[c];
  d.fontTable->UnlockMetrics(0);
  EXPECT_EQ(WidestLineWidth(EngineContext{nullptr, &d, &s, &heap}), abcd);
}

}  // namespace

namespace {

// The engine's own screen context gives a font one extent, which the font table keeps; a paint
// context the parent supplies may space its characters otherwise and is asked every time.
TEST_F(DeviceWidths, OnlyTheEnginesOwnContextsHaveTheirWideExtentsRemembered) {
  FontMetrics* m = d.fontTable->GetMetrics(0);
  ASSERT_NE(m, nullptr);
  const WCHAR wide = 0x0416;
  LONG own;
  {
    CharWidth width(&d, &s, m);
    own = width.Screen(wide);
    EXPECT_EQ(width.Screen(wide), own);
  }
  HDC supplied = CreateCompatibleDC(nullptr);
  SetTextCharacterExtra(supplied, 5);
  s.suppliedPaintDc = supplied;
  LONG mapped;
  {
    CharWidth width(&d, &s, m);
    mapped = width.Screen(wide);
  }
  s.suppliedPaintDc = nullptr;
  EXPECT_NE(mapped, own) << "a supplied context's extent must not come from what the window's gave";
  {
    CharWidth width(&d, &s, m);
    EXPECT_EQ(width.Screen(wide), own);
  }
  DeleteDC(supplied);
  d.fontTable->UnlockMetrics(0);
}

}  // namespace
