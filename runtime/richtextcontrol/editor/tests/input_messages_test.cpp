// The scroll bars and the mouse through an engine window's messages: the caret following the bars,
// view-only steps, the thumb's tip, the input language, the field editor's colours, the mouse
// offers, button releases, double clicks and the replayed click of an activation.
#include "key_fixture.h"

#include "keys.h"
#include "runs.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// The editor adds the end mark's empty line behind the paragraphs, so Lines(20, ...) gives a
// document of 21 lines, numbered 0 to 20, and the last line a test can reach has the number
// `count`.
std::vector<std::u16string> Lines(int count, const std::u16string& text) {
  return std::vector<std::u16string>(count, text);
}

using ScrollCodes = Keys;

TEST_F(ScrollCodes, TheLineArrowKeepsTheCaretsXAcrossAShortLineUntilTheViewScrolls) {
  auto lines = Lines(12, u"a line of twenty....");
  lines[3] = u"ab";
  Open(lines);
  ASSERT_EQ(s().viewRect.bottom, 100);  // six lines of 15 pixels
  CaretTo(15, 0);
  Scroll(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(s().caretLine, 6u);  // the first line below the view: the view scrolled
  EXPECT_EQ(s().caretColumn, 15);
  EXPECT_TRUE(s().windowFlags & kWindowXRemembered);
  EXPECT_TRUE(Told(IWN_VSCROLLED));
  EXPECT_LE(s().caretY + 15, s().viewRect.bottom);
  EXPECT_EQ(LONGLONG(s().viewTopLow), 6 * 15 - s().caretY);
  // The end of the scroll is what forgets the remembered x. The following line-up still gives
  // column 15, because the caret already stands there on a full line.
  Scroll(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_FALSE(s().windowFlags & kWindowXRemembered);
  Scroll(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(s().caretColumn, 15);
  EXPECT_LT(s().caretLine, 6u);
}

TEST_F(ScrollCodes, TheHorizontalBarStopsAtItsEndsAndTheCaretKeepsItsPlaceInTheWindow) {
  Open({std::u16string(300, u'x')});
  // Both values depend on the window and its font, so the cases below are built from them after
  // Open and not written as fixed numbers.
  const LONG range = s().horizontalRange, width = s().viewRect.right;
  // The text has to be far wider than the view: the starts near the left edge and near the range
  // must be different places, and the page right from 0 at the end of the test needs room for a
  // real step.
  ASSERT_GT(range, 2 * width);
  struct Case {
    LONG start;
    WORD code;
    WORD position;
    LONG origin;
    bool reported;
  };
  // Origins are held between 0 and the range: a page right from range - 10 ends at the range, and
  // a thumb position of 60000, which still fits a WORD, is cut down to it. The parent is told of a
  // scroll just where the origin changes.
  const Case cases[] = {
      {0, SB_LINELEFT, 0, 0, false},         // at position 0: nothing
      {width / 2, SB_PAGELEFT, 0, 0, true},  // near the left edge: stops at 0
      {range - 10, SB_PAGERIGHT, 0, range, true},
      {range, SB_LINERIGHT, 0, range, false},  // at the range: nothing
      {0, SB_THUMBPOSITION, 60000, range, true},
      {0, SB_THUMBTRACK, 30, 30, true},
  };
  for (const Case& c : cases) {
    // Each case gets its start through the bar itself, so the result of the case before doesn't
    // matter. The position travels in the high half of wParam, hence the WORD. The note this setup
    // may cause is cleared before the step under test.
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, WORD(c.start));
    Recorded().notes.clear();
    Scroll(WM_HSCROLL, c.code, c.position);
    EXPECT_EQ(s().horizontalOrigin, c.origin) << c.code << " from " << c.start;
    EXPECT_EQ(Told(IWN_HSCROLLED), c.reported) << c.code << " from " << c.start;
  }
  // The origin goes back to 0 first, so that column 5 is placed in an unscrolled view and its x
  // can be compared with the x after the page.
  Scroll(WM_HSCROLL, SB_THUMBPOSITION, 0);
  CaretTo(5, 0);
  const LONG x = s().caretX;
  Scroll(WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_GT(s().caretColumn, 5);  // the column now under the caret's place
  // The caret can stand only between characters, so after the page it takes the nearest place to
  // its old x. The 10 pixels allow for that rounding.
  EXPECT_NEAR(s().caretX, x, 10);
}

TEST_F(ScrollCodes, ViewOnlyScrollingStepsThroughATallLineByThirtyTwoPixels) {
  Open(Lines(8, u"text"));
  ChangeLine(1, [](LineRecord& l) { l.heightBelow = WORD(75 - l.heightAbove); });
  SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 1, 0);
  const DWORD caretLine = s().caretLine;
  struct Step {
    WORD code;
    DWORD topLine;
    WORD part;
    SHORT delta;
  };
  const Step steps[] = {
      {SB_LINEDOWN, 1, 0, -15},                                                        // the short first line at once
      {SB_LINEDOWN, 1, 32, -32}, {SB_LINEDOWN, 1, 64, -32}, {SB_LINEDOWN, 2, 0, -11},  // the rest of the tall line
      {SB_LINEUP, 1, 43, 32},    {SB_LINEUP, 1, 11, 32},    {SB_LINEUP, 1, 0, 11},    {SB_LINEUP, 0, 0, 15},
  };
  for (const Step& step : steps) {
    Scroll(WM_VSCROLL, step.code);
    EXPECT_EQ(s().viewOnlyTopLine, step.topLine) << step.code << " to part " << step.part;
    EXPECT_EQ(s().topLinePart, step.part) << step.code << " to part " << step.part;
    EXPECT_EQ(s().notification.verticalDelta, step.delta) << step.code << " to part " << step.part;
  }
  // The eight steps above have left their own notes. Without clearing them the check for a missing
  // report at the first line would fail.
  Recorded().notes.clear();
  Scroll(WM_VSCROLL, SB_LINEUP);  // the first line: nothing
  EXPECT_FALSE(Told(IWN_VSCROLLED));
  EXPECT_EQ(s().caretLine, caretLine);  // the caret never moved
  EXPECT_EQ(s().viewTopLow, 0u);
}

// Random view-only scrolling over lines of other heights keeps the view's top line, its number,
// the part of it above the view and the view's top together, and leaves the caret where it was.
TEST_F(ScrollCodes, RandomViewOnlyScrollingKeepsTheTopLineAndTheViewTogether) {
  auto lines = Lines(30, u"text");
  Open(lines);
  ChangeLine(4, [](LineRecord& l) { l.heightBelow = WORD(75 - l.heightAbove); });
  ChangeLine(17, [](LineRecord& l) { l.heightBelow = WORD(140 - l.heightAbove); });
  // tops[n] is the top of line n and the last entry is the bottom of the document, added up from
  // the line records and not from the editor's view state. The heights must be changed before
  // this. For example, tops[4] is 60 and tops[5] is 135.
  std::vector<LONGLONG> tops{0};
  for (DWORD n = 0; n < s().lineCount; ++n)
    tops.push_back(tops.back() + LineHeightOf(ReadLineUnlocked(&data->document, s().heap, LineAt(n))));
  CaretTo(2, 3);
  SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 1, 0);
  const WORD codes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION};
  // A fixed start value makes every run draw the same codes and positions, so a failing step can
  // be found again by its number. The shift by 16 drops the low bits, which repeat after very few
  // draws in a generator of this form.
  unsigned state = 99;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int step = 0; step < 400; ++step) {
    const WORD code = codes[next() % 5], position = WORD(next() % 101);
    Scroll(WM_VSCROLL, code, position);
    std::string name = "step " + std::to_string(step) + " code " + std::to_string(code);
    // This check comes first because the lines below read tops at viewOnlyTopLine + 1. A top line
    // past the end would read outside the vector.
    ASSERT_LT(s().viewOnlyTopLine, s().lineCount) << name;
    ASSERT_EQ(LineAt(s().viewOnlyTopLine), (CellPos{s().viewOnlyTopBlock, s().viewOnlyTopOffset})) << name;
    const LONG h = LONG(tops[s().viewOnlyTopLine + 1] - tops[s().viewOnlyTopLine]);
    // The part above the view stays smaller than the line, or the next line would be the top one.
    // The max lets a line of height 0 pass with part 0.
    ASSERT_LT(s().topLinePart, std::max<LONG>(h, 1)) << name;
    ASSERT_EQ(LONGLONG(s().viewTopLow), tops[s().viewOnlyTopLine] + s().topLinePart) << name;
    ASSERT_EQ(s().caretLine, 3u) << name;
    ASSERT_EQ(s().caretColumn, 2) << name;
  }
}

