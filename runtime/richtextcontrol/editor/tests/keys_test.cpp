// The keyboard of an engine window through its messages: the arrow, line, document and paging
// keys, the keys that act on the caret's object, the parent's input offers and the system keys.
#include "key_fixture.h"

#include "keys.h"
#include "lines.h"
#include "store_check.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// The random walks: seeds and keys per seed.
constexpr unsigned kSeeds = 8;
// The walks make 8 * 600 = 4800 steps. The checks name the seed and the step, and as the draws
// depend on the seed alone, the same failure comes back on the next run.
constexpr int kSteps = 600;

TEST_F(Keys, ArrowsMoveByCharacterAndLineAndStopAtTheDocumentsEnds) {
  Open({u"abc", u"defg"});
  struct Step {
    WORD key;
    DWORD line;
    WORD column;
  };
  // The steps form one path and can't be reordered. The last Up goes from column 4 of "defg" to
  // the end of "abc", column 3, because the line above has no column 4.
  const Step steps[] = {
      {VK_LEFT, 0, 0},  // the first line's start: nothing moves
      {VK_UP, 0, 0},    // the first line: nothing
      {VK_RIGHT, 0, 1}, {VK_RIGHT, 0, 2}, {VK_RIGHT, 0, 3},
      {VK_DOWN, 1, 3},  {VK_RIGHT, 1, 4}, {VK_DOWN, 2, 0},  // onto the end mark's empty line
      {VK_DOWN, 2, 0},                                      // the last line: nothing
      {VK_RIGHT, 2, 0},                                     // the end mark is never passed
      {VK_LEFT, 1, 4},                                      // from column 0 to the end of the line above
      {VK_UP, 0, 3},
  };
  for (const Step& step : steps) {
    Press(step.key);
    EXPECT_EQ(s().caretLine, step.line) << step.key << " to " << step.line << ":" << step.column;
    EXPECT_EQ(s().caretColumn, step.column) << step.key << " to " << step.line << ":" << step.column;
  }
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_FALSE(s().stateFlags & kStateDeferred);
}

TEST_F(Keys, TheCaretLineStaysInTheViewAndTheViewFollowsItsLine) {
  std::vector<std::u16string> lines(14, u"some text");
  Open(lines);
  ASSERT_EQ(s().viewRect.bottom, 100);
  auto inView = [&](const char* what, int step) {
    EXPECT_GE(s().caretY, 0) << what << " " << step;
    EXPECT_LE(s().caretY + 15, s().viewRect.bottom) << what << " " << step;
    // The view's top stands caret y above the caret line's top (lines of 15 pixels).
    EXPECT_EQ(LONGLONG(s().viewTopLow), LONGLONG(s().caretLine) * 15 - s().caretY) << what << " " << step;
  };
  for (int i = 0; i < 14; ++i) Press(VK_DOWN), inView("down", i);
  EXPECT_EQ(s().caretLine, 14u);
  for (int i = 0; i < 14; ++i) Press(VK_UP), inView("up", i);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretY, 0);
  Press(VK_END);
  for (int i = 0; i < 14; ++i) Press(VK_RIGHT, false, true), Press(VK_END), inView("right", i);
  EXPECT_EQ(s().caretLine, 14u);
  for (int i = 0; i < 14; ++i) Press(VK_HOME), Press(VK_LEFT), inView("left", i);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 9);
}

