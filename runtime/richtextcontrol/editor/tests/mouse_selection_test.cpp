// Clicks and drags through the mouse operations, with the drag loop fed by queued mouse messages.
#include "text_document_fixture.h"

#include "editing.h"
#include "layout/downward.h"
#include "test_folders.h"
#include "win32/gdi_test.h"
#include "win32/user_test.h"

#include <string>
#include <vector>

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Drives the press handler and the drag tracker directly, then reads back the caret, the selection
// and the codes reported to the host. The tracker runs its own message loop inside Drag, so moves,
// a release or a hook that drops the capture must be in place before Drag is called. A text drag
// here ends in one of two ways: a queued WM_LBUTTONUP, or the capture being released from a
// notification. Points come from At, which moves the caret, so they are worked out before the
// press.
class MouseSelection : public TextDocument {
 protected:
  void SetUp() override {
    TextDocument::SetUp();
    s().modeFlags |= kModeInputNotifications;  // the mouse reports reach the host
  }
  // Several tests leave the button marked as held, and a click without a drag leaves the editor
  // holding the capture. Both are cleared before the base class tears down, so the next test
  // starts clear of them.
  void TearDown() override {
    qv::user::ResetInput();
    ReleaseCapture();
    TextDocument::TearDown();
  }
  // The client point of a column's left edge on a line, a pixel below the line's top.
  POINT At(WORD column, LONG line) {
    // The position is read from the real caret, which then goes back to 0,0. A caret set before
    // this call is lost, so a test that needs an anchor sets it afterwards.
    Caret(column, line);
    POINT p{s().caretX, s().caretY + 1};
    Caret(0, 0);
    return p;
  }
  void Down(POINT p) { OnLButtonDown(EngineContext{editor, d(), &s(), heap(), sel()}, p); }
  void Drag(POINT p) { TrackMouseSelection(EngineContext{editor, d(), &s(), heap(), sel()}, MK_LBUTTON, p); }
  static LPARAM Packed(POINT p) { return MAKELPARAM(p.x, p.y); }
  int CountOf(WORD code) {
    int n = 0;
    for (WORD c : Codes()) n += c == code;
    return n;
  }
  // Ends the drag loop by taking the capture away after `n` reports of `code`.
  void LoseCaptureAfter(WORD code, int n) {
    // The count lives in the closure and starts at zero when the hook is installed, so reports
    // from an earlier Down are not counted. Testing for equality releases the capture once, on the
    // nth report.
    Recorded().onNote = [code, n, count = 0](WORD c, HWND) mutable {
      if (c == code && ++count == n) ReleaseCapture();
    };
  }
};

TEST_F(MouseSelection, AClickPlacesTheCaretAtTheNearestColumn) {
  Paragraphs({u"first line", u"second line"});
  POINT p = At(3, 1);
  Down(p);
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_EQ(GetCapture(), editor);
  // The bit goes with the capture: set after the press here, and expected to be clear again once a
  // drag has ended.
  EXPECT_TRUE(s().modeFlags & 0x0040);
  EXPECT_EQ(StoreFaults(), "");
}

TEST_F(MouseSelection, ShiftClickExtendsFromTheAnchor) {
  Paragraphs({u"first line", u"second line"});
  POINT p = At(3, 1);
  Caret(1, 0);
  qv::user::SetKeyDown(VK_SHIFT, true);
  Down(p);
  qv::user::SetKeyDown(VK_SHIFT, false);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(sel()->firstColumn, 1);
  EXPECT_EQ(sel()->firstLine, 0u);
  EXPECT_EQ(sel()->secondColumn, 3);
  EXPECT_EQ(sel()->secondLine, 1u);
}

TEST_F(MouseSelection, ADragFollowsTheQueuedMovesUntilTheButtonGoesUp) {
  Paragraphs({u"first line", u"second line"});
  POINT from = At(1, 0), to = At(4, 1);
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(from);
  PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, Packed(to));
  PostMessageW(editor, WM_LBUTTONUP, 0, Packed(to));
  Drag(from);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(sel()->firstColumn, 1);
  EXPECT_EQ(sel()->firstLine, 0u);
  EXPECT_EQ(sel()->secondColumn, 4);
  EXPECT_EQ(sel()->secondLine, 1u);
  EXPECT_EQ(CountOf(IWN_MOUSEMOVE), 1);
  EXPECT_EQ(CountOf(IWN_LBUTTONUP), 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(s().modeFlags & 0x0040);
  MSG left;
  // The filter spans the client mouse messages, and PM_NOREMOVE only looks.
  EXPECT_FALSE(PeekMessageW(&left, editor, WM_MOUSEMOVE, WM_MOUSEHWHEEL, PM_NOREMOVE)) << "the loop took them";
}

TEST_F(MouseSelection, AClickAndReleaseInPlaceLeavesNoSelection) {
  Paragraphs({u"first line"});
  POINT p = At(2, 0);
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(p);
  // The release is at the press point, so the range is empty and must not be left marked as a
  // selection.
  PostMessageW(editor, WM_LBUTTONUP, 0, Packed(p));
  Drag(p);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_EQ(s().caretColumn, 2);
}

