// The standard controls in a dialog, driven by injected keys and clicks: edit typing, selection,
// limits and styles; list selection and notifications; combo boxes dropped, chosen from and
// typed into; owner drawing through the parent.
#include "dialog_fixture.h"

#include "win32/memory.h"
#include "win32/strings.h"

#include <algorithm>

namespace qv::user::testing {
namespace {

using qv::dialogs::Template;
using Commands_ = std::vector<std::pair<int, int>>;

// Tab reaches controls that have WS_TABSTOP, so the tests that move the focus with VK_TAB depend
// on it.
constexpr DWORD V = WS_VISIBLE | WS_TABSTOP;

// Builds the dialog most tests share: 200 is the single-line edit, 201 the multi-line one, 202 the
// list, 203 the combo without an edit and 204 the one with an edit. The order of the items is the
// tab order, so reordering them changes which control starts with the focus and where Tab goes.
// listStyle replaces its default instead of adding to it: Controls(0, LBS_MULTIPLESEL) gives a
// list that is not sorted.
Template Controls(DWORD editStyle = 0, DWORD listStyle = LBS_SORT) {
  // Positions and sizes are dialog units, scaled by the font, so tests that need pixels ask the
  // control for its client rectangle.
  Template t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE, 20, 20, 200, 140, u"Controls", 8, u"Tahoma");
  t.Item(u"Edit", u"", 200, V | WS_BORDER | ES_AUTOHSCROLL | editStyle, 5, 5, 100, 12)
      .Item(u"Edit", u"", 201, V | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 5, 20, 100, 40)
      .Item(u"ListBox", u"", 202, V | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | listStyle, 110, 5, 80, 50)
      .Item(u"ComboBox", u"", 203, V | WS_VSCROLL | CBS_DROPDOWNLIST, 110, 60, 80, 60)
      .Item(u"ComboBox", u"", 204, V | CBS_DROPDOWN | CBS_AUTOHSCROLL, 5, 65, 100, 60)
      .Item(u"Button", u"OK", IDOK, V | BS_DEFPUSHBUTTON, 100, 120, 40, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, V, 150, 120, 40, 14);
  return t;
}

class ControlsTest : public DialogTest {
 protected:
  // EM_GETSEL fills both ends through the pointers. The second is exclusive, so {9, 11} covers two
  // characters, and equal ends mean a bare caret.
  std::pair<DWORD, DWORD> Sel(int id) {
    DWORD a = 0, b = 0;
    SendDlgItemMessageW(dialog, id, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    return {a, b};
  }
  // Counts over the whole log since the last Commands().clear(), or since SetUp if the test never
  // clears it.
  int CountOf(int id, int code) { return int(std::count(Commands().begin(), Commands().end(), std::pair{id, code})); }
  // LB_ADDSTRING and CB_ADDSTRING both take the text in lParam, so one helper serves lists and
  // combo boxes.
  void Add(int id, UINT message, std::initializer_list<const char16_t*> texts) {
    for (auto* t : texts) SendDlgItemMessageW(dialog, id, message, 0, LPARAM(t));
  }
  // Clicks at a client point of a window.
  void ClickAt(HWND hwnd, int x, int y) {
    // Click works in screen coordinates, while the tests reckon in client ones, as LB_GETITEMRECT
    // returns them.
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    Click(Button::Left, p.x, p.y);
    DialogPump();
  }
};

TEST_F(ControlsTest, EditTypingSelectionAndNotifications) {
  ASSERT_TRUE(Open(Controls()));
  // RecordingDialogProc answers WM_INITDIALOG with TRUE, which leaves the dialog to focus its
  // first tab stop.
  EXPECT_EQ(GetFocus(), Item(200));
  Typed(u"hello world");
  EXPECT_EQ(Text(200), u"hello world");
  // One notification for each of the 11 characters, the space included.
  EXPECT_EQ(CountOf(200, EN_CHANGE), 11);
  EXPECT_EQ(CountOf(200, EN_UPDATE), 11);
  // shift+left twice selects "ld"; typing replaces it
  KeyDown(VK_SHIFT);
  // Both arrows are queued while shift is down and pumped after it is up, so the selection grows
  // only if the edit sees the shift state that belongs to each message. The anchor stays at 11 and
  // the caret moves to 9.
  KeyPress(VK_LEFT);
  KeyPress(VK_LEFT);
  KeyUp(VK_SHIFT);
  DialogPump();
  EXPECT_EQ(Sel(200), (std::pair<DWORD, DWORD>{9, 11}));
  Typed(u"LD");
  EXPECT_EQ(Text(200), u"hello worLD");
  Press(VK_HOME);
  Press(VK_DELETE);
  Press(VK_END);
  Press(VK_BACK);
  // Home and Delete took the "h", End and Backspace the final "D".
  EXPECT_EQ(Text(200), u"ello worL");
  // EM_SETSEL, EM_REPLACESEL and one undo
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 0, 4);
  // TRUE in wParam makes the replacement undoable, which the two undo checks below need. It
  // replaces the range 0 to 4, "ello".
  SendDlgItemMessageW(dialog, 200, EM_REPLACESEL, TRUE, LPARAM(u"Jello"));
  EXPECT_EQ(Text(200), u"Jello worL");
  EXPECT_TRUE(SendDlgItemMessageW(dialog, 200, EM_CANUNDO, 0, 0));
  SendDlgItemMessageW(dialog, 200, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(200), u"ello worL");
  // The typing set the flag, and the undo does not clear it.
  EXPECT_TRUE(SendDlgItemMessageW(dialog, 200, EM_GETMODIFY, 0, 0));
  // WM_SETTEXT resets the modify flag and still notifies
  Commands().clear();
  SetDlgItemTextW(dialog, 200, u"abc");
  EXPECT_FALSE(SendDlgItemMessageW(dialog, 200, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(CountOf(200, EN_CHANGE), 1);
  // tabbing in selects everything; leaving notifies EN_KILLFOCUS
  Press(VK_TAB);
  // The log was last cleared before SetDlgItemTextW, and the focus has left the edit once since
  // then.
  EXPECT_EQ(CountOf(200, EN_KILLFOCUS), 1);
  // The focus is in the multi-line edit here, so this also shows that it gives up shift+Tab.
  PressShifted(VK_TAB);
  // The text is "abc", so everything is 0 to 3.
  EXPECT_EQ(Sel(200), (std::pair<DWORD, DWORD>{0, 3}));
  EXPECT_EQ(qv::user::Caret().owner, Item(200));
}

TEST_F(ControlsTest, EditLimitsAndStyles) {
  // One row per edit style: what is typed, what remains of it, and how often the edit beeps.
  struct Case {
    DWORD style;
    std::u16string typed, expected;
    // One beep per refused character: "a" and "b" in "12ab3" make 2, all of "abc" in a read-only
    // edit makes 3. Changing the case of a letter is no refusal.
    unsigned beeps;
  } cases[] = {
      {ES_NUMBER, u"12ab3", u"123", 2},
      {ES_LOWERCASE, u"MiXeD", u"mixed", 0},
      {ES_UPPERCASE, u"MiXeD", u"MIXED", 0},
      {ES_READONLY, u"abc", u"", 3},
  };
  for (const Case& c : cases) {
    // The style goes in at creation, so each case needs a dialog of its own.
    Open(Controls(c.style));
    // The count runs on across the cases, so it is reset after opening and just before the typing
    // it measures.
    qv::msgbox::ResetBeeps();
    SetFocus(Item(200));
    Typed(c.typed);
    EXPECT_EQ(Text(200), c.expected) << c.style;
    EXPECT_EQ(qv::msgbox::BeepCount(), c.beeps) << c.style;
    // Open overwrites the dialog member and TearDown destroys just the window it holds last, so
    // each case has to destroy its own.
    DestroyWindow(dialog);
  }
  Open(Controls());
  SendDlgItemMessageW(dialog, 200, EM_LIMITTEXT, 8, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 200, EM_GETLIMITTEXT, 0, 0), 8);
  Commands().clear();
  // Nine characters against a limit of 8: the "1" is refused and gives the single EN_MAXTEXT.
  Typed(u"informix1");
  EXPECT_EQ(Text(200), u"informix");
  EXPECT_EQ(CountOf(200, EN_MAXTEXT), 1);
  // a paste is cut to the limit too
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 0, 3);
  SendDlgItemMessageW(dialog, 200, WM_COPY, 0, 0);
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 8, 8);
  // The clipboard holds "inf", but the text already has 8 characters, so nothing is inserted.
  SendDlgItemMessageW(dialog, 200, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(200), u"informix");
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 0, 2);
  // Takes "in" to the clipboard and leaves 6 characters, making room for exactly the two that the
  // next paste puts at the end.
  SendDlgItemMessageW(dialog, 200, WM_CUT, 0, 0);
  EXPECT_EQ(Text(200), u"formix");
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 6, 6);
  SendDlgItemMessageW(dialog, 200, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(200), u"formixin");
  // a password edit shows its character and keeps its text off the clipboard
  SendDlgItemMessageW(dialog, 200, EM_SETPASSWORDCHAR, u'*', 0);
  // 0 and -1 select the whole text, so the copy that follows has something to take and is refused
  // for the password character alone.
  SendDlgItemMessageW(dialog, 200, EM_SETSEL, 0, -1);
  SendDlgItemMessageW(dialog, 200, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto* p = static_cast<const WCHAR*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  // This is still the "in" of the earlier WM_CUT; had the password edit copied its text,
  // "formixin" would be here. The string is built while the block is locked, before EmptyClipboard
  // frees it.
  EXPECT_EQ(std::u16string(p), u"in");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  EmptyClipboard();  // the clipboard owns its blocks until emptied
  CloseClipboard();
  EXPECT_EQ(SendDlgItemMessageW(dialog, 200, EM_GETPASSWORDCHAR, 0, 0), u'*');
}