// Random walks of the caret keys with their modifiers over lines of many lengths (some wider than
// the view) and heights (one taller than the view), with and without word wrap, keep the caret,
// its line's cell, the view and the selection's moving end in step.
TEST_F(Keys, RandomCaretKeysKeepCaretViewAndSelectionTogether) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back(std::u16string(size_t(i * 7 % 23), u'a' + char16_t(i % 26)) + u" word");
  // At 64 characters these two lines are the ones wider than the view, so the caret's x can stay
  // inside it only if the view scrolls sideways.
  lines[7] = lines[19] = std::u16string(60, u'w') + u" end";
  const WORD keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT};
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    Open(lines);
    ChangeLine(12, [](LineRecord& l) { l.heightBelow = WORD(60 - l.heightAbove); });
    ChangeLine(22, [](LineRecord& l) { l.heightBelow = WORD(130 - l.heightAbove); });
    // Built after the two height changes and kept for the whole walk, because the caret keys move
    // the caret without changing a line's height.
    const std::vector<LONGLONG> tops = LineTops();
    // Even seeds walk with word wrap and odd ones without, so half of the walks run each way.
    if (seed % 2 == 0) s().displayFlags |= kDisplayWrap;
    unsigned state = seed;
    // The higher bits are used because the low bits of such a generator repeat quickly: the lowest
    // one simply alternates, and the remainder by 8 would show it.
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < kSteps; ++step) {
      const WORD key = keys[next() % 8];
      const bool shift = next() % 3 == 0, ctrl = next() % 5 == 0;
      Press(key, shift, ctrl);
      std::string name = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " key " +
                         std::to_string(key) + (shift ? " shift" : "") + (ctrl ? " ctrl" : "") + " line " +
                         std::to_string(s().caretLine);
      // A failed ASSERT inside the helper returns from the helper alone. The wrapper ends the test
      // as well, so the walk doesn't go on from a broken state.
      ASSERT_NO_FATAL_FAILURE(CheckCaretLineInView(tops, name));
      ASSERT_GE(s().caretX, 0) << name;
      ASSERT_LE(s().caretX, s().viewRect.right) << name;
      // The second end of a selection is the moving one and must be where the caret is. The first
      // end is the anchor and may be anywhere.
      if (s().stateFlags & kStateSelection) {
        ASSERT_EQ(sel().secondLine, s().caretLine) << name;
        ASSERT_EQ(sel().secondColumn, s().caretColumn) << name;
      }
      ASSERT_FALSE(s().stateFlags & kStateDeferred) << name;
    }
    // The keys only move the caret, so the stored document must still be in order after 600 of
    // them. The check reads the window's document and so comes before the window is destroyed.
    EXPECT_EQ(CheckDocumentStore(&data->document, &s(), s().heap), "");
    DestroyWindow(editor);
    editor = nullptr;
  }
}

// The same with the scroll bars' codes among the keys and lines of other heights, one taller than
// the view: the vertical state stays in step (the horizontal bar may leave the caret beside the
// view).
TEST_F(Keys, RandomScrollCodesAndKeysKeepTheCaretLineAndTheViewTogether) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back(std::u16string(size_t(i * 11 % 37), u'x') + u" end");
  const WORD keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT};
  // The thumb codes use the position and the others are sent one as well, so the number of draws
  // is the same for each vertical code.
  const WORD vertical[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_THUMBTRACK};
  const WORD horizontal[] = {SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT, SB_THUMBPOSITION};
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    Open(lines);
    ChangeLine(10, [](LineRecord& l) { l.heightBelow = WORD(60 - l.heightAbove); });
    ChangeLine(25, [](LineRecord& l) { l.heightBelow = WORD(130 - l.heightAbove); });
    const std::vector<LONGLONG> tops = LineTops();
    // With the tip on, a track message would leave the caret's move waiting. Without it the caret
    // follows at once and the state can be checked after each step.
    s().windowFlags &= ~kWindowScrollTip;
    unsigned state = seed;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < kSteps; ++step) {
      const unsigned what = next() % 3;
      const bool shift = next() % 4 == 0;
      std::string name = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " kind " +
                         std::to_string(what) + (shift ? " shift" : "");
      if (what == 0) {
        Press(keys[next() % 6], shift, false);
      } else if (what == 1) {
        // Scroll sends just the message and touches no modifier, so Shift is set around the whole
        // group here and let go afterwards, before the next step draws its own.
        qv::user::SetKeyDown(VK_SHIFT, shift);
        const WORD code = vertical[next() % 6], position = WORD(next() % 101);
        Scroll(WM_VSCROLL, code, position);
        // A person's drag ends with a position message at the same place, and the walk keeps that
        // order. Moving twice to one place must leave the same state as moving once.
        if (code == SB_THUMBTRACK) Scroll(WM_VSCROLL, SB_THUMBPOSITION, position);  // the release follows
        Scroll(WM_VSCROLL, SB_ENDSCROLL);
        qv::user::SetKeyDown(VK_SHIFT, false);
      } else {
        // The position goes up to 399 and may lie past the range. The two checks of the origin
        // below hold it between 0 and the range.
        Scroll(WM_HSCROLL, horizontal[next() % 5], WORD(next() % 400));
      }
      // The caret's line is added after the step, so the name shows where the step led and not
      // where it began.
      name += " line " + std::to_string(s().caretLine);
      ASSERT_NO_FATAL_FAILURE(CheckCaretLineInView(tops, name));
      ASSERT_GE(s().horizontalOrigin, 0) << name;
      ASSERT_LE(s().horizontalOrigin, s().horizontalRange) << name;
      ASSERT_FALSE(s().stateFlags & kStateDeferred) << name;
      if (s().stateFlags & kStateSelection) {
        ASSERT_EQ(sel().secondLine, s().caretLine) << name;
      }
    }
    DestroyWindow(editor);
    editor = nullptr;
  }
}

