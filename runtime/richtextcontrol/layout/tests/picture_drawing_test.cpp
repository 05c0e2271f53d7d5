// The picture conversions: DIBs and device bitmaps both ways, stretching, METAFILEPICT blocks
// and .BMP files, well formed and malformed.
#include "picture_drawing.h"

#include "test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace richpane;

namespace {

std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// The caller frees the block. It is allocated at exactly the length of the bytes, so a DIB with
// one byte missing really is too short for the code that checks it.
HGLOBAL Block(const std::vector<BYTE>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// A packed DIB: info header, `colours` grey entries, zeroed rows; `bits` 0 leaves room for none.
std::vector<BYTE> PackedDib(LONG width, LONG height, WORD bits, DWORD colours, DWORD compression = BI_RGB) {
  // The image size field stays 0, which BI_RGB allows, so a test that compares whole DIBs with a
  // reader's result has to fill it in first.
  BITMAPINFOHEADER h{40, width, height, 1, bits, compression, 0, 0, 0, colours, 0};
  std::vector<BYTE> dib = Bytes(&h, sizeof h);
  for (DWORD i = 0; i < colours; ++i) {
    // The greys run evenly from black to white: two entries give 0 and 255, and 256 entries give
    // their own index. The lower bound of 1 keeps a one-entry table from dividing by zero.
    BYTE g = BYTE(i * 255 / std::max<DWORD>(1, colours - 1));
    for (BYTE b : {g, g, g, BYTE(0)}) dib.push_back(b);
  }
  // Each row is padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, rounded up
  // to 16 bytes, so 3 rows take 48. A zero or negative size adds no rows, leaving a header and
  // table only.
  if (width > 0 && height > 0) dib.resize(dib.size() + size_t((bits * width + 31) / 32 * 4) * size_t(height));
  return dib;
}

// Pixel (x, y) lands at index y * width + x, top row first. The bitmap must not be selected into
// another DC when this is called, since GDI allows a bitmap in one DC at a time.
std::vector<COLORREF> Pixels(HBITMAP bitmap, int width, int height) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return pixels;
}

TEST(PictureConversions, DibsOfBitmapsConvertBackPixelEqual) {
  // An odd width makes padding necessary at each depth tested: 13 pixels take 2 bytes at 1 bit, 7
  // at 4 bits, 13 at 8 bits and 39 at 24 bits, and the DIB rows grow to 4, 8, 16 and 40.
  constexpr int kW = 13, kH = 7;
  for (WORD bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    HBITMAP bitmap = CreateBitmap(kW, kH, 1, bits, nullptr);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Every third diagonal is white, and the rest alternates black and red by column, or is black
    // at 1 bit. The first row starts white, red, black, so a shifted or mirrored copy differs from
    // the source.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, (x + y) % 3 == 0 ? 0xFFFFFF : bits == 1 ? 0 : 0x0000FF * (x % 2));
    // The bitmap has to leave the DC before it is converted, because GDI reads a bitmap's bits
    // reliably only while it is not selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    HGLOBAL dib = DibFromBitmap(bitmap);
    ASSERT_NE(dib, nullptr);
    EXPECT_TRUE(IsUsableDib(dib));
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(header->biBitCount, bits);
    EXPECT_EQ(header->biWidth, kW);
    GlobalUnlock(dib);
    HBITMAP back = BitmapFromDib(dib);
    ASSERT_NE(back, nullptr);
    // Colours are compared through GDI rather than as raw bits, so the result may use another
    // depth than the source as long as it looks the same.
    EXPECT_EQ(Pixels(back, kW, kH), Pixels(bitmap, kW, kH));
    DeleteObject(back);
    DeleteObject(bitmap);
    GlobalFree(dib);
  }
  EXPECT_EQ(DibFromBitmap(nullptr), nullptr);
}

TEST(PictureConversions, StretchDibDrawsUpright) {
  std::vector<BYTE> dib = PackedDib(2, 2, 24, 0);
  BYTE* rows = dib.data() + 40;
  // Bottom-up: the first row stored is the bottom one (blue), the second the top one (red).
  for (int x = 0; x < 2; ++x) {
    // A row of two pixels is 6 bytes padded to 8, so the second row starts at 8. DIB pixels are
    // stored blue, green, red: offset 0 is blue and offset 2 is red, while the COLORREF values
    // below keep red in the lowest byte.
    rows[x * 3] = 0xFF;
    rows[8 + x * 3 + 2] = 0xFF;
  }
  HGLOBAL block = Block(dib);
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory DC holds a 1 by 1 monochrome bitmap, so the colours can be read back only after a
  // colour surface is selected.
  HBITMAP surface = CreateBitmap(2, 2, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, surface);
  EXPECT_NE(StretchDib(dc, 0, 0, 2, 2, block, 0, 0, 2, 2), 0);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0x0000FFu);  // red on top
  EXPECT_EQ(GetPixel(dc, 1, 1), 0xFF0000u);  // blue below
  EXPECT_EQ(StretchDib(dc, 0, 0, 2, 2, nullptr, 0, 0, 2, 2), 0);
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  GlobalFree(block);
}

