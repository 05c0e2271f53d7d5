// Find and Replace on a live container, the dialogs run by the dialog script.
#include "container_fixture.h"
#include "dialog_templates.h"
#include "find_dialogs.h"
#include "later_targets.h"
#include "selection_exports.h"
#include "test_folders.h"

#include "win32/gdi_test.h"

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;
using qv::dialogs::Step;

// Each test starts with a fresh container from SetUp and no text. A test types its text with
// Start, then builds a Script before it calls RunFindCommand, so the steps are ready when the
// dialog comes up. The last step has to close the dialog, with OK or Cancel.
class FindDialogs : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    RtcCreateParams p = Params();
    container = Create(&p);
    ASSERT_TRUE(container);
  }
  void TearDown() override {
    DestroyWindow(container);
    ContainerFixture::TearDown();
  }
  // Asks the engine window itself, not the container around it. The buffer is zero-filled and the
  // count of 255 includes the terminator, so up to 254 characters come back.
  std::u16string Text() const {
    WCHAR text[256] = {};
    SendMessageW(Record(container)->engineWindow, WM_GETTEXT, 255, LPARAM(text));
    return text;
  }
  // Typing leaves the caret behind the text. Home takes it to the front, so a search down meets
  // the first match first.
  void Start(const std::u16string& text) {
    TypeText(container, text);
    Engine(container, WM_KEYDOWN, VK_HOME);
    Engine(container, WM_KEYUP, VK_HOME);
  }
  // An unchecked cast: it needs a record whose findReplace is already set, so the tests call it
  // after a find command has run.
  FindReplaceState& State() const { return *static_cast<FindReplaceState*>(Record(container)->findReplace.get()); }
  // The step runs later, when the dialog is open, so the lambda keeps its own copies of the
  // arguments. The direction is the position in the combo box. The replace box is filled where the
  // dialog has one, which lets the same step serve Find and Replace.
  static Step Fill(std::u16string find, int direction, bool matchCase = false, std::u16string replace = u"") {
    return [=](HWND dialog) {
      SetDlgItemTextW(dialog, kFindText, find.c_str());
      if (GetDlgItem(dialog, kReplaceText)) SetDlgItemTextW(dialog, kReplaceText, replace.c_str());
      SendDlgItemMessageW(dialog, kFindDirection, CB_SETCURSEL, WPARAM(direction), 0);
      CheckDlgButton(dialog, kFindMatchCase, matchCase ? BST_CHECKED : BST_UNCHECKED);
    };
  }
  // Sends the WM_COMMAND that a clicked button gives its dialog. SendMessageW returns after the
  // dialog has handled it, so the next step sees the result.
  static Step Press(WORD id) {
    return [id](HWND dialog) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    };
  }
  HWND container = nullptr;
};

// Positions in the direction combo box, as Fill passes them to CB_SETCURSEL. They are not the
// FIND_DIR values kept in the state.
constexpr int kDirectionDown = 0, kDirectionUp = 1, kDirectionAll = 2;

TEST_F(FindDialogs, FindSelectsTheMatchAndTheDialogReopensWithTheLastSearch) {
  Start(u"alpha Beta gamma beta");
  std::u16string shownText;
  LRESULT shownDirection = -1;
  bool shownCase = false;
  {
    // With match case on, "Beta" does not fit and the lower-case "beta" at the end does.
    Script script({Fill(u"beta", kDirectionAll, true), Press(IDOK)});
    EXPECT_EQ(RunFindCommand(Record(container), 312), 0);
  }
  EXPECT_EQ(RTC_SelectedLength(container), 4);
  EXPECT_EQ(State().direction, FIND_DIR_ALL);
  EXPECT_EQ(std::u16string(State().findText), u"beta");
  {
    // The second run changes nothing before it reads the controls, so what it sees was put there
    // from the state of the first run.
    Script script({[&](HWND dialog) {
                     WCHAR text[64] = {};
                     GetDlgItemTextW(dialog, kFindText, text, 64);
                     shownText = text;
                     shownDirection = SendDlgItemMessageW(dialog, kFindDirection, CB_GETCURSEL, 0, 0);
                     shownCase = IsDlgButtonChecked(dialog, kFindMatchCase);
                     EXPECT_TRUE(
                         qv::gdi::WriteWindowPng(dialog, (qv::test::OutputFolder() / "find_dialog.png").string()));
                   },
                   Press(IDCANCEL)});
    RunFindCommand(Record(container), 312);
  }
  EXPECT_EQ(shownText, u"beta");
  EXPECT_EQ(shownDirection, 2);  // All
  EXPECT_TRUE(shownCase);
  // The first run left FIND_DIR_ALL here. Cancel sets the direction to none, while the shown
  // values prove that the last search was still known when the dialog opened.
  EXPECT_EQ(State().direction, FIND_DIR_NONE);
}

