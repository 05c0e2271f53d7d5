// Measures of printed lines on documents built with the store's operations and the synthetic font.
#include "../../store/tests/store_fixture.h"

#include "downward.h"
#include "measuring.h"
#include "printed_lines.h"

#include <cstring>
#include <string>
#include <vector>

using namespace richpane;
using namespace richpane::store_test;

namespace {

// The starting kind and run kind are values that no test expects, so a notification that never
// arrives fails the test instead of passing as kind 0.
struct ItemSeen {
  SHORT kind = -2;
  std::u16string text;
  WORD length = 0;
  WORD runKind = 0xFFFF;
  std::vector<WORD> codes;
  EditState* state = nullptr;
  LRESULT tagAnswer = 0;
};
// A window procedure gets no argument for test data, so it shares this one record with the tests.
// SetUp resets it and points it at the fixture's state before the procedure is installed.
ItemSeen& Seen() {
  static ItemSeen seen;
  return seen;
}
LRESULT CALLBACK ItemParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
  ItemSeen& s = Seen();
  s.codes.push_back(HIWORD(wParam));
  const NotificationRecord& r = s.state->notification;
  // The answer stands for the host's decision on a tagged line; 1 asks for a new page.
  if (HIWORD(wParam) == IWN_QUERYTAGGEDLINE) return s.tagAnswer;
  if (HIWORD(wParam) != IWN_ITEMINFO) return 0;
  s.kind = r.itemKind, s.length = r.textLength, s.runKind = r.itemRunKind;
  // The text is copied while the message is being handled, so the tests do not depend on the block
  // after the send. A null payload leaves the earlier text as it was.
  if (auto block = HGLOBAL(r.pointerPayload)) {
    s.text = static_cast<const char16_t*>(GlobalLock(block));
    GlobalUnlock(block);
  }
  return 0;
}

class PrintedLines : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    Seen() = ItemSeen{};
    Seen().state = &s;
    SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(ItemParentProc));
  }
  void TearDown() override {
    // The fixture's own procedure goes back first, so messages sent during its teardown no longer
    // reach the one that uses the test's state.
    SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(RecordingParentProc));
    StoreFixture::TearDown();
  }
  void SetFlags(CellPos pos, WORD set, WORD clear = 0) {
    LineRecord l = Line(pos);
    // Clearing comes before setting, so a multi-bit field such as the alignment can be replaced by
    // passing its mask and its new value together.
    l.flags = WORD((l.flags & ~clear) | set);
    PutLine(pos, l);
  }
  LONG At(CellPos line, WORD column, LONG* offset) {
    return MeasureParagraph(EngineContext{nullptr, &d, &s, &heap}, line, column, offset);
  }
};

TEST_F(PrintedLines, AlignedLinesShiftByTheirFreeWidth) {
  CellPos line = AddParagraph(kLastLine, u"abcde");
  const LONG width = PrinterOf(u"abcde");
  // Alignment 1 shifts by the free width less one, 40 giving 39. Alignment 2 shifts by half,
  // truncated toward zero, so 5 gives 2 and -5 gives -2 when the text is wider than the line.
  struct Case {
    WORD alignment;
    LONG free;
    LONG offset;
  } cases[] = {{1, 40, 39}, {2, 5, 2}, {2, -5, -2}, {0, 40, 0}};
  for (const Case& c : cases) {
    SetFlags(line, c.alignment, kLineAlignment);
    s.textWidth = WORD(width + c.free);
    // The odd starting value proves that the offset is written even when it is 0.
    LONG offset = 99;
    EXPECT_EQ(At(line, 5, &offset), width + c.offset) << c.alignment << " " << c.free;
    EXPECT_EQ(offset, c.offset) << c.alignment << " " << c.free;
    EXPECT_EQ(At(line, 0, &offset), c.offset);
  }
}

TEST_F(PrintedLines, ColumnsBeyondTheTextAndTheBlankThatEndsAWrappedLine) {
  CellPos wrapped = AddParagraph(kLastLine, u"aaa ");
  // This marks the line as wrapped, so its final blank takes no width: column 4 lies where column
  // 3 does. On a paragraph's last line, each column past the text adds one blank instead.
  SetFlags(wrapped, kLineEndNotParagraph, kLineEndMask);
  CellPos last = AddParagraph(kLastLine, u"abc");
  LONG offset;
  EXPECT_EQ(At(wrapped, 4, &offset), PrinterOf(u"aaa"));
  EXPECT_EQ(At(last, 3, &offset), PrinterOf(u"abc"));
  EXPECT_EQ(At(last, 6, &offset), PrinterOf(u"abc   "));
  CellPos empty = AddParagraph(kLastLine, u"");
  EXPECT_EQ(At(empty, 2, &offset), PrinterOf(u"  "));
}

