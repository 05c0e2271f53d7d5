// Text put into the document through IWM_REPLACESEL: the lines, runs and flags it leaves, the
// caret after it, and the cuts by width and by the line-length limit.
#include "text_document_fixture.h"

#include "layout/downward.h"
#include "undo_list.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

constexpr DWORD kEngineUndo = 0x200;  // the engine style that keeps an undo list

// Equality is defaulted so that whole vectors of these compare in one EXPECT_EQ, in kind, length
// and order.
struct RunShape {
  WORD kind, length;
  bool operator==(const RunShape&) const = default;
};
struct Shown {
  std::u16string text;  // the last line without its end mark
  WORD ends;            // LINE_FLAGS & 0x18
  std::vector<RunShape> runs;
  bool operator==(const Shown&) const = default;
};

// The tests put text in with Replace and then read the records straight out of the document store
// with Lines, so a result doesn't rest on the engine's own reporting messages. State is set either
// by a message or directly through s().
class TextInsert : public TextDocument {
 protected:
  // Sends the text with `length` as wParam: 0 takes the whole string, 3 takes only "abc" from
  // "abcdef". The store is checked after each call, refused ones included, so even a test that
  // ignores the result notices a damaged document.
  LRESULT Replace(const std::u16string& text, WPARAM length = 0) {
    LRESULT r = SendMessageW(editor, IWM_REPLACESEL, length, LPARAM(text.c_str()));
    EXPECT_EQ(StoreFaults(), "");
    return r;
  }

  // A new editor whose one line holds `text`, the caret at `column`.
  bool FreshLine(const std::u16string& text, WORD column, DWORD engineStyle = 0) {
    // The restart replaces both `editor` and `data`, so a reference taken from s() or d() before
    // this call must not be used after it.
    Restart(engineStyle);
    // An empty text needs no insertion, as the new document already is one empty line. False means
    // the engine refused the text, which callers assert on.
    if (!text.empty() && Replace(text) != 1) return false;
    SendMessageW(editor, IWM_SETCARETPOS, column, 0);
    return true;
  }

  // Takes a snapshot of each line from the first to the last. The lines form a ring: the last
  // line's Next() leads to the first, so the walk starts there and stops once it has stored
  // kLastLine. In a document of one line that is the first step.
  std::vector<Shown> Lines() {
    std::vector<Shown> lines;
    CellPos pos = ReadLineUnlocked(d(), heap(), kLastLine).Next();
    for (;;) {
      LineRecord line = ReadLineUnlocked(d(), heap(), pos);
      Shown shown;
      // A line can be without a text block; its text then stays empty while its flags and runs are
      // still read.
      if (line.text) {
        auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
        // Only the last line counts an end mark among its characters: "abc" there has a charCount
        // of 4, and 3 are copied. The copy must be made before the unlock, since the pointer holds
        // only while the block is locked.
        shown.text.assign(chars, line.charCount - (pos == kLastLine ? 1 : 0));
        TextHeapUnlock(heap(), line.text);
      }
      shown.ends = line.flags & kLineEndMask;
      // Offset 0 stands for no run and ends the chain.
      for (CellPos r = line.FirstRun(); r.offset != 0;) {
        RunRecord run = ReadRunUnlocked(d(), heap(), r);
        shown.runs.push_back({run.kind, run.length});
        r = run.Next();
      }
      lines.push_back(shown);
      if (pos == kLastLine) return lines;
      pos = line.Next();
    }
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const Shown& l : Lines()) texts.push_back(l.text);
    return texts;
  }
};

TEST_F(TextInsert, OneLineAtTheCaret) {
  struct Case {
    const char* name;
    std::u16string before;
    WORD column;
    std::u16string text;
    WPARAM length;
    std::u16string after;
    WORD caret;
    std::vector<RunShape> runs;  // of the last line, its end mark included
  } cases[] = {
      {"into an empty document", u"", 0, u"abc", 0, u"abc", 3, {{0, 4}}},
      {"in mid-line", u"xy", 1, u"ab", 0, u"xaby", 3, {{0, 5}}},
      {"a tab gives a tab run of one", u"xy", 1, u"\t", 0, u"x\ty", 2, {{0, 1}, {1, 1}, {0, 2}}},
      {"tabs between stretches", u"", 0, u"a\tb", 0, u"a\tb", 3, {{0, 1}, {1, 1}, {0, 2}}},
      {"placeholders become blanks",
       u"",
       0,
       std::u16string(u"a\x01\x04\x06"
                      "b"),
       0,
       u"a   b",
       5,
       {{0, 6}}},
      {"a length takes only so many", u"", 0, u"abcdef", 3, u"abc", 3, {{0, 4}}},
  };
  // Each case gets its own editor, so no caret, flag or run is left over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FreshLine(c.before, c.column));
    EXPECT_EQ(Replace(c.text, c.length), 1);
    std::vector<Shown> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.after);
    // The run lengths add up to the text plus the end mark. For "x\ty" they are 1 for x, 1 for the
    // tab and 2 for y with the mark, which makes 4 for three characters.
    EXPECT_EQ(lines[0].runs, c.runs);
    EXPECT_EQ(s().caretColumn, c.caret);
    EXPECT_EQ(s().caretLine, 0u);
    EXPECT_TRUE(s().stateFlags & kStateModified);
  }
}

