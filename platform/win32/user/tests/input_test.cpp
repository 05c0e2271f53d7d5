// Injected input, focus, capture, timers on the test clock, and the painting protocol.
#include "fixture.h"

namespace qv::user::testing {
namespace {

using Strings = std::vector<std::string>;

// Log-driven tests on a bare popup and one child. The child sits at (10, 10) in a popup at (100,
// 100), so it covers screen (110, 110) to (210, 160), and screen coordinates minus 110 give its
// client ones. Handlers set with On run beside the log that Lines() returns.
class InputTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    parent = Make("P", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
    child = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, parent, 5);
    // The messages of window creation are drained before the log is cleared; left queued, they
    // would show up in the first expectation of a test.
    Pump();
    Quiet({WM_NCHITTEST, WM_PAINT, WM_ERASEBKGND, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    Lines().clear();
  }
  HWND parent = nullptr, child = nullptr;
};

TEST_F(InputTest, ClickAndDragWithCaptureReachTheWindowUnderThePointer) {
  std::vector<LPARAM> at;
  On(child, WM_LBUTTONDOWN, [&](WPARAM, LPARAM l, bool&) {
    at.push_back(l);
    SetCapture(child);
    return LRESULT(0);
  });
  On(child, WM_MOUSEMOVE, [&](WPARAM, LPARAM l, bool&) {
    at.push_back(l);
    return LRESULT(0);
  });
  On(child, WM_LBUTTONUP, [&](WPARAM, LPARAM l, bool&) {
    at.push_back(l);
    ReleaseCapture();
    return LRESULT(0);
  });
  MouseDown(Button::Left, 115, 115);  // child client (5, 5)
  MouseMove(600, 90);                 // outside the child and the parent: capture keeps it
  // All three inputs are queued before the button handler has run and called SetCapture. The move
  // and the release still have to reach the child, so their target must be chosen as they are
  // taken from the queue, not when they are injected.
  MouseUp(Button::Left, 600, 90);
  Pump();
  // an unhandled WM_SETCURSOR goes on to the parent; the capture takes the rest without it
  EXPECT_EQ(Lines(),
            (Strings{"C:SETCURSOR", "P:SETCURSOR", "C:LBUTTONDOWN", "C:MOUSEMOVE", "C:LBUTTONUP", "C:CAPTURECHANGED"}));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], MAKELPARAM(5, 5));
  // The point keeps its sign: 90 - 110 is -20, so it is read with GET_Y_LPARAM. HIWORD would give
  // 65516.
  EXPECT_EQ(GET_X_LPARAM(at[1]), 600 - 110);
  EXPECT_EQ(GET_Y_LPARAM(at[1]), 90 - 110);
  EXPECT_EQ(GetCapture(), nullptr);
  // without capture the parent gets what is outside the child
  Lines().clear();
  // Screen (300, 300) is right of and below the child, which ends at (210, 160). WM_SETCURSOR
  // comes once before the press and once before the release.
  Click(Button::Left, 300, 300);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"P:SETCURSOR", "P:LBUTTONDOWN", "P:SETCURSOR", "P:LBUTTONUP"}));
}

// D covers screen (300, 110) to (350, 160) and has the class that takes double clicks; the child's
// class does not, so its two quick clicks stay two plain presses.
TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskAndOnlyInTime) {
  HWND dbl = Make("D", WS_CHILD | WS_VISIBLE, 200, 10, 50, 50, parent, 6, u"QvLoggingDbl");
  Quiet({WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONUP, WM_PAINT, WM_ERASEBKGND});
  // The clock stands still between clicks, so a slow machine cannot push a pair beyond the
  // double-click time.
  qv::clock::SetManual(1000000, 0);
  Lines().clear();
  Click(Button::Left, 120, 120);
  Click(Button::Left, 120, 120);
  Click(Button::Left, 310, 120);
  // One pixel off in both directions still counts as the same place, so this press becomes the
  // double click.
  Click(Button::Left, 311, 121);
  Click(Button::Left, 311, 121);  // a third click starts again
  // The third click could itself be the first half of a new pair. One millisecond more than the
  // limit makes the next press a plain one again.
  qv::clock::Advance(GetDoubleClickTime() + 1);
  Click(Button::Left, 311, 121);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"C:LBUTTONDOWN", "C:LBUTTONDOWN", "D:LBUTTONDOWN", "D:LBUTTONDBLCLK", "D:LBUTTONDOWN",
                              "D:LBUTTONDOWN"}));
  (void)dbl;
}