TEST_F(Keys, AHeldDownKeyKeepsItsXAcrossAShortLineUntilItIsReleased) {
  Open({u"aaaaaaaaaaaaaaaaaaaa", u"bb", u"cccccccccccccccccccc", u"dddddddddddddddddddd"});
  // CaretTo also stores the caret's x as the remembered one, so the walk down starts with the x of
  // column 15.
  CaretTo(15, 0);
  const LONG x = s().caretX;
  Down(VK_DOWN);  // held: repeated key-downs without a release
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 2);
  // From column 2 of the short line the caret returns to column 15, which works only because x is
  // kept between key-downs with no release in between.
  Down(VK_DOWN);
  EXPECT_EQ(s().caretLine, 2u);
  EXPECT_EQ(s().caretColumn, 15);
  EXPECT_EQ(s().caretX, x);
  // The caret goes back up to "bb" and the key is released there. The release forgets the old x,
  // so the next press starts from the x of column 2.
  Down(VK_UP);
  Up(VK_UP);  // released on the short line
  EXPECT_EQ(s().caretColumn, 2);
  Press(VK_DOWN);
  EXPECT_EQ(s().caretLine, 2u);
  EXPECT_EQ(s().caretColumn, 2);  // the next press starts from that line's end
}

TEST_F(Keys, AHeldDownKeySendsTheFormatReportsOnlyWhenItIsReleased) {
  Open({u"plain", u"bold", u"plain", u"bold"});
  for (DWORD line : {1u, 3u}) {
    CaretTo(4, LONG(line));
    data->selection = Selection{0, line, 4, line, nullptr};
    s().stateFlags |= kStateSelection;
    ASSERT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, kStyleBold, -1), 1);
  }
  CaretTo(0, 0);
  // At the document's start Left can't move, but as a plain arrow it still drops the selection
  // left from the formatting.
  Press(VK_LEFT);  // no selection any more
  Recorded().notes.clear();
  for (int i = 0; i < 3; ++i) Down(VK_DOWN);
  ASSERT_EQ(s().caretLine, 3u);
  EXPECT_FALSE(Told(IWN_CHARFORMAT));
  Up(VK_DOWN);
  EXPECT_TRUE(Told(IWN_CHARFORMAT));
}