TEST_F(ControlsTest, EditCaretFollowsTheMouseByCharacterWidths) {
  ASSERT_TRUE(Open(Controls()));
  SetDlgItemTextW(dialog, 200, u"aaaa");
  // the synthetic Tahoma 8 gives 'a' an advance of 6; the text starts one pixel in
  EXPECT_EQ(LOWORD(SendDlgItemMessageW(dialog, 200, EM_POSFROMCHAR, 2, 0)), 13);
  // x is 15, in the left half of the character that spans 13 to 19, so the caret goes before it,
  // to 2.
  ClickAt(Item(200), 13 + 2, 4);  // just right of the boundary between characters 2 and 3
  EXPECT_EQ(Sel(200), (std::pair<DWORD, DWORD>{2, 2}));
  KeyDown(VK_SHIFT);
  // The text ends at 1 + 4 * 6 = 25, so the caret goes to 4. Shift is still down when ClickAt
  // pumps, which keeps the anchor of the previous click at 2.
  ClickAt(Item(200), 50, 4);  // past the end
  KeyUp(VK_SHIFT);
  DialogPump();
  EXPECT_EQ(Sel(200), (std::pair<DWORD, DWORD>{2, 4}));
  EXPECT_EQ(GetFocus(), Item(200));
}

TEST_F(ControlsTest, MultiLineEditTakesReturnAndMovesByLines) {
  ASSERT_TRUE(Open(Controls()));
  SetFocus(Item(201));
  Typed(u"one");
  // ES_WANTRETURN makes the edit keep Return; without it the key would go to the dialog's default
  // button.
  Press(VK_RETURN);
  Typed(u"two");
  Press(VK_RETURN);
  Typed(u"three");
  EXPECT_EQ(Text(201), u"one\r\ntwo\r\nthree");
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_GETLINECOUNT, 0, 0), 3);
  // CR and LF count as two characters: "one" and its break take 0 to 4, "two" and its break 5 to
  // 9, so the third line starts at 10.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_LINEFROMCHAR, 6, 0), 1);
  // EM_LINELENGTH takes a character index, not a line number: 10 is the start of "three".
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_LINELENGTH, 10, 0), 5);
  WCHAR line[16] = {};
  // EM_GETLINE reads the size of the buffer from its first element, so this must be set before the
  // call. It does not terminate the text, which is why the string below is built from the returned
  // length.
  line[0] = 15;
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_GETLINE, 1, LPARAM(line)), 3);
  EXPECT_EQ(std::u16string(line, 3), u"two");
  Press(VK_UP);  // from the end of "three" to the end of "two" (the same x is past it)
  // The second line starts at 5 and is 3 long, so its end is 8.
  EXPECT_EQ(Sel(201), (std::pair<DWORD, DWORD>{8, 8}));
  Press(VK_BACK);
  EXPECT_EQ(Text(201), u"one\r\ntw\r\nthree");
  // The caret moves from 7 to 5, the start of "tw", so that the next Backspace meets the line
  // break.
  Press(VK_HOME);
  Press(VK_BACK);  // joins the lines, taking CR LF at once
  EXPECT_EQ(Text(201), u"onetw\r\nthree");
  // a single-line edit leaves Enter to the dialog's default button
  SetFocus(Item(200));
  Commands().clear();
  Press(VK_RETURN);
  EXPECT_EQ(CountOf(IDOK, BN_CLICKED), 1);
}

