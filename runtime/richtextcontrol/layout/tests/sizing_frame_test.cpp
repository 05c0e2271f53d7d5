/*
 * Follows a picture's sizing frame from its making to its use: it is built around the object at
 * the caret, hit-tested for handles, turned back into picture measures after a drag, and outlined
 * by XOR. The fixture puts one picture run into the store, measures its line and sets the caret
 * fields by hand, so the tests do not depend on caret movement. The tests then set the state
 * fields that the called function reads, and look at its return value, the frame rectangle or the
 * record in the text heap.
 */
#include "../../store/tests/store_fixture.h"

#include "downward.h"
#include "measuring.h"
#include "runs.h"
#include "sizing_frame.h"

#include <algorithm>

using namespace richpane;
using namespace richpane::store_test;

namespace {

// A line holding one picture, 30 above the baseline, with the caret on it at x 100, line y 20.
class SizingFrame : public StoreFixture {
 protected:
  void SetUp() override {
    // The order matters: the run has to exist before it can be given its object, and the line is
    // measured after the picture has its sizes, because its height of 30 comes from heightAbove.
    StoreFixture::SetUp();
    line = AddParagraph(kLastLine, u"");
    Type(line, 0, u"\x04", {kRunPicture, 0, 0, 0});
    picture = TextHeapAlloc(&heap, sizeof(PictureObject));
    auto* p = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
    *p = PictureObject{};
    p->displayWidth = 40, p->heightAbove = 30, p->heightBelow = 0;
    TextHeapUnlock(&heap, picture);
    CellPos runPos = Line(line).FirstRun();
    RunRecord run = ReadRun(&d, &heap, runPos);
    run.SetObject(picture);
    WriteRun(&d, &heap, runPos, run);
    ReleaseLockCaches(&d, &heap);
    MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, 0);
    // A fatal failure here keeps the test body from running, as the expected frames build on this
    // height.
    ASSERT_EQ(Line(line).heightAbove, 30);
    s.caretLineBlock = line.block, s.caretLineOffset = line.offset, s.caretColumn = 0;
    s.caretX = 100, s.caretY = 20;
    s.caretRunKind = kRunPicture;
  }
  void TearDown() override {
    // The picture record goes with its run when the store is released.
    StoreFixture::TearDown();
  }
  // Returns a copy, so the block is unlocked again before the test compares anything.
  PictureObject Picture() {
    auto* p = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
    PictureObject copy = *p;
    TextHeapUnlock(&heap, picture);
    return copy;
  }
  CellPos line{};
  TextHandle picture = 0;
};

TEST_F(SizingFrame, APictureIsFramedAtTheCaretFromTheLinesTop) {
  // Right is the caret's 100 plus the width 40, and bottom is 20 plus 30 above and 0 below the
  // baseline.
  ASSERT_EQ(UpdatePictureFrame(EngineContext{nullptr, &d, &s, &heap}), 1);
  EXPECT_EQ(s.pictureFrame.left, 100);
  EXPECT_EQ(s.pictureFrame.top, 20);
  EXPECT_EQ(s.pictureFrame.right, 140);
  EXPECT_EQ(s.pictureFrame.bottom, 50);
  s.caretColumn = 1;  // past the picture: the end of the line, no object
  s.caretRunKind = 0;
  EXPECT_EQ(UpdatePictureFrame(EngineContext{nullptr, &d, &s, &heap}), 0);
}