// A caret standing past the line's end (as a column block leaves it) gets the gap filled with
// blanks first.
TEST_F(TextInsert, ACaretPastTheEndFillsTheGapWithBlanks) {
  ASSERT_TRUE(FreshLine(u"xy\r\nz", 0));
  SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
  // Written into the state directly to place the caret beyond "xy". Blanks fill columns 2 to 6,
  // "ab" takes 7 and 8, and the caret ends at 9.
  s().caretColumn = 7;
  EXPECT_EQ(Replace(u"ab"), 1);
  std::vector<Shown> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, u"xy     ab");
  EXPECT_EQ(lines[1].text, u"z");
  EXPECT_EQ(s().caretColumn, 9);
}

TEST_F(TextInsert, NoTextOrAnEmptyOneInsertsNothing) {
  // A null text pointer counts as success with nothing to do, the same as the empty string below;
  // 0 is kept for a refusal.
  EXPECT_EQ(SendMessageW(editor, IWM_REPLACESEL, 0, 0), 1);
  EXPECT_EQ(Replace(u""), 1);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u""});
}

TEST_F(TextInsert, TheEditingGateRefusesDuringAFieldEdit) {
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(Replace(u"abc"), 0);
  // Cleared again so that the checks and the teardown meet an editor in its ordinary state.
  s().stateFlags &= ~kStateFieldEditing;
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u""});
  EXPECT_FALSE(s().stateFlags & kStateModified);
}

TEST_F(TextInsert, AnEmptyTextAreaTakesThePrintableWidth) {
  // Both the width and the rectangle are emptied, so the values checked below can only come from
  // the insertion itself.
  s().textWidth = 0;
  SetRectEmpty(&s().viewRect);
  ASSERT_EQ(Replace(u"abc"), 1);
  EXPECT_GT(s().textWidth, 0);
  EXPECT_FALSE(IsRectEmpty(&s().viewRect));
}

TEST_F(TextInsert, ParagraphsAndLineCuts) {
  struct Case {
    const char* name;
    std::u16string before;
    WORD column;
    std::u16string text;
    std::vector<std::u16string> after;
    std::vector<WORD> ends;
    DWORD caretLine;
    WORD caretColumn;
  } cases[] = {
      {"CR LF in mid-line", u"xy", 1, u"a\r\nb", {u"xa", u"by"}, {0x10, 0x10}, 1, 1},
      {"a lone LF ends a paragraph", u"", 0, u"a\nb", {u"a", u"b"}, {0x10, 0x10}, 1, 1},
      {"a trailing CR LF leaves the caret at the next line's start", u"", 0, u"a\r\n", {u"a", u""}, {0x10, 0x10}, 1, 0},
      {"middle lines", u"", 0, u"a\rbb\rccc", {u"a", u"bb", u"ccc"}, {0x10, 0x10, 0x10}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FreshLine(c.before, c.column));
    EXPECT_EQ(Replace(c.text), 1);
    std::vector<Shown> lines = Lines();
    EXPECT_EQ(Texts(), c.after);
    // Bounded by both sizes: when the number of lines is wrong, the comparison of the texts
    // reports it and this loop doesn't read past either vector.
    for (size_t i = 0; i < lines.size() && i < c.ends.size(); ++i) EXPECT_EQ(lines[i].ends, c.ends[i]) << i;
    // The count includes the last line, so "a\r\n" gives 2 although its second line is empty.
    EXPECT_EQ(s().lineCount, c.after.size());
    EXPECT_EQ(s().caretLine, c.caretLine);
    EXPECT_EQ(s().caretColumn, c.caretColumn);
  }
}

TEST_F(TextInsert, ALongTextWithoutWrapGoesOnAfterASoftBreakAtTheLimit) {
  // With wrapping off, the width can't cut the line, which leaves the length limit as the reason
  // for the break.
  SendMessageW(editor, IWM_SETWORDWRAP, 0, 0);
  std::u16string text(9000, u'a');
  ASSERT_EQ(Replace(text), 1);
  std::vector<Shown> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  constexpr size_t kFirst = 8175 - 1;  // the end mark's line already holds one character
  EXPECT_EQ(lines[0].text.size(), kFirst);
  // The break is one inside a paragraph, so both lines still belong to the same paragraph.
  EXPECT_EQ(lines[0].ends, kLineEndNotParagraph);
  // 9000 less 8174 leaves 826 characters on the second line, and the caret stands behind the last
  // of them.
  EXPECT_EQ(lines[1].text.size(), 9000u - kFirst);
  EXPECT_EQ(s().caretColumn, 9000 - kFirst);
}

