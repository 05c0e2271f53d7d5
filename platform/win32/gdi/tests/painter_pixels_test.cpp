// Every pixel of a set of scenes, pinned as checksums: the painter may draw faster but must
// draw the same pixels. The checksums were taken from the painter as it drew pixel by pixel.
#include "fixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using qv::gdi::testing::Canvas;

namespace {

// Each scene is drawn and hashed at this size, so changing either number changes the expected
// checksums. The last column is 96 and the last row 60, and these are the end points that many
// lines in the scenes use.
constexpr int kWidth = 97, kHeight = 61;

// FNV-1a over the 0x00RRGGBB pixels, rows top-down.
uint64_t Checksum(HDC dc, HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  // The negative height asks for the rows top-down. At 32 bits a row is 97 * 4 = 388 bytes and
  // needs no padding, so the vector holds exactly the pixels.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(size_t(kWidth) * kHeight);
  // GetDIBits returns the number of rows it copied. It converts from the bitmap's own depth, so
  // monochrome and 8-bit bitmaps go through the same hash as 32-bit ones.
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, kHeight, px.data(), &info, DIB_RGB_COLORS), kHeight);
  uint64_t h = 1469598103934665603ull;
  // The three colour bytes go in lowest first: 0x00112233 is hashed as 33, 22, 11. The top byte
  // carries no colour and stays out of the sum.
  for (uint32_t p : px)
    for (int shift = 0; shift < 24; shift += 8) h = (h ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
  return h;
}

// Stripes of several colours, so that raster operations have something to combine with.
void Backdrop(HDC dc) {
  const COLORREF colours[] = {RGB(255, 255, 255), RGB(200, 30, 90),  RGB(20, 160, 220),
                              RGB(0, 0, 0),       RGB(250, 240, 10), RGB(90, 90, 90)};
  // Each stripe ends where the next begins: the first covers -4 to 5, the second 5 to 14. The
  // twelfth ends at 104, so all 97 columns are painted and the six colours are used twice.
  for (int i = 0; i < 12; ++i) {
    HBRUSH b = CreateSolidBrush(colours[i % 6]);
    RECT r{i * 9 - 4, 0, i * 9 + 5, kHeight};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // Single dots every fifth pixel on every seventh row. The start shifts with the row, 0 at y = 0,
  // 1 at y = 7 and 2 at y = 14, so the dots don't line up in columns.
  for (int y = 0; y < kHeight; y += 7)
    for (int x = (y * 3) % 5; x < kWidth; x += 5) SetPixel(dc, x, y, RGB(x * 2, y * 4, 255 - x));
}

// A negative height asks for the character height, a positive one for the cell height with its
// internal leading. The caller owns the font and has to delete it.
HFONT Font(LONG height, const char16_t* face, LONG weight = FW_NORMAL, bool underline = false, bool strike = false,
           bool italic = false) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strike;
  lf.lfItalic = italic;
  // Copies the name without its terminator, which the zeroed structure supplies. The name must
  // stay shorter than the 32 units of lfFaceName.
  std::memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  return CreateFontIndirectW(&lf);
}

// A region of many rectangles: steps narrowing towards the top and bottom of the box.
HRGN Staircase(int left, int top, int right, int bottom) {
  // CombineRgn needs an existing region as its destination, so this starts empty and grows band by
  // band. The caller deletes the result.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  int steps = (bottom - top) / 4;
  for (int i = 0; i < steps; ++i) {
    // The middle band has no inset and the outer ones the largest. For the box 10, 5, 80, 50 there
    // are 11 steps: band 0 is inset by 5 * 70 / 13 = 26 on both sides, band 5 by 0. The height's
    // remainder is dropped, so the last band ends at 49.
    int inset = std::abs(steps / 2 - i) * (right - left) / (steps + 2);
    HRGN band = CreateRectRgn(left + inset, top + i * 4, right - inset, top + i * 4 + 4);
    CombineRgn(out, out, band, RGN_OR);
    DeleteObject(band);
  }
  return out;
}

