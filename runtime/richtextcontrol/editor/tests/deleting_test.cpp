// Delete, Backspace and object deletion called on a real engine window.
#include "edit_fixture.h"

#include "layout/downward.h"
#include "paragraph_attributes.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// These tests press Delete and Backspace by calling the editing operations on an engine window,
// then compare the lines, caret, formats, beeps and undo state with what is expected. Each one
// builds paragraphs through the fixture, and the document's last line, which holds only the end
// mark, shows up as the trailing empty string in the expected lists. SetKind and RunKindOf reach
// the line and run records, which the text alone does not reveal. Every scenario also relies on
// the fixture's TearDown, which checks the store left behind.
class Deleting : public EditFixture {
 protected:
  // The record is copied out, changed and written back whole, so its other fields keep their
  // values. The lock caches are released at the end so that the editing call under test does not
  // start with this helper's locks.
  void SetKind(CellPos pos, BYTE kind) {
    LineRecord line = Line(pos);
    line.lineKind = kind;
    WriteLine(d(), heap(), pos, line);
    ReleaseLockCaches(d(), heap());
  }
  // The lookup also reports the column where the run starts, which is dropped here; only the kind
  // of the run found is returned.
  WORD RunKindOf(CellPos line, WORD column) {
    WORD start = 0;
    CellPos run{};
    FindRunAtPosition(d(), heap(), line, column, &start, &run);
    return ReadRunUnlocked(d(), heap(), run).kind;
  }
};

using Texts_ = std::vector<std::u16string>;

// column and line place the caret before the key, caretColumn and caretLine are where it must
// stand afterwards. after includes the document's last line, so its size is also the expected line
// count.
struct KeyCase {
  const char* name;
  Texts_ before;
  WORD column;
  DWORD line;
  bool backspace, overwrite;
  Texts_ after;
  WORD caretColumn;
  DWORD caretLine;
};

TEST_F(Deleting, DeleteAndBackspaceTakeCharactersAndLineEnds) {
  // A caret past the end of its line stands in virtual space: Delete at column 4 of "ab" first
  // pads to "ab  " and then joins "cd", but pads nothing when the next line is empty. In overwrite
  // mode a character inside the line becomes a space, the last one is really removed, and line
  // ends are never joined.
  const std::vector<KeyCase> cases = {
      {"delete inside", {u"abcd"}, 1, 0, false, false, {u"acd", u""}, 1, 0},
      {"backspace inside", {u"abcd"}, 1, 0, true, false, {u"bcd", u""}, 0, 0},
      {"delete at a line end joins", {u"ab", u"cd"}, 2, 0, false, false, {u"abcd", u""}, 2, 0},
      {"delete beyond the end pads", {u"ab", u"cd"}, 4, 0, false, false, {u"ab  cd", u""}, 4, 0},
      {"delete beyond the end of a line before an empty one", {u"ab", u""}, 4, 0, false, false, {u"ab", u""}, 4, 0},
      {"backspace at column 0 joins", {u"ab", u"cd"}, 0, 1, true, false, {u"abcd", u""}, 2, 0},
      {"backspace in the virtual space", {u"ab"}, 4, 0, true, false, {u"ab", u""}, 3, 0},
      {"overwrite delete blanks", {u"abcd"}, 1, 0, false, true, {u"a cd", u""}, 1, 0},
      {"overwrite delete of the last character", {u"abcd"}, 3, 0, false, true, {u"abc", u""}, 3, 0},
      {"overwrite delete at a line end", {u"ab", u"cd"}, 2, 0, false, true, {u"ab", u"cd", u""}, 2, 0},
      {"overwrite backspace blanks", {u"abcd"}, 2, 0, true, true, {u"a cd", u""}, 1, 0},
      {"overwrite backspace at the line end", {u"abcd"}, 4, 0, true, true, {u"abc", u""}, 3, 0},
      {"overwrite backspace at column 0", {u"ab", u"cd"}, 0, 1, true, true, {u"ab", u"cd", u""}, 2, 0},
      {"backspace at the document start", {u"ab"}, 0, 0, true, false, {u"ab", u""}, 0, 0},
      {"delete at the document end", {u"ab"}, 0, 1, false, false, {u"ab", u""}, 0, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework has already run SetUp once, so each round first tears down that window,
    // or the previous round's, and starts on a new one. This also gives every case its own store
    // check.
    TearDown();
    SetUp();
    Build(c.before, c.line, c.column);
    // SetUp turns insert mode on, so the bit can be cleared only after it has run.
    if (c.overwrite) s().displayFlags &= WORD(~0x0001);
    // The result is 1 even when there is nothing to delete, as with Backspace at the document
    // start.
    EXPECT_EQ(c.backspace ? Backspace() : Delete(), 1);
    EXPECT_EQ(Texts(), c.after);
    EXPECT_EQ(s().caretColumn, c.caretColumn);
    EXPECT_EQ(s().caretLine, c.caretLine);
    EXPECT_EQ(s().lineCount, c.after.size());
    EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
  }
}

TEST_F(Deleting, DeleteKeepsTheNextParagraphsFormatAndBackspaceItsOwn) {
  Build({u"ab", u"cd"}, 0, 2);
  SetFlags(LineAt(1), 0x0002);  // centred
  SetKind(LineAt(1), 3);
  Delete();
  EXPECT_EQ(Line(LineAt(0)).flags & kLineAlignment, 0x0002);
  EXPECT_EQ(Line(LineAt(0)).lineKind, 3);

  TearDown();
  SetUp();
  Build({u"ab", u"cd"}, 1, 0);
  // The format is now on the first paragraph, so the zeros expected below show that it was
  // dropped.
  SetFlags(LineAt(0), 0x0002);
  SetKind(LineAt(0), 3);
  Backspace();
  EXPECT_EQ(Texts(), (Texts_{u"abcd", u""}));
  EXPECT_EQ(Line(LineAt(0)).flags & kLineAlignment, 0);
  EXPECT_EQ(Line(LineAt(0)).lineKind, 0);
}

TEST_F(Deleting, BackspaceTakesThePreviousParagraphsTabsOnlyWhenItHasNone) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    TearDown();
    SetUp();
    Build({u"ab", u"cd"}, 1, 0);
    std::vector<BYTE> bytes(AttributesSize(0), 0);
    // Without its own record the second paragraph keeps handle 0, and the loop below skips it.
    TextHandle above = Record(bytes.data(), bytes.size()), mine = own ? Record(bytes.data(), bytes.size()) : 0;
    for (auto [n, h] : {std::pair{0u, above}, std::pair{1u, mine}}) {
      if (!h) continue;
      LineRecord line = Line(LineAt(n));
      line.paragraphAttributes = h;
      WriteLine(d(), heap(), LineAt(n), line);
      ReleaseLockCaches(d(), heap());
      SetFlags(LineAt(n), kLineHasAttributes);
    }
    Backspace();
    EXPECT_EQ(Texts(), (Texts_{u"abcd", u""}));
    // Both records hold the same zero bytes, so only the handles can tell which of them the joined
    // line kept.
    EXPECT_EQ(Line(LineAt(0)).paragraphAttributes, own ? mine : above);
    EXPECT_NE(TextHeapLock(heap(), Line(LineAt(0)).paragraphAttributes), nullptr);  // not freed with the line
    TextHeapUnlock(heap(), Line(LineAt(0)).paragraphAttributes);
  }
}