TEST_F(InputTest, SwappedButtonsMakeRightButtonMessagesFromTheLeftButton) {
  qv::settings::Override("SwapMouseButtons", "true");
  ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
  std::vector<UINT> got;
  On(child, WM_RBUTTONDOWN, [&](WPARAM keys, LPARAM, bool&) {
    got.push_back(WM_RBUTTONDOWN);
    EXPECT_EQ(keys & (MK_LBUTTON | MK_RBUTTON), WPARAM(MK_RBUTTON));
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);       // logical
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);  // physical
    return LRESULT(0);
  });
  // The press is pumped before the release is injected, because the handler reads
  // GetAsyncKeyState, which tells the state at the moment of the call. With both queued first, the
  // physical button could already be up.
  MouseDown(Button::Left, 115, 115);
  Pump();
  MouseUp(Button::Left, 115, 115);
  Pump();
  EXPECT_EQ(got, (std::vector<UINT>{WM_RBUTTONDOWN}));
  // A held key sets the top bit of the SHORT, which makes it negative; zero or more means the
  // logical right button is up again.
  EXPECT_GE(GetKeyState(VK_RBUTTON), 0);
}

TEST_F(InputTest, FocusChangesAndKeysGoToTheFocus) {
  HWND other = Make("O", WS_CHILD | WS_VISIBLE, 200, 10, 50, 50, parent, 6);
  Quiet({WM_NCHITTEST, WM_PAINT, WM_ERASEBKGND, WM_NCACTIVATE, WM_ACTIVATE});
  // Gives the focus a known start before the log is cleared, so that the SetFocus below has the
  // child to return and to notify.
  SetFocus(child);
  Lines().clear();
  std::vector<WPARAM> params;
  On(child, WM_KILLFOCUS, [&](WPARAM w, LPARAM, bool&) {
    params.push_back(w);
    return LRESULT(0);
  });
  On(other, WM_SETFOCUS, [&](WPARAM w, LPARAM, bool&) {
    params.push_back(w);
    return LRESULT(0);
  });
  EXPECT_EQ(SetFocus(other), child);
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(Lines(), (Strings{"C:KILLFOCUS", "O:SETFOCUS"}));
  // Each message names the other window: WM_KILLFOCUS carries the one that gains the focus,
  // WM_SETFOCUS the one that lost it.
  EXPECT_EQ(params, (std::vector<WPARAM>{WPARAM(other), WPARAM(child)}));

  std::vector<WPARAM> chars;
  On(other, WM_CHAR, [&](WPARAM w, LPARAM, bool&) {
    chars.push_back(w);
    return LRESULT(0);
  });
  // Shift is down for the first letter and up for the second, so the same kind of key press gives
  // 'A' and then 'b'. Type delivers its character as WM_CHAR without any key for it being named
  // here.
  KeyDown(VK_SHIFT);
  KeyPress('A');
  KeyUp(VK_SHIFT);
  KeyPress('B');
  Type(u"\u00e9");
  Pump();
  EXPECT_EQ(chars, (std::vector<WPARAM>{u'A', u'b', 0xE9}));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // No Pump follows: SetKeyDown has to change the logical and the physical state at once.
  SetKeyDown(VK_CONTROL, true);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  SetKeyDown(VK_CONTROL, false);

  // the focus leaves a destroyed window for its parent
  Lines().clear();
  DestroyWindow(other);
  EXPECT_EQ(GetFocus(), parent);
}