// The lines expected here come from the width of the edit, so changing the font, the width or the
// border changes the numbers.
TEST_F(ControlsTest, MultiLineEditWithoutHorizontalScrollingWrapsWords) {
  Template t(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, u"Wrap", 8, u"Tahoma");
  // Leaving out ES_AUTOHSCROLL is what makes a multi-line edit wrap.
  t.Item(u"Edit", u"", 400, V | WS_BORDER | ES_MULTILINE, 5, 5, 40, 40);
  ASSERT_TRUE(Open(t));
  // 66 pixels for text: "alpha beta " is 57 wide, "gamma" would end at 93
  struct Case {
    std::u16string text;
    // The character index at which each line starts. In the third case "ab" with its CR LF puts
    // the second line at 4, and the 11 characters of "alpha beta " put the third at 15.
    std::vector<int> starts;
  } cases[] = {
      {u"alpha beta gamma", {0, 11}},
      {u"abcdefghijklmnop", {0, 12}},  // too wide alone: broken where it must be ("a".."l" is 63)
      {u"ab\r\nalpha beta gamma", {0, 4, 15}},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog, 400, c.text.c_str());
    std::vector<int> starts;
    int n = int(SendDlgItemMessageW(dialog, 400, EM_GETLINECOUNT, 0, 0));
    for (int l = 0; l < n; ++l) starts.push_back(int(SendDlgItemMessageW(dialog, 400, EM_LINEINDEX, l, 0)));
    EXPECT_EQ(starts, c.starts) << qv::text::ToUtf8(c.text);
  }
  // the caret at a soft break shows at the start of the next line
  SendDlgItemMessageW(dialog, 400, EM_SETSEL, 15, 15);
  // The edit still holds the text of the last case, and -1 asks for the line of the caret. Index
  // 15 is both the end of the second line and the start of the third; the third is reported.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 400, EM_LINEFROMCHAR, WPARAM(-1), 0), 2);
  EXPECT_EQ(LOWORD(SendDlgItemMessageW(dialog, 400, EM_POSFROMCHAR, 15, 0)), 1);
}

