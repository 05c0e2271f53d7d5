// The tab-stop commands through their engine messages on documents written with the store's
// operations.
#include "paint_fixture.h"

#include "devices.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "measures.h"
#include "paragraph_attributes.h"
#include "tab_commands.h"
#include "undo_records.h"
#include "layout/engine_message_ids.h"

#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// The result of a refused IWM_SETTABSTOP. The same value passed as the position asks for a stop at
// the caret.
constexpr LRESULT kRefused = 0x8000000;

// The position is in document units in the tables given to Give and in printer pixels in what
// Stops returns. Convert with Printer before comparing the two.
struct Stop {
  LONG position;
  BYTE kind;
  bool operator==(const Stop&) const = default;
};
// Lets a failed comparison print readable stops. The kind is cast because a BYTE would be written
// as a character.
std::ostream& operator<<(std::ostream& out, const Stop& s) {
  return out << "{" << s.position << "," << int(s.kind) << "}";
}

// Works on the attribute records directly: Give writes one, the messages change it, and Stops and
// Shared read back the result.
class TabCommands : public PaintFixture {
 protected:
  void SetUp() override {
    PaintFixture::SetUp();
    s().displayFlags &= WORD(~0x0002);  // wrapping off: the records alone change
    PageMetricsRecord page;
    GetPageMetrics(s().deviceIndex, &page);
    // Resolution and ratio come from the same device metrics as the engine's, so expected
    // positions are rounded from the same numbers.
    dpi = page.metrics.dpiX;
    ratio = page.metrics.ratioX;
  }
  // Lines 0 and 1 make one paragraph, line 2 another; the caret on `caretLine`.
  void TwoParagraphs(DWORD caretLine) {
    lines = {Paragraph(u"ab"), Paragraph(u"cd"), Paragraph(u"ef")};
    SetFlags(lines[0], kLineEndNotParagraph, kLineParagraphEnd);
    LayOut(caretLine);
  }
  // Converts document units to printer pixels. With 1440 units to the inch and a 600 dpi printer,
  // 720 becomes 300.
  LONG Printer(LONG units) { return ScaleMirrored(units, dpi, s().unitsPerInch); }
  // The record on every line of the caret paragraph, shared by all of them.
  TextHandle Shared(std::initializer_list<CellPos> paragraph) {
    // The first line's handle is the reference. Every line must hold the same handle, and its flag
    // must agree with whether there is one. Zero is returned for a paragraph without a record.
    TextHandle h = Line(*paragraph.begin()).paragraphAttributes;
    for (CellPos pos : paragraph) {
      EXPECT_EQ(Line(pos).paragraphAttributes, h);
      EXPECT_EQ(bool(Line(pos).flags & kLineHasAttributes), h != 0);
    }
    return h;
  }
  std::vector<Stop> Stops(TextHandle h) {
    std::vector<Stop> stops;
    // The first byte of a record is its number of entries. They are copied out while the record is
    // locked, so the result stays valid after the unlock.
    auto* record = static_cast<const BYTE*>(TextHeapLock(heap(), h));
    for (size_t i = 0; i < record[0]; ++i)
      stops.push_back({TabEntryAt(record, i).position, TabEntryAt(record, i).kind});
    TextHeapUnlock(heap(), h);
    return stops;
  }
  // A record of the given stops (positions in document units) on lines 0 and 1.
  void Give(const std::vector<Stop>& stops) {
    // The stops are stored in the order given, without sorting, so the caller has to pass them by
    // ascending position.
    std::vector<BYTE> record(AttributesSize(stops.size()), 0);
    record[0] = BYTE(stops.size());
    for (size_t i = 0; i < stops.size(); ++i)
      SetTabEntry(record.data(), i, {Printer(stops[i].position), stops[i].position, stops[i].kind, {}});
    // One record is created and its handle is written to both lines, which gives the sharing that
    // Shared checks.
    TextHandle h = Record(record.data(), record.size());
    for (CellPos pos : {lines[0], lines[1]}) {
      LineRecord line = Line(pos);
      line.paragraphAttributes = h;
      WriteLine(d(), heap(), pos, line);
      ReleaseLockCaches(d(), heap());
      // The handle and this flag must always agree, so the flag is set along with the handle.
      SetFlags(pos, kLineHasAttributes);
    }
  }
  LONG dpi = 0, ratio = 0;
  std::vector<CellPos> lines;
};

