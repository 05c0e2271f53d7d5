// Dialogs from templates driven as a person would: Tab order, radio groups, Enter and Escape,
// mnemonics, modal dialogs answered by a script or headless, and the dialog item helpers.
#include "dialog_fixture.h"

#include "win32/resources.h"
#include "win32/strings.h"

#include <atomic>
#include <thread>

namespace qv::user::testing {
namespace {

using qv::dialogs::Template;

// The order of the items is the Tab order, and it ties the label 100 to the edit 101 that follows
// it. In the radio group 103 to 105 only the first button has WS_TABSTOP, and WS_GROUP on OK
// closes the group. The tests below depend on these positions, so adding or moving an item changes
// their expected results.
Template Form() {
  Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 10, 10, 200, 120, u"Form", 8, u"Tahoma");
  t.Item(u"Static", u"&Name:", 100, WS_VISIBLE | SS_LEFT, 5, 5, 40, 10)
      .Item(u"Edit", u"", 101, WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 5, 100, 12)
      .Item(u"Button", u"&Check", 102, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 5, 20, 80, 10)
      .Item(u"Button", u"Red", 103, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 5, 35, 50, 10)
      .Item(u"Button", u"Green", 104, WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 45, 50, 10)
      .Item(u"Button", u"Blue", 105, WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 55, 50, 10)
      .Item(u"Button", u"OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 100, 90, 40, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 150, 90, 40, 14);
  return t;
}

// Must stay defined above kResources, whose entries take this vector's pointer and size while they
// are initialised; objects in one source file are initialised in the order of their definitions.
const std::vector<BYTE> kResourceDialog = Form().Bytes();
// The entries share one buffer and differ only in the size they declare: 10 bytes end inside the
// template's header, half of it ends further on, and one byte less spoils just the very end.
// Number 201 is absent on purpose of the tests that ask for a missing template.
const qv::resources::Resource kResources[] = {
    {RT_DIALOG_ID, nullptr, 200, nullptr, kResourceDialog.data(), DWORD(kResourceDialog.size())},
    // cut short: the reader must stop at the resource's size
    {RT_DIALOG_ID, nullptr, 210, nullptr, kResourceDialog.data(), 10},
    {RT_DIALOG_ID, nullptr, 211, nullptr, kResourceDialog.data(), DWORD(kResourceDialog.size() / 2)},
    {RT_DIALOG_ID, nullptr, 212, nullptr, kResourceDialog.data(), DWORD(kResourceDialog.size() - 1)},
};
QV_MODULE_RESOURCES(kResources)

TEST_F(DialogTest, ItemsAreLaidOutInDialogUnitsOfTheDialogFont) {
  ASSERT_TRUE(Open(Form(), 77));
  // Tahoma 8 at 96 DPI with the synthetic font: a character height of 11, cell height 12;
  // the 52 letters are 360 pixels wide, so the base units are (360 / 26 + 1) / 2 = 7 and 12
  RECT r{0, 0, 4, 8};
  // Four horizontal units make one base width and eight vertical units one base height, so this
  // rectangle comes back as the base units themselves.
  ASSERT_TRUE(MapDialogRect(dialog, &r));
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 12);
  RECT edit;
  GetWindowRect(Item(101), &edit);
  // GetWindowRect answers in screen coordinates, so the client area's origin is subtracted to
  // leave out the frame and the caption.
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  EXPECT_EQ(edit.left - origin.x, 50 * 7 / 4 + 1);  // 87.5 rounds to 88
  EXPECT_EQ(edit.top - origin.y, 5 * 12 / 8 + 1);   // 7.5 rounds to 8
  // The sizes divide evenly and need no rounding: 100 * 7 / 4 = 175 and 12 * 12 / 8 = 18.
  EXPECT_EQ(edit.right - edit.left, 175);
  EXPECT_EQ(edit.bottom - edit.top, 18);
  EXPECT_EQ(TheDialogLog().initParam, 77);
  // The label comes first in the template but has no WS_TABSTOP, so the edit is the first control
  // that can be given the focus.
  EXPECT_EQ(TheDialogLog().initFocus, Item(101));
  EXPECT_EQ(GetFocus(), Item(101));
  HFONT font = HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(HFONT(SendMessageW(Item(104), WM_GETFONT, 0, 0)), font);
  WCHAR name[32];
  GetClassNameW(dialog, name, 32);
  EXPECT_EQ(std::u16string(name), u"#32770");
  // The low word is the button's id and the high word says that there is a default button at all.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTabStopsAndWrap) {
  ASSERT_TRUE(Open(Form()));
  std::vector<int> order;
  // The id is noted before each Tab and once more after the last, so five presses give six entries
  // and the sixth shows the wrap. The radio buttons 104 and 105 are missing because they are not
  // tab stops.
  for (int i = 0; i < 5; ++i) {
    order.push_back(GetDlgCtrlID(GetFocus()));
    Press(VK_TAB);
  }
  order.push_back(GetDlgCtrlID(GetFocus()));
  EXPECT_EQ(order, (std::vector<int>{101, 102, 103, IDOK, IDCANCEL, 101}));
  PressShifted(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(IDCANCEL));
  // a disabled control is skipped
  EnableWindow(Item(IDOK), FALSE);
  // Going back from Cancel passes the disabled OK and the radio buttons 105 and 104, which are no
  // tab stops, and ends at 103.
  PressShifted(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(103));
  // the focused push button shows as the default one
  EnableWindow(Item(IDOK), TRUE);
  SetFocus(Item(101));
  // TRUE as the last argument says that the first one is a window handle; with FALSE it would be
  // read as a direction.
  SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(Item(IDCANCEL)), TRUE);
  EXPECT_EQ(GetFocus(), Item(IDCANCEL));
  // The button type is held in the low style bits, so the rest is masked off. Both buttons are
  // checked because the default look has to leave OK when Cancel takes it.
  EXPECT_EQ(GetWindowLongW(Item(IDCANCEL), GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));
  EXPECT_EQ(GetWindowLongW(Item(IDOK), GWL_STYLE) & BS_TYPEMASK, LONG(BS_PUSHBUTTON));
}