TEST_F(ControlsTest, ListBoxSortsFindsAndNotifiesSelection) {
  ASSERT_TRUE(Open(Controls()));
  Add(202, LB_ADDSTRING, {u"stores", u"Demo", u"accounts", u"sales"});
  WCHAR b[32];
  std::vector<std::u16string> order;
  for (int i = 0; i < 4; ++i) {
    SendDlgItemMessageW(dialog, 202, LB_GETTEXT, i, LPARAM(b));
    order.push_back(b);
  }
  // The order ignores case: comparing character codes would put "Demo" first.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"accounts", u"Demo", u"sales", u"stores"}));
  // A search begins after the item start and wraps round to the top; -1 begins with the first
  // item. So "s" from 2 finds 3, and from 3 it wraps and finds 2. The exact form ignores case as
  // well but wants the whole text: "DEMO" is found, "Dem" is not.
  struct Find {
    UINT message;
    int start;
    const char16_t* text;
    int found;
  } finds[] = {
      {LB_FINDSTRING, -1, u"S", 2},      {LB_FINDSTRING, 2, u"s", 3},          {LB_FINDSTRING, 3, u"s", 2},
      {LB_FINDSTRING, -1, u"x", LB_ERR}, {LB_FINDSTRINGEXACT, -1, u"DEMO", 1}, {LB_FINDSTRINGEXACT, -1, u"Dem", LB_ERR},
  };
  for (const Find& f : finds)
    EXPECT_EQ(SendDlgItemMessageW(dialog, 202, f.message, WPARAM(f.start), LPARAM(f.text)), f.found)
        << qv::text::ToUtf8(f.text) << " from " << f.start;
  SendDlgItemMessageW(dialog, 202, LB_SETITEMDATA, 1, 0xBEEF);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETITEMDATA, 1, 0), 0xBEEF);
  // LB_SETCURSEL does not notify; keys and clicks do
  Commands().clear();
  SendDlgItemMessageW(dialog, 202, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(CountOf(202, LBN_SELCHANGE), 0);
  SetFocus(Item(202));
  // Down moves from 0 to 1 and End from 1 to 3, which are the two notifications counted below.
  Press(VK_DOWN);
  Press(VK_END);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETCURSEL, 0, 0), 3);
  Press(VK_END);  // no change, no notification
  EXPECT_EQ(CountOf(202, LBN_SELCHANGE), 2);
  Typed(u"d");  // the first item after the selection that starts with it
  // The selection was on the last item, so the search for "d" wrapped round to "Demo".
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETCURSEL, 0, 0), 1);
  RECT item;
  SendDlgItemMessageW(dialog, 202, LB_GETITEMRECT, 2, LPARAM(&item));
  ClickAt(Item(202), item.left + 5, item.top + 2);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETCURSEL, 0, 0), 2);
  ClickAt(Item(202), item.left + 5, item.top + 2);  // in time: a double click
  EXPECT_EQ(CountOf(202, LBN_DBLCLK), 1);
  // The return value is the number of items left. Item 2 was the selected one, so the list has no
  // selection afterwards.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_DELETESTRING, 2, 0), 3);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlsTest, ListsAndMultiLineEditsScrollToFollowTheKeyboard) {
  ASSERT_TRUE(Open(Controls()));
  for (int i = 0; i < 20; ++i) {
    // Gives "itemA" to "itemT", already in sorted order, so an item's index is the order in which
    // it was added.
    std::u16string s = u"item" + std::u16string(1, char16_t(u'A' + i));
    SendDlgItemMessageW(dialog, 202, LB_ADDSTRING, 0, LPARAM(s.c_str()));
  }
  RECT client;
  GetClientRect(Item(202), &client);
  // The division counts whole rows only, and the expectations below are built on it, so they do
  // not depend on the height of the list.
  int rows = client.bottom / int(SendDlgItemMessageW(dialog, 202, LB_GETITEMHEIGHT, 0, 0));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(Item(202), SB_VERT, &si);
  // The scroll range is in items: the last index is 19, and the page is the number of visible
  // rows.
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(int(si.nPage), rows);
  SetFocus(Item(202));
  Press(VK_HOME);
  // From item 0 this ends on item number rows, while 0 to rows - 1 are in view, so the list
  // scrolls by exactly one.
  for (int i = 0; i < rows; ++i) Press(VK_DOWN);  // one past the last visible row
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETTOPINDEX, 0, 0), 1);
  Press(VK_END);
  // The last page is full: the top item is the one that leaves the last of the 20 on the bottom
  // row.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETTOPINDEX, 0, 0), 20 - rows);
  SendMessageW(Item(202), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETTOPINDEX, 0, 0), 0);
  GetScrollInfo(Item(202), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 0);
  // the multi-line edit keeps its caret's line in view
  SetFocus(Item(201));
  // Leaves the caret on an empty eleventh line, more than the edit can show, so it must have
  // scrolled.
  for (int i = 0; i < 10; ++i) {
    Typed(u"line");
    Press(VK_RETURN);
  }
  int first = int(SendDlgItemMessageW(dialog, 201, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(first, 0);
  // The position is compared with the client rectangle of the edit: a caret outside it would mean
  // that the text scrolled without its caret, or not at all.
  POINT caret = qv::user::Caret().pos;
  RECT edit;
  GetClientRect(Item(201), &edit);
  EXPECT_GE(caret.y, 0);
  EXPECT_LT(caret.y, edit.bottom);
  // Typing past the bottom scrolls too, so the log is emptied before the one scroll that is
  // counted.
  Commands().clear();
  SendMessageW(Item(201), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 201, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(CountOf(201, EN_VSCROLL), 1);
}

TEST_F(ControlsTest, MultipleSelectionListBoxes) {
  ASSERT_TRUE(Open(Controls(0, LBS_MULTIPLESEL)));
  Add(202, LB_ADDSTRING, {u"a", u"b", u"c", u"d"});
  // LB_SETCURSEL is for lists with a single selection and fails here.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_SETCURSEL, 1, 0), LB_ERR);
  // The index -1 means all items; with FALSE, further down, it clears them all.
  SendDlgItemMessageW(dialog, 202, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETSELCOUNT, 0, 0), 4);
  SendDlgItemMessageW(dialog, 202, LB_SETSEL, FALSE, 2);
  int items[8];
  // 8 is the room in items; the return value is how many indices were written, in ascending order.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETSELITEMS, 8, LPARAM(items)), 3);
  EXPECT_EQ(std::vector<int>(items, items + 3), (std::vector<int>{0, 1, 3}));
  SendDlgItemMessageW(dialog, 202, LB_SETSEL, FALSE, -1);
  // arrows move the caret only; space and clicks toggle
  SetFocus(Item(202));
  // The caret was left on 2 by the LB_SETSEL for that item, so Down takes it to 3 and the space
  // selects that one.
  Press(VK_DOWN);
  Press(VK_SPACE);
  RECT item;
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETCARETINDEX, 0, 0), 3);  // moved on from the last LB_SETSEL
  SendDlgItemMessageW(dialog, 202, LB_GETITEMRECT, 1, LPARAM(&item));
  ClickAt(Item(202), item.left + 5, item.top + 2);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 202, LB_GETSELITEMS, 8, LPARAM(items)), 2);
  EXPECT_EQ(std::vector<int>(items, items + 2), (std::vector<int>{1, 3}));
  // One for the space and one for the click. The log is not cleared in this test, so this also
  // shows that LB_SETSEL and the arrow key sent none.
  EXPECT_EQ(CountOf(202, LBN_SELCHANGE), 2);
}