TEST_F(InputTest, MouseActivateOnAnInactiveWindowCanEatTheClick) {
  // A new visible popup takes the activation, which leaves the parent inactive. Without that the
  // click below would ask no WM_MOUSEACTIVATE.
  HWND second = Make("S", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100);
  Pump();
  ASSERT_EQ(GetActiveWindow(), second);
  Lines().clear();
  // Setting handled makes this return value the answer. MA_ACTIVATEANDEAT activates the parent but
  // drops the press, so the log has no LBUTTONDOWN while the release still arrives.
  On(child, WM_MOUSEACTIVATE, [](WPARAM, LPARAM, bool& handled) {
    handled = true;
    return LRESULT(MA_ACTIVATEANDEAT);
  });
  Click(Button::Left, 115, 115);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"C:MOUSEACTIVATE", "C:SETCURSOR", "P:SETCURSOR", "C:LBUTTONUP"}));
  EXPECT_EQ(GetActiveWindow(), parent);
}

TEST_F(InputTest, MouseActivateCanTakeTheQueuedDoubleClickAndReplayTheClick) {
  HWND dbl = Make("D", WS_CHILD | WS_VISIBLE, 200, 10, 50, 50, parent, 6, u"QvLoggingDbl");
  HWND second = Make("S", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100);
  Pump();
  ASSERT_EQ(GetActiveWindow(), second);
  Quiet({WM_NCHITTEST, WM_SETCURSOR, WM_PAINT, WM_ERASEBKGND, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS,
         WM_LBUTTONUP});
  Lines().clear();
  // Runs while the first press is being taken from the queue, with the second click already
  // waiting. The loop must find that second press as WM_LBUTTONDBLCLK although the first is not
  // yet delivered. The answer then eats the original press, so the single LBUTTONDOWN in the log
  // is the one posted here.
  On(dbl, WM_MOUSEACTIVATE, [dbl](WPARAM, LPARAM, bool& handled) {
    handled = true;
    MSG m;
    while (PeekMessageW(&m, dbl, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE)) {
    }
    PostMessageW(dbl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    return LRESULT(MA_ACTIVATEANDEAT);
  });
  Click(Button::Left, 311, 121);
  Click(Button::Left, 311, 121);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"D:MOUSEACTIVATE", "D:LBUTTONDOWN"}));
  EXPECT_EQ(GetActiveWindow(), parent);
}

TEST_F(InputTest, TimersFollowTheTestClock) {
  qv::clock::SetManual(5000, 0);
  Quiet({WM_PAINT, WM_ERASEBKGND, WM_NCHITTEST});
  Pump();
  Lines().clear();
  EXPECT_EQ(SetTimer(child, 7, 100, nullptr), UINT_PTR(7));
  MSG m;
  // The clock still reads 5000 and the timer is due at 5100, so nothing may be pending.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  qv::clock::Advance(350);  // overdue several times: still one WM_TIMER
  Pump();
  EXPECT_EQ(Lines(), (Strings{"C:TIMER"}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));

  // Static, because a lambda has to be free of captures to convert to a timer procedure. The
  // separate reset keeps a repeated run of the test in the same process from starting at 1.
  static int calls = 0;
  calls = 0;
  // Without a window the id passed in is ignored and a new one is returned, which KillTimer needs
  // later.
  UINT_PTR id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));  // waits: the clock moves on to the thread timer
  EXPECT_EQ(m.hwnd, nullptr);
  // The message has no window, so dispatching it calls the timer procedure directly.
  DispatchMessageW(&m);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetTickCount(), DWORD(5000 + 350 + 50));
  // a forged WM_TIMER cannot call an address that is no timer's procedure
  MSG forged{nullptr, WM_TIMER, 99, LPARAM(&PostQuitMessage), 0, {}, 0};
  DispatchMessageW(&forged);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(child, 7));
  EXPECT_FALSE(KillTimer(child, 7));
}