TEST(PictureConversions, TheDibCheckRefusesWhatItsBlockDoesNotHold) {
  struct Case {
    const char* what;
    std::vector<BYTE> dib;
    bool usable;
  };
  // The full DIB is 40 + 1024 + 64 = 1128 bytes. With 1127 the last row is incomplete, which pins
  // the size check to the exact byte.
  std::vector<BYTE> shortRows = PackedDib(8, 8, 8, 256);
  shortRows.pop_back();
  std::vector<BYTE> twoPlanes = PackedDib(4, 4, 8, 0);
  // Offset 12 is the low byte of the plane count, after the header size, width and height of four
  // bytes each.
  twoPlanes[12] = 2;
  std::vector<BYTE> header20 = PackedDib(4, 4, 24, 0);
  header20[0] = 20;
  BITMAPCOREHEADER core{12, 4, 4, 1, 8};
  std::vector<BYTE> coreDib = Bytes(&core, sizeof core);
  // A core header has no colour count, so 8 bits imply 256 entries of three bytes. The last 16
  // bytes are four rows of four pixels.
  coreDib.resize(12 + 256 * 3 + 16);
  // The colour limits follow the depth: 17 entries exceed the 16 that 4 bits can address, and 300
  // exceed 256. The 70000-pixel row is complete in its block, so the refusal comes from its width.
  // The last block is shorter than any header, so its length has to be tested before header fields
  // are read.
  Case cases[] = {
      {"8 bits, full table", PackedDib(8, 8, 8, 256), true},
      {"24 bits, no table", PackedDib(5, 3, 24, 0), true},
      {"core header", coreDib, true},
      {"a row byte missing", shortRows, false},
      {"300 colours", PackedDib(4, 4, 8, 300), false},
      {"17 colours at 4 bits", PackedDib(4, 4, 4, 17), false},
      {"2 bits", PackedDib(4, 4, 2, 4), false},
      {"two planes", twoPlanes, false},
      {"run-length", PackedDib(4, 4, 8, 256, BI_RLE8), false},
      {"bit fields at 24 bits", PackedDib(4, 4, 24, 0, BI_BITFIELDS), false},
      {"width 0", PackedDib(0, 4, 24, 0), false},
      {"top-down", PackedDib(4, -4, 24, 0), false},
      {"too wide", PackedDib(70000, 1, 1, 2), false},
      {"header of 20 bytes", header20, false},
      {"a header's start", std::vector<BYTE>{40, 0, 0}, false},
  };
  for (const Case& c : cases) {
    HGLOBAL block = Block(c.dib);
    EXPECT_EQ(IsUsableDib(block), c.usable) << c.what;
    // The conversion must refuse the same blocks as the check, so that a caller who converts
    // without checking gets null too.
    if (!c.usable) {
      EXPECT_EQ(BitmapFromDib(block), nullptr) << c.what;
    }
    GlobalFree(block);
  }
}

// Metafiles recorded through a metafile DC, with and without a window extent.
HMETAFILE Metafile(bool windowExtent) {
  HDC dc = CreateMetaFileW(nullptr);
  // The window extent is the only size the metafile can carry; without it the records give no
  // extent to derive one from.
  if (windowExtent) SetWindowExtEx(dc, 300, 150, nullptr);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 10, 10);
  return CloseMetaFile(dc);
}