TEST_F(ControlsTest, DropDownListComboChoosesByKeysAndFromItsList) {
  ASSERT_TRUE(Open(Controls()));
  HWND combo = Item(203);
  Add(203, CB_ADDSTRING, {u"Ascending", u"Descending", u"None"});
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Text(203), u"Descending");
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"none")), 2);
  SetFocus(combo);
  Commands().clear();
  // The closed box changes its choice directly, from 1 to 2.
  Press(VK_DOWN);
  EXPECT_EQ(Text(203), u"None");
  EXPECT_EQ(CountOf(203, CBN_SELCHANGE), 1);
  // A typed letter chooses the item that starts with it, "Ascending" at 0. The click further down
  // therefore makes a real change.
  Typed(u"a");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // F4 drops the list below the box; a click on an item chooses it and closes the list
  Commands().clear();
  Press(VK_F4);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  RECT box, dropped;
  GetWindowRect(combo, &box);
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
  EXPECT_EQ(dropped.top, box.bottom);
  // The dropped list is not a child of the combo box, so it is looked for among the top-level
  // windows.
  HWND list = FindWindowExW(nullptr, nullptr, u"ComboLBox", nullptr);
  ASSERT_TRUE(list && IsWindowVisible(list));
  RECT item;
  SendMessageW(list, LB_GETITEMRECT, 2, LPARAM(&item));
  ClickAt(list, item.left + 5, item.top + 2);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Text(203), u"None");
  // Compares the whole log, so the order counts as well and no other command may slip in.
  EXPECT_EQ(Commands(),
            (Commands_{{203, CBN_DROPDOWN}, {203, CBN_SELCHANGE}, {203, CBN_SELENDOK}, {203, CBN_CLOSEUP}}));
  EXPECT_EQ(GetFocus(), combo);
  // Escape while dropped cancels back to the choice before, and the dialog is not cancelled
  Press(VK_F4);
  // Moves the choice in the open list from 2 to 1, which gives Escape something to take back. The
  // log is cleared afterwards, so that this move is not in it.
  Press(VK_UP);
  Commands().clear();
  Press(VK_ESCAPE);
  EXPECT_EQ(Text(203), u"None");
  // An Escape that reached the dialog would have added a command with IDCANCEL here.
  EXPECT_EQ(Commands(), (Commands_{{203, CBN_SELENDCANCEL}, {203, CBN_CLOSEUP}}));
}