TEST_F(Keys, ShiftExtendsTheSelectionFromTheOldCaretAndAPlainArrowDropsIt) {
  Open({u"hello world", u"next"});
  CaretTo(3, 0);
  // The first Shift+Right starts a selection with its anchor at the old caret, column 3. The
  // second moves the other end on to 5. Down then changes the second end's line and leaves the
  // anchor.
  Press(VK_RIGHT, true, false);
  Press(VK_RIGHT, true, false);
  ASSERT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(sel().firstColumn, 3);
  EXPECT_EQ(sel().firstLine, 0u);
  EXPECT_EQ(sel().secondColumn, 5);
  Press(VK_DOWN, true, false);
  EXPECT_EQ(sel().secondLine, 1u);
  EXPECT_EQ(sel().firstColumn, 3);  // the anchor stays
  Press(VK_LEFT);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

TEST_F(Keys, CtrlArrowsMoveByWords) {
  Open({u"one two  three", u"four"});
  struct Step {
    WORD key;
    DWORD line;
    WORD column;
  };
  const Step steps[] = {
      {VK_RIGHT, 0, 4}, {VK_RIGHT, 0, 9}, {VK_RIGHT, 0, 14},  // to the line's end first
      {VK_RIGHT, 1, 0},                                       // then to the next line's first word
      {VK_LEFT, 0, 9},                                        // back to the last word of the line above
      {VK_LEFT, 0, 4},  {VK_LEFT, 0, 0},
  };
  for (const Step& step : steps) {
    Press(step.key, false, true);
    EXPECT_EQ(s().caretLine, step.line) << step.key << " to " << step.column;
    EXPECT_EQ(s().caretColumn, step.column) << step.key << " to " << step.column;
  }
}

TEST_F(Keys, RightStopsInFrontOfAPictureAndFramesItButShiftSelectsIt) {
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, c and d would become part of the character number instead of text.
  Open(
      {u"ab\x04"
       u"cd"});
  // The character at column 2 becomes the picture, so column 2 is in front of it and column 3
  // behind it.
  MakePicture(0, 2);
  ShowWindow(grandparent, SW_SHOW);
  CaretTo(1, 0);
  Press(VK_RIGHT);
  EXPECT_EQ(s().caretColumn, 2);
  // Passing the picture takes two presses. This one leaves the column at 2 and turns the sizing
  // frame on, and the next one goes to column 3 and turns it off.
  Press(VK_RIGHT);
  EXPECT_EQ(s().caretColumn, 2);  // in front of the picture
  EXPECT_EQ(s().caretRunKind, kRunPicture);
  EXPECT_TRUE(s().transientFlags & kTransientPictureSizing);
  Press(VK_RIGHT);  // on the picture Right passes it
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_FALSE(s().transientFlags & kTransientPictureSizing);
  CaretTo(2, 0);
  Press(VK_RIGHT, true, false);
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(sel().firstColumn, 2);
  EXPECT_EQ(sel().secondColumn, 3);
  // The plain Left drops the selection and steps from column 3 back to 2. Two more presses are
  // then needed to reach column 1, as the first of them just takes the frame away.
  Press(VK_LEFT);  // back over the picture: the caret stands on it
  EXPECT_EQ(s().caretColumn, 2);
  EXPECT_EQ(s().caretRunKind, kRunPicture);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  Press(VK_LEFT);  // on the picture the column stays and the frame goes
  EXPECT_EQ(s().caretColumn, 2);
  EXPECT_FALSE(s().transientFlags & kTransientPictureSizing);
  Press(VK_LEFT);
  EXPECT_EQ(s().caretColumn, 1);
}

TEST_F(Keys, HomeAndEndWithTheirModifiers) {
  Open({u"first line", u"second", u"third one"});
  struct Case {
    WORD key;
    bool shift, ctrl;
    DWORD line;
    WORD column;
    bool selection;
  };
  const Case cases[] = {
      {VK_END, false, false, 1, 6, false}, {VK_HOME, false, false, 1, 0, false}, {VK_END, true, false, 1, 6, true},
      {VK_HOME, true, false, 1, 0, true},  {VK_END, false, true, 3, 0, false},   {VK_HOME, false, true, 0, 0, false},
      {VK_END, true, true, 3, 0, true},    {VK_HOME, true, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    // A key without Shift drops the selection of the case before. Setting the caret alone comes
    // after it, so each case starts with no selection.
    Press(VK_HOME, false, true);
    CaretTo(3, 1);
    Press(c.key, c.shift, c.ctrl);
    std::string name = std::to_string(c.key) + (c.shift ? " shift" : "") + (c.ctrl ? " ctrl" : "");
    EXPECT_EQ(s().caretLine, c.line) << name;
    EXPECT_EQ(s().caretColumn, c.column) << name;
    EXPECT_EQ(bool(s().stateFlags & kStateSelection), c.selection) << name;
    if (c.selection) {
      EXPECT_EQ(sel().firstLine, 1u) << name;
      EXPECT_EQ(sel().firstColumn, 3) << name;
      EXPECT_EQ(sel().secondLine, c.line) << name;
      EXPECT_EQ(sel().secondColumn, c.column) << name;
    }
  }
}

TEST_F(Keys, CtrlHomeStepsOverAHiddenFirstLine) {
  Open({u"hidden", u"shown", u"more"});
  // The flag is put into the line's record after the document is filled, so the line keeps its
  // number 0 and the first line shown has number 1.
  ChangeLine(0, [](LineRecord& l) { l.flags |= kLineHidden; });
  CaretTo(2, 2);
  Press(VK_HOME, false, true);
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 0);
  s().displayFlags |= 0x0200;  // hidden lines shown
  CaretTo(2, 2);
  Press(VK_HOME, false, true);
  EXPECT_EQ(s().caretLine, 0u);
}

TEST_F(Keys, EscapeOutsideAFieldEditOnlyLeavesAProtectedField) {
  Open({u"text"});
  Press(VK_ESCAPE);
  EXPECT_FALSE(Told(IWN_FONTFACE));  // leaving a protected field reports the caret's font
  // The mode is set by hand with no protected field in the document. Escape must clear it and
  // report, while the press before, without the mode, must report nothing.
  s().modeFlags |= kModeProtectedField;
  Press(VK_ESCAPE);
  EXPECT_FALSE(s().modeFlags & kModeProtectedField);
  EXPECT_TRUE(Told(IWN_FONTFACE));
}

TEST_F(Keys, CtrlShiftEndIsRefusedAcrossAnOutlineLine) {
  Open({u"text", u"heading", u"more"});
  ChangeLine(1, [](LineRecord& l) { l.lineKind = 4; });  // the second paragraph an outline line
  Press(VK_END, true, true);
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  EXPECT_EQ(s().caretLine, 0u);
  ChangeLine(1, [](LineRecord& l) { l.lineKind = 1; });
  Press(VK_END, true, true);
  // The beeps are counted over the whole test, so a count still at 1 means that the second press
  // made none.
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  EXPECT_EQ(s().caretLine, 3u);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
}

TEST_F(Keys, ADisplayOnlyWindowIgnoresTheEditingKeysAndShiftSelectsNothing) {
  Open({u"read only text"});
  s().modeFlags |= kModeDisplayOnly;
  CaretTo(4, 0);
  // In this mode the editing keys are dropped without a beep and without telling the parent.
  // Elsewhere in these tests Insert alone is reported, so the missing report matters too.
  for (WORD key : {WORD(VK_BACK), WORD(VK_DELETE), WORD(VK_TAB), WORD(VK_RETURN), WORD(VK_INSERT)}) Press(key);
  EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
  EXPECT_FALSE(Told(IWN_INSERTKEY));
  EXPECT_EQ(s().caretColumn, 4);
  // Shift+End still moves the caret, from 4 to the line's end at 14, but makes no selection. With
  // the caret mode added below, Shift+Home does select.
  Press(VK_END, true, false);
  EXPECT_EQ(s().caretColumn, 14);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  s().modeFlags |= kModeCaretWhenDisplayOnly;
  Press(VK_HOME, true, false);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
}

TEST_F(Keys, KeysThatCannotActBeepAndTheCaretsObjectDecidesReturn) {
  Open({u"text"});
  struct Case {
    WORD key;
    bool shift, ctrl;
    WORD kind;
    unsigned beeps;
    WORD told;  // 0 none
  };
  // The beep and the report depend on the kind of the caret's run: Return on a picture reports it
  // like a double click, while Backspace on the same run beeps. Ctrl+Insert without a selection is
  // told to the parent and makes no beep.
  const Case cases[] = {
      {VK_TAB, true, false, 0, 1, 0},                     // Shift+Tab
      {VK_TAB, false, false, kRunPicture, 1, 0},          // Tab on a picture
      {VK_RETURN, false, true, 0, 1, 0},                  // Ctrl+Return outside a multi-line field editor
      {VK_BACK, false, false, kRunPicture, 1, 0},         // Backspace on an object
      {VK_DELETE, false, false, kRunWindowObject, 1, 0},  // Delete on a window object
      {VK_RETURN, false, false, kRunPicture, 0, IWN_PICTUREDBLCLK},
      {VK_RETURN, false, false, 10, 0, IWN_FIELDDBLCLK},
      {VK_RETURN, false, false, 8, 0, 0},
      {VK_RETURN, false, false, 9, 0, 0},
      {VK_INSERT, false, true, 0, 0, IWN_NOSELECTION},  // Ctrl+Insert with nothing to copy
      {VK_DELETE, true, false, 0, 0, 0},                // Shift+Delete without a selection
      {VK_DELETE, false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Count and notes start afresh for each row, so the expected number of beeps belongs to that
    // key alone.
    qv::msgbox::ResetBeeps();
    Recorded().notes.clear();
    // The kind is written into the state for each row, since a key before may have moved the caret
    // or read its run again.
    s().caretRunKind = c.kind;
    Press(c.key, c.shift, c.ctrl);
    std::string name = std::to_string(c.key) + " on kind " + std::to_string(c.kind);
    EXPECT_EQ(qv::msgbox::BeepCount(), c.beeps) << name;
    // A row with 0 asks for the note code 0, which must not be there. It doesn't look for other
    // codes, apart from the out-of-memory check below.
    EXPECT_EQ(Told(c.told), c.told != 0) << name;
    EXPECT_FALSE(Told(IWN_OUTOFMEMORY)) << name;
  }
}

TEST_F(Keys, CtrlTabGoesToTheNextInputFieldAndCtrlShiftTabToThePreviousOne) {
  Open({u"name: ", u"town: "});
  for (DWORD line : {0u, 1u}) {
    // Both texts are six characters long, so each field is inserted behind the text at column 6,
    // and that is the column the tab keys must find again.
    CaretTo(6, LONG(line));
    ASSERT_EQ(SendMessageW(editor, IWM_INSERTFIELDBYCODE, 0x000C, LPARAM(u"F")), 1);
  }
  s().modeFlags |= 0x0200;     // every field takes the tab
  s().displayFlags |= 0x0100;  // every field counts as shown
  CaretTo(0, 0);
  Press(VK_TAB, false, true);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 6);
  Press(VK_TAB, false, true);
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 6);
  Press(VK_TAB, true, true);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 6);
  EXPECT_FALSE(s().stateFlags & kStateDeferred);
  EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
}