TEST_F(InputTest, UpdateRegionsMergeAndPaintArrivesOnce) {
  // Replaces the fixture's list, which silenced WM_PAINT and WM_ERASEBKGND; this test has to see
  // both in the log.
  Quiet({WM_NCHITTEST});
  std::vector<RECT> painted;
  On(child, WM_PAINT, [&](WPARAM, LPARAM, bool& handled) {
    handled = true;
    PAINTSTRUCT ps;
    // BeginPaint empties the update region and sends WM_ERASEBKGND if an erase is due, which is
    // why the log shows PAINT before ERASEBKGND. Without it the region would stay and WM_PAINT
    // would come again.
    BeginPaint(child, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(child, &ps);
    return LRESULT(0);
  });
  Pump();
  Lines().clear();
  painted.clear();
  RECT a{0, 0, 10, 10}, b{20, 5, 30, 40};
  InvalidateRect(child, &a, FALSE);
  // One TRUE is enough to ask for an erase of the merged region. The bounding box of both
  // rectangles is (0, 0) to (30, 40).
  InvalidateRect(child, &b, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(child, &u, FALSE));
  EXPECT_EQ(u.right, 30);
  EXPECT_EQ(u.bottom, 40);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"C:PAINT", "C:ERASEBKGND"}));
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 0);
  EXPECT_EQ(painted[0].right, 30);
  EXPECT_FALSE(GetUpdateRect(child, &u, FALSE));

  // validated parts need no paint; with redraw off nothing is collected
  InvalidateRect(child, nullptr, FALSE);
  ValidateRect(child, nullptr);
  SendMessageW(child, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(child, nullptr, TRUE);
  // Turning redraw on again does not bring back what was invalidated while it was off.
  SendMessageW(child, WM_SETREDRAW, TRUE, 0);
  Lines().clear();
  Pump();
  EXPECT_TRUE(Lines().empty());
  // UpdateWindow paints at once
  InvalidateRect(child, &a, FALSE);
  // Sent directly, with no Pump. The log has no ERASEBKGND because this rectangle was invalidated
  // with FALSE and the earlier TRUE was dropped while redraw was off.
  UpdateWindow(child);
  EXPECT_EQ(Lines(), (Strings{"C:PAINT"}));
}