// The caret keys among view-only scrolling: the view's top line and the view offset (the view's top
// less the caret line's) stay true to the document.
TEST_F(ScrollCodes, RandomKeysInViewOnlyScrollingKeepTheViewTrue) {
  std::vector<std::u16string> lines;
  // The lengths jump about instead of growing: i of 3, 4 and 5 give 15, 3 and 8 characters before
  // the ending. Up and Down thus keep meeting lines shorter than the caret's column.
  for (int i = 0; i < 30; ++i) lines.push_back(std::u16string(size_t(i * 5 % 17), u'x') + u" end");
  const WORD keys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
  const WORD codes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Open(lines);
    ChangeLine(6, [](LineRecord& l) { l.heightBelow = WORD(50 - l.heightAbove); });
    std::vector<LONGLONG> tops{0};
    for (DWORD n = 0; n < s().lineCount; ++n)
      tops.push_back(tops.back() + LineHeightOf(ReadLineUnlocked(&data->document, s().heap, LineAt(n))));
    SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 1, 0);
    unsigned state = seed;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 500; ++step) {
      const bool key = next() % 2;
      const WORD what = key ? keys[next() % 8] : codes[next() % 4];
      // A quarter of the steps are modified. A key among them is pressed with Ctrl, and half of
      // those with Shift too. The second draw is made only for a modified key, so changing this
      // condition changes the whole walk that follows.
      const bool modified = next() % 4 == 0;
      if (key) Press(what, modified && next() % 2, modified);
      else Scroll(WM_VSCROLL, what);
      std::string name = "seed " + std::to_string(seed) + " step " + std::to_string(step) + (key ? " key " : " code ") +
                         std::to_string(what);
      ASSERT_EQ(LineAt(s().caretLine), (CellPos{s().caretLineBlock, s().caretLineOffset})) << name;
      ASSERT_EQ(LineAt(s().viewOnlyTopLine), (CellPos{s().viewOnlyTopBlock, s().viewOnlyTopOffset})) << name;
      ASSERT_EQ(LONGLONG(s().viewTopLow), tops[s().viewOnlyTopLine] + s().topLinePart) << name;
      // The offset is a signed 64-bit number kept in two halves. With the view at 0 and the caret
      // line's top at 90 it is -90, stored as high FFFFFFFF and low FFFFFFA6. Joining the halves
      // unsigned and then casting brings the sign back.
      const LONGLONG offset = LONGLONG(ULONGLONG(s().viewOffsetHigh) << 32 | s().viewOffsetLow);
      ASSERT_EQ(offset, LONGLONG(s().viewTopLow) - tops[s().caretLine]) << name;
    }
    // The next seed needs a fresh window. The handle is set to null because TearDown destroys
    // whatever handle is left in it.
    DestroyWindow(editor);
    editor = nullptr;
  }
}