// Of the three kinds only the line drawing can be removed, and only by Delete. A refused key still
// returns 1 and leaves the text as it was.
TEST_F(Deleting, ObjectsStayOrGoByTheirKind) {
  struct Case {
    WCHAR character;
    WORD kind;
    bool deleteRemoves, backspaceRemoves;
  };
  const FieldRecord field{};
  const ObjectRecord object{};
  for (const Case& c : {Case{1, kRunFirstField, false, false}, Case{5, kRunLineDrawing, true, false},
                        Case{6, kRunWindowObject, false, false}}) {
    SCOPED_TRACE(int(c.character));
    for (bool backspace : {false, true}) {
      TearDown();
      SetUp();
      Build({u"a"}, 0, 0);
      TextHandle record = c.kind == kRunFirstField ? Record(&field, sizeof field) : Record(&object, sizeof object);
      AppendObject(First(), c.character, c.kind, record);
      Append(First(), u"b", {kRunText, 0, 0, 0});
      // The line is "a", the object, "b". Delete from column 1 and Backspace from column 2
      // therefore both aim at the object in column 1.
      CaretTo(backspace ? 2 : 1, 0);
      EXPECT_EQ(backspace ? Backspace() : Delete(), 1);
      bool removes = backspace ? c.backspaceRemoves : c.deleteRemoves;
      EXPECT_EQ(TextOf(First()), removes ? u"ab" : std::u16string(u"a") + c.character + u"b");
    }
  }
}

// The lines are "a", 0x02, "xy", 0x03 and then 0x02, "pq", 0x03. Deleting a range's mark at the
// line end moves "pq" into the first range instead of removing the mark.
TEST_F(Deleting, TabRangesMoveAcrossTheLineEnd) {
  for (bool backspace : {false, true}) {
    SCOPED_TRACE(backspace);
    TearDown();
    SetUp();
    for (const std::u16string& inside : {std::u16string(u"xy"), std::u16string(u"pq")}) {
      CellPos line = Paragraph(inside == u"xy" ? u"a" : u"");
      Append(line, u"\x02", {kRunTab, 0, 0, 0});
      Append(line, inside, {kRunInRange, 0, 0, 0});
      Append(line, u"\x03", {kRunTab, 0, 0, 0});
    }
    LayOut(backspace ? 1 : 0);
    CaretTo(backspace ? 1 : 4, backspace ? 1 : 0);
    EXPECT_EQ(backspace ? Backspace() : Delete(), 1);
    EXPECT_EQ(Texts(), (Texts_{u"a\x02xypq\x03", u""}));  // the emptied range's line went
    EXPECT_EQ(s().caretLine, 0u);
    EXPECT_EQ(s().caretColumn, 4);
    EXPECT_EQ(RunKindOf(LineAt(0), 4), kRunInRange);
    EXPECT_EQ(Send(IWM_CANUNDO), 0);  // nothing recorded
  }
}

