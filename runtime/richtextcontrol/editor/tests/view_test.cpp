// The caret, the status window's texts and the view origin, as the engine messages drive them.
#include "editor_fixture.h"

#include "cells.h"
#include "layout/downward.h"
#include "layout/view.h"

#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// A visible editor of 200 by 100 pixels with a status window below it under the same parent. The
// status window has four panes, each 90 pixels wide and starting 100 apart. They are not attached
// to the editor here; a test does that with IWM_SETSTATUSWINDOW, after which the engine draws into
// them instead of notifying the parent.
class View : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // A child window is visible only while its ancestors are, and Drawn reads pixels that exist
    // only in a visible window.
    ShowWindow(grandparent, SW_SHOW);
    editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent,
                             HMENU(INT_PTR(3232)), nullptr, nullptr);
    status = CreateWindowExW(0, u"EditorParent", u"", WS_CHILD | WS_VISIBLE, 0, 120, 400, 20, parent, nullptr, nullptr,
                             nullptr);
    font = HFONT(GetStockObject(SYSTEM_FONT));
    for (int i = 0; i < 4; ++i) layout.panes[i] = StatusPane{RECT{i * 100, 0, i * 100 + 90, 20}, 0, font};
    // Qualified, because plain View names this class here.
    EditorFixture::View v(editor);
    state = &v.s();
    // Drops what creating the windows reported, so a test sees just the notifications it causes.
    Recorded().notes.clear();
  }
  void TearDown() override {
    DestroyWindow(editor);
    EditorFixture::TearDown();
  }
  // Whether the pane shows anything but the status window's white background.
  bool Drawn(int pane) {
    HDC dc = GetDC(status);
    bool drawn = false;
    const RECT& r = layout.panes[pane].rect;
    for (int y = r.top; y < r.bottom && !drawn; ++y)
      for (int x = r.left; x < r.right && !drawn; ++x) drawn = GetPixel(dc, x, y) != RGB(255, 255, 255);
    ReleaseDC(status, dc);
    return drawn;
  }
  HWND editor = nullptr, status = nullptr;
  HFONT font = nullptr;
  StatusPaneLayout layout{};
  EditState* state = nullptr;
};

TEST_F(View, TheFocusedEditorShowsACaretOfItsSizeAtTheCaret) {
  state->caretX = 30;
  state->caretY = 15;
  SetFocus(editor);
  qv::user::CaretState caret = qv::user::Caret();
  EXPECT_EQ(caret.owner, editor);
  EXPECT_EQ(caret.size.cx, 2);
  EXPECT_EQ(caret.size.cy, 15);
  EXPECT_EQ(caret.pos.x, 29);  // one pixel left in text
  EXPECT_EQ(caret.pos.y, 15);
  EXPECT_EQ(caret.hideCount, 0);
  // Losing the focus destroys the caret, not merely hides it: no window owns one afterwards.
  SetFocus(parent);
  EXPECT_EQ(qv::user::Caret().owner, nullptr);
}

TEST_F(View, TheStatusWindowShowsPageLineAndColumnInItsVisiblePanes) {
  layout.panes[2].hidden = 1;  // the line
  state->caretColumn = 7;
  state->caretPage = 2;
  SendMessageW(editor, IWM_SETSTATUSWINDOW, WPARAM(status), LPARAM(&layout));
  EXPECT_TRUE(Recorded().notes.empty());  // nothing goes to the parent
  // Pane 0 is for progress texts and stays blank; panes 1 to 3 take the page, line and column,
  // with the line hidden here.
  EXPECT_FALSE(Drawn(0));
  EXPECT_TRUE(Drawn(1));
  EXPECT_FALSE(Drawn(2));
  EXPECT_TRUE(Drawn(3));
}

TEST_F(View, WithoutAStatusWindowTheParentIsTold) {
  for (LPARAM notALayout : {LPARAM(0), LPARAM(font)}) {  // no layout, or the pane font itself
    Recorded().notes.clear();
    // The first pass sends neither window nor layout, the second a real window with a font handle
    // where the layout belongs. Both must fall back to notifying the parent, and the second must
    // not read the handle as a layout.
    SendMessageW(editor, IWM_SETSTATUSWINDOW, WPARAM(notALayout ? status : nullptr), notALayout);
    EXPECT_EQ(Codes(), std::vector<WORD>{IWN_CARETPOSITION});
    EXPECT_TRUE(state->modeFlags & kModeSelectionChanged);
  }
  EXPECT_FALSE(Drawn(1));
}

