// The splitter bar: a drag shows an inverted line over the parent, ends with PNN_SPLITDONE and
// leaves the parent's pixels as they were.
#include "control_fixture.h"
#include "splitter_pane.h"

namespace richpane::control_test {
namespace {

constexpr int kPaneId = 0xCAB;

class Splitter : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    Register(u"QV100ToolsPane", SplitterPaneProc, 0x400B, 8, HBRUSH(GetStockObject(WHITE_BRUSH)));
    pane = CreateWindowExW(0, u"QV100ToolsPane", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 100, 640, 5, parent,
                           HMENU(INT_PTR(kPaneId)), nullptr, nullptr);
    UpdateWindow(parent);
  }
  void TearDown() override {
    DestroyWindow(pane);
    UnregisterClassW(u"QV100ToolsPane", nullptr);
    ControlFixture::TearDown();
  }
  std::vector<Command> SplitDone() const {
    std::vector<Command> done;
    for (const Command& c : Recorded().commands)
      if (c.code == PNN_SPLITDONE) done.push_back(c);
    return done;
  }
  HWND pane = nullptr;
};

TEST_F(Splitter, ADragShowsTheLineAndReportsWhereItEnded) {
  COLORREF before = Pixel(parent, 300, 40);
  Down(pane, 300, 1);
  Move(parent, 300, 40);
  EXPECT_NE(Pixel(parent, 300, 40), before);  // the line follows the pointer
  EXPECT_EQ(GetCapture(), pane);
  Up(parent, 300, 40);
  EXPECT_EQ(Pixel(parent, 300, 40), before);     // drawn twice: gone
  EXPECT_EQ(Pixel(pane, 300, 1), RGB(0, 0, 0));  // where the drag started, over the pane
  ASSERT_EQ(SplitDone().size(), 1u);
  EXPECT_EQ(SplitDone()[0].id, kPaneId);
  EXPECT_EQ(SplitDone()[0].from, pane);
  EXPECT_EQ(SendMessageW(pane, PNM_GETSPLIT, 0, 0), 40);
  EXPECT_NE(GetCapture(), pane);
}

TEST_F(Splitter, AboveTheParentTheLineStaysInsideWhileThePositionIsThePointers) {
  COLORREF top = Pixel(parent, 300, 1);
  Down(pane, 300, 1);
  Move(parent, 300, -30);
  EXPECT_NE(Pixel(parent, 300, 1), top);  // one pixel below the parent's top
  Up(parent, 300, -30);
  EXPECT_EQ(Pixel(parent, 300, 1), top);
  EXPECT_EQ(SendMessageW(pane, PNM_GETSPLIT, 0, 0), LRESULT(WORD(-30)));
}

TEST_F(Splitter, AClickWithoutMovingStillReportsItsPlace) {
  ClickAt(pane, 10, 1);
  EXPECT_EQ(SplitDone().size(), 1u);
  EXPECT_EQ(SendMessageW(pane, PNM_GETSPLIT, 0, 0), 102);  // below the pane's top border
  Up(pane, 10, 1);                                         // a release without a drag reports nothing
  EXPECT_EQ(SplitDone().size(), 1u);
}

TEST_F(Splitter, ThePaneIsBlackAndWithoutDataNoPaneIsMade) {
  InvalidateRect(pane, nullptr, TRUE);
  EXPECT_EQ(Pixel(pane, 5, 1), RGB(0, 0, 0));
  qv::memory::FailAllocations(0, 1);
  HWND failed = CreateWindowExW(0, u"QV100ToolsPane", u"", WS_CHILD, 0, 0, 10, 5, parent, nullptr, nullptr, nullptr);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(failed, nullptr);
}

}  // namespace
}  // namespace richpane::control_test