TEST_F(TextInsert, AColumnBlockStartsTheFollowingLinesAtTheCaretsColumn) {
  SendMessageW(editor, IWM_SETWORDWRAP, 0, 0);
  ASSERT_EQ(Replace(std::u16string(10, u' ')), 1);
  std::u16string block = u"ab\rcd\ref";
  // The caret stands at column 10 here. The first line of the block goes in there, and the other
  // two are padded with ten blanks to start at the same column; the caret ends at 10 + 2.
  ASSERT_EQ(Replace(block, block.size()), 1);
  std::u16string pad(10, u' ');
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{pad + u"ab", pad + u"cd", pad + u"ef"}));
  EXPECT_EQ(s().caretColumn, 12);
}

TEST_F(TextInsert, AWrappingWindowCutsAfterTheLastBlank) {
  SendMessageW(editor, IWM_SETWORDWRAP, 1, 0);
  std::u16string words;
  for (int i = 0; i < 60; ++i) words += u"word ";
  ASSERT_EQ(Replace(words), 1);
  std::vector<Shown> lines = Lines();
  // Without at least two lines the loop below would check nothing and the test would pass emptily.
  ASSERT_GT(lines.size(), 1u);
  std::u16string joined;
  // The last line is left out because it ends with the document and not at a cut.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text.back(), u' ') << i;
    EXPECT_EQ(lines[i].ends, kLineEndNotParagraph) << i;
    joined += lines[i].text;
  }
  // The pieces joined must give the 300 characters back, so a cut neither drops the blank it
  // follows nor adds one.
  EXPECT_EQ(joined + lines.back().text, words);
}

TEST_F(TextInsert, OneUndoTakesTheWholeInsertionBack) {
  ASSERT_TRUE(FreshLine(u"xy", 1, kEngineUndo));
  // FreshLine's own insertion was recorded too; clearing it leaves the next Replace as the sole
  // entry.
  SendMessageW(editor, IWM_CLEARUNDO, 0, 0);
  const std::vector<Shown> before = Lines();
  const DWORD lines = s().lineCount;
  ASSERT_EQ(Replace(u"a\r\nb\tc\rdd"), 1);
  // The CR LF pair and the lone CR each add one line; the tab adds a run but no line.
  ASSERT_EQ(s().lineCount, lines + 2);
  EXPECT_EQ(SendMessageW(editor, IWM_GETUNDOKIND, 0, 0), 6) << "one pasted block";
  // Asking for a second entry gives -1, so the whole text was recorded as one step despite its
  // breaks and tab.
  EXPECT_EQ(SendMessageW(editor, IWM_GETUNDOKIND, 1, 0), -1);
  EXPECT_NE(SendMessageW(editor, IWM_UNDO, 0, 0), 0);
  // Compares runs and line ends as well as texts, so a run left split by the undo would show here.
  EXPECT_EQ(Lines(), before);
  EXPECT_EQ(s().lineCount, lines);
  EXPECT_EQ(StoreFaults(), "");
}

TEST_F(TextInsert, WithUndoOffNothingIsRecorded) {
  ASSERT_TRUE(FreshLine(u"", 0, kEngineUndo));
  SendMessageW(editor, IWM_CLEARUNDO, 0, 0);
  // The editor is created with an undo list and only the mode flag is dropped, so there is a list
  // to ask for its newest entry.
  s().modeFlags &= ~kModeUndo;
  ASSERT_EQ(Replace(u"abc"), 1);
  EXPECT_EQ(d()->undoList->Newest(), nullptr);
}

}  // namespace

namespace {

// While the caret follows the view, the view offset is minus the caret's y, however many lines an
// insertion adds, wrapped or not, in a view they fit into or not.
TEST_F(TextInsert, TheViewOffsetFollowsTheCaretY) {
  struct Case {
    const char16_t* text;
    bool wrap;
    int height;
  } cases[] = {
      {u"The quick brown fox\r\njumps over the lazy dog.", false, 100},
      {u"The quick brown fox\r\njumps over the lazy dog.", true, 100},
      {u"one\rtwo\rthree\rfour\rfive\rsix\rseven\reight\rnine\rten", false, 60},
      {u"one\rtwo\rthree\rfour\rfive\rsix\rseven\reight\rnine\rten", true, 60},
      {u"a long first paragraph that wraps over several lines in a narrow window\rand more", true, 40},
  };
  for (const Case& c : cases) {
    Restart();
    MoveWindow(editor, 0, 0, 200, c.height, FALSE);
    SendMessageW(editor, IWM_SETWORDWRAP, c.wrap, 0);
    // The closing CR puts the caret on a second line before the text under test arrives, so the
    // insertion starts below the top of the document.
    Replace(u"typed before\r");
    Replace(c.text);
    // The offset is kept in two 32-bit halves and is negative once the caret is below the top. A
    // high half of 0xFFFFFFFF with a low half of 0xFFFFFFE2 reads back as -30, for a caret at y
    // 30.
    const LONGLONG offset = LONGLONG(ULONGLONG(s().viewOffsetHigh) << 32 | s().viewOffsetLow);
    EXPECT_EQ(offset, -LONGLONG(s().caretY)) << std::string(c.text, c.text + 10) << " wrap " << c.wrap;
    EXPECT_GE(s().caretY, 0);
    EXPECT_LE(s().caretY, c.height);
  }
}

}  // namespace
