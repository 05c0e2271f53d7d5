// Typing and paragraph breaks called on a real engine window, checked through the lines' texts,
// records and notifications.
#include "edit_fixture.h"

#include "layout/downward.h"
#include "paragraph_attributes.h"
#include "undo_records.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Tests build their lines with Build or Paragraph, adjust records and state directly, then call
// Type or Return. A record changed by hand goes back through WriteLine, followed by
// ReleaseLockCaches, before the engine runs again.
class Typing : public EditFixture {};

// One row: the state before typing, the characters typed, and what is left. `before` omits the
// empty last line, which `after` includes as its closing u"".
struct TypingCase {
  const char* name;
  std::vector<std::u16string> before;
  WORD column;
  bool overwrite;
  WORD lineFlags, lineKind, modeFlags, runKind;
  std::u16string typed;
  std::vector<std::u16string> after;
  WORD caretColumn;
  unsigned beeps;
};

TEST_F(Typing, PutsCharactersAtTheCaretUnlessTheLineRefusesThem) {
  const std::vector<TypingCase> cases = {
      {"middle", {u"abcd"}, 2, false, 0, 0, 0, 0, u"XY", {u"abXYcd", u""}, 4, 0},
      {"beyond the end", {u"ab"}, 4, false, 0, 0, 0, 0, u"X", {u"ab  X", u""}, 5, 0},
      {"overwrite", {u"abcd"}, 1, true, 0, 0, 0, 0, u"XY", {u"aXYd", u""}, 3, 0},
      {"overwrite past the end", {u"abcd"}, 3, true, 0, 0, 0, 0, u"XYZ", {u"abcXYZ", u""}, 6, 0},
      {"protected", {u"ab"}, 1, false, kLineProtected, 0, 0, 0, u"X", {u"ab", u""}, 1, 1},
      {"protected, typing allowed", {u"ab"}, 1, false, kLineProtected, 0, 0x2000, 0, u"X", {u"aXb", u""}, 2, 0},
      {"protected, in a tab range", {u"ab"}, 1, false, kLineProtected, 0, 0, kRunInRange, u"X", {u"aXb", u""}, 2, 0},
      {"list line", {u"ab"}, 1, false, 0, 1, 0x2000, 0, u"XY", {u"ab", u""}, 1, 2},
      {"list line of kind 6", {u"ab"}, 1, false, 0, 6, 0, 0, u"X", {u"ab", u""}, 1, 1},
      {"list line, in a tab range", {u"ab"}, 1, false, 0, 1, 0, kRunInRange, u"X", {u"aXb", u""}, 2, 0},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Renewing the fixture inside the loop gives each row its own window and a beep count from
    // zero. The pair keeps the fixture set up at the end, as the framework's own TearDown expects.
    TearDown();
    SetUp();
    Build(c.before, 0, c.column);
    // A cleared bit 0x0001 means overwrite mode.
    if (c.overwrite) s().displayFlags &= WORD(~0x0001);
    SetFlags(First(), c.lineFlags);
    // This is a copy of the record; the new kind reaches the document only when WriteLine stores
    // it.
    LineRecord line = Line(First());
    line.lineKind = BYTE(c.lineKind);
    WriteLine(d(), heap(), First(), line);
    ReleaseLockCaches(d(), heap());
    // By the rows above, mode flag 0x2000 lets typing into a protected line but not into a list
    // line, whereas a caret run kind of kRunInRange opens both.
    s().modeFlags |= c.modeFlags;
    s().caretRunKind = c.runKind;
    // The result is 1 for refused characters too. A refusal shows as unchanged text and one beep
    // for each character, so "XY" on a list line beeps twice.
    EXPECT_EQ(Type(c.typed), 1);
    // Typing at column 4 of "ab" first pads two blanks. Overwriting "abcd" from column 3 with
    // "XYZ" replaces only the d, and Y and Z lengthen the line.
    EXPECT_EQ(Texts(), c.after);
    EXPECT_EQ(s().caretColumn, c.caretColumn);
    EXPECT_EQ(qv::msgbox::BeepCount(), c.beeps);
  }
}