TEST_F(SizingFrame, HandlesByPosition) {
  // The frame covers x 100 to 139 and y 20 to 49; x 99 and x 140 already miss it and give code 0.
  s.pictureFrame = RECT{100, 20, 140, 50};
  struct Case {
    WORD handles;  // 0 nine, 1 one
    POINT point;
    SHORT code;
    LONG dx, dy;
  };
  // dx and dy tell which edges a handle moves: -1 the left or top, 1 the right or bottom, 0
  // neither. (118, 33) hits the middle handle 9, while (110, 40) lies inside the frame but on no
  // handle and gives 10. With one handle, the corner and the middle give 10 too and the right edge
  // still gives 2.
  const Case cases[] = {
      {0, {101, 21}, 8, -1, -1}, {0, {118, 21}, 1, 0, -1}, {0, {139, 21}, 5, 1, -1}, {0, {101, 33}, 4, -1, 0},
      {0, {118, 33}, 9, 0, 0},   {0, {139, 33}, 2, 1, 0},  {0, {101, 49}, 7, -1, 1}, {0, {118, 49}, 3, 0, 1},
      {0, {139, 49}, 6, 1, 1},   {0, {110, 40}, 10, 0, 0}, {0, {99, 30}, 0, 0, 0},   {0, {140, 30}, 0, 0, 0},
      {1, {101, 21}, 10, 0, 0},  {1, {118, 33}, 10, 0, 0}, {1, {139, 33}, 2, 1, 0},
  };
  for (const Case& c : cases) {
    s.pictureFrameWord = c.handles;
    // Both start at 0, so a case expecting 0 passes whether the function writes it or leaves the
    // variable alone.
    LONG dx = 0, dy = 0;
    EXPECT_EQ(PictureFrame::HitTestHandle(&s, c.point, &dx, &dy), c.code) << c.point.x << "," << c.point.y;
    EXPECT_EQ(dx, c.dx) << c.point.x << "," << c.point.y;
    EXPECT_EQ(dy, c.dy) << c.point.x << "," << c.point.y;
  }
  struct Cursor {
    SHORT handle;
    WORD id;
  };
  // Opposite handles share a cursor, such as 5 at the top right and 7 at the bottom left; 10 and 0
  // have none.
  for (Cursor c : {Cursor{1, 12}, Cursor{3, 12}, Cursor{2, 11}, Cursor{4, 11}, Cursor{5, 13}, Cursor{7, 13},
                   Cursor{6, 14}, Cursor{8, 14}, Cursor{9, 15}, Cursor{10, 0}, Cursor{0, 0}})
    EXPECT_EQ(SizingCursorId(c.handle), c.id) << c.handle;
}

TEST_F(SizingFrame, ADraggedFrameResizesThePicture) {
  // Width is right minus left, and above plus below equal bottom minus top: 55 - 20 gives 35 + 0.
  struct Case {
    RECT frame;
    WORD width, above, below;
  };
  const Case cases[] = {
      {{100, 30, 140, 60}, 40, 20, 10},  // moved down by 10: 10 pixels go below the baseline
      {{100, 10, 140, 40}, 40, 30, 0},   // moved up with nothing below: nothing to take
      {{100, 20, 150, 50}, 50, 30, 0},   // the right edge dragged
      {{100, 20, 140, 55}, 40, 35, 0},   // the bottom edge dragged down
      {{100, 25, 140, 50}, 40, 25, 0},   // the top edge dragged down
      {{100, 60, 140, 50}, 40, 0, 0},    // the top below the bottom: no negative height
  };
  for (const Case& c : cases) {
    // The case before has resized the picture, so sizes, line height and caret are put back to the
    // same start.
    auto* p = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
    p->displayWidth = 40, p->heightAbove = 30, p->heightBelow = 0;
    TextHeapUnlock(&heap, picture);
    MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, 0);
    s.caretX = 100, s.caretY = 20;
    s.pictureFrame = c.frame;
    // Emptied so that the notification found below belongs to this resize.
    Received().clear();
    EXPECT_EQ(ResizePicture(EngineContext{window, &d, &s, &heap, &data->selection}), 1);
    PictureObject after = Picture();
    EXPECT_EQ(after.displayWidth, c.width) << c.frame.top << " " << c.frame.bottom;
    EXPECT_EQ(after.heightAbove, c.above) << c.frame.top << " " << c.frame.bottom;
    EXPECT_EQ(after.heightBelow, c.below) << c.frame.top << " " << c.frame.bottom;
    EXPECT_EQ(s.pictureFrame.right - s.pictureFrame.left, c.width);  // rebuilt around the object
    EXPECT_NE(std::find(Received().begin(), Received().end(), IWN_PICTURESIZED), Received().end());
  }
  EXPECT_TRUE(s.stateFlags & kStateModified);
}

TEST_F(SizingFrame, TheXorOutlineTwiceLeavesThePixels) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would give another one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 60, 40};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  // Coloured dots along row 10 keep the ground from being plain white, so restoring is checked on
  // two colours.
  for (int x = 0; x < 60; x += 3) SetPixel(dc, x, 10, RGB(200, 10, 10));
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  };
  std::vector<COLORREF> before = pixels();
  s.pictureFrame = RECT{5, 5, 45, 30};
  XorPictureFrame(dc, &s);
  EXPECT_NE(pixels(), before);
  EXPECT_NE(GetPixel(dc, 5, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255));  // only the outline
  XorPictureFrame(dc, &s);
  EXPECT_EQ(pixels(), before);
  // A bitmap cannot be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