// Text in every mode: opaque and transparent, opaque and clipped rectangles, each alignment,
// advance arrays, character spacing, underline and strike-out, clip regions, DrawTextW and
// GrayStringW, partly outside the bitmap.
void TextScene(HDC dc) {
  Backdrop(dc);
  HFONT fonts[] = {Font(-11, u"Arial"), Font(14, u"Times New Roman", FW_BOLD, true, true),
                   Font(-9, u"Courier New", FW_NORMAL, false, true, true), Font(-20, u"Tahoma", FW_NORMAL, true)};
  const UINT aligns[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE, TA_RIGHT | TA_BOTTOM, TA_LEFT | TA_BASELINE};
  const UINT options[] = {0, ETO_OPAQUE, ETO_CLIPPED, ETO_OPAQUE | ETO_CLIPPED};
  int step = 0;
  // Four fonts, two modes and four options give 32 strings, and step runs from 0 to 31 across
  // them. Position, colours and spacing all derive from step, so adding or reordering an entry
  // moves everything after it.
  for (HFONT f : fonts) {
    SelectObject(dc, f);
    for (int mode : {OPAQUE, TRANSPARENT}) {
      SetBkMode(dc, mode);
      for (UINT option : options) {
        // x ranges from -10 to 99 and y from -5 to 64, so some strings cross an edge. Step 4
        // starts at 82, 47, step 5 at -5, 60.
        int x = (step * 23) % 110 - 10, y = (step * 13) % 70 - 5;
        // The options loop also has four rounds, so step % 4 is the option's index and each
        // alignment goes with one option.
        SetTextAlign(dc, aligns[step % 4]);
        SetTextColor(dc, RGB(step * 17 % 256, 40, 200 - step * 5));
        SetBkColor(dc, RGB(230, 255 - step * 7, 120));
        RECT box{x + 3, y - 2, x + 30, y + 9};
        INT dx[] = {7, 5, 9, 4, 6};
        SetTextCharacterExtra(dc, step % 3 == 2 ? 2 : 0);
        // Odd steps pass the advance array and every third step adds two pixels of character
        // spacing. Step 5 is the first to combine both.
        ExtTextOutW(dc, x, y, option, &box, u"WqgI|", 5, step % 2 ? dx : nullptr);
        ++step;
      }
    }
  }
  // The texts below count on top-left alignment and no extra spacing, and the loop leaves other
  // values behind.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextCharacterExtra(dc, 0);
  HRGN a = Staircase(10, 5, 80, 50), b = CreateRectRgn(30, 0, 50, 61);
  // The exclusive or cuts columns 30 to 50 out of the staircase and adds them where the staircase
  // doesn't reach, so the text is clipped by a region with holes.
  CombineRgn(a, a, b, RGN_XOR);
  SelectClipRgn(dc, a);
  SelectObject(dc, fonts[3]);
  SetBkMode(dc, OPAQUE);
  TextOutW(dc, 0, 20, u"clipped Mg", 10);
  SelectClipRgn(dc, nullptr);
  DeleteObject(a);
  DeleteObject(b);
  SelectObject(dc, fonts[0]);
  RECT para{40, 30, 95, 60};
  // The length -1 means up to the terminator. The ampersand isn't drawn but underlines the b, and
  // the line break in the string adds to those from word wrapping.
  DrawTextW(dc, u"word &break here and\r\nthere", -1, &para, DT_WORDBREAK | DT_CENTER);
  RECT single{-5, 45, 30, 58};
  DrawTextW(dc, u"\tcut off line", -1, &single, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_RIGHT);
  // With no output function the text is drawn as by TextOut, and the LPARAM is then read as a
  // pointer to the string. The zero width and height leave the size to be measured.
  GrayStringW(dc, nullptr, nullptr, LPARAM(u"grey"), 4, 60, 2, 0, 0);
  // A font can't be deleted while a DC has it selected, so the stock font takes its place first.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (HFONT f : fonts) DeleteObject(f);
}