TEST_F(Keys, TabDropsTheSelectionAndPutsATabAtTheCaret) {
  Open({u"abc"});
  CaretTo(1, 0);
  // Selects the "b", which leaves the caret at column 2. The tab goes in there without replacing
  // the selected text, giving four characters and a caret at 3.
  Press(VK_RIGHT, true, false);
  ASSERT_TRUE(s().stateFlags & kStateSelection);
  Press(VK_TAB);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  LineRecord line = ReadLineUnlocked(&data->document, s().heap, LineAt(0));
  // Checked before the lock, since exactly four characters are read from the block and a failure
  // here must not leave it locked.
  ASSERT_EQ(line.charCount, 4);
  auto* text = static_cast<const char16_t*>(TextHeapLock(s().heap, line.text));
  EXPECT_EQ(std::u16string(text, 4), u"ab\tc");
  TextHeapUnlock(s().heap, line.text);
  EXPECT_EQ(s().caretColumn, 3);
}

// Whether the editor filled the clipboard since it was last emptied.
bool OnClipboard(HWND editor) { return GetClipboardOwner() == editor && IsClipboardFormatAvailable(CF_UNICODETEXT); }

TEST_F(Keys, BackspaceAndDeleteCutASelectionAndShiftOrTheExchangeModeDeletesIt) {
  struct Case {
    WORD key;
    bool shift, exchange;
    bool cut;
  };
  // The selection is cut when shift and exchange are equal and deleted without the clipboard when
  // they differ. The exchange mode thus swaps the meaning of Shift for both keys.
  const Case cases[] = {
      {VK_DELETE, false, false, true}, {VK_DELETE, true, false, false}, {VK_DELETE, false, true, false},
      {VK_DELETE, true, true, true},   {VK_BACK, false, false, true},   {VK_BACK, true, false, false},
      {VK_BACK, false, true, false},   {VK_BACK, true, true, true},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.key) + (c.shift ? " shift" : "") + (c.exchange ? " exchanged" : "");
    Open({u"hello world"}, 0x200);
    // The clipboard outlives the window of the case before, so it is emptied for each case.
    // Otherwise an old cut could pass for a new one.
    qv::user::ResetClipboard();
    if (c.exchange) s().modeFlags |= kModeCutExchange;
    CaretTo(2, 0);
    // Three steps from column 2 select "llo", so in each of the eight cases "he world" is left and
    // just the clipboard tells the cases apart.
    for (int i = 0; i < 3; ++i) Press(VK_RIGHT, true, false);
    Press(c.key, c.shift, false);
    EXPECT_EQ(TextOf(0), u"he world") << name;
    EXPECT_EQ(OnClipboard(editor), c.cut) << name;
    EXPECT_FALSE(s().stateFlags & kStateSelection) << name;
    EXPECT_FALSE(Told(IWN_OUTOFMEMORY)) << name;
    DestroyWindow(editor);
    editor = nullptr;
  }
  // What the last case left on the clipboard must not be seen by the tests that follow.
  qv::user::ResetClipboard();
}