TEST_F(PrintedLines, APrintLineTakesItsHeightRunAndStart) {
  CellPos line = AddParagraph(kLastLine, u"abcde");
  SetFlags(line, 1, kLineAlignment);
  // Eleven units are free, so the right-aligned line starts at 11 - 1 = 10.
  s.textWidth = WORD(PrinterOf(u"abcde") + 11);
  // Leftovers from an earlier line; measuring has to replace both with the new start, not add to
  // them.
  s.print.x = 77, s.print.charPosition = 3;
  MeasureLineForPrint(EngineContext{nullptr, &d, &s, &heap}, line);
  LineMetrics m = MeasureLineMetrics(EngineContext{nullptr, &d, &s, &heap}, line);
  EXPECT_EQ(s.print.lineHeight, m.height);
  EXPECT_EQ(s.print.baseline, m.ascent);
  EXPECT_EQ((CellPos{s.print.runBlock, s.print.runOffset}), Line(line).FirstRun());
  EXPECT_EQ((CellPos{s.print.lineBlock, s.print.lineOffset}), line);
  EXPECT_EQ(s.print.x, 10);
  EXPECT_EQ(s.print.alignmentOffset, 10);
  EXPECT_EQ(s.print.charPosition, 0);
}

TEST_F(PrintedLines, TheLookAheadStopsAtAHardBreakOrAFullPage) {
  CellPos a = AddParagraph(kLastLine, u"a"), b = AddParagraph(kLastLine, u"b"), c = AddParagraph(kLastLine, u"c");
  const LONG h = MeasureLineMetrics(EngineContext{nullptr, &d, &s, &heap}, a).height;
  // There is room for ten lines, so only the page break can stop the search. The top of 100 makes
  // sure that heights are taken relative to the area.
  s.print.area = RECT{0, 100, 500, 100 + 10 * h};
  SetFlags(b, LINE_PAGEBREAK);
  MeasureLineForPrint(EngineContext{nullptr, &d, &s, &heap}, a);
  EXPECT_EQ(FindTaggedLinesOnPage(EngineContext{window, &d, &s, &heap}), kPageHardBreak);
  // After a hard break the first mark is the line that follows the break, and the second is the
  // line carrying it.
  EXPECT_EQ((CellPos{s.print.firstMarkBlock, s.print.firstMarkOffset}), c);
  EXPECT_EQ((CellPos{s.print.secondMarkBlock, s.print.secondMarkOffset}), b);
  SetFlags(b, 0, LINE_PAGEBREAK);
  // One line is used already and `a` fills the second exactly, so `b` is the first line without
  // room. The marks are then the last line that fits and the one after it.
  s.print.area.bottom = s.print.area.top + 2 * h;
  s.print.y = h;  // a line printed on the page already
  EXPECT_EQ(FindTaggedLinesOnPage(EngineContext{window, &d, &s, &heap}), kPageFull);
  EXPECT_EQ((CellPos{s.print.firstMarkBlock, s.print.firstMarkOffset}), a);
  EXPECT_EQ((CellPos{s.print.secondMarkBlock, s.print.secondMarkOffset}), b);
  s.print.y = 0;
  // With nothing printed yet and room for one line, the page is full as before, but the first mark
  // stays empty. The print position must not move during the search.
  s.print.area.bottom = s.print.area.top + h;
  EXPECT_EQ(FindTaggedLinesOnPage(EngineContext{window, &d, &s, &heap}), kPageFull);
  EXPECT_EQ((CellPos{s.print.firstMarkBlock, s.print.firstMarkOffset}), (CellPos{0, 0}));
  EXPECT_EQ(s.print.y, 0);
}

TEST_F(PrintedLines, ATaggedLineTheHostWantsOnANewPageIsMarked) {
  CellPos a = AddParagraph(kLastLine, u"a"), b = AddParagraph(kLastLine, u"b");
  LineRecord l = Line(b);
  l.lineKind = 6, l.level = 1;
  PutLine(b, l);
  // The page is far taller than two lines, so the outcome depends on the host's answer alone.
  s.print.area = RECT{0, 0, 500, 5000};
  MeasureLineForPrint(EngineContext{nullptr, &d, &s, &heap}, a);
  Seen().tagAnswer = 1;
  EXPECT_EQ(FindTaggedLinesOnPage(EngineContext{window, &d, &s, &heap}), kPageTaggedLine);
  EXPECT_EQ((CellPos{s.print.firstMarkBlock, s.print.firstMarkOffset}), b);
  Seen().tagAnswer = 0;
  // The level is reset so that the final check sees the value stored by this second search, not
  // one left by the first.
  s.print.lastListLevel = 0;
  EXPECT_EQ(FindTaggedLinesOnPage(EngineContext{window, &d, &s, &heap}), kPageGoesOn);
  EXPECT_EQ(s.print.lastListLevel, 1);
}