TEST_F(Typing, OverwriteNeverReplacesTheEndMark) {
  // With no paragraphs there is only the last line, so the caret stands right on the end mark when
  // the first character is typed.
  Build({}, 0, 0);
  s().displayFlags &= WORD(~0x0001);
  EXPECT_EQ(Type(u"ab"), 1);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"ab"}));
  EXPECT_EQ(Line(kLastLine).charCount, 3);  // the end mark follows
}

TEST_F(Typing, TheFirstChangeAloneTellsTheParent) {
  Build({u"ab"}, 0, 0);
  s().modeFlags |= kModeInputNotifications;
  // The notification goes with the change from unmodified to modified, so the flag has to be clear
  // first; y and z then find it set and say nothing.
  s().stateFlags &= WORD(~kStateModified);
  Recorded().notes.clear();
  Type(u"xyz");
  EXPECT_EQ(Count(IWN_MODIFIED), 1);
  EXPECT_TRUE(s().stateFlags & kStateModified);
}

TEST_F(Typing, ACharacterAfterAPictureStartsATextRunInTheCaretFormat) {
  Build({u"a"}, 0, 0);
  PictureObject picture{};
  // The picture takes one character, 0x04, in a run of its own, so the line is two characters long
  // and the caret goes to column 2.
  AppendObject(First(), 4, kRunPicture, Record(&picture, sizeof picture));
  CaretTo(2, 0);
  // Gives the caret a plain text format, so the typed character can't simply extend the picture's
  // run.
  s().caretRunKind = kRunText, s().caretFont = 0, s().caretStyle = 0, s().caretColour = 0;
  Recorded().notes.clear();
  Type(u"b");
  EXPECT_EQ(TextOf(First()),
            u"a\x4"
            u"b");
  EXPECT_TRUE(Told(IWN_CHARFORMAT));
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(d(), heap(), First(), 2, &start, &run);
  // A run starting exactly at 2 shows that b opened a new one and wasn't counted to the picture at
  // column 1.
  EXPECT_EQ(start, 2);
  EXPECT_EQ(ReadRunUnlocked(d(), heap(), run).kind, kRunText);
}

TEST_F(Typing, AnotherFaceOrSizeIsReported) {
  struct Case {
    const WCHAR* face;
    SHORT size;
    WORD expected, absent;
  };
  for (const Case& c :
       {Case{u"Courier New", 40, IWN_FONTFACE, IWN_FONTSIZE}, Case{u"Arial", 80, IWN_FONTSIZE, IWN_FONTFACE}}) {
    TearDown();
    SetUp();
    // Each row differs from this base font in the face alone or in the size alone, so just one of
    // the two notifications is due.
    WORD base = Font(u"Arial", 40);
    Paragraph(u"ab", {kRunText, 0, 0, base});
    LayOut(0);
    CaretTo(2, 0);
    s().caretRunKind = kRunText, s().caretStyle = 0, s().caretColour = 0;
    // Set after CaretTo, so that the format under test is the one in force when the character is
    // typed.
    s().caretFont = Font(c.face, c.size);
    Recorded().notes.clear();
    Type(u"c");
    EXPECT_TRUE(Told(c.expected)) << testing::PrintToString(Codes());
    EXPECT_FALSE(Told(c.absent));
    EXPECT_FALSE(Told(IWN_CHARFORMAT));
  }
}

TEST_F(Typing, TheTextGrowsInStepsOfSixteen) {
  Build({u"123456789012345"}, 0, 15);
  TextHandle before = Line(First()).text;
  Type(u"6");
  EXPECT_EQ(Line(First()).text, before);  // the 16th character fits in place
  // The 17th character passes the step of sixteen. The handle isn't compared this time; what
  // counts is that the earlier text survives the growth.
  Type(u"7");
  EXPECT_EQ(Line(First()).charCount, 17);
  EXPECT_EQ(TextOf(First()), u"12345678901234567");
}

// The column may lie beyond the length, as in the row that puts the caret at 9000 on a line of ten
// characters.
struct LimitCase {
  WORD length, column;
  std::vector<size_t> lengths;  // of the lines after typing, the last line's too
  DWORD caretLine;
  WORD caretColumn;
};