LRESULT CALLBACK AnsweringListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure that AnsweringListProc replaced, kept to pass other messages on and to restore it
// at the end. It is a global because a window procedure has no parameter for such context.
WNDPROC previousListProc = nullptr;
LRESULT CALLBACK AnsweringListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // answers the text of every item itself, as a subclassing owner does
  if (message == LB_GETTEXTLEN) return 5;
  if (message == LB_GETTEXT) {
    // The index becomes one digit, item 2 giving "face2", so this holds for items 0 to 9. The
    // caller's buffer needs room for 6 characters.
    std::u16string s = u"face" + std::u16string(1, char16_t(u'0' + wParam));
    std::copy(s.begin(), s.end(), reinterpret_cast<LPWSTR>(lParam));
    reinterpret_cast<LPWSTR>(lParam)[5] = 0;
    return 5;
  }
  return CallWindowProcW(previousListProc, hwnd, message, wParam, lParam);
}

TEST_F(ControlsTest, ComboBoxInfoNamesItsParts) {
  ASSERT_TRUE(Open(Controls()));
  struct Case {
    int id;
    bool edit;
  } cases[] = {{204, true}, {203, false}};
  for (const Case& c : cases) {
    HWND combo = Item(c.id);
    COMBOBOXINFO info{};
    // The size must be set before the call; at the end of the test a size of 0 is refused.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info)) << c.id;
    EXPECT_EQ(info.hwndCombo, combo);
    // 1001 is the id of the edit inside a combo box. A drop-down list has no such child, so its
    // hwndItem is null.
    EXPECT_EQ(info.hwndItem, c.edit ? GetDlgItem(combo, 1001) : nullptr);
    WCHAR cls[16] = {};
    GetClassNameW(info.hwndList, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"ComboLBox");
    EXPECT_EQ(info.stateButton, 0u);
    EXPECT_LT(info.rcItem.right, info.rcButton.left + 1) << "the button right of the field";
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The structure is a snapshot, so it is fetched again to see the button pressed while the list
    // is down.
    GetComboBoxInfo(combo, &info);
    EXPECT_EQ(info.stateButton, DWORD(STATE_SYSTEM_PRESSED));
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  }
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetComboBoxInfo(Item(200), &info)) << "an edit is no combo box";
  info.cbSize = 0;
  EXPECT_FALSE(GetComboBoxInfo(Item(204), &info));
}

