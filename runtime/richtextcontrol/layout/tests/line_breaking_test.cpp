// The line breaker on paragraphs built with the store's operations, measured with the synthetic font.
#include "../../store/tests/store_fixture.h"

#include "columns.h"
#include "downward.h"
#include "layout_observer.h"
#include "line_breaking.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace richpane;
using namespace richpane::store_test;

namespace {

// A line as the tests compare it: its characters and the end bits of its flags, without the other
// flags.
struct Shown {
  std::u16string text;
  WORD end;
  bool operator==(const Shown&) const = default;
};
// GoogleTest finds this by argument lookup and prints a mismatch as text. Each UTF-16 unit is
// narrowed to one char, which is enough for the characters compared here.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << '"' << std::string(s.text.begin(), s.text.end()) << "\" end " << s.end;
}

class LineBreaking : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    s.viewRect = RECT{0, 0, 600, 400};
  }
  void Build(std::initializer_list<std::u16string> paragraphs) {
    // Each paragraph goes in directly before the last line, so they end up in the order given.
    for (const auto& p : paragraphs) AddParagraph(kLastLine, p);
    s.caretLineBlock = 0, s.caretLineOffset = 0, s.caretColumn = 0;
    // Cell 0, 0 is the last line's, so the line number has to be the last one too; the two must
    // agree for the breaker to keep the caret right.
    s.caretLine = s.lineCount - 1;
    Check();
  }
  std::vector<Shown> Lines() {
    std::vector<Shown> lines;
    CellPos pos = FirstLine();
    for (;;) {
      LineRecord line = Line(pos);
      lines.push_back({Text(pos), WORD(line.flags & kLineEndMask)});
      // The walk ends by position: the last line has a fixed cell, and the Next links lead to it.
      if (pos == kLastLine) return lines;
      pos = line.Next();
    }
  }
  // Greedy filling: a word stays when its last non-blank character ends before the limit; its
  // blanks always stay with it.
  std::vector<std::u16string> Greedy(const std::u16string& text, LONG limit) {
    std::vector<std::u16string> lines{u""};
    for (size_t i = 0; i < text.size();) {
      size_t word = text.find(u' ', i), end = word == std::u16string::npos ? text.size() : word;
      size_t blanks = text.find_first_not_of(u' ', end);
      blanks = blanks == std::u16string::npos ? text.size() : blanks;
      // The first word of a line is taken whatever its width, since moving it down would only
      // leave an empty line. A word that ends exactly on the limit already goes to the next line.
      if (!lines.back().empty() && PrinterOf(lines.back() + text.substr(i, end - i)) >= limit) lines.emplace_back();
      lines.back() += text.substr(i, blanks - i);
      i = blanks;
    }
    return lines;
  }
  // Answers 1 when the reformat changed lines and 0 when it found nothing to do, after checking
  // the store's consistency.
  LONG Document() {
    LONG r = ReformatDocument(EngineContext{window, &d, &s, &heap, &data->selection});
    Check();
    return r;
  }
};

const std::u16string kMark = u"\u00A4";  // the end mark of the last line
// The ends a line can show here: a paragraph end, a wrap at a blank, and no end bits for a word
// cut in the middle.
constexpr WORD P = kLineParagraphEnd, W = kLineEndNotParagraph, N = 0;

TEST_F(LineBreaking, DocumentWrapsAtTheLastOpportunityAndRejoinsWhenWidened) {
  Build({u"aaa bbb ccc ddd"});
  // The limit includes the blank, so "bbb" ends before it and stays while "ccc" goes down.
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ", W}, {u"ccc ddd", P}, {kMark, P}}));
  EXPECT_EQ(s.lineCount, 3u);
  // One letter short of the whole text: "ccc " is pulled up from the second line, and "ddd" stays
  // below.
  s.textWidth = WORD(PrinterOf(u"aaa bbb ccc dd"));
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ccc ", W}, {u"ddd", P}, {kMark, P}}));
  s.textWidth = 30000;
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ccc ddd", P}, {kMark, P}}));
  EXPECT_EQ(s.lineCount, 2u);
  // A second pass at the same width finds the lines already right and answers 0.
  EXPECT_EQ(Document(), 0);
}

