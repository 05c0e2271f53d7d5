// Header and footer editing: the children take the body's settings, stack in its client area,
// follow the splitter and speak to the parent as the body.
#include "editor_fixture.h"
#include "engine_window.h"
#include "layout/downward.h"
#include "panes.h"
#include "layout/engine_message_ids.h"

namespace richpane::editor_test {

using namespace engine_ids;
namespace {

// Runs header and footer editing on a real body window and checks child rectangles, focus, flags
// and the notes the parent receives. The value here is shared between the tests and a scripted
// splitter pane: a test stores a position, notifies the body as the pane would, and the body's
// query to the pane gets that position back. SetUp swaps in the scripted pane class before a body
// exists, since the body creates its children itself. Most tests then switch editing on with
// IWM_SHOWHEADFOOT, send child notifications through WM_COMMAND and read the result through a
// View.
LONG& SplitAnswer() {
  static LONG split = 0;
  return split;
}
// The splitter's part here is its position answer.
LRESULT CALLBACK ScriptedPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The position travels as 16 bits: -30 arrives as 0xFFE2, so the receiver has to read the low
  // word as signed.
  if (message == WM_USER + 1) return LRESULT(WORD(SHORT(SplitAnswer())));
  return DefWindowProcW(window, message, wParam, lParam);
}

// GetWindowRect gives screen coordinates. The rectangle is mapped as two points into the parent's
// client area, and its bottom is exclusive, so 0 to 200 covers rows 0 to 199.
RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class HeaderFooter : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // The class name must be free before it can be registered again, and a class cannot be
    // unregistered while a window of it exists. Hence this comes before a test creates its body.
    UnregisterClassW(u"QV100ToolsPane", nullptr);
    Register(u"QV100ToolsPane", ScriptedPaneProc, 0x400B, 8);
  }
  // Style bit 0x800 gives the body its header, footer and splitter children. Border and scroll bar
  // are there so that a test can see them taken away and put back.
  HWND Body(LONG height = 400) {
    return CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | 0x800, 0, 0,
                           300, height, parent, HMENU(kEngineId), nullptr, nullptr);
  }
  // Packs a child's notification as a control sends it, with the id in the low word and the code
  // in the high word. The answer is dropped, so a test that needs it sends WM_COMMAND itself.
  void Notify(HWND body, int id, WORD code, HWND child) {
    SendMessageW(body, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(child));
  }
};

TEST_F(HeaderFooter, ChildrenStartWithTheBodysSettings) {
  HWND body = Editor(0x800);
  SendMessageW(body, IWM_SETTABSVISIBLE, 1, 0);  // IWM_SETTABSVISIBLE, mirrored to the children already
  {
    View v(body);
    v.s().displayFlags |= 0x0040;  // spaces visible, set behind the children's back
    v.s().modeFlags |= 0x4000;
  }
  View v(body);
  HWND header = v.s().headerEditor;
  // The header is marked modified first, so the later check shows that copying the settings clears
  // the mark.
  View(header).s().stateFlags |= kStateModified;
  EXPECT_EQ(CopySettingsToChild(body, header, &v.data->document, &v.s()), 0);
  View h(header);
  EXPECT_TRUE(h.s().displayFlags & 0x0010);
  EXPECT_TRUE(h.s().displayFlags & 0x0040);
  EXPECT_TRUE(h.s().modeFlags & 0x4000);
  EXPECT_EQ(h.s().unitsPerInch, v.s().unitsPerInch);
  EXPECT_EQ(h.s().textWidthUnits, v.s().textWidthUnits);
  EXPECT_EQ(h.s().leftMarginUnits, v.s().leftMarginUnits);
  EXPECT_EQ(h.s().endMark, v.s().endMark);
  EXPECT_EQ(h.s().displayFlags & 0x0002, v.s().displayFlags & 0x0002);  // word wrap as the body's
  EXPECT_FALSE(h.s().stateFlags & kStateModified);
  DestroyWindow(body);
}