TEST(PictureConversions, MetafilePictExtentsComeFromTheWindowExtent) {
  HDC dc = CreateCompatibleDC(nullptr);
  // METAFILEPICT extents in MM_ANISOTROPIC are hundredths of a millimetre, so pixels are scaled by
  // the screen's millimetres per pixel times 100. On a screen 320 mm and 1280 pixels wide, 300
  // pixels give 320 * 300 * 100 / 1280 = 7500. Dividing last means the result is truncated once.
  LONG hs = GetDeviceCaps(dc, HORZSIZE), hr = GetDeviceCaps(dc, HORZRES), vs = GetDeviceCaps(dc, VERTSIZE),
       vr = GetDeviceCaps(dc, VERTRES);
  DeleteDC(dc);
  // The first case takes its size from the recorded window extent, the second has no size from
  // either source and gives 0, and the third uses the width and height passed in.
  struct Case {
    bool windowExtent;
    LONG width, height, x, y;
  } cases[] = {
      {true, 0, 0, hs * 300 * 100 / hr, vs * 150 * 100 / vr},
      {false, 0, 0, 0, 0},
      {false, 40, 20, 40 * hs * 100 / hr, 20 * vs * 100 / vr},
  };
  for (const Case& c : cases) {
    HMETAFILE source = Metafile(c.windowExtent);
    HGLOBAL block = RebuildMetafile(source, c.width, c.height);
    ASSERT_NE(block, nullptr);
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
    EXPECT_EQ(picture->xExt, c.x);
    EXPECT_EQ(picture->yExt, c.y);
    EXPECT_NE(picture->hMF, nullptr);
    EXPECT_NE(picture->hMF, source);
    // Freeing the block releases only the METAFILEPICT structure, so the metafile inside is
    // deleted first, while its handle can still be read. It is a separate handle from the source,
    // which is deleted on its own.
    DeleteMetaFile(picture->hMF);
    GlobalUnlock(block);
    GlobalFree(block);
    DeleteMetaFile(source);
  }
  EXPECT_EQ(RebuildMetafile(nullptr, 0, 0), nullptr);
}

class BmpFiles : public testing::Test {
 protected:
  std::u16string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    std::filesystem::path path = folder.Path() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the path is handed to a reader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string text = path.string();
    return std::u16string(text.begin(), text.end());
  }
  // A file header before the DIB, its bits right after the header and table.
  static std::vector<BYTE> WithFileHeader(const std::vector<BYTE>& dib, DWORD tableAndHeader) {
    // 0x4D42 is stored as the letters BM, and 14 is the size of this file header. With a 40-byte
    // header and 256 entries the image offset is 14 + 1064 = 1078.
    BITMAPFILEHEADER f{0x4D42, DWORD(14 + dib.size()), 0, 0, 14 + tableAndHeader};
    std::vector<BYTE> file = Bytes(&f, sizeof f);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
  }
  // The whole block is copied, so comparing the result also checks the size the reader allocated.
  static std::vector<BYTE> Read(HGLOBAL block) {
    std::vector<BYTE> bytes = Bytes(GlobalLock(block), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
  }

  qv::test::TempFolder folder{"bmp-test"};
};

TEST_F(BmpFiles, WithAndWithoutFileHeaderTheSameDib) {
  std::vector<BYTE> dib = PackedDib(400, 200, 8, 256);  // an 80000-byte image, read in three pieces
  // Only the image is patterned, past the header and table. Neighbouring bytes differ by 7, so a
  // byte lost or doubled where two pieces meet shows up.
  for (size_t i = 40 + 1024; i < dib.size(); ++i) dib[i] = BYTE(i * 7);
  DWORD image = 80000;  // the reader states the image size
  std::memcpy(dib.data() + offsetof(BITMAPINFOHEADER, biSizeImage), &image, sizeof image);
  for (const auto& [name, bytes] :
       {std::pair{"with.bmp", WithFileHeader(dib, 40 + 1024)}, std::pair{"bare.bmp", dib}}) {
    HGLOBAL block = ReadBmpFile(Write(name, bytes).c_str());
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(Read(block), dib) << name;
    GlobalFree(block);
  }
}