// Pens in all sixteen mixes, wide and dashed pens, shapes with solid, hatched and pattern brushes.
void LinesAndShapesScene(HDC dc) {
  Backdrop(dc);
  for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2) {
    SetROP2(dc, rop2);
    // Mixes 4, 8, 12 and 16 get a pen three pixels wide, the others a thin one. Even for mix 16
    // the colour parts stay within a byte: 240, 111, 60.
    HPEN pen = CreatePen(PS_SOLID, rop2 % 4 == 0 ? 3 : 1, RGB(rop2 * 15, 255 - rop2 * 9, 60));
    SelectObject(dc, pen);
    MoveToEx(dc, rop2 * 6 - 4, 0, nullptr);
    LineTo(dc, rop2 * 5 + 9, 60);
    MoveToEx(dc, 0, rop2 * 3 + 4, nullptr);
    LineTo(dc, 96, rop2 * 4 - 3);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
  // The last mix of the loop is R2_WHITE, which would turn all later outlines and fills white.
  SetROP2(dc, R2_COPYPEN);
  const int styles[] = {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  for (int i = 0; i < 4; ++i) {
    // The background mode decides what happens in the gaps of a dashed line: the first and third
    // pens fill them with green, the other two leave the backdrop. The pens are one pixel wide
    // because wider ones of these styles come out solid.
    SetBkMode(dc, i % 2 ? TRANSPARENT : OPAQUE);
    SetBkColor(dc, RGB(0, 255, 0));
    HPEN pen = CreatePen(styles[i], 1, RGB(128, 0, 255));
    SelectObject(dc, pen);
    MoveToEx(dc, 2, 50 + i * 3, nullptr);
    LineTo(dc, 95, 45 + i * 4);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
  // Rows of a monochrome bitmap are aligned to 16 bits, so each of the eight rows takes a whole
  // WORD, of which the first byte holds its pixels.
  static const WORD bits[] = {0xAA, 0x55, 0xF0, 0x0F, 0xCC, 0x33, 0x81, 0x7E};
  HBITMAP patternBits = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brushes[] = {CreateSolidBrush(RGB(10, 200, 100)), CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0)),
                      CreatePatternBrush(patternBits), CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 160))};
  SetBrushOrgEx(dc, 3, 1, nullptr);
  for (int i = 0; i < 4; ++i) {
    SelectObject(dc, brushes[i]);
    SetBkMode(dc, i == 3 ? TRANSPARENT : OPAQUE);
    // The monochrome pattern takes the text colour for its 0 bits and the background colour for
    // its 1 bits. The background also fills between the lines of the opaque diagonal hatch, while
    // the last brush is transparent there.
    SetTextColor(dc, RGB(0, 90, 0));
    SetBkColor(dc, RGB(255, 200, 200));
    Rectangle(dc, 5 + i * 22, 5, 25 + i * 22, 22);
    Ellipse(dc, 3 + i * 22, 24, 27 + i * 22, 44);
    // The five points are joined so that the edges cross. The middle of the star is left empty
    // with ALTERNATE and filled with WINDING, and the brushes take turns.
    POINT star[] = {{10 + i * 22, 45}, {20 + i * 22, 60}, {2 + i * 22, 50}, {24 + i * 22, 50}, {4 + i * 22, 60}};
    SetPolyFillMode(dc, i % 2 ? WINDING : ALTERNATE);
    Polygon(dc, star, 5);
  }
  // Without a pen the rectangle is only its interior, still filled with the last brush of the
  // loop.
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 60, 30, 70, 40);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  for (HBRUSH b : brushes) DeleteObject(b);
  DeleteObject(patternBits);
}

// Ternary raster operations without a source, with solid, hatched and pattern brushes.
void PatBltScene(HDC dc) {
  Backdrop(dc);
  const DWORD rops[] = {PATCOPY,    PATINVERT,  DSTINVERT,  BLACKNESS,  WHITENESS,
                        0x000A0329, 0x00500325, 0x00AF0229, 0x005A0049, 0x00F50225};
  // A bitmap made without bits has no defined contents, so all 15 pixels are set below before the
  // brush is made from it.
  HBITMAP colourPattern = CreateBitmap(5, 3, 1, 32, nullptr);
  {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, colourPattern);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) SetPixel(mem, x, y, RGB(x * 60, y * 100, 128));
    // The bitmap has to leave the memory DC before that DC goes and before CreatePatternBrush uses
    // it.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  HBRUSH brushes[] = {CreateSolidBrush(RGB(40, 120, 250)), CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)),
                      CreatePatternBrush(colourPattern)};
  int i = 0;
  for (HBRUSH b : brushes) {
    SelectObject(dc, b);
    // i counts on across the brushes, so the origins are 0, 0, then 20, 10, then 40, 20.
    SetBrushOrgEx(dc, i * 2, i, nullptr);
    for (DWORD rop : rops) {
      // x repeats every ten steps, the number of operations, so each operation keeps its column
      // for all three brushes: step 0 is at -3, 0 and step 10 at -3, 50. The boxes are 14 wide but
      // 9 apart, so each also combines with its neighbour's result.
      PatBlt(dc, (i * 9) % 90 - 3, (i * 5) % 55, 14, 9, rop);
      ++i;
    }
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  RECT r{20, 20, 70, 40};
  InvertRect(dc, &r);
  FillRect(dc, &r, HBRUSH(uintptr_t(13 + 1)));  // a system colour handle: its index plus one
  for (HBRUSH b : brushes) DeleteObject(b);
  DeleteObject(colourPattern);
}