TEST_F(InputTest, ScrollWindowMovesTheUpdateRegionAndExposesTheRest) {
  // Paints the new window first; otherwise its whole client area would still be in the update
  // region and the bottom edge of 30 could not be seen.
  Pump();
  RECT a{0, 0, 100, 10};
  InvalidateRect(child, &a, FALSE);
  RECT exposed;
  EXPECT_EQ(ScrollWindowEx(child, 0, 20, nullptr, nullptr, nullptr, &exposed, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(exposed.top, 0);
  EXPECT_EQ(exposed.bottom, 20);
  RECT u;
  GetUpdateRect(child, &u, FALSE);
  EXPECT_EQ(u.bottom, 30);  // the old region moved down by 20, joined to the exposed strip
}

TEST_F(InputTest, ScrollBarClicksAndThumbDrags) {
  HWND s = Make("S", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 150, 100, 100, 117, parent, 9);
  SetScrollRange(s, SB_VERT, 0, 100, FALSE);
  Pump();
  std::vector<std::pair<int, int>> got;
  On(s, WM_VSCROLL, [&](WPARAM w, LPARAM, bool&) {
    got.emplace_back(LOWORD(w), HIWORD(w));
    return LRESULT(0);
  });
  RECT wr;
  GetWindowRect(s, &wr);
  // Five pixels in from the right edge lies inside the bar, which is 17 wide.
  int x = wr.right - 5;
  Click(Button::Left, x, wr.bottom - 3);  // the down arrow
  Pump();
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  got.clear();
  MouseDown(Button::Left, x, wr.top + 17 + 3);  // the thumb at position 0
  // The window is 117 high. Two arrows of 17 leave a track of 83, and a thumb of 17 leaves 66 to
  // travel. Moving 33 of these over a range of 100 gives position 50. The handler never sets the
  // position, so the thumb was still at 0 after the arrow click.
  MouseMove(x, wr.top + 17 + 3 + 33);           // half of the 66 pixels the thumb can travel
  MouseUp(Button::Left, x, wr.top + 17 + 3 + 33);
  Pump();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair<int, int>{SB_THUMBTRACK, 50}));
  EXPECT_EQ(got[1], (std::pair<int, int>{SB_THUMBPOSITION, 50}));
  EXPECT_EQ(got[2].first, SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
  // an empty range takes the bar away
  SetScrollRange(s, SB_VERT, 0, 0, FALSE);
  EXPECT_FALSE(GetWindowLongW(s, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(InputTest, CaretCountsShowsAndHides) {
  EXPECT_TRUE(CreateCaret(child, nullptr, 2, 14));
  EXPECT_EQ(Caret().hideCount, 1);
  EXPECT_TRUE(ShowCaret(child));
  EXPECT_TRUE(HideCaret(child));
  // A null window stands for whichever window owns the caret. The count goes 1 at creation, 0
  // after ShowCaret, then 1 and 2, since hides add up.
  EXPECT_TRUE(HideCaret(nullptr));
  EXPECT_EQ(Caret().hideCount, 2);
  SetCaretPos(5, 6);
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 5);
  // The child owns the caret, so another window cannot show it.
  EXPECT_FALSE(ShowCaret(parent));
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
}

TEST_F(InputTest, AShownCaretIsAnInvertedRectangleInItsOwnersPixels) {
  HDC dc = GetDC(child);
  RECT all{0, 0, 100, 50};
  // White ground makes the inverted caret plain black and shows at once whether erasing restored
  // the pixels.
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  auto at = [&](int x, int y) { return GetPixel(dc, x, y); };
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  CreateCaret(child, nullptr, 2, 10);
  SetCaretPos(20, 5);
  EXPECT_EQ(at(20, 5), white);  // created hidden
  ShowCaret(child);
  EXPECT_EQ(at(20, 5), black);
  // The last pixel inside: 2 by 10 at (20, 5) covers x 20 to 21 and y 5 to 14. The next two checks
  // lie just outside.
  EXPECT_EQ(at(21, 14), black);
  EXPECT_EQ(at(22, 5), white);
  EXPECT_EQ(at(20, 15), white);
  SetCaretPos(40, 8);  // moves: the old place comes back
  EXPECT_EQ(at(20, 5), white);
  EXPECT_EQ(at(40, 8), black);
  HideCaret(child);
  EXPECT_EQ(at(40, 8), white);
  ShowCaret(child);
  SetViewportOrgEx(dc, 30, 30, nullptr);  // the caret stays in client pixels under any mapping
  DestroyCaret();
  // Put back before reading, because GetPixel goes through the same mapping.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(at(40, 8), white);
  CreateCaret(child, HBITMAP(1), 2, 10);  // the grey caret
  ShowCaret(child);
  // No SetCaretPos was called for this caret, so it is looked for at (0, 0) and not at the old
  // (40, 8).
  COLORREF grey = at(0, 0);
  EXPECT_NE(grey, white);
  EXPECT_NE(grey, black);
  DestroyCaret();
  EXPECT_EQ(at(0, 0), white);
  ReleaseDC(child, dc);
}

}  // namespace
}  // namespace qv::user::testing

// A window with its own DC keeps that DC's mapping; scrolling the window still moves client pixels.
TEST(ScrollWindow, AnOwnDcWithAMovedOriginScrollsInClientPixels) {
  WNDCLASSW wc{};
  // Keeps the DC's attributes from one GetDC to the next, so the origin set below is still in
  // force when the window scrolls.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"OwnDcScroll";
  RegisterClassW(&wc);
  HWND w =
      CreateWindowExW(0, u"OwnDcScroll", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(w);
  SetViewportOrgEx(dc, 5, 7, nullptr);
  SetPixel(dc, -2, -4, 0);  // client (3, 3)
  ReleaseDC(w, dc);
  RECT exposed{};
  // Flags of 0 neither invalidate nor erase the uncovered strip, but its rectangle is still
  // reported: 4 rows at the top.
  ScrollWindowEx(w, 0, 4, nullptr, nullptr, nullptr, &exposed, 0);
  dc = GetDC(w);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 5);                        // the window's mapping is kept
  EXPECT_EQ(GetPixel(dc, -2, 0), RGB(0, 0, 0));  // client (3, 7)
  ReleaseDC(w, dc);
  EXPECT_EQ(exposed.top, 0);
  EXPECT_EQ(exposed.bottom, 4);
  DestroyWindow(w);
  // The window has to be gone first, since a class with a live window cannot be unregistered.
  UnregisterClassW(u"OwnDcScroll", nullptr);
}