TEST_F(LineBreaking, NothingToChangeAnswersZeroWithoutReports) {
  Build({u"short", u"two"});
  s.textWidth = 30000;
  s.modeFlags |= kModeInputNotifications;
  // A planted value, which stays 7 only if a reformat without changes leaves the pagination alone.
  s.pagination.restartLine = 7;
  EXPECT_EQ(Document(), 0);
  for (WPARAM code : Received()) EXPECT_EQ(code, IWN_STATUSTEXT);  // the percent display only
  EXPECT_EQ(s.pagination.restartLine, 7u);
  EXPECT_FALSE(s.stateFlags & kStateModified);
}

TEST_F(LineBreaking, ALongWordIsCutAndRejoined) {
  Build({u"abcdefghij"});
  s.textWidth = WORD(PrinterOf(u"abcd"));
  EXPECT_EQ(Document(), 1);
  auto lines = Lines();
  // Two pieces of the word and the end mark's line are the least there can be. The place of the
  // cuts is left open; the joined text shows that no character was lost or doubled.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().end, N);
  std::u16string joined;
  for (auto& l : lines) joined += l.text;
  EXPECT_EQ(joined, u"abcdefghij" + kMark);
  s.textWidth = 30000;
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"abcdefghij", P}, {kMark, P}}));
}

TEST_F(LineBreaking, AnOverflowingBlankStaysOnItsLine) {
  Build({u"aaa bbb ccc"});
  // One pixel past "bbb": the blank after it crosses the limit, yet it stays on this line and does
  // not start the next.
  s.textWidth = WORD(PrinterOf(u"aaa bbb") + 1);
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ", W}, {u"ccc", P}, {kMark, P}}));
}

TEST_F(LineBreaking, TheCaretFollowsSplitsAndJoins) {
  Build({u"aaa bbb ccc ddd"});
  s.caretLineBlock = FirstLine().block, s.caretLineOffset = FirstLine().offset;
  s.caretLine = 0, s.caretColumn = 13;  // in "ddd"
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(s.caretLine, 1u);
  // The first line keeps 8 characters, so column 13 becomes 13 - 8 = 5 on the second; the join
  // below adds the 8 again. Cell, line number and column must all move together.
  EXPECT_EQ(s.caretColumn, 5);
  CellPos second = Line(FirstLine()).Next();
  EXPECT_EQ((CellPos{s.caretLineBlock, s.caretLineOffset}), second);
  s.textWidth = 30000;
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(s.caretLine, 0u);
  EXPECT_EQ(s.caretColumn, 13);
  EXPECT_EQ((CellPos{s.caretLineBlock, s.caretLineOffset}), FirstLine());
}

TEST_F(LineBreaking, AForcedBreakIsNeverCrossed) {
  Build({u"aaa", u"bbb"});
  LineRecord first = Line(FirstLine());
  // Sets all the end bits together. The text "bbb" would fit behind "aaa" at this width, so only
  // the break keeps the lines apart.
  first.flags = WORD((first.flags & ~kLineEndMask) | kLineEndMask);
  PutLine(FirstLine(), first);
  s.textWidth = 30000;
  EXPECT_EQ(Document(), 0);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa", kLineEndMask}, {u"bbb", P}, {kMark, P}}));
}

TEST_F(LineBreaking, TheLastLineKeepsItsCellWhenItsHeadMovesUp) {
  CellPos last = kLastLine;
  Type(last, 0, u"aaa bbb ccc ", Format{0, 0, 0, 0});
  // Behind the end mark: twelve typed characters and the mark make 13.
  s.caretLineBlock = 0, s.caretLineOffset = 0, s.caretLine = 0, s.caretColumn = 13;
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  EXPECT_EQ(Document(), 1);
  // The last line's cell is fixed, so the split puts the head "aaa bbb " into a new line before it
  // and leaves the tail in place. The caret therefore keeps its cell, and only its line number
  // goes from 0 to 1 and, after the join, back to 0.
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ", W}, {u"ccc " + kMark, P}}));
  EXPECT_EQ(Text(kLastLine), u"ccc " + kMark);
  EXPECT_EQ(s.caretLine, 1u);
  EXPECT_EQ((CellPos{s.caretLineBlock, s.caretLineOffset}), kLastLine);
  s.textWidth = 30000;
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa bbb ccc " + kMark, P}}));
  EXPECT_EQ(s.lineCount, 1u);
  EXPECT_EQ(s.caretLine, 0u);
}