TEST_F(Keys, DeleteOnAPictureCopiesItFirstUnlessTheExchangeModeIsOn) {
  for (bool exchange : {false, true}) {
    Open({u"ab\x04"
          u"cd"},
         0x200);
    MakePicture(0, 2);
    qv::user::ResetClipboard();
    if (exchange) s().modeFlags |= kModeCutExchange;
    // Starting in front of the "b", the first Right reaches column 2 and the second stays there
    // and marks the picture, so that Delete acts on it.
    CaretTo(1, 0);
    Press(VK_RIGHT);
    Press(VK_RIGHT);  // on the picture
    ASSERT_EQ(s().caretRunKind, kRunPicture);
    Press(VK_DELETE);
    EXPECT_EQ(TextOf(0), u"abcd") << exchange;
    // A picture may be put on the clipboard in more than one form, so either format or the
    // editor's ownership counts as a copy. With the exchange mode none of the three may be there.
    EXPECT_EQ(IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_METAFILEPICT) ||
                  GetClipboardOwner() == editor,
              !exchange)
        << exchange;
    DestroyWindow(editor);
    editor = nullptr;
  }
  qv::user::ResetClipboard();
}

TEST_F(Keys, CtrlInsertCopiesTheSelectionAndLeavesIt) {
  Open({u"hello world"});
  qv::user::ResetClipboard();
  CaretTo(0, 0);
  Press(VK_END, true, false);
  Press(VK_INSERT, false, true);
  EXPECT_TRUE(OnClipboard(editor));
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(TextOf(0), u"hello world");
  qv::user::ResetClipboard();
}

