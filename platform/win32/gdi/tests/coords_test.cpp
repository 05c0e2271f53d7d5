/*
 * Checks how logical units become device pixels and back under the mapping modes, and which screen
 * metrics a memory DC reports. The first test sets origins and extents, converts points both ways,
 * then draws to confirm that painting follows the same mapping. The others cover when extents take
 * effect and how a changed DPI setting shows in a new DC.
 */
#include "fixture.h"

using qv::gdi::testing::Canvas;

TEST(Coordinates, AnisotropicScalingFollowsTheExtents) {
  Canvas c(100, 100);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(c.dc, 100, 50, nullptr);
  SetWindowExtEx(c.dc, 1440, 1440, nullptr);  // twips of a 96-dpi screen
  SetViewportExtEx(c.dc, 96, 96, nullptr);
  SetViewportOrgEx(c.dc, 10, 20, nullptr);
  struct Case {
    POINT logical, device;
  } cases[] = {{{100, 50}, {10, 20}},
               {{1540, 1490}, {106, 116}},
               {{107, 50}, {10, 20}},
               {{108, 50}, {11, 20}},
               {{-1340, 50}, {-86, 20}}};
  // Device x is (x - 100) * 96 / 1440 + 10, so 15 units make a pixel. The result rounds to
  // nearest: 107 is 7/15 past the origin and stays at 10, while 108 is 8/15 past and becomes 11.
  for (const Case& k : cases) {
    POINT p = k.logical;
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, k.device.x) << k.logical.x;
    EXPECT_EQ(p.y, k.device.y);
  }
  POINT back{106, 116};
  DPtoLP(c.dc, &back, 1);
  EXPECT_EQ(back.x, 1540);
  EXPECT_EQ(back.y, 1490);
  RECT box;
  GetClipBox(c.dc, &box);  // the whole bitmap in logical units
  // Device 0 lies 10 pixels left of the origin, 150 units. The right edge lies 90 pixels to its
  // right, 1350 units.
  EXPECT_EQ(box.left, 100 - 150);
  EXPECT_EQ(box.right, 100 + 1350);
  // Drawing lands on the device pixels.
  RECT r{100, 50, 100 + 15, 50 + 15};
  FillRect(c.dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  // At() reads through the same DC, so the mapping must be plain pixels again before checking.
  SetMapMode(c.dc, MM_TEXT);  // origins stay
  SetWindowOrgEx(c.dc, 0, 0, nullptr);
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.At(10, 20), 0u);
  EXPECT_EQ(c.At(11, 20), RGB(255, 255, 255));
}

TEST(Coordinates, ExtentsOnlyCountInScalableModes) {
  Canvas c(10, 10);
  SIZE old;
  // In MM_TEXT the call succeeds but the extent stays 1.
  EXPECT_TRUE(SetWindowExtEx(c.dc, 5, 5, &old));
  SIZE ext;
  GetWindowExtEx(c.dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  EXPECT_EQ(SetMapMode(c.dc, MM_ISOTROPIC), MM_TEXT);
  SetWindowExtEx(c.dc, 100, 100, nullptr);
  SetViewportExtEx(c.dc, 50, 20, nullptr);  // isotropic keeps the smaller scale on both axes
  GetViewportExtEx(c.dc, &ext);
  EXPECT_EQ(ext.cx, 20);
  EXPECT_EQ(ext.cy, 20);
  SetMapMode(c.dc, MM_LOENGLISH);  // hundredths of an inch, y up
  POINT p{100, 100};
  // 100 units are one inch, 96 pixels, and y is negative because up is positive.
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, -96);
}

TEST(Coordinates, DeviceCapsOfTheScreen) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_TRUE(GetDeviceCaps(dc, TEXTCAPS) & TC_SA_CONTIN);
  // 1920 pixels at 96 per inch are 20 inches, or 508 mm.
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 508);
  DeleteDC(dc);
  qv::settings::Override("ScreenDpi", "120");
  dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
  DeleteDC(dc);
  // Overrides are shared settings and would carry over into later tests.
  qv::settings::ClearOverrides();
}