TEST_F(PrintedLines, TheItemAtThePrintPositionIsReadableDuringTheSend) {
  CellPos text = AddParagraph(kLastLine, u"plain"), tab = AddParagraph(kLastLine, u"\t", {kRunTab, 0, 0, 0});
  struct Case {
    CellPos line;
    SHORT kind;
    WORD runKind;
  } cases[] = {{text, 0, kRunText}, {tab, 3, kRunTab}};
  for (const Case& c : cases) {
    s.print.lineBlock = c.line.block, s.print.lineOffset = c.line.offset;
    DescribeItemAtPosition(EngineContext{window, &d, &s, &heap});
    EXPECT_EQ(Seen().kind, c.kind);
    EXPECT_EQ(Seen().runKind, c.runKind);
  }
  LineRecord list = Line(text);
  list.lineKind = 4, list.flags |= LINE_TAGGED;
  // The record has eight bytes in front of the text, then three characters of two bytes each
  // without a terminator. The count at its start is in characters.
  list.extraList = TextHeapAlloc(&heap, 8 + 6);
  auto* record = static_cast<BYTE*>(TextHeapLock(&heap, list.extraList));
  const WORD count = 3;
  std::memcpy(record, &count, 2);
  std::memcpy(record + 8, u"Tag", 6);
  TextHeapUnlock(&heap, list.extraList);
  PutLine(text, list);
  s.print.lineBlock = text.block, s.print.lineOffset = text.offset;
  DescribeItemAtPosition(EngineContext{window, &d, &s, &heap});
  EXPECT_EQ(Seen().kind, 13);
  EXPECT_EQ(Seen().runKind, 0);
  EXPECT_EQ(Seen().text, u"Tag");
  // The length sent is the three characters plus the terminator that the delivered text has and
  // the stored record lacks.
  EXPECT_EQ(Seen().length, 4);
  Seen().codes.clear();
  // A zero position means no line. The codes are cleared beforehand, so an empty list proves that
  // nothing was sent to the host for it.
  s.print.lineBlock = 0, s.print.lineOffset = 0;
  EXPECT_EQ(DescribeItemAtPosition(EngineContext{window, &d, &s, &heap}), 0);
  EXPECT_TRUE(Seen().codes.empty());
}

struct Drawn {
  std::u16string text;
  LONG x, y;
  bool operator==(const Drawn&) const = default;
};
// Lets failed comparisons print readable text. It narrows each character, which suffices for the
// ASCII strings used here.
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  return out << '"' << std::string(d.text.begin(), d.text.end()) << "\"@" << d.x << "," << d.y;
}

std::vector<Drawn> Multiline(WORD alignment, LONG width, const std::u16string& text, bool withWidths = true) {
  // Every character is 10 wide, return characters included, so the expected breaks can be counted
  // by hand.
  std::vector<INT> widths(text.size(), 10);
  HDC dc = CreateCompatibleDC(nullptr);
  qv::gdi::StartRecording(dc);
  DrawMultilineText(alignment, width, dc, 100, 50, text.data(), int(text.size()), 20,
                    withWidths ? widths.data() : nullptr);
  qv::gdi::StopRecording(dc);
  std::vector<Drawn> out;
  // Only text output is kept, with its first point as the start of the line. The recording is read
  // before the DC is deleted.
  for (const auto& item : qv::gdi::Recorded(dc))
    if (item.call == "ExtTextOutW") out.push_back({item.text, item.points.at(0).x, item.points.at(0).y});
  DeleteDC(dc);
  return out;
}

TEST(DrawMultilineText, LinesEndAtReturnsAndWrapAfterBlanks) {
  using V = std::vector<Drawn>;
  EXPECT_EQ(Multiline(0, 1000, u"ab\r\ncd"), (V{{u"ab", 100, 50}, {u"cd", 100, 70}}));
  // A line feed alone is dropped without ending the line; the return is what starts a new one.
  EXPECT_EQ(Multiline(0, 1000, u"ab\ncd"), (V{{u"abcd", 100, 50}}));
  EXPECT_EQ(Multiline(0, 1000, u"ab\rcd"), (V{{u"ab", 100, 50}, {u"cd", 100, 70}}));
  // Five characters need 50 of the 45 available, so the line breaks after the blank, which stays
  // with the first part.
  EXPECT_EQ(Multiline(0, 45, u"aa bb"), (V{{u"aa ", 100, 50}, {u"bb", 100, 70}}));
  EXPECT_EQ(Multiline(0, 25, u"abcde"), (V{{u"ab", 100, 50}, {u"cd", 100, 70}, {u"e", 100, 90}}));
  // At least one character goes on each line, so a width smaller than a character cannot stall the
  // loop.
  EXPECT_EQ(Multiline(0, 5, u"ab"), (V{{u"a", 100, 50}, {u"b", 100, 70}}));  // wider than the width
  // Right alignment for the lines that end by themselves; wrapped ones stay left.
  EXPECT_EQ(Multiline(2, 100, u"ab\r\ncd"), (V{{u"ab", 180, 50}, {u"cd", 180, 70}}));
  // The last line ends by itself and is moved right: 100 + 45 - 20 = 125.
  EXPECT_EQ(Multiline(2, 45, u"aa bb"), (V{{u"aa ", 100, 50}, {u"bb", 125, 70}}));
  // Without widths nothing can be measured, so the text goes out in one call, return characters
  // included, even though it exceeds the width.
  EXPECT_EQ(Multiline(0, 10, u"ab\r\ncd", false), (V{{u"ab\r\ncd", 100, 50}}));
}

}  // namespace
