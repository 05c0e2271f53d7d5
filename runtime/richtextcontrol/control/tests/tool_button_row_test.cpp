/*
 * Checks QV100ToolsButton rows, windows that draw and manage up to four buttons here, from their
 * layout arithmetic to clicks, keys, messages and pixels. RowLayout fills the record a row is
 * created from, Row makes the window, and the fixture then sends it mouse or key input. Results
 * come back in three ways: Mask asks for each button's pressed state, the recorded commands show
 * what the parent was told, and InkBox and Shows look at the drawing. The click positions rely on
 * 30 px buttons with 10 px gaps, so a row's width has to match its number of buttons.
 */
#include "control_fixture.h"

#include <cstring>

namespace richpane::control_test {
namespace {

// The parent gets this id with a row's notifications, which tells them from the IDCANCEL command
// that Escape sends.
constexpr int kRowId = 77;

struct RowLayout {
  // There is room for four buttons and the constructor does not check the count, so it must not be
  // above 4.
  ToolButtonRowSpec<4> record{};
  explicit RowLayout(int count, WORD style, WORD bw = 30, WORD bh = 30) {
    record.count = BYTE(count);
    record.style = style;
    record.buttonWidth = bw;
    record.buttonHeight = bh;
    // Buttons start enabled and released; State replaces the whole word afterwards.
    for (int k = 0; k < count; ++k) record.buttons[k].state = TBB_ENABLED;
  }
  RowLayout& Label(int k, const char16_t* text) {
    // Copies the terminating zero as well, two bytes a character. The length is not checked, so
    // the text must fit the label field.
    std::memcpy(record.buttons[k].label, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
    return *this;
  }
  RowLayout& State(int k, WORD state) {
    // Since the word is replaced, a pressed button needs TBB_ENABLED | TBB_PRESSED, and 0 means
    // disabled and released.
    record.buttons[k].state = state;
    return *this;
  }
};

class ToolButtonRowTest : public ControlFixture {
 protected:
  // Four 30 x 30 buttons in a 4 x 1 row: 10 px gaps, button k spans x 10k+30k-1 .. +32, y 4..36.
  HWND Row(const RowLayout& layout, int width = 170, int height = 40, DWORD extraStyle = 0) {
    // The record travels as the creation parameter. Many tests pass a temporary layout that is
    // gone at the end of the statement, so the row has to take what it needs while it is being
    // created.
    return CreateWindowExW(0, u"QV100ToolsButton", u"", WS_CHILD | WS_VISIBLE | extraStyle, 10, 10, width, height,
                           parent, HMENU(INT_PTR(kRowId)), nullptr, const_cast<ToolButtonRowSpec<4>*>(&layout.record));
  }
  // Gives 25, 65, 105 and 145. This holds only for a width of 10 + 40 * count: 90 for two buttons,
  // 130 for three, 170 for four.
  static int CentreX(int k) { return 10 + 40 * k + 15; }
  // The bounding box of the pixels of one colour in an area of the row (empty when none).
  static RECT InkBox(HWND row, const RECT& area, COLORREF colour) {
    RECT box{};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) {
        if (Pixel(row, x, y) != colour) continue;
        RECT dot{x, y, x + 1, y + 1};
        // UnionRect ignores an empty rectangle, so the first matching pixel becomes the box and
        // later ones widen it. Right and bottom are exclusive, which makes right - left the width.
        UnionRect(&box, &box, &dot);
      }
    return box;
  }
  static bool Shows(HWND row, const RECT& area, COLORREF colour) {
    RECT box = InkBox(row, area, colour);
    return !IsRectEmpty(&box);
  }
  // One entry a button, 1 for pressed, so a comparison also catches a change in a neighbour.
  static std::vector<int> Mask(HWND row, int count) {
    std::vector<int> pressed;
    for (int k = 0; k < count; ++k) pressed.push_back(int(SendMessageW(row, TBRM_ISPRESSED, k, 0)));
    return pressed;
  }
};

// Fixed buttons share the free space as equal gaps, and each rectangle reaches 1 px beyond its
// button for the frame. Three of 20 in a width of 100 leave gaps of 40 / 4 = 10, so the first
// button is 10 to 30 and its rectangle 9 to 31. With no gaps left, as in the two by two case, the
// rectangles start at -1 and neighbours overlap. The two cases of four buttons in 60 x 40 differ
// only in the button height: 10 stays in one row, 5 goes to two.
TEST(ToolButtonLayout, TablesOfRectangles) {
  struct Case {
    const char* name;
    int W, H, N;
    WORD style;
    int bw, bh;
    int columns, rows;
    RECT first, last;
  } cases[] = {
      {"fill one row", 200, 40, 4, TBRS_FILL, 0, 0, 4, 1, {2, 2, 48, 37}, {149, 2, 195, 37}},
      {"fill square grid", 100, 100, 4, TBRS_FILL, 0, 0, 2, 2, {2, 2, 48, 48}, {51, 51, 97, 97}},
      {"fill wins over fixed", 200, 40, 4, TBRS_FILL | TBRS_FIXEDSIZE, 30, 30, 4, 1, {2, 2, 48, 37}, {149, 2, 195, 37}},
      {"fill no buttons", 100, 100, 0, TBRS_FILL, 0, 0, 0, 0, {}, {}},
      {"fill zero height", 100, 0, 3, TBRS_FILL, 0, 0, 0, 0, {}, {}},
      {"fill rows past the height", 4, 1, 4, TBRS_FILL, 0, 0, 0, 0, {}, {}},
      {"fixed one row", 100, 30, 3, TBRS_FIXEDSIZE, 20, 20, 3, 1, {9, 4, 31, 26}, {69, 4, 91, 26}},
      {"fixed two by two", 44, 42, 4, TBRS_FIXEDSIZE, 22, 21, 2, 2, {-1, -1, 23, 22}, {21, 20, 45, 43}},
      {"fixed stacked", 22, 42, 2, TBRS_FIXEDSIZE, 22, 21, 1, 2, {-1, -1, 23, 22}, {-1, 20, 23, 43}},
      {"fixed wider gap kept one row", 60, 40, 4, TBRS_FIXEDSIZE, 10, 10, 4, 1, {3, 14, 15, 26}, {45, 14, 57, 26}},
      {"fixed closer second row", 60, 40, 4, TBRS_FIXEDSIZE, 10, 5, 2, 2, {12, 9, 24, 16}, {35, 24, 47, 31}},
      {"fixed zero button height", 10, 10, 3, TBRS_FIXEDSIZE, 5, 0, 1, 3, {1, 1, 8, 3}, {1, 5, 8, 7}},
      {"fixed no buttons", 100, 30, 0, TBRS_FIXEDSIZE, 20, 20, 0, 0, {}, {}},
      {"no layout style", 100, 30, 2, 0, 20, 20, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonGrid grid = LayoutToolButtons(c.W, c.H, c.N, c.style, c.bw, c.bh);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    // The list has one rectangle for each button even when no grid is possible; those are all
    // zero, as the empty expected values show.
    ASSERT_EQ(grid.rects.size(), size_t(c.N));
    // front and back may not be called on an empty list.
    if (c.N == 0) continue;
    EXPECT_TRUE(EqualRect(&grid.rects.front(), &c.first))
        << grid.rects.front().left << "," << grid.rects.front().top << "," << grid.rects.front().right << ","
        << grid.rects.front().bottom;
    EXPECT_TRUE(EqualRect(&grid.rects.back(), &c.last)) << grid.rects.back().left << "," << grid.rects.back().top << ","
                                                        << grid.rects.back().right << "," << grid.rects.back().bottom;
  }
}

// TBRM_GETPRESSED answers with the button last clicked, not with the first one pressed: "toggle
// adds" leaves 0 and 1 pressed and gives 1, and a toggle just released still gives its own index.
// A push row is back at -1 once its notification is over.
TEST_F(ToolButtonRowTest, ClickRulesOfEachStyle) {
  struct Case {
    const char* name;
    WORD style;
    std::vector<int> start;  // pressed buttons at creation
    // -2 is no button: it stands for a click on button 2 after that one has been disabled.
    int click;
    std::vector<int> after;
    int answer;  // TBRM_GETPRESSED afterwards
    bool notified;
  } cases[] = {
      {"radio other", TBRS_RADIO, {1, 0, 0}, 1, {0, 1, 0}, 1, true},
      {"radio pressed again", TBRS_RADIO, {1, 0, 0}, 0, {1, 0, 0}, 0, true},
      {"optional radio other", TBRS_OPTIONALRADIO, {1, 0, 0}, 2, {0, 0, 1}, 2, true},
      {"optional radio releases", TBRS_OPTIONALRADIO, {1, 0, 0}, 0, {0, 0, 0}, 0, true},
      {"toggle adds", TBRS_TOGGLE, {1, 0, 0}, 1, {1, 1, 0}, 1, true},
      {"toggle releases", TBRS_TOGGLE, {1, 0, 0}, 0, {0, 0, 0}, 0, true},
      {"push", TBRS_PUSH, {0, 0, 0}, 1, {0, 0, 0}, -1, true},
      {"no group bits", TBRS_FIXEDSIZE, {0, 1, 0}, 0, {0, 1, 0}, 0, true},
      {"disabled button", TBRS_RADIO, {1, 0, 0}, -2, {1, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowLayout layout(3, WORD(c.style | TBRS_FIXEDSIZE));
    // The flags become the creation state, so the row starts with the buttons down without a click
    // or a notification.
    for (int k = 0; k < 3; ++k) layout.State(k, WORD(TBB_ENABLED | (c.start[k] ? TBB_PRESSED : 0)));
    int target = c.click;
    if (target == -2) {
      layout.State(2, 0);
      target = 2;
    }
    HWND row = Row(layout, 130);
    // Only commands caused by the click may count.
    Recorded().commands.clear();
    ClickAt(row, CentreX(target), 20);
    EXPECT_EQ(Mask(row, 3), c.after);
    EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), c.answer);
    // Stops the test when the number is wrong, because the first entry is read below.
    ASSERT_EQ(Recorded().commands.size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(Recorded().commands[0].id, kRowId);
      EXPECT_EQ(Recorded().commands[0].code, TBRN_CLICKED);
      EXPECT_EQ(Recorded().commands[0].from, row);
    }
    DestroyWindow(row);
  }
}

TEST_F(ToolButtonRowTest, PushRowTellsTheClickedButtonDuringItsNotification) {
  HWND row = Row(RowLayout(2, TBRS_FIXEDSIZE | TBRS_PUSH), 90);
  std::vector<LRESULT> during;
  std::vector<LRESULT> pressedDuring;
  // The row is asked from inside the notification, the only time a push row names the clicked
  // button.
  Recorded().onCommand = [&](const Command& c) {
    during.push_back(SendMessageW(c.from, TBRM_GETPRESSED, 0, 0));
    pressedDuring.push_back(SendMessageW(c.from, TBRM_ISPRESSED, 1, 0));
  };
  ClickAt(row, CentreX(1), 20);
  EXPECT_EQ(during, std::vector<LRESULT>{1});
  EXPECT_EQ(pressedDuring, std::vector<LRESULT>{0}) << "released before the notification";
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), -1);
  // Pressing and releasing are sent apart here to see the state in between, which a complete click
  // hides.
  Down(row, CentreX(0), 20);
  EXPECT_EQ(SendMessageW(row, TBRM_ISPRESSED, 0, 0), 1) << "down while held";
  Up(row, CentreX(0), 20);
  EXPECT_EQ(during, (std::vector<LRESULT>{1, 0}));
}

TEST_F(ToolButtonRowTest, DraggingOffAndBack) {
  HWND row = Row(RowLayout(3, TBRS_FIXEDSIZE | TBRS_RADIO).State(0, TBB_ENABLED | TBB_PRESSED), 130);
  Down(row, CentreX(1), 20);
  // The radio choice moves as soon as the mouse goes down, while the parent is told only at a
  // release inside the button.
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 1, 0}));
  Move(row, CentreX(1), 100);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{1, 0, 0})) << "the earlier button is back while outside";
  Move(row, CentreX(1) + 3, 20);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 1, 0}));
  // Another button counts as outside too: the drag does not pass the press on to button 2.
  Move(row, CentreX(2), 20);
  Up(row, CentreX(2), 20);
  EXPECT_TRUE(Recorded().commands.empty()) << "released outside the pressed button";
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), 0);
  // The row must give up the mouse even when the click is abandoned, or later input would still go
  // to it.
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(row);

  HWND toggles = Row(RowLayout(2, TBRS_FIXEDSIZE | TBRS_TOGGLE), 90, 40);
  Down(toggles, CentreX(1), 20);
  // A toggle has no earlier button to restore, so leaving it just undoes its own change.
  Move(toggles, CentreX(1), -30);
  EXPECT_EQ(Mask(toggles, 2), (std::vector<int>{0, 0}));
  Up(toggles, CentreX(1), -30);
  EXPECT_EQ(Mask(toggles, 2), (std::vector<int>{0, 0}));
  EXPECT_TRUE(Recorded().commands.empty());
}