// Blits with sources in colour and monochrome, into a colour bitmap, in every stretch mode.
void BlitScene(HDC dc) {
  Backdrop(dc);
  Canvas colour(31, 23), mono(17, 11, 1);
  // The blue part can pass 255 and is cut to a byte: an x ^ y of 31 gives 279, kept as 23.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 31; ++x) SetPixel(colour.dc, x, y, RGB(x * 8, y * 11, (x ^ y) * 9));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 17; ++x) SetPixel(mono.dc, x, y, (x * y) % 3 ? RGB(255, 255, 255) : 0);
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(255, 0, 128));
  SelectObject(dc, brush);
  // A monochrome source has no colours of its own: its 0 bits take this text colour and its 1 bits
  // the background colour below. Into a monochrome bitmap it is the other way round, with source
  // pixels of the background colour becoming 1.
  SetTextColor(dc, RGB(0, 100, 0));
  SetBkColor(dc, RGB(255, 255, 180));
  const DWORD rops[] = {SRCCOPY,    SRCPAINT,    SRCAND,    SRCINVERT,  SRCERASE,
                        NOTSRCCOPY, NOTSRCERASE, MERGECOPY, MERGEPAINT, 0x00B8074A};
  int i = 0;
  for (DWORD rop : rops) {
    // Even operations read the colour source, odd ones the monochrome one. From i = 3 the
    // monochrome source is read past its edge, as 3 + 15 is 18 of its 17 columns.
    BitBlt(dc, (i * 19) % 80 - 4, (i * 7) % 50, 15, 10, i % 2 ? mono.dc : colour.dc, i, i % 4, rop);
    ++i;
  }
  const int modes[] = {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE};
  for (int m = 0; m < 4; ++m) {
    SetStretchBltMode(dc, modes[m]);
    // Narrows 31 columns to 23 but enlarges 23 rows to 30, so one call covers both directions of
    // scaling for the mode.
    StretchBlt(dc, m * 24, 30, 23, 30, colour.dc, 0, 0, 31, 23, SRCCOPY);
    StretchBlt(dc, m * 24 + 5, 2, 9, 6, mono.dc, 0, 0, 17, 11, SRCCOPY);
    // The negative width and height mirror the source both ways, and the box extends left and up
    // from the given point.
    StretchBlt(dc, m * 24 + 20, 50, -15, -8, colour.dc, 2, 3, 20, 12, SRCINVERT);
  }
  BitBlt(dc, 10, 10, 40, 30, dc, 14, 12, SRCCOPY);  // overlapping itself
  // The constant alpha of 150 weighs the source at 150 / 255, about 59 percent. The last 0 says
  // that the source has no alpha per pixel.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 150, 0};
  AlphaBlend(dc, 60, 5, 30, 20, colour.dc, 0, 0, 31, 23, blend);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

// Clip regions of many rectangles, the region calls, focus rectangles and scrolling.
void RegionScene(HDC dc) {
  Backdrop(dc);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < 6; ++i) {
    HRGN part = CreateRectRgn(i * 15, i * 7, i * 15 + 25, i * 7 + 20);
    // Neighbouring parts overlap by 10 by 13 pixels. The third and sixth are combined by exclusive
    // or, which makes a hole of that overlap: the third leaves out 30 to 40 by 14 to 27.
    CombineRgn(clip, clip, part, i % 3 == 2 ? RGN_XOR : RGN_OR);
    DeleteObject(part);
  }
  SelectClipRgn(dc, clip);
  // The DC holds its own copy of the clip region, so this and the next call don't change clip,
  // which InvertRgn uses below in its first shape.
  ExcludeClipRect(dc, 40, 10, 48, 50);
  IntersectClipRect(dc, 2, 1, 94, 58);
  HBRUSH red = CreateSolidBrush(RGB(220, 10, 10));
  HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 200));
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, hatch);
  SelectObject(dc, red);
  Ellipse(dc, 5, 5, 90, 55);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 120, 0));
  SelectObject(dc, pen);
  MoveToEx(dc, 0, 60, nullptr);
  LineTo(dc, 96, 0);
  SelectClipRgn(dc, nullptr);
  HRGN filled = Staircase(50, 20, 95, 60);
  FillRgn(dc, filled, red);
  InvertRgn(dc, clip);
  RECT frame{3, 40, 30, 58};
  FrameRect(dc, &frame, hatch);
  // The focus rectangle is drawn by inverting, so its pixels depend on the frame just painted
  // beneath it.
  DrawFocusRect(dc, &frame);
  RECT focus{33, 2, 60, 17};
  DrawFocusRect(dc, &focus);
  RECT scroll{10, 10, 80, 50};
  // Moves the box 7 right and 5 up. It comes after all the painting, so the result holds parts of
  // everything above.
  ScrollDC(dc, 7, -5, &scroll, nullptr, nullptr, nullptr);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(red);
  DeleteObject(hatch);
  DeleteObject(clip);
  DeleteObject(filled);
}

