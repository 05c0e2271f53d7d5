#include "editor_fixture.h"

#include "devices.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using EngineMessages = EditorFixture;

enum class Window { kNoBlock, kReady, kNotReady, kFieldEditing };

struct Case {
  UINT message;
  Window window;
  LRESULT result;
};

TEST_F(EngineMessages, GatesRefusalsAndStatelessAnswers) {
  HWND ready = Editor(), notReady = Editor(), editing = Editor();
  HWND noBlock = EditorWithoutBlock();
  {
    View v(notReady);
    v.s().stateFlags &= ~kStateReady;
    View e(editing);
    e.s().stateFlags |= kStateFieldEditing;
    View r(ready);
    r.s().leftMarginUnits = 1440;
    r.s().topMarginUnits = 720;
    r.s().textWidthUnits = 20320;
    r.s().textHeightUnits = 25400;
  }
  auto target = [&](Window w) {
    switch (w) {
      case Window::kNoBlock: return noBlock;
      case Window::kReady: return ready;
      case Window::kNotReady: return notReady;
      default: return editing;
    }
  };
  const Case cases[] = {
      {1290, Window::kNoBlock, 1},                   // IWM_ISENGINE
      {1123, Window::kNoBlock, 1},                   // IWM_GETPRINTERDC
      {1302, Window::kNoBlock, 1},                   // IWM_GETINFODC
      {1466, Window::kNoBlock, 1},                   // IWM_SETOVERRIDEDC
      {1452, Window::kNoBlock, 1},                   // IWM_RELEASEDEVICEDCS
      {1356, Window::kNoBlock, 0xC0C0C0},            // IWM_GETFIELDBACKCOLOR
      {1125, Window::kNoBlock, -1},                  // IWM_GETFIELDTEXTLEN
      {1103, Window::kNoBlock, -1},                  // IWM_GETFIELDTEXT
      {1354, Window::kNoBlock, -1},                  // IWM_GETUNDOKIND
      {1278, Window::kNoBlock, 1},                   // IWM_PASTEBLOCK
      {1272, Window::kNoBlock, 0},                   // IWM_GETMARGINS
      {1278, Window::kNotReady, 1},                  // refused by the editing gate
      {1278, Window::kFieldEditing, 1},
      {1272, Window::kReady, 0x02D005A0},            // (top << 16) | left
      {1275, Window::kReady, LRESULT(25400) << 16 | 20320},
      {1071, Window::kReady, 0},                     // the three that do nothing
      {1230, Window::kReady, 0},
      {1420, Window::kReady, 0},
      {1500, Window::kReady, 0},                     // in the range, not an engine message
      {2019, Window::kReady, 0},
      {1607, Window::kReady, 0},                     // IWM_SYSCHAR of Backspace
  };
  for (const Case& c : cases) {
    WPARAM wParam = c.message == 1607 ? 8 : 0;
    EXPECT_EQ(SendMessageW(target(c.window), c.message, wParam, 0), c.result) << c.message << " " << int(c.window);
  }
  for (HWND w : {ready, notReady, editing, noBlock}) DestroyWindow(w);
}

TEST_F(EngineMessages, TheNotificationIsReadBackWithItsSigns) {
  HWND editor = Editor();
  DWORD* pair;
  {
    View v(editor);
    NotificationRecord& n = v.s().notification;
    n.verticalDelta = -5;
    n.horizontalDelta = -300;
    n.verticalRange = 0xFFFF;
    n.verticalPosition = 0x8001;
    n.bandBottom = 0x7FFF;
    n.itemKind = -2;
    n.value = 0xFFFE;
    n.longValue = -70000;
    n.pairWord = 9;
    n.lineNumber = 123456;
    n.textLength = 0;
    v.s().notifyValue13 = -4;
    pair = v.data->resultPair;
  }
  struct Read {
    UINT message;
    LRESULT result;
  };
  for (Read r : {Read{1115, -5}, Read{1116, -300}, Read{1119, 0xFFFF}, Read{1120, 0x7FFF8001}, Read{1313, -2},
                 Read{1341, 0xFFFE}, Read{1345, 0xFFFE}, Read{1342, -70000}, Read{1406, -4}, Read{1122, 0},
                 Read{1314, 0}})
    EXPECT_EQ(SendMessageW(editor, r.message, 0, 0), r.result) << r.message;
  EXPECT_EQ(SendMessageW(editor, 1378, 0, 0), LRESULT(pair));  // the result pair, filled
  View v(editor);
  EXPECT_EQ(pair[0], 9u);
  EXPECT_EQ(pair[1], 123456u);
  EXPECT_EQ(SendMessageW(editor, 1121, 0, 0), LRESULT(v.s().notification.statusText));
  DestroyWindow(editor);
}

TEST_F(EngineMessages, HostModeCursorsAndOverrideDc) {
  HWND editor = Editor();
  SendMessageW(editor, 1470, 1, 0);
  SendMessageW(editor, 1470, 3, 0);
  {
    View v(editor);
    EXPECT_EQ(v.s().windowFlags & (kWindowFixedDc | kWindowHostLimitsText), kWindowFixedDc);
  }
  SendMessageW(editor, 1470, 2, 0);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), beam = LoadCursorW(nullptr, IDC_IBEAM);
  EXPECT_EQ(SendMessageW(editor, 1236, WPARAM(arrow), 0), 0);
  EXPECT_EQ(SendMessageW(editor, 1236, WPARAM(beam), 0), LRESULT(arrow));
  HCURSOR slots[2] = {};
  EXPECT_EQ(SendMessageW(editor, 1610, 0, LPARAM(slots)), LPARAM(slots));
  EXPECT_EQ(slots[0], LibrarySplitCursors().horizontal);
  View v(editor);
  EXPECT_TRUE(v.s().windowFlags & kWindowHostLimitsText);
  DestroyWindow(editor);
}

}  // namespace