TEST_F(ToolButtonRowTest, OptionalRadioDragKeepsTheEarlierChoice) {
  HWND row = Row(RowLayout(2, TBRS_FIXEDSIZE | TBRS_OPTIONALRADIO).State(0, TBB_ENABLED | TBB_PRESSED), 90);
  Down(row, CentreX(1), 20);
  Move(row, CentreX(1), 200);
  EXPECT_EQ(Mask(row, 2), (std::vector<int>{1, 0}));
  // Released outside, the choice stays with button 0 and TBRM_GETPRESSED must agree with what is
  // drawn.
  Up(row, CentreX(1), 200);
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), 0);
  // Releasing the pressed one and dragging off puts it back.
  Down(row, CentreX(0), 20);
  EXPECT_EQ(Mask(row, 2), (std::vector<int>{0, 0}));
  Move(row, CentreX(0), 200);
  EXPECT_EQ(Mask(row, 2), (std::vector<int>{1, 0}));
  Up(row, CentreX(0), 200);
  EXPECT_TRUE(Recorded().commands.empty());
}

TEST_F(ToolButtonRowTest, KeyboardFocusTabEscapeAndSpace) {
  // The three windows are created in tab order, so leaving the row forwards reaches "after" and
  // backwards reaches "before".
  HWND before = CreateWindowExW(0, u"BUTTON", u"before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 300, 10, 50, 20, parent,
                                HMENU(INT_PTR(5)), nullptr, nullptr);
  HWND row = Row(RowLayout(3, TBRS_FIXEDSIZE | TBRS_TOGGLE).State(1, 0), 130, 40, WS_TABSTOP);
  HWND after = CreateWindowExW(0, u"BUTTON", u"after", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 360, 10, 50, 20, parent,
                               HMENU(INT_PTR(6)), nullptr, nullptr);
  // The row asks for all keys, so a dialog leaves Tab and Escape to it and it has to move the
  // focus and cancel by itself.
  EXPECT_EQ(SendMessageW(row, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  // The row looks at the key state when it gets the focus to decide which button to start on. The
  // key is released again at once so that a later SetFocus does not count as entry by Tab.
  qv::user::SetKeyDown(VK_TAB, true);
  SetFocus(row);  // entered by Tab: the first enabled button
  qv::user::SetKeyDown(VK_TAB, false);
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Codes(), std::vector<WORD>{TBRN_CLICKED}) << "a toggle row notifies at once";
  // Bit 30 of LPARAM says the key was down already. Without that check a held space bar would keep
  // toggling the button.
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0x40000000);  // auto-repeat: nothing
  EXPECT_EQ(Recorded().commands.size(), 1u);

  SendMessageW(row, WM_KEYDOWN, VK_TAB, 0);  // skips the disabled button 1
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{1, 0, 1}));
  SendMessageW(row, WM_KEYDOWN, VK_TAB, 0);  // the last one: out of the row
  EXPECT_EQ(GetFocus(), after);

  // No key is down this time, so the row goes on with the button it had when it lost the focus.
  SetFocus(row);  // back to the remembered button 2
  qv::user::SetKeyDown(VK_SHIFT, true);
  SendMessageW(row, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(GetFocus(), row) << "Shift+Tab from button 2 reaches button 0";
  SendMessageW(row, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(GetFocus(), before);
  // The key state is shared, so a Shift left down would turn later Tabs around.
  qv::user::SetKeyDown(VK_SHIFT, false);

  Recorded().commands.clear();
  SetFocus(row);
  SendMessageW(row, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_EQ(Recorded().commands.size(), 1u);
  EXPECT_EQ(Recorded().commands[0].id, IDCANCEL);
  // The cancel command carries no window, as if it came from a menu or the dialog itself and not
  // from the row.
  EXPECT_EQ(Recorded().commands[0].from, nullptr);
}

TEST_F(ToolButtonRowTest, SpaceInPushRowNotifiesAtRelease) {
  HWND row = Row(RowLayout(2, TBRS_FIXEDSIZE | TBRS_PUSH), 90);
  // The row already has the focus, so a new entry is played by sending the two focus messages
  // directly while Right is down.
  SetFocus(row);
  qv::user::SetKeyDown(VK_RIGHT, true);  // entered by Right: the last button
  SendMessageW(row, WM_KILLFOCUS, 0, 0);
  SendMessageW(row, WM_SETFOCUS, 0, 0);
  qv::user::SetKeyDown(VK_RIGHT, false);
  std::vector<LRESULT> during;
  Recorded().onCommand = [&](const Command& c) { during.push_back(SendMessageW(c.from, TBRM_GETPRESSED, 0, 0)); };
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);
  // The key down only presses the button; the parent hears nothing until the key comes up, just as
  // with the mouse.
  EXPECT_EQ(SendMessageW(row, TBRM_ISPRESSED, 1, 0), 1);
  EXPECT_TRUE(during.empty());
  SendMessageW(row, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(during, std::vector<LRESULT>{1});
  EXPECT_EQ(SendMessageW(row, TBRM_ISPRESSED, 1, 0), 0);
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), -1);
}