// DIBs of every depth drawn, stretched and placed with SetDIBitsToDevice.
void DibScene(HDC dc) {
  Backdrop(dc);
  int x = 0;
  for (WORD bits : {1, 4, 8, 16, 24, 32}) {
    const int w = 13, h = 9;
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = w;
    // Only 24 is divisible by 3 here, so that depth is stored top-down and the others bottom-up.
    bi->bmiHeader.biHeight = bits % 3 ? h : -h;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = bits;
    for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3), 0};
    // DIB rows are padded to four bytes: 13 pixels take 4 bytes at 1 bit, 8 at 4 bits and 40 at 24
    // bits.
    size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    std::vector<uint8_t> data(stride * h);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + bits);
    // The source box starts at 1, 1 and is 11 by 8, so it leaves out the outer columns and one
    // row. Mistakes in the source offset show at any depth.
    StretchDIBits(dc, x, 2, w + 3, h * 2, 1, 1, w - 2, h - 1, data.data(), bi, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, x + 2, 25, w, h, 0, 0, 0, h, data.data(), bi, DIB_RGB_COLORS);
    StretchDIBits(dc, x + w, 50, -w, 10, 0, 0, w, h, data.data(), bi, DIB_RGB_COLORS, SRCINVERT);
    // Each depth has 16 columns, and the sixth starts at 80 and ends at 96, inside the bitmap.
    x += 16;
  }
}

// A metafile recorded with shapes, text and a blit, played back through a scaling map mode.
void MetafileScene(HDC dc) {
  Backdrop(dc);
  Canvas source(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int xx = 0; xx < 6; ++xx) SetPixel(source.dc, xx, y, RGB(xx * 40, 255 - y * 60, 90));
  // No file name, so the metafile is kept in memory.
  HDC rec = CreateMetaFileW(nullptr);
  HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
  SelectObject(rec, pen);
  SelectObject(rec, brush);
  Rectangle(rec, 2, 2, 40, 30);
  Ellipse(rec, 20, 10, 60, 45);
  MoveToEx(rec, 0, 44, nullptr);
  LineTo(rec, 70, 3);
  PatBlt(rec, 50, 30, 15, 10, PATINVERT);
  BitBlt(rec, 55, 5, 6, 4, source.dc, 0, 0, SRCCOPY);
  SetTextColor(rec, RGB(0, 0, 255));
  SetBkColor(rec, RGB(255, 255, 0));
  TextOutW(rec, 4, 32, u"meta", 4);
  RECT box{30, 34, 60, 44};
  ExtTextOutW(rec, 30, 34, ETO_OPAQUE | ETO_CLIPPED, &box, u"clipped", 7, nullptr);
  HMETAFILE mf = CloseMetaFile(rec);
  // The closed metafile describes the pen and brush itself, so playing it doesn't need these
  // handles.
  DeleteObject(pen);
  DeleteObject(brush);
  // The mode comes first because extents are ignored in MM_TEXT. The recording sets no mapping, so
  // 70 by 45 recorded units fill 95 by 60 pixels, with slightly different scales across and down.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 70, 45, nullptr);
  SetViewportExtEx(dc, 95, 60, nullptr);
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  SetMapMode(dc, MM_TEXT);
  DeleteMetaFile(mf);
}

// The text and fill are greys, so the checksum also pins how each of them turns into black or
// white on a bitmap of one bit.
void MonochromeScene(HDC dc) {
  PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
  HFONT font = Font(-13, u"Arial", FW_BOLD, true);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(100, 100, 100));
  SetBkColor(dc, RGB(200, 200, 200));
  TextOutW(dc, 3, 3, u"Mono text", 9);
  HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
  RECT r{10, 25, 60, 40};
  FillRect(dc, &r, grey);
  SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, 0, 30, nullptr);
  LineTo(dc, 96, 35);
  SetROP2(dc, R2_COPYPEN);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteObject(grey);
}