TEST_F(ControlsTest, DropDownComboIsBuiltFromRealChildrenThatSubclassingReaches) {
  ASSERT_TRUE(Open(Controls()));
  HWND combo = Item(204);
  HWND edit = GetDlgItem(combo, 1001);
  ASSERT_TRUE(edit);
  WCHAR cls[32];
  GetClassNameW(edit, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"Edit");
  Add(204, CB_ADDSTRING, {u"10", u"12", u"14"});
  SetFocus(combo);
  // The box passes the focus on to its edit.
  EXPECT_EQ(GetFocus(), edit);
  Commands().clear();
  Typed(u"11");
  EXPECT_EQ(Text(204), u"11");
  EXPECT_EQ(CountOf(204, CBN_EDITCHANGE), 2);
  // "11" is none of the items, so typing it leaves the box without a selection, and the Down that
  // follows starts at the first item.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  Press(VK_DOWN);  // the edit hands the arrows to the box
  EXPECT_EQ(Text(204), u"10");
  EXPECT_EQ(CountOf(204, CBN_SELCHANGE), 1);
  SendMessageW(combo, CB_LIMITTEXT, 2, 0);
  // The low word is the start and the high word, -1, the end: the whole text is selected, so "123"
  // replaces it and is cut to the limit of 2.
  SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  Typed(u"123");
  EXPECT_EQ(Text(204), u"12");
  // the list is a real window: what its subclass answers is what the box reports
  HWND list = nullptr;
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Each combo box in the dialog has a list of its own, all of the same class. The visible one
  // belongs to the box just dropped, so the search runs while it is down.
  for (HWND h = FindWindowExW(nullptr, nullptr, u"ComboLBox", nullptr); h;
       h = FindWindowExW(nullptr, h, u"ComboLBox", nullptr))
    if (IsWindowVisible(h)) list = h;
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  ASSERT_TRUE(list);
  previousListProc = WNDPROC(SetWindowLongPtrW(list, GWLP_WNDPROC, LONG_PTR(AnsweringListProc)));
  WCHAR b[16];
  // The item itself is "14"; getting "face2" shows that the box asks its list by message instead
  // of keeping texts of its own.
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, LPARAM(b)), 5);
  EXPECT_EQ(std::u16string(b), u"face2");
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(204), u"face1");
  // Put back before the rest of the test, so that the box reports its real items again.
  SetWindowLongPtrW(list, GWLP_WNDPROC, LONG_PTR(previousListProc));
  // leaving the edit is the box losing the focus
  Commands().clear();
  Press(VK_TAB);
  EXPECT_EQ(CountOf(204, CBN_KILLFOCUS), 1);
  // coming back selects the whole text, so that what is typed replaces it
  SetWindowTextW(combo, u"10");
  SetFocus(combo);
  Typed(u"9");
  EXPECT_EQ(Text(204), u"9");
}