TEST_F(LineBreaking, OnlyOrdinaryLineKindsArePulledUp) {
  for (BYTE kind : {0, 5, 7, 8, 1, 3}) {
    SCOPED_TRACE(kind);
    Build({u"aaa bbb ccc"});
    s.textWidth = WORD(PrinterOf(u"aaa bbb "));
    ASSERT_EQ(Document(), 1);
    CellPos second = Line(FirstLine()).Next();
    LineRecord line = Line(second);
    // The kind is set on the wrapped second line, the one that widening would pull up. Kinds 0, 5,
    // 7 and 8 let it join; 1 and 3 keep it where it is.
    line.lineKind = kind;
    PutLine(second, line);
    s.textWidth = 30000;
    Document();
    bool joined = Text(FirstLine()) == u"aaa bbb ccc";
    EXPECT_EQ(joined, kind == 0 || kind == 5 || kind == 7 || kind == 8);
    // Starts the next kind on an empty document; otherwise FirstLine would still be the paragraph
    // of the round before.
    ReleaseDocumentStore(EngineContext{window, &d, &s, &heap});
    ASSERT_EQ(BuildDocumentStore(EngineContext{window, &d, &s, &heap, &data->selection}, nullptr), 1);
  }
}

TEST_F(LineBreaking, ALocalRepairAfterTypingSplitsAndStops) {
  Build({u"aaa bbb ccc ddd", u"eee fff"});
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  ASSERT_EQ(Document(), 1);
  // Makes the first line "aaa xx bbb ", which is too wide. Its "bbb " moves in front of "ccc ddd",
  // which in turn pushes "ddd" onto a line of its own; the next paragraph is not touched.
  Type(FirstLine(), 4, u"xx ", Format{0, 0, 0, 0});
  s.caretLine = 0, s.caretColumn = 7;
  Check();
  EXPECT_EQ(ReformatFromLine(EngineContext{window, &d, &s, &heap, &data->selection}, 0), 1);
  Check();
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa xx ", W}, {u"bbb ccc ", W}, {u"ddd", P}, {u"eee fff", P}, {kMark, P}}));
  EXPECT_EQ(s.lineCount, 5u);
  EXPECT_EQ(ReformatFromLine(EngineContext{window, &d, &s, &heap, &data->selection}, 1), 0);
}

TEST_F(LineBreaking, TheHorizontalOriginFollowsTheCaretAndIsReportedOnlyWithRedraw) {
  for (bool redraw : {true, false}) {
    SCOPED_TRACE(redraw);
    Build({u"aaa bbb ccc"});
    // Only 6 pixels wide, so the caret behind "aaa" lies outside the view and the origin has to
    // move.
    s.viewRect = RECT{0, 0, 6, 100};
    s.stateFlags = WORD(redraw ? s.stateFlags | kStateUpdates : s.stateFlags & ~kStateUpdates);
    s.caretLineBlock = FirstLine().block, s.caretLineOffset = FirstLine().offset;
    s.caretLine = 0, s.caretColumn = 3;
    s.horizontalOrigin = 0;
    s.textWidth = WORD(PrinterOf(u"aaa bbb "));
    Received().clear();
    ASSERT_EQ(Document(), 1);
    // The caret ends up a third of the view from the right edge, at 6 - 2 = 4. This holds in both
    // rounds; only the scroll report depends on kStateUpdates.
    EXPECT_EQ(s.caretX, 6 - 6 / 3);
    EXPECT_GT(s.horizontalOrigin, 0);
    EXPECT_EQ(std::count(Received().begin(), Received().end(), IWN_HSCROLLED), redraw ? 1 : 0);
    ReleaseDocumentStore(EngineContext{window, &d, &s, &heap});
    ASSERT_EQ(BuildDocumentStore(EngineContext{window, &d, &s, &heap, &data->selection}, nullptr), 1);
  }
}