// An ordinary character here would turn into a space, but the tab goes altogether and "bc" moves
// up to column 1, so the run found there must be the text run.
TEST_F(Deleting, OverwriteRemovesATabAsInsertModeDoes) {
  CellPos line = Paragraph(u"a");
  Append(line, u"\t", {kRunTab, 0, 0, 0});
  Append(line, u"bc", {kRunText, 0, 0, 0});
  LayOut(0);
  s().displayFlags &= WORD(~0x0001);
  CaretTo(1, 0);
  Delete();
  EXPECT_EQ(TextOf(First()), u"abc");
  EXPECT_EQ(RunKindOf(First(), 1), kRunText);
}

TEST_F(Deleting, TheTextShrinksToMultiplesOfSixteen) {
  Build({std::u16string(17, u'x')}, 0, 17);
  Backspace();
  EXPECT_EQ(Line(First()).charCount, 16);
  EXPECT_NE(Line(First()).text, 0u);
  // The count goes from 16 to 0, and the emptied line must give up its text block, leaving handle
  // 0.
  for (int i = 0; i < 16; ++i) Backspace();
  EXPECT_EQ(Line(First()).charCount, 0);
  EXPECT_EQ(Line(First()).text, 0u);  // the 16th of 16 frees it
}

// 4000 and 4176 characters make a line of 8176, which is still accepted without a beep. Undo must
// split it again at the same place.
TEST_F(Deleting, TwoLongUnwrappedParagraphsJoinUpToTheLineLimit) {
  for (bool backspace : {false, true}) {
    SCOPED_TRACE(backspace);
    TearDown();
    SetUp();
    Build({std::u16string(4000, u'a'), std::u16string(4176, u'b')}, backspace ? 1 : 0, backspace ? 0 : 4000);
    EXPECT_EQ(backspace ? Backspace() : Delete(), 1);
    EXPECT_EQ(Texts(), (Texts_{std::u16string(4000, u'a') + std::u16string(4176, u'b'), u""}));
    EXPECT_EQ(s().caretColumn, 4000);
    EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
    EXPECT_EQ(Send(IWM_UNDO), 1);
    EXPECT_EQ(Texts(), (Texts_{std::u16string(4000, u'a'), std::u16string(4176, u'b'), u""}));
  }
}

// The joined line would have 9000 characters. Each key beeps once, returns 1, leaves all three
// lines and records nothing to undo.
TEST_F(Deleting, AJoinBeyondTheLineLimitIsRefused) {
  Build({std::u16string(5000, u'a'), std::u16string(4000, u'b')}, 0, 5000);
  EXPECT_EQ(Delete(), 1);
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  CaretTo(0, 1);
  EXPECT_EQ(Backspace(), 1);
  EXPECT_EQ(qv::msgbox::BeepCount(), 2u);
  EXPECT_EQ(s().lineCount, 3u);
  EXPECT_EQ(Send(IWM_CANUNDO), 0);
}

TEST_F(Deleting, AProtectedLineRefusesAndAProtectedPreviousLineRefusesTheJoin) {
  Build({u"ab", u"cd"}, 0, 1);
  SetFlags(LineAt(0), kLineProtected);
  // Cleared after the document is built, so that the flag, if set at the end, can only come from
  // the three keys.
  s().stateFlags &= WORD(~kStateModified);
  EXPECT_EQ(Delete(), 1);
  EXPECT_EQ(Backspace(), 1);
  CaretTo(0, 1);
  EXPECT_EQ(Backspace(), 1);
  EXPECT_EQ(qv::msgbox::BeepCount(), 3u);
  EXPECT_EQ(Texts(), (Texts_{u"ab", u"cd", u""}));
  EXPECT_FALSE(s().stateFlags & kStateModified);
}

TEST_F(Deleting, JoiningTwoLongWrappedParagraphsKeepsTheStoreSound) {
  std::u16string words;
  // Each paragraph has 300 times 5, or 1500, characters.
  for (int i = 0; i < 300; ++i) words += u"word ";
  Build({words, words}, 0, 0);
  s().displayFlags |= 0x0002;
  ReformatDocument(EngineContext{editor, d(), &s(), heap(), &data->selection});
  DWORD lines = s().lineCount;
  // Unwrapped, the document would have three lines, so more than four proves that the paragraphs
  // were wrapped.
  ASSERT_GT(lines, 4u);
  // the end of the first paragraph
  DWORD end = 0;
  while (Line(LineAt(end)).flags & kLineEndNotParagraph) ++end;
  CaretTo(Line(LineAt(end)).charCount, end);
  EXPECT_EQ(Delete(), 1);
  std::u16string all;
  // The rows are strung together so that the comparison does not depend on where the lines break
  // after the join.
  for (const auto& t : Texts()) all += t;
  EXPECT_EQ(all, words + words);
  // The row that used to end the first paragraph must now run on into the next row.
  EXPECT_EQ(Line(LineAt(end)).flags & kLineEndMask, kLineEndNotParagraph);
}

}  // namespace
