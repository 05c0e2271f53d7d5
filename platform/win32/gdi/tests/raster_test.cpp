/*
 * Draws small shapes, lines, blits and regions through GDI and compares the result with pixels
 * worked out by hand. A test draws on a Canvas through its `dc`, then reads it back with At, Count
 * or Picture, where white shows as '.', black as '#' and another colour as '?'. Canvases start out
 * white, so an untouched pixel can be told from a drawn one. Later tests cover the state of the
 * device context itself: clip, save stack, mapping, palette mode and recorded calls. A created
 * object is deselected before the test relies on its deletion.
 */
#include "fixture.h"

using qv::gdi::testing::Canvas;
using Picture = std::vector<std::string>;

TEST(Raster, FillRectCoversLeftTopButNotRightBottom) {
  Canvas c(6, 4);
  RECT r{1, 1, 4, 3};
  FillRect(c.dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Picture(), (Picture{"......", ".###..", ".###..", "......"}));
}

TEST(Raster, SystemColourBrushHandles) {
  Canvas c(2, 1);
  RECT r{0, 0, 1, 1};
  // FillRect takes a system colour index plus one in place of a handle; the offset keeps index 0
  // from looking like a null brush.
  FillRect(c.dc, &r, HBRUSH(uintptr_t(15 + 1)));  // COLOR_BTNFACE + 1
  EXPECT_EQ(c.At(0, 0), RGB(240, 240, 240));
  LOGBRUSH lb{};
  // GetObjectW returns the number of bytes it stored, so the assert stops the test before lbColor
  // is read from a structure that was not filled.
  ASSERT_EQ(GetObjectW(GetSysColorBrush(15), sizeof(lb), &lb), int(sizeof(lb)));
  EXPECT_EQ(lb.lbColor, RGB(240, 240, 240));
}

TEST(Raster, PatBltOperations) {
  // PATINVERT XORs the brush into the destination: red FF0000 with yellow FFFF00 leaves 00FF00.
  // The last three operations do not use the brush, so its column is 0 there.
  struct Case {
    DWORD rop;
    COLORREF before, brush, after;
  } cases[] = {
      {PATCOPY, RGB(255, 255, 255), RGB(10, 20, 30), RGB(10, 20, 30)},
      {PATINVERT, RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 255, 0)},
      {DSTINVERT, RGB(255, 0, 0), 0, RGB(0, 255, 255)},
      {BLACKNESS, RGB(1, 2, 3), 0, RGB(0, 0, 0)},
      {WHITENESS, RGB(1, 2, 3), 0, RGB(255, 255, 255)},
  };
  for (const Case& k : cases) {
    Canvas c(3, 3);
    // Only the middle pixel gets the starting colour and only it is covered by the PatBlt, so the
    // white corner checked below shows that nothing spills over.
    SetPixel(c.dc, 1, 1, k.before);
    HBRUSH brush = CreateSolidBrush(k.brush);
    HGDIOBJ old = SelectObject(c.dc, brush);
    PatBlt(c.dc, 1, 1, 1, 1, k.rop);
    SelectObject(c.dc, old);
    DeleteObject(brush);
    EXPECT_EQ(c.At(1, 1), k.after) << std::hex << k.rop;
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  }
}