TEST_F(MouseSelection, LosingTheCaptureMidDragEndsTheLoop) {
  Paragraphs({u"first line", u"second line"});
  POINT from = At(0, 0), to = At(5, 1);
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(from);
  LoseCaptureAfter(IWN_MOUSEMOVE, 1);
  PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, Packed(to));
  Drag(from);  // no button-up message ever comes
  EXPECT_EQ(CountOf(IWN_LBUTTONUP), 1);
  EXPECT_EQ(sel()->secondLine, 1u);
  EXPECT_EQ(sel()->secondColumn, 5);
  EXPECT_FALSE(s().modeFlags & 0x0040);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MouseSelection, HeldBelowTheWindowTheViewKeepsScrollingWithoutMoves) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back(u"line " + std::u16string(1, char16_t(u'a' + i % 26)));
  Paragraphs(lines);
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(At(0, 0));
  const DWORD before = s().caretLine;
  // No message is queued in this test, so the third scroll report is what ends the loop.
  LoseCaptureAfter(IWN_VSCROLLED, 3);
  // The point stays 40 pixels below the view, so repeated scrolling has to come from the loop
  // itself.
  Drag(POINT{5, s().viewRect.bottom + 40});
  EXPECT_EQ(CountOf(IWN_VSCROLLED), 3);
  EXPECT_GE(s().caretLine, before + 3);
  EXPECT_EQ(sel()->secondLine, s().caretLine);
  EXPECT_EQ(sel()->firstLine, 0u);
  EXPECT_EQ(StoreFaults(), "");
}

TEST_F(MouseSelection, DraggedRightOfTheWidthTheTextScrollsAndTheCaretStaysVisible) {
  Paragraphs({std::u16string(120, u'w')});
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(At(0, 0));
  LoseCaptureAfter(IWN_HSCROLLED, 1);
  Drag(POINT{s().viewRect.right + 30, 2});
  EXPECT_GT(s().horizontalOrigin, 0);
  EXPECT_GE(s().caretX, 0);
  // After the text has scrolled, the caret's x must lie within the view, although the pointer is
  // 30 pixels past its right edge.
  EXPECT_LE(s().caretX, s().viewRect.right);
  EXPECT_GT(s().caretColumn, 0);
}

TEST_F(MouseSelection, ADraggedSelectionShowsAsAFullRepaintOfItDraws) {
  Paragraphs({u"the first line", u"", u"a second paragraph", u"end"});
  ShowWindow(grandparent, SW_SHOW);
  // The window is painted before the press, so the drag updates an existing picture.
  UpdateWindow(editor);
  const POINT from = At(4, 0);
  // The end moves forward, onto the empty paragraph, on to column 12, back to column 6 of the same
  // line and then down, so the highlight must shrink as well as grow.
  const std::vector<POINT> moves{At(9, 0), At(0, 1), At(12, 2), At(6, 2), At(2, 3)};
  qv::user::SetKeyDown(VK_LBUTTON, true);
  Down(from);
  for (POINT to : moves) PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, Packed(to));
  PostMessageW(editor, WM_LBUTTONUP, 0, Packed(moves.back()));
  Drag(from);
  ASSERT_EQ(sel()->secondLine, 3u);
  // A visible caret would make the two pictures differ, so it is hidden before each is read.
  HideCaret(editor);
  HDC dc = GetDC(editor);
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  };
  const std::vector<COLORREF> dragged = pixels();
  EXPECT_TRUE(qv::gdi::WriteDcPng(dc, (qv::test::OutputFolder() / "mouse_dragged_selection.png").string()));
  // Invalidating the whole client area with erasing makes the second picture a fresh paint,
  // against which the drag's piecemeal drawing is compared.
  InvalidateRect(editor, nullptr, TRUE);
  UpdateWindow(editor);
  HideCaret(editor);
  EXPECT_TRUE(qv::gdi::WriteDcPng(dc, (qv::test::OutputFolder() / "mouse_repainted_selection.png").string()));
  EXPECT_EQ(pixels(), dragged);
  ReleaseDC(editor, dc);
}

TEST_F(MouseSelection, TheTopLeftHandleStopsSixPixelsShortOfTheOppositeEdges) {
  s().transientFlags |= kTransientPictureSizing;
  s().pictureFrame = RECT{10, 10, 50, 40};
  s().sizingHandle = 8;
  s().grabOffsetX = s().grabOffsetY = 0;
  // The pointer is far past the fixed right and bottom edges, so left stops at 50 - 6 = 44 and top
  // at 40 - 6 = 34.
  Drag(POINT{120, 90});
  EXPECT_EQ(s().pictureFrame.left, 44);
  EXPECT_EQ(s().pictureFrame.top, 34);
  EXPECT_EQ(s().pictureFrame.right, 50);
  EXPECT_EQ(s().pictureFrame.bottom, 40);
  s().transientFlags &= ~kTransientPictureSizing;
}

}  // namespace
