/*
 * Checks the geometry of a picture inside text: how much of it shows for a given offset, where
 * that part lands in a box, and how lengths convert between units, printer and screen. The
 * rectangle tests build on the same display size, natural size and offset as the extent tests.
 */
#include "pictures.h"

#include <gtest/gtest.h>

using namespace richpane;

namespace {

PictureObject Picture(WORD width, WORD height, WORD naturalWidth, WORD naturalHeight, SHORT ox, SHORT oy) {
  PictureObject p{};
  p.displayWidth = width;
  p.heightAbove = height;
  p.naturalWidth = naturalWidth;
  p.naturalHeight = naturalHeight;
  p.offsetX = ox;
  p.offsetY = oy;
  return p;
}

TEST(PictureObjects, VisibleExtentByOffset) {
  // A negative offset is taken from the natural size and a positive one from the display size: 20
  // leaves 100 - 20 = 80, while -130 would leave 120 - 130 and is held at 0.
  struct Case {
    SHORT ox, oy;
    LONG width, height;
  } cases[] = {
      {0, 0, 100, 50},   {-20, 0, 100, 50},  // natural 120 less 20, at most the display width
      {20, 0, 80, 50},   {-120, 0, 0, 50},  {-130, 0, 0, 50}, {100, 0, 0, 50},
      {0, -10, 100, 50}, {0, 10, 100, 40},  {0, -60, 100, 0},
  };
  for (const Case& c : cases) {
    PictureObject p = Picture(100, 50, 120, 60, c.ox, c.oy);
    SIZE visible = PictureVisibleExtent(&p);
    EXPECT_EQ(visible.cx, c.width) << c.ox << "," << c.oy;
    EXPECT_EQ(visible.cy, c.height) << c.ox << "," << c.oy;
  }
  PictureObject small = Picture(100, 50, 60, 30, 0, 0);
  EXPECT_EQ(PictureVisibleExtent(&small).cx, 60) << "never more than the natural size";
  EXPECT_EQ(PictureVisibleExtent(nullptr).cx, 0);
  EXPECT_EQ(PictureVisibleExtent(nullptr).cy, 0);
}

TEST(PictureObjects, VisibleRectangleInItsBox) {
  PictureObject right = Picture(100, 50, 120, 60, 20, 0);
  RECT box{10, 10, 200, 200};
  RECT r = PictureObjectRect(box, &right, 10, 10);
  // The positive offset moves the left edge to 10 + 20, and the visible 80 pixels end at 110.
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 60);
  PictureObject cropped = Picture(100, 50, 120, 60, -20, -5);
  r = PictureObjectRect(RECT{0, 0, 50, 30}, &cropped, 0, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 50);  // limited by the box
  EXPECT_EQ(r.bottom, 30);
}

TEST(PictureObjects, UnitConversions) {
  EXPECT_EQ(UnitsToPrinter(1440, 300, 1440), 300);
  EXPECT_EQ(UnitsToPrinter(-1440, 300, 1440), -300);
  // The ratio is in thousandths: 3125 means 3.125 printer pixels for one screen pixel.
  EXPECT_EQ(PrinterToScreen(300, 3125), 96);
  EXPECT_EQ(ScreenToPrinter(96, 3125), 300);
  EXPECT_EQ(PrinterToUnits(300, 300, 1440), 1440);
  EXPECT_EQ(PrinterToUnits(-7, 300, 1440), -33);  // 33.6 truncated
}

}  // namespace