TEST_F(ScrollCodes, ViewOnlyPagesAndTheThumbMoveTheTopLine) {
  Open(Lines(30, u"text"));
  SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 1, 0);
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(s().viewOnlyTopLine, 6u);  // six lines of 15 pixels fill the view
  EXPECT_EQ(s().viewTopLow, 90u);
  Scroll(WM_VSCROLL, SB_PAGEUP);
  EXPECT_EQ(s().viewOnlyTopLine, 0u);
  EXPECT_EQ(s().viewTopLow, 0u);
  // Tracking just shows the tip and leaves the top line at 0. The move comes with the thumb's
  // release, which also lets go of the tip's two drawing objects.
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 50);
  EXPECT_TRUE(s().scrollTipFace);  // view-only tracking always shows the tip
  EXPECT_EQ(s().viewOnlyTopLine, 0u);
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 50);
  EXPECT_FALSE(s().scrollTipFace);
  EXPECT_FALSE(s().scrollTipBackground);
  EXPECT_EQ(s().viewOnlyTopLine, 15u);  // 50 % of lines 0 to 30
  EXPECT_EQ(s().caretLine, 0u);
}

TEST_F(ScrollCodes, TheThumbsTipShowsOnlyWithItsPaneFlagAndTheCaretWaitsForTheRelease) {
  Open(Lines(20, u"text"));
  ASSERT_TRUE(s().windowFlags & kWindowScrollTip);  // a new window shows the tip
  s().windowFlags &= ~kWindowScrollTip;
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 50);
  EXPECT_FALSE(s().scrollTipFace);
  EXPECT_EQ(s().caretLine, 10u);  // without the tip the caret follows the thumb at once
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(s().caretLine, 0u);
  s().windowFlags |= kWindowScrollTip;
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 50);
  ASSERT_TRUE(s().scrollTipFace);
  EXPECT_TRUE(s().scrollTipBackground);
  // While the tip is up the caret's move is still owed, and this flag stands for that. The release
  // must clear it, as checked further down.
  EXPECT_TRUE(s().stateFlags & kStateDeferred);
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 75);
  EXPECT_EQ(s().caretLine, 0u);
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 75);
  EXPECT_FALSE(s().scrollTipFace);
  EXPECT_EQ(s().caretLine, 15u);
  EXPECT_FALSE(s().stateFlags & kStateDeferred);
  EXPECT_GE(s().caretY, 0);
  EXPECT_LE(s().caretY + 15, s().viewRect.bottom);
  EXPECT_EQ(LONGLONG(s().viewTopLow), 15 * 15 - s().caretY);
  for (WORD position : {WORD(0), WORD(100), WORD(40)}) {
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, position);
    EXPECT_EQ(s().caretLine, position * 20u / 100) << position;
    EXPECT_EQ(LONGLONG(s().viewTopLow), LONGLONG(s().caretLine) * 15 - s().caretY) << position;
    EXPECT_LE(s().caretY + 15, s().viewRect.bottom) << position;
  }
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 10);  // a tip still shown when the window goes is freed with it
}

TEST_F(ScrollCodes, TheTipIsDrawnBesideTheBarAndTheScreenUnderItComesBack) {
  Open(Lines(20, u"text"));
  // Pixels can be read back only from a window on the screen, and the pending painting must be
  // done before the reference pixel is taken.
  ShowWindow(grandparent, SW_SHOW);
  UpdateWindow(editor);
  // The tip's size comes from the system's scroll bar measures, two arrows and a thumb each way,
  // so the expected places are worked out from the same measures.
  const LONG width = 2 * GetSystemMetrics(SM_CXHSCROLL) + GetSystemMetrics(SM_CXHTHUMB);
  const LONG height = 2 * GetSystemMetrics(SM_CYVSCROLL) + GetSystemMetrics(SM_CYVTHUMB);
  // The tip touches the right edge of the view. Its top is the thumb's percentage of the free
  // height, so 0 puts it at the view's top and 100 puts its bottom on the view's bottom.
  const LONG x = s().viewRect.right - width, y = (s().viewRect.bottom - height) * 50 / 100;
  HDC dc = GetDC(editor);
  // Taken before the tip appears. The point lies 4 pixels above the view's bottom, inside the tip
  // at 100 percent, and is the same point as low + height - 4 below.
  const COLORREF before = GetPixel(dc, x + 4, s().viewRect.bottom - 4);
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 50);
  EXPECT_EQ(GetPixel(dc, x, y), RGB(0, 0, 0));                        // the frame
  EXPECT_EQ(GetPixel(dc, x + width / 2, y + 1), RGB(255, 255, 255));  // the raised edge
  EXPECT_EQ(GetPixel(dc, x + 4, y + 4), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, x + width - 2, y + height / 2), GetSysColor(COLOR_BTNSHADOW));
  int written = 0;  // the percentage's text inside the face
  // The 3-pixel margin keeps the frame and the edges out of the count, so any pixel of another
  // colour than the face belongs to the text.
  for (LONG py = y + 3; py < y + height - 3; ++py)
    for (LONG px = x + 3; px < x + width - 3; ++px) written += GetPixel(dc, px, py) != GetSysColor(COLOR_BTNFACE);
  EXPECT_GT(written, 0);
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 100);
  const LONG low = s().viewRect.bottom - height;
  EXPECT_EQ(GetPixel(dc, x + 4, low + height - 4), GetSysColor(COLOR_BTNFACE));
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 0);  // the tip moves up: the band it left is the screen again
  EXPECT_EQ(GetPixel(dc, x + 4, low + height - 4), before);
  EXPECT_EQ(GetPixel(dc, x + 4, 4), GetSysColor(COLOR_BTNFACE));
  Scroll(WM_VSCROLL, SB_ENDSCROLL);
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_NE(GetPixel(dc, x + 4, 4), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(editor, dc);
}

TEST_F(ScrollCodes, AOneLineDocumentKeepsTheCaretOnItsLine) {
  Open({});
  ASSERT_EQ(s().lineCount, 1u);
  s().windowFlags |= kWindowScrollTip;
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 100);
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 100);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_EQ(s().caretY, 0);
}

using LanguageAndColours = Keys;

TEST_F(LanguageAndColours, ANewInputLanguageGivesTheCaretFormatItsCharacterSet) {
  Open({u"text"});
  CharFormat before{};
  ASSERT_TRUE(GetCharFormat(EngineContext{editor, &data->document, &s()}, -1, &before));
  // If the caret's format already had this character set, the check after the message would pass
  // without any change being made.
  ASSERT_NE(before.font.lfCharSet, 204);
  EXPECT_EQ(SendMessageW(editor, WM_INPUTLANGCHANGE, 204, 0), 0);
  CharFormat after{};
  ASSERT_TRUE(GetCharFormat(EngineContext{editor, &data->document, &s()}, -1, &after));
  EXPECT_EQ(after.font.lfCharSet, 204);
  // The message replaces the character set alone. The face name stays as it was.
  EXPECT_EQ(std::u16string(after.font.lfFaceName), std::u16string(before.font.lfFaceName));
}

TEST_F(LanguageAndColours, TheFieldEditorAsksForItsColoursOnlyWhileAFieldIsEdited) {
  Open({u"text"});
  // For a child window the menu argument is its control number. The two children differ just in
  // that number, and the editor answers the first and not the second.
  HWND child =
      CreateWindowExW(0, u"EditorParent", u"", WS_CHILD, 0, 0, 10, 10, editor, HMENU(INT_PTR(0xCAC)), nullptr, nullptr);
  HWND other =
      CreateWindowExW(0, u"EditorParent", u"", WS_CHILD, 0, 0, 10, 10, editor, HMENU(INT_PTR(0xCB0)), nullptr, nullptr);
  HDC dc = GetDC(child);
  // The message is sent by hand in the form an edit control uses: the device context in wParam,
  // the asking window in lParam, and a brush as the result.
  auto colour = [&](HWND from) { return HGDIOBJ(SendMessageW(editor, WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(from))); };
  EXPECT_EQ(colour(child), nullptr);  // no field edited
  s().stateFlags |= kStateFieldEditing;
  s().displayFlags |= 0x0008 | kDisplayGrayBackground;  // fields shown on a gray background
  EXPECT_EQ(colour(child), GetStockObject(WHITE_BRUSH));
  s().displayFlags &= ~kDisplayGrayBackground;
  // The window's own field brush is used where there is one, otherwise the stock light gray.
  EXPECT_EQ(colour(child), s().fieldBrush ? HGDIOBJ(s().fieldBrush) : GetStockObject(LTGRAY_BRUSH));
  s().displayFlags &= ~0x0008;
  EXPECT_NE(colour(child), nullptr);  // the editor's own background
  EXPECT_EQ(colour(other), nullptr);
  // The state was set by hand without a real field edit behind it, so it is taken back before the
  // window is destroyed.
  s().stateFlags &= ~kStateFieldEditing;
  ReleaseDC(child, dc);
}