TEST_F(LineBreaking, RepeatedReformatsMatchGreedyFilling) {
  const std::u16string text = u"the quick brown fox jumps over the lazy dog and a very small cat sits on it";
  Build({text, u"x"});
  // The text is not rebuilt between widths, so each reformat starts from the lines of the one
  // before and has to both split and join. Some widths are no prefix of the text, which puts the
  // limit inside words.
  for (const std::u16string width : {u"the quick", u"the quick brown fox", u"the quick brown", u"th quick", u"jumps ov",
                                     u"the quick brown fox jumps over the lazy", u"the quick b"}) {
    LONG limit = PrinterOf(width);
    SCOPED_TRACE(std::string(width.begin(), width.end()));
    s.textWidth = WORD(limit);
    Document();
    std::vector<Shown> expected;
    for (const auto& l : Greedy(text, limit)) expected.push_back({l, W});
    // Greedy knows only wraps; the last piece of the text carries the paragraph's end.
    expected.back().end = P;
    expected.push_back({u"x", P});
    expected.push_back({kMark, P});
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(s.lineCount, expected.size());
  }
}

TEST_F(LineBreaking, RunsMoveWithTheirCharactersAndMergeAgain) {
  CellPos p = AddParagraph(kLastLine, u"aaa ");
  Type(p, 4, u"bbb ccc", Format{0, 1, 0, 0});
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  ASSERT_EQ(Document(), 1);
  auto lengths = [&](CellPos line) {
    std::vector<std::pair<WORD, BYTE>> r;
    for (const RunRecord& run : Runs(line)) r.push_back({run.length, run.Style()});
    return r;
  };
  // The wrap after 8 characters cuts the second run of 7 into 4 and 3. After widening, the two
  // pieces must be one run of 7 again, not 4 and 3 side by side.
  EXPECT_EQ(lengths(FirstLine()), (std::vector<std::pair<WORD, BYTE>>{{4, 0}, {4, 1}}));
  EXPECT_EQ(lengths(Line(FirstLine()).Next()), (std::vector<std::pair<WORD, BYTE>>{{3, 1}}));
  s.textWidth = 30000;
  ASSERT_EQ(Document(), 1);
  EXPECT_EQ(lengths(FirstLine()), (std::vector<std::pair<WORD, BYTE>>{{4, 0}, {7, 1}}));
}

// A walk over a line keeps the fonts its runs use; a line of more fonts than it keeps, each run
// with a character beyond the width tables, still measures and wraps every run in its own font.
TEST_F(LineBreaking, ALineOfManyFontsMeasuresEachRunInItsOwnFont) {
  CellPos p = AddParagraph(kLastLine, u"");
  const std::u16string word = u"ab\u0416\u0416c ";
  std::vector<LONG> lettersEnd;  // printer x after each word's last letter
  LONG x = 0;
  for (int i = 0; i < 12; ++i) {
    // Six heights from 20 to 40, first in style 0 and then in style 1, so the twelve words use
    // twelve different fonts.
    SHORT font = d.fontTable->AddEntry(u"Arial", SHORT(20 + 4 * (i % 6)), BYTE(i / 6), DEFAULT_CHARSET);
    ASSERT_GE(font, 0);
    Type(p, WORD(i * word.size()), word, Format{kRunText, 0, 0, WORD(font)});
    FontMetrics* m = d.fontTable->GetMetrics(WORD(font));
    ASSERT_NE(m, nullptr);
    {
      // The inner block ends the width object before the metrics it was given are unlocked.
      CharWidth widths(&d, &s, m);
      for (char16_t c : word) x += widths.Printer(c);
      // x runs on over the blank, but the wrap is decided by the last letter, so the blank's width
      // is taken off again.
      lettersEnd.push_back(x - widths.Printer(u' '));
    }
    d.fontTable->UnlockMetrics(WORD(font));
  }
  {
    // This total matches only if every run was measured in its own font, also when the walk has to
    // give up a font it kept. The block lets go of the line before the reformat changes it.
    LockedLine line(EngineContext{window, &d, &s, &heap}, p);
    EXPECT_EQ(MeasureRunsToColumn(line.at(), p, line.line().charCount).printer, x);
  }
  // The eighth word ends on the limit: seven words stay on the first line.
  s.textWidth = WORD(lettersEnd[7]);
  ASSERT_EQ(Document(), 1);
  std::u16string seven, rest;
  for (int i = 0; i < 12; ++i) (i < 7 ? seven : rest) += word;
  EXPECT_EQ(Lines(), (std::vector<Shown>{{seven, W}, {rest, P}, {kMark, P}}));
}