TEST_F(BmpFiles, ACoreHeaderBecomesAnInfoHeaderWithTheSameColours) {
  BITMAPCOREHEADER core{12, 4, 2, 1, 8};
  std::vector<BYTE> file = Bytes(&core, sizeof core);
  // The three channels get different values, such as 128, 127 and 64 for entry 128, so swapped
  // channels are noticed.
  for (int i = 0; i < 256; ++i)
    for (BYTE b : {BYTE(i), BYTE(255 - i), BYTE(i / 2)}) file.push_back(b);
  for (int i = 0; i < 8; ++i) file.push_back(BYTE(i));
  HGLOBAL block = ReadBmpFile(Write("core.bmp", WithFileHeader(file, 12 + 768)).c_str());
  ASSERT_NE(block, nullptr);
  std::vector<BYTE> dib = Read(block);
  GlobalFree(block);
  // Each entry grows from three bytes to four and the header from 12 to 40, so 788 bytes of DIB
  // become 1072.
  ASSERT_EQ(dib.size(), 40u + 1024 + 8);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biWidth, 4);
  for (int i : {0, 1, 128, 255}) {
    const BYTE* e = dib.data() + 40 + 4 * i;
    EXPECT_EQ(e[0], BYTE(i));
    EXPECT_EQ(e[1], BYTE(255 - i));
    EXPECT_EQ(e[2], BYTE(i / 2));
    EXPECT_EQ(e[3], 0);
  }
  // This is the second pixel of the second stored row; finding 5 there shows that the image moved
  // along with the enlarged table.
  EXPECT_EQ(dib[40 + 1024 + 5], 5);
}

TEST_F(BmpFiles, AShortFileIsZeroFilled) {
  std::vector<BYTE> dib = PackedDib(16, 16, 24, 0);
  // Non-zero image bytes make it possible to tell data from the file from the zeros filled in
  // after it.
  std::fill(dib.begin() + 40, dib.end(), BYTE(0xAB));
  std::vector<BYTE> cut(dib.begin(), dib.begin() + 40 + 100);
  HGLOBAL block = ReadBmpFile(Write("short.bmp", cut).c_str());
  ASSERT_NE(block, nullptr);
  std::vector<BYTE> read = Read(block);
  GlobalFree(block);
  ASSERT_EQ(read.size(), dib.size());
  // The full image is 16 rows of 48 bytes, 768 in all, of which the file holds 100. These two
  // bytes lie on either side of the cut.
  EXPECT_EQ(read[40 + 99], 0xAB);
  EXPECT_EQ(read[40 + 100], 0);
}

TEST_F(BmpFiles, MalformedFilesGiveNull) {
  std::vector<BYTE> badOffset = WithFileHeader(PackedDib(4, 4, 24, 0), 40);
  // Bytes 10 and 11 are the low half of the image offset, which becomes 65535 in a file of 102
  // bytes.
  badOffset[10] = 0xFF;
  badOffset[11] = 0xFF;
  std::vector<BYTE> header20 = PackedDib(4, 4, 24, 0);
  header20[0] = 20;
  std::vector<BYTE> hugeDepth = PackedDib(4, 4, 24, 0);
  hugeDepth[14] = 0xE0, hugeDepth[15] = 0xFF;  // its image would need gigabytes
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"many-colours", PackedDib(4, 4, 8, 100000)},
      {"entries-beyond-bits", PackedDib(4, 4, 1, 3)},
      {"width-0", PackedDib(0, 4, 24, 0)},
      {"top-down", PackedDib(4, -4, 24, 0)},
      {"huge", PackedDib(100000, 100000, 1, 2)},
      {"offset-outside", badOffset},
      {"header-20", header20},
      {"run-length", PackedDib(4, 4, 8, 256, BI_RLE8)},
      {"tiny", std::vector<BYTE>{0x42, 0x4D, 1}},
      {"65504 bits", hugeDepth},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBmpFile(Write(c.name, c.bytes).c_str()), nullptr) << c.name;
  EXPECT_EQ(ReadBmpFile(u"/nonexistent/picture.bmp"), nullptr);
}

}  // namespace