TEST_F(TabCommands, AStopInAParagraphWithoutRecordIsSharedByItsLines) {
  TwoParagraphs(1);
  // The message takes document units and answers with the position in printer pixels.
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabRight, 720), Printer(720));
  TextHandle h = Shared({lines[0], lines[1]});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Stops(h), (std::vector<Stop>{{Printer(720), kTabRight}}));
  EXPECT_EQ(Line(lines[2]).paragraphAttributes, 0u);
  // The state keeps its own copy of the caret line's handle, which must follow when the paragraph
  // gets a record.
  EXPECT_EQ(s().caretParagraphAttributes, h);
  EXPECT_TRUE(s().stateFlags & kStateModified);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, StopsAreKeptInOrderOrRefused) {
  struct Case {
    BYTE kind;
    LONG units;
    bool accepted;
    size_t index;
  };
  const std::vector<Stop> table = {{0, kIndentLeft}, {720, kTabLeft}, {2880, kIndentRight}};
  for (const Case& c : std::vector<Case>{{kTabLeft, 1440, true, 2},     // between two entries
                                         {kTabLeft, 720, false, 0},     // an existing tab stop blocks
                                         {kTabCentred, 2880, true, 3},  // the right indent never does
                                         {kIndentFirst, 0, true, 1},    // left and first-line indents share a place
                                         {kTabLeft, 0, false, 0},       // a tab on the left indent does not
                                         {kTabDecimal, 100, true, 1}}) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " at " << c.units);
    TearDown();  // a fresh window for each case
    SetUp();
    TwoParagraphs(0);
    Give(table);
    std::vector<Stop> expected;
    for (const Stop& s : table) expected.push_back({Printer(s.position), s.kind});
    Recorded().notes.clear();
    LRESULT result = SendMessageW(editor, IWM_SETTABSTOP, c.kind, c.units);
    if (c.accepted) {
      EXPECT_EQ(result, Printer(c.units));
      // At equal positions the new entry goes behind the old one: the centred tab at 2880 takes
      // index 3, after the right indent, and the first-line indent at 0 takes index 1, after the
      // left one.
      expected.insert(expected.begin() + c.index, {Printer(c.units), c.kind});
    } else {
      EXPECT_EQ(result, kRefused);
      // Even a refusal tells the parent about the tabs, and sends nothing else.
      EXPECT_EQ(Codes(), std::vector<WORD>{IWN_TABSCHANGED});
    }
    // After a refusal the expected list is still the original table, so the record must be
    // unchanged.
    EXPECT_EQ(Stops(Shared({lines[0], lines[1]})), expected);
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  }
}

TEST_F(TabCommands, TabsAfterAColumnStopNeedABracketMarker) {
  TwoParagraphs(0);
  Give({{360, kColumnStop}});
  // The same request at 1000 is refused now and accepted once a bracket start stands at 500,
  // between the column stop and the new tab.
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, 1000), kRefused);
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, 200), Printer(200));  // before the column stop
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kBracketStart, 500), Printer(500));
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, 1000), Printer(1000));
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})), (std::vector<Stop>{{Printer(200), kTabLeft},
                                                                    {Printer(360), kColumnStop},
                                                                    {Printer(500), kBracketStart},
                                                                    {Printer(1000), kTabLeft}}));
}

TEST_F(TabCommands, AFullRecordRefusesOneMore) {
  TwoParagraphs(0);
  std::vector<Stop> full;
  // The count is a single byte, so 255 entries is the most a record can hold; one more would wrap
  // it to 0.
  for (LONG i = 0; i < 255; ++i) full.push_back({10 * (i + 1), kTabLeft});
  Give(full);
  // Position 5 lies before the first stop at 10, so the refusal is due to the full record and not
  // to a tab already standing there.
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, 5), kRefused);
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})).size(), 255u);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, AStopAtTheCaretTakesTheCaretInPrinterPixels) {
  TwoParagraphs(0);
  s().caretX = 37;
  // The caret is in screen pixels and the ratio in thousandths. With a ratio of 6250, 37 * 6250 /
  // 1000 gives 231, and the stop goes one pixel further, to 232.
  LONG p = ScaleMirrored(37, ratio, 1000) + 1;
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, kRefused), p);
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})), (std::vector<Stop>{{p, kTabLeft}}));
}