TEST_F(DialogTest, ThePageOfAControlDialogJoinsTheTabOrder) {
  ASSERT_TRUE(Open(Form()));
  Template page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 70, 100, 30, u"", 8, u"Tahoma");
  page.Item(u"Edit", u"", 300, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 60, 12)
      .Item(u"Button", u"&Zone", 301, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 18, 60, 10);
  std::vector<BYTE> pageBytes = page.Bytes();
  HWND inner = CreateDialogIndirectParamW(nullptr, pageBytes.data(), dialog, RecordingDialogProc, 0);
  ASSERT_TRUE(inner);
  // The page's template does not ask for this style; creation adds it because of DS_CONTROL. It is
  // what lets the Tab search go down into a child window instead of treating it as one control.
  EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  SetFocus(Item(IDCANCEL));
  // The page was created after the form's own controls, so it follows Cancel in the order and its
  // last item leads back to 101.
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(inner, 300));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(inner, 301));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(101));
  PressShifted(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(inner, 301));
  // A button leaves characters to the dialog; with the focus in an edit the letter would become
  // text.
  SetFocus(Item(IDOK));
  Typed(u"z");  // a mnemonic on the page
  EXPECT_EQ(IsDlgButtonChecked(inner, 301), UINT(BST_CHECKED));
}

TEST_F(DialogTest, ArrowsMoveInsideARadioGroupAndCheckAutomaticButtons) {
  ASSERT_TRUE(Open(Form()));
  CheckRadioButton(dialog, 103, 105, 103);
  SetFocus(Item(103));
  Press(VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(104));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 104), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 103), UINT(BST_UNCHECKED));
  // From 104 the first press reaches 105, and the second one wraps.
  Press(VK_DOWN);
  Press(VK_DOWN);  // past the end of the group: back to its first button
  EXPECT_EQ(GetFocus(), Item(103));
  Press(VK_UP);
  EXPECT_EQ(GetFocus(), Item(105));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 105), UINT(BST_CHECKED));
  // the checked radio button is the group's tab stop
  SetFocus(Item(102));
  Press(VK_TAB);
  // By the template's styles Tab from 102 would land on 103; it lands on 105 because checking a
  // button there moved the tab stop to it.
  EXPECT_EQ(GetFocus(), Item(105));
  // space toggles the check box, and a click does too
  SetFocus(Item(102));
  Press(VK_SPACE);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 102), UINT(BST_CHECKED));
  ClickOn(Item(102));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 102), UINT(BST_UNCHECKED));
  // The space and the mouse click each sent one notification. The count runs over the whole test,
  // so a further click on 102 anywhere above would change it.
  EXPECT_EQ(std::count(Commands().begin(), Commands().end(), std::pair{102, int(BN_CLICKED)}), 2);
}