TEST_F(FindDialogs, CancelSearchesNothingAndFindNextStillUsesTheStoredText) {
  Start(u"one two one two");
  {
    Script script({Fill(u"two", kDirectionAll), Press(IDOK)});
    RunFindCommand(Record(container), 312);
  }
  // OK left "two" selected. Home drops that selection, so a length of 0 after the cancelled run
  // means that no search took place.
  Engine(container, WM_KEYDOWN, VK_HOME);
  {
    Script script({Fill(u"one", kDirectionAll), Press(IDCANCEL)});
    RunFindCommand(Record(container), 312);
  }
  EXPECT_EQ(RTC_SelectedLength(container), 0);  // cancelled: the selection did not move
  // Command 313 runs without a Script: it repeats the stored search and opens no dialog to fill
  // in. A number that is no find command, such as 399, answers -1.
  EXPECT_EQ(RunFindCommand(Record(container), 313), 0);
  EXPECT_EQ(RTC_SelectedLength(container), 3);
  EXPECT_EQ(RunFindCommand(Record(container), 399), -1);
}

// One press of Replace is enough, with no Find before it: the first "cat" becomes "cow" and the
// second stays. The dialog is still open afterwards, so the script has to cancel it.
TEST_F(FindDialogs, ReplaceDownReplacesTheNextMatchAtOnce) {
  Start(u"cat dog cat");
  {
    Script script({Fill(u"cat", kDirectionDown, false, u"cow"), Press(kReplaceButton), Press(IDCANCEL)});
    RunFindCommand(Record(container), 315);
  }
  EXPECT_EQ(Text(), u"cow dog cat");
}

// Replacing "a" by "aa" puts new matches into the text. Going down, the search must go on behind
// the replacement: "cat dog cat" has two matches and becomes "caat dog caat". Starting again at
// the replaced text would find the new letters without end.
TEST_F(FindDialogs, ReplaceAllEndsAlsoWhenTheReplacementHoldsTheFindText) {
  struct Case {
    const char* name;
    std::u16string find, replace;
    int direction;
    bool atEnd;
    std::u16string result;
  } cases[] = {
      {"all, plain", u"cat", u"cow", kDirectionAll, false, u"cow dog cow"},
      {"all, containing", u"a", u"aa", kDirectionAll, false, u"caat dog caat"},
      {"down, containing", u"a", u"aa", kDirectionDown, false, u"caat dog caat"},
      // searching up from the end of "aa" meets that text again first: the loop stops there
      {"up, containing", u"a", u"aa", kDirectionUp, true, u"cat dog caat"},
      {"up, plain", u"cat", u"cow", kDirectionUp, true, u"cow dog cow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new container, so neither text nor search state carries over. The member
    // holds the newest one, which TearDown destroys.
    DestroyWindow(container);
    RtcCreateParams p = Params();
    container = Create(&p);
    Start(u"cat dog cat");
    // A search up needs the text before the caret, so these cases start from the end.
    if (c.atEnd) Engine(container, WM_KEYDOWN, VK_END), Engine(container, WM_KEYUP, VK_END);
    Script script({Fill(c.find, c.direction, false, c.replace), Press(kReplaceAllButton), Press(IDCANCEL)});
    RunFindCommand(Record(container), 315);
    EXPECT_EQ(Text(), c.result);
  }
}

TEST_F(FindDialogs, TheExportsAnswerMinusOneWithoutTextOrRecord) {
  // -1 means that the call could not search: no text given, nothing to repeat yet, or a window
  // without a record. A search that ran and found nothing answers 0, as for "zz" below.
  EXPECT_EQ(RTC_Find(container, nullptr, 1, 1, 0, 0), -1);
  EXPECT_EQ(RTC_FindNext(container), -1);
  EXPECT_EQ(RTC_Find(host, u"x", 1, 1, 0, 0), -1);
  Start(u"abc");
  EXPECT_EQ(RTC_Find(container, u"zz", 1, 1, 0, 0), 0);
  EXPECT_EQ(RTC_Find(container, u"b", 1, 1, 0, 0), 1);
}

}  // namespace
}  // namespace richpane::control_test