TEST_F(View, ProgressGoesToThePaneOrToTheParent) {
  ProgressRecord progress{};
  ShowProgressText(editor, state, &progress, IDS_PROGRESS_LOAD);
  EXPECT_EQ(std::u16string(state->notification.statusText), u"Load: 0%");
  ShowProgressPercent(editor, state, &progress, 50);
  EXPECT_EQ(std::u16string(state->notification.statusText), u"Load: 50%");
  // Clearing sends a notification as well, with an empty text, which makes the third one below.
  ClearProgressText(editor, state, &progress);
  EXPECT_EQ(state->notification.textLength, 0);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_STATUSTEXT, IWN_STATUSTEXT, IWN_STATUSTEXT}));

  SendMessageW(editor, IWM_SETSTATUSWINDOW, WPARAM(status), LPARAM(&layout));
  Recorded().notes.clear();
  ProgressRecord shown{};
  // The engine works on the test's own layout, not on a copy: it moves the pane's left edge behind
  // the label, and ClearProgressText puts it back to 0.
  ShowProgressText(editor, state, &shown, IDS_PROGRESS_SAVE);
  EXPECT_EQ(layout.panes[0].rect.left, shown.afterLabel);  // later percentages repaint after the label
  EXPECT_GT(shown.afterLabel, 0);
  ShowProgressPercent(editor, state, &shown, 7);
  // Drawn starts at the moved left edge, so it is the percentage that is found here, not the
  // label. After the clearing it looks at the full pane again, label included.
  EXPECT_TRUE(Drawn(0));
  ClearProgressText(editor, state, &shown);
  EXPECT_EQ(layout.panes[0].rect.left, 0);
  EXPECT_FALSE(Drawn(0));
  EXPECT_TRUE(Recorded().notes.empty());
}

TEST_F(View, AProgressWithItsPaneHiddenDrawsNothingAndKeepsThePane) {
  layout.panes[0].hidden = 1;
  SendMessageW(editor, IWM_SETSTATUSWINDOW, WPARAM(status), LPARAM(&layout));
  ProgressRecord progress{};
  ShowProgressText(editor, state, &progress, IDS_PROGRESS_FORMAT);
  ShowProgressPercent(editor, state, &progress, 30);
  ClearProgressText(editor, state, &progress);
  EXPECT_EQ(layout.panes[0].rect.left, 0);
  // A hidden pane gets no device context, so there is none to release.
  EXPECT_EQ(progress.dc, nullptr);
}

TEST_F(View, TheOriginMovesTheViewportAndShrinksTheView) {
  // The view is what remains of the 200 by 100 window beyond the origin: 200 - 10 = 190 and 100 -
  // 20 = 80.
  SendMessageW(editor, IWM_SETORIGIN, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(state->viewRect.right, 190);
  EXPECT_EQ(state->viewRect.bottom, 80);
  HDC dc = GetDC(editor);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  ReleaseDC(editor, dc);
  EXPECT_EQ(origin.x, 10);
  EXPECT_EQ(origin.y, 20);
  // The halves are read as signed 16-bit values, so -5 widens the view to 205, while 100 - 300
  // would be negative and becomes 0.
  SendMessageW(editor, IWM_SETORIGIN, 0, MAKELPARAM(-5, 300));
  EXPECT_EQ(state->viewRect.right, 205);
  EXPECT_EQ(state->viewRect.bottom, 0);     // never below 0
  state->stateFlags |= kStateFieldEditing;  // refused by the editing gate
  SendMessageW(editor, IWM_SETORIGIN, 0, MAKELPARAM(0, 0));
  // An accepted origin of 0 would have brought the width back to 200.
  EXPECT_EQ(state->viewRect.right, 205);
  state->stateFlags &= ~kStateFieldEditing;
}

}  // namespace

namespace {

using ScrollBars = EditorFixture;

struct BarCase {
  DWORD line, lines;
  LRESULT shown;  // the host bar's position as the parent answers it
  bool setExpected;
  DWORD position;
};

TEST_F(ScrollBars, AHostOwnedBarIsToldOnlyAChangedPosition) {
  HWND editor = Editor();
  // The position is the caret line as a percentage of the last line's index: 50 of 100 gives 50,
  // and 100 of 100 gives 100. A document of one line has a last index of 0 and must give 0 without
  // dividing by it. The third case already shows 50, so nothing is to be set.
  for (BarCase c : {BarCase{50, 101, 0, true, 50}, BarCase{100, 101, 0, true, 100}, BarCase{50, 101, 50, false, 50},
                    BarCase{0, 1, 7, true, 0}}) {
    {
      EditorFixture::View v(editor);
      v.s().caretLine = c.line;
      v.s().lineCount = c.lines;
    }
    Recorded().notes.clear();
    Recorded().answers[IWN_QUERYVSCROLLPOS] = c.shown;
    SendMessageW(editor, IWM_SETVERTSCROLLOWNER, WPARAM(parent), 0);
    // The order matters: the range goes out first, then the parent is asked for its position, and
    // a new one follows only if the two differ.
    std::vector<WORD> expected{IWN_VSCROLLRANGE, IWN_QUERYVSCROLLPOS};
    if (c.setExpected) expected.push_back(IWN_SETVSCROLLPOS);
    EXPECT_EQ(Codes(), expected) << c.line;
    EditorFixture::View v(editor);
    if (c.setExpected) {
      EXPECT_EQ(v.s().notification.verticalPosition, c.position) << c.line;
    }
    // The range is 100 whatever the number of lines, as positions are percentages.
    EXPECT_EQ(v.s().notification.verticalRange, 100);
  }
  DestroyWindow(editor);
}

TEST_F(ScrollBars, TheWindowsOwnBarsFollowTheCaretAndTheOrigin) {
  HWND editor = Editor(WS_VSCROLL | WS_HSCROLL);
  {
    EditorFixture::View v(editor);
    v.s().caretLine = 3;
    v.s().lineCount = 7;
    v.s().horizontalOrigin = 40;
  }
  Recorded().notes.clear();
  SendMessageW(editor, 1252, 0, 0);
  SendMessageW(editor, 1251, 0, 0);
  EXPECT_EQ(GetScrollPos(editor, SB_VERT), 50);
  EXPECT_EQ(GetScrollPos(editor, SB_HORZ), 40);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_VSCROLLRANGE, IWN_HSCROLLRANGE}));  // no position queries
  DestroyWindow(editor);
}

}  // namespace