using MouseMessages = Keys;

TEST_F(MouseMessages, ButtonsAreOfferedOnlyWhileOffersAreOn) {
  struct Case {
    UINT message;
    WORD code;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, IWN_LBUTTONDOWN},     {WM_MBUTTONDOWN, IWN_MBUTTONDOWN},
      {WM_RBUTTONDOWN, IWN_RBUTTONDOWN},     {WM_LBUTTONUP, IWN_LBUTTONUP},
      {WM_MBUTTONUP, IWN_MBUTTONUP},         {WM_RBUTTONUP, IWN_RBUTTONUP},
      {WM_LBUTTONDBLCLK, IWN_LBUTTONDBLCLK}, {WM_MBUTTONDBLCLK, IWN_MBUTTONDBLCLK},
      {WM_RBUTTONDBLCLK, IWN_RBUTTONDBLCLK}, {WM_MOUSEMOVE, IWN_MOUSEMOVE},
  };
  // Style 0x100 turns the parent's offers on. The same messages are sent in both rounds, so the
  // style alone explains the difference.
  for (DWORD style : {DWORD(0x100), DWORD(0)}) {
    Open({u"text"}, style);
    for (const Case& c : cases) {
      if (c.message == WM_LBUTTONUP) continue;  // its offer is the picture click below
      Recorded().notes.clear();
      Recorded().answers[c.code] = 1;  // informational: the answer changes nothing
      EXPECT_EQ(SendMessageW(editor, c.message, MK_LBUTTON, MAKELPARAM(5, 5)), 0) << c.message;
      EXPECT_EQ(Told(c.code), style != 0) << c.message;
    }
    Recorded().notes.clear();
    SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Told(IWN_PICTURECLICK), style != 0);
    Recorded().notes.clear();
    SendMessageW(editor, WM_TIMER, 1, 0);
    EXPECT_TRUE(Told(IWN_TIMER));  // not an input offer
    DestroyWindow(editor);
    editor = nullptr;
    // The answers set for the first window must not stay in the recorder for the second.
    Recorded() = Recorder{};
  }
}

TEST_F(MouseMessages, AReleaseWhereThePressBeganLeavesNoSelection) {
  Open({u"some text"});
  data->selection = Selection{3, 0, 3, 0, nullptr};
  s().stateFlags |= kStateSelection;
  SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_TRUE(Told(IWN_SELCHANGED));
  data->selection = Selection{3, 0, 5, 0, nullptr};
  s().stateFlags |= kStateSelection;
  SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  EXPECT_TRUE(s().stateFlags & kStateSelection);
}