TEST_F(ControlsTest, OwnerDrawnControlsAreMeasuredAndDrawnByTheParent) {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  // Must be in place before Open, because WM_MEASUREITEM arrives while the controls are being
  // created. A result of 0 passes the message on to the recording part of RecordingDialogProc.
  TheDialogLog().onMessage = [&](HWND d, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // The id -1 stands for the field of a combo box, made taller here (20) than the items (16)
      // so that the two can be told apart.
      mis->itemHeight = mis->itemID == UINT(-1) ? 20 : 16;
      measured.push_back(*mis);
      // A dialog procedure's return value only says that the message was handled; the answer the
      // sender gets is stored here.
      SetWindowLongPtrW(d, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    if (m == WM_DRAWITEM) {
      drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    }
    if (m == WM_COMPAREITEM) {
      auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
      // WM_COMPAREITEM is one of the few messages whose answer a dialog procedure returns
      // directly. Equal items give 0, which falls through to the FALSE of RecordingDialogProc, the
      // same value.
      return cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
    }
    return FALSE;
  };
  Template t(WS_POPUP | WS_VISIBLE, 0, 0, 200, 140, u"Owner", 8, u"Tahoma");
  t.Item(u"ListBox", u"", 300, V | LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY, 5, 5, 120, 40)
      .Item(u"ComboBox", u"", 301, V | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 5, 60, 80, 60)
      .Item(u"Button", u"", 302, V | BS_OWNERDRAW, 100, 100, 40, 14)
      .Item(u"ListBox", u"", 303, V | LBS_OWNERDRAWFIXED | LBS_SORT, 130, 5, 60, 40);
  ASSERT_TRUE(Open(t));
  // With a fixed height each list asks once and the combo box twice, first for its field and then
  // for its items; the button does not ask. That makes 1 + 2 + 1 = 4, in the order of the
  // template.
  ASSERT_EQ(measured.size(), 4u);
  EXPECT_EQ(measured[0].CtlType, UINT(ODT_LISTBOX));
  EXPECT_EQ(measured[1].CtlType, UINT(ODT_COMBOBOX));
  EXPECT_EQ(measured[1].itemID, UINT(-1));
  EXPECT_EQ(measured[2].itemID, 0u);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 300, LB_GETITEMHEIGHT, 0, 0), 16);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 301, CB_GETITEMHEIGHT, WPARAM(-1), 0), 20);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 301, CB_GETITEMHEIGHT, 0, 0), 16);
  // without strings an item is its data; several columns of the set width
  for (ULONG_PTR colour : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x808080u, 0xFFFFFFu})
    SendDlgItemMessageW(dialog, 300, LB_ADDSTRING, 0, LPARAM(colour));
  SendDlgItemMessageW(dialog, 300, LB_SETCOLUMNWIDTH, 50, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 300, LB_GETITEMDATA, 3, 0), 0x808080);
  // Without strings the search compares the item data: 0x0000FF was added third.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 300, LB_FINDSTRING, WPARAM(-1), 0x0000FF), 2);
  RECT r;
  SendDlgItemMessageW(dialog, 300, LB_GETITEMRECT, 4, LPARAM(&r));
  RECT client;
  GetClientRect(Item(300), &client);
  int rows = client.bottom / 16;
  // Items fill a column from top to bottom before the next begins. With 2 rows, item 4 would be in
  // the third column at left 100, top 0.
  EXPECT_EQ(r.left, (4 / rows) * 50);
  EXPECT_EQ(r.top, (4 % rows) * 16);
  SendDlgItemMessageW(dialog, 300, LB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dialog, 301, CB_ADDSTRING, 0, 7);
  SendDlgItemMessageW(dialog, 301, CB_SETCURSEL, 0, 0);
  // Drops what was drawn while the dialog opened, so that what is found below comes from the
  // redraw.
  drawn.clear();
  // RDW_UPDATENOW paints before the call returns, so drawn is complete without pumping messages.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Matches by type and item id, not by control. List 303 is still empty at this point, so list
  // item 1 can only be from 300.
  auto find = [&](UINT type, UINT id) {
    return std::find_if(drawn.begin(), drawn.end(), [&](auto& d) { return d.CtlType == type && d.itemID == id; });
  };
  auto selected = find(ODT_LISTBOX, 1);
  ASSERT_NE(selected, drawn.end());
  EXPECT_TRUE(selected->itemState & ODS_SELECTED);
  EXPECT_EQ(selected->itemData, 0x00FF00u);
  auto field = find(ODT_COMBOBOX, 0);
  ASSERT_NE(field, drawn.end());
  // This state marks the field of the closed box, as against the same item drawn in the dropped
  // list.
  EXPECT_TRUE(field->itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(field->itemData, 7u);
  EXPECT_EQ(field->hwndItem, Item(301));
  EXPECT_NE(find(ODT_BUTTON, 0), drawn.end());
  // a sorted list without strings asks the parent for the order
  for (LPARAM v : {30, 10, 20, 15}) SendDlgItemMessageW(dialog, 303, LB_ADDSTRING, 0, v);
  std::vector<LRESULT> order;
  for (int i = 0; i < 4; ++i) order.push_back(SendDlgItemMessageW(dialog, 303, LB_GETITEMDATA, i, 0));
  EXPECT_EQ(order, (std::vector<LRESULT>{10, 15, 20, 30}));
}

}  // namespace
}  // namespace qv::user::testing