TEST_F(Typing, ALineNearTheLengthLimitIsBrokenAtTheCaret) {
  const std::vector<LimitCase> cases = {
      {8175, 8175, {8176, 0}, 0, 8176},     // no break
      {8176, 8176, {8176, 1, 0}, 1, 1},     // the character starts the second half
      {8176, 100, {101, 8076, 0}, 0, 101},  // it ends the first half
      {10, 9000, {10, 1, 0}, 1, 1},         // a caret far beyond the text pads nothing
  };
  // A line holds up to 8176 characters here. With 8176 and the caret at 100, the first half keeps
  // 100 and gains the X, making 101, and 8076 move to the next line.
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << c.column);
    TearDown();
    SetUp();
    Build({std::u16string(c.length, u'a')}, 0, c.column);
    EXPECT_EQ(Type(u"X"), 1);
    std::vector<size_t> lengths;
    for (const auto& t : Texts()) lengths.push_back(t.size());
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(s().caretLine, c.caretLine);
    EXPECT_EQ(s().caretColumn, c.caretColumn);
    // The X must stand just before the caret whichever half it went to. Each row expects a caret
    // column of at least 1, so the index stays in range.
    EXPECT_EQ(TextOf(LineAt(c.caretLine))[c.caretColumn - 1], u'X');
    EXPECT_EQ(s().lineCount, c.lengths.size());
  }
}

TEST_F(Typing, TypingReplacesOrDropsTheSelection) {
  Build({u"abcd"}, 0, 3);
  // Covers "bc", with the caret at its end. Replacing it would give "aXd"; dropping it leaves the
  // text whole and puts the X at column 3.
  data->selection = {1, 0, 3, 0, nullptr};
  s().stateFlags |= kStateSelection;
  s().windowFlags &= WORD(~0x0800);  // the selection is only dropped
  Type(u"X");
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"abcXd", u""}));
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

// Characters typed ahead while a key-down waits go in through nested calls, and the repair waits
// for a call that finds no key-down.
TEST_F(Typing, QueuedCharactersGoInNestedAndTheRepairWaits) {
  Build({u""}, 0, 0);
  s().modeFlags |= kModeInputNotifications;
  // An answer of 0 lets each offered character through; the test after this one gives a nonzero
  // answer.
  Recorded().answers[IWN_CHAR] = 0;
  // The waiting key-down makes Type go on to the queued characters and put off the repair.
  PostMessageW(editor, WM_KEYDOWN, 'B', 0);
  for (WCHAR c : std::u16string(u"bc\x7"
                                u"de"))
    PostMessageW(editor, WM_CHAR, c, 0);
  // The a comes by direct call, so the five counted below are b, c, the control character, d and
  // e; the dropped one still costs a level and a notification.
  EXPECT_EQ(Type(u"a"), 1);
  EXPECT_EQ(TextOf(First()), u"abcde");  // the control character was dropped
  EXPECT_EQ(s().queuedNesting, 5);       // one level for each character taken
  EXPECT_EQ(Count(IWN_CHAR), 5);         // offered before the test
  MSG m;
  // Empties the queue without dispatching, so the next Type finds no key-down and can repair and
  // reset the nesting.
  while (PeekMessageW(&m, editor, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(Type(u"f"), 1);
  EXPECT_EQ(s().queuedNesting, 0);
  EXPECT_EQ(TextOf(First()), u"abcdef");
}

TEST_F(Typing, ASwallowedQueuedCharacterStaysOut) {
  Build({u""}, 0, 0);
  s().modeFlags |= kModeInputNotifications;
  // Sets a nonzero answer as soon as the character is offered, which keeps the queued b out of the
  // text.
  Recorded().onNote = [&](WORD code, HWND) { Recorded().answers[IWN_CHAR] = code == IWN_CHAR; };
  PostMessageW(editor, WM_KEYDOWN, 'B', 0);
  PostMessageW(editor, WM_CHAR, 'b', 0);
  Type(u"a");
  EXPECT_EQ(TextOf(First()), u"a");
}

// The line's kind before the break, then the kinds expected for the text above and below the
// caret.
struct BreakCase {
  BYTE kind;
  BYTE upperKind, lowerKind;
};

TEST_F(Typing, ReturnSplitsTheLineAndCarriesItsKind) {
  const std::vector<BreakCase> cases = {{0, 0, 0}, {1, 1, 2}, {2, 2, 2}, {3, 3, 2}, {4, 4, 2},
                                        {5, 7, 8}, {6, 6, 2}, {7, 7, 0}, {8, 0, 8}};
  // Kind 1 leaves 1 above and 2 below. Kind 5 becomes the pair 7 and 8, and splitting one of those
  // again keeps 7 at the top and 8 at the bottom, with 0 on the side between them.
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(int(c.kind));
    TearDown();
    SetUp();
    Build({u"abcd", u"next"}, 0, 2);
    LineRecord line = Line(First());
    line.lineKind = c.kind;
    WriteLine(d(), heap(), First(), line);
    ReleaseLockCaches(d(), heap());
    EXPECT_EQ(Return(), 1);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"ab", u"cd", u"next", u""}));
    EXPECT_EQ(Line(LineAt(0)).lineKind, c.upperKind);
    EXPECT_EQ(Line(LineAt(1)).lineKind, c.lowerKind);
    EXPECT_EQ(s().caretLine, 1u);
    EXPECT_EQ(s().caretColumn, 0);
    EXPECT_EQ(s().lineCount, 4u);
  }
}

// Return on a line inside a paragraph: the text above keeps the paragraph's record, the caret's
// line and the rest of the paragraph share a copy of it.
TEST_F(Typing, ReturnGivesTheRestOfTheParagraphACopyOfItsAttributes) {
  Build({u"one ", u"two ", u"three", u"other"}, 1, 2);
  std::vector<BYTE> bytes(AttributesSize(0), 0);
  TextHandle shared = Record(bytes.data(), bytes.size());
  // Makes one paragraph of the first three lines: all share one attribute record, and only the
  // third keeps its paragraph end. "other" stays a separate paragraph without attributes.
  for (DWORD i = 0; i < 3; ++i) {
    LineRecord line = Line(LineAt(i));
    line.paragraphAttributes = shared;
    WriteLine(d(), heap(), LineAt(i), line);
    ReleaseLockCaches(d(), heap());
    SetFlags(LineAt(i), kLineHasAttributes | (i < 2 ? kLineEndNotParagraph : 0), i < 2 ? kLineParagraphEnd : 0);
  }
  EXPECT_EQ(Return(), 1);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"one ", u"tw", u"o ", u"three", u"other", u""}));
  TextHandle copy = Line(LineAt(2)).paragraphAttributes;
  EXPECT_NE(copy, shared);
  EXPECT_NE(copy, 0u);
  EXPECT_EQ(Line(LineAt(0)).paragraphAttributes, shared);
  EXPECT_EQ(Line(LineAt(1)).paragraphAttributes, shared);
  EXPECT_EQ(Line(LineAt(3)).paragraphAttributes, copy);
  EXPECT_TRUE(Line(LineAt(3)).flags & kLineHasAttributes);
  // The copy stops at the paragraph's end, so the next paragraph must still have no record.
  EXPECT_EQ(Line(LineAt(4)).paragraphAttributes, 0u);
}

TEST_F(Typing, ShiftReturnBreaksInsideTheParagraph) {
  Build({u"abcd"}, 0, 2);
  Return(0);
  // A break inside the paragraph sets both bits of the mask, whereas an ordinary Return, checked
  // below, leaves the paragraph-end bit alone.
  EXPECT_EQ(Line(LineAt(0)).flags & kLineEndMask, kLineEndMask);
  Return(1);
  EXPECT_EQ(Line(LineAt(1)).flags & kLineEndMask, kLineParagraphEnd);
}