// With 400 rows the split is at 200. The splitter covers rows 199 to 203 and so overlaps the
// header's last row and the footer's first by one each. The body gives up its border and scroll
// bar while editing is on, which leaves the full 400 rows to the children, and gets both back when
// it is switched off.
TEST_F(HeaderFooter, SwitchingOnStacksTheEditorsAndTakesTheBodysFrame) {
  HWND body = Body(400);
  EXPECT_EQ(SendMessageW(body, IWM_ISHEADFOOTACTIVE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0), 1);
  View v(body);
  EXPECT_EQ(v.s().splitterPosition, 200);
  EXPECT_EQ(ChildRect(v.s().headerEditor).top, 0);
  EXPECT_EQ(ChildRect(v.s().headerEditor).bottom, 200);
  EXPECT_EQ(ChildRect(v.s().splitterPane).top, 199);
  EXPECT_EQ(ChildRect(v.s().splitterPane).bottom, 204);
  EXPECT_EQ(ChildRect(v.s().footerEditor).top, 203);
  EXPECT_EQ(ChildRect(v.s().footerEditor).bottom, 400);
  EXPECT_FALSE(GetWindowLongW(body, GWL_STYLE) & (WS_BORDER | WS_VSCROLL));
  EXPECT_EQ(GetFocus(), v.s().headerEditor);
  EXPECT_EQ(SendMessageW(body, IWM_ISHEADFOOTACTIVE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0), 1);  // on twice changes nothing
  EXPECT_EQ(ChildRect(v.s().footerEditor).top, 203);

  HWND windows[2] = {};
  // The answer is the caller's own array, filled with the header first and the footer second.
  EXPECT_EQ(SendMessageW(body, IWM_GETHEADFOOTWINDOWS, 0, LPARAM(windows)), LPARAM(windows));
  EXPECT_EQ(windows[0], v.s().headerEditor);
  EXPECT_EQ(windows[1], v.s().footerEditor);

  EXPECT_EQ(SendMessageW(body, IWM_SHOWHEADFOOT, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(v.s().headerEditor));
  EXPECT_FALSE(IsWindowVisible(v.s().splitterPane));
  EXPECT_FALSE(IsWindowVisible(v.s().footerEditor));
  EXPECT_EQ(GetWindowLongW(body, GWL_STYLE) & (WS_BORDER | WS_VSCROLL), WS_BORDER | WS_VSCROLL);
  EXPECT_EQ(SendMessageW(body, IWM_SHOWHEADFOOT, 0, 0), 1);  // off while off
  DestroyWindow(body);
}

TEST_F(HeaderFooter, AWindowWithoutChildrenRefuses) {
  HWND plain = Editor();
  EXPECT_EQ(SendMessageW(plain, IWM_SHOWHEADFOOT, 1, 0), 0);
  DestroyWindow(plain);
}

// The boundary is held between 1 and 396, so neither editor vanishes: at 396 the footer starts at
// 399 and keeps one of the 400 rows.
TEST_F(HeaderFooter, TheSplitterMovesTheBoundaryWithinTheClientArea) {
  HWND body = Body(400);
  SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0);
  View v(body);
  struct Case {
    LONG split, header;
  };
  for (Case c : {Case{120, 120}, Case{-30, 1}, Case{0, 1}, Case{5000, 396}}) {
    // The position has to be in place before the notification, which carries no position itself.
    SplitAnswer() = c.split;
    Notify(body, RTCID_PANE, 1, v.s().splitterPane);
    EXPECT_EQ(ChildRect(v.s().headerEditor).bottom, c.header) << c.split;
    EXPECT_EQ(ChildRect(v.s().footerEditor).top, c.header + 3) << c.split;
    EXPECT_EQ(ChildRect(v.s().footerEditor).bottom, 400) << c.split;
  }
  DestroyWindow(body);
}

// In these flags 0x0010 is set while editing is on, and 0x0020 records that the footer was edited
// last. Switching off clears the first and keeps the second, so the next switch-on focuses the
// footer and not the header.
TEST_F(HeaderFooter, TheFooterEditedLastTakesTheFocusNextTime) {
  HWND body = Body(400);
  SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0);
  HWND footer = View(body).s().footerEditor;
  // Notes from switching on are dropped, so the list checked below comes from the focus change
  // alone.
  Recorded().notes.clear();
  Notify(body, RTCID_FOOTER, IWN_SETFOCUS, footer);
  EXPECT_EQ(View(body).s().windowFlags & 0x0038, 0x0030);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_TABSCHANGED, IWN_FONTFACE, IWN_CHARFORMAT}));
  SendMessageW(body, IWM_SHOWHEADFOOT, 0, 0);
  EXPECT_EQ(View(body).s().windowFlags & 0x0038, 0x0020);
  SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0);
  EXPECT_EQ(GetFocus(), footer);
  DestroyWindow(body);
}

TEST_F(HeaderFooter, AnOriginDifferenceBetweenPanesIsReportedAsAScroll) {
  HWND body = Body(400);
  SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0);
  View v(body);
  // The footer is made the current pane first, because the reported difference is taken from the
  // pane that is left: 0 - 40 gives -40.
  Notify(body, RTCID_FOOTER, IWN_SETFOCUS, v.s().footerEditor);
  v.s().headerOrigin = 40;
  Recorded().notes.clear();
  Notify(body, RTCID_HEADER, IWN_SETFOCUS, v.s().headerEditor);  // from the footer at 0 to the header at 40
  ASSERT_FALSE(Recorded().notes.empty());
  // The scroll has to be the first note the parent gets for the focus change.
  EXPECT_EQ(Recorded().notes.front().code, IWN_HSCROLLED);
  EXPECT_EQ(v.s().notification.horizontalDelta, -40);
  DestroyWindow(body);
}

TEST_F(HeaderFooter, AChildsOfferReachesTheParentAsTheBodysOnlyWhileEditing) {
  HWND body = Body(400);
  HWND header = View(body).s().headerEditor;
  // The scripted parent will answer 1 to this code, which lets the test see whether the answer
  // travels back through the body.
  Recorded().answers[64] = 1;
  Recorded().notes.clear();
  Notify(body, RTCID_HEADER, 64, header);  // IWN_KEYDOWN
  // The children exist before editing is switched on, but what they send then must not reach the
  // parent.
  EXPECT_TRUE(Recorded().notes.empty());
  SendMessageW(body, IWM_SHOWHEADFOOT, 1, 0);
  Recorded().notes.clear();
  SendMessageW(body, WM_COMMAND, MAKEWPARAM(RTCID_HEADER, 64), LPARAM(header));
  ASSERT_EQ(Recorded().notes.size(), 1u);
  EXPECT_EQ(Recorded().notes[0].code, 64);
  // The parent sees the body as sender, not the header whose handle came in lParam.
  EXPECT_EQ(Recorded().notes[0].sender, body);
  EXPECT_EQ(SendMessageW(body, WM_COMMAND, MAKEWPARAM(RTCID_HEADER, 64), LPARAM(header)), 1);  // the parent's answer
  Recorded().notes.clear();
  Notify(body, RTCID_HEADER, 19, header);  // not a forwarded code
  EXPECT_TRUE(Recorded().notes.empty());
  DestroyWindow(body);
}

}  // namespace
}  // namespace richpane::editor_test
