// Characters through an engine window's messages: typing ahead while key-downs wait, the host's
// limits of the control container, and Alt+Backspace.
#include "key_fixture.h"

#include "keys.h"
#include "rtc_control_record.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using Characters = Keys;

TEST_F(Characters, KeysTypedAheadGoInNestedAndTheViewIsRepairedOnce) {
  Open({u""}, 0x100);
  SetFocus(editor);
  std::vector<WORD> nesting;  // the nesting count as each character is offered
  Recorded().onNote = [&](WORD code, HWND) {
    if (code == IWN_CHAR) nesting.push_back(s().queuedNesting);
  };
  qv::user::Type(u"abcde");
  Pump();
  EXPECT_EQ(TextOf(0), u"abcde");
  EXPECT_EQ(nesting, (std::vector<WORD>{0, 1, 2, 3, 4}));
  EXPECT_EQ(s().queuedNesting, 0);  // the last one found no key-down waiting and repaired
  EXPECT_EQ(s().caretColumn, 5);
}

TEST_F(Characters, APostedControlCharacterAndASwallowedOneStayOutOfTheText) {
  Open({u""}, 0x100);
  int offered = 0;  // the parent swallows the fourth character it is offered, the c
  Recorded().onNote = [&](WORD code, HWND) {
    if (code == IWN_CHAR) Recorded().answers[IWN_CHAR] = ++offered == 4;
  };
  for (WCHAR c : std::u16string(u"ab\x01"
                                u"cd")) {
    PostMessageW(editor, WM_KEYDOWN, VK_F2, 0);  // a key without a character
    PostMessageW(editor, WM_CHAR, c, 0);
  }
  Pump();
  EXPECT_EQ(TextOf(0), u"abd");  // 1 dropped as a control, c swallowed by the parent
}

// The container's "RTC" property: a movable block whose first 8 bytes point to its record.
class HostLimits : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    Open({u"0123456789"}, 0x200);
    record.engineWindow = editor;
    block = GlobalAlloc(GMEM_MOVEABLE, 8);
    RtcControlRecord* address = &record;
    std::memcpy(GlobalLock(block), &address, sizeof address);
    GlobalUnlock(block);
    SetPropW(parent, u"RTC", block);
    SendMessageW(editor, IWM_SETHOSTMODE, 2, 0);
    ASSERT_TRUE(s().windowFlags & kWindowHostLimitsText);
    Press(VK_END);
    previous = WNDPROC(SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(&Container)));
    rtfLength = 0;
  }
  void TearDown() override {
    SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(previous));
    RemovePropW(parent, u"RTC");
    GlobalFree(block);
    Keys::TearDown();
  }
  static LRESULT CALLBACK Container(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RTCM_GETRTFLENGTH) return rtfLength;
    return CallWindowProcW(previous, window, message, wParam, lParam);
  }
  RtcControlRecord record{};
  HGLOBAL block = nullptr;
  static inline WNDPROC previous = nullptr;
  static inline LRESULT rtfLength = 0;
};

TEST_F(HostLimits, BeyondThePlainTextLimitTheCharacterIsTakenBack) {
  const LONG length = LONG(SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0));  // the text with its line ends
  record.setPlainTextLimit(length);
  EXPECT_EQ(SendMessageW(editor, WM_CHAR, 'x', 0), 0);
  EXPECT_EQ(TextOf(0), u"0123456789");
  EXPECT_EQ(s().caretColumn, 10);
  EXPECT_EQ(SendMessageW(editor, IWM_CANUNDO, 0, 0), 0);  // the step went with the character
  record.setPlainTextLimit(length + 1);
  SendMessageW(editor, WM_CHAR, 'x', 0);
  EXPECT_EQ(TextOf(0), u"0123456789x");
  record.setPlainTextLimit(0);  // no limit
  SendMessageW(editor, WM_CHAR, 'y', 0);
  EXPECT_EQ(TextOf(0), u"0123456789xy");
  EXPECT_FALSE(Told(IWN_TEXTLIMIT));
}