// A palette screen: solid brushes dither, pens and text take the nearest colour.
void PaletteScene(HDC dc) {
  Backdrop(dc);
  HBRUSH brush = CreateSolidBrush(RGB(150, 70, 200));
  RECT r{5, 5, 80, 40};
  FillRect(dc, &r, brush);
  SetTextColor(dc, RGB(250, 10, 100));
  TextOutW(dc, 10, 42, u"palette", 7);
  DeleteObject(brush);
}

// One row of the table below: what to draw, on which kind of bitmap and under which settings.
struct Scene {
  const char* name;
  void (*draw)(HDC);
  int bits;              // the bitmap's depth; 0: an 8-bit DIB section
  const char* provider;  // FontProvider
  const char* palette;   // ScreenPaletteMode
  uint64_t expected;
};

// Runs one scene on a white bitmap and compares its checksum. The old bitmap is selected again at
// the end, because the caller couldn't delete this one otherwise.
void DrawInto(const Scene& scene, HDC dc, HBITMAP bitmap) {
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
  scene.draw(dc);
  // On a mismatch the message gives the new checksum in the form that the table uses.
  EXPECT_EQ(Checksum(dc, bitmap), scene.expected) << scene.name << ": 0x" << std::hex << Checksum(dc, bitmap) << "ull";
  SelectObject(dc, old);
}

HBITMAP DibSection8(HDC dc) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = kWidth;
  bi->bmiHeader.biHeight = kHeight;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 8;
  // The index is split into three bits of blue, three of green and two of red, in the byte order
  // of RGBQUAD. Index 255 gives blue and green 7 * 36 = 252 and red 3 * 85 = 255.
  for (int i = 0; i < 256; ++i)
    bi->bmiColors[i] = RGBQUAD{BYTE((i & 7) * 36), BYTE((i >> 3 & 7) * 36), BYTE((i >> 6) * 85), 0};
  void* bits = nullptr;
  return CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

class PainterPixels : public ::testing::TestWithParam<Scene> {
 protected:
  // Runs after a failed assertion too, so one scene's settings don't reach the next test.
  void TearDown() override { qv::settings::ClearOverrides(); }
};

TEST_P(PainterPixels, SameAsPixelByPixel) {
  const Scene& scene = GetParam();
  // Both settings are in place before the test's first GDI call, so the DC, the bitmap and the
  // scene's fonts are all made under them.
  qv::settings::Override("FontProvider", scene.provider);
  qv::settings::Override("ScreenPaletteMode", scene.palette);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = scene.bits ? CreateBitmap(kWidth, kHeight, 1, UINT(scene.bits), nullptr) : DibSection8(dc);
  ASSERT_TRUE(bitmap);
  DrawInto(scene, dc, bitmap);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// A scene listed twice differs in depth or font provider and has its own checksum. The names
// become test names, so they must be unique and made of letters, digits or underscores.
const Scene kScenes[] = {
    {"TextSynthetic", TextScene, 32, "synthetic", "false", 0xeeb82db0ac4d98dcull},
    {"TextFreeType", TextScene, 32, "freetype", "false", 0x3ad40d25be93bd2dull},
    {"TextInDibSection", TextScene, 0, "freetype", "false", 0xd3e420e227796901ull},
    {"LinesAndShapes", LinesAndShapesScene, 32, "synthetic", "false", 0x8d71c34b55203b4eull},
    {"PatBlt", PatBltScene, 32, "synthetic", "false", 0x1d53897ba6fce992ull},
    {"PatBltInDibSection", PatBltScene, 0, "synthetic", "false", 0x181545115f51caaeull},
    {"Blits", BlitScene, 32, "synthetic", "false", 0x2fceaa8241b8defbull},
    {"BlitsIntoMonochrome", BlitScene, 1, "synthetic", "false", 0x518d709d05c9bde1ull},
    {"Regions", RegionScene, 32, "synthetic", "false", 0x165f13247c11d5a5ull},
    {"Dibs", DibScene, 32, "synthetic", "false", 0x3aab347cf23647d3ull},
    {"Metafile", MetafileScene, 32, "synthetic", "false", 0xedf93586279765acull},
    {"MetafileFreeType", MetafileScene, 32, "freetype", "false", 0xada026b709321063ull},
    {"Monochrome", MonochromeScene, 1, "freetype", "false", 0x6316d6cd52c17577ull},
    {"Palette", PaletteScene, 8, "synthetic", "true", 0x7225662fe2a82b2eull},
};

INSTANTIATE_TEST_SUITE_P(Scenes, PainterPixels, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