TEST_F(DialogTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels) {
  ASSERT_TRUE(Open(Form()));
  struct Case {
    int focus;
    BYTE key;
    int pressed;  // 0: none
  } cases[] = {
      {101, VK_RETURN, IDOK},
      {102, VK_RETURN, IDOK},
      {IDCANCEL, VK_RETURN, IDCANCEL},
      {101, VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    SetFocus(Item(c.focus));
    // Cleared after the focus has moved, so that notifications caused by the move itself, such as
    // an edit's, are not counted as presses.
    Commands().clear();
    Press(c.key);
    // Must stop the test when it fails, since the next line reads the first element.
    ASSERT_EQ(Commands().size(), 1u) << c.focus;
    EXPECT_EQ(Commands()[0], (std::pair{c.pressed, int(BN_CLICKED)})) << c.focus;
  }
  // a disabled default button is not pressed; DM_SETDEFID chooses another
  EnableWindow(Item(IDOK), FALSE);
  SetFocus(Item(101));
  Commands().clear();
  Press(VK_RETURN);
  EXPECT_TRUE(Commands().empty());
  // The focus is still in the edit, so the next Enter has to look the default button up, and finds
  // Cancel this time.
  SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
  Press(VK_RETURN);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
  // the close box is Cancel
  Commands().clear();
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
}

TEST_F(DialogTest, MnemonicsFocusTheControlAfterALabelOrPressAButton) {
  ASSERT_TRUE(Open(Form()));
  SetFocus(Item(IDOK));
  Typed(u"n");  // a button does not want characters: "&Name:" labels the edit
  EXPECT_EQ(GetFocus(), Item(101));
  Typed(u"c");  // the edit takes it as text
  EXPECT_EQ(Text(101), u"c");
  SetFocus(Item(103));
  // The capital shows that mnemonics ignore case. The earlier c went into the edit as text and
  // left the box unchecked, so this single press leaves it checked.
  Typed(u"C");
  EXPECT_EQ(GetFocus(), Item(102));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 102), UINT(BST_CHECKED));
}

TEST_F(DialogTest, AnInitialFocusChosenByTheProcedureIsKept) {
  // Set before Open because WM_INITDIALOG is sent while the dialog is being created. Answering
  // that message with FALSE keeps the dialog manager from moving the focus to the first tab stop,
  // 101.
  TheDialogLog().onMessage = [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) SetFocus(GetDlgItem(d, 102));
    return FALSE;
  };
  TheDialogLog().initResult = FALSE;
  ASSERT_TRUE(Open(Form()));
  EXPECT_EQ(GetFocus(), Item(102));
  // deactivating and activating again returns the focus to where it was
  HWND other = Make("X", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50);
  SetActiveWindow(other);
  SetActiveWindow(dialog);
  EXPECT_EQ(GetFocus(), Item(102));
}

TEST_F(DialogTest, ResultsGoThroughMsgResultAndUserDataStays) {
  TheDialogLog().onMessage = [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m != WM_USER + 5) return FALSE;
    // A dialog procedure's return value says only whether the message was handled. The sender's
    // result is read from this slot, so it gets 42 and not TRUE.
    SetWindowLongPtrW(d, DWLP_MSGRESULT, 42);
    return TRUE;
  };
  ASSERT_TRUE(Open(Form()));
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 5, 0, 0), 42);
  SetWindowLongPtrW(dialog, DWLP_USER, 0x1234);
  EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 0x1234);
  EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_DLGPROC), LONG_PTR(RecordingDialogProc));
}

TEST_F(DialogTest, ItemNumbersAndButtonChecks) {
  ASSERT_TRUE(Open(Form()));
  // The rows stand on both sides of each limit: 4294967295 is the largest unsigned value and one
  // more fails, while signed text may go down to -2147483648 but 2147483648 is one too many. A
  // minus sign fails when unsigned is asked for, and a failure gives the value 0.
  struct Case {
    std::u16string text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  } cases[] = {
      {u"123", FALSE, TRUE, 123},
      {u"  7", FALSE, TRUE, 7},
      {u"-5", TRUE, TRUE, UINT(-5)},
      {u"-5", FALSE, FALSE, 0},
      {u"12a", FALSE, FALSE, 0},
      {u"", FALSE, FALSE, 0},
      {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0},
      {u"2147483648", TRUE, FALSE, 0},
      {u"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog, 101, c.text.c_str());
    // Neither TRUE nor FALSE, so a call that left the flag unwritten would fail the check.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dialog, 101, &ok, c.isSigned), c.value) << qv::text::ToUtf8(c.text);
    EXPECT_EQ(ok, c.translated) << qv::text::ToUtf8(c.text);
  }
  // The same kind of bit pattern is printed in two ways: signed, it gets a minus sign; unsigned,
  // 4000000000 stays positive although it is beyond the signed range.
  SetDlgItemInt(dialog, 101, UINT(-12), TRUE);
  EXPECT_EQ(Text(101), u"-12");
  SetDlgItemInt(dialog, 101, 4000000000u, FALSE);
  EXPECT_EQ(Text(101), u"4000000000");
  CheckDlgButton(dialog, 102, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 102), UINT(BST_CHECKED));
  CheckRadioButton(dialog, 103, 105, 104);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 103) | IsDlgButtonChecked(dialog, 105), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 104), UINT(BST_CHECKED));
}