TEST_F(HostLimits, BeyondTheLargestRtfLengthTheParentIsToldAndTheCharacterStays) {
  record.setMaxTextLength(100);
  rtfLength = 100;
  SendMessageW(editor, WM_CHAR, 'x', 0);
  EXPECT_FALSE(Told(IWN_TEXTLIMIT));
  rtfLength = 101;
  SendMessageW(editor, WM_CHAR, 'y', 0);
  EXPECT_TRUE(Told(IWN_TEXTLIMIT));
  EXPECT_EQ(TextOf(0), u"0123456789xy");
}

TEST_F(HostLimits, WithoutTheHostModeOrTheRecordNothingIsLimited) {
  record.setPlainTextLimit(5);
  RemovePropW(parent, u"RTC");
  SendMessageW(editor, WM_CHAR, 'x', 0);
  EXPECT_EQ(TextOf(0), u"0123456789x");
  SetPropW(parent, u"RTC", block);
  s().windowFlags &= ~kWindowHostLimitsText;
  SendMessageW(editor, WM_CHAR, 'y', 0);
  EXPECT_EQ(TextOf(0), u"0123456789xy");
}

TEST_F(Characters, AltBackspaceUndoesTheTypingStepByStep) {
  Open({u"text"}, 0x200);
  Press(VK_END);
  for (WCHAR c : std::u16string(u"abc")) SendMessageW(editor, WM_CHAR, c, 0);
  Press(VK_HOME);
  SendMessageW(editor, WM_CHAR, 'X', 0);
  ASSERT_EQ(TextOf(0), u"Xtextabc");
  EXPECT_EQ(SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0), 0);
  EXPECT_EQ(TextOf(0), u"textabc");
  EXPECT_EQ(SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0), 0);
  EXPECT_EQ(TextOf(0), u"text");  // the three typed together were one step
  EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
  SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0);
  EXPECT_EQ(qv::msgbox::BeepCount(), 1u);
  EXPECT_EQ(TextOf(0), u"text");
}

// A field at a line's start, then typing: every character goes into the text behind the field,
// on the last line and on one with text after the caret alike. WM_GETTEXT shows the field by its
// value, "??" while the field table has none.
TEST_F(Characters, TextTypedAfterAFieldAtALinesStartStaysText) {
  struct Case {
    std::vector<std::u16string> lines;
    DWORD line;
    std::u16string text;
  } cases[] = {
      {{}, 0, u"??xy"},
      {{u"", u"next"}, 0, u"??xy\r\nnext\r\n"},
      {{u"rest", u"next"}, 0, u"??xyrest\r\nnext\r\n"},
      {{u"first", u"rest"}, 1, u"first\r\n??xyrest\r\n"},
  };
  for (const Case& c : cases) {
    const std::string name = testing::PrintToString(c.text);
    Open(c.lines, 0x200);
    CaretTo(0, LONG(c.line));
    ASSERT_EQ(SendMessageW(editor, IWM_INSERTFIELDBYCODE, 0x240C, LPARAM(u"One")), 1) << name;
    for (WCHAR ch : std::u16string(u"xy")) {
      EXPECT_EQ(SendMessageW(editor, WM_CHAR, ch, 0), 0) << name;
      EXPECT_LT(SendMessageW(editor, IWM_GETRUNKIND, 0, 0), 5) << name;  // text behind the field
    }
    WCHAR buffer[64] = {};
    SendMessageW(editor, WM_GETTEXT, 64, LPARAM(buffer));
    EXPECT_EQ(std::u16string(buffer), c.text) << name;
    EXPECT_EQ(s().caretColumn, 3) << name;
    EXPECT_EQ(qv::msgbox::BeepCount(), 0u) << name;
    DestroyWindow(editor);
    editor = nullptr;
  }
}

}  // namespace