TEST_F(LineBreaking, ALastTabRunCountsAsFitting) {
  CellPos p = AddParagraph(kLastLine, u"aaa");
  Type(p, 3, u"\t", Format{kRunTab, 0, 0, 0});
  // The limit lies one pixel past "aaa", so the tab reaches beyond it; as the last run of the line
  // it still causes no wrap.
  s.textWidth = WORD(PrinterOf(u"aaa") + 1);
  EXPECT_EQ(Document(), 0);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"aaa\t", P}, {kMark, P}}));
}

TEST_F(LineBreaking, TheSelectionsParagraphsAreRepairedAndNoOthers) {
  Build({u"aaa bbb ccc", u"aaa bbb ccc", u"aaa bbb ccc"});
  CellPos second = Line(FirstLine()).Next();
  s.caretLineBlock = second.block, s.caretLineOffset = second.offset, s.caretLine = 1;
  data->selection.firstLine = data->selection.secondLine = 1;
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  EXPECT_EQ(ReformatSelection(EngineContext{window, &d, &s, &heap, &data->selection}), 1);
  Check();
  EXPECT_EQ(Lines(),
            (std::vector<Shown>{{u"aaa bbb ccc", P}, {u"aaa bbb ", W}, {u"ccc", P}, {u"aaa bbb ccc", P}, {kMark, P}}));
}

TEST_F(LineBreaking, AnEmptyParagraphStopsALocalRepair) {
  Build({u"", u"aaa bbb ccc"});
  s.caretLineBlock = FirstLine().block, s.caretLineOffset = FirstLine().offset, s.caretLine = 0;
  s.textWidth = WORD(PrinterOf(u"aaa bbb "));
  // The repair starts at the empty paragraph and ends there with 0, although the next one is too
  // wide. The full reformat below goes past it and wraps that one.
  EXPECT_EQ(ReformatFromLine(EngineContext{window, &d, &s, &heap, &data->selection}, 1), 0);
  EXPECT_EQ(Document(), 1);
  EXPECT_EQ(Lines(), (std::vector<Shown>{{u"", P}, {u"aaa bbb ", W}, {u"ccc", P}, {kMark, P}}));
}

// What the line breaker announces for the undo list above it: each split and join, and only while
// the window keeps an undo list.
struct Announced {
  // For a split ('s'), a is the column and b the number of characters moved down; for a join
  // ('j'), a is the count passed and b the length of the upper line.
  char kind;
  LONG line, a, b;
  bool operator==(const Announced&) const = default;
};
// The callbacks capture nothing, so they reach the list through this function.
std::vector<Announced>& Announcements() {
  static std::vector<Announced> list;
  return list;
}

TEST_F(LineBreaking, SplitsAndJoinsAreAnnouncedOnlyWithAnUndoList) {
  // A copy of the current observer with two callbacks replaced, so the remaining ones go on
  // working during the test.
  LayoutObserver recording = LayoutObservers();
  recording.lineSplit = [](richpane::Document*, LONG line, LONG column, WORD, LONG moved) {
    Announcements().push_back({'s', line, column, moved});
  };
  recording.linesJoined = [](richpane::Document*, LONG line, LONG count, LONG upperLength, BOOL) {
    Announcements().push_back({'j', line, count, upperLength});
  };
  // Taken before the recording one is registered, so that it can be put back at the end; recording
  // itself lives only as long as this test.
  const LayoutObserver& before = LayoutObservers();
  RegisterLayoutObserver(&recording);
  Announcements().clear();
  Build({u"aaa bbb ccc ddd"});
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo);
    s.modeFlags = WORD(undo ? s.modeFlags | kModeUndo : s.modeFlags & ~kModeUndo);
    s.textWidth = WORD(PrinterOf(u"aaa bbb "));
    EXPECT_EQ(Document(), 1);
    s.textWidth = 30000;
    EXPECT_EQ(Document(), 1);
  }
  RegisterLayoutObserver(&before);
  // Both rounds split and join once, but only the one with the undo list is recorded. The split at
  // column 8 moves the 7 characters of "ccc ddd" down, and the join brings the same 7 back behind
  // the 8.
  EXPECT_EQ(Announcements(), (std::vector<Announced>{{'s', 0, 8, 7}, {'j', 1, 7, 8}}));
}

}  // namespace