TEST_F(TabCommands, ASelectionGivesEachOfItsParagraphsTheStop) {
  struct Case {
    DWORD firstLine;
    WORD firstColumn;
    DWORD secondLine;
    std::vector<bool> stopped;  // paragraphs: lines 0-1, line 2, line 3
  };
  for (const Case& c : std::vector<Case>{{0, 1, 3, {true, true, true}},
                                         {1, 1, 3, {true, true, true}},
                                         {2, 0, 3, {false, true, true}},
                                         {3, 1, 0, {true, true, true}},
                                         {3, 0, 1, {true, true, false}},  // reached only at its start
                                         {2, 1, 0, {true, true, false}}}) {
    SCOPED_TRACE(testing::Message() << c.firstLine << ":" << c.firstColumn << " to " << c.secondLine);
    TearDown();  // a fresh window for each case
    SetUp();
    TwoParagraphs(0);
    lines.push_back(Paragraph(u"gh"));
    LayOut(c.secondLine);
    data->selection.firstLine = c.firstLine, data->selection.firstColumn = c.firstColumn;
    // The second end is where the caret stands, so its line and column have to match the caret's
    // set around it.
    data->selection.secondLine = c.secondLine, data->selection.secondColumn = 1;
    s().caretColumn = 1;
    s().stateFlags |= kStateSelection;
    EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, 720), Printer(720));
    std::vector<bool> stopped;
    for (CellPos pos : {lines[0], lines[2], lines[3]}) stopped.push_back(Line(pos).paragraphAttributes != 0);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(Shared({lines[0], lines[1]}) != 0, c.stopped[0]);
    // The command works through several paragraphs, so the caret must be back on its own line
    // afterwards, with that line's handle in the state.
    EXPECT_EQ(s().caretLine, c.secondLine);
    EXPECT_EQ(s().caretParagraphAttributes, Line(lines[c.secondLine]).paragraphAttributes);
    EXPECT_TRUE(s().stateFlags & kStateUpdates);
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  }
}