// Each inverting operation runs twice and must cancel itself. The pixels are checked in full only
// at the end, so a leftover from any one pair shows up in the final count.
TEST(Raster, InvertingTwiceLeavesNoTrace) {
  Canvas c(8, 8);
  RECT r{0, 0, 8, 8};
  HBRUSH brush = CreateSolidBrush(RGB(12, 140, 200));
  FillRect(c.dc, &r, brush);
  SetPixel(c.dc, 3, 3, RGB(1, 2, 3));
  RECT inner{1, 1, 6, 7};
  InvertRect(c.dc, &inner);
  // Inverting takes each channel from 255: 1, 2, 3 become 254, 253, 252.
  EXPECT_EQ(c.At(3, 3), RGB(254, 253, 252));
  InvertRect(c.dc, &inner);
  DrawFocusRect(c.dc, &inner);
  // The corner lies on a dot of the focus frame. Without this check a DrawFocusRect that drew
  // nothing would pass the rest of the test.
  EXPECT_NE(c.At(1, 1), RGB(12, 140, 200));
  DrawFocusRect(c.dc, &inner);
  HGDIOBJ old = SelectObject(c.dc, brush);
  PatBlt(c.dc, 0, 0, 5, 5, PATINVERT);
  PatBlt(c.dc, 0, 0, 5, 5, PATINVERT);
  SelectObject(c.dc, old);
  // With R2_XORPEN a white pen flips every colour bit under the line, so the second pass of the
  // loop below undoes the first.
  SetROP2(c.dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  old = SelectObject(c.dc, pen);
  for (int i = 0; i < 2; ++i) {
    MoveToEx(c.dc, 0, 6, nullptr);
    LineTo(c.dc, 8, 6);
  }
  SelectObject(c.dc, old);
  DeleteObject(pen);
  // 8 x 8 is 64 pixels, less the one at (3, 3) that was set to another colour.
  EXPECT_EQ(c.Count(RGB(12, 140, 200)), 63);
  EXPECT_EQ(c.At(3, 3), RGB(1, 2, 3));
  DeleteObject(brush);
}

TEST(Raster, LinesLeaveOutTheLastPixelAndDotsAlternate) {
  Canvas c(8, 3);
  MoveToEx(c.dc, 0, 0, nullptr);
  // The end point is not drawn: from 0 to 4 sets x = 0, 1, 2 and 3.
  LineTo(c.dc, 4, 0);
  HPEN dot = CreatePen(PS_DOT, 1, 0);
  HGDIOBJ old = SelectObject(c.dc, dot);
  // In OPAQUE mode the gaps of a dotted pen are painted in the background colour; TRANSPARENT
  // leaves them alone.
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 8, 2);
  SelectObject(c.dc, old);
  DeleteObject(dot);
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  // The current position moves to the end point even though that pixel is left out, which lets
  // joined lines meet without drawing a pixel twice.
  EXPECT_EQ(p.x, 8);
  // A dot is three pixels on and three off, so eight pixels hold one full period and two pixels of
  // the next dot.
  EXPECT_EQ(c.Picture(), (Picture{"####....", "........", "###...##"}));
}

TEST(Raster, RectangleOutlineAndFill) {
  Canvas c(6, 5);
  HGDIOBJ old = SelectObject(c.dc, GetStockObject(GRAY_BRUSH));
  // Right and bottom are exclusive: the black outline runs over x 0 to 4 and y 0 to 3, and the
  // grey brush fills the 3 x 2 pixels inside.
  Rectangle(c.dc, 0, 0, 5, 4);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The box from 4,3 to 7,6 shrinks to x 4 to 5 and y 3 to 4, so it covers the first rectangle's
  // corner and ends exactly at the canvas edge.
  Rectangle(c.dc, 4, 3, 7, 6);  // without a pen one pixel smaller right and below
  SelectObject(c.dc, old);
  EXPECT_EQ(c.Picture(), (Picture{"#####.", "#???#.", "#???#.", "######", "....##"}));
}

TEST(Raster, PolygonFillsInsideOnly) {
  Canvas c(5, 5);
  // Without a pen there is no outline to hide which pixels the fill itself covers.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  // The slanted edge is x + y = 4. In row 0 the centre of pixel 3 is (3.5, 0.5), exactly on it, so
  // three pixels fill; each row below fills one fewer, and row 3 none.
  Polygon(c.dc, tri, 3);
  // Pixel centres on the slanted edge are outside: the top-left rule.
  EXPECT_EQ(c.Picture(), (Picture{"###..", "##...", "#....", ".....", "....."}));
}

TEST(Raster, BlitRasterOperations) {
  // Source pixel s, destination pixel d.
  struct Case {
    DWORD rop;
    COLORREF s, d, out;
  } cases[] = {
      {SRCCOPY, RGB(10, 20, 30), RGB(200, 200, 200), RGB(10, 20, 30)},
      {SRCAND, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x00), RGB(0x30, 0x0C, 0x00)},
      {SRCPAINT, RGB(0xF0, 0x0F, 0x00), RGB(0x0F, 0x00, 0x01), RGB(0xFF, 0x0F, 0x01)},
      {SRCINVERT, RGB(0xFF, 0x00, 0x0F), RGB(0x0F, 0x0F, 0x0F), RGB(0xF0, 0x0F, 0x00)},
      {MERGEPAINT, RGB(0xFF, 0x00, 0xF0), RGB(0x00, 0x00, 0x0F), RGB(0x00, 0xFF, 0x0F)},
      {NOTSRCCOPY, RGB(0xFF, 0x00, 0x0F), RGB(0, 0, 0), RGB(0x00, 0xFF, 0xF0)},
      {SRCERASE, RGB(0xFF, 0xFF, 0x00), RGB(0x0F, 0xF0, 0x00), RGB(0xF0, 0x0F, 0x00)},
  };
  for (const Case& k : cases) {
    Canvas src(1, 1), dst(1, 1);
    SetPixel(src.dc, 0, 0, k.s);
    SetPixel(dst.dc, 0, 0, k.d);
    // The less common codes: MERGEPAINT is (NOT s) OR d, so blue F0 onto 0F gives 0F; SRCERASE is
    // s AND (NOT d), so red FF onto 0F gives F0.
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, k.rop);
    EXPECT_EQ(dst.At(0, 0), k.out) << std::hex << k.rop;
  }
}

TEST(Raster, MonochromeSourceTakesTextAndBackgroundColours) {
  Canvas mono(2, 1, 1), dst(2, 1);
  // Pixel 0 becomes a 0 bit and pixel 1 keeps its initial white, a 1 bit. The blit turns 0 into
  // the destination's text colour and 1 into its background colour.
  SetPixel(mono.dc, 0, 0, 0);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  BitBlt(dst.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(0, 0, 255));
  // Colour to monochrome: the source background colour becomes white.
  Canvas colour(2, 1), mask(2, 1, 1);
  SetPixel(colour.dc, 0, 0, RGB(0, 128, 0));
  // This time the colour is set on the source DC. Pixel 0 equals it and turns white; pixel 1 is
  // white in the source, does not equal it, and turns black.
  SetBkColor(colour.dc, RGB(0, 128, 0));
  BitBlt(mask.dc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mask.Picture(), (Picture{".#"}));
}

TEST(Raster, StretchBltScalesByNearestPixel) {
  Canvas src(2, 1), dst(4, 2);
  SetPixel(src.dc, 0, 0, 0);
  StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.Picture(), (Picture{"##..", "##.."}));
  // A negative width runs leftwards from x = 4, so the same source comes out reversed. The height
  // of 1 leaves row 1 as it was.
  StretchBlt(dst.dc, 4, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored
  EXPECT_EQ(dst.Picture()[0], "..##");
}

TEST(Raster, ClippingLimitsEveryOperation) {
  Canvas c(6, 3);
  // The clip is columns 1 to 4 of every row, less a hole at columns 2 and 3 of row 1.
  IntersectClipRect(c.dc, 1, 0, 5, 3);
  ExcludeClipRect(c.dc, 2, 1, 4, 2);
  RECT all{0, 0, 6, 3};
  FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clip
  RECT box;
  // The hole makes the region complex, yet the box is still its outer bounds, 1 to 5.
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 5);
  // `hidden` is exactly the hole. `shown` also takes in the clipped column 0, but overlapping the
  // clip in column 1 is enough to be visible.
  RECT hidden{2, 1, 4, 2}, shown{0, 0, 2, 1};
  EXPECT_FALSE(RectVisible(c.dc, &hidden));
  EXPECT_TRUE(RectVisible(c.dc, &shown));
  // A null region removes the clip altogether, so the box grows back to the full width of 6.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(c.Picture(), (Picture{".####.", ".#..#.", ".####."}));
  HRGN rgn = CreateRectRgn(1, 0, 2, 1);
  SelectClipRgn(c.dc, rgn);
  DeleteObject(rgn);  // the DC keeps its own copy
  // The fill asks for the whole canvas, but the clip is the single pixel (1, 0), so only that one
  // turns from black to white.
  PatBlt(c.dc, 0, 0, 6, 3, WHITENESS);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.Picture(), (Picture{"..###.", ".#..#.", ".####."}));
}

TEST(Raster, RegionsCombine) {
  // Both squares have 100 pixels and share 25, hence 175 for OR, 150 for XOR and 75 for DIFF.
  // `out` has to exist beforehand because CombineRgn replaces the content of a region and does not
  // create one.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode, result;
    RECT box;
    int area;
  } cases[] = {{RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, 25},
               {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, 175},
               {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, 150},
               {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 75},
               {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, 100}};
  for (const Case& k : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, k.mode), k.result);
    RECT box;
    GetRgnBox(out, &box);
    EXPECT_EQ(box.left, k.box.left);
    EXPECT_EQ(box.bottom, k.box.bottom);
    // The bounding box is the same for OR and XOR, so the area is counted point by point as well;
    // 15 x 15 points take in both squares.
    int area = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) area += PtInRegion(out, x, y);
    EXPECT_EQ(area, k.area) << k.mode;
  }
  // With `b` now the same square as `a`, their difference is empty, which is reported as
  // NULLREGION and not as an error.
  SetRectRgn(b, 0, 0, 10, 10);
  EXPECT_TRUE(EqualRgn(a, b));
  EXPECT_EQ(CombineRgn(out, a, b, RGN_DIFF), NULLREGION);
  for (HRGN r : {a, b, out}) DeleteObject(r);
}

TEST(Raster, ScrollDCMovesPixelsAndReportsTheUncoveredStrip) {
  Canvas c(4, 4);
  SetPixel(c.dc, 1, 3, 0);
  RECT area{0, 0, 4, 4}, uncovered;
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  // Moving up by 2 takes the pixel from row 3 to row 1 and uncovers rows 2 and 3, given both as a
  // region and as a rectangle.
  ScrollDC(c.dc, 0, -2, &area, &area, update, &uncovered);
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(uncovered.top, 2);
  EXPECT_EQ(uncovered.bottom, 4);
  EXPECT_TRUE(PtInRegion(update, 0, 3));
  EXPECT_FALSE(PtInRegion(update, 0, 1));
  DeleteObject(update);
}

TEST(Raster, PatternBrushTilesFromTheBrushOrigin) {
  // CreateBitmap expects scan lines padded to 16 bits, which is why a zero byte follows each row's
  // data.
  BYTE rows[4] = {0x40, 0, 0x80, 0};  // 2x2 mono, 1 is white: #. / .#
  HBITMAP pattern = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pattern);
  Canvas c(4, 2);
  // A monochrome pattern has no colours of its own: its 0 bits take the DC's text colour and its 1
  // bits the background colour.
  SetTextColor(c.dc, 0);
  SetBkColor(c.dc, RGB(255, 255, 255));
  RECT r{0, 0, 4, 2};
  FillRect(c.dc, &r, brush);
  EXPECT_EQ(c.Picture(), (Picture{"#.#.", ".#.#"}));
  DeleteObject(brush);
  DeleteObject(pattern);
}

TEST(Raster, ObjectsAndStockObjects) {
  HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof(lp), &lp), int(sizeof(lp)));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
  // Deleting a stock object reports success but does nothing, as the next line confirms.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
  Canvas c(1, 1);
  HGDIOBJ old = SelectObject(c.dc, pen);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));  // goes once deselected
  // The handle stays valid while the DC still uses the pen. Selecting the old pen back completes
  // the deletion, and the type then reads 0.
  EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
  SelectObject(c.dc, old);
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(GetObjectType(c.dc), DWORD(OBJ_MEMDC));
}

TEST(Raster, SaveAndRestoreDC) {
  Canvas c(1, 1);
  int first = SaveDC(c.dc);
  SetTextColor(c.dc, RGB(1, 1, 1));
  SelectObject(c.dc, GetStockObject(GRAY_BRUSH));
  int second = SaveDC(c.dc);
  EXPECT_EQ(second, first + 1);
  SetTextColor(c.dc, RGB(2, 2, 2));
  // A negative level counts back from the newest save, so -1 undoes only what followed the second
  // SaveDC.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 1, 1));
  // A positive level names a save directly. This one predates both changes, so black text and the
  // white brush are back, and the save stack is empty for the last check.
  EXPECT_TRUE(RestoreDC(c.dc, first));
  EXPECT_EQ(GetTextColor(c.dc), 0u);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(RestoreDC(c.dc, 1));
}

TEST(Raster, PaletteModeNearestColourAndDithering) {
  // The override is in place before this DC is created, and cleared before the second one is, so
  // the two can be compared in palette and true colour mode.
  qv::settings::Override("ScreenPaletteMode", "true");
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  EXPECT_EQ(GetNearestColor(dc, RGB(250, 5, 5)), RGB(255, 0, 0));
  EXPECT_EQ(GetNearestColor(dc, RGB(128, 128, 128)), RGB(128, 128, 128));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);  // a monochrome 1x1 is selected: mono
  BITMAP bm;
  GetObjectW(bitmap, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(bitmap);
  bitmap = CreateBitmap(4, 4, 1, 8, nullptr);
  SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(192, 64, 64));
  RECT r{0, 0, 4, 4};
  FillRect(dc, &r, brush);
  std::set<COLORREF> seen;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      COLORREF p = GetPixel(dc, x, y);
      seen.insert(p);
      // A colour that is its own nearest colour is in the palette, so the fill used palette
      // entries only; more than one of them means that it dithered.
      EXPECT_EQ(GetNearestColor(dc, p), p);
    }
  EXPECT_GT(seen.size(), 1u);
  // The DC goes first because the bitmap is still selected into it.
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(brush);
  qv::settings::ClearOverrides();
  HDC trueColour = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetNearestColor(trueColour, RGB(250, 5, 5)), RGB(250, 5, 5));
  DeleteDC(trueColour);
}

TEST(Raster, HugeLinesAndShapesDrawOnlyWhatShows) {
  Canvas c(4, 4);
  MoveToEx(c.dc, -1000000000, -1000000000, nullptr);
  // The line is two billion steps long and only four of them show, so it has to be clipped before
  // it is walked.
  LineTo(c.dc, 1000000000, 1000000000);
  EXPECT_EQ(c.Picture(), (Picture{"#...", ".#..", "..#.", "...#"}));
  // The ellipse is 4,000,000,000 wide, more than a signed 32-bit integer holds. Its white inside
  // wipes out the diagonal.
  Ellipse(c.dc, -2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_EQ(c.Count(RGB(255, 255, 255)), 16);  // inside a white-filled ellipse
  RECT focus{-2000000000, 0, 2000000000, 3};
  DrawFocusRect(c.dc, &focus);
  EXPECT_EQ(c.Picture()[0], "#.#.");
  // Extremes of the coordinate range stay defined.
  Canvas other(2, 2);
  EXPECT_TRUE(PatBlt(c.dc, INT32_MAX - 1, 0, INT32_MAX, 2, BLACKNESS));
  // The destination runs from -INT32_MAX for INT32_MAX pixels and so ends just before x = 0,
  // leaving the canvas untouched.
  EXPECT_TRUE(BitBlt(c.dc, -INT32_MAX, 0, INT32_MAX, 4, other.dc, INT32_MIN, 0, SRCCOPY));
  SetMapMode(c.dc, MM_ISOTROPIC);
  SetWindowExtEx(c.dc, INT32_MIN, INT32_MIN, nullptr);
  SetViewportExtEx(c.dc, INT32_MAX, 1, nullptr);
  // The converted values are not compared; the calls only have to cope with extents and points at
  // the limits.
  POINT p{INT32_MAX, INT32_MIN};
  LPtoDP(c.dc, &p, 1);
  DPtoLP(c.dc, &p, 1);
  SetMapMode(c.dc, MM_TEXT);
  EXPECT_EQ(c.Count(RGB(255, 255, 255)), 12);  // only the focus dots of rows 0 and 2
}

TEST(Raster, ShrinkingKeepsWhatTheStretchModeSays) {
  // BLACKONWHITE ANDs the merged pixels, WHITEONBLACK ORs them, COLORONCOLOR drops one and here
  // keeps the second, and HALFTONE averages: (0 + 255) / 2 = 127.
  struct Case {
    int mode;
    COLORREF out;
  } cases[] = {{BLACKONWHITE, RGB(0, 0, 0)},
               {WHITEONBLACK, RGB(255, 255, 255)},
               {COLORONCOLOR, RGB(255, 255, 255)},
               {HALFTONE, RGB(127, 127, 127)}};
  for (const Case& k : cases) {
    Canvas src(2, 1), dst(1, 1);
    SetPixel(src.dc, 0, 0, 0);  // black, white
    SetStretchBltMode(dst.dc, k.mode);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), k.out) << k.mode;
  }
}

TEST(Raster, RecordingListsCallsInDeviceCoordinates) {
  Canvas c(20, 20), src(4, 4);
  // Each logical coordinate below is recorded 5 higher: the fill from 0 to 3 is listed as 5 to 8.
  SetViewportOrgEx(c.dc, 5, 5, nullptr);
  qv::gdi::StartRecording(c.dc);
  RECT r{0, 0, 3, 3};
  FillRect(c.dc, &r, HBRUSH(GetStockObject(GRAY_BRUSH)));
  Rectangle(c.dc, 1, 1, 4, 4);
  BitBlt(c.dc, 2, 2, 4, 4, src.dc, 0, 0, SRCAND);
  StretchBlt(c.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY);
  MoveToEx(c.dc, 0, 0, nullptr);
  SetROP2(c.dc, R2_XORPEN);
  LineTo(c.dc, 3, 0);
  qv::gdi::StopRecording(c.dc);
  PatBlt(c.dc, 0, 0, 1, 1, DSTINVERT);  // not recorded
  auto items = qv::gdi::Recorded(c.dc);
  // Seven calls were made while recording, but MoveToEx and SetROP2 draw nothing and get no item.
  // The assert protects the indexing below.
  ASSERT_EQ(items.size(), 5u);
  struct Want {
    const char* call;
    RECT rect;
    DWORD rop;
  } want[] = {{"FillRect", {5, 5, 8, 8}, PATCOPY},
              {"Rectangle", {6, 6, 9, 9}, R2_COPYPEN},
              {"BitBlt", {7, 7, 11, 11}, SRCAND},
              {"StretchBlt", {5, 5, 13, 13}, SRCCOPY}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].call, want[i].call);
    EXPECT_EQ(items[i].rect.left, want[i].rect.left) << i;
    EXPECT_EQ(items[i].rect.bottom, want[i].rect.bottom) << i;
    EXPECT_EQ(items[i].rop, want[i].rop) << i;
  }
  EXPECT_EQ(items[0].colour, RGB(128, 128, 128));
  EXPECT_EQ(items[4].call, "LineTo");
  // For a line or a shape `rop` holds the pen mode, for fills and blits the raster operation.
  EXPECT_EQ(items[4].rop, DWORD(R2_XORPEN));
  EXPECT_EQ(items[4].points[0].x, 5);
  EXPECT_EQ(items[4].points[1].x, 8);
}

// The engine scrolls with a DC whose viewport origin is moved: the distances are device pixels,
// the rectangles logical, and the update rectangle comes back in client coordinates.
TEST(Raster, ScrollDCTakesDevicePixelsWhateverTheMapping) {
  struct Case {
    int originX, originY, scale;
  };
  for (Case m : {Case{0, 0, 1}, Case{3, 5, 1}, Case{2, 0, 2}}) {
    Canvas c(12, 12);
    // The pixel is set before the mapping changes, so (4, 8) is a device position in all three
    // cases.
    SetPixel(c.dc, 4, 8, 0);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 1, 1, nullptr);
    // For origin 2 and scale 2 the area below runs from -1 to 5 in x, which maps back to device 0
    // to 12.
    SetViewportExtEx(c.dc, m.scale, m.scale, nullptr);
    SetViewportOrgEx(c.dc, m.originX, m.originY, nullptr);
    // The whole canvas, in logical units.
    RECT area{-m.originX / m.scale, -m.originY / m.scale, (12 - m.originX) / m.scale, (12 - m.originY) / m.scale};
    RECT uncovered{};
    // Row 8 must land on row 4 in every case. Taken as logical units, the distance would be 8
    // pixels at scale 2 and the pixel would land on row 0.
    ScrollDC(c.dc, 0, -4, &area, &area, nullptr, &uncovered);
    SetMapMode(c.dc, MM_TEXT);
    SetViewportOrgEx(c.dc, 0, 0, nullptr);
    EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0)) << m.originX << "," << m.originY << " x" << m.scale;
    EXPECT_EQ(uncovered.top, 8) << m.scale;
    EXPECT_EQ(uncovered.bottom, 12);
    EXPECT_EQ(uncovered.left, 0);
    EXPECT_EQ(uncovered.right, 12);
  }
}