TEST_F(MouseMessages, ADoubleClickReportsWhatTheCaretStandsOn) {
  Open({u"some text"});
  struct Case {
    WORD kind;
    bool fieldEditing;
    // Signed, because a point left of the window is tried too: -3 travels as FFFD in the low half
    // of lParam and has to be read back as a negative number.
    SHORT x;
    WORD told;  // 0 none
  };
  const Case cases[] = {
      {kRunPicture, false, 5, IWN_PICTUREDBLCLK},
      {10, false, 5, IWN_FIELDDBLCLK},
      {0, false, 5, IWN_TEXTDBLCLK},
      {0, false, -3, 0},
      {kRunPicture, true, 5, 0},
      {10, true, 5, 0},
  };
  const WORD reports[] = {IWN_PICTUREDBLCLK, IWN_FIELDDBLCLK, IWN_TEXTDBLCLK};
  for (const Case& c : cases) {
    Recorded().notes.clear();
    // The kind of the caret's run is written straight into the state, so no real picture or field
    // is needed for the report to be chosen.
    s().caretRunKind = c.kind;
    s().stateFlags = WORD(c.fieldEditing ? s().stateFlags | kStateFieldEditing : s().stateFlags & ~kStateFieldEditing);
    SendMessageW(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(WORD(c.x), 5));
    // All three reports are checked for each case, so a wrong one sent beside the right one is
    // found, and a case with 0 expects none of them.
    for (WORD report : reports) EXPECT_EQ(Told(report), report == c.told) << c.kind << " " << c.x << " " << report;
  }
  s().stateFlags &= ~kStateFieldEditing;
}

TEST_F(MouseMessages, AClickThatActivatesIsEatenAndReplayedWithoutTheWaitingDoubleClick) {
  Open({u"some text"});
  POINT screen{30, 8};
  ClientToScreen(editor, &screen);
  // The activation message carries no mouse position, so the cursor is put at 30, 8 beforehand and
  // the replayed click is expected to carry that point.
  SetCursorPos(screen.x, screen.y);
  struct Case {
    WORD message;
    BYTE held;
    WPARAM keys;
  };
  const Case cases[] = {{WM_LBUTTONDOWN, 0, MK_LBUTTON},
                        {WM_RBUTTONDOWN, VK_RBUTTON, MK_RBUTTON},
                        {WM_MBUTTONDOWN, VK_MBUTTON, MK_MBUTTON}};
  for (const Case& c : cases) {
    // Two double clicks wait in the queue before the activation. Just one mouse message may be
    // found afterwards, so both of these must have been removed.
    PostMessageW(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 8));
    PostMessageW(editor, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(30, 8));
    // The right and middle buttons are held down while the message is handled. The left row holds
    // nothing and still expects MK_LBUTTON in the replayed click.
    if (c.held) qv::user::SetKeyDown(c.held, true);
    EXPECT_EQ(SendMessageW(editor, WM_MOUSEACTIVATE, WPARAM(grandparent), MAKELPARAM(HTCLIENT, c.message)),
              MA_ACTIVATEANDEAT);
    if (c.held) qv::user::SetKeyDown(c.held, false);
    MSG msg;
    std::vector<MSG> queued;
    while (PeekMessageW(&msg, editor, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) queued.push_back(msg);
    ASSERT_EQ(queued.size(), 1u) << c.message;
    EXPECT_EQ(queued[0].message, c.message);
    EXPECT_EQ(queued[0].wParam, c.keys);
    EXPECT_EQ(queued[0].lParam, MAKELPARAM(30, 8));
  }
  EXPECT_FALSE(s().windowFlags & 0x0400);
  // Outside the client area the click is eaten and nothing comes back.
  EXPECT_EQ(SendMessageW(editor, WM_MOUSEACTIVATE, WPARAM(grandparent), MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)),
            MA_ACTIVATEANDEAT);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, editor, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
}

}  // namespace