TEST_F(DialogTest, ModalDialogRunsAScriptToItsEndWithTheOwnerDisabled) {
  HWND owner = Make("O", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400);
  std::u16string typed;
  bool ownerDisabled = false;
  // The text is fetched before the dialog is ended, because the edit is gone once the modal call
  // has returned. The handler can keep references to locals as that call runs inside this
  // function.
  TheDialogLog().onCommand = [&](HWND d, int id, int code) {
    if (id == IDOK) {
      WCHAR b[64];
      GetDlgItemTextW(d, 101, b, 64);
      typed = b;
    }
    EndOnOkOrCancel(d, id, code);
  };
  // Built before the dialog, since DialogBoxParamW does not return until the dialog has ended and
  // the steps have to run meanwhile. The typed text goes to the edit, which has the initial focus,
  // and Enter then presses OK.
  qv::dialogs::Script script({
      [&](HWND) {
        ownerDisabled = !IsWindowEnabled(owner);
        Type(u"Ann");
      },
      [](HWND) { KeyPress(VK_RETURN); },
  });
  INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), owner, RecordingDialogProc, 5);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(typed, u"Ann");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  ASSERT_EQ(script.Dialogs().size(), 1u);
  EXPECT_FALSE(IsWindow(script.Dialogs()[0]));
  EXPECT_EQ(TheDialogLog().initParam, 5);
}

TEST_F(DialogTest, ModalDialogWithoutAScriptIsClosedByItsDefaultButtonThenCancel) {
  TheDialogLog().onCommand = EndOnOkOrCancel;
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, RecordingDialogProc, 0), IDOK);
  // a procedure that ignores OK is closed by Cancel
  TheDialogLog().onCommand = [](HWND d, int id, int) {
    if (id == IDCANCEL) EndDialog(d, 99);
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, RecordingDialogProc, 0), 99);
  // one that ignores both is ended as cancelled instead of hanging
  TheDialogLog().onCommand = nullptr;
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, RecordingDialogProc, 0), IDCANCEL);
  // a missing template fails
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(201), nullptr, RecordingDialogProc, 0), -1);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(201), nullptr, RecordingDialogProc, 0), nullptr);
}

TEST_F(DialogTest, ModelessDialogFromAResourceAndTruncatedTemplates) {
  dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, RecordingDialogProc, 0);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(EndDialog(dialog, 3));
  EXPECT_FALSE(IsWindowVisible(dialog));  // a modeless dialog is hidden, not destroyed
  EXPECT_TRUE(IsWindow(dialog));
  // Even one missing byte makes the whole call fail with -1, rather than showing a dialog with
  // fewer controls.
  for (int id : {210, 211, 212})
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, RecordingDialogProc, 0), -1) << id;
}

// Each thread's dialogs keep their own state in the one table: a modal dialog ends with its own
// result and a modeless one keeps its own texts while the other thread adds and removes dialogs.
INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  // The result handed back is the parameter the dialog was created with, so each modal call can
  // recognise its own. For the modeless dialog EndDialog only hides the window, which still has to
  // be destroyed.
  if (message == WM_INITDIALOG) EndDialog(dialog, lParam);
  return message == WM_INITDIALOG;
}

TEST_F(DialogTest, DialogsOfTwoThreadsKeepTheirOwnState) {
  const std::vector<BYTE> form = Form().Bytes();
  // Both threads count into this, hence the atomic; the comparison with zero waits until the other
  // thread has been joined.
  std::atomic<int> faults{0};
  auto run = [&](int thread) {
    for (int i = 0; i < 40; ++i) {
      // Thread 1 expects 1000 to 1039 and thread 2 expects 2000 to 2039. The ranges do not
      // overlap, so a result mixed up between the threads cannot pass unnoticed.
      const LPARAM expected = thread * 1000 + i;
      if (DialogBoxIndirectParamW(nullptr, form.data(), nullptr, EndAtOnce, expected) != expected) ++faults;
      HWND modeless = CreateDialogIndirectParamW(nullptr, form.data(), nullptr, EndAtOnce, 0);
      const std::u16string text = u"thread " + std::u16string(1, char16_t(u'0' + thread));
      SetDlgItemTextW(modeless, 101, text.c_str());
      WCHAR back[32] = {};
      GetDlgItemTextW(modeless, 101, back, 32);
      if (!modeless || back != text) ++faults;
      // Done on the thread that created the window, as a window can be destroyed only there.
      DestroyWindow(modeless);
    }
  };
  std::thread other(run, 1);
  // The test's own thread plays the second part, so both loops overlap. Joining before the
  // function returns keeps the captured locals alive for the other thread.
  run(2);
  other.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
}  // namespace qv::user::testing