// The letter is the one after the ampersand, wherever it stands: "It&alic" answers to a, not to i.
// Of two buttons with the same letter the disabled one is passed over.
TEST_F(ToolButtonRowTest, MnemonicsClickTheEnabledButtonWithTheLetter) {
  HWND row = Row(RowLayout(3, TBRS_FIXEDSIZE | TBRS_RADIO)
                     .Label(0, u"&Bold")
                     .Label(1, u"&Big")
                     .Label(2, u"It&alic")
                     .State(0, 0)
                     .State(2, TBB_ENABLED | TBB_PRESSED),
                 130);
  SendMessageW(row, WM_SYSKEYUP, 'B', 0);  // button 0 is disabled: button 1
  EXPECT_EQ(GetFocus(), row);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Codes(), std::vector<WORD>{TBRN_CLICKED});
  SendMessageW(row, WM_SYSKEYUP, 'a', 0);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 0, 1}));
  // A letter that no label has leaves the count of commands at two.
  SendMessageW(row, WM_SYSKEYUP, 'X', 0);
  EXPECT_EQ(Recorded().commands.size(), 2u);
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);  // the mnemonic moved the focus to button 2
  // Button 2 is pressed already, but a radio row notifies on a repeated choice as well.
  EXPECT_EQ(Recorded().commands.size(), 3u);
}

TEST_F(ToolButtonRowTest, DisablingTheFocusedButton) {
  HWND row = Row(RowLayout(3, TBRS_FIXEDSIZE | TBRS_TOGGLE), 130);
  ClickAt(row, CentreX(2), 20);  // focus on button 2
  Recorded().commands.clear();
  // TBRM_ENABLE takes the new state in WPARAM and the button in LPARAM, the other way round from
  // TBRM_SETPRESSED.
  SendMessageW(row, TBRM_ENABLE, 0, 2);
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);
  // Button 2 keeps its pressed state while disabled, so the mask shows it next to button 0, which
  // the space bar has just pressed.
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{1, 0, 1})) << "the focus went to the first enabled button";
  SendMessageW(row, TBRM_ENABLE, 0, 0);
  SendMessageW(row, TBRM_ENABLE, 0, 1);
  Recorded().commands.clear();
  SendMessageW(row, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(Recorded().commands.empty()) << "no enabled button: no focus button";
  ClickAt(row, CentreX(1), 20);
  EXPECT_TRUE(Recorded().commands.empty());
  // Enabling the button again is enough for it to take clicks.
  SendMessageW(row, TBRM_ENABLE, 1, 1);
  ClickAt(row, CentreX(1), 20);
  EXPECT_EQ(Codes(), std::vector<WORD>{TBRN_CLICKED});
  SendMessageW(row, TBRM_ENABLE, 0, 7);  // out of range: ignored
  // An index beyond the last button reads as not pressed.
  EXPECT_EQ(SendMessageW(row, TBRM_ISPRESSED, 7, 0), 0);
}

TEST_F(ToolButtonRowTest, SetPressedAppliesTheRowRulesWithoutNotifying) {
  HWND row = Row(RowLayout(3, TBRS_FIXEDSIZE | TBRS_RADIO).State(0, TBB_ENABLED | TBB_PRESSED), 130);
  // WPARAM is the button and LPARAM the new state. Pressing 2 releases 0, as a click in a radio
  // row would.
  SendMessageW(row, TBRM_SETPRESSED, 2, 1);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 0, 1}));
  // Neither a repeated press nor an index past the end may disturb the choice, and setting by
  // message must not look like a click to the parent.
  SendMessageW(row, TBRM_SETPRESSED, 2, 1);  // already pressed
  SendMessageW(row, TBRM_SETPRESSED, 9, 1);
  EXPECT_EQ(Mask(row, 3), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), 2);
  EXPECT_TRUE(Recorded().commands.empty());
}

TEST_F(ToolButtonRowTest, EmptyRowUntilReset) {
  RowLayout layout(2, TBRS_FIXEDSIZE | TBRS_TOGGLE);
  // With this window style the record given at creation is left aside, so the row has no buttons
  // until TBRM_RESET hands it the same record. That is why the layout is a named variable here.
  HWND row = Row(layout, 90, 40, TBRS_STARTEMPTY);
  ClickAt(row, CentreX(0), 20);
  EXPECT_TRUE(Recorded().commands.empty());
  EXPECT_EQ(SendMessageW(row, TBRM_GETPRESSED, 0, 0), -1);
  SendMessageW(row, TBRM_RESET, 0, LPARAM(&layout.record));
  ClickAt(row, CentreX(0), 20);
  EXPECT_EQ(Codes(), std::vector<WORD>{TBRN_CLICKED});
  EXPECT_EQ(SendMessageW(row, TBRM_ISPRESSED, 0, 0), 1);
}

TEST_F(ToolButtonRowTest, NoDataBlockDestroysTheWindow) {
  qv::memory::FailAllocations(0, 1);
  // Without its data the row refuses to be created, so CreateWindowExW gives null. The failing is
  // switched off straight afterwards so that the rest of the test can allocate again.
  HWND row = Row(RowLayout(2, TBRS_FIXEDSIZE));
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(row, nullptr);
}

TEST_F(ToolButtonRowTest, PressedAndReleasedFramesInPixels) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  // A thick raised frame is black outside, then two white columns on the left and two grey ones on
  // the right: for button 0 that is 9, then 10 and 11, and 38 and 39. A sunk frame has grey on the
  // left and top only, and face colour where the raised one has its right and bottom edges.
  HWND row = Row(RowLayout(2, TBRS_FIXEDSIZE | TBRS_TOGGLE | TBRS_THICK).State(1, TBB_ENABLED | TBB_PRESSED), 90);
  // Button 0: rect {9, 4, 41, 36}; button 1: {49, 4, 81, 36}.
  struct Probe {
    int x, y;
    COLORREF colour;
  } released[] = {{9, 20, 0},     {10, 20, white}, {11, 20, white}, {39, 20, grey},
                  {38, 20, grey}, {20, 34, grey},  {20, 5, white},  {20, 20, face}},
    pressed[] = {{49, 20, 0}, {50, 20, grey}, {65, 5, grey}, {79, 20, face}, {65, 34, face}, {80, 20, 0}};
  for (const Probe& p : released) EXPECT_EQ(Pixel(row, p.x, p.y), p.colour) << "released " << p.x << "," << p.y;
  for (const Probe& p : pressed) EXPECT_EQ(Pixel(row, p.x, p.y), p.colour) << "pressed " << p.x << "," << p.y;
  // The edges must be redrawn at once: 50 turns from grey to white and 79 from face to grey.
  SendMessageW(row, TBRM_SETPRESSED, 1, 0);
  EXPECT_EQ(Pixel(row, 50, 20), white);
  EXPECT_EQ(Pixel(row, 79, 20), grey);
}