namespace {

using CharsAtCaret = EditorFixture;

TEST_F(CharsAtCaret, TheCharactersLeftAndRightOfTheCaret) {
  HWND editor = Editor();
  EditorFixture::View v(editor);
  EditState& s = v.s();
  // The new document's one line: the end mark (164) and the paragraph end after it.
  struct Case {
    WORD column;
    LRESULT chars;
  };
  // The character left of the caret is in the low byte and the right one in the high byte, with 0
  // where there is none. At column 1 the end mark is on the left and the paragraph end, 13, on the
  // right; column 3 is beyond both.
  for (Case c : {Case{0, 164 << 8}, Case{1, 13 << 8 | 164}, Case{2, 13}, Case{3, 0}}) {
    s.caretColumn = c.column;
    EXPECT_EQ(SendMessageW(editor, IWM_GETCHARSATCARET, 0, 0), c.chars) << c.column;
  }
  Document* d = &v.data->document;
  LineRecord line = ReadLine(d, s.heap, kLastLine);
  WORD flags = line.flags;
  line.flags = WORD(flags | kLineEndMask);  // a line break instead of the paragraph end
  WriteLine(d, s.heap, kLastLine, line);
  ReleaseLockCaches(d, s.heap);
  s.caretColumn = 1;
  // The right neighbour now reads as 10 instead of 13; the end mark on the left stays.
  EXPECT_EQ(SendMessageW(editor, 1095, 0, 0), 10 << 8 | 164);
  line.flags = flags;
  WriteLine(d, s.heap, kLastLine, line);
  ReleaseLockCaches(d, s.heap);
  s.caretColumn = 0;
  DestroyWindow(editor);
}

}  // namespace

namespace {

using Cursors = View;

TEST_F(Cursors, TheSizingHandleUnderTheMouseChoosesTheLibrarysPointer) {
  ShowWindow(editor, SW_SHOW);
  POINT inside{50, 40};  // over the text: the message position the pointer is chosen for
  ClientToScreen(editor, &inside);
  qv::user::MouseMove(inside.x, inside.y);
  // Taking the move from the queue is what sets the message position to the point in the editor.
  for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&m);
  LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  struct Case {
    SHORT handle;
    WORD resource;
  };
  for (Case c : {Case{1, 12}, Case{4, 11}, Case{5, 13}, Case{8, 14}, Case{9, 15}}) {
    state->transientFlags |= kTransientPictureSizing;
    state->sizingHandle = c.handle;
    EXPECT_EQ(SendMessageW(editor, WM_SETCURSOR, WPARAM(editor), client), 0);
    // Loading a cursor resource again yields the handle it already has, so the handles can be
    // compared directly.
    HCURSOR expected = LoadCursorW(LibraryInstance(), MAKEINTRESOURCEW(c.resource));
    // A missing resource would give null, which could equal an unset cursor and pass unnoticed.
    ASSERT_NE(expected, nullptr) << c.resource;
    EXPECT_EQ(GetCursor(), expected) << c.handle;
  }
  state->transientFlags &= ~kTransientPictureSizing;
  state->sizingHandle = 0;
  SendMessageW(editor, WM_SETCURSOR, WPARAM(editor), client);
  EXPECT_EQ(GetCursor(), state->pointerCursor);  // the text pointer, the arrow made for it
  // Rules out that the comparison above matched two null cursors.
  EXPECT_NE(state->pointerCursor, nullptr);
  // Starts from no cursor, so that any pointer set by the next message would show.
  SetCursor(nullptr);
  SendMessageW(editor, WM_SETCURSOR, WPARAM(parent), client);  // another window's: not this one's to set
  EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace
