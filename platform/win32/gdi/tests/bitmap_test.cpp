/*
 * Checks how bitmaps keep, convert and hand back pixels: DIBs of several depths and header kinds,
 * planar and monochrome bitmaps, DIB sections, blending, palettes, and bitmaps from packed data or
 * module resources. Tests build a header and raw bits by hand, pass them through a GDI call and
 * read pixels back through a Canvas or a memory DC. Bitmaps are selected out, or their DC deleted,
 * before they are deleted. The resource table near the end is what the last test loads from.
 */
#include "fixture.h"
#include "win32/resources.h"

#include <cstring>

using qv::gdi::testing::Canvas;

namespace {

// A BITMAPINFO with room for a full colour table.
struct Info {
  // The colour table must follow the header directly, because get() passes both off as one
  // BITMAPINFO.
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// The fields left at zero mean BI_RGB and, for palette depths, a full colour table. A negative
// height describes top-down rows.
Info Describe(int width, int height, int bits) {
  Info info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(bits);
  return info;
}

// Black and white come first because the 1-bit case uses just those two. Channels are either 0 or
// 255, so 16-bit pixels lose nothing.
const COLORREF kColours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};

}  // namespace

// A bitmap read out as a DIB of each depth and written back gives the same pixels.
TEST(Dib, RoundTripPerDepthAndOrientation) {
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (int height : {3, -3}) {
      int kinds = bits == 1 ? 2 : 4;
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateBitmap(5, 3, 1, 32, nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      // With four kinds, pixel (1,1) gets index 3, blue. With two, the index alternates along the
      // row.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(dc, x, y, kColours[(x + 2 * y) % kinds]);
      // GetDIBits requires that the bitmap is not selected into a DC.
      SelectObject(dc, old);
      Info info = Describe(5, height, bits);
      // 20 bytes is the widest row, five pixels at 32 bits. Shallower rows are padded to 4 bytes
      // and fit: 24 bits needs 15, padded to 16.
      std::vector<uint8_t> bytes(3 * 20);
      ASSERT_EQ(GetDIBits(dc, bitmap, 0, 3, bytes.data(), info.get(), DIB_RGB_COLORS), 3);
      Canvas back(5, 3);
      EXPECT_EQ(SetDIBitsToDevice(back.dc, 0, 0, 5, 3, 0, 0, 0, 3, bytes.data(), info.get(), DIB_RGB_COLORS), 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(back.At(x, y), kColours[(x + 2 * y) % kinds])
              << bits << " bits, height " << height << " at " << x << "," << y;
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
}

TEST(Dib, BottomUpRowsAndStretchSourceY) {
  // A 1x2 24-bit DIB, bottom-up: the first row in memory is the bottom one.
  Info info = Describe(1, 2, 24);
  // Pixels are stored blue, green, red, and one pad byte fills each row to four.
  uint8_t bits[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red below, blue above
  Canvas c(1, 2);
  SetDIBitsToDevice(c.dc, 0, 0, 1, 2, 0, 0, 0, 2, bits, info.get(), DIB_RGB_COLORS);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.At(0, 1), RGB(255, 0, 0));
  Canvas one(1, 1);
  StretchDIBits(one.dc, 0, 0, 1, 1, 0, 0, 1, 1, bits, info.get(), DIB_RGB_COLORS, SRCCOPY);  // source y from the bottom
  EXPECT_EQ(one.At(0, 0), RGB(255, 0, 0));
}

TEST(Dib, CoreHeaderAndColourTable) {
  struct {
    // The core header has 16-bit sizes and three-byte colours in blue, green, red order, so entry
    // 0 is red and entry 1 green.
    BITMAPCOREHEADER header{sizeof(BITMAPCOREHEADER), 2, 1, 1, 1};
    RGBTRIPLE colours[2] = {{0, 0, 255}, {0, 255, 0}};
  } core;
  uint8_t bits[4] = {0x40, 0, 0, 0};  // pixel 0 index 0, pixel 1 index 1
  Canvas c(2, 1);
  SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&core), DIB_RGB_COLORS);
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 0), RGB(0, 255, 0));
}

TEST(Dib, MalformedHeadersAreRefused) {
  Canvas c(2, 2);
  uint8_t bits[16] = {};
  // Each case spoils one thing: a depth of 7, a zero width, a header size of 20 that fits no known
  // header, and RLE compression for a section.
  Info bad = Describe(2, 2, 7);
  EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, bad.get(), DIB_RGB_COLORS), 0);
  bad = Describe(0, 2, 24);
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  bad = Describe(2, 2, 24);
  bad.header.biSize = 20;
  EXPECT_EQ(CreateDIBitmap(c.dc, &bad.header, CBM_INIT, bits, bad.get(), DIB_RGB_COLORS), nullptr);
  bad = Describe(2, 2, 8);
  bad.header.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(c.dc, bad.get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  // Metafile bits: the metafile tests cover records that overrun.
}

TEST(Dib, HeaderPassDescribesTheBitmap) {
  Canvas c(3, 2);
  HBITMAP bitmap = CreateCompatibleBitmap(c.dc, 3, 2);
  Info info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and biBitCount left at zero, the call only fills in the header.
  EXPECT_EQ(GetDIBits(c.dc, bitmap, 0, 2, nullptr, info.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(info.header.biWidth, 3);
  EXPECT_EQ(info.header.biHeight, 2);
  EXPECT_EQ(info.header.biBitCount, 32);
  // Two rows of three 4-byte pixels.
  EXPECT_EQ(info.header.biSizeImage, 24u);
  DeleteObject(bitmap);
}

TEST(Bitmaps, DeviceDependentBitsWithPlanes) {
  // 4 pixels on 4 planes of 1 bit: pixel 0 index 9 (planes 0 and 3: bright red in VGA order).
  uint8_t bits[8] = {0x80, 0, 0, 0, 0, 0, 0x80, 0};
  // The planes of a row follow one another, two bytes each. Bytes 0 and 6 therefore hold planes 0
  // and 3, and 0x80 is the leftmost pixel, giving index 1 + 8 = 9.
  HBITMAP bitmap = CreateBitmap(4, 1, 4, 1, bits);
  BITMAP bm;
  ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmPlanes, 4);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Counts one plane only: 4 bits rounded up to a 16-bit word. Four planes make the 8 bytes read
  // back below.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  SelectObject(dc, old);
  uint8_t back[8] = {};
  EXPECT_EQ(GetBitmapBits(bitmap, sizeof(back), back), 8);
  EXPECT_EQ(std::memcmp(back, bits, 8), 0);
  DeleteObject(bitmap);
  // A monochrome pattern one pixel high.
  WORD line = 0x00AA;
  // The low byte 0xAA comes first in memory. Its bits 10101010 start with a set pixel, which reads
  // white, then a clear one, which reads black.
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, &line);
  SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  // Deleting the DC first releases mono, which is still selected into it.
  DeleteDC(dc);
  DeleteObject(mono);
  BITMAP described{0, 2, 2, 4, 1, 1, nullptr};
  HBITMAP indirect = CreateBitmapIndirect(&described);
  EXPECT_EQ(GetObjectType(indirect), DWORD(OBJ_BITMAP));
  DeleteObject(indirect);
  // Three bits per pixel is not a supported depth.
  EXPECT_EQ(CreateBitmap(2, 2, 1, 3, nullptr), nullptr);
}

TEST(Bitmaps, DibSectionBitsFollowDrawing) {
  // The negative height puts the top row first, so pixels[y * 2 + x] addresses (x, y).
  Info info = Describe(2, -2, 32);
  void* raw = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(section, nullptr);
  auto* pixels = static_cast<uint32_t*>(raw);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  SetPixel(dc, 1, 0, RGB(1, 2, 3));
  // Section pixels are 0x00RRGGBB while COLORREF keeps red in the low byte. The mask drops the
  // unused top byte.
  EXPECT_EQ(pixels[1] & 0xFFFFFF, 0x010203u);
  pixels[2] = 0x00FF0000;  // written by the caller: (0,1) red
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  pixels[3] = 0x000000FF;  // written again, then a drawing elsewhere must keep it
  SetPixel(dc, 0, 0, RGB(0, 255, 0));
  EXPECT_EQ(pixels[3] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x00FF00u);
  Canvas copy(2, 2);
  // Blitting from the section must see the caller's direct write as well: pixels[3] is (1,1),
  // blue.
  BitBlt(copy.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(copy.At(1, 1), RGB(0, 0, 255));
  BITMAP bm;
  GetObjectW(section, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBits, raw);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
}

TEST(Bitmaps, AlphaBlendWithConstantAlpha) {
  Canvas src(1, 1), dst(1, 1);
  SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, half);
  // Black at alpha 128 over white leaves 255 - 128 = 127. The format field is 0, so only the
  // constant alpha counts.
  EXPECT_EQ(dst.At(0, 0), RGB(127, 127, 127));
}

TEST(Palettes, TrueColourRealisesNothing) {
  // Laid out as a LOGPALETTE with two entries, since the API type declares room for one.
  struct {
    WORD version = 0x300, count = 2;
    PALETTEENTRY entries[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
  } raw;
  HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&raw));
  ASSERT_NE(palette, nullptr);
  Canvas c(1, 1);
  HPALETTE old = SelectPalette(c.dc, palette, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(c.dc), 0u);
  // Blue is off by 10 in red and 55 in blue, far closer than the red entry.
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(10, 0, 200)), 1u);
  WORD count = 0;
  // For a palette, GetObject gives the number of entries as a WORD.
  GetObjectW(palette, sizeof(count), &count);
  EXPECT_EQ(count, 2);
  SelectPalette(c.dc, old, FALSE);
  DeleteObject(palette);
}

TEST(Bitmaps, FromPackedDibWithMappedGreys) {
  // Header, table and pixels lie back to back as in a resource. biClrUsed = 2 cuts the 16-entry
  // table short, so the pixels start after two colours. In 0x01 the high half is pixel 0, index 0,
  // and the low half pixel 1, index 1.
  struct {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 1, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    RGBQUAD colours[2] = {{192, 192, 192, 0}, {0, 0, 255, 0}};
    uint8_t bits[4] = {0x01, 0, 0, 0};
  } dib;
  for (bool map : {false, true}) {
    HBITMAP bitmap = qv::gdi::BitmapFromPackedDib(&dib, sizeof(dib), map);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Mapping changes light grey to the 3D face colour and leaves the red entry alone.
    EXPECT_EQ(GetPixel(dc, 0, 0), map ? RGB(240, 240, 240) : RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  struct {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 3, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    RGBQUAD colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    uint8_t bits[4] = {0x40, 0, 0, 0};
  } mono;
  HBITMAP marks = qv::gdi::BitmapFromPackedDib(&mono, sizeof(mono), false);
  BITMAP bm{};
  GetObjectW(marks, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);  // a monochrome resource stays monochrome: blits colour it
  Canvas target(3, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, marks);
  // In a blit from monochrome to colour, clear bits take the text colour and set bits the
  // background colour. 0x40 sets only pixel 1, so pixel 0 turns red and pixel 1 blue.
  SetTextColor(target.dc, RGB(255, 0, 0));
  SetBkColor(target.dc, RGB(0, 0, 255));
  BitBlt(target.dc, 0, 0, 3, 1, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(target.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.At(1, 0), RGB(0, 0, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(marks);
  // The cuts leave no data, part of the header, half the colour table, and one pixel byte too few.
  for (size_t cut : {size_t(0), size_t(12), sizeof(dib.header) + 4, sizeof(dib) - 1})
    EXPECT_EQ(qv::gdi::BitmapFromPackedDib(&dib, cut, false), nullptr) << cut;
}

namespace {
struct TwoPixelDib {
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 1, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
  RGBQUAD colours[2] = {{128, 128, 128, 0}, {0, 0, 255, 0}};
  uint8_t bits[4] = {0x01, 0, 0, 0};
};
// Static storage keeps the bytes alive for as long as the table below points at them.
const TwoPixelDib kBitmap60;
const qv::resources::Resource kResources[] = {
    {RT_BITMAP_ID, nullptr, 60, nullptr, &kBitmap60, sizeof kBitmap60},
};
QV_MODULE_RESOURCES(kResources)
}  // namespace

TEST(Bitmaps, LoadedFromModuleResources) {
  HBITMAP plain = LoadBitmapW(nullptr, MAKEINTRESOURCEW(60));
  ASSERT_NE(plain, nullptr);
  // Stretching 2x1 to 4x2 turns each source pixel into a 2x2 block, so (1,1) comes from the grey
  // pixel and (3,0) from the red one. The flag maps the grey, while the plain load keeps 128.
  auto image = HBITMAP(LoadImageW(nullptr, MAKEINTRESOURCEW(60), IMAGE_BITMAP, 4, 2, LR_LOADMAP3DCOLORS));
  ASSERT_NE(image, nullptr);
  BITMAP bm{};
  GetObjectW(image, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, plain);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));
  SelectObject(dc, image);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(160, 160, 160));  // the 3D shadow colour
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(plain);
  DeleteObject(image);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(61)), nullptr);
  // The id exists, but as a bitmap and not as a cursor.
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(60), IMAGE_CURSOR, 0, 0, 0), nullptr);
}