TEST_F(ToolButtonRowTest, PictureOfEachStyle) {
  HBITMAP image = Image(16, 15, RGB(0, 0, 255)), disabled = Image(16, 15, RGB(160, 160, 160));
  struct Line {
    WORD style;
    std::vector<const char16_t*> labels;
  } lines[] = {
      {TBRS_FIXEDSIZE | TBRS_RADIO, {u"&Left", u"&Centre", u"&Right"}},
      {TBRS_FIXEDSIZE | TBRS_TOGGLE | TBRS_THICK, {u"&Bold", u"&Italic", u""}},
      {TBRS_FILL | TBRS_PUSH | TBRS_FOCUSFRAME, {u"Prev", u"Next"}},
      {TBRS_FIXEDSIZE | TBRS_OPTIONALRADIO, {u"", u""}},
  };
  int y = 0;
  HWND focused = nullptr;
  std::vector<HWND> rows;
  for (const Line& line : lines) {
    // The size 70 x 34 matters only to the fixed rows; the TBRS_FILL row gets its rectangles from
    // the window size.
    RowLayout layout(int(line.labels.size()), line.style, 70, 34);
    for (size_t k = 0; k < line.labels.size(); ++k) {
      layout.Label(int(k), line.labels[k]);
      layout.record.buttons[k].image = image;
      layout.record.buttons[k].disabledImage = disabled;
      layout.record.buttons[k].imagePlacement = TBP_LEFT | TBP_VCENTER;
      layout.record.buttons[k].labelPlacement = TBP_RIGHT | TBP_VCENTER | TBP_NOWRAP;
    }
    // Applied after the labels and images, which it leaves alone. In the rows of two, the pressed
    // and the disabled button are the only ones.
    layout.State(0, TBB_ENABLED | TBB_PRESSED).State(int(line.labels.size()) - 1, 0);
    HWND row = CreateWindowExW(0, u"QV100ToolsButton", u"", WS_CHILD | WS_VISIBLE, 10, 10 + y, 260, 44, parent,
                               HMENU(INT_PTR(kRowId)), nullptr, &layout.record);
    if (line.style & TBRS_FOCUSFRAME) focused = row;
    rows.push_back(row);
    y += 50;
  }
  // The focus goes to the row with TBRS_FOCUSFRAME before the picture is written, so the picture
  // shows that row focused.
  SetFocus(focused);
  WritePng(parent, "tool_button_rows.png");

  // In each row the first button is pressed and the last disabled: the frame's inner edge is
  // white (raised) or grey (sunk), the pressed button's image and label move by 2, the disabled
  // one shows the disabled image and a grey label.
  const COLORREF blue = RGB(0, 0, 255), greyImage = RGB(160, 160, 160), grey = RGB(128, 128, 128);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Line& line = lines[i];
    SCOPED_TRACE(i);
    int count = int(line.labels.size()), last = count - 1;
    // The rows are created without a border, so 260 x 44 is also their client area and these
    // rectangles apply to the drawing as they are.
    ButtonGrid grid = LayoutToolButtons(260, 44, count, line.style, 70, 34);
    RECT images[4];
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(k);
      const RECT& r = grid.rects[k];
      bool pressed = k == 0, enabled = k != last;
      int middle = (r.top + r.bottom) / 2;
      EXPECT_EQ(Pixel(rows[i], r.left, middle), 0u) << "frame";
      EXPECT_EQ(Pixel(rows[i], r.left + 1, middle), pressed ? grey : RGB(255, 255, 255));
      // Leaves out the black outline, so that black found further in comes from a label.
      RECT inside{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
      images[k] = InkBox(rows[i], inside, enabled ? blue : greyImage);
      // The full 16 x 15 box shows that the image is neither cut off nor stretched, even where it
      // has moved.
      EXPECT_EQ(images[k].right - images[k].left, 16);
      EXPECT_EQ(images[k].bottom - images[k].top, 15);
      EXPECT_FALSE(Shows(rows[i], inside, enabled ? greyImage : blue)) << "the other image";
      if (!*line.labels[k]) continue;
      // The image stands left and the label right of it, so the search begins at the image's right
      // edge.
      RECT label{images[k].right, inside.top, inside.right, inside.bottom};
      EXPECT_TRUE(Shows(rows[i], label, enabled ? 0 : grey)) << "label";
      EXPECT_EQ(Shows(rows[i], label, 0), enabled) << "black only in an enabled label";
    }
    // Both positions are taken relative to their own button, so the remaining difference is the
    // shift of 2 right and 2 down in the pressed one.
    EXPECT_EQ(images[0].left - grid.rects[0].left, images[last].left - grid.rects[last].left + 2);
    EXPECT_EQ(images[0].top - grid.rects[0].top, images[last].top - grid.rects[last].top + 2);
  }
}

}  // namespace
}  // namespace richpane::control_test