TEST_F(Keys, ReturnBreaksTheLineAndShiftReturnBreaksItInsideTheParagraph) {
  Open({u"abcdef"});
  CaretTo(2, 0);
  // The caret moves to column 3 and the break is made there, so the lines are "abc" and "def". Had
  // the selected "c" been replaced, the first line would be "ab".
  Press(VK_RIGHT, true, false);  // a selection is dropped, its text stays
  Press(VK_RETURN);
  EXPECT_EQ(TextOf(0), u"abc");
  EXPECT_EQ(TextOf(1), u"def");
  EXPECT_EQ(ReadLineUnlocked(&data->document, s().heap, LineAt(0)).flags & kLineEndMask, kLineParagraphEnd);
  // After the break the caret is at the start of "def". One step right puts it behind the "d",
  // where the second break is made.
  Press(VK_RIGHT);
  Press(VK_RETURN, true, false);
  EXPECT_EQ(TextOf(1), u"d");
  EXPECT_EQ(TextOf(2), u"ef");
  // The two kinds of break differ in the line's end bits: one value for a paragraph's end, and all
  // bits of the mask for a break inside the paragraph.
  EXPECT_EQ(ReadLineUnlocked(&data->document, s().heap, LineAt(1)).flags & kLineEndMask, kLineEndMask);  // a line break
  EXPECT_EQ(s().caretLine, 2u);
  EXPECT_EQ(s().caretColumn, 0);
}

TEST_F(Keys, InsertReportsTheInsertModeAndChangesNothing) {
  Open({u"text"});
  // The flags are kept from before the key, because the editor just tells the parent of Insert and
  // must not switch anything itself.
  const WORD display = s().displayFlags;
  Press(VK_INSERT);
  EXPECT_TRUE(Told(IWN_INSERTKEY));
  EXPECT_EQ(s().displayFlags, display);
}

TEST_F(Keys, TheCharactersOfReturnTabAndBackspaceNeverReachTheOffer) {
  Open({u"text"}, 0x100);
  s().modeFlags |= kModeDisplayOnly;  // nothing changes, only the queue is looked at
  for (WORD key : {WORD(VK_RETURN), WORD(VK_TAB), WORD(VK_BACK)}) {
    // In a message loop TranslateMessage puts the character into the queue before the key-down is
    // handled. The test does the same by hand, so the key-down must take the waiting character out
    // again.
    PostMessageW(editor, WM_CHAR, key, 0);
    Press(key);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, editor, WM_CHAR, WM_CHAR, PM_NOREMOVE)) << key;
  }
  PostMessageW(editor, WM_CHAR, 'x', 0);
  Press(VK_LEFT);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, editor, WM_CHAR, WM_CHAR, PM_REMOVE));  // an arrow leaves it
}

TEST_F(Keys, TheParentsKeyOfferSwallowsTheKeyOnlyWhileOffersAreOn) {
  for (DWORD style : {DWORD(0x100), DWORD(0)}) {
    Open({u"abc"}, style);
    // An answer of 1 means that the parent took the key. With offers on the caret therefore stays
    // at 0, and without them the parent isn't asked and the caret moves to 1.
    Recorded().answers[IWN_KEYDOWN] = 1;
    Down(VK_RIGHT);
    const bool offered = style != 0;
    EXPECT_EQ(Told(IWN_KEYDOWN), offered);
    EXPECT_EQ(s().caretColumn, offered ? 0 : 1);
    // A key taken by the parent starts no key sequence in the editor, so the flag is found only in
    // the round without offers.
    EXPECT_EQ(bool(s().windowFlags & kWindowKeySequence), !offered);
    Up(VK_RIGHT);
    EXPECT_EQ(Told(IWN_KEYUP), offered);
    DestroyWindow(editor);
    editor = nullptr;
    Recorded() = Recorder{};
  }
}

TEST_F(Keys, TheCharacterOfferAndADisplayOnlyWindowKeepCharactersOut) {
  Open({u"abc"}, 0x100);
  Recorded().answers[IWN_CHAR] = 1;
  // The result tells the outcomes apart: 0 when the parent took the character, and 1 in the cases
  // below where the editor lets it drop.
  EXPECT_EQ(SendMessageW(editor, WM_CHAR, 'x', 0), 0);
  EXPECT_TRUE(Told(IWN_CHAR));
  // From here on the parent declines, so that the editor's own reasons for refusing a character
  // are reached.
  Recorded().answers.clear();
  s().modeFlags |= kModeDisplayOnly;
  EXPECT_EQ(SendMessageW(editor, WM_CHAR, 'y', 0), 1);
  EXPECT_EQ(s().notification.value, u'y');
  s().modeFlags &= ~kModeDisplayOnly;
  // The control characters tried are 1, 9 and 31, the last below the space, and 127 above the
  // printable ones.
  for (WPARAM control : {WPARAM(1), WPARAM(9), WPARAM(31), WPARAM(127)})
    EXPECT_EQ(SendMessageW(editor, WM_CHAR, control, 0), 1) << control;
  s().caretRunKind = kRunPicture;
  EXPECT_EQ(SendMessageW(editor, WM_CHAR, 'z', 0), 1);
}

