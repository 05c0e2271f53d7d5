// Typing, deleting and undoing through the engine window's own messages, as keys arrive.
#include "edit_fixture.h"

#include "layout/downward.h"
#include "lines.h"
#include "rtc_control_record.h"
#include "undo_records.h"

#include "win32/user_test.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Char and Key send straight to the window and take effect before they return, while Pump serves
// input that was queued. The input state is reset on both sides of a test so that no key is
// carried into the next one.
class TypingMessages : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    qv::user::ResetInput();
  }
  void TearDown() override {
    qv::user::ResetInput();
    EditFixture::TearDown();
  }
  void Char(WCHAR c) { SendMessageW(editor, WM_CHAR, c, 0); }
  void Key(WORD key) {
    // Sent messages don't pass through TranslateMessage, so no WM_CHAR follows and the engine has
    // to act on the key-down itself.
    SendMessageW(editor, WM_KEYDOWN, key, 0);
    SendMessageW(editor, WM_KEYUP, key, 0);
  }
  // Bit 29 of lParam says that Alt is held, as in a real system key message.
  void AltBackspace() { SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0x20000000); }
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Turns a key-down into a WM_CHAR posted to the same queue, which a later round of this loop
      // then dispatches.
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
};

TEST_F(TypingMessages, EditsAreTakenBackStepByStep) {
  Build({u"ab"}, 0, 2);
  using T = std::vector<std::u16string>;
  std::vector<T> shown;
  for (WCHAR c : std::u16string(u"cd")) Char(c);
  shown.push_back(Texts());
  Key(VK_RETURN);
  shown.push_back(Texts());
  Char(u'e');
  shown.push_back(Texts());
  Key(VK_LEFT);
  Key(VK_BACK);  // joins the lines again
  shown.push_back(Texts());
  Key(VK_DELETE);
  shown.push_back(Texts());
  EXPECT_EQ(shown, (std::vector<T>{
                       {u"abcd", u""}, {u"abcd", u"", u""}, {u"abcd", u"e", u""}, {u"abcde", u""}, {u"abcd", u""}}));
  // Runs i from 3 down to 0, each undo leading to the state before the last one. Moving left made
  // no step of its own, and "cd" is one step, taken back after the loop.
  for (size_t i = shown.size() - 1; i-- > 0;) {
    AltBackspace();
    EXPECT_EQ(Texts(), shown[i]) << i;
  }
  AltBackspace();
  EXPECT_EQ(Texts(), (T{u"ab", u""}));
  unsigned beeps = qv::msgbox::BeepCount();
  AltBackspace();  // nothing left: a beep
  EXPECT_EQ(qv::msgbox::BeepCount(), beeps + 1);
}

TEST_F(TypingMessages, KeysTypedAheadAreRepairedWhenTheLastArrives) {
  Build({u""}, 0, 0);
  s().displayFlags |= 0x0002;
  SetFocus(editor);
  qv::user::Type(u"hello world");
  Pump();
  EXPECT_EQ(TextOf(First()), u"hello world");
  EXPECT_EQ(s().queuedNesting, 0);
  EXPECT_EQ(s().caretColumn, 11);
  // The stored x must equal a fresh measurement, which shows that the repair has run and left no
  // stale position.
  EXPECT_EQ(s().caretX, CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()}));
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoCharInsert}));
}

// The plain-text limit of the control's setting 3162 takes back the character beyond it.
Document* measured = nullptr;
// Set by the test before the source window exists, because LengthProc has no other way to reach
// the document.
TextHeap* measuredHeap = nullptr;
// Reports the length of the document where DefWindowProcW would report that of the window's own
// caption.
LRESULT CALLBACK LengthProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETTEXTLENGTH) return LRESULT(GetDocumentLength(measured, measuredHeap));
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(TypingMessages, TheHostsLimitTakesBackTheEleventhCharacter) {
  Build({}, 0, 0);
  Register(u"LengthSource", LengthProc, 0, 0);
  measured = d(), measuredHeap = heap();
  HWND source = CreateWindowExW(0, u"LengthSource", u"", WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
  RtcControlRecord record{};
  record.engineWindow = source;
  // Ten more than the present length, so the digits 0 to 9 fit and the X is one too many.
  record.setPlainTextLimit(LONG(GetDocumentLength(d(), heap()) + 10));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(void*));
  // The property holds a movable block whose content is the record's address. The record lives on
  // this function's stack, so the property has to go before the function returns.
  RtcControlRecord* address = &record;
  std::memcpy(GlobalLock(block), &address, sizeof address);
  GlobalUnlock(block);
  SetPropW(parent, u"RTC", block);
  s().windowFlags |= kWindowHostLimitsText;
  for (WCHAR c : std::u16string(u"0123456789X")) Char(c);
  EXPECT_EQ(TextOf(kLastLine), u"0123456789");
  RemovePropW(parent, u"RTC");
  GlobalFree(block);
  DestroyWindow(source);
  // A class can't be unregistered while a window of it exists, hence after DestroyWindow.
  UnregisterClassW(u"LengthSource", nullptr);
}

}  // namespace