TEST_F(TabCommands, DeletingLeavesIndentsAndTheLastStopTakesTheRecord) {
  TwoParagraphs(1);
  Give({{0, kIndentLeft}, {720, kTabLeft}, {720, kColumnStop}});
  EXPECT_EQ(SendMessageW(editor, IWM_DELETETABSTOP, 0, Printer(0)), 0);  // an indent stays
  // 720 is the stop's position in document units; the message compares printer pixels and finds
  // nothing there.
  EXPECT_EQ(SendMessageW(editor, IWM_DELETETABSTOP, 0, 720), 0);         // compared in printer pixels
  // A tab and a column stop share this position. One call removes one entry, the tab that comes
  // first, and the column stop needs a second call.
  EXPECT_EQ(SendMessageW(editor, IWM_DELETETABSTOP, 0, Printer(720)), 1);
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(0), kIndentLeft}, {Printer(720), kColumnStop}}));
  EXPECT_EQ(SendMessageW(editor, IWM_DELETETABSTOP, 0, Printer(720)), 1);  // a column stop may go

  TwoParagraphs(3);  // a second pair after the first
  Give({{720, kTabLeft}});
  EXPECT_EQ(SendMessageW(editor, IWM_DELETETABSTOP, 0, Printer(720)), 1);
  // Deleting the only stop does not leave an empty record: both lines lose the handle and the
  // flag.
  EXPECT_EQ(Shared({lines[0], lines[1]}), 0u);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, MovingTakesUnitsToPrinterPixelsAndLeavesIndents) {
  TwoParagraphs(0);
  Give({{0, kIndentLeft}, {720, kTabLeft}, {1440, kTabRight}});
  // The new position comes first, in document units, and the old one second, in printer pixels.
  LONG pair[2] = {2000, Printer(0)};  // an indent does not move
  EXPECT_EQ(SendMessageW(editor, IWM_MOVETABSTOP, 0, LPARAM(pair)), 0);
  // A refused move writes zeros over both numbers, so the caller has to fill the pair again before
  // another try.
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(pair[1], 0);
  pair[0] = 2000, pair[1] = Printer(720);
  EXPECT_EQ(SendMessageW(editor, IWM_MOVETABSTOP, 0, LPARAM(pair)), 1);
  // On success the new position comes back converted to printer pixels.
  EXPECT_EQ(pair[0], Printer(2000));
  EXPECT_EQ(pair[1], 0);
  // The moved tab passes the one at 1440, so it has to change its place in the record and not only
  // its position.
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(0), kIndentLeft}, {Printer(1440), kTabRight}, {Printer(2000), kTabLeft}}));
  pair[0] = 100, pair[1] = 720;  // the old position is in printer pixels
  EXPECT_EQ(SendMessageW(editor, IWM_MOVETABSTOP, 0, LPARAM(pair)), 0);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, ATabTypedBeyondTheLineEndFollowsBlanks) {
  struct Case {
    WORD column;
    BYTE lineKind;
    std::u16string text;
    std::vector<std::pair<WORD, WORD>> runs;  // kind, length
    WORD caretColumn;
  };
  // With the caret at column 4 of "ab", two blanks fill the gap and join the text run, making it 4
  // long; the tab gets a run of its own and the caret ends at 5. Inside the text, at column 1, the
  // run is split around the tab.
  for (const Case& c : std::vector<Case>{{4, 0, u"ab  \t", {{0, 4}, {1, 1}}, 5},
                                         {1, 0, u"a\tb", {{0, 1}, {1, 1}, {0, 1}}, 2},
                                         {2, 0, u"ab\t", {{0, 2}, {1, 1}}, 3},
                                         {1, 1, u"ab", {{0, 2}}, 1}}) {  // a list line beeps
    SCOPED_TRACE(testing::Message() << c.column << " kind " << int(c.lineKind));
    TearDown();
    SetUp();
    TwoParagraphs(0);
    LineRecord record = Line(lines[0]);
    record.lineKind = c.lineKind;
    WriteLine(d(), heap(), lines[0], record);
    ReleaseLockCaches(d(), heap());
    s().caretColumn = c.column;
    // The function returns 1 for the list line too, although nothing is inserted there, so the
    // text and the modified flag have to tell the cases apart.
    EXPECT_EQ(InsertTabCharacter(EngineContext{editor, d(), &s(), heap(), &data->selection}, TRUE, FALSE), 1);
    LineRecord line = Line(lines[0]);
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
    // The length comes from the line record; the text is not assumed to end with a zero.
    EXPECT_EQ(std::u16string(chars, line.charCount), c.text);
    TextHeapUnlock(heap(), line.text);
    std::vector<std::pair<WORD, WORD>> runs;
    // Runs are linked by position, and an offset of 0 marks the end of the chain.
    for (CellPos run = line.FirstRun(); run.offset != 0;) {
      RunRecord r = ReadRun(d(), heap(), run);
      ReleaseLockCaches(d(), heap());
      runs.push_back({r.kind, r.length});
      run = r.Next();
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(s().caretColumn, c.caretColumn);
    EXPECT_EQ(bool(s().stateFlags & kStateModified), c.lineKind == 0);
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  }
}

TEST_F(TabCommands, IndentsComeInThreesAndTheFirstLineFollowsTheLeft) {
  TwoParagraphs(1);
  // The request is used both ways: the position goes in as document units, and both positions come
  // back in printer pixels.
  IndentRequest r{720, 0, 0, kIndentLeft, {}};
  EXPECT_EQ(SendMessageW(editor, IWM_SETINDENTMARKERS, 0, LPARAM(&r)), 1);
  EXPECT_EQ(r.position, Printer(720));
  EXPECT_EQ(r.firstLinePosition, Printer(720));
  LONG right = s().textWidth;
  // The first indent set on a paragraph without a record creates all three. The right one, which
  // was not asked for, stands at the text width.
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(720), kIndentLeft}, {Printer(720), kIndentFirst}, {right, kIndentRight}}));
  Recorded().notes.clear();
  r = {1440, 0, 0, kIndentLeft, {}};
  EXPECT_EQ(SendMessageW(editor, IWM_SETINDENTMARKERS, 0, LPARAM(&r)), 1);
  EXPECT_EQ(r.position, Printer(1440));
  EXPECT_EQ(r.firstLinePosition, Printer(1440));
  // The first-line indent moves along with the left one from 720 to 1440. Their order is now
  // reversed, because the left indent is placed behind the entry already at its new position.
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(1440), kIndentFirst}, {Printer(1440), kIndentLeft}, {right, kIndentRight}}));
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_TABSCHANGED});
  r = {500, 0, 0, kIndentFirst, {}};  // the first line alone
  EXPECT_EQ(SendMessageW(editor, IWM_SETINDENTMARKERS, 0, LPARAM(&r)), 1);
  // Setting the first-line indent reports 0 here, not the new position, which is returned in the
  // other field's role as for any kind set.
  EXPECT_EQ(r.firstLinePosition, 0);
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(500), kIndentFirst}, {Printer(1440), kIndentLeft}, {right, kIndentRight}}));

  TwoParagraphs(3);
  r = {2000, 0, 0, kIndentRight, {}};
  EXPECT_EQ(SendMessageW(editor, IWM_SETINDENTMARKERS, 0, LPARAM(&r)), 1);
  EXPECT_EQ(r.firstLinePosition, 0);  // the current left indent
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{0, kIndentLeft}, {0, kIndentFirst}, {Printer(2000), kIndentRight}}));
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, AReplacedTableIsSortedAndANullOneRemovesTheRecord) {
  TwoParagraphs(1);
  Give({{720, kTabLeft}});
  std::vector<BYTE> table(AttributesSize(3), 0);
  table[0] = 3;
  // Only the document-unit positions are filled in. The printer positions stay 0 and are worked
  // out by the command, as the expected stops show.
  SetTabEntry(table.data(), 0, {0, 1440, kTabRight, {}});
  SetTabEntry(table.data(), 1, {0, 360, kTabLeft, {}});
  SetTabEntry(table.data(), 2, {0, 1440, kTabCentred, {}});  // equal positions keep their order
  EXPECT_EQ(SendMessageW(editor, IWM_SETPARAGRAPHTABS, 0, LPARAM(table.data())), 1);
  EXPECT_EQ(Stops(Shared({lines[0], lines[1]})),
            (std::vector<Stop>{{Printer(360), kTabLeft}, {Printer(1440), kTabRight}, {Printer(1440), kTabCentred}}));
  // A null table takes the record away from every line of the paragraph.
  EXPECT_EQ(SendMessageW(editor, IWM_SETPARAGRAPHTABS, 0, 0), 1);
  EXPECT_EQ(Shared({lines[0], lines[1]}), 0u);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, ABracketPairInTheTableOpensTheCaretLine) {
  TwoParagraphs(1);
  std::vector<BYTE> table(AttributesSize(2), 0);
  table[0] = 2;
  SetTabEntry(table.data(), 0, {0, 100, kBracketStart, {}});
  SetTabEntry(table.data(), 1, {0, 500, kBracketEnd, {}});
  EXPECT_EQ(SendMessageW(editor, IWM_SETPARAGRAPHTABS, 0, LPARAM(table.data())), 1);
  LineRecord line = Line(lines[1]);
  auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
  // The literal is in two parts because a hex escape takes all hex digits that follow, and "cd"
  // would be read as part of \x03.
  EXPECT_EQ(std::u16string(chars, line.charCount),
            u"\x02\x03"
            u"cd");
  TextHeapUnlock(heap(), line.text);
  std::vector<WORD> kinds;
  for (CellPos run = line.FirstRun(); run.offset != 0;) {
    RunRecord r = ReadRun(d(), heap(), run);
    ReleaseLockCaches(d(), heap());
    // Each run is spread over its characters, so the check does not depend on whether the two tabs
    // share a run.
    for (WORD i = 0; i < r.length; ++i) kinds.push_back(r.kind);
    run = r.Next();
  }
  EXPECT_EQ(kinds, (std::vector<WORD>{kRunTab, kRunTab, kRunText, kRunText}));
  // The caret must be in the text run, not in one of the tab runs put in front of it.
  EXPECT_EQ(s().caretRunKind, kRunText);
  EXPECT_NE(line.paragraphAttributes, 0u);
  EXPECT_EQ(Line(lines[0]).paragraphAttributes, 0u);  // the other lines keep theirs
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(TabCommands, AStopThatPushesTextPastTheWidthBreaksTheLine) {
  // The line is "aa", a tab, "bb " and "cc": column 3 is just after the tab, column 6 after the
  // blank and column 8 at the end.
  CellPos line = Paragraph(u"aa");
  Append(line, u"\t", {kRunTab, 0, 0, 0});
  Append(line, u"bb cc", {0, 0, 0, 0});
  LayOut(0);
  DWORD lineCount = s().lineCount;
  LONG afterTab, afterBlank, whole;
  {
    // The lock lasts for this block only and is released before the message changes the line.
    LockedLine locked(EngineContext{nullptr, d(), &s(), heap()}, line);
    afterTab = MeasureRunsToColumn(locked.at(), line, 3).printer;
    afterBlank = MeasureRunsToColumn(locked.at(), line, 6).printer;
    whole = MeasureRunsToColumn(locked.at(), line, 8).printer;
  }
  // Half as much room again as the text needs, so it fits until the new stop pushes its second
  // part to the right.
  s().textWidth = WORD(whole + whole / 2);
  s().displayFlags |= 0x0002;
  // "bb " still fits after the stop, "cc" no longer does.
  LONG units = ScaleMirrored(s().textWidth - (afterBlank - afterTab) - 2, s().unitsPerInch, dpi);
  // The stop is placed so that "bb " ends two pixels before the edge. With a width of 900 and 150
  // for "bb ", it goes to 748 and the blank ends at 898. The two spare pixels absorb the rounding
  // of converting to units and back.
  EXPECT_EQ(SendMessageW(editor, IWM_SETTABSTOP, kTabLeft, units), Printer(units));
  EXPECT_EQ(s().lineCount, lineCount + 1);
  LineRecord first = Line(line);
  // Six characters stay: "aa", the tab and "bb ". The break comes after the blank, and "cc" forms
  // the new line.
  EXPECT_EQ(first.charCount, 6);
  EXPECT_EQ(first.flags & kLineEndMask, kLineEndNotParagraph);
  EXPECT_EQ(Line(first.Next()).charCount, 2);
  // The new line belongs to the same paragraph, so it must carry the same record.
  EXPECT_EQ(Line(first.Next()).paragraphAttributes, first.paragraphAttributes);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

}  // namespace

namespace {

// Runs on a window created with undo, since the fixture's default one is made without this style
// bit.
class TabUndo : public TabCommands {
 protected:
  void SetUp() override {
    TabCommands::SetUp();
    DestroyWindow(editor);
    editor = Editor(0x200);  // undo on
    MoveWindow(editor, 0, 0, kWidth, kHeight, FALSE);
    data = View(editor).data;
    // The new window starts with its own display flags, so wrapping has to be turned off again.
    s().displayFlags &= WORD(~0x0002);
  }
};

TEST_F(TabUndo, ATypedTabIsRecordedWithTheBlanksBeforeIt) {
  TwoParagraphs(0);
  ASSERT_NE(d()->undoList, nullptr);
  s().caretColumn = 4;  // two columns beyond "ab"
  ASSERT_EQ(InsertTabCharacter(EngineContext{editor, d(), &s(), heap(), &data->selection}, TRUE, TRUE), 1);
  // The cast gives null both for an empty list and for a record of another type, so the assertion
  // below covers both.
  auto* first = dynamic_cast<CUndoTabInsert*>(d()->undoList->Newest());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetKind(), 0);
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(first->blankCount, 2);
  EXPECT_EQ(first->column, 4);  // where the caret stood
  EXPECT_EQ(first->line, 0);
  ASSERT_EQ(InsertTabCharacter(EngineContext{editor, d(), &s(), heap(), &data->selection}, TRUE, TRUE), 1);
  auto* second = dynamic_cast<CUndoTabInsert*>(d()->undoList->Newest());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);  // never merged
  // The caret now stands right behind the first tab, at the end of the line, so no blanks are
  // needed.
  EXPECT_EQ(second->blankCount, 0);
  // Without the undo flag nothing is recorded.
  d()->undoList->Clear();
  ASSERT_EQ(InsertTabCharacter(EngineContext{editor, d(), &s(), heap(), &data->selection}, TRUE, FALSE), 1);
  EXPECT_EQ(d()->undoList->Newest(), nullptr);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

}  // namespace