TEST_F(Keys, AltBackspaceIsSwallowedAndBeepsWithNothingToUndo) {
  Open({u"abc"}, 0x100 | 0x200);
  // The window must keep an undo list. Without one the beep below wouldn't show that an existing
  // list is empty.
  ASSERT_TRUE(data->document.undoList);
  // Alt+Backspace arrives as a character and as a key. The character is offered and swallowed in
  // silence, and the attempt to undo, with its beep, belongs to the key-down.
  EXPECT_EQ(SendMessageW(editor, WM_SYSCHAR, VK_BACK, 0), 0);
  EXPECT_TRUE(Told(IWN_SYSCHAR));
  EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
  SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0);
  EXPECT_TRUE(Told(IWN_SYSKEYDOWN));
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  // Once the parent takes the key the editor makes no attempt to undo, so the count stays at 1
  // after a second key-down.
  Recorded().answers[IWN_SYSKEYDOWN] = 1;
  SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0);
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);  // the parent took it
}

class Pages : public Keys {
 protected:
  void Open40() {
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i)
      lines.push_back(i == 5 ? u"ab" : u"line with some text " + std::u16string(1, char16_t('a' + i % 26)));
    Open(lines);
  }
};

TEST_F(Pages, PageDownAtTheEndOnlyReportsAndPageUpAtTheStartDoesNothing) {
  Open40();
  Press(VK_PRIOR);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_TRUE(Codes().empty() || !Told(IWN_PAGEDOWNATEND));
  // Ctrl+End goes to the end mark's line and may cause notes of its own. They are cleared so that
  // the report looked for can come from the page key alone.
  Press(VK_END, false, true);
  Recorded().notes.clear();
  const DWORD last = s().caretLine;
  Press(VK_NEXT);
  EXPECT_EQ(s().caretLine, last);
  EXPECT_TRUE(Told(IWN_PAGEDOWNATEND));
}

TEST_F(Pages, PageKeysMoveByAWindowAndKeepTheCaretInView) {
  Open40();
  ASSERT_EQ(s().viewRect.bottom, 100);
  CaretTo(3, 0);
  const LONG x = s().caretX;
  Press(VK_NEXT);
  // A view of 100 pixels holds six whole lines and part of a seventh. The test accepts 5 to 7
  // lines as a page and so leaves open how the part is counted.
  EXPECT_GE(s().caretLine, 5u);
  EXPECT_LE(s().caretLine, 7u);
  EXPECT_GE(s().caretY, 0);
  EXPECT_LE(s().caretY + 15, s().viewRect.bottom);
  EXPECT_EQ(s().caretX, x);
  const DWORD after = s().caretLine;
  Press(VK_PRIOR);
  EXPECT_LT(s().caretLine, after);
  EXPECT_GE(s().caretY, 0);
  auto consistent = [&](int step) {
    EXPECT_EQ(LONGLONG(s().viewTopLow), LONGLONG(s().caretLine) * 15 - s().caretY) << step;
    EXPECT_GE(s().caretY, 0) << step;
    EXPECT_LE(s().caretY + 15, s().viewRect.bottom) << step;
  };
  // Twenty pages are more than 40 lines need, so the last presses happen at the end already. The
  // view and the caret must still agree there, and the parent must have been told.
  for (int i = 0; i < 20; ++i) Press(VK_NEXT), consistent(i);
  EXPECT_EQ(s().caretLine, 40u);
  EXPECT_TRUE(Told(IWN_PAGEDOWNATEND));
  for (int i = 0; i < 20; ++i) Press(VK_PRIOR), consistent(i);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretY, 0);
  EXPECT_EQ(s().viewTopLow, 0u);
}

TEST_F(Pages, InViewOnlyScrollingPageDownStartsFromTheViewsTopLine) {
  Open40();
  SendMessageW(editor, 1380, 1, 0);  // view-only scrolling
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  ASSERT_EQ(s().viewOnlyTopLine, 12u);
  ASSERT_EQ(s().caretLine, 0u);
  Press(VK_NEXT);
  EXPECT_GE(s().caretLine, 17u);
  EXPECT_LE(s().caretLine, 19u);
  EXPECT_GE(s().caretY, 0);
  EXPECT_LE(s().caretY + 15, s().viewRect.bottom);
}

TEST_F(Pages, ShiftPageDownSelectsAndAPlainPageDownDropsIt) {
  Open40();
  CaretTo(2, 1);
  Press(VK_NEXT, true, false);
  ASSERT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(sel().firstLine, 1u);
  EXPECT_EQ(sel().firstColumn, 2);
  EXPECT_EQ(sel().secondLine, s().caretLine);
  EXPECT_EQ(sel().secondColumn, s().caretColumn);
  EXPECT_GT(s().caretLine, 1u);
  Press(VK_NEXT);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

}  // namespace