TEST_F(Typing, ReturnAtColumnZeroPutsAnEmptyParagraphAbove) {
  Build({u"abcd"}, 0, 0);
  Return();
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"", u"abcd", u""}));
  LineRecord above = Line(LineAt(0));
  EXPECT_EQ(above.charCount, 0);
  // Even an empty line owns a run, here of length 0. Asserted because offset 0 means no run, and
  // the read below would have nothing valid to read.
  ASSERT_NE(above.firstRunOffset, 0);
  EXPECT_EQ(ReadRunUnlocked(d(), heap(), above.FirstRun()).length, 0);
}

TEST_F(Typing, ReturnInOverwriteModeOnlyMovesTheCaret) {
  Build({u"abcd", u"efgh"}, 0, 2);
  s().displayFlags &= WORD(~0x0001);
  Return();
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"abcd", u"efgh", u""}));
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 0);
  // Moving the caret changes no text, so nothing may have been recorded for undo.
  EXPECT_EQ(Send(IWM_CANUNDO), 0);
  // Goes to the last line, where there is no following line for the caret to move to.
  CaretTo(0, 2);
  Type(u"xy");
  CaretTo(1, 2);
  Return();  // on the last line it splits before the end mark
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"abcd", u"efgh", u"x", u"y"}));
}

TEST_F(Typing, CtrlNPutsAnEmptyLineAboveWithTheListLevelLowered) {
  Build({u"item"}, 0, 2);
  LineRecord line = Line(First());
  // The new line above gets kind 2 and level 1, one below this line's 2; the item itself moves
  // down unchanged in text.
  line.lineKind = 1, line.level = 2;
  WriteLine(d(), heap(), First(), line);
  ReleaseLockCaches(d(), heap());
  EXPECT_EQ(InsertParagraphBefore(EngineContext{editor, d(), &s(), heap(), &data->selection}), 1);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"", u"item", u""}));
  EXPECT_EQ(Line(LineAt(0)).lineKind, 2);
  EXPECT_EQ(Line(LineAt(0)).level, 1);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_EQ(Send(IWM_UNDO), 1);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"item", u""}));
  // Undo restores the caret's old column as well as the text.
  EXPECT_EQ(s().caretColumn, 2);
}

TEST_F(Typing, CtrlNBeforeTwoProtectedLinesBeeps) {
  Build({u"one", u"two"}, 1, 0);
  // Both neighbours of the insertion point are protected. The call still returns 1, so the refusal
  // shows only in the beep and in the unchanged count of two paragraphs plus the last line.
  SetFlags(LineAt(0), kLineProtected);
  SetFlags(LineAt(1), kLineProtected);
  EXPECT_EQ(InsertParagraphBefore(EngineContext{editor, d(), &s(), heap(), &data->selection}), 1);
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  EXPECT_EQ(s().lineCount, 3u);
}

TEST_F(Typing, TypingPastTheRightEdgeMovesTheOrigin) {
  Build({std::u16string(200, u'a')}, 0, 0);
  CaretTo(0, 0);
  // The caret is walked right until it is within two pixels of this edge, so that four more
  // characters must carry it past.
  LONG right = s().viewRect.right;
  WORD column = 0;
  while (CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()}) < right - 2) CaretTo(++column, 0);
  Recorded().notes.clear();
  // Walking the caret must not have scrolled already, or the shift below couldn't be put down to
  // the typing.
  ASSERT_EQ(s().horizontalOrigin, 0);
  Type(u"bbbb");
  EXPECT_GT(s().horizontalOrigin, 0);
  EXPECT_TRUE(Told(IWN_HSCROLLED));
  EXPECT_GE(s().caretX, 0);
  EXPECT_LT(s().caretX, right);
}

TEST_F(Typing, WrappedTypingReflowsTheParagraph) {
  Build({u""}, 0, 0);
  s().displayFlags |= 0x0002;
  for (int i = 0; i < 40; ++i) Type(u"word ");
  // One line of text and the last line would make 2, so a higher count proves that the paragraph
  // was wrapped.
  EXPECT_GT(s().lineCount, 2u);
  std::u16string all;
  for (const auto& t : Texts()) all += t;
  // Forty times five characters: reflowing may move words between lines but neither lose nor add a
  // blank.
  EXPECT_EQ(all.size(), 200u);
  LONG x = s().caretX;
  EXPECT_EQ(x, CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()}));
}

}  // namespace
